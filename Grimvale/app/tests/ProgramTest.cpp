// The whole program under Wine: started unattended in a folder of its own, driven by posted
// input, its window read back as screenshots, its exit code and its files checked.
#include "GameDriver.h"
#include "Minidump.h"

#include <Common.h>
#include <Fluvia32.h>

#include <dbghelp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The pixels of a rectangle (given in fractions of the client area) that match.
int CountIn(const std::vector<uint8_t> &pixels, int width, int height, double x0, double y0, double x1, double y1,
            bool (*match)(const uint8_t *bgr))
{
    int count = 0;
    for (int y = static_cast<int>(y0 * height); y < static_cast<int>(y1 * height); ++y)
        for (int x = static_cast<int>(x0 * width); x < static_cast<int>(x1 * width); ++x)
            count += match(&pixels[(static_cast<size_t>(y) * width + x) * 3]) ? 1 : 0;
    return count;
}

// A drawn level in the middle of the view, not a cleared window: its brightness varies.
bool ShowsALevel(const std::vector<uint8_t> &pixels, int width, int height)
{
    double sum = 0, squares = 0;
    long long n = 0;
    for (int y = height / 6; y < height * 3 / 4; ++y)
        for (int x = width / 10; x < width * 9 / 10; ++x) {
            const uint8_t *p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            const double v = (p[0] + p[1] + p[2]) / 3.0;
            sum += v;
            squares += v * v;
            ++n;
        }
    const double mean = sum / n, deviation = std::sqrt(std::max(0.0, squares / n - mean * mean));
    return mean > 8 && deviation > 6;
}

// The game in a small window, as most of these tests start it.
const char kWindowed[] = "[Video]\r\nFullscreen=0\r\nDeviceWidth=640\r\nDeviceHeight=480\r\n";

class Program : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_game.Prepare("program")) << m_game.Error(); }
    // Starts the first level in full screen on the display's own mode, with real boxes and the
    // fault asked for, and takes the box that comes: seen on the display, with the game stepped
    // aside from it.
    void OpenBoxOverTheFullScreenLevel(const char *fault, HWND &box)
    {
        m_game.WriteSettings("[Video]\r\nFullscreen=1\r\nDeviceWidth=" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) +
                             "\r\nDeviceHeight=" + std::to_string(GetSystemMetrics(SM_CYSCREEN)) + "\r\n");
        m_game.UseRealMessageBoxes(true);
        m_game.RequestFault(fault);
        ASSERT_TRUE(m_game.Start("Scenes\\01-Crossing River\\01-Crossing River.scene")) << m_game.Error();
        box = m_game.AwaitBox();
        ASSERT_NE(nullptr, box) << "no box: " << m_game.Error() << "; messages: " << m_game.Messages();
        std::string seen;
        EXPECT_TRUE(m_game.BoxSeen(box, 15000, seen)) << seen;
        EXPECT_FALSE(IsWindowVisible(m_game.Window())) << "the full-screen game stays over the box";
    }
    // Starts in a window with a fault that refuses the game window at first: the start goes on
    // once the window is granted and the game ends cleanly. The timeline's marks, with the time
    // of the first refusal in `first`.
    std::vector<TimelineMark> StartRefusedAtFirst(const char *fault, double &first)
    {
        m_game.WriteSettings(kWindowed);
        m_game.RequestFault(fault);
        first = -1;
        EXPECT_TRUE(m_game.Start("")) << m_game.Error();
        EXPECT_TRUE(m_game.AwaitShown("ExitButton")) << m_game.Error();
        std::vector<TimelineMark> marks = ReadTimeline(m_game.Timeline());
        first = FindMark(marks, "window refused without a reason (1), asked again");
        EXPECT_GE(first, 0) << "the refusal is not in the timeline";
        EXPECT_GE(FindMark(marks, "window", first), first) << "no window after the refusal";
        m_game.Close();
        EXPECT_EQ(0, m_game.WaitForExit(30000)) << m_game.Error();
        EXPECT_EQ("", m_game.Messages());
        return marks;
    }
    // A start whose window stays refused (with the fault asked for already) ends with a failure's
    // exit code, says why once, in the box too with real boxes, and gives up no sooner than the
    // bound after the first refusal, without a window.
    void ExpectTheStartGivenUp(const std::string &why, double bound)
    {
        ASSERT_TRUE(m_game.StartWithoutWindow("")) << m_game.Error();
        if (m_realBoxes) {
            const HWND box = m_game.AwaitBox();
            ASSERT_NE(nullptr, box) << "no box; messages: " << m_game.Messages();
            const std::string text = m_game.BoxText(box);
            EXPECT_NE(std::string::npos, text.find("The game cannot start.")) << text;
            EXPECT_NE(std::string::npos, text.find(why)) << text;
            m_game.AnswerBox(box);
        }
        EXPECT_EQ(1, m_game.WaitForExit(120000)) << m_game.Error();
        EXPECT_EQ(1u, Occurrences(m_game.Messages(), why)) << m_game.Messages();
        const std::vector<TimelineMark> marks = ReadTimeline(m_game.Timeline());
        const double first = FindMark(marks, "window refused without a reason (1), asked again");
        const double given = FindMark(marks, why.substr(0, why.size() - 1).c_str());
        ASSERT_GE(first, 0);
        ASSERT_GE(given, 0);
        EXPECT_GE(given - first, bound) << "given up after " << given - first << " ms";
        EXPECT_LT(FindMark(marks, "window"), 0) << "a window was made";
    }
    void UseRealMessageBoxes(bool real)
    {
        m_realBoxes = real;
        m_game.UseRealMessageBoxes(real);
    }
    GameDriver m_game;
    bool m_realBoxes = false;
};

} // namespace

TEST_F(Program, WalksTheMenusAndQuits)
{
    m_game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=800\r\nDeviceHeight=600\r\n");
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    // The logo, then the main menu with its buttons' captions.
    ASSERT_TRUE(m_game.AwaitShown("SinglePlayerButton")) << m_game.Error();
    m_game.SaveScreenshot("main-menu");
    EXPECT_TRUE(m_game.Shows("ExitButton"));
    EXPECT_FALSE(m_game.Shows("VideoSettingsBackButton"));

    // Each settings panel and back.
    const struct
    {
        const char *open;
        const char *back;
    } panels[] = {
        {"VideoSettingsButton", "VideoSettingsBackButton"},
        {"SoundSettingsButton", "SoundSettingsBackButton"},
        {"ControlsButton", "ControlsBackButton"},
        {"CreditsButton", "CreditsBackButton"},
        {"SinglePlayerButton", "NewGameBackButton"},
    };
    for (const auto &panel : panels) {
        m_game.Click(panel.open);
        EXPECT_TRUE(m_game.WaitUntilShown(panel.back, 10000)) << panel.open;
        m_game.SaveScreenshot(panel.open);
        EXPECT_FALSE(m_game.Shows("ExitButton")) << panel.open;
        m_game.Click(panel.back);
        EXPECT_TRUE(m_game.WaitUntilShown("ExitButton", 10000)) << panel.back;
    }
    // Esc hides the main menu; any key brings it back.
    m_game.Key(VK_ESCAPE);
    EXPECT_TRUE(m_game.WaitUntilHidden("ExitButton", 10000));
    m_game.Key('M');
    EXPECT_TRUE(m_game.WaitUntilShown("ExitButton", 10000));

    m_game.Click("ExitButton");
    EXPECT_EQ(0, m_game.WaitForExit());
    EXPECT_EQ("", m_game.Messages());
    // The settings file is written back at shutdown, in the same folder, with the same size.
    const std::string ini = m_game.ReadSettings();
    EXPECT_NE(std::string::npos, ini.find("DeviceWidth=800")) << ini;
    EXPECT_NE(std::string::npos, ini.find("QuickSave=F4")) << ini;
}

