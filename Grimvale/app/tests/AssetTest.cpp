// Asset streams: the search from the program folder, the twin rebuild rules, a failed compile.
#include <App.h>
#include <Common.h>

#include <MessageCapture.h>

#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Returns the folder GetProgramFolder fills in. The fixtures append names such as "asset-fixture"
// straight after it, so they treat it as ending in a separator.
std::string ProgramFolder()
{
    char folder[MAX_PATH];
    GetProgramFolder(folder, sizeof(folder));
    return folder;
}

// The temporary stream is flushed and closed at the end of this statement. The whole text is
// therefore on disk before a caller sets the file's time, and no later flush can touch the time
// again.
void WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The bytes the stream gives, and its release.
std::string ReadAll(IStdStream *stream)
{
    // A size of 0 gives an empty string, and the read is skipped. The stream is released either
    // way, so callers must not use it after this returns.
    LONG size = 0;
    stream->GetSize(&size);
    std::string text(static_cast<size_t>(size), '\0');
    if (size > 0)
        stream->Read(&text[0], size, nullptr);
    stream->Release();
    return text;
}

// FILE_WRITE_ATTRIBUTES is all SetFileTime needs. Passing null for the creation and access times
// leaves them as they are. Nothing here is checked, so a missing path changes nothing.
void SetWriteTime(const std::string &path, const FILETIME &time)
{
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}

// The zeroed data makes a failed lookup answer a write time of zero rather than garbage.
FILETIME WriteTime(const std::string &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

// FILETIME counts 100-nanosecond ticks, so one second is 10,000,000 of them; Plus(t, 5) adds
// 50,000,000. The two halves go through ULARGE_INTEGER for the 64-bit sum and are split again for
// the result.
FILETIME Plus(FILETIME t, int seconds)
{
    ULARGE_INTEGER v;
    v.LowPart = t.dwLowDateTime;
    v.HighPart = t.dwHighDateTime;
    v.QuadPart += static_cast<ULONGLONG>(seconds) * 10000000;
    return FILETIME{v.LowPart, v.HighPart};
}

// Each test gets a folder "asset-fixture" beside the program, holding "A.model" with the text
// "model bytes" and an empty "sub" folder used for ".." paths.
class AssetStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = ProgramFolder() + "asset-fixture";
        CreateDirectoryA(m_dir.c_str(), nullptr);
        CreateDirectoryA((m_dir + "\\sub").c_str(), nullptr);
        m_source = m_dir + "\\A.model";
        // A twin left by an earlier run is deleted, so the first open in each test has to build
        // it.
        DeleteFileA((m_source + ".X").c_str());
        WriteFile(m_source, "model bytes");
    }
    void TearDown() override
    {
        // Files go before folders, and "sub" before its parent, because RemoveDirectoryA removes
        // only empty folders.
        DeleteFileA(m_source.c_str());
        DeleteFileA((m_source + ".X").c_str());
        RemoveDirectoryA((m_dir + "\\sub").c_str());
        RemoveDirectoryA(m_dir.c_str());
    }
    // The source's twin built anew from "model bytes".
    void MakeFreshTwin()
    {
        // Deleting the twin and writing the source again force the next open to build. ASSERT_EQ
        // inside a void helper returns only from the helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        DeleteFileA((m_source + ".X").c_str());
        WriteFile(m_source, "model bytes");
        IStdStream *stream = nullptr;
        ASSERT_EQ(S_OK, CreateKavroEngineObjectStream(m_source.c_str(), &stream, nullptr));
        stream->Release();
    }
    std::string m_dir, m_source;
};

} // namespace

// The "compiled" output tells the cases apart: 1 means the twin was built now, 0 means an existing
// twin was used, and -1 (in other tests) means a failed build.
TEST_F(AssetStream, TwinIsBuiltOnceAndRebuiltOnlyForANewerSource)
{
    IStdStream *stream = nullptr;
    // -5 is a value the open never reports, so a call that leaves the output unwritten shows up as
    // a failed expectation.
    int compiled = -5;
    ASSERT_EQ(S_OK, CreateKavroEngineObjectStream(m_source.c_str(), &stream, &compiled));
    EXPECT_EQ(1, compiled);
    EXPECT_EQ("model bytes", ReadAll(stream));

    // The source is unchanged and older than the new twin, so the twin is read as it is.
    ASSERT_EQ(S_OK, CreateKavroEngineObjectStream(m_source.c_str(), &stream, &compiled));
    EXPECT_EQ(0, compiled);
    stream->Release();

    // Same time as the twin: kept. One second newer: rebuilt.
    const std::string twin = m_source + ".X";
    // The same text is written again, then given exactly the twin's time. An equal time counts as
    // current, so 0 is expected.
    WriteFile(m_source, "model bytes");
    SetWriteTime(m_source, WriteTime(twin));
    ASSERT_EQ(S_OK, CreateKavroEngineObjectStream(m_source.c_str(), &stream, &compiled));
    EXPECT_EQ(0, compiled);
    EXPECT_EQ("model bytes", ReadAll(stream));
    WriteFile(m_source, "changed");
    // With the source one second newer, the open has to rebuild and then give the new text.
    SetWriteTime(m_source, Plus(WriteTime(twin), 1));
    ASSERT_EQ(S_OK, CreateKavroEngineObjectStream(m_source.c_str(), &stream, &compiled));
    EXPECT_EQ(1, compiled);
    EXPECT_EQ("changed", ReadAll(stream));

    // A twin that no longer holds its source (another file's twin, say) is built again, even when
    // it is not older.
    WriteFile(m_source, "changed again");
    SetWriteTime(m_source, WriteTime(twin));
    ASSERT_EQ(S_OK, CreateKavroEngineObjectStream(m_source.c_str(), &stream, &compiled));
    EXPECT_EQ(1, compiled);
    EXPECT_EQ("changed again", ReadAll(stream));
}

