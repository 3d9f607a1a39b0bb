// The generated campaign levels load through LoadLevel and unload cleanly: what the loaders
// made is checked against what the scene file holds.
#include "WorldTestSupport.h"

#include "Combat.h"
#include "GLTestWindow.h"
#include "ModelUtil.h"
#include "Simulation.h"
#include "TickDriver.h"

#include <Common.h>
#include <Tabulon32.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <psapi.h>

namespace {

// What a level's scene file holds, counted from the file itself.
struct SceneCounts
{
    int players = 0;
    int monsters[MONSTER_KIND_COUNT] = {};
    int guards = 0;
    int items[ITEM_KIND_COUNT] = {};
    int secrets = 0;
    int liquids[4] = {};
    bool environment = false;
};

std::string Name(IKavroEngineObject *object, bool lower)
{
    char name[1024] = "";
    object->GetName(name, sizeof(name), FALSE);
    if (lower)
        for (char *c = name; *c; ++c)
            *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    return name;
}

void CountLiquids(IModel *model, SceneCounts &counts)
{
    int n = 0;
    model->GetChildCount(&n);
    for (int i = 0; i < n; ++i) {
        IRenderObject *child = nullptr;
        model->GetChild(i, &child);
        std::string name = Name(child, false);
        TYPECODE code = 0;
        child->GetTypeCode(&code);
        if (name.find('#') == std::string::npos) {
            if (code == TC_QUAD) {
                int kind = name.find("<water>") != std::string::npos   ? 1
                           : name.find("<acid>") != std::string::npos  ? 2
                           : name.find("<lava>") != std::string::npos  ? 3
                                                                       : 0;
                counts.liquids[kind]++;
            } else if (code == TC_MODEL && name.find("<trees>") == std::string::npos) {
                CountLiquids(QueryBorrowed<IModel>(child, IID_IModel), counts);
            }
        }
        child->Release();
    }
}

SceneCounts CountScene(const std::string &level)
{
    SceneCounts counts;
    IScene *scene = nullptr;
    TestFactory()->CreateScene(&IID_IScene, &scene);
    std::string path = std::string(GRIMVALE_BUILD_DIR) + "/Scenes/" + level + "/" + level + ".scene";
    EXPECT_EQ(LoadSceneFromFileA(scene, path.c_str(), nullptr), S_OK) << path;
    IModel *root = nullptr;
    scene->GetRootModel(&root);
    ForEachChildModel(root, [&counts](IModel *group) {
        std::string name = Name(group, true);
        if (name.find("<environment>") != std::string::npos) {
            counts.environment = true;
            CountLiquids(group, counts);
        } else if (name.find("<creatures>") != std::string::npos) {
            ForEachChildModel(group, [&counts](IModel *kind) {
                std::string tag = Name(kind, true);
                int markers = 0;
                ForEachChildModel(kind, [&](IModel *marker) {
                    ++markers;
                    if (Name(marker, false).find("/guard") != std::string::npos)
                        ++counts.guards;
                });
                if (tag == "<players>")
                    counts.players += markers > 0 ? 1 : 0;
                for (int k = 0; k < MONSTER_KIND_COUNT; ++k)
                    if (tag == g_MonsterTable[k].tag)
                        counts.monsters[k] += markers;
            });
        } else if (name == "<items>") {
            ForEachChildModel(group, [&counts](IModel *kind) {
                std::string tag = Name(kind, false);
                for (int row = 0; row < ITEM_KIND_COUNT; ++row)
                    if (tag == g_ItemTable[row].tag)
                        ForEachChildModel(kind, [&](IModel *marker) {
                            ++counts.items[row];
                            if (Name(marker, false).find("/secret") != std::string::npos)
                                ++counts.secrets;
                        });
            });
        }
    });
    root->Release();
    scene->Release();
    return counts;
}

uint32_t ReportedObjects()
{
    IStrings *report = nullptr;
    CreateStringCollection(&IID_IStrings, &CLSID_StringsA, reinterpret_cast<void **>(&report));
    TestFactory()->ReportUnreleasedObjects(report);
    UINT count = 0;
    report->GetCount(&count);
    report->Release();
    return count;
}

class Campaign : public WorldTest, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        ASSERT_TRUE(m_window.IsReady());
        ASSERT_EQ(TestFactory()->CreateScene(&IID_IScene, &g_pScene), S_OK);
        g_HostLog.useBuildFiles = true;
        g_VideoSettings.DynamicShadows = 1;
        g_nMenuStage = STAGE_LOADING;
    }
    void TearDown() override
    {
        UnloadLevel();
        g_pScene->Release();
        g_pScene = nullptr;
        WorldTest::TearDown();
    }
    static void SetLevel(const char *level)
    {
        FormatString(g_szLevelPath, sizeof(g_szLevelPath), "Scenes/%s/%s.scene", level, level);
    }
    GLTestWindow m_window;
};

} // namespace

