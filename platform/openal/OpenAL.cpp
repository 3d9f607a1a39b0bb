// The AL and ALC entry points: devices, contexts, listener, sources, buffers, their parameters,
// queries and errors. Handles and names are checked against the library's own tables, so a stale
// or foreign handle is an error code, never a crash.
#include "ALInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

using namespace kal;

namespace {

// Implements the AL and ALC calls over registries of devices and contexts that every entry point
// reaches under the single lock returned by Lock(). A handle is a pointer that is searched for in
// those registries before it is used. A device owns its contexts and its buffers, so all contexts
// of one device see the same buffers. Each context owns its sources, listener, global settings and
// its own first-error slot. Sources refer to buffers by name, and each attachment counts one user
// on the buffer, which blocks deleting or refilling it until the source lets go. Mixing happens in
// MixDevice, either on the waveOut output started by StartOutput or on demand for a render-only
// device.
constexpr const char *kDefaultDevice = "Kavro Software";

// Every open device, searched by ValidDevice; a device is added only after its output has started
// and removed before it is freed.
std::vector<Device *> g_Devices;
// Every live context across all devices, searched by ValidContext.
std::vector<Context *> g_Contexts;
// The one process-wide current context that all AL calls act on; null means the calls that go
// through WithContext do nothing.
Context *g_pCurrent = nullptr;
// ALC error slot for calls made with a null or unknown device handle; alcGetError(nullptr) reads
// and clears it.
ALCenum g_NoDeviceError = ALC_NO_ERROR;
// Shared counter for both source and buffer names, so the two kinds draw from one sequence
// starting at 1 and name 0 is never generated.
ALuint g_NextName = 1;
// Every device list handed out, kept for the library's life: callers keep pointers into it.
std::deque<std::string> g_DeviceLists;

// Rejects NaN and both infinities, so no setter in this file stores them.
bool Finite(float v) { return std::isfinite(v); }

// Compares the pointer against the registry and dereferences nothing, so a freed or foreign handle
// simply yields null.
Device *ValidDevice(ALCdevice *handle)
{
    Device *device = reinterpret_cast<Device *>(handle);
    return std::find(g_Devices.begin(), g_Devices.end(), device) != g_Devices.end() ? device : nullptr;
}

Context *ValidContext(ALCcontext *handle)
{
    Context *context = reinterpret_cast<Context *>(handle);
    return std::find(g_Contexts.begin(), g_Contexts.end(), context) != g_Contexts.end() ? context : nullptr;
}

// Unlike SetError this overwrites any earlier error; an unknown handle sends the error to the
// shared no-device slot.
void SetDeviceError(ALCdevice *handle, ALCenum error)
{
    if (Device *device = ValidDevice(handle))
        device->error = error;
    else
        g_NoDeviceError = error;
}

// Keeps only the first error until alGetError clears it, and ignores a null context.
void SetError(Context *context, ALenum error)
{
    if (context && context->error == AL_NO_ERROR)
        context->error = error;
}

// The output devices: the default (the wave mapper), then every waveOut device by its name. A
// list once handed out stays valid; a changed list is a new one.
const std::string &DeviceList()
{
    // Builds a NUL-separated list that ends in an extra NUL: the default name first, then each
    // device name, each followed by one NUL.
    std::string list(kDefaultDevice);
    list.push_back('\0');
    const UINT count = waveOutGetNumDevs();
    for (UINT id = 0; id < count; ++id) {
        WAVEOUTCAPSA caps = {};
        // A device whose caps can't be read or whose name is empty is left out rather than listed
        // blank.
        if (waveOutGetDevCapsA(id, &caps, sizeof(caps)) != MMSYSERR_NOERROR || !caps.szPname[0])
            continue;
        list.append(caps.szPname);
        list.push_back('\0');
    }
    // The second NUL after the last name marks the end of the list for callers walking it.
    list.push_back('\0');
    // A deque never moves existing elements on push_back, so earlier c_str() pointers stay valid;
    // an unchanged list reuses the last entry instead of growing the deque.
    if (g_DeviceLists.empty() || g_DeviceLists.back() != list)
        g_DeviceLists.push_back(list);
    return g_DeviceLists.back();
}

// The waveOut device of a listed name; false for a name not in the list.
bool WaveDeviceOfName(const char *name, UINT &id)
{
    // Null, empty and the default name all map to the wave mapper, which matches the list's first
    // entry.
    if (!name || !name[0] || strcmp(name, kDefaultDevice) == 0) {
        id = WAVE_MAPPER;
        return true;
    }
    const UINT count = waveOutGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
        WAVEOUTCAPSA caps = {};
        // When two devices report the same name, the lower id wins, since the scan stops at the
        // first match.
        if (waveOutGetDevCapsA(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR && strcmp(caps.szPname, name) == 0) {
            id = i;
            return true;
        }
    }
    return false;
}

// Detaches the sources of a context from their buffers and frees the context.
void DeleteContext(Context *context)
{
    // Buffers belong to the device and outlive the context, so every buffer attached by this
    // context's sources has its user count dropped first. Callers hold the lock.
    Device *device = context->device;
    for (auto &entry : context->sources)
        if (entry.second.buffer)
            device->buffers[entry.second.buffer].users--;
    device->contexts.erase(std::find(device->contexts.begin(), device->contexts.end(), context));
    g_Contexts.erase(std::find(g_Contexts.begin(), g_Contexts.end(), context));
    // The current context is cleared rather than left dangling, so later AL calls find no context
    // instead of a freed one.
    if (g_pCurrent == context)
        g_pCurrent = nullptr;
    delete context;
}

// Records AL_INVALID_NAME on the context for an unknown source name, so callers need only check
// for null.
Source *FindSource(Context *context, ALuint name)
{
    auto it = context->sources.find(name);
    if (it == context->sources.end()) {
        SetError(context, AL_INVALID_NAME);
        return nullptr;
    }
    return &it->second;
}

// Name 0 is refused here with AL_INVALID_NAME even though alIsBuffer(0) answers true, so data and
// queries on buffer 0 fail.
Buffer *FindBuffer(Context *context, ALuint name)
{
    auto it = context->device->buffers.find(name);
    if (name == 0 || it == context->device->buffers.end()) {
        SetError(context, AL_INVALID_NAME);
        return nullptr;
    }
    return &it->second;
}

// Runs body(context) under the lock with the current context; without one nothing happens.
template <class Body>
void WithContext(Body body)
{
    // Without a current context there is no place to record an AL error, so the body is skipped
    // silently.
    std::lock_guard<AnsweringLock> guard(Lock());
    if (g_pCurrent)
        body(g_pCurrent);
}

template <class Body>
void WithSource(ALuint name, Body body)
{
    WithContext([&](Context *context) {
        if (Source *source = FindSource(context, name))
            body(context, *source);
    });
}

// Resolves the attached buffer before anything else, to decide whether a restarted source has
// anything to play.
void Play(Context *context, Source &source)
{
    auto it = context->device->buffers.find(source.buffer);
    // A paused source resumes at its cursor; any other state restarts from frame 0.
    if (source.state == AL_PAUSED) {
        source.state = AL_PLAYING;
        return;
    }
    source.cursor = 0.0;
    // A source with no buffer, or with an empty one, goes straight to AL_STOPPED; for example, a
    // buffer filled with size 0 has 0 frames and never plays.
    source.state = it != context->device->buffers.end() && it->second.frames ? AL_PLAYING : AL_STOPPED;
}

// A source still in AL_INITIAL stays there; any other state becomes stopped with its cursor back
// at 0.
void Stop(Context *, Source &source)
{
    if (source.state != AL_INITIAL) {
        source.state = AL_STOPPED;
        source.cursor = 0.0;
    }
}

// Only a playing source pauses; pausing a stopped or initial source changes nothing and is not an
// error.
void Pause(Context *, Source &source)
{
    if (source.state == AL_PLAYING)
        source.state = AL_PAUSED;
}

// Always returns to AL_INITIAL at cursor 0, whatever the previous state.
void Rewind(Context *, Source &source)
{
    source.state = AL_INITIAL;
    source.cursor = 0.0;
}

// Applies one state change to n sources: all names must exist, else nothing changes.
template <class Change>
void ChangeSources(ALsizei n, const ALuint *names, Change change)
{
    WithContext([&](Context *context) {
        // A negative count or a missing array with a positive count is rejected before any name is
        // looked at.
        if (n < 0 || (n > 0 && !names)) {
            SetError(context, AL_INVALID_VALUE);
            return;
        }
        // Every name is checked before any source changes, so one bad name leaves the whole batch
        // untouched.
        for (ALsizei i = 0; i < n; ++i)
            if (!context->sources.count(names[i])) {
                SetError(context, AL_INVALID_NAME);
                return;
            }
        // A name listed twice gets the change twice; for Play that restarts the source a second
        // time from cursor 0.
        for (ALsizei i = 0; i < n; ++i)
            change(context, context->sources[names[i]]);
    });
}

// Returns the first of the three floats behind a vector property, or null for any other enum,
// which callers turn into AL_INVALID_ENUM.
float *SourceVector(Source &source, ALenum which)
{
    switch (which) {
    case AL_POSITION: return source.position;
    case AL_VELOCITY: return source.velocity;
    case AL_DIRECTION: return source.direction;
    default: return nullptr;
    }
}

// Maps each float property to its field, so setters and getters of every type share one lookup.
float *SourceScalar(Source &source, ALenum which)
{
    switch (which) {
    case AL_GAIN: return &source.gain;
    case AL_PITCH: return &source.pitch;
    case AL_MIN_GAIN: return &source.minGain;
    case AL_MAX_GAIN: return &source.maxGain;
    case AL_REFERENCE_DISTANCE: return &source.referenceDistance;
    case AL_ROLLOFF_FACTOR: return &source.rolloffFactor;
    case AL_MAX_DISTANCE: return &source.maxDistance;
    case AL_CONE_INNER_ANGLE: return &source.coneInner;
    case AL_CONE_OUTER_ANGLE: return &source.coneOuter;
    case AL_CONE_OUTER_GAIN: return &source.coneOuterGain;
    default: return nullptr;
    }
}

void SetSourceFloat(Context *context, Source &source, ALenum which, float value)
{
    float *field = SourceScalar(source, which);
    if (!field) {
        SetError(context, AL_INVALID_ENUM);
        return;
    }
    // Each value must be finite and non-negative, and pitch strictly positive. Gains limited to 1
    // and cone angles to 360 add upper bounds. For example, pitch 0 fails, gain 0 passes, min gain
    // 1.5 fails and cone inner angle 400 fails.
    const bool valid = Finite(value) && (which == AL_PITCH ? value > 0.0f : value >= 0.0f) &&
                       !((which == AL_MIN_GAIN || which == AL_MAX_GAIN || which == AL_CONE_OUTER_GAIN) &&
                         value > 1.0f) &&
                       !((which == AL_CONE_INNER_ANGLE || which == AL_CONE_OUTER_ANGLE) && value > 360.0f);
    if (!valid) {
        SetError(context, AL_INVALID_VALUE);
        return;
    }
    *field = value;
}

void SetSourceVector(Context *context, Source &source, ALenum which, float x, float y, float z)
{
    float *field = SourceVector(source, which);
    if (!field) {
        SetError(context, AL_INVALID_ENUM);
        return;
    }
    if (!Finite(x) || !Finite(y) || !Finite(z)) {
        SetError(context, AL_INVALID_VALUE);
        return;
    }
    field[0] = x;
    field[1] = y;
    field[2] = z;
}

// Handles the integer-only properties itself and sends the remaining scalar properties through the
// float setter.
void SetSourceInt(Context *context, Source &source, ALenum which, ALint value)
{
    switch (which) {
    case AL_LOOPING:
    case AL_SOURCE_RELATIVE:
        if (value != AL_FALSE && value != AL_TRUE) {
            SetError(context, AL_INVALID_VALUE);
            return;
        }
        (which == AL_LOOPING ? source.looping : source.relative) = value == AL_TRUE;
        return;
    case AL_BUFFER: {
        // The buffer can change only while the source is initial or stopped, because the mixer
        // reads it during playback.
        if (source.state == AL_PLAYING || source.state == AL_PAUSED) {
            SetError(context, AL_INVALID_OPERATION);
            return;
        }
        // A negative value becomes a large unsigned name that isn't found, so it fails with
        // AL_INVALID_VALUE; 0 detaches without a lookup.
        const ALuint name = static_cast<ALuint>(value);
        std::map<ALuint, Buffer> &buffers = context->device->buffers;
        if (name != 0 && !buffers.count(name)) {
            SetError(context, AL_INVALID_VALUE);
            return;
        }
        // The old count drops before the new one rises, so reattaching the same buffer leaves its
        // count unchanged.
        if (source.buffer)
            buffers[source.buffer].users--;
        source.buffer = name;
        if (name)
            buffers[name].users++;
        // The cursor goes back to 0 so it never points past the end of the new buffer.
        source.cursor = 0.0;
        return;
    }
    // The state changes only through play, stop, pause and rewind, so setting it directly is an
    // invalid operation.
    case AL_SOURCE_STATE:
        SetError(context, AL_INVALID_OPERATION);
        return;
    default:
        // An integer set on a float property is converted and checked like a float; for example,
        // alSourcei(s, AL_GAIN, 2) stores 2.0.
        if (SourceScalar(source, which))
            SetSourceFloat(context, source, which, static_cast<float>(value));
        else
            SetError(context, AL_INVALID_ENUM);
    }
}

// Returns false only for an unknown enum, having already recorded AL_INVALID_ENUM, so callers
// leave their output untouched.
bool GetSourceInt(Context *context, Source &source, ALenum which, ALint &out)
{
    switch (which) {
    case AL_LOOPING: out = source.looping ? AL_TRUE : AL_FALSE; return true;
    case AL_SOURCE_RELATIVE: out = source.relative ? AL_TRUE : AL_FALSE; return true;
    case AL_BUFFER: out = static_cast<ALint>(source.buffer); return true;
    case AL_SOURCE_STATE: out = source.state; return true;
    // With a single static buffer the queue holds one buffer when one is attached, and that buffer
    // counts as processed once the source has stopped.
    case AL_BUFFERS_QUEUED: out = source.buffer ? 1 : 0; return true;
    case AL_BUFFERS_PROCESSED: out = source.buffer && source.state == AL_STOPPED ? 1 : 0; return true;
    case AL_SOURCE_TYPE: out = source.buffer ? AL_STATIC : AL_UNDETERMINED; return true;
    // The fractional cursor is truncated; a cursor of 10.75 frames reads as 10.
    case AL_SAMPLE_OFFSET: out = static_cast<ALint>(source.cursor); return true;
    default:
        if (float *field = SourceScalar(source, which)) {
            // Float properties are truncated toward zero, so a gain of 0.75 reads back as 0
            // through the integer getters.
            out = static_cast<ALint>(*field);
            return true;
        }
        SetError(context, AL_INVALID_ENUM);
        return false;
    }
}

// Offsets are computed from the frame cursor; every other float property is read straight from its
// field.
bool GetSourceFloat(Context *context, Source &source, ALenum which, float &out)
{
    if (float *field = SourceScalar(source, which)) {
        out = *field;
        return true;
    }
    if (which == AL_SEC_OFFSET || which == AL_SAMPLE_OFFSET) {
        auto it = context->device->buffers.find(source.buffer);
        // Seconds are the cursor divided by the buffer's rate: a cursor of 22050 in a 44100 Hz
        // buffer gives 0.5. Without a buffer, or at rate 0, the rate is 1, so seconds equal
        // frames.
        const double rate = it != context->device->buffers.end() && it->second.frequency ? it->second.frequency : 1;
        out = static_cast<float>(which == AL_SEC_OFFSET ? source.cursor / rate : source.cursor);
        return true;
    }
    SetError(context, AL_INVALID_ENUM);
    return false;
}

float *ListenerVector(Context *context, ALenum which)
{
    switch (which) {
    case AL_POSITION: return context->listenerPosition;
    case AL_VELOCITY: return context->listenerVelocity;
    case AL_ORIENTATION: return context->listenerOrientation;
    default: return nullptr;
    }
}

// The checks run in order: a null array, then any non-finite value among the count read, then the
// gain range, then the vector enum and length, and the first failure returns with nothing stored.
void SetListenerValues(Context *context, ALenum which, const float *values, int count)
{
    if (!values) {
        SetError(context, AL_INVALID_VALUE);
        return;
    }
    for (int i = 0; i < count; ++i)
        if (!Finite(values[i])) {
            SetError(context, AL_INVALID_VALUE);
            return;
        }
    // Gain must be non-negative; unlike source gains it has no upper limit here.
    if (which == AL_GAIN && count >= 1) {
        if (values[0] < 0.0f)
            SetError(context, AL_INVALID_VALUE);
        else
            context->listenerGain = values[0];
        return;
    }
    float *field = ListenerVector(context, which);
    // Orientation holds the at and up vectors, six floats in all; position and velocity hold
    // three.
    const int needed = which == AL_ORIENTATION ? 6 : 3;
    if (!field || count < needed) {
        SetError(context, AL_INVALID_ENUM);
        return;
    }
    memcpy(field, values, sizeof(float) * needed);
}

// Relies on the standard header giving the six distance models consecutive values between the two
// bounds checked.
bool IsDistanceModel(ALenum model)
{
    return model == AL_NONE || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_CLAMPED);
}

