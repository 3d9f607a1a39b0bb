// Monster behaviour and the line-of-sight thread: sight in the cone, walking to the player,
// blows, shots, dying, tearing apart, dormancy, frantic monsters and the attackers' ring.
#include "CombatFixture.h"

#include <cmath>
#include <functional>

namespace {

class Monsters : public CombatTest
{
protected:
    void SetUp() override
    {
        CombatTest::SetUp();
        player = AddPlayer(VERTEX3D(0, 0, 0));
    }
    void TearDown() override
    {
        StopSight();
        CombatTest::TearDown();
    }

    void StartSight()
    {
        InterlockedExchange(&g_bStopThreads, 0);
        m_sight = CreateThread(nullptr, 0, LineOfSightThread, nullptr, 0, nullptr);
        ASSERT_NE(m_sight, nullptr);
    }
    // Asks the thread to stop; true when it ended within five seconds.
    bool StopSight()
    {
        if (!m_sight)
            return true;
        InterlockedExchange(&g_bStopThreads, 1);
        bool ended = WaitForSingleObject(m_sight, 5000) == WAIT_OBJECT_0;
        CloseHandle(m_sight);
        m_sight = nullptr;
        InterlockedExchange(&g_bStopThreads, 0);
        return ended;
    }

    // Ticks the player and the monsters (without movement) until done() holds, a millisecond
    // apart while the line-of-sight thread runs; false when it did not hold within the time.
    bool TickUntil(const std::function<bool()> &done, int milliseconds)
    {
        for (int i = 0; i < milliseconds; ++i) {
            Tick();
            if (done())
                return true;
            Sleep(1);
        }
        return false;
    }
    void Tick()
    {
        StepPlayer();
        for (CCreature *c : g_vCreatures)
            if ((c->m_nFlags & GOF_MONSTER) && ActiveController(c) >= 0)
                StepMonster(static_cast<CMonster *>(c));
    }

    // Stands in for the movement: Forward carries the monster along its facing.
    static void Walk(CMonster *m)
    {
        if (!m->m_bMove[MOVE_FORWARD])
            return;
        m->SetPositionX(m->m_dX + std::sin(m->m_dYaw) * m->m_dSpeed);
        m->SetPositionZ(m->m_dZ + std::cos(m->m_dYaw) * m->m_dSpeed);
        m->UpdateCollisionShapes();
    }

    static int R(const CMonster *m, int role) { return m->m_nAnimSlots[role]; }

    CPlayer *player = nullptr;
    HANDLE m_sight = nullptr;
};

constexpr int SKELETON = 12;
constexpr int CROW = 2;
constexpr int DEMON = 5;
constexpr int GHOST = 6;

} // namespace

