// Strikes: launching from a pool, flight in sub-steps, hits on creatures and walls, blast damage,
// splash and knock-back, the time warp, and the creatures a strike passes over.
#include "CombatFixture.h"

#include <cmath>

namespace {

class Strikes : public CombatTest
{
protected:
    void SetUp() override
    {
        CombatTest::SetUp();
        player = AddPlayer(VERTEX3D(0, 0, 0));
    }
    // Puts a strike of the pool into flight at p with velocity v (world units per tick).
    CStrike *Flying(int kind, VERTEX3D p, VECTOR3D v, int shooter)
    {
        CStrike *s = (*g_vStrikePools[kind])[0];
        Play(s, 0);
        s->m_nDefaultController = 0;
        s->m_dX = p.x;
        s->m_dY = p.y;
        s->m_dZ = p.z;
        s->m_vStart = p;
        s->m_vVelocity = v;
        s->m_nShooter = shooter;
        return s;
    }

    CPlayer *player = nullptr;
};

} // namespace

TEST_F(Strikes, AStrikeFliesInSubStepsAndStopsAtTheFirstOneInsideAWall)
{
    const double u = g_dUnit;
    LoadBoxes({{VERTEX3D(0, 0, 10 * u), VECTOR3D(10 * u, 10 * u, 2 * u)}});   // its face at z = 9 units
    FillPool(STRIKE_BULLET, 1);
    struct Case
    {
        double speed;       // units per tick
        double startZ;      // units
        double afterZ;      // units, after the first tick of flight
    };
    const Case cases[] = {
        {0.35, 8.9, 8.9 + 2 * 0.0875},  // 4 sub-steps of 0.0875: the second lands inside
        {0.05, 8.98, 9.03},             // 1 step: it lands inside, found in the next tick
        {0.4, 1.0, 1.4},                // open space: the whole flight
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed);
        CStrike *s = (*g_vStrikePools[STRIKE_BULLET])[0];
        s->m_nDefaultController = -1;
        s->m_pModel->SetActiveController(-1);
        player->m_nShotsMissed = 0;
        ASSERT_TRUE(FireStrike(0, g_vStrikePools[STRIKE_BULLET], VERTEX3D(0, 0, c.startZ * u), VECTOR3D(0, 0, 3),
                               c.speed, 0));
        EXPECT_EQ(s->m_nDefaultController, 2);
        EXPECT_EQ(ActiveController(s), -1);     // armed; it shows at the end of the tick
        StepStrikes();
        EXPECT_EQ(ActiveController(s), 2);
        EXPECT_EQ(get_dword(s->m_pRenderState), 1u);
        EXPECT_NEAR(s->m_dZ, c.startZ * u, 1e-12);
        StepStrikes();
        EXPECT_NEAR(s->m_dZ, c.afterZ * u, 1e-9);
        VERTEX3D shown = get_vertex3d(s->m_pCentre);
        EXPECT_NEAR(shown.z, s->m_dZ, 1e-12);
        if (c.afterZ < 9) {
            EXPECT_EQ(s->m_nDefaultController, 2);
            continue;
        }
        StepStrikes();
        EXPECT_NEAR(s->m_dZ, c.afterZ * u, 1e-9);  // stopped where the wall was found
        EXPECT_EQ(ActiveController(s), 1);          // the impact
        EXPECT_EQ(player->m_nShotsMissed, 1);
        for (int tick = 0; tick < 10; ++tick)
            StepStrikes();
        EXPECT_EQ(ActiveController(s), -1);         // free again, hidden
        EXPECT_EQ(get_dword(s->m_pRenderState), 0u);
    }
}

TEST_F(Strikes, LaunchTurnsIntoFlightOneUnitFromTheStart)
{
    FillPool(STRIKE_ARROW, 1);
    CStrike *s = (*g_vStrikePools[STRIKE_ARROW])[0];
    ASSERT_TRUE(FireStrike(0, g_vStrikePools[STRIKE_ARROW], VERTEX3D(0, 0, 0), VECTOR3D(1, 0, 0), 0, 0));
    EXPECT_DOUBLE_EQ(s->m_dSpeed, 0.4);     // the pool's own speed
    EXPECT_EQ(s->m_nDamage, 10);
    // Yaw and pitch of the model follow the flight: toward +x is -90 degrees.
    IDOUBLEProperty *yaw = nullptr;
    s->m_pModel->GetAngles(0, &yaw);
    EXPECT_NEAR(get_double(yaw), -90, 1e-9);
    // The animation step alone shows it at its start, playing the launch.
    s->m_pModel->SetActiveController(-1);
    UpdateAnimation(s);
    EXPECT_EQ(ActiveController(s), 2);
    EXPECT_EQ(get_dword(s->m_pRenderState), 1u);
    EXPECT_EQ(get_vertex3d(s->m_pCentre).x, 0);
    s->m_pModel->SetActiveController(-1);   // armed again, for the strike step
    s->m_bAnimationEnded = 1;
    int ticks = 0;
    while (ActiveController(s) != 0 && ticks < 10) {
        StepStrikes();
        ++ticks;
    }
    EXPECT_EQ(ticks, 4);    // shown, then 0.4, 0.8 and 1.2 units: past one unit it flies on
    EXPECT_NEAR(s->m_dX, 1.2 * g_dUnit, 1e-12);
}

