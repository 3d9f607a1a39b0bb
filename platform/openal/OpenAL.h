// The project's own OpenAL 1.1 layer (OpenAL32.dll): the AL and ALC entry points the audio server
// calls, mixed in software and played through waveOut on a thread of the device.
//
// Beyond the standard entry points the layer offers one device that plays nowhere: opening the
// name KAVRO_AL_RENDER_DEVICE gives a device whose sound advances only when
// alcRenderSamplesKAVRO is called, which renders interleaved 16-bit stereo frames at 44100 Hz.
#pragma once

#include <stdint.h>

// Every entry point below uses this calling convention, so the exported functions and the callers
// built against this header agree on how arguments are passed and who removes them from the stack.
#define KAVRO_AL_API __cdecl

// Holds AL_TRUE (1) or AL_FALSE (0); AL_LOOPING accepts only these two, and a value such as 5 sets
// AL_INVALID_VALUE.
typedef char ALboolean;
typedef char ALchar;
typedef signed char ALbyte;
typedef unsigned char ALubyte;
typedef short ALshort;
typedef unsigned short ALushort;
typedef int ALint;
typedef unsigned int ALuint;
// Signed, so a size can arrive negative: alBufferData answers a size of -1 with AL_INVALID_VALUE.
typedef int ALsizei;
typedef int ALenum;
typedef float ALfloat;
typedef double ALdouble;
typedef void ALvoid;

typedef char ALCboolean;
typedef char ALCchar;
typedef int ALCint;
typedef unsigned int ALCuint;
typedef int ALCsizei;
typedef int ALCenum;
typedef void ALCvoid;

// Opaque handles: a device or context pointer the layer did not hand out is refused with
// ALC_INVALID_DEVICE or ALC_INVALID_CONTEXT.
typedef struct ALCdevice ALCdevice;
typedef struct ALCcontext ALCcontext;

// ---- AL values --------------------------------------------------------------------------------------
enum : ALenum {
    // As a distance model, AL_NONE turns attenuation off, so a source 9 units ahead plays at full
    // gain.
    AL_NONE = 0,
    AL_FALSE = 0,
    AL_TRUE = 1,
    AL_SOURCE_RELATIVE = 0x202,
    AL_CONE_INNER_ANGLE = 0x1001,
    AL_CONE_OUTER_ANGLE = 0x1002,
    // Must be finite and above zero. It scales how fast a buffer runs: 2205 frames at 44100 Hz
    // with pitch 2 last 1103 output frames, and at 22050 Hz with pitch 0.5 they last 8820.
    AL_PITCH = 0x1003,
    AL_POSITION = 0x1004,
    AL_DIRECTION = 0x1005,
    AL_VELOCITY = 0x1006,
    AL_LOOPING = 0x1007,
    // Zero detaches the buffer; changing it while the source plays sets AL_INVALID_OPERATION, and
    // naming a deleted buffer sets AL_INVALID_VALUE.
    AL_BUFFER = 0x1009,
    // Negative gains are refused with AL_INVALID_VALUE.
    AL_GAIN = 0x100A,
    AL_MIN_GAIN = 0x100D,
    AL_MAX_GAIN = 0x100E,
    AL_ORIENTATION = 0x100F,
    // AL_SOURCE_STATE goes INITIAL to PLAYING, then STOPPED at the end of an unlooped buffer; a
    // source with no buffer or an empty one goes straight to STOPPED.
    AL_SOURCE_STATE = 0x1010,
    AL_INITIAL = 0x1011,
    AL_PLAYING = 0x1012,
    AL_PAUSED = 0x1013,
    AL_STOPPED = 0x1014,
    AL_BUFFERS_QUEUED = 0x1015,
    AL_BUFFERS_PROCESSED = 0x1016,
    // With AL_INVERSE_DISTANCE_CLAMPED, reference 1, rolloff 1 and distance 2, the gain is
    // 1/(1+1*(2-1)) = 0.5; a max distance of 2 clamps a distance of 4 to that same 0.5.
    AL_REFERENCE_DISTANCE = 0x1020,
    // With AL_EXPONENT_DISTANCE_CLAMPED and a rolloff of 2, a source at 4 gets (4/1)^-2 = 1/16.
    AL_ROLLOFF_FACTOR = 0x1021,
    AL_CONE_OUTER_GAIN = 0x1022,
    // Under AL_LINEAR_DISTANCE_CLAMPED, distance 3 with max 5 gives 1-(3-1)/(5-1) = 0.5.
    AL_MAX_DISTANCE = 0x1023,
    AL_SEC_OFFSET = 0x1024,
    // Counted in frames of the source's buffer, so 600 rendered frames at the mix rate read back
    // as 600.
    AL_SAMPLE_OFFSET = 0x1025,
    AL_BYTE_OFFSET = 0x1026,
    AL_SOURCE_TYPE = 0x1027,
    AL_STATIC = 0x1028,
    AL_STREAMING = 0x1029,
    AL_UNDETERMINED = 0x1030,
    // The partial frame is dropped: 7 bytes of AL_FORMAT_STEREO16 keep one 4-byte frame.
    AL_FORMAT_MONO8 = 0x1100,
    AL_FORMAT_MONO16 = 0x1101,
    AL_FORMAT_STEREO8 = 0x1102,
    AL_FORMAT_STEREO16 = 0x1103,
    // A rate of zero is refused with AL_INVALID_VALUE.
    AL_FREQUENCY = 0x2001,
    AL_BITS = 0x2002,
    AL_CHANNELS = 0x2003,
    AL_SIZE = 0x2004,
    AL_NO_ERROR = 0,
    // A buffer name of 0 or an unknown name sets AL_INVALID_NAME.
    AL_INVALID_NAME = 0xA001,
    AL_INVALID_ENUM = 0xA002,
    AL_INVALID_VALUE = 0xA003,
    AL_INVALID_OPERATION = 0xA004,
    AL_OUT_OF_MEMORY = 0xA005,
    AL_VENDOR = 0xB001,
    AL_VERSION = 0xB002,
    AL_RENDERER = 0xB003,
    AL_EXTENSIONS = 0xB004,
    AL_DOPPLER_FACTOR = 0xC000,
    AL_DOPPLER_VELOCITY = 0xC001,
    AL_SPEED_OF_SOUND = 0xC003,
    // An unknown model is refused with AL_INVALID_VALUE and the model set before it stays.
    AL_DISTANCE_MODEL = 0xD000,
    AL_INVERSE_DISTANCE = 0xD001,
    AL_INVERSE_DISTANCE_CLAMPED = 0xD002,
    AL_LINEAR_DISTANCE = 0xD003,
    AL_LINEAR_DISTANCE_CLAMPED = 0xD004,
    AL_EXPONENT_DISTANCE = 0xD005,
    AL_EXPONENT_DISTANCE_CLAMPED = 0xD006,
};

