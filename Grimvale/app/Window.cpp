// The game window, its display modes, the FilterKeys setting, the multisampled OpenGL context,
// the renderer test, the renderer-failure dialog and the renderer switch.
#include "App.h"

#include <AllocationGuard.h>
#include <AskAgain.h>
#include <Common.h>
#include <Helpers.h>
#include <ImportPatch.h>
#include <Timeline.h>

#include <GL/glew.h>
#include <GL/wglew.h>

#include <cstdio>
#include <cstring>

HWND g_hWnd = nullptr;
HDC g_hDC = nullptr;
HGLRC g_hGLRC = nullptr;
BOOL(WINAPI *g_pfnSwapBuffers)(HDC) = nullptr;
GLTEXTURE *g_pCursorTexture = nullptr;
int g_nMouseX = 0, g_nMouseY = 0;
DEVMODEA g_DesktopMode;
std_vector<DEVMODEA> g_DisplayModes;

std::atomic<int> g_nOpenBoxes{0};

namespace {

const char kWindowClass[] = "GRIMVALE";
FILTERKEYS g_SavedFilterKeys = {sizeof(FILTERKEYS), 0, 0, 0, 0, 0};
bool g_bFilterKeysReplaced = false;
bool g_bClassRegistered = false;

// Why the window, its GUI or the OpenGL context could not be made: what could not be made and
// the system's reason, for the box that ends the start. Empty once a box has said it.
char g_szStartFailure[512] = "";

// The system's reason for an error: its text and code. A HRESULT of Direct3D (the renderer keeps
// its device's as the last error) is named, as the system has no text for it.
void DescribeSystemError(DWORD error, char *text, size_t size)
{
    static const struct
    {
        DWORD code;
        const char *name;
    } kDirect3DErrors[] = {
        {0x8876086A, "D3DERR_NOTAVAILABLE"}, {0x88760868, "D3DERR_DEVICELOST"},
        {0x8876086C, "D3DERR_INVALIDCALL"}, {0x8876017C, "D3DERR_OUTOFVIDEOMEMORY"},
        {0x88760827, "D3DERR_DRIVERINTERNALERROR"}, {0x88760869, "D3DERR_DEVICENOTRESET"},
    };
    if (error == 0) {
        StringCopy(text, size, "the system gave no reason (last error 0)");
        return;
    }
    for (const auto &entry : kDirect3DErrors)
        if (entry.code == error) {
            FormatString(text, size, "%s (0x%08lX)", entry.name, static_cast<unsigned long>(error));
            return;
        }
    char reason[256];
    SystemErrorText(error, reason, sizeof(reason));
    if (error & 0x80000000u)
        FormatString(text, size, "%s (0x%08lX)", reason, static_cast<unsigned long>(error));
    else
        FormatString(text, size, "%s (error %lu)", reason, static_cast<unsigned long>(error));
}

// Keeps what could not be made, with the system's reason (or the reason given), for the start's
// box (after what was kept before it), and says it in the timeline.
void KeepStartFailure(const char *what, DWORD error, const char *given = nullptr)
{
    char reason[320], line[448];
    if (given)
        StringCopy(reason, sizeof(reason), given);
    else
        DescribeSystemError(error, reason, sizeof(reason));
    FormatString(line, sizeof(line), "%s%s: %s.", g_szStartFailure[0] ? "\n" : "", what, reason);
    StringAppend(g_szStartFailure, sizeof(g_szStartFailure), line);
    MarkTimelineF("%s: %s", what, reason);
}

// Wine makes its desktop window (explorer.exe /desktop) when the first window of the session is
// asked for, and refuses windows without a reason while it is not up; at a cold start on a busy
// machine that takes many seconds. GetDesktopWindow asks Wine for the desktop window again and
// answers none while it is not up: such refusals are asked for again for this long.
constexpr DWORD kDesktopBound = 30000;
// Whether the desktop window was not up at the last refusal of a window.
bool g_bDesktopMissing = false;
const char kDesktopMissing[] = "the desktop window is not up (GetDesktopWindow gave none; last error 0)";

// A window refused without a reason while the desktop window is up is, under Wine, a process
// without a display driver. The desktop's process loads the driver and names it on the desktop
// window (a property holding the atom of the display device's GUID), with the driver's load error
// under that device's key where it failed. A process loads the driver from there when it first
// needs it, after waiting 10 s at most for the desktop's process; where the property is not there
// (the desktop's process had not started on a busy machine's cold start), Wine says "The explorer
// process failed to start." and keeps a driver-less stand-in for the rest of the process. Asking
// again cannot help either way: Wine's reason is kept for the box, and the refusal is final.
char g_szWineReason[320] = "";

bool IsWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// The load error of the display driver of Wine's display device; false where it loaded.
bool ReadDisplayDriverError(ATOM device, char *text, size_t size)
{
    WCHAR key[128] = L"System\\CurrentControlSet\\Control\\Video\\{", guid[64], error[256];
    if (!GlobalGetAtomNameW(device, guid, 64))
        return false;
    wcscat(wcscat(key, guid), L"}\\0000");
    HKEY video;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &video) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, bytes = sizeof(error) - sizeof(WCHAR);
    const LONG read = RegQueryValueExW(video, L"DriverError", nullptr, &type, reinterpret_cast<BYTE *>(error), &bytes);
    RegCloseKey(video);
    if (read != ERROR_SUCCESS || type != REG_SZ)
        return false;
    error[bytes / sizeof(WCHAR)] = 0;
    return WideCharToMultiByte(CP_ACP, 0, error, -1, text, static_cast<int>(size), nullptr, nullptr) > 0;
}