TEST_P(Campaign, LevelLoadsAsItsSceneSays)
{
    const std::string level = GetParam();
    SceneCounts expected = CountScene(level);
    ClearMessages();
    SetLevel(level.c_str());
    ASSERT_EQ(LoadLevel(), 1) << Messages();
    EXPECT_EQ(Messages(), "");

    std::vector<std::string> captions = {
        "Loading Scene ...",
        "Loading Environment ...",
        "Loading Game Objects ...",
        "Loading Items ...",
        "Loading Strikes ...",
        "Processing Dynamic Shadows ...",
        "Optimizing Textures ...",
        "Optimizing Shaders ...",
        "Optimizing Sound Buffers ...",
        "Updating Liquids ...",
        "Initializing Sound Buffer Links ...",
        "Optimizing Models ...",
        "Initializing Sound Buffers ...",
        "Pre-Caching Models ...",
        "Pre-Caching Textures ...",
        "Clearing Unused Caches ...",
        "Entering Game ...",
    };
    EXPECT_EQ(g_HostLog.captions, captions);
    EXPECT_EQ(g_HostLog.progress.back(), 1.0);
    EXPECT_EQ(g_nSaveRequest, SAVE_AUTO);
    EXPECT_EQ(g_HostLog.gamePanelShown, 1);
    EXPECT_NE(g_hGameThread, nullptr);

    ASSERT_EQ(expected.players, 1);
    ASSERT_NE(g_pPlayer, nullptr);
    int monsters[MONSTER_KIND_COUNT] = {};
    for (CCreature *c : g_vCreatures)
        if (c->m_nFlags & GOF_MONSTER)
            monsters[c->m_nKind]++;
    for (int k = 0; k < MONSTER_KIND_COUNT; ++k)
        EXPECT_EQ(monsters[k], expected.monsters[k]) << g_MonsterTable[k].tag;
    EXPECT_EQ(g_vGuards.GetCount(), static_cast<uint32_t>(expected.guards));
    ASSERT_EQ(g_vWorkCreatures.GetCount(), g_vCreatures.GetCount());

    int items[ITEM_KIND_COUNT] = {}, secrets = 0;
    for (CItem *item : g_vItems) {
        items[item->m_nKind - ITEM_KIND_FIRST]++;
        secrets += item->m_bSecret;
        EXPECT_GE(item->m_dY, -1);
        EXPECT_LE(item->m_dY, 1 + g_dUnit);
    }
    for (int row = 0; row < ITEM_KIND_COUNT; ++row)
        EXPECT_EQ(items[row], expected.items[row]) << g_ItemTable[row].tag;
    EXPECT_EQ(secrets, expected.secrets);

    EXPECT_EQ(g_bMapEndFound, 1);
    EXPECT_GT(g_MapEnd.radius, g_MapEnd.innerRadius);
    EXPECT_EQ(g_vWaterRects.GetCount(), static_cast<uint32_t>(expected.liquids[LIQUID_WATER]));
    EXPECT_EQ(g_vAcidRects.GetCount(), static_cast<uint32_t>(expected.liquids[LIQUID_ACID]));
    EXPECT_EQ(g_vLavaRects.GetCount(), static_cast<uint32_t>(expected.liquids[LIQUID_LAVA]));

    // The main ground grid covers the world; just under it is solid, just over it is not
    // (unless something stands there).
    EXPECT_GT(g_RegularGrid.Columns(), 0u);
    for (double x : {-0.9, -0.3, 0.0, 0.4, 0.85})
        for (double z : {-0.8, 0.1, 0.7}) {
            double ground = GetGroundHeight(VERTEX3D(x, 0, z));
            EXPECT_GT(ground, -1);
            EXPECT_LT(ground, 1);
            EXPECT_NE(IsPointInsideSolid(VERTEX3D(x, ground - 0.001, z)), nullptr);
        }
    uint32_t entries = 0;
    for (int list = 0; list < CELL_LIST_COUNT; ++list) {
        entries += g_LevelCell.Count(list);
        for (const ENVIRONMENT_CELL &cell : g_EnvironmentCells)
            entries += cell.Count(list);
    }
    EXPECT_GT(entries, 0u);

    const uint32_t poolSizes[STRIKE_KIND_COUNT] = {16, 16, 16, 32, 32, 128, 16, 64, 8};
    for (int k = 0; k < STRIKE_KIND_COUNT; ++k)
        EXPECT_EQ(g_vStrikePools[k]->GetCount(), poolSizes[k]);

    UnloadLevel();
    EXPECT_EQ(g_hGameThread, nullptr);
    EXPECT_EQ(g_pPlayer, nullptr);
    EXPECT_EQ(g_vCreatures.GetCount(), 0u);
    EXPECT_EQ(g_vItems.GetCount(), 0u);
    EXPECT_EQ(g_vStrikePools[STRIKE_BULLET]->GetCount(), 0u);
    EXPECT_EQ(g_nFlowState, FLOW_LOGO);
    EXPECT_EQ(g_PlayerCarryOver.health, 100);
    IModel *root = nullptr;
    g_pScene->GetRootModel(&root);
    int children = -1;
    root->GetChildCount(&children);
    EXPECT_EQ(children, 0);
    root->Release();
}