TEST_F(Program, ClosingTheWindowEndsTheProgramCleanly)
{
    m_game.WriteSettings(kWindowed);
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    ASSERT_TRUE(m_game.AwaitShown("ExitButton")) << m_game.Error();
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit());
    EXPECT_EQ("", m_game.Messages());
}

// A game whose window thread stands still (held for good in the main menu's first frame, waiting
// for an event never set) is given up within the wait's quiet bound, whatever its other threads
// do: the wait says so, the stacks of its threads are printed from a dump of it kept in its
// folder, the window thread's naming the function it waits in, and the game is ended. The wait
// after the hold is given a short quiet bound: the thread never runs again.
TEST_F(Program, AGameWhoseWindowThreadStandsStillIsGivenUpWithItsThreadsStacks)
{
    m_game.WriteSettings(kWindowed);
    m_game.RequestFault("menu frame wait");
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    ASSERT_GE(m_game.AwaitMark("menu frame held"), 0) << m_game.Error();
    EXPECT_FALSE(m_game.AwaitShown("ExitButton", 5000)) << "the menu was shown";
    const std::string error = m_game.Error();
    EXPECT_EQ(0u, error.find("no ExitButton shown after ")) << error;
    EXPECT_NE(std::string::npos, error.find("stopped after 5 s without progress")) << error;
    EXPECT_NE(std::string::npos, error.find("the window thread's stack:")) << error;
    EXPECT_NE(std::string::npos, error.find("WaitInMenuFrameForAnEventNeverSet")) << error;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((m_game.Folder() + "\\given up.mdmp").c_str()));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_game.Process(), 0)) << "the game was not ended";
}

// On a busy machine Wine now and then refuses a window without a reason (CreateWindowEx answers
// NULL with last error 0; the fault makes the program's own import of it do so). A refusal that
// passes is asked for again, said in the timeline, and the game starts; one that lasts is asked
// for again for a few seconds, then the start ends with a box that says what could not be made
// and why, and with a failure's exit code.
TEST_F(Program, AWindowRefusedWithoutAReasonIsAskedForAgainOrTheStartSaysWhyInABox)
{
    double first = -1;
    StartRefusedAtFirst("window refused once", first);
    m_game.RequestFault("window refused");
    for (const bool real : {false, true}) {
        SCOPED_TRACE(real ? "real boxes" : "unattended");
        UseRealMessageBoxes(real);
        ExpectTheStartGivenUp("The game window could not be created (CreateWindowEx): the system gave no reason "
                              "(last error 0).",
                              4900);
    }
}

// A window refused without a reason while Wine's desktop window is not up yet (a cold start on a
// busy machine) is asked for again for as long as the desktop comes up, past the few seconds of
// other refusals; a desktop that never comes up ends the start with a box that says so.
TEST_F(Program, AWindowRefusedWhileTheDesktopComesUpIsAskedForAgainLonger)
{
    double first = -1;
    const std::vector<TimelineMark> marks = StartRefusedAtFirst("desktop late", first);
    EXPECT_GE(FindMark(marks, "desktop window not up yet, windows asked for again for up to 30 s"), 0);
    EXPECT_GE(FindMark(marks, "window refused without a reason (40), asked again"), first);
    EXPECT_GE(FindMark(marks, "window", first) - first, 5000) << "not asked for again past the few seconds";

    m_game.RequestFault("desktop missing");
    ExpectTheStartGivenUp("The game window could not be created (CreateWindowEx): the desktop window is not up "
                          "(GetDesktopWindow gave none; last error 0).",
                          29900);
}

// Settings that cannot be written when the program ends (the file held open by another program,
// so that it cannot be replaced) are said in a box that names the file and the reason; the old
// file stays as it was, and the run ends with a failure's exit code.
TEST_F(Program, SettingsThatCannotBeWrittenAtTheEndAreSaidInABoxAndTheOldFileIsKept)
{
    const std::string settings = "[Video]\r\nFullscreen=0\r\nDeviceWidth=640\r\nDeviceHeight=480\r\n";
    m_game.WriteSettings(settings);
    m_game.UseRealMessageBoxes(true);
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    ASSERT_TRUE(m_game.AwaitShown("ExitButton")) << m_game.Error();
    const std::string path = m_game.Folder() + "\\Bin\\Grimvale.ini";
    const HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    m_game.Click("ExitButton");
    const HWND box = m_game.AwaitBox();
    EXPECT_NE(nullptr, box) << m_game.Error() << "; " << m_game.Messages();
    if (box) {
        const std::string text = m_game.BoxText(box);
        EXPECT_NE(std::string::npos, text.find("The settings could not be saved: " + path + " cannot be written ("))
            << text;
        m_game.AnswerBox(box);
    }
    EXPECT_EQ(1, m_game.WaitForExit()) << m_game.Error();
    CloseHandle(held);
    EXPECT_EQ(settings, m_game.ReadSettings());
    EXPECT_EQ(1u, Occurrences(m_game.Messages(), "cannot be written")) << m_game.Messages();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((path + ".tmp").c_str()));
}

// Closed while the logo runs and the menu is being rehearsed, the program lets everything go and
// ends at once.
TEST_F(Program, ClosingTheWindowDuringTheLogoEndsTheProgramCleanly)
{
    const std::string timeline = m_game.Timeline();
    m_game.WriteSettings(kWindowed);
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    ASSERT_GE(m_game.AwaitMark("menu rehearsal"), 0) << m_game.Error();
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit());
    EXPECT_EQ("", m_game.Messages());
    EXPECT_LT(FindMark(ReadTimeline(timeline), "frame menu"), 0);
}

// The menu is rehearsed while the logo runs: its twin is built and its first frame drawn then,
// unseen, so the menu opens at the logo's end without that wait.
TEST_F(Program, AFirstStartBuildsTheLogosAndTheMenusTwinsAndDrawsNothingButTheLogoBeforeTheMenu)
{
    // The logo and the menu scene beside the program without their twins, as after installing.
    const std::string build = GRIMVALE_BUILD_DIR;
    CreateDirectoryA((m_game.Folder() + "\\Models").c_str(), nullptr);
    CreateDirectoryA((m_game.Folder() + "\\Scenes").c_str(), nullptr);
    for (const char *folder : {"\\Models\\Qelmar Logo", "\\Scenes\\Menu"})
        ASSERT_TRUE(CopyFolder(build + folder, m_game.Folder() + folder, [](const std::string &name) {
            return name.size() < 2 || name.compare(name.size() - 2, 2, ".X") != 0;
        })) << folder;
    const std::string timeline = m_game.Timeline();
    m_game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=800\r\nDeviceHeight=600\r\n");
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    // Once rehearsed, the logo is still all there is to see: the mark in the middle, the window
    // black around it, no menu.
    ASSERT_GE(m_game.AwaitMark("menu rehearsed"), 0) << m_game.Error();
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(m_game.Screenshot(pixels, width, height));
    const bool menuShown = m_game.Shows("SinglePlayerButton") || m_game.Shows("ExitButton");
    const bool duringLogo = FindMark(ReadTimeline(timeline), "logo end") < 0;
    const double menu = m_game.AwaitMark("frame menu");
    ASSERT_GE(menu, 0) << m_game.Error();
    const std::vector<TimelineMark> marks = ReadTimeline(timeline);
    if (duringLogo) {
        auto lit = [](const uint8_t *p) { return p[0] + p[1] + p[2] > 60; };
        EXPECT_GT(CountIn(pixels, width, height, 0.4, 0.4, 0.6, 0.6, lit), width * height / 100) << "no logo";
        EXPECT_EQ(0, CountIn(pixels, width, height, 0, 0, 1, 0.25, lit)) << "more than the logo";
        EXPECT_EQ(0, CountIn(pixels, width, height, 0, 0.75, 1, 1, lit)) << "more than the logo";
        EXPECT_FALSE(menuShown);
    }
    const double compiled = FindMark(marks, "compile Compressing Menu ...");
    EXPECT_GE(FindMark(marks, "compile Compressing Logo ..."), 0);
    EXPECT_GE(compiled, 0);
    EXPECT_LT(compiled, FindMark(marks, "menu rehearsed"));
    // No loading screen is up: building the twins draws no frame of its own.
    std::vector<std::string> frames;
    for (const TimelineMark &mark : marks)
        if (mark.time <= menu && mark.event.compare(0, 5, "frame") == 0)
            frames.push_back(mark.event);
    EXPECT_EQ(std::vector<std::string>({"frame logo", "frame menu"}), frames);
    EXPECT_TRUE(m_game.WaitUntilShown("ExitButton", 10000));
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit());
    EXPECT_EQ("", m_game.Messages());
}

