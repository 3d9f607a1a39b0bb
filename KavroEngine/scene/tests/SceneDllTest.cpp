// The model and scene exports through KavroEngine32.dll, as the game calls them.
#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroScene.h>

#include <Fluvia32.h>
#include <Tabulon32.h>

#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a name in the temp folder. GetTempPathW returns a path that ends in a backslash, so the
// name follows it directly. The process id suffix keeps parallel test runs from sharing one file.
std::wstring TempFile(const wchar_t *name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name + std::to_wstring(GetCurrentProcessId());
}

// Saves the scene into a new memory stream and returns its bytes, sized by the length SaveScene
// reports. It rewinds to position 0 first, so the read covers the whole saved scene.
std::string SceneBytes(IScene *scene)
{
    IStdStream *stream = nullptr;
    EXPECT_EQ(CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, NULL, 0, reinterpret_cast<void **>(&stream)),
              S_OK);
    LONG size = 0;
    scene->SaveScene(stream, &size);
    std::string bytes(static_cast<size_t>(size), '\0');
    stream->SetPosition(0);
    stream->Read(&bytes[0], size, NULL);
    stream->Release();
    return bytes;
}

} // namespace

TEST(SceneDllTest, ScenesTravelThroughFilesAcrossTheLibraryBoundary)
{
    MessageCapture messages;
    IKavroEngineFactory *factory = nullptr;
    ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &factory), S_OK);
    IScene *scene = nullptr;
    ASSERT_EQ(factory->CreateScene(&IID_IScene, &scene), S_OK);
    IModel *root = nullptr;
    scene->GetRootModel(&root);
    root->SetName("Root", FALSE);
    IRenderObject *child = nullptr;
    ASSERT_EQ(root->AddChild(TC_MODEL, &child), S_OK);
    child->SetName("Arm", FALSE);
    IPropertyLink *link = nullptr;
    root->AddPropertyLink(TC_DOUBLE, &link);
    ILinkController *walk = nullptr;
    root->AddController(&walk);
    walk->SetName("Walk", FALSE);
    walk->SetTotalTime(2);
    ICamera *camera = nullptr;
    scene->AddCamera(&camera);
    camera->SetTotalTime(5);

    // The path joins the scene's default name with each ancestor's name. The child and the camera
    // are each first in their own lists, so both indexes are 0.
    char path[64];
    EXPECT_STREQ(GetTreePathNameA(child, path, sizeof(path)), "Scene/Root/Arm");
    EXPECT_EQ(GetIndex(child), 0);
    EXPECT_EQ(GetIndex(camera), 0);
    EXPECT_EQ(ScaleController(walk, 2, TRUE), S_OK);
    EXPECT_EQ(DuplicateController(walk, "Run", FALSE), S_OK);

    // Saving to a file, loading into a second scene and comparing both scenes' saved bytes checks
    // the round trip without depending on the file layout.
    const std::wstring file = TempFile(L"KavroSceneDll");
    ASSERT_EQ(SaveSceneToFileW(scene, file.c_str()), S_OK);
    IScene *loaded = nullptr;
    ASSERT_EQ(factory->CreateScene(&IID_IScene, &loaded), S_OK);
    IStrings *warnings = nullptr;
    ASSERT_EQ(CreateStringCollection(&IID_IStrings, &CLSID_StringsA, reinterpret_cast<void **>(&warnings)), S_OK);
    EXPECT_EQ(LoadSceneFromFileW(loaded, file.c_str(), warnings), S_OK);
    // count starts at 99, so a GetCount that leaves it unwritten fails the check.
    UINT count = 99;
    warnings->GetCount(&count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(SceneBytes(loaded), SceneBytes(scene));
    DeleteFileW(file.c_str());

    warnings->Release();
    loaded->Release();
    camera->Release();
    walk->Release();
    link->Release();
    child->Release();
    root->Release();
    scene->Release();
    // After every reference above is released, the factory's report of objects still alive must be
    // empty.
    IStrings *report = nullptr;
    CreateStringCollection(&IID_IStrings, &CLSID_StringsA, reinterpret_cast<void **>(&report));
    factory->ReportUnreleasedObjects(report);
    report->GetCount(&count);
    EXPECT_EQ(count, 0u);
    report->Release();
    factory->Release();
}
