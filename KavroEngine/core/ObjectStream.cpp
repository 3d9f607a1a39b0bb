/*
 * Stores an object as a run of sections, each an 8-byte id, an 8-byte payload size and the
 * payload. WriteObject lets the object write its sections through SectionWriter, which collects
 * each payload in a memory stream so that its size can be written first. ReadObject walks the
 * headers inside the object's byte range and copies each known payload into a scratch stream. It
 * hands that payload to the object through a PayloadReader, which zero-fills and warns on short
 * reads. A registry of the object's section ids reports sections that are repeated or missing.
 * Warnings go to an optional IStrings list, and colours are stored as four 16-bit channels.
 */
#include "ObjectStream.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace kavro {

ReadStorage *FactoryReadStorage(CKavroEngineFactory *factory);

// ---- Colours ------------------------------------------------------------------------------------

SerializedColor SerializeColor(COLORREF color)
{
    SerializedColor stored;
    // Multiplying by 257 spreads each 8-bit channel over 16 bits: 0xFF becomes 0xFFFF and 0x80
    // becomes 0x8080.
    stored.red = static_cast<uint16_t>((color & 0xFF) * 257);
    stored.green = static_cast<uint16_t>(((color >> 8) & 0xFF) * 257);
    stored.blue = static_cast<uint16_t>(((color >> 16) & 0xFF) * 257);
    stored.alpha = static_cast<uint16_t>(((color >> 24) & 0xFF) * 257);
    return stored;
}

COLORREF DeserializeColor(const SerializedColor &stored)
{
    // Dividing by 257 exactly undoes SerializeColor. Other values round down, so 0xFFFE gives 254.
    uint32_t red = stored.red / 257u, green = stored.green / 257u, blue = stored.blue / 257u,
             alpha = stored.alpha / 257u;
    // Red goes in the low byte and alpha in the top byte, matching how SerializeColor takes the
    // channels apart.
    return alpha << 24 | blue << 16 | green << 8 | red;
}

// ---- Writing ------------------------------------------------------------------------------------

void PayloadWriter::PutBytes(const void *data, uint32_t count)
{
    if (count > 0)
        m_pStream->Write(data, static_cast<LONG>(count), NULL);
}

void PayloadWriter::PutColor(COLORREF color)
{
    SerializedColor stored = SerializeColor(color);
    // The channels go out in the order red, green, blue, alpha, which is the order GetColor reads
    // them.
    uint16_t channels[4] = {stored.red, stored.green, stored.blue, stored.alpha};
    PutBytes(channels, sizeof(channels));
}

IStdStream *SectionWriter::Begin(int64_t id)
{
    // Only the id is written now. The payload goes to a fresh memory stream so that End knows its
    // size before writing the size field.
    m_pTarget->Write(&id, 8, NULL);
    return CreateMemoryStream();
}

void SectionWriter::End(IStdStream *payload)
{
    LONG size = 0;
    if (payload)
        payload->GetSize(&size);
    // The size field is always 8 bytes. A null payload writes size 0 and nothing after it.
    int64_t size64 = size;
    m_pTarget->Write(&size64, 8, NULL);
    if (payload) {
        payload->SetPosition(0);
        if (size > 0)
            m_pTarget->CopyFrom(payload, size, NULL);
        // End releases the stream that Begin created, so each Begin must be paired with one End.
        payload->Release();
    }
}

HRESULT WriteObject(ObjectCore &object, IStdStream *stream, LONG *outSize)
{
    if (!stream)
        return E_POINTER;
    LONG before = 0, after = 0;
    // outSize is the change in stream position across all the sections written.
    stream->GetPosition(&before);
    SectionWriter writer(stream);
    object.WriteSections(writer);
    stream->GetPosition(&after);
    if (outSize)
        *outSize = after - before;
    return S_OK;
}

// ---- Reading ------------------------------------------------------------------------------------