// A menu rehearsed before the logo's end opens on the rehearsal's scene: the scene is neither read
// nor prepared again between the logo's end and the menu's first frame (preparing marks each model
// it pre-caches), and the menu works and ends cleanly, every engine object let go (a leak is said
// in a box). A rehearsal still going at the logo's end, as on a busy machine, leaves nothing to
// check here.
TEST_F(Program, AMenuRehearsedDuringTheLogoOpensWithoutPreparingItsSceneAgain)
{
    const std::string timeline = m_game.Timeline();
    m_game.WriteSettings(kWindowed);
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    ASSERT_GE(m_game.AwaitMark("frame menu"), 0) << m_game.Error();
    const std::vector<TimelineMark> marks = ReadTimeline(timeline);
    const double rehearsed = FindMark(marks, "menu rehearsed"), end = FindMark(marks, "logo end");
    const double menu = FindMark(marks, "frame menu", end);
    ASSERT_GE(end, 0);
    if (rehearsed >= 0 && rehearsed <= end) {
        std::vector<std::string> prepared;
        for (const TimelineMark &mark : marks)
            if (mark.time >= end && mark.time <= menu && mark.event.compare(0, 10, "pre-cached") == 0)
                prepared.push_back(mark.event);
        EXPECT_EQ(std::vector<std::string>(), prepared);
    }
    EXPECT_TRUE(m_game.WaitUntilShown("ExitButton", 10000));
    m_game.Click("SinglePlayerButton");
    EXPECT_TRUE(m_game.WaitUntilShown("NewGameButton", 10000));
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit());
    EXPECT_EQ("", m_game.Messages());
}

TEST_F(Program, AfterARendererResetOpensOnTheVideoPanel)
{
    m_game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=800\r\nDeviceHeight=600\r\n");
    ASSERT_TRUE(m_game.Start("/AFTER_RENDERER_RESET")) << m_game.Error();
    ASSERT_TRUE(m_game.AwaitShown("VideoSettingsBackButton")) << m_game.Error();
    EXPECT_FALSE(m_game.Shows("ExitButton"));
    m_game.Key(VK_ESCAPE);   // Esc is the panel's back button
    EXPECT_TRUE(m_game.WaitUntilShown("ExitButton", 10000));
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit());
}

// A change of antialiasing restarts the game through the launcher one folder above its own. Run
// as a player runs it, from a folder with none there, the launcher's start fails: the game says
// so from its window thread, stays on the video panel, changes its display mode as before, and
// writes the new antialiasing as it ends, for the next start.
TEST_F(Program, AnAntialiasingChangeWhoseLauncherCannotStartSaysSoAndTheGameGoesOn)
{
    m_game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=800\r\nDeviceHeight=600\r\nAntialiasing=0\r\n");
    m_game.UseAttendedRun(true);
    ASSERT_TRUE(m_game.Start("/AFTER_RENDERER_RESET")) << m_game.Error();
    ASSERT_TRUE(m_game.AwaitShown("VideoSettingsBackButton")) << m_game.Error();
    m_game.Click("VideoSettingsAntialiasingStatic");
    m_game.Click("VideoSettingsApplyButton");
    const HWND box = m_game.AwaitBox();
    ASSERT_NE(nullptr, box) << "no box";
    EXPECT_EQ(GetWindowThreadProcessId(m_game.Window(), nullptr), GetWindowThreadProcessId(box, nullptr))
        << "the box opened off the window thread";
    const std::string text = m_game.BoxText(box);
    const std::string launcher = "CreateProcess \"" + m_game.Folder() + "\\Grimvale.exe\" /BIN:\"Bin\" /SWITCH:GL "
                                 "/AFTER_RENDERER_RESET failed. Error code (2).";
    EXPECT_EQ(0, _strnicmp(launcher.c_str(), text.c_str(), launcher.size())) << text;
    m_game.AnswerBox(box);
    for (int i = 0; i < 50 && IsWindow(box); ++i)
        Sleep(100);
    EXPECT_FALSE(IsWindow(box));
    // The game goes on, on the video panel.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(m_game.Process(), 3000)) << "the game ended";
    EXPECT_TRUE(m_game.WaitUntilShown("VideoSettingsBackButton", 10000));
    // A new display mode still applies in this run, and its new window draws: it takes the pixel
    // format of the running context (one of the kept antialiasing stays black).
    const HWND before = m_game.Window();
    m_game.Click("VideoSettingsModeStatic");
    m_game.Click("VideoSettingsApplyButton");
    for (int i = 0; i < 300 && IsWindow(before); ++i)
        Sleep(100);
    ASSERT_TRUE(m_game.AwaitNewWindow()) << m_game.Error();
    EXPECT_TRUE(m_game.AwaitShown("VideoSettingsBackButton")) << m_game.Error();
    m_game.Key(VK_ESCAPE);
    ASSERT_TRUE(m_game.WaitUntilShown("ExitButton", 10000));
    m_game.Click("ExitButton");
    EXPECT_EQ(0, m_game.WaitForExit()) << m_game.Error();
    EXPECT_NE(std::string::npos, m_game.ReadSettings().find("Antialiasing=2\r\n")) << m_game.ReadSettings();
}

TEST_F(Program, StartsACampaignLevelSavesQuitsAndLoadsTheSave)
{
    m_game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=800\r\nDeviceHeight=600\r\n");
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    ASSERT_TRUE(m_game.AwaitShown("SinglePlayerButton")) << m_game.Error();
    m_game.Click("SinglePlayerButton");
    ASSERT_TRUE(m_game.WaitUntilShown("NewGameButton", 60000));
    m_game.Click("NewGameButton");
    ASSERT_TRUE(m_game.WaitUntilShown("EasyButton", 60000));
    m_game.Click("EasyButton");
    // The heads-up display: the health number in its corner.
    ASSERT_TRUE(m_game.WaitUntilText("HealthStatic")) << m_game.Error();
    m_game.SaveScreenshot("level");
    // The automatic save of the level's start lies in Saves beside the program's folder.
    EXPECT_TRUE(m_game.AwaitFile("Saves\\01-Crossing River.(Easy).autosave.X"));
    m_game.Key(VK_ESCAPE);
    ASSERT_TRUE(m_game.WaitUntilShown("EscResumeButton", 60000));
    m_game.SaveScreenshot("esc-menu");
    m_game.Click("EscSaveButton");
    EXPECT_TRUE(m_game.AwaitFile("Saves\\*.save.X"));
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit());
    EXPECT_EQ("", m_game.Messages());

    // Again: the load-game panel lists both saves, newest first, and loads the selected one.
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    ASSERT_TRUE(m_game.AwaitShown("SinglePlayerButton")) << m_game.Error();
    m_game.Click("SinglePlayerButton");
    ASSERT_TRUE(m_game.WaitUntilShown("LoadGameButton", 60000));
    m_game.Click("LoadGameButton");
    ASSERT_TRUE(m_game.WaitUntilShown("LoadGameMenuLoadButton", 60000));
    m_game.SaveScreenshot("load-game");
    m_game.Click("LoadGameMenuLoadButton");
    ASSERT_TRUE(m_game.WaitUntilText("HealthStatic")) << m_game.Error();
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit());
    EXPECT_EQ("", m_game.Messages());
}

