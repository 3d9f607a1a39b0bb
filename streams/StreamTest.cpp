// Creation and the plain stream kinds (file and memory) of Fluvia32.
#include "DataStreams.h"
#include "StdStreams.h"
#include "StreamTestSupport.h"

#include <AllocationGuard.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace fluviatest;

namespace {

// Five bytes used as a small file's contents, checked again after the failed creations.
const std::vector<uint8_t> kHello = {'h', 'e', 'l', 'l', 'o'};

// An IStdStream that is not one of the library's.
struct ForeignStream : IStdStream
{
    // Answers only IID_IStdStream and IID_IUnknown, so it refuses the library's private identifier
    // and FromInterface gives NULL for it. That is why the tests use it as a source from outside
    // the library.
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (IsEqualGUID(riid, IID_IStdStream) || IsEqualGUID(riid, IID_IUnknown)) {
            if (ppv)
                *ppv = this;
            return S_OK;
        }
        if (ppv)
            *ppv = NULL;
        return E_NOINTERFACE;
    }
    // The object lives on the stack and keeps no count; both calls return 0.
    STDMETHODIMP_(ULONG) AddRef() override { return 0; }
    STDMETHODIMP_(ULONG) Release() override { return 0; }
    HRESULT STDMETHODCALLTYPE Read(void *buffer, LONG count, LONG *done) override
    {
        if (!buffer || count <= 0)
            return E_INVALIDARG;
        // Hands out at most left bytes of 'f' in all, 10 to start with, then 0 bytes with S_OK,
        // which a copier takes as the end.
        LONG n = count < left ? count : left;
        memset(buffer, 'f', n);
        left -= n;
        *done = n;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void *, LONG, LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Seek(LONG, DWORD, LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyFrom(IStdStream *, LONG, LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPosition(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPosition(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(LONG) override { return E_NOTIMPL; }
    LONG left = 10;
};

// Returns -99 if GetPosition leaves p alone, so a missing write shows in the value as well as in
// the expectation.
LONG Position(IStdStream *s)
{
    LONG p = -99;
    EXPECT_EQ(s->GetPosition(&p), S_OK);
    return p;
}

LONG Size(IStdStream *s)
{
    LONG n = -99;
    EXPECT_EQ(s->GetSize(&n), S_OK);
    return n;
}

} // namespace

// Each failing creation must return its code and also set the out pointer to NULL; out starts as 1
// so an untouched pointer is caught.
TEST(StreamCreation, ArgumentAndKindErrorsLeaveOutNull)
{
    TempDir dir;
    std::wstring file = dir.Path(L"a.bin");
    ASSERT_TRUE(WriteFileBytes(file, kHello));
    std::wstring folder = dir.Path(L"sub");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), NULL));
    std::wstring missing = dir.Path(L"missing.bin");
    std::wstring noFolder = dir.Path(L"no\\such\\x.bin");
    std::wstring trailingSlash = dir.Path(L"newdir\\");
    // Not one of the class identifiers, so creation answers STDSTREAM_E_UNKNOWNKIND.
    const CLSID kUnknownKind = {0x12345678, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    ForeignStream foreign;
    // An empty memory stream: a valid target for the level case, and an empty source on which
    // decompression fails.
    IStdStream *memory = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    ASSERT_NE(memory, nullptr);

    struct Case
    {
        const char *what;
        const IID *riid;
        const CLSID *kind;
        const void *source;
        DWORD mode;
        HRESULT expected;
    };
    // Each case has one bad argument and otherwise valid ones, so that argument alone decides the
    // code. For the compressing kinds mode carries the level: 3 passes, so the path decides those
    // cases, while 4 and 0x44 are refused with E_INVALIDARG.
    const Case cases[] = {
        {"riid NULL", nullptr, &CLSID_StdMemoryStream, nullptr, 0, E_POINTER},
        {"kind NULL", &IID_IStdStream, nullptr, nullptr, 0, E_POINTER},
        {"other interface", &IID_IUnknown, &CLSID_StdMemoryStream, nullptr, 0, E_NOINTERFACE},
        {"unknown kind", &IID_IStdStream, &kUnknownKind, nullptr, 0, STDSTREAM_E_UNKNOWNKIND},
        {"file, NULL path", &IID_IStdStream, &CLSID_StdFileStream, nullptr, 0, E_POINTER},
        {"file, mode 0x10", &IID_IStdStream, &CLSID_StdFileStream, file.c_str(), 0x10, E_INVALIDARG},
        {"file, mode 0x21", &IID_IStdStream, &CLSID_StdFileStream, file.c_str(), 0x21, E_INVALIDARG},
        {"file, mode 0x30", &IID_IStdStream, &CLSID_StdFileStream, file.c_str(), 0x30, E_INVALIDARG},
        {"file, access 3", &IID_IStdStream, &CLSID_StdFileStream, file.c_str(), 0x03, E_FAIL},
        {"file, sharing 0x50", &IID_IStdStream, &CLSID_StdFileStream, file.c_str(), 0x50, E_FAIL},
        {"file missing", &IID_IStdStream, &CLSID_StdFileStream, missing.c_str(), 0, E_FAIL},
        {"file is a folder", &IID_IStdStream, &CLSID_StdFileStream, folder.c_str(), 0, E_FAIL},
        {"0xFF10 needs the file", &IID_IStdStream, &CLSID_StdFileStream, missing.c_str(), 0xFF10, E_FAIL},
        {"create in a missing folder", &IID_IStdStream, &CLSID_StdFileStream, noFolder.c_str(), 0xFFFF, E_FAIL},
        {"compression, NULL target", &IID_IStdStream, &CLSID_StdCompressionStream, nullptr, 3, E_POINTER},
        {"decompression, NULL source", &IID_IStdStream, &CLSID_StdDecompressionStream, nullptr, 0, E_POINTER},
        {"compression over a foreign stream", &IID_IStdStream, &CLSID_StdCompressionStream, &foreign, 3, E_INVALIDARG},
        {"decompression over a foreign stream", &IID_IStdStream, &CLSID_StdDecompressionStream, &foreign, 0, E_INVALIDARG},
        {"compression, level 4", &IID_IStdStream, &CLSID_StdCompressionStream, memory, 4, E_INVALIDARG},
        {"file compression, level 0x44", &IID_IStdStream, &CLSID_StdFileCompressionStream, missing.c_str(), 0x44, E_INVALIDARG},
        {"file compression, NULL path", &IID_IStdStream, &CLSID_StdFileCompressionStream, nullptr, 3, E_POINTER},
        {"file compression onto a folder", &IID_IStdStream, &CLSID_StdFileCompressionStream, folder.c_str(), 3, E_FAIL},
        {"file compression in a missing folder", &IID_IStdStream, &CLSID_StdFileCompressionStream, noFolder.c_str(), 3, E_FAIL},
        {"file compression, empty path", &IID_IStdStream, &CLSID_StdFileCompressionStream, L"", 3, E_FAIL},
        {"file compression, folder name", &IID_IStdStream, &CLSID_StdFileCompressionStream, trailingSlash.c_str(), 3, E_FAIL},
        {"file decompression, NULL path", &IID_IStdStream, &CLSID_StdFileDecompressionStream, nullptr, 0, E_POINTER},
        {"file decompression, missing", &IID_IStdStream, &CLSID_StdFileDecompressionStream, missing.c_str(), 0, E_FAIL},
        {"file decompression, not zlib", &IID_IStdStream, &CLSID_StdFileDecompressionStream, file.c_str(), 0, E_FAIL},
        {"decompression over an empty stream", &IID_IStdStream, &CLSID_StdDecompressionStream, memory, 0, E_FAIL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        void *out = reinterpret_cast<void *>(1);
        EXPECT_EQ(CreateStreamW(c.riid, c.kind, c.source, c.mode, &out), c.expected);
        EXPECT_EQ(out, nullptr);
    }
    // With no out pointer at all the call fails with E_POINTER even for a memory stream, in both
    // the wide and the narrow entry point.
    EXPECT_EQ(CreateStreamW(&IID_IStdStream, &CLSID_StdMemoryStream, nullptr, 0, nullptr), E_POINTER);
    EXPECT_EQ(CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, nullptr, 0, nullptr), E_POINTER);
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(CreateStreamA(&IID_IStdStream, &CLSID_StdFileStream, nullptr, 0, &out), E_POINTER);
    EXPECT_EQ(out, nullptr);
    // The other path kinds take a NULL narrow path as an empty one.
    out = reinterpret_cast<void *>(1);
    // An empty path fails the way the wide empty-path case above does, with E_FAIL.
    EXPECT_EQ(CreateStreamA(&IID_IStdStream, &CLSID_StdFileCompressionStream, nullptr, 3, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CreateStreamA(&IID_IStdStream, &CLSID_StdFileDecompressionStream, nullptr, 0, &out), E_FAIL);
    // Failed creations leave the files alone and no stray files behind.
    EXPECT_EQ(FileBytes(file), kHello);
    EXPECT_FALSE(FileExists(missing));
    // Two entries, a.bin and sub; a temporary file left by a failed file compression would make
    // more.
    EXPECT_EQ(dir.List().size(), 2u);
    memory->Release();
}

TEST(StreamCreation, NarrowPathsAndMemoryWithoutSource)
{
    TempDir dir;
    std::string path = dir.PathA("narrow.bin");
    void *out = nullptr;
    // STDSTREAM_CREATE creates the file; the narrow path names the same file the wide check below
    // reads.
    ASSERT_EQ(CreateStreamA(&IID_IStdStream, &CLSID_StdFileStream, path.c_str(), STDSTREAM_CREATE, &out), S_OK);
    IStdStream *file = static_cast<IStdStream *>(out);
    EXPECT_EQ(file->Write("abc", 3, nullptr), S_OK);
    file->Release();
    // This Release is the last one, so the file is closed and its bytes can be read back.
    EXPECT_EQ(FileBytes(dir.Path(L"narrow.bin")), (std::vector<uint8_t>{'a', 'b', 'c'}));

    out = nullptr;
    ASSERT_EQ(CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, nullptr, 0, &out), S_OK);
    ASSERT_NE(out, nullptr);
    static_cast<IStdStream *>(out)->Release();
}

TEST(StreamCreation, QueryInterfaceAndReferenceCounts)
{
    IStdStream *memory = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    // The compressor holds a reference to memory, so the two are released in reverse order at the
    // end.
    IStdStream *compressor = CreateStream(CLSID_StdCompressionStream, memory, STDSTREAM_COMPRESSION_MAX);
    ASSERT_NE(compressor, nullptr);
    const GUID kOther = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    for (IStdStream *s : {memory, compressor}) {
        void *p = nullptr;
        EXPECT_EQ(s->QueryInterface(IID_IStdStream, &p), S_OK);
        EXPECT_EQ(p, s);
        // Gives back the reference QueryInterface added; the test expects 0 from every AddRef and
        // Release, so the returned value is not a count.
        EXPECT_EQ(s->Release(), 0u);
        EXPECT_EQ(s->QueryInterface(IID_IUnknown, &p), S_OK);
        EXPECT_EQ(p, s);
        EXPECT_EQ(s->Release(), 0u);
        // A NULL ppv is allowed and still answers S_OK.
        EXPECT_EQ(s->QueryInterface(IID_IStdStream, nullptr), S_OK);
        EXPECT_EQ(s->QueryInterface(kOther, nullptr), E_NOINTERFACE);
        p = reinterpret_cast<void *>(1);
        // A refused identifier sets ppv to NULL, overwriting the sentinel 1.
        EXPECT_EQ(s->QueryInterface(kOther, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(s->AddRef(), 0u);
        EXPECT_EQ(s->Release(), 0u);
    }
    // Only the compressing kinds offer Finish.
    EXPECT_EQ(memory->QueryInterface(IID_IStdCompressionStream, nullptr), E_NOINTERFACE);
    EXPECT_EQ(compressor->QueryInterface(IID_IStdCompressionStream, nullptr), S_OK);
    compressor->Release();
    memory->Release();
}

TEST(StreamMethods, ArgumentErrors)
{
    // Every call below fails its checks, so done must keep 7 and the stream must stay empty.
    IStdStream *s = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    char buffer[4];
    LONG done = 7;
    EXPECT_EQ(s->Read(nullptr, 4, &done), E_POINTER);
    EXPECT_EQ(s->Read(buffer, 0, &done), E_INVALIDARG);
    EXPECT_EQ(s->Read(buffer, -1, &done), E_INVALIDARG);
    EXPECT_EQ(s->Write(nullptr, 4, &done), E_POINTER);
    EXPECT_EQ(s->Write(buffer, 0, &done), E_INVALIDARG);
    EXPECT_EQ(s->CopyFrom(nullptr, 4, &done), E_POINTER);
    // A count of 0 gives E_ABORT rather than E_INVALIDARG; the stream can be its own source here
    // since nothing is copied.
    EXPECT_EQ(s->CopyFrom(s, 0, &done), E_ABORT);
    EXPECT_EQ(s->GetPosition(nullptr), E_POINTER);
    EXPECT_EQ(s->GetSize(nullptr), E_POINTER);
    EXPECT_EQ(s->SetSize(-1), E_INVALIDARG);
    EXPECT_EQ(done, 7);
    EXPECT_EQ(Size(s), 0);
    s->Release();
}

// Storage is a list of 4096-byte pages. One full page, then one more byte, needs a second page
// holding 1 byte. SetSize(8192) fills that page without adding a third, and SetSize(0) frees them
// all.
TEST(MemoryStream, GrowsInWholePages)
{
    fluvia::TStdMemoryStream m;
    std::vector<uint8_t> page(4096, 0x5A);
    int32_t done;
    ASSERT_EQ(m.Write(page.data(), 4096, done), S_OK);
    EXPECT_EQ(m.PageCount(), 1u);
    EXPECT_EQ(m.LastPageFill(), 4096);
    EXPECT_EQ(m.Size(), 4096);
    ASSERT_EQ(m.Write("x", 1, done), S_OK);
    EXPECT_EQ(m.PageCount(), 2u);
    EXPECT_EQ(m.LastPageFill(), 1);
    EXPECT_EQ(m.Size(), 4097);
    ASSERT_EQ(m.SetSize(8192), S_OK);
    EXPECT_EQ(m.PageCount(), 2u);
    EXPECT_EQ(m.LastPageFill(), 4096);
    ASSERT_EQ(m.SetSize(0), S_OK);
    EXPECT_EQ(m.PageCount(), 0u);
    EXPECT_EQ(m.LastPageFill(), 0);
}

TEST(MemoryStream, SeekClampsAndReadsPastTheEnd)
{
    IStdStream *s = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    LONG p = -1;
    // On an empty stream every target clamps to 0.
    EXPECT_EQ(s->Seek(10, 0, &p), S_OK);
    EXPECT_EQ(p, 0);
    std::vector<uint8_t> data = MixedData(100, 3, 50);
    ASSERT_EQ(WriteAll(s, data.data(), data.size(), 100), S_OK);
    struct Case { LONG offset; DWORD origin; LONG expected; };
    // Origin 0 counts from the start, 1 from the position and 2 from the end, and every target
    // clamps into 0..size, each case starting where the last ended. From 95, +5 gives 100; -200
    // gives 0; 150 from the start gives 100. Origin 7 acts like 2.
    const Case cases[] = {
        {-5, 2, 95}, {-5, 7, 95}, {5, 1, 100}, {-200, 1, 0}, {150, 0, 100}, {40, 0, 40}, {-1, 0, 0}, {0, 2, 100},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(s->Seek(c.offset, c.origin, &p), S_OK);
        EXPECT_EQ(p, c.expected) << c.offset << "," << c.origin;
        EXPECT_EQ(Position(s), c.expected);
    }
    // Reading at and past the end: 0 bytes, no error; a short read ends at the end.
    uint8_t buffer[64];
    LONG done = -1;
    // The last case left the position at 100, the end.
    EXPECT_EQ(s->Read(buffer, 64, &done), S_OK);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(s->SetPosition(90), S_OK);
    EXPECT_EQ(s->Read(buffer, 64, &done), S_OK);
    // From 90 only 10 of the 64 bytes exist.
    EXPECT_EQ(done, 10);
    EXPECT_EQ(0, memcmp(buffer, data.data() + 90, 10));

    // Cutting the stream below the position leaves the position; reads there give nothing.
    EXPECT_EQ(s->SetPosition(50), S_OK);
    // The position 50 is now 40 bytes past the size 10.
    EXPECT_EQ(s->SetSize(10), S_OK);
    EXPECT_EQ(Position(s), 50);
    EXPECT_EQ(s->Read(buffer, 64, &done), S_OK);
    EXPECT_EQ(done, 0);
    // A write there grows the stream; the gap reads as zeroes, not as old contents.
    EXPECT_EQ(s->Write("Z", 1, &done), S_OK);
    // The size is the written byte's position, 50, plus 1.
    EXPECT_EQ(Size(s), 51);
    EXPECT_EQ(s->SetPosition(0), S_OK);
    EXPECT_EQ(s->Read(buffer, 64, &done), S_OK);
    ASSERT_EQ(done, 51);
    EXPECT_EQ(0, memcmp(buffer, data.data(), 10));
    for (int i = 10; i < 50; ++i)
        EXPECT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(buffer[50], 'Z');
    // Growing by SetSize adds zeroes too; SetSize(0) also resets the position.
    EXPECT_EQ(s->SetSize(5000), S_OK);
    EXPECT_EQ(s->SetPosition(4990), S_OK);
    EXPECT_EQ(s->Read(buffer, 64, &done), S_OK);
    EXPECT_EQ(done, 10);
    // Reading from 4990 reaches the last 10 of the 5000 bytes.
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10), std::vector<uint8_t>(10, 0));
    EXPECT_EQ(s->SetSize(0), S_OK);
    EXPECT_EQ(Position(s), 0);
    EXPECT_EQ(Size(s), 0);
    s->Release();
}

TEST(MemoryStream, LargeWritesAcrossPagesReadBack)
{
    IStdStream *s = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    // Pieces of 1, 4095, 4097 and 65536 bytes put page boundaries inside single writes and at
    // their ends.
    std::vector<uint8_t> data = MixedData(300000, 9, 65536);
    for (size_t piece : {1u, 4095u, 4097u, 65536u}) {
        SCOPED_TRACE(piece);
        // Each round starts from an empty stream at position 0.
        ASSERT_EQ(s->SetSize(0), S_OK);
        ASSERT_EQ(WriteAll(s, data.data(), data.size(), piece), S_OK);
        EXPECT_EQ(Size(s), 300000);
        ASSERT_EQ(s->SetPosition(0), S_OK);
        EXPECT_EQ(ReadAll(s, 5000), data);
    }
    // Overwriting in the middle keeps the size.
    ASSERT_EQ(s->SetPosition(4000), S_OK);
    ASSERT_EQ(s->Write("overwrite", 9, nullptr), S_OK);
    EXPECT_EQ(Size(s), 300000);
    // 4000 plus the 9 bytes written.
    EXPECT_EQ(Position(s), 4009);
    s->Release();
}

TEST(StreamMethods, CopyFromCopiesWhatTheSourceHasLeft)
{
    TempDir dir;
    std::vector<uint8_t> data = MixedData(100000, 4, 30000);
    IStdStream *memory = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    ASSERT_EQ(WriteAll(memory, data.data(), data.size(), 100000), S_OK);
    std::wstring path = dir.Path(L"copy.bin");
    IStdStream *file = CreateStream(CLSID_StdFileStream, path.c_str(), STDSTREAM_CREATE);
    ASSERT_NE(file, nullptr);

    // Source at its end: nothing copied.
    LONG done = -1;
    // After WriteAll, memory's position is 100000, its end.
    EXPECT_EQ(file->CopyFrom(memory, 10, &done), S_OK);
    EXPECT_EQ(done, 0);
    // From position 1000, asking for more than there is: the rest is copied.
    ASSERT_EQ(memory->SetPosition(1000), S_OK);
    // A count beyond what is left is not an error: the copy stops at the source's end after 100000
    // - 1000 = 99000 bytes and moves both positions.
    EXPECT_EQ(file->CopyFrom(memory, 1000000, &done), S_OK);
    EXPECT_EQ(done, 99000);
    EXPECT_EQ(Position(memory), 100000);
    EXPECT_EQ(Position(file), 99000);
    // File to memory, a part only.
    IStdStream *back = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    ASSERT_EQ(file->SetPosition(500), S_OK);
    // The file holds data from index 1000 on, so 70000 bytes from its position 500 are data[1500,
    // 71500).
    EXPECT_EQ(back->CopyFrom(file, 70000, &done), S_OK);
    EXPECT_EQ(done, 70000);
    ASSERT_EQ(back->SetPosition(0), S_OK);
    EXPECT_EQ(ReadAll(back, 4096), std::vector<uint8_t>(data.begin() + 1500, data.begin() + 71500));
    // A source that is not one of ours is read through its interface.
    ForeignStream foreign;
    // ForeignStream gives 10 bytes, then 0, so the copy asked for 100 ends at 10.
    EXPECT_EQ(back->CopyFrom(&foreign, 100, &done), S_OK);
    EXPECT_EQ(done, 10);
    back->Release();
    file->Release();
    memory->Release();
    // The file holds the 99000 bytes copied from memory position 1000.
    EXPECT_EQ(FileBytes(path), std::vector<uint8_t>(data.begin() + 1000, data.end()));
}

TEST(FileStream, OpenModesAndSharing)
{
    TempDir dir;
    std::wstring path = dir.Path(L"modes.bin");
    ASSERT_TRUE(WriteFileBytes(path, kHello));
    HRESULT hr;
    // Each of these modes opens the existing file and leaves its bytes unchanged.
    for (DWORD mode : {0x00u, 0x01u, 0x02u, 0x11u, 0x12u, 0x20u, 0x22u, 0x40u, 0x42u}) {
        IStdStream *s = CreateStream(CLSID_StdFileStream, path.c_str(), mode, &hr);
        EXPECT_EQ(hr, S_OK) << std::hex << mode;
        if (s)
            s->Release();
    }
    EXPECT_EQ(FileBytes(path), kHello);

    // Two shared readers may coexist; an unshared stream keeps every other open out.
    IStdStream *a = CreateStream(CLSID_StdFileStream, path.c_str(), 0x40);
    IStdStream *b = CreateStream(CLSID_StdFileStream, path.c_str(), 0x40);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    a->Release();
    b->Release();
    IStdStream *exclusive = CreateStream(CLSID_StdFileStream, path.c_str(), 0);
    ASSERT_NE(exclusive, nullptr);
    // While a mode 0 stream is open, even a 0x40 reader is refused with E_FAIL.
    EXPECT_EQ(CreateStream(CLSID_StdFileStream, path.c_str(), 0x40, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
    // Releasing the last reference closes the file.
    exclusive->Release();
    IStdStream *again = CreateStream(CLSID_StdFileStream, path.c_str(), 0);
    ASSERT_NE(again, nullptr);
    again->Release();

    // A deny-write stream lets readers in but not writers.
    IStdStream *denyWrite = CreateStream(CLSID_StdFileStream, path.c_str(), 0x20);
    IStdStream *reader = CreateStream(CLSID_StdFileStream, path.c_str(), 0x40);
    EXPECT_NE(reader, nullptr);
    // With a 0x20 stream open, 0x40 gets in but 0x41 is refused.
    EXPECT_EQ(CreateStream(CLSID_StdFileStream, path.c_str(), 0x41, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
    if (reader)
        reader->Release();
    denyWrite->Release();

    // 0xFFFF creates or empties; 0xFF10 empties an existing file.
    IStdStream *created = CreateStream(CLSID_StdFileStream, path.c_str(), STDSTREAM_CREATE);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(Size(created), 0);
    created->Release();
    ASSERT_TRUE(WriteFileBytes(path, kHello));
    // 0xFF10 empties the file just written again with kHello.
    IStdStream *emptied = CreateStream(CLSID_StdFileStream, path.c_str(), 0xFF10);
    ASSERT_NE(emptied, nullptr);
    emptied->Release();
    EXPECT_TRUE(FileBytes(path).empty());
}

TEST(FileStream, SeekSizeAndAccess)
{
    TempDir dir;
    std::wstring path = dir.Path(L"seek.bin");
    IStdStream *s = CreateStream(CLSID_StdFileStream, path.c_str(), STDSTREAM_CREATE);
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> data = MixedData(1000, 5, 100);
    ASSERT_EQ(WriteAll(s, data.data(), data.size(), 333), S_OK);
    LONG p = -7;
    // 10 back from the end of 1000 bytes gives 990; then +5 from the position gives 995.
    EXPECT_EQ(s->Seek(-10, 2, &p), S_OK);
    EXPECT_EQ(p, 990);
    EXPECT_EQ(s->Seek(5, 1, &p), S_OK);
    EXPECT_EQ(p, 995);
    // A target before the start is refused: -1, and the position stays.
    EXPECT_EQ(s->Seek(-2000, 1, &p), E_INVALIDARG);
    EXPECT_EQ(p, -1);
    EXPECT_EQ(Position(s), 995);
    EXPECT_EQ(s->SetPosition(-1), E_INVALIDARG);
    // Origin 3 is refused as well, and the position is still 995.
    EXPECT_EQ(s->Seek(0, 3, &p), E_INVALIDARG);
    EXPECT_EQ(Position(s), 995);
    // GetSize leaves the position alone.
    EXPECT_EQ(Size(s), 1000);
    EXPECT_EQ(Position(s), 995);
    // Past the end is allowed; a write there extends the file.
    EXPECT_EQ(s->Seek(1100, 0, &p), S_OK);
    EXPECT_EQ(s->Write("end", 3, nullptr), S_OK);
    // 3 bytes written at 1100 make the size 1103.
    EXPECT_EQ(Size(s), 1103);
    // Reading at the end: 0 bytes, no error.
    uint8_t buffer[16];
    LONG done = -1;
    EXPECT_EQ(s->Read(buffer, 16, &done), S_OK);
    EXPECT_EQ(done, 0);
    // SetSize cuts or extends and leaves the position at the new size.
    EXPECT_EQ(s->SetSize(500), S_OK);
    EXPECT_EQ(Size(s), 500);
    // The memory stream differs: there SetSize below the position left the position at 50.
    EXPECT_EQ(Position(s), 500);
    EXPECT_EQ(s->SetSize(600), S_OK);
    EXPECT_EQ(Position(s), 600);
    EXPECT_EQ(s->SetSize(-1), E_INVALIDARG);
    s->Release();
    std::vector<uint8_t> bytes = FileBytes(path);
    ASSERT_EQ(bytes.size(), 600u);
    // The first 500 bytes survive the cut; bytes 500 to 599 come from the extension to 600.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 500), std::vector<uint8_t>(data.begin(), data.begin() + 500));

    // What the access mode does not allow fails with an error, not a silent 0.
    IStdStream *reader = CreateStream(CLSID_StdFileStream, path.c_str(), STDSTREAM_OPEN_READ);
    ASSERT_NE(reader, nullptr);
    // The refused write also sets done to 0.
    EXPECT_TRUE(FAILED(reader->Write("x", 1, &done)));
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(FAILED(reader->SetSize(10)));
    EXPECT_EQ(Size(reader), 600);
    reader->Release();
    IStdStream *writer = CreateStream(CLSID_StdFileStream, path.c_str(), STDSTREAM_OPEN_WRITE);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(FAILED(writer->Read(buffer, 16, &done)));
    EXPECT_EQ(done, 0);
    writer->Release();
}

// Memory running out while a stream grows is an error code of that call: the process goes on and
// the stream keeps what it had.
TEST(MemoryStream, OutOfMemoryIsAnErrorAndTheStreamGoesOn)
{
    // Built directly, so the data side is a TStdMemoryStream whose growth the allocation failures
    // hit; the AddRef is given back by the Release at the end.
    fluvia::CStdStream *stream = new fluvia::CStdStream(fluvia::KIND_MEMORY, new fluvia::TStdMemoryStream);
    IStdStream *s = stream;
    s->AddRef();
    std::vector<uint8_t> page(4096, 0x5A), big(64 * 4096, 0x33);
    LONG done = 0;
    ASSERT_EQ(s->Write(page.data(), 4096, &done), S_OK);

    KavroFailAllocationAfter(0);    // the page list cannot grow
    // The 64-page write needs the page list to grow, so it fails and the 4096 bytes already held
    // stay.
    EXPECT_EQ(s->Write(big.data(), static_cast<LONG>(big.size()), &done), E_OUTOFMEMORY);
    // Armed again before SetSize asks for 1 << 24 bytes.
    KavroFailAllocationAfter(0);
    EXPECT_EQ(s->SetSize(1 << 24), E_OUTOFMEMORY);
    // -1 lets allocations succeed again.
    KavroFailAllocationAfter(-1);
    LONG size = 0;
    EXPECT_EQ(s->GetSize(&size), S_OK);
    EXPECT_EQ(size, 4096);

    // The same write now succeeds, so the stream is still usable after the failures.
    ASSERT_EQ(s->Write(big.data(), static_cast<LONG>(big.size()), &done), S_OK);
    EXPECT_EQ(s->GetSize(&size), S_OK);
    EXPECT_EQ(size, 4096 + static_cast<LONG>(big.size()));
    s->Release();
}