TEST_F(AssetStream, SearchFromTheProgramFolderWithParentReferences)
{
    IStdStream *stream = nullptr;
    int compiled = 0;
    // The asset name is relative to the program folder, uses forward slashes, and climbs out of
    // "sub" with "..". The twin still lands beside the resolved source, as A.model.X.
    ASSERT_EQ(S_OK, CreateKavroEngineObjectStream("asset-fixture/sub/../A.model", &stream, &compiled));
    EXPECT_EQ("model bytes", ReadAll(stream));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((m_source + ".X").c_str()));

    // Only the twin left: found by its name, not rebuilt, loaded.
    DeleteFileA(m_source.c_str());
    // With the source deleted, the twin alone is found through the source's name with backslashes,
    // read without a build (0), and still holds the old bytes.
    ASSERT_EQ(S_OK, CreateKavroEngineObjectStream("asset-fixture\\A.model", &stream, &compiled));
    EXPECT_EQ(0, compiled);
    EXPECT_EQ("model bytes", ReadAll(stream));
}

TEST_F(AssetStream, MissingAssets)
{
    // MessageCapture collects the text of the messages raised while it lives, so they can be
    // searched here.
    MessageCapture capture;
    IStdStream *stream = nullptr;
    EXPECT_EQ(E_FAIL, CreateKavroEngineObjectStream("asset-fixture/none.model", &stream, nullptr));
    // On failure the out pointer is set to null, not left as it was.
    EXPECT_EQ(nullptr, stream);
    EXPECT_NE(std::string::npos, capture.Text().find("The game file asset-fixture/none.model is missing"));
    // Said once however often it is asked for.
    EXPECT_EQ(E_FAIL, CreateKavroEngineObjectStream("asset-fixture/none.model", &stream, nullptr));
    // Counts the occurrences of a text in everything captured so far. Searching again from at + 1
    // counts each match once.
    auto count = [&capture](const std::string &what) {
        size_t n = 0;
        for (size_t at = capture.Text().find(what); at != std::string::npos; at = capture.Text().find(what, at + 1))
            ++n;
        return n;
    };
    // The file was asked for twice but named once, so the second request raised no message.
    EXPECT_EQ(1u, count("asset-fixture/none.model"));

    // While a level loads, every missing file is gathered and said once, in one box at the end.
    capture.Clear();
    // Between BeginMissingFileReport and EndMissingFileReport, 32 failed requests (16 for each of
    // two files) put nothing in the capture. Only the end shows one box naming each file once.
    BeginMissingFileReport();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(E_FAIL, CreateKavroEngineObjectStream("asset-fixture/tree.model", &stream, nullptr));
        EXPECT_EQ(E_FAIL, CreateKavroEngineObjectStream("asset-fixture/rock.model", &stream, nullptr));
    }
    EXPECT_EQ("", capture.Text());
    EndMissingFileReport();
    EXPECT_EQ(1u, count("Files of the game are missing"));
    EXPECT_EQ(1u, count("asset-fixture/tree.model"));
    EXPECT_EQ(1u, count("asset-fixture/rock.model"));
    // An absolute path is not searched: no not-found message, the stream library's failure.
    capture.Clear();
    // Only FAILED is checked, because the error code comes from the stream library and need not be
    // E_FAIL.
    EXPECT_TRUE(FAILED(CreateKavroEngineObjectStream((m_dir + "\\none.model").c_str(), &stream, nullptr)));
    EXPECT_EQ(std::string::npos, capture.Text().find("not found"));
}

