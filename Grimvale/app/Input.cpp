// Input: the names of keys and mouse inputs, the 24 bindable actions, mouse look, Esc through
// the menus and the capture of a new binding on the controls panel.
#include "App.h"
#include "WorldLink.h"

#include <Common.h>

#include <windowsx.h>

#include <cmath>
#include <cstdio>
#include <cstring>

char g_MouseInputNames[8][33];
KEY_NAME g_KeyNames[256];
uint8_t *g_pCaptureTarget = nullptr;

namespace {

// The message time (GetTickCount's clock) at which the current level became playable: key presses
// typed before it were meant for the loading screen.
DWORD g_dwPlayableSince = 0;

struct NamedKey
{
    int code;
    const char *name;
};

const NamedKey kKeyNames[] = {
    {8, "BackSpace"}, {9, "Tab"}, {13, "Enter"}, {16, "Shift"}, {17, "Ctrl"}, {18, "Alt"}, {20, "CapsLock"},
    {27, "Esc"}, {32, "Space"}, {33, "PageUp"}, {34, "PageDown"}, {35, "End"}, {36, "Home"},
    {37, "Left Arrow"}, {38, "Up Arrow"}, {39, "Right Arrow"}, {40, "Down Arrow"}, {45, "Insert"},
    {46, "Delete"}, {91, "Windows Start Button"}, {93, "Popup Menu Button"}, {106, "NumMul"},
    {107, "NumPlus"}, {109, "NumMinus"}, {110, "Num Dot"}, {111, "NumSlash"}, {144, "NumLock"},
    {186, "Semicolon"}, {187, "Equals"}, {188, "Comma"}, {189, "Minus"}, {190, "Dot"}, {191, "Slash"},
    {192, "Left Apostroph"}, {219, "Left Bracket"}, {220, "Back Slash"}, {221, "Right Bracket"},
    {222, "Right Apostroph"}, {226, "Left Back Slash"}, {255, "Unassigned"},
};

const char *const kMouseNames[8] = {
    "Left Mouse Button", "Middle Mouse Button", "Right Mouse Button", "Mouse Wheel Up",
    "Mouse Wheel Down", "Mouse XButton1", "Mouse XButton2", "Unassigned",
};

// The name tables are complete before the program runs.
struct NameTables
{
    NameTables()
    {
        for (int i = 0; i < 8; ++i)
            StringCopy(g_MouseInputNames[i], sizeof(g_MouseInputNames[i]), kMouseNames[i]);
        for (int i = 0; i < 256; ++i)
            FormatString(g_KeyNames[i].name, sizeof(g_KeyNames[i].name), "Key_%i", i);
        for (const NamedKey &key : kKeyNames)
            StringCopy(g_KeyNames[key.code].name, sizeof(g_KeyNames[key.code].name), key.name);
        for (int i = 0; i <= 9; ++i)
            FormatString(g_KeyNames['0' + i].name, 33, "%i", i);
        for (int i = 0; i < 26; ++i)
            FormatString(g_KeyNames['A' + i].name, 33, "%c", 'A' + i);
        for (int i = 0; i <= 9; ++i)
            FormatString(g_KeyNames[96 + i].name, 33, "Num%i", i);
        for (int i = 1; i <= 12; ++i)
            FormatString(g_KeyNames[111 + i].name, 33, "F%i", i);
    }
} g_NameTables;

constexpr uint8_t MOUSE_LEFT = 0, MOUSE_MIDDLE = 1, MOUSE_RIGHT = 2, WHEEL_UP = 3, WHEEL_DOWN = 4, XBUTTON_1 = 5,
                  XBUTTON_2 = 6;

uint8_t XButtonCode(WPARAM wParam) { return HIWORD(wParam) == XBUTTON1 ? XBUTTON_1 : XBUTTON_2; }

int ReleaseInput(uint8_t code)
{
    if (IsPlaying())
        SetActionState(code, 0);
    return 1;
}

int PressInput(uint8_t code)
{
    if (!CaptureBinding(code) && IsPlaying())
        SetActionState(code, 1);
    return 1;
}

// Esc on a panel: that panel's back button, through its bound callback.
void PressBackButton(int stage)
{
    static const struct
    {
        int stage;
        const char *button;
    } kBack[] = {
        {STAGE_NEW_GAME, "NewGameBackButton"},
        {STAGE_DIFFICULTY, "DifficultyBackButton"},
        {STAGE_LOAD_GAME, "LoadGameMenuBackButton"},
        {STAGE_VIDEO_SETTINGS, "VideoSettingsBackButton"},
        {STAGE_SOUND_SETTINGS, "SoundSettingsBackButton"},
        {STAGE_CONTROLS, "ControlsBackButton"},
        {STAGE_CREDITS, "CreditsBackButton"},
    };
    size_t count;
    const GUI_BINDING *bindings = GetGUIBindings(&count);
    for (const auto &back : kBack)
        if (back.stage == stage)
            for (size_t i = 0; i < count; ++i)
                if (strcmp(bindings[i].control, back.button) == 0) {
                    bindings[i].callback(FindGUIControl(back.button), 0, 0);
                    return;
                }
}

} // namespace

