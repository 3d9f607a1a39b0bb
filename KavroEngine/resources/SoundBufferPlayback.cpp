// The per-frame sound scheduling: each sound buffer turns its cached properties and its model's
// time into one play request for the audio server; PlayKavroEngineObject walks the models that
// hold sound buffers. The engine only calls the server interface it is handed.
#define KAVROENGINE_BUILD
#include "SoundBuffer.h"

#include "Factory.h"
#include "LinkController.h"
#include "Model.h"
#include "Scene.h"

using namespace kavro;

namespace {

constexpr double kStopTime = -32768.0;

// The model time t passed through the wrap of the model's controller in effect, when clamp is set
// and that index names a controller.
double WrapModelTime(CModel *model, double t, bool clamp)
{
    if (!clamp)
        return t;
    if (CLinkController *controller = model->ControllerAt(static_cast<uint32_t>(model->FrameController())))
        return controller->WrapTime(t);
    return t;
}

int32_t ActiveControllerOf(CModel *model)
{
    int active = -1;
    model->GetActiveController(&active);
    return active;
}

} // namespace

double CKavroEngineSoundBuffer::WrappedTime(bool clamp) const
{
    CModel *parent = ModelOfObject(GetParentCore());
    return parent ? WrapModelTime(parent, parent->CurrentTime(), clamp) : 0.0;
}

void CKavroEngineSoundBuffer::FillPosition(SOUNDPLAYREQUEST &request) const
{
    request.position[0] = request.position[1] = request.position[2] = 0.0f;
    CModel *parent = ModelOfObject(GetParentCore());
    if (!parent || parent->RenderMatrices().GetCount() == 0)
        return;
    const double *modelView = parent->RenderMatrices()[0].ModelView;
    for (int i = 0; i < 3; ++i)
        request.position[i] = static_cast<float>(modelView[12 + i]);
}

// A buffer whose SOURCE is linked starts the buffer it currently names, as a one-shot sound at the
// present model time.
HRESULT CKavroEngineSoundBuffer::StartTarget(IKavroEngineSoundServer *server, CKavroEngineSoundBuffer *target)
{
    ObjectCore *parent = GetParentCore();
    if (m_iPlayExclusively) {
        CKavroEngineSoundBuffer *previous = Find(parent, m_iLastSourceIndex);
        if (previous && previous->m_Source.OwnValue() >= 0)
            previous = Find(previous->GetParentCore(), previous->m_Source.OwnValue());
        if (previous) {
            BOOL playing = TRUE;    // a failed query counts as playing
            if (FAILED(server->IsPlaying(previous, &playing)) || playing)
                return S_OK;
        }
    }

    const double play = target->m_Play.OwnValue();
    const bool dormantOneShot = play > kStopTime && play < 0.0 && target->m_Play.Link() < 0 &&
                                target->m_Loop.OwnValue() == 0 && target->m_Loop.Link() < 0;
    if (!dormantOneShot)
        return E_ABORT;

    double t = 0.0;
    if (CModel *model = ModelOfObject(parent))
        t = WrapModelTime(model, model->CurrentTime(), target->m_iClampTime != 0);
    target->m_Play.AssignValue(t);
    target->m_dCachedPlay = t;
    target->UpdatePlayback(server);
    target->m_Play.AssignValue(play);
    target->m_dCachedPlay = play;

    m_iLastSourceIndex = m_iCachedSource;
    return S_OK;
}

STDMETHODIMP CKavroEngineSoundBuffer::UpdatePlayback(IKavroEngineSoundServer *server)
{
    if (!server)
        return E_POINTER;
    CKavroEngineFactory *factory = GetFactoryObject();
    if (m_bChanged || m_bHasLinked || !factory || factory->StoredSetting(SETTING_CACHEDRAWDATA) == 0)
        UpdateDrawData();

    ObjectCore *parent = GetParentCore();
    if (m_iCachedSource >= 0) {
        if (!parent)
            return E_ABORT;
        CKavroEngineSoundBuffer *target = Find(parent, m_iCachedSource);
        if (!target || target->m_Source.Link() >= 0)
            return E_ABORT;
        // A fixed SOURCE plays here with the target's samples (the data accessors forward).
        if (m_Source.Link() >= 0)
            return StartTarget(server, target);
    }

    if (m_dDuration == 0.0) {
        double duration = 0.0;
        GetDuration(&duration);
        m_dDuration = duration;
        if (m_dDuration == 0.0)
            return E_ABORT;
    }

    const double b = WrappedTime(m_iClampTime != 0);
    SOUNDPLAYREQUEST request = {};
    if (m_dCachedPlay <= kStopTime) {
        request.flags = SOUNDPLAY_STOP;
    } else {
        // Time gone back below the last start asks for the sound from its beginning, but only
        // with a start: a looping sound between two starts plays on.
        if (m_dCachedPlay >= 0.0 && m_dCachedPitch > 0.0 && m_dCachedPlay <= b &&
            b < m_dCachedPlay + (m_dDuration / m_dCachedPitch) * 0.5) {
            request.flags = SOUNDPLAY_START | (b < m_dLastStartTime ? static_cast<uint32_t>(SOUNDPLAY_RESTART) : 0u);
            m_dLastStartTime = b;
        }
        if (m_iCachedLoop)
            request.flags |= SOUNDPLAY_LOOP;
        FillPosition(request);
        request.gain = static_cast<float>(m_dCachedGain);
        request.pitch = static_cast<float>(m_dCachedPitch);
    }

    CModel *model = ModelOfObject(parent);
    // The buffers of a model whose active controller changed since it was drawn wait for the
    // drawing with the new controller; stopping never waits.
    if (!model || ActiveControllerOf(model) == model->FrameController() || request.flags == SOUNDPLAY_STOP)
        server->Play(this, &request);
    return S_OK;
}