// Wine's reason why this process has no display driver, kept in g_szWineReason; false where Wine
// gives none (not Wine, or a driver loaded).
bool FindWineDisplayFailure(HWND desktop)
{
    if (!IsWine())
        return false;
    const ATOM device = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(GetPropW(desktop, L"__wine_display_device_guid")));
    if (!device) {
        StringCopy(g_szWineReason, sizeof(g_szWineReason),
                   "Wine's desktop process had not started in time, so Wine loaded no display driver for the game "
                   "(Wine: \"The explorer process failed to start.\"); start the game again");
        return true;
    }
    char error[256];
    if (!ReadDisplayDriverError(device, error, sizeof(error)))
        return false;
    FormatString(g_szWineReason, sizeof(g_szWineReason), "Wine could not load its display driver (Wine: \"%s\")",
                 error);
    return true;
}

// How long a refused window is asked for again: a refusal without a reason for a few seconds, for
// longer while the desktop comes up; any other refusal, and one Wine gives its reason for, is final.
DWORD WindowRefusalBound(DWORD error)
{
    if (error || g_szWineReason[0])
        return 0;
    const HWND desktop = GetDesktopWindow();
    const bool missing = desktop == nullptr;
    if (missing && !g_bDesktopMissing)
        MarkTimelineF("desktop window not up yet, windows asked for again for up to %lu s",
                      static_cast<unsigned long>(kDesktopBound / 1000));
    g_bDesktopMissing = missing;
    if (!missing && FindWineDisplayFailure(desktop)) {
        MarkTimelineF("window refused: %s", g_szWineReason);
        return 0;
    }
    return missing ? kDesktopBound : kRefusalBound;
}

// A window of the game's class, asked for again while refused without a reason.
HWND CreateWindowAskingAgain(const char *what, const char *title, DWORD style, int x, int y, int width, int height)
{
    g_bDesktopMissing = false;
    return AskAgainWhileRefused<HWND>(
        what, MarkTimeline,
        [&] {
            return CreateWindowExA(0, kWindowClass, title, style, x, y, width, height, nullptr, nullptr, g_hInstance,
                                   nullptr);
        },
        WindowRefusalBound);
}

// Keeps why a window of the game could not be made: Wine's reason where it gave one, Wine's
// desktop not being up where it was not.
void KeepWindowFailure(const char *what, DWORD error)
{
    const char *given = nullptr;
    if (error == 0 && g_szWineReason[0])
        given = g_szWineReason;
    else if (error == 0 && g_bDesktopMissing)
        given = kDesktopMissing;
    KeepStartFailure(what, error, given);
}

// For tests: the program's own import of CreateWindowExA refuses without a reason, every time or
// the first time only, as Wine does on a busy machine; or while Wine's desktop is not up, which
// the program's own import of GetDesktopWindow then says (up after 40 of its answers, or never).
LONG volatile g_nWindowRefusals = 0;
LONG volatile g_nDesktopAbsences = 0;

decltype(&CreateWindowExA) g_pfnCreateWindowExA = nullptr;
decltype(&GetDesktopWindow) g_pfnGetDesktopWindow = nullptr;

HWND WINAPI RefusingCreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR name, DWORD style, int x, int y,
                                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    if (InterlockedDecrement(&g_nWindowRefusals) >= 0 || g_nDesktopAbsences > 0) {
        SetLastError(0);
        return nullptr;
    }
    return g_pfnCreateWindowExA(exStyle, className, name, style, x, y, width, height, parent, menu, instance, param);
}

HWND WINAPI AbsentGetDesktopWindow()
{
    if (InterlockedDecrement(&g_nDesktopAbsences) >= 0)
        return nullptr;
    InterlockedExchange(&g_nDesktopAbsences, 0);
    return g_pfnGetDesktopWindow();
}

void RequestWindowRefusalFault()
{
    static bool s_bChecked = false;
    if (s_bChecked)
        return;
    s_bChecked = true;
    if (TestFaultRequested("window refused once"))
        g_nWindowRefusals = 1;
    else if (TestFaultRequested("window refused"))
        g_nWindowRefusals = 0x7FFFFFFF;
    else if (TestFaultRequested("desktop late"))
        g_nDesktopAbsences = 40;
    else if (TestFaultRequested("desktop missing"))
        g_nDesktopAbsences = 0x7FFFFFFF;
    else
        return;
    const HMODULE program = GetModuleHandleA(nullptr);
    g_pfnCreateWindowExA = reinterpret_cast<decltype(&CreateWindowExA)>(
        PatchImport(program, "user32.dll", "CreateWindowExA", reinterpret_cast<void *>(RefusingCreateWindowExA)));
    if (g_nDesktopAbsences)
        g_pfnGetDesktopWindow = reinterpret_cast<decltype(&GetDesktopWindow)>(
            PatchImport(program, "user32.dll", "GetDesktopWindow", reinterpret_cast<void *>(AbsentGetDesktopWindow)));
    if (!g_pfnCreateWindowExA || (g_nDesktopAbsences && !g_pfnGetDesktopWindow))
        g_nWindowRefusals = g_nDesktopAbsences = 0;
}

