// The whole program under Wine: started unattended in a folder of its own, driven by posted
// input, its window read back as screenshots, its exit code and its files checked.
#include "GameDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class Program : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_game.Prepare("program")) << m_game.Error(); }
    GameDriver m_game;
};

} // namespace

TEST_F(Program, WalksTheMenusAndQuits)
{
    m_game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=800\r\nDeviceHeight=600\r\n");
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    // The logo, then the main menu with its buttons' captions.
    ASSERT_TRUE(m_game.WaitUntilShown("SinglePlayerButton", 60000)) << m_game.Error();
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
    EXPECT_EQ(0, m_game.WaitForExit(30000));
    EXPECT_EQ("", m_game.Messages());
    // The settings file is written back at shutdown, in the same folder, with the same size.
    const std::string ini = m_game.ReadSettings();
    EXPECT_NE(std::string::npos, ini.find("DeviceWidth=800")) << ini;
    EXPECT_NE(std::string::npos, ini.find("QuickSave=F4")) << ini;
}

TEST_F(Program, ClosingTheWindowEndsTheProgramCleanly)
{
    m_game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=640\r\nDeviceHeight=480\r\n");
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    ASSERT_TRUE(m_game.WaitUntilShown("ExitButton", 60000)) << m_game.Error();
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit(30000));
    EXPECT_EQ("", m_game.Messages());
}

TEST_F(Program, AfterARendererResetOpensOnTheVideoPanel)
{
    m_game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=800\r\nDeviceHeight=600\r\n");
    ASSERT_TRUE(m_game.Start("/AFTER_RENDERER_RESET")) << m_game.Error();
    ASSERT_TRUE(m_game.WaitUntilShown("VideoSettingsBackButton", 60000)) << m_game.Error();
    EXPECT_FALSE(m_game.Shows("ExitButton"));
    m_game.Key(VK_ESCAPE);   // Esc is the panel's back button
    EXPECT_TRUE(m_game.WaitUntilShown("ExitButton", 10000));
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit(30000));
}

TEST_F(Program, StartsACampaignLevelSavesQuitsAndLoadsTheSave)
{
    m_game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=800\r\nDeviceHeight=600\r\n");
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    ASSERT_TRUE(m_game.WaitUntilShown("SinglePlayerButton", 60000)) << m_game.Error();
    m_game.Click("SinglePlayerButton");
    ASSERT_TRUE(m_game.WaitUntilShown("NewGameButton", 60000));
    m_game.Click("NewGameButton");
    ASSERT_TRUE(m_game.WaitUntilShown("EasyButton", 60000));
    m_game.Click("EasyButton");
    // The heads-up display: the health number in its corner.
    ASSERT_TRUE(m_game.WaitUntilText("HealthStatic", 120000)) << m_game.Error();
    m_game.SaveScreenshot("level");
    // The automatic save of the level's start lies in Saves beside the program's folder.
    EXPECT_TRUE(m_game.WaitForFile("Saves\\01-Crossing River.(Easy).autosave.X", 30000));
    m_game.Key(VK_ESCAPE);
    ASSERT_TRUE(m_game.WaitUntilShown("EscResumeButton", 60000));
    m_game.SaveScreenshot("esc-menu");
    m_game.Click("EscSaveButton");
    EXPECT_TRUE(m_game.WaitForFile("Saves\\*.save.X", 30000));
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit(60000));
    EXPECT_EQ("", m_game.Messages());

    // Again: the load-game panel lists both saves, newest first, and loads the selected one.
    ASSERT_TRUE(m_game.Start("")) << m_game.Error();
    ASSERT_TRUE(m_game.WaitUntilShown("SinglePlayerButton", 60000)) << m_game.Error();
    m_game.Click("SinglePlayerButton");
    ASSERT_TRUE(m_game.WaitUntilShown("LoadGameButton", 60000));
    m_game.Click("LoadGameButton");
    ASSERT_TRUE(m_game.WaitUntilShown("LoadGameMenuLoadButton", 60000));
    m_game.SaveScreenshot("load-game");
    m_game.Click("LoadGameMenuLoadButton");
    ASSERT_TRUE(m_game.WaitUntilText("HealthStatic", 120000)) << m_game.Error();
    m_game.Close();
    EXPECT_EQ(0, m_game.WaitForExit(60000));
    EXPECT_EQ("", m_game.Messages());
}

TEST_F(Program, BuildModeCompilesTheBuildList)
{
    // Build mode runs before any settings, window or engine start, and exits.
    ASSERT_TRUE(m_game.StartWithoutWindow("/BUILD")) << m_game.Error();
    EXPECT_EQ(0, m_game.WaitForExit(300000));
    const std::string first = m_game.Messages();
    EXPECT_EQ(std::string::npos, first.find("FAILED")) << first;
    EXPECT_EQ(std::string::npos, first.find("not found")) << first;
    EXPECT_TRUE(first.find("Files have been successfully built") != std::string::npos ||
                first.find("No files need to be built") != std::string::npos)
        << first;
    // Everything is current now.
    ASSERT_TRUE(m_game.StartWithoutWindow("/BUILD")) << m_game.Error();
    EXPECT_EQ(0, m_game.WaitForExit(300000));
    EXPECT_NE(std::string::npos, m_game.Messages().find("No files need to be built")) << m_game.Messages();
}