TEST_F(Program, TheLevelAppearsWithItsHeadsUpDisplayAndTheWeaponInHand)
{
    m_game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=800\r\nDeviceHeight=600\r\n");
    ASSERT_TRUE(m_game.Start("Scenes\\01-Crossing River\\01-Crossing River.scene")) << m_game.Error();
    // From the loading screen on: the heads-up display (its red health cross) never shows over an
    // undrawn view. Every frame is looked at (no pause: an undrawn view under the display lasts a
    // few frames only) for as long as the load makes progress. The cross's place is taken from the
    // window's size at each frame: on a busy machine the window can still be taking its size when
    // the start is over.
    RECT health = {};
    std::vector<uint8_t> pixels;
    int width = 0, height = 0, hudFrames = 0;
    bool overNoLevel = false;
    auto light = [](const uint8_t *p) { return p[2] > 150 && p[1] < 90 && p[0] < 90; };
    const bool shown = m_game.WaitWhileProgressing(
        "heads-up display",
        [&] {
            if (!m_game.Screenshot(pixels, width, height) || width < 100 ||
                !m_game.ControlRect("HealthIconPanel", health))
                return false;
            int text = 0;
            for (LONG y = health.top; y < health.bottom && y < height; ++y)
                for (LONG x = health.left; x < health.right && x < width; ++x)
                    text += light(&pixels[(static_cast<size_t>(y) * width + x) * 3]) ? 1 : 0;
            if (text >= 10) {
                ++hudFrames;
                overNoLevel = !ShowsALevel(pixels, width, height);
            }
            return overNoLevel || hudFrames >= 20;
        },
        GameDriver::kQuiet, 0);
    if (overNoLevel) {
        m_game.SaveScreenshot("heads-up display over no level");
        ADD_FAILURE() << "the heads-up display shows over an undrawn view";
    }
    if (hudFrames == 0)
        m_game.SaveScreenshot("no heads-up display");
    ASSERT_GT(hudFrames, 0) << "the level never showed (screenshot \"no heads-up display\", " << width << " x " << height
                            << ", the cross looked for at " << health.left << "," << health.top << " to " << health.right
                            << "," << health.bottom << "): " << m_game.Error()
                            << "; messages: " << m_game.Messages();
    EXPECT_TRUE(shown || overNoLevel) << m_game.Error();
    // The knife in the right hand: its light grey blade and its brown grip in the lower right of
    // the view, where the level's ground is green; nothing of it on the left. It is drawn at the
    // level's start, and its animation brings it up within a second or two of play.
    auto blade = [](const uint8_t *p) {
        return p[2] > 130 && p[1] > 130 && p[0] > 130 && std::abs(p[2] - p[0]) < 50 && std::abs(p[1] - p[0]) < 50;
    };
    auto grip = [](const uint8_t *p) { return p[2] > 60 && p[2] > p[1] + 20 && p[1] > p[0] + 10; };
    int right = 0, gripRight = 0, left = 0;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 30000; Sleep(250)) {
        ASSERT_TRUE(m_game.Screenshot(pixels, width, height)) << m_game.Error();
        // Rows above the numbers of the heads-up display (light grey as the blade is).
        right = CountIn(pixels, width, height, 0.5, 0.6, 0.85, 0.9, blade);
        gripRight = CountIn(pixels, width, height, 0.5, 0.6, 0.85, 0.9, grip);
        left = CountIn(pixels, width, height, 0.15, 0.6, 0.5, 0.9, blade);
        if (right > width * height / 400 && gripRight > width * height / 400)
            break;
    }
    m_game.SaveScreenshot("weapon in hand");
    EXPECT_GT(right, width * height / 400) << "no weapon blade in the lower right";
    EXPECT_GT(gripRight, width * height / 400) << "no weapon grip in the lower right";
    EXPECT_LT(left, right / 10);
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit());
    EXPECT_EQ("", m_game.Messages());
}

namespace {

// The crash handler's dumps beside the program: their sizes, and whether each is a whole dump.
struct CrashDumps
{
    std::vector<uint64_t> sizes;
    bool whole = true;
};

CrashDumps ReadCrashDumps(const GameDriver &game)
{
    CrashDumps dumps;
    WIN32_FIND_DATAA found;
    const std::string bin = game.Folder() + "\\Bin\\";
    HANDLE search = FindFirstFileA((bin + "*.mdmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return dumps;
    do {
        dumps.sizes.push_back((static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
        dumps.whole = dumps.whole && IsWholeDump(ReadWholeFile(bin + found.cFileName));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return dumps;
}

bool CrashDumpWritten(const GameDriver &game) { return !ReadCrashDumps(game).sizes.empty(); }

// The uncompressed bytes of a zlib file, read through the stream library; none when it cannot be
// read.
std::vector<uint8_t> DecompressedBytes(const std::string &path)
{
    std::vector<uint8_t> bytes;
    IStdStream *stream = nullptr;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdFileDecompressionStream, path.c_str(), 0,
                             reinterpret_cast<void **>(&stream))))
        return bytes;
    LONG size = 0, done = 0;
    stream->GetSize(&size);
    bytes.resize(static_cast<size_t>(size > 0 ? size : 0));
    if (size > 0 && (FAILED(stream->Read(bytes.data(), size, &done)) || done != size))
        bytes.clear();
    stream->Release();
    return bytes;
}

// The bytes compressed into a zlib file, followed by that many zero bytes (which compress to
// about a thousandth of their size).
bool WriteCompressed(const std::string &path, const std::vector<uint8_t> &bytes, size_t zeros = 0)
{
    IStdCompressionStream *stream = nullptr;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdFileCompressionStream, path.c_str(), 3,
                             reinterpret_cast<void **>(&stream))))
        return false;
    LONG done = 0;
    bool ok = SUCCEEDED(stream->Write(bytes.data(), static_cast<LONG>(bytes.size()), &done)) &&
              done == static_cast<LONG>(bytes.size());
    const std::vector<uint8_t> megabyte(1 << 20);
    for (size_t left = zeros; ok && left > 0; left -= done) {
        const LONG n = static_cast<LONG>(std::min(left, megabyte.size()));
        ok = SUCCEEDED(stream->Write(megabyte.data(), n, &done)) && done == n;
    }
    ok = ok && SUCCEEDED(stream->Finish());
    stream->Release();
    return ok;
}

// A save's parts: the preview's size and pixels, then the difficulty, the level time (a double),
// the time-warp countdown and the time factor; then the objects.
constexpr size_t kSaveLevelTime = 8 + 512 * 512 * 3 + 4;
constexpr size_t kSaveObjects = kSaveLevelTime + 8 + 4 + 8;

// A save's level time (seconds); -1 when it cannot be read.
double SavedLevelTime(const std::string &path)
{
    const std::vector<uint8_t> bytes = DecompressedBytes(path);
    double time = -1;
    if (bytes.size() >= kSaveLevelTime + 8)
        memcpy(&time, &bytes[kSaveLevelTime], 8);
    return time;
}

