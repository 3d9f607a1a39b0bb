// Monster behaviour: each tick a monster looks at its animation role, its target and the reach
// of its blows, chooses the next animation, sets its movement flags, turns toward its goal, and
// deals its blows and shots at fixed moments of its attack animations. Death and tearing apart
// belong to the same step.
#include "Combat.h"

#include <Common.h>

#include <cmath>

namespace {

// Used to turn the strike offset toward the monster's yaw.
constexpr double kPi = 3.14159265358979323846;
// Ten degrees in radians: the widest angle still counted as facing the goal.
constexpr double kTenDegrees = 0.17453292519943295;
// Largest yaw change in radians per tick, before the time factor.
constexpr double kTurnPerTick = 0.02;
// The most points the drop test of a walking monster tries below its probe in one tick.
constexpr int kMaxDropProbes = 64;

// One tick of one monster's behaviour: built, run once and discarded, so every field below starts
// fresh each tick while changes go straight into the monster through w.
class BehaviourStep
{
public:
    BehaviourStep(CMonster *work, int index) : w(*work), index(index) {}

    // false when the monster is dormant.
    bool Run()
    {
        // Yaw is wrapped before the facing vector is derived from it.
        w.m_dYaw = WrapAngle(w.m_dYaw);
        // Unit direction in the x-z plane for the yaw.
        facing = VECTOR3D(std::sin(w.m_dYaw), 0, std::cos(w.m_dYaw));
        c = ActiveController(&w);
        t = ControllerTime(&w, c);
        // Outside attack and shoot animations the fired flag is cleared, so the next attack or
        // shot can land.
        if (!InAttack() && c != R(ANIM_SHOOT) && c != R(ANIM_WALK_SHOOT))
            w.m_bFiredOnce = 0;     // a new attack starts unfired
        // A target index that no longer names a creature is dropped.
        if (!CreatureAt(w.m_nTarget))
            w.m_nTarget = -1;
        // The crow returns before the dormancy test and the rest of the step, keeping its flags as
        // set.
        if (w.m_nKind == MONSTER_CROW && w.m_nTarget < 0) {
            // A crow without a target circles.
            if (c == R(ANIM_STAND) || c == R(ANIM_WALK)) {
                SetMove(MOVE_FORWARD, true);
                SetMove(MOVE_TURN_LEFT, true);
                SetMove(MOVE_JUMP, false);
                SetMove(MOVE_CROUCH, false);
            }
            return true;
        }
        if (Dormant())
            return false;
        // Flags start off each tick; the steps below switch on what applies.
        SetMove(MOVE_FORWARD, false);
        SetMove(MOVE_JUMP, false);
        SetMove(MOVE_CROUCH, false);
        SetMove(MOVE_TURN_LEFT, false);
        // Without a target, reach, hit, target and goal keep their defaults.
        if (w.m_nTarget >= 0)
            LookAtTarget();
        if (w.m_nLiquidMode == MOTION_FLYER || w.m_nLiquidMode == MOTION_SWIMMER)
            FlyOrSwim();
        else
            Walk();
        // Runs after the animation choice so dying and death override it, and before Turn, which
        // depends on health and the target it may clear.
        LifeAndDeath();
        if (w.m_nTarget >= 0)
            Turn();
        MoveOn();
        return true;
    }

private:
    // The controller of an animation role, negative when the kind lacks it.
    int R(int role) const { return w.m_nAnimSlots[role] >= 0 ? ExistingController(&w, w.m_nAnimSlots[role]) : -2; }
    // True when the kind has a controller for the role.
    bool Has(int role) const { return R(role) >= 0; }
    // A role's controller, or -1 (none) when the kind lacks it.
    int RoleOrNone(int role) const { return Has(role) ? R(role) : -1; }
    // A missing role leaves the default controller as it was.
    void Next(int role)
    {
        if (Has(role))
            w.m_nDefaultController = R(role);
    }
    // A missing role clears the queue.
    void Queue(int role) { w.m_nQueuedController = RoleOrNone(role); }
    void SetMove(int flag, bool on) { w.m_bMove[flag] = on ? 1 : 0; }
    bool Alive() const { return w.m_nHealth >= 1; }
    bool Submerged() const { return w.m_nGround == GROUND_SUBMERGED; }