TEST_F(Monsters, SeesThePlayerInItsConeWalksToHimAttacksDiesAndIsTornApart)
{
    const double u = g_dUnit;
    LoadBoxes({{VERTEX3D(-4 * u, 0, 0), VECTOR3D(2 * u, 10 * u, 10 * u)}});
    player->m_nHealth = 100000;
    CMonster *hunter = AddMonster(VERTEX3D(0, 0, 8 * u), SKELETON, kPi, 0.5);    // facing the player
    CMonster *away = AddMonster(VERTEX3D(8 * u, 0, 0), SKELETON, kPi / 2, 0.5);  // facing away
    CMonster *walled = AddMonster(VERTEX3D(-8 * u, 0, 0), SKELETON, kPi / 2, 0.5);   // behind a wall
    CMonster *crow = AddMonster(VERTEX3D(3 * u, 0, 8 * u), CROW, 0, 0.5, false); // near the hunter
    hunter->m_dSpeed = 0.5 * u;     // a quick walk keeps the test short

    // Seen: the thread gives the hunter the player; the hunter passes him on to the crow nearby.
    StartSight();
    EXPECT_TRUE(TickUntil([&] { return hunter->m_nTarget == 0 && crow->m_nTarget == 0; }, 10000));
    Sleep(100);
    Tick();
    EXPECT_TRUE(StopSight());
    EXPECT_EQ(away->m_nTarget, -1);
    EXPECT_EQ(walled->m_nTarget, -1);

    // Walks to him: the start, then the walk, turning and moving until his blow reaches.
    std::vector<int> seen;
    std::vector<int> blows;     // ticks at which the player took a blow
    int health = player->m_nHealth;
    for (int tick = 0; tick < 600; ++tick) {
        StepPlayer();
        StepMonster(hunter);
        double distance = std::hypot(hunter->m_dX, hunter->m_dZ);
        if (distance > 2 * u)
            Walk(hunter);
        int c = ActiveController(hunter);
        if (seen.empty() || seen.back() != c)
            seen.push_back(c);
        if (player->m_nHealth < health) {
            blows.push_back(tick);
            health = player->m_nHealth;
            EXPECT_LE(distance, 3 * u);
        }
    }
    if (seen.front() == R(hunter, ANIM_STAND))
        seen.erase(seen.begin());
    // The walking attack stops (the player stands still) and the standing attack repeats.
    EXPECT_EQ(seen, (std::vector<int>{R(hunter, ANIM_START), R(hunter, ANIM_WALK), R(hunter, ANIM_WALK_ATTACK),
                                      R(hunter, ANIM_STOP), R(hunter, ANIM_ATTACK)}));
    ASSERT_GE(blows.size(), 3u);
    for (size_t i = 1; i < blows.size(); ++i)
        EXPECT_GE(blows[i] - blows[i - 1], 40) << "one blow per half-second swing";
    EXPECT_LE(blows.size(), 600u / 40);

    // Dies: the dying animation, then it lies dead, with its dead shapes, and sleeps.
    hunter->TakeDamage(hunter->m_nHealth + 5, 0);
    seen = {ActiveController(hunter)};
    for (int tick = 0; tick < 200; ++tick) {
        StepMonster(hunter);
        int c = ActiveController(hunter);
        if (seen.back() != c)
            seen.push_back(c);
    }
    EXPECT_EQ(seen, (std::vector<int>{R(hunter, ANIM_ATTACK), R(hunter, ANIM_DYING), R(hunter, ANIM_DEAD)}));
    EXPECT_EQ(hunter->m_pCollisionSet, &hunter->m_DeadSet);
    EXPECT_FALSE(StepMonster(hunter));
    EXPECT_EQ(player->m_nHealth, health);   // the dead strike no more

    // Torn apart: the creature that stood on it wakes; it plays its last animation and vanishes.
    RememberAttacker(hunter, 4);
    crow->m_nAwake = 0;
    hunter->TakeDamage(100, 0);
    EXPECT_TRUE(StepMonster(hunter));
    EXPECT_EQ(ActiveController(hunter), R(hunter, ANIM_GIBBED));
    EXPECT_EQ(crow->m_nAwake, 1);
    for (int tick = 0; tick < 100; ++tick)
        if (ActiveController(hunter) >= 0)     // the tick passes over hidden creatures
            StepMonster(hunter);
    EXPECT_EQ(ActiveController(hunter), -1);
    EXPECT_EQ(get_dword(hunter->m_pRenderState), 0u);
}

TEST_F(Monsters, AnInvisiblePlayerIsNotSeenAndTheThreadStopsAtOnce)
{
    const double u = g_dUnit;
    LoadBoxes({{VERTEX3D(0.5, 0.5, 0.5), VECTOR3D(0.1, 0.1, 0.1)}});
    CMonster *watcher = AddMonster(VERTEX3D(0, 0, 40 * u), SKELETON, kPi);
    player->m_nInvisibility = 10000;
    StartSight();
    EXPECT_FALSE(TickUntil([&] { return watcher->m_nTarget >= 0; }, 300));
    player->m_nInvisibility = 0;
    EXPECT_TRUE(TickUntil([&] { return watcher->m_nTarget == 0; }, 10000));
    DWORD start = GetTickCount();
    EXPECT_TRUE(StopSight());
    EXPECT_LT(GetTickCount() - start, 1000u);
    // A hunter keeps the player once he turns invisible.
    player->m_nInvisibility = 10000;
    Tick();
    EXPECT_EQ(watcher->m_nTarget, 0);
}

