// The command line, the exception names and the renderer switch's command line.
#include <App.h>

#include <Helpers.h>
#include <MessageCapture.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

TEST(CommandLine, LevelPathAndSwitches)
{
    const struct
    {
        const char *line;
        const char *path;
        int build, diag, reset;
    } cases[] = {
        {"", "", 0, 0, 0},
        {"Scenes\\A\\A.scene", "Scenes\\A\\A.scene", 0, 0, 0},
        // A path with blanks, then a switch: cut at the blank run before the switch.
        {"C:\\My Games\\L.scene  /DIAG", "C:\\My Games\\L.scene", 0, 1, 0},
        {"/BUILD", "", 1, 0, 0},
        {"Scenes\\A.scene /BUILD", "Scenes\\A.scene", 1, 0, 0},
        // Forward slashes end the path at once, with the cut position still 0.
        {"Scenes/A/A.scene", "", 0, 0, 0},
        {"/AFTER_RENDERER_RESET", "", 0, 0, 1},
        // Switches are case-sensitive.
        {"x /build", "x", 0, 0, 0},
        // A path in quotes, as Windows passes one with blanks: the quotes are not the path's.
        {"\"..\\Saves\\01-Crossing River.(Easy).quicksave.X\"", "..\\Saves\\01-Crossing River.(Easy).quicksave.X", 0, 0,
         0},
        {"\"C:\\My Games\\L.scene\" /DIAG /AFTER_RENDERER_RESET", "C:\\My Games\\L.scene", 0, 1, 1},
        {"  \"C:\\My Games\\L.scene\"/BUILD", "C:\\My Games\\L.scene", 1, 0, 0},
        // Inside quotes a "/" is the path's own, and so is a switch's text.
        {"\"Scenes/A/A.scene\"", "Scenes/A/A.scene", 0, 0, 0},
        {"\"C:\\Saves/DIAG\\x.save.X\"", "C:\\Saves/DIAG\\x.save.X", 0, 0, 0},
        // An unclosed quote takes the rest of the line as the path.
        {"\"C:\\My Games\\L.scene", "C:\\My Games\\L.scene", 0, 0, 0},
        {"\"\" /DIAG", "", 0, 1, 0},
    };
    for (const auto &c : cases) {
        ParseCommandLine(c.line);
        EXPECT_STREQ(c.path, g_szLevelPath) << c.line;
        EXPECT_EQ(c.build, g_bBuildMode) << c.line;
        EXPECT_EQ(c.diag, g_bDiagnostics) << c.line;
        EXPECT_EQ(c.reset, g_bAfterRendererReset) << c.line;
        EXPECT_STREQ(c.line, g_szCommandLine);
    }
}

TEST(CommandLine, OverLongInputIsCutNotOverrun)
{
    std::string line(1000, 'a');
    ParseCommandLine(line.c_str());
    EXPECT_EQ(259u, strlen(g_szLevelPath));
    EXPECT_EQ(259u, strlen(g_szCommandLine));
    const std::string quoted = "\"" + line + "\" /DIAG";
    ParseCommandLine(quoted.c_str());
    EXPECT_EQ(259u, strlen(g_szLevelPath));
    ParseCommandLine(nullptr);
    EXPECT_STREQ("", g_szLevelPath);
}

TEST(CrashReport, ExceptionNames)
{
    EXPECT_STREQ("STATUS_ACCESS_VIOLATION", GetExceptionName(0xC0000005));
    EXPECT_STREQ("STATUS_STACK_OVERFLOW", GetExceptionName(0xC00000FD));
    EXPECT_STREQ("STATUS_GUARD_PAGE_VIOLATION", GetExceptionName(0x80000001));
    EXPECT_STREQ("UNKNOWN_SOFTWARE_EXCEPTION", GetExceptionName(0xE06D7363));
}

TEST(RendererSwitch, LauncherCommandLineIsQuotedAndBounded)
{
    char line[260];
    ASSERT_TRUE(BuildSwitchCommandLine(RENDERER_DIRECT3D, "", "C:\\Games\\My Game\\Bin\\Grimvale.exe", line,
                                       sizeof(line)));
    EXPECT_STREQ("\"C:\\Games\\My Game\\Grimvale.exe\" /BIN:\"Bin\" /SWITCH:D3D", line);
    ASSERT_TRUE(BuildSwitchCommandLine(RENDERER_OPENGL, "/AFTER_RENDERER_RESET", "C:\\G\\Bin\\Grimvale.exe", line,
                                       sizeof(line)));
    EXPECT_STREQ("\"C:\\G\\Grimvale.exe\" /BIN:\"Bin\" /SWITCH:GL /AFTER_RENDERER_RESET", line);
    // An over-long command line is refused rather than cut.
    std::string extra(300, 'x');
    EXPECT_FALSE(BuildSwitchCommandLine(RENDERER_OPENGL, extra.c_str(), "C:\\G\\Bin\\Grimvale.exe", line, sizeof(line)));
    EXPECT_STREQ("", line);
}

