// Creature, strike and item loading and the brightness tags, on small models and levels built
// through the engine.
#include "WorldTestSupport.h"

#include "ModelUtil.h"

#include <cstring>
#include <string>
#include <vector>

#include <psapi.h>

namespace {

// A creature model: an environment box and a strike cylinder under "collisions", controllers.
IModel *CreatureAsset(const char *name, int controllers, bool splashing)
{
    // The box is 1 x 2 x 1 about the origin; the two strike cylinders share one name and sit at y
    // = 0.5 and y = -0.5, inside the box's height.
    IModel *model = CreateModel(name);
    AddControllers(model, controllers, 1.0);
    IModel *collisions = AddModel(model, "collisions");
    AddBox(collisions, "environment box", VERTEX3D(0, 0, 0), VECTOR3D(1, 2, 1));
    AddCylinder(collisions, "strike cylinder", VERTEX3D(0, 0.5, 0), 0.5, 1);
    AddCylinder(collisions, "strike cylinder", VERTEX3D(0, -0.5, 0), 0.5, 1);
    // Only splashing creatures get a "Splashing" child; its one controller of 0.75 is what
    // CreaturesFromTheirGroups reads back as the splash set's duration, and the ghost, built
    // without it, gets no set.
    if (splashing) {
        IModel *splash = AddModel(model, "Splashing");
        AddControllers(splash, 1, 0.75);
        AddSphere(splash, "drop", VERTEX3D(0, 0, 0), 0.1);
    }
    return model;
}

// A child model standing for a placed object, with its centre set; the tests give some names a
// "/secret" or "/guard" suffix.
IModel *Marker(IModel *group, const char *name, VERTEX3D at)
{
    IModel *marker = AddModel(group, name);
    SetCentre(marker, at);
    return marker;
}

// The count of direct children, or 0 if GetChildCount leaves it unwritten.
int ChildCount(IModel *model)
{
    int count = 0;
    model->GetChildCount(&count);
    return count;
}

// Each test gets a fresh scene in the global g_pScene and its root in m_root, with the environment
// arrays cleared before and after, so nothing carries over between tests.
class Loading : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        ASSERT_EQ(TestFactory()->CreateScene(&IID_IScene, &g_pScene), S_OK);
        g_pScene->GetRootModel(&m_root);
        ClearEnvironmentArrays();
    }
    void TearDown() override
    {
        // The level is unloaded while the scene and its root are still held; the registered assets
        // are then dropped, so each test registers what it loads.
        UnloadLevel();
        ClearEnvironmentArrays();
        ClearAssets();
        m_root->Release();
        g_pScene->Release();
        g_pScene = nullptr;
        WorldTest::TearDown();
    }
    void RegisterPlayer()
    {
        // The "weapons" group's "Pistol" part, scaled 0.5 with a barrel at z = 0.1, is what
        // WeaponItemsTakeThePlayersWeaponPart expects on the pistol item.
        IModel *player = CreatureAsset("This Player", 3, true);
        IModel *pistol = AddModel(AddModel(player, "weapons"), "Pistol");
        SetScales(pistol, VECTOR3D(0.5, 0.5, 0.5));
        AddBox(pistol, "barrel", VERTEX3D(0, 0, 0.1), VECTOR3D(0.1, 0.1, 0.4));
        RegisterAsset("Models/PLAYER This Player/This Player.model", player);
        player->Release();
        // The player's sounds come from a separate resource model holding PLAYER_SOUND_COUNT empty
        // sound buffers, registered under its own path.
        IModel *resource = CreateModel("Player");
        for (int i = 0; i < PLAYER_SOUND_COUNT; ++i)
            AddSoundBuffer(resource, nullptr);
        RegisterAsset("Models/RESOURCE Player/Player.model", resource);
        resource->Release();
    }
    IModel *m_root = nullptr;
};

} // namespace

