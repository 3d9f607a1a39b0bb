// The player's eight weapons: a state machine over the player model's controllers (draw, idle,
// fire, reload, holster of each weapon) that decides when a shot leaves, when rounds move from the
// reserve into the magazine and which animation follows.
#include "Combat.h"

#include <Common.h>

#include <cmath>

namespace {

// Controllers of the player model.
enum : int {
    DEAD_POSE = 0,
    SHOTGUN_FIRST_SHELL = 14,
    SHOTGUN_NEXT_SHELL = 15,
    SHOTGUN_RELOAD_END = 16,
    MINIGUN_SPIN_UP = 25,
    MINIGUN_SPIN_DOWN = 27,
};

struct WEAPON
{
    int draw, idle, fire, reload, holster;  // controllers; reload -1 for weapons firing from the reserve
    int lastController;                     // the weapon's controllers run from draw to here
    double windowStart, windowEnd;          // seconds of the fire animation in which the shot leaves
    bool startIncluded;                     // the window includes its start
    int magazineSize;                       // 0: fires from the reserve
    int pool;                               // STRIKE_KIND, -1 for the knife
    double speed;                           // units per tick, 0 the pool's
    int damage;                             // 0 the pool's
    int shots;
    double spread;                          // units
    bool fromStrikeStart;                   // the shot leaves at the player's strike start sphere
};

// clang-format off
const WEAPON kWeapons[WEAPON_COUNT] = {
    { 1,  2,  3, -1,  4,  3, 0.2,       0.25,  false, 0,  -1,                 0, 0,  0, 0,     false},
    { 5,  6,  7,  8,  9,  8, -HUGE_VAL, 0.025, false, 10, STRIKE_BULLET,      2, 15, 1, 0,     false},
    {10, 11, 12, 13, 17, 16, -HUGE_VAL, 0.025, false, 8,  STRIKE_BULLET,      2, 30, 3, 0.025, false},
    {18, 19, 20, 21, 22, 21, -HUGE_VAL, 0.025, false, 10, STRIKE_BULLET,      6, 80, 1, 0,     false},
    {23, 24, 26, -1, 28, 27, -HUGE_VAL, 0.025, false, 0,  STRIKE_BULLET,      1, 15, 1, 0.025, false},
    {29, 30, 31, 32, 33, 32, -HUGE_VAL, 0.025, false, 10, STRIKE_ROCKET,      0, 0,  1, 0,     true},
    {34, 35, 36, -1, 37, 36, -HUGE_VAL, 0.025, false, 0,  STRIKE_PLASMA_CELL, 0, 0,  1, 0,     true},
    {38, 39, 40, -1, 41, 40, 2.0,       2.025, true,  0,  STRIKE_ENERGY_BALL, 0, 0,  1, 0,     true},
};
// clang-format on

// The weapon a controller belongs to; -1 for the dead pose and the holsters.
int WeaponOfController(int c)
{
    for (int w = 0; w < WEAPON_COUNT; ++w)
        if (c >= kWeapons[w].draw && c <= kWeapons[w].lastController)
            return w;
    return -1;
}

bool IsFireController(int c)
{
    int w = WeaponOfController(c);
    return w >= 0 && kWeapons[w].fire == c;
}

int ValidWeapon(int w) { return w >= 0 && w < WEAPON_COUNT ? w : WEAPON_KNIFE; }

bool InWindow(const WEAPON &weapon, double t)
{
    bool afterStart = weapon.startIncluded ? t >= weapon.windowStart : t > weapon.windowStart;
    return afterStart && t < weapon.windowEnd;
}

// Clears a one-shot action flag in the player's record; the window thread sets them.
void ClearRequest(uint8_t &flag) { __atomic_store_n(&flag, static_cast<uint8_t>(0), __ATOMIC_RELAXED); }

// The aim of a shot: one unit along the player's view; v turned the same way.
VECTOR3D Aimed(const CPlayer *p, const VECTOR3D &v)
{
    VECTOR3D pitched, out;
    RotateAroundAxis(VECTOR3D(1, 0, 0), v, -p->m_dPitch, pitched);
    RotateAroundAxis(VECTOR3D(0, 1, 0), pitched, -p->m_dYaw, out);
    return out;
}

class WeaponStep
{
public:
    WeaponStep(CPlayer *work, CPlayer *record, int index) : w(*work), record(*record), index(index) {}

