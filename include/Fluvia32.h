// Fluvia32: byte streams over files and memory, zlib compressing and decompressing streams, and
// tracing of streams that were never released.
//
// Every stream is an IStdStream created by CreateStreamA or CreateStreamW with one reference;
// the last Release destroys it. Positions, sizes and counts are signed 32-bit values.
#pragma once

#include <windows.h>
#include <unknwn.h>

// ---- Identifiers -------------------------------------------------------------------------------

inline constexpr IID IID_IStdStream =
    {0x4BB0A5FD, 0xFC47, 0x4009, {0x86, 0xB0, 0x32, 0xF7, 0xD2, 0x9A, 0x95, 0xC2}};
// Answered by the compressing kinds only (see IStdCompressionStream).
inline constexpr IID IID_IStdCompressionStream =
    {0x689BBBAE, 0x2AF9, 0x4730, {0x91, 0xD6, 0x49, 0x92, 0xDA, 0x2D, 0xAF, 0x1A}};

// Stream kinds: the second argument of CreateStreamA / CreateStreamW.
inline constexpr CLSID CLSID_StdFileStream =
    {0x6CDC8F3B, 0x0631, 0x4449, {0xA3, 0x1C, 0x57, 0x06, 0x87, 0x19, 0x75, 0x3A}};
inline constexpr CLSID CLSID_StdMemoryStream =
    {0x83F3A41C, 0x2C14, 0x4660, {0x9F, 0x13, 0xC3, 0x66, 0x20, 0xB1, 0xD5, 0x44}};
inline constexpr CLSID CLSID_StdCompressionStream =
    {0x61C57815, 0x6D71, 0x4B58, {0x87, 0x5A, 0xDA, 0x00, 0x76, 0xFC, 0xEA, 0xBD}};
inline constexpr CLSID CLSID_StdDecompressionStream =
    {0xEB75AFC9, 0xEBDC, 0x4289, {0x93, 0x96, 0x5E, 0x5F, 0x93, 0x12, 0x4B, 0x5D}};
inline constexpr CLSID CLSID_StdFileCompressionStream =
    {0x45A6DF77, 0x0F24, 0x4B27, {0xA7, 0x87, 0xFF, 0x46, 0x2E, 0x7A, 0x6B, 0x9C}};
inline constexpr CLSID CLSID_StdFileDecompressionStream =
    {0x0624FAED, 0x8A4D, 0x4767, {0x9D, 0x60, 0xEA, 0xB9, 0xA6, 0xE1, 0x24, 0xBA}};

// ---- Open modes (file kind) --------------------------------------------------------------------
// An access value (bits 0-1) ORed with a sharing value (bits 4-6), or STDSTREAM_CREATE.

constexpr DWORD STDSTREAM_OPEN_READ = 0x0000;
constexpr DWORD STDSTREAM_OPEN_WRITE = 0x0001;
constexpr DWORD STDSTREAM_OPEN_READWRITE = 0x0002;
constexpr DWORD STDSTREAM_SHARE_EXCLUSIVE = 0x0010;   // 0x0000 shares nothing either
constexpr DWORD STDSTREAM_SHARE_DENY_WRITE = 0x0020;  // others may read
constexpr DWORD STDSTREAM_SHARE_DENY_READ = 0x0030;   // others may write
constexpr DWORD STDSTREAM_SHARE_DENY_NONE = 0x0040;   // others may read and write
constexpr DWORD STDSTREAM_CREATE = 0xFFFF;            // create or empty; read and write; unshared

// ---- Compression levels (compressing kinds; low byte of the fourth argument) -------------------

constexpr DWORD STDSTREAM_COMPRESSION_NONE = 0;      // zlib level 0: stored blocks
constexpr DWORD STDSTREAM_COMPRESSION_FASTEST = 1;   // zlib level 1
constexpr DWORD STDSTREAM_COMPRESSION_DEFAULT = 2;   // zlib's default level (6)
constexpr DWORD STDSTREAM_COMPRESSION_MAX = 3;       // zlib level 9

// ---- Results beyond the usual ones -------------------------------------------------------------

// CreateStreamA / CreateStreamW: the kind is none of the six above.
constexpr HRESULT STDSTREAM_E_UNKNOWNKIND = static_cast<HRESULT>(0x80040166);
// Decompressing kinds: the compressed data is damaged (not zlib data, bad checksum, ...).
constexpr HRESULT STDSTREAM_E_BADDATA = static_cast<HRESULT>(0x8007000D);    // ERROR_INVALID_DATA
// Decompressing kinds: the compressed data ends before the end of the zlib stream.
constexpr HRESULT STDSTREAM_E_TRUNCATED = static_cast<HRESULT>(0x80070026);  // ERROR_HANDLE_EOF

// ---- Interfaces --------------------------------------------------------------------------------

