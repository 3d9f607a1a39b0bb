/*
 * Holds one scene: a root model obtained from the factory, an ordered list of cameras with an
 * index naming the active one, fog settings and sound distance settings. The scene sets itself as
 * parent of the root and of each camera it adds, and clears that parent when it lets them go.
 * Drawing either hands the scene to a process-wide renderer hook or, without one, sets the root's
 * active controller to the active camera's time and then renders the root. Scene files hold a
 * header, a block of the scene's own sections, a block with the root model and one record per
 * camera, written and read in that order. FinishCreation must have run for a root model to exist,
 * be saved or be loaded.
 */
#include "Scene.h"

#include "Camera.h"
#include "ClassRegistry.h"
#include "Factory.h"
#include "FileBody.h"
#include "Property.h"

#include <cfloat>

KAVRO_REGISTER_CLASS(CScene, TC_SCENE, Scene, &IID_IScene, NULL, true, true);

namespace {

// ReadSection matches these ids against stored data, so renumbering one sends sections of existing
// files to the base reader instead.
enum : int64_t {
    SN_SCENE_ACTIVE_CAMERA = 0,
    SN_SCENE_FOG_SETTINGS = 1,
    SN_SCENE_SOUND_DISTANCE_SETTINGS = 2,
};

// Set by SetSceneRenderer; while it is non-null, Render hands the whole scene to it and skips the
// built-in root-model path.
kavro::SceneRenderer g_SceneRenderer = nullptr;

// Reparents through the object's core; an object whose CoreOf is null is left untouched.
void SetParentOf(IUnknown *object, kavro::ObjectCore *parent)
{
    if (kavro::ObjectCore *core = kavro::CoreOf(object))
        core->SetParentCore(parent);
}

// Packs the four fog color bytes with Color[0] lowest, the inverse of the unpacking in
// ReadSection; the constructor's {255, 255, 255, 3} becomes 0x03FFFFFF.
COLORREF FogColor(const FogSettings &fog)
{
    return static_cast<COLORREF>(fog.Color[0]) | static_cast<COLORREF>(fog.Color[1]) << 8 |
           static_cast<COLORREF>(fog.Color[2]) << 16 | static_cast<COLORREF>(fog.Color[3]) << 24;
}

} // namespace

namespace kavro {

void SetSceneRenderer(SceneRenderer renderer)
{
    // Passing nullptr brings back the built-in path in Render.
    g_SceneRenderer = renderer;
}

} // namespace kavro

// Only fills in defaults. The root model comes later from FinishCreation, so until then
// GetRootModel yields null and the built-in Render draws nothing.
CScene::CScene()
{
    m_Fog.Type = FOG_NONE;
    m_Fog.Function = FOG_LINEAR;
    m_Fog.Color[0] = m_Fog.Color[1] = m_Fog.Color[2] = 255;
    m_Fog.Color[3] = 3;
    m_Fog.Start = 0.0;
    m_Fog.End = 3.0;
    m_Fog.Density = 0.8;
    m_SoundDistance = {1, FLT_MAX, 0.01f, 1.0f};
    SetNameText(L"Scene");
}

CScene::~CScene()
{
    // Neither the root nor a camera may keep pointing at the scene once it is gone: a caller
    // may still hold a reference to them.
    if (m_pRootModel) {
        SetParentOf(m_pRootModel, nullptr);
        m_pRootModel->Release();
        m_pRootModel = nullptr;
    }
    // RemoveCamera(0) clears each camera's parent and drops the scene's reference to it; freeing
    // the array alone would do neither.
    while (m_Cameras.GetCount())
        RemoveCamera(0);
    m_FogLayerDepths.Free();
    m_Cameras.Free();
}

// Without a factory, or if creation fails, the scene stays without a root. The root is kept only
// through its IModel pointer, which holds the reference from QueryInterface, and the creation
// reference is released.
void CScene::FinishCreation()
{
    IKavroEngineFactory *factory = kavro::FactoryInterface(m_pFactory);
    IRenderObject *root = nullptr;
    if (!factory || FAILED(factory->CreateRenderObject(&IID_IModel, NULL, &root)) || !root)
        return;
    root->QueryInterface(IID_IModel, reinterpret_cast<void **>(&m_pRootModel));
    root->Release();
    SetParentOf(m_pRootModel, this);
}

// ---- Root model and cameras -----------------------------------------------------------------------

STDMETHODIMP CScene::GetRootModel(IModel **out)
{
    if (!out)
        return E_POINTER;
    *out = m_pRootModel;
    // A missing root still answers S_OK with *out null, so callers must test the pointer and not
    // only the HRESULT.
    if (m_pRootModel)
        m_pRootModel->AddRef();
    return S_OK;
}

