// The settings file: defaults, damaged values, the round trip and a failed write.
#include <App.h>
#include <Common.h>

#include <MessageCapture.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Fixture with a fresh settings file per test in the temp folder.
class SettingsFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        char name[MAX_PATH];
        GetTempFileNameA(dir, "ini", 0, name);
        // GetTempFileNameA has already created the file empty, so each test starts with an
        // existing file.
        m_path = name;
    }
    void TearDown() override
    {
        // Clears a read-only mark a test may leave, since the delete would otherwise fail.
        SetFileAttributesA(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(m_path.c_str());
        // Removes any temporary file a save left beside the settings file.
        DeleteFileA((m_path + ".tmp").c_str());
    }
    void Write(const std::string &text)
    {
        // Binary mode keeps the CRLF line ends exactly as given.
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << text;
    }
    std::string Read()
    {
        std::ifstream in(m_path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::string m_path;
};

} // namespace

TEST_F(SettingsFile, EmptyFileGivesTheDefaults)
{
    Write("");
    LoadSettingsFrom(m_path.c_str());
    const VIDEO_SETTINGS &v = g_VideoSettings;
    EXPECT_EQ(1024, v.DeviceWidth);
    EXPECT_EQ(768, v.DeviceHeight);
    EXPECT_EQ(60, v.DisplayFrequency);
    EXPECT_EQ(1, v.Fullscreen);
    EXPECT_EQ(1, v.DynamicShadows);
    EXPECT_EQ(0, v.Antialiasing);
    EXPECT_STREQ("DirectSound", g_SoundSettings.DeviceName);
    EXPECT_EQ(1.0f, g_SoundSettings.MasterVolume);
    EXPECT_EQ(1.0f, g_SoundSettings.MusicVolume);
    EXPECT_EQ(10.0, g_ControlsSettings.MouseSensitivity);
    EXPECT_EQ(1, g_ControlsSettings.Crosshair);
    EXPECT_EQ('W', g_ControlsSettings.Keys[GA_FORWARD]);
    EXPECT_EQ(0, g_ControlsSettings.Keys[GA_ATTACK]);
    EXPECT_EQ(3, g_ControlsSettings.Keys[GA_PREV_WEAPON]);
    EXPECT_EQ(VK_F4, g_ControlsSettings.Keys[GA_QUICK_SAVE]);
    // The working copies start equal to the applied ones.
    EXPECT_TRUE(memcmp(&g_VideoSettings, &g_WorkVideoSettings, sizeof(VIDEO_SETTINGS)) == 0);
    EXPECT_TRUE(g_ControlsSettings == g_WorkControlsSettings);
}

TEST_F(SettingsFile, DamagedValuesAreBroughtIntoRange)
{
    // Every value is out of range or not a number; the expectations below show where each one
    // lands.
    Write("[Video]\r\nDeviceWidth=0\r\nDeviceHeight=-5\r\nDisplayFrequency=99999\r\nFullscreen=yes\r\n"
          "TextureQuality=5\r\nPolygonCount=-1\r\nAntialiasing=6\r\nDynamicShadows=7\r\n"
          "[Sound]\r\nMasterVolume=3.5\r\nMusicVolume=-2\r\n"
          "[Controls]\r\nMouseSensitivity=abc\r\nInvertMouse=9\r\nForward=Asterisk\r\nJump=Key_12\r\n"
          "Attack=Unassigned\r\n");
    LoadSettingsFrom(m_path.c_str());
    const VIDEO_SETTINGS &v = g_VideoSettings;
    EXPECT_EQ(1024, v.DeviceWidth);   // a width of 0 never divides
    EXPECT_EQ(768, v.DeviceHeight);
    EXPECT_EQ(60, v.DisplayFrequency);
    EXPECT_EQ(0, v.Fullscreen);       // the word "yes" is no number
    // Out-of-range texture quality, polygon count and antialiasing fall to 0.
    EXPECT_EQ(0, v.TextureQuality);
    EXPECT_EQ(0, v.PolygonCount);
    EXPECT_EQ(0, v.Antialiasing);
    // A shadows value of 7 reads as on.
    EXPECT_EQ(1, v.DynamicShadows);
    // Volumes are clamped: 3.5 to 1 and -2 to 0.
    EXPECT_EQ(1.0f, g_SoundSettings.MasterVolume);
    EXPECT_EQ(0.0f, g_SoundSettings.MusicVolume);
    EXPECT_EQ(0.0, g_ControlsSettings.MouseSensitivity);  // no number reads as 0
    // A nonzero invert value reads as 1.
    EXPECT_EQ(1, g_ControlsSettings.InvertMouse);
    // An unknown key name leaves the action unbound, as the word Unassigned does; Key_12 reads as
    // code 12.
    EXPECT_EQ(INPUT_UNBOUND, g_ControlsSettings.Keys[GA_FORWARD]);
    EXPECT_EQ(12, g_ControlsSettings.Keys[GA_JUMP]);
    EXPECT_EQ(INPUT_UNBOUND, g_ControlsSettings.Keys[GA_ATTACK]);
}

TEST_F(SettingsFile, RoundTrip)
{
    // A section the game does not own, which the save must carry over.
    Write("[Other]\r\nKept=1\r\n");
    LoadSettingsFrom(m_path.c_str());
    g_VideoSettings.DeviceWidth = 800;
    g_VideoSettings.DeviceHeight = 600;
    g_VideoSettings.Fullscreen = 0;
    g_VideoSettings.Antialiasing = 4;
    g_SoundSettings.MasterVolume = 0.75f;
    StringCopy(g_SoundSettings.DeviceName, sizeof(g_SoundSettings.DeviceName), "Null Output");
    g_ControlsSettings.MouseSensitivity = 6.6;
    g_ControlsSettings.Keys[GA_JUMP] = VK_F4;
    // INPUT_UNBOUND is written as the word Unassigned.
    g_ControlsSettings.Keys[GA_QUICK_SAVE] = INPUT_UNBOUND;
    const VIDEO_SETTINGS video = g_VideoSettings;
    const CONTROLS_SETTINGS controls = g_ControlsSettings;
    ASSERT_TRUE(SaveSettingsTo(m_path.c_str()));
    const std::string text = Read();
    EXPECT_NE(std::string::npos, text.find("MasterVolume=0.75"));
    // Mouse sensitivity is written with three decimals.
    EXPECT_NE(std::string::npos, text.find("MouseSensitivity=6.600"));
    EXPECT_NE(std::string::npos, text.find("QuickSave=Unassigned"));
    EXPECT_NE(std::string::npos, text.find("Kept=1"));
    // Reloading must bring back every changed field.
    LoadSettingsFrom(m_path.c_str());
    EXPECT_EQ(video.DeviceWidth, g_VideoSettings.DeviceWidth);
    EXPECT_EQ(video.Antialiasing, g_VideoSettings.Antialiasing);
    EXPECT_EQ(0.75f, g_SoundSettings.MasterVolume);
    EXPECT_STREQ("Null Output", g_SoundSettings.DeviceName);
    EXPECT_TRUE(controls == g_ControlsSettings);
}

// A write that fails keeps the old file whole, leaves no temporary file behind and answers the
// reason in the thread's last error: a folder in the way of the temporary file, and a file that
// another program holds open without sharing (it cannot be replaced).
TEST_F(SettingsFile, AFailedWriteKeepsTheOldFileAndSaysWhy)
{
    enum Blocker { kFolderInTheWay, kFileHeldOpen, kReadOnly };
    for (const Blocker blocker : {kFolderInTheWay, kFileHeldOpen, kReadOnly}) {
        SCOPED_TRACE(blocker == kFolderInTheWay ? "a folder in the way"
                     : blocker == kFileHeldOpen ? "the file held open"
                                                : "the file marked read-only");
        Write("[Video]\r\nDeviceWidth=800\r\n");
        LoadSettingsFrom(m_path.c_str());
        g_VideoSettings.DeviceWidth = 1280;
        const std::string folder = m_path + ".tmp";
        HANDLE held = INVALID_HANDLE_VALUE;
        if (blocker == kFolderInTheWay)
            ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        else if (blocker == kFileHeldOpen)
            held = CreateFileA(m_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        else
            ASSERT_TRUE(SetFileAttributesA(m_path.c_str(), FILE_ATTRIBUTE_READONLY));
        ASSERT_TRUE(blocker != kFileHeldOpen || held != INVALID_HANDLE_VALUE);
        // Cleared so that a nonzero last error can only come from the failed save.
        SetLastError(0);
        EXPECT_FALSE(SaveSettingsTo(m_path.c_str()));
        EXPECT_NE(0u, GetLastError());
        // The handle is closed before the checks so the file can be read again.
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        if (blocker == kReadOnly) {
            // The failed save leaves the read-only mark on; it is then removed so the next round
            // and TearDown can write and delete the file.
            EXPECT_NE(0u, GetFileAttributesA(m_path.c_str()) & FILE_ATTRIBUTE_READONLY) << "the mark is kept";
            SetFileAttributesA(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        // Only the folder case has a directory to remove; in the others the removal fails, since
        // no temporary folder was made.
        EXPECT_EQ(blocker == kFolderInTheWay, RemoveDirectoryA(folder.c_str()) != 0);
        // After that, nothing may be left under the temporary name.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder.c_str())) << "the temporary file is left";
        EXPECT_EQ("[Video]\r\nDeviceWidth=800\r\n", Read());
    }
}

TEST_F(SettingsFile, APathWithNoRoomForTheTemporaryFileIsRefusedWithItsReason)
{
    // "C:\" plus MAX_PATH - 6 letters is MAX_PATH - 3 characters, 257 with MAX_PATH at 260; the
    // added ".tmp" makes 261, past the limit.
    const std::string path = "C:\\" + std::string(MAX_PATH - 6, 'g');
    SetLastError(0);
    EXPECT_FALSE(SaveSettingsTo(path.c_str()));
    // The refusal reports the name-too-long error rather than a generic failure.
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), GetLastError());
}

TEST(SystemErrorText, TheSystemsWordsWithoutTheLineEnd)
{
    char text[256];
    const std::string words = SystemErrorText(ERROR_SHARING_VIOLATION, text, sizeof(text));
    EXPECT_FALSE(words.empty());
    EXPECT_EQ(std::string::npos, words.find_first_of("\r\n")) << words;
    // A code with no system text falls back to "error" and the code as an unsigned decimal.
    EXPECT_STREQ("error 4294967295", SystemErrorText(0xFFFFFFFF, text, sizeof(text)));
}

TEST(SettingsCompare, RendererNamesAndFields)
{
    VIDEO_SETTINGS a = {}, b = {};
    StringCopy(a.DeviceName, sizeof(a.DeviceName), "OpenGL (llvmpipe)");
    StringCopy(b.DeviceName, sizeof(b.DeviceName), "OpenGL (other)");
    // Video names compare by the renderer before the parenthesised adapter text.
    EXPECT_TRUE(a == b);   // same renderer, other adapter text
    StringCopy(b.DeviceName, sizeof(b.DeviceName), "Direct3D (x)");
    EXPECT_TRUE(a != b);
    StringCopy(b.DeviceName, sizeof(b.DeviceName), "OpenGL");
    // A differing field makes the settings unequal.
    b.DynamicShadows = 1;
    EXPECT_TRUE(a != b);

    SOUND_SETTINGS s = {}, t = {};
    EXPECT_TRUE(s == t);
    t.DeviceName[10] = 'x';   // bytes after the terminator count too
    EXPECT_TRUE(s != t);
}

// A settings file far larger than settings can be (10 MB of junk after a valid section) is not
// read - the defaults are used, with a warning - and the next write replaces it by a file of the
// game's own size, written once.
TEST_F(SettingsFile, AnAbsurdlyLargeFileIsNotReadAndIsReplacedWhole)
{
    std::string text = "[Video]\r\nDeviceWidth=800\r\n[Junk]\r\n";
    // Each junk line is 76 bytes; lines are added until the text reaches 10 MB.
    const std::string line = "Key=0123456789012345678901234567890123456789012345678901234567890123456789\r\n";
    while (text.size() < 10 * 1024 * 1024)
        text += line;
    Write(text);
    MessageCapture capture;
    LoadSettingsFrom(m_path.c_str());
    // Even the valid DeviceWidth=800 at the top is not applied; the default 1024 stands.
    EXPECT_EQ(1024, g_VideoSettings.DeviceWidth);
    EXPECT_NE(std::string::npos, capture.Text().find("too large")) << capture.Text();
    g_VideoSettings.DeviceWidth = 1280;
    ASSERT_TRUE(SaveSettingsTo(m_path.c_str()));
    const std::string written = Read();
    // The rewritten file holds only the game's sections, under 4 KB, and drops the junk section
    // that a normal save would carry over.
    EXPECT_LT(written.size(), 4096u);
    EXPECT_NE(std::string::npos, written.find("DeviceWidth=1280"));
    EXPECT_EQ(std::string::npos, written.find("[Junk]"));
    capture.Clear();
    LoadSettingsFrom(m_path.c_str());
    EXPECT_EQ(1280, g_VideoSettings.DeviceWidth);
    // The new file loads without the warning.
    EXPECT_EQ("", capture.Text());
}
