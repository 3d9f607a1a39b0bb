// The framing shared by the model and scene files: a 16-byte header (signature, version and
// three zero words), int64 block lengths, and records of an int64 type code, an int64 length and
// the payload. The reader walks a body of a given size, never past it and never past the end
// of the stream; damage ends the walk with a warning in the caller's list.
#pragma once

#include "ObjectCore.h"
#include "StreamApi.h"

#include <cstdint>

namespace kavro {

constexpr uint32_t kFileHeaderBytes = 16;

// Writes the 16-byte header: the signature (7 characters and a NUL), version 1, three zeros.
void WriteFileHeader(IStdStream *target, const char (&signature)[8]);

// Has fill write into a scratch memory stream, then writes the int64 length of what it wrote
// and the bytes themselves to target.
template <class Fill>
void WriteLengthPrefixed(IStdStream *target, Fill fill);

// Writes an int64 type code (zero-extended) and then the length-prefixed payload.
template <class Fill>
void WriteRecord(IStdStream *target, TYPECODE typeCode, Fill fill)
{
    int64_t tag = static_cast<int64_t>(typeCode);
    target->Write(&tag, 8, NULL);
    WriteLengthPrefixed(target, fill);
}

class FileBodyReader
{
public:
    // kind names the body in warnings ("Model file", "Scene file"); owner gives the name.
    FileBodyReader(IStdStream *stream, LONG size, IStrings *messages, const char *kind, ObjectCore &owner);

    // Skips the header (its contents are not examined). False when the body is shorter.
    bool SkipHeader();
    // Reads an int64 block length and leaves the stream at the block. A negative length ends
    // the body; one that runs past the body is cut to what is left, after which the body ends.
    // False when nothing can be read.
    bool BeginBlock(LONG &length);
    // Reads the next record header and leaves the stream at its payload; false at the end of
    // the body or when the record is damaged (the same rules as BeginBlock).
    bool NextRecord(TYPECODE &typeCode, LONG &length);
    // Moves to the end of the block or record that BeginBlock or NextRecord opened, whatever
    // its reader consumed.
    void EndItem();
    // Leaves the stream at the end of the body.
    void Finish();

    IStrings *Messages() const { return m_pMessages; }
    // Bytes of the body up to the end of the open block or record.
    int64_t BytesThroughItem() const { return m_ItemEnd - m_Start; }
    void Warn(const char *format, ...) __attribute__((format(printf, 2, 3)));

private:
    // Reads count int64 words at the cursor. At the very end of the body only a record header
    // may be missing without a warning: the records simply ended.
    bool ReadHeaderWords(int64_t *words, uint32_t count, const char *what, bool mayEnd);
    bool OpenItem(int64_t announced, TYPECODE typeCode, bool isRecord, LONG &length);
    void Seek(int64_t position);

    IStdStream *m_pStream;
    IStrings *m_pMessages;
    const char *m_pKind;
    ObjectCore &m_Owner;
    int64_t m_Start = 0;
    int64_t m_End = 0;
    int64_t m_Cursor = 0;       // where the next header starts
    int64_t m_ItemEnd = 0;      // end of the open block or record
    bool m_bEnded = false;
};

// ---- Template bodies --------------------------------------------------------------------------------

template <class Fill>
void WriteLengthPrefixed(IStdStream *target, Fill fill)
{
    IStdStream *scratch = CreateMemoryStream();
    LONG size = 0;
    if (scratch) {
        fill(scratch);
        scratch->GetSize(&size);
    }
    int64_t size64 = size;
    target->Write(&size64, 8, NULL);
    if (scratch) {
        scratch->SetPosition(0);
        if (size > 0)
            target->CopyFrom(scratch, size, NULL);
        scratch->Release();
    }
}

} // namespace kavro