    // A monster that is awake never sleeps; one torn apart always does when not awake.
    bool Dormant() const
    {
        if (w.m_nAwake != 0)
            return false;
        if (c == R(ANIM_GIBBED))
            return true;
        // A dead monster rests only while health is at least -maxHealth, that is, while not torn
        // apart.
        bool resting = (c == R(ANIM_STAND) && w.m_nTarget < 0) ||
                       (c == R(ANIM_DEAD) && w.m_nHealth >= -w.m_nMaxHealth);
        // Support is standing on ground outside any liquid, or flying while not submerged.
        bool supported = (w.m_nGround == GROUND_STANDING && w.m_nLiquidIndex == 0) ||
                         (w.m_nLiquidMode == MOTION_FLYER && !Submerged());
        return resting && supported;
    }

    void LookAtTarget()
    {
        CCreature *T = g_vCreatures[w.m_nTarget];
        // Among living monsters other than itself, the nearest within 2.0 becomes the target; ties
        // go to the later index.
        if ((T->m_nFlags & GOF_PLAYER) && static_cast<CPlayer *>(T)->m_nFranticMonsters >= 1) {
            // Frantic monsters turn on the nearest living monster.
            int nearest = -1;
            double best = 2.0;
            for (uint32_t i = 0; i < g_vCreatures.GetCount(); ++i) {
                const CCreature *other = g_vCreatures[i];
                if (static_cast<int>(i) == index || !(other->m_nFlags & GOF_MONSTER) || other->m_nHealth < 1)
                    continue;
                double d = Distance3D(PositionOf(&w), PositionOf(other));
                if (d <= best) {
                    best = d;
                    nearest = static_cast<int>(i);
                }
            }
            if (nearest >= 0) {
                w.m_nTarget = nearest;
                T = g_vCreatures[nearest];
            }
        }
        target = T;
        // The target's vertical span, from feet to top of its collision set.
        const COLLISION_SET &ts = *T->m_pCollisionSet;
        const double feet = T->m_dY - ts.depth, top = T->m_dY + ts.height;
        // Picks the first attack cylinder that overlaps the target's span vertically and lies
        // within the sum of the half width and its radius horizontally.
        for (int i = 0; i < w.m_nAttackCylinderCount && i < MAX_ATTACK_CYLINDERS; ++i) {
            double horizontal = std::hypot(w.m_vAttackWorldXZ[i].x - T->m_dX, w.m_vAttackWorldXZ[i].z - T->m_dZ);
            if (w.m_vAttackWorldY[i].top >= feet && w.m_vAttackWorldY[i].bottom <= top &&
                horizontal <= ts.halfWidth + w.m_AttackCylinders[i].radius) {
                reach = i;
                break;
            }
        }
        // A blow can land only through a reaching cylinder.
        if (reach >= 0)
            hit = BlowLandsNow(w.m_dAttackHitTime[reach]);
        // A wander point, when set, replaces the target as the goal; set means a nonzero x, so a
        // wander point at x = 0 counts as unset.
        double gx = (w.m_dWanderX != 0 ? w.m_dWanderX : T->m_dX) - w.m_dX;
        double gz = (w.m_dWanderX != 0 ? w.m_dWanderZ : T->m_dZ) - w.m_dZ;
        goal = VECTOR3D(gx, 0, gz);
        aligned = grimvale::AngleBetween(facing, goal) < kTenDegrees;
        above = T->m_dY > w.m_dY;
        below = T->m_dY < w.m_dY;
        // The target counts as moved when the sum of its coordinate changes since last seen
        // exceeds a tenth of a unit.
        moved = std::fabs(T->m_dX - w.m_vTargetSeen.x) + std::fabs(T->m_dY - w.m_vTargetSeen.y) +
                    std::fabs(T->m_dZ - w.m_vTargetSeen.z) >
                g_dUnit * 0.1;
        w.m_vTargetSeen = PositionOf(T);
    }