TEST_F(Monsters, TargetsPassToNeighboursOfTheSameKindAndADeadMonsterAlertsOnce)
{
    const double u = g_dUnit;
    player->m_nInvisibility = 1000000;  // nobody sees the player himself
    CMonster *prey = AddMonster(VERTEX3D(0.5, 0, 0.5), DEMON, 0);
    CMonster *hunter = AddMonster(VERTEX3D(0, 0, 0.5), SKELETON, 0);
    CMonster *sameKind = AddMonster(VERTEX3D(3 * u, 0, 0.5), SKELETON, kPi);
    CMonster *otherKind = AddMonster(VERTEX3D(-3 * u, 0, 0.5), DEMON, kPi);
    CMonster *farAway = AddMonster(VERTEX3D(0, 0, 0.5 + 6 * u), SKELETON, kPi);
    hunter->m_nTarget = CreatureIndexOf(prey);
    StartSight();
    EXPECT_TRUE(TickUntil([&] { return sameKind->m_nTarget == hunter->m_nTarget; }, 10000));
    TickUntil([] { return false; }, 100);
    EXPECT_EQ(otherKind->m_nTarget, -1);   // a monster hunting a monster alerts its own kind only
    EXPECT_EQ(farAway->m_nTarget, -1);     // beyond 5 units
    EXPECT_TRUE(StopSight());

    // A dead monster hit once more passes the player on once.
    ClearLevelArrays();
    player = AddPlayer(VERTEX3D(0, 0, 0));
    CMonster *dead = AddMonster(VERTEX3D(0.5, 0, 0.5), SKELETON, 0);
    CMonster *neighbour = AddMonster(VERTEX3D(0.5 + 2 * u, 0, 0.5), DEMON, 0);
    dead->m_nHealth = -5;
    Play(dead, R(dead, ANIM_DEAD));
    StartSight();
    TickUntil([] { return false; }, 20);   // the thread sees both
    dead->TakeDamage(1, 0);     // provoked, hunting the player
    ASSERT_EQ(dead->m_bProvoked, 1);
    EXPECT_TRUE(TickUntil([&] { return neighbour->m_nTarget == 0 && dead->m_bProvoked == 0; }, 10000))
        << neighbour->m_nTarget << " " << dead->m_bProvoked << " " << dead->m_nTarget << " " << dead->m_nHealth;
    neighbour->m_nTarget = -1;
    TickUntil([] { return false; }, 200);
    EXPECT_EQ(neighbour->m_nTarget, -1);
    EXPECT_TRUE(StopSight());
}

