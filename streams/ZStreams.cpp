/*
 * Wraps a stream with zlib compression for writing and decompression for reading.
 * TZCompressionStream deflates each Write into a fixed output buffer and writes full buffers to
 * the target at a position it tracks itself, so other users moving the target do not disturb it.
 * Finish ends the zlib stream, and the destructor calls it. TZDecompressionStream inflates on Read
 * and moves only forward, by decoding and discarding, or back to zero, by resetting. It learns its
 * size on reaching the end or from a separate Measure pass over the source, and both classes keep
 * their first failure and return it from later calls.
 */
#include "ZStreams.h"

#include <Fluvia32.h>

#include <climits>
#include <cstdlib>

namespace fluvia {

// Only the low byte selects the level; any other value gives -2, which deflateInit rejects, so
// Create fails for it.
int ZlibLevel(DWORD level)
{
    switch (level & 0xFF) {
    case STDSTREAM_COMPRESSION_NONE: return 0;
    case STDSTREAM_COMPRESSION_FASTEST: return 1;
    case STDSTREAM_COMPRESSION_DEFAULT: return Z_DEFAULT_COMPRESSION;
    case STDSTREAM_COMPRESSION_MAX: return 9;
    default: return -2;
    }
}

// ---- Compressor ---------------------------------------------------------------------------------

HRESULT TZCompressionStream::Create(TStream *target, int zlibLevel, const wchar_t *path, TZCompressionStream *&out)
{
    out = nullptr;
    TZCompressionStream *s = new TZCompressionStream(target, DuplicateString(path));
    s->m_out = static_cast<uint8_t *>(malloc(kBufferSize));
    HRESULT hr = E_OUTOFMEMORY;
    if (s->m_out && deflateInit(&s->m_z, zlibLevel) == Z_OK) {
        s->m_zReady = true;
        s->m_z.next_out = s->m_out;
        s->m_z.avail_out = kBufferSize;
        // The target's current position becomes the place where the compressed data starts.
        hr = target->GetPosition(s->m_recorded);
    }
    // m_finished is set before deleting so the destructor's Finish returns at once instead of
    // running deflate on a stream that never started.
    if (FAILED(hr)) {
        s->m_finished = true;
        delete s;
        return hr;
    }
    out = s;
    return S_OK;
}

TZCompressionStream::~TZCompressionStream()
{
    // The result of Finish is dropped here, so a caller that needs to know whether the tail was
    // written must call Finish itself first.
    Finish();
    if (m_zReady)
        deflateEnd(&m_z);
    free(m_out);
    KavroFree(m_path);
}

// Writes the first bytes of the output buffer at the recorded position of the target.
HRESULT TZCompressionStream::WriteOut(int32_t bytes)
{
    int32_t at;
    HRESULT hr = m_target->GetPosition(at);
    if (SUCCEEDED(hr) && at != m_recorded)
        hr = m_target->SetPosition(m_recorded);
    if (FAILED(hr))
        return hr;
    int32_t written = 0;
    if (bytes > 0) {
        hr = m_target->Write(m_out, bytes, written);
        if (FAILED(hr))
            return hr;
        if (written != bytes)
            return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    }
    // On success written equals bytes, so m_recorded moves exactly past what was written; the
    // buffer is then handed back to zlib empty.
    m_recorded += written;
    m_z.next_out = m_out;
    m_z.avail_out = kBufferSize;
    return S_OK;
}

// Runs deflate until the input is taken (Z_NO_FLUSH) or the zlib stream is complete (Z_FINISH),
// writing every full output buffer, and for Z_FINISH the last partial one.
HRESULT TZCompressionStream::Deflate(int flush)
{
    for (;;) {
        int r = deflate(&m_z, flush);
        if (r == Z_STREAM_ERROR)
            return E_FAIL;
        if (r == Z_STREAM_END)
            return WriteOut(kBufferSize - static_cast<int32_t>(m_z.avail_out));
        if (m_z.avail_out == 0) {
            HRESULT hr = WriteOut(kBufferSize);
            if (FAILED(hr))
                return hr;
            continue;
        }
        // All input taken (deflate answers Z_BUF_ERROR when called again with nothing to do).
        if (flush == Z_NO_FLUSH && m_z.avail_in == 0)
            return S_OK;
        if (r != Z_OK)              // no progress with room on both sides: never loop on it
            return r == Z_MEM_ERROR ? E_OUTOFMEMORY : E_FAIL;
    }
}

HRESULT TZCompressionStream::Write(const void *buffer, int32_t count, int32_t &done)
{
    done = 0;
    if (m_finished)
        return E_ABORT;
    if (FAILED(m_result))
        return m_result;
    // Keeps the uncompressed position within int32: with m_written at INT32_MAX - 10, a count of
    // 11 is refused.
    if (count > INT32_MAX - m_written)
        return E_INVALIDARG;
    // zlib's next_in is not const, but deflate only reads through it.
    m_z.next_in = static_cast<Bytef *>(const_cast<void *>(buffer));
    m_z.avail_in = static_cast<uInt>(count);
    HRESULT hr = Deflate(Z_NO_FLUSH);
    // On failure deflate may already have taken part of the input, and done reports that part.
    done = count - static_cast<int32_t>(m_z.avail_in);
    m_written += done;
    // zlib must not keep a pointer into the caller's buffer after the call returns.
    m_z.next_in = nullptr;
    m_z.avail_in = 0;
    if (FAILED(hr))
        m_result = hr;
    return hr;
}

// Only the query "offset 0 from the current position" succeeds; the position reported is always
// uncompressed bytes written.
HRESULT TZCompressionStream::Seek(int32_t offset, DWORD origin, int32_t &position)
{
    position = m_written;
    return offset == 0 && origin == 1 ? S_OK : E_ABORT;
}

HRESULT TZCompressionStream::GetPosition(int32_t &position)
{
    position = m_written;
    return S_OK;
}

HRESULT TZCompressionStream::Finish()
{
    // A second call returns the stored result; if an earlier Write failed, Z_FINISH is never run
    // and the target keeps an incomplete zlib stream.
    if (m_finished)
        return m_result;
    m_finished = true;
    if (SUCCEEDED(m_result)) {
        HRESULT hr = Deflate(Z_FINISH);
        if (FAILED(hr))
            m_result = hr;
    }
    deflateEnd(&m_z);
    m_zReady = false;
    return m_result;
}

// Pending compressed output is dropped without being written; afterwards Write and Finish both
// return E_ABORT.
HRESULT TZCompressionStream::Abandon()
{
    if (m_finished)
        return E_ABORT;
    m_finished = true;
    m_result = E_ABORT;
    deflateEnd(&m_z);
    m_zReady = false;
    return S_OK;
}

// ---- Decompressor -------------------------------------------------------------------------------

namespace {

HRESULT InflateFailure(int r)
{
    // Any inflate failure other than running out of memory counts as bad data.
    return r == Z_MEM_ERROR ? E_OUTOFMEMORY : STDSTREAM_E_BADDATA;
}

bool IsDataFailure(HRESULT hr)
{
    return hr == STDSTREAM_E_BADDATA || hr == STDSTREAM_E_TRUNCATED;
}

} // namespace

// Precondition: z.avail_in == 0. S_FALSE when the source has nothing more.
HRESULT TZDecompressionStream::Input::Fill(z_stream &z)
{
    // The source is moved back to where this reader last left it, in case something else has moved
    // it.
    int32_t at;
    HRESULT hr = source->GetPosition(at);
    if (SUCCEEDED(hr) && at != recorded)
        hr = source->SetPosition(recorded);
    if (FAILED(hr))
        return hr;
    int32_t n;
    hr = source->Read(buffer, kBufferSize, n);
    if (FAILED(hr))
        return hr;
    z.next_in = buffer;
    z.avail_in = static_cast<uInt>(n);
    recorded += n;
    // A read of zero bytes means the source is exhausted; callers turn S_FALSE into
    // STDSTREAM_E_TRUNCATED.
    return n > 0 ? S_OK : S_FALSE;
}

void TZDecompressionStream::Input::GiveBack(z_stream &z)
{
    // Read-ahead input that inflate did not use is given back, so the source ends just past the
    // zlib stream: after reading 4096 bytes with 96 left unused, recorded moves back by 96.
    if (z.avail_in > 0) {
        recorded -= static_cast<int32_t>(z.avail_in);
        // A source that cannot move back (another decompressor) keeps its position.
        if (FAILED(source->SetPosition(recorded)))
            source->GetPosition(recorded);
    }
    z.next_in = nullptr;
    z.avail_in = 0;
}

// Decodes into a scratch piece that is thrown away, only counting output up to limit. It uses its
// own z_stream and Input, whose recorded starts at 0, so it always measures from the source's
// start and leaves the reader's state alone, though it moves the source. complete is set only when
// the stream end is reached.
HRESULT TZDecompressionStream::Measure(TStream *source, int64_t limit, int32_t &size, bool &complete, uLong &consumed)
{
    size = 0;
    complete = false;
    consumed = 0;
    z_stream z = {};
    if (inflateInit(&z) != Z_OK)
        return E_OUTOFMEMORY;
    Input input = {source, static_cast<uint8_t *>(malloc(kBufferSize)), 0};
    if (!input.buffer) {
        inflateEnd(&z);
        return E_OUTOFMEMORY;
    }
    uint8_t piece[kSkipPiece];
    int64_t total = 0;
    HRESULT hr = S_OK;
    while (total < limit && SUCCEEDED(hr) && !complete) {
        // Caps each piece so total never passes limit: with limit 100 and a larger kSkipPiece,
        // room is 100.
        uInt room = limit - total < kSkipPiece ? static_cast<uInt>(limit - total) : kSkipPiece;
        z.next_out = piece;
        z.avail_out = room;
        while (z.avail_out > 0) {
            if (z.avail_in == 0) {
                hr = input.Fill(z);
                if (hr == S_FALSE)
                    hr = STDSTREAM_E_TRUNCATED;
                if (FAILED(hr))
                    break;
            }
            int r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                complete = true;
                break;
            }
            if (r != Z_OK) {
                hr = InflateFailure(r);
                break;
            }
        }
        // Output produced before an error in the inner loop is still counted.
        total += room - z.avail_out;
    }
    consumed = z.total_in;
    inflateEnd(&z);
    free(input.buffer);
    // Reachable only when limit exceeds INT32_MAX, as with GetSize's INT32_MAX + 1.
    if (total > INT32_MAX)
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    size = static_cast<int32_t>(total);
    return hr;
}

