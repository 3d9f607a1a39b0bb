// The whole game as a player meets it, on both renderers: the program started unattended under
// Wine, driven by posted input from the logo through the menus into every campaign level, a
// scripted route in each (walk, turn, fire), a save and its load, and the way out. Screenshots at
// fixed points are checked for what each screen must show and compared between the OpenGL
// program and its Direct3D 9 copy.
//
// The route checks what the game's simulation does: the player walks and a shot uses ammunition.
// It reaches no map end: a straight walk while attacking leads into the map end of no level, and
// a route there would need the way through each level with its guards dead.
#include "GameDriver.h"
#include "SoundPipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

enum Renderer
{
    OPENGL,
    DIRECT3D9,
    RENDERER_COUNT
};
const char *const kRendererNames[RENDERER_COUNT] = {"OpenGL", "Direct3D 9"};
const char *const kRendererFolders[RENDERER_COUNT] = {nullptr, GRIMVALE_D3D9_BIN};

// The campaign's levels: each one's folder and scene name.
const char *const kLevels[] = {"01-Crossing River", "02-Castle Garden", "03-Catacombs", "04-Lava Cave",
                               "05-Dark Canyon"};

// A screenshot with the rectangles of the regions compared between the renderers.
struct Shot
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    std::map<std::string, RECT> regions;
};

// The shots of each renderer's run, by name, for the comparison at the end.
std::map<std::string, Shot> g_Shots[RENDERER_COUNT];

// The level's view: the middle of the window, clear of the heads-up display along the bottom and
// of the captions along the top.
RECT ViewRect(int width, int height) { return RECT{width / 10, height / 6, width * 9 / 10, height * 3 / 4}; }

struct Difference
{
    double mean = 0;       // mean absolute difference per colour channel (0 to 255)
    double farShare = 0;   // share of the pixels with a channel off by more than 64
};

Difference Compare(const Shot &a, const Shot &b, const RECT &r)
{
    Difference d;
    if (a.width != b.width || a.height != b.height || r.right <= r.left || r.bottom <= r.top)
        return Difference{255, 1};
    long long sum = 0, distant = 0, count = 0;
    for (int y = std::max<LONG>(r.top, 0); y < r.bottom && y < a.height; ++y)
        for (int x = std::max<LONG>(r.left, 0); x < r.right && x < a.width; ++x) {
            const size_t at = (static_cast<size_t>(y) * a.width + x) * 3;
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int delta = std::abs(a.pixels[at + c] - b.pixels[at + c]);
                sum += delta;
                worst = std::max(worst, delta);
            }
            distant += worst > 64;
            ++count;
        }
    if (count) {
        d.mean = static_cast<double>(sum) / (3.0 * count);
        d.farShare = static_cast<double>(distant) / count;
    }
    return d;
}

// Mean and standard deviation of the brightness inside the rectangle.
void Brightness(const Shot &s, const RECT &r, double &mean, double &deviation)
{
    double sum = 0, squares = 0;
    long long count = 0;
    for (int y = std::max<LONG>(r.top, 0); y < r.bottom && y < s.height; ++y)
        for (int x = std::max<LONG>(r.left, 0); x < r.right && x < s.width; ++x) {
            const uint8_t *p = &s.pixels[(static_cast<size_t>(y) * s.width + x) * 3];
            const double v = (p[0] + p[1] + p[2]) / 3.0;
            sum += v;
            squares += v * v;
            ++count;
        }
    mean = count ? sum / count : 0;
    deviation = count ? std::sqrt(std::max(0.0, squares / count - mean * mean)) : 0;
}

class EndToEnd : public ::testing::Test
{
protected:
    // Takes a screenshot, keeps it for the comparison under its name and writes it beside the
    // run for a person to look at. The regions are controls of the layout, or "view".
    Shot Take(Renderer renderer, const std::string &name, std::initializer_list<const char *> regions)
    {
        Shot shot;
        EXPECT_TRUE(m_game.Screenshot(shot.pixels, shot.width, shot.height)) << name;
        m_game.SaveScreenshot(name.c_str());
        for (const char *region : regions) {
            RECT r = {};
            if (std::string(region) == "view")
                r = ViewRect(shot.width, shot.height);
            else
                EXPECT_TRUE(m_game.ControlRect(region, r)) << region;
            shot.regions[region] = r;
        }
        g_Shots[renderer][name] = shot;
        return shot;
    }

    void Start(Renderer renderer, const char *run, const char *arguments)
    {
        const std::string folder = std::string(renderer == OPENGL ? "e2e-gl-" : "e2e-d3d9-") + run;
        ASSERT_TRUE(m_game.Prepare(folder.c_str(), kRendererFolders[renderer])) << m_game.Error();
        m_game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=800\r\nDeviceHeight=600\r\n");
        ASSERT_TRUE(m_game.Start(arguments)) << m_game.Error();
    }