uint8_t GetInputCode(const char *name)
{
    for (int i = 0; i < 7; ++i)
        if (strcmp(g_MouseInputNames[i], name) == 0)
            return static_cast<uint8_t>(i);
    for (int i = 0; i < 255; ++i)
        if (strcmp(g_KeyNames[i].name, name) == 0)
            return static_cast<uint8_t>(i);
    return INPUT_UNBOUND;
}

const char *GetInputName(uint8_t code)
{
    return code < 7 ? g_MouseInputNames[code] : g_KeyNames[code].name;
}

void SetActionState(uint8_t code, int state)
{
    const uint8_t *keys = g_ControlsSettings.Keys;
    for (int i = 0; i < MOVEMENT_ACTION_COUNT; ++i)
        if (keys[i] == code) {
            WorldSetPlayerInput(i, static_cast<uint8_t>(state));
            break;
        }
    for (int i = MOVEMENT_ACTION_COUNT; i < GAME_ACTION_COUNT; ++i)
        if (keys[i] == code) {
            WorldSetPlayerInput(i, static_cast<uint8_t>(state));
            break;
        }
}

int CaptureBinding(uint8_t code)
{
    if (code == VK_ESCAPE || !g_pCaptureTarget)
        return 0;
    uint8_t *keys = g_WorkControlsSettings.Keys;
    const int target = static_cast<int>(g_pCaptureTarget - keys);
    // Wheel inputs have no release: they cannot drive a held action.
    if ((code == WHEEL_UP || code == WHEEL_DOWN) && target >= 0 && target <= GA_AIMING)
        return 1;
    for (int i = 0; i < GAME_ACTION_COUNT; ++i)
        if (keys[i] == code)
            keys[i] = INPUT_UNBOUND;
    *g_pCaptureTarget = code;
    g_pCaptureTarget = nullptr;
    FillControlsPanel();
    return 1;
}

int OnKeyUp(WPARAM wParam, LPARAM) { return ReleaseInput(static_cast<uint8_t>(wParam)); }
int OnLButtonUp(WPARAM, LPARAM) { return ReleaseInput(MOUSE_LEFT); }
int OnRButtonUp(WPARAM, LPARAM) { return ReleaseInput(MOUSE_RIGHT); }
int OnMButtonUp(WPARAM, LPARAM) { return ReleaseInput(MOUSE_MIDDLE); }
int OnXButtonUp(WPARAM wParam, LPARAM) { return ReleaseInput(XButtonCode(wParam)); }

int OnLButtonDown(WPARAM, LPARAM)
{
    // A click that completes a capture does not also click the control under the pointer.
    if (CaptureBinding(MOUSE_LEFT))
        return 0;
    if (IsPlaying())
        SetActionState(MOUSE_LEFT, 1);
    return 1;
}

int OnRButtonDown(WPARAM, LPARAM) { return PressInput(MOUSE_RIGHT); }
int OnMButtonDown(WPARAM, LPARAM) { return PressInput(MOUSE_MIDDLE); }
int OnXButtonDown(WPARAM wParam, LPARAM) { return PressInput(XButtonCode(wParam)); }
int OnMouseWheel(WPARAM wParam, LPARAM)
{
    return PressInput(GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? WHEEL_UP : WHEEL_DOWN);
}