TEST_F(Loading, CreaturesFromTheirGroups)
{
    RegisterPlayer();
    IModel *bat = CreatureAsset("Bat", 5, true);
    RegisterAsset("Models/MONSTER Bat/Bat.model", bat);
    bat->Release();
    IModel *ghost = CreatureAsset("Ghost", 5, false);
    RegisterAsset("Models/MONSTER Ghost/Ghost.model", ghost);
    ghost->Release();

    // Creature group names match here whatever their case: "<Players>", "<BATS>" and "<bats>" all
    // load, while "<dragons>" has no registered model and adds nothing, not even a message, as the
    // empty Messages() at the end shows.
    IModel *creatures = AddModel(m_root, "<Creatures>");
    IModel *players = AddModel(creatures, "<Players>");
    Marker(players, "start", VERTEX3D(0.1, 0.2, 0.3));
    IModel *bats = AddModel(creatures, "<BATS>");
    Marker(bats, "bat 1", VERTEX3D(0.5, 0.5, 0.5));
    Marker(bats, "cave bat/guard", VERTEX3D(-0.5, 0.5, 0.5));
    IModel *moreBats = AddModel(creatures, "<bats>");
    Marker(moreBats, "bat 3", VERTEX3D(0.5, 0.5, -0.5));
    Marker(AddModel(creatures, "<ghosts>"), "ghost", VERTEX3D(0, 0.5, 0));
    Marker(AddModel(creatures, "<dragons>"), "nothing", VERTEX3D(0, 0, 0));
    SetSceneSize(400);
    LoadGameObjects(creatures);

    ASSERT_NE(g_pPlayer, nullptr);
    // Five creatures in marker order: the player, bat 1, the cave bat, bat 3 and the ghost; each
    // has a working copy in g_vWorkCreatures whose position and flags match, as the loop below
    // checks.
    ASSERT_EQ(g_vCreatures.GetCount(), 5u);
    ASSERT_EQ(g_vWorkCreatures.GetCount(), 5u);
    EXPECT_EQ(g_vCreatures[0], g_pPlayer);
    EXPECT_EQ(g_pPlayer->m_dX, 0.1);
    // The player's model is the one model detached from the tree, and the players group keeps only
    // the splash copies, as ChildCount(players) checks below.
    ASSERT_EQ(g_vDetachedModels.GetCount(), 1u);
    EXPECT_EQ(g_vDetachedModels[0], g_pPlayer->m_pModel);
    for (IKavroEngineSoundBuffer *sound : g_pPlayer->m_pSounds)
        EXPECT_NE(sound, nullptr);
    int sounds = 0;
    GetSoundBufferCount(g_pPlayer->m_pModel, &sounds);
    EXPECT_EQ(sounds, PLAYER_SOUND_COUNT);

    const CMonster *first = static_cast<CMonster *>(g_vCreatures[1]);
    EXPECT_EQ(first->m_nKind, 0);
    EXPECT_EQ(first->m_nHealth, 20);
    EXPECT_EQ(first->m_nDamage, 3);
    EXPECT_DOUBLE_EQ(first->m_dSpeed, 5.0 * 0.005 / 1000 * 10);
    EXPECT_EQ(first->m_nAnimSlots[ANIM_GIBBED], 4);
    EXPECT_EQ(first->m_pStrikePool, nullptr);
    EXPECT_EQ(g_vCreatures[3]->m_nKind, 0);     // the second bat group loads too
    const CMonster *spook = static_cast<CMonster *>(g_vCreatures[4]);
    EXPECT_EQ(spook->m_nKind, 6);
    EXPECT_EQ(spook->m_nHealth, 1);
    EXPECT_EQ(spook->m_nMaxHealth, -1);
    EXPECT_EQ(spook->m_pStrikePool, g_vStrikePools[STRIKE_SKULL]);
    ASSERT_EQ(g_vGuards.GetCount(), 1u);
    // The "/guard" suffix of "cave bat/guard" puts the third creature, index 2, into g_vGuards.
    EXPECT_EQ(g_vGuards[0], g_vCreatures[2]);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(g_vWorkCreatures[i]->m_dX, g_vCreatures[i]->m_dX);
        EXPECT_EQ(g_vWorkCreatures[i]->m_dZ, g_vCreatures[i]->m_dZ);
        EXPECT_EQ(g_vWorkCreatures[i]->m_nFlags, g_vCreatures[i]->m_nFlags);
    }

    // One splash set for the player, one shared by every bat; the ghost model has no splash.
    ASSERT_EQ(g_vSplashSets.GetCount(), 2u);
    // Splash sets are made per creature model: the player's first, then one for bats that both bat
    // groups share.
    EXPECT_EQ(g_pPlayer->m_pSplashSet, g_vSplashSets[0]);
    EXPECT_EQ(g_vCreatures[1]->m_pSplashSet, g_vSplashSets[1]);
    EXPECT_EQ(g_vCreatures[3]->m_pSplashSet, g_vSplashSets[1]);
    EXPECT_EQ(spook->m_pSplashSet, nullptr);
    // The copies of a set go under the first group that uses it: the players group is left with
    // SPLASH_COPIES children, the first bats group with its two markers plus the copies.
    EXPECT_EQ(ChildCount(players), SPLASH_COPIES);
    EXPECT_EQ(ChildCount(bats), 2 + SPLASH_COPIES);
    const SPLASH_SET &set = *g_vSplashSets[1];
    EXPECT_DOUBLE_EQ(set.duration, 0.75);
    IVECTOR3DProperty *scales = nullptr;
    set.models[0]->GetScales(&scales);
    EXPECT_DOUBLE_EQ(get_x(scales), 0.005 * 0.25);
    // A copy starts idle, with no active controller.
    int active = 0;
    set.models[3]->GetActiveController(&active);
    EXPECT_EQ(active, -1);
    IDOUBLEProperty *angle = nullptr;
    set.models[1]->GetAngles(0, &angle);
    EXPECT_DOUBLE_EQ(get_double(angle), 276);
    // No message at all, so the unknown "<dragons>" group is passed over silently.
    EXPECT_EQ(Messages(), "");
}

