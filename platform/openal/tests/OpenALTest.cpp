// The OpenAL layer: devices and contexts, errors for bad handles and names, buffers and their
// formats, the source state machine, and what the mixer puts out (rendered on request by the
// render-only device, so every number is exact), plus sounds played through waveOut and the close
// of a device whose driver keeps blocks after its reset.
#include "OpenAL.h"

#include "LateDriver.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class OpenALTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = alcOpenDevice(KAVRO_AL_RENDER_DEVICE);
        ASSERT_NE(device, nullptr);
        context = alcCreateContext(device, nullptr);
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(alcMakeContextCurrent(context), ALC_TRUE);
        alGetError();
    }
    void TearDown() override
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        EXPECT_EQ(alcCloseDevice(device), ALC_TRUE);
    }

    // A buffer of frames mono 16-bit frames of one value, at rate.
    ALuint ConstantBuffer(int16_t value, int frames, int rate = KAVRO_AL_MIX_RATE)
    {
        std::vector<int16_t> samples(frames, value);
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), frames * 2, rate);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        return buffer;
    }
    ALuint NewSource(ALuint buffer)
    {
        ALuint source = 0;
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        return source;
    }
    std::vector<int16_t> Render(int frames)
    {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 0x7777);
        EXPECT_EQ(alcRenderSamplesKAVRO(device, out.data(), frames), ALC_TRUE);
        return out;
    }
    ALint State(ALuint source)
    {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state;
    }

    ALCdevice *device = nullptr;
    ALCcontext *context = nullptr;
};

} // namespace

TEST(OpenALDevices, ListAndExtensionAndBadHandles)
{
    EXPECT_EQ(alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT"), ALC_TRUE);
    const char *list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list, "Kavro Software");
    // Names follow one another, each ended by NUL, the list by an empty name.
    const char *p = list;
    int names = 0;
    while (*p) {
        p += strlen(p) + 1;
        ++names;
    }
    EXPECT_GE(names, 1);
    // The text stays where it was: callers keep pointers into it.
    EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), list);

    // Bad handles are errors, never crashes.
    ALCdevice *bogus = reinterpret_cast<ALCdevice *>(static_cast<uintptr_t>(0x1234));
    alcGetError(nullptr);
    EXPECT_EQ(alcCloseDevice(bogus), ALC_FALSE);
    EXPECT_EQ(alcGetError(nullptr), ALC_INVALID_DEVICE);
    EXPECT_EQ(alcCreateContext(nullptr, nullptr), nullptr);
    EXPECT_EQ(alcMakeContextCurrent(reinterpret_cast<ALCcontext *>(bogus)), ALC_FALSE);
    EXPECT_EQ(alcGetError(nullptr), ALC_INVALID_CONTEXT);
    EXPECT_EQ(alcOpenDevice("no such device"), nullptr);
    EXPECT_EQ(alcGetError(nullptr), ALC_INVALID_VALUE);

    // Without a current context the AL calls do nothing and say so.
    alcMakeContextCurrent(nullptr);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_EQ(alIsBuffer(1), AL_FALSE);
    EXPECT_EQ(alIsSource(1), AL_FALSE);
    ALuint name = 77;
    alGenSources(1, &name);
    EXPECT_EQ(name, 77u);
    ALfloat gain = -3.0f;
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_EQ(gain, -3.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
}

TEST(OpenALDevices, DestroyingTheCurrentContextLeavesNoneCurrent)
{
    ALCdevice *device = alcOpenDevice(KAVRO_AL_RENDER_DEVICE);
    ALCcontext *context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    EXPECT_EQ(alcGetContextsDevice(context), device);
    alcDestroyContext(context);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    // Closing a device closes the contexts left on it.
    alcCreateContext(device, nullptr);
    EXPECT_EQ(alcCloseDevice(device), ALC_TRUE);
}

