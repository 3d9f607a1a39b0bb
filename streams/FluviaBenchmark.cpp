// Throughput of the compressing and decompressing streams against zlib called directly.
//
// 64 MiB of mixed data (1 MiB blocks, alternately text and random bytes) goes through the
// compressing and decompressing memory and file streams at levels 1, 6 and 9, in pieces of
// 64 KiB. The direct runs do the same work without the library: deflate and inflate between
// memory buffers for the memory rows; the same plus ReadFile / WriteFile of 64 KiB blocks for
// the file rows. The memory runs on both sides put the compressed data into fresh memory, and
// decompress into the same output buffer. Decompressing streams are created inside the timed
// part (creation checks the start of the data). Stream and direct runs alternate; each figure
// is the best of its runs; the ratio is stream / zlib throughput.
//
//   FluviaBenchmark.exe [MiB] [runs]
#include "StreamTestSupport.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

using namespace fluviatest;

namespace {

constexpr size_t kPiece = 65536;

double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Runs the two alternately and keeps the best time of each, so that load from elsewhere on the
// machine weighs on both alike. Answers {stream, direct}.
std::pair<double, double> Compare(int runs, const std::function<void()> &stream, const std::function<void()> &direct)
{
    double best[2] = {1e30, 1e30};
    for (int i = 0; i < 2 * runs; ++i) {
        double start = Now();
        (i % 2 ? stream : direct)();
        double elapsed = Now() - start;
        if (elapsed < best[i % 2])
            best[i % 2] = elapsed;
    }
    return {best[1], best[0]};
}

[[noreturn]] void Fail(const char *what)
{
    fprintf(stderr, "benchmark failed: %s\n", what);
    exit(1);
}

void Check(bool ok, const char *what)
{
    if (!ok)
        Fail(what);
}

int ZlibLevelOf(DWORD level)
{
    return level == STDSTREAM_COMPRESSION_FASTEST ? 1 : level == STDSTREAM_COMPRESSION_DEFAULT ? 6 : 9;
}

// ---- zlib directly ------------------------------------------------------------------------------

// Deflates data in pieces; each full 64 KiB output block goes to sink.
void DirectDeflate(const std::vector<uint8_t> &data, int level, const std::function<void(const uint8_t *, size_t)> &sink)
{
    z_stream z = {};
    Check(deflateInit(&z, level) == Z_OK, "deflateInit");
    static uint8_t out[kPiece];
    z.next_out = out;
    z.avail_out = kPiece;
    for (size_t at = 0; at <= data.size(); at += kPiece) {
        bool last = at + kPiece >= data.size();
        z.next_in = const_cast<Bytef *>(data.data() + at);
        z.avail_in = static_cast<uInt>(last ? data.size() - at : kPiece);
        int r;
        do {
            r = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            if (z.avail_out == 0 || r == Z_STREAM_END) {
                sink(out, kPiece - z.avail_out);
                z.next_out = out;
                z.avail_out = kPiece;
            }
        } while (z.avail_in > 0 || (last && r != Z_STREAM_END));
        if (last)
            break;
    }
    deflateEnd(&z);
}

// Inflates into pieces of 64 KiB; source fills the input buffer and answers the bytes it gave.
size_t DirectInflate(const std::function<size_t(const uint8_t *&)> &source, uint8_t *out, size_t capacity)
{
    z_stream z = {};
    Check(inflateInit(&z) == Z_OK, "inflateInit");
    size_t total = 0;
    int r = Z_OK;
    while (r != Z_STREAM_END && total < capacity) {
        z.next_out = out + total;
        z.avail_out = static_cast<uInt>(capacity - total < kPiece ? capacity - total : kPiece);
        uInt room = z.avail_out;
        while (z.avail_out > 0) {
            if (z.avail_in == 0) {
                const uint8_t *in;
                size_t n = source(in);
                Check(n > 0, "direct inflate: input ended");
                z.next_in = const_cast<Bytef *>(in);
                z.avail_in = static_cast<uInt>(n);
            }
            r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_STREAM_END)
                break;
            Check(r == Z_OK, "inflate");
        }
        total += room - z.avail_out;
    }
    inflateEnd(&z);
    return total;
}

// ---- Streams ------------------------------------------------------------------------------------

void StreamWrite(IStdStream *stream, const std::vector<uint8_t> &data)
{
    Check(WriteAll(stream, data.data(), data.size(), kPiece) == S_OK, "stream write");
    IStdCompressionStream *finisher;
    Check(stream->QueryInterface(IID_IStdCompressionStream, reinterpret_cast<void **>(&finisher)) == S_OK, "finisher");
    Check(finisher->Finish() == S_OK, "finish");
    finisher->Release();
}

size_t StreamRead(IStdStream *stream, uint8_t *out, size_t capacity)
{
    size_t total = 0;
    for (;;) {
        LONG want = static_cast<LONG>(capacity - total < kPiece ? capacity - total : kPiece), done = 0;
        if (want == 0)
            break;
        Check(stream->Read(out + total, want, &done) == S_OK, "stream read");
        if (done == 0)
            break;
        total += done;
    }
    return total;
}

struct Row
{
    const char *name;
    int level;
    double stream, direct;
};

} // namespace