TEST_F(Loading, MissingPlayerAndMissingModelsAreReported)
{
    IModel *creatures = AddModel(m_root, "<creatures>");
    Marker(AddModel(creatures, "<skeletons>"), "skeleton", VERTEX3D(0, 0, 0));
    // The model path comes from the group name: "<skeletons>" becomes "Models/MONSTER
    // Skeleton/Skeleton.model", capitalised and without the plural s; with no player and no such
    // file, both are reported and nothing loads.
    LoadGameObjects(creatures);
    std::string text = Messages();
    EXPECT_NE(text.find("Player start position not found"), std::string::npos);
    EXPECT_NE(text.find("file Models/MONSTER Skeleton/Skeleton.model not found"), std::string::npos);
    EXPECT_EQ(g_vCreatures.GetCount(), 0u);
    EXPECT_EQ(g_pPlayer, nullptr);
}

// A start marker whose model file is missing: the file is what is wrong, and the asset streams
// say it; the start position was found.
TEST_F(Loading, AStartWithoutThePlayersModelFileIsNoMissingStart)
{
    // No asset is registered, so the start marker is found but its model file is not.
    IModel *creatures = AddModel(m_root, "<creatures>");
    Marker(AddModel(creatures, "<players>"), "start", VERTEX3D(0, 0, 0));
    LoadGameObjects(creatures);
    const std::string text = Messages();
    EXPECT_NE(text.find("file Models/PLAYER This Player/This Player.model not found"), std::string::npos) << text;
    EXPECT_EQ(text.find("Player start position not found"), std::string::npos) << text;
    EXPECT_EQ(g_pPlayer, nullptr);
}

TEST_F(Loading, StrikePoolsFromTheStrikeTable)
{
    // Strike models are scaled against this scene size: an arrow model scaled 0.1 comes out as 0.1
    // * 2000 / 400 = 0.5.
    SetSceneSize(400);
    IModel *arrow = CreateModel("arrow");
    SetScales(arrow, VECTOR3D(0.1, 0.1, 0.1));
    // One model stands in for arrows and rockets; the bullet's path is left unregistered, so its
    // pool stays empty without failing the others.
    RegisterAsset(g_StrikeTable[STRIKE_ARROW].modelPath, arrow);
    RegisterAsset(g_StrikeTable[STRIKE_ROCKET].modelPath, arrow);
    arrow->Release();
    LoadStrikes();
    // Each kind that loads gets a pool of 16 strikes; with two kinds loaded, the "<strikes>" model
    // holds 32 children.
    EXPECT_EQ(g_vStrikePools[STRIKE_ARROW]->GetCount(), 16u);
    EXPECT_EQ(g_vStrikePools[STRIKE_ROCKET]->GetCount(), 16u);
    EXPECT_EQ(g_vStrikePools[STRIKE_BULLET]->GetCount(), 0u);   // its model is missing
    const CStrike *rocket = (*g_vStrikePools[STRIKE_ROCKET])[0];
    EXPECT_EQ(rocket->m_nKind, 21);
    EXPECT_EQ(rocket->m_nDamage, 100);
    EXPECT_DOUBLE_EQ(rocket->m_dSpeed, 0.2);
    EXPECT_DOUBLE_EQ(rocket->m_dBlastRadius, 3 * 0.005);
    IVECTOR3DProperty *scales = nullptr;
    rocket->m_pModel->GetScales(&scales);
    EXPECT_DOUBLE_EQ(get_x(scales), 0.1 * 2000 / 400);
    // All of them under one "<strikes>" model of the root.
    IRenderObject *child = nullptr;
    // The strikes are the root's first child, as the scene was empty before LoadStrikes.
    ASSERT_EQ(m_root->GetChild(0, &child), S_OK);
    char name[64] = "";
    child->GetName(name, sizeof(name), FALSE);
    EXPECT_STREQ(name, "<strikes>");
    EXPECT_EQ(ChildCount(QueryBorrowed<IModel>(child, IID_IModel)), 32);
    child->Release();
}

