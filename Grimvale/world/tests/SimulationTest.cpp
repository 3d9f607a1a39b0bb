// The game tick on small levels built in the test: a flat floor with boxes, water, items, guards
// and a map end; the player and the monsters are driven through their movement flags.
#include "WorldTestSupport.h"

#include "Simulation.h"

#include <cmath>

namespace {

double Flat(double, double) { return 0.0; }

// A walker at scale 0.01 (one scene unit of a 200-unit scene): a box 0.6 wide and 1.8 high whose
// centre lies 1.5 above its bottom, two body cylinders and a liquid quad 0.2 above the centre. In
// the world: radius 0.003, feet 0.015 below the centre, head 0.003 above, steps up to 0.003.
IModel *WalkerModel(const char *name, VERTEX3D centre)
{
    IModel *model = CreateModel(name);
    SetCentre(model, centre);
    SetScales(model, VECTOR3D(0.01, 0.01, 0.01));
    AddControllers(model, 3, 1000.0);
    IModel *collisions = AddModel(model, "collisions");
    AddBox(collisions, "environment box", VERTEX3D(0, -0.6, 0), VECTOR3D(0.6, 1.8, 0.6));
    AddCylinder(collisions, "strike cylinder legs", VERTEX3D(0, -0.9, 0), 0.3, 1.2);
    AddCylinder(collisions, "strike cylinder head", VERTEX3D(0, 0, 0), 0.2, 0.6);
    const VERTEX3D quad[4] = {{0, 0.2, 0}, {1, 0.2, 0}, {1, 0.2, 1}, {0, 0.2, 1}};
    AddQuad(collisions, "liquid quad", quad);
    return model;
}

constexpr double kFeet = 0.015;     // centre above the feet
constexpr double kRadius = 0.003;

const VERTEX3D kMapEndCentre(0.5, 0.05, 0.5);
constexpr double kMapEndInner = 0.05;

class Simulation : public EnvironmentTest
{
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        g_nFlowState = FLOW_PLAYING;
        g_nTimeWarpLeft = 0;
        g_dTimeFactor = 1.0;
        g_dMapEndDistance = 1.0;
        g_bSecretCollected = 0;
    }
    void TearDown() override
    {
        ClearLevelArrays();
        EnvironmentTest::TearDown();
        for (IModel *m : m_models)
            m->Release();
        g_nFlowState = 0;
        g_nTimeWarpLeft = 0;
        g_dTimeFactor = 1.0;
    }
    IModel *Keep(IModel *model)
    {
        m_models.push_back(model);
        return model;
    }
    // The floor y = 0 over the whole world and a map end, with what the test added before.
    void LoadTestEnvironment()
    {
        AddGrid(m_env, "floor <regular>", 4, 4, -1, -1, 0.5, Flat);
        ICylindricSolid *end = AddCylinder(m_env, "<map_end>", kMapEndCentre, 0.1, 0.1);
        IDOUBLEProperty *border = nullptr;
        end->GetBorderWidth(&border);
        set_double(border, 0.1 - kMapEndInner);
        LoadEnvironment(m_env);
        ASSERT_EQ(Messages(), "");
    }
    // The player standing at (x, z), facing +z.
    CPlayer *AddPlayer(double x, double z, double feet = 0)
    {
        IModel *model = Keep(WalkerModel("player", VERTEX3D(x, feet + kFeet, z)));
        CPlayer *p = new CPlayer(model);
        p->m_dYaw = 0;
        p->m_nGround = GROUND_STANDING;
        g_pPlayer = p;
        g_vCreatures.Append(p);
        g_vWorkCreatures.Append(new CPlayer(nullptr));
        return p;
    }
    CMonster *AddMonster(double x, double z, double feet = 0)
    {
        IModel *model = Keep(WalkerModel("monster", VERTEX3D(x, feet + kFeet, z)));
        CMonster *m = new CMonster(model);
        m->m_nHealth = m->m_nMaxHealth = 50;
        m->m_nAnimSlots[ANIM_DEAD] = 1;
        m->m_nAnimSlots[ANIM_GIBBED] = 2;
        m->m_nGround = GROUND_STANDING;
        g_vCreatures.Append(m);
        g_vWorkCreatures.Append(new CMonster(nullptr));
        return m;
    }
    CItem *AddItem(int row, VERTEX3D at)
    {
        IModel *model = Keep(CreateModel("item"));
        SetCentre(model, at);
        AddControllers(model, 2, 0.05);
        CItem *item = new CItem(model);
        item->m_nKind = ITEM_KIND_FIRST + row;
        g_vItems.Append(item);
        return item;
    }
    static void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            GameTick();
    }
    static double Feet(const CCreature *c) { return c->m_dY - c->m_pCollisionSet->depth; }

    std::vector<IModel *> m_models;
};

} // namespace

