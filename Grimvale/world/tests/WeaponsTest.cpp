// The player's weapons: fire windows and ammunition of each weapon, reloads, running empty, weapon
// cycling and selection, the knife's blow, and a dead player's pose.
#include "CombatFixture.h"

#include <cmath>

namespace {

class Weapons : public CombatTest
{
protected:
    void SetUp() override
    {
        CombatTest::SetUp();
        player = AddPlayer(VERTEX3D(0, 0, 0));
        player->m_nOwnedWeapons = 0xFF;
        for (int kind : {STRIKE_BULLET, STRIKE_ROCKET, STRIKE_PLASMA_CELL, STRIKE_ENERGY_BALL})
            FillPool(kind, 8);
    }
    void FreeAllStrikes()
    {
        for (STRIKE_POOL *pool : g_vStrikePools)
            for (CStrike *s : *pool) {
                s->m_nDefaultController = -1;
                s->m_pModel->SetActiveController(-1);
            }
    }
    // Holds one weapon with the given rounds and plays controller c from time t.
    void Hold(int weapon, int magazine, int reserve, int c, double t = 0)
    {
        player->m_nCurrentWeapon = weapon;
        player->m_nMagazine[weapon] = magazine;
        player->m_nReserveAmmo[weapon] = reserve;
        player->m_bFiredOnce = 0;
        player->m_nQueuedController = -1;
        player->m_nDefaultController = c;
        player->m_bAnimationEnded = 0;
        Play(player, c, t);
    }
    int Active() const { return ActiveController(player); }

    CPlayer *player = nullptr;
};

} // namespace

TEST_F(Weapons, EachWeaponFiresInsideItsWindowOnceAndSpendsItsRounds)
{
    struct Case
    {
        int weapon, fire;
        double t;
        bool fires;
        int pool, shots;
        bool fromMagazine;
        double speed;   // units per tick of the shots
        int damage;
    };
    const Case cases[] = {
        {1, 7, 0.0, true, STRIKE_BULLET, 1, true, 2, 15},
        {1, 7, 0.024, true, STRIKE_BULLET, 1, true, 2, 15},
        {1, 7, 0.026, false, STRIKE_BULLET, 1, true, 2, 15},
        {2, 12, 0.01, true, STRIKE_BULLET, 3, true, 2, 30},
        {3, 20, 0.01, true, STRIKE_BULLET, 1, true, 6, 80},
        {4, 26, 0.01, true, STRIKE_BULLET, 1, false, 1, 15},
        {5, 31, 0.01, true, STRIKE_ROCKET, 1, true, 0.2, 100},
        {5, 31, 0.03, false, STRIKE_ROCKET, 1, true, 0.2, 100},
        {6, 36, 0.01, true, STRIKE_PLASMA_CELL, 1, false, 0.5, 40},
        {7, 40, 1.99, false, STRIKE_ENERGY_BALL, 1, false, 0.2, 1000},
        {7, 40, 2.0, true, STRIKE_ENERGY_BALL, 1, false, 0.2, 1000},
        {7, 40, 2.024, true, STRIKE_ENERGY_BALL, 1, false, 0.2, 1000},
        {7, 40, 2.025, false, STRIKE_ENERGY_BALL, 1, false, 0.2, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "weapon " << c.weapon << " at " << c.t);
        FreeAllStrikes();
        Hold(c.weapon, 5, 5, c.fire, c.t);
        player->m_bRequests[0] = 1;
        StepPlayer(false);
        EXPECT_EQ(StrikesInUse(c.pool), c.fires ? c.shots : 0);
        const int left = c.fires ? 4 : 5;
        EXPECT_EQ(player->m_nMagazine[c.weapon], c.fromMagazine ? left : 5);
        EXPECT_EQ(player->m_nReserveAmmo[c.weapon], c.fromMagazine ? 5 : left);
        if (!c.fires)
            continue;
        EXPECT_EQ(player->m_bFiredOnce, 1);
        const CStrike *first = (*g_vStrikePools[c.pool])[0];
        EXPECT_EQ(first->m_nShooter, 0);
        EXPECT_EQ(first->m_nDamage, c.damage);
        EXPECT_NEAR(grimvale::VectorLength(first->m_vVelocity), c.speed * g_dUnit, 1e-12);
        EXPECT_EQ(first->m_nDefaultController, 2);     // the launch animation comes first
        // Looking along +z without pitch; the first shot flies straight but for the minigun's
        // spread.
        const double spread = c.weapon == 4 ? 0.025 * 2 * g_dUnit : 1e-12;
        EXPECT_NEAR(first->m_vVelocity.x, 0, spread);
        EXPECT_NEAR(first->m_vVelocity.y, 0, spread);
        EXPECT_GT(first->m_vVelocity.z, 0);
        // Rockets, cells and energy balls leave from the strike start, the others from the centre.
        EXPECT_NEAR(first->m_dZ, c.weapon >= 5 ? g_dUnit : 0, 1e-12);
        // Still inside the window: the shot has left already.
        StepPlayer(false);
        EXPECT_EQ(StrikesInUse(c.pool), c.shots);
    }
}

