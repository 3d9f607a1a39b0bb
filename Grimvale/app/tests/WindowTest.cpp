// The game window and the threads around it: messages that reach the window while the GUI goes,
// and a box that another thread opens naming the game window as its owner.
#include <App.h>
#include <Common.h>
#include <GLFont.h>
#include <Helpers.h>

#include "FakeWorld.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// What reached the window while ReleaseGUI ran.
volatile LONG g_bReleasing = 0;
volatile LONG g_nAnsweredDuringRelease = 0;
volatile LONG g_nFoundARoot = 0;

// The game's window procedure, watched: a message answered while the GUI goes must find no root
// (what it would find is the tree being freed). Such a message is counted, not handed on.
LRESULT CALLBACK WatchedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (g_bReleasing && message == WM_MOUSEMOVE) {
        InterlockedIncrement(&g_nAnsweredDuringRelease);
        if (g_pGUIRoot) {
            InterlockedIncrement(&g_nFoundARoot);
            return 0;
        }
    }
    return WindowProc(window, message, wParam, lParam);
}

class GameWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ResetFakeWorld();
        g_nFlowState = FLOW_MENU;
        g_nMenuStage = STAGE_NONE;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = WatchedWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "GrimvaleWindowTest";
        RegisterClassA(&wc);
        g_hWnd = CreateWindowExA(0, wc.lpszClassName, "window", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                                 nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, g_hWnd);
    }
    void TearDown() override
    {
        ReleaseGUI();
        if (g_hWnd)
            DestroyWindow(g_hWnd);
        g_hWnd = nullptr;
        g_nFlowState = FLOW_START_LOGO;
        CoUninitialize();
    }
    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
};

// Sends the window mouse moves until told to stop.
struct MouseMover
{
    HWND window;
    volatile LONG stop = 0;
    static DWORD WINAPI Run(void *param)
    {
        auto *self = static_cast<MouseMover *>(param);
        while (!self->stop) {
            DWORD_PTR result = 0;
            SendMessageTimeoutA(self->window, WM_MOUSEMOVE, 0, MAKELPARAM(200, 150), SMTO_NORMAL, 5000, &result);
        }
        return 0;
    }
};

// A thread's box that names the game window as its owner; another thread answers it.
struct OwnedBox
{
    HWND owner;
    volatile LONG seen = 0;
    volatile LONG answered = 0;
    static DWORD WINAPI Show(void *param)
    {
        auto *self = static_cast<OwnedBox *>(param);
        GrimvaleMessageBox(self->owner, "Owned by another thread", "Grimvale window test", MB_OK);
        InterlockedExchange(&self->answered, 1);
        return 0;
    }
    // Answers the box once it is there, for as long as it has not been answered (a box that
    // waited for the window thread opens late).
    static DWORD WINAPI Answer(void *param)
    {
        auto *self = static_cast<OwnedBox *>(param);
        for (int i = 0; i < 1200 && !self->answered; ++i) {
            if (HWND box = FindWindowA("#32770", "Grimvale window test")) {
                InterlockedExchange(&self->seen, 1);
                PostMessageA(box, WM_COMMAND, IDOK, 0);
            }
            Sleep(50);
        }
        return 0;
    }
};

} // namespace

// The GUI's release waits for the font prefetch, answering what other threads send the window
// meanwhile; none of those messages reaches the tree that is being freed.
TEST_F(GameWindow, MessagesSentWhileTheGUIGoesReachNoFreedControl)
{
    std::ifstream in(GRIMVALE_LAYOUT, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(S_OK, LoadGUIFromBytes(bytes.data(), static_cast<uint32_t>(bytes.size())));
    // Large faces keep the prefetch busy while the GUI goes.
    for (int height : {-400, -420, -440, -460}) {
        OPENGLFONT font = {};
        font.logfont.lfHeight = height;
        font.logfont.lfWeight = 700;
        strcpy(font.logfont.lfFaceName, "Liberation Serif");
        font.color = 0xFFFFFFFF;
        font.unicoderangefirst = 32;
        font.unicoderangelast = 126;
        PrefetchGLFontMasks(&font, nullptr, 0);
    }
    MouseMover mover = {g_hWnd};
    HANDLE thread = CreateThread(nullptr, 0, MouseMover::Run, &mover, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    Sleep(50);
    InterlockedExchange(&g_bReleasing, 1);
    ReleaseGUI();
    InterlockedExchange(&g_bReleasing, 0);
    InterlockedExchange(&mover.stop, 1);
    while (WaitForSingleObject(thread, 10) == WAIT_TIMEOUT)
        Pump();
    CloseHandle(thread);
    EXPECT_GT(g_nAnsweredDuringRelease, 0) << "no message came during the release: the test saw nothing";
    EXPECT_EQ(0, g_nFoundARoot) << "messages reached the root while it was freed";
}

// A box that another thread opens naming the game window as its owner would wait for the window
// thread (a box disables its owner), which here waits for that box's thread without answering
// anything (as it does inside a driver's call): the box keeps no owner, opens, and is answered.
TEST_F(GameWindow, ABoxOfAnotherThreadNamingTheGameWindowOpensWhileTheWindowThreadWaits)
{
    PrepareDesktop();
    SetEnvironmentVariableA("GRIMVALE_REAL_MESSAGE_BOXES", "1");
    OwnedBox box = {g_hWnd};
    HANDLE shown = CreateThread(nullptr, 0, OwnedBox::Show, &box, 0, nullptr);
    HANDLE answerer = CreateThread(nullptr, 0, OwnedBox::Answer, &box, 0, nullptr);
    ASSERT_NE(nullptr, shown);
    ASSERT_NE(nullptr, answerer);
    const DWORD waited = WaitForSingleObject(shown, 15000);
    EXPECT_EQ(WAIT_OBJECT_0, waited) << "the box waited for the window thread";
    // Let a box that waited for this thread go, whatever happened.
    for (int i = 0; i < 6000 && WaitForSingleObject(shown, 10) == WAIT_TIMEOUT; ++i)
        Pump();
    WaitForSingleObject(answerer, 60000);
    EXPECT_EQ(1, box.seen) << "the box did not open";
    CloseHandle(shown);
    CloseHandle(answerer);
    SetEnvironmentVariableA("GRIMVALE_REAL_MESSAGE_BOXES", nullptr);
    SetMessageBoxHooks(nullptr, nullptr);
    RestoreFilterKeys();
}