// The level time of a save just written, read once the game has let go of the file (it is moved
// into place whole); -1 when it cannot be read within 10 s.
double WaitForSavedLevelTime(const std::string &path)
{
    double time = SavedLevelTime(path);
    for (DWORD start = GetTickCount(); time < 0 && GetTickCount() - start < 10000; Sleep(100))
        time = SavedLevelTime(path);
    return time;
}

// Where a save's item count lies: after the creatures (their count, then a player's or a monster's
// record of fixed size, told by the flags at the record's fifth byte) and the strike pools (their
// number, then each pool's count and its records); 0 when the save ends before.
size_t ItemCountOffset(const std::vector<uint8_t> &save)
{
    constexpr size_t kObject = 116, kCreature = 2426, kPlayer = 129, kMonster = 148, kStrike = 28;
    constexpr uint32_t kPlayerFlag = 0x4;
    auto count = [&save](size_t at, uint32_t &value) {
        if (at + 4 > save.size())
            return false;
        memcpy(&value, &save[at], 4);
        return true;
    };
    size_t at = kSaveObjects;
    uint32_t creatures = 0, pools = 0;
    if (!count(at, creatures))
        return 0;
    at += 4;
    for (uint32_t i = 0; i < creatures; ++i) {
        uint32_t flags = 0;
        if (!count(at + 4, flags))
            return 0;
        at += kObject + kCreature + ((flags & kPlayerFlag) ? kPlayer : kMonster);
    }
    if (!count(at, pools))
        return 0;
    at += 4;
    for (uint32_t k = 0; k < pools; ++k) {
        uint32_t strikes = 0;
        if (!count(at, strikes))
            return 0;
        at += 4 + strikes * (kObject + kStrike);
    }
    return at < save.size() ? at : 0;
}

} // namespace

// A dump is whole only to its end: one written here (about as large as the game's), cut short at
// its header's end or half-way, is refused, though its signature and directory may still be there.
TEST(CrashDump, OneCutShortIsNotWhole)
{
    char folder[MAX_PATH], path[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(sizeof(folder), folder));
    ASSERT_NE(0u, GetTempFileNameA(folder, "dmp", 0, path));
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    const BOOL written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpWithDataSegs,
                                           nullptr, nullptr, nullptr);
    CloseHandle(file);
    const std::string bytes = ReadWholeFile(path);
    DeleteFileA(path);
    ASSERT_TRUE(written);
    EXPECT_TRUE(IsWholeDump(bytes)) << bytes.size() << " bytes";
    for (size_t cut : {size_t{200}, bytes.size() / 2})
        EXPECT_FALSE(IsWholeDump(bytes.substr(0, cut))) << "cut to " << cut << " of " << bytes.size() << " bytes";
}

// A player who cannot act while a box is open is not acted on either: the level's time stands
// still from the box's opening to its answer, and runs on from there without a catch-up. Quick
// saves before and after a box (a quick save that fails) tell the level's time.
TEST_F(Program, TheLevelsTimeStandsStillWhileABoxIsOpen)
{
    m_game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=800\r\nDeviceHeight=600\r\n");
    m_game.UseRealMessageBoxes(true);
    ASSERT_TRUE(m_game.Start("Scenes\\01-Crossing River\\01-Crossing River.scene")) << m_game.Error();
    struct Answerer
    {
        GameDriver &game;
        ~Answerer()
        {
            for (HWND box; (box = game.WaitForBox(0)) != nullptr; Sleep(300))
                game.AnswerBox(box);
        }
    } answerer{m_game};
    // The quick saves' keys go to the level once it plays (a key typed during the load is dropped).
    ASSERT_GE(m_game.WaitUntilPlaying(), 0) << m_game.Error();
    const std::string relative = "Saves\\01-Crossing River.(Easy).quicksave.X";
    const std::string quicksave = m_game.Folder() + "\\" + relative;
    // A quick save, and its time against the clock.
    auto quickSave = [&](double &levelTime, DWORD &clock) {
        DeleteFileA(quicksave.c_str());
        m_game.Key(VK_F4);
        if (!m_game.AwaitFile(relative.c_str()))
            return false;
        clock = GetTickCount();
        levelTime = WaitForSavedLevelTime(quicksave);
        return levelTime >= 0;
    };
    // How fast the level's time runs here against the clock, over a few seconds of play.
    double first = 0, second = 0, third = 0;
    DWORD firstClock = 0, secondClock = 0, thirdClock = 0;
    ASSERT_TRUE(quickSave(first, firstClock)) << m_game.Messages();
    Sleep(4000);
    ASSERT_TRUE(quickSave(second, secondClock)) << m_game.Messages();
    const double rate = (second - first) / ((secondClock - firstClock) * 0.001);
    ASSERT_GT(rate, 0.2) << "the level's time hardly runs: " << first << " s, then " << second << " s";

    // A folder in the quick save's place: the save fails, and its box stays open for 8 s.
    ASSERT_TRUE(DeleteFileA(quicksave.c_str()));
    ASSERT_TRUE(CreateDirectoryA(quicksave.c_str(), nullptr));
    const HWND window = m_game.Window();
    m_game.PostKey(window, VK_F4, true);
    const HWND box = m_game.WaitForBox(30000);
    ASSERT_NE(nullptr, box) << m_game.Messages();
    m_game.PostKey(box, VK_F4, false);
    const DWORD opened = GetTickCount();
    Sleep(8000);
    m_game.AnswerBox(box);
    for (int i = 0; i < 50 && IsWindow(box); ++i)
        Sleep(100);
    const DWORD boxTime = GetTickCount() - opened;
    ASSERT_FALSE(IsWindow(box));
    ASSERT_TRUE(RemoveDirectoryA(quicksave.c_str()));
    ASSERT_TRUE(quickSave(third, thirdClock)) << m_game.Messages();
    // Without the box's time, the level ran for the rest of the span at most (with a second for
    // the saves' own steps); with it, it would have run for the whole span.
    const double span = (thirdClock - secondClock) * 0.001;
    printf("level time %.2f -> %.2f over %.2f s with a box open for %.2f s (rate %.2f)\n", second, third, span,
           boxTime * 0.001, rate);
    EXPECT_LT(third - second, rate * (span - boxTime * 0.001) + 1.0)
        << "the level's time ran on while the box was open";
    EXPECT_GT(third, second);
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit()) << m_game.Error();
    EXPECT_EQ(1u, Occurrences(m_game.Messages(), "could not be saved")) << m_game.Messages();
}

// On a slow machine the level's first frame can take long to show (its shaders and textures go to
// the driver for it). The level's time runs from when that frame is shown, so that nothing acts on
// a player who has not seen the level yet: the autosave written after that frame carries the one
// tick that put the level into play and what ran between the frame and the save, not the wait.
TEST_F(Program, TheLevelsTimeRunsFromItsFirstFrameShown)
{
    m_game.WriteSettings(kWindowed);
    m_game.RequestFault("slow first frame");
    ASSERT_TRUE(m_game.Start("Scenes\\01-Crossing River\\01-Crossing River.scene")) << m_game.Error();
    const double shown = m_game.WaitUntilPlaying();
    ASSERT_GE(shown, 0) << m_game.Error();
    const double written = m_game.AwaitMark("autosave written", shown);
    ASSERT_GE(written, 0) << "no autosave after the first frame";
    const double loaded = FindMark(ReadTimeline(m_game.Timeline()), "load done");
    ASSERT_GE(loaded, 0);
    EXPECT_GE(shown - loaded, 5000) << "the first frame was not made slow";
    const std::string autosave = m_game.Folder() + "\\Saves\\01-Crossing River.(Easy).autosave.X";
    const double levelTime = WaitForSavedLevelTime(autosave);
    ASSERT_GE(levelTime, 0) << "the autosave cannot be read";
    // Two ticks of 10 ms: the first one and the one that may fall due as the frame is shown.
    EXPECT_LE(levelTime, (written - shown) * 0.001 + 0.02)
        << "the level ran for " << (shown - loaded) * 0.001 << " s before it was shown";
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit()) << m_game.Error();
    EXPECT_EQ("", m_game.Messages());
}

