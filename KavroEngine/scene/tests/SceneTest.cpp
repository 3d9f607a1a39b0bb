// The scene in memory: root model, cameras, fog and sound settings, and what Render does
// without the drawing module.
#include "SceneTestSupport.h"

#include "Camera.h"
#include "Scene.h"

#include <cfloat>

using namespace kavro;

namespace {

// Reaches the implementation class behind the interface, for settings checked without an interface
// call.
CScene &Own(IScene *scene)
{
    return *static_cast<CScene *>(scene);
}

// Returns a borrowed pointer. Its reference is dropped at once, so the pointer stays valid only
// while the camera is in the scene.
ICamera *CameraAt(IScene *scene, UINT index)
{
    ICamera *camera = nullptr;
    EXPECT_EQ(scene->GetCamera(index, &camera), S_OK);
    camera->Release();      // the scene keeps it
    return camera;
}

// Returns the parent as a borrowed pointer, or null when there is none. The reference taken by
// GetParent is dropped before returning.
IKavroEngineObject *ParentOf(IKavroEngineObject *object)
{
    IKavroEngineObject *parent = nullptr;
    object->GetParent(&parent);
    if (parent)
        parent->Release();
    return parent;
}

} // namespace

TEST_F(SceneTest, NewSceneHasItsRootAndDefaults)
{
    IScene *scene = NewScene();
    IModel *root = nullptr;
    ASSERT_EQ(scene->GetRootModel(&root), S_OK);
    ASSERT_NE(root, nullptr);
    // A new scene parents its root, and the factory lists one scene and one render object, the
    // root.
    EXPECT_EQ(ParentOf(root), static_cast<IKavroEngineObject *>(scene));
    EXPECT_EQ(m_pOwnFactory->List(ObjectList::Scenes).GetCount(), 1u);
    EXPECT_EQ(m_pOwnFactory->List(ObjectList::RenderObjects).GetCount(), 1u);
    // The scene's memory counts its root model's.
    DWORD sceneBytes = 0, rootBytes = 0;
    m_pFactory->GetObjectMemorySize(scene, &sceneBytes);
    m_pFactory->GetObjectMemorySize(root, &rootBytes);
    EXPECT_GE(sceneBytes, rootBytes + sizeof(CScene));
    root->Release();

    // The outputs start at 9 so an unwritten value fails the checks. A new scene has no cameras
    // and an active index of -1.
    UINT cameras = 9;
    int active = 9;
    scene->GetCameraCount(&cameras);
    scene->GetActiveCamera(&active);
    EXPECT_EQ(cameras, 0u);
    EXPECT_EQ(active, -1);
    FogSettings fog = {};
    EXPECT_EQ(scene->GetFogSettings(&fog), S_OK);
    EXPECT_EQ(fog.Type, 0u);
    EXPECT_EQ(fog.Function, 0u);
    EXPECT_EQ(fog.Color[0], 255);
    EXPECT_EQ(fog.Color[3], 3);
    EXPECT_EQ(fog.End, 3.0);
    EXPECT_EQ(fog.Density, 0.8);
    const SoundDistanceSettings &sound = Own(scene).SoundDistance();
    EXPECT_EQ(sound.DistanceModel, 1);
    EXPECT_EQ(sound.MaxDistance, FLT_MAX);
    EXPECT_EQ(sound.ReferenceDistance, 0.01f);
    char name[16];
    scene->GetName(name, sizeof(name), FALSE);
    EXPECT_STREQ(name, "Scene");
    EXPECT_EQ(scene->GetRootModel(nullptr), E_POINTER);
    EXPECT_EQ(scene->GetFogSettings(nullptr), E_POINTER);
    EXPECT_EQ(scene->SetFogSettings(nullptr), E_POINTER);
    scene->Release();
}