    // A blow lands once per pass of the attack animation, in the tick that reaches its hit time.
    // The window spans at least one tick's advance of the animation (with its jitter and time
    // scale), so no pass skips over it, and the fired flag keeps a pass from landing it twice.
    bool BlowLandsNow(double hitTime)
    {
        // Example: a 20 ms tick, factor 1 and time scale 0.5 give window max(0.02, 0.044) = 0.044
        // s.
        double f = g_dTimeFactor;
        double scale = c >= 0 && c < MAX_OBJECT_CONTROLLERS && w.m_dControllerTimeScale[c] > 0
                           ? w.m_dControllerTimeScale[c]
                           : 1.0;
        double window = g_nTickLength * 0.001 * f;
        double advance = f * (g_nTickLength * 0.001 + 0.002) / scale;
        if (advance > window)
            window = advance;
        bool inside = t >= hitTime && t < hitTime + window;
        // Leaving the window during an attack re-arms the blow for the next pass.
        if (!inside) {
            if (InAttack())
                w.m_bFiredOnce = 0;
            return false;
        }
        if (w.m_bFiredOnce)
            return false;
        return true;
    }

    bool InAttack() const { return c == R(ANIM_ATTACK) || c == R(ANIM_WALK_ATTACK); }

    // A dying monster finishing its swing lands no blow.
    void LandBlow()
    {
        // The fired flag is set only when the blow really lands.
        if (!hit || !target || !Alive())
            return;
        w.m_bFiredOnce = 1;
        target->TakeDamage(w.m_nDamage, index);
        // The splash shows at the mid-height of the reaching cylinder.
        const double y = (w.m_vAttackWorldY[reach].bottom + w.m_vAttackWorldY[reach].top) / 2;
        PlaySplash(target, VERTEX3D(w.m_vAttackWorldXZ[reach].x, y, w.m_vAttackWorldXZ[reach].z));
    }

    void FlyOrSwim()
    {
        // From standing or walking the next animation is an attack in reach, or a walk toward a
        // target; during an attack it falls back to walking once out of reach.
        bool standOrWalk = c == R(ANIM_STAND) || c == R(ANIM_WALK);
        if (standOrWalk || InAttack()) {
            if (standOrWalk) {
                if (reach >= 0)
                    Next(Has(ANIM_ATTACK) ? ANIM_ATTACK : ANIM_WALK_ATTACK);
                else if (target)
                    Next(ANIM_WALK);
            } else {
                if (reach < 0)
                    Next(ANIM_WALK);
                LandBlow();
            }
            // While surfacing counts down, the monster keeps descending each tick and moves
            // forward only when free swimming.
            if (w.m_nSurfacing > 0) {
                SetMove(MOVE_FORWARD, standOrWalk ? aligned && w.m_bFreeSwimming : w.m_bFreeSwimming != 0);
                SetMove(MOVE_JUMP, false);
                SetMove(MOVE_CROUCH, true);
                --w.m_nSurfacing;
            } else {
                SetMove(MOVE_FORWARD, aligned);
                // Otherwise it rises or sinks toward the target's height.
                SetMove(MOVE_JUMP, above);
                SetMove(MOVE_CROUCH, below);
            }
            moving = true;
        } else if (c == R(ANIM_DYING)) {
            // A swimmer turns dead at once; others wait until standing or submerged and then end
            // the dying animation.
            if (w.m_nLiquidMode == MOTION_SWIMMER) {
                w.m_nDefaultController = RoleOrNone(ANIM_DEAD);
            } else if (w.m_nGround == GROUND_STANDING || Submerged()) {
                w.m_nDefaultController = RoleOrNone(ANIM_DEAD);
                w.m_bAnimationEnded = 1;
            }
        } else if (c == R(ANIM_GIBBED)) {
            w.m_nDefaultController = -1;
        }
    }