TEST_F(Monsters, DormantMonstersAreLeftAlone)
{
    struct Case
    {
        int awake, role, target, ground, liquid;
        bool flyer;
        int health;
        bool dormant;
    };
    const Case cases[] = {
        {0, ANIM_STAND, -1, GROUND_STANDING, 0, false, 80, true},
        {1, ANIM_STAND, -1, GROUND_STANDING, 0, false, 80, false},      // woken
        {0, ANIM_STAND, 0, GROUND_STANDING, 0, false, 80, false},       // hunting
        {0, ANIM_STAND, -1, GROUND_AIRBORNE, 0, false, 80, false},      // falling
        {0, ANIM_STAND, -1, GROUND_STANDING, 1, false, 80, false},      // in a liquid
        {0, ANIM_STAND, -1, GROUND_AIRBORNE, 0, true, 80, true},        // hovering
        {0, ANIM_STAND, -1, GROUND_SUBMERGED, 0, true, 80, false},
        {0, ANIM_DEAD, -1, GROUND_STANDING, 0, false, -5, true},
        {0, ANIM_GIBBED, -1, GROUND_AIRBORNE, 0, false, -100, true},
        {0, ANIM_WALK, -1, GROUND_STANDING, 0, false, 80, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << " ground " << c.ground);
        CMonster *m = AddMonster(VERTEX3D(0.5, 0, 0.5), SKELETON, 0, 1.0, !c.flyer);
        m->m_nAwake = c.awake;
        m->m_nTarget = c.target;
        m->m_nGround = c.ground;
        m->m_nLiquidIndex = c.liquid;
        m->m_nHealth = c.health;
        Play(m, R(m, c.role), 0.1);
        EXPECT_EQ(StepMonster(m, false), !c.dormant);
    }
}

TEST_F(Monsters, DamageDecidesBetweenDyingAndTearingApart)
{
    struct Case
    {
        int kind;
        bool flyer;
        int health;         // after the damage
        int role;           // playing
        int queued, next;   // roles; -1 none
        bool now;
    };
    const Case cases[] = {
        {SKELETON, false, -5, ANIM_WALK, ANIM_STOP, ANIM_DYING, false},     // the walk stops first
        {SKELETON, false, -5, ANIM_ATTACK, -1, ANIM_DYING, false},
        {SKELETON, false, -81, ANIM_WALK, ANIM_GIBBED, -1, true},
        {GHOST, false, 0, ANIM_STAND, ANIM_GIBBED, -1, true},               // any damage tears a ghost
        {CROW, true, -5, ANIM_STAND, -1, ANIM_DYING, true},                 // a flyer drops at once
        {1, false, -5, ANIM_ATTACK, ANIM_START, ANIM_DYING, false},         // the alternative transition
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " health " << c.health);
        CMonster *m = AddMonster(VERTEX3D(0.5, 0, 0.5), c.kind, 0, 1.0, !c.flyer);
        m->m_nHealth = c.health;
        m->m_nAwake = 1;
        m->m_nTarget = 0;   // a crow without a target would only circle
        Play(m, R(m, c.role), 0.1);
        StepMonster(m, false);
        EXPECT_EQ(m->m_nQueuedController, c.queued >= 0 ? R(m, c.queued) : -1);
        EXPECT_EQ(m->m_nDefaultController, c.next >= 0 ? R(m, c.next) : -1);
        EXPECT_EQ(m->m_bAnimationEnded, c.now ? 1 : 0);
    }
}

TEST_F(Monsters, AShooterFiresOncePerPassAtItsReleaseTime)
{
    const double u = g_dUnit;
    FillPool(STRIKE_FIRE_BALL, 4);
    CMonster *demon = AddMonster(VERTEX3D(0, 0, 8 * u), DEMON, kPi);
    demon->m_nTarget = 0;
    struct Case
    {
        double yaw, t;
        int fired;
    };
    const Case cases[] = {
        {kPi, 0.49, 0}, {kPi, 0.51, 1}, {kPi, 0.53, 1}, {kPi, 0.56, 1}, {kPi, 0.52, 2},  // a new pass
        {0, 0.51, 2},   // facing away: no shot
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.t);
        demon->m_dYaw = c.yaw;
        if (c.yaw == 0)
            demon->m_bFiredOnce = 0;
        Play(demon, R(demon, ANIM_SHOOT), c.t);
        StepMonster(demon, false);
        EXPECT_EQ(StrikesInUse(STRIKE_FIRE_BALL), c.fired);
    }
    const CStrike *ball = (*g_vStrikePools[STRIKE_FIRE_BALL])[0];
    EXPECT_EQ(ball->m_nShooter, 1);
    EXPECT_EQ(ball->m_nDamage, 30);
    // From its strike start, one unit ahead and half a unit up, toward the player's centre.
    EXPECT_NEAR(ball->m_dZ, 7 * u, 1e-12);
    EXPECT_NEAR(ball->m_dY, 0.5 * u, 1e-12);
    EXPECT_LT(ball->m_vVelocity.z, 0);
    EXPECT_NEAR(grimvale::VectorLength(ball->m_vVelocity), 0.5 * u, 1e-12);
}