    // The level is up: it plays (its load is over, and the game takes the player's input), and the
    // heads-up display shows its numbers over a drawn level.
    void ExpectLevelShown(Renderer renderer, const std::string &name)
    {
        ASSERT_GE(m_game.WaitUntilPlaying(), 0) << name << ": " << m_game.Error();
        ASSERT_TRUE(m_game.WaitUntilText("HealthStatic")) << name << ": " << m_game.Error();
        // The first frames after the load may still be black (textures, shaders and the first
        // save on their way; on a busy machine for seconds): the view is given a minute.
        double mean = 0, deviation = 0;
        for (int wait = 0; wait < 60; ++wait) {
            Sleep(wait ? 1000 : 1500);
            Shot view;
            if (!m_game.Screenshot(view.pixels, view.width, view.height))
                continue;
            Brightness(view, ViewRect(view.width, view.height), mean, deviation);
            if (LooksLikeALevel(mean, deviation))
                break;
        }
        const Shot shot = Take(renderer, name, {"view", "HealthStatic", "ArmorStatic"});
        EXPECT_TRUE(m_game.ShowsLightText("ArmorStatic")) << name;
        Brightness(shot, shot.regions.at("view"), mean, deviation);
        EXPECT_TRUE(LooksLikeALevel(mean, deviation)) << name << ": brightness " << mean << ", deviation " << deviation;
    }

    // A level, not a cleared or single-coloured window.
    static bool LooksLikeALevel(double mean, double deviation) { return mean > 8 && deviation > 6; }

    // Holds the key until the view differs from `from`, and answers the last screenshot, taken
    // under the name. The turn keys turn the player once a frame, and a posted key held while the
    // machine is busy may give only a few frames: the key is held again, up to three times.
    Shot HoldUntilTheViewChanges(Renderer renderer, WPARAM key, DWORD milliseconds, const Shot &from,
                                 const std::string &name)
    {
        Shot shot;
        for (int hold = 0; hold < 3; ++hold) {
            m_game.HoldKey(key, milliseconds);
            shot = Take(renderer, name, {"view"});
            if (ViewChanged(from, shot))
                break;
        }
        return shot;
    }

    // The scripted route: walk, turn, fire.
    void PlayRoute(Renderer renderer, const std::string &prefix)
    {
        const Shot start = Take(renderer, prefix + " route start", {"view"});
        const Shot walked = HoldUntilTheViewChanges(renderer, 'W', 1500, start, prefix + " walked");
        const Shot turned = HoldUntilTheViewChanges(renderer, 'Q', 1000, walked, prefix + " turned");
        EXPECT_TRUE(ViewChanged(walked, turned)) << prefix << ": the view did not turn";
        m_game.HoldKey('E', 1000);
        // The pistol, when the route has found one; the knife otherwise.
        m_game.Key('2');
        const bool ammunition = m_game.ShowsLightText("AmmoStatic");
        const Shot armed = Take(renderer, prefix + " armed", {"AmmoStatic"});
        for (int shot = 0; shot < 3; ++shot)
            m_game.ClickCentre();
        const Shot fired = Take(renderer, prefix + " fired", {"AmmoStatic"});
        EXPECT_TRUE(ViewChanged(start, walked)) << prefix << ": the player did not move";
        if (ammunition) {
            EXPECT_GT(Compare(armed, fired, armed.regions.at("AmmoStatic")).mean, 1.0) << prefix << ": no ammunition used";
        }
    }

    // The level goes on: the player walks.
    void ExpectTheLevelGoesOn(Renderer renderer, const std::string &name)
    {
        const Shot start = Take(renderer, name, {"view"});
        const Shot walked = HoldUntilTheViewChanges(renderer, 'W', 1000, start, name + " walked");
        EXPECT_TRUE(ViewChanged(start, walked)) << name << ": the player does not walk";
    }

    // Turning or walking moves the whole view; a standing player sees only the level's own
    // animations, which change the mean by less than a tenth of a step of 255.
    static bool ViewChanged(const Shot &a, const Shot &b) { return Compare(a, b, a.regions.at("view")).mean > 2; }

    // The program ends with exit code 0, without a message (the engine's unreleased objects
    // would be one each).
    void ExpectCleanExit(const std::string &what)
    {
        EXPECT_EQ(0, m_game.WaitForExit()) << what << ": " << m_game.Error();
        EXPECT_EQ("", m_game.Messages()) << what;
    }

