// The sectioned object stream: every engine object is written as sections of
//   int64 identifier | int64 payload size N | N bytes of payload
// back to back, with no count and no end marker; the reader is told the object's size.
// Identifier = level * 0x10000 + index (0 the class, 1 TKavroEngineObject, 3 TRenderObject,
// 0x10 TWideAreaObject).
#pragma once

#include "ObjectCore.h"
#include "StreamApi.h"
#include "Vector.h"

#include <cstdint>

namespace kavro {

// Section identifiers of the template levels.
constexpr int64_t SN_KAVROENGINEOBJECT_NAME = 0x10000;
constexpr int64_t SN_RENDEROBJECT_MIRROR_OP = 0x30000;
constexpr int64_t SN_RENDEROBJECT_MIRROR_OP_TRANSLATION = 0x30001;
constexpr int64_t SN_RENDEROBJECT_VERTEXSHADER = 0x30002;
constexpr int64_t SN_WIDEAREAOBJECT_ASSOCIATED_OBJECTS = 0x100000;
constexpr int64_t SN_WIDEAREAOBJECT_REGIONS = 0x100001;
constexpr int64_t SN_WIDEAREAOBJECT_DENSITY = 0x100002;
constexpr int64_t SN_WIDEAREAOBJECT_FULL_ALPHA_DISTANCE = 0x100003;
constexpr int64_t SN_WIDEAREAOBJECT_ZERO_ALPHA_DISTANCE = 0x100004;
constexpr int64_t SN_WIDEAREAOBJECT_SOLID_DISTANCES = 0x100005;

// Colour as stored: four unsigned 16-bit channels red, green, blue, alpha, each the byte * 257.
struct SerializedColor
{
    uint16_t red, green, blue, alpha;
};
SerializedColor SerializeColor(COLORREF color);
COLORREF DeserializeColor(const SerializedColor &stored);

// One section a class knows: identifier and the name used in messages.
struct SectionInfo
{
    int64_t id;
    const char *name;
};

// The known sections of an object, in the fixed order the reader tries them.
class SectionList
{
public:
    void Add(int64_t id, const char *name) { m_Sections.Append(SectionInfo{id, name}); }
    uint32_t GetCount() const { return m_Sections.GetCount(); }
    const SectionInfo &At(uint32_t i) const { return m_Sections[i]; }

private:
    std_vector<SectionInfo, 2> m_Sections;
};

// An entry of the factory's section registry.
struct SectionRecord
{
    int32_t id = -1;
    char name[128] = "Unknown";
    int32_t found = 0;
};

// Writes one section's payload into a memory stream.
class PayloadWriter
{
public:
    explicit PayloadWriter(IStdStream *stream) : m_pStream(stream) {}
    void PutBytes(const void *data, uint32_t count);
    void PutInt64(int64_t value) { PutBytes(&value, 8); }
    // int32 values widen with their sign, as every int32, BOOL and DWORD field is stored.
    void PutInt32(int32_t value) { PutInt64(value); }
    void PutUInt32(uint32_t value) { PutInt64(static_cast<int64_t>(value)); }
    void PutDouble(double value) { PutBytes(&value, 8); }
    void PutColor(COLORREF color);
    IStdStream *GetStream() const { return m_pStream; }

private:
    IStdStream *m_pStream;
};

// Writes the sections of one object to a target stream.
class SectionWriter
{
public:
    explicit SectionWriter(IStdStream *target) : m_pTarget(target) {}

    // Writes the identifier, stages the payload that fill writes in a fresh memory stream, then
    // writes its size and copies it behind.
    template <class Fill>
    void Section(int64_t id, Fill fill)
    {
        IStdStream *payload = Begin(id);
        PayloadWriter writer(payload);
        if (payload)
            fill(writer);
        End(payload);
    }

    IStdStream *GetTarget() const { return m_pTarget; }

private:
    IStdStream *Begin(int64_t id);
    void End(IStdStream *payload);
    IStdStream *m_pTarget;
};

class ReadContext;

// Reads one section's payload from the scratch stream. Every read asks for an exact byte
// count; a short read adds the beyond-end-of-stream warning and the reader goes on with what
// came (the rest of the value stays zero).
class PayloadReader
{
public:
    PayloadReader(ReadContext &context, IStdStream *scratch, int64_t size, const char *sectionName)
        : m_Context(context), m_pScratch(scratch), m_Size(size), m_pSectionName(sectionName) {}

    bool GetBytes(void *data, uint32_t count);
    int64_t GetInt64();
    int32_t GetInt32() { return static_cast<int32_t>(GetInt64()); }   // low 32 bits
    double GetDouble();
    COLORREF GetColor();
    // Payload bytes not yet read.
    int64_t Remaining() const;
    int64_t GetSize() const { return m_Size; }
    // Adds the beyond-end-of-stream warning for this section.
    void WarnBeyondEnd();

private:
    ReadContext &m_Context;
    IStdStream *m_pScratch;
    int64_t m_Size;
    const char *m_pSectionName;
};

// Shared storage of the readers of one factory: the section registry and the scratch stream.
struct ReadStorage
{
    std_vector<SectionRecord, 2> registry;
    IStdStream *scratch = nullptr;
};

// Reads the sections of object from stream, exactly size bytes from its position, and leaves
// the stream at the object's end. Damage is reported to messages (may be NULL), never by failure.
HRESULT ReadObject(ObjectCore &object, IStdStream *stream, LONG size, IStrings *messages);
// Writes the object's sections at the stream's position; outSize (may be NULL) gets the bytes.
HRESULT WriteObject(ObjectCore &object, IStdStream *stream, LONG *outSize);

// The warning texts of the reader.
void AddWarning(IStrings *messages, const char *text);

} // namespace kavro