namespace {

// A 4 x 4 texture of one colour.
IKavroEngineTexture *AddPixels(IModel *model, TYPECODE type, std::vector<uint8_t> pixel)
{
    // Sixteen copies of one pixel, 4 x 4, so the byte size of the pixel alone picks the format: 3
    // bytes for RGB24, 4 for RGBA32.
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16; ++i)
        pixels.insert(pixels.end(), pixel.begin(), pixel.end());
    IKavroEngineTexture *texture = nullptr;
    // The reference AddTexture hands back is released at once; the tests use the returned pointer
    // while the model it was added to is alive.
    EXPECT_EQ(model->AddTexture(type, 4, 4, pixels.data(), TEXTURESOURCE_RAW, &texture), S_OK);
    if (texture)
        texture->Release();
    return texture;
}

// The colour of the texture's last pixel.
std::vector<uint8_t> Pixels(IKavroEngineTexture *texture)
{
    // Takes the whole pixel data and keeps its last sixteenth: 48 bytes of RGB24 give a last pixel
    // of 3 bytes, 64 bytes of RGBA32 one of 4; all pixels share one colour, so any one would do.
    UINT size = 0;
    texture->GetPixelDataSize(&size);
    std::vector<uint8_t> pixels(size);
    texture->GetPixels(pixels.data(), size);
    size_t bytes = size / 16;
    return std::vector<uint8_t>(pixels.end() - bytes, pixels.end());
}

} // namespace

TEST_F(Loading, BrightnessTagsScaleTexturesBelowThem)
{
    // The tags nest: "glow <brightness=2>" sits under "monster <brightness=0.5>", yet its texture
    // is doubled, not left at 0.5 * 2 = 1, so the nearest tag above a texture decides its factor.
    IModel *group = CreateModel("<creatures>");
    IModel *dim = AddModel(group, "monster <brightness=0.5>");
    // Halved with the fraction dropped: 200, 100, 51 become 100, 50, 25.
    IKavroEngineTexture *dimTexture = AddPixels(dim, TC_TEXTURE_RGB24, {200, 100, 51});
    IModel *inner = AddModel(dim, "eyes");
    // An untagged child takes its parent's factor; the alpha byte, 99, is left as it is.
    IKavroEngineTexture *innerTexture = AddPixels(inner, TC_TEXTURE_RGBA32, {200, 100, 50, 99});
    IModel *bright = AddModel(dim, "glow <brightness=2>");
    // Doubled: 200 becomes 400 and saturates at 255, 100 becomes 200, 7 becomes 14.
    IKavroEngineTexture *brightTexture = AddPixels(bright, TC_TEXTURE_RGB24, {200, 100, 7});
    // A texture of the group itself, above every tag, keeps the factor 1.0 passed to
    // ApplyBrightness and stays 200, 100, 7.
    IKavroEngineTexture *plainTexture = AddPixels(group, TC_TEXTURE_RGB24, {200, 100, 7});
    ApplyBrightness(group, 1.0);
    EXPECT_EQ(Pixels(dimTexture), (std::vector<uint8_t>{100, 50, 25}));
    EXPECT_EQ(Pixels(innerTexture), (std::vector<uint8_t>{100, 50, 25, 99}));
    // Brightened colours saturate at full intensity.
    EXPECT_EQ(Pixels(brightTexture), (std::vector<uint8_t>{255, 200, 14}));
    EXPECT_EQ(Pixels(plainTexture), (std::vector<uint8_t>{200, 100, 7}));
    group->Release();
}

// ---- Items ----------------------------------------------------------------------------------------------

namespace {

// Registers the item sound resource with the given number of empty buffers and one health model
// that stands in for the health, invulnerability and hazard shield items;
// MissingPickupSoundIsReported passes 1, so the sound at index 2 is absent.
void RegisterItemModels(int sounds)
{
    IModel *resource = CreateModel("Items");
    for (int i = 0; i < sounds; ++i)
        AddSoundBuffer(resource, nullptr);
    RegisterAsset("Models/RESOURCE Items/Items.model", resource);
    resource->Release();
    IModel *health = CreateModel("Health");
    IBox *cross = AddBox(health, "cross", VERTEX3D(0, 0, 0), VECTOR3D(0.1, 0.1, 0.1));
    // All 8 corners by 3 colour slots of the cross are set to 0x80112233, so FirstColour can read
    // corner 0 of the first child.
    for (DWORD corner = 0; corner < 8; ++corner)
        for (DWORD axis = 0; axis < 3; ++axis) {
            ICOLORREFProperty *color = nullptr;
            cross->GetColor(corner, axis, &color);
            set_color(color, 0x80112233);
        }
    AddControllers(health, 3);
    RegisterAsset("Models/ITEM Health/Health.model", health);
    RegisterAsset("Models/ITEM Invulnerability/Invulnerability.model", health);
    RegisterAsset("Models/ITEM Hazard Shield/Hazard Shield.model", health);
    health->Release();
}

// Reads through the item's first child, which must be a box: here the cross of the health model.
COLORREF FirstColour(IModel *item)
{
    IRenderObject *child = nullptr;
    item->GetChild(0, &child);
    ICOLORREFProperty *color = nullptr;
    QueryBorrowed<IBox>(child, IID_IBox)->GetColor(0, 0, &color);
    child->Release();
    return get_color(color);
}

// The total time of the controller at the given index, or -1 when there is none; the tests compare
// it with whole seconds.
double TotalTime(IModel *model, UINT controller)
{
    ILinkController *c = nullptr;
    if (FAILED(model->GetController(controller, &c)) || !c)
        return -1;
    double total = 0;
    c->GetTotalTime(&total);
    c->Release();
    return total;
}

} // namespace

