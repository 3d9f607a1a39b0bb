// Sound buffers of the engine, the play requests the engine's per-frame scheduling sends, and the
// interface of the audio server (KavroEngineAudio32) that receives them.
//
// The engine never links against the audio server: the game creates the server and hands its
// interface to PlayKavroEngineObject every frame. The server reaches the engine's buffers through
// IKavroEngineSoundBuffer and the private-data exports below.
#pragma once

#include "KavroInterfaces.h"
#include "KavroScene.h"
#include "KavroOperations.h"

struct IKavroEngineSoundServer;
struct IModel;

// ---- Play requests ------------------------------------------------------------------------------

enum : uint32_t {
    SOUNDPLAY_START = 0x1,
    SOUNDPLAY_RESTART = 0x2,
    SOUNDPLAY_LOOP = 0x4,
    SOUNDPLAY_STOP = 0x8,
};

// One request per sound buffer and frame. For SOUNDPLAY_STOP only the flags mean anything.
struct SOUNDPLAYREQUEST
{
    uint32_t flags;
    float position[3];      // in the listener's frame (listener at the origin, looking along -Z)
    float gain;
    float pitch;
};

// ---- Server parameters --------------------------------------------------------------------------

enum : int32_t {
    SOUNDSERVER_PARAM_LISTENER_GAIN = 0,        // float
    SOUNDSERVER_PARAM_DISTANCE_MODEL = 1,       // int32, one of SOUNDSERVER_DISTANCE_*
    SOUNDSERVER_PARAM_MAX_DISTANCE = 2,         // float, every source
    SOUNDSERVER_PARAM_REFERENCE_DISTANCE = 3,   // float, every source
    SOUNDSERVER_PARAM_ROLLOFF_FACTOR = 4,       // float, every source
    SOUNDSERVER_PARAM_PITCH_FACTOR = 5,         // float, applied to every request's pitch
};

enum : int32_t {
    SOUNDSERVER_DISTANCE_NONE = 0,
    SOUNDSERVER_DISTANCE_INVERSE = 1,
    SOUNDSERVER_DISTANCE_LINEAR = 2,
    SOUNDSERVER_DISTANCE_EXPONENT = 3,
};

// The private-data key under which the audio server keeps its record of a loaded buffer.
constexpr uint32_t SOUNDSERVER_PRIVATE_DATA = 0x80000000u;

// ---- Sound buffer -------------------------------------------------------------------------------

// Called by a sound buffer when its samples are replaced and first thing when it is destroyed.
typedef HRESULT(STDMETHODCALLTYPE *SOUNDBUFFERRELEASECALLBACK)(IKavroEngineSoundBuffer *buffer);

// A RIFF WAVE image with the properties SOURCE (packed index of another buffer to play instead,
// -1 none), PLAY (start time on the model's time line; -32768 or less stops), LOOP, GAIN, PITCH.
// The data accessors follow SOURCE to the buffer it names.
struct IKavroEngineSoundBuffer : IDynamicObject
{
    virtual HRESULT STDMETHODCALLTYPE GetSource(IINTProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPlay(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLoop(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGain(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPitch(IDOUBLEProperty **out) = 0;
    // Copies at most size bytes of the image.
    virtual HRESULT STDMETHODCALLTYPE GetData(void *buffer, UINT size) = 0;
    // Replaces the image (NULL or 0 empties it) and calls the release callback.
    virtual HRESULT STDMETHODCALLTYPE SetData(const void *data, UINT size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDataPointer(void **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDataSize(int *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClampTime(int *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetClampTime(int value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPlayExclusively(int *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPlayExclusively(int value) = 0;
    // Frees the samples once the audio server holds them (factory setting 9), keeping the duration.
    virtual HRESULT STDMETHODCALLTYPE FreeDataAfterUpload(int uploaded) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetReleaseCallback(SOUNDBUFFERRELEASECALLBACK callback) = 0;
    // Seconds: the data chunk's length divided by the byte rate.
    virtual HRESULT STDMETHODCALLTYPE GetDuration(double *out) = 0;
    // This frame's scheduling: decides on a play request and sends it to the server.
    virtual HRESULT STDMETHODCALLTYPE UpdatePlayback(IKavroEngineSoundServer *server) = 0;
};

// ---- Audio server -------------------------------------------------------------------------------

struct IKavroEngineSoundServer : IUnknown
{
    // Adds every output device name (narrow) to the list.
    virtual HRESULT STDMETHODCALLTYPE EnumDevices(IStrings *list) = 0;
    // Opens the device of that index of the EnumDevices list, makes the context, the sources.
    virtual HRESULT STDMETHODCALLTYPE Initialize(int device) = 0;
    // OpenAL's current context.
    virtual HRESULT STDMETHODCALLTYPE GetContext(void **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParameter(int id, void *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParameter(int id, const void *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadBuffer(IKavroEngineSoundBuffer *buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE Play(IKavroEngineSoundBuffer *buffer, const SOUNDPLAYREQUEST *request) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPlaying(IKavroEngineSoundBuffer *buffer, BOOL *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE StopAll() = 0;
};

// ---- Exports of KavroEngine32 -------------------------------------------------------------------

extern "C" {

// riid must be IID_IKavroEngineSoundBuffer.
HRESULT WINAPI CreateSoundBuffer(IKavroEngineFactory *factory, const GUID *riid, IKavroEngineSoundBuffer **out);
HRESULT WINAPI GetSoundBuffer(IModel *model, UINT index, IKavroEngineSoundBuffer **out);
// Appends a new buffer to the model's list; out (may be NULL) gets it with a reference.
HRESULT WINAPI AddSoundBuffer(IModel *model, IKavroEngineSoundBuffer **out);
HRESULT WINAPI RemoveSoundBuffer(IModel *model, UINT index);
HRESULT WINAPI GetSoundBufferCount(IModel *model, int *out);
// E_FAIL when the key is absent (out untouched).
HRESULT WINAPI GetSoundBufferPrivateData(IKavroEngineSoundBuffer *buffer, DWORD key, DWORD *out);
HRESULT WINAPI SetSoundBufferPrivateData(IKavroEngineSoundBuffer *buffer, DWORD key, DWORD value);

// 1 when both buffers hold the same WAVE bytes (0 for an empty first buffer or NULL).
int WINAPI SoundBuffersDataEquals(IKavroEngineSoundBuffer *a, IKavroEngineSoundBuffer *b);
// The buffer a packed index names from a model, with a reference; E_FAIL (out NULL) for none.
HRESULT WINAPI GetValidSoundBuffer(IKavroEngineObject *object, int packedIndex, IKavroEngineSoundBuffer **out);
// Merges the buffers of equal data (those that hold their own data) across the tree of root:
// every duplicate stays and comes to name the keeper; merged (may be NULL) gets their number.
HRESULT WINAPI OptimizeSoundBuffers(IModel *root, OptimizeProgressProc progress, void *userData, int *merged);

// One frame of sound for a scene (its distance settings first) or a model (rolloff sent when
// it is 0 or more); any other object: nothing.
HRESULT WINAPI PlayKavroEngineObject(IKavroEngineSoundServer *server, IKavroEngineObject *object, double rolloff);
// E_INVALIDARG for an object that is not a scene.
HRESULT WINAPI GetDistanceSettings(IScene *scene, SoundDistanceSettings *out);
HRESULT WINAPI SetDistanceSettings(IScene *scene, const SoundDistanceSettings *settings);

} // extern "C"