TEST_F(Monsters, TurnsTowardItsTargetAndFranticMonstersTurnOnEachOther)
{
    const double u = g_dUnit;
    // The player straight behind: it still turns, at 0.02 rad a tick.
    CMonster *m = AddMonster(VERTEX3D(0, 0, 8 * u), SKELETON, 0);
    m->m_nTarget = 0;
    Play(m, R(m, ANIM_WALK), 0.1);
    StepMonster(m, false);
    EXPECT_NEAR(std::fabs(m->m_dYaw - 0), 0.02, 1e-12);
    EXPECT_EQ(m->m_bMove[MOVE_FORWARD], 0);     // not aligned yet
    m->m_dYaw = kPi + 0.01;
    StepMonster(m, false);
    EXPECT_NEAR(m->m_dYaw, kPi, 1e-9);          // the last bit of the turn
    EXPECT_EQ(m->m_bMove[MOVE_FORWARD], 1);

    // Frantic monsters: the nearest living monster within 2 world units becomes the target.
    CMonster *neighbour = AddMonster(VERTEX3D(0, 0, 10 * u), SKELETON, 0);
    CMonster *closer = AddMonster(VERTEX3D(u, 0, 8 * u), SKELETON, 0);
    closer->m_nHealth = 0;  // dead ones do not count
    player->m_nFranticMonsters = 1000;
    StepMonster(m, false);
    EXPECT_EQ(m->m_nTarget, CreatureIndexOf(neighbour));
}

// A standing walker with a target: in reach it attacks, or stands on when its kind has no
// standing attack; out of reach it sets off walking.
TEST_F(Monsters, AStandingWalkerAttacksInReachOrStandsOn)
{
    const double u = g_dUnit;
    struct Case
    {
        const char *what;
        double z;
        bool hasAttack;
        int queued, next;   // roles; -1 none
    };
    const Case cases[] = {
        {"in reach", 2 * u, true, -1, ANIM_ATTACK},
        {"in reach without a standing attack", 2 * u, false, -1, ANIM_STAND},
        {"out of reach", 8 * u, true, ANIM_START, ANIM_WALK},
        {"out of reach without a standing attack", 8 * u, false, ANIM_START, ANIM_WALK},
    };
    for (const Case &c : cases) {
        CMonster *m = AddMonster(VERTEX3D(0, 0, c.z), SKELETON, kPi);   // facing the player
        if (!c.hasAttack)
            m->m_nAnimSlots[ANIM_ATTACK] = -1;
        m->m_nTarget = 0;
        m->m_vTargetSeen = VERTEX3D(0, 0, 0);
        Play(m, R(m, ANIM_STAND), 0.1);
        StepMonster(m, false);
        EXPECT_EQ(m->m_nQueuedController, c.queued < 0 ? -1 : R(m, c.queued)) << c.what;
        EXPECT_EQ(m->m_nDefaultController, R(m, c.next)) << c.what;
        EXPECT_EQ(m->m_bMove[MOVE_FORWARD], 0) << c.what;
    }
}