INSTANTIATE_TEST_SUITE_P(Levels, Campaign, ::testing::ValuesIn(kCampaignLevels));

TEST_F(Campaign, LoadingAgainAndAgainLeavesNoEngineObjects)
{
    uint32_t before = ReportedObjects();
    for (int round = 0; round < 3; ++round) {
        SetLevel(kCampaignLevels[round % 2]);
        ASSERT_EQ(LoadLevel(), 1) << Messages();
        UnloadLevel();
        EXPECT_EQ(ReportedObjects(), before) << "round " << round;
    }
}

TEST_F(Campaign, DamagedLevelsEndInTheirMessages)
{
    // A scene without the size tag, one with a size that is no positive number, one whose
    // groups are missing, and a path to no scene.
    struct Case
    {
        const char *rootName;
        bool groups;
        const char *message;
    };
    const Case cases[] = {
        {"broken", true, "ERROR: Scene size not specified."},
        {"broken <size=-5>", true, "ERROR: Scene size not specified."},
        {"broken <size=abc>", true, "ERROR: Scene size not specified."},
        {"empty <SIZE=400>", false, "Player start position not found"},
    };
    g_HostLog.useBuildFiles = false;
    for (const Case &c : cases) {
        IScene *scene = nullptr;
        TestFactory()->CreateScene(&IID_IScene, &scene);
        IModel *root = nullptr;
        scene->GetRootModel(&root);
        root->SetName(c.rootName, FALSE);
        if (c.groups) {
            AddModel(root, "<environment>");
            AddModel(root, "<creatures>");
        }
        RegisterSceneAsset("Scenes\\broken\\broken.scene", scene);
        root->Release();
        scene->Release();
        ClearMessages();
        strcpy(g_szLevelPath, "Saves\\broken.(Easy).save.X");
        EXPECT_EQ(LoadLevel(), 0) << c.rootName;
        EXPECT_NE(Messages().find(c.message), std::string::npos) << c.rootName << ": " << Messages();
        EXPECT_EQ(g_nFlowState, FLOW_LOADING);
        EXPECT_EQ(g_hGameThread, nullptr);
        UnloadLevel();  // never waits on a thread that was not started
        EXPECT_EQ(g_nFlowState, FLOW_LOGO);
    }
    EXPECT_EQ(g_dSceneSize, 400);
    EXPECT_DOUBLE_EQ(g_dMotionScale, 2);
    EXPECT_DOUBLE_EQ(g_dUnit, 0.005);

    ClearMessages();
    strcpy(g_szLevelPath, "Scenes/nowhere/nowhere.scene");
    EXPECT_EQ(LoadLevel(), 0);
    EXPECT_NE(Messages().find("file Scenes\\nowhere\\nowhere.scene not found"), std::string::npos);
    ClearAssets();
}

