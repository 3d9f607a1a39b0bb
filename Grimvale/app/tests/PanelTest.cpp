// Menus and settings panels against the game's own layout: every bound control exists, the
// panel functions set the stage and the cursor, and the settings panels step their values.
#include <App.h>
#include <Callbacks.h>
#include <Common.h>

#include "FakeWorld.h"

#include <MessageCapture.h>

#include <gtest/gtest.h>

#include <objbase.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class Panels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        std::ifstream in(GRIMVALE_LAYOUT, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        ASSERT_EQ(S_OK, LoadGUIFromBytes(bytes.data(), static_cast<uint32_t>(bytes.size())));
        BindGUICallbacks();
        ResetFakeWorld();
        g_nFlowState = FLOW_MENU;
        memset(&g_VideoSettings, 0, sizeof(g_VideoSettings));
        StringCopy(g_VideoSettings.DeviceName, sizeof(g_VideoSettings.DeviceName), "OpenGL (test)");
        g_VideoSettings.DeviceWidth = 800;
        g_VideoSettings.DeviceHeight = 600;
        g_WorkVideoSettings = g_VideoSettings;
        SetDefaultControls(g_ControlsSettings);
        g_WorkControlsSettings = g_ControlsSettings;
    }
    void TearDown() override
    {
        ReleaseGUI();
        CoUninitialize();
    }
    std::string Caption(const char *name)
    {
        IOpenGLControl *c = FindGUIControl(name);
        char text[256] = "";
        if (c && (c->GetFlags() & OGT_BUTTON))
            static_cast<IOpenGLButton *>(c)->GetCaption(text, sizeof(text));
        return text;
    }
    int Visible(const char *name)
    {
        IOpenGLControl *c = FindGUIControl(name);
        return c ? c->GetVisible() : -1;
    }
    int Enabled(const char *name)
    {
        IOpenGLControl *c = FindGUIControl(name);
        return c ? c->GetEnabled() : -1;
    }
};

} // namespace