// A save given on the command line: damaged ones are refused in words, the level plays from its
// start, and the program ends cleanly when its window is closed, whenever in the play that falls: a save cut just before its
// item count and compressed again (the zlib stream ends well, its content is short), and a save
// whose object section runs on for 256 MB of zeros (a quarter of a megabyte compressed), which is
// refused without being read into memory. A whole one loads, also given in quotes.
TEST_F(Program, ASaveOnTheCommandLineLoadsAndADamagedOneIsRefusedInWords)
{
    m_game.WriteSettings(kWindowed);
    ASSERT_TRUE(m_game.Start("Scenes\\01-Crossing River\\01-Crossing River.scene")) << m_game.Error();
    const std::string saves = m_game.Folder() + "\\Saves\\01-Crossing River.(Easy)";
    ASSERT_TRUE(m_game.AwaitFile("Saves\\01-Crossing River.(Easy).autosave.X")) << m_game.Messages();
    Sleep(500);
    m_game.Close();
    ASSERT_EQ(0, m_game.WaitForExit()) << m_game.Error();
    const std::vector<uint8_t> good = DecompressedBytes(saves + ".autosave.X");
    const size_t cut = ItemCountOffset(good);
    ASSERT_GT(cut, kSaveObjects) << good.size() << " bytes";
    const std::string damaged = saves + ".quicksave.X";
    const struct
    {
        const char *what;
        size_t length;          // of the good save's bytes kept
        size_t zeros;           // appended after them
        DWORD play;             // ms of play before the window is closed
    } cases[] = {
        {"cut before its item count", cut, 0, 0},
        {"cut before its item count", cut, 0, 700},
        {"cut before its item count", cut, 0, 1400},
        {"objects run on for 256 MB", good.size(), size_t(256) << 20, 0},
    };

    m_game.UseRealMessageBoxes(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", closed after " + std::to_string(c.play) + " ms of play");
        ASSERT_TRUE(WriteCompressed(damaged, std::vector<uint8_t>(good.begin(), good.begin() + c.length), c.zeros));
        ASSERT_TRUE(m_game.Start(damaged.c_str())) << m_game.Error();
        // The box as a player meets it, answered.
        const HWND box = m_game.AwaitBox();
        ASSERT_NE(nullptr, box) << m_game.Error() << "; " << m_game.Messages();
        m_game.AnswerBox(box);
        ASSERT_TRUE(m_game.WaitUntilText("HealthStatic")) << m_game.Error() << m_game.Messages();
        Sleep(c.play);
        m_game.Close();
        EXPECT_EQ(0, m_game.WaitForExit()) << m_game.Error() << m_game.Messages();
        const std::string messages = m_game.Messages();
        EXPECT_EQ(1u, Occurrences(messages, "is damaged or belongs to another level; it was not loaded")) << messages;
        EXPECT_EQ(std::string::npos, messages.find("critical error")) << messages;
        EXPECT_FALSE(CrashDumpWritten(m_game)) << "a crash dump was written";
    }

    // The save whole, with a level time of its own, given as Windows passes a path with blanks: in
    // quotes, as one argument, relative to the program's folder, with a switch after it. It loads:
    // the level goes on from the save's time, and no automatic save of the level's start is made.
    std::vector<uint8_t> whole = good;
    const double savedTime = 1000.0;
    memcpy(&whole[kSaveLevelTime], &savedTime, sizeof(savedTime));
    ASSERT_TRUE(WriteCompressed(damaged, whole));
    ASSERT_TRUE(DeleteFileA((saves + ".autosave.X").c_str()));
    m_game.UseRealMessageBoxes(false);
    ASSERT_TRUE(m_game.Start("\"..\\Saves\\01-Crossing River.(Easy).quicksave.X\" /DIAG")) << m_game.Error();
    const double playing = m_game.WaitUntilPlaying();
    ASSERT_GE(playing, 0) << m_game.Error() << m_game.Messages();
    // The frame after the first one of play: an automatic save would have been written by then.
    ASSERT_GE(m_game.AwaitMark("frame", playing + 1), 0) << m_game.Error();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((saves + ".autosave.X").c_str()))
        << "the level started from its beginning";
    ASSERT_TRUE(DeleteFileA(damaged.c_str()));
    m_game.Key(VK_F4);
    ASSERT_TRUE(m_game.AwaitFile("Saves\\01-Crossing River.(Easy).quicksave.X")) << m_game.Messages();
    const double levelTime = WaitForSavedLevelTime(damaged);
    EXPECT_GE(levelTime, savedTime) << "the save's level time was not taken";
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit()) << m_game.Error();
    EXPECT_EQ("", m_game.Messages());
}

// A fault in a tick of the game thread, which holds the world lock then, while the window thread
// waits for that lock: the crash report opens over the full-screen game, which steps aside, and
// its answer ends the program with the crash's exit code.
TEST_F(Program, ACrashInAGameTickIsReportedOverTheFullScreenGameAndEndsTheProgram)
{
    HWND box = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenBoxOverTheFullScreenLevel("tick", box));
    char caption[64] = "";
    GetWindowTextA(box, caption, sizeof(caption));
    EXPECT_STREQ("Exception", caption);
    m_game.AnswerBoxByKey(box);
    EXPECT_EQ(3, m_game.WaitForExit()) << m_game.Error();
    const std::string messages = m_game.Messages();
    EXPECT_EQ(1u, Occurrences(messages, "critical error with code STATUS_ACCESS_VIOLATION")) << messages;
    const CrashDumps dumps = ReadCrashDumps(m_game);
    EXPECT_EQ(1u, dumps.sizes.size());
    EXPECT_TRUE(dumps.whole);
}

// A fault while the menu is rehearsed during the logo is reported like any other.
TEST_F(Program, ACrashDuringTheLogoIsReported)
{
    m_game.WriteSettings(kWindowed);
    m_game.RequestFault("menu rehearsal");
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    EXPECT_EQ(3, m_game.WaitForExit()) << m_game.Error();
    EXPECT_EQ(1u, Occurrences(m_game.Messages(), "critical error")) << m_game.Messages();
}