// Turns 8- or 16-bit mono or stereo PCM into interleaved signed 16-bit samples and fills the
// buffer's format fields. It returns false only for an unknown format, before touching the buffer.
bool ConvertSamples(ALenum format, const ALvoid *data, ALsizei size, Buffer &buffer)
{
    int channels, bits;
    switch (format) {
    case AL_FORMAT_MONO8: channels = 1; bits = 8; break;
    case AL_FORMAT_MONO16: channels = 1; bits = 16; break;
    case AL_FORMAT_STEREO8: channels = 2; bits = 8; break;
    case AL_FORMAT_STEREO16: channels = 2; bits = 16; break;
    default: return false;
    }
    const uint32_t frameBytes = static_cast<uint32_t>(channels * bits / 8);
    const uint32_t frames = static_cast<uint32_t>(size) / frameBytes;   // a partial frame is dropped
    buffer.channels = channels;
    buffer.bits = bits;
    // The byte count kept is the size passed in, so with AL_FORMAT_STEREO16 and size 7 the buffer
    // reports 7 bytes but holds 1 frame.
    buffer.bytes = size;
    buffer.frames = frames;
    buffer.samples.resize(static_cast<size_t>(frames) * channels);
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    for (size_t k = 0; k < buffer.samples.size(); ++k) {
        if (bits == 8) {
            // 8-bit data is unsigned around 128; scaling by 256 maps 0 to -32768, 128 to 0 and 255
            // to 32512.
            buffer.samples[k] = static_cast<int16_t>((bytes[k] - 128) * 256);
        } else {
            int16_t v;
            // A byte copy reads each 16-bit sample without needing the source data to be 2-byte
            // aligned.
            memcpy(&v, bytes + k * 2, 2);
            buffer.samples[k] = v;
        }
    }
    return true;
}

