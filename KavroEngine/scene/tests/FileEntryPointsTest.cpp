// Tree paths, indices and the file entry points.
#include "SceneTestSupport.h"

#include <Fluvia32.h>

#include <cwchar>
#include <string>

namespace {

// A fresh folder under the temporary folder, removed with everything in it afterwards.
class TempFolder
{
public:
    // The name joins the process id and the tick count, so concurrent test processes do not share
    // a folder. GetTempPathW's result already ends with a backslash, so the parts are joined
    // directly.
    TempFolder()
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        m_Path = std::wstring(base) + L"KavroFiles" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(GetTickCount());
        CreateDirectoryW(m_Path.c_str(), NULL);
    }
    // Removal runs in the destructor, so a test that stops early on a failed ASSERT still deletes
    // its files.
    ~TempFolder() { Remove(m_Path); }

    const std::wstring &Path() const { return m_Path; }
    // The name may hold a subfolder itself, which the save tests use to aim at a folder that does
    // not exist.
    std::wstring File(const wchar_t *name) const { return m_Path + L"\\" + name; }
    // The names of the files in a folder.
    static std::vector<std::wstring> FilesIn(const std::wstring &folder)
    {
        // Dropping the . and .. entries makes the count the tests check the number of real
        // entries, subfolders included. A folder that cannot be searched gives an empty list.
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            if (wcscmp(found.cFileName, L".") && wcscmp(found.cFileName, L".."))
                names.push_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }

private:
    // Deletes depth first: each subfolder is emptied by recursion before RemoveDirectoryW, which
    // removes only empty folders. Attributes are reset first because DeleteFileW refuses read-only
    // files.
    static void Remove(const std::wstring &folder)
    {
        for (const std::wstring &name : FilesIn(folder)) {
            std::wstring path = folder + L"\\" + name;
            DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                Remove(path);
            } else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        }
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring m_Path;
};

// Reads the whole file in one ReadFile sized by GetFileSize. A file that cannot be opened gives an
// empty vector, and an empty file skips the read.
std::vector<uint8_t> FileBytes(const std::wstring &path)
{
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(GetFileSize(file, NULL));
    DWORD done = 0;
    if (!bytes.empty())
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, NULL);
    CloseHandle(file);
    return bytes;
}

void WriteFileBytes(const std::wstring &path, const std::vector<uint8_t> &bytes)
{
    // CREATE_ALWAYS truncates an existing file, so afterwards it holds exactly the given bytes.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD done = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, NULL);
    CloseHandle(file);
}

std::string Narrow(const std::wstring &text)
{
    // Converts in two passes: the first asks for the size including the terminator, the second
    // fills the buffer. For a 3-character path n is 4, and the resize to n - 1 drops the
    // terminator. A character the code page cannot hold sets lossy, and an empty string comes back
    // so callers can skip the case.
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, NULL, 0, NULL, NULL);
    std::string out(static_cast<size_t>(n), '\0');
    BOOL lossy = FALSE;
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], n, NULL, &lossy);
    out.resize(static_cast<size_t>(n) - 1);
    return lossy ? std::string() : out;
}

} // namespace

class EntryPointTest : public SceneTest
{
protected:
    // Root/Arm/Box, with a triangle and a nested model before Box's model.
    void SetUp() override
    {
        SceneTest::SetUp();
        m_pRoot = NewModel("Root");
        // The probe becomes the root's first child, which makes Arm child 1; the index test relies
        // on this.
        AddProbe(m_pRoot, "First");
        m_pArm = AddChildModel(m_pRoot, "Arm");
        m_pBox = AddChild(m_pArm, TC_TRIANGLE, "Box");
        // The box's returned reference is dropped at once. The pointer stays usable because the
        // tree under m_pRoot holds the object until TearDown.
        m_pBox->Release();
    }
    void TearDown() override
    {
        m_pRoot->Release();
        SceneTest::TearDown();
    }

    IModel *m_pRoot = nullptr;
    IModel *m_pArm = nullptr;
    IRenderObject *m_pBox = nullptr;
};

