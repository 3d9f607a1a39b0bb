// The generated campaign levels load through LoadLevel and unload cleanly: what the loaders
// made is checked against what the scene file holds.
#include "WorldTestSupport.h"

#include "Combat.h"
#include "GLTestWindow.h"
#include "ModelUtil.h"
#include "Simulation.h"
#include "Records.h"
#include "TickDriver.h"

#include <App.h>
#include <Common.h>
#include <Tabulon32.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <mmsystem.h>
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

// The pre-caching draws the level in the state of the game's frame (depth test, no blending, the
// scene's fog); the loading screen drawn after it gets its own state back.
TEST_F(Campaign, PreCachingGivesTheLoadingScreenItsDrawingStateBack)
{
    int foggy = 0;
    for (const char *level : kCampaignLevels) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glDisable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_FALSE);
        glDisable(GL_FOG);
        glDisable(GL_SCISSOR_TEST);
        SetLevel(level);
        ASSERT_EQ(LoadLevel(), 1) << Messages();
        FogSettings fog = {};
        g_pScene->GetFogSettings(&fog);
        foggy += fog.Type == FOG_OPENGL;
        GLint source = 0, destination = 0, function = 0;
        GLboolean mask = GL_TRUE;
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        glGetIntegerv(GL_DEPTH_FUNC, &function);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_TRUE(glIsEnabled(GL_BLEND)) << level;
        EXPECT_EQ(source, GL_ONE) << level;
        EXPECT_EQ(destination, GL_ONE) << level;
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << level;
        EXPECT_EQ(function, GL_ALWAYS) << level;
        EXPECT_EQ(mask, GL_FALSE) << level;
        EXPECT_FALSE(glIsEnabled(GL_FOG)) << level;
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << level;
        UnloadLevel();
    }
    EXPECT_GT(foggy, 0) << "no level draws OpenGL fog: the fog's return is not tried";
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

// A level may hold several creature and item groups, in any order among its other groups: every
// creature and item of each is loaded, in the order of the groups, and none is left behind.
TEST_F(Campaign, EveryGroupLoadsWhateverItsOrder)
{
    IScene *scene = nullptr;
    TestFactory()->CreateScene(&IID_IScene, &scene);
    IModel *root = nullptr;
    scene->GetRootModel(&root);
    root->SetName("groups <size=400>", FALSE);
    auto marker = [](IModel *group, const char *tag, const char *name, VERTEX3D at) {
        IModel *kind = AddModel(group, tag);
        IModel *m = AddModel(kind, name);
        IVERTEX3DProperty *centre = nullptr;
        m->GetCentre(&centre);
        set_vertex3d(centre, &at);
    };
    marker(AddModel(root, "<items>"), "<small_health>", "first item", VERTEX3D(0.1, 0, 0.1));
    IModel *creatures = AddModel(root, "<CREATURES>");
    marker(creatures, "<players>", "start", VERTEX3D(0, 0, 0));
    marker(creatures, "<bats>", "first bat", VERTEX3D(0.5, 0.2, 0.5));
    IModel *environment = AddModel(root, "<environment>");
    AddBox(environment, "floor", VERTEX3D(0, -0.75, 0), VECTOR3D(2, 0.5, 2));
    marker(AddModel(root, "<items>"), "<large_health>", "second item", VERTEX3D(-0.1, 0, -0.1));
    IModel *more = AddModel(root, "more <creatures>");
    marker(more, "<bats>", "second bat", VERTEX3D(-0.5, 0.2, -0.5));
    marker(more, "<skeletons>", "skeleton", VERTEX3D(-0.5, 0.2, 0.5));
    RegisterSceneAsset("Scenes\\groups\\groups.scene", scene);
    root->Release();
    scene->Release();
    strcpy(g_szLevelPath, "Scenes\\groups\\groups.scene");
    ASSERT_EQ(LoadLevel(), 1) << Messages();

    ASSERT_EQ(g_vCreatures.GetCount(), 4u);
    ASSERT_EQ(g_vWorkCreatures.GetCount(), 4u);
    EXPECT_EQ(g_vCreatures[0], g_pPlayer);
    const double bat1 = g_vCreatures[1]->m_dX, bat2 = g_vCreatures[2]->m_dX;
    EXPECT_EQ(g_vCreatures[1]->m_nKind, 0);
    EXPECT_GT(bat1, 0);
    EXPECT_EQ(g_vCreatures[2]->m_nKind, 0);
    EXPECT_LT(bat2, 0);
    EXPECT_EQ(g_vCreatures[3]->m_nKind, 12);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(g_vWorkCreatures[i]->m_nKind, g_vCreatures[i]->m_nKind);
    ASSERT_EQ(g_vItems.GetCount(), 2u);
    EXPECT_EQ(g_vItems[0]->m_nKind, 24);   // small health
    EXPECT_EQ(g_vItems[1]->m_nKind, 25);   // large health
    ClearAssets();
}