// ---- ALC values -------------------------------------------------------------------------------------
enum : ALCenum {
    ALC_FALSE = 0,
    ALC_TRUE = 1,
    ALC_MAJOR_VERSION = 0x1000,
    ALC_MINOR_VERSION = 0x1001,
    ALC_ATTRIBUTES_SIZE = 0x1002,
    ALC_ALL_ATTRIBUTES = 0x1003,
    // Queried with a null device, this gives a list of names, each ended by NUL and the whole list
    // by an empty name; each call returns the same pointer.
    ALC_DEFAULT_DEVICE_SPECIFIER = 0x1004,
    ALC_DEVICE_SPECIFIER = 0x1005,
    ALC_EXTENSIONS = 0x1006,
    ALC_FREQUENCY = 0x1007,
    ALC_REFRESH = 0x1008,
    ALC_SYNC = 0x1009,
    ALC_NO_ERROR = 0,
    // Also set on the null device when a call is given a device handle the layer did not hand out.
    ALC_INVALID_DEVICE = 0xA001,
    ALC_INVALID_CONTEXT = 0xA002,
    ALC_INVALID_ENUM = 0xA003,
    ALC_INVALID_VALUE = 0xA004,
    ALC_OUT_OF_MEMORY = 0xA005,
};

// The device that renders only on request.
#define KAVRO_AL_RENDER_DEVICE "Kavro Render Only"
// The rate of every device's mix.
#define KAVRO_AL_MIX_RATE 44100