TEST_F(EntryPointTest, TreePathsLeaveOutWhatDoesNotFit)
{
    // Pre-filled so later calls show whether they left the buffer alone.
    char narrow[64] = "untouched";
    EXPECT_STREQ(GetTreePathNameA(m_pBox, narrow, 64), "Root/Arm/Box");
    // "Root/Arm/Box" needs 13 characters with the terminator. At a length of 12 it does not fit,
    // so Root is dropped and its separator kept. At 8, "/Arm/Box" needs 9, so the leading
    // separator goes as well. At 3 no name fits and only the two separators remain.
    const struct
    {
        int length;
        const char *path;
    } cases[] = {{13, "Root/Arm/Box"}, {12, "/Arm/Box"}, {9, "/Arm/Box"}, {8, "Arm/Box"}, {4, "Box"}, {3, "//"}};      // each name and separator decides alone
    for (const auto &c : cases)
        EXPECT_STREQ(GetTreePathNameA(m_pBox, narrow, c.length), c.path) << c.length;

    wchar_t wide[64];
    // A name with characters outside ASCII makes the wide and narrow paths differ.
    m_pArm->SetName(L"\u0142\u00E9", TRUE);
    EXPECT_STREQ(GetTreePathNameW(m_pBox, wide, 64), L"Root/\u0142\u00E9/Box");
    GetTreePathNameA(m_pBox, narrow, 64);
    EXPECT_STREQ(narrow, "Root/\x42\xE9/Box");     // low bytes of the characters

    // After the reset, a null object or a zero length must return the buffer untouched, and a null
    // buffer returns null.
    strcpy(narrow, "untouched");
    EXPECT_EQ(GetTreePathNameA(nullptr, narrow, 64), narrow);
    EXPECT_EQ(GetTreePathNameA(m_pBox, narrow, 0), narrow);
    EXPECT_STREQ(narrow, "untouched");
    EXPECT_EQ(GetTreePathNameA(m_pBox, nullptr, 64), nullptr);
}

TEST_F(EntryPointTest, IndicesAmongChildrenAndCameras)
{
    IRenderObject *first = nullptr, *arm = nullptr;
    m_pRoot->GetChild(0, &first);
    m_pRoot->GetChild(1, &arm);
    IModel *second = AddChildModel(m_pRoot, "Second");
    // Seeded with 99 to show which calls write the index, since S_OK comes back even when nothing
    // is written.
    int index = 99;
    EXPECT_EQ(GetModelIndex(m_pRoot, second, &index), S_OK);
    EXPECT_EQ(index, 1);        // the third child, the second model
    index = 99;
    EXPECT_EQ(GetModelIndex(m_pRoot, first, &index), S_OK);
    EXPECT_EQ(index, 99);       // not a model: left alone
    EXPECT_EQ(GetModelIndex(m_pRoot, m_pBox, &index), S_OK);
    EXPECT_EQ(index, 99);       // not a child of this model
    EXPECT_EQ(GetModelIndex(nullptr, first, &index), E_POINTER);
    EXPECT_EQ(GetModelIndex(m_pRoot, nullptr, &index), E_POINTER);

    EXPECT_EQ(GetIndex(arm), 1);
    // SetIndex returns 1 on a move, and GetIndex reads the new position back. Moving Arm to 2 puts
    // Second at 1. An index past the last child, 7 with three children, returns 0.
    EXPECT_EQ(SetIndex(arm, 2), 1);
    EXPECT_EQ(GetIndex(arm), 2);
    EXPECT_EQ(GetIndex(second), 1);
    EXPECT_EQ(SetIndex(arm, 7), 0);
    EXPECT_EQ(GetIndex(m_pRoot), -1);       // no parent
    // A root has no siblings to reorder, so SetIndex reports 0.
    EXPECT_EQ(SetIndex(m_pRoot, 0), 0);
    EXPECT_EQ(GetIndex(nullptr), -1);
    EXPECT_EQ(SetIndex(nullptr, 0), 0);
    first->Release();
    arm->Release();

    // A scene keeps its own camera list, and moves there shift the others the same way: b moved to
    // 0 pushes a to 1.
    IScene *scene = NewScene();
    ICamera *a = nullptr, *b = nullptr;
    scene->AddCamera(&a);
    scene->AddCamera(&b);
    EXPECT_EQ(GetIndex(b), 1);
    EXPECT_EQ(SetIndex(b, 0), 1);
    EXPECT_EQ(GetIndex(b), 0);
    EXPECT_EQ(GetIndex(a), 1);
    IModel *root = nullptr;
    scene->GetRootModel(&root);
    EXPECT_EQ(GetIndex(root), -1);          // a scene indexes only its cameras
    EXPECT_EQ(SetIndex(root, 0), 0);
    root->Release();
    a->Release();
    b->Release();
    scene->Release();
}

