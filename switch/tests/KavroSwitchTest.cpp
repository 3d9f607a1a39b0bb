// The launcher: path helpers and argument reading in the process, and whole launches of the real
// program, copied under the game's file name above a temporary game tree with a stand-in game.
#include "Launcher.h"
#include "Helpers.h"
#include "MessageCapture.h"

#include <functional>

#include <gtest/gtest.h>
#include <psapi.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace kavroswitch;

namespace {

// Each case pairs a path with the folder StripFileName should leave and the name FileNameOf should
// give: trailing separators, forward slashes, a drive colon, no separator and empty input.
TEST(KavroSwitchPaths, StripFileNameAndFileNameOf)
{
    struct Case {
        const char *path, *folder, *name;
    } cases[] = {
        {"C:\\Games\\Grimvale.exe", "C:\\Games\\", "Grimvale.exe"},
        {"C:\\Games\\Bin\\", "C:\\Games\\", "Bin"},
        {"C:\\Games\\Bin\\\\", "C:\\Games\\", "Bin"},
        {"C:/Games/Grimvale.exe", "C:/Games/", "Grimvale.exe"},
        {"C:Grimvale.exe", "C:", "Grimvale.exe"},
        {"Grimvale.exe", "", "Grimvale.exe"},
        {"", "", ""},
        {"\\", "", ""},
    };
    for (const Case &c : cases) {
        char folder[kPathChars];
        // StripFileName cuts in place, so the literal is copied into a writable buffer first.
        CopyStringA(folder, c.path, kPathChars);
        StripFileName(folder);
        EXPECT_STREQ(c.folder, folder) << c.path;
        // Preset to "junk" so that the empty results for "" and "\" show that FileNameOf did write
        // a terminator.
        char name[kPathChars] = "junk";
        FileNameOf(c.path, name, kPathChars);
        EXPECT_STREQ(c.name, name) << c.path;
    }
    // Five chars hold four characters and the terminator, so "Grimvale.exe" comes back as "Grim":
    // the name is cut to fit, not refused.
    char small[5];
    FileNameOf("C:\\Games\\Grimvale.exe", small, sizeof(small));
    EXPECT_STREQ("Grim", small);
}

// "/BIN:" and "/SWITCH:" match case-sensitively and exactly ("/switch:d3d" and "/SWITCH:GL2" pass
// on untouched). An argument holding "/BIN:" later in it, as "xx/BIN:B", still counts, and a
// repeated switch or folder takes its last value.
TEST(KavroSwitchArguments, ReadsSwitchesFolderAndPassesTheRestOn)
{
    struct Case {
        std::vector<const char *> arguments;
        const char *folder;
        Renderer renderer;
        const char *passedOn;
    } cases[] = {
        {{"/BIN:Bin", "/SWITCH:D3D", "/AFTER_RENDERER_RESET"}, "\\Bin\\", Renderer::Direct3D, "/AFTER_RENDERER_RESET"},
        {{"levels\\one.scene", "/BIN:Bin64", "/SWITCH:GL", "/DIAG"}, "\\Bin64\\", Renderer::OpenGL, "levels\\one.scene /DIAG"},
        {{"/switch:d3d", "/SWITCH:GL2", "x"}, "", Renderer::None, "/switch:d3d /SWITCH:GL2 x"},
        {{"/SWITCH:D3D", "/SWITCH:GL", "/BIN:A", "xx/BIN:B"}, "\\B\\", Renderer::OpenGL, ""},
        {{}, "", Renderer::None, ""},
    };
    for (const Case &c : cases) {
        // The lists hold no program name: ParseArguments gets only what follows it, as main passes
        // __argv + 1.
        const Request request = ParseArguments(static_cast<int>(c.arguments.size()), c.arguments.data());
        EXPECT_STREQ(c.folder, request.gameFolder);
        EXPECT_EQ(c.folder[0] != 0, request.folderGiven);
        EXPECT_EQ(c.renderer, request.renderer);
        // The remaining arguments keep their order, joined by single blanks; when none remain the
        // string is empty.
        EXPECT_EQ(c.passedOn, request.arguments);
    }
}

// ---- Launches in a temporary game tree -----------------------------------------------------------

const char kGameName[] = "Grimvale.exe";
// ExpectFiles takes this null to mean that the file must not exist, rather than that it holds some
// text.
const char *const kAbsent = nullptr;

// A missing file gives an empty string; exists, when asked for, tells that case apart from an
// empty file.
std::string ReadFileText(const std::string &path, bool *exists = nullptr)
{
    std::ifstream in(path, std::ios::binary);
    if (exists)
        *exists = in.good();
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileText(const std::string &path, const std::string &text)
{
    // Truncates so that a rewrite replaces earlier text wholly; the unnamed stream closes at the
    // end of the statement.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class KavroSwitchLaunch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A tree of this process's own: the tests run side by side, and a name another process
        // could be handed as well would let its cleanup remove this tree.
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // The root is the temp folder plus ksw<pid>_<n>. n counts up until CreateDirectoryA makes
        // a new folder, so a leftover folder with the same process id is skipped. Reaching 1000
        // failed tries fails the test.
        for (unsigned n = 0;; ++n) {
            m_root = std::string(temp) + "ksw" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(n);
            if (CreateDirectoryA(m_root.c_str(), NULL))
                break;
            ASSERT_LT(n, 1000u) << m_root;
        }
        // Cg\Bin holds the vendor libraries that the OpenGL switch copies back, with texts the
        // checks can tell apart from the game folder's own.
        CreateDirectoryA((m_root + "\\Cg").c_str(), NULL);
        CreateDirectoryA((m_root + "\\Cg\\Bin").c_str(), NULL);
        // The launcher program is copied into the root under the game's file name, above the game
        // folders, and Launch starts it from there.
        ASSERT_TRUE(CopyFileA(KAVROSWITCH_EXE, Path(kGameName).c_str(), FALSE)) << KAVROSWITCH_EXE;
        WriteFileText(Path("Cg\\Bin\\cgD3D9.dll"), "vendor cgD3D9");
        WriteFileText(Path("Cg\\Bin\\cgGL.dll"), "vendor cgGL");
    }
    void TearDown() override
    {
        // Games still running from the tree hold their image files, so they end before the tree is
        // removed.
        EndStandInGames();
        RemoveTree(m_root);
    }

    std::string Path(const std::string &relative) const { return m_root + "\\" + relative; }

    // A game folder with the stand-in game and the renderer libraries as the build leaves them.
    void AddGameFolder(const std::string &folder, int exitCode = 0)
    {
        CreateDirectoryA(Path(folder).c_str(), NULL);
        ASSERT_TRUE(CopyFileA(STUB_GAME_EXE, Path(folder + "\\" + kGameName).c_str(), FALSE));
        // The Direct3D switch copies these Kavro* files onto the opengl32, glu32 and cgGL names,
        // and the checks recognise the copies by these texts.
        WriteFileText(Path(folder + "\\KavroGL32.dll"), "our opengl32");
        WriteFileText(Path(folder + "\\KavroGLU32.dll"), "our glu32");
        WriteFileText(Path(folder + "\\KavroCgGL32.dll"), "our cgGL");
        // exitcode.txt is written only for a nonzero code; the stub game exits with 0 when the
        // file is missing.
        if (exitCode != 0)
            WriteFileText(Path(folder + "\\exitcode.txt"), std::to_string(exitCode));
    }

    // Runs the launcher program with the given arguments and answers its exit code.
    DWORD Launch(const std::string &arguments)
    {
        // The program path is quoted because the temp root may contain blanks; the arguments
        // follow as one string.
        std::string commandLine = "\"" + Path(kGameName) + "\" " + arguments;
        // CreateProcessA may write into the command line, so it gets a writable, terminated copy.
        std::vector<char> buffer(commandLine.begin(), commandLine.end());
        buffer.push_back(0);
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        // 0xDEAD for a failed start and 0xBEEF for a hang are codes no check expects, so either
        // one fails the comparison.
        if (!CreateProcessA(NULL, buffer.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
            return 0xDEAD;
        DWORD code = 0xBEEF;
        // A launcher still running after 90 seconds is ended, and its result stays 0xBEEF.
        if (WaitForSingleObject(process.hProcess, 90000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &code);
        else
            TerminateProcess(process.hProcess, 0xBEEF);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return code;
    }

    // One line "<game folder name>|<arguments>" per start of the stand-in game.
    std::vector<std::string> Starts() const
    {
        std::vector<std::string> lines;
        // Each line comes from one stub game start, which appends to starts.txt in the folder
        // above its own, here the root; a missing file gives no lines.
        std::istringstream in(ReadFileText(Path("starts.txt")));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    void ExpectFiles(const std::map<std::string, const char *> &files, const std::string &context) const
    {
        for (const auto &file : files) {
            bool exists = false;
            const std::string text = ReadFileText(Path(file.first), &exists);
            if (file.second == kAbsent)
                EXPECT_FALSE(exists) << context << ": " << file.first << " should be absent";
            else
                EXPECT_EQ(file.second, text) << context << ": " << file.first;
        }
    }

    // Ends every stand-in game still running from this tree.
    void EndStandInGames() const
    {
        std::string pattern = m_root;
        for (char &c : pattern)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        // GetProcessImageFileNameA gives a device path rather than a drive path, so only the
        // lower-cased tail from the root's last backslash, e.g. "\ksw1234_0", is matched; the
        // process id in it keeps other runs' trees out.
        pattern = pattern.substr(pattern.find_last_of('\\'));
        DWORD ids[1024], bytes = 0;
        // At most 1024 ids are read; bytes tells how many were filled.
        EnumProcesses(ids, sizeof(ids), &bytes);
        for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
            HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, ids[i]);
            // Processes that cannot be opened are skipped.
            if (!process)
                continue;
            char image[MAX_PATH] = {};
            GetProcessImageFileNameA(process, image, MAX_PATH);
            for (char *c = image; *c; ++c)
                *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
            if (strstr(image, pattern.c_str())) {
                TerminateProcess(process, 0);
                // Waits up to 5 seconds so that the image file is released before RemoveTree
                // deletes it.
                WaitForSingleObject(process, 5000);
            }
            CloseHandle(process);
        }
    }

    // Depth first: files and subfolders go before the folder itself. For a missing folder
    // FindFirstFileA finds nothing and RemoveDirectoryA just fails.
    static void RemoveTree(const std::string &folder)
    {
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = data.cFileName;
                if (name == "." || name == "..")
                    continue;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(folder + "\\" + name);
                else
                    DeleteFileA((folder + "\\" + name).c_str());
            } while (FindNextFileA(find, &data));
            FindClose(find);
        }
        RemoveDirectoryA(folder.c_str());
    }

    std::string m_root;
    // Built with the fixture, so both variables are set before any launch, and each launch
    // inherits them.
    MessageCapture m_messages;
};

// The Direct3D switch copies the Kavro* libraries onto opengl32, glu32 and cgGL and puts the
// vendor cgD3D9 in place; the Kavro* sources stay where they were.
TEST_F(KavroSwitchLaunch, SwitchesToDirect3DAndStartsTheGameWithTheRemainingArguments)
{
    AddGameFolder("Bin");
    // An older cgD3D9 shows that the switch overwrites a file already there.
    WriteFileText(Path("Bin\\cgD3D9.dll"), "old cgD3D9");
    EXPECT_EQ(0u, Launch("/BIN:Bin /SWITCH:D3D /AFTER_RENDERER_RESET"));
    // The stub game sees only what is left after "/BIN:" and "/SWITCH:" were read.
    EXPECT_EQ(std::vector<std::string>{"Bin|/AFTER_RENDERER_RESET"}, Starts());
    ExpectFiles({{"Bin\\opengl32.dll", "our opengl32"},
                 {"Bin\\glu32.dll", "our glu32"},
                 {"Bin\\cgGL.dll", "our cgGL"},
                 {"Bin\\cgD3D9.dll", "vendor cgD3D9"},
                 {"Bin\\KavroGL32.dll", "our opengl32"}},
                "Direct3D");
    EXPECT_EQ("", m_messages.Text());

    // And back: the OpenGL libraries go, the vendor's cgGL comes, cgD3D9 stays.
    EXPECT_EQ(0u, Launch("/BIN:Bin /SWITCH:GL"));
    ExpectFiles({{"Bin\\opengl32.dll", kAbsent},
                 {"Bin\\glu32.dll", kAbsent},
                 {"Bin\\cgGL.dll", "vendor cgGL"},
                 {"Bin\\cgD3D9.dll", "vendor cgD3D9"},
                 {"Bin\\KavroCgGL32.dll", "our cgGL"}},
                "OpenGL");
    // starts.txt keeps the lines of both launches in order.
    EXPECT_EQ((std::vector<std::string>{"Bin|/AFTER_RENDERER_RESET", "Bin|"}), Starts());
    EXPECT_EQ("", m_messages.Text());
}

TEST_F(KavroSwitchLaunch, StartsFromTheFirstFolderThenTheSecond)
{
    // An exit code of -1 leaves the folder out. The launcher exits with 0 every time, so failures
    // show only in the messages: in "both fail" Bin's code 0x1f appears in hex, and with no game
    // at all the start error is 2.
    struct Case {
        const char *name;
        int bin64Exit;       // -1: no game in \Bin64\ .
        int binExit;         // -1: no game in \Bin\ .
        const char *arguments;
        std::vector<std::string> starts;
        const char *message;
    } cases[] = {
        {"first folder ends with 0", 0, 0, "a b", {"Bin64|a b"}, ""},
        {"first folder fails", 3, 0, "/switch:d3d", {"Bin64|/switch:d3d", "Bin|/switch:d3d"}, ""},
        {"no first folder", -1, 0, "", {"Bin|"}, ""},
        {"both fail", 3, 0x1f, "x", {"Bin64|x", "Bin|x"}, "Error executing program (1f).\n"},
        {"no game at all", -1, -1, "", {}, "Error executing program (2).\n"},
        {"given folder ends with 0", 0, 4, "/BIN:Bin64 y", {"Bin64|y"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one tree, so each one starts from no game folders, no starts.txt and an
        // empty message file.
        RemoveTree(Path("Bin64"));
        RemoveTree(Path("Bin"));
        DeleteFileA(Path("starts.txt").c_str());
        m_messages.Clear();
        if (c.bin64Exit >= 0)
            AddGameFolder("Bin64", c.bin64Exit);
        if (c.binExit >= 0)
            AddGameFolder("Bin", c.binExit);
        // Without "/SWITCH:" the launch only starts the game; Bin64 is tried first, then Bin.
        EXPECT_EQ(0u, Launch(c.arguments));
        EXPECT_EQ(c.starts, Starts());
        EXPECT_EQ(c.message, m_messages.Text());
        // Nothing was asked to switch: no library was placed.
        ExpectFiles({{"Bin64\\opengl32.dll", kAbsent}, {"Bin\\opengl32.dll", kAbsent}}, c.name);
    }
}

TEST_F(KavroSwitchLaunch, AGivenFolderThatFailsIsFollowedByBin)
{
    AddGameFolder("Bin64", 4);
    AddGameFolder("Bin", 0);
    EXPECT_EQ(0u, Launch("/BIN:Bin64 y"));
    EXPECT_EQ((std::vector<std::string>{"Bin64|y", "Bin|y"}), Starts());
    EXPECT_EQ("", m_messages.Text());
}

// Without "/BIN:" the switch happens in the folder that holds the game, and the launcher does not
// take its own process for a running game.
TEST_F(KavroSwitchLaunch, SwitchWithoutFolderUsesTheGamesFolder)
{
    AddGameFolder("Bin");
    EXPECT_EQ(0u, Launch("/SWITCH:D3D"));
    ExpectFiles({{"Bin\\opengl32.dll", "our opengl32"}, {"Bin\\cgD3D9.dll", "vendor cgD3D9"}}, "Bin");
    EXPECT_EQ(std::vector<std::string>{"Bin|"}, Starts());
    EXPECT_EQ("", m_messages.Text());
}

// A game that still runs blocks the switch; the game is started all the same. The checks run in
// this process with a short pause between them. The game runs in a folder of its own: the tests
// run side by side, and a switch in another test's "\Bin\" would take this game for its own.
TEST_F(KavroSwitchLaunch, RunningGameBlocksTheSwitch)
{
    AddGameFolder("Busy");
    // sleep.txt keeps this game, and any copy of it, alive for 20 seconds, longer than the checks
    // below.
    WriteFileText(Path("Busy\\sleep.txt"), "20000");
    const std::string game = Path("Busy\\Grimvale.exe");
    std::vector<char> commandLine(game.begin(), game.end());
    commandLine.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION running = {};
    ASSERT_TRUE(CreateProcessA(NULL, commandLine.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &running));

    // The launcher runs in this process with the root as its folder, so its messages go to
    // m_messages directly and the pause between checks can be short.
    const std::string folder = m_root + "\\";
    const Launcher launcher(folder.c_str(), kGameName);
    EXPECT_TRUE(launcher.IsGameRunning("\\Busy\\"));
    // Folder matching ignores case.
    EXPECT_TRUE(launcher.IsGameRunning("\\busy\\"));
    EXPECT_FALSE(launcher.IsGameRunning("\\Bin64\\"));

    const char *arguments[] = {"/BIN:Busy", "/SWITCH:D3D"};
    // The game outlives these checks, so Run reports the block and switches nothing. It still
    // starts a second copy, which writes the second line of starts.txt.
    launcher.Run(ParseArguments(2, arguments), 10);
    EXPECT_EQ("Cannot switch renderer, probably running another instance(s) of Grimvale.exe.\n", m_messages.Text());
    ExpectFiles({{"Busy\\opengl32.dll", kAbsent}, {"Busy\\cgGL.dll", kAbsent}}, "blocked");
    EXPECT_EQ(2u, Starts().size());

    TerminateProcess(running.hProcess, 0);
    WaitForSingleObject(running.hProcess, 5000);
    CloseHandle(running.hThread);
    CloseHandle(running.hProcess);
    EndStandInGames();
    EXPECT_FALSE(launcher.IsGameRunning("\\Busy\\"));
}

// A file that cannot be deleted or copied is reported, and the other files are still placed.
TEST_F(KavroSwitchLaunch, FailedCopiesAndDeletesAreReported)
{
    const std::string folder = m_root + "\\";
    const Launcher launcher(folder.c_str(), kGameName);
    struct Case {
        const char *name;
        Renderer renderer;
        std::function<void()> prepare;
        std::vector<std::string> reported;     // parts of the message text
        std::map<std::string, const char *> files;
    } cases[] = {
        {"missing library", Renderer::Direct3D, [&] { DeleteFileA(Path("Bin\\KavroGLU32.dll").c_str()); },
         {"Cannot copy ", "Bin\\KavroGLU32.dll to ", "Bin\\glu32.dll. Error code (2)."},
         {{"Bin\\opengl32.dll", "our opengl32"}, {"Bin\\glu32.dll", kAbsent}, {"Bin\\cgGL.dll", "our cgGL"}}},
        {"read-only target", Renderer::Direct3D,
         [&] {
             // A read-only target cannot be deleted, so the switch reports it and leaves its text,
             // yet still places glu32 and cgD3D9.
             WriteFileText(Path("Bin\\opengl32.dll"), "locked");
             SetFileAttributesA(Path("Bin\\opengl32.dll").c_str(), FILE_ATTRIBUTE_READONLY);
         },
         {"Cannot delete ", "Bin\\opengl32.dll. Error code ("},
         {{"Bin\\opengl32.dll", "locked"}, {"Bin\\glu32.dll", "our glu32"}, {"Bin\\cgD3D9.dll", "vendor cgD3D9"}}},
        {"missing vendor runtime", Renderer::OpenGL,
         [&] {
             WriteFileText(Path("Bin\\opengl32.dll"), "our opengl32");
             // Without the vendor cgGL the OpenGL switch still deletes both targets, then fails
             // the copy, so opengl32 and cgGL are both absent.
             DeleteFileA(Path("Cg\\Bin\\cgGL.dll").c_str());
         },
         {"Cannot copy ", "Cg\\Bin\\cgGL.dll to ", "Bin\\cgGL.dll. Error code (2)."},
         {{"Bin\\opengl32.dll", kAbsent}, {"Bin\\cgGL.dll", kAbsent}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The read-only case leaves opengl32.dll read-only, which RemoveTree's DeleteFileA cannot
        // remove, so the attribute is cleared first; in other rounds the call just fails.
        SetFileAttributesA(Path("Bin\\opengl32.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveTree(Path("Bin"));
        AddGameFolder("Bin");
        // Puts back the vendor cgGL that the third case deletes.
        WriteFileText(Path("Cg\\Bin\\cgGL.dll"), "vendor cgGL");
        m_messages.Clear();
        c.prepare();
        const bool done = c.renderer == Renderer::Direct3D ? launcher.SwitchToDirect3D("\\Bin\\")
                                                            : launcher.SwitchToOpenGL("\\Bin\\");
        EXPECT_FALSE(done);
        const std::string text = m_messages.Text();
        // Only parts are matched, since the message holds full paths under the temp root and the
        // error code of the failed delete is left open.
        for (const std::string &part : c.reported)
            EXPECT_NE(std::string::npos, text.find(part)) << text;
        ExpectFiles(c.files, c.name);
    }
    // Clears the last round's read-only attribute so that TearDown can remove the tree.
    SetFileAttributesA(Path("Bin\\opengl32.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A path longer than a path may be is reported; nothing is switched or started from a cut path.
TEST_F(KavroSwitchLaunch, PathsTooLongAreReportedNotCut)
{
    AddGameFolder("Bin");
    const std::string folder = m_root + "\\";
    const std::string longName(300, 'x');
    // 250 'y's make a folder of 252 characters, which fits in gameFolder but not with the root put
    // in front of it.
    const std::string longFolder = "/BIN:" + std::string(250, 'y');
    struct Case {
        const char *name;
        std::string launcherFolder, ownName;
        std::vector<const char *> arguments;
    } cases[] = {
        {"launcher folder", folder + longName + "\\", kGameName, {"/SWITCH:D3D"}},
        {"own name", folder, longName + ".exe", {"/BIN:Bin", "/SWITCH:D3D"}},
        {"game folder", folder, kGameName, {longFolder.c_str(), "/SWITCH:D3D"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.Clear();
        const Launcher launcher(c.launcherFolder.c_str(), c.ownName.c_str());
        launcher.Run(ParseArguments(static_cast<int>(c.arguments.size()), c.arguments.data()), 1);
        // Position 0: "Path too long: " opens the text, so no other message came before it.
        EXPECT_EQ(0u, m_messages.Text().find("Path too long: ")) << m_messages.Text();
        // No game ran, not even from \Bin\.
        EXPECT_TRUE(Starts().empty());
        ExpectFiles({{"Bin\\opengl32.dll", kAbsent}}, c.name);
    }

    // Folder and file name that fit apart but not together: each such file is reported.
    const std::string deep = "\\" + std::string(kPathChars - folder.size() - 12, 'z') + "\\";
    const Launcher launcher(folder.c_str(), kGameName);
    m_messages.Clear();
    EXPECT_FALSE(launcher.SwitchToDirect3D(deep.c_str()));
    EXPECT_NE(std::string::npos, m_messages.Text().find("Path too long: ")) << m_messages.Text();
    // RunGame answers ERROR_FILENAME_EXCED_RANGE instead of starting from a cut path.
    EXPECT_EQ(ERROR_FILENAME_EXCED_RANGE, launcher.RunGame(deep.c_str(), ""));
    EXPECT_TRUE(Starts().empty());
}

} // namespace