    void Run()
    {
        w.m_nCurrentWeapon = ValidWeapon(w.m_nCurrentWeapon);
        c = ActiveController(&w);
        t = ControllerTime(&w, c);
        attack = w.m_bRequests[0] != 0;
        if (!IsFireController(c))
            w.m_bFiredOnce = 0;
        cw = WeaponOfController(c);
        if (cw >= 0)
            ByController();
        ChangeWeapon();
        if (w.m_nHealth < 1)
            Next(DEAD_POSE, c != DEAD_POSE);    // the pose, not restarted every tick
        if (empty && cw == w.m_nCurrentWeapon)
            CycleWeapon(&w, true, true);
        if (w.m_bPrevWeapon || w.m_bNextWeapon) {
            CycleWeapon(&w, w.m_bNextWeapon != 0, false);
            ClearRequest(record.m_bPrevWeapon);
            ClearRequest(record.m_bNextWeapon);
        }
        if (w.m_bReload) {
            const WEAPON &current = kWeapons[w.m_nCurrentWeapon];
            int magazine = w.m_nMagazine[w.m_nCurrentWeapon];
            if (current.reload >= 0 && c == current.idle && magazine < current.magazineSize &&
                w.m_nReserveAmmo[w.m_nCurrentWeapon] > 0)
                Next(current.reload, true);
            ClearRequest(record.m_bReload);
        }
        for (int k = 0; k < WEAPON_COUNT; ++k)
            if (w.m_bSelectWeapon[k]) {
                if (w.m_nOwnedWeapons & (1u << k))
                    w.m_nCurrentWeapon = k;
                ClearRequest(record.m_bSelectWeapon[k]);
                break;
            }
    }

private:
    int &A() { return w.m_nReserveAmmo[cw]; }
    int &B() { return w.m_nMagazine[cw]; }

    // A model without the animation keeps what it plays.
    void Next(int controller, bool now = false)
    {
        if (ExistingController(&w, controller) < 0)
            return;
        w.m_nDefaultController = controller;
        if (now)
            w.m_bAnimationEnded = 1;
    }

    void Queue(int controller)
    {
        if (ExistingController(&w, controller) >= 0)
            w.m_nQueuedController = controller;
    }

    // The shot leaves once per pass of the fire animation.
    bool FireWindow()
    {
        const WEAPON &weapon = kWeapons[cw];
        if (InWindow(weapon, t))
            return !w.m_bFiredOnce;
        if (t >= weapon.windowEnd)
            w.m_bFiredOnce = 0;
        return false;
    }

    void ByController()
    {
        const WEAPON &weapon = kWeapons[cw];
        if (cw == WEAPON_KNIFE) {
            if (c == weapon.draw) {
                Next(weapon.idle);
            } else if (c == weapon.idle) {
                switchable = true;
                if (attack)
                    Next(weapon.fire, true);
            } else if (c == weapon.fire) {
                if (InWindow(weapon, t)) {
                    if (!w.m_bFiredOnce)
                        KnifeHit();
                    if (!attack)
                        Next(weapon.idle);
                } else if (t >= weapon.windowEnd) {
                    w.m_bFiredOnce = 0;
                }
            }
        } else if (weapon.magazineSize > 0) {
            MagazineWeapon(weapon);
        } else {
            ReserveWeapon(weapon);
        }
    }