void AddWarning(IStrings *messages, const char *text)
{
    // With no message list, warnings are dropped.
    if (messages)
        messages->Add(text, FALSE);
}

// What one ReadObject call shares with its payload readers.
class ReadContext
{
public:
    ReadContext(ObjectCore &object, IStrings *messages) : m_Object(object), m_pMessages(messages) {}

    IStrings *Messages() const { return m_pMessages; }
    ObjectCore &Object() const { return m_Object; }

    // The object's name for messages, narrowed; fallback when it has none.
    void ObjectName(char *buffer, size_t size, const char *fallback) const
    {
        m_Object.GetNameNarrow(buffer, size);
        if (!buffer[0])
            CopyStringA(buffer, fallback, size);
    }

    void WarnBeyondEnd(const char *sectionName)
    {
        if (!m_pMessages)
            return;
        char name[KAVRO_MESSAGE_CHARS];
        ObjectName(name, sizeof(name), "Unnamed");
        char text[4096];
        snprintf(text, sizeof(text), "Attempt reading object \"%s\", section \"%s\" beyond end of stream.", name,
                 sectionName);
        AddWarning(m_pMessages, text);
    }

private:
    ObjectCore &m_Object;
    IStrings *m_pMessages;
};

bool PayloadReader::GetBytes(void *data, uint32_t count)
{
    // A zero count succeeds without touching the scratch stream.
    if (count == 0)
        return true;
    LONG done = 0;
    m_pScratch->Read(data, static_cast<LONG>(count), &done);
    if (done < 0)
        done = 0;
    // On a short read the missing tail is zeroed. For example, 8 bytes asked and 3 read leaves 5
    // zero bytes, a warning and false.
    if (static_cast<uint32_t>(done) < count) {
        memset(static_cast<char *>(data) + done, 0, count - done);
        WarnBeyondEnd();
        return false;
    }
    return true;
}

int64_t PayloadReader::GetInt64()
{
    int64_t value = 0;
    // The success flag is ignored here, so a short read yields the zero-padded value.
    GetBytes(&value, 8);
    return value;
}

double PayloadReader::GetDouble()
{
    double value = 0;
    GetBytes(&value, 8);
    return value;
}

COLORREF PayloadReader::GetColor()
{
    uint16_t channels[4] = {};
    GetBytes(channels, sizeof(channels));
    return DeserializeColor(SerializedColor{channels[0], channels[1], channels[2], channels[3]});
}

int64_t PayloadReader::Remaining() const
{
    LONG size = 0, position = 0;
    m_pScratch->GetSize(&size);
    m_pScratch->GetPosition(&position);
    // A position past the end answers 0, never a negative count.
    return size > position ? size - position : 0;
}

void PayloadReader::WarnBeyondEnd()
{
    m_Context.WarnBeyondEnd(m_pSectionName);
}