TEST_F(Loading, ItemsAreRecolouredPlacedAndAnimated)
{
    RegisterItemModels(12);
    // A floor at y = -0.5 and a crate whose top is at 0.2.
    IModel *environment = AddModel(m_root, "<environment>");
    // The floor box, centred at y = -0.75 and 0.5 high, has its top at -0.5; the crate, centred at
    // 0.1 and 0.2 high, spans 0 to 0.2 around x = z = 0.5.
    AddBox(environment, "floor", VERTEX3D(0, -0.75, 0), VECTOR3D(2, 0.5, 2));
    AddBox(environment, "crate", VERTEX3D(0.5, 0.1, 0.5), VECTOR3D(0.2, 0.2, 0.2));
    LoadEnvironment(environment);
    // Messages from loading the environment are dropped, so the text checked below holds only what
    // LoadItems reports.
    ClearMessages();

    IModel *items = AddModel(m_root, "<items>");
    // The "/secret" suffix marks this item secret; it stands 0.3 above the floor's top and is set
    // down onto it.
    IModel *small = Marker(AddModel(items, "<small_health>"), "small/secret", VERTEX3D(-0.5, 0.3, -0.5));
    // Centred at y = 0.15, inside the crate, it is lifted onto the crate's top at 0.2.
    IModel *mega = Marker(AddModel(items, "<mega-health>"), "mega", VERTEX3D(0.5, 0.15, 0.5));
    // Item group names keep their case and spacing: "<Small_Health>" and "<small_health> " with
    // its trailing space are both reported as not found.
    Marker(AddModel(items, "<Small_Health>"), "case", VERTEX3D(0, 0, 0));
    Marker(AddModel(items, "<small_health> "), "blank", VERTEX3D(0, 0, 0));
    IModel *shield = Marker(AddModel(items, "<invulnerabilities>"), "shield", VERTEX3D(0, 0, 0));
    IModel *hazard = Marker(AddModel(items, "<hazard_shields>"), "hazard", VERTEX3D(0, 3, 0));
    Marker(AddModel(items, "<pistols>"), "pistol", VERTEX3D(0, 0, 0));   // no player: skipped
    LoadItems(items);

    std::string text = Messages();
    EXPECT_NE(text.find("LoadItems() group <Small_Health> not found"), std::string::npos);
    EXPECT_NE(text.find("LoadItems() group <small_health>  not found"), std::string::npos);
    // Four items: small health, mega health, invulnerability and hazard shield, in group order.
    ASSERT_EQ(g_vItems.GetCount(), 4u);
    EXPECT_EQ(g_vItems[0]->m_nKind, 24);
    EXPECT_EQ(g_vItems[0]->m_bSecret, 1u);
    EXPECT_EQ(g_vItems[1]->m_nKind, 26);
    EXPECT_EQ(g_vItems[1]->m_bSecret, 0u);

    // Mega health: 1.5 times the size, red and blue exchanged; small health as modelled.
    IVECTOR3DProperty *scales = nullptr;
    mega->GetScales(&scales);
    EXPECT_DOUBLE_EQ(get_x(scales), 1.5);
    // In a COLORREF red is the low byte: 0x80112233 becomes 0x80332211, the 0x11 and 0x33 bytes
    // swapped and the top byte kept.
    EXPECT_EQ(FirstColour(mega), 0x80332211u);
    EXPECT_EQ(FirstColour(small), 0x80112233u);

    // Ground placement: half a unit above the surface below, or above the solid it was in.
    const double unit = g_dUnit;
    IVERTEX3DProperty *centre = nullptr;
    small->GetCentre(&centre);
    // The resting height is the surface plus half a unit: -0.5 + 0.5 * g_dUnit over the floor.
    EXPECT_NEAR(get_y(centre), -0.5 + 0.5 * unit, 0.01 * unit);
    mega->GetCentre(&centre);
    EXPECT_NEAR(get_y(centre), 0.2 + 0.5 * unit, 0.01 * unit);
    hazard->GetCentre(&centre);     // above the world: kept inside it, set on the floor
    EXPECT_NEAR(get_y(centre), -0.5 + 0.5 * unit, 0.01 * unit);

    // The animation: one turn in 2 s (3 s for invulnerability, 4 turns in 8 s for the shield),
    // and a pick-up controller.
    EXPECT_EQ(TotalTime(small, 0), 2.0);
    EXPECT_EQ(TotalTime(shield, 0), 3.0);
    EXPECT_EQ(TotalTime(hazard, 0), 8.0);
    // Two controllers per item: the hover-and-spin one at index 0, active from the start, and the
    // pick-up one at index 1; the item also carries one sound buffer.
    int controllers = 0;
    small->GetControllerCount(&controllers);
    EXPECT_EQ(controllers, 2);
    ILinkController *pickup = nullptr;
    small->GetController(1, &pickup);
    char name[64] = "";
    pickup->GetName(name, sizeof(name), FALSE);
    EXPECT_STREQ(name, "Play Pickup Sound Controller");
    pickup->Release();
    int sounds = 0;
    GetSoundBufferCount(small, &sounds);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(g_vItems[3]->m_nControllerCount, 2);
    int active = -1;
    small->GetActiveController(&active);
    EXPECT_EQ(active, 0);
}