TEST_F(Simulation, PlayerFallsAndLandsHurtOnlyByAHighFall)
{
    LoadTestEnvironment();
    struct Case
    {
        double drop;
        bool hurt;
    };
    const Case cases[] = {{0.005, false}, {0.3, true}};
    for (const Case &c : cases) {
        ClearLevelArrays();
        CPlayer *p = AddPlayer(0, 0, c.drop);
        p->m_nGround = GROUND_AIRBORNE;
        int ticks = 0;
        double lowest = 1;
        while (ticks < 3000 && (p->m_nGround != GROUND_STANDING || ticks < 2)) {
            Tick();
            lowest = Feet(p) < lowest ? Feet(p) : lowest;
            ++ticks;
        }
        EXPECT_EQ(p->m_nGround, GROUND_STANDING) << c.drop;
        EXPECT_NEAR(Feet(p), 0, 1e-9) << c.drop;
        EXPECT_GT(lowest, -0.002) << "fell through the floor from " << c.drop;
        EXPECT_EQ(p->m_nHealth < 100, c.hurt) << c.drop << ": health " << p->m_nHealth;
        EXPECT_GT(p->m_nHealth, 0);
        Tick(50);   // and stays on the floor
        EXPECT_NEAR(Feet(p), 0, 1e-6);
        EXPECT_EQ(p->m_nAirTime, 0);
    }
}

// A creature with no ground under it lies on the world's floor and falls for ever: its fall speed
// stays bounded.
TEST_F(Simulation, EndlessFallStaysBounded)
{
    AddCylinder(m_env, "<map_end>", kMapEndCentre, 0.1, 0.1);   // a level without ground
    LoadEnvironment(m_env);
    CPlayer *below = AddPlayer(0.2, 0.2, -0.9);
    below->m_nGround = GROUND_AIRBORNE;
    Tick(4000);
    EXPECT_EQ(below->m_nGround, GROUND_AIRBORNE);
    EXPECT_TRUE(std::isfinite(below->m_dFallSpeed));
    EXPECT_LE(below->m_dFallSpeed, 2.0);
    EXPECT_GT(below->m_dFallSpeed, 1.0);     // it did speed up to the bound
    EXPECT_NEAR(Feet(below), -1, 1e-9);
    EXPECT_EQ(below->m_nHealth, 100);
    below->m_dFallSpeed = 1e300;             // however it got there
    Tick();
    EXPECT_LE(below->m_dFallSpeed, 2.0);
    EXPECT_TRUE(std::isfinite(below->m_dY));
}

// A landing at the highest fall speed kills, with the damage inside the integer's range.
TEST_F(Simulation, TheHardestLandingKills)
{
    LoadTestEnvironment();
    struct Case
    {
        const char *what;
        bool monster;
    };
    const Case cases[] = {{"player", false}, {"monster", true}};
    for (const Case &c : cases) {
        ClearLevelArrays();
        CPlayer *p = AddPlayer(-0.5, -0.5, 0.001);
        CCreature *falling = p;
        if (c.monster)
            falling = AddMonster(0.5, -0.5, 0.001);
        falling->m_nGround = GROUND_AIRBORNE;
        falling->m_dFallSpeed = 1e300;      // lands this tick at an absurd speed
        Tick();
        EXPECT_EQ(falling->m_nGround, GROUND_STANDING) << c.what;
        EXPECT_LT(falling->m_nHealth, 1) << c.what;
        EXPECT_GT(falling->m_nHealth, -10000000) << c.what;     // no wrap of the integer
        EXPECT_TRUE(std::isfinite(falling->m_dY)) << c.what;
    }
}

TEST_F(Simulation, FirstTickOfEachMoveFromStandingStill)
{
    LoadTestEnvironment();
    const double step = 0.0005;     // the player's 5 units a second, per tick
    const double diagonal = 0.1 * step / std::sqrt(2.0);
    const double settle = 1.005e-6; // gravity's first pull, taken back by the floor
    struct Case
    {
        const char *what;
        std::vector<int> flags;
        bool airborne;
        double dx, dy, dz;
    };
    // Facing +z: standing, a tenth of the step's displacement is taken at once (the rest of the
    // blend is the previous velocity, zero here); a jump lifts by 0.9 of its start speed.
    const Case cases[] = {
        {"forward", {MOVE_FORWARD}, false, 0, 0, 0.1 * step},
        {"forward and left", {MOVE_FORWARD, MOVE_STRAFE_LEFT}, false, -diagonal, 0, diagonal},
        {"back and right", {MOVE_BACKWARD, MOVE_STRAFE_RIGHT}, false, diagonal, 0, -diagonal},
        {"jump", {MOVE_JUMP}, false, 0, 0.9 * step + 0.00004 - settle, 0},
        {"jump in mid-air", {MOVE_JUMP}, true, 0, -settle, 0},
    };
    for (const Case &c : cases) {
        ClearLevelArrays();
        CPlayer *p = AddPlayer(0, 0, c.airborne ? 0.1 : 0);
        p->m_nGround = c.airborne ? GROUND_AIRBORNE : GROUND_STANDING;
        for (int flag : c.flags)
            p->m_bMove[flag] = 1;
        const VERTEX3D before(p->m_dX, p->m_dY, p->m_dZ);
        Tick();
        EXPECT_NEAR(p->m_dX - before.x, c.dx, 1e-12) << c.what;
        EXPECT_NEAR(p->m_dY - before.y, c.dy, c.dy == 0 ? 2e-6 : 1e-12) << c.what;
        EXPECT_NEAR(p->m_dZ - before.z, c.dz, 1e-12) << c.what;
    }

    // Crouching lowers the head's box bottom at once; standing up takes it back over time.
    ClearLevelArrays();
    CPlayer *p = AddPlayer(0, 0);
    p->m_bMove[MOVE_CROUCH] = 1;
    Tick();
    EXPECT_NEAR(p->m_pCollisionSet->depth, 0.6 * kFeet, 1e-12);
    EXPECT_EQ(p->m_bCrouchLatch, 1);
    Tick(300);  // the body sinks back onto the floor
    EXPECT_NEAR(p->m_pCollisionSet->depth, 0.5 * kFeet, 1e-9);
    EXPECT_NEAR(Feet(p), 0, 1e-6);
    p->m_bMove[MOVE_CROUCH] = 0;
    Tick(200);
    EXPECT_EQ(p->m_pCollisionSet->depth, kFeet);
    EXPECT_EQ(p->m_bCrouchLatch, 0);
    EXPECT_NEAR(Feet(p), 0, 1e-6);
}