TEST_F(SceneTest, CameraListOperations)
{
    IScene *scene = NewScene();
    for (int i = 0; i < 3; ++i) {
        ICamera *camera = nullptr;
        ASSERT_EQ(scene->AddCamera(&camera), S_OK);
        camera->SetName(i == 0 ? "A" : i == 1 ? "B" : "C", FALSE);
        EXPECT_EQ(ParentOf(camera), static_cast<IKavroEngineObject *>(scene));
        camera->Release();
    }
    EXPECT_EQ(scene->AddCamera(nullptr), S_OK);     // a fourth, no reference handed out
    // out starts as a valid pointer, so the check shows that a failed GetCamera clears it.
    ICamera *a = CameraAt(scene, 0), *c = CameraAt(scene, 2), *out = a;
    EXPECT_EQ(scene->GetCamera(4, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);

    int index = 9;
    EXPECT_EQ(scene->GetCameraIndex(c, &index), S_OK);
    EXPECT_EQ(index, 2);
    // On a null camera, GetCameraIndex fails but still writes -1 into index.
    EXPECT_EQ(scene->GetCameraIndex(nullptr, &index), E_POINTER);
    EXPECT_EQ(index, -1);
    // With four cameras, the valid targets are 0 to 3. Moving C to 0 turns A, B, C, fourth into C,
    // A, B, fourth.
    EXPECT_EQ(scene->MoveCamera(c, -1), E_INVALIDARG);
    EXPECT_EQ(scene->MoveCamera(c, 4), E_INVALIDARG);
    EXPECT_EQ(scene->MoveCamera(c, 0), S_OK);
    EXPECT_EQ(CameraAt(scene, 0), c);
    EXPECT_EQ(CameraAt(scene, 1), a);
    EXPECT_EQ(scene->MoveCamera(c, 0), S_OK);      // already there

    ICamera *foreign = nullptr;
    ASSERT_EQ(m_pFactory->CreateCamera(&IID_ICamera, &foreign), S_OK);
    EXPECT_EQ(scene->MoveCamera(foreign, 1), S_OK);   // not in the list: nothing changes
    EXPECT_EQ(scene->GetCameraIndex(foreign, &index), S_OK);
    EXPECT_EQ(index, -1);
    foreign->Release();

    // Removing does not adjust the active index.
    EXPECT_EQ(scene->SetActiveCamera(1), S_OK);
    EXPECT_EQ(scene->RemoveCamera(4), E_INVALIDARG);
    // Removing index 0 (C) leaves A, B, fourth. The active index stays 1, so it now names B
    // instead of A.
    EXPECT_EQ(scene->RemoveCamera(0), S_OK);
    int active = -5;
    scene->GetActiveCamera(&active);
    EXPECT_EQ(active, 1);
    UINT count = 0;
    scene->GetCameraCount(&count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(scene->SetActiveCamera(5), S_OK);       // any value is stored
    // An index beyond the list is stored, but it resolves to no camera.
    EXPECT_EQ(Own(scene).ActiveCamera(), nullptr);
    scene->Release();
}

TEST_F(SceneTest, ClearKeepsNameSettingsAndActiveIndex)
{
    IScene *scene = NewScene();
    scene->SetName("Level", FALSE);
    scene->AddCamera(nullptr);
    scene->SetActiveCamera(0);
    FogSettings fog = {1, 2, {1, 2, 3, 4}, 5, 6, 7};
    scene->SetFogSettings(&fog);
    IModel *root = nullptr;
    scene->GetRootModel(&root);
    AddProbe(root, "Box");
    // Clear empties the root's children and the camera list. It keeps the same root object, the
    // name, the fog settings and the active index, which now names no camera.
    scene->Clear();
    int children = -1, active = -1;
    UINT cameras = 9;
    root->GetChildCount(&children);
    scene->GetCameraCount(&cameras);
    scene->GetActiveCamera(&active);
    EXPECT_EQ(children, 0);
    EXPECT_EQ(cameras, 0u);
    EXPECT_EQ(active, 0);
    FogSettings kept = {};
    scene->GetFogSettings(&kept);
    EXPECT_EQ(kept.Density, 7.0);
    EXPECT_EQ(kept.Color[2], 3);
    char name[16];
    scene->GetName(name, sizeof(name), FALSE);
    EXPECT_STREQ(name, "Level");
    root->Release();
    scene->Release();
}

// A caller may hold the root model or a camera longer than the scene: neither may keep
// pointing at the destroyed scene.
TEST_F(SceneTest, ReleasingTheSceneClearsTheParentsOfWhatOutlivesIt)
{
    IScene *scene = NewScene();
    IModel *root = nullptr;
    ICamera *camera = nullptr;
    scene->GetRootModel(&root);
    scene->AddCamera(&camera);
    // The root and the camera outlive the scene here because the test still holds a reference to
    // each.
    scene->Release();
    EXPECT_EQ(ParentOf(root), nullptr);
    EXPECT_EQ(ParentOf(camera), nullptr);
    EXPECT_EQ(m_pOwnFactory->List(ObjectList::Scenes).GetCount(), 0u);
    root->Release();
    camera->Release();
}

TEST_F(SceneTest, RemovedCameraNoLongerNamesTheScene)
{
    IScene *scene = NewScene();
    ICamera *camera = nullptr;
    scene->AddCamera(&camera);
    EXPECT_EQ(scene->RemoveCamera(0), S_OK);
    EXPECT_EQ(ParentOf(camera), nullptr);
    // GetIndex reports -1 once the camera is out of the scene's list.
    EXPECT_EQ(GetIndex(camera), -1);
    camera->Release();
    scene->Release();
}

TEST_F(SceneTest, SetFogSettingsEmptiesTheLayerCache)
{
    IScene *scene = NewScene();
    std_vector<double, 1> &depths = Own(scene).FogLayerDepths();
    depths.SetSize(4);
    FogSettings fog = {};
    scene->GetFogSettings(&fog);
    scene->SetFogSettings(&fog);    // unchanged values still empty it
    EXPECT_EQ(depths.GetCount(), 0u);
    scene->Release();
}

// Without the drawing module, Render hands the active camera's time to the root model's active
// controller when the root follows the camera, and draws the root.
TEST_F(SceneTest, RenderSetsTheRootControllerTimeFromTheActiveCamera)
{
    IScene *scene = NewScene();
    IModel *root = nullptr;
    scene->GetRootModel(&root);
    ILinkController *controller = nullptr;
    ASSERT_EQ(root->AddController(&controller), S_OK);
    controller->SetTotalTime(100);
    root->SetActiveController(0);
    ICamera *camera = nullptr;
    scene->AddCamera(&camera);
    camera->SetTotalTime(10);
    camera->SetTime(25);        // not wrapped: the controller gets 25
    scene->SetActiveCamera(0);

    double time = -1;
    // The root follows the camera until SetTimeSync(0) is called, so this render hands the
    // camera's 25 to the active controller.
    EXPECT_EQ(scene->Render(1), S_OK);
    controller->GetTime(&time);
    EXPECT_EQ(time, 25.0);

    scene->SetActiveCamera(3);  // no active camera: time 0
    scene->Render(0);
    controller->GetTime(&time);
    EXPECT_EQ(time, 0.0);

    scene->SetActiveCamera(0);
    root->SetTimeSync(0);       // the root keeps its own time
    scene->Render(1);
    controller->GetTime(&time);
    // The time is still 0 from the previous render; the check only shows that the camera's 25 was
    // not handed over.
    EXPECT_EQ(time, 0.0);

    CameraShot shot = {};
    CameraPerspective perspective = {};
    scene->SetActiveCamera(-1);
    // With no active camera, the view falls back to a field of view of 90, near 0.001 and far 10.
    Own(scene).EvaluateView(shot, perspective);
    EXPECT_EQ(shot.Fov, 90.0);
    EXPECT_EQ(shot.Near, 0.001);
    EXPECT_EQ(shot.Far, 10.0);
    EXPECT_EQ(perspective.FitViewport, 0);

    controller->Release();
    camera->Release();
    root->Release();
    scene->Release();
}
