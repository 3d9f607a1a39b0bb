// The compressing and decompressing stream kinds of Fluvia32.
#include "StreamTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

using namespace fluviatest;

namespace {

const DWORD kLevels[] = {STDSTREAM_COMPRESSION_NONE, STDSTREAM_COMPRESSION_FASTEST, STDSTREAM_COMPRESSION_DEFAULT,
                         STDSTREAM_COMPRESSION_MAX};

LONG Position(IStdStream *s)
{
    LONG p = -99;
    EXPECT_EQ(s->GetPosition(&p), S_OK);
    return p;
}

std::vector<uint8_t> StreamBytes(IStdStream *memory)
{
    LONG at = 0;
    memory->GetPosition(&at);
    memory->SetPosition(0);
    std::vector<uint8_t> bytes = ReadAll(memory, 65536);
    memory->SetPosition(at);
    return bytes;
}

IStdStream *MemoryWith(const std::vector<uint8_t> &bytes)
{
    IStdStream *m = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    if (!bytes.empty()) {
        EXPECT_EQ(WriteAll(m, bytes.data(), bytes.size(), bytes.size()), S_OK);
    }
    m->SetPosition(0);
    return m;
}

// Compresses data into a new memory stream through the compressing kind.
std::vector<uint8_t> Compress(const std::vector<uint8_t> &data, DWORD level)
{
    IStdStream *memory = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    IStdStream *c = CreateStream(CLSID_StdCompressionStream, memory, level);
    EXPECT_NE(c, nullptr);
    if (!data.empty()) {
        EXPECT_EQ(WriteAll(c, data.data(), data.size(), 100000), S_OK);
    }
    c->Release();
    std::vector<uint8_t> bytes = StreamBytes(memory);
    memory->Release();
    return bytes;
}

std::vector<uint8_t> Uncompress(const std::vector<uint8_t> &packed, size_t expected)
{
    std::vector<uint8_t> out(expected + 1);
    uLongf n = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &n, packed.data(), static_cast<uLong>(packed.size())) != Z_OK)
        return {};
    out.resize(n);
    return out;
}

// How a round trip stores its compressed bytes: the writing side and the reading side.
struct Route
{
    const char *name;
    // Each side creates its stream; helper streams it makes go into keep, released after it.
    std::function<IStdStream *(const TempDir &, DWORD level, std::vector<IStdStream *> &keep)> writer;
    std::function<IStdStream *(const TempDir &, std::vector<IStdStream *> &keep)> reader;
};

const std::wstring kFileName = L"round.X";

IStdStream *g_memory = nullptr;   // the memory stream shared by the memory route's two sides

const Route kRoutes[] = {
    {"memory -> memory",
     [](const TempDir &, DWORD level, std::vector<IStdStream *> &) {
         g_memory = CreateStream(CLSID_StdMemoryStream, nullptr, 0);   // released by the reading side
         return CreateStream(CLSID_StdCompressionStream, g_memory, level);
     },
     [](const TempDir &, std::vector<IStdStream *> &keep) {
         keep.push_back(g_memory);
         g_memory->SetPosition(0);
         return CreateStream(CLSID_StdDecompressionStream, g_memory, 0);
     }},
    {"file kinds",
     [](const TempDir &dir, DWORD level, std::vector<IStdStream *> &) {
         return CreateStream(CLSID_StdFileCompressionStream, dir.Path(kFileName).c_str(), level);
     },
     [](const TempDir &dir, std::vector<IStdStream *> &) {
         return CreateStream(CLSID_StdFileDecompressionStream, dir.Path(kFileName).c_str(), 0);
     }},
    {"over a file stream -> over a file stream",
     [](const TempDir &dir, DWORD level, std::vector<IStdStream *> &keep) {
         IStdStream *file = CreateStream(CLSID_StdFileStream, dir.Path(kFileName).c_str(), STDSTREAM_CREATE);
         keep.push_back(file);
         return CreateStream(CLSID_StdCompressionStream, file, level);
     },
     [](const TempDir &dir, std::vector<IStdStream *> &keep) {
         IStdStream *file = CreateStream(CLSID_StdFileStream, dir.Path(kFileName).c_str(), STDSTREAM_OPEN_READ);
         keep.push_back(file);
         return CreateStream(CLSID_StdDecompressionStream, file, 0);
     }},
    {"file kind -> over a file stream",
     [](const TempDir &dir, DWORD level, std::vector<IStdStream *> &) {
         return CreateStream(CLSID_StdFileCompressionStream, dir.Path(kFileName).c_str(), level);
     },
     [](const TempDir &dir, std::vector<IStdStream *> &keep) {
         IStdStream *file = CreateStream(CLSID_StdFileStream, dir.Path(kFileName).c_str(), 0x40);
         keep.push_back(file);
         return CreateStream(CLSID_StdDecompressionStream, file, 0);
     }},
};