bool RegisterGameWindowClass()
{
    if (g_bClassRegistered)
        return true;
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = g_hInstance;
    wc.hIcon = LoadIconA(g_hInstance, MAKEINTRESOURCEA(107));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorA(g_hInstance, MAKEINTRESOURCEA(129));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(15));
    wc.lpszClassName = kWindowClass;
    g_bClassRegistered = RegisterClassExA(&wc) != 0;
    if (!g_bClassRegistered)
        KeepStartFailure("The game window's class could not be registered", GetLastError());
    return g_bClassRegistered;
}

bool IsModeLess(const DEVMODEA &a, const DEVMODEA &b)
{
    if (a.dmPelsWidth != b.dmPelsWidth)
        return a.dmPelsWidth < b.dmPelsWidth;
    if (a.dmPelsHeight != b.dmPelsHeight)
        return a.dmPelsHeight < b.dmPelsHeight;
    return a.dmDisplayFrequency < b.dmDisplayFrequency;
}

LONG TestMode(DEVMODEA &mode, DWORD flags) { return ChangeDisplaySettingsA(&mode, flags); }

DEVMODEA MakeMode(int width, int height, int frequency)
{
    DEVMODEA mode = {};
    mode.dmSize = 156;
    mode.dmBitsPerPel = 32;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    if (frequency) {
        mode.dmDisplayFrequency = static_cast<DWORD>(frequency);
        mode.dmFields |= DM_DISPLAYFREQUENCY;
    }
    return mode;
}

void OnPaint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT r;
    GetClientRect(window, &r);
    HGDIOBJ brush = SelectObject(dc, GetStockObject(DKGRAY_BRUSH));
    HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, brush);
    SelectObject(dc, pen);
    EndPaint(window, &ps);
}

void OnTimer(WPARAM id)
{
    if (id != 0)
        return;
    MEMORYSTATUSEX m = {};
    m.dwLength = sizeof(m);
    GlobalMemoryStatusEx(&m);
    char text[128];
    SetCaption("DiagnosticsLine1Static", FormatString(text, sizeof(text), "Sys Mem: %i%% of %i", static_cast<int>(m.dwMemoryLoad),
                                                      static_cast<int>(m.ullTotalPhys >> 20)));
    SetCaption("DiagnosticsLine2Static", FormatString(text, sizeof(text), "Free: phys %i, page %i",
                                                      static_cast<int>(m.ullAvailPhys >> 20),
                                                      static_cast<int>(m.ullAvailPageFile >> 20)));
    SetCaption("DiagnosticsLine3Static",
               FormatString(text, sizeof(text), "Process: use %i of %i",
                            static_cast<int>((m.ullTotalVirtual - m.ullAvailVirtual) >> 20),
                            static_cast<int>(m.ullTotalVirtual >> 20)));
    SetCaption("DiagnosticsLine4Static", FormatString(text, sizeof(text), "FPS: %i", g_nFrameCount));
    g_nFrameCount = 0;
}

LRESULT RendererResetProc()
{
    VIDEO_SETTINGS wanted = g_WorkVideoSettings;
    ReleaseWindowDC();
    DestroyGameWindow();
    const int set = SetDisplayMode(&wanted, 0, 0);
    if (!CreateWindowAndGUI()) {
        // Without a window nothing could ever end the process: it ends here, through the
        // ordinary shutdown, which also gives the desktop its display mode back.
        DestroyGameWindow();
        ShowWindowFailure("The game window could not be created again after the change of the display mode. "
                          "The game ends; start it again to go on.");
        PostQuitMessage(1);
        return 0;
    }
    // The panel shows the settings in force (the working copy is taken from them).
    InitializeOpenGL(0);
    ShowVideoSettings(1);
    if (!set)
        ShowMessage("The display cannot show %i x %i%s. The display mode stays as it was.", wanted.DeviceWidth,
                    wanted.DeviceHeight, wanted.Fullscreen ? " in full screen" : "");
    return 1;
}

// Boxes open over the game window (g_nOpenBoxes, Game.h), and while one is open the player holds
// nothing.
LONG volatile g_bHiddenForBox = 0;
DWORD g_dwWindowThread = 0;

// Shows or hides the game window from any thread (another thread's box must not wait for the
// window thread).
void ShowGameWindow(bool show)
{
    if (GetCurrentThreadId() == g_dwWindowThread)
        ShowWindow(g_hWnd, show ? SW_SHOW : SW_HIDE);
    else
        ShowWindowAsync(g_hWnd, show ? SW_SHOW : SW_HIDE);
}

