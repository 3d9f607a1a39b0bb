// The system's pointer over the game as a player meets it, on both copies of the game: read on the
// display (its place and the picture shown for it) and moved as a mouse moves it, through the
// pointer probe. In the menus only the game's own drawn pointer shows over the game; in play none
// shows over the view, and the pointer stays inside the window until play stops (the pause menu,
// a box, another window in front); outside the game's window and over its boxes the system's
// pointer shows.
#include "GameDriver.h"
#include "SoundPipe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace {

struct Copy
{
    const char *name;
    const char *folder;   // the copy's modules; none for the OpenGL program alone
    bool fullScreen;
};

const Copy kCopies[] = {
    {"OpenGL in a window", nullptr, false},
    {"Direct3D 9 in a window", GRIMVALE_D3D9_BIN, false},
    {"OpenGL in full screen", nullptr, true},
};

void PrintTo(const Copy &copy, std::ostream *out) { *out << copy.name; }

const char kLevel[] = "Scenes\\01-Crossing River\\01-Crossing River.scene";

// Long enough for a busy machine: a state the game reaches at its next frame.
constexpr DWORD kPointerWait = 20000;

std::string Describe(const DisplayPointer &p)
{
    char text[96];
    snprintf(text, sizeof(text), "pointer at %ld,%ld with %d opaque pixels", p.at.x, p.at.y, p.opaque);
    return text;
}

std::string Describe(const RECT &r)
{
    char text[96];
    snprintf(text, sizeof(text), "%ld,%ld-%ld,%ld", r.left, r.top, r.right, r.bottom);
    return text;
}