namespace {

SectionRecord *FindRecord(std_vector<SectionRecord, 2> &registry, int32_t id)
{
    for (SectionRecord &record : registry)
        if (record.id == id)
            return &record;
    return nullptr;
}

// A class that lists one identifier twice has a broken section table.
void CheckSectionTable(const SectionList &sections)
{
    // Every pair is compared, and only the first duplicate found is reported; reading goes on
    // regardless.
    for (uint32_t i = 0; i < sections.GetCount(); ++i)
        for (uint32_t j = i + 1; j < sections.GetCount(); ++j)
            if (sections.At(i).id == sections.At(j).id) {
                ShowMessage("ERROR: Equal section names found.");
                return;
            }
}

void WarnUnknownSection(ReadContext &context, int64_t id)
{
    if (!context.Messages())
        return;
    char name[KAVRO_MESSAGE_CHARS];
    context.ObjectName(name, sizeof(name), "");
    char text[KAVRO_MESSAGE_CHARS];
    // The 64-bit id is cut to int32 for the %d format.
    snprintf(text, sizeof(text), "Unknown section %d while reading object \"%s\", possible obsolete data.",
             static_cast<int32_t>(id), name);
    AddWarning(context.Messages(), text);
}

void WarnUnfinished(ReadContext &context, const char *sectionName)
{
    if (!context.Messages())
        return;
    char text[KAVRO_MESSAGE_CHARS];
    snprintf(text, sizeof(text), "Reading section %s didn't reach end of temporary stream.", sectionName);
    AddWarning(context.Messages(), text);
}

void WarnRepeated(ReadContext &context, const char *sectionName)
{
    if (!context.Messages())
        return;
    char text[KAVRO_MESSAGE_CHARS];
    snprintf(text, sizeof(text), "ReadFromStream() - unexpected error, section name %s already found.", sectionName);
    AddWarning(context.Messages(), text);
}

void WarnNotFound(ReadContext &context, const char *sectionName)
{
    if (!context.Messages())
        return;
    char name[KAVRO_MESSAGE_CHARS];
    context.ObjectName(name, sizeof(name), "");
    char text[KAVRO_MESSAGE_CHARS];
    snprintf(text, sizeof(text), "A section \"%s\" for object \"%s\" was not found in source stream.", sectionName,
             name);
    AddWarning(context.Messages(), text);
}

// A section header that does not fit, or a size that is negative or runs past the object's end.
void WarnDamaged(ReadContext &context, int64_t id, int64_t size)
{
    if (!context.Messages())
        return;
    char name[KAVRO_MESSAGE_CHARS];
    context.ObjectName(name, sizeof(name), "Unnamed");
    char text[KAVRO_MESSAGE_CHARS];
    snprintf(text, sizeof(text),
             "Damaged section %d with size %" PRId64 " while reading object \"%s\": the rest of the object is skipped.",
             static_cast<int32_t>(id), size, name);
    AddWarning(context.Messages(), text);
}

void WarnTruncatedHeader(ReadContext &context)
{
    if (!context.Messages())
        return;
    char name[KAVRO_MESSAGE_CHARS];
    context.ObjectName(name, sizeof(name), "Unnamed");
    char text[KAVRO_MESSAGE_CHARS];
    snprintf(text, sizeof(text),
             "Attempt reading object \"%s\", section header beyond end of stream: the rest of the object is skipped.",
             name);
    AddWarning(context.Messages(), text);
}

// The factory's storage, or a private one for an object that has no factory.
class StorageLease
{
public:
    explicit StorageLease(CKavroEngineFactory *factory)
    {
        // Factory storage outlives this read. Without a factory, the lease's own storage is used,
        // with a scratch stream it creates.
        m_pStorage = factory ? FactoryReadStorage(factory) : nullptr;
        if (!m_pStorage)
            m_pStorage = &m_Own;
        if (!m_pStorage->scratch)
            m_pStorage->scratch = CreateMemoryStream();
    }
    ~StorageLease()
    {
        // Only the lease's own scratch stream is released; the factory's stays for later reads.
        if (m_Own.scratch)
            m_Own.scratch->Release();
    }
    ReadStorage &Get() { return *m_pStorage; }

private:
    ReadStorage m_Own;
    ReadStorage *m_pStorage;
};

} // namespace

