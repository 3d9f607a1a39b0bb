// Tracing of unreleased streams.
#include "StreamTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>

using namespace fluviatest;

namespace {

DWORD Listed()
{
    // With a null buffer and a count of 0, the call answers only how many streams are listed.
    return EnumUnreleasedStreamsA(nullptr, 0);
}

std::vector<UNRELEASEDSTREAMW> RecordsW()
{
    // The vector is sized beyond the count, then cut down to the number of records the call
    // reports it filled.
    std::vector<UNRELEASEDSTREAMW> records(Listed() + 2);
    records.resize(EnumUnreleasedStreamsW(records.data(), static_cast<DWORD>(records.size())));
    return records;
}

std::string DescriptionA(IStdStream *stream)
{
    std::vector<UNRELEASEDSTREAMA> records(Listed() + 1);
    DWORD n = EnumUnreleasedStreamsA(records.data(), static_cast<DWORD>(records.size()));
    for (DWORD i = 0; i < n; ++i)
        if (records[i].pStream == stream)
            return records[i].szDescription;
    return "<not listed>";
}

std::wstring DescriptionW(IStdStream *stream)
{
    for (const UNRELEASEDSTREAMW &r : RecordsW())
        if (r.pStream == stream)
            return r.szDescription;
    return L"<not listed>";
}

std::string Narrow(const std::wstring &w)
{
    return std::string(w.begin(), w.end());
}

// Leaves tracing off whatever the test did.
struct TracingOff
{
    // This destructor also runs when an ASSERT leaves the test early, so later tests start with
    // tracing off.
    ~TracingOff() { EnableStreamTracing(0); }
};

} // namespace

TEST(StreamTracing, OffByDefaultAndUntouchedWhileOff)
{
    TracingOff off;
    EXPECT_EQ(StreamTracingEnabled(), 0);
    DWORD before = Listed();
    IStdStream *m = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    EXPECT_EQ(Listed(), before);
    m->Release();
    EXPECT_EQ(Listed(), before);
    // The list must be empty here, which relies on every test releasing the streams it traced.
    EXPECT_EQ(before, 0u);
    // The flag is kept as given.
    EXPECT_EQ(EnableStreamTracing(5), 0);
    EXPECT_EQ(StreamTracingEnabled(), 5);
    EXPECT_EQ(EnableStreamTracing(0), 0);
    EXPECT_EQ(StreamTracingEnabled(), 0);
}

TEST(StreamTracing, ListsLiveStreamsInAddressOrder)
{
    TracingOff off;
    TempDir dir;
    std::wstring path = dir.Path(L"traced.bin");
    // This stream is created before tracing is on, so it is never listed.
    IStdStream *untraced = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    EnableStreamTracing(1);
    IStdStream *memory = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    IStdStream *file = CreateStream(CLSID_StdFileStream, path.c_str(), STDSTREAM_CREATE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Listed(), 2u);

    // A count of 1 fills one record: the stream at the lower address.
    UNRELEASEDSTREAMA records[3] = {};
    EXPECT_EQ(EnumUnreleasedStreamsA(records, 1), 1u);
    EXPECT_EQ(records[0].pStream, std::min(memory, file));
    // This record is still null from the zero initialiser, because only one record was filled.
    EXPECT_EQ(records[1].pStream, nullptr);
    // A count beyond the list fills what there is.
    EXPECT_EQ(EnumUnreleasedStreamsA(records, 3), 2u);
    EXPECT_LT(records[0].pStream, records[1].pStream);
    // With a null buffer, any count still gives the full number listed.
    EXPECT_EQ(EnumUnreleasedStreamsW(nullptr, 5), 2u);

    EXPECT_EQ(DescriptionA(memory), "TStdMemoryStream");
    EXPECT_EQ(DescriptionA(file), "TFileStream, " + Narrow(path));
    EXPECT_EQ(DescriptionW(file), L"TFileStream, " + path);
    EXPECT_EQ(DescriptionA(untraced), "<not listed>");

    // Releasing a listed stream takes it off; so does releasing one after tracing went off.
    memory->Release();
    EXPECT_EQ(Listed(), 1u);
    EnableStreamTracing(0);
    // This stream is taken off even though tracing is now off.
    file->Release();
    EXPECT_EQ(Listed(), 0u);
    // Streams made while tracing was off stay unlisted when it comes back on.
    EnableStreamTracing(1);
    EXPECT_EQ(Listed(), 0u);
    untraced->Release();
    EXPECT_EQ(Listed(), 0u);
}

