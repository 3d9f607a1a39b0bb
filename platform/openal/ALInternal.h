// The state behind the OpenAL layer: devices with their buffers and contexts, contexts with their
// listener and sources. One library-wide lock guards all of it; the API functions and the output
// threads take it for each call and each mixed block.
#pragma once

#include "OpenAL.h"

#include <AnsweringWaits.h>

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kal {

struct Buffer
{
    int channels = 1;
    int bits = 8;
    ALsizei frequency = 0;
    ALsizei bytes = 0;                  // as given to alBufferData
    std::vector<int16_t> samples;       // interleaved, 16-bit
    uint32_t frames = 0;
    int users = 0;                      // sources that hold the buffer
};

struct Source
{
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float direction[3] = {0, 0, 0};
    float gain = 1.0f;
    float pitch = 1.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float referenceDistance = 1.0f;
    float rolloffFactor = 1.0f;
    float maxDistance = 3.4028235e38f;
    float coneInner = 360.0f, coneOuter = 360.0f, coneOuterGain = 0.0f;
    bool looping = false;
    bool relative = false;
    ALuint buffer = 0;
    ALenum state = AL_INITIAL;
    double cursor = 0.0;                // frames into the buffer
};

struct Device;

struct Context
{
    Device *device = nullptr;
    float listenerGain = 1.0f;
    float listenerPosition[3] = {0, 0, 0};
    float listenerVelocity[3] = {0, 0, 0};
    float listenerOrientation[6] = {0, 0, -1, 0, 1, 0};
    ALenum distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    float dopplerFactor = 1.0f, dopplerVelocity = 1.0f, speedOfSound = 343.3f;
    ALenum error = AL_NO_ERROR;
    std::map<ALuint, Source> sources;
};

struct Device
{
    std::string name;
    bool renderOnly = false;
    ALCenum error = ALC_NO_ERROR;
    std::map<ALuint, Buffer> buffers;
    std::vector<Context *> contexts;
    // waveOut output (not for the render-only device)
    HWAVEOUT waveOut = nullptr;
    HANDLE event = nullptr;
    HANDLE thread = nullptr;   // the mixing thread
    std::atomic<bool> stopping{false};
};

// The lock over every device, context, source and buffer. The mixing thread holds it while it
// mixes; its waiters answer what that thread sends their windows (a crash report it shows).
AnsweringLock &Lock();

// Mixes frames stereo frames of every playing source of the device's contexts into out
// (interleaved 16-bit); advances the sources. Called with the lock held.
void MixDevice(Device &device, int16_t *out, uint32_t frames);
// The gain by distance of a source under a distance model (the listener's frame is the context's).
float DistanceGain(const Context &context, const Source &source, float distance);

// waveOut output of a device: opens the wave mapper (or device id) and starts the mixing thread;
// false when no wave device opens.
bool StartOutput(Device &device, UINT waveDevice);
void StopOutput(Device &device);

} // namespace kal