void ReleaseAll(std::vector<IStdStream *> &streams)
{
    for (IStdStream *s : streams)
        s->Release();
    streams.clear();
}

} // namespace

// Every route, every level, sizes around the page, buffer and creation-check boundaries.
TEST(CompressionStreams, RoundTripOverEveryKindAndLevel)
{
    const size_t kSizes[] = {0, 1, 4096, 65537, 300000, 1200000};
    const size_t kPieces[] = {1, 7777, 1 << 20};
    int variant = 0;
    for (const Route &route : kRoutes) {
        for (DWORD level : kLevels) {
            for (size_t size : kSizes) {
                size_t piece = size == 1200000 ? kPieces[2] : kPieces[variant++ % 3];
                if (piece == 1 && size > 70000)
                    piece = 4095;
                SCOPED_TRACE(std::string(route.name) + ", level " + std::to_string(level) + ", size " +
                             std::to_string(size) + ", pieces of " + std::to_string(piece));
                TempDir dir;
                std::vector<uint8_t> data = MixedData(size, static_cast<uint32_t>(size + level), 100000);
                std::vector<IStdStream *> keep;
                IStdStream *w = route.writer(dir, level, keep);
                ASSERT_NE(w, nullptr);
                ASSERT_EQ(WriteAll(w, data.data(), data.size(), piece), S_OK);
                EXPECT_EQ(Position(w), static_cast<LONG>(size));
                IStdCompressionStream *finisher = nullptr;
                ASSERT_EQ(w->QueryInterface(IID_IStdCompressionStream, reinterpret_cast<void **>(&finisher)), S_OK);
                EXPECT_EQ(finisher->Finish(), S_OK);
                EXPECT_EQ(finisher->Finish(), S_OK);
                LONG done = -1;
                EXPECT_EQ(w->Write("late", 4, &done), E_ABORT);
                finisher->Release();
                w->Release();
                ReleaseAll(keep);

                IStdStream *r = route.reader(dir, keep);
                ASSERT_NE(r, nullptr);
                LONG total = -1;
                EXPECT_EQ(r->GetSize(&total), S_OK);
                EXPECT_EQ(total, static_cast<LONG>(size));
                HRESULT last;
                std::vector<uint8_t> back = ReadAll(r, size > 100000 ? 65536 : 1000, &last);
                EXPECT_EQ(last, S_OK);
                EXPECT_TRUE(back == data);
                EXPECT_EQ(Position(r), static_cast<LONG>(size));
                r->Release();
                ReleaseAll(keep);
            }
        }
    }
}