TEST_F(EntryPointTest, ModelAndSceneFilesRoundTrip)
{
    TempFolder folder;
    const std::wstring modelPath = folder.File(L"arm.model"), scenePath = folder.File(L"level.scene");
    // The file must be byte for byte what SaveModelBytes produces, so the file entry point adds
    // nothing around the body.
    EXPECT_EQ(SaveModelToFileW(m_pRoot, modelPath.c_str()), S_OK);
    EXPECT_EQ(FileBytes(modelPath), SaveModelBytes(m_pRoot));
    IModel *copy = NewModel();
    EXPECT_EQ(LoadModelFromFileW(copy, modelPath.c_str(), m_pWarnings), S_OK);
    EXPECT_EQ(SaveModelBytes(copy), SaveModelBytes(m_pRoot));
    copy->Release();

    IScene *scene = NewScene();
    scene->AddCamera(nullptr);
    // The narrow entry points get the same path through Narrow. The test stops if the temporary
    // path cannot be named in the ANSI code page.
    const std::string narrowScene = Narrow(scenePath);
    ASSERT_FALSE(narrowScene.empty());
    EXPECT_EQ(SaveSceneToFileA(scene, narrowScene.c_str()), S_OK);
    IScene *loaded = NewScene();
    EXPECT_EQ(LoadSceneFromFileA(loaded, narrowScene.c_str(), m_pWarnings), S_OK);
    EXPECT_EQ(SaveSceneBytes(loaded), FileBytes(scenePath));
    EXPECT_TRUE(Warnings().empty()) << Joined(Warnings());
    // Only the two files: no temporary file stays behind.
    EXPECT_EQ(TempFolder::FilesIn(folder.Path()).size(), 2u);

    // A missing file leaves the scene as it was.
    const std::string missing = Narrow(folder.File(L"missing.scene"));
    // A file that cannot be opened gives E_INVALIDARG, not E_FAIL. The camera count then shows the
    // earlier load's result survives.
    EXPECT_EQ(LoadSceneFromFileA(loaded, missing.c_str(), m_pWarnings), E_INVALIDARG);
    UINT cameras = 0;
    loaded->GetCameraCount(&cameras);
    EXPECT_EQ(cameras, 1u);

    // Both saves fail with E_FAIL when the target's folder does not exist.
    const std::wstring noFolder = folder.File(L"nowhere\\level.scene");
    EXPECT_EQ(SaveSceneToFileW(scene, noFolder.c_str()), E_FAIL);
    EXPECT_EQ(SaveModelToFileW(m_pRoot, noFolder.c_str()), E_FAIL);
    loaded->Release();
    scene->Release();

    // Each entry point rejects a null path with E_POINTER. The scene calls pass a null scene too,
    // so they show only that one of the two nulls is caught.
    EXPECT_EQ(LoadModelFromFileA(m_pRoot, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(LoadModelFromFileW(m_pRoot, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(SaveModelToFileA(m_pRoot, nullptr), E_POINTER);
    EXPECT_EQ(SaveModelToFileW(m_pRoot, nullptr), E_POINTER);
    EXPECT_EQ(LoadSceneFromFileA(nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(LoadSceneFromFileW(nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(SaveSceneToFileA(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(SaveSceneToFileW(nullptr, nullptr), E_POINTER);
}

// Narrow paths go through the ANSI code page, as the stream library reads them: a folder with
// an accented name works with the narrow entry points too.
TEST_F(EntryPointTest, NarrowPathsUseTheAnsiCodePage)
{
    TempFolder folder;
    const std::wstring accented = folder.File(L"Caf\u00E9 \u00C5");
    // Created through the wide API, so the accented name exists whatever the code page.
    ASSERT_TRUE(CreateDirectoryW(accented.c_str(), NULL));
    const std::wstring wide = accented + L"\\m\u00FCller.model";
    const std::string narrow = Narrow(wide);
    // When the code page lacks é, Å or ü, Narrow returns empty and the test is skipped rather than
    // failed.
    if (narrow.empty())
        GTEST_SKIP() << "the ANSI code page cannot name the folder";
    EXPECT_EQ(SaveModelToFileA(m_pRoot, narrow.c_str()), S_OK);
    // Checked with the wide path, so a save that landed under a differently decoded name would be
    // caught.
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
    IModel *copy = NewModel();
    EXPECT_EQ(LoadModelFromFileA(copy, narrow.c_str(), m_pWarnings), S_OK);
    EXPECT_EQ(SaveModelBytes(copy), SaveModelBytes(m_pRoot));
    copy->Release();
}

// Saving writes a temporary file beside the target and replaces the target only when all of it
// was written: a target that cannot be replaced keeps its old contents and nothing stays behind.
TEST_F(EntryPointTest, FailedSaveLeavesTheOldFile)
{
    TempFolder folder;
    const std::wstring path = folder.File(L"kept.scene");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    WriteFileBytes(path, old);
    // Opening with no sharing keeps the target from being replaced or deleted while the handle is
    // open.
    HANDLE locked = CreateFileW(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    IScene *scene = NewScene();
    EXPECT_EQ(SaveSceneToFileW(scene, path.c_str()), E_FAIL);
    CloseHandle(locked);
    EXPECT_EQ(FileBytes(path), old);
    // The count includes any temporary file, so 1 means only kept.scene remains.
    EXPECT_EQ(TempFolder::FilesIn(folder.Path()).size(), 1u);

    // Once it may be replaced, the new body takes its place whole.
    EXPECT_EQ(SaveSceneToFileW(scene, path.c_str()), S_OK);
    EXPECT_EQ(FileBytes(path), SaveSceneBytes(scene));
    EXPECT_EQ(TempFolder::FilesIn(folder.Path()).size(), 1u);
    scene->Release();
}

// The game's compiled assets: a scene written through a compressing file stream and read back
// through a decompressing one, which moves only forward.
TEST_F(EntryPointTest, ScenesTravelThroughCompressedFiles)
{
    TempFolder folder;
    const std::wstring path = folder.File(L"level.scene.X");
    IScene *scene = NewScene();
    IModel *root = nullptr;
    scene->GetRootModel(&root);
    FillSampleModel(root);
    root->Release();
    scene->AddCamera(nullptr);
    const std::vector<uint8_t> expected = SaveSceneBytes(scene);

    IStdStream *out = nullptr;
    ASSERT_EQ(CreateStreamW(&IID_IStdStream, &CLSID_StdFileCompressionStream, path.c_str(),
                            STDSTREAM_COMPRESSION_DEFAULT, reinterpret_cast<void **>(&out)),
              S_OK);
    EXPECT_EQ(scene->SaveScene(out, NULL), S_OK);
    // Finish is called through the compression interface before the stream's last Release, and the
    // read below depends on the file being complete.
    IStdCompressionStream *compression = nullptr;
    ASSERT_EQ(out->QueryInterface(IID_IStdCompressionStream, reinterpret_cast<void **>(&compression)), S_OK);
    EXPECT_EQ(compression->Finish(), S_OK);
    compression->Release();
    out->Release();

    IStdStream *in = nullptr;
    ASSERT_EQ(CreateStreamW(&IID_IStdStream, &CLSID_StdFileDecompressionStream, path.c_str(), 0,
                            reinterpret_cast<void **>(&in)),
              S_OK);
    LONG size = 0;
    // The decompressing stream reports the uncompressed length. It must equal the plain scene
    // body, and it is then passed to LoadScene as the size to read.
    EXPECT_EQ(in->GetSize(&size), S_OK);
    EXPECT_EQ(static_cast<size_t>(size), expected.size());
    IScene *loaded = NewScene();
    EXPECT_EQ(loaded->LoadScene(in, size, m_pWarnings), S_OK);
    in->Release();
    EXPECT_TRUE(Warnings().empty()) << Joined(Warnings());
    EXPECT_EQ(SaveSceneBytes(loaded), expected);
    loaded->Release();
    scene->Release();
}