HWND OnMessageBoxOpening(HWND owner, UINT *type)
{
    ++g_nOpenBoxes;
    const bool windowThread = GetCurrentThreadId() == g_dwWindowThread;
    if (windowThread)
        ReleaseHeldInput();
    // The box is answered with the pointer, wherever it stands.
    ReleasePointer();
    // A box disables its owner, which needs the owner's thread: a box owned by a window of another
    // thread (the game window, named from off the window thread) would wait for that thread,
    // which may be waiting for this one. Such a box keeps no owner.
    if (owner && GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId())
        owner = nullptr;
    if (!g_hWnd || !IsWindow(g_hWnd))
        return owner;
    // A window drawn through OpenGL may cover a box however they are stacked, in full screen and
    // in a window alike (the box then shows as a blank rectangle where it overlaps the game): the
    // game steps aside until the box is answered, and the box shows where the game was.
    if (IsWindowVisible(g_hWnd) && !InterlockedExchange(&g_bHiddenForBox, 1))
        ShowGameWindow(false);
    if (!windowThread) {
        // Not owned by the game window, the box stands on its own, above the game.
        *type |= MB_TOPMOST | MB_SETFOREGROUND;
        return owner;
    }
    return g_hWnd;
}

void OnMessageBoxClosed()
{
    if (--g_nOpenBoxes == 0 && g_hWnd && InterlockedExchange(&g_bHiddenForBox, 0)) {
        ShowGameWindow(true);
        if (GetCurrentThreadId() == g_dwWindowThread) {
            SetForegroundWindow(g_hWnd);
            SetFocus(g_hWnd);
        }
    }
    if (GetCurrentThreadId() == g_dwWindowThread) {
        // Keys pressed and released while the box had them never reached the game.
        ReleaseHeldInput();
        ResetMouseLook();
    }
}

} // namespace

// ---- Window --------------------------------------------------------------------------------------

int CreateGameWindow()
{
    g_szStartFailure[0] = 0;
    RequestWindowRefusalFault();
    if (!RegisterGameWindowClass())
        return 0;
    if (g_DesktopMode.dmPelsWidth == 0)
        EnumerateDisplayModes();
    VIDEO_SETTINGS &v = g_VideoSettings;
    if (v.Fullscreen) {
        g_hWnd = CreateWindowAskingAgain("window", "Grimvale", WS_POPUP | WS_VISIBLE, 0, 0, v.DeviceWidth,
                                         v.DeviceHeight);
    } else {
        const int dw = static_cast<int>(g_DesktopMode.dmPelsWidth), dh = static_cast<int>(g_DesktopMode.dmPelsHeight);
        if (v.DeviceWidth >= dw || v.DeviceHeight >= dh) {
            v.DeviceWidth = 512;
            v.DeviceHeight = 384;
        }
        const DWORD style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
        g_hWnd = CreateWindowAskingAgain("window", "Grimvale", style, (dw - v.DeviceWidth) / 2,
                                         (dh - v.DeviceHeight) / 2, v.DeviceWidth, v.DeviceHeight);
        if (g_hWnd) {
            RECT window, client;
            GetWindowRect(g_hWnd, &window);
            GetClientRect(g_hWnd, &client);
            const int w = v.DeviceWidth + (window.right - window.left) - client.right;
            const int h = v.DeviceHeight + (window.bottom - window.top) - client.bottom;
            SetWindowPos(g_hWnd, nullptr, (dw - w) / 2, (dh - h) / 2, w, h, SWP_NOZORDER);
        }
    }
    if (!g_hWnd) {
        KeepWindowFailure("The game window could not be created (CreateWindowEx)", GetLastError());
        return 0;
    }
    ShowWindow(g_hWnd, SW_SHOW);
    UpdateWindow(g_hWnd);
    return 1;
}

int CreateWindowAndGUI()
{
    if (!CreateGameWindow())
        return 0;
    if (FAILED(LoadGUI())) {
        // LoadGUI has said in its box what is wrong with the layout.
        StringCopy(g_szStartFailure, sizeof(g_szStartFailure),
                   "The game's menus could not be made from its layout resource GUI.dat.");
        return 0;
    }
    BindGUICallbacks();
    if (g_bDiagnostics) {
        SetTimer(g_hWnd, 0, 1000, nullptr);
        OnTimer(0);   // the lines show their values from the first frame on
    }
    return 1;
}

void ShowWindowFailure(const char *heading)
{
    char text[1024];
    FormatString(text, sizeof(text), g_szStartFailure[0] ? "%s\n\n%s" : "%s", heading, g_szStartFailure);
    g_szStartFailure[0] = 0;
    ShowGameMessage(text, MB_OK | MB_ICONERROR);
}

