#include <AskAgain.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_reports;

void Report(const char *line) { g_reports.push_back(line); }

LRESULT CALLBACK AnsweringWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return message == WM_USER + 9 ? 99 : DefWindowProcA(window, message, wParam, lParam);
}

// Another thread that sends the asking thread's window a message and says whether it was answered.
struct Sender
{
    HWND window;
    LONG volatile answered = 0;

    static DWORD WINAPI Run(LPVOID param)
    {
        auto *self = static_cast<Sender *>(param);
        DWORD_PTR result = 0;
        if (SendMessageTimeoutA(self->window, WM_USER + 9, 0, 0, SMTO_NORMAL, 5000, &result) && result == 99)
            InterlockedExchange(&self->answered, 1);
        return 0;
    }
};

} // namespace

// A refusal that passes is asked for again, each attempt reported, until granted; a final one is
// asked for once; one that lasts is given up once its bound has passed, its reason kept as the
// last error.
TEST(AskingAgain, ARefusalThatPassesIsAskedForAgainWithinItsBound)
{
    const struct
    {
        DWORD refusal;
        int times;              // refusals before the grant
        bool made;
        int calls;
        size_t reports;
    } cases[] = {
        {0, 2, true, 3, 2},                 // without a reason, passing
        {0, 1000000, false, -1, 0},         // without a reason, lasting: until the bound
        {ERROR_ACCESS_DENIED, 1, false, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.refusal << " " << c.times << " times");
        g_reports.clear();
        int calls = 0;
        const DWORD start = GetTickCount();
        const int made = AskAgainWhileRefused<int>("thing", Report, [&] {
            if (++calls <= c.times) {
                SetLastError(c.refusal);
                return 0;
            }
            return 7;
        });
        const DWORD error = GetLastError(), took = GetTickCount() - start;
        EXPECT_EQ(c.made, made == 7);
        if (c.calls >= 0) {
            EXPECT_EQ(c.calls, calls);
            EXPECT_EQ(c.reports, g_reports.size());
        } else {
            EXPECT_GE(took, kRefusalBound);
            EXPECT_EQ(static_cast<size_t>(calls - 1), g_reports.size());
        }
        if (!c.made)
            EXPECT_EQ(c.refusal, error);
    }
    g_reports.clear();
    int calls = 0;
    AskAgainWhileRefused<int>("device", Report, [&] {
        SetLastError(++calls == 1 ? 0x88760868 : 0);
        return calls == 2 ? 1 : 0;
    }, [](DWORD) { return DWORD(60000); });
    ASSERT_EQ(1u, g_reports.size());
    EXPECT_EQ("device refused with 0x88760868 (1), asked again", g_reports[0]);
}

// The thread that asks again answers the messages sent to its windows while it pauses: a shown
// window keeps answering (here the grant waits for the answer; a plain sleep would leave the
// sender waiting until it gives up).
TEST(AskingAgain, ThePausesAnswerTheMessagesSentToTheWindow)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = AnsweringWindowProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "GrimvaleAskingAgainWindow";
    RegisterClassA(&wc);
    HWND window = CreateWindowA(wc.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, NULL, NULL, wc.hInstance, NULL);
    ASSERT_NE(window, (HWND)NULL);
    Sender sender = {window};
    HANDLE thread = CreateThread(NULL, 0, Sender::Run, &sender, 0, NULL);
    ASSERT_NE(thread, (HANDLE)NULL);
    // Refused without a reason until the message is answered; final once the sender has ended.
    const bool made = AskAgainWhileRefused<bool>(
        "window", nullptr, [&] { return sender.answered != 0; },
        [&](DWORD) { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0 ? DWORD(0) : DWORD(600000); });
    EXPECT_TRUE(made) << "the message sent meanwhile was not answered";
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    DestroyWindow(window);
}