    // From the logo through the menus into the first level, its route, a save, its load and the
    // way back out through the menus; then every other level, started as its path on the
    // command line starts it, with its route.
    void PlayCampaign(Renderer renderer)
    {
        SCOPED_TRACE(kRendererNames[renderer]);
        Start(renderer, "campaign", "");
        if (HasFatalFailure())
            return;
        // The logo: the first drawn frames, before the main menu.
        bool logo = false;
        for (int wait = 0; wait < 100 && !logo && !m_game.Shows("SinglePlayerButton"); ++wait) {
            Sleep(200);
            Shot shot;
            if (!m_game.Screenshot(shot.pixels, shot.width, shot.height))
                continue;
            double mean = 0, deviation = 0;
            Brightness(shot, ViewRect(shot.width, shot.height), mean, deviation);
            logo = deviation > 3;
        }
        EXPECT_TRUE(logo) << "the logo was not drawn";
        Take(renderer, "logo", {"view"});
        ASSERT_TRUE(m_game.AwaitShown("SinglePlayerButton")) << m_game.Error();
        Take(renderer, "main menu", {"SinglePlayerButton", "ExitButton", "VideoSettingsButton"});
        EXPECT_TRUE(m_game.Shows("ExitButton"));
        // A start that went well marks no failure and nothing asked for again.
        for (const TimelineMark &mark : ReadTimeline(m_game.Timeline()))
            EXPECT_TRUE(mark.event.find("could not") == std::string::npos &&
                        mark.event.find("refused") == std::string::npos)
                << mark.event;
        m_game.Click("SinglePlayerButton");
        ASSERT_TRUE(m_game.WaitUntilShown("NewGameButton", 60000));
        m_game.Click("NewGameButton");
        ASSERT_TRUE(m_game.WaitUntilShown("EasyButton", 60000));
        m_game.Click("EasyButton");
        const std::string first = std::string(kLevels[0]) + " start";
        ExpectLevelShown(renderer, first);
        EXPECT_TRUE(m_game.AwaitFile("Saves\\01-Crossing River.(Easy).autosave.X"));

        // Saved and loaded where it starts, so that the menus lie over the same view on both
        // renderers, and the loaded game shows what was saved.
        // A screen stays up until the frame after the input is drawn, which on a busy machine
        // takes seconds: each step waits for the screen it leaves to go before the next input.
        m_game.Key(VK_ESCAPE);
        ASSERT_TRUE(m_game.WaitUntilShown("EscResumeButton", 60000));
        Take(renderer, "esc menu", {"EscResumeButton", "EscSaveButton", "EscLoadButton"});
        m_game.Click("EscSaveButton");
        EXPECT_TRUE(m_game.AwaitFile("Saves\\*.save.X"));
        // Saving closes the menu.
        ASSERT_TRUE(m_game.WaitUntilHidden("EscResumeButton", 60000)) << m_game.Error();
        m_game.Key(VK_ESCAPE);
        ASSERT_TRUE(m_game.WaitUntilShown("EscLoadButton", 60000));
        m_game.Click("EscLoadButton");
        ASSERT_TRUE(m_game.WaitUntilShown("LoadGameMenuLoadButton", 60000));
        Take(renderer, "load game", {"LoadGameMenuLoadButton", "LoadGameMenuBackButton"});
        // A save of the level being played is loaded into it by the click itself (no level load):
        // the level plays again once the panel is gone.
        m_game.Click("LoadGameMenuLoadButton");
        ASSERT_TRUE(m_game.WaitUntilHidden("LoadGameMenuLoadButton", 60000)) << m_game.Error();
        const std::string loaded = std::string(kLevels[0]) + " loaded";
        ExpectLevelShown(renderer, loaded);
        const Shot &saved = g_Shots[renderer][first];
        EXPECT_LT(Compare(saved, g_Shots[renderer][loaded], saved.regions.at("view")).mean, 4)
            << "the loaded game does not show the saved view";

        PlayRoute(renderer, kLevels[0]);
        m_game.Key(VK_ESCAPE);
        ASSERT_TRUE(m_game.WaitUntilShown("EscQuitToMainMenuButton", 60000));
        m_game.Click("EscQuitToMainMenuButton");
        // The main menu's Exit lies where the pause menu's Controls lies: the pause menu must be
        // gone before Exit can be seen, or the click would open the controls.
        ASSERT_TRUE(m_game.WaitUntilHidden("EscQuitToMainMenuButton", 60000)) << m_game.Error();
        ASSERT_TRUE(m_game.AwaitShown("ExitButton")) << m_game.Error();
        m_game.Click("ExitButton");
        ExpectCleanExit("the campaign run");

        for (int level = 1; level < static_cast<int>(std::size(kLevels)); ++level) {
            const std::string name = kLevels[level];
            const std::string path = "Scenes\\" + name + "\\" + name + ".scene";
            Start(renderer, name.substr(0, 2).c_str(), path.c_str());
            if (HasFatalFailure())
                return;
            ExpectLevelShown(renderer, name + " start");
            PlayRoute(renderer, name);
            m_game.Close();
            ExpectCleanExit(name);
        }
    }