void DestroyGameWindow()
{
    ReleasePointer();
    if (g_bDiagnostics && g_hWnd)
        KillTimer(g_hWnd, 0);
    ReleaseGUI();
    if (g_hWnd)
        DestroyWindow(g_hWnd);
    g_hWnd = nullptr;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    int gui = 1;
    LRESULT result = 0;
    switch (message) {
    case WM_CREATE:
    case WM_DESTROY:
        break;
    case WM_PAINT:
        OnPaint(window);
        break;
    case WM_CLOSE:
        PostQuitMessage(0);
        break;
    case WM_TIMER:
        if (wParam != 0)
            return DefWindowProcA(window, message, wParam, lParam);
        OnTimer(wParam);
        break;
    case WM_KEYDOWN: gui = OnKeyDown(wParam, lParam); break;
    case WM_KEYUP: gui = OnKeyUp(wParam, lParam); break;
    case WM_MOUSEMOVE: gui = OnMouseMove(wParam, lParam); break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: gui = OnLButtonDown(wParam, lParam); break;
    case WM_LBUTTONUP: gui = OnLButtonUp(wParam, lParam); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: gui = OnRButtonDown(wParam, lParam); break;
    case WM_RBUTTONUP: gui = OnRButtonUp(wParam, lParam); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: gui = OnMButtonDown(wParam, lParam); break;
    case WM_MBUTTONUP: gui = OnMButtonUp(wParam, lParam); break;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK: gui = OnXButtonDown(wParam, lParam); break;
    case WM_XBUTTONUP: gui = OnXButtonUp(wParam, lParam); break;
    case WM_MOUSEWHEEL: gui = OnMouseWheel(wParam, lParam); break;
    case WM_APP + 1: gui = static_cast<int>(RendererResetProc()); break;
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
        // The keyboard or mouse went elsewhere (another window, a box): no key-up will come, and
        // the pointer is the player's again.
        ReleaseHeldInput();
        ReleasePointer();
        result = DefWindowProcA(window, message, wParam, lParam);
        break;
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
        if ((message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) || (message == WM_ACTIVATEAPP && !wParam)) {
            ReleaseHeldInput();
            ReleasePointer();
        } else {
            ResetMouseLook();
        }
        result = DefWindowProcA(window, message, wParam, lParam);
        break;
    case WM_SETCURSOR:
        // Over the client area the game draws its own pointer in the menus and none in play: the
        // system's stays hidden there while the game is in front or draws its own (the window's
        // frame and every other window keep theirs). A game in play behind another program's
        // window shows the system's pointer over its view, as any window in the background does.
        if (LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == window &&
            (IsGameWindowInFront() || (g_bMenuCursor && g_pCursorTexture))) {
            SetCursor(nullptr);
            result = TRUE;
        } else {
            result = DefWindowProcA(window, message, wParam, lParam);
        }
        break;
    case WM_MOVE:
    case WM_SIZE:
    case WM_DISPLAYCHANGE:
        // A held pointer stays held in the client area where it is now.
        UpdatePointerHold();
        result = DefWindowProcA(window, message, wParam, lParam);
        break;
    default:
        result = DefWindowProcA(window, message, wParam, lParam);
        break;
    }
    if (g_pGUIRoot && gui && !IsPlaying())
        g_pGUIRoot->ProcessMessage(window, message, wParam, lParam);
    return result;
}

// ---- Pointer -------------------------------------------------------------------------------------

namespace {

// Whether the game holds the system's pointer, and in which rectangle of the screen.
LONG volatile g_bPointerHeld = 0;
RECT g_PointerClip = {};

// The window's client area in screen coordinates; false when it has none.
bool ClientAreaOnScreen(RECT &r)
{
    if (!g_hWnd || !GetClientRect(g_hWnd, &r) || r.right <= r.left || r.bottom <= r.top)
        return false;
    MapWindowPoints(g_hWnd, nullptr, reinterpret_cast<POINT *>(&r), 2);
    return true;
}

} // namespace

bool IsGameWindowInFront()
{
    return g_hWnd && GetForegroundWindow() == g_hWnd && IsWindowVisible(g_hWnd) && !IsIconic(g_hWnd);
}

void UpdatePointerHold()
{
    RECT area;
    if (!IsPlaying() || IsMessageBoxOpen() || !IsGameWindowInFront() || !ClientAreaOnScreen(area)) {
        ReleasePointer();
        return;
    }
    // Held already, where it should be: nothing to do. The system may have let go of it meanwhile
    // (another program's clip, a change of the desktop): then it is held again.
    RECT now = {};
    if (g_bPointerHeld && EqualRect(&area, &g_PointerClip) && GetClipCursor(&now) && EqualRect(&now, &area))
        return;
    if (!ClipCursor(&area))
        return;
    g_PointerClip = area;
    // Held, the pointer is over the view, where in play none shows; the system's was shown there
    // while the game was behind another window and no move since has asked again.
    if (!InterlockedExchange(&g_bPointerHeld, 1))
        SetCursor(nullptr);
    // Held, the pointer may have been moved into the area: mouse look measures from there.
    ResetMouseLook();
}

void ReleasePointer()
{
    if (InterlockedExchange(&g_bPointerHeld, 0))
        ClipCursor(nullptr);
}

// ---- Display modes -------------------------------------------------------------------------------

void EnumerateDisplayModes()
{
    memset(&g_DesktopMode, 0, sizeof(g_DesktopMode));
    g_DesktopMode.dmSize = sizeof(g_DesktopMode);
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &g_DesktopMode);
    g_DisplayModes.Clear();
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i)
        if (mode.dmBitsPerPel == 32)
            g_DisplayModes.Append(mode);
    if (g_DisplayModes.GetCount() == 0)
        g_DisplayModes.Append(MakeMode(640, 480, 0));
    // Exchange sort: equal records keep their order.
    const uint32_t n = g_DisplayModes.GetCount();
    for (uint32_t pass = 0; pass + 1 < n; ++pass)
        for (uint32_t i = 0; i + 1 < n - pass; ++i)
            if (IsModeLess(g_DisplayModes[i + 1], g_DisplayModes[i])) {
                DEVMODEA t = g_DisplayModes[i];
                g_DisplayModes[i] = g_DisplayModes[i + 1];
                g_DisplayModes[i + 1] = t;
            }
}

