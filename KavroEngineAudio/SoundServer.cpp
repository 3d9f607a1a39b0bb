// The sound server: creation, the device list, initialisation and shutdown of the OpenAL device
// and context, the pool of sources, and the parameters.
#include "SoundServer.h"

#include <cmath>
#include <cstring>

namespace {

// The distance models as the server names them and as OpenAL does.
struct DistanceModelEntry
{
    // The value the server's SOUNDSERVER_PARAM_DISTANCE_MODEL parameter uses for this model.
    int32_t server;
    // The OpenAL model that SetParameter installs, which is the clamped variant wherever one
    // exists.
    ALenum set;
    // The unclamped OpenAL variant. GetParameter maps it back to the same server value, so a model
    // set directly through OpenAL still reads back.
    ALenum unclamped;
};

const DistanceModelEntry kDistanceModels[] = {
    {SOUNDSERVER_DISTANCE_NONE, AL_NONE, AL_NONE},
    {SOUNDSERVER_DISTANCE_INVERSE, AL_INVERSE_DISTANCE_CLAMPED, AL_INVERSE_DISTANCE},
    {SOUNDSERVER_DISTANCE_LINEAR, AL_LINEAR_DISTANCE_CLAMPED, AL_LINEAR_DISTANCE},
    {SOUNDSERVER_DISTANCE_EXPONENT, AL_EXPONENT_DISTANCE_CLAMPED, AL_EXPONENT_DISTANCE},
};

// The source attribute of parameters 2 to 4.
ALenum SourceAttribute(int id)
{
    // Parameters outside these three answer AL_NONE. The callers only reach this switch from the
    // three matching cases.
    switch (id) {
    case SOUNDSERVER_PARAM_MAX_DISTANCE: return AL_MAX_DISTANCE;
    case SOUNDSERVER_PARAM_REFERENCE_DISTANCE: return AL_REFERENCE_DISTANCE;
    case SOUNDSERVER_PARAM_ROLLOFF_FACTOR: return AL_ROLLOFF_FACTOR;
    default: return AL_NONE;
    }
}

} // namespace

AnsweringLock &SoundServerLock()
{
    // A function-local static is built on first use, and that construction is thread-safe in
    // C++11, so servers made on different threads share the one lock.
    static AnsweringLock lock;
    return lock;
}

// The lock is taken in the initialiser, before UseContext runs, so the context switch and the
// call's OpenAL work are never interleaved with another server's.
SoundServerCall::SoundServerCall(CKavroEngineSoundServer *server) : m_guard(SoundServerLock())
{
    if (server)
        server->UseContext();
}

bool CKavroEngineSoundServer::UseContext()
{
    // A server that never started, or that has shut down, leaves the current context as it is.
    if (!m_pContext)
        return false;
    // The context is made current only when it differs, which avoids a needless driver call on
    // every method.
    if (alcGetCurrentContext() != m_pContext)
        alcMakeContextCurrent(m_pContext);
    return true;
}

std_vector<CKavroEngineSoundServer *, 2> &LiveSoundServers()
{
    // The constructor appends each new server, so the most recent one is last.
    static std_vector<CKavroEngineSoundServer *, 2> servers;
    return servers;
}

extern "C" HRESULT WINAPI CreateSoundServer(REFIID riid, void **out)
{
    if (!out)
        return E_POINTER;
    // Only the server interface itself is answered; any other IID gets E_NOINTERFACE before an
    // object is made.
    if (!IsEqualGUID(riid, IID_IKavroEngineSoundServer))
        return E_NOINTERFACE;
    CKavroEngineSoundServer *server = new CKavroEngineSoundServer;
    server->QueryInterface(riid, out);
    return S_OK;
}

CKavroEngineSoundServer::CKavroEngineSoundServer()
{
    // The live list is shared with OnSoundBufferRelease, which walks it under the same lock.
    std::lock_guard<AnsweringLock> guard(SoundServerLock());
    LiveSoundServers().Append(this);
}

CKavroEngineSoundServer::~CKavroEngineSoundServer()
{
    // Shutdown must run before the server leaves the live list, so that its context and its
    // deferred buffers are released while the server is still reachable.
    if (IsInitialized())
        Shutdown();
    std::lock_guard<AnsweringLock> guard(SoundServerLock());
    std_vector<CKavroEngineSoundServer *, 2> &servers = LiveSoundServers();
    uint32_t index = servers.IndexOf(this);
    // The server is removed only when IndexOf found it within the count.
    if (index < servers.GetCount())
        servers.RemoveAt(index);
    m_Buffers.Free();
    m_Sources.Free();
    m_Released.Free();
}

// ---- Devices --------------------------------------------------------------------------------------