    GameDriver m_game;
};

} // namespace

TEST_F(EndToEnd, OpenGL) { PlayCampaign(OPENGL); }

// Full screen, with the program's message boxes shown as windows (answered with posted input):
// keys typed while the level loads, a quick save made while walking and its load, and a quick
// save that cannot be written, with its box over the game and the pause menu after it.
TEST_F(EndToEnd, FullScreenQuickSavesAndTheirBox)
{
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_TRUE(m_game.Prepare("e2e-gl-fullscreen")) << m_game.Error();
    m_game.WriteSettings("[Video]\r\nFullscreen=1\r\nDeviceWidth=" + std::to_string(width) +
                         "\r\nDeviceHeight=" + std::to_string(height) + "\r\n");
    m_game.UseRealMessageBoxes(true);
    const std::string level = kLevels[0];
    ASSERT_TRUE(m_game.Start(("Scenes\\" + level + "\\" + level + ".scene").c_str())) << m_game.Error();
    const HWND window = m_game.Window();
    // Whatever else goes wrong, no box is left open for the program's end.
    struct Answerer
    {
        GameDriver &game;
        ~Answerer()
        {
            for (int i = 0; i < 20; ++i) {
                HWND box = game.WaitForBox(0);
                if (!box)
                    break;
                game.AnswerBox(box);
                Sleep(300);
            }
        }
    } answerer{m_game};

    // Typed while the level loads (it loads before the window reads its messages): neither
    // pauses the level nor takes the place of its automatic save.
    m_game.Key(VK_ESCAPE);
    m_game.Key(VK_F4);
    ExpectLevelShown(OPENGL, "full screen start");
    EXPECT_FALSE(m_game.Shows("EscResumeButton")) << "a key typed while loading paused the game";
    const std::string saves = "Saves\\" + level + ".(Easy)";
    const std::string autosave = m_game.Folder() + "\\" + saves + ".autosave.X";
    const std::string quicksave = m_game.Folder() + "\\" + saves + ".quicksave.X";
    EXPECT_TRUE(m_game.AwaitFile((saves + ".autosave.X").c_str())) << "no automatic save";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(quicksave.c_str())) << "F4 typed while loading saved";
    DeleteFileA(autosave.c_str());   // the load panel then lists the quick save alone

    // A quick save made while walking forward; loaded, the player stands.
    m_game.PostKey(window, 'W', true);
    Sleep(1000);
    m_game.Key(VK_F4);
    const bool quickSaved = m_game.AwaitFile((saves + ".quicksave.X").c_str());
    m_game.PostKey(window, 'W', false);
    ASSERT_TRUE(quickSaved) << m_game.Messages();
    m_game.Key(VK_ESCAPE);
    // The pause menu is up once its first button shows (where the walk ended, the level behind the
    // translucent menu may hold orange beside the lower buttons' captions).
    ASSERT_TRUE(m_game.WaitUntilShown("EscResumeButton", 60000)) << m_game.Error();
    m_game.Click("EscLoadButton");
    ASSERT_TRUE(m_game.WaitUntilShown("LoadGameMenuLoadButton", 60000)) << m_game.Error();
    // Loaded into the level being played by the click itself: it plays again once the panel is gone.
    m_game.Click("LoadGameMenuLoadButton");
    ASSERT_TRUE(m_game.WaitUntilHidden("LoadGameMenuLoadButton", 60000)) << m_game.Error();
    ASSERT_NO_FATAL_FAILURE(ExpectLevelShown(OPENGL, "full screen quick save loaded"));
    const Shot loaded = Take(OPENGL, "full screen quick save loaded", {"view"});
    // A player who walked on would move the view within two seconds of play.
    Sleep(2000);
    const Shot later = Take(OPENGL, "full screen two seconds later", {"view"});
    EXPECT_FALSE(ViewChanged(loaded, later)) << "the loaded player walks on";

    // The quick save's file cannot be written: a folder of its name stands in the way.
    ASSERT_TRUE(DeleteFileA(quicksave.c_str()));
    ASSERT_TRUE(CreateDirectoryA(quicksave.c_str(), nullptr));
    m_game.PostKey(window, VK_F4, true);
    const HWND box = m_game.WaitForBox(60000);
    ASSERT_NE(nullptr, box) << "no box: " << m_game.Error() << "; messages: " << m_game.Messages();
    // F4's release goes where the keyboard is: to the box.
    m_game.PostKey(box, VK_F4, false);
    Sleep(1500);
    // Seen on the display as X stacks the windows (Wine's own picture of the screen shows the box
    // even where the game's window covers it).
    Take(OPENGL, "full screen message box", {});
    std::string seen;
    EXPECT_TRUE(m_game.BoxSeen(box, 15000, seen)) << seen << " (screenshot \"full screen message box\")";
    printf("%s\n", seen.c_str());
    m_game.AnswerBox(box);
    for (int i = 0; i < 50 && IsWindow(box); ++i)
        Sleep(100);
    EXPECT_FALSE(IsWindow(box)) << "the box was not closed";
    EXPECT_EQ(nullptr, m_game.WaitForBox(1500)) << "the box came back by itself";
    // Esc pauses, as it did before the failed save.
    m_game.Key(VK_ESCAPE);
    EXPECT_EQ(nullptr, m_game.WaitForBox(1500)) << "Esc brought the box back";
    EXPECT_TRUE(m_game.WaitUntilShown("EscResumeButton", 60000)) << m_game.Error();
    EXPECT_EQ(1u, Occurrences(m_game.Messages(), "could not be saved")) << m_game.Messages();
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit()) << m_game.Error();
}

