// Key names, bindings and the capture of a new binding.
#include <App.h>

#include "FakeWorld.h"

#include <gtest/gtest.h>

TEST(KeyNames, NamesAndCodes)
{
    const struct
    {
        const char *name;
        uint8_t code;
    } cases[] = {
        {"Left Mouse Button", 0}, {"Mouse Wheel Down", 4}, {"Mouse XButton2", 6}, {"W", 'W'}, {"0", '0'},
        {"Num7", 103}, {"F12", 123}, {"Esc", 27}, {"Left Back Slash", 226}, {"Key_12", 12}, {"Key_7", 7},
        {"Unassigned", 255}, {"Asterisk", 255}, {"w", 255}, {"", 255},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.code, GetInputCode(c.name)) << c.name;
    EXPECT_STREQ("Right Mouse Button", GetInputName(2));
    EXPECT_STREQ("Key_7", GetInputName(7));
    EXPECT_STREQ("Unassigned", GetInputName(255));
    EXPECT_STREQ("Key_254", GetInputName(254));
    // Every name reads back as its own code.
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(code, GetInputCode(GetInputName(static_cast<uint8_t>(code)))) << code;
}

TEST(Bindings, ACodeBoundTwiceSetsBothFlags)
{
    ResetFakeWorld();
    g_FakeWorld.hasPlayer = true;
    SetDefaultControls(g_ControlsSettings);
    g_ControlsSettings.Keys[GA_JUMP] = VK_F4;   // also QuickSave's
    SetActionState(VK_F4, 1);
    EXPECT_EQ(1, g_FakeWorld.flags[GA_JUMP]);
    EXPECT_EQ(1, g_FakeWorld.flags[GA_QUICK_SAVE]);
    SetActionState(VK_F4, 0);
    EXPECT_EQ(0, g_FakeWorld.flags[GA_JUMP]);
    EXPECT_EQ(0, g_FakeWorld.flags[GA_QUICK_SAVE]);
    SetActionState(200, 1);   // bound to nothing
    for (uint8_t flag : g_FakeWorld.flags)
        EXPECT_EQ(0, flag);
}

TEST(Bindings, CaptureMovesTheCodeAndRefusesTheWheelForHeldActions)
{
    SetDefaultControls(g_WorkControlsSettings);
    g_pCaptureTarget = nullptr;
    EXPECT_EQ(0, CaptureBinding('X'));   // nothing waits

    g_pCaptureTarget = &g_WorkControlsSettings.Keys[GA_JUMP];
    EXPECT_EQ(0, CaptureBinding(VK_ESCAPE));            // Esc is never captured
    EXPECT_EQ(1, CaptureBinding(3));                    // wheel refused for Jump, still waiting
    EXPECT_EQ(&g_WorkControlsSettings.Keys[GA_JUMP], g_pCaptureTarget);
    EXPECT_EQ(1, CaptureBinding(VK_F4));
    EXPECT_EQ(nullptr, g_pCaptureTarget);
    EXPECT_EQ(VK_F4, g_WorkControlsSettings.Keys[GA_JUMP]);
    EXPECT_EQ(INPUT_UNBOUND, g_WorkControlsSettings.Keys[GA_QUICK_SAVE]);

    g_pCaptureTarget = &g_WorkControlsSettings.Keys[GA_ATTACK];
    EXPECT_EQ(1, CaptureBinding(4));
    EXPECT_EQ(0, g_WorkControlsSettings.Keys[GA_ATTACK]);   // still the left button
    g_pCaptureTarget = &g_WorkControlsSettings.Keys[GA_SHOTGUN];
    EXPECT_EQ(1, CaptureBinding(4));                        // weapon selection takes the wheel
    EXPECT_EQ(4, g_WorkControlsSettings.Keys[GA_SHOTGUN]);
    EXPECT_EQ(INPUT_UNBOUND, g_WorkControlsSettings.Keys[GA_NEXT_WEAPON]);
    g_pCaptureTarget = nullptr;
}