TEST_F(OpenALTest, BufferFormatsAndTheirErrors)
{
    const uint8_t bytes[8] = {0, 64, 128, 255, 1, 2, 3, 4};
    struct Case
    {
        ALenum format;
        ALsizei size, rate;
        ALenum error;
        ALint bits, channels;
    } cases[] = {
        {AL_FORMAT_MONO8, 8, 11025, AL_NO_ERROR, 8, 1},
        {AL_FORMAT_MONO16, 8, 22050, AL_NO_ERROR, 16, 1},
        {AL_FORMAT_STEREO8, 8, 8000, AL_NO_ERROR, 8, 2},
        {AL_FORMAT_STEREO16, 7, 44100, AL_NO_ERROR, 16, 2},   // the partial frame is dropped
        {0, 8, 11025, AL_INVALID_ENUM, 8, 1},
        {AL_FORMAT_MONO8, 8, 0, AL_INVALID_VALUE, 8, 1},
        {AL_FORMAT_MONO8, -1, 8000, AL_INVALID_VALUE, 8, 1},
    };
    for (const Case &c : cases) {
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        ASSERT_NE(buffer, 0u);
        alBufferData(buffer, c.format, bytes, c.size, c.rate);
        EXPECT_EQ(alGetError(), c.error) << std::hex << c.format;
        if (c.error == AL_NO_ERROR) {
            ALint v = 0;
            alGetBufferi(buffer, AL_BITS, &v);
            EXPECT_EQ(v, c.bits);
            alGetBufferi(buffer, AL_CHANNELS, &v);
            EXPECT_EQ(v, c.channels);
            alGetBufferi(buffer, AL_FREQUENCY, &v);
            EXPECT_EQ(v, c.rate);
        }
        alDeleteBuffers(1, &buffer);
        EXPECT_EQ(alIsBuffer(buffer), AL_FALSE);
    }
    alBufferData(999999, AL_FORMAT_MONO8, bytes, 8, 8000);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    alBufferData(0, AL_FORMAT_MONO8, nullptr, 8, 8000);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

// A buffer held by a source is not deleted or refilled; a playing source keeps its buffer.
TEST_F(OpenALTest, BuffersInUseAreProtected)
{
    ALuint buffer = ConstantBuffer(1000, 100);
    ALuint source = NewSource(buffer);
    alDeleteBuffers(1, &buffer);
    EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
    EXPECT_EQ(alIsBuffer(buffer), AL_TRUE);
    alSourcePlay(source);
    alSourcei(source, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    alDeleteBuffers(1, &buffer);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alDeleteSources(1, &source);
    alSourcePlay(source);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

TEST_F(OpenALTest, SourceStatesFollowPlayStopPauseAndTheEndOfTheSound)
{
    ALuint buffer = ConstantBuffer(1000, 1000);
    ALuint empty = 0;
    alGenBuffers(1, &empty);
    ALuint source = NewSource(buffer), silent = NewSource(empty), none = NewSource(0);
    EXPECT_EQ(State(source), AL_INITIAL);
    alSourcePlay(none);
    alSourcePlay(silent);
    EXPECT_EQ(State(none), AL_STOPPED);
    EXPECT_EQ(State(silent), AL_STOPPED);

    alSourcePlay(source);
    EXPECT_EQ(State(source), AL_PLAYING);
    Render(600);
    ALint offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 600);
    alSourcePause(source);
    EXPECT_EQ(State(source), AL_PAUSED);
    Render(600);
    alSourcePlay(source);     // resumes where it paused
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 600);
    alSourcePlay(source);     // playing: starts again from the beginning
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 0);
    Render(999);
    EXPECT_EQ(State(source), AL_PLAYING);
    std::vector<int16_t> out = Render(10);
    EXPECT_EQ(State(source), AL_STOPPED);
    EXPECT_NE(out[0], 0);
    EXPECT_EQ(out[4], 0) << "silence after the end";

    alSourcei(source, AL_LOOPING, AL_TRUE);
    alSourcePlay(source);
    Render(5000);
    EXPECT_EQ(State(source), AL_PLAYING);
    alSourceStop(source);
    EXPECT_EQ(State(source), AL_STOPPED);
    alSourceRewind(source);
    EXPECT_EQ(State(source), AL_INITIAL);
    alSourcei(source, AL_LOOPING, 5);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

TEST_F(OpenALTest, PitchAndRateSetHowFastTheSoundRuns)
{
    struct Case
    {
        int rate;
        float pitch;
        int outputFrames;   // frames of output the 2205-frame buffer lasts
    } cases[] = {{44100, 1.0f, 2205}, {44100, 2.0f, 1103}, {22050, 1.0f, 4410}, {22050, 0.5f, 8820}};
    for (const Case &c : cases) {
        ALuint source = NewSource(ConstantBuffer(500, 2205, c.rate));
        alSourcef(source, AL_PITCH, c.pitch);
        alSourcePlay(source);
        Render(c.outputFrames - 1);
        EXPECT_EQ(State(source), AL_PLAYING) << c.rate << " " << c.pitch;
        Render(2);
        EXPECT_EQ(State(source), AL_STOPPED) << c.rate << " " << c.pitch;
    }
    ALuint source = NewSource(0);
    for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
        alSourcef(source, AL_PITCH, bad);
        EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    }
}