int SetDisplayMode(const VIDEO_SETTINGS *s, int allowFallback, int restore)
{
    if (!restore && s && s->Fullscreen) {
        if (g_DisplayModes.GetCount() == 0)
            EnumerateDisplayModes();
        const DEVMODEA *found = nullptr;
        for (const DEVMODEA &m : g_DisplayModes)
            if (static_cast<int>(m.dmPelsWidth) == s->DeviceWidth && static_cast<int>(m.dmPelsHeight) == s->DeviceHeight &&
                (s->DisplayFrequency == 0 || static_cast<int>(m.dmDisplayFrequency) == s->DisplayFrequency)) {
                found = &m;
                break;
            }
        DEVMODEA mode = MakeMode(s->DeviceWidth, s->DeviceHeight, s->DisplayFrequency);
        if (!found || TestMode(mode, CDS_TEST | CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
            if (!allowFallback)
                return 0;
            mode = MakeMode(640, 480, 0);
            if (TestMode(mode, CDS_TEST | CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL)
                return 0;
        }
        ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
        g_VideoSettings = *s;
        g_VideoSettings.DeviceWidth = static_cast<int32_t>(mode.dmPelsWidth);
        g_VideoSettings.DeviceHeight = static_cast<int32_t>(mode.dmPelsHeight);
        g_VideoSettings.DisplayFrequency = static_cast<int32_t>(mode.dmDisplayFrequency);
        g_VideoSettings.Fullscreen = 1;
        return 1;
    }
    if (restore)
        g_DisplayModes.Free();
    if (g_VideoSettings.Fullscreen) {
        if (ChangeDisplaySettingsA(&g_DesktopMode, CDS_TEST) != DISP_CHANGE_SUCCESSFUL)
            return 0;
        ChangeDisplaySettingsA(&g_DesktopMode, 0);
    }
    if (!restore && s)
        g_VideoSettings = *s;
    return 1;
}

// ---- FilterKeys ----------------------------------------------------------------------------------

void ReplaceFilterKeys()
{
    g_SavedFilterKeys.cbSize = sizeof(g_SavedFilterKeys);
    SystemParametersInfoA(SPI_GETFILTERKEYS, sizeof(g_SavedFilterKeys), &g_SavedFilterKeys, 0);
    FILTERKEYS keys = {sizeof(keys), FKF_FILTERKEYSON | FKF_AVAILABLE, 0, 0, 0, 0};
    SystemParametersInfoA(SPI_SETFILTERKEYS, sizeof(keys), &keys, 0);
    g_bFilterKeysReplaced = true;
}

bool IsFilterKeysReplaced() { return g_bFilterKeysReplaced; }

void RestoreDesktop()
{
    ReleasePointer();
    SetDisplayMode(nullptr, 0, 1);
    if (g_bFilterKeysReplaced)
        RestoreFilterKeys();
}

void PrepareDesktop()
{
    ReplaceFilterKeys();
    SetKavroOutOfMemoryHandler(RestoreDesktop);
    g_dwWindowThread = GetCurrentThreadId();
    SetMessageBoxHooks(OnMessageBoxOpening, OnMessageBoxClosed);
}

bool IsMessageBoxOpen() { return g_nOpenBoxes > 0; }

// Every box of the process, whichever library raises it, comes here: the game steps aside for it
// and counts it as open.
extern "C" __declspec(dllexport) int GrimvaleProgramMessageBox(HWND owner, const char *text, const char *caption,
                                                               UINT type)
{
    return ShowModuleMessageBox(owner, text, caption, type);
}

void RestoreFilterKeys()
{
    // The user's own record comes back as it was found.
    FILTERKEYS keys = g_SavedFilterKeys;
    keys.cbSize = sizeof(keys);
    SystemParametersInfoA(SPI_SETFILTERKEYS, sizeof(keys), &keys, 0);
    g_bFilterKeysReplaced = false;
}

// ---- OpenGL --------------------------------------------------------------------------------------

namespace {

// Sets the window's pixel format: the first with the samples wanted, or with fewer; answers the
// samples of the format set.
int ChooseMultisamplePixelFormat(int wanted)
{
    int format = 0, samples = wanted;
    HWND dummy = CreateWindowAskingAgain("pixel format window", "", WS_POPUP, 0, 0, 1, 1);
    if (!dummy)
        KeepWindowFailure("The window that chooses the pixel format could not be created (CreateWindowEx)",
                         GetLastError());
    HDC dc = dummy ? GetDC(dummy) : nullptr;
    if (dc) {
        PIXELFORMATDESCRIPTOR pfd = {};
        pfd.nSize = 40;
        pfd.nVersion = 1;
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        pfd.iPixelType = PFD_TYPE_RGBA;
        pfd.cColorBits = 24;
        pfd.cDepthBits = 24;
        format = ChoosePixelFormat(dc, &pfd);
        SetPixelFormat(dc, format, &pfd);
        HGLRC rc = wglCreateContext(dc);
        if (rc && wglMakeCurrent(dc, rc)) {
            glewInit();
            for (;; samples /= 2) {
                const int attributes[] = {
                    WGL_DRAW_TO_WINDOW_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1,
                    WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB, WGL_COLOR_BITS_ARB, 24,
                    WGL_ALPHA_BITS_ARB, 8, WGL_DEPTH_BITS_ARB, 24, WGL_STENCIL_BITS_ARB, 0,
                    WGL_DOUBLE_BUFFER_ARB, 1, WGL_SAMPLE_BUFFERS_ARB, samples > 1 ? 1 : 0,
                    WGL_SAMPLES_ARB, samples, 0, 0,
                };
                int chosen = 0;
                UINT count = 0;
                if (wglChoosePixelFormatARB && wglChoosePixelFormatARB(dc, attributes, nullptr, 1, &chosen, &count) &&
                    count > 0) {
                    format = chosen;
                    break;
                }
                if (samples == 0)
                    break;
            }
        }
        wglMakeCurrent(nullptr, nullptr);
        if (rc)
            wglDeleteContext(rc);
        ReleaseDC(dummy, dc);
    }
    if (dummy)
        DestroyWindow(dummy);
    // The Direct3D 9 renderer's device draws into the window without a pixel format of its own
    // (the renderer chooses format 0, which the system does not set).
    if (!IsDirect3DRenderer() && !SetPixelFormat(g_hDC, format, nullptr))
        KeepStartFailure("The window's pixel format could not be set (SetPixelFormat)", GetLastError());
    return samples;
}

// The samples of the context's pixel format. The context draws only into windows of its own
// format, so a window made again (a new display mode) takes the same: the antialiasing applied
// meanwhile waits for the next start.
int g_nContextSamples = 0;

} // namespace

int InitializeOpenGL(int createContext)
{
    g_hDC = GetDC(g_hWnd);
    if (createContext) {
        g_nContextSamples = ChooseMultisamplePixelFormat(g_VideoSettings.Antialiasing);
        if (g_nContextSamples < g_VideoSettings.Antialiasing)
            g_VideoSettings.Antialiasing = g_nContextSamples;
        // The Direct3D 9 renderer asks for its device again itself where the refusal may pass, and
        // a refusal of its own without a reason (no Direct3D 9) lasts.
        g_hGLRC = IsDirect3DRenderer()
                      ? wglCreateContext(g_hDC)
                      : AskAgainWhileRefused<HGLRC>("context", MarkTimeline, [] { return wglCreateContext(g_hDC); });
        if (!g_hGLRC) {
            // The Direct3D 9 renderer keeps its device's HRESULT as the last error, having asked
            // for the device again itself where the refusal may pass.
            KeepStartFailure(IsDirect3DRenderer() ? "The Direct3D 9 device could not be created (wglCreateContext)"
                                                  : "The OpenGL context could not be created (wglCreateContext)",
                             GetLastError());
            ShowRendererFailure(g_hWnd, g_szCommandLine);
        }
        g_szStartFailure[0] = 0;
    } else {
        ChooseMultisamplePixelFormat(g_nContextSamples);
    }
    wglMakeCurrent(g_hDC, g_hGLRC);
    RECT r;
    GetClientRect(g_hWnd, &r);
    glViewport(0, 0, r.right, r.bottom);
    glDrawBuffer(GL_BACK);
    glEnable(GL_MULTISAMPLE);
    g_nMouseX = g_VideoSettings.DeviceWidth / 2;
    g_nMouseY = g_VideoSettings.DeviceHeight / 2;
    if (createContext)
        g_pCursorTexture = CreateTextureFromResource(g_hInstance, 64, 64, "glcursor.bmp");
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glFrontFace(GL_CW);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClearColor(0, 0, 0, 1);
    if (!g_pfnSwapBuffers) {
        HMODULE gl = GetModuleHandleA("opengl32.dll");
        if (gl)
            g_pfnSwapBuffers = reinterpret_cast<BOOL(WINAPI *)(HDC)>(
                reinterpret_cast<void *>(GetProcAddress(gl, "wglSwapBuffers")));
        else
            ShowMessage("InitializeOpenGL(): Cannot load %s", "opengl32.dll");
    }
    VIDEO_SETTINGS &v = g_VideoSettings;
    StringCopy(v.DeviceName, sizeof(v.DeviceName), IsDirect3DRenderer() ? "Direct3D" : "OpenGL");
    if (const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER))) {
        StringAppend(v.DeviceName, sizeof(v.DeviceName), " (");
        StringAppend(v.DeviceName, sizeof(v.DeviceName), renderer);
        StringAppend(v.DeviceName, sizeof(v.DeviceName), ")");
    }
    g_WorkVideoSettings = v;
    return 1;
}