STDMETHODIMP CScene::GetCamera(UINT index, ICamera **out)
{
    if (!out)
        return E_POINTER;
    // *out is nulled before E_INVALIDARG, so a caller never reads a stale pointer.
    if (index >= m_Cameras.GetCount()) {
        *out = NULL;
        return E_INVALIDARG;
    }
    *out = m_Cameras[index];
    (*out)->AddRef();
    return S_OK;
}

// out may be null: the camera is still created and kept, and only no reference is handed back. The
// list holds the creation reference, and the caller's copy gets its own AddRef.
STDMETHODIMP CScene::AddCamera(ICamera **out)
{
    IKavroEngineFactory *factory = kavro::FactoryInterface(m_pFactory);
    ICamera *camera = nullptr;
    if (!factory || FAILED(factory->CreateCamera(&IID_ICamera, &camera)) || !camera) {
        if (out)
            *out = NULL;
        return E_FAIL;
    }
    SetParentOf(camera, this);
    m_Cameras.Append(camera);
    if (out) {
        *out = camera;
        camera->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CScene::RemoveCamera(UINT index)
{
    if (index >= m_Cameras.GetCount())
        return E_INVALIDARG;
    ICamera *camera = m_Cameras[index];
    // Taken out of the list before the parent is cleared and the reference released, so the list
    // never holds a released pointer.
    m_Cameras.RemoveAt(index);
    SetParentOf(camera, nullptr);
    camera->Release();
    return S_OK;
}

STDMETHODIMP CScene::GetCameraCount(UINT *out)
{
    if (!out)
        return E_POINTER;
    *out = m_Cameras.GetCount();
    return S_OK;
}

STDMETHODIMP CScene::GetActiveCamera(int *out)
{
    if (!out)
        return E_POINTER;
    *out = m_iActiveCamera;
    return S_OK;
}

// Stores the index unchecked; -1, or 7 with three cameras, is accepted, and ActiveCamera then
// answers nullptr.
STDMETHODIMP CScene::SetActiveCamera(int index)
{
    m_iActiveCamera = index;
    return S_OK;
}

STDMETHODIMP CScene::GetCameraIndex(ICamera *camera, int *out)
{
    if (!out)
        return E_POINTER;
    if (!camera) {
        *out = -1;
        return E_POINTER;
    }
    // A camera that is not in the list answers -1 with S_OK, not an error.
    uint32_t i = m_Cameras.IndexOf(camera);
    *out = i == KV_NOT_FOUND ? -1 : static_cast<int>(i);
    return S_OK;
}

STDMETHODIMP CScene::MoveCamera(ICamera *camera, int index)
{
    if (!camera)
        return E_POINTER;
    if (index < 0)
        return E_INVALIDARG;
    uint32_t from = m_Cameras.IndexOf(camera);
    // A camera not in the scene, or one already at index, returns S_OK before index is compared
    // with the count. Only a real move past the last camera is E_INVALIDARG; with three cameras,
    // moving the first to 2 calls Move(0, 2).
    if (from == KV_NOT_FOUND || from == static_cast<uint32_t>(index))
        return S_OK;
    if (static_cast<uint32_t>(index) >= m_Cameras.GetCount())
        return E_INVALIDARG;
    m_Cameras.Move(from, static_cast<uint32_t>(index));
    return S_OK;
}

CCamera *CScene::ActiveCamera() const
{
    // The stored index is range-checked on every call because SetActiveCamera and ReadSection
    // store any int.
    if (m_iActiveCamera < 0 || static_cast<uint32_t>(m_iActiveCamera) >= m_Cameras.GetCount())
        return nullptr;
    // The static downcast takes the listed ICamera to be a CCamera; in this file cameras enter the
    // list only through AddCamera.
    return static_cast<CCamera *>(m_Cameras[static_cast<uint32_t>(m_iActiveCamera)]);
}

// ---- Fog and drawing ------------------------------------------------------------------------------

STDMETHODIMP CScene::GetFogSettings(FogSettings *out)
{
    if (!out)
        return E_POINTER;
    *out = m_Fog;
    return S_OK;
}

STDMETHODIMP CScene::SetFogSettings(const FogSettings *value)
{
    if (!value)
        return E_POINTER;
    m_Fog = *value;
    // Any fog change empties m_FogLayerDepths, as ReadSection does too, so depths held for the old
    // settings are dropped.
    m_FogLayerDepths.SetSize(0);
    return S_OK;
}

double CScene::CameraTime() const
{
    const CCamera *camera = ActiveCamera();
    // With no active camera the time is 0.0, and PrepareRootModel passes that value on to the
    // root's controller.
    return camera ? camera->Time() : 0.0;
}

void CScene::EvaluateView(CameraShot &shot, CameraPerspective &perspective) const
{
    if (const CCamera *camera = ActiveCamera()) {
        perspective = camera->Perspective();
        camera->Evaluate(camera->Time(), shot);
        return;
    }
    // Fallback view: fov 90, aspect 1, near 0.001, far 10; the shot is zeroed and then copies
    // those four values so that shot and perspective agree.
    perspective = {90.0, 1.0, 0.001, 10.0, 0, 0};
    shot = {};
    shot.Fov = perspective.Fov;
    shot.Aspect = perspective.Aspect;
    shot.Near = perspective.Near;
    shot.Far = perspective.Far;
}

void CScene::PrepareRootModel()
{
    if (!m_pRootModel)
        return;
    // The defaults 0, -1 and 0 mean that a getter which writes nothing leads to the early return
    // below.
    int sync = 0, active = -1, count = 0;
    m_pRootModel->GetTimeSync(&sync);
    m_pRootModel->GetActiveController(&active);
    m_pRootModel->GetControllerCount(&count);
    // Only with time sync on and an active index naming an existing controller; active 2 with a
    // count of 2 is skipped.
    if (!sync || active < 0 || active >= count)
        return;
    ILinkController *controller = nullptr;
    if (SUCCEEDED(m_pRootModel->GetController(static_cast<UINT>(active), &controller)) && controller) {
        controller->SetTime(CameraTime());
        controller->Release();
    }
}

STDMETHODIMP CScene::Render(int useCamera)
{
    // useCamera is passed only to the hook; the built-in path does not read it.
    if (g_SceneRenderer)
        return g_SceneRenderer(*this, useCamera);
    PrepareRootModel();
    if (m_pRootModel)
        m_pRootModel->Render();
    return S_OK;
}

STDMETHODIMP CScene::Clear()
{
    // The root is emptied but kept, and every camera is removed; fog, sound distance and the
    // active index stay as they were.
    if (m_pRootModel)
        m_pRootModel->Clear();
    while (m_Cameras.GetCount())
        RemoveCamera(0);
    return S_OK;
}

// ---- Object stream ----------------------------------------------------------------------------------

void CScene::DescribeSections(kavro::SectionList &sections)
{
    Base::DescribeSections(sections);
    sections.Add(SN_SCENE_ACTIVE_CAMERA, "SN_SCENE_ACTIVE_CAMERA");
    sections.Add(SN_SCENE_FOG_SETTINGS, "SN_SCENE_FOG_SETTINGS");
    sections.Add(SN_SCENE_SOUND_DISTANCE_SETTINGS, "SN_SCENE_SOUND_DISTANCE_SETTINGS");
}

void CScene::ReadSection(int64_t id, kavro::PayloadReader &payload)
{
    using kavro::FloatSafe;
    switch (id) {
    case SN_SCENE_ACTIVE_CAMERA:
        m_iActiveCamera = payload.GetInt32();
        break;
    // The field order (type, function, color, start, end, density) must match WriteSections.
    case SN_SCENE_FOG_SETTINGS: {
        m_Fog.Type = static_cast<uint32_t>(payload.GetInt32());
        m_Fog.Function = static_cast<uint32_t>(payload.GetInt32());
        const COLORREF color = payload.GetColor();
        // Byte i of the color goes to Color[i], the inverse of FogColor.
        for (int i = 0; i < 4; ++i)
            m_Fog.Color[i] = static_cast<uint8_t>(color >> (8 * i));
        m_Fog.Start = FloatSafe(payload.GetDouble());
        m_Fog.End = FloatSafe(payload.GetDouble());
        m_Fog.Density = FloatSafe(payload.GetDouble());
        m_FogLayerDepths.SetSize(0);
        break;
    }
    case SN_SCENE_SOUND_DISTANCE_SETTINGS:
        m_SoundDistance.DistanceModel = payload.GetInt32();
        // The sound values travel as doubles in the stream and are narrowed back to float here.
        m_SoundDistance.MaxDistance = static_cast<float>(FloatSafe(payload.GetDouble()));
        m_SoundDistance.ReferenceDistance = static_cast<float>(FloatSafe(payload.GetDouble()));
        m_SoundDistance.RolloffFactor = static_cast<float>(FloatSafe(payload.GetDouble()));
        break;
    default:
        // Unknown ids go to the base reader, which also handles the base's own sections.
        Base::ReadSection(id, payload);
        break;
    }
}

void CScene::WriteSections(kavro::SectionWriter &writer)
{
    using kavro::PayloadWriter;
    Base::WriteSections(writer);
    // Each lambda writes one section's payload, and its field order is what ReadSection reads
    // back.
    writer.Section(SN_SCENE_ACTIVE_CAMERA, [&](PayloadWriter &w) { w.PutInt32(m_iActiveCamera); });
    writer.Section(SN_SCENE_FOG_SETTINGS, [&](PayloadWriter &w) {
        w.PutUInt32(m_Fog.Type);
        w.PutUInt32(m_Fog.Function);
        w.PutColor(FogColor(m_Fog));
        w.PutDouble(m_Fog.Start);
        w.PutDouble(m_Fog.End);
        w.PutDouble(m_Fog.Density);
    });
    writer.Section(SN_SCENE_SOUND_DISTANCE_SETTINGS, [&](PayloadWriter &w) {
        w.PutUInt32(static_cast<uint32_t>(m_SoundDistance.DistanceModel));
        w.PutDouble(m_SoundDistance.MaxDistance);
        w.PutDouble(m_SoundDistance.ReferenceDistance);
        w.PutDouble(m_SoundDistance.RolloffFactor);
    });
}

// ---- Scene file ---------------------------------------------------------------------------------------

STDMETHODIMP CScene::SaveScene(IStdStream *stream, LONG *outSize)
{
    if (!stream)
        return E_POINTER;
    LONG before = 0, after = 0;
    stream->GetPosition(&before);
    // Layout: the header tag, a length-prefixed block with the scene's own sections, a
    // length-prefixed block holding the root model (nothing inside without a root), then one
    // TC_CAMERA record per camera in list order.
    kavro::WriteFileHeader(stream, "SCENE64");
    kavro::WriteLengthPrefixed(stream, [&](IStdStream *block) { WriteToStream(block, NULL); });
    kavro::WriteLengthPrefixed(stream, [&](IStdStream *block) {
        if (m_pRootModel)
            m_pRootModel->SaveModel(block, NULL);
    });
    for (ICamera *camera : m_Cameras)
        kavro::WriteRecord(stream, TC_CAMERA, [&](IStdStream *block) { camera->WriteToStream(block, NULL); });
    // outSize is measured from the stream positions before and after; the HRESULT is S_OK whenever
    // stream is non-null.
    stream->GetPosition(&after);
    if (outSize)
        *outSize = after - before;
    return S_OK;
}

STDMETHODIMP CScene::LoadScene(IStdStream *stream, LONG size, IStrings *messages)
{
    if (!stream)
        return E_POINTER;
    // Clear runs first, so cameras read from the stream replace the existing ones instead of
    // joining them.
    Clear();
    kavro::FileBodyReader body(stream, size, messages, "Scene file", *this);
    LONG length = 0;
    // If the header or the first block cannot be read, nothing more is read but Finish still runs.
    // A missing root block still lets the camera records be read.
    if (body.SkipHeader() && body.BeginBlock(length)) {
        // The scene's own sections are read within the first block's length.
        ReadFromStream(stream, length, messages);
        body.EndItem();
        if (body.BeginBlock(length)) {
            if (m_pRootModel)
                m_pRootModel->LoadModel(stream, length, messages);
            body.EndItem();
        }
        TYPECODE typeCode = 0;
        while (body.NextRecord(typeCode, length)) {
            // Records of other kinds are skipped by their length.
            ICamera *camera = nullptr;
            // Each camera record adds a new camera; if AddCamera fails, the record is still closed
            // by EndItem.
            if (typeCode == TC_CAMERA && SUCCEEDED(AddCamera(&camera))) {
                camera->ReadFromStream(stream, length, messages);
                // The scene keeps its own reference from AddCamera; the one handed back here is
                // released after reading.
                camera->Release();
            }
            body.EndItem();
        }
    }
    body.Finish();
    // Answers S_OK once stream is non-null; reading problems do not show in the HRESULT.
    return S_OK;
}

HRESULT CScene::SaveForCopy(IStdStream *stream)
{
    // Copying goes through the full scene file format, with no messages collected.
    return SaveScene(stream, NULL);
}

HRESULT CScene::LoadForCopy(IStdStream *stream, LONG size)
{
    return LoadScene(stream, size, NULL);
}

// ---- Memory ---------------------------------------------------------------------------------------------

void CScene::CompactArrays()
{
    Base::CompactArrays();
    m_Cameras.Compact();
    m_FogLayerDepths.Compact();
}

uint32_t CScene::GetArraysMemorySize()
{
    // Counts only the arrays' own allocations; the root and the cameras they point to are counted
    // by GetContainedMemorySize.
    return Base::GetArraysMemorySize() + m_Cameras.GetAllocatedBytes() + m_FogLayerDepths.GetAllocatedBytes();
}

uint32_t CScene::GetContainedMemorySize()
{
    // Without a factory nothing can be measured, so the contained size is 0.
    if (!m_pFactory)
        return 0;
    // The factory sizes each object by its core: the root once, then each camera once.
    uint32_t size = m_pRootModel ? m_pFactory->MemorySizeOf(kavro::CoreOf(m_pRootModel)) : 0;
    for (ICamera *camera : m_Cameras)
        size += m_pFactory->MemorySizeOf(kavro::CoreOf(camera));
    return size;
}