TEST_F(Simulation, PlayerStepsOntoALowBoxButNotOverAWall)
{
    struct Case
    {
        double height;
        bool passes;
    };
    // The step height is 0.003: a box below it is climbed, one above it or a wall stops the walk.
    const Case cases[] = {{0.002, true}, {0.0035, false}, {0.05, false}};
    AddBox(m_env, "low", VERTEX3D(-0.5, 0.001, 0.05), VECTOR3D(0.2, 0.002, 0.02));
    AddBox(m_env, "high", VERTEX3D(0, 0.00175, 0.05), VECTOR3D(0.2, 0.0035, 0.02));
    AddBox(m_env, "wall", VERTEX3D(0.5, 0.025, 0.05), VECTOR3D(0.2, 0.05, 0.02));
    LoadTestEnvironment();
    const double lanes[] = {-0.5, 0, 0.5};
    for (int n = 0; n < 3; ++n) {
        const Case &c = cases[n];
        ClearLevelArrays();
        CPlayer *p = AddPlayer(lanes[n], 0);
        p->m_bMove[MOVE_FORWARD] = 1;   // as the window thread writes it
        double highest = 0, farthest = 0;
        for (int t = 0; t < 600; ++t) {
            Tick();
            highest = Feet(p) > highest ? Feet(p) : highest;
            farthest = p->m_dZ > farthest ? p->m_dZ : farthest;
            ASSERT_TRUE(std::isfinite(p->m_dX) && std::isfinite(p->m_dY) && std::isfinite(p->m_dZ));
        }
        if (c.passes) {
            EXPECT_GT(farthest, 0.06 + kRadius) << c.height;
            EXPECT_NEAR(highest, c.height, 0.0005) << c.height;
        } else {
            EXPECT_LE(farthest, 0.04 - kRadius + 1e-9) << c.height;
            EXPECT_LT(highest, 0.0005) << c.height;
        }
        EXPECT_NEAR(p->m_dX, lanes[n], 1e-9);
        EXPECT_EQ(p->m_bMove[MOVE_FORWARD], 1);     // the tick never writes the input back
    }
}