    // Pistol, shotgun, sniper rifle and rocket launcher: shots from the magazine, reloads from the
    // reserve (the shotgun one shell at a time).
    void MagazineWeapon(const WEAPON &weapon)
    {
        if (c == weapon.draw) {
            Next(B() || !A() ? weapon.idle : weapon.reload);
        } else if (c == weapon.idle) {
            switchable = true;
            if (attack) {
                if (B())
                    Next(weapon.fire, true);
                else if (A())
                    Next(weapon.reload, true);
                else
                    empty = true;
            }
        } else if (c == weapon.fire) {
            if (FireWindow()) {
                Shoot(weapon);
                --B();
            }
            if (B() > 0) {
                if (!attack)
                    Next(weapon.idle);
            } else if (A() > 0) {
                Next(weapon.reload);
            } else {
                empty = true;
            }
        } else if (c == weapon.reload) {
            if (cw == WEAPON_SHOTGUN) {
                Next(SHOTGUN_FIRST_SHELL);
            } else {
                int moved = weapon.magazineSize - B() < A() ? weapon.magazineSize - B() : A();
                if (moved > 0) {
                    A() -= moved;
                    B() += moved;
                }
                Next(weapon.idle);
            }
        } else if (c == SHOTGUN_FIRST_SHELL || c == SHOTGUN_NEXT_SHELL) {
            LoadShell(weapon);
        }
    }

    void LoadShell(const WEAPON &weapon)
    {
        if (t < 0.025) {
            if (!w.m_bShellLoaded && A() > 0 && B() < weapon.magazineSize) {
                ++B();
                --A();
                w.m_bShellLoaded = 1;
            }
        } else {
            w.m_bShellLoaded = 0;
        }
        if (w.m_nQueuedController == SHOTGUN_RELOAD_END && w.m_nDefaultController == weapon.fire)
            return;     // a shot asked for during the reload waits for the reload's end
        if (attack && B()) {
            Queue(SHOTGUN_RELOAD_END);
            Next(weapon.fire);
        } else if (A() && B() < weapon.magazineSize) {
            Next(SHOTGUN_NEXT_SHELL);
        } else {
            Queue(SHOTGUN_RELOAD_END);
            Next(weapon.idle);
        }
    }

    // Minigun, plasma gun and annihilator: every shot from the reserve; the minigun spins up
    // before and down after its shots.
    void ReserveWeapon(const WEAPON &weapon)
    {
        const bool minigun = cw == WEAPON_MINIGUN;
        if (c == weapon.draw) {
            Next(weapon.idle);
        } else if (c == weapon.idle) {
            switchable = true;
            if (attack && A())
                Next(minigun ? MINIGUN_SPIN_UP : weapon.fire, true);
            else if (attack)
                empty = true;
        } else if (c == weapon.fire) {
            if (FireWindow() && A() > 0) {
                Shoot(weapon);
                --A();
            }
            if (minigun) {
                if (!attack || A() <= 0)
                    Next(MINIGUN_SPIN_DOWN);
            } else if (A() <= 0) {
                empty = true;
            } else if (!attack) {
                Next(weapon.idle);
            }
        } else if (c == MINIGUN_SPIN_UP) {
            Next(attack ? weapon.fire : MINIGUN_SPIN_DOWN);
        } else if (c == MINIGUN_SPIN_DOWN) {
            if (!attack)
                Next(weapon.idle);
            else if (A())
                Next(MINIGUN_SPIN_UP);
            else
                empty = true;
        }
    }

    // A change of weapon waits for the current animation unless it is an idle one; the old
    // weapon's holster plays, then the new one's draw.
    void ChangeWeapon()
    {
        if (cw == w.m_nCurrentWeapon)
            return;
        bool shotgunReload = c == kWeapons[WEAPON_SHOTGUN].reload || c == SHOTGUN_FIRST_SHELL ||
                             c == SHOTGUN_NEXT_SHELL;
        if (shotgunReload) {
            Queue(SHOTGUN_RELOAD_END);
            Next(kWeapons[WEAPON_SHOTGUN].idle);
        } else {
            if (cw >= 0)
                Queue(kWeapons[cw].holster);
            Next(kWeapons[w.m_nCurrentWeapon].draw);
        }
        if (switchable)
            w.m_bAnimationEnded = 1;
    }