// A thread that faults while the program ends, once the game and its window are gone, is a crash
// like any other: its dump is written whole, the report is given, and the run ends with the
// crash's exit code, never as a success. The fault comes before the window thread leaves the
// game ("end") or in the exit handlers after it ("exit"); the end goes on as soon as the report
// has begun, and it must neither cut the report off nor end the process first. (A dump takes
// from seconds to minutes on a busy machine; its file may stay empty for a minute while the process
// is read for it, which the waits see as the process's threads running.)
class ProgramEnd : public Program, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(ProgramEnd, ACrashOnAnotherThreadIsReportedWholeAndFailsTheRun)
{
    m_game.WriteSettings(kWindowed);
    m_game.RequestFault(GetParam());
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    ASSERT_TRUE(m_game.AwaitShown("ExitButton")) << m_game.Error();
    m_game.Close();
    EXPECT_EQ(3, m_game.WaitForExit()) << m_game.Error();
    const std::string messages = m_game.Messages();
    EXPECT_EQ(1u, Occurrences(messages, "critical error with code STATUS_ACCESS_VIOLATION")) << messages;
    const CrashDumps dumps = ReadCrashDumps(m_game);
    ASSERT_EQ(1u, dumps.sizes.size());
    EXPECT_TRUE(dumps.whole) << dumps.sizes[0] << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Faults, ProgramEnd, ::testing::Values("end", "exit"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

// A dump that stalls inside the system's writes into its file ("stalled dump": a thread faults
// as the program ends, and the dump's writes never end) is given up once its bound has passed
// (shortened for the test): the process, whose window is gone, ends with the crash's exit code,
// no sooner than the bound after the dump's file was made, and the report's words are said.
TEST_F(Program, ADumpThatStallsIsGivenUpAfterItsBoundAndTheRunEndsAsACrash)
{
    m_game.WriteSettings(kWindowed);
    m_game.RequestFault("stalled dump");
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    ASSERT_TRUE(m_game.AwaitShown("ExitButton")) << m_game.Error();
    m_game.Close();
    EXPECT_EQ(3, m_game.WaitForExit(240000)) << m_game.Error();
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((m_game.Folder() + "\\Bin\\*.mdmp").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search) << "no dump was begun";
    FindClose(search);
    FILETIME created = found.ftCreationTime, creation, exit, kernel, user;
    ASSERT_TRUE(GetProcessTimes(m_game.Process(), &creation, &exit, &kernel, &user));
    auto ms = [](const FILETIME &t) { return ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000; };
    EXPECT_GE(ms(exit), ms(created) + kStalledDumpFaultBound - 50) << "the run ended before the dump's bound had passed";
    EXPECT_FALSE(ReadCrashDumps(m_game).whole) << "the dump was not stalled";
    // Given up, the report is said without a box, where a test and a log read it.
    const std::string messages = m_game.Messages();
    EXPECT_EQ(1u, Occurrences(messages, "critical error with code STATUS_ACCESS_VIOLATION")) << messages;
    EXPECT_NE(std::string::npos, messages.find("The dump was not written within 10 s and was given up.")) << messages;
}

// The same report with a real box, opened on the faulting thread in the exit handlers while the
// window thread waits to end the process: it is shown and answered, and its answer ends the run.
TEST_F(Program, ACrashWhileTheProcessEndsShowsItsBoxAndItsAnswerEndsTheRun)
{
    m_game.WriteSettings(kWindowed);
    m_game.UseRealMessageBoxes(true);
    m_game.RequestFault("exit");
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    ASSERT_TRUE(m_game.AwaitShown("ExitButton")) << m_game.Error();
    m_game.Close();
    HWND box = m_game.AwaitBox();
    ASSERT_NE(nullptr, box) << "no box: " << m_game.Error() << "; messages: " << m_game.Messages();
    char caption[64] = "";
    GetWindowTextA(box, caption, sizeof(caption));
    EXPECT_STREQ("Exception", caption);
    EXPECT_NE(std::string::npos, m_game.BoxText(box).find("critical error")) << m_game.BoxText(box);
    m_game.AnswerBoxByKey(box);
    EXPECT_EQ(3, m_game.WaitForExit()) << m_game.Error();
    const CrashDumps dumps = ReadCrashDumps(m_game);
    ASSERT_EQ(1u, dumps.sizes.size());
    EXPECT_TRUE(dumps.whole) << dumps.sizes[0] << " bytes";
}

// A box raised inside the engine's library while the full-screen level plays is the game's like
// its own: the game steps aside for it (and holds the level's time), so the box is seen.
TEST_F(Program, ABoxFromInsideTheEngineIsSeenOverTheFullScreenGame)
{
    HWND box = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenBoxOverTheFullScreenLevel("engine box", box));
    m_game.AnswerBoxByKey(box);
    for (int i = 0; i < 50 && IsWindow(box); ++i)
        Sleep(100);
    EXPECT_FALSE(IsWindow(box));
    EXPECT_TRUE(m_game.WaitUntilText("HealthStatic")) << "the game did not come back";
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit()) << m_game.Error();
    EXPECT_EQ(1u, Occurrences(m_game.Messages(), "get_x() piProperty == NULL")) << m_game.Messages();
}

TEST_F(Program, AFullScreenModeTheDisplayCannotShowIsRefusedInWords)
{
    // 512 x 384 is no mode of the display: the switch to full screen cannot happen.
    m_game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=512\r\nDeviceHeight=384\r\n");
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    ASSERT_TRUE(m_game.AwaitShown("VideoSettingsButton")) << m_game.Error();
    m_game.Click("VideoSettingsButton");
    ASSERT_TRUE(m_game.WaitUntilShown("VideoSettingsBackButton", 10000));
    m_game.Click("VideoSettingsFullscreenStatic");
    m_game.Click("VideoSettingsApplyButton");
    std::string messages;
    for (int wait = 0; wait < 100 && messages.empty(); ++wait) {
        Sleep(200);
        messages = m_game.Messages();
    }
    EXPECT_NE(std::string::npos, messages.find("The display cannot show 512 x 384 in full screen")) << messages;
    // The panel is back, in a new window of the old mode.
    ASSERT_TRUE(m_game.AwaitNewWindow()) << m_game.Error();
    EXPECT_TRUE(m_game.AwaitShown("VideoSettingsBackButton")) << m_game.Error();
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit()) << m_game.Error();
    EXPECT_NE(std::string::npos, m_game.ReadSettings().find("Fullscreen=0")) << m_game.ReadSettings();
}

TEST_F(Program, BuildModeCompilesTheBuildList)
{
    // Build mode runs before any settings, window or engine start, and exits.
    ASSERT_TRUE(m_game.StartWithoutWindow("/BUILD")) << m_game.Error();
    EXPECT_EQ(0, m_game.WaitForExit());
    const std::string first = m_game.Messages();
    EXPECT_EQ(std::string::npos, first.find("FAILED")) << first;
    EXPECT_EQ(std::string::npos, first.find("not found")) << first;
    EXPECT_TRUE(first.find("Files have been successfully built") != std::string::npos ||
                first.find("No files need to be built") != std::string::npos)
        << first;
    // Everything is current now.
    ASSERT_TRUE(m_game.StartWithoutWindow("/BUILD")) << m_game.Error();
    EXPECT_EQ(0, m_game.WaitForExit());
    EXPECT_NE(std::string::npos, m_game.Messages().find("No files need to be built")) << m_game.Messages();
}

namespace {

std::string FileBytes(const std::string &path)
{
    std::string bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    char chunk[65536];
    DWORD done = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &done, nullptr) && done > 0)
        bytes.append(chunk, done);
    CloseHandle(file);
    return bytes;
}