#ifdef __cplusplus
extern "C" {
#endif

// ---- Devices and contexts ---------------------------------------------------------------------------
ALCdevice *KAVRO_AL_API alcOpenDevice(const ALCchar *name);
// Destroys the contexts still on the device. A device that plays through waveOut closes with
// ALC_TRUE even when its driver keeps a block after the reset; a handle the layer did not hand out
// gives ALC_FALSE.
ALCboolean KAVRO_AL_API alcCloseDevice(ALCdevice *device);
// A null device gives a null context; a null attribute list is accepted.
ALCcontext *KAVRO_AL_API alcCreateContext(ALCdevice *device, const ALCint *attributes);
// Null leaves no context current; a context handle the layer did not hand out gives ALC_FALSE and
// ALC_INVALID_CONTEXT.
ALCboolean KAVRO_AL_API alcMakeContextCurrent(ALCcontext *context);
void KAVRO_AL_API alcProcessContext(ALCcontext *context);
void KAVRO_AL_API alcSuspendContext(ALCcontext *context);
// Destroying the current context leaves no context current.
void KAVRO_AL_API alcDestroyContext(ALCcontext *context);
ALCcontext *KAVRO_AL_API alcGetCurrentContext(void);
ALCdevice *KAVRO_AL_API alcGetContextsDevice(ALCcontext *context);
// Reading the error clears it; with a null device it reports failures that had no valid device.
ALCenum KAVRO_AL_API alcGetError(ALCdevice *device);
// ALC_ENUMERATION_EXT is reported present for the null device.
ALCboolean KAVRO_AL_API alcIsExtensionPresent(ALCdevice *device, const ALCchar *name);
void *KAVRO_AL_API alcGetProcAddress(ALCdevice *device, const ALCchar *name);
ALCenum KAVRO_AL_API alcGetEnumValue(ALCdevice *device, const ALCchar *name);
const ALCchar *KAVRO_AL_API alcGetString(ALCdevice *device, ALCenum which);
void KAVRO_AL_API alcGetIntegerv(ALCdevice *device, ALCenum which, ALCsizei size, ALCint *values);
// Mixes frames stereo 16-bit frames of a render-only device into out; ALC_FALSE for another device.
ALCboolean KAVRO_AL_API alcRenderSamplesKAVRO(ALCdevice *device, ALshort *out, ALCsizei frames);

// ---- State ------------------------------------------------------------------------------------------
void KAVRO_AL_API alEnable(ALenum capability);
void KAVRO_AL_API alDisable(ALenum capability);
// Without a current context, AL calls change nothing, leave their outputs untouched and set
// AL_INVALID_OPERATION.
ALboolean KAVRO_AL_API alIsEnabled(ALenum capability);
const ALchar *KAVRO_AL_API alGetString(ALenum which);
void KAVRO_AL_API alGetBooleanv(ALenum which, ALboolean *values);
void KAVRO_AL_API alGetIntegerv(ALenum which, ALint *values);
void KAVRO_AL_API alGetFloatv(ALenum which, ALfloat *values);
void KAVRO_AL_API alGetDoublev(ALenum which, ALdouble *values);
ALboolean KAVRO_AL_API alGetBoolean(ALenum which);
// AL_DISTANCE_MODEL reads back the last model that was accepted.
ALint KAVRO_AL_API alGetInteger(ALenum which);
ALfloat KAVRO_AL_API alGetFloat(ALenum which);
ALdouble KAVRO_AL_API alGetDouble(ALenum which);
// Returns the recorded error and resets it, so the next call gives AL_NO_ERROR.
ALenum KAVRO_AL_API alGetError(void);
ALboolean KAVRO_AL_API alIsExtensionPresent(const ALchar *name);
void *KAVRO_AL_API alGetProcAddress(const ALchar *name);
ALenum KAVRO_AL_API alGetEnumValue(const ALchar *name);
void KAVRO_AL_API alDopplerFactor(ALfloat value);
void KAVRO_AL_API alDopplerVelocity(ALfloat value);
void KAVRO_AL_API alSpeedOfSound(ALfloat value);
void KAVRO_AL_API alDistanceModel(ALenum model);

// ---- Listener ---------------------------------------------------------------------------------------
void KAVRO_AL_API alListenerf(ALenum which, ALfloat value);
// A listener gain of 0.25 scales every source's output to a quarter.
void KAVRO_AL_API alListener3f(ALenum which, ALfloat x, ALfloat y, ALfloat z);
// AL_ORIENTATION takes six floats, the "at" vector then the "up" vector, and reads back unchanged.
void KAVRO_AL_API alListenerfv(ALenum which, const ALfloat *values);
void KAVRO_AL_API alListeneri(ALenum which, ALint value);
void KAVRO_AL_API alListener3i(ALenum which, ALint x, ALint y, ALint z);
void KAVRO_AL_API alListeneriv(ALenum which, const ALint *values);
void KAVRO_AL_API alGetListenerf(ALenum which, ALfloat *value);
void KAVRO_AL_API alGetListener3f(ALenum which, ALfloat *x, ALfloat *y, ALfloat *z);
void KAVRO_AL_API alGetListenerfv(ALenum which, ALfloat *values);
void KAVRO_AL_API alGetListeneri(ALenum which, ALint *value);
void KAVRO_AL_API alGetListener3i(ALenum which, ALint *x, ALint *y, ALint *z);
void KAVRO_AL_API alGetListeneriv(ALenum which, ALint *values);

// ---- Sources ----------------------------------------------------------------------------------------
void KAVRO_AL_API alGenSources(ALsizei n, ALuint *sources);
// A deleted source's name then gives AL_INVALID_NAME, for example to alSourcePlay.
void KAVRO_AL_API alDeleteSources(ALsizei n, const ALuint *sources);
ALboolean KAVRO_AL_API alIsSource(ALuint source);
// An unknown parameter gives AL_INVALID_ENUM; an out-of-range value gives AL_INVALID_VALUE, and
// the source keeps its old value.
void KAVRO_AL_API alSourcef(ALuint source, ALenum which, ALfloat value);
// A mono source at the listener goes to both channels at about 0.707 of its value (equal power);
// at x=1 it is wholly right, at x=-1 wholly left.
void KAVRO_AL_API alSource3f(ALuint source, ALenum which, ALfloat x, ALfloat y, ALfloat z);
void KAVRO_AL_API alSourcefv(ALuint source, ALenum which, const ALfloat *values);
void KAVRO_AL_API alSourcei(ALuint source, ALenum which, ALint value);
void KAVRO_AL_API alSource3i(ALuint source, ALenum which, ALint x, ALint y, ALint z);
void KAVRO_AL_API alSourceiv(ALuint source, ALenum which, const ALint *values);
void KAVRO_AL_API alGetSourcef(ALuint source, ALenum which, ALfloat *value);
void KAVRO_AL_API alGetSource3f(ALuint source, ALenum which, ALfloat *x, ALfloat *y, ALfloat *z);
void KAVRO_AL_API alGetSourcefv(ALuint source, ALenum which, ALfloat *values);
void KAVRO_AL_API alGetSourcei(ALuint source, ALenum which, ALint *value);
void KAVRO_AL_API alGetSource3i(ALuint source, ALenum which, ALint *x, ALint *y, ALint *z);
void KAVRO_AL_API alGetSourceiv(ALuint source, ALenum which, ALint *values);
// Resumes a paused source where it stopped; on a playing source it starts again from offset 0.
void KAVRO_AL_API alSourcePlay(ALuint source);
void KAVRO_AL_API alSourceStop(ALuint source);
void KAVRO_AL_API alSourcePause(ALuint source);
// Returns the source to AL_INITIAL.
void KAVRO_AL_API alSourceRewind(ALuint source);
void KAVRO_AL_API alSourcePlayv(ALsizei n, const ALuint *sources);
void KAVRO_AL_API alSourceStopv(ALsizei n, const ALuint *sources);
void KAVRO_AL_API alSourcePausev(ALsizei n, const ALuint *sources);
void KAVRO_AL_API alSourceRewindv(ALsizei n, const ALuint *sources);

// ---- Buffers ----------------------------------------------------------------------------------------
void KAVRO_AL_API alGenBuffers(ALsizei n, ALuint *buffers);
// A buffer still attached to a source is not deleted and gives AL_INVALID_OPERATION.
void KAVRO_AL_API alDeleteBuffers(ALsizei n, const ALuint *buffers);
ALboolean KAVRO_AL_API alIsBuffer(ALuint buffer);
// In the mix, sources add up and clip: two of 30000 give 32767, while 30000 and -30000 give 0.
void KAVRO_AL_API alBufferData(ALuint buffer, ALenum format, const ALvoid *data, ALsizei size, ALsizei frequency);
// Reports AL_BITS, AL_CHANNELS and AL_FREQUENCY as they were given to alBufferData.
void KAVRO_AL_API alGetBufferi(ALuint buffer, ALenum which, ALint *value);
void KAVRO_AL_API alGetBufferf(ALuint buffer, ALenum which, ALfloat *value);

#ifdef __cplusplus
} // extern "C"
#endif