TEST_F(Monsters, TheAttackersRingHoldsFourDifferentCreatures)
{
    CMonster *m = AddMonster(VERTEX3D(0.5, 0, 0.5), SKELETON, 0);
    m->m_nRecentAttackers[0] = m->m_nRecentAttackers[1] = m->m_nRecentAttackers[2] = m->m_nRecentAttackers[3] = -1;
    m->m_nRecentAttackerNext = 0;
    for (int index : {3, 3, 5, 7, 5, 9, 11})
        RememberAttacker(m, index);
    EXPECT_EQ(std::vector<int>(m->m_nRecentAttackers, m->m_nRecentAttackers + 4), (std::vector<int>{11, 5, 7, 9}));
    EXPECT_EQ(m->m_nRecentAttackerNext, 1);
    m->m_nRecentAttackerNext = 17;  // a cursor out of range starts over
    RememberAttacker(m, 2);
    EXPECT_EQ(m->m_nRecentAttackers[0], 2);
}

TEST_F(Monsters, AWalkerTurnsAsideBeforeADeepDropUnlessSomethingSolidLiesBelow)
{
    const double u = g_dUnit;
    // Ground 20 x 20 fields over the world: flat at 0 up to x = 0.1, a cliff down to -0.5 units by
    // x = 0.2, flat below.
    IModel *env = Keep(CreateModel("<environment>"));
    AddCylinder(env, "<map_end>", VERTEX3D(-0.9, 0.9, -0.9), 0.05, 0.05);
    IGrid *grid = AddChild<IGrid>(env, TC_GRID, IID_IGrid, "floor <regular>");
    grid->SetDimensions(20, 20);
    for (DWORD r = 0; r <= 20; ++r)
        for (DWORD c = 0; c <= 20; ++c) {
            IVERTEX3DProperty *v = nullptr;
            grid->GetVertex(c, r, &v);
            double x = -1 + c * 0.1;
            VERTEX3D p(x, x > 0.15 ? -0.5 : 0, -1 + r * 0.1);
            set_vertex3d(v, &p);
        }
    // A ledge just below the cliff's edge, on the near side (z < 0) only.
    AddBox(env, "ledge", VERTEX3D(0.15, -u, -0.3), VECTOR3D(0.1, 2 * u, 0.4));
    LoadEnvironment(env);
    struct Case
    {
        double x, z;
        bool turnsAside;
    };
    // The same monsters in a level whose unit is tiny beside them (a scene a million million
    // units wide): the points below the probe, a tenth of a unit apart, would be billions a
    // tick; they are spread out, and the ledge is still found.
    const Case cases[] = {
        {0.0, 0.3, false},      // flat ground ahead
        {0.095, 0.3, true},     // the cliff ahead
        {0.095, -0.3, false},   // the cliff, with the ledge under it
    };
    player->SetPositionX(0.9);
    for (double unit : {u, 2e-12}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.x << " " << c.z << " unit " << unit);
            player->SetPositionZ(c.z);
            CMonster *m = AddMonster(VERTEX3D(c.x, u, c.z), SKELETON, kPi / 2);     // facing +x, the player
            m->m_nTarget = 0;
            Play(m, R(m, ANIM_WALK), 0.1);
            g_dUnit = unit;
            StepMonster(m, false);
            g_dUnit = u;
            EXPECT_EQ(m->m_bMove[MOVE_FORWARD], 1);
            EXPECT_EQ(m->m_dWanderX != 0, c.turnsAside);
            EXPECT_EQ(m->m_nStuckTicks, 1u);    // counted on after a new wander point
        }
    }
}

// The line-of-sight thread sees every creature of the level, however many there are.
TEST_F(Monsters, MonstersPastTheFirstThousandsStillSeeThePlayer)
{
    const double u = g_dUnit;
    LoadBoxes({{VERTEX3D(0.5, 0.5, 0.5), VECTOR3D(0.1, 0.1, 0.1)}});
    // Five thousand monsters without a model (hidden: the thread and the tick pass over them).
    CMonster *model = AddMonster(VERTEX3D(0.9, 0, 0.9), SKELETON, 0);
    model->m_nLiquidMode = MOTION_FLYER;    // its collision set follows its health, not its model
    for (int i = 0; i < 5000; ++i) {
        CMonster *hidden = new CMonster(nullptr);
        hidden->CopyFrom(model, 1);
        hidden->m_pModel = nullptr;
        Enter(hidden, new CMonster(nullptr));
    }
    CMonster *late = AddMonster(VERTEX3D(0, 0, 8 * u), SKELETON, kPi);   // facing the player
    ASSERT_EQ(CreatureIndexOf(late), 5002);
    StartSight();
    EXPECT_TRUE(TickUntil([&] { return late->m_nTarget == 0; }, 10000));
    EXPECT_TRUE(StopSight());
}