TEST_F(EndToEnd, Direct3D9) { PlayCampaign(DIRECT3D9); }

// A machine whose sound system has no usable device: the run named GrimvaleNoSoundDeviceTest
// gives Wine an empty ALSA configuration (it lists no device); in the other runs these tests are
// skipped.
class WithoutASoundDevice : public EndToEnd
{
protected:
    void SetUp() override
    {
        char configuration[MAX_PATH] = "";
        const DWORD n = GetEnvironmentVariableA("ALSA_CONFIG_PATH", configuration, sizeof(configuration));
        WIN32_FILE_ATTRIBUTE_DATA file = {};
        const std::string path = "Z:" + std::string(configuration, n < sizeof(configuration) ? n : 0);
        if (n == 0 || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &file) || file.nFileSizeLow != 0 ||
            file.nFileSizeHigh != 0)
            GTEST_SKIP() << "the sound system has a device here; GrimvaleNoSoundDeviceTest runs this without one";
    }

    // The game's client area on the display as the X server shows it (what the player sees) holds
    // a drawn picture, not the black of an empty screen or a window that never came back.
    void ExpectDrawnOnTheDisplay(const std::string &name)
    {
        Shot display;
        ASSERT_TRUE(m_game.DisplayShot(display.pixels, display.width, display.height)) << name << ": no display: " << m_game.Error();
        RECT client = {};
        GetClientRect(m_game.Window(), &client);
        MapWindowPoints(m_game.Window(), nullptr, reinterpret_cast<POINT *>(&client), 2);
        double mean = 0, deviation = 0;
        Brightness(display, client, mean, deviation);
        EXPECT_TRUE(IsWindowVisible(m_game.Window()) && mean > 8 && deviation > 6)
            << name << ": the game's window on the display has brightness " << mean << ", deviation " << deviation;
    }
};

// Both copies of the game, started plainly and on a level: the failed sound start is said once,
// in a box over the game's window that the player can read on the display, answered with the
// keyboard, and the menu or the level follows on the display; the level plays, silently.
TEST_F(WithoutASoundDevice, TheGameSaysSoOnceAndPlaysSilently)
{
    const std::string level = std::string("Scenes\\") + kLevels[0] + "\\" + kLevels[0] + ".scene";
    for (Renderer renderer : {OPENGL, DIRECT3D9})
        for (bool onLevel : {false, true}) {
            const std::string run = std::string(onLevel ? "no-sound-level" : "no-sound-menu");
            SCOPED_TRACE(std::string(renderer == OPENGL ? "OpenGL, " : "Direct3D 9, ") + run);
            m_game.UseRealMessageBoxes(true);
            Start(renderer, run.c_str(), onLevel ? level.c_str() : "");
            const HWND box = m_game.AwaitBox();
            ASSERT_NE(nullptr, box) << "no box: " << m_game.Error() << "; messages: " << m_game.Messages();
            std::string seen;
            EXPECT_TRUE(m_game.BoxSeen(box, 15000, seen)) << seen;
            printf("%s: %s\n", run.c_str(), seen.c_str());
            m_game.AnswerBoxByKey(box);
            if (onLevel) {
                ExpectLevelShown(renderer, run + " start");
                ExpectDrawnOnTheDisplay(run + " start");
                ExpectTheLevelGoesOn(renderer, run + " start");
            } else {
                EXPECT_TRUE(m_game.AwaitShown("SinglePlayerButton")) << m_game.Error();
                ExpectDrawnOnTheDisplay(run + " menu");
            }
            EXPECT_EQ(nullptr, m_game.WaitForBox(500)) << m_game.Messages();
            m_game.Close();
            EXPECT_EQ(0, m_game.WaitForExit()) << m_game.Error();
            const std::string messages = m_game.Messages();
            EXPECT_EQ(1u, Occurrences(messages, "Failed to initialize Sound Server")) << messages;
            EXPECT_EQ(std::string::npos, messages.find("critical error")) << messages;
        }
}