bool Inside(const RECT &r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

std::string MoveTo(POINT p) { return "moveto " + std::to_string(p.x) + " " + std::to_string(p.y); }

RECT Desktop()
{
    return RECT{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// The clip of the system's pointer, as another program sees it, becomes the rectangle.
bool WaitForClip(const RECT &wanted, RECT &clip)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < kPointerWait; Sleep(100)) {
        // The test's own window (another program's, in front) answers what it is sent.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        if (GetClipCursor(&clip) && EqualRect(&clip, &wanted))
            return true;
    }
    return false;
}

// A rectangle inside the one given, as another program clips the pointer to.
RECT Within(const RECT &r) { return RECT{r.left + 8, r.top + 8, r.right - 8, r.bottom - 8}; }

// The test clips the pointer (or frees it, with none) as another program does. Under Wine the
// clip is a grab of the X pointer by this process, and the X requests made for it go out at the
// process's next look at its messages: until then a free pointer's moves stay grabbed here and
// never reach the game.
void ClipAsAnotherProgram(const RECT *clip)
{
    ClipCursor(clip);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

class ThePointer : public ::testing::TestWithParam<Copy>
{
protected:
    void StartCopy(const char *run, const char *arguments)
    {
        const Copy &copy = GetParam();
        const std::string folder = std::string("pointer-") + (copy.folder ? "d3d9-" : "gl-") +
                                   (copy.fullScreen ? "full-" : "window-") + run;
        ASSERT_TRUE(m_game.Prepare(folder.c_str(), copy.folder)) << m_game.Error();
        if (copy.fullScreen)
            m_game.WriteSettings("[Video]\r\nFullscreen=1\r\nDeviceWidth=" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) +
                                 "\r\nDeviceHeight=" + std::to_string(GetSystemMetrics(SM_CYSCREEN)) + "\r\n");
        else
            m_game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=800\r\nDeviceHeight=600\r\n");
        ASSERT_TRUE(m_game.Start(arguments)) << m_game.Error();
        DisplayPointer probe;
        ASSERT_TRUE(m_game.ReadPointer(probe)) << "the pointer probe cannot run: " << m_game.Error();
    }

    // A point of the client area (fractions of its size) on the screen.
    POINT OnScreen(double fx, double fy) const
    {
        const RECT r = m_game.ClientOnScreen();
        return POINT{r.left + static_cast<LONG>((r.right - r.left) * fx), r.top + static_cast<LONG>((r.bottom - r.top) * fy)};
    }

    // Over the game in the menus: the pointer moved to the point stands there with no picture of
    // the system's, and the game draws its own arrow there.
    void ExpectOnlyTheDrawnPointerAt(double fx, double fy, const char *where)
    {
        const POINT target = OnScreen(fx, fy);
        DisplayPointer p;
        EXPECT_TRUE(m_game.WaitForPointer(
            p, [&](const DisplayPointer &now) { return now.at.x == target.x && now.at.y == target.y && now.opaque == 0; },
            kPointerWait, MoveTo(target)))
            << where << ": the system's pointer shows over the menu: " << Describe(p);
        POINT tip = target;
        ScreenToClient(m_game.Window(), &tip);
        bool drawn = false;
        for (DWORD start = GetTickCount(); !drawn && GetTickCount() - start < kPointerWait; Sleep(100))
            drawn = m_game.DrawnPointerAt(tip);
        EXPECT_TRUE(drawn) << where << ": the game's pointer is not drawn at " << tip.x << "," << tip.y
                           << " (screenshot \"no drawn pointer\")";
        if (!drawn)
            m_game.SaveScreenshot("no drawn pointer");
    }

    // The game's window thread has gone through its main loop at least once since now: two
    // messages sent to its window, each answered at a pass of the loop.
    bool GameLoopPassed()
    {
        DWORD_PTR answer = 0;
        for (int i = 0; i < 2; ++i)
            if (!SendMessageTimeoutA(m_game.Window(), WM_NULL, 0, 0, SMTO_NORMAL, kPointerWait, &answer))
                return false;
        return true;
    }

    // In play: the pointer is held in the client area and no picture of it shows over the view;
    // quick moves toward each edge, and one to a point far outside, leave it inside.
    void ExpectHeldAndHidden(const char *when)
    {
        SCOPED_TRACE(when);
        const RECT area = m_game.ClientOnScreen();
        RECT clip = {};
        EXPECT_TRUE(WaitForClip(area, clip)) << "the pointer is held in " << Describe(clip) << ", not in the client area "
                                             << Describe(area);
        if (GetParam().fullScreen) {
            // The client area is the desktop, which a free pointer has too: held, the game takes
            // the pointer back from another program that clips it elsewhere.
            const RECT other = Within(area);
            ClipAsAnotherProgram(&other);
            EXPECT_TRUE(WaitForClip(area, clip)) << "the game does not hold the pointer: another program's clip "
                                                 << Describe(clip) << " stays";
        }
        DisplayPointer p;
        EXPECT_TRUE(m_game.WaitForPointer(
            p, [&](const DisplayPointer &now) { return Inside(area, now.at) && now.opaque == 0; }, kPointerWait))
            << "over the view: " << Describe(p) << ", client area " << Describe(area);
        for (const char *move : {"move 3000 0", "move 0 3000", "move -3000 0", "move 0 -3000", "moveto 0 0"}) {
            ASSERT_TRUE(m_game.ReadPointer(p, move)) << m_game.Error();
            EXPECT_TRUE(Inside(area, p.at)) << move << " took the pointer out of the window: " << Describe(p)
                                            << ", client area " << Describe(area);
        }
    }

    // Out of play: the pointer is free (the whole desktop its clip) and leaves a window that
    // does not cover the screen; there the system's pointer shows again.
    void ExpectFree(const char *when)
    {
        SCOPED_TRACE(when);
        const RECT desktop = Desktop(), area = m_game.ClientOnScreen();
        RECT clip = {};
        EXPECT_TRUE(WaitForClip(desktop, clip)) << "the pointer is still held in " << Describe(clip);
        if (GetParam().fullScreen) {
            // The desktop is the client area, which a held pointer has too: free, the game leaves
            // another program's clip as it is while it goes on.
            // The game first takes in what made it let go (another window's coming in front reaches
            // it as the display's focus events, after the step that made it): a release of its own
            // that came after the clip below would undo that clip.
            EXPECT_TRUE(GameLoopPassed()) << "the game does not answer";
            const RECT other = Within(desktop);
            ClipAsAnotherProgram(&other);
            EXPECT_TRUE(GameLoopPassed()) << "the game does not answer";
            EXPECT_TRUE(GetClipCursor(&clip) && EqualRect(&clip, &other))
                << "the game holds the pointer: another program's clip became " << Describe(clip);
            ClipAsAnotherProgram(nullptr);
            return;
        }
        const POINT outside = {area.right + 40, area.bottom + 40};
        DisplayPointer p;
        EXPECT_TRUE(m_game.WaitForPointer(
            p, [&](const DisplayPointer &now) { return now.at.x == outside.x && now.at.y == outside.y && now.opaque > 0; },
            kPointerWait, MoveTo(outside)))
            << "beside the window: " << Describe(p);
    }

    GameDriver m_game;
};

// The main menu: over the game only the game's arrow, which follows the real pointer; beside the
// window the system's pointer.
TEST_P(ThePointer, InTheMenusOnlyTheGamesOwnPointerShowsOverTheGame)
{
    ASSERT_NO_FATAL_FAILURE(StartCopy("menu", ""));
    ASSERT_TRUE(m_game.AwaitShown("SinglePlayerButton")) << m_game.Error();
    // Beside the column of buttons, left and right.
    ExpectOnlyTheDrawnPointerAt(0.15, 0.5, "left of the buttons");
    ExpectOnlyTheDrawnPointerAt(0.8, 0.45, "right of the buttons");
    ExpectFree("in the main menu");
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit()) << m_game.Error();
}