// Maps an AL error code to its text; null for any other value, which lets alGetString fall through
// to its enum error.
const char *ErrorText(ALenum error)
{
    switch (error) {
    case AL_NO_ERROR: return "No Error";
    case AL_INVALID_NAME: return "Invalid Name";
    case AL_INVALID_ENUM: return "Invalid Enum";
    case AL_INVALID_VALUE: return "Invalid Value";
    case AL_INVALID_OPERATION: return "Invalid Operation";
    case AL_OUT_OF_MEMORY: return "Out of Memory";
    default: return nullptr;
    }
}

// One name-to-value pair for the lookup behind alGetEnumValue and alcGetEnumValue.
struct NamedValue
{
    const char *name;
    int value;
};

const NamedValue kEnumNames[] = {
    {"AL_NONE", AL_NONE},
    {"AL_PITCH", AL_PITCH},
    {"AL_POSITION", AL_POSITION},
    {"AL_VELOCITY", AL_VELOCITY},
    {"AL_LOOPING", AL_LOOPING},
    {"AL_BUFFER", AL_BUFFER},
    {"AL_GAIN", AL_GAIN},
    {"AL_ORIENTATION", AL_ORIENTATION},
    {"AL_SOURCE_STATE", AL_SOURCE_STATE},
    {"AL_PLAYING", AL_PLAYING},
    {"AL_PAUSED", AL_PAUSED},
    {"AL_STOPPED", AL_STOPPED},
    {"AL_REFERENCE_DISTANCE", AL_REFERENCE_DISTANCE},
    {"AL_ROLLOFF_FACTOR", AL_ROLLOFF_FACTOR},
    {"AL_MAX_DISTANCE", AL_MAX_DISTANCE},
    {"AL_FORMAT_MONO8", AL_FORMAT_MONO8},
    {"AL_FORMAT_MONO16", AL_FORMAT_MONO16},
    {"AL_FORMAT_STEREO8", AL_FORMAT_STEREO8},
    {"AL_FORMAT_STEREO16", AL_FORMAT_STEREO16},
    {"AL_DISTANCE_MODEL", AL_DISTANCE_MODEL},
    {"AL_INVERSE_DISTANCE_CLAMPED", AL_INVERSE_DISTANCE_CLAMPED},
    {"AL_LINEAR_DISTANCE_CLAMPED", AL_LINEAR_DISTANCE_CLAMPED},
    {"AL_EXPONENT_DISTANCE_CLAMPED", AL_EXPONENT_DISTANCE_CLAMPED},
    {"ALC_DEVICE_SPECIFIER", ALC_DEVICE_SPECIFIER},
    {"ALC_DEFAULT_DEVICE_SPECIFIER", ALC_DEFAULT_DEVICE_SPECIFIER},
};