// What one mono source of a constant value puts into the left and right channel.
TEST_F(OpenALTest, MixFollowsGainDistanceAndDirection)
{
    const float half = 0.70710678f;
    struct Case
    {
        const char *what;
        ALenum model;
        float x, z, gain, reference, rolloff, maxDistance, listenerGain;
        float left, right;     // times the value
    } cases[] = {
        {"at the listener", AL_INVERSE_DISTANCE_CLAMPED, 0, 0, 1, 1, 1, 1e30f, 1, half, half},
        {"half gain", AL_INVERSE_DISTANCE_CLAMPED, 0, 0, 0.5f, 1, 1, 1e30f, 1, half / 2, half / 2},
        {"listener gain", AL_INVERSE_DISTANCE_CLAMPED, 0, 0, 1, 1, 1, 1e30f, 0.25f, half / 4, half / 4},
        {"ahead at 2: inverse", AL_INVERSE_DISTANCE_CLAMPED, 0, -2, 1, 1, 1, 1e30f, 1, half / 2, half / 2},
        {"ahead at 4: inverse, max 2", AL_INVERSE_DISTANCE_CLAMPED, 0, -4, 1, 1, 1, 2, 1, half / 2, half / 2},
        {"ahead at 3: linear to 5", AL_LINEAR_DISTANCE_CLAMPED, 0, -3, 1, 1, 1, 5, 1, half / 2, half / 2},
        {"ahead at 4: exponent 2", AL_EXPONENT_DISTANCE_CLAMPED, 0, -4, 1, 1, 2, 1e30f, 1, half / 16, half / 16},
        {"ahead at 9: no model", AL_NONE, 0, -9, 1, 1, 1, 1e30f, 1, half, half},
        {"right at 1", AL_INVERSE_DISTANCE_CLAMPED, 1, 0, 1, 1, 1, 1e30f, 1, 0, 1},
        {"left at 1", AL_INVERSE_DISTANCE_CLAMPED, -1, 0, 1, 1, 1, 1e30f, 1, 1, 0},
    };
    for (const Case &c : cases) {
        ALuint source = NewSource(ConstantBuffer(10000, 4000));
        alDistanceModel(c.model);
        alListenerf(AL_GAIN, c.listenerGain);
        alSource3f(source, AL_POSITION, c.x, 0, c.z);
        alSourcef(source, AL_GAIN, c.gain);
        alSourcef(source, AL_REFERENCE_DISTANCE, c.reference);
        alSourcef(source, AL_ROLLOFF_FACTOR, c.rolloff);
        alSourcef(source, AL_MAX_DISTANCE, c.maxDistance);
        ASSERT_EQ(alGetError(), AL_NO_ERROR) << c.what;
        alSourcePlay(source);
        std::vector<int16_t> out = Render(4);
        EXPECT_NEAR(out[2], 10000 * c.left, 2) << c.what;
        EXPECT_NEAR(out[3], 10000 * c.right, 2) << c.what;
        alSourceStop(source);
    }
    alDistanceModel(0x1234);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED) << "the last valid model stays";
}