TEST_F(Strikes, ABulletHitsAMonsterWithDamageSplashAndKnockBack)
{
    CMonster *monster = AddMonster(VERTEX3D(0, 0, 5.05 * g_dUnit), 12, kPi);
    SPLASH_SET *splash = GiveSplashSet(monster);
    FillPool(STRIKE_BULLET, 1);
    CStrike *s = (*g_vStrikePools[STRIKE_BULLET])[0];
    ASSERT_TRUE(FireStrike(0, g_vStrikePools[STRIKE_BULLET], VERTEX3D(0, 0, 0), VECTOR3D(0, 0, 1), 2, 15));
    for (int tick = 0; tick < 5 && ActiveController(s) != 1; ++tick)
        StepStrikes();
    EXPECT_EQ(ActiveController(s), 1);
    EXPECT_EQ(monster->m_nHealth, 80 - 15);
    EXPECT_EQ(monster->m_nTarget, 0);
    EXPECT_EQ(monster->m_bProvoked, 1);
    EXPECT_EQ(player->m_nShotsHit, 1);
    EXPECT_EQ(player->m_nShotsMissed, 0);
    // Stopped at the first sub-step inside the shapes' box and within the body cylinder's reach
    // (0.8 units + the strike's 0.1).
    EXPECT_NEAR(s->m_dZ, 4.3 * g_dUnit, 1e-9);
    ASSERT_EQ(SplashesPlaying(splash), 1);
    VERTEX3D at = get_vertex3d(splash->centres[0]);
    EXPECT_NEAR(at.z, s->m_dZ, 1e-12);
    // Pushed away from the strike: 0.0005 units per point of damage.
    EXPECT_NEAR(monster->m_vVelocity.z, 0.0005 * g_dUnit * 15, 1e-12);
}

TEST_F(Strikes, BlastDamageFallsWithDistance)
{
    const double u = g_dUnit;
    struct Candidate
    {
        double offset;      // units along x from the strike
        int expected;       // damage taken
    };
    // A rocket (100 damage, 3 units of blast) bursts in the first monster.
    const Candidate candidates[] = {{1.25, 58}, {2.9, 3}, {2.98, 0}, {3.1, 0}};
    CMonster *victim = AddMonster(VERTEX3D(0, 0, 0.5), 5, 0);
    const VERTEX3D burst(0, 0.5 * u, 0.5);  // the victim's strike sphere
    std::vector<CMonster *> around;
    for (const Candidate &c : candidates) {
        around.push_back(AddMonster(VERTEX3D(c.offset * u, burst.y, 0.5), 5, 0));
        GiveSplashSet(around.back());
    }
    FillPool(STRIKE_ROCKET, 1);
    Flying(STRIKE_ROCKET, burst, VECTOR3D(0, 0, 0.1 * u), 0);
    StepStrikes();
    EXPECT_EQ(victim->m_nHealth, 2000 - 100);
    for (size_t i = 0; i < around.size(); ++i) {
        SCOPED_TRACE(candidates[i].offset);
        EXPECT_EQ(around[i]->m_nHealth, 2000 - candidates[i].expected);
        EXPECT_EQ(SplashesPlaying(around[i]->m_pSplashSet), candidates[i].expected > 0 ? 1 : 0);
        EXPECT_EQ(around[i]->m_vVelocity.x > 0, candidates[i].expected > 0);
    }
    EXPECT_EQ(player->m_nHealth, 100);      // far away
    EXPECT_EQ(player->m_nShotsHit, 1);
}

TEST_F(Strikes, ABlastReachesThePlayersOwnRocketsButNoMonsterShooter)
{
    const double u = g_dUnit;
    LoadBoxes({{VERTEX3D(0, 0, 2 * u), VECTOR3D(10 * u, 10 * u, 2 * u)}});     // a wall 1 unit ahead
    CMonster *demon = AddMonster(VERTEX3D(1.5 * u, 0, 0), 5, 0);
    struct Case
    {
        int pool, shooter;
        bool playerHurt, demonHurt;
    };
    const Case cases[] = {
        {STRIKE_ROCKET, 0, true, true},         // his own rocket hurts the player
        {STRIKE_BULLET, 0, false, false},       // a bullet has no blast
        {STRIKE_FIRE_BALL, 1, true, false},     // the demon's fire ball spares the demon
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pool);
        FillPool(c.pool, 1);
        player->m_nHealth = 100;
        demon->m_nHealth = 2000;
        Flying(c.pool, VERTEX3D(0, 0, 0.95 * u), VECTOR3D(0, 0, 0.1 * u), c.shooter);
        StepStrikes();
        StepStrikes();
        EXPECT_EQ(player->m_nHealth < 100, c.playerHurt);
        EXPECT_EQ(demon->m_nHealth < 2000, c.demonHurt);
    }
}