// A game thread that cannot be started: the level is refused with a message instead of leaving
// the loading screen up, and unloading it afterwards waits for nothing.
TEST_F(Campaign, AGameThreadThatCannotStartRefusesTheLevel)
{
    SetLevel(kCampaignLevels[0]);
    g_pfnCreateGameThread = [](LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD,
                               LPDWORD) -> HANDLE {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    };
    ClearMessages();
    const int loaded = LoadLevel();
    g_pfnCreateGameThread = CreateThread;
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(g_hGameThread, nullptr);
    EXPECT_NE(Messages().find("could not be started"), std::string::npos) << Messages();
    UnloadLevel();
    EXPECT_EQ(g_nFlowState, FLOW_LOGO);
    g_PlayerCarryOver = PLAYER_CARRY_OVER();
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
    // A level that fails to load between two others keeps what the player carries.
    UnloadLevel();
    SetLevel("No Such Level");
    ASSERT_EQ(LoadLevel(), 0);
    UnloadLevel();
    EXPECT_EQ(g_PlayerCarryOver.health, 55);
    SetLevel(kCampaignLevels[1]);
    ASSERT_EQ(LoadLevel(), 1) << Messages();
    EXPECT_EQ(g_pPlayer->m_nHealth, 55);
    EXPECT_EQ(g_pPlayer->m_nReserveAmmo[2], 33);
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

// Every record of the level as its class writes it.
std::vector<std::string> LevelRecords()
{
    std::vector<std::string> records;
    for (CCreature *c : g_vCreatures)
        records.push_back(SaveBytes(c));
    for (STRIKE_POOL *pool : g_vStrikePools)
        for (CStrike *s : *pool)
            records.push_back(SaveBytes(s));
    for (CItem *item : g_vItems)
        records.push_back(SaveBytes(item));
    return records;
}

} // namespace