HRESULT TZDecompressionStream::Create(TStream *source, const wchar_t *path, TZDecompressionStream *&out)
{
    out = nullptr;
    int32_t size;
    bool complete;
    uLong consumed;
    // Only the first kCheckedAtCreation bytes are decoded here; a longer stream is left to
    // GetSize.
    HRESULT hr = Measure(source, kCheckedAtCreation, size, complete, consumed);
    if (hr == E_OUTOFMEMORY)
        return hr;
    // Anything that does not begin as a zlib stream is refused. Data cut short after a valid
    // header is accepted and reported by the read that reaches the cut.
    if (hr == STDSTREAM_E_TRUNCATED ? consumed < 2 : FAILED(hr))
        return E_FAIL;

    TZDecompressionStream *s = new TZDecompressionStream(source, DuplicateString(path));
    s->m_input.buffer = static_cast<uint8_t *>(malloc(kBufferSize));
    if (!s->m_input.buffer || inflateInit(&s->m_z) != Z_OK) {
        delete s;
        return E_OUTOFMEMORY;
    }
    s->m_zReady = true;
    // The size is fixed now only if the check reached the end or a cut; otherwise GetSize measures
    // it later.
    if (complete || hr == STDSTREAM_E_TRUNCATED)
        s->LearnSize(size, hr);
    // Measure moved the source, so the reader starts again from offset 0.
    hr = s->Rewind();
    if (FAILED(hr)) {
        delete s;
        return E_FAIL;
    }
    out = s;
    return S_OK;
}