TEST_F(Weapons, TheAimFollowsYawAndPitch)
{
    player->m_dYaw = kPi / 2;      // toward +x
    player->m_dPitch = kPi / 4;    // looking down
    Hold(1, 5, 0, 7, 0);
    player->m_bRequests[0] = 1;
    StepPlayer(false);
    const VECTOR3D &v = (*g_vStrikePools[STRIKE_BULLET])[0]->m_vVelocity;
    const double length = 2 * g_dUnit;
    EXPECT_NEAR(v.x, length * std::cos(kPi / 4), 1e-12);
    EXPECT_NEAR(v.y, -length * std::sin(kPi / 4), 1e-12);
    EXPECT_NEAR(v.z, 0, 1e-12);
}

TEST_F(Weapons, TheLastRoundEmptiesThePistolAndTheNextUsableWeaponIsDrawn)
{
    struct Case
    {
        uint8_t owned;
        int shotgunShells;
        int expected;
    };
    const Case cases[] = {
        {0xFF, 4, 2},   // the shotgun has shells
        {0xFF, 0, 0},   // nothing else has rounds: the knife
        {0x03, 4, 0},   // the shotgun is not owned
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "owned " << int(c.owned) << " shells " << c.shotgunShells);
        FreeAllStrikes();
        for (int w = 1; w < WEAPON_COUNT; ++w)
            player->m_nMagazine[w] = player->m_nReserveAmmo[w] = 0;
        player->m_nOwnedWeapons = c.owned;
        player->m_nReserveAmmo[2] = c.shotgunShells;
        Hold(1, 1, 0, 6);
        player->m_bRequests[0] = 1;
        StepPlayer();   // idle with Attack: the fire animation at once
        EXPECT_EQ(Active(), 7);
        StepPlayer();   // the shot; empty
        EXPECT_EQ(StrikesInUse(STRIKE_BULLET), 1);
        EXPECT_EQ(player->m_nMagazine[1], 0);
        EXPECT_EQ(player->m_nCurrentWeapon, c.expected);
        // The change follows in the next tick: the fire animation ends first, then the holster,
        // then the new weapon's draw.
        StepPlayer();
        EXPECT_EQ(StrikesInUse(STRIKE_BULLET), 1);
        EXPECT_EQ(Active(), 7);
        EXPECT_EQ(player->m_nQueuedController, 9);
        EXPECT_EQ(player->m_nDefaultController, c.expected == 2 ? 10 : 1);
    }
}

TEST_F(Weapons, ReloadsFillTheMagazineFromTheReserve)
{
    // ReloadWeapon at idle with room in the magazine and rounds in reserve.
    Hold(1, 3, 20, 6);
    player->m_bReload = 1;
    StepPlayer();
    EXPECT_EQ(Active(), 8);
    EXPECT_EQ(player->m_bReload, 0);    // cleared in the record
    StepPlayer();
    EXPECT_EQ(player->m_nMagazine[1], 10);
    EXPECT_EQ(player->m_nReserveAmmo[1], 13);
    EXPECT_EQ(player->m_nDefaultController, 6);

    // Less in reserve than the magazine lacks.
    Hold(3, 8, 1, 21);
    StepPlayer(false);
    EXPECT_EQ(player->m_nMagazine[3], 9);
    EXPECT_EQ(player->m_nReserveAmmo[3], 0);

    // A full magazine, an empty reserve, or a weapon that is not idle: nothing happens.
    struct Case
    {
        int magazine, reserve, controller;
    };
    for (const Case &c : {Case{10, 20, 6}, Case{3, 0, 6}, Case{3, 20, 7}}) {
        Hold(1, c.magazine, c.reserve, c.controller, 0.1);
        player->m_bReload = 1;
        StepPlayer(false);
        EXPECT_EQ(player->m_bAnimationEnded, 0) << c.magazine << " " << c.reserve;
        EXPECT_NE(player->m_nDefaultController, 8);
        EXPECT_EQ(player->m_bReload, 0);
    }

    // Drawn with an empty magazine and rounds in reserve: the reload follows the draw.
    Hold(5, 0, 4, 29);
    StepPlayer(false);
    EXPECT_EQ(player->m_nDefaultController, 32);
    Hold(5, 0, 0, 29);
    StepPlayer(false);
    EXPECT_EQ(player->m_nDefaultController, 30);
}