// A save made in the middle of play - the player walking, turning and firing, monsters hunting
// him, strikes in flight - and loaded back into the running level after it moved on: every
// record is again what was saved, and every creature is awake (nothing it stood on is saved).
TEST_F(Campaign, ASaveInMotionLoadsBackIntoTheRunningLevel)
{
    srand(11);
    SetLevel(kCampaignLevels[0]);
    ASSERT_EQ(LoadLevel(), 1) << Messages();
    TakeOverFromGameThread();
    g_nFlowState = FLOW_PLAYING;
    CPlayer *p = g_pPlayer;
    int playerIndex = -1;
    for (uint32_t i = 0; i < g_vCreatures.GetCount(); ++i)
        if (g_vCreatures[i] == p)
            playerIndex = static_cast<int>(i);
    ASSERT_GE(playerIndex, 0);
    p->m_nOwnedWeapons |= 1 << WEAPON_PISTOL;
    p->m_nMagazine[WEAPON_PISTOL] = 10;
    p->m_nReserveAmmo[WEAPON_PISTOL] = 100;
    p->m_bSelectWeapon[WEAPON_PISTOL] = 1;
    int monsters = 0;
    for (CCreature *c : g_vCreatures)
        if (c->m_nFlags & GOF_MONSTER) {
            static_cast<CMonster *>(c)->m_nTarget = playerIndex;
            c->m_nAwake = 1;
            ++monsters;
        }
    ASSERT_GT(monsters, 0);
    // Strikes of two pools put into flight from the player, out in different directions.
    int launched = 0;
    for (int kind : {STRIKE_BULLET, STRIKE_ROCKET})
        for (uint32_t i = 0; i < 3 && i < g_vStrikePools[kind]->GetCount(); ++i) {
            CStrike *s = (*g_vStrikePools[kind])[i];
            s->m_pModel->SetActiveController(0);
            set_dword(s->m_pRenderState, 1);
            s->m_nDefaultController = 0;
            s->m_dX = p->m_dX;
            s->m_dY = p->m_dY + 0.5 * g_dUnit;
            s->m_dZ = p->m_dZ;
            s->m_vStart = VERTEX3D(s->m_dX, s->m_dY, s->m_dZ);
            s->m_vVelocity = VECTOR3D(0.02 * g_dUnit * (i + 1), 0, (kind == STRIKE_BULLET ? 1 : -1) * 0.03 * g_dUnit);
            s->m_nShooter = playerIndex;
            ++launched;
        }
    for (int t = 0; t < 40; ++t) {
        ScriptPlayerInput(t);
        p->m_bRequests[0] = t % 10 < 5;
        GameTick();
    }
    int flying = 0;
    for (STRIKE_POOL *pool : g_vStrikePools)
        for (CStrike *s : *pool) {
            int active = -1;
            s->m_pModel->GetActiveController(&active);
            flying += active >= 0 ? 1 : 0;
        }
    EXPECT_GT(flying, 0) << "no strike in flight when the game is saved";

    IStdStream *save = MemoryStream("");
    ASSERT_EQ(SaveWorldObjects(save), SAVE_WRITTEN);
    const std::vector<std::string> saved = LevelRecords();
    const VERTEX3D where(p->m_dX, p->m_dY, p->m_dZ);
    for (int t = 40; t < 140; ++t) {
        ScriptPlayerInput(t);
        GameTick();
    }
    ASSERT_NE(LevelRecords(), saved) << "nothing moved after the save";

    save->SetPosition(0);
    SAVED_OBJECTS *objects = ReadWorldObjects(save);
    save->Release();
    ASSERT_NE(objects, nullptr) << Messages();
    ApplyWorldObjects(objects);
    for (CCreature *c : g_vCreatures)
        EXPECT_GE(c->m_nAwake, 1) << "kind " << c->m_nKind;
    // The records match what was saved, but for the wake counter a load raised to 1 (and the
    // movement keys held, which belong to the input of the moment, not to the saved state).
    std::vector<std::string> expected = saved;
    std::vector<std::string> loaded = LevelRecords();
    const size_t awake = SAVE_RECORD_OBJECT + SAVE_RECORD_CREATURE - 20;
    for (uint32_t i = 0; i < g_vCreatures.GetCount(); ++i) {
        int32_t value = 0;
        memcpy(&value, &expected[i][awake], 4);
        if (value < 1) {
            value = 1;
            memcpy(&expected[i][awake], &value, 4);
        }
        for (std::string *record : {&expected[i], &loaded[i]})
            memset(&(*record)[SAVE_RECORD_OBJECT], 0, MOVE_COUNT);
    }
    ASSERT_EQ(loaded.size(), expected.size());
    for (size_t i = 0; i < loaded.size(); ++i)
        EXPECT_EQ(loaded[i], expected[i]) << "record " << i;
    EXPECT_EQ(p->m_dX, where.x);
    EXPECT_EQ(p->m_dZ, where.z);
    // Play goes on from the loaded state.
    for (int t = 0; t < 50; ++t)
        GameTick();
    EXPECT_TRUE(std::isfinite(p->m_dX) && std::isfinite(p->m_dY) && std::isfinite(p->m_dZ));
    g_PlayerCarryOver = PLAYER_CARRY_OVER();
}

namespace {

// Writes the level's records into a save file as the game writes its saves: through the file's
// compressing stream, which replaces the file only when everything was written.
SAVE_RESULT WriteRecordsFile(const std::string &path)
{
    IStdStream *stream = nullptr;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdFileCompressionStream, path.c_str(), 3,
                             reinterpret_cast<void **>(&stream))))
        return SAVE_FAILED;
    SAVE_RESULT result = SaveWorldObjects(stream);
    if (!EndCompression(stream, result == SAVE_WRITTEN) && result == SAVE_WRITTEN)
        result = SAVE_FAILED;
    stream->Release();
    return result;
}

// The records of a save file, checked against the level and applied; false when refused.
bool LoadRecordsFile(const std::string &path)
{
    IStdStream *stream = nullptr;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdFileDecompressionStream, path.c_str(), 0,
                             reinterpret_cast<void **>(&stream))))
        return false;
    SAVED_OBJECTS *objects = ReadWorldObjects(stream);
    stream->Release();
    ApplyWorldObjects(objects);
    return objects != nullptr;
}

std::string FileBytes(const std::string &path)
{
    std::string bytes;
    if (FILE *file = fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
            bytes.append(buffer, n);
        fclose(file);
    }
    return bytes;
}

} // namespace