TEST_F(OpenALTest, SourcesAddUpAndClip)
{
    ALuint a = NewSource(ConstantBuffer(30000, 100)), b = NewSource(ConstantBuffer(30000, 100));
    alSourcePlay(a);
    alSourcePlay(b);
    std::vector<int16_t> out = Render(2);
    EXPECT_EQ(out[0], 32767);
    ALuint c = NewSource(ConstantBuffer(-30000, 100));
    alSourceStop(b);
    alSourcePlay(c);
    out = Render(2);
    EXPECT_EQ(out[0], 0);
}

TEST_F(OpenALTest, ParametersReadBack)
{
    ALuint source = NewSource(0);
    alSourcef(source, AL_MAX_DISTANCE, 12.5f);
    alSource3f(source, AL_POSITION, 1, 2, 3);
    ALfloat v = 0, xyz[3] = {};
    alGetSourcef(source, AL_MAX_DISTANCE, &v);
    EXPECT_EQ(v, 12.5f);
    alGetSourcefv(source, AL_POSITION, xyz);
    EXPECT_EQ(xyz[2], 3.0f);
    const ALfloat orientation[6] = {0, 0, 1, 0, 1, 0};
    alListenerfv(AL_ORIENTATION, orientation);
    ALfloat back[6] = {};
    alGetListenerfv(AL_ORIENTATION, back);
    EXPECT_EQ(memcmp(back, orientation, sizeof(back)), 0);
    alSourcef(source, AL_GAIN, -1.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alSourcef(source, 0x7777, 1.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    EXPECT_EQ(alGetError(), AL_NO_ERROR) << "reading the error clears it";
}

namespace {

// Plays a tenth of a second on the device to its end; answers the source's last state.
ALint PlayToTheEnd(ALCdevice *device)
{
    ALCcontext *context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    std::vector<uint8_t> samples(4410, 200);
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO8, samples.data(), static_cast<ALsizei>(samples.size()), 44100);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcePlay(source);
    ALint state = AL_PLAYING;
    for (int i = 0; i < 500 && state == AL_PLAYING; ++i) {
        Sleep(10);
        alGetSourcei(source, AL_SOURCE_STATE, &state);
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    return state;
}

} // namespace

// Through waveOut on a thread: scripts/test.sh gives Wine a null ALSA sink, which plays faster
// than real time; without any sound device the default device does not open.
TEST(OpenALOutput, DefaultDevicePlaysASoundToItsEnd)
{
    ALCdevice *device = alcOpenDevice(nullptr);
    if (!device) {
        EXPECT_EQ(alcGetError(nullptr), ALC_INVALID_VALUE);
        GTEST_SKIP() << "no wave output device";
    }
    EXPECT_EQ(PlayToTheEnd(device), AL_STOPPED);
    EXPECT_EQ(alcCloseDevice(device), ALC_TRUE);
}

// A device closed while the driver still holds a block after its reset: the output thread keeps
// the block's header and samples until the driver has handed it back, and the close ends then;
// also when the driver's unprepare of the queued block answers something else than "still
// playing" (the header's own flags say that the driver still holds it).
TEST(OpenALOutput, ClosingWaitsForTheDriverToHandBackEveryBlock)
{
    for (UINT answer : {UINT(WAVERR_STILLPLAYING), UINT(MMSYSERR_ERROR), UINT(MMSYSERR_INVALHANDLE)}) {
        SCOPED_TRACE(testing::Message() << "unprepare answers " << answer << " while the block is held");
        ALCdevice *device = nullptr;
        {
            LateDriverInstalled driver(true, answer);
            ASSERT_TRUE(driver.Installed());
            device = alcOpenDevice(nullptr);
            if (device) {
                WaitForAWrittenBlock();   // blocks go to the driver from the open on
                EXPECT_NE(g_Late.lastWritten, nullptr);
                EXPECT_EQ(alcCloseDevice(device), ALC_TRUE);
            }
        }
        if (!device)
            GTEST_SKIP() << "no wave output device";
        ASSERT_NE(g_Late.handBack, nullptr) << "the driver's reset was not met";
        WaitForSingleObject(g_Late.handBack, INFINITE);
        CloseHandle(g_Late.handBack);
        CloseHandle(g_Late.outputThread);
        EXPECT_EQ(g_Late.goneBeforeHandedBack, 0)
            << "the output thread ended, its blocks freed, while the driver still held one of them";
    }
}

namespace {

DWORD WINAPI CloseDevice(void *device)
{
    return alcCloseDevice(static_cast<ALCdevice *>(device));
}

} // namespace

// A driver that never hands a block back after its reset: the close gives it a bound (two
// seconds) and then returns, leaving the block to the driver: its header and samples stay where
// they are, never handed out again, and a new device opens and plays.
TEST(OpenALOutput, ClosingLeavesABlockTheDriverNeverHandsBackToIt)
{
    ALCdevice *device = nullptr;
    {
        LateDriverInstalled driver(false);
        ASSERT_TRUE(driver.Installed());
        device = alcOpenDevice(nullptr);
        if (!device)
            GTEST_SKIP() << "no wave output device";
        WaitForAWrittenBlock();
        ASSERT_NE(g_Late.lastWritten, nullptr);
        // The close runs on a thread of its own, so that a close that never returns fails the
        // test instead of hanging it; the wait is far above the bound, for a busy machine.
        const ULONGLONG start = GetTickCount64();
        HANDLE closing = CreateThread(nullptr, 0, CloseDevice, device, 0, nullptr);
        ASSERT_NE(closing, nullptr);
        ASSERT_EQ(WaitForSingleObject(closing, 60000), WAIT_OBJECT_0)
            << "the close still waits, a minute on, for a block the driver never hands back";
        DWORD closed = 0;
        GetExitCodeThread(closing, &closed);
        CloseHandle(closing);
        EXPECT_EQ(closed, DWORD(ALC_TRUE));
        printf("the close returned after %llu ms\n", GetTickCount64() - start);
        ASSERT_NE(g_Late.held, nullptr) << "the driver's reset was not met";
        CloseHandle(g_Late.outputThread);
    }
    // The driver goes on with the block it kept: its header and samples are where they were.
    WAVEHDR *held = g_Late.held;
    ASSERT_EQ(held->lpData, g_Late.heldData) << "the header of the block the driver keeps was freed";
    ASSERT_EQ(held->dwBufferLength, 1024u * 4) << "the header of the block the driver keeps was freed";
    held->dwFlags = (held->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    memset(held->lpData, 0x55, held->dwBufferLength);

    // A new device opens and plays; none of its blocks is the one the driver keeps.
    {
        LateDriverInstalled driver(true);
        ASSERT_TRUE(driver.Installed());
        g_Late.keptByTheDriver = held;
        device = alcOpenDevice(nullptr);
        ASSERT_NE(device, nullptr) << "no new device opens after the close";
        EXPECT_EQ(PlayToTheEnd(device), AL_STOPPED);
        EXPECT_EQ(alcCloseDevice(device), ALC_TRUE);
    }
    if (g_Late.handBack) {
        WaitForSingleObject(g_Late.handBack, INFINITE);
        CloseHandle(g_Late.handBack);
    }
    CloseHandle(g_Late.outputThread);
    EXPECT_EQ(g_Late.keptWrittenAgain, 0) << "the block the driver keeps was handed out again";
}