// Scans the table linearly for an exact, case-sensitive match; a null or unknown name gives 0.
int EnumValue(const char *name)
{
    if (name)
        for (const NamedValue &entry : kEnumNames)
            if (strcmp(entry.name, name) == 0)
                return entry.value;
    return 0;
}

} // namespace

namespace kal {

// The one lock behind every registry and context access, also taken by the output thread as
// alcCloseDevice notes.
AnsweringLock &Lock()
{
    // A function-local static is built on first use and its construction is thread-safe under
    // C++11, so no call can see it unbuilt.
    static AnsweringLock lock;
    return lock;
}

} // namespace kal

extern "C" {

// ---- Devices and contexts ---------------------------------------------------------------------------

ALCdevice *KAVRO_AL_API alcOpenDevice(const ALCchar *name)
{
    // The device is created and its output started outside the lock; it is unreachable by any
    // other call until it is registered below.
    Device *device = new Device;
    device->name = name && name[0] ? name : kDefaultDevice;
    // The render-only name skips waveOut entirely; its samples are produced only when asked for
    // through the render call.
    if (name && strcmp(name, KAVRO_AL_RENDER_DEVICE) == 0) {
        device->renderOnly = true;
    } else {
        UINT waveDevice = WAVE_MAPPER;
        // An unknown name or a failed output start frees the device and reports ALC_INVALID_VALUE
        // on the shared slot, since there is no device to hold the error.
        if (!WaveDeviceOfName(name, waveDevice) || !StartOutput(*device, waveDevice)) {
            delete device;
            std::lock_guard<AnsweringLock> guard(Lock());
            g_NoDeviceError = ALC_INVALID_VALUE;
            return nullptr;
        }
    }
    std::lock_guard<AnsweringLock> guard(Lock());
    // Only now does the handle pass ValidDevice.
    g_Devices.push_back(device);
    return reinterpret_cast<ALCdevice *>(device);
}

// Frees every context of the device, deregisters it, then stops its output and deletes it.
ALCboolean KAVRO_AL_API alcCloseDevice(ALCdevice *handle)
{
    Device *device = nullptr;
    {
        std::lock_guard<AnsweringLock> guard(Lock());
        device = ValidDevice(handle);
        if (!device) {
            g_NoDeviceError = ALC_INVALID_DEVICE;
            return ALC_FALSE;
        }
        // DeleteContext erases from device->contexts, so taking the last one each time empties the
        // list.
        while (!device->contexts.empty())
            DeleteContext(device->contexts.back());
        // Deregistering before the lock is released makes any concurrent call treat the handle as
        // invalid while output is being stopped.
        g_Devices.erase(std::find(g_Devices.begin(), g_Devices.end(), device));
    }
    StopOutput(*device);   // without the lock: the output thread takes it
    delete device;
    return ALC_TRUE;
}

// The attribute list is ignored; every context starts with the Context defaults.
ALCcontext *KAVRO_AL_API alcCreateContext(ALCdevice *handle, const ALCint *)
{
    std::lock_guard<AnsweringLock> guard(Lock());
    Device *device = ValidDevice(handle);
    if (!device) {
        g_NoDeviceError = ALC_INVALID_DEVICE;
        return nullptr;
    }
    Context *context = new Context;
    context->device = device;
    device->contexts.push_back(context);
    g_Contexts.push_back(context);
    return reinterpret_cast<ALCcontext *>(context);
}

ALCboolean KAVRO_AL_API alcMakeContextCurrent(ALCcontext *handle)
{
    std::lock_guard<AnsweringLock> guard(Lock());
    // A null handle clears the current context and counts as success.
    if (!handle) {
        g_pCurrent = nullptr;
        return ALC_TRUE;
    }
    Context *context = ValidContext(handle);
    if (!context) {
        g_NoDeviceError = ALC_INVALID_CONTEXT;
        return ALC_FALSE;
    }
    g_pCurrent = context;
    return ALC_TRUE;
}

// Only validates the handle; mixing does not depend on it.
void KAVRO_AL_API alcProcessContext(ALCcontext *handle)
{
    std::lock_guard<AnsweringLock> guard(Lock());
    if (!ValidContext(handle))
        g_NoDeviceError = ALC_INVALID_CONTEXT;
}

// Suspending behaves like processing: it only validates the handle.
void KAVRO_AL_API alcSuspendContext(ALCcontext *handle) { alcProcessContext(handle); }

// An unknown or already destroyed handle sets ALC_INVALID_CONTEXT on the shared slot and frees
// nothing.
void KAVRO_AL_API alcDestroyContext(ALCcontext *handle)
{
    std::lock_guard<AnsweringLock> guard(Lock());
    Context *context = ValidContext(handle);
    if (!context) {
        g_NoDeviceError = ALC_INVALID_CONTEXT;
        return;
    }
    DeleteContext(context);
}

ALCcontext *KAVRO_AL_API alcGetCurrentContext(void)
{
    std::lock_guard<AnsweringLock> guard(Lock());
    return reinterpret_cast<ALCcontext *>(g_pCurrent);
}

ALCdevice *KAVRO_AL_API alcGetContextsDevice(ALCcontext *handle)
{
    std::lock_guard<AnsweringLock> guard(Lock());
    Context *context = ValidContext(handle);
    if (!context) {
        g_NoDeviceError = ALC_INVALID_CONTEXT;
        return nullptr;
    }
    return reinterpret_cast<ALCdevice *>(context->device);
}

// A valid device's slot or, for null, the shared slot is read and then cleared; an unknown
// non-null handle returns ALC_INVALID_DEVICE without clearing anything.
ALCenum KAVRO_AL_API alcGetError(ALCdevice *handle)
{
    std::lock_guard<AnsweringLock> guard(Lock());
    ALCenum *slot = &g_NoDeviceError;
    if (Device *device = ValidDevice(handle))
        slot = &device->error;
    else if (handle)
        return ALC_INVALID_DEVICE;
    ALCenum error = *slot;
    *slot = ALC_NO_ERROR;
    return error;
}

// The one extension is matched without regard to case.
ALCboolean KAVRO_AL_API alcIsExtensionPresent(ALCdevice *, const ALCchar *name)
{
    return name && _stricmp(name, "ALC_ENUMERATION_EXT") == 0 ? ALC_TRUE : ALC_FALSE;
}

// Only the exact name of the render call resolves; every other name gives null.
void *KAVRO_AL_API alcGetProcAddress(ALCdevice *, const ALCchar *name)
{
    if (name && strcmp(name, "alcRenderSamplesKAVRO") == 0)
        return reinterpret_cast<void *>(&alcRenderSamplesKAVRO);
    return nullptr;
}

ALCenum KAVRO_AL_API alcGetEnumValue(ALCdevice *, const ALCchar *name) { return EnumValue(name); }

// Error texts and fixed strings are static literals, so the returned pointers stay valid forever.
const ALCchar *KAVRO_AL_API alcGetString(ALCdevice *handle, ALCenum which)
{
    std::lock_guard<AnsweringLock> guard(Lock());
    switch (which) {
    case ALC_NO_ERROR: return "No Error";
    case ALC_INVALID_DEVICE: return "Invalid Device";
    case ALC_INVALID_CONTEXT: return "Invalid Context";
    case ALC_INVALID_ENUM: return "Invalid Enum";
    case ALC_INVALID_VALUE: return "Invalid Value";
    case ALC_OUT_OF_MEMORY: return "Out of Memory";
    case ALC_DEFAULT_DEVICE_SPECIFIER: return kDefaultDevice;
    case ALC_EXTENSIONS: return "ALC_ENUMERATION_EXT";
    // With a valid device this is its own name; with null it is the list of every output; with an
    // unknown handle it is an error.
    case ALC_DEVICE_SPECIFIER:
        if (Device *device = ValidDevice(handle))
            return device->name.c_str();
        if (handle) {
            g_NoDeviceError = ALC_INVALID_DEVICE;
            return nullptr;
        }
        // The list lives in g_DeviceLists, so the pointer stays valid after the lock is released.
        return DeviceList().c_str();
    default:
        SetDeviceError(handle, ALC_INVALID_ENUM);
        return nullptr;
    }
}

// A null array or non-positive size is rejected before the enum is examined, and at most values[0]
// is written.
void KAVRO_AL_API alcGetIntegerv(ALCdevice *handle, ALCenum which, ALCsizei size, ALCint *values)
{
    std::lock_guard<AnsweringLock> guard(Lock());
    if (!values || size <= 0) {
        SetDeviceError(handle, ALC_INVALID_VALUE);
        return;
    }
    switch (which) {
    case ALC_MAJOR_VERSION: values[0] = 1; return;
    case ALC_MINOR_VERSION: values[0] = 1; return;
    case ALC_ATTRIBUTES_SIZE: values[0] = 1; return;
    case ALC_ALL_ATTRIBUTES: values[0] = 0; return;
    // Only the frequency needs a real device; the version and attribute answers are constants
    // given for any handle.
    case ALC_FREQUENCY:
        if (!ValidDevice(handle)) {
            SetDeviceError(handle, ALC_INVALID_DEVICE);
            return;
        }
        values[0] = KAVRO_AL_MIX_RATE;
        return;
    default: SetDeviceError(handle, ALC_INVALID_ENUM);
    }
}

// Mixes the requested number of interleaved 16-bit frames into out; it works only on a render-only
// device, and 0 frames is accepted.
ALCboolean KAVRO_AL_API alcRenderSamplesKAVRO(ALCdevice *handle, ALshort *out, ALCsizei frames)
{
    std::lock_guard<AnsweringLock> guard(Lock());
    Device *device = ValidDevice(handle);
    // A device without render-only mode, a null buffer or a negative count is ALC_INVALID_VALUE;
    // an unknown device is ALC_INVALID_DEVICE.
    if (!device || !device->renderOnly || !out || frames < 0) {
        SetDeviceError(handle, device ? ALC_INVALID_VALUE : ALC_INVALID_DEVICE);
        return ALC_FALSE;
    }
    MixDevice(*device, out, static_cast<uint32_t>(frames));
    return ALC_TRUE;
}

// ---- State ------------------------------------------------------------------------------------------

void KAVRO_AL_API alEnable(ALenum) { WithContext([](Context *c) { SetError(c, AL_INVALID_ENUM); }); }
// No capability can be toggled, so enabling, disabling or asking about any enum records
// AL_INVALID_ENUM.
void KAVRO_AL_API alDisable(ALenum) { WithContext([](Context *c) { SetError(c, AL_INVALID_ENUM); }); }

ALboolean KAVRO_AL_API alIsEnabled(ALenum)
{
    WithContext([](Context *c) { SetError(c, AL_INVALID_ENUM); });
    return AL_FALSE;
}

// Runs without the lock for the fixed strings; only the error path takes it through WithContext.
const ALchar *KAVRO_AL_API alGetString(ALenum which)
{
    switch (which) {
    case AL_VENDOR: return "Grimvale";
    case AL_VERSION: return "1.1";
    case AL_RENDERER: return "Kavro Software Mixer";
    case AL_EXTENSIONS: return "";
    default:
        // Error codes are accepted here so a caller can get the text of a value from alGetError.
        if (const char *text = ErrorText(which))
            return text;
        WithContext([](Context *c) { SetError(c, AL_INVALID_ENUM); });
        return nullptr;
    }
}

// All state getters funnel here, with the value returned as a double before each caller converts
// it.
void KAVRO_AL_API alGetDoublev(ALenum which, ALdouble *values)
{
    WithContext([&](Context *context) {
        if (!values) {
            SetError(context, AL_INVALID_VALUE);
            return;
        }
        switch (which) {
        // The distance model is an enum stored as a double; its values convert back to the same
        // integer exactly.
        case AL_DISTANCE_MODEL: values[0] = context->distanceModel; return;
        case AL_DOPPLER_FACTOR: values[0] = context->dopplerFactor; return;
        case AL_DOPPLER_VELOCITY: values[0] = context->dopplerVelocity; return;
        case AL_SPEED_OF_SOUND: values[0] = context->speedOfSound; return;
        default: SetError(context, AL_INVALID_ENUM);
        }
    });
}

// Returns 0 when there is no current context or the enum is unknown, since the value stays as
// initialised.
ALdouble KAVRO_AL_API alGetDouble(ALenum which)
{
    ALdouble value = 0;
    alGetDoublev(which, &value);
    return value;
}

void KAVRO_AL_API alGetFloatv(ALenum which, ALfloat *values)
{
    if (!values) {
        alGetDoublev(which, nullptr);
        return;
    }
    // The caller's value is loaded first, so when the query fails the same value is written back
    // and the output looks untouched.
    ALdouble value = values[0];
    alGetDoublev(which, &value);
    values[0] = static_cast<ALfloat>(value);
}

void KAVRO_AL_API alGetIntegerv(ALenum which, ALint *values)
{
    if (!values) {
        alGetDoublev(which, nullptr);
        return;
    }
    ALdouble value = values[0];
    alGetDoublev(which, &value);
    values[0] = static_cast<ALint>(value);
}

void KAVRO_AL_API alGetBooleanv(ALenum which, ALboolean *values)
{
    if (!values) {
        alGetDoublev(which, nullptr);
        return;
    }
    ALdouble value = values[0];
    alGetDoublev(which, &value);
    // Any non-zero result, including a distance model value, reads as AL_TRUE.
    values[0] = value != 0.0 ? AL_TRUE : AL_FALSE;
}

ALfloat KAVRO_AL_API alGetFloat(ALenum which) { return static_cast<ALfloat>(alGetDouble(which)); }
ALint KAVRO_AL_API alGetInteger(ALenum which) { return static_cast<ALint>(alGetDouble(which)); }
ALboolean KAVRO_AL_API alGetBoolean(ALenum which) { return alGetDouble(which) != 0.0 ? AL_TRUE : AL_FALSE; }

// Without a current context there is no slot to read, so AL_INVALID_OPERATION is returned without
// being stored anywhere.
ALenum KAVRO_AL_API alGetError(void)
{
    std::lock_guard<AnsweringLock> guard(Lock());
    if (!g_pCurrent)
        return AL_INVALID_OPERATION;
    ALenum error = g_pCurrent->error;
    g_pCurrent->error = AL_NO_ERROR;
    return error;
}

// No AL extensions are offered, so every name is absent and has no address.
ALboolean KAVRO_AL_API alIsExtensionPresent(const ALchar *) { return AL_FALSE; }
void *KAVRO_AL_API alGetProcAddress(const ALchar *) { return nullptr; }
ALenum KAVRO_AL_API alGetEnumValue(const ALchar *name) { return EnumValue(name); }

// A factor of 0 is allowed, while Doppler velocity and speed of sound below must be strictly
// positive.
void KAVRO_AL_API alDopplerFactor(ALfloat value)
{
    WithContext([&](Context *c) {
        if (Finite(value) && value >= 0.0f)
            c->dopplerFactor = value;
        else
            SetError(c, AL_INVALID_VALUE);
    });
}

void KAVRO_AL_API alDopplerVelocity(ALfloat value)
{
    WithContext([&](Context *c) {
        if (Finite(value) && value > 0.0f)
            c->dopplerVelocity = value;
        else
            SetError(c, AL_INVALID_VALUE);
    });
}

void KAVRO_AL_API alSpeedOfSound(ALfloat value)
{
    WithContext([&](Context *c) {
        if (Finite(value) && value > 0.0f)
            c->speedOfSound = value;
        else
            SetError(c, AL_INVALID_VALUE);
    });
}

// AL_NONE or one of the six models is accepted; anything else is AL_INVALID_VALUE with the model
// unchanged.
void KAVRO_AL_API alDistanceModel(ALenum model)
{
    WithContext([&](Context *c) {
        if (IsDistanceModel(model))
            c->distanceModel = model;
        else
            SetError(c, AL_INVALID_VALUE);
    });
}

// ---- Listener ---------------------------------------------------------------------------------------

void KAVRO_AL_API alListenerfv(ALenum which, const ALfloat *values)
{
    // Gain reads one value, orientation six, and every other enum three, before SetListenerValues
    // checks the enum.
    WithContext([&](Context *c) { SetListenerValues(c, which, values, which == AL_GAIN ? 1 : which == AL_ORIENTATION ? 6 : 3); });
}

void KAVRO_AL_API alListenerf(ALenum which, ALfloat value)
{
    WithContext([&](Context *c) {
        if (which != AL_GAIN)
            SetError(c, AL_INVALID_ENUM);
        else
            SetListenerValues(c, which, &value, 1);
    });
}

// Orientation needs six values, so only position and velocity are accepted for three.
void KAVRO_AL_API alListener3f(ALenum which, ALfloat x, ALfloat y, ALfloat z)
{
    const ALfloat values[3] = {x, y, z};
    WithContext([&](Context *c) {
        if (which != AL_POSITION && which != AL_VELOCITY)
            SetError(c, AL_INVALID_ENUM);
        else
            SetListenerValues(c, which, values, 3);
    });
}

// Only gain has a single value, so any other enum ends as AL_INVALID_ENUM in alListenerf.
void KAVRO_AL_API alListeneri(ALenum which, ALint value) { alListenerf(which, static_cast<ALfloat>(value)); }

void KAVRO_AL_API alListener3i(ALenum which, ALint x, ALint y, ALint z)
{
    alListener3f(which, static_cast<ALfloat>(x), static_cast<ALfloat>(y), static_cast<ALfloat>(z));
}

// The integers are converted into a local array sized for the largest property, six values, before
// taking the float path.
void KAVRO_AL_API alListeneriv(ALenum which, const ALint *values)
{
    if (!values) {
        alListenerfv(which, nullptr);
        return;
    }
    ALfloat converted[6] = {};
    const int count = which == AL_ORIENTATION ? 6 : which == AL_GAIN ? 1 : 3;
    for (int i = 0; i < count; ++i)
        converted[i] = static_cast<ALfloat>(values[i]);
    alListenerfv(which, converted);
}

// Writes one value for gain, six for orientation and three for position or velocity.
void KAVRO_AL_API alGetListenerfv(ALenum which, ALfloat *values)
{
    WithContext([&](Context *c) {
        if (!values) {
            SetError(c, AL_INVALID_VALUE);
            return;
        }
        if (which == AL_GAIN) {
            values[0] = c->listenerGain;
            return;
        }
        float *field = ListenerVector(c, which);
        if (!field) {
            SetError(c, AL_INVALID_ENUM);
            return;
        }
        memcpy(values, field, sizeof(float) * (which == AL_ORIENTATION ? 6 : 3));
    });
}

void KAVRO_AL_API alGetListenerf(ALenum which, ALfloat *value)
{
    if (which != AL_GAIN) {
        WithContext([](Context *c) { SetError(c, AL_INVALID_ENUM); });
        return;
    }
    alGetListenerfv(which, value);
}

// The values are copied into locals under the lock and written to the caller only after success,
// so a failure leaves the outputs untouched.
void KAVRO_AL_API alGetListener3f(ALenum which, ALfloat *x, ALfloat *y, ALfloat *z)
{
    if (which != AL_POSITION && which != AL_VELOCITY) {
        WithContext([](Context *c) { SetError(c, AL_INVALID_ENUM); });
        return;
    }
    ALfloat values[3] = {};
    bool done = false;
    WithContext([&](Context *c) {
        if (!x || !y || !z) {
            SetError(c, AL_INVALID_VALUE);
            return;
        }
        memcpy(values, ListenerVector(c, which), sizeof(values));
        done = true;
    });
    // Stays false without a current context or when an output pointer is null.
    if (done) {
        *x = values[0];
        *y = values[1];
        *z = values[2];
    }
}

// The result is written only for gain, the one enum alGetListenerf accepts.
void KAVRO_AL_API alGetListeneri(ALenum which, ALint *value)
{
    ALfloat v = 0;
    bool valid = value != nullptr;
    alGetListenerf(which, valid ? &v : nullptr);
    if (valid && which == AL_GAIN)
        *value = static_cast<ALint>(v);
}

// Each output is preloaded with the caller's value, so a failed query writes back the same
// numbers, truncated to integers.
void KAVRO_AL_API alGetListener3i(ALenum which, ALint *x, ALint *y, ALint *z)
{
    ALfloat fx = x ? static_cast<ALfloat>(*x) : 0, fy = y ? static_cast<ALfloat>(*y) : 0,
            fz = z ? static_cast<ALfloat>(*z) : 0;
    alGetListener3f(which, x ? &fx : nullptr, y ? &fy : nullptr, z ? &fz : nullptr);
    if (x && y && z) {
        *x = static_cast<ALint>(fx);
        *y = static_cast<ALint>(fy);
        *z = static_cast<ALint>(fz);
    }
}

// Writes one, three or six integers by the same counts as alGetListenerfv, converting each value
// by truncation.
void KAVRO_AL_API alGetListeneriv(ALenum which, ALint *values)
{
    ALfloat converted[6] = {};
    if (!values) {
        alGetListenerfv(which, nullptr);
        return;
    }
    const int count = which == AL_ORIENTATION ? 6 : which == AL_GAIN ? 1 : 3;
    for (int i = 0; i < count; ++i)
        converted[i] = static_cast<ALfloat>(values[i]);
    alGetListenerfv(which, converted);
    for (int i = 0; i < count; ++i)
        values[i] = static_cast<ALint>(converted[i]);
}

// ---- Sources ----------------------------------------------------------------------------------------

void KAVRO_AL_API alGenSources(ALsizei n, ALuint *names)
{
    // Names come from the counter shared with buffers; a negative count or missing array records
    // AL_INVALID_VALUE and generates none.
    WithContext([&](Context *context) {
        if (n < 0 || (n > 0 && !names)) {
            SetError(context, AL_INVALID_VALUE);
            return;
        }
        for (ALsizei i = 0; i < n; ++i) {
            names[i] = g_NextName++;
            // Each new source starts from the Source defaults, with no buffer attached.
            context->sources[names[i]] = Source();
        }
    });
}

// Checks that every name exists before deleting any, then releases each attached buffer's user
// before erasing the source.
void KAVRO_AL_API alDeleteSources(ALsizei n, const ALuint *names)
{
    WithContext([&](Context *context) {
        if (n < 0 || (n > 0 && !names)) {
            SetError(context, AL_INVALID_VALUE);
            return;
        }
        for (ALsizei i = 0; i < n; ++i)
            if (!context->sources.count(names[i])) {
                SetError(context, AL_INVALID_NAME);
                return;
            }
        for (ALsizei i = 0; i < n; ++i) {
            auto it = context->sources.find(names[i]);
            if (it == context->sources.end())
                continue;   // named twice
            if (it->second.buffer)
                context->device->buffers[it->second.buffer].users--;
            context->sources.erase(it);
        }
    });
}

// Without a current context every name reads as not a source; sources belong to one context.
ALboolean KAVRO_AL_API alIsSource(ALuint name)
{
    std::lock_guard<AnsweringLock> guard(Lock());
    return g_pCurrent && g_pCurrent->sources.count(name) ? AL_TRUE : AL_FALSE;
}

void KAVRO_AL_API alSourcef(ALuint name, ALenum which, ALfloat value)
{
    WithSource(name, [&](Context *c, Source &s) { SetSourceFloat(c, s, which, value); });
}

void KAVRO_AL_API alSource3f(ALuint name, ALenum which, ALfloat x, ALfloat y, ALfloat z)
{
    WithSource(name, [&](Context *c, Source &s) { SetSourceVector(c, s, which, x, y, z); });
}

// A vector property reads three values from the array; any other enum uses only the first value,
// as a float.
void KAVRO_AL_API alSourcefv(ALuint name, ALenum which, const ALfloat *values)
{
    WithSource(name, [&](Context *c, Source &s) {
        if (!values)
            SetError(c, AL_INVALID_VALUE);
        else if (SourceVector(s, which))
            SetSourceVector(c, s, which, values[0], values[1], values[2]);
        else
            SetSourceFloat(c, s, which, values[0]);
    });
}

void KAVRO_AL_API alSourcei(ALuint name, ALenum which, ALint value)
{
    WithSource(name, [&](Context *c, Source &s) { SetSourceInt(c, s, which, value); });
}

void KAVRO_AL_API alSource3i(ALuint name, ALenum which, ALint x, ALint y, ALint z)
{
    alSource3f(name, which, static_cast<ALfloat>(x), static_cast<ALfloat>(y), static_cast<ALfloat>(z));
}

// Non-vector enums go to the integer setter, so buffer, looping and relative mode can be set
// through this call.
void KAVRO_AL_API alSourceiv(ALuint name, ALenum which, const ALint *values)
{
    WithSource(name, [&](Context *c, Source &s) {
        if (!values)
            SetError(c, AL_INVALID_VALUE);
        else if (SourceVector(s, which))
            SetSourceVector(c, s, which, static_cast<float>(values[0]), static_cast<float>(values[1]),
                            static_cast<float>(values[2]));
        else
            SetSourceInt(c, s, which, values[0]);
    });
}

// The caller's value is written only when the property is known and the pointer is not null.
void KAVRO_AL_API alGetSourcef(ALuint name, ALenum which, ALfloat *value)
{
    WithSource(name, [&](Context *c, Source &s) {
        float v;
        if (!value)
            SetError(c, AL_INVALID_VALUE);
        else if (GetSourceFloat(c, s, which, v))
            *value = v;
    });
}

// Only position, velocity and direction have three components; null outputs are checked before the
// enum.
void KAVRO_AL_API alGetSource3f(ALuint name, ALenum which, ALfloat *x, ALfloat *y, ALfloat *z)
{
    WithSource(name, [&](Context *c, Source &s) {
        float *field = SourceVector(s, which);
        if (!x || !y || !z)
            SetError(c, AL_INVALID_VALUE);
        else if (!field)
            SetError(c, AL_INVALID_ENUM);
        else {
            *x = field[0];
            *y = field[1];
            *z = field[2];
        }
    });
}

// Vector properties fill three floats; scalars and offsets fill only the first.
void KAVRO_AL_API alGetSourcefv(ALuint name, ALenum which, ALfloat *values)
{
    WithSource(name, [&](Context *c, Source &s) {
        float v;
        if (!values)
            SetError(c, AL_INVALID_VALUE);
        else if (float *field = SourceVector(s, which))
            memcpy(values, field, sizeof(float) * 3);
        else if (GetSourceFloat(c, s, which, v))
            values[0] = v;
    });
}

void KAVRO_AL_API alGetSourcei(ALuint name, ALenum which, ALint *value)
{
    WithSource(name, [&](Context *c, Source &s) {
        ALint v;
        if (!value)
            SetError(c, AL_INVALID_VALUE);
        else if (GetSourceInt(c, s, which, v))
            *value = v;
    });
}

void KAVRO_AL_API alGetSource3i(ALuint name, ALenum which, ALint *x, ALint *y, ALint *z)
{
    WithSource(name, [&](Context *c, Source &s) {
        float *field = SourceVector(s, which);
        if (!x || !y || !z)
            SetError(c, AL_INVALID_VALUE);
        else if (!field)
            SetError(c, AL_INVALID_ENUM);
        else {
            *x = static_cast<ALint>(field[0]);
            *y = static_cast<ALint>(field[1]);
            *z = static_cast<ALint>(field[2]);
        }
    });
}

// Vector components are truncated to integers, and other properties fill only the first entry
// through the integer getter.
void KAVRO_AL_API alGetSourceiv(ALuint name, ALenum which, ALint *values)
{
    WithSource(name, [&](Context *c, Source &s) {
        ALint v;
        if (!values)
            SetError(c, AL_INVALID_VALUE);
        else if (float *field = SourceVector(s, which))
            for (int i = 0; i < 3; ++i)
                values[i] = static_cast<ALint>(field[i]);
        else if (GetSourceInt(c, s, which, v))
            values[0] = v;
    });
}

// Each batch call applies its change to all named sources, or to none when one name is unknown.
void KAVRO_AL_API alSourcePlayv(ALsizei n, const ALuint *names) { ChangeSources(n, names, Play); }
void KAVRO_AL_API alSourceStopv(ALsizei n, const ALuint *names) { ChangeSources(n, names, Stop); }
void KAVRO_AL_API alSourcePausev(ALsizei n, const ALuint *names) { ChangeSources(n, names, Pause); }
void KAVRO_AL_API alSourceRewindv(ALsizei n, const ALuint *names) { ChangeSources(n, names, Rewind); }
// The single-source forms are batches of one, with the same validation and errors.
void KAVRO_AL_API alSourcePlay(ALuint name) { alSourcePlayv(1, &name); }
void KAVRO_AL_API alSourceStop(ALuint name) { alSourceStopv(1, &name); }
void KAVRO_AL_API alSourcePause(ALuint name) { alSourcePausev(1, &name); }
void KAVRO_AL_API alSourceRewind(ALuint name) { alSourceRewindv(1, &name); }

// ---- Buffers ----------------------------------------------------------------------------------------

void KAVRO_AL_API alGenBuffers(ALsizei n, ALuint *names)
{
    // Buffers are stored on the current context's device, so every context of that device can use
    // them by name.
    WithContext([&](Context *context) {
        if (n < 0 || (n > 0 && !names)) {
            SetError(context, AL_INVALID_VALUE);
            return;
        }
        for (ALsizei i = 0; i < n; ++i) {
            names[i] = g_NextName++;
            context->device->buffers[names[i]] = Buffer();
        }
    });
}

// Every name is checked before any buffer is erased, so an unknown or attached buffer leaves the
// whole batch in place.
void KAVRO_AL_API alDeleteBuffers(ALsizei n, const ALuint *names)
{
    WithContext([&](Context *context) {
        if (n < 0 || (n > 0 && !names)) {
            SetError(context, AL_INVALID_VALUE);
            return;
        }
        std::map<ALuint, Buffer> &buffers = context->device->buffers;
        for (ALsizei i = 0; i < n; ++i) {
            // Name 0 stands for no buffer and is skipped without error.
            if (names[i] == 0)
                continue;
            auto it = buffers.find(names[i]);
            if (it == buffers.end()) {
                SetError(context, AL_INVALID_NAME);
                return;
            }
            // A buffer still attached to a source in any context of the device can't be deleted.
            if (it->second.users > 0) {
                SetError(context, AL_INVALID_OPERATION);
                return;
            }
        }
        // A name listed twice is erased once; erasing a missing key, including 0, does nothing.
        for (ALsizei i = 0; i < n; ++i)
            buffers.erase(names[i]);
    });
}

// Name 0 counts as a buffer when there is a current context, since it stands for no buffer and can
// be attached.
ALboolean KAVRO_AL_API alIsBuffer(ALuint name)
{
    std::lock_guard<AnsweringLock> guard(Lock());
    if (!g_pCurrent)
        return AL_FALSE;
    return name == 0 || g_pCurrent->device->buffers.count(name) ? AL_TRUE : AL_FALSE;
}

// Checks in order the name, that no source holds the buffer, then size, frequency and data, and
// finally the format.
void KAVRO_AL_API alBufferData(ALuint name, ALenum format, const ALvoid *data, ALsizei size, ALsizei frequency)
{
    WithContext([&](Context *context) {
        Buffer *buffer = FindBuffer(context, name);
        if (!buffer)
            return;
        if (buffer->users > 0) {
            SetError(context, AL_INVALID_OPERATION);
            return;
        }
        // A size of 0 with null data is accepted and leaves an empty buffer that plays as
        // immediately stopped.
        if (size < 0 || frequency <= 0 || (size > 0 && !data)) {
            SetError(context, AL_INVALID_VALUE);
            return;
        }
        // Converting into a separate buffer means an unknown format records AL_INVALID_ENUM and
        // leaves the old samples in place.
        Buffer replacement;
        replacement.frequency = frequency;
        if (!ConvertSamples(format, data, size, replacement)) {
            SetError(context, AL_INVALID_ENUM);
            return;
        }
        *buffer = std::move(replacement);
    });
}

void KAVRO_AL_API alGetBufferi(ALuint name, ALenum which, ALint *value)
{
    WithContext([&](Context *context) {
        Buffer *buffer = FindBuffer(context, name);
        if (!buffer)
            return;
        if (!value) {
            SetError(context, AL_INVALID_VALUE);
            return;
        }
        switch (which) {
        case AL_FREQUENCY: *value = buffer->frequency; return;
        case AL_BITS: *value = buffer->bits; return;
        case AL_CHANNELS: *value = buffer->channels; return;
        // Reports the byte count given to alBufferData, including any partial frame that was
        // dropped.
        case AL_SIZE: *value = buffer->bytes; return;
        default: SetError(context, AL_INVALID_ENUM);
        }
    });
}

// No buffer property is a float, so every query records AL_INVALID_ENUM and writes nothing.
void KAVRO_AL_API alGetBufferf(ALuint, ALenum, ALfloat *)
{
    WithContext([](Context *c) { SetError(c, AL_INVALID_ENUM); });
}

} // extern "C"