    void Walk()
    {
        // Looping animations keep playing: the current controller stays the default and the queue
        // empties, so any Next below replaces them.
        const bool loops = c == R(ANIM_STAND) || c == R(ANIM_WALK) || InAttack() || c == R(ANIM_SHOOT) ||
                           c == R(ANIM_WALK_SHOOT);
        if (loops) {
            w.m_nQueuedController = -1;
            w.m_nDefaultController = c;
        }
        const bool free = aligned && w.m_dWanderX == 0;   // facing the target, no detour
        if (c == R(ANIM_STAND)) {
            if (reach >= 0) {
                if (Has(ANIM_ATTACK))   // a kind without a standing attack stands on in reach
                    Next(ANIM_ATTACK);
            } else if (target && Has(ANIM_WALK)) {
                // Walking starts with the start transition.
                Queue(ANIM_START);
                Next(ANIM_WALK);
            }
        } else if (c == R(ANIM_WALK)) {
            if (reach >= 0) {
                Next(ANIM_WALK_ATTACK);
            } else if (free) {
                // Half the time it walks while shooting when it can; otherwise it stops to shoot
                // if the kind has a shoot role.
                if (RandomFraction() < 0.5 && Has(ANIM_WALK_SHOOT)) {
                    Next(ANIM_WALK_SHOOT);
                } else if (Has(ANIM_SHOOT)) {
                    Queue(ANIM_STOP);
                    Next(ANIM_SHOOT);
                }
            }
            SetMove(MOVE_FORWARD, aligned);
            moving = true;
        } else if (c == R(ANIM_ATTACK)) {
            // A standing attack ends when the target leaves reach or moves.
            if (reach < 0 || moved) {
                if (target) {
                    Queue(ANIM_START);
                    if (free && Has(ANIM_WALK_SHOOT) && RandomFraction() <= 0.5)
                        Next(ANIM_WALK_SHOOT);
                    else
                        Next(ANIM_WALK);
                } else {
                    Next(ANIM_STAND);
                }
            }
            LandBlow();
        } else if (c == R(ANIM_WALK_ATTACK)) {
            if (reach < 0) {
                Next(ANIM_WALK);
            } else if (!moved && Has(ANIM_ATTACK)) {
                Queue(ANIM_STOP);
                Next(ANIM_ATTACK);
            }
            LandBlow();
            SetMove(MOVE_FORWARD, aligned);
            moving = true;
        } else if (c == R(ANIM_SHOOT) || c == R(ANIM_WALK_SHOOT)) {
            Shoot();
        } else if (c == R(ANIM_DYING)) {
            Next(ANIM_DEAD);
        } else if (c == R(ANIM_GIBBED)) {
            w.m_nQueuedController = -1;
            w.m_nDefaultController = -1;
        } else if (c == R(ANIM_START)) {
            SetMove(MOVE_FORWARD, aligned);
            moving = true;
        } else if (c == R(ANIM_STOP)) {
            moving = true;
        }
    }

    // Fires once per pass in the 0.05 s after the release time, only toward a target it faces with
    // no detour; the start offset is turned by pi - yaw in the x-z plane.
    void Shoot()
    {
        const bool walking = c == R(ANIM_WALK_SHOOT);
        const bool free = aligned && w.m_dWanderX == 0;
        const double release = w.m_dStrikeRelease;
        if (t > release && t < release + 0.05) {
            if (!w.m_bFiredOnce && free && target) {
                POINT2 centre = {0, 0}, start = {w.m_vStrikeStart.x, w.m_vStrikeStart.z}, turned;
                grimvale::RotatePoint2D(centre, start, kPi - w.m_dYaw, turned);
                VERTEX3D origin(w.m_dX + turned.x, w.m_dY + w.m_vStrikeStart.y, w.m_dZ + turned.y);
                VECTOR3D towards(target->m_dX - origin.x, target->m_dY - origin.y, target->m_dZ - origin.z);
                FireStrike(index, w.m_pStrikePool, origin, towards, 0, 0);
                w.m_bFiredOnce = 1;
            }
        } else {
            w.m_bFiredOnce = 0;     // before the release (a new pass) or past it
        }
        // Each tick a third of the time it goes on with standing shots, else back to walking or
        // walking shots toward a target.
        if (free && Has(ANIM_SHOOT) && RandomFraction() < 1.0 / 3) {
            w.m_nQueuedController = walking ? RoleOrNone(ANIM_STOP) : -1;
            Next(ANIM_SHOOT);
        } else if (target) {
            // Leaving a standing shot queues the start transition; leaving a walking one queues
            // nothing.
            w.m_nQueuedController = c == R(ANIM_SHOOT) ? RoleOrNone(ANIM_START) : -1;
            if (free && Has(ANIM_WALK_SHOOT) && RandomFraction() < 0.5)
                Next(ANIM_WALK_SHOOT);
            else
                Next(ANIM_WALK);
        }
        if (walking) {
            SetMove(MOVE_FORWARD, aligned);
            moving = true;
        }
    }