TEST_F(Monsters, FlyersAndSwimmersAttackWhereTheyHoverAndCrowsCircle)
{
    const double u = g_dUnit;
    player->m_nHealth = 1000;
    // A bat half a unit above the player, two units away, facing him: in reach.
    CMonster *bat = AddMonster(VERTEX3D(0, 0.5 * u, 2 * u), 0, kPi, 1.0, false);
    bat->m_nTarget = 0;
    Play(bat, R(bat, ANIM_STAND), 0.1);
    StepMonster(bat, false);
    EXPECT_EQ(bat->m_nDefaultController, R(bat, ANIM_ATTACK));
    EXPECT_EQ(bat->m_bMove[MOVE_FORWARD], 1);
    EXPECT_EQ(bat->m_bMove[MOVE_CROUCH], 1);    // down toward him
    EXPECT_EQ(bat->m_bMove[MOVE_JUMP], 0);
    // Its blow lands in the tick that reaches the hit time, once.
    Play(bat, R(bat, ANIM_ATTACK), 0.295);
    StepMonster(bat, false);
    EXPECT_EQ(player->m_nHealth, 1000);
    Play(bat, R(bat, ANIM_ATTACK), 0.301);
    StepMonster(bat, false);
    const int afterBlow = player->m_nHealth;
    EXPECT_LT(afterBlow, 1000);
    Play(bat, R(bat, ANIM_ATTACK), 0.309);  // still inside the tick's window: not again
    StepMonster(bat, false);
    EXPECT_EQ(player->m_nHealth, afterBlow);
    // Out of reach it flies on.
    bat->SetPositionZ(10 * u);
    bat->UpdateCollisionShapes();
    StepMonster(bat, false);
    EXPECT_EQ(bat->m_nDefaultController, R(bat, ANIM_WALK));

    // A crow without a target circles: forward and turning left.
    CMonster *crow = AddMonster(VERTEX3D(0.5, 0.5, 0.5), CROW, 0, 1.0, false);
    crow->m_bMove[MOVE_JUMP] = 1;
    EXPECT_TRUE(StepMonster(crow, false));
    EXPECT_EQ(std::vector<uint8_t>(crow->m_bMove, crow->m_bMove + MOVE_COUNT),
              (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 1, 0, 0, 0}));

    // Dying: a swimmer sinks into its dead pose; a flyer falls until it lands or sinks.
    struct Case
    {
        int mode, ground;
        bool dead;
    };
    const Case cases[] = {
        {MOTION_SWIMMER, GROUND_AIRBORNE, true},
        {MOTION_FLYER, GROUND_AIRBORNE, false},
        {MOTION_FLYER, GROUND_STANDING, true},
        {MOTION_FLYER, GROUND_SUBMERGED, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.ground);
        CMonster *m = AddMonster(VERTEX3D(-0.5, 0.5, 0.5), 9, 0, 1.0, false);  // a lionfish
        m->m_nLiquidMode = c.mode;
        m->m_nGround = c.ground;
        m->m_nHealth = -5;
        m->m_nAwake = 1;
        m->m_nDefaultController = R(m, ANIM_DYING);
        Play(m, R(m, ANIM_DYING), 0.1);
        StepMonster(m, false);
        EXPECT_EQ(m->m_nDefaultController, c.dead ? R(m, ANIM_DEAD) : R(m, ANIM_DYING));
    }
}