TEST(HeadsUpDisplay, NumberTextsKeepEveryDigit)
{
    PrepareHeadsUpDisplay();
    const struct
    {
        int n;
        const char *text;
    } cases[] = {{-150, "-150"}, {-400, "-400"}, {1000, "400"}, {-1000, "-400"}, {0, "0"}, {99, "99"}};
    for (const auto &c : cases)
        EXPECT_STREQ(c.text, GetNumberText(c.n)) << c.n;
    EXPECT_EQ(200, g_nMaxAmmo[1]);
    EXPECT_EQ(10, g_nMaxAmmo[7]);
    EXPECT_EQ(0, g_nSniperZoom);
}

namespace {

// A level being played with the fake world's player and the default controls.
class Playing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetFakeWorld();
        g_FakeWorld.hasPlayer = true;
        SetDefaultControls(g_ControlsSettings);
        g_ControlsSettings.MouseSensitivity = 10;
        g_ControlsSettings.InvertMouse = 0;
        g_nFlowState = FLOW_PLAYING;
        g_nMenuStage = STAGE_PLAYING;
        g_nSaveRequest = SAVE_NONE;
    }
    void TearDown() override
    {
        if (g_hWnd)
            DestroyWindow(g_hWnd);
        g_hWnd = nullptr;
        g_nFlowState = FLOW_START_LOGO;
        g_nMenuStage = STAGE_NONE;
        g_nSaveRequest = SAVE_NONE;
        ResetFakeWorld();
    }
    // A visible window of the game's window procedure, as g_hWnd.
    void OpenWindow()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "GrimvaleInputTest";
        RegisterClassA(&wc);
        g_hWnd = CreateWindowExA(0, wc.lpszClassName, "input", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                                 nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, g_hWnd);
        memset(&g_DesktopMode, 0, sizeof(g_DesktopMode));
        g_DesktopMode.dmSize = sizeof(g_DesktopMode);
        EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &g_DesktopMode);
    }
    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    static bool NothingHeld()
    {
        for (uint8_t flag : g_FakeWorld.flags)
            if (flag)
                return false;
        return true;
    }
};

} // namespace

TEST_F(Playing, LosingTheKeyboardOrMouseLetsGoOfEveryHeldInput)
{
    // A key held while a box, another window or a mode change takes the input never gets its
    // key-up: the window lets go of everything it held.
    const struct
    {
        UINT message;
        WPARAM wParam;
        bool releases;
    } cases[] = {
        {WM_KILLFOCUS, 0, true},
        {WM_CANCELMODE, 0, true},
        {WM_ACTIVATE, WA_INACTIVE, true},
        {WM_ACTIVATEAPP, FALSE, true},
        {WM_ACTIVATE, WA_ACTIVE, false},
        {WM_ACTIVATEAPP, TRUE, false},
    };
    for (const auto &c : cases) {
        OnKeyDown('W', 0);
        OnKeyDown(VK_F4, 0);
        OnLButtonDown(0, 0);
        OnKeyDown('2', 0);
        g_nSaveRequest = SAVE_NONE;
        ASSERT_EQ(1, g_FakeWorld.flags[GA_FORWARD]);
        ASSERT_EQ(1, g_FakeWorld.flags[GA_QUICK_SAVE]);
        WindowProc(nullptr, c.message, c.wParam, 0);
        EXPECT_EQ(c.releases, NothingHeld()) << std::hex << c.message << " " << c.wParam;
        ReleaseHeldInput();
    }
}

TEST_F(Playing, AQuickSaveKeyWhoseReleaseWasLostDoesNotTakeEscape)
{
    // F4's release went to a box: its flag stays set, and Esc still pauses.
    OnKeyDown(VK_F4, 0);
    EXPECT_EQ(SAVE_QUICK, g_nSaveRequest);
    g_nSaveRequest = SAVE_NONE;
    OnKeyDown(VK_ESCAPE, 0);
    EXPECT_EQ(SAVE_NONE, g_nSaveRequest);
    EXPECT_EQ(STAGE_ESC_MENU, g_nMenuStage);
}

