// CScene: the root model, the cameras with one of them active, the fog settings and the sound
// distance settings; the scene file wraps them (header "SCENE64").
#pragma once

#include "EngineObject.h"
#include "Vector.h"

#include <KavroEngine/KavroScene.h>

inline constexpr IID IIDList_Scene[] = {IID_IScene, IID_IKavroEngineObject, IID_IUnknownEntry};

class CCamera;
class CScene;

namespace kavro {

// The drawing of a scene (fog, projection and view from the active camera, layered fog planes)
// needs OpenGL and lives with the object drawing, which installs it here. Until one is
// installed, Render hands the camera time to the root model's active controller and draws the
// root model (CScene::PrepareRootModel, then the root's Render).
using SceneRenderer = HRESULT (*)(CScene &scene, int useCamera);
void SetSceneRenderer(SceneRenderer renderer);

} // namespace kavro

class CScene : public TKavroEngineObject<IScene, IIDList_Scene>
{
public:
    CScene();
    ~CScene() override;

    // IScene
    STDMETHODIMP GetRootModel(IModel **out) override;
    STDMETHODIMP GetCamera(UINT index, ICamera **out) override;
    STDMETHODIMP AddCamera(ICamera **out) override;
    STDMETHODIMP RemoveCamera(UINT index) override;
    STDMETHODIMP GetCameraCount(UINT *out) override;
    STDMETHODIMP GetActiveCamera(int *out) override;
    STDMETHODIMP SetActiveCamera(int index) override;
    STDMETHODIMP GetCameraIndex(ICamera *camera, int *out) override;
    STDMETHODIMP MoveCamera(ICamera *camera, int index) override;
    STDMETHODIMP GetFogSettings(FogSettings *out) override;
    STDMETHODIMP SetFogSettings(const FogSettings *value) override;
    STDMETHODIMP Render(int useCamera) override;
    STDMETHODIMP LoadScene(IStdStream *stream, LONG size, IStrings *messages) override;
    STDMETHODIMP SaveScene(IStdStream *stream, LONG *outSize) override;
    STDMETHODIMP Clear() override;

    // ---- For the drawing and the sound scheduling ---------------------------------------------
    IModel *RootModel() const { return m_pRootModel; }
    const FogSettings &Fog() const { return m_Fog; }
    // The cache of the layered-fog planes, kept until the fog settings change.
    std_vector<double, 1> &FogLayerDepths() { return m_FogLayerDepths; }
    SoundDistanceSettings &SoundDistance() { return m_SoundDistance; }
    // The active camera, or NULL when the active index names none.
    CCamera *ActiveCamera() const;
    // The active camera's time (not wrapped), 0 without an active camera.
    double CameraTime() const;
    // The active camera's state at its time and its perspective; without an active camera the
    // field of view 90, aspect 1, near 0.001, far 10 at the origin, without fitting.
    void EvaluateView(CameraShot &shot, CameraPerspective &perspective) const;
    // When the root model follows the camera (time sync) and has a valid active controller,
    // sets that controller's time to the camera time.
    void PrepareRootModel();

    // ObjectCore
    void FinishCreation() override;
    void DescribeSections(kavro::SectionList &sections) override;
    void ReadSection(int64_t id, kavro::PayloadReader &payload) override;
    void WriteSections(kavro::SectionWriter &writer) override;
    HRESULT SaveForCopy(IStdStream *stream) override;
    HRESULT LoadForCopy(IStdStream *stream, LONG size) override;
    void CompactArrays() override;
    uint32_t GetArraysMemorySize() override;
    uint32_t GetContainedMemorySize() override;

private:
    using Base = TKavroEngineObject<IScene, IIDList_Scene>;

    IModel *m_pRootModel = nullptr;
    std_vector<ICamera *, 2> m_Cameras;
    int32_t m_iActiveCamera = -1;
    FogSettings m_Fog;
    std_vector<double, 1> m_FogLayerDepths;
    SoundDistanceSettings m_SoundDistance;
};