TEST_F(Panels, EveryBindingNamesAControlOfTheLayout)
{
    size_t count = 0;
    const GUI_BINDING *bindings = GetGUIBindings(&count);
    EXPECT_EQ(82u, count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_NE(nullptr, FindGUIControl(bindings[i].control)) << bindings[i].control;
    EXPECT_EQ(0, Enabled("MultiPlayerButton"));
}

TEST_F(Panels, PanelFunctionsSetTheStageAndTheCursor)
{
    const struct
    {
        void (*show)(int);
        const char *panel;
        int stage;
        int cursor;
    } cases[] = {
        {ShowMainMenu, "MainMenuPanel", STAGE_MAIN_MENU, 1},
        {ShowNewGamePanel, "NewGamePanel", STAGE_NEW_GAME, 1},
        {ShowDifficultyPanel, "DifficultyMenuPanel", STAGE_DIFFICULTY, 1},
        {ShowLoadingPanel, "LoadingPanel", STAGE_LOADING, 0},
        {ShowGamePanel, "GamePanel", STAGE_PLAYING, 0},
        {ShowVideoSettings, "VideoSettingsMenuPanel", STAGE_VIDEO_SETTINGS, 1},
        {ShowSoundSettings, "SoundSettingsMenuPanel", STAGE_SOUND_SETTINGS, 1},
        {ShowControls, "ControlsMenuPanel", STAGE_CONTROLS, 1},
        {ShowCredits, "CreditsPanel", STAGE_CREDITS, 1},
    };
    for (const auto &c : cases) {
        c.show(1);
        EXPECT_EQ(c.stage, g_nMenuStage) << c.panel;
        EXPECT_EQ(1, Visible(c.panel)) << c.panel;
        EXPECT_EQ(c.cursor, g_bMenuCursor) << c.panel;
        EXPECT_EQ(0, Visible("MapEndPanel"));
        c.show(0);
        EXPECT_EQ(0, Visible(c.panel)) << c.panel;
        EXPECT_EQ(STAGE_NONE, g_nMenuStage) << c.panel;
    }
    // The Esc menu keeps the game panel while playing, and hiding it returns to play.
    g_nFlowState = FLOW_PLAYING;
    ShowEscMenu(1);
    EXPECT_EQ(STAGE_ESC_MENU, g_nMenuStage);
    EXPECT_EQ(1, Visible("GamePanel"));
    EXPECT_EQ(1, Enabled("EscSaveButton"));
    ShowEscMenu(0);
    EXPECT_EQ(STAGE_PLAYING, g_nMenuStage);
    g_FakeWorld.health = 0;
    ShowEscMenu(1);
    EXPECT_EQ(0, Enabled("EscSaveButton"));
    g_nFlowState = FLOW_LOADING;
    ShowEscMenu(1);
    EXPECT_EQ(0, Visible("GamePanel"));
}

TEST_F(Panels, VideoPanelStepsItsValues)
{
    g_WorkVideoSettings.TextureQuality = 5;
    g_WorkVideoSettings.PolygonCount = 5;
    ShowVideoSettings(1);
    EXPECT_EQ("Default", Caption("VideoSettingsTextureQualityRStatic"));
    EXPECT_EQ("800 x 600", Caption("VideoSettingsModeRStatic"));
    EXPECT_EQ("Default", Caption("VideoSettingsFrequencyRStatic"));
    EXPECT_EQ(1, Enabled("VideoSettingsApplyButton"));
    OnVideoSettingsTextureQualityStaticClick(nullptr, 0, 0);
    EXPECT_EQ("Low", Caption("VideoSettingsTextureQualityRStatic"));
    OnVideoSettingsPolygonCountStaticClick(nullptr, 0, 0);
    EXPECT_EQ("High", Caption("VideoSettingsPolygonCountRStatic"));
    g_WorkVideoSettings = g_VideoSettings;
    FillVideoSettingsPanel();
    EXPECT_EQ(0, Enabled("VideoSettingsApplyButton"));
    const char *steps[] = {"2x", "4x", "8x", "Disabled"};
    for (const char *step : steps) {
        OnVideoSettingsAntialiasingStaticClick(nullptr, 0, 0);
        EXPECT_EQ(step, Caption("VideoSettingsAntialiasingRStatic"));
    }
    OnVideoSettingsDynamicShadowsStaticClick(nullptr, 0, 0);
    EXPECT_EQ("Yes", Caption("VideoSettingsDynamicShadowsRStatic"));
    // Changing DynamicShadows alone applies at once, without a restart.
    OnVideoSettingsApplyButtonClick(nullptr, 0, 0);
    EXPECT_EQ(1, g_VideoSettings.DynamicShadows);
    EXPECT_EQ(0, Enabled("VideoSettingsApplyButton"));
}

// A change that takes the launcher's restart, in a run that never starts the launcher: the game
// goes on with the renderer it runs on, keeps the new antialiasing for its next start, and applies
// the rest at once.
TEST_F(Panels, AVideoApplyWhoseLauncherDidNotStartKeepsTheGame)
{
    const struct
    {
        const char *what;
        bool renderer;
        int32_t antialiasing;
        int32_t shadows;
    } cases[] = {
        {"antialiasing", false, 4, 0},
        {"renderer", true, 0, 0},
        {"renderer, antialiasing and shadows", true, 2, 1},
    };
    const VIDEO_SETTINGS running = g_VideoSettings;
    for (const auto &c : cases) {
        MessageCapture capture;
        g_VideoSettings = g_WorkVideoSettings = running;
        ShowVideoSettings(1);
        g_WorkVideoSettings.Antialiasing = c.antialiasing;
        g_WorkVideoSettings.DynamicShadows = c.shadows;
        if (c.renderer)
            OnVideoSettingsRenderDeviceStaticClick(nullptr, 0, 0);
        ASSERT_EQ(c.renderer, strstr(g_WorkVideoSettings.DeviceName, "Direct3D") != nullptr) << c.what;
        FillVideoSettingsPanel();
        ASSERT_EQ(1, Enabled("VideoSettingsApplyButton")) << c.what;
        OnVideoSettingsApplyButtonClick(nullptr, 0, 0);
        EXPECT_NE(std::string::npos, capture.Text().find("was not started: the run is unattended")) << c.what;
        MSG quit;
        EXPECT_FALSE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << c.what << ": the game ends";
        EXPECT_STREQ("OpenGL (test)", g_VideoSettings.DeviceName) << c.what;
        EXPECT_STREQ("OpenGL (test)", g_WorkVideoSettings.DeviceName) << c.what;
        EXPECT_EQ(c.antialiasing, g_VideoSettings.Antialiasing) << c.what;
        EXPECT_EQ(c.shadows, g_VideoSettings.DynamicShadows) << c.what;
        EXPECT_EQ(0, Enabled("VideoSettingsApplyButton")) << c.what;
    }
}

TEST_F(Panels, VideoPanelKeepsALongDeviceNameInsideItsLine)
{
    const struct
    {
        const char *name, *shown;
    } cases[] = {
        {"Direct3D (NVIDIA GeForce GTX 470)", "Direct3D (NVIDIA GeForce GTX 470)"},
        {"OpenGL (llvmpipe (LLVM 15.0.6, 256 bits))", "OpenGL (llvmpipe (LLVM 15.0.6,..."},
        {"OpenGL (AVeryLongAdapterNameWithoutAnyBlanksInIt)", "OpenGL (AVeryLongAdapterNameWitho..."},
    };
    for (const auto &c : cases) {
        StringCopy(g_WorkVideoSettings.DeviceName, sizeof(g_WorkVideoSettings.DeviceName), c.name);
        FillVideoSettingsPanel();
        EXPECT_EQ(c.shown, Caption("VideoSettingsRenderDeviceRStatic")) << c.name;
        EXPECT_LE(Caption("VideoSettingsRenderDeviceRStatic").size(), 36u);
    }
    // The record keeps the whole name.
    EXPECT_STREQ("OpenGL (AVeryLongAdapterNameWithoutAnyBlanksInIt)", g_WorkVideoSettings.DeviceName);
}

TEST(DisplayModes, FrequencyAndModeSteps)
{
    std_vector<DEVMODEA> modes;
    auto add = [&](int w, int h, int f) {
        DEVMODEA m = {};
        m.dmPelsWidth = w;
        m.dmPelsHeight = h;
        m.dmDisplayFrequency = f;
        modes.Append(m);
    };
    add(640, 480, 60);
    add(800, 600, 60);
    add(800, 600, 75);
    add(1024, 768, 60);
    EXPECT_EQ(60, NextFrequency(modes, 800, 600, 0));
    EXPECT_EQ(75, NextFrequency(modes, 800, 600, 60));
    EXPECT_EQ(0, NextFrequency(modes, 800, 600, 75));
    EXPECT_EQ(60, NextFrequency(modes, 640, 480, 60));   // only one mode
    EXPECT_EQ(0, NextFrequency(modes, 333, 333, 60));
    EXPECT_EQ(3, NextModeIndex(modes, 800, 600));
    EXPECT_EQ(0, NextModeIndex(modes, 1024, 768));
    EXPECT_EQ(0, NextModeIndex(modes, 333, 333));
}

TEST_F(Panels, ControlsPanelSensitivityCaptureAndBack)
{
    ShowControls(1);
    EXPECT_EQ("W", Caption("ControlsForwardRStatic"));
    EXPECT_EQ(0, Enabled("ControlsApplyButton"));
    IOpenGLControl *slider = FindGUIControl("ControlsMouseSensitivitySlider");
    ASSERT_NE(nullptr, slider);
    static_cast<IOpenGLSlider *>(slider)->SetPosition(0.333);
    OnControlsMouseSensitivitySliderChange(slider, 0, 0);
    EXPECT_NEAR(6.6, g_WorkControlsSettings.MouseSensitivity, 1e-9);
    EXPECT_EQ("Mouse Sensitivity:   6.6", Caption("ControlsMouseSensitivityStatic"));
    EXPECT_EQ(1, Enabled("ControlsApplyButton"));

    // A click on an action's static waits for an input; F4 moves there from QuickSave.
    OnControlsActionStaticClick(FindGUIControl("ControlsJumpStatic"), 0, 0);
    EXPECT_EQ(&g_WorkControlsSettings.Keys[GA_JUMP], g_pCaptureTarget);
    EXPECT_EQ(1, OnKeyDown(VK_F4, 0));
    EXPECT_EQ("F4", Caption("ControlsJumpRStatic"));
    EXPECT_EQ("Unassigned", Caption("ControlsQuickSaveRStatic"));

    // A left click that completes a capture is not seen by the GUI.
    OnControlsActionStaticClick(FindGUIControl("ControlsAttackStatic"), 0, 0);
    EXPECT_EQ(0, OnLButtonDown(0, 0));
    EXPECT_EQ(1, OnRButtonDown(0, 0));

    // Back drops the working record; Esc is the back button.
    ShowControls(1);
    EXPECT_EQ(1, OnKeyDown(VK_ESCAPE, 0));
    EXPECT_EQ(STAGE_MAIN_MENU, g_nMenuStage);
    EXPECT_TRUE(g_WorkControlsSettings == g_ControlsSettings);
}

namespace {

// A save file in the game's save folder, removed again by the test.
struct SaveFixture
{
    std::string path, label;
};

std::string ListText(IOpenGLList *list, int row)
{
    char text[GAME_PATH_CHARS] = "";
    list->GetItemText(static_cast<uint32_t>(row), text, sizeof(text));
    return text;
}

int RowOf(IOpenGLList *list, const std::string &prefix)
{
    for (uint32_t i = 0; i < list->GetItemCount(); ++i)
        if (ListText(list, static_cast<int>(i)).compare(0, prefix.size(), prefix) == 0)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// The load panel lists saves newest first by the times of the folder listing, even those another
// program holds open for writing; a save too short or too broken to show its preview is listed as
// damaged without any box, cannot be loaded, and can be deleted.
TEST_F(Panels, LoadPanelSortsByTimeAndListsDamagedSavesWithoutABox)
{
    MessageCapture capture;
    char folder[GAME_PATH_CHARS];
    GetSaveFolder(folder, sizeof(folder));
    CreateDirectoryA(folder, nullptr);
    const std::string prefix = "zzPanelTest" + std::to_string(GetCurrentProcessId());
    std::vector<uint8_t> preview(SAVE_PREVIEW_SIZE * SAVE_PREVIEW_SIZE * 3, 0x40);
    const SAVE_HEADER header = {DIFFICULTY_EASY, 1.0, 0, 1.0};
    g_FakeWorld.objects = {1, 2};
    // Newest first: the empty save, the one without a preview, then three whole ones, each
    // named against its time.
    const char *names[5] = {"E", "D", "C", "B", "A"};
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        const std::string path = std::string(folder) + prefix + names[i] + ".(Easy).quicksave.X";
        paths.push_back(path);
        if (i == 0) {
            std::ofstream(path, std::ios::binary | std::ios::trunc);
        } else if (i == 1) {
            // Whole zlib data whose preview is 1 x 1.
            ASSERT_EQ(SAVE_WRITTEN, WriteSaveFile(path.c_str(), preview.data(), header));
            IStdCompressionStream *out = nullptr;
            ASSERT_TRUE(SUCCEEDED(CreateStreamA(&IID_IStdStream, &CLSID_StdFileCompressionStream, path.c_str(), 3,
                                                reinterpret_cast<void **>(&out))));
            const uint32_t dims[2] = {1, 1};
            out->Write(dims, sizeof(dims), nullptr);
            out->Write(preview.data(), 3000, nullptr);
            out->Finish();
            out->Release();
        } else {
            ASSERT_EQ(SAVE_WRITTEN, WriteSaveFile(path.c_str(), preview.data(), header));
        }
        HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        SYSTEMTIME st = {static_cast<WORD>(2040 - i), 1, 0, 1, 12, 0, 0, 0};
        FILETIME ft;
        SystemTimeToFileTime(&st, &ft);
        SetFileTime(file, nullptr, nullptr, &ft);
        CloseHandle(file);
    }
    // The whole saves are held open for writing by another program: they cannot be opened to
    // compare their times, the listing still has them.
    std::vector<HANDLE> held;
    for (int i = 2; i < 5; ++i)
        held.push_back(CreateFileA(paths[i].c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    ShowLoadGamePanel(1);
    for (HANDLE h : held)
        CloseHandle(h);
    auto *list = static_cast<IOpenGLList *>(FindGUIControl("LoadGameMenuList"));
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->GetItemCount(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ListText(list, i).compare(0, prefix.size() + 1, prefix + names[i]), 0)
            << "row " << i << ": " << ListText(list, i);
    // The empty save is damaged at sight; it is selected, cannot be loaded, can be deleted.
    EXPECT_EQ(ListText(list, 0), prefix + "E (Easy) (Quicksave) - DAMAGED");
    EXPECT_EQ(Enabled("LoadGameMenuLoadButton"), 0);
    EXPECT_EQ(Enabled("LoadGameMenuDeleteButton"), 1);
    // The save without a preview says so in its row once selected; no box either time.
    list->SetSelection(1);
    OnLoadGameMenuListSelect(nullptr, 0, 0);
    EXPECT_EQ(ListText(list, 1), prefix + "D (Easy) (Quicksave) - DAMAGED");
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(Enabled("LoadGameMenuLoadButton"), 0);
    EXPECT_EQ(Enabled("LoadGameMenuDeleteButton"), 1);
    OnLoadGameMenuListDoubleClick(nullptr, 0, 0);
    EXPECT_EQ(g_FakeWorld.loads, 0);
    // A whole save: both buttons.
    list->SetSelection(2);
    OnLoadGameMenuListSelect(nullptr, 0, 0);
    EXPECT_EQ(Enabled("LoadGameMenuLoadButton"), 1);
    EXPECT_EQ(Enabled("LoadGameMenuDeleteButton"), 1);
    // Both damaged saves are deleted from the panel.
    for (int row : {1, 0}) {
        list->SetSelection(row);
        OnLoadGameMenuListSelect(nullptr, 0, 0);
        OnLoadGameMenuDeleteButtonClick(nullptr, 0, 0);
    }
    EXPECT_EQ(GetFileAttributesA(paths[0].c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(paths[1].c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(RowOf(list, prefix + "E"), -1);
    EXPECT_EQ(RowOf(list, prefix + "C"), 0);
    EXPECT_EQ("", capture.Text());
    for (const std::string &path : paths)
        DeleteFileA(path.c_str());
}

// A new game after a finished campaign starts the first level without what the last run carried.
TEST_F(Panels, ANewGameStartsWithoutTheLastRunsCarryOver)
{
    g_FakeWorld.carriedOver = true;
    OnEasyButtonClick(nullptr, 0, 0);
    EXPECT_FALSE(g_FakeWorld.carriedOver);
    EXPECT_EQ(g_FakeWorld.loads, 1);
    EXPECT_EQ(g_nDifficulty, DIFFICULTY_EASY);
}
