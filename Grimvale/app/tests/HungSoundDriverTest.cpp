// The sound start against a sound driver that does not answer: the run named
// GrimvaleAppHungSoundDriverTest gives Wine an ALSA default device that writes into a named pipe
// (GRIMVALE_HUNG_SOUND_PIPE) that nothing reads, so that opening the device blocks inside the
// driver until the test opens the pipe; in the other runs these tests are skipped.
#include "SoundPipe.h"

#include <App.h>
#include <MessageCapture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

size_t CountOf(const std::string &text, const char *what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class WithAHungSoundDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pipe[MAX_PATH] = "";
        const DWORD n = GetEnvironmentVariableA("GRIMVALE_HUNG_SOUND_PIPE", pipe, sizeof(pipe));
        if (n == 0 || n >= sizeof(pipe))
            GTEST_SKIP() << "the sound driver answers here; GrimvaleAppHungSoundDriverTest runs this with one that does not";
        m_pipe = std::string("Z:") + pipe;
    }

    std::string m_pipe;
};

} // namespace

// The start is given up at its bound and said once; when the driver answers later, the device that
// the given-up start opens closes again by itself. A start then opens its device, which stays open
// while the game has it and closes with the release.
TEST_F(WithAHungSoundDriver, AStartGivenUpClosesWhatItOpensOnceItsDriverAnswers)
{
    MessageCapture messages;
    SOUND_SETTINGS settings = {};
    settings.MasterVolume = 1;
    settings.MusicVolume = 1;
    const DWORD start = GetTickCount();
    EXPECT_EQ(0, InitializeSoundServer(settings));
    const DWORD waited = GetTickCount() - start;
    EXPECT_GE(waited, 4900u);
    EXPECT_LT(waited, 8000u) << "the start was not given up at its bound";
    EXPECT_EQ(1u, CountOf(messages.Text(), "Failed to initialize Sound Server")) << messages.Text();
    EXPECT_FALSE(SoundDeviceOpen());

    SoundPipeReader watch;
    ASSERT_TRUE(watch.Open(m_pipe, false));
    EXPECT_TRUE(watch.WaitUntilNoWriter(20000)) << "the device of the given-up start stays open";

    messages.Clear();
    EXPECT_EQ(1, InitializeSoundServer(settings)) << messages.Text();
    EXPECT_NE('\0', settings.DeviceName[0]) << "the device opened is not named";
    EXPECT_FALSE(watch.WaitUntilNoWriter(1000)) << "the game's device closed";
    ReleaseSoundServer();
    EXPECT_TRUE(watch.WaitUntilNoWriter(10000)) << "the released device stays open";
    EXPECT_EQ("", messages.Text());
}