// A machine whose sound driver never answers: the run named GrimvaleHungSoundDriverTest gives
// Wine an ALSA default device that writes into a named pipe nothing reads, so that opening it
// blocks inside the driver for as long as the pipe has no reader (GRIMVALE_HUNG_SOUND_PIPE names
// it); in the other runs these tests are skipped.
class WithASoundDriverThatNeverAnswers : public EndToEnd
{
protected:
    void SetUp() override
    {
        char pipe[MAX_PATH] = "";
        const DWORD n = GetEnvironmentVariableA("GRIMVALE_HUNG_SOUND_PIPE", pipe, sizeof(pipe));
        if (n == 0 || n >= sizeof(pipe))
            GTEST_SKIP() << "the sound driver answers here; GrimvaleHungSoundDriverTest runs this with one that does not";
        m_pipe = std::string("Z:") + pipe;
    }

    // The game waits for its sound system at most 5 s for one thing the player does (the start, an
    // apply, the exit), whatever does not answer. What a player sees of it here takes longer by
    // what the box or the end costs under Wine: the game's window is hidden (it steps aside for the
    // box, and goes at the end), and with no window manager running Wine waits up to 2 s for one
    // when a managed window is hidden. The other 2 s are for the click to be taken (at the game's
    // next frame, which on a busy two-core machine may take half a second), the box to be made or
    // the process to be taken down, and this test to look (every 100 ms). A game that waited for
    // the old server's close and then for a start of its own, 5 s each, is past it.
    static constexpr DWORD kSoundBound = 5000 + 2000 + 2000;

    // Answers the box that says the sound server failed, which comes once the start's bound has
    // passed. With the time of the APPLY click that asked for a new start, the box must come
    // within the bound of it: the old server's close and the new start share it.
    void AnswerTheSoundBox(const std::string &when, DWORD applied = 0)
    {
        const HWND box = m_game.AwaitBox();
        ASSERT_NE(nullptr, box) << when << ": no box: " << m_game.Error() << "; messages: " << m_game.Messages();
        if (applied) {
            const DWORD given = GetTickCount() - applied;
            printf("%s: the box came %lu ms after the apply\n", when.c_str(), static_cast<unsigned long>(given));
            EXPECT_LT(given, kSoundBound) << when << ": the apply held the game past its bound";
        }
        m_game.AnswerBoxByKey(box);
        for (int i = 0; i < 100 && IsWindow(box); ++i)
            Sleep(100);
    }

    // The sound panel from the main menu or the pause menu, the master volume moved and applied;
    // the time of the APPLY click.
    void ApplyANewMasterVolume(const char *opener, DWORD &applied)
    {
        m_game.Click(opener);
        ASSERT_TRUE(m_game.WaitUntilShown("SoundSettingsBackButton", 60000)) << m_game.Error();
        // One step down: the slider's left arrow.
        m_game.ClickAt("SoundSettingsMasterVolumeSlider", 0.02, 0.5);
        applied = GetTickCount();
        m_game.Click("SoundSettingsApplyButton");
    }

    // From the level through the pause menu into the sound panel, a new master volume applied; the
    // panel back, and back to the level.
    void ApplyDuringTheLevel(bool boxExpected, const std::string &when)
    {
        m_game.Key(VK_ESCAPE);
        ASSERT_TRUE(m_game.WaitUntilShown("EscSoundSettingsButton", 60000)) << when << ": " << m_game.Error();
        DWORD applied = 0;
        ASSERT_NO_FATAL_FAILURE(ApplyANewMasterVolume("EscSoundSettingsButton", applied));
        if (boxExpected) {
            ASSERT_NO_FATAL_FAILURE(AnswerTheSoundBox(when, applied));
        }
        EXPECT_TRUE(m_game.WaitUntilShown("SoundSettingsBackButton", 30000)) << when << ": the panel did not come back";
        EXPECT_EQ(nullptr, m_game.WaitForBox(boxExpected ? 500 : 6000)) << when << ": " << m_game.Messages();
        m_game.Click("SoundSettingsBackButton");
        ASSERT_TRUE(m_game.WaitUntilShown("EscResumeButton", 60000)) << when << ": " << m_game.Error();
        m_game.Click("EscResumeButton");
        ASSERT_TRUE(m_game.WaitUntilHidden("EscResumeButton", 60000)) << when << ": " << m_game.Error();
    }