    // Three bands: alive from 1 up, dying from -maxHealth to 0, torn apart below; e.g. maxHealth
    // 100: health 0 is dying, -101 is torn apart.
    void LifeAndDeath()
    {
        const int health = w.m_nHealth, max = w.m_nMaxHealth;
        if (Alive()) {
            const CCreature *T = CreatureAt(w.m_nTarget);
            // A monster aimed at itself or at a dead target drops it.
            if (w.m_nTarget == index || (T && T->m_nHealth < 1))
                w.m_nTarget = -1;
            if (w.m_nTarget < 0 && Has(ANIM_STAND)) {
                bool walking = c == R(ANIM_WALK) || c == R(ANIM_WALK_ATTACK) || c == R(ANIM_WALK_SHOOT) ||
                               c == R(ANIM_START);
                // A walking monster stops through its stop transition before standing.
                w.m_nQueuedController = walking ? RoleOrNone(ANIM_STOP) : -1;
                Next(ANIM_STAND);
            }
        } else if (health >= -max) {
            // The transition is queued only when the current animation is one that precedes it in
            // the active slot set.
            const int transition = w.m_bAltAnimSlots ? R(ANIM_START) : R(ANIM_STOP);
            if (c != R(ANIM_DYING) && c != R(ANIM_DEAD) && c != transition) {
                bool before = w.m_bAltAnimSlots ? c == R(ANIM_STAND) || c == R(ANIM_ATTACK) ||
                                                      c == R(ANIM_SHOOT) || c == R(ANIM_STOP)
                                                : c == R(ANIM_WALK) || c == R(ANIM_WALK_ATTACK) ||
                                                      c == R(ANIM_WALK_SHOOT) || c == R(ANIM_START);
                w.m_nQueuedController = transition >= 0 && before ? transition : -1;
                // The dying animation, or dead straight away when the kind lacks one.
                w.m_nDefaultController = Has(ANIM_DYING) ? R(ANIM_DYING) : RoleOrNone(ANIM_DEAD);
                if (w.m_nLiquidMode == MOTION_FLYER)
                    w.m_bAnimationEnded = 1;
            }
        } else if (c != R(ANIM_GIBBED)) {
            // Torn apart: whatever stood on it falls.
            for (int k = 0; k < 4; ++k) {
                // Attackers are read up to the first -1, and each is woken.
                CCreature *attacker = CreatureAt(w.m_nRecentAttackers[k]);
                if (w.m_nRecentAttackers[k] < 0)
                    break;
                if (attacker)
                    attacker->m_nAwake = 1;
            }
            // Marking the first entry -1 empties the list for the loop above.
            w.m_nRecentAttackers[0] = -1;
            Queue(ANIM_GIBBED);
            w.m_nDefaultController = -1;
            w.m_bAnimationEnded = 1;
        }
        // Without a target the monster does not move.
        if (w.m_nTarget < 0) {
            target = nullptr;
            SetMove(MOVE_FORWARD, false);
            SetMove(MOVE_JUMP, false);
            SetMove(MOVE_CROUCH, false);
        }
    }

    void Turn()
    {
        // Below zero health it neither moves nor turns.
        if (w.m_nHealth < 0) {
            SetMove(MOVE_FORWARD, false);
            SetMove(MOVE_JUMP, false);
            SetMove(MOVE_CROUCH, false);
            return;
        }
        if (!moving)
            return;
        if (Submerged()) {
            // A submerged monster rises toward a higher target once surfacing is over and sinks
            // toward a lower one.
            SetMove(MOVE_JUMP, above && w.m_nSurfacing <= 0);
            SetMove(MOVE_CROUCH, below);
        }
        double angle = grimvale::AngleBetween(facing, goal);
        // Sign of the cross product of facing and goal gives the turning side.
        double side = goal.x * facing.z - facing.x * goal.z;
        // Straight behind, the cross term is zero: turn one way rather than never.
        double sign = side > 0 || (side == 0 && angle > 0) ? 1 : (side < 0 ? -1 : 0);
        // Turns by the remaining angle or kTurnPerTick, whichever is smaller, times the time
        // factor.
        w.m_dYaw += sign * (angle < kTurnPerTick ? angle : kTurnPerTick) * g_dTimeFactor;
    }