int main(int argc, char **argv)
{
    size_t mib = argc > 1 ? static_cast<size_t>(atoi(argv[1])) : 64;
    int runs = argc > 2 ? atoi(argv[2]) : 3;
    if (mib == 0 || runs <= 0)
        Fail("usage: FluviaBenchmark [MiB] [runs]");
    const size_t size = mib << 20;
    std::vector<uint8_t> data = MixedData(size, 20240601, 1 << 20);
    std::vector<uint8_t> out(size);
    TempDir dir;
    const std::wstring streamFile = dir.Path(L"stream.X"), directFile = dir.Path(L"direct.X");

    std::vector<Row> rows;
    auto add = [&rows](const char *name, int level, std::pair<double, double> times) {
        rows.push_back({name, level, times.first, times.second});
    };
    static uint8_t input[kPiece];
    for (DWORD level : {STDSTREAM_COMPRESSION_FASTEST, STDSTREAM_COMPRESSION_DEFAULT, STDSTREAM_COMPRESSION_MAX}) {
        int zlevel = ZlibLevelOf(level);
        std::vector<uint8_t> packed;
        IStdStream *memory = nullptr;

        add("memory, compressing", zlevel, Compare(runs, [&] {
            if (memory)
                memory->Release();
            memory = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
            IStdStream *c = CreateStream(CLSID_StdCompressionStream, memory, level);
            Check(c != nullptr, "create compressing stream");
            StreamWrite(c, data);
            c->Release();
        }, [&] {
            // A fresh buffer each time, as the memory stream is.
            std::vector<uint8_t> fresh;
            fresh.reserve(compressBound(static_cast<uLong>(size)));
            DirectDeflate(data, zlevel, [&](const uint8_t *p, size_t n) { fresh.insert(fresh.end(), p, p + n); });
            packed.swap(fresh);
        }));
        LONG packedSize = 0;
        memory->GetSize(&packedSize);
        Check(static_cast<size_t>(packedSize) == packed.size(), "same compressed size");

        // Creation, which checks the data, is part of the decompressing runs.
        add("memory, decompressing", zlevel, Compare(runs, [&] {
            memory->SetPosition(0);
            IStdStream *d = CreateStream(CLSID_StdDecompressionStream, memory, 0);
            Check(d != nullptr, "create decompressing stream");
            Check(StreamRead(d, out.data(), out.size()) == size, "stream inflate size");
            d->Release();
            Check(memcmp(out.data(), data.data(), size) == 0, "stream inflate data");
        }, [&] {
            size_t at = 0;
            size_t n = DirectInflate([&](const uint8_t *&in) {
                in = packed.data() + at;
                size_t give = packed.size() - at;
                at = packed.size();
                return give;
            }, out.data(), out.size());
            Check(n == size, "direct inflate size");
            Check(memcmp(out.data(), data.data(), size) == 0, "direct inflate data");
        }));
        memory->Release();

        add("file, compressing", zlevel, Compare(runs, [&] {
            IStdStream *c = CreateStream(CLSID_StdFileCompressionStream, streamFile.c_str(), level);
            Check(c != nullptr, "create file compressing stream");
            StreamWrite(c, data);
            c->Release();
        }, [&] {
            HANDLE file = CreateFileW(directFile.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
            Check(file != INVALID_HANDLE_VALUE, "direct file create");
            DirectDeflate(data, zlevel, [&](const uint8_t *p, size_t n) {
                DWORD written;
                Check(WriteFile(file, p, static_cast<DWORD>(n), &written, NULL) && written == n, "direct file write");
            });
            CloseHandle(file);
        }));
        Check(FileBytes(streamFile) == FileBytes(directFile), "same compressed file");

        add("file, decompressing", zlevel, Compare(runs, [&] {
            IStdStream *d = CreateStream(CLSID_StdFileDecompressionStream, streamFile.c_str(), 0);
            Check(d != nullptr, "create file decompressing stream");
            Check(StreamRead(d, out.data(), out.size()) == size, "file stream inflate size");
            d->Release();
            Check(memcmp(out.data(), data.data(), size) == 0, "file stream inflate data");
        }, [&] {
            HANDLE file = CreateFileW(directFile.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
            Check(file != INVALID_HANDLE_VALUE, "direct file open");
            size_t n = DirectInflate([&](const uint8_t *&in) {
                DWORD got = 0;
                Check(ReadFile(file, input, kPiece, &got, NULL), "direct file read");
                in = input;
                return static_cast<size_t>(got);
            }, out.data(), out.size());
            CloseHandle(file);
            Check(n == size, "direct file inflate size");
            Check(memcmp(out.data(), data.data(), size) == 0, "direct file inflate data");
        }));
    }

    printf("%zu MiB of mixed data (half text, half random), pieces of 64 KiB, best of %d runs\n\n", mib, runs);
    printf("%-24s %5s %14s %14s %8s\n", "stream", "level", "stream MiB/s", "zlib MiB/s", "ratio");
    double worst = 1e30;
    for (const Row &r : rows) {
        double ratio = r.direct / r.stream;
        if (ratio < worst)
            worst = ratio;
        printf("%-24s %5d %14.1f %14.1f %8.3f\n", r.name, r.level, mib / r.stream, mib / r.direct, ratio);
    }
    printf("\nlowest ratio %.3f (goal 0.9)\n", worst);
    return 0;
}
