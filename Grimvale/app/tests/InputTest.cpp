// Key names, bindings and the capture of a new binding.
#include <App.h>

#include "FakeWorld.h"

#include <gtest/gtest.h>

TEST(KeyNames, NamesAndCodes)
{
    const struct
    {
        const char *name;
        uint8_t code;
    } cases[] = {
        {"Left Mouse Button", 0}, {"Mouse Wheel Down", 4}, {"Mouse XButton2", 6}, {"W", 'W'}, {"0", '0'},
        {"Num7", 103}, {"F12", 123}, {"Esc", 27}, {"Left Back Slash", 226}, {"Key_12", 12}, {"Key_7", 7},
        {"Unassigned", 255}, {"Asterisk", 255}, {"w", 255}, {"", 255},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.code, GetInputCode(c.name)) << c.name;
    EXPECT_STREQ("Right Mouse Button", GetInputName(2));
    EXPECT_STREQ("Key_7", GetInputName(7));
    EXPECT_STREQ("Unassigned", GetInputName(255));
    EXPECT_STREQ("Key_254", GetInputName(254));
    // Every name reads back as its own code.
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(code, GetInputCode(GetInputName(static_cast<uint8_t>(code)))) << code;
}

TEST(Bindings, ACodeBoundTwiceSetsBothFlags)
{
    ResetFakeWorld();
    g_FakeWorld.hasPlayer = true;
    SetDefaultControls(g_ControlsSettings);
    g_ControlsSettings.Keys[GA_JUMP] = VK_F4;   // also QuickSave's
    SetActionState(VK_F4, 1);
    EXPECT_EQ(1, g_FakeWorld.flags[GA_JUMP]);
    EXPECT_EQ(1, g_FakeWorld.flags[GA_QUICK_SAVE]);
    SetActionState(VK_F4, 0);
    EXPECT_EQ(0, g_FakeWorld.flags[GA_JUMP]);
    EXPECT_EQ(0, g_FakeWorld.flags[GA_QUICK_SAVE]);
    SetActionState(200, 1);   // bound to nothing
    for (uint8_t flag : g_FakeWorld.flags)
        EXPECT_EQ(0, flag);
}

TEST(Bindings, CaptureMovesTheCodeAndRefusesTheWheelForHeldActions)
{
    SetDefaultControls(g_WorkControlsSettings);
    g_pCaptureTarget = nullptr;
    EXPECT_EQ(0, CaptureBinding('X'));   // nothing waits

    g_pCaptureTarget = &g_WorkControlsSettings.Keys[GA_JUMP];
    EXPECT_EQ(0, CaptureBinding(VK_ESCAPE));            // Esc is never captured
    EXPECT_EQ(1, CaptureBinding(3));                    // wheel refused for Jump, still waiting
    EXPECT_EQ(&g_WorkControlsSettings.Keys[GA_JUMP], g_pCaptureTarget);
    EXPECT_EQ(1, CaptureBinding(VK_F4));
    EXPECT_EQ(nullptr, g_pCaptureTarget);
    EXPECT_EQ(VK_F4, g_WorkControlsSettings.Keys[GA_JUMP]);
    EXPECT_EQ(INPUT_UNBOUND, g_WorkControlsSettings.Keys[GA_QUICK_SAVE]);

    g_pCaptureTarget = &g_WorkControlsSettings.Keys[GA_ATTACK];
    EXPECT_EQ(1, CaptureBinding(4));
    EXPECT_EQ(0, g_WorkControlsSettings.Keys[GA_ATTACK]);   // still the left button
    g_pCaptureTarget = &g_WorkControlsSettings.Keys[GA_SHOTGUN];
    EXPECT_EQ(1, CaptureBinding(4));                        // weapon selection takes the wheel
    EXPECT_EQ(4, g_WorkControlsSettings.Keys[GA_SHOTGUN]);
    EXPECT_EQ(INPUT_UNBOUND, g_WorkControlsSettings.Keys[GA_NEXT_WEAPON]);
    g_pCaptureTarget = nullptr;
}

TEST(HeadsUpDisplay, NumberTextsKeepEveryDigit)
{
    PrepareHeadsUpDisplay();
    const struct
    {
        int n;
        const char *text;
    } cases[] = {{-150, "-150"}, {-400, "-400"}, {1000, "400"}, {-1000, "-400"}, {0, "0"}, {99, "99"}};
    for (const auto &c : cases)
        EXPECT_STREQ(c.text, GetNumberText(c.n)) << c.n;
    EXPECT_EQ(200, g_nMaxAmmo[1]);
    EXPECT_EQ(10, g_nMaxAmmo[7]);
    EXPECT_EQ(0, g_nSniperZoom);
}