    // A walker about to step over a deep drop or onto ground it cannot stand on looks for a detour.
    void MoveOn()
    {
        // The stuck counter counts consecutive ticks of moving forward.
        if (!w.m_bMove[MOVE_FORWARD]) {
            w.m_nStuckTicks = 0;
            return;
        }
        if (w.m_nLiquidMode == MOTION_WALKER && w.m_nGround == GROUND_STANDING && g_dUnit > 0) {
            const COLLISION_SET &s = *w.m_pCollisionSet;
            // The probe looks one tick's travel plus the half width ahead.
            double distance = g_nTickLength * w.m_dSpeed * g_dTimeFactor + s.halfWidth;
            VERTEX3D probe(w.m_dX + facing.x * distance, w.m_dY, w.m_dZ + facing.z * distance);
            const COLLISION_PLANE *ground = nullptr;
            double height = GetGroundHeight(probe, &ground);
            double feet = w.m_dY - s.depth;
            // A detour is needed over ground that cannot be walked on or lies more than two units
            // below the feet, unless a solid lies below.
            if (ground && (!ground->walkable || height < feet - 2 * g_dUnit)) {
                // Points a tenth of a unit apart from 2 sqrt(2) radii below the feet up to them; a
                // monster far larger than the unit gets at most kMaxDropProbes points, evenly spread.
                const double bottom = feet - 2 * std::sqrt(2.0) * s.halfWidth;
                double spacing = g_dUnit * 0.1;
                // Example: unit 1 and half width 10 give a span of about 28.3, which at 0.1
                // spacing would be 283 points, so spacing grows to about 0.44.
                if ((feet - bottom) / spacing > kMaxDropProbes)
                    spacing = (feet - bottom) / kMaxDropProbes;
                bool solidBelow = false;
                for (int k = 0; k <= kMaxDropProbes && !solidBelow; ++k) {
                    const double y = bottom + k * spacing;
                    if (!(y <= feet))
                        break;
                    const void *inside = IsPointInsideSolid(VERTEX3D(probe.x, y, probe.z));
                    // Only a solid other than the probed ground counts as support.
                    solidBelow = inside && inside != ground;
                }
                if (!solidBelow)
                    w.SetWanderPoint(1.1 + RandomFraction() * 10);
            }
        }
        ++w.m_nStuckTicks;
    }

    CMonster &w;
    const int index;
    VECTOR3D facing;
    // The active controller of this tick and its time, read by every check.
    int c = -1;
    double t = 0;
    CCreature *target = nullptr;
    int reach = -1;         // the attack cylinder that reaches the target
    bool hit = false;       // its blow lands in this tick
    VECTOR3D goal{0, 0, 0};
    bool aligned = false, above = false, below = false, moved = false;
    bool moving = false;
};

} // namespace

// Sight requests are taken before the step and the view published after it; false means the
// monster is dormant.
bool StepMonsterBehaviour(CMonster *work, int index)
{
    TakeSightRequests(work, index);
    bool awake = BehaviourStep(work, index).Run();
    PublishSightView(work, index);
    return awake;
}

// Records index among four recent attackers, ignoring duplicates and overwriting the oldest in
// turn; a cursor out of 0..3 restarts at 0, and e.g. a cursor of 3 writes entry 3 and wraps to 0.
void RememberAttacker(CCreature *creature, int index)
{
    if (!creature)
        return;
    for (int attacker : creature->m_nRecentAttackers)
        if (attacker == index)
            return;
    int &next = creature->m_nRecentAttackerNext;
    if (next < 0 || next > 3)
        next = 0;
    creature->m_nRecentAttackers[next] = index;
    next = (next + 1) % 4;
}