namespace {

// Plays the model's buffers and those of marked child models; 1 while the model or something
// below it holds sound buffers.
int32_t PlayModelSoundBuffers(IKavroEngineSoundServer *server, CModel *model)
{
    std_vector<ObjectCore *, 2> &buffers = model->List(ModelList::SoundBuffers);
    for (uint32_t i = 0; i < buffers.GetCount(); ++i)
        if (CKavroEngineSoundBuffer *buffer = CKavroEngineSoundBuffer::Of(buffers[i]))
            buffer->UpdatePlayback(server);
    if (model->SoundSubtree()) {
        int32_t below = 0;
        model->SetSoundSubtree(0);
        for (ObjectCore *child : model->List(ModelList::Children))
            if (CModel *childModel = child->GetTypeCodeValue() == TC_MODEL ? ModelOfObject(child) : nullptr)
                below |= PlayModelSoundBuffers(server, childModel);
        model->SetSoundSubtree(below);
    }
    return model->SoundSubtree() || buffers.GetCount() ? 1 : 0;
}

CScene *SceneOfInterface(IUnknown *object)
{
    ObjectCore *core = CoreOf(object);
    return core && core->GetTypeCodeValue() == TC_SCENE ? dynamic_cast<CScene *>(core) : nullptr;
}

} // namespace

extern "C" {

HRESULT WINAPI PlayKavroEngineObject(IKavroEngineSoundServer *server, IKavroEngineObject *object, double rolloff)
{
    if (!object)
        return E_POINTER;
    if (!server)
        return S_OK;
    ObjectCore *core = CoreOf(object);
    if (!core)
        return S_OK;
    if (CModel *model = core->GetTypeCodeValue() == TC_MODEL ? ModelOfObject(core) : nullptr) {
        if (rolloff >= 0.0) {
            float value = static_cast<float>(rolloff);
            server->SetParameter(SOUNDSERVER_PARAM_ROLLOFF_FACTOR, &value);
        }
        PlayModelSoundBuffers(server, model);
    } else if (CScene *scene = SceneOfInterface(object)) {
        const SoundDistanceSettings &settings = scene->SoundDistance();
        server->SetParameter(SOUNDSERVER_PARAM_DISTANCE_MODEL, &settings.DistanceModel);
        server->SetParameter(SOUNDSERVER_PARAM_MAX_DISTANCE, &settings.MaxDistance);
        server->SetParameter(SOUNDSERVER_PARAM_REFERENCE_DISTANCE, &settings.ReferenceDistance);
        server->SetParameter(SOUNDSERVER_PARAM_ROLLOFF_FACTOR, &settings.RolloffFactor);
        if (CModel *root = ModelOfInterface(scene->RootModel()))
            PlayModelSoundBuffers(server, root);
    }
    return S_OK;
}

HRESULT WINAPI GetDistanceSettings(IScene *scene, SoundDistanceSettings *out)
{
    if (!scene || !out)
        return E_POINTER;
    CScene *own = SceneOfInterface(scene);
    if (!own)
        return E_INVALIDARG;
    *out = own->SoundDistance();
    return S_OK;
}

HRESULT WINAPI SetDistanceSettings(IScene *scene, const SoundDistanceSettings *settings)
{
    if (!scene || !settings)
        return E_POINTER;
    CScene *own = SceneOfInterface(scene);
    if (!own)
        return E_INVALIDARG;
    own->SoundDistance() = *settings;
    return S_OK;
}

} // extern "C"