TEST_F(Campaign, ThePlayerCarriesItsStateIntoTheNextLevelUnlessItDied)
{
    SetLevel(kCampaignLevels[0]);
    ASSERT_EQ(LoadLevel(), 1) << Messages();
    g_pPlayer->m_nHealth = 55;
    g_pPlayer->m_nArmour = 20;
    g_pPlayer->m_nOwnedWeapons = 0x7;
    g_pPlayer->m_nCurrentWeapon = 2;
    g_pPlayer->m_nReserveAmmo[2] = 33;
    g_pPlayer->m_nMagazine[1] = 12;
    UnloadLevel();
    SetLevel(kCampaignLevels[1]);
    ASSERT_EQ(LoadLevel(), 1) << Messages();
    EXPECT_EQ(g_pPlayer->m_nHealth, 55);
    EXPECT_EQ(g_pPlayer->m_nArmour, 20);
    EXPECT_EQ(g_pPlayer->m_nOwnedWeapons, 0x7);
    EXPECT_EQ(g_pPlayer->m_nCurrentWeapon, 2);
    EXPECT_EQ(g_pPlayer->m_nReserveAmmo[2], 33);
    EXPECT_EQ(g_pPlayer->m_nMagazine[1], 12);
    g_pPlayer->m_nHealth = -5;  // died
    UnloadLevel();
    EXPECT_EQ(g_PlayerCarryOver.health, 0);
    ASSERT_EQ(LoadLevel(), 1) << Messages();
    EXPECT_EQ(g_pPlayer->m_nHealth, 100);
    EXPECT_EQ(g_pPlayer->m_nOwnedWeapons, 1);
    EXPECT_EQ(g_pPlayer->m_nCurrentWeapon, 0);
    g_PlayerCarryOver = PLAYER_CARRY_OVER();
}

namespace {

size_t PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters),
                         sizeof(counters));
    return counters.PrivateUsage;
}

bool InsideWorld(const CGameObject *o)
{
    for (double v : {o->m_dX, o->m_dY, o->m_dZ})
        if (!std::isfinite(v) || v < -1 || v > 1)
            return false;
    return true;
}

} // namespace