TEST(RendererSwitch, AnUnattendedRunNeverStartsTheLauncher)
{
    MessageCapture capture;
    EXPECT_FALSE(SwitchRenderer(RENDERER_DIRECT3D, "/AFTER_RENDERER_RESET"));
    const std::string text = capture.Text();
    EXPECT_NE(std::string::npos, text.find("was not started: the run is unattended")) << text;
    EXPECT_EQ(std::string::npos, text.find("CreateProcess")) << text;
}

namespace {

// Reports at the process's end whether the game's FilterKeys setting was still in force.
void ReportFilterKeys() { fprintf(stderr, IsFilterKeysReplaced() ? "[filter keys kept]\n" : "[filter keys restored]\n"); }

} // namespace

// What the process wrote to stderr (the captured boxes among it) holds the question and nothing
// of a renderer switch.
class AskedButNotSwitched : public ::testing::MatcherInterface<const std::string &>
{
public:
    bool MatchAndExplain(const std::string &err, ::testing::MatchResultListener *) const override
    {
        return err.find("Do you want to switch renderer to") != std::string::npos &&
               err.find("renderer switch") == std::string::npos && err.find("CreateProcess") == std::string::npos;
    }
    void DescribeTo(std::ostream *os) const override { *os << "asks, and starts no renderer switch"; }
};

TEST(RendererSwitchDeathTest, AFailed3DStartAnswersNoWhenUnattended)
{
    MessageCapture capture;
    EXPECT_EXIT(ShowRendererFailure(nullptr, ""), ::testing::ExitedWithCode(1),
                ::testing::Matcher<const std::string &>(new AskedButNotSwitched));
}

TEST(RendererSwitchDeathTest, RunningOutOfMemoryGivesTheKeyboardSettingBack)
{
    MessageCapture capture;
    EXPECT_EXIT(
        {
            PrepareDesktop();
            atexit(ReportFilterKeys);
            KavroOutOfMemory();
        },
        ::testing::ExitedWithCode(1), "filter keys restored");
    SetMessageBoxHooks(nullptr, nullptr);
}

TEST(DisplayModeChange, AWindowThatCannotBeMadeAgainEndsTheGameWithAMessage)
{
    MessageCapture capture;
    VIDEO_SETTINGS windowed = {};
    windowed.DeviceWidth = 320;
    windowed.DeviceHeight = 240;
    g_VideoSettings = g_WorkVideoSettings = windowed;
    // The window class is gone by the time the window is made again.
    ASSERT_EQ(1, CreateGameWindow());
    DestroyGameWindow();
    ASSERT_TRUE(UnregisterClassA("GRIMVALE", g_hInstance));
    WindowProc(nullptr, WM_APP + 1, 0, 0);
    EXPECT_EQ(nullptr, g_hWnd);
    MSG msg = {};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "nothing ends the process";
    EXPECT_EQ(1u, msg.wParam);
    EXPECT_NE(std::string::npos, capture.Text().find("could not be created again")) << capture.Text();
}

TEST(RendererSwitch, TheRendererInUseIsTheModuleThatCarriesOpenGL)
{
    const struct
    {
        const char *module;
        bool direct3d;
    } cases[] = {
        // The platform's OpenGL.
        {"C:\\windows\\system32\\opengl32.dll", false},
        {"C:\\WINDOWS\\SYSTEM32\\OPENGL32.DLL", false},
        // The Direct3D 9 renderer linked by its own name (the copy of the game in its own folder).
        {"Z:\\build\\bin-d3d9\\KavroGL32.dll", true},
        // Placed beside the program by the renderer switch.
        {"C:\\Games\\Grimvale\\Bin64\\opengl32.dll", true},
        {"C:\\Games\\Grimvale\\Bin64\\OpenGL32.DLL", true},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.direct3d, IsDirect3DRendererModule(c.module, "C:\\Games\\Grimvale\\Bin64\\")) << c.module;
    // This test program draws through the platform's OpenGL.
    EXPECT_EQ(0, IsDirect3DRenderer());
}