TEST_F(Simulation, ElementsPushTheCreatureOutOrCarryIt)
{
    // One element per lane; the player starts overlapping it, standing on the floor, and is
    // stepped once. Expected: its x from the element's axis afterwards, and its feet.
    struct Case
    {
        const char *what;
        double start;       // x from the lane
        double x, feet;
    };
    const Case cases[] = {
        {"tall cylinder", 0.011, 0.013, 0},                 // out to the sum of the radii
        {"low cylinder", 0.011, 0.011, 0.002},              // stepped onto
        {"sphere at body height", 0.006, 0.008, 0},
        {"sphere cap under the feet", 0.004, 0.004, -0.004 + std::sqrt(0.005 * 0.005 - 0.001 * 0.001)},
        {"cone widening upward", 0.01, 0.003 + 0.005 + 0.018 * 0.01 / 0.05, 0},  // its radius at the head
        {"flat cone", 0.013, 0.013, -0.001 + 0.002 * (0.02 - 0.010) / 0.015},     // its surface
        {"narrow tall cone", 0.007, 0.012 + 0.003, 0},      // the bottom radius at the feet
    };
    const int count = sizeof(cases) / sizeof(cases[0]);
    auto lane = [](int i) { return -0.8 + 0.2 * i; };
    AddCylinder(m_env, "tall", VERTEX3D(lane(0), 0.025, 0), 0.01, 0.05);
    AddCylinder(m_env, "low", VERTEX3D(lane(1), 0.001, 0), 0.01, 0.002);
    AddSphere(m_env, "ball", VERTEX3D(lane(2), 0.01, 0), 0.005);
    AddSphere(m_env, "cap", VERTEX3D(lane(3), -0.004, 0), 0.005);
    auto cone = [this](double x, double y, double bottom, double top, double height) {
        ICylindricSolid *c = AddCylinder(m_env, "cone", VERTEX3D(x, y, 0), bottom, height, TC_CYLINDRICSOLID_CONE);
        IDOUBLEProperty *radius = nullptr;
        c->GetRadius(2, &radius);
        set_double(radius, top);
    };
    cone(lane(4), 0.025, 0.005, 0.015, 0.05);
    cone(lane(5), 0, 0.02, 0.005, 0.002);
    cone(lane(6), 0.025, 0.012, 0.011, 0.05);
    LoadTestEnvironment();
    for (int i = 0; i < count; ++i) {
        const Case &c = cases[i];
        ClearLevelArrays();
        CPlayer *p = AddPlayer(lane(i) + c.start, 0);
        Tick();
        EXPECT_NEAR(p->m_dX - lane(i), c.x, 1e-6) << c.what;   // gravity moved it a hair first
        EXPECT_NEAR(p->m_dZ, 0, 1e-12) << c.what;
        EXPECT_NEAR(Feet(p), c.feet, 1e-6) << c.what;
        EXPECT_EQ(p->m_nGround, GROUND_STANDING) << c.what;
    }
}

