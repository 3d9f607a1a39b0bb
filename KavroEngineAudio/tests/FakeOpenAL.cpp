/*
 * Defines the ALC and AL C entry points so that their behaviour is read from, and recorded into,
 * the shared g_Fake record. A test can therefore set the device list, the enumeration extension,
 * which opens fail, whether a context can be made and how many sources exist, and then read back
 * which names were asked for and how many devices and contexts are still live. Every open returns
 * the address of one of two file-level ints as its handle. alGenSources reports failure through a
 * single pending error that alGetError returns and clears, and most other AL calls do nothing.
 */
#include "FakeOpenAL.h"

#include "OpenAL.h"

#include <cstring>

// The one record shared by the tests and these functions; tests reset it by assigning a fresh
// FakeOpenAL.
FakeOpenAL g_Fake;

namespace {

// Only their addresses are used, as non-null device and context handles.
int g_DeviceToken, g_ContextToken;
// Whatever was last made current, null included, handed back unchanged by alcGetCurrentContext.
ALCcontext *g_Current = nullptr;
// A single pending error, which only alGenSources sets.
ALenum g_Error = AL_NO_ERROR;

} // namespace

extern "C" {

ALCboolean KAVRO_AL_API alcIsExtensionPresent(ALCdevice *, const ALCchar *name)
{
    // A null name or any other extension answers false, and so does everything while enumeration
    // is off.
    return g_Fake.enumeration && name && strcmp(name, "ALC_ENUMERATION_EXT") == 0;
}

// The same list is returned whatever device or enum is asked for, with its embedded NULs and the
// final NUL intact.
const ALCchar *KAVRO_AL_API alcGetString(ALCdevice *, ALCenum) { return g_Fake.deviceList.c_str(); }

ALCdevice *KAVRO_AL_API alcOpenDevice(const ALCchar *name)
{
    // The name is recorded before any failure check, so opened also lists failed attempts, and a
    // null name is recorded as the empty string.
    const std::string asked = name ? name : "";
    g_Fake.opened.push_back(asked);
    for (const std::string &failing : g_Fake.failingNames)
        if (failing == asked)
            return nullptr;
    // defaultFails applies only to a null name.
    if (!name && g_Fake.defaultFails)
        return nullptr;
    // Counted only on success, so TearDown's zero check pairs each successful open with one close.
    ++g_Fake.openDevices;
    return reinterpret_cast<ALCdevice *>(&g_DeviceToken);
}

ALCboolean KAVRO_AL_API alcCloseDevice(ALCdevice *)
{
    --g_Fake.openDevices;
    return ALC_TRUE;
}

ALCcontext *KAVRO_AL_API alcCreateContext(ALCdevice *, const ALCint *)
{
    // A refused context counts nothing, which leaves liveContexts balanced.
    if (g_Fake.contextFails)
        return nullptr;
    ++g_Fake.liveContexts;
    return reinterpret_cast<ALCcontext *>(&g_ContextToken);
}

void KAVRO_AL_API alcDestroyContext(ALCcontext *context)
{
    // Only a non-null context is counted off.
    if (context)
        --g_Fake.liveContexts;
}

ALCboolean KAVRO_AL_API alcMakeContextCurrent(ALCcontext *context)
{
    g_Current = context;
    return ALC_TRUE;
}

ALCcontext *KAVRO_AL_API alcGetCurrentContext(void) { return g_Current; }
ALCenum KAVRO_AL_API alcGetError(ALCdevice *) { return ALC_NO_ERROR; }

ALenum KAVRO_AL_API alGetError(void)
{
    // Read-and-clear: a second call after one failure gives AL_NO_ERROR.
    ALenum error = g_Error;
    g_Error = AL_NO_ERROR;
    return error;
}

void KAVRO_AL_API alGenSources(ALsizei n, ALuint *sources)
{
    for (ALsizei i = 0; i < n; ++i) {
        // Names run 1, 2, 3 across all calls. With sourceLimit 10 and n 256, ten names are filled,
        // the error is set, and the rest of the array is left untouched.
        if (g_Fake.sourcesMade >= g_Fake.sourceLimit) {
            g_Error = AL_OUT_OF_MEMORY;
            return;
        }
        sources[i] = static_cast<ALuint>(++g_Fake.sourcesMade);
    }
}

void KAVRO_AL_API alListener3f(ALenum, ALfloat, ALfloat, ALfloat) {}
void KAVRO_AL_API alListenerfv(ALenum, const ALfloat *) {}
void KAVRO_AL_API alListenerf(ALenum, ALfloat) {}
void KAVRO_AL_API alGetListenerf(ALenum, ALfloat *) {}
void KAVRO_AL_API alSourcef(ALuint, ALenum, ALfloat) {}
void KAVRO_AL_API alSourcefv(ALuint, ALenum, const ALfloat *) {}
void KAVRO_AL_API alSourcei(ALuint, ALenum, ALint) {}
void KAVRO_AL_API alGetSourcef(ALuint, ALenum, ALfloat *) {}
void KAVRO_AL_API alGetSourcei(ALuint, ALenum, ALint *) {}
void KAVRO_AL_API alSourcePlay(ALuint) {}
void KAVRO_AL_API alSourceStop(ALuint) {}
// Always false, even for names alGenSources handed out.
ALboolean KAVRO_AL_API alIsSource(ALuint) { return AL_FALSE; }
ALboolean KAVRO_AL_API alIsBuffer(ALuint) { return AL_FALSE; }
void KAVRO_AL_API alGenBuffers(ALsizei, ALuint *) {}
void KAVRO_AL_API alDeleteBuffers(ALsizei, const ALuint *) {}
void KAVRO_AL_API alBufferData(ALuint, ALenum, const ALvoid *, ALsizei, ALsizei) {}
void KAVRO_AL_API alDistanceModel(ALenum) {}
ALint KAVRO_AL_API alGetInteger(ALenum) { return 0; }

} // extern "C"