// A level with a box over it at its first frame (raised inside the engine): the box shows the
// system's arrow over itself and the pointer is free. Answered, the level plays: no pointer over
// the view, held in the window, also where the window moves to, until the pause menu, another
// window in front, or the end let it go; resumed, it is held again.
TEST_P(ThePointer, InPlayNoneShowsAndItStaysInTheWindowUntilPlayStops)
{
    m_game.UseRealMessageBoxes(true);
    m_game.RequestFault("engine box");
    ASSERT_NO_FATAL_FAILURE(StartCopy("play", kLevel));
    const HWND box = m_game.AwaitBox();
    ASSERT_NE(nullptr, box) << "no box: " << m_game.Error() << "; messages: " << m_game.Messages();
    {
        SCOPED_TRACE("a box over the level");
        RECT clip = {}, face = {};
        EXPECT_TRUE(WaitForClip(Desktop(), clip)) << "the pointer is held in " << Describe(clip);
        GetWindowRect(box, &face);
        const POINT centre = {(face.left + face.right) / 2, (face.top + face.bottom) / 2};
        DisplayPointer p;
        EXPECT_TRUE(m_game.WaitForPointer(
            p, [&](const DisplayPointer &now) { return now.at.x == centre.x && now.at.y == centre.y && now.opaque > 0; },
            kPointerWait, MoveTo(centre)))
            << "no pointer shows over the box at " << centre.x << "," << centre.y << ": " << Describe(p);
    }
    m_game.AnswerBox(box);
    ASSERT_TRUE(m_game.WaitUntilText("HealthStatic")) << m_game.Error();
    ASSERT_NO_FATAL_FAILURE(ExpectHeldAndHidden("in play"));

    m_game.Key(VK_ESCAPE);
    ASSERT_TRUE(m_game.WaitUntilShown("EscResumeButton", 60000)) << m_game.Error();
    ExpectFree("in the pause menu");
    ExpectOnlyTheDrawnPointerAt(0.15, 0.5, "in the pause menu");
    m_game.Click("EscResumeButton");
    ASSERT_TRUE(m_game.WaitUntilHidden("EscResumeButton", 60000)) << m_game.Error();
    ASSERT_NO_FATAL_FAILURE(ExpectHeldAndHidden("resumed"));

    if (!GetParam().fullScreen) {
        // Moved by the system (as a player drags it, or a desktop places it), the window takes
        // the pointer along.
        RECT window = {};
        GetWindowRect(m_game.Window(), &window);
        SetWindowPos(m_game.Window(), nullptr, window.left - 100, window.top - 80, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        for (DWORD start = GetTickCount(); GetTickCount() - start < kPointerWait; Sleep(100)) {
            RECT now = {};
            GetWindowRect(m_game.Window(), &now);
            if (now.left == window.left - 100)
                break;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectHeldAndHidden("the window moved"));
    }

    // Another window in front: the pointer is the player's again; the game in front once more
    // holds it again.
    HWND other = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "another program", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, other);
    SetForegroundWindow(other);
    ExpectFree("another window in front");
    {
        // In play the game draws no pointer: behind another program, the system's shows over its
        // view, as over any window in the background.
        const POINT view = OnScreen(0.6, 0.6);
        DisplayPointer p;
        EXPECT_TRUE(m_game.WaitForPointer(
            p, [&](const DisplayPointer &now) { return now.at.x == view.x && now.at.y == view.y && now.opaque > 0; },
            kPointerWait, MoveTo(view)))
            << "no pointer shows over the view of the game behind another window: " << Describe(p);
    }
    DestroyWindow(other);
    SetForegroundWindow(m_game.Window());
    ASSERT_NO_FATAL_FAILURE(ExpectHeldAndHidden("in front again"));

    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit()) << m_game.Error();
}