    VECTOR3D AimDirection() { return Aimed(&w, VECTOR3D(0, 0, g_dUnit)); }

    void Shoot(const WEAPON &weapon)
    {
        VECTOR3D aim = AimDirection();
        VERTEX3D origin = PositionOf(&w);
        if (weapon.fromStrikeStart) {
            VECTOR3D offset = Aimed(&w, VECTOR3D(w.m_vStrikeStart.x, w.m_vStrikeStart.y, w.m_vStrikeStart.z));
            origin = VERTEX3D(origin.x + offset.x, origin.y + offset.y, origin.z + offset.z);
        }
        STRIKE_POOL *pool = g_vStrikePools[weapon.pool];
        for (int k = 0; k < weapon.shots; ++k) {
            VECTOR3D direction = aim;
            double spread = (cw == WEAPON_SHOTGUN ? weapon.spread * k : weapon.spread) * g_dUnit;
            if (spread > 0) {
                double r[6];
                for (double &v : r)
                    v = RandomFraction();
                grimvale::AddTo(direction, (r[0] - r[1]) * spread, (r[2] - r[3]) * spread, (r[4] - r[5]) * spread);
            }
            FireStrike(index, pool, origin, direction, weapon.speed, weapon.damage);
        }
        w.m_bFiredOnce = 1;
    }

    // The knife reaches one unit along the aim; the first creature found there takes the blow.
    void KnifeHit()
    {
        VECTOR3D aim = AimDirection();
        for (uint32_t i = 0; i < g_vCreatures.GetCount(); ++i) {
            CCreature *other = g_vCreatures[i];
            if (static_cast<int>(i) == index || other == &record || other->m_nHealth < -other->m_nMaxHealth)
                continue;
            w.m_bFiredOnce = 1;
            const COLLISION_SET &s = *other->m_pCollisionSet;
            for (int k = 1; k <= 10; ++k) {
                VERTEX3D p(w.m_dX + aim.x * k / 10, w.m_dY + aim.y * k / 10, w.m_dZ + aim.z * k / 10);
                if (std::hypot(p.x - other->m_dX, p.z - other->m_dZ) <= s.halfWidth &&
                    p.y >= other->m_dY - s.depth && p.y <= other->m_dY + s.height) {
                    other->TakeDamage(10, index);
                    PlaySplash(other, p);
                    return;
                }
            }
        }
    }

    CPlayer &w;
    CPlayer &record;
    int index;
    int c = -1;         // the active controller
    double t = 0;       // its time
    int cw = -1;        // the weapon it belongs to
    bool attack = false;
    bool empty = false;
    bool switchable = false;
};

} // namespace

void StepPlayerWeapons(CPlayer *work)
{
    int index = CreatureIndexOf(work);
    CCreature *record = CreatureAt(index);
    CPlayer *player = record && (record->m_nFlags & GOF_PLAYER) ? static_cast<CPlayer *>(record) : work;
    WeaponStep(work, player, index).Run();
    PublishSightView(work, index);
}

void CycleWeapon(CPlayer *player, bool up, bool skipKnife)
{
    const int start = ValidWeapon(player->m_nCurrentWeapon);
    const int lower = skipKnife && start != WEAPON_KNIFE ? 1 : 0;
    int s = start;
    for (;;) {
        if (up)
            s = s + 1 > WEAPON_COUNT - 1 ? lower : s + 1;
        else
            s = s - 1 < lower ? WEAPON_COUNT - 1 : s - 1;
        if (s == start) {
            s = WEAPON_KNIFE;
            break;
        }
        if ((player->m_nOwnedWeapons & (1u << s)) && (player->m_nReserveAmmo[s] != 0 || player->m_nMagazine[s] != 0))
            break;
    }
    player->m_nCurrentWeapon = s;
}