// A quick save asked for in the frame in which the player dies: the frame saw him alive, but the
// tick that killed him ran before the records were taken. The save is refused and the quick save
// before it stays byte for byte as it was, and loads: the player lives again.
TEST_F(Campaign, AQuickSaveInTheFrameOfDeathKeepsThePreviousQuickSave)
{
    SetLevel(kCampaignLevels[0]);
    ASSERT_EQ(LoadLevel(), 1) << Messages();
    TakeOverFromGameThread();
    g_nFlowState = FLOW_PLAYING;
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string quickSave = std::string(folder) + "01-Crossing River.(Easy).quicksave.X";
    g_pPlayer->m_nHealth = 40;
    ASSERT_EQ(WriteRecordsFile(quickSave), SAVE_WRITTEN);
    const std::string before = FileBytes(quickSave);
    ASSERT_FALSE(before.empty());

    // The frame asks for a save with the player alive; then a tick kills him.
    ASSERT_GE(g_pPlayer->m_nHealth, 1);
    g_pPlayer->m_nArmour = 0;
    g_pPlayer->TakeDamage(500, -1);
    GameTick();
    ASSERT_LT(g_pPlayer->m_nHealth, 1);
    EXPECT_EQ(WriteRecordsFile(quickSave), SAVE_PLAYER_DEAD);
    EXPECT_TRUE(FileBytes(quickSave) == before) << "the previous quick save was replaced";
    EXPECT_TRUE(LoadRecordsFile(quickSave)) << Messages();
    EXPECT_EQ(g_pPlayer->m_nHealth, 40);
    DeleteFileA(quickSave.c_str());
}

// A save's object section is read up to its limit and no further: the level's records with bytes
// after them up to the limit load; one byte more is refused (a damaged save that inflates to
// gigabytes is not read into memory).
TEST_F(Campaign, ASavesObjectSectionIsReadUpToItsLimitAndNoFurther)
{
    SetLevel(kCampaignLevels[0]);
    ASSERT_EQ(LoadLevel(), 1) << Messages();
    TakeOverFromGameThread();
    IStdStream *records = MemoryStream("");
    ASSERT_EQ(SaveWorldObjects(records), SAVE_WRITTEN);
    const std::string section = StreamBytes(records);
    records->Release();
    ASSERT_LT(section.size(), static_cast<size_t>(SAVED_OBJECTS_LIMIT));
    for (const LONG size : {SAVED_OBJECTS_LIMIT, SAVED_OBJECTS_LIMIT + 1}) {
        std::string bytes = section;
        bytes.resize(static_cast<size_t>(size));
        IStdStream *save = MemoryStream(bytes);
        SAVED_OBJECTS *objects = ReadWorldObjects(save);
        save->Release();
        EXPECT_EQ(objects != nullptr, size == SAVED_OBJECTS_LIMIT) << size << " bytes";
        ApplyWorldObjects(objects);
    }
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
// stands still in a menu or while a box is open: the level's time and the player's countdowns stop with it. The test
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
    // Waits until the level's time has passed the time given (the game thread runs when the
    // machine lets it); the time then.
    auto waitForLevelTime = [&](double past) {
        double time = levelTime();
        for (DWORD start = GetTickCount(); time <= past && GetTickCount() - start < 30000; Sleep(1))
            time = levelTime();
        return time;
    };
    g_pPlayer->m_nInvisibility = 45000;
    g_nMenuStage = STAGE_PLAYING;
    for (int t = 0; t < 300 || levelTime() <= 0.1; ++t) {
        ScriptPlayerInput(t);
        {
            WorldLock lock;
            ASSERT_TRUE(std::isfinite(g_pPlayer->m_dX) && std::isfinite(g_pPlayer->m_dY) &&
                        std::isfinite(g_pPlayer->m_dZ));
        }
        Sleep(1);
        ASSERT_LT(t, 30000) << "the level's time does not run";
    }
    // Once the menu is up no tick starts, and one under way holds the world lock until it ends.
    g_nMenuStage = STAGE_ESC_MENU;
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
    // Back in play the time runs on from where it stood, and stands again while a box is open.
    const DWORD resumedAt = timeGetTime();
    g_nMenuStage = STAGE_PLAYING;
    const double resumed = waitForLevelTime(stopped);
    EXPECT_GT(resumed, stopped);
    // No catch-up for the time spent in the menu: at most the time since, and a tick.
    EXPECT_LE(resumed - stopped, (timeGetTime() - resumedAt) * 0.001 + 0.02);
    g_nOpenBoxes = 1;
    const double boxed = levelTime();
    Sleep(100);
    EXPECT_EQ(levelTime(), boxed);
    g_nOpenBoxes = 0;
    EXPECT_GT(waitForLevelTime(boxed), boxed);
    UnloadLevel();
    EXPECT_EQ(g_hGameThread, nullptr);
    g_PlayerCarryOver = PLAYER_CARRY_OVER();
}
