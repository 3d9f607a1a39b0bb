// zlib compressor and decompressor working over another data-side stream.
//
// The output is one plain zlib stream (two-byte header, deflate data, Adler-32 trailer), made
// with deflate's defaults; nothing of our own is added. Both keep the position in the other
// stream where their next transfer happens (the recorded position) and move the other stream
// back there when someone moved it meanwhile.
#pragma once

#include "DataStreams.h"

#include <zlib.h>

namespace fluvia {

// Maps a compression level of the interface (0-3) to zlib's; -2 for any other value.
int ZlibLevel(DWORD level);

// Write-only. Compressed bytes reach the other stream in blocks of 64 KiB while writing; the
// rest follows when the stream is finished (Finish or destruction).
class TZCompressionStream : public TStream
{
public:
    static constexpr int32_t kBufferSize = 65536;

    // target is not owned; path (copied, may be NULL) is what tracing reports.
    static HRESULT Create(TStream *target, int zlibLevel, const wchar_t *path, TZCompressionStream *&out);
    ~TZCompressionStream() override;

    const char *ClassName() const override { return "TZCompressionStream"; }
    const wchar_t *FileName() const override { return m_path; }

    HRESULT Read(void *, int32_t, int32_t &done) override { done = 0; return E_ABORT; }
    HRESULT Write(const void *buffer, int32_t count, int32_t &done) override;
    // Only Seek(0, 1) is answered: the number of bytes written so far.
    HRESULT Seek(int32_t offset, DWORD origin, int32_t &position) override;
    HRESULT GetPosition(int32_t &position) override;
    HRESULT SetPosition(int32_t) override { return E_ABORT; }
    HRESULT GetSize(int32_t &size) override { size = 0; return E_ABORT; }
    HRESULT SetSize(int32_t) override { return S_OK; }

    // Ends the zlib stream and writes out everything buffered. Answers the first failure of the
    // stream's life (a write into the other stream, zlib), or S_OK; the same on every call.
    HRESULT Finish();
    // Ends the zlib stream without writing anything more; Finish then answers E_ABORT. E_ABORT
    // when the stream was finished already.
    HRESULT Abandon();
    bool Finished() const { return m_finished; }

private:
    TZCompressionStream(TStream *target, wchar_t *path) : m_target(target), m_path(path) {}
    HRESULT Deflate(int flush);
    HRESULT WriteOut(int32_t bytes);

    z_stream m_z = {};
    bool m_zReady = false;
    bool m_finished = false;
    HRESULT m_result = S_OK;       // sticky: the first failure
    TStream *m_target;
    wchar_t *m_path;
    uint8_t *m_out = nullptr;
    int32_t m_recorded = 0;        // where the next output goes in the target
    int32_t m_written = 0;         // uncompressed bytes taken
};

// Read-only. Delivers the decompressed bytes of the zlib stream that starts at the beginning of
// the other stream; moves forward, or back to the start, but not backward otherwise.
//
// Damaged data never reads as fine: a read that meets corrupt data answers STDSTREAM_E_BADDATA,
// one that meets the end of the other stream before the end of the zlib stream answers
// STDSTREAM_E_TRUNCATED; both with done set to the bytes decoded before that point. The failure
// sticks until a rewind.
class TZDecompressionStream : public TStream
{
public:
    static constexpr int32_t kBufferSize = 65536;
    static constexpr int32_t kSkipPiece = 16384;
    // Creation decodes this much of the data to tell a zlib stream from anything else; a stream
    // that ends within it has its size known at once.
    static constexpr int32_t kCheckedAtCreation = 256 * 1024;

    // Fails with E_FAIL when the other stream does not start with zlib data.
    static HRESULT Create(TStream *source, const wchar_t *path, TZDecompressionStream *&out);
    ~TZDecompressionStream() override;

    const char *ClassName() const override { return "TZDecompressionStream"; }
    const wchar_t *FileName() const override { return m_path; }

    HRESULT Read(void *buffer, int32_t count, int32_t &done) override;
    HRESULT Write(const void *, int32_t, int32_t &done) override { done = 0; return E_ABORT; }
    // (0, 0) rewinds, (n > 0, 1) skips forward up to the end; anything else is refused.
    HRESULT Seek(int32_t offset, DWORD origin, int32_t &position) override;
    HRESULT GetPosition(int32_t &position) override;
    // 0 rewinds; a target past the position skips forward; anything else is refused.
    HRESULT SetPosition(int32_t position) override;
    // The decompressed size, found by decoding the data once when not known yet.
    HRESULT GetSize(int32_t &size) override;
    HRESULT SetSize(int32_t) override { return S_OK; }
    bool CanWrite() const override { return false; }

private:
    // Feeds one z_stream from the other stream through a 64 KiB input buffer. (Reading pages of
    // a memory stream in place would save a copy but cost more: zlib then runs on 4 KiB pieces.)
    struct Input
    {
        TStream *source;
        uint8_t *buffer;
        int32_t recorded;          // position in source of the byte after those read

        HRESULT Fill(z_stream &z);
        // At the end of the zlib stream: hands the unused input back, so that the source stands
        // just after the compressed data.
        void GiveBack(z_stream &z);
    };

    enum class Outcome { Produced, Ended, Failed };

    TZDecompressionStream(TStream *source, wchar_t *path) : m_path(path) { m_input = {source, nullptr, 0}; }
    HRESULT Rewind();
    // Decodes up to count bytes into out (or discards them when out is NULL).
    HRESULT Decode(uint8_t *out, int32_t count, int32_t &produced);
    HRESULT Skip(int64_t count);
    // Decodes from the start of the source with a z_stream of its own, up to limit bytes.
    // complete tells whether the end of the zlib stream was reached.
    static HRESULT Measure(TStream *source, int64_t limit, int32_t &size, bool &complete, uLong &consumed);
    void LearnSize(int32_t size, HRESULT result);

    z_stream m_z = {};
    bool m_zReady = false;
    Input m_input;
    wchar_t *m_path;
    int32_t m_position = 0;        // bytes delivered since creation or the last rewind
    bool m_ended = false;          // the zlib stream has ended
    HRESULT m_error = S_OK;        // sticky failure until a rewind
    bool m_sizeKnown = false;
    int32_t m_size = 0;
    HRESULT m_sizeResult = S_OK;   // failure that ends the data early, when the size is known
};

} // namespace fluvia