TEST(CompressionStreams, OutputIsOnePlainZlibStream)
{
    std::vector<uint8_t> data = MixedData(200000, 11, 50000);
    for (DWORD level : kLevels) {
        std::vector<uint8_t> packed = Compress(data, level);
        ASSERT_GE(packed.size(), 6u);
        EXPECT_EQ(packed[0] & 0x0F, 8) << "deflate method";
        EXPECT_EQ((packed[0] << 8 | packed[1]) % 31, 0) << "header check";
        EXPECT_EQ(Uncompress(packed, data.size()), data) << level;
    }
    // Level 0 stores: the first block is a stored block and the data appears as it is.
    std::vector<uint8_t> stored = Compress(data, STDSTREAM_COMPRESSION_NONE);
    EXPECT_EQ((stored[2] >> 1) & 3, 0);
    EXPECT_NE(std::search(stored.begin(), stored.end(), data.begin(), data.begin() + 1000), stored.end());
    // Nothing written still gives a complete, empty zlib stream.
    std::vector<uint8_t> empty = Compress({}, STDSTREAM_COMPRESSION_MAX);
    EXPECT_FALSE(empty.empty());
    EXPECT_TRUE(Uncompress(empty, 0).empty());
    uLongf n = 0;
    uint8_t dummy;
    EXPECT_EQ(uncompress(&dummy, &n, empty.data(), static_cast<uLong>(empty.size())), Z_OK);
    // The levels are the ones asked for: more effort, smaller output on text.
    std::vector<uint8_t> text = MixedData(300000, 2, 1 << 20);
    EXPECT_GT(Compress(text, STDSTREAM_COMPRESSION_NONE).size(), Compress(text, STDSTREAM_COMPRESSION_FASTEST).size());
    EXPECT_GT(Compress(text, STDSTREAM_COMPRESSION_FASTEST).size(), Compress(text, STDSTREAM_COMPRESSION_MAX).size());
}

// The compressor writes whole 64 KiB blocks while writing and the rest when finished; it puts
// the target back where it left it when the target was moved meanwhile.
TEST(CompressionStreams, BlocksAndAMovedTarget)
{
    IStdStream *memory = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    ASSERT_EQ(memory->Write("HEAD", 4, nullptr), S_OK);
    IStdStream *c = CreateStream(CLSID_StdCompressionStream, memory, STDSTREAM_COMPRESSION_NONE);
    std::vector<uint8_t> data = MixedData(400000, 6, 400000);
    ASSERT_EQ(WriteAll(c, data.data(), 100, 100), S_OK);
    LONG size = -1;
    memory->GetSize(&size);
    EXPECT_EQ(size, 4);
    ASSERT_EQ(WriteAll(c, data.data() + 100, 199900, 50000), S_OK);
    memory->GetSize(&size);
    EXPECT_EQ((size - 4) % 65536, 0);
    EXPECT_GE(size, 4 + 65536);
    // Someone moves the target; the next block still goes where it belongs.
    ASSERT_EQ(memory->SetPosition(0), S_OK);
    ASSERT_EQ(WriteAll(c, data.data() + 200000, 200000, 200000), S_OK);
    c->Release();
    std::vector<uint8_t> bytes = StreamBytes(memory);
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "HEAD");
    EXPECT_EQ(Uncompress(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), data.size()), data);
    memory->Release();
}