// The hover-and-spin controller of an item, applied at quarters of its period: the centre bobs
// 0.05 units down at a quarter and up at three quarters, back at the end; the item turns about y
// by trunc(period / 2) whole turns over the period.
TEST_F(Loading, ItemsHoverAndTurnByTheirPeriod)
{
    // Twelve sounds, so every item's pick-up sound is found.
    RegisterItemModels(12);
    IModel *environment = AddModel(m_root, "<environment>");
    AddBox(environment, "floor", VERTEX3D(0, -0.75, 0), VECTOR3D(2, 0.5, 2));
    LoadEnvironment(environment);
    IModel *items = AddModel(m_root, "<items>");
    struct Case
    {
        const char *group;
        double period;
        double turns;
        IModel *item;
    };
    Case cases[] = {
        {"<small_health>", 2, 1, nullptr},
        {"<invulnerabilities>", 3, 1, nullptr},
        {"<hazard_shields>", 8, 4, nullptr},
    };
    // The items stand 0.6 apart along x, all over the floor, so each rests at the same height,
    // rest below.
    double x = -0.6;
    for (Case &c : cases) {
        c.item = Marker(AddModel(items, c.group), "item", VERTEX3D(x, 0, 0));
        x += 0.6;
    }
    LoadItems(items);
    ASSERT_EQ(g_vItems.GetCount(), 3u) << Messages();
    // rest is the floor's top, -0.5, plus half a unit; the hover swings 0.05 units about it.
    const double u = g_dUnit, rest = -0.5 + 0.5 * u;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        ASSERT_EQ(TotalTime(c.item, 0), c.period);
        ILinkController *hover = nullptr;
        ASSERT_EQ(c.item->GetController(0, &hover), S_OK);
        IVERTEX3DProperty *centre = nullptr;
        IDOUBLEProperty *angle = nullptr;
        IVECTOR3DProperty *axis = nullptr;
        c.item->GetCentre(&centre);
        c.item->GetAngles(0, &angle);
        c.item->GetVectors(0, &axis);
        EXPECT_EQ(get_x(axis), 0.0);
        EXPECT_EQ(get_y(axis), 1.0);
        EXPECT_EQ(get_z(axis), 0.0);
        // The values the controller drives are those of the links the properties are bound to.
        IPropertyLink *centreLink = nullptr, *angleLink = nullptr;
        // A negative link index would leave the property unbound; the controller writes the link
        // values, so those, not the properties, are read after each Apply.
        ASSERT_GE(get_link(centre), 0);
        ASSERT_GE(get_link(angle), 0);
        ASSERT_EQ(c.item->GetPropertyLink(static_cast<UINT>(get_link(centre)), &centreLink), S_OK);
        ASSERT_EQ(c.item->GetPropertyLink(static_cast<UINT>(get_link(angle)), &angleLink), S_OK);
        const struct
        {
            double share, y;
        } steps[] = {{0, rest}, {0.25, rest - 0.05 * u}, {0.5, rest}, {0.75, rest + 0.05 * u}};
        for (const auto &step : steps) {
            ASSERT_EQ(hover->Apply(step.share * c.period), S_OK);
            VERTEX3D at;
            double turned = -1;
            centreLink->GetValue(&at);
            angleLink->GetValue(&turned);
            EXPECT_NEAR(at.y, step.y, 1e-3 * u) << "at " << step.share;
            EXPECT_NEAR(turned, step.share * c.turns * 360, 1e-6) << "at " << step.share;
        }
        centreLink->Release();
        angleLink->Release();
        hover->Release();
    }
}