HRESULT ReadObject(ObjectCore &object, IStdStream *stream, LONG size, IStrings *messages)
{
    if (!stream)
        return E_POINTER;
    StorageLease lease(object.GetFactoryObject());
    ReadStorage &storage = lease.Get();
    IStdStream *scratch = storage.scratch;
    if (!scratch)
        return E_FAIL;

    ReadContext context(object, messages);
    SectionList sections;
    object.DescribeSections(sections);
    CheckSectionTable(sections);

    LONG startPosition = 0;
    stream->GetPosition(&startPosition);
    const int64_t start = startPosition;
    // A size of zero or less gives an empty range: no section is read, and every known section is
    // then reported missing.
    const int64_t end = start + (size > 0 ? size : 0);
    // The registry holds every section the object knows, each marked when it is read.
    storage.registry.SetSize(0);
    for (uint32_t i = 0; i < sections.GetCount(); ++i) {
        const int32_t id32 = static_cast<int32_t>(sections.At(i).id);
        // An id listed twice in the table gets only one record.
        if (FindRecord(storage.registry, id32))
            continue;
        storage.registry.AppendEmpty();
        SectionRecord &record = storage.registry.Last();
        // The record is reset so that its found flag starts clear for this read.
        record = SectionRecord();
        record.id = id32;
        CopyStringA(record.name, sections.At(i).name, sizeof(record.name));
    }

    // Every pass consumes a header of 16 bytes and a payload that lies inside the object, so
    // the loop ends after at most size / 16 passes.
    int64_t cursor = start;
    while (cursor < end) {
        int64_t header[2] = {0, 0};
        LONG done = 0;
        // Fewer than 16 bytes left cannot hold a header, so reading stops there.
        if (end - cursor < 16) {
            WarnTruncatedHeader(context);
            break;
        }
        // The seek is needed on every pass because an unknown section's payload is never copied,
        // which leaves the stream short of the next header.
        stream->SetPosition(static_cast<LONG>(cursor));
        stream->Read(header, 16, &done);
        if (done != 16) {
            WarnTruncatedHeader(context);
            break;
        }
        const int64_t id = header[0];
        const int64_t payloadSize = header[1];
        const int64_t pos = cursor + 16;
        // The size is checked against what remains of the object. With size 40 from position 0, a
        // payload size of 30 exceeds 40 - 16 = 24 and stops the read.
        if (payloadSize < 0 || payloadSize > end - pos) {
            WarnDamaged(context, id, payloadSize);
            break;
        }

        bool handled = false;
        for (uint32_t i = 0; i < sections.GetCount(); ++i) {
            const SectionInfo &section = sections.At(i);
            const int32_t id32 = static_cast<int32_t>(section.id);
            // handled keeps a duplicated table entry from parsing the same payload twice. The
            // match uses the full 64-bit id.
            if (id != section.id || handled)
                continue;

            char sectionName[128];
            CopyStringA(sectionName, section.name, sizeof(sectionName));
            // The scratch stream holds only this payload, so a reader cannot run into the next
            // section. A read past the payload zero-fills and warns instead.
            scratch->SetSize(0);
            if (payloadSize > 0)
                scratch->CopyFrom(stream, static_cast<LONG>(payloadSize), NULL);
            scratch->SetPosition(0);

            PayloadReader payload(context, scratch, payloadSize, sectionName);
            object.ReadSection(section.id, payload);

            LONG parsed = 0;
            scratch->GetPosition(&parsed);
            // A reader that leaves bytes unparsed gets a warning, but the cursor still moves by
            // the size in the header.
            if (static_cast<int64_t>(parsed) != payloadSize)
                WarnUnfinished(context, sectionName);
            scratch->SetSize(0);

            SectionRecord *record = FindRecord(storage.registry, id32);
            if (!record)
                ShowMessage("ReadFromStream() - unexpected error %s.", sectionName);
            else if (record->found)
                WarnRepeated(context, sectionName);
            // found is set even for a repeat, so the final sweep does not also report the section
            // as missing.
            if (record)
                record->found = 1;
            handled = true;
        }
        if (!handled)
            WarnUnknownSection(context, id);
        cursor = pos + payloadSize;
    }

    for (const SectionRecord &record : storage.registry)
        if (!record.found)
            WarnNotFound(context, record.name);

    // The stream is left at the object's end however much was parsed, so whatever follows the
    // object starts in the right place.
    stream->SetPosition(static_cast<LONG>(end));
    // Dynamic objects are marked changed and have their linked flag refreshed before the class's
    // own FinishRead runs.
    if (object.IsDynamicObject()) {
        object.MarkChanged();
        object.UpdateLinkedFlag();
    }
    object.FinishRead();
    return S_OK;
}

} // namespace kavro