// Ten minutes of game time on a campaign level with scripted input: the player armed and firing,
// the monsters hunting him (every other one set on him at the start, the rest by sight). Run twice from one seed by the test thread alone, with a pass of the
// line-of-sight search after each tick, then once more with the line-of-sight thread running
// beside the ticks (as in the game, so not repeatable): nothing leaves the world or stops being a
// number, the ticks allocate nothing and leave no engine objects behind, the monsters hunt, the
// strikes fly, and the two single-threaded runs end alike.
TEST_F(Campaign, TenMinutesOfFightingStayInTheWorldAndRepeat)
{
    const int ticks = 10 * 60 * 100;
    const uint32_t objectsBefore = ReportedObjects();
    std::vector<double> ends[2];
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        const bool sightThread = run == 2;
        srand(7);
        SetLevel(kCampaignLevels[0]);
        ASSERT_EQ(LoadLevel(), 1) << Messages();
        TakeOverFromGameThread();
        ArmPlayer();
        g_nFlowState = FLOW_PLAYING;
        ResetSightView();
        HANDLE sight = nullptr;
        if (sightThread) {
            sight = CreateThread(nullptr, 0, LineOfSightThread, nullptr, 0, nullptr);
            ASSERT_NE(sight, nullptr);
        }
        const int playerIndex = CreatureIndexOf(g_pPlayer);
        // Every other monster is set on the player; the rest find him by sight or are alerted.
        int monsters = 0;
        for (CCreature *c : g_vCreatures)
            if ((c->m_nFlags & GOF_MONSTER) && monsters++ % 2 == 0) {
                static_cast<CMonster *>(c)->m_nTarget = playerIndex;
                c->m_nAwake = 2;
            }
        size_t memory = 0;
        int mostHunting = 0, mostStrikesFlying = 0, monsterStrikes = 0;
        for (int t = 0; t < ticks; ++t) {
            if (t == 1000)
                memory = PrivateBytes();
            ScriptPlayerInput(t, true);
            GameTick();
            if (!sightThread)
                LineOfSightPass(true);
            int hunting = 0, flying = 0;
            for (CCreature *c : g_vCreatures)
                hunting += (c->m_nFlags & GOF_MONSTER) && static_cast<CMonster *>(c)->m_nTarget == playerIndex;
            for (STRIKE_POOL *pool : g_vStrikePools)
                for (CStrike *s : *pool)
                    if (ActiveController(s) >= 0) {
                        ++flying;
                        monsterStrikes += s->m_nShooter != playerIndex;
                    }
            mostHunting = hunting > mostHunting ? hunting : mostHunting;
            mostStrikesFlying = flying > mostStrikesFlying ? flying : mostStrikesFlying;
            if (t % 1000 == 999) {
                for (CCreature *c : g_vCreatures)
                    ASSERT_TRUE(InsideWorld(c)) << "tick " << t << " kind " << c->m_nKind;
                for (STRIKE_POOL *pool : g_vStrikePools)
                    for (CStrike *s : *pool)
                        ASSERT_TRUE(InsideWorld(s)) << "tick " << t;
            }
        }
        if (sight) {
            InterlockedExchange(&g_bStopThreads, 1);
            EXPECT_EQ(WaitForSingleObject(sight, 5000), WAIT_OBJECT_0);
            CloseHandle(sight);
            InterlockedExchange(&g_bStopThreads, 0);
        }
        EXPECT_LT(PrivateBytes(), memory + (1 << 20));
        EXPECT_GT(mostHunting, monsters / 2);     // more than were set on him
        EXPECT_GE(mostStrikesFlying, 2);
        EXPECT_GT(g_pPlayer->m_nShotsHit + g_pPlayer->m_nShotsMissed, 100);
        int killed = 0;
        for (CCreature *c : g_vCreatures)
            killed += (c->m_nFlags & GOF_MONSTER) && c->m_nHealth < 1;
        EXPECT_GT(killed, 0);
        printf("[ run %d ] most hunting %d, most strikes flying %d, monster strike ticks %d, shots %d, killed %d\n",
               run, mostHunting, mostStrikesFlying, monsterStrikes,
               g_pPlayer->m_nShotsHit + g_pPlayer->m_nShotsMissed, killed);
        if (!sightThread) {
            for (CCreature *c : g_vCreatures)
                ends[run].insert(ends[run].end(), {c->m_dX, c->m_dY, c->m_dZ, double(c->m_nHealth)});
            for (CItem *item : g_vItems)
                ends[run].push_back(item->m_bPicked);
            ends[run].push_back(g_pPlayer->m_nArmour);
            ends[run].push_back(g_pPlayer->m_nShotsHit);
        }
        UnloadLevel();
        EXPECT_EQ(ReportedObjects(), objectsBefore);
    }
    EXPECT_EQ(ends[0], ends[1]);
    g_PlayerCarryOver = PLAYER_CARRY_OVER();
}

// The game thread ticks while the game panel is up, with its line-of-sight thread beside it, and
// stands still in a menu: the level's time and the player's countdowns stop with it. The test
// thread meanwhile writes input and reads what it shows, as the window thread does.
TEST_F(Campaign, GameThreadTicksOnlyWhilePlaying)
{
    SetLevel(kCampaignLevels[1]);
    ASSERT_EQ(LoadLevel(), 1) << Messages();
    auto levelTime = [] {
        WorldLock lock;
        double time = 0;
        g_pTimeController->GetTime(&time);
        return time;
    };
    g_pPlayer->m_nInvisibility = 45000;
    g_nMenuStage = STAGE_PLAYING;
    for (int t = 0; t < 300; ++t) {
        ScriptPlayerInput(t);
        {
            WorldLock lock;
            ASSERT_TRUE(std::isfinite(g_pPlayer->m_dX) && std::isfinite(g_pPlayer->m_dY) &&
                        std::isfinite(g_pPlayer->m_dZ));
        }
        Sleep(1);
    }
    g_nMenuStage = STAGE_ESC_MENU;
    Sleep(50);  // the tick under way ends
    EXPECT_EQ(g_nFlowState, FLOW_PLAYING);
    const double stopped = levelTime();
    int invisibility = 0;
    {
        WorldLock lock;
        invisibility = g_pPlayer->m_nInvisibility;
    }
    EXPECT_GT(stopped, 0.1);
    EXPECT_LT(invisibility, 45000);
    Sleep(100);
    EXPECT_EQ(levelTime(), stopped);
    EXPECT_EQ(g_pPlayer->m_nInvisibility, invisibility);
    UnloadLevel();
    EXPECT_EQ(g_hGameThread, nullptr);
    g_PlayerCarryOver = PLAYER_CARRY_OVER();
}
