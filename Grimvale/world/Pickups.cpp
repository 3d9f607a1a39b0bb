// The player's item pick-ups and the power-up countdowns.
#include "Simulation.h"
#include "World.h"

#include <initializer_list>

namespace {

constexpr int kPowerUpTime = 45000;
constexpr int kTimeWarpTime = 60000;

// Ammunition of one weapon: how much an item adds and the reserve it refuses at.
struct AMMUNITION
{
    int weapon;
    int amount;
    int limit;
};

// Item rows 6 to 12: the ammunition items.
const AMMUNITION kAmmunition[7] = {
    {WEAPON_PISTOL, 10, 200},          {WEAPON_SHOTGUN, 20, 100}, {WEAPON_SNIPER, 10, 50},
    {WEAPON_MINIGUN, 50, 400},         {WEAPON_ROCKET_LAUNCHER, 10, 50}, {WEAPON_PLASMA_GUN, 50, 200},
    {WEAPON_ANNIHILATOR, 1, 10},
};

// Item rows 13 to 19: the weapons. A new weapon comes loaded (magazine) or, with magazine -1,
// brings its ammunition; one already owned gives its ammunition.
struct WEAPON_ITEM
{
    int magazine;
    AMMUNITION ammunition;
};
const WEAPON_ITEM kWeapons[7] = {
    {10, kAmmunition[0]},
    {8, {WEAPON_SHOTGUN, 8, 100}},
    {10, kAmmunition[2]},
    {-1, kAmmunition[3]},
    {10, kAmmunition[4]},
    {-1, kAmmunition[5]},
    {-1, kAmmunition[6]},
};

// Adds ammunition up to its limit; false (nothing added) when the reserve is at the limit.
bool AddAmmunition(CPlayer *p, const AMMUNITION &a)
{
    int &reserve = p->m_nReserveAmmo[a.weapon];
    if (reserve >= a.limit)
        return false;
    reserve = reserve + a.amount > a.limit ? a.limit : reserve + a.amount;
    return true;
}

bool AddHealth(CPlayer *p, int amount, int limit)
{
    if (p->m_nHealth >= limit)
        return false;
    p->m_nHealth = p->m_nHealth + amount > limit ? limit : p->m_nHealth + amount;
    return true;
}

bool SetArmour(CPlayer *p, int armour)
{
    if (p->m_nArmour >= armour)
        return false;
    p->m_nArmour = armour;
    return true;
}

bool TakeWeapon(CPlayer *p, const WEAPON_ITEM &item)
{
    const int weapon = item.ammunition.weapon;
    const uint8_t bit = static_cast<uint8_t>(1u << weapon);
    if (p->m_nOwnedWeapons & bit)
        return AddAmmunition(p, item.ammunition);
    p->m_nOwnedWeapons |= bit;
    p->m_nCurrentWeapon = weapon;
    if (item.magazine >= 0)
        p->m_nMagazine[weapon] = item.magazine;
    else
        AddAmmunition(p, item.ammunition);
    return true;
}

// What the item of that table row does to the player; false when it is refused.
bool GiveItem(CPlayer *p, int row)
{
    switch (row) {
    case 0: return AddHealth(p, 25, 100);
    case 1: return AddHealth(p, 50, 100);
    case 2: return AddHealth(p, 100, 200);
    case 3: return SetArmour(p, 50);
    case 4: return SetArmour(p, 100);
    case 5: return SetArmour(p, 200);
    case 20: g_nTimeWarpLeft = kTimeWarpTime; return true;
    case 21: p->m_nInvisibility = kPowerUpTime; return true;
    case 22: p->m_nInvulnerability = kPowerUpTime; return true;
    case 23: p->m_nUltraDamage = kPowerUpTime; return true;
    case 24: p->m_nFranticMonsters = kPowerUpTime; return true;
    case 25: p->m_nHazardShield = kPowerUpTime; return true;
    default: break;
    }
    if (row >= 6 && row <= 12)
        return AddAmmunition(p, kAmmunition[row - 6]);
    if (row >= 13 && row <= 19)
        return TakeWeapon(p, kWeapons[row - 13]);
    return false;
}

bool Touches(const CItem *item, const CPlayer *p)
{
    const double h = g_dUnit * 0.25;
    const COLLISION_SET &s = *p->m_pCollisionSet;
    return item->m_dX - h <= p->m_dX + s.halfWidth && item->m_dX + h >= p->m_dX - s.halfWidth &&
           item->m_dY - h <= p->m_dY + s.height && item->m_dY + h >= p->m_dY - s.depth &&
           item->m_dZ - h <= p->m_dZ + s.halfWidth && item->m_dZ + h >= p->m_dZ - s.halfWidth;
}

} // namespace

void StepItems(CPlayer *work)
{
    if (!work)
        return;
    for (CItem *item : g_vItems) {
        const int k = item ? ActiveController(item) : -1;
        if (k < 0)
            continue;
        if (item->m_bPicked && k == 0) {
            // The pick-up animation plays once, then the item is hidden for good.
            item->m_nQueuedController = 1;
            item->m_nDefaultController = -1;
            item->m_bAnimationEnded = 1;
        }
        UpdateAnimation(item);
        if (item->m_bPicked || !Touches(item, work))
            continue;
        const int row = item->m_nKind - ITEM_KIND_FIRST;
        if (row < 0 || row >= ITEM_KIND_COUNT || !GiveItem(work, row))
            continue;
        item->m_bPicked = 1;
        if (item->m_bSecret)
            SharedStore(g_bSecretCollected, 1);   // the window thread takes it
    }
}

void StepPowerUps(CPlayer *work)
{
    if (!work)
        return;
    for (int32_t *countdown : {&work->m_nInvisibility, &work->m_nInvulnerability, &work->m_nUltraDamage,
                               &work->m_nFranticMonsters, &work->m_nHazardShield})
        if (*countdown >= 1)
            *countdown -= g_nTickLength;
}