TEST_F(Loading, MissingPickupSoundIsReported)
{
    // Only one sound buffer is registered, so the one at index 2 that mega health needs is
    // missing; the item still loads, as the count of 1 shows.
    RegisterItemModels(1);
    IModel *items = AddModel(m_root, "<items>");
    Marker(AddModel(items, "<mega-health>"), "mega", VERTEX3D(0, 0, 0));
    LoadItems(items);
    EXPECT_NE(Messages().find("SoundBuffer with index 2 for item group <mega-health> not found"), std::string::npos);
    EXPECT_EQ(g_vItems.GetCount(), 1u);
}

TEST_F(Loading, WeaponItemsTakeThePlayersWeaponPart)
{
    RegisterPlayer();
    RegisterItemModels(12);
    IModel *creatures = AddModel(m_root, "<creatures>");
    Marker(AddModel(creatures, "<players>"), "start", VERTEX3D(0, 0, 0));
    // The player is loaded first: weapon items take their part from its model.
    LoadGameObjects(creatures);
    ASSERT_NE(g_pPlayer, nullptr);
    IModel *items = AddModel(m_root, "<items>");
    IModel *pistol = Marker(AddModel(items, "<pistols>"), "pistol", VERTEX3D(0.5, 0.5, 0.5));
    Marker(AddModel(items, "<shotguns>"), "shotgun", VERTEX3D(0.5, 0.5, 0.5));
    LoadItems(items);
    // The player's model has no "Shotgun" part, so the shotgun is reported and skipped, leaving
    // the pistol alone in g_vItems.
    EXPECT_NE(Messages().find("Fatal Error: RecurseGetWeaponModel(..., Shotgun) returned NULL"), std::string::npos);
    ASSERT_EQ(g_vItems.GetCount(), 1u);
    EXPECT_EQ(g_vItems[0]->m_nKind, 37);
    IVECTOR3DProperty *scales = nullptr;
    pistol->GetScales(&scales);
    EXPECT_DOUBLE_EQ(get_x(scales), 0.5);   // the size it has in the hand
    EXPECT_EQ(ChildCount(pistol), 1);       // the barrel, moved along z by the shift
    IRenderObject *barrel = nullptr;
    pistol->GetChild(0, &barrel);
    IVERTEX3DProperty *centre = nullptr;
    QueryBorrowed<IBox>(barrel, IID_IBox)->GetCentre(&centre);
    // The barrel sat at z = 0.1 in the player's pistol and is moved a further 0.1, to 0.2.
    EXPECT_DOUBLE_EQ(get_z(centre), 0.1 + 0.1);
    barrel->Release();
    // The lookup matches names with their case: "pistol" does not find "Pistol".
    EXPECT_EQ(RecurseGetWeaponModel(g_pPlayer->m_pModel, "pistol"), nullptr);   // case kept
}

namespace {

// The peak commit charge of the process so far; the damaged-texture test compares it before and
// after loading.
size_t PeakPrivateBytes()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PeakPagefileUsage;
}

// The bytes of a model or scene with every texture of 128 x 256 pixels claiming 8192 x 8192: what a
// damaged file holds (the loader then keeps the size and drops the pixels).
std::string ClaimHugeTextures(std::string bytes)
{
    // A texture's width and height are matched as two 64-bit values, 16 bytes in all; each 128 x
    // 256 pair is swapped for 8192 x 8192.
    const int64_t real[2] = {128, 256}, claimed[2] = {8192, 8192};   // as the file keeps them
    const std::string from(reinterpret_cast<const char *>(real), 16), to(reinterpret_cast<const char *>(claimed), 16);
    int replaced = 0;
    // The search resumes past each replacement, so a written pair is never matched again; finding
    // none fails the test, since nothing would then be damaged.
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 16), ++replaced)
        bytes.replace(at, 16, to);
    EXPECT_GT(replaced, 0);
    return bytes;
}