TEST_F(Simulation, SolidBlockHoldsTheCreatureOutside)
{
    // A block 0.02 wide from x = 0.004, 0.05 high; the player walks into it along +x.
    IHexahedron *block = AddChild<IHexahedron>(m_env, TC_HEXAHEDRON, IID_IHexahedron, "block");
    const double x0 = 0.004, x1 = 0.024, y1 = 0.05, z0 = -0.01, z1 = 0.01;
    const VERTEX3D corners[8] = {{x0, 0, z0}, {x1, 0, z0}, {x1, y1, z0}, {x0, y1, z0},
                                 {x0, 0, z1}, {x1, 0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    for (DWORD i = 0; i < 8; ++i) {
        IVERTEX3DProperty *v = nullptr;
        block->GetVertex(i, &v);
        set_vertex3d(v, &corners[i]);
    }
    LoadTestEnvironment();
    ASSERT_EQ(g_vSolids.GetCount(), 1u);
    CPlayer *p = AddPlayer(-0.02, 0.002);
    p->m_dYaw = 3.14159265358979323846 / 2;     // facing +x
    p->m_bMove[MOVE_FORWARD] = 1;
    double farthest = -1, highest = 0;
    for (int t = 0; t < 300; ++t) {
        Tick();
        farthest = p->m_dX > farthest ? p->m_dX : farthest;
        highest = Feet(p) > highest ? Feet(p) : highest;
    }
    EXPECT_GT(farthest, -0.002);                    // it got there
    EXPECT_LE(farthest + kRadius, x0 + 1e-4);       // and stayed outside
    EXPECT_LT(highest, 0.001);                      // without climbing the wall
}

TEST_F(Simulation, PlayerDrownsAfterTenSecondsAndGaspsOnSurfacing)
{
    AddLiquid(m_env, "pool <water>", -0.5, -0.5, 0.1, 1.0);
    LoadTestEnvironment();
    CPlayer *p = AddPlayer(0, 0);
    IKavroEngineSoundBuffer *sounds[PLAYER_SOUND_COUNT];
    for (int i = 0; i < PLAYER_SOUND_COUNT; ++i) {
        ASSERT_EQ(AddSoundBuffer(p->m_pModel, &sounds[i]), S_OK);
        p->m_pSounds[i] = sounds[i];
        sounds[i]->Release();   // the model holds it
    }
    Tick(1000);
    EXPECT_EQ(p->m_nLiquid, LIQUID_WATER);
    EXPECT_EQ(p->m_nGround, GROUND_SUBMERGED);
    EXPECT_EQ(p->m_nSubmergedTime, 10000);
    EXPECT_EQ(p->m_nHealth, 100);
    // 10 points (give or take the random part) at 10 s and every 2 s after.
    std::vector<int> hurtAt;
    int health = p->m_nHealth;
    for (int t = 1001; t <= 1450; ++t) {
        Tick();
        if (p->m_nHealth != health)
            hurtAt.push_back(t);
        health = p->m_nHealth;
    }
    EXPECT_EQ(hurtAt, (std::vector<int>{1001, 1201, 1401}));
    EXPECT_LT(p->m_nHealth, 100);

    // The window thread serves the queued sounds (the submerged loop, pains), then the player
    // comes out of the water.
    EXPECT_EQ(p->m_pStartSounds[0], sounds[13]);
    for (auto &slot : p->m_pStartSounds)
        slot = nullptr;
    for (auto &slot : p->m_pStopSounds)
        slot = nullptr;
    p->SetPositionY(0.2);
    Tick();
    EXPECT_EQ(p->m_nLiquid, 0);
    EXPECT_EQ(p->m_nSubmergedTime, 0);
    bool gasp = false;
    for (IKavroEngineSoundBuffer *slot : p->m_pStartSounds)
        gasp = gasp || slot == sounds[15];
    EXPECT_TRUE(gasp);
    EXPECT_EQ(p->m_pStopSounds[0], sounds[13]);
}

TEST_F(Simulation, AcidAndLavaBurnUnlessShieldedAndFlyersWalkOnThem)
{
    AddLiquid(m_env, "<acid>", -0.6, -0.1, 0.005);
    AddLiquid(m_env, "<lava>", 0.4, -0.1, 0.005);
    LoadTestEnvironment();
    struct Case
    {
        const char *what;
        double x;
        bool shield;
        int liquid, burn;   // per tick
    };
    const Case cases[] = {
        {"acid", -0.5, false, LIQUID_ACID, 1},
        {"lava", 0.5, false, LIQUID_LAVA, 2},
        {"lava with the hazard shield", 0.5, true, LIQUID_LAVA, 0},
        {"dry floor", 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        ClearLevelArrays();
        CPlayer *p = AddPlayer(c.x, 0);
        p->m_nHazardShield = c.shield ? 45000 : 0;
        Tick(10);
        EXPECT_EQ(p->m_nLiquidIndex, c.liquid) << c.what;
        EXPECT_EQ(p->m_nLiquid, 0) << c.what;       // the surface is below the centre
        EXPECT_EQ(p->m_nHealth, 100 - 10 * c.burn) << c.what;
    }

    // A flyer (no liquid quad) over the lava stands on its surface and burns.
    ClearLevelArrays();
    AddPlayer(0, 0);
    IModel *model = Keep(CreateModel("bat"));
    SetCentre(model, VERTEX3D(0.5, 0.001 + kFeet, 0));
    SetScales(model, VECTOR3D(0.01, 0.01, 0.01));
    AddControllers(model, 1, 1000.0);
    AddBox(AddModel(model, "collisions"), "environment box", VERTEX3D(0, -0.6, 0), VECTOR3D(0.6, 1.8, 0.6));
    CMonster *bat = new CMonster(model);
    bat->m_nHealth = 50;
    g_vCreatures.Append(bat);
    g_vWorkCreatures.Append(new CMonster(nullptr));
    ASSERT_EQ(bat->m_nLiquidMode, MOTION_FLYER);
    Tick(5);
    EXPECT_NEAR(Feet(bat), 0.005, 1e-12);
    EXPECT_EQ(bat->m_nHealth, 40);
    EXPECT_EQ(bat->m_nLiquidIndex, LIQUID_LAVA);
}

TEST_F(Simulation, EachItemGivesWhatItShouldOrIsRefused)
{
    LoadTestEnvironment();
    CPlayer *p = AddPlayer(0, 0);
    Tick();
    struct Case
    {
        int row;
        int health, armour;
        uint8_t owned;
        int weapon, reserve;    // the reserve of that weapon before
        bool taken;
        int healthAfter, armourAfter;
        uint8_t ownedAfter;
        int reserveAfter, magazineAfter, current;
    };
    const Case cases[] = {
        {0, 90, 0, 1, 0, -1, true, 100, 0, 1, -1, -1, 0},        // small health up to 100
        {0, 100, 0, 1, 0, -1, false, 100, 0, 1, -1, -1, 0},
        {1, 100, 0, 1, 0, -1, false, 100, 0, 1, -1, -1, 0},      // large health refused at 100
        {1, 20, 0, 1, 0, -1, true, 70, 0, 1, -1, -1, 0},
        {2, 150, 0, 1, 0, -1, true, 200, 0, 1, -1, -1, 0},       // mega-health up to 200
        {2, 200, 0, 1, 0, -1, false, 200, 0, 1, -1, -1, 0},
        {3, 50, 100, 1, 0, -1, false, 50, 100, 1, -1, -1, 0},    // light armour refused at 100
        {4, 50, 60, 1, 0, -1, true, 50, 100, 1, -1, -1, 0},
        {5, 50, 30, 1, 0, -1, true, 50, 200, 1, -1, -1, 0},      // heavy armour
        {6, 50, 0, 1, 1, 195, true, 50, 0, 1, 200, 0, 0},        // pistol clips, limit 200
        {6, 50, 0, 1, 1, 200, false, 50, 0, 1, 200, 0, 0},
        {7, 50, 0, 1, 2, 90, true, 50, 0, 1, 100, 0, 0},         // shells, limit 100
        {8, 50, 0, 1, 3, 0, true, 50, 0, 1, 10, 0, 0},           // sniper bullets
        {9, 50, 0, 1, 4, 0, true, 50, 0, 1, 50, 0, 0},           // bullet belts
        {10, 50, 0, 1, 5, 45, true, 50, 0, 1, 50, 0, 0},         // rockets, limit 50
        {11, 50, 0, 1, 6, 0, true, 50, 0, 1, 50, 0, 0},          // plasma cells
        {12, 50, 0, 1, 7, 9, true, 50, 0, 1, 10, 0, 0},          // energy balls: 9 to 10
        {12, 50, 0, 1, 7, 10, false, 50, 0, 1, 10, 0, 0},        // and refused at 10
        {13, 50, 0, 1, 1, 0, true, 50, 0, 3, 0, 10, 1},          // a new pistol comes loaded
        {13, 50, 0, 3, 1, 200, false, 50, 0, 3, 200, 0, 0},      // an owned one is clips
        {14, 50, 0, 1, 2, 0, true, 50, 0, 5, 0, 8, 2},           // the first shotgun: 8 loaded
        {14, 50, 0, 5, 2, 0, true, 50, 0, 5, 8, 0, 0},           // the second: 8 in reserve
        {14, 50, 0, 5, 2, 95, true, 50, 0, 5, 100, 0, 0},
        {14, 50, 0, 5, 2, 100, false, 50, 0, 5, 100, 0, 0},
        {15, 50, 0, 1, 3, 0, true, 50, 0, 9, 0, 10, 3},          // sniper
        {16, 50, 0, 1, 4, 400, true, 50, 0, 17, 400, 0, 4},      // a new minigun with a full belt
        {16, 50, 0, 1, 4, 0, true, 50, 0, 17, 50, 0, 4},
        {16, 50, 0, 17, 4, 400, false, 50, 0, 17, 400, 0, 0},
        {17, 50, 0, 1, 5, 0, true, 50, 0, 33, 0, 10, 5},         // rocket launcher
        {17, 50, 0, 33, 5, 50, false, 50, 0, 33, 50, 0, 0},
        {18, 50, 0, 1, 6, 0, true, 50, 0, 65, 50, 0, 6},         // plasma gun
        {19, 50, 0, 1, 7, 0, true, 50, 0, 129, 1, 0, 7},         // annihilator
        {19, 50, 0, 129, 7, 10, false, 50, 0, 129, 10, 0, 0},
    };
    for (const Case &c : cases) {
        p->m_nHealth = c.health;
        p->m_nArmour = c.armour;
        p->m_nOwnedWeapons = c.owned;
        p->m_nCurrentWeapon = 0;
        for (int w = 1; w < WEAPON_COUNT; ++w)
            p->m_nReserveAmmo[w] = p->m_nMagazine[w] = 0;
        if (c.weapon > 0)
            p->m_nReserveAmmo[c.weapon] = c.reserve;
        CItem *item = AddItem(c.row, VERTEX3D(p->m_dX, p->m_dY, p->m_dZ));
        Tick();
        const std::string what = "row " + std::to_string(c.row) + " reserve " + std::to_string(c.reserve);
        EXPECT_EQ(item->m_bPicked != 0, c.taken) << what;
        EXPECT_EQ(p->m_nHealth, c.healthAfter) << what;
        EXPECT_EQ(p->m_nArmour, c.armourAfter) << what;
        EXPECT_EQ(p->m_nOwnedWeapons, c.ownedAfter) << what;
        EXPECT_EQ(p->m_nCurrentWeapon, c.current) << what;
        if (c.weapon > 0) {
            EXPECT_EQ(p->m_nReserveAmmo[c.weapon], c.reserveAfter) << what;
            EXPECT_EQ(p->m_nMagazine[c.weapon], c.magazineAfter) << what;
        }
        delete item;
        g_vItems.Free();
    }

    // The power-ups start (again) from their full time; the time warp from 60 s.
    struct PowerUp
    {
        int row;
        int32_t *countdown;
    };
    const PowerUp powerUps[] = {{20, &g_nTimeWarpLeft},       {21, &p->m_nInvisibility},
                                {22, &p->m_nInvulnerability}, {23, &p->m_nUltraDamage},
                                {24, &p->m_nFranticMonsters}, {25, &p->m_nHazardShield}};
    for (const PowerUp &u : powerUps) {
        *u.countdown = 100;
        CItem *item = AddItem(u.row, VERTEX3D(p->m_dX, p->m_dY, p->m_dZ));
        Tick();
        EXPECT_TRUE(item->m_bPicked) << u.row;
        // Counted down once after the pick-up (the warp at the start of the next tick).
        EXPECT_EQ(*u.countdown, u.row == 20 ? 60000 : 45000 - 10) << u.row;
        delete item;
        g_vItems.Free();
    }
}

TEST_F(Simulation, PickedItemPlaysItsPickUpOnceAndIsGone)
{
    LoadTestEnvironment();
    CPlayer *p = AddPlayer(0, 0);
    p->m_nHealth = 50;
    CItem *distant = AddItem(0, VERTEX3D(0.5, 0.01, 0.5));
    CItem *secret = AddItem(0, VERTEX3D(0, kFeet, 0));
    secret->m_bSecret = 1;
    Tick();
    EXPECT_EQ(p->m_nHealth, 75);
    EXPECT_EQ(g_bSecretCollected, 1);
    EXPECT_FALSE(distant->m_bPicked);
    g_bSecretCollected = 0;     // the heads-up display took it
    Tick();
    EXPECT_EQ(ActiveController(secret), 1);    // the pick-up animation
    EXPECT_EQ(p->m_nHealth, 75);                // and no second helping
    EXPECT_EQ(g_bSecretCollected, 0);
    Tick(10);
    EXPECT_EQ(ActiveController(secret), -1);
    EXPECT_EQ(get_dword(secret->m_pRenderState), 0u);
    EXPECT_EQ(ActiveController(distant), 0);        // the other one keeps idling

    // A refused secret item stays, and says nothing.
    p->m_nHealth = 100;
    CItem *refused = AddItem(0, VERTEX3D(p->m_dX, p->m_dY, p->m_dZ));
    refused->m_bSecret = 1;
    Tick();
    EXPECT_FALSE(refused->m_bPicked);
    EXPECT_EQ(g_bSecretCollected, 0);
}

TEST_F(Simulation, PowerUpsRunOutByTheTickWhateverTheTimeWarp)
{
    LoadTestEnvironment();
    CPlayer *p = AddPlayer(0, 0);
    p->m_nInvisibility = 25;
    p->m_nInvulnerability = 10;
    p->m_nUltraDamage = 0;
    p->m_nFranticMonsters = 45000;
    p->m_nHazardShield = 1;
    g_nTimeWarpLeft = 30000;
    Tick();
    EXPECT_EQ(p->m_nInvisibility, 15);
    EXPECT_EQ(p->m_nInvulnerability, 0);
    EXPECT_EQ(p->m_nUltraDamage, 0);
    EXPECT_EQ(p->m_nFranticMonsters, 44990);
    EXPECT_EQ(p->m_nHazardShield, -9);
    Tick(2);
    EXPECT_EQ(p->m_nInvisibility, -5);
    EXPECT_EQ(p->m_nHazardShield, -9);
    EXPECT_EQ(g_nTimeWarpLeft, 29970);
    Tick(4497);
    EXPECT_EQ(p->m_nFranticMonsters, 0);
}

TEST_F(Simulation, MapEndCountsOnlyOnceTheGuardsLieDead)
{
    LoadTestEnvironment();
    CPlayer *p = AddPlayer(kMapEndCentre.x, kMapEndCentre.z + 0.02);
    CMonster *guard = AddMonster(-0.5, -0.5);
    g_vGuards.Append(guard);
    struct Case
    {
        const char *what;
        int health;
        int controller;     // the guard's animation
        bool blocks;
    };
    const Case cases[] = {
        {"alive", 10, 0, true},
        {"dying", 0, 0, true},
        {"dead", 0, 1, false},
        {"gibbed", -60, 2, false},
        {"gone", -60, -1, false},
    };
    for (const Case &c : cases) {
        guard->m_nHealth = c.health;
        guard->m_pModel->SetActiveController(c.controller);
        Tick();
        double expected = c.blocks ? kMapEndInner : std::hypot(p->m_dX - kMapEndCentre.x, p->m_dZ - kMapEndCentre.z);
        EXPECT_NEAR(g_dMapEndDistance, expected, 1e-12) << c.what;
    }
    // Entirely above the region the distance is 1 wherever the player is.
    p->SetPositionY(0.5);
    Tick();
    EXPECT_EQ(g_dMapEndDistance, 1.0);
}

TEST_F(Simulation, CreaturesThatMeetArePushedApartEvenOnOneSpot)
{
    LoadTestEnvironment();
    const double offsets[] = {0.004, 0.0};
    for (double offset : offsets) {
        ClearLevelArrays();
        CPlayer *p = AddPlayer(0, 0);
        CMonster *m = AddMonster(offset, 0);
        Tick();
        ASSERT_TRUE(std::isfinite(p->m_dX) && std::isfinite(m->m_dX) && std::isfinite(p->m_dZ) &&
                    std::isfinite(m->m_dZ))
            << offset;
        EXPECT_NEAR(std::hypot(p->m_dX - m->m_dX, p->m_dZ - m->m_dZ), 2 * kRadius, 1e-9) << offset;
        EXPECT_NEAR((p->m_dX + m->m_dX) / 2, offset / 2, 1e-9) << offset;   // half the overlap each
        EXPECT_EQ(m->m_nTarget, 0) << offset;   // the monster takes the player it bumped into
        EXPECT_GE(m->m_nAwake, 1) << offset;
    }
}

TEST_F(Simulation, CreatureStandingOnAnotherHurtsIt)
{
    LoadTestEnvironment();
    struct Case
    {
        const char *what;
        double playerFeet, monsterFeet;
        bool monsterFlies;
        bool playerHurt, monsterHurt;
        bool monsterCrouched = false;   // sunk into the player's head: he lifts it (the step test of its crouch)
    };
    // The one on top stands on the other's head (0.018 above its feet), which takes the blows,
    // unless the one on top is a flyer.
    const Case cases[] = {
        {"player on the monster", 0.0175, 0, false, false, true},
        {"monster on the player", 0, 0.0175, false, true, false},
        {"flyer on the player", 0, 0.0175, true, false, false},
        {"player on a flyer", 0.0175, 0, true, false, true},
        {"crouched flyer on the player", 0, 0.0145, true, false, false, true},
    };
    for (const Case &c : cases) {
        ClearLevelArrays();
        CPlayer *p = AddPlayer(0, 0, c.playerFeet);
        CMonster *m = AddMonster(0, 0, c.monsterFeet);
        if (c.monsterFlies)
            m->m_nLiquidMode = MOTION_FLYER;
        m->m_bCrouchLatch = c.monsterCrouched;
        Tick();
        EXPECT_EQ(p->m_nHealth < 100, c.playerHurt) << c.what << ": " << p->m_nHealth;
        EXPECT_EQ(m->m_nHealth < 50, c.monsterHurt) << c.what << ": " << m->m_nHealth;
        EXPECT_GE(p->m_nHealth, 97) << c.what;  // a point or two a tick
        EXPECT_GE(m->m_nHealth, 48) << c.what;
        const CCreature *top = c.monsterFeet > c.playerFeet ? static_cast<CCreature *>(m) : p;
        if (!c.monsterFlies && !c.monsterCrouched) {
            EXPECT_NEAR(Feet(top), 0.018, 0.0005) << c.what;
            EXPECT_EQ(top->m_nGround, GROUND_STANDING) << c.what;
        }
        if (c.monsterFlies && top == m) {
            for (int attacker : p->m_nRecentAttackers)
                EXPECT_NE(attacker, 1) << c.what << ": the flyer is not remembered";
        }
    }
}

TEST_F(Simulation, IndicesOutsideTheLevelAreRefused)
{
    LoadTestEnvironment();
    CPlayer *p = AddPlayer(0, 0);
    Tick();
    const double y = p->m_dY;
    for (int index : {-1, 1, 1000}) {
        EXPECT_FALSE(TryStepUp(index, 0.001, true)) << index;
        EXPECT_EQ(CreatureAt(index), nullptr) << index;
        EXPECT_EQ(WorkCreatureAt(index), nullptr) << index;
        StepCreatureMovement(g_vWorkCreatures[0], index);
    }
    EXPECT_TRUE(TryStepUp(0, 0.001, false));
    EXPECT_FALSE(TryStepUp(0, -0.001, false));
    // A creature with no work copy is not stepped.
    CMonster *lone = new CMonster(Keep(WalkerModel("lone", VERTEX3D(0.3, 0.5, 0.3))));
    g_vCreatures.Append(lone);
    Tick();
    EXPECT_EQ(lone->m_dY, 0.5);
    EXPECT_NEAR(p->m_dY, y, 1e-9);
    EXPECT_EQ(p->m_nHealth, 100);

    // A next controller the model does not have hides the object.
    CItem *item = AddItem(0, VERTEX3D(0.9, 0.5, 0.9));
    item->m_nDefaultController = 7;
    item->m_bAnimationEnded = 1;
    UpdateAnimation(item);
    EXPECT_EQ(ActiveController(item), -1);
    EXPECT_EQ(get_dword(item->m_pRenderState), 0u);
}

TEST_F(Simulation, CommitLeavesTheWindowThreadsInputAndServedSounds)
{
    LoadTestEnvironment();
    CPlayer *record = AddPlayer(0, 0);
    IKavroEngineSoundBuffer *sound = nullptr;
    ASSERT_EQ(AddSoundBuffer(record->m_pModel, &sound), S_OK);
    sound->Release();
    CPlayer *work = static_cast<CPlayer *>(g_vWorkCreatures[0]);
    record->QueueSoundStart(sound);
    work->CopyFrom(record, 1);                  // the tick takes its copy
    EXPECT_EQ(work->m_pStartSounds[0], sound);
    record->m_bMove[MOVE_JUMP] = 1;             // meanwhile the window thread takes input
    record->m_dYaw = 0.5;
    record->m_pStartSounds[0] = nullptr;        // and serves the sound
    work->m_nHealth = 90;
    record->CopyFrom(work, 0);                  // the commit
    EXPECT_EQ(record->m_nHealth, 90);
    EXPECT_EQ(record->m_bMove[MOVE_JUMP], 1);
    EXPECT_EQ(record->m_dYaw, 0.5);
    EXPECT_EQ(record->m_pStartSounds[0], nullptr);  // not played twice
    for (int i = 0; i < 9; ++i)
        record->QueueSoundStop(sound);          // the ninth finds no free slot
    for (IKavroEngineSoundBuffer *slot : record->m_pStopSounds)
        EXPECT_EQ(slot, sound);
}
