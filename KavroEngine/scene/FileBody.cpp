/*
 * Writes the file header and walks the framed body of model and scene files. FileBodyReader
 * records where the body starts and ends in the stream, then moves a cursor over int64 header
 * words. BeginBlock or NextRecord opens an item and leaves the stream at its payload. The caller's
 * reader consumes the payload, and EndItem jumps to the item's recorded end. Any damage sets an
 * ended flag, after which every later read answers false.
 */
#include "FileBody.h"

#include "ObjectStream.h"

#include <KavroEngine/KavroIdentifiers.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace kavro {

void WriteFileHeader(IStdStream *target, const char (&signature)[8])
{
    // The zero-initialised array supplies the three trailing zero words and the high byte of the
    // version word.
    uint8_t header[kFileHeaderBytes] = {};
    memcpy(header, signature, 8);
    header[8] = 1;      // uint16 version 1, then three uint16 zeros
    target->Write(header, sizeof(header), NULL);
}

FileBodyReader::FileBodyReader(IStdStream *stream, LONG size, IStrings *messages, const char *kind, ObjectCore &owner)
    : m_pStream(stream), m_pMessages(messages), m_pKind(kind), m_Owner(owner)
{
    LONG position = 0;
    stream->GetPosition(&position);
    m_Start = position;
    // A size of zero or less gives an empty body. The end is clamped to INT32_MAX because
    // positions are handed to the stream as LONG.
    m_End = m_Start + (size > 0 ? size : 0);
    if (m_End > INT32_MAX)
        m_End = INT32_MAX;
    m_Cursor = m_Start;
}

void FileBodyReader::Warn(const char *format, ...)
{
    if (!m_pMessages)
        return;
    // vsnprintf and snprintf truncate each piece to KAVRO_MESSAGE_CHARS, so a long name or detail
    // shortens the warning instead of overrunning a buffer.
    char name[KAVRO_MESSAGE_CHARS];
    m_Owner.GetNameNarrow(name, sizeof(name));
    char detail[KAVRO_MESSAGE_CHARS];
    va_list args;
    va_start(args, format);
    vsnprintf(detail, sizeof(detail), format, args);
    va_end(args);
    char text[KAVRO_MESSAGE_CHARS];
    snprintf(text, sizeof(text), "%s \"%s\": %s", m_pKind, name, detail);
    AddWarning(m_pMessages, text);
}

void FileBodyReader::Seek(int64_t position)
{
    LONG now = 0;
    m_pStream->GetPosition(&now);
    // Decompressing streams move only forward; never ask them to stand still.
    if (now != position)
        m_pStream->SetPosition(static_cast<LONG>(position));
}

bool FileBodyReader::ReadHeaderWords(int64_t *words, uint32_t count, const char *what, bool mayEnd)
{
    if (m_bEnded)
        return false;
    // A record header is two words, so it needs 16 bytes; a block length needs 8.
    const int64_t bytes = 8 * count;
    // Only a caller passing mayEnd gets a quiet end at the exact end of the body; anywhere else a
    // missing word is reported as damage.
    if (m_Cursor >= m_End && mayEnd) {
        m_bEnded = true;
        return false;
    }
    LONG done = 0;
    // When fewer bytes remain than are needed, nothing is read and done stays 0, so the warning
    // below follows. For example, 10 bytes left for a 16-byte header gives this path. A short read
    // from the stream ends the same way.
    if (m_End - m_Cursor >= bytes) {
        Seek(m_Cursor);
        m_pStream->Read(words, static_cast<LONG>(bytes), &done);
    }
    if (done != bytes) {
        Warn("the data ends inside %s at offset %" PRId64 "; the rest is skipped.", what, m_Cursor - m_Start);
        m_bEnded = true;
        return false;
    }
    m_Cursor += bytes;
    return true;
}

bool FileBodyReader::SkipHeader()
{
    int64_t header[2];
    return ReadHeaderWords(header, 2, "the file header", false);
}

bool FileBodyReader::OpenItem(int64_t announced, TYPECODE typeCode, bool isRecord, LONG &length)
{
    const int64_t left = m_End - m_Cursor;
    char what[64];
    if (isRecord)
        snprintf(what, sizeof(what), "record of type 0x%08X", typeCode);
    else
        snprintf(what, sizeof(what), "block");
    if (announced < 0) {
        Warn("%s at offset %" PRId64 " has the damaged length %" PRId64 "; the rest is skipped.", what,
             m_Cursor - m_Start, announced);
        m_bEnded = true;
        return false;
    }
    int64_t usable = announced;
    // For example, with 100 bytes left and 150 announced, length becomes 100 and the item ends at
    // the body end. m_bEnded then stops any further header read.
    if (announced > left) {
        Warn("%s at offset %" PRId64 " announces %" PRId64 " bytes but only %" PRId64
             " are left; it is read as far as it goes and nothing after it.",
             what, m_Cursor - m_Start, announced, left);
        usable = left;
        m_bEnded = true;
    }
    length = static_cast<LONG>(usable);
    m_ItemEnd = m_Cursor + usable;
    // The cursor still points at the end of the header words, which is the payload start. Seek
    // does nothing when the stream is already there.
    Seek(m_Cursor);
    return true;
}

bool FileBodyReader::BeginBlock(LONG &length)
{
    int64_t announced;
    if (!ReadHeaderWords(&announced, 1, "a block length", false))
        return false;
    // Lengths are 32-bit values sign-extended; readers use the low 32 bits.
    return OpenItem(static_cast<int32_t>(announced), 0, false, length);
}

bool FileBodyReader::NextRecord(TYPECODE &typeCode, LONG &length)
{
    int64_t header[2];
    if (!ReadHeaderWords(header, 2, "a record header", true))
        return false;
    // The type code is the low bits of the first header word; the second word is the length.
    typeCode = static_cast<TYPECODE>(header[0]);
    return OpenItem(static_cast<int32_t>(header[1]), typeCode, true, length);
}

void FileBodyReader::EndItem()
{
    // The cursor jumps to the end recorded by the last OpenItem, whether the payload was read
    // fully, partly or not at all.
    m_Cursor = m_ItemEnd;
    Seek(m_Cursor);
}

void FileBodyReader::Finish()
{
    Seek(m_End);
}

} // namespace kavro