void AddPixels(IModel *model, const char *name)
{
    // 128 x 256 RGBA pixels, 128 KiB, all 0x40; the size pair is the one ClaimHugeTextures looks
    // for.
    std::vector<uint8_t> pixels(128 * 256 * 4, 0x40);
    IKavroEngineTexture *texture = nullptr;
    ASSERT_EQ(model->AddTexture(TC_TEXTURE_RGBA32, 128, 256, pixels.data(), TEXTURESOURCE_RAW, &texture), S_OK);
    texture->SetName(name, FALSE);
    texture->Release();
}

} // namespace

// Textures whose file claims far more pixels than it holds: the level preview, the brightness
// tags, the armour recolouring and the liquid ripple frames warn and allocate nothing by the
// claimed size.
TEST_F(Loading, DamagedTextureSizesAllocateNothingByTheirClaim)
{
    // Four damaged textures go in: the level preview, one under a brightness tag, the lava of the
    // environment and, below, the armour item's.
    AddPixels(m_root, "level <preview>");
    IModel *bright = AddModel(m_root, "cave <brightness=2>");
    AddPixels(bright, "bright");
    IModel *environment = AddModel(m_root, "<environment>");
    AddPixels(environment, "lava");
    AddLiquid(environment, "<lava>", -0.2, -0.2, 0, 0.4);
    IPolygon *outline = AddChild<IPolygon>(environment, TC_POLYGON, IID_IPolygon, "lava region>");
    IDWORDProperty *corners = nullptr;
    outline->GetVertexCount(&corners);
    set_dword(corners, 3);
    IStdStream *stream = MemoryStream("");
    LONG size = 0;
    // The scene round-trips through memory: saved, its texture sizes rewritten, then loaded back
    // from the damaged bytes.
    ASSERT_EQ(g_pScene->SaveScene(stream, &size), S_OK);
    const std::string damaged = ClaimHugeTextures(StreamBytes(stream));
    stream->Release();
    stream = MemoryStream(damaged);
    ASSERT_EQ(g_pScene->LoadScene(stream, static_cast<LONG>(damaged.size()), nullptr), S_OK);
    stream->Release();
    // The root held before loading is let go and the scene's current root taken again.
    m_root->Release();
    g_pScene->GetRootModel(&m_root);

    RegisterItemModels(12);
    IModel *armour = CreateModel("Armor");
    AddPixels(armour, "armour");
    AddBox(armour, "plate", VERTEX3D(0, 0, 0), VECTOR3D(0.1, 0.1, 0.1));
    AddControllers(armour, 3);
    stream = MemoryStream("");
    armour->SaveModel(stream, &size);
    // The damaged armour bytes are stored straight in g_Assets under the armour item's path.
    g_Assets["Models/ITEM Armor/Armor.model"] = ClaimHugeTextures(StreamBytes(stream));
    stream->Release();
    armour->Release();

    ClearMessages();
    // One RGBA texture of 8192 x 8192 is 8192 * 8192 * 4 bytes, 256 MiB, so any allocation by the
    // claimed size lifts the peak past the 64 MiB margin checked below.
    const size_t peak = PeakPrivateBytes();
    EXPECT_EQ(ShowLevelPreview(), 1);
    ApplyBrightness(m_root, 1.0);
    IModel *items = nullptr;
    // Only the "<environment>" child is loaded and its liquids updated, which reaches the lava
    // texture.
    ForEachChildModel(m_root, [&](IModel *child) {
        char name[64] = "";
        child->GetName(name, sizeof(name), FALSE);
        if (strcmp(name, "<environment>") == 0) {
            LoadEnvironment(child);
            UpdateLiquids(child);
        }
    });
    items = AddModel(m_root, "<items>");
    // The "<medium_armors>" group is expected to load the armour model with its damaged texture,
    // giving one item.
    Marker(AddModel(items, "<medium_armors>"), "armour", VERTEX3D(0, 0, 0));
    LoadItems(items);
    EXPECT_EQ(g_vItems.GetCount(), 1u);
    {
        int tc = -1;
        g_vItems[0]->m_pModel->GetTextureCount(&tc);
        IKavroEngineTexture *t0 = nullptr;
        HRESULT h = g_vItems[0]->m_pModel->GetTexture(0, &t0);
        UINT ps = 0, w = 0;
        if (t0) { t0->GetPixelDataSize(&ps); t0->GetWidth(&w); }
        printf("DEBUG textures %d hr %lx size %u width %u\n", tc, h, ps, w);
    }
    EXPECT_LT(PeakPrivateBytes(), peak + (64u << 20));
    const std::string text = Messages();
    // Each damaged texture must be warned about by name, with the size it claims.
    for (const char *texture : {"level <preview>", "bright", "lava", "armour"})
        EXPECT_NE(text.find(std::string("Warning: texture \"") + texture + "\" of 8192 x 8192 pixels holds no pixel data"),
                  std::string::npos)
            << texture << ": " << text;
}