void ReleaseWindowDC()
{
    wglMakeCurrent(nullptr, nullptr);
    if (g_hDC)
        ReleaseDC(g_hWnd, g_hDC);
    g_hDC = nullptr;
}

void DestroyOpenGL()
{
    if (g_pCursorTexture)
        DeleteGLTexture(g_pCursorTexture);
    g_pCursorTexture = nullptr;
    wglMakeCurrent(nullptr, nullptr);
    if (g_hGLRC)
        wglDeleteContext(g_hGLRC);
    g_hGLRC = nullptr;
    if (g_hDC)
        ReleaseDC(g_hWnd, g_hDC);
    g_hDC = nullptr;
}

// ---- Renderer ------------------------------------------------------------------------------------

bool IsDirect3DRendererModule(const char *modulePath, const char *programFolder)
{
    if (!modulePath || !modulePath[0])
        return false;
    char name[MAX_PATH], folder[MAX_PATH];
    GetLastPathComponent(name, sizeof(name), modulePath);
    if (_stricmp(name, "opengl32.dll") != 0)
        return true;
    StringCopy(folder, sizeof(folder), modulePath);
    RemoveLastPathComponent(folder);
    return programFolder && _stricmp(folder, programFolder) == 0;
}

int IsDirect3DRenderer()
{
    const DWORD lastError = GetLastError();
    char folder[MAX_PATH], path[MAX_PATH];
    GetProgramFolder(folder, sizeof(folder));
    // The renderer this program draws with: the module that carries its OpenGL calls. A copy of
    // the game linked against the Direct3D 9 renderer by its own name finds no opengl32.dll beside
    // itself, and a file of that name beside the program may not be the one loaded.
    HMODULE module = nullptr;
    int d3d = -1;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(reinterpret_cast<void *>(&glGetString)), &module) &&
        module && GetModuleFileNameA(module, path, sizeof(path)) > 0)
        d3d = IsDirect3DRendererModule(path, folder) ? 1 : 0;
    if (d3d < 0) {
        StringCopy(path, sizeof(path), folder);
        StringAppend(path, sizeof(path), "opengl32.dll");
        d3d = FileExists(path) ? 1 : 0;
    }
    SetLastError(lastError);
    return d3d;
}