TEST_F(AssetStream, AFailedCompileKeepsTheOldTwin)
{
    // The twin cannot be replaced: another program reads it, or it is read-only.
    const std::string twinPath = m_source + ".X";
    // begin makes the twin impossible to replace and hands back what end needs to undo it, either
    // a handle or INVALID_HANDLE_VALUE.
    struct Interruption
    {
        const char *name;
        HANDLE (*begin)(const std::string &twin);
        void (*end)(const std::string &twin, HANDLE lock);
    };
    const Interruption interruptions[] = {
        {"locked",
         [](const std::string &twin) {
             // Sharing only FILE_SHARE_READ refuses any other open for writing or deleting while
             // this handle is open.
             return CreateFileA(twin.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
         },
         [](const std::string &, HANDLE lock) { CloseHandle(lock); }},
        {"read-only",
         [](const std::string &twin) {
             // A read-only file needs no handle, so INVALID_HANDLE_VALUE is returned and the end
             // function ignores it.
             SetFileAttributesA(twin.c_str(), FILE_ATTRIBUTE_READONLY);
             return INVALID_HANDLE_VALUE;
         },
         [](const std::string &twin, HANDLE) { SetFileAttributesA(twin.c_str(), FILE_ATTRIBUTE_NORMAL); }},
    };
    for (const Interruption &interruption : interruptions) {
        SCOPED_TRACE(interruption.name);
        MessageCapture capture;
        ASSERT_NO_FATAL_FAILURE(MakeFreshTwin());
        WriteFile(m_source, "newer");
        // Five seconds newer than the twin, so both the open and the direct compile below have to
        // try a rebuild.
        SetWriteTime(m_source, Plus(WriteTime(twinPath), 5));
        HANDLE lock = interruption.begin(twinPath);
        int compiled = 0;
        IStdStream *stream = nullptr;
        // The result is not checked here: compiled and the stream are examined afterwards, and the
        // stream may be null.
        CreateKavroEngineObjectStream(m_source.c_str(), &stream, &compiled);
        if (stream)
            stream->Release();
        char path[MAX_PATH];
        StringCopy(path, sizeof(path), m_source.c_str());
        // CompileAsset also reports -1. The path buffer is rewritten in place and is expected to
        // name the twin afterwards, even though the compile failed.
        EXPECT_EQ(-1, CompileAsset(path, sizeof(path)));
        // The twin is made replaceable again only after both compile attempts have failed.
        interruption.end(twinPath, lock);
        EXPECT_EQ(-1, compiled);
        EXPECT_NE(std::string::npos, capture.Text().find("could not be compiled"));
        EXPECT_STREQ(twinPath.c_str(), path);
        IStdStream *twin = nullptr;
        // Read straight through the decompression stream, the twin must still give the bytes of
        // the fresh build, not "newer".
        ASSERT_EQ(S_OK, CreateStreamA(&IID_IStdStream, &CLSID_StdFileDecompressionStream, path, 0,
                                      reinterpret_cast<void **>(&twin)));
        EXPECT_EQ("model bytes", ReadAll(twin));
    }
}

namespace {

// A source as the compile opens it, whose reads stop at a given byte: with nothing more (a short
// read, the file cut while it was read) or with an error (a disk that fails).
class CutSource final : public IStdStream
{
public:
    CutSource(const std::string &bytes, size_t cut, bool fail) : m_bytes(bytes), m_cut(cut), m_fail(fail) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **ppv) override
    {
        if (iid == IID_IUnknown || iid == IID_IStdStream) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG refs = --m_refs;
        if (!refs)
            delete this;
        return refs;
    }
    HRESULT STDMETHODCALLTYPE Read(void *buffer, LONG count, LONG *done) override
    {
        // n is the smaller of the request and the bytes left before the cut. For example, 200,000
        // bytes cut at 70,000 hand out 70,000 bytes in all, then 0 per read. Once nothing is left,
        // a failing source returns ERROR_READ_FAULT; otherwise it returns S_OK with zero bytes,
        // which means end of data.
        size_t n = std::min(static_cast<size_t>(count), m_cut - m_at);
        if (n == 0 && m_fail) {
            *done = 0;
            return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
        }
        memcpy(buffer, m_bytes.data() + m_at, n);
        m_at += n;
        *done = static_cast<LONG>(n);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void *, LONG, LONG *) override { return E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE Seek(LONG, DWORD, LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyFrom(IStdStream *, LONG, LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPosition(LONG *position) override
    {
        *position = static_cast<LONG>(m_at);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPosition(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(LONG *size) override
    {
        *size = static_cast<LONG>(m_bytes.size());     // the whole file, as its size says
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(LONG) override { return E_NOTIMPL; }

private:
    // The count starts at 1 for the reference returned by OpenCutSource; the last Release deletes
    // the object.
    ULONG m_refs = 1;
    std::string m_bytes;
    // m_cut never exceeds the size of m_bytes, because OpenCutSource clamps it, so m_cut - m_at
    // cannot go below zero.
    size_t m_cut, m_at = 0;
    bool m_fail;
};

// The hook is a plain function pointer with no context, so each case passes its cut point and
// failure mode to OpenCutSource through these globals.
size_t g_nCutAt = 0;
bool g_bCutFails = false;

// Installed as g_pfnOpenAssetSource. It reads the real file whole and wraps it in a CutSource. A
// file that cannot be opened gives E_FAIL, and the cut is clamped to the file's length.
HRESULT OpenCutSource(const char *path, IStdStream **stream)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return E_FAIL;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *stream = new CutSource(bytes, std::min(g_nCutAt, bytes.size()), g_bCutFails);
    return S_OK;
}

std::string FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// A newer source whose read comes up short or fails part way (after whole pieces were
// compressed) is not compiled: the old twin stays byte for byte, no temporary file is left, and
// the compile says it failed (the build mode's FAILED line).
TEST_F(AssetStream, ASourceReadCutShortKeepsTheOldTwin)
{
    const std::string twinPath = m_source + ".X";
    // The real opener is kept so it can be put back in every case before any expectation is
    // checked. It must also be back before the next MakeFreshTwin, whose build has to read the
    // source whole.
    const auto open = g_pfnOpenAssetSource;
    std::string big;
    // Lines of about 25 bytes are added until the text reaches 200,000 bytes, large enough for a
    // cut at 70,000 to fall after whole pieces have been compressed.
    for (int i = 0; big.size() < 200000; ++i)
        big += "line " + std::to_string(i) + " of a large model\n";
    struct Cut
    {
        const char *name;
        size_t at;
        bool fails;
    };
    const Cut cuts[] = {{"short at the start", 0, false}, {"short after two pieces", 70000, false},
                        {"short by one byte", big.size() - 1, false}, {"failing after two pieces", 70000, true}};
    for (const Cut &cut : cuts) {
        SCOPED_TRACE(cut.name);
        MessageCapture capture;
        ASSERT_NO_FATAL_FAILURE(MakeFreshTwin());
        const std::string old = FileBytes(twinPath);
        WriteFile(m_source, big);
        SetWriteTime(m_source, Plus(WriteTime(twinPath), 5));

        g_nCutAt = cut.at;
        g_bCutFails = cut.fails;
        g_pfnOpenAssetSource = OpenCutSource;
        char path[MAX_PATH];
        StringCopy(path, sizeof(path), m_source.c_str());
        const int compiled = CompileAsset(path, sizeof(path));
        int built = 0;
        IStdStream *stream = nullptr;
        // The open after the failed compile is expected to fail too (-1). The twin is still older
        // than the source, and the cutting opener is still installed when the open rebuilds.
        const HRESULT hr = CreateKavroEngineObjectStream(m_source.c_str(), &stream, &built);
        if (SUCCEEDED(hr))
            stream->Release();
        g_pfnOpenAssetSource = open;
        EXPECT_EQ(-1, compiled);
        EXPECT_EQ(-1, built);   // what the build mode reports as FAILED
        EXPECT_NE(std::string::npos, capture.Text().find("could not be compiled"));
        EXPECT_TRUE(old == FileBytes(twinPath)) << "the twin changed";
        WIN32_FIND_DATAA found;
        // A temporary file left in the fixture folder would match "*.tmp". The file name after <<
        // is evaluated only when the expectation fails, that is, only when FindFirstFileA found
        // something.
        HANDLE search = FindFirstFileA((m_dir + "\\*.tmp").c_str(), &found);
        EXPECT_EQ(INVALID_HANDLE_VALUE, search) << "left behind: " << found.cFileName;
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
    }
}

TEST_F(AssetStream, TheLoadingLineNamesTheAssetNotItsPath)
{
    // The loading screen of the game's own layout shows the line; no frame is drawn without a
    // window.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::ifstream in(GRIMVALE_LAYOUT, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(S_OK, LoadGUIFromBytes(bytes.data(), static_cast<uint32_t>(bytes.size())));
    IStdStream *stream = nullptr;
    // The fixture deleted the twin, so this open builds it, which is what writes the loading line.
    ASSERT_EQ(S_OK, CreateKavroEngineObjectStream(m_source.c_str(), &stream, nullptr));
    stream->Release();
    char line[260] = "";
    IOpenGLControl *loading = FindGUIControl("LoadingStatic");
    ASSERT_NE(nullptr, loading);
    static_cast<IOpenGLButton *>(loading)->GetCaption(line, sizeof(line));
    // The line names the asset as "A", with neither its folder nor its ".model" extension.
    EXPECT_STREQ("Compressing A ...", line);
    ReleaseGUI();
    CoUninitialize();
}