int OnKeyDown(WPARAM wParam, LPARAM)
{
    const uint8_t key = static_cast<uint8_t>(wParam);
    if (CaptureBinding(key))
        return 1;
    const bool esc = key == VK_ESCAPE;
    switch (g_nMenuStage) {
    case STAGE_NONE:
        if (g_nFlowState == FLOW_MENU)
            ShowMainMenu(1);
        break;
    case STAGE_MAIN_MENU:
        if (esc)
            ShowMainMenu(0);
        break;
    case STAGE_NEW_GAME:
    case STAGE_DIFFICULTY:
    case STAGE_LOAD_GAME:
    case STAGE_VIDEO_SETTINGS:
    case STAGE_SOUND_SETTINGS:
    case STAGE_CONTROLS:
    case STAGE_CREDITS:
        if (esc)
            PressBackButton(g_nMenuStage);
        break;
    case STAGE_ESC_MENU:
        if (esc)
            ShowEscMenu(0);
        break;
    case STAGE_PLAYING:
        // Until the game thread's first tick the level is still loading: a key typed meanwhile
        // (queued behind the load) neither pauses nor saves.
        if (!IsPlaying() || static_cast<LONG>(GetMessageTime() - g_dwPlayableSince) < 0)
            break;
        SetActionState(key, 1);
        // The key itself asks for the quick save: a flag left set by a lost key-up never does.
        if (WorldPlayerInput(GA_QUICK_SAVE) && key == g_ControlsSettings.Keys[GA_QUICK_SAVE])
            g_nSaveRequest = SAVE_QUICK;
        else if (esc)
            ShowEscMenu(1);
        break;
    default:
        break;
    }
    return 1;
}

int OnMouseMove(WPARAM, LPARAM lParam)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    double yaw = 0, pitch = 0;
    // A pointer passing over the window of a game in the background is the player's, not a look.
    if (IsPlaying() && IsGameWindowInFront() && WorldGetPlayerLook(yaw, pitch)) {
        double dx = x - g_nMouseX, dy = y - g_nMouseY;
        const double s = g_ControlsSettings.MouseSensitivity;
        if (WorldPlayerInput(GA_AIMING) || (WorldPlayerWeapon() == 3 && g_nSniperZoom != 0)) {
            dx *= 0.1;
            dy *= 0.1;
        }
        double p = pitch + (g_ControlsSettings.InvertMouse ? -1 : 1) * dy * s * 0.001;
        const double half = GAME_PI / 2;
        WorldSetPlayerLook(yaw + dx * s * 0.001, p < -half ? -half : (p > half ? half : p));

        // Back to the centre of the window. The next move is measured from where the pointer
        // landed: the re-centring's own move then turns by nothing, and one that arrives merged
        // with a real move (the system keeps one pending mouse move) turns by the real part.
        RECT r;
        GetWindowRect(g_hWnd, &r);
        INPUT input = {};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        input.mi.dx = static_cast<LONG>(65535.0 / g_DesktopMode.dmPelsWidth * ((r.left + r.right) / 2));
        input.mi.dy = static_cast<LONG>(65535.0 / g_DesktopMode.dmPelsHeight * ((r.top + r.bottom) / 2));
        POINT landed;
        if (g_hWnd && g_DesktopMode.dmPelsWidth && g_DesktopMode.dmPelsHeight && SendInput(1, &input, sizeof(input)) == 1 &&
            GetCursorPos(&landed) && ScreenToClient(g_hWnd, &landed)) {
            g_nMouseX = landed.x;
            g_nMouseY = landed.y;
            return 1;
        }
    }
    g_nMouseX = x;
    g_nMouseY = y;
    return 1;
}

void ReleaseHeldInput()
{
    for (int i = 0; i < GAME_ACTION_COUNT; ++i)
        WorldSetPlayerInput(i, 0);
}

void ResetMouseLook()
{
    POINT p;
    if (g_hWnd && GetCursorPos(&p) && ScreenToClient(g_hWnd, &p)) {
        g_nMouseX = p.x;
        g_nMouseY = p.y;
    }
}

void BeginLevelInput()
{
    ReleaseHeldInput();
    ResetMouseLook();
    g_dwPlayableSince = GetTickCount();
}