TZDecompressionStream::~TZDecompressionStream()
{
    if (m_zReady)
        inflateEnd(&m_z);
    free(m_input.buffer);
    KavroFree(m_path);
}

void TZDecompressionStream::LearnSize(int32_t size, HRESULT result)
{
    // The first answer wins; GetSize later returns m_sizeResult, so a truncated stream reports its
    // decodable length with STDSTREAM_E_TRUNCATED.
    if (m_sizeKnown)
        return;
    m_sizeKnown = true;
    m_size = size;
    m_sizeResult = result;
}

HRESULT TZDecompressionStream::Rewind()
{
    // inflateReset keeps zlib's allocated state; clearing m_error lets a failed stream be read
    // again from the start.
    inflateReset(&m_z);
    m_z.next_in = nullptr;
    m_z.avail_in = 0;
    m_input.recorded = 0;
    m_position = 0;
    m_ended = false;
    m_error = S_OK;
    return m_input.source->SetPosition(0);
}

HRESULT TZDecompressionStream::Decode(uint8_t *out, int32_t count, int32_t &produced)
{
    produced = 0;
    if (FAILED(m_error))
        return m_error;
    // After the stream end, reads succeed with zero bytes produced.
    if (m_ended)
        return S_OK;
    // Clamps so m_position stays within int32: at INT32_MAX - 5 a count of 10 becomes 5, and at
    // INT32_MAX itself the read fails.
    if (count > INT32_MAX - m_position) {
        count = INT32_MAX - m_position;
        if (count == 0)
            return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    }
    m_z.next_out = out;
    m_z.avail_out = static_cast<uInt>(count);
    HRESULT hr = S_OK;
    while (m_z.avail_out > 0) {
        if (m_z.avail_in == 0) {
            hr = m_input.Fill(m_z);
            if (hr == S_FALSE)
                hr = STDSTREAM_E_TRUNCATED;
            if (FAILED(hr))
                break;
        }
        int r = inflate(&m_z, Z_NO_FLUSH);
        if (r == Z_STREAM_END) {
            m_ended = true;
            break;
        }
        if (r != Z_OK) {
            hr = InflateFailure(r);
            break;
        }
    }
    // Partial output is reported even when hr is a failure.
    produced = count - static_cast<int32_t>(m_z.avail_out);
    m_position += produced;
    m_z.next_out = nullptr;
    m_z.avail_out = 0;
    if (m_ended) {
        m_input.GiveBack(m_z);
        LearnSize(m_position, S_OK);
    }
    if (FAILED(hr)) {
        m_error = hr;
        // Only bad or cut data fixes the size; an I/O or memory failure leaves it unknown.
        if (IsDataFailure(hr))
            LearnSize(m_position, hr);
    }
    return hr;
}