TEST_F(Playing, KeysBeforeTheFirstTickNeitherPauseNorSave)
{
    // The level's last loading step shows the game panel; the game thread's first tick makes
    // it playing. Esc or F4 in between changes nothing, and the pending autosave stays.
    g_nFlowState = FLOW_LOADING;
    g_nSaveRequest = SAVE_AUTO;
    OnKeyDown(VK_ESCAPE, 0);
    OnKeyDown(VK_F4, 0);
    EXPECT_EQ(STAGE_PLAYING, g_nMenuStage);
    EXPECT_EQ(SAVE_AUTO, g_nSaveRequest);
}

TEST_F(Playing, KeysTypedWhileTheLevelLoadedAreDropped)
{
    OpenWindow();
    Pump();
    // Typed during the load (the window procedure is not called while a level loads): queued.
    PostMessageA(g_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageA(g_hWnd, WM_KEYDOWN, VK_F4, 1);
    Sleep(50);
    BeginLevelInput();
    Pump();
    EXPECT_EQ(STAGE_PLAYING, g_nMenuStage);
    EXPECT_EQ(SAVE_NONE, g_nSaveRequest);
    // Typed once the level plays: Esc pauses.
    Sleep(50);
    PostMessageA(g_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
    Pump();
    EXPECT_EQ(STAGE_ESC_MENU, g_nMenuStage);
}

TEST_F(Playing, MouseLookMeasuresFromWhereTheRecentringPutThePointer)
{
    OpenWindow();
    Pump();
    // Mouse look is the game's in front only.
    SetForegroundWindow(g_hWnd);
    // A level starts: the first move is measured from the pointer, not dropped.
    SetCursorPos(300, 250);
    BeginLevelInput();
    const int x0 = g_nMouseX, y0 = g_nMouseY;
    EXPECT_EQ(200, x0);
    EXPECT_EQ(150, y0);
    OnMouseMove(0, MAKELPARAM(x0 + 40, y0));
    EXPECT_NEAR(0.4, g_FakeWorld.yaw, 1e-9);
    // The pointer went back to the centre of the window; its own move turns by nothing...
    POINT centre;
    ASSERT_TRUE(GetCursorPos(&centre));
    ScreenToClient(g_hWnd, &centre);
    EXPECT_EQ(centre.x, g_nMouseX);
    EXPECT_EQ(centre.y, g_nMouseY);
    EXPECT_NEAR(200, centre.x, 1);
    EXPECT_NEAR(150, centre.y, 1);
    OnMouseMove(0, MAKELPARAM(g_nMouseX, g_nMouseY));
    EXPECT_NEAR(0.4, g_FakeWorld.yaw, 1e-9);
    // ... and merged with a real move of 10 pixels right and 5 down it turns by that move.
    OnMouseMove(0, MAKELPARAM(g_nMouseX + 10, g_nMouseY + 5));
    EXPECT_NEAR(0.5, g_FakeWorld.yaw, 1e-9);
    EXPECT_NEAR(0.05, g_FakeWorld.pitch, 1e-9);
    Pump();
}

TEST_F(Playing, APointerPassingOverTheGameInTheBackgroundIsNotALook)
{
    OpenWindow();
    Pump();
    HWND other = CreateWindowExA(0, "STATIC", "another program", WS_POPUP | WS_VISIBLE, 600, 100, 100, 100, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, other);
    SetForegroundWindow(other);
    Pump();
    ASSERT_NE(g_hWnd, GetForegroundWindow());
    SetCursorPos(150, 130);
    BeginLevelInput();
    OnMouseMove(0, MAKELPARAM(g_nMouseX + 40, g_nMouseY));
    EXPECT_EQ(0, g_FakeWorld.yaw);
    // Left where the player moved it, not put back in the middle of the game's window.
    POINT p;
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(150, p.x);
    EXPECT_EQ(130, p.y);
    DestroyWindow(other);
    Pump();
}