TEST_F(Strikes, ArrowsVanishInCreaturesAndStrikeWalls)
{
    const double u = g_dUnit;
    LoadBoxes({{VERTEX3D(0, 0, -5 * u), VECTOR3D(10 * u, 10 * u, 2 * u)}});
    CMonster *monster = AddMonster(VERTEX3D(0, 0, 5 * u), 12, kPi);
    FillPool(STRIKE_ARROW, 2);
    CStrike *into = (*g_vStrikePools[STRIKE_ARROW])[0];
    CStrike *wall = (*g_vStrikePools[STRIKE_ARROW])[1];
    const int crossbowman = 1;
    Flying(STRIKE_ARROW, VERTEX3D(0, 0, 4.3 * u), VECTOR3D(0, 0, 0.1 * u), 0);
    Play(wall, 0);
    wall->m_nDefaultController = 0;
    wall->m_dX = 0;
    wall->m_dY = 0;
    wall->m_dZ = -3.95 * u;
    wall->m_vVelocity = VECTOR3D(0, 0, -0.1 * u);
    wall->m_nShooter = crossbowman;
    StepStrikes();
    EXPECT_EQ(monster->m_nHealth, 80 - 10);
    EXPECT_EQ(ActiveController(into), -1);
    EXPECT_EQ(get_dword(into->m_pRenderState), 0u);
    StepStrikes();
    EXPECT_EQ(ActiveController(wall), 1);
}

TEST_F(Strikes, AFullPoolLosesTheShot)
{
    FillPool(STRIKE_BULLET, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(FireStrike(0, g_vStrikePools[STRIKE_BULLET], VERTEX3D(0, 0, 0), VECTOR3D(0, 0, 1), 0, 0));
    EXPECT_FALSE(FireStrike(0, g_vStrikePools[STRIKE_BULLET], VERTEX3D(0, 0, 0), VECTOR3D(0, 0, 1), 0, 0));
    EXPECT_EQ(StrikesInUse(STRIKE_BULLET), 3);
    // No pool, or no direction to fly in: no shot.
    FillPool(STRIKE_ROCKET, 1);
    EXPECT_FALSE(FireStrike(0, nullptr, VERTEX3D(0, 0, 0), VECTOR3D(0, 0, 1), 0, 0));
    EXPECT_FALSE(FireStrike(0, g_vStrikePools[STRIKE_ROCKET], VERTEX3D(0, 0, 0), VECTOR3D(0, 0, 0), 0, 0));
    EXPECT_EQ(StrikesInUse(STRIKE_ROCKET), 0);
}

TEST_F(Strikes, TheTimeWarpSlowsMonsterStrikesButNotThePlayers)
{
    FillPool(STRIKE_BULLET, 1);
    FillPool(STRIKE_FIRE_BALL, 1);
    AddMonster(VERTEX3D(0.5, 0, 0.5), 5, 0);
    const VECTOR3D v(0, 0, 0.05 * g_dUnit);
    CStrike *bullet = Flying(STRIKE_BULLET, VERTEX3D(0, 0, 0.2), v, 0);
    CStrike *fireBall = Flying(STRIKE_FIRE_BALL, VERTEX3D(0, 0, -0.2), v, 1);
    g_dTimeFactor = 0.5;
    StepStrikes();
    EXPECT_NEAR(bullet->m_dZ, 0.2 + v.z, 1e-12);
    EXPECT_NEAR(fireBall->m_dZ, -0.2 + v.z / 2, 1e-12);
}

TEST_F(Strikes, VictimsAreLivingShownCreaturesOtherThanTheShooter)
{
    CMonster *monster = AddMonster(VERTEX3D(0.2, 0, 0.2), 12, 0);
    FillPool(STRIKE_BULLET, 1);
    CStrike *s = Flying(STRIKE_BULLET, VERTEX3D(0.2, 0.5 * g_dUnit, 0.2), VECTOR3D(0, 0, 0), 0);
    EXPECT_EQ(FindStrikeVictim(s), 1);
    s->m_nShooter = 1;
    EXPECT_EQ(FindStrikeVictim(s), -1);     // its own strike
    s->m_nShooter = 0;
    Play(monster, monster->m_nAnimSlots[ANIM_GIBBED]);
    EXPECT_EQ(FindStrikeVictim(s), -1);     // torn apart
    monster->m_pModel->SetActiveController(-1);
    EXPECT_EQ(FindStrikeVictim(s), -1);     // hidden
    Play(monster, 0);
    s->m_dY = 2 * g_dUnit;
    EXPECT_EQ(FindStrikeVictim(s), -1);     // above the shapes
    s->m_dX = s->m_dZ = 0;
    s->m_dY = -0.5 * g_dUnit;   // the player's body hangs below his eyes
    s->m_nShooter = 1;
    EXPECT_EQ(FindStrikeVictim(s), 0);      // the player, hit by a monster's strike
}