// Plain kinds (file, memory): every operation is allowed. A failure of the file system (a write
// on a file opened for reading, say) answers an error, never a silent count of 0.
// Compressing kinds: write-only. Write, CopyFrom into the stream, GetPosition and Seek(0, 1)
// (both answer the bytes written so far) work; SetSize does nothing; the rest answers E_ABORT.
// Decompressing kinds: read-only. Seek(0, 0) and SetPosition(0) go back to the start; Seek(n > 0,
// 1) and SetPosition(p > position) skip forward, stopping at the end; every other move answers
// E_ABORT (with the position in newPosition). Damaged data answers STDSTREAM_E_BADDATA or
// STDSTREAM_E_TRUNCATED from the read that meets it, with done set to the bytes decoded before.
// GetSize answers the decompressed size (decoding the data once more when no read has reached
// the end yet); for damaged data it answers the same error, with the size that decodes.
struct IStdStream : public IUnknown
{
    // Reads up to count bytes at the position; done (optional) receives the number read.
    // Fewer bytes than asked, 0 at the end, is not an error.
    virtual HRESULT STDMETHODCALLTYPE Read(void *buffer, LONG count, LONG *done) = 0;
    // Writes count bytes at the position; done (optional) receives the number written.
    virtual HRESULT STDMETHODCALLTYPE Write(const void *buffer, LONG count, LONG *done) = 0;
    // origin 0: from the beginning, 1: from the position, 2: from the end. Memory streams clamp
    // the target into [0, size]; file streams allow targets past the end and refuse one before
    // the start with E_INVALIDARG and -1, the position staying where it was.
    virtual HRESULT STDMETHODCALLTYPE Seek(LONG offset, DWORD origin, LONG *newPosition) = 0;
    // Copies min(count, what source has left) bytes from source's position to this position.
    virtual HRESULT STDMETHODCALLTYPE CopyFrom(IStdStream *source, LONG count, LONG *done) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPosition(LONG *position) = 0;
    // Seek(position, 0).
    virtual HRESULT STDMETHODCALLTYPE SetPosition(LONG position) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSize(LONG *size) = 0;
    // Cuts or extends. Memory streams keep the position (bytes added read as 0); file streams
    // move it to the new size.
    virtual HRESULT STDMETHODCALLTYPE SetSize(LONG size) = 0;
};

// The compressing kinds also answer this interface. The zlib stream is completed by Finish or,
// failing that, by the last Release, which cannot report an error: callers that must know
// whether all compressed data reached its target (save games, compiled assets) call Finish and
// check its result before releasing. For the file kind, Finish writes the compressed data to a
// temporary file beside the target and only on success moves it over the target, so a failure
// leaves the old file (or no file) in place. After Finish, Write is refused with E_ABORT and a
// second Finish answers the first one's result.
// Abandon ends the stream without completing it, for a caller whose data went wrong on the way
// (a short read of its source, say): the file kind removes its temporary file and leaves the
// target (or its absence) exactly as it was; the stream kind writes nothing more into its target.
// Afterwards Write and Finish answer E_ABORT and the release changes nothing. Abandon after a
// Finish answers E_ABORT and undoes nothing.
struct IStdCompressionStream : public IStdStream
{
    virtual HRESULT STDMETHODCALLTYPE Finish() = 0;
    virtual HRESULT STDMETHODCALLTYPE Abandon() = 0;
};

// ---- Tracing records ---------------------------------------------------------------------------

struct UNRELEASEDSTREAMA
{
    IStdStream *pStream;         // no reference added
    char szDescription[260];     // class name of the data side, then ", " and the path for files
};

struct UNRELEASEDSTREAMW
{
    IStdStream *pStream;
    wchar_t szDescription[260];
};

// ---- Exports -----------------------------------------------------------------------------------
//
// CreateStreamW(riid, kind, source, mode, out)
//   riid   must be &IID_IStdStream
//   kind   one of the six CLSID_Std... identifiers
//   source file kinds: UTF-16 path; CLSID_StdCompressionStream / CLSID_StdDecompressionStream:
//          the IStdStream (of this library, else E_INVALIDARG) written to or read from, which
//          the new stream holds a reference to; a decompressing stream reads the zlib stream
//          that starts at its beginning; memory: ignored
//   mode   file kind: open mode; compressing kinds: compression level (else E_INVALIDARG);
//          otherwise ignored
//   out    receives the stream with one reference (NULL on every failure)
// CreateStreamA takes a narrow path in the system's ANSI code page.

extern "C" {

HRESULT WINAPI CreateStreamA(const IID *riid, const CLSID *kind, const void *source, DWORD mode, void **out);
HRESULT WINAPI CreateStreamW(const IID *riid, const CLSID *kind, const void *source, DWORD mode, void **out);

// Streams created while tracing is on are listed until they are destroyed.
int WINAPI EnableStreamTracing(int enable);   // returns 0
int WINAPI StreamTracingEnabled();            // the value last given to EnableStreamTracing
// records NULL or count 0: answers the number of listed streams. Otherwise fills up to count
// records in ascending order of the streams' addresses and answers how many it filled.
DWORD WINAPI EnumUnreleasedStreamsA(UNRELEASEDSTREAMA *records, DWORD count);
DWORD WINAPI EnumUnreleasedStreamsW(UNRELEASEDSTREAMW *records, DWORD count);

}