TEST_F(Weapons, TheShotgunLoadsOneShellPerPassAndAttackEndsTheReload)
{
    for (CCreature *c : g_vCreatures)
        for (int k = 0; k < MAX_OBJECT_CONTROLLERS; ++k)
            c->m_pControllers[k]->SetTotalTime(0.05);
    Hold(2, 5, 2, 11);
    player->m_bReload = 1;
    std::vector<int> seen;
    for (int tick = 0; tick < 60; ++tick) {
        StepPlayer();
        if (seen.empty() || seen.back() != Active())
            seen.push_back(Active());
    }
    // Start, first shell, next shell, the reload's end, idle; the reserve ran out at 7 shells.
    EXPECT_EQ(seen, (std::vector<int>{13, 14, 15, 16, 11}));
    EXPECT_EQ(player->m_nMagazine[2], 7);
    EXPECT_EQ(player->m_nReserveAmmo[2], 0);

    // With plenty in reserve it stops at 8; Attack during the reload ends it and fires.
    Hold(2, 5, 20, 14, 0);
    StepPlayer(false);
    EXPECT_EQ(player->m_nMagazine[2], 6);
    EXPECT_EQ(player->m_nDefaultController, 15);
    Hold(2, 7, 20, 15, 0);
    player->m_bShellLoaded = 0;
    StepPlayer(false);
    EXPECT_EQ(player->m_nMagazine[2], 8);
    EXPECT_EQ(player->m_nQueuedController, 16);
    EXPECT_EQ(player->m_nDefaultController, 11);
    Hold(2, 6, 20, 15, 0.03);
    player->m_bRequests[0] = 1;
    StepPlayer(false);
    EXPECT_EQ(player->m_nMagazine[2], 6);   // past the shell's moment
    EXPECT_EQ(player->m_nQueuedController, 16);
    EXPECT_EQ(player->m_nDefaultController, 12);
    player->m_bRequests[0] = 0;
    StepPlayer(false);      // once queued, released Attack changes nothing
    EXPECT_EQ(player->m_nDefaultController, 12);
}