int CKavroEngineSoundServer::ParseDeviceList()
{
    // Without the enumeration extension there is no list, and the count stays 0; Initialize then
    // answers E_FAIL.
    if (!alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT"))
        return 0;
    const char *name = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    // Every slot is cleared first, so the slots beyond count stay null.
    memset(m_DeviceNames, 0, sizeof(m_DeviceNames));
    if (!name)
        return 0;
    int count = 0;
    do {
        // The specifier is a run of NUL-terminated names ended by an empty one, so each name
        // begins one byte past the previous NUL. The loop stops at the empty name or after 16
        // names.
        m_DeviceNames[count++] = name;
        name += strlen(name) + 1;
    } while (*name && count < kMaxDevices);
    return count;
}

STDMETHODIMP CKavroEngineSoundServer::EnumDevices(IStrings *list)
{
    if (!list)
        return E_POINTER;
    // The list is parsed lazily and only once it yields at least one device; a count of 0 triggers
    // another parse on the next call.
    if (m_iDeviceCount == 0)
        m_iDeviceCount = ParseDeviceList();
    for (int i = 0; i < m_iDeviceCount; ++i)
        list->Add(m_DeviceNames[i], FALSE);
    return S_OK;
}

STDMETHODIMP CKavroEngineSoundServer::Initialize(int device)
{
    if (m_iDeviceCount == 0)
        m_iDeviceCount = ParseDeviceList();
    if (m_iDeviceCount == 0)
        return E_FAIL;
    // device is an index into the parsed names, from 0 to count minus 1.
    if (device < 0 || device >= m_iDeviceCount)
        return E_INVALIDARG;
    return InitializeDevice(m_DeviceNames[device]);
}

HRESULT CKavroEngineSoundServer::InitializeDevice(const char *name)
{
    // A second Initialize closes what the first one opened instead of losing it.
    if (IsInitialized())
        Shutdown();

    // Opening the device waits for the driver, so it happens before the lock is taken. When the
    // named device fails to open, the default device is tried instead.
    ALCdevice *device = alcOpenDevice(name);
    if (!device)
        device = alcOpenDevice(nullptr);
    if (!device)
        return E_FAIL;
    // The lock covers everything from here on, because making the context current affects the
    // whole process.
    SoundServerCall call(nullptr);
    m_pDevice = device;
    m_pContext = alcCreateContext(m_pDevice, nullptr);
    // When this return is taken, m_pDevice is already set with no context. IsInitialized then
    // answers true, and the parameter calls answer E_FAIL for everything but the pitch factor.
    if (!m_pContext)
        return E_FAIL;
    alcMakeContextCurrent(m_pContext);
    if (alcGetError(m_pDevice) != ALC_NO_ERROR)
        return E_FAIL;
    // Errors left pending are cleared so that the alGetError in the source loop reports only
    // alGenSources's own failure.
    alGetError();
    alcGetError(m_pDevice);

    // The first three values are the facing direction (down negative Z) and the last three the up
    // vector (positive Y). The listener stands at the origin and does not move.
    const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alListenerfv(AL_ORIENTATION, orientation);

    // Up to 256 sources are made, and the pool stops at the first failure. A driver with fewer
    // sources therefore gives a smaller pool, not an error.
    for (int i = 0; i < kMaxSources; ++i) {
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR)
            break;
        m_Sources.Append(source);
        // The largest float, so that attenuation has no practical distance limit. These three
        // values are the defaults that GetParameter reads back from the first source.
        alSourcef(source, AL_MAX_DISTANCE, 3.4028235e38f);
        alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
        alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
    }
    return S_OK;
}

STDMETHODIMP CKavroEngineSoundServer::GetContext(void **out)
{
    if (!out)
        return E_POINTER;
    *out = alcGetCurrentContext();
    return S_OK;
}

STDMETHODIMP CKavroEngineSoundServer::Shutdown()
{
    if (!IsInitialized())
        return E_ABORT;
    // The device is kept here because ReleaseContext nulls m_pDevice.
    ALCdevice *device = m_pDevice;
    ReleaseContext();
    // The device is closed after ReleaseContext's lock has been let go, because closing waits for
    // the driver.
    alcCloseDevice(device);
    return S_OK;
}

void CKavroEngineSoundServer::ReleaseContext()
{
    // The lock is taken without a server: this server's context is made current explicitly further
    // down, after the previous context has been noted.
    SoundServerCall call(nullptr);
    ALCcontext *previous = alcGetCurrentContext();
    // The engine buffers forget their records, so a later Play loads them afresh; the records
    // go too, so that no pointer to a buffer outlives what this server knows of it.
    for (uint32_t i = 0; i < m_Buffers.GetCount(); ++i)
        SetSoundBufferPrivateData(m_Buffers[i]->buffer, SOUNDSERVER_PRIVATE_DATA, 0);
    // The engine buffers' private data was cleared above, so FindRecord answers null for them from
    // now on and a later Play reloads them.
    m_Buffers.Clear();
    // The sounds that still played go with the context; their buffers are deleted with it, and
    // no entry is left to name a buffer of a later context.
    alcMakeContextCurrent(m_pContext);
    // Each deferred entry still attached to a live source is stopped and detached first, because
    // OpenAL does not delete a buffer that a source still holds.
    for (SOUNDSERVERBUFFER &entry : m_Released) {
        if (entry.source != kNoSource && alIsSource(entry.source)) {
            alSourceStop(entry.source);
            alSourcei(entry.source, AL_BUFFER, 0);
        }
        alDeleteBuffers(1, &entry.alBuffer);
    }
    m_Released.Free();
    // The source names belonged to the context about to be destroyed, so they are forgotten and
    // the pool is empty until the next Initialize.
    m_Sources.SetSize(0);
    // Another server's context that was current stays current.
    alcMakeContextCurrent(previous != m_pContext ? previous : nullptr);
    alcDestroyContext(m_pContext);
    m_pContext = nullptr;
    m_pDevice = nullptr;
}

