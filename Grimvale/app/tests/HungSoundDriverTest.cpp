// The sound start against a sound driver that does not answer: the run named
// GrimvaleAppHungSoundDriverTest gives Wine an ALSA default device that writes into a named pipe
// (GRIMVALE_HUNG_SOUND_PIPE) that nothing reads, so that opening the device blocks inside the
// driver until the test opens the pipe; in the other runs these tests are skipped.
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

// Reads the pipe on a thread of its own (which opens it: the open waits for a device that opens it
// for writing) and tells whether a device still has it open: once no writer is left, a read
// answers at once with nothing.
class PipeWatch
{
public:
    ~PipeWatch() { Stop(); }
    bool Start(const std::string &path)
    {
        m_path = path;
        m_thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        return m_thread != nullptr;
    }
    // No device has the pipe open, within the time given: for 300 ms on end, every read answers
    // at once with nothing (with a writer, a read waits or brings bytes).
    bool WaitUntilNoWriter(DWORD milliseconds)
    {
        const DWORD start = GetTickCount();
        do {
            const LONG empty = m_nEmptyReads, full = m_nFullReads;
            Sleep(300);
            if (m_nEmptyReads - empty >= 8 && m_nFullReads == full)
                return true;
        } while (GetTickCount() - start < milliseconds);
        return false;
    }
    void Stop()
    {
        if (!m_thread)
            return;
        InterlockedExchange(&m_bStop, 1);
        // A read that waits for a writer is woken by one: the test's own, which closes at once.
        HANDLE wake = CreateFileA(m_path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (wake != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(wake, "x", 1, &written, nullptr);
            CloseHandle(wake);
        }
        WaitForSingleObject(m_thread, 10000);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }

private:
    static DWORD WINAPI Run(void *param)
    {
        auto *self = static_cast<PipeWatch *>(param);
        HANDLE pipe = CreateFileA(self->m_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE)
            return 1;
        static char buffer[65536];
        while (!self->m_bStop) {
            DWORD n = 0;
            if (ReadFile(pipe, buffer, sizeof(buffer), &n, nullptr) && n > 0) {
                InterlockedIncrement(&self->m_nFullReads);
            } else {
                InterlockedIncrement(&self->m_nEmptyReads);
                Sleep(20);
            }
        }
        CloseHandle(pipe);
        return 0;
    }

    std::string m_path;
    HANDLE m_thread = nullptr;
    LONG volatile m_bStop = 0, m_nEmptyReads = 0, m_nFullReads = 0;
};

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

    PipeWatch watch;
    ASSERT_TRUE(watch.Start(m_pipe));
    EXPECT_TRUE(watch.WaitUntilNoWriter(20000)) << "the device of the given-up start stays open";

    messages.Clear();
    EXPECT_EQ(1, InitializeSoundServer(settings)) << messages.Text();
    EXPECT_NE('\0', settings.DeviceName[0]) << "the device opened is not named";
    EXPECT_FALSE(watch.WaitUntilNoWriter(1000)) << "the game's device closed";
    ReleaseSoundServer();
    EXPECT_TRUE(watch.WaitUntilNoWriter(10000)) << "the released device stays open";
    EXPECT_EQ("", messages.Text());
}