HRESULT TZDecompressionStream::Read(void *buffer, int32_t count, int32_t &done)
{
    return Decode(static_cast<uint8_t *>(buffer), count, done);
}

HRESULT TZDecompressionStream::Skip(int64_t count)
{
    // Decodes into a throwaway piece; at the end of the data it stops with S_OK, so the position
    // may end short of the request.
    uint8_t piece[kSkipPiece];
    while (count > 0) {
        int32_t want = count < kSkipPiece ? static_cast<int32_t>(count) : kSkipPiece;
        int32_t got;
        HRESULT hr = Decode(piece, want, got);
        if (FAILED(hr))
            return hr;
        if (got < want)
            break;
        count -= got;
    }
    return S_OK;
}

HRESULT TZDecompressionStream::Seek(int32_t offset, DWORD origin, int32_t &position)
{
    // A zero offset from the start rewinds and a positive offset from the current position skips;
    // anything else is refused, and position is reported either way.
    HRESULT hr = E_ABORT;
    if (offset == 0 && origin == 0)
        hr = Rewind();
    else if (offset > 0 && origin == 1)
        hr = Skip(offset);
    position = m_position;
    return hr;
}

HRESULT TZDecompressionStream::GetPosition(int32_t &position)
{
    position = m_position;
    return S_OK;
}

HRESULT TZDecompressionStream::SetPosition(int32_t position)
{
    if (position == 0)
        return Rewind();
    // Moving back, or staying at a nonzero position, is refused; only forward moves go through
    // Skip.
    if (position <= m_position)
        return E_ABORT;
    return Skip(static_cast<int64_t>(position) - m_position);
}

HRESULT TZDecompressionStream::GetSize(int32_t &size)
{
    if (!m_sizeKnown) {
        int32_t measured;
        bool complete;
        uLong consumed;
        // Stops one byte past what a 32-bit size can say.
        HRESULT hr = Measure(m_input.source, static_cast<int64_t>(INT32_MAX) + 1, measured, complete, consumed);
        // The reader's next transfer expects the source where it left it.
        m_input.source->SetPosition(m_input.recorded);
        // Reaching the limit gives ERROR_FILE_TOO_LARGE with complete false, so that error is
        // returned and the size stays unknown, as it does after an I/O failure, letting a later
        // call measure again.
        if (!complete && !IsDataFailure(hr)) {
            size = 0;
            return FAILED(hr) ? hr : E_FAIL;
        }
        LearnSize(measured, complete ? S_OK : hr);
    }
    size = m_size;
    return m_sizeResult;
}

} // namespace fluvia