    // The driver answers late, during the level: the start given up closes what it opened, and the
    // sound panel's apply opens the device again without a word; the level's sound reaches the
    // device. Then the driver stalls in play: the level goes on, and either the next apply gives
    // the game back within the bound and says the failure, and the game ends through its menus;
    // or the game ends through its menus with the driver still stalled, within the bound.
    void AnswerLateThenStall(Renderer renderer, const std::string &run, bool applyWhileStalled)
    {
        SoundPipeReader reader;
        ASSERT_TRUE(reader.Open(m_pipe, true)) << m_pipe << ": " << GetLastError();
        ASSERT_NO_FATAL_FAILURE(ApplyDuringTheLevel(false, "the driver answering"));
        reader.TakeSounding();
        LONG sounding = 0;
        for (DWORD start = GetTickCount(); sounding <= 10000 && GetTickCount() - start < 30000; Sleep(100))
            sounding += reader.TakeSounding();
        EXPECT_GT(sounding, 10000) << "the level's sound does not reach the device";
        reader.Pause();
        // The pipe fills within half a second of the level's sound (64 KB): the device's writes
        // wait in the driver from then on, long before the steps below reach the apply or the exit.
        Sleep(1500);
        ASSERT_NO_FATAL_FAILURE(ExpectTheLevelGoesOn(renderer, run + " stalled"));
        if (applyWhileStalled) {
            ASSERT_NO_FATAL_FAILURE(ApplyDuringTheLevel(true, "the driver stalled"));
            ASSERT_NO_FATAL_FAILURE(ExpectTheLevelGoesOn(renderer, run + " after the apply"));
        }
        m_game.Key(VK_ESCAPE);
        ASSERT_TRUE(m_game.WaitUntilShown("EscQuitToMainMenuButton", 60000)) << m_game.Error();
        m_game.Click("EscQuitToMainMenuButton");
        ASSERT_NO_FATAL_FAILURE(
            ExitThroughTheMenu(applyWhileStalled ? "exit" : "exit, the driver stalled", !applyWhileStalled));
        // The program has ended while its threads waited in the driver; the reader lets go now.
        reader.Close();
    }

    // Ends the program through the main menu's exit, with exit code 0. What the end waits for the
    // sound system (between the game's marks around the server's release) stays within the game's
    // 5 s bound, with 1.5 s for a busy machine to run the window thread again once its wait is
    // over. The rest of the end (the click taken at a frame, the engine, the window and the process
    // taken down, all slower on a busy machine) is printed and only has to end the program. With
    // the driver stalled, the release waits the whole bound (less a tick of the clocks): a quick
    // release would mean the driver was not stalled and the bound not met at all.
    void ExitThroughTheMenu(const std::string &when, bool driverStalled = false)
    {
        static constexpr double kReleaseBound = 5000 + 1500;
        ASSERT_TRUE(m_game.AwaitShown("ExitButton")) << m_game.Error();
        const double clicked = GameDriver::Now();
        m_game.Click("ExitButton");
        EXPECT_EQ(0, m_game.WaitForExit()) << when << ": " << m_game.Error();
        const double ended = GameDriver::Now();
        const std::vector<TimelineMark> marks = ReadTimeline(m_game.Timeline());
        const double release = FindMark(marks, "sound release", clicked);
        const double released = FindMark(marks, "sound released", clicked);
        ASSERT_GE(release, 0) << when << ": the end did not mark the sound system's release";
        ASSERT_GE(released, release) << when << ": the end did not let the sound system go";
        printf("%s: the program ended %.0f ms after EXIT, of which %.0f ms the release of the sound system\n",
               when.c_str(), ended - clicked, released - release);
        EXPECT_LT(released - release, kReleaseBound) << when << ": the end waited for the sound system past its bound";
        if (driverStalled) {
            EXPECT_GE(released - release, 5000 - 50) << when << ": the sound system was let go at once; was the driver stalled?";
        }
    }

    std::string m_pipe;
};