// ---- Parameters -----------------------------------------------------------------------------------

STDMETHODIMP CKavroEngineSoundServer::GetParameter(int id, void *value)
{
    if (!value)
        return E_POINTER;
    SoundServerCall call(this);
    if (!IsInitialized())
        return E_ABORT;
    // A device opened without a context (a failed start) has no listener or sources of its own.
    if (!m_pContext && id != SOUNDSERVER_PARAM_PITCH_FACTOR)
        return E_FAIL;
    switch (id) {
    case SOUNDSERVER_PARAM_LISTENER_GAIN:
        alGetListenerf(AL_GAIN, static_cast<float *>(value));
        break;
    case SOUNDSERVER_PARAM_DISTANCE_MODEL: {
        // Both the clamped and the unclamped OpenAL value map to one server value; for example,
        // AL_INVERSE_DISTANCE reads as SOUNDSERVER_DISTANCE_INVERSE. A model found in no entry
        // leaves value untouched.
        const ALenum model = alGetInteger(AL_DISTANCE_MODEL);
        for (const DistanceModelEntry &entry : kDistanceModels)
            if (model == entry.set || model == entry.unclamped) {
                *static_cast<int32_t *>(value) = entry.server;
                break;
            }
        break;
    }
    case SOUNDSERVER_PARAM_MAX_DISTANCE:
    case SOUNDSERVER_PARAM_REFERENCE_DISTANCE:
    case SOUNDSERVER_PARAM_ROLLOFF_FACTOR:
        // These three values live on sources, not on the listener. The first source stands for all
        // of them, because SetParameter writes every source alike.
        if (m_Sources.GetCount() == 0)
            return E_FAIL;
        alGetSourcef(m_Sources[0], SourceAttribute(id), static_cast<float *>(value));
        break;
    case SOUNDSERVER_PARAM_PITCH_FACTOR:
        *static_cast<float *>(value) = m_fPitchFactor;
        break;
    default:
        break;
    }
    return S_OK;
}

STDMETHODIMP CKavroEngineSoundServer::SetParameter(int id, const void *value)
{
    if (!value)
        return E_POINTER;
    SoundServerCall call(this);
    if (!IsInitialized())
        return E_ABORT;
    // A device opened without a context (a failed start) has no listener or sources of its own.
    if (!m_pContext && id != SOUNDSERVER_PARAM_PITCH_FACTOR)
        return E_FAIL;
    switch (id) {
    case SOUNDSERVER_PARAM_LISTENER_GAIN:
        alListenerf(AL_GAIN, *static_cast<const float *>(value));
        break;
    case SOUNDSERVER_PARAM_DISTANCE_MODEL: {
        const int32_t model = *static_cast<const int32_t *>(value);
        // model indexes kDistanceModels directly, so only 0 to 3 reach OpenAL. Any other value is
        // ignored, and S_OK is still answered.
        if (model >= 0 && model <= 3)
            alDistanceModel(kDistanceModels[model].set);
        break;
    }
    case SOUNDSERVER_PARAM_MAX_DISTANCE:
    case SOUNDSERVER_PARAM_REFERENCE_DISTANCE:
    case SOUNDSERVER_PARAM_ROLLOFF_FACTOR: {
        if (m_Sources.GetCount() == 0)
            return E_FAIL;
        const ALenum attribute = SourceAttribute(id);
        const float wanted = *static_cast<const float *>(value);
        float current = 0.0f;
        alGetSourcef(m_Sources[0], attribute, &current);
        // The comparison skips rewriting the whole pool (up to 256 sources) when the value has not
        // changed.
        if (current == wanted)     // NaN on either side counts as a change
            break;
        for (ALuint source : m_Sources)
            alSourcef(source, attribute, wanted);
        break;
    }
    case SOUNDSERVER_PARAM_PITCH_FACTOR:
        // The factor is only stored here; Play multiplies it into each request's pitch.
        m_fPitchFactor = *static_cast<const float *>(value);
        break;
    default:
        break;
    }
    return S_OK;
}