TEST(CompressionStreams, CompressingStreamRefusesReadingAndMoving)
{
    IStdStream *memory = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    IStdStream *c = CreateStream(CLSID_StdCompressionStream, memory, STDSTREAM_COMPRESSION_DEFAULT);
    ASSERT_EQ(c->Write("0123456789", 10, nullptr), S_OK);
    uint8_t buffer[8];
    LONG n = -1;
    EXPECT_EQ(c->Read(buffer, 8, &n), E_ABORT);
    EXPECT_EQ(c->Seek(0, 1, &n), S_OK);
    EXPECT_EQ(n, 10);
    struct Case { LONG offset; DWORD origin; };
    for (Case k : {Case{0, 0}, Case{5, 1}, Case{-1, 1}, Case{0, 2}}) {
        n = -1;
        EXPECT_EQ(c->Seek(k.offset, k.origin, &n), E_ABORT);
        EXPECT_EQ(n, 10);
    }
    EXPECT_EQ(c->SetPosition(0), E_ABORT);
    EXPECT_EQ(c->SetPosition(10), E_ABORT);
    EXPECT_EQ(c->GetSize(&n), E_ABORT);
    EXPECT_EQ(c->SetSize(100), S_OK);
    EXPECT_EQ(Position(c), 10);
    // CopyFrom into it compresses; CopyFrom out of it is refused.
    IStdStream *source = MemoryWith({'a', 'b', 'c'});
    EXPECT_EQ(c->CopyFrom(source, 3, &n), S_OK);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(Position(c), 13);
    EXPECT_EQ(source->CopyFrom(c, 3, &n), E_ABORT);
    c->Release();
    EXPECT_EQ(Uncompress(StreamBytes(memory), 13), (std::vector<uint8_t>{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c'}));
    source->Release();
    memory->Release();
}

// Position rules of the decompressing kinds: forward, or back to the start, nothing else.
TEST(DecompressionStreams, SeekAndPositionRules)
{
    std::vector<uint8_t> data = MixedData(500000, 8, 70000);
    IStdStream *memory = MemoryWith(Compress(data, STDSTREAM_COMPRESSION_MAX));
    IStdStream *d = CreateStream(CLSID_StdDecompressionStream, memory, 0);
    ASSERT_NE(d, nullptr);
    LONG n = -1;
    ASSERT_EQ(d->GetSize(&n), S_OK);
    EXPECT_EQ(n, 500000);
    EXPECT_EQ(Position(d), 0);

    uint8_t buffer[100];
    ASSERT_EQ(d->Read(buffer, 10, &n), S_OK);
    EXPECT_EQ(Position(d), 10);
    // Refused: the current position, anything behind it but 0, and every other seek.
    EXPECT_EQ(d->SetPosition(10), E_ABORT);
    EXPECT_EQ(d->SetPosition(5), E_ABORT);
    EXPECT_EQ(d->SetPosition(-1), E_ABORT);
    struct Case { LONG offset; DWORD origin; };
    for (Case k : {Case{0, 1}, Case{-5, 1}, Case{5, 0}, Case{0, 2}, Case{-1, 2}, Case{3, 7}}) {
        n = -1;
        EXPECT_EQ(d->Seek(k.offset, k.origin, &n), E_ABORT) << k.offset << "," << k.origin;
        EXPECT_EQ(n, 10);
    }
    // Forward skips.
    EXPECT_EQ(d->Seek(90, 1, &n), S_OK);
    EXPECT_EQ(n, 100);
    EXPECT_EQ(d->SetPosition(250000), S_OK);
    EXPECT_EQ(Position(d), 250000);
    ASSERT_EQ(d->Read(buffer, 100, &n), S_OK);
    ASSERT_EQ(n, 100);
    EXPECT_EQ(0, memcmp(buffer, data.data() + 250000, 100));
    // Back to the start: the next read starts with the first byte.
    EXPECT_EQ(d->SetPosition(0), S_OK);
    ASSERT_EQ(d->Read(buffer, 100, &n), S_OK);
    EXPECT_EQ(0, memcmp(buffer, data.data(), 100));
    EXPECT_EQ(d->Seek(0, 0, &n), S_OK);
    EXPECT_EQ(n, 0);
    // Beyond the size stops at the size; reads there give nothing.
    EXPECT_EQ(d->SetPosition(900000), S_OK);
    EXPECT_EQ(Position(d), 500000);
    EXPECT_EQ(d->Seek(5, 1, &n), S_OK);
    EXPECT_EQ(n, 500000);
    EXPECT_EQ(d->Read(buffer, 100, &n), S_OK);
    EXPECT_EQ(n, 0);
    // Writing is refused; SetSize does nothing.
    EXPECT_EQ(d->Write("x", 1, &n), E_ABORT);
    IStdStream *other = MemoryWith({1, 2, 3});
    EXPECT_EQ(d->CopyFrom(other, 3, &n), E_ABORT);
    EXPECT_EQ(Position(other), 0);
    EXPECT_EQ(d->SetSize(5), S_OK);
    ASSERT_EQ(d->GetSize(&n), S_OK);
    EXPECT_EQ(n, 500000);
    // Copying out of it delivers the decompressed bytes.
    EXPECT_EQ(d->SetPosition(0), S_OK);
    IStdStream *copy = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    EXPECT_EQ(copy->CopyFrom(d, 1000000, &n), S_OK);
    EXPECT_EQ(n, 500000);
    EXPECT_TRUE(StreamBytes(copy) == data);
    copy->Release();
    other->Release();
    d->Release();
    memory->Release();
}

// Reading stops at the end of the zlib stream, the source standing just after it; a source
// moved between reads is put back.
TEST(DecompressionStreams, TrailingBytesAndAMovedSource)
{
    std::vector<uint8_t> data = MixedData(150000, 12, 40000);
    for (bool fileSource : {false, true}) {
        SCOPED_TRACE(fileSource ? "file source" : "memory source");
        TempDir dir;
        std::vector<uint8_t> packed = Compress(data, STDSTREAM_COMPRESSION_DEFAULT);
        std::vector<uint8_t> bytes = packed;
        const char kTail[] = "TRAILER";
        bytes.insert(bytes.end(), kTail, kTail + 7);
        IStdStream *source;
        if (fileSource) {
            ASSERT_TRUE(WriteFileBytes(dir.Path(L"t.bin"), bytes));
            source = CreateStream(CLSID_StdFileStream, dir.Path(L"t.bin").c_str(), 0x40);
        } else {
            source = MemoryWith(bytes);
        }
        IStdStream *d = CreateStream(CLSID_StdDecompressionStream, source, 0);
        ASSERT_NE(d, nullptr);
        std::vector<uint8_t> back;
        uint8_t buffer[30000];
        LONG n;
        ASSERT_EQ(d->Read(buffer, 30000, &n), S_OK);
        back.insert(back.end(), buffer, buffer + n);
        ASSERT_EQ(source->SetPosition(3), S_OK);     // someone moves the source
        HRESULT last;
        std::vector<uint8_t> rest = ReadAll(d, 7000, &last);
        back.insert(back.end(), rest.begin(), rest.end());
        EXPECT_EQ(last, S_OK);
        EXPECT_TRUE(back == data);
        EXPECT_EQ(Position(source), static_cast<LONG>(packed.size()));
        char tail[8] = {};
        ASSERT_EQ(source->Read(tail, 7, &n), S_OK);
        EXPECT_STREQ(tail, "TRAILER");
        d->Release();
        source->Release();
    }
}

// The zlib stream is the one at the start of the source, wherever the source stood at creation.
TEST(DecompressionStreams, SourceIsReadFromItsStart)
{
    std::vector<uint8_t> data = MixedData(400000, 18, 60000);
    IStdStream *memory = MemoryWith(Compress(data, STDSTREAM_COMPRESSION_FASTEST));
    ASSERT_EQ(memory->Seek(0, 2, nullptr), S_OK);   // left at the end after writing
    IStdStream *d = CreateStream(CLSID_StdDecompressionStream, memory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Position(memory), 0);
    LONG size = -1;
    EXPECT_EQ(d->GetSize(&size), S_OK);
    EXPECT_EQ(size, 400000);
    EXPECT_TRUE(ReadAll(d, 30000) == data);
    // Once the end was read, the size is known without decoding again.
    EXPECT_EQ(d->GetSize(&size), S_OK);
    EXPECT_EQ(size, 400000);
    d->Release();
    memory->Release();
}

TEST(DecompressionStreams, FileKindHoldsItsFile)
{
    TempDir dir;
    std::wstring path = dir.Path(L"held.X");
    ASSERT_TRUE(WriteFileBytes(path, Compress(MixedData(1000), STDSTREAM_COMPRESSION_MAX)));
    IStdStream *d = CreateStream(CLSID_StdFileDecompressionStream, path.c_str(), 0);
    ASSERT_NE(d, nullptr);
    HRESULT hr;
    EXPECT_EQ(CreateStream(CLSID_StdFileStream, path.c_str(), 0x40, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(CreateStream(CLSID_StdFileDecompressionStream, path.c_str(), 0, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
    d->Release();
    IStdStream *s = CreateStream(CLSID_StdFileStream, path.c_str(), 0x40, &hr);
    EXPECT_EQ(hr, S_OK);
    if (s)
        s->Release();
}

// The other stream is kept alive by the stream over it: its holder may release it first.
TEST(CompressionStreams, OtherStreamMayBeReleasedFirst)
{
    TempDir dir;
    std::wstring path = dir.Path(L"first.bin");
    std::vector<uint8_t> data = MixedData(100000, 13, 30000);
    IStdStream *file = CreateStream(CLSID_StdFileStream, path.c_str(), STDSTREAM_CREATE);
    IStdStream *c = CreateStream(CLSID_StdCompressionStream, file, STDSTREAM_COMPRESSION_MAX);
    ASSERT_NE(c, nullptr);
    file->Release();
    ASSERT_EQ(WriteAll(c, data.data(), data.size(), 7000), S_OK);
    c->Release();
    EXPECT_EQ(Uncompress(FileBytes(path), data.size()), data);

    IStdStream *memory = MemoryWith(Compress(data, STDSTREAM_COMPRESSION_FASTEST));
    IStdStream *d = CreateStream(CLSID_StdDecompressionStream, memory, 0);
    ASSERT_NE(d, nullptr);
    memory->Release();
    EXPECT_TRUE(ReadAll(d, 4096) == data);
    d->Release();
}

namespace {

// Opens a decompressing stream over bytes and reads it all. Answers whether the damage was
// reported (refused at creation or by a read) and checks that what came out is a prefix of
// the original when the checksum could not have caught it yet.
struct DamageOutcome
{
    bool created = false;
    HRESULT created_hr = S_OK;
    HRESULT last = S_OK;
    HRESULT size = S_OK;
    std::vector<uint8_t> delivered;
};

DamageOutcome ReadDamaged(const std::vector<uint8_t> &bytes)
{
    DamageOutcome o;
    IStdStream *source = MemoryWith(bytes);
    IStdStream *d = CreateStream(CLSID_StdDecompressionStream, source, 0, &o.created_hr);
    o.created = d != nullptr;
    if (d) {
        LONG n;
        o.size = d->GetSize(&n);
        o.delivered = ReadAll(d, 10000, &o.last);
        // The failure sticks: another read answers it again and delivers nothing.
        uint8_t b[16];
        LONG again = -1;
        if (FAILED(o.last)) {
            EXPECT_EQ(d->Read(b, 16, &again), o.last);
            EXPECT_EQ(again, 0);
        }
        d->Release();
    }
    source->Release();
    return o;
}

} // namespace

TEST(DecompressionStreams, TruncatedDataReadsAsAnError)
{
    std::vector<uint8_t> data = MixedData(600000, 14, 100000);
    std::vector<uint8_t> packed = Compress(data, STDSTREAM_COMPRESSION_MAX);
    const size_t cuts[] = {0, 1, 2, 3, 10, 1000, packed.size() / 3, packed.size() / 2, packed.size() - 5,
                           packed.size() - 1};
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(packed.size()));
        DamageOutcome o = ReadDamaged(std::vector<uint8_t>(packed.begin(), packed.begin() + cut));
        if (cut < 2) {
            EXPECT_FALSE(o.created);
            EXPECT_EQ(o.created_hr, E_FAIL);
            continue;
        }
        ASSERT_TRUE(o.created);
        EXPECT_EQ(o.last, STDSTREAM_E_TRUNCATED);
        EXPECT_EQ(o.size, STDSTREAM_E_TRUNCATED);
        ASSERT_LE(o.delivered.size(), data.size());
        EXPECT_TRUE(std::equal(o.delivered.begin(), o.delivered.end(), data.begin()));
        if (cut == packed.size() - 1) { // only part of the checksum is missing: all data decoded
            EXPECT_EQ(o.delivered.size(), data.size());
        }
    }
}

TEST(DecompressionStreams, CorruptDataReadsAsAnError)
{
    std::vector<uint8_t> data = MixedData(600000, 15, 100000);
    std::vector<uint8_t> packed = Compress(data, STDSTREAM_COMPRESSION_DEFAULT);
    const size_t spots[] = {0, 1, 2, 5, 300, packed.size() / 4, packed.size() / 2, packed.size() * 3 / 4,
                            packed.size() - 4, packed.size() - 1};
    for (size_t spot : spots) {
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            SCOPED_TRACE("byte " + std::to_string(spot) + " ^ " + std::to_string(flip));
            std::vector<uint8_t> bytes = packed;
            bytes[spot] ^= flip;
            DamageOutcome o = ReadDamaged(bytes);
            if (!o.created) {
                EXPECT_EQ(o.created_hr, E_FAIL);
                continue;
            }
            EXPECT_TRUE(FAILED(o.last)) << "damage went unnoticed";
            EXPECT_TRUE(FAILED(o.size));
        }
    }
    // Data that is no zlib stream at all is refused at creation.
    for (const std::vector<uint8_t> &junk : {std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '!'}, MixedData(5000, 3, 100)}) {
        DamageOutcome o = ReadDamaged(junk);
        EXPECT_FALSE(o.created);
        EXPECT_EQ(o.created_hr, E_FAIL);
    }
    // A stream that asks for a preset dictionary fails instead of looping.
    std::vector<uint8_t> withDictionary(200);
    z_stream z = {};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    ASSERT_EQ(deflateSetDictionary(&z, reinterpret_cast<const Bytef *>("dictionary"), 10), Z_OK);
    z.next_in = const_cast<Bytef *>(data.data());
    z.avail_in = 100;
    z.next_out = withDictionary.data();
    z.avail_out = 200;
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    withDictionary.resize(z.total_out);
    deflateEnd(&z);
    DamageOutcome o = ReadDamaged(withDictionary);
    EXPECT_FALSE(o.created);
}

// A compressing stream whose output cannot be written reports it, from Write once a block is
// due, and from Finish for what was still buffered.
TEST(CompressionStreams, FailedOutputIsReported)
{
    TempDir dir;
    std::wstring path = dir.Path(L"readonly.bin");
    ASSERT_TRUE(WriteFileBytes(path, {}));
    IStdStream *readOnly = CreateStream(CLSID_StdFileStream, path.c_str(), STDSTREAM_OPEN_READ);
    ASSERT_NE(readOnly, nullptr);

    IStdStream *c = CreateStream(CLSID_StdCompressionStream, readOnly, STDSTREAM_COMPRESSION_MAX);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Write("small", 5, nullptr), S_OK);    // still buffered
    IStdCompressionStream *finisher;
    ASSERT_EQ(c->QueryInterface(IID_IStdCompressionStream, reinterpret_cast<void **>(&finisher)), S_OK);
    HRESULT hr = finisher->Finish();
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(finisher->Finish(), hr);
    finisher->Release();
    c->Release();

    c = CreateStream(CLSID_StdCompressionStream, readOnly, STDSTREAM_COMPRESSION_NONE);
    std::vector<uint8_t> data = MixedData(300000, 16, 300000);
    EXPECT_TRUE(FAILED(WriteAll(c, data.data(), data.size(), 100000)));
    EXPECT_TRUE(FAILED(c->Write("more", 4, nullptr)));   // the failure sticks
    c->Release();
    readOnly->Release();
}

// The file kind writes beside the target and replaces it only when everything was written.
TEST(CompressionStreams, FileKindReplacesTheTargetOnlyWhenComplete)
{
    TempDir dir;
    std::wstring path = dir.Path(L"save.X");
    std::vector<uint8_t> old = {'o', 'l', 'd'};
    ASSERT_TRUE(WriteFileBytes(path, old));
    std::vector<uint8_t> data = MixedData(200000, 17, 50000);

    // While the stream writes, the old file is still there, whole.
    IStdStream *c = CreateStream(CLSID_StdFileCompressionStream, path.c_str(), STDSTREAM_COMPRESSION_MAX);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(WriteAll(c, data.data(), data.size(), 30000), S_OK);
    EXPECT_EQ(FileBytes(path), old);
    // Someone holds the target when the stream finishes: the move fails, Finish says so, the
    // old file stays and no temporary file is left behind.
    HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    IStdCompressionStream *finisher;
    ASSERT_EQ(c->QueryInterface(IID_IStdCompressionStream, reinterpret_cast<void **>(&finisher)), S_OK);
    EXPECT_TRUE(FAILED(finisher->Finish()));
    finisher->Release();
    c->Release();
    CloseHandle(holder);
    EXPECT_EQ(FileBytes(path), old);
    EXPECT_EQ(dir.List(), std::vector<std::wstring>{L"save.X"});

    // A folder put in the place of a new target: same.
    std::wstring fresh = dir.Path(L"fresh.X");
    c = CreateStream(CLSID_StdFileCompressionStream, fresh.c_str(), STDSTREAM_COMPRESSION_MAX);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(WriteAll(c, data.data(), data.size(), 30000), S_OK);
    ASSERT_TRUE(CreateDirectoryW(fresh.c_str(), NULL));
    ASSERT_EQ(c->QueryInterface(IID_IStdCompressionStream, reinterpret_cast<void **>(&finisher)), S_OK);
    EXPECT_TRUE(FAILED(finisher->Finish()));
    finisher->Release();
    c->Release();
    EXPECT_EQ(dir.List().size(), 2u);
    ASSERT_TRUE(RemoveDirectoryW(fresh.c_str()));

    // Released without Finish, successfully: the target holds the new data.
    c = CreateStream(CLSID_StdFileCompressionStream, path.c_str(), STDSTREAM_COMPRESSION_MAX);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(WriteAll(c, data.data(), data.size(), 30000), S_OK);
    c->Release();
    EXPECT_EQ(Uncompress(FileBytes(path), data.size()), data);
    EXPECT_EQ(dir.List(), std::vector<std::wstring>{L"save.X"});

    // A target that is in use is refused at creation.
    holder = CreateFileW(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    HRESULT hr;
    EXPECT_EQ(CreateStream(CLSID_StdFileCompressionStream, path.c_str(), STDSTREAM_COMPRESSION_MAX, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
    CloseHandle(holder);
    EXPECT_EQ(dir.List(), std::vector<std::wstring>{L"save.X"});
}

// A writer whose data went wrong abandons the stream: the old file (or no file) stays, nothing
// is left beside it, and the stream refuses everything after.
TEST(CompressionStreams, AbandonedFileKindLeavesTheTargetAsItWas)
{
    TempDir dir;
    std::wstring path = dir.Path(L"twin.X");
    std::vector<uint8_t> old = {'o', 'l', 'd'};
    std::vector<uint8_t> data = MixedData(200000, 19, 50000);
    for (bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "existing target" : "new target");
        DeleteFileW(path.c_str());
        if (existing) {
            ASSERT_TRUE(WriteFileBytes(path, old));
        }
        IStdStream *c = CreateStream(CLSID_StdFileCompressionStream, path.c_str(), STDSTREAM_COMPRESSION_MAX);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(WriteAll(c, data.data(), data.size(), 30000), S_OK);   // blocks already written out
        IStdCompressionStream *z;
        ASSERT_EQ(c->QueryInterface(IID_IStdCompressionStream, reinterpret_cast<void **>(&z)), S_OK);
        EXPECT_EQ(z->Abandon(), S_OK);
        EXPECT_EQ(z->Write("more", 4, nullptr), E_ABORT);
        EXPECT_EQ(z->Finish(), E_ABORT);
        EXPECT_EQ(z->Abandon(), E_ABORT);
        z->Release();
        c->Release();
        if (existing) {
            EXPECT_EQ(FileBytes(path), old);
        }
        EXPECT_EQ(dir.List(), existing ? std::vector<std::wstring>{L"twin.X"} : std::vector<std::wstring>{});
    }

    // Abandon after a successful Finish undoes nothing.
    IStdStream *c = CreateStream(CLSID_StdFileCompressionStream, path.c_str(), STDSTREAM_COMPRESSION_MAX);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(WriteAll(c, data.data(), data.size(), 30000), S_OK);
    IStdCompressionStream *z;
    ASSERT_EQ(c->QueryInterface(IID_IStdCompressionStream, reinterpret_cast<void **>(&z)), S_OK);
    EXPECT_EQ(z->Finish(), S_OK);
    EXPECT_EQ(z->Abandon(), E_ABORT);
    z->Release();
    c->Release();
    EXPECT_EQ(Uncompress(FileBytes(path), data.size()), data);

    // The kind over another stream writes nothing more into its target.
    IStdStream *memory = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    ASSERT_NE(memory, nullptr);
    c = CreateStream(CLSID_StdCompressionStream, memory, STDSTREAM_COMPRESSION_MAX);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Write("small", 5, nullptr), S_OK);
    ASSERT_EQ(c->QueryInterface(IID_IStdCompressionStream, reinterpret_cast<void **>(&z)), S_OK);
    EXPECT_EQ(z->Abandon(), S_OK);
    z->Release();
    c->Release();
    LONG size = -1;
    EXPECT_EQ(memory->GetSize(&size), S_OK);
    EXPECT_EQ(size, 0);
    memory->Release();
}