// Both copies, started plainly and on a level: the start is given up and said once. From the
// menu, the sound panel's apply tries again within the same bound and says so once more. On the
// level, the driver then answers late and stalls in play (AnswerLateThenStall): the OpenGL copy
// applies while it is stalled and says so once more, the Direct3D 9 copy ends with it stalled.
// The menus' exit ends the program within the bound with the settings written, while threads of
// the program still wait in the driver.
TEST_F(WithASoundDriverThatNeverAnswers, TheGameGoesOnSilentlyAndEndsThroughItsMenus)
{
    const std::string level = std::string("Scenes\\") + kLevels[0] + "\\" + kLevels[0] + ".scene";
    for (Renderer renderer : {OPENGL, DIRECT3D9})
        for (bool onLevel : {false, true}) {
            const std::string run = std::string(onLevel ? "hung-driver-level" : "hung-driver-menu");
            SCOPED_TRACE(std::string(renderer == OPENGL ? "OpenGL, " : "Direct3D 9, ") + run);
            m_game.UseRealMessageBoxes(true);
            Start(renderer, run.c_str(), onLevel ? level.c_str() : "");
            ASSERT_NO_FATAL_FAILURE(AnswerTheSoundBox("start"));
            const bool applyWhileStalled = renderer == OPENGL;
            if (onLevel) {
                ASSERT_NO_FATAL_FAILURE(ExpectLevelShown(renderer, run + " start"));
                ASSERT_NO_FATAL_FAILURE(AnswerLateThenStall(renderer, run, applyWhileStalled));
            } else {
                ASSERT_TRUE(m_game.AwaitShown("SoundSettingsButton")) << m_game.Error();
                DWORD applied = 0;
                ASSERT_NO_FATAL_FAILURE(ApplyANewMasterVolume("SoundSettingsButton", applied));
                ASSERT_NO_FATAL_FAILURE(AnswerTheSoundBox("apply", applied));
                EXPECT_TRUE(m_game.WaitUntilShown("SoundSettingsBackButton", 30000)) << "the panel did not come back";
                m_game.Click("SoundSettingsBackButton");
                ASSERT_NO_FATAL_FAILURE(ExitThroughTheMenu("exit"));
            }
            const std::string messages = m_game.Messages();
            const size_t failures = onLevel && !applyWhileStalled ? 1 : 2;
            EXPECT_EQ(failures, Occurrences(messages, "Failed to initialize Sound Server")) << messages;
            EXPECT_EQ(std::string::npos, messages.find("critical error")) << messages;
            const std::string settings = m_game.ReadSettings();
            EXPECT_NE(std::string::npos, settings.find("MasterVolume=")) << settings;
            EXPECT_EQ(std::string::npos, settings.find("MasterVolume=1\r")) << "the applied volume was not written";
        }
}

// The fixed screens of both runs, region by region. Both renderers end on the same rasteriser
// (Mesa, directly or under Wine's Direct3D 9), so what may differ is where the two APIs' rules
// differ:
// - menus and the heads-up display are textured quads of glyphs over translucent panels;
//   Direct3D 9 samples pixel centres half a pixel away from OpenGL's, so glyph outlines come out
//   filtered differently (their outline pixels are about 5 % of a button): a mean below 8 of 255
//   and at most 8 % of the pixels off by more than a quarter of the range;
// - the level's view: lighting, fog and textures agree but for single edge pixels: a mean below
//   4 and at most 2 % of the pixels that far off (a wrong matrix, texture or blend state moves
//   a whole surface, far more than that).
TEST_F(EndToEnd, BothRenderersShowTheSameScreens)
{
    const std::map<std::string, Shot> &gl = g_Shots[OPENGL], &d3d = g_Shots[DIRECT3D9];
    ASSERT_FALSE(gl.empty());
    ASSERT_FALSE(d3d.empty());
    // Not the main menu: its scene moves with the clock behind the translucent buttons. Of the
    // levels only the first, whose start is quiet: on the others monsters and hazards act from the
    // first tick, and the two runs reach their first screenshot after different spans of game time
    // (the Direct3D 9 copy starts slower), so health and view may differ by then.
    const std::vector<std::string> names = {"esc menu", "load game", std::string(kLevels[0]) + " start"};
    for (const std::string &name : names) {
        const auto a = gl.find(name), b = d3d.find(name);
        ASSERT_TRUE(a != gl.end() && b != d3d.end()) << name << " was not taken by both runs";
        for (const auto &region : a->second.regions) {
            const bool view = region.first == "view";
            const Difference d = Compare(a->second, b->second, region.second);
            EXPECT_LT(d.mean, view ? 4 : 8) << name << ", " << region.first;
            EXPECT_LT(d.farShare, view ? 0.02 : 0.08) << name << ", " << region.first;
            printf("%-28s %-24s mean %5.2f, far %5.2f %%\n", name.c_str(), region.first.c_str(), d.mean,
                   100 * d.farShare);
        }
    }
}