void ShowRendererFailure(HWND owner, const char *extraArguments)
{
    const bool d3d = IsDirect3DRenderer() != 0;
    char folder[MAX_PATH], text[1536], reason[sizeof(g_szStartFailure) + 2] = "";
    GetProgramFolder(folder, sizeof(folder));
    // What could not be made and the system's reason, when kept, follow the first line.
    if (g_szStartFailure[0])
        FormatString(reason, sizeof(reason), "%s\n\n", g_szStartFailure);
    g_szStartFailure[0] = 0;
    FormatString(text, sizeof(text),
                 "Failed to Initialize %s.\n\n%sPlease, check whether you have latest display adapter drivers and/or try "
                 "switching renderers in '%s' directory.\n\nDo you want to switch renderer to %s now?",
                 d3d ? "Direct3D" : "OpenGL", reason, folder, d3d ? "OpenGL" : "Direct3D");
    // No is the default: a run nobody watches never changes the installation.
    if (GrimvaleMessageBox(owner, text, "3D Device Initialization Failed", MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2) ==
        IDYES)
        SwitchRenderer(d3d ? RENDERER_OPENGL : RENDERER_DIRECT3D, extraArguments);
    // The desktop gets its display mode and the user's keyboard setting back.
    RestoreDesktop();
    // The game never started: a failure exit code.
    ExitProcess(1);
}

bool BuildSwitchCommandLine(int mode, const char *extraArguments, const char *programPath, char *out, size_t size)
{
    char folder[MAX_PATH], name[MAX_PATH], folderName[MAX_PATH], above[MAX_PATH];
    StringCopy(folder, sizeof(folder), programPath);
    RemoveLastPathComponent(folder);
    GetLastPathComponent(name, sizeof(name), programPath);
    // The folder's own name: its last component without the trailing separator.
    StringCopy(above, sizeof(above), folder);
    size_t n = strlen(above);
    while (n > 0 && IsPathSeparator(above[n - 1]))
        above[--n] = 0;
    GetLastPathComponent(folderName, sizeof(folderName), above);
    RemoveLastPathComponent(above);
    // The launcher's path is quoted: folders may hold blanks.
    const int written = snprintf(out, size, "\"%s%s\" /BIN:\"%s\" %s%s%s", above, name, folderName,
                                 mode == RENDERER_DIRECT3D ? "/SWITCH:D3D" : "/SWITCH:GL",
                                 extraArguments && extraArguments[0] ? " " : "", extraArguments ? extraArguments : "");
    if (written < 0 || static_cast<size_t>(written) >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool SwitchRenderer(int mode, const char *extraArguments)
{
    if (mode != RENDERER_DIRECT3D && mode != RENDERER_OPENGL)
        return false;
    char program[MAX_PATH], commandLine[MAX_PATH];
    GetProgramPath(program, sizeof(program));
    if (!BuildSwitchCommandLine(mode, extraArguments, program, commandLine, sizeof(commandLine))) {
        ShowMessage("The renderer switch cannot be started: its command line is longer than %i characters.",
                    MAX_PATH - 1);
        return false;
    }
    // The launcher changes the installation: a run nobody watches never starts it.
    if (IsUnattendedRun()) {
        ShowMessage("The renderer switch %s was not started: the run is unattended.", commandLine);
        return false;
    }
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ShowMessage("CreateProcess %s failed. Error code (%d).\n", commandLine, static_cast<int>(GetLastError()));
        return false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}