TEST_F(Weapons, HeldMinigunFiresOncePerLoopUntilTheBeltIsEmpty)
{
    for (CCreature *c : g_vCreatures)
        for (int k = 0; k < MAX_OBJECT_CONTROLLERS; ++k)
            c->m_pControllers[k]->SetTotalTime(0.05);
    player->m_nReserveAmmo[1] = 10;     // the pistol is there to change to
    player->m_nMagazine[1] = 0;
    Hold(4, 0, 5, 24);
    player->m_bRequests[0] = 1;
    std::vector<int> seen;
    std::vector<int> reserveAtEachShot;
    for (int tick = 0; tick < 200; ++tick) {
        int before = player->m_nReserveAmmo[4];
        StepPlayer();
        if (player->m_nReserveAmmo[4] != before)
            reserveAtEachShot.push_back(player->m_nReserveAmmo[4]);
        if (player->m_nCurrentWeapon != 4)
            player->m_bRequests[0] = 0;
        if (seen.empty() || seen.back() != Active())
            seen.push_back(Active());
    }
    EXPECT_EQ(reserveAtEachShot, (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_EQ(StrikesInUse(STRIKE_BULLET), 5);
    EXPECT_EQ(player->m_nCurrentWeapon, 1);
    // Spin up, fire (looping once per round), spin down, holster; the pistol is drawn empty, so
    // it reloads before its idle.
    EXPECT_EQ(seen, (std::vector<int>{25, 26, 27, 28, 5, 8, 6}));
}

TEST_F(Weapons, ReserveWeaponsRunEmptyAndChangeWeapon)
{
    for (int weapon : {6, 7}) {
        SCOPED_TRACE(weapon);
        FreeAllStrikes();
        player->m_nReserveAmmo[2] = 3;
        const int fire = weapon == 6 ? 36 : 40;
        Hold(weapon, 0, 1, fire, weapon == 6 ? 0 : 2.0);
        player->m_bRequests[0] = 1;
        StepPlayer(false);
        EXPECT_EQ(player->m_nReserveAmmo[weapon], 0);
        EXPECT_EQ(player->m_nCurrentWeapon, 2);
        StepPlayer(false);
        EXPECT_EQ(StrikesInUse(weapon == 6 ? STRIKE_PLASMA_CELL : STRIKE_ENERGY_BALL), 1);
        EXPECT_EQ(player->m_nQueuedController, fire + 1);   // its holster
        EXPECT_EQ(player->m_nDefaultController, 10);
        EXPECT_EQ(player->m_bAnimationEnded, 0);            // the shot's animation ends first
    }
    // Attack with an empty reserve at idle changes at once.
    Hold(6, 0, 0, 35);
    player->m_bRequests[0] = 1;
    StepPlayer(false);
    EXPECT_EQ(player->m_nCurrentWeapon, 2);
    StepPlayer(false);
    EXPECT_EQ(player->m_nDefaultController, 10);
    EXPECT_EQ(player->m_bAnimationEnded, 1);
}

TEST_F(Weapons, CyclingSkipsUnusableWeapons)
{
    struct Case
    {
        uint8_t owned;
        int withRounds;     // bit w: weapon w has rounds
        int start;
        bool up, skipKnife;
        int expected;
    };
    const Case cases[] = {
        {0xFF, 0xFE, 1, true, false, 2},
        {0xFF, 0xFE, 7, true, false, 0},    // past the last: the knife
        {0xFF, 0xFE, 7, true, true, 1},     // past the last, skipping the knife
        {0xFF, 0xFE, 1, false, false, 0},
        {0xFF, 0xFE, 1, false, true, 7},
        {0xFF, 0x90, 4, true, true, 7},     // 5 and 6 without rounds
        {0x0F, 0xFE, 3, true, true, 1},     // 4 to 7 not owned
        {0xFF, 0x02, 1, true, true, 0},     // nothing else usable: the knife
        {0x01, 0x00, 0, true, false, 0},
    };
    for (const Case &c : cases) {
        player->m_nOwnedWeapons = c.owned;
        for (int w = 1; w < WEAPON_COUNT; ++w) {
            player->m_nReserveAmmo[w] = (c.withRounds >> w) & 1 ? 5 : 0;
            player->m_nMagazine[w] = 0;
        }
        player->m_nCurrentWeapon = c.start;
        CycleWeapon(player, c.up, c.skipKnife);
        EXPECT_EQ(player->m_nCurrentWeapon, c.expected) << c.start << (c.up ? " up" : " down") << c.skipKnife;
    }
}

TEST_F(Weapons, SelectionKeysChangeAtOnceFromIdleAndAreClearedInTheRecord)
{
    player->m_nOwnedWeapons = 0x0B;     // knife, pistol, sniper
    player->m_nReserveAmmo[3] = 5;
    Hold(1, 5, 0, 6);
    player->m_bSelectWeapon[3] = 1;
    player->m_bSelectWeapon[5] = 1;
    StepPlayer(false);
    EXPECT_EQ(player->m_nCurrentWeapon, 3);
    EXPECT_EQ(player->m_bSelectWeapon[3], 0);
    EXPECT_EQ(player->m_bSelectWeapon[5], 1);   // the next one waits for the next tick
    StepPlayer(false);
    EXPECT_EQ(player->m_nCurrentWeapon, 3);     // not owned: no change
    EXPECT_EQ(player->m_bSelectWeapon[5], 0);
    // The change itself: from idle at once (holster, then the draw).
    Hold(1, 5, 0, 6);
    player->m_nCurrentWeapon = 3;
    StepPlayer(false);
    EXPECT_EQ(player->m_nQueuedController, 9);
    EXPECT_EQ(player->m_nDefaultController, 18);
    EXPECT_EQ(player->m_bAnimationEnded, 1);
    // Next and previous weapon, cleared in the record.
    Hold(1, 5, 0, 6);
    player->m_bNextWeapon = 1;
    StepPlayer(false);
    EXPECT_EQ(player->m_nCurrentWeapon, 3);
    EXPECT_EQ(player->m_bNextWeapon, 0);
    player->m_bPrevWeapon = 1;
    StepPlayer(false);
    EXPECT_EQ(player->m_nCurrentWeapon, 1);
    EXPECT_EQ(player->m_bPrevWeapon, 0);
    // During a shot the change waits for the shot's animation.
    Hold(1, 5, 0, 7, 0.1);
    player->m_nCurrentWeapon = 3;
    StepPlayer(false);
    EXPECT_EQ(player->m_nQueuedController, 9);
    EXPECT_EQ(player->m_bAnimationEnded, 0);
    // A knife out of range reads as the knife; the weapon arrays are never passed.
    Hold(1, 5, 0, 6);
    player->m_nCurrentWeapon = 12;
    StepPlayer(false);
    EXPECT_EQ(player->m_nCurrentWeapon, 0);
}

TEST_F(Weapons, TheKnifeHitsTheFirstCreatureWithinReachOncePerSwing)
{
    CMonster *ahead = AddMonster(VERTEX3D(0, 0, 1.5 * g_dUnit), 12, kPi);
    CMonster *behind = AddMonster(VERTEX3D(0, 0, -1.5 * g_dUnit), 12, 0);
    SPLASH_SET *splash = GiveSplashSet(ahead);
    const int health = ahead->m_nHealth;
    Hold(0, -1, -1, 3, 0.1);
    player->m_bRequests[0] = 1;
    StepPlayer(false);      // before the window
    EXPECT_EQ(ahead->m_nHealth, health);
    Play(player, 3, 0.21);
    StepPlayer(false);
    EXPECT_EQ(ahead->m_nHealth, health - 10);
    EXPECT_EQ(ahead->m_nTarget, 0);
    EXPECT_EQ(behind->m_nHealth, behind->m_nMaxHealth);
    EXPECT_EQ(SplashesPlaying(splash), 1);
    EXPECT_EQ(player->m_nDefaultController, 3);     // Attack held: the swing repeats
    Play(player, 3, 0.23);
    player->m_bRequests[0] = 0;
    StepPlayer(false);
    EXPECT_EQ(ahead->m_nHealth, health - 10);       // once per swing
    EXPECT_EQ(player->m_nDefaultController, 2);     // released: back to idle
    Play(player, 3, 0.3);
    StepPlayer(false);
    EXPECT_EQ(player->m_bFiredOnce, 0);             // armed again for the next swing

    // Out of reach (two units ahead) nothing is hit, though a creature was tried.
    ahead->SetPositionZ(2.5 * g_dUnit);
    ahead->UpdateCollisionShapes();
    Play(player, 3, 0.21);
    StepPlayer(false);
    EXPECT_EQ(ahead->m_nHealth, health - 10);
    EXPECT_EQ(player->m_bFiredOnce, 1);
}

TEST_F(Weapons, ADeadPlayerLowersHisWeapon)
{
    Hold(1, 5, 5, 6);
    player->m_nHealth = 0;
    StepPlayer();
    EXPECT_EQ(Active(), 0);
    double before = Time(player);
    StepPlayer();
    EXPECT_EQ(Active(), 0);
    EXPECT_GT(Time(player), before);    // the pose plays on, it is not restarted every tick
}

TEST_F(Weapons, AModelWithoutTheWeaponAnimationsNeverGetsAControllerItLacks)
{
    ClearLevelArrays();
    const int count = 7;    // the pose, the knife and the pistol's draw and idle
    player = AddPlayer(VERTEX3D(0, 0, 0), 0.05, count);
    player->m_nOwnedWeapons = 0xFF;
    player->m_nMagazine[1] = 0;
    player->m_nReserveAmmo[1] = 5;
    player->m_nReserveAmmo[2] = 5;
    for (int tick = 0; tick < 300; ++tick) {
        // Attack, reloads and changes of weapon in turn.
        player->m_bRequests[0] = (tick / 20) % 2;
        player->m_bReload = tick % 37 == 0;
        player->m_bNextWeapon = tick % 53 == 0;
        player->m_bSelectWeapon[tick % 3] = tick % 29 == 0;
        StepPlayer();
        ASSERT_LT(player->m_nDefaultController, count) << tick;
        ASSERT_LT(player->m_nQueuedController, count) << tick;
        ASSERT_LT(Active(), count) << tick;
    }
}