TEST(StreamTracing, DescriptionsOfEveryKind)
{
    TracingOff off;
    TempDir dir;
    std::wstring raw = dir.Path(L"raw.bin"), packed = dir.Path(L"packed.X");
    EnableStreamTracing(1);
    IStdStream *memory = CreateStream(CLSID_StdMemoryStream, nullptr, 0);
    IStdStream *file = CreateStream(CLSID_StdFileStream, raw.c_str(), STDSTREAM_CREATE);
    // The compressors wrap a file, a memory stream and another compressor; only the one directly
    // over the file shows a path.
    IStdStream *overFile = CreateStream(CLSID_StdCompressionStream, file, STDSTREAM_COMPRESSION_MAX);
    IStdStream *overMemory = CreateStream(CLSID_StdCompressionStream, memory, STDSTREAM_COMPRESSION_MAX);
    IStdStream *overCompressor = CreateStream(CLSID_StdCompressionStream, overFile, STDSTREAM_COMPRESSION_MAX);
    IStdStream *fileKind = CreateStream(CLSID_StdFileCompressionStream, packed.c_str(), STDSTREAM_COMPRESSION_MAX);
    ASSERT_TRUE(overFile && overMemory && overCompressor && fileKind);
    EXPECT_EQ(Listed(), 6u);
    EXPECT_EQ(DescriptionW(overFile), L"TZCompressionStream, " + raw);
    EXPECT_EQ(DescriptionW(overMemory), L"TZCompressionStream");
    EXPECT_EQ(DescriptionW(overCompressor), L"TZCompressionStream");
    EXPECT_EQ(DescriptionW(fileKind), L"TZCompressionStream, " + packed);
    // The top streams are released before the streams under them.
    overCompressor->Release();
    overFile->Release();
    overMemory->Release();
    fileKind->Release();
    file->Release();
    memory->Release();
    EXPECT_EQ(Listed(), 0u);

    // The same file read back through both decompressing kinds.
    IStdStream *fileKindReader = CreateStream(CLSID_StdFileDecompressionStream, packed.c_str(), 0);
    ASSERT_NE(fileKindReader, nullptr);
    EXPECT_EQ(DescriptionW(fileKindReader), L"TZDecompressionStream, " + packed);
    fileKindReader->Release();
    IStdStream *reader = CreateStream(CLSID_StdFileStream, packed.c_str(), 0x40);
    IStdStream *overReader = CreateStream(CLSID_StdDecompressionStream, reader, 0);
    ASSERT_NE(overReader, nullptr);
    EXPECT_EQ(DescriptionW(overReader), L"TZDecompressionStream, " + packed);
    EXPECT_EQ(DescriptionA(overReader), "TZDecompressionStream, " + Narrow(packed));
    overReader->Release();
    reader->Release();
    EXPECT_EQ(Listed(), 0u);
}

TEST(StreamTracing, LongPathsAreCutTo259Characters)
{
    TracingOff off;
    TempDir dir;
    // A path of 300 characters, through the long-path prefix.
    std::wstring base = L"\\\\?\\" + dir.Path(L"");
    std::wstring folder = base + std::wstring(120, L'd');
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), NULL));
    std::wstring path = folder + L"\\";
    // The file name is padded so that the whole path, prefix included, is exactly 300 characters.
    path += std::wstring(300 - path.size(), L'f');
    ASSERT_EQ(path.size(), 300u);
    EnableStreamTracing(1);
    IStdStream *file = CreateStream(CLSID_StdFileStream, path.c_str(), STDSTREAM_CREATE);
    ASSERT_NE(file, nullptr);
    // Cut to 259 characters, which leaves room for the terminating null in the description buffer.
    std::wstring expected = (L"TFileStream, " + path).substr(0, 259);
    EXPECT_EQ(DescriptionW(file), expected);
    EXPECT_EQ(DescriptionA(file), Narrow(expected));
    file->Release();
    // TempDir joins plain paths without the long-path prefix, so the 300-character file and its
    // folder are removed here first.
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
}