// Closed in play, the game lets the pointer go as soon as play has ended, not only once its sound
// system and its window have gone: here its sound driver stalls, so that the sound system's
// release waits its whole bound (5 s) while the process goes on. The entry
// GrimvalePointerAtTheEndTest runs this with a named pipe standing in for the sound driver (see
// GrimvaleHungSoundDriverTest); elsewhere it is skipped.
TEST(ThePointerAtTheEnd, ClosedInPlayTheGameLetsItGoBeforeItsSoundSystemIsReleased)
{
    char pipe[MAX_PATH] = "";
    const DWORD n = GetEnvironmentVariableA("GRIMVALE_HUNG_SOUND_PIPE", pipe, sizeof(pipe));
    if (n == 0 || n >= sizeof(pipe))
        GTEST_SKIP() << "no stand-in sound driver here; GrimvalePointerAtTheEndTest runs this with one";
    // The driver answers and plays the level's sound, then stops reading: the device's writes
    // wait in the driver once the pipe is full.
    SoundPipeReader reader;
    ASSERT_TRUE(reader.Open(std::string("Z:") + pipe, true)) << pipe << ": " << GetLastError();
    GameDriver game;
    ASSERT_TRUE(game.Prepare("pointer-end")) << game.Error();
    game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=800\r\nDeviceHeight=600\r\n");
    ASSERT_TRUE(game.Start(kLevel)) << game.Error();
    ASSERT_TRUE(game.WaitUntilText("HealthStatic", 120000)) << game.Error();
    LONG sounding = 0;
    for (DWORD start = GetTickCount(); sounding <= 10000 && GetTickCount() - start < 30000; Sleep(100))
        sounding += reader.TakeSounding();
    ASSERT_GT(sounding, 10000) << "the level's sound does not reach the device";
    reader.Pause();
    const RECT area = game.ClientOnScreen();
    RECT clip = {};
    ASSERT_TRUE(WaitForClip(area, clip)) << "in play the pointer is held in " << Describe(clip) << ", not in "
                                         << Describe(area);
    // The pipe fills within half a second of the level's sound (64 KB); the release's time below
    // shows that the driver did stall.
    Sleep(1500);

    const double closed = GameDriver::Now();
    game.Close();
    const double release = game.AwaitMark("sound release", closed);
    ASSERT_GE(release, 0) << "the end did not begin the sound system's release";
    const RECT desktop = Desktop();
    const bool letGo = GetClipCursor(&clip) && EqualRect(&clip, &desktop);
    const bool releasing = FindMark(ReadTimeline(game.Timeline()), "sound released", closed) < 0 &&
                           WaitForSingleObject(game.Process(), 0) == WAIT_TIMEOUT;
    ASSERT_TRUE(releasing) << "the sound system was released before the pointer was read";
    EXPECT_TRUE(letGo) << "the ended game holds the pointer in " << Describe(clip) << " while its sound system is released";
    EXPECT_EQ(0, game.WaitForExit(60000)) << game.Error();
    const std::vector<TimelineMark> marks = ReadTimeline(game.Timeline());
    EXPECT_GE(FindMark(marks, "sound released", closed) - release, 5000 - 50) << "the sound driver did not stall";
    reader.Close();
}

INSTANTIATE_TEST_SUITE_P(BothCopies, ThePointer, ::testing::ValuesIn(kCopies),
                         [](const ::testing::TestParamInfo<Copy> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 if (isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

} // namespace