// Every model and scene source below the build's folder of that name, relative to the build.
void ListSources(const std::string &relative, std::vector<std::string> &out)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((std::string(GRIMVALE_BUILD_DIR) + "\\" + relative + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListSources(relative + "\\" + name, out);
        else if (name.rfind("Compiled ", 0) != 0 &&
                 (name.size() > 6 && (name.compare(name.size() - 6, 6, ".model") == 0 ||
                                      name.compare(name.size() - 6, 6, ".scene") == 0)))
            out.push_back(relative + "\\" + name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

} // namespace

// The build mode in a game folder so deep that the paths of the levels come to 251 to 261
// characters: no source is written, every level that cannot be built has its FAILED line, and
// the run ends with exit code 1. The menu scene, shorter, is compiled as usual.
TEST(ProgramBuild, ADeepFolderReportsWhatCannotBeBuiltAndChangesNoSource)
{
    // The game's folder (where the assets lie, above the program's Bin) has 212 characters.
    const std::string top = std::string(GRIMVALE_BUILD_DIR) + "\\programtest";
    std::string name = "deep";
    CreateDirectoryA(top.c_str(), nullptr);
    CreateDirectoryA((top + "\\" + name).c_str(), nullptr);
    while (top.size() + 1 + name.size() < 212) {
        const size_t room = 212 - top.size() - 1 - name.size() - 1;
        name += "\\" + std::string(room < 60 ? room : 60, 'd');
        if (top.size() + 1 + name.size() < 212)
            CreateDirectoryA((top + "\\" + name).c_str(), nullptr);
    }
    GameDriver game;
    ASSERT_TRUE(game.Prepare(name.c_str())) << game.Error();
    const std::string root = game.Folder() + "\\";
    ASSERT_EQ(213u, root.size());

    std::vector<std::string> sources;
    ListSources("Models", sources);
    ListSources("Scenes", sources);
    ASSERT_GT(sources.size(), 50u);
    std::vector<std::string> bytes;
    for (const std::string &source : sources) {
        // The folders on the way, then the file: scenes as they are, models as any bytes (a
        // model is compressed unread).
        for (size_t at = source.find('\\'); at != std::string::npos; at = source.find('\\', at + 1))
            CreateDirectoryA((root + source.substr(0, at)).c_str(), nullptr);
        const bool scene = source.compare(source.size() - 6, 6, ".scene") == 0;
        bytes.push_back(scene ? FileBytes(std::string(GRIMVALE_BUILD_DIR) + "\\" + source) : "model " + source);
        HANDLE file = CreateFileA((root + source).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;   // beyond what the file functions take: the build cannot find it either
        DWORD done = 0;
        WriteFile(file, bytes.back().data(), static_cast<DWORD>(bytes.back().size()), &done, nullptr);
        CloseHandle(file);
    }

    ASSERT_TRUE(game.StartWithoutWindow("/BUILD")) << game.Error();
    EXPECT_EQ(1, game.WaitForExit());
    const std::string report = game.Messages();
    for (const char *level : {"01-Crossing River", "02-Castle Garden", "03-Catacombs", "04-Lava Cave", "05-Dark Canyon"}) {
        const std::string asset = std::string("Scenes/") + level + "/" + level + ".scene";
        EXPECT_NE(std::string::npos, report.find("FAILED: " + asset + "\n")) << asset << "\n" << report;
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES,
                  GetFileAttributesA((root + "Scenes\\" + level + "\\Compiled " + level + ".scene").c_str()));
    }
    EXPECT_NE(std::string::npos, report.find("\nScenes/Menu/Menu.scene\n")) << report;
    EXPECT_NE(std::string::npos, report.find("Some files could not be built")) << report;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string path = root + sources[i];
        if (path.size() <= 259) {
            EXPECT_TRUE(bytes[i] == FileBytes(path)) << "changed: " << sources[i];
        }
        std::string asset = sources[i];
        for (char &c : asset)
            c = c == '\\' ? '/' : c;
        if (path.size() + 2 > 259) {
            EXPECT_EQ(std::string::npos, report.find("\n" + asset + "\n")) << asset << " reported as built";
        }
    }
}

namespace {

// Every box that names missing game files ends in this.
const char kReinstall[] = "Reinstalling the game restores";

// A copy of the game with one of its content folders and without the other, deep enough below the
// build that the build's own content lies beyond the folders the game searches (its own and the
// three above it).
class ProgramWithout : public ::testing::Test
{
protected:
    void Prepare(const char *missing, const char *present)
    {
        const std::string top = std::string(GRIMVALE_BUILD_DIR) + "\\programtest\\without-" + missing;
        CreateDirectoryA((std::string(GRIMVALE_BUILD_DIR) + "\\programtest").c_str(), nullptr);
        CreateDirectoryA(top.c_str(), nullptr);
        CreateDirectoryA((top + "\\game").c_str(), nullptr);
        ASSERT_TRUE(m_game.Prepare((std::string("without-") + missing + "\\game\\copy").c_str())) << m_game.Error();
        ASSERT_TRUE(CopyFolder(std::string(GRIMVALE_BUILD_DIR) + "\\" + present, m_game.Folder() + "\\" + present));
        m_game.WriteSettings(kWindowed);
    }
    // Starts the first campaign level from the menus; a level that cannot be played brings the
    // main menu back.
    void StartCampaignExpectingTheMenu()
    {
        m_game.Click("SinglePlayerButton");
        ASSERT_TRUE(m_game.WaitUntilShown("NewGameButton", 30000));
        m_game.Click("NewGameButton");
        ASSERT_TRUE(m_game.WaitUntilShown("EasyButton", 30000));
        m_game.Click("EasyButton");
        ASSERT_TRUE(m_game.AwaitShown("ExitButton")) << m_game.Messages();
    }
    // The program ends as asked, with exit code 0 and no crash dump beside it.
    void CloseAndExpectACleanEnd()
    {
        m_game.Close();
        EXPECT_EQ(0, m_game.WaitForExit()) << m_game.Error();
        EXPECT_FALSE(CrashDumpWritten(m_game)) << "a crash dump was written";
    }
    GameDriver m_game;
};

} // namespace

// Without the models a level cannot be played: each load says once, in one box, which files are
// missing (no word of a missing start position: the player's model file is what is missing), and
// the main menu comes back.
TEST_F(ProgramWithout, ModelsALevelLoadSaysTheMissingFilesInOneBoxAndTheMenuComesBack)
{
    ASSERT_NO_FATAL_FAILURE(Prepare("Models", "Scenes"));
    ASSERT_TRUE(m_game.Start("Scenes\\01-Crossing River\\01-Crossing River.scene")) << m_game.Error();
    ASSERT_TRUE(m_game.AwaitShown("ExitButton")) << m_game.Messages();
    std::string messages = m_game.Messages();
    EXPECT_EQ(1u, Occurrences(messages, kReinstall)) << messages;
    EXPECT_NE(std::string::npos, messages.find("Files of the game are missing or damaged:\n")) << messages;
    EXPECT_NE(std::string::npos, messages.find("    Models/PLAYER This Player/This Player.model\n")) << messages;
    EXPECT_EQ(std::string::npos, messages.find("start position")) << messages;
    // Only that box: its list of files, nothing else.
    EXPECT_EQ(messages.find("Files of the game"), 0u) << messages;
    EXPECT_EQ(messages.size(), messages.find(kReinstall) + strlen(kReinstall) + strlen(" them.\n")) << messages;

    // The same from the menu: one more box of the same files.
    ASSERT_NO_FATAL_FAILURE(StartCampaignExpectingTheMenu());
    messages = m_game.Messages();
    EXPECT_EQ(2u, Occurrences(messages, kReinstall)) << messages;
    EXPECT_EQ(2u, Occurrences(messages, "    Models/PLAYER This Player/This Player.model\n")) << messages;
    EXPECT_EQ(std::string::npos, messages.find("start position")) << messages;
    CloseAndExpectACleanEnd();
}

// Without the scenes the menu has no scene behind it: one box says the menu scene is missing and
// the menus work; a level then says its scene is missing, once, and the menu comes back; the
// program ends cleanly.
TEST_F(ProgramWithout, ScenesOneBoxSaysTheMissingSceneAndTheMenusWork)
{
    ASSERT_NO_FATAL_FAILURE(Prepare("Scenes", "Models"));
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    ASSERT_TRUE(m_game.AwaitShown("ExitButton")) << m_game.Messages();
    Sleep(1000);
    std::string messages = m_game.Messages();
    EXPECT_EQ(1u, Occurrences(messages, kReinstall)) << messages;
    EXPECT_NE(std::string::npos, messages.find("The game file Scenes/Menu/Menu.scene is missing")) << messages;

    ASSERT_NO_FATAL_FAILURE(StartCampaignExpectingTheMenu());
    Sleep(1000);
    messages = m_game.Messages();
    EXPECT_EQ(2u, Occurrences(messages, kReinstall)) << messages;
    EXPECT_NE(std::string::npos, messages.find("01-Crossing River.scene")) << messages;
    EXPECT_EQ(1u, Occurrences(messages, "Menu.scene")) << messages;
    CloseAndExpectACleanEnd();
}
