// Strikes: launching them from their pools, their flight in sub-steps, hits, blasts and the
// splash effects; and the small helpers the weapon and monster steps share.
#include "Combat.h"

#include <Common.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Strike model controllers.
constexpr int STRIKE_FLIGHT = 0;
// Controller numbers of a strike model; launch is used until the strike is g_dUnit from its start.
constexpr int STRIKE_IMPACT = 1;
constexpr int STRIKE_LAUNCH = 2;

// Strike codes (m_nKind).
constexpr int STRIKE_CODE_ICE_BALL = 15;
constexpr int STRIKE_CODE_FIRE_BALL = 16;
constexpr int STRIKE_CODE_ARROW = 17;
constexpr int STRIKE_CODE_POISON_BALL = 19;
constexpr int STRIKE_CODE_ROCKET = 21;
constexpr int STRIKE_CODE_PLASMA_CELL = 22;

// A strike is free for reuse only while its model plays nothing and has no default controller
// queued.
bool IsFree(const CStrike *strike) { return ActiveController(strike) < 0 && strike->m_nDefaultController < 0; }

// Strikes whose splash shows on the victim's body rather than where the strike stopped.
bool SplashesOnTheBody(int code)
{
    return code == STRIKE_CODE_ICE_BALL || code == STRIKE_CODE_FIRE_BALL || code == STRIKE_CODE_POISON_BALL ||
           code == STRIKE_CODE_ROCKET || code == STRIKE_CODE_PLASMA_CELL;
}

// The point of the creature's strike shapes nearest to p; p itself when it lies on or inside one.
VERTEX3D NearestShapePoint(const CCreature *creature, const VERTEX3D &p)
{
    const COLLISION_SET &s = *creature->m_pCollisionSet;
    double best = HUGE_VAL;
    VERTEX3D towards = p;   // the shape point the nearest distance is measured to
    double radius = 0;
    auto consider = [&](const VERTEX3D &centre, double r) {
        double d = Distance3D(p, centre) - r;
        if (d < best) {
            best = d;
            towards = centre;
            radius = r;
        }
    };
    for (int i = 0; i < s.cylinderCount && i < MAX_COLLISION_CYLINDERS; ++i) {
        const COLLISION_CYLINDER &c = s.cylinders[i];
        double y = p.y < c.worldBottom ? c.worldBottom : (p.y > c.worldTop ? c.worldTop : p.y);
        consider(VERTEX3D(creature->m_dX, y, creature->m_dZ), c.radius);
    }
    for (int i = 0; i < s.sphereCount && i < MAX_COLLISION_SPHERES; ++i)
        consider(s.worldSphereCentres[i], s.sphereRadii[i]);
    double length = Distance3D(p, towards);
    if (best == HUGE_VAL || best <= 0 || length <= 0)
        return p;
    double k = (length - radius) / length;
    return VERTEX3D(p.x + (towards.x - p.x) * k, p.y + (towards.y - p.y) * k, p.z + (towards.z - p.z) * k);
}

// Direct damage to the victim, blast damage around, the splash and the knock-back.
void ResolveHit(const CStrike *strike, int victim)
{
    const VERTEX3D at = PositionOf(strike);
    const CCreature *shooter = CreatureAt(strike->m_nShooter);
    const bool blast = strike->m_dBlastRadius > 0;
    // Without a blast only the victim is visited; with one, every creature is.
    const int first = blast ? 0 : victim;
    const int last = blast ? static_cast<int>(g_vCreatures.GetCount()) - 1 : victim;
    for (int i = first; i <= last; ++i) {
        CCreature *candidate = CreatureAt(i);
        if (!candidate || ActiveController(candidate) < 0)
            continue;
        // A player's own blast reaches him; a shooter is never hit by its strike otherwise.
        if (candidate == shooter && !(candidate->m_nFlags & GOF_PLAYER))
            continue;
        double d = Distance3D(PositionOf(candidate), at);
        if (d == 0)
            continue;
        int amount;
        if (i == victim) {
            amount = strike->m_nDamage;
        } else {
            if (d >= strike->m_dBlastRadius)
                continue;
            // Others inside the radius take a linear share: radius 2, damage 10 and distance 0.5
            // give 1.5 / 2 * 10 = 7.5, truncated to 7.
            amount = static_cast<int>((strike->m_dBlastRadius - d) / strike->m_dBlastRadius * strike->m_nDamage);
            if (amount < 1)
                continue;
        }
        candidate->TakeDamage(amount, strike->m_nShooter);
        PlaySplash(candidate, SplashesOnTheBody(strike->m_nKind) ? NearestShapePoint(candidate, at) : at);
        // The push points from the strike to the creature, grows with the damage and is divided by
        // d, which the zero-distance skip keeps non-zero.
        double k = 0.0005 * g_dUnit * amount / d;
        grimvale::AddTo(candidate->m_vVelocity, (candidate->m_dX - at.x) * k, (candidate->m_dY - at.y) * k,
                        (candidate->m_dZ - at.z) * k);
    }
}

} // namespace

int CreatureIndexOf(const CCreature *creature)
{
    // Both creature lists share indexes, so a match in either gives the index; the work list is
    // only read within its own count.
    for (uint32_t i = 0; i < g_vCreatures.GetCount(); ++i)
        if (g_vCreatures[i] == creature || (i < g_vWorkCreatures.GetCount() && g_vWorkCreatures[i] == creature))
            return static_cast<int>(i);
    return -1;
}

int ActiveController(const CGameObject *object)
{
    int active = -1;
    // A missing model or a failed query both read as no active controller.
    if (!object->m_pModel || FAILED(object->m_pModel->GetActiveController(&active)))
        return -1;
    return active;
}

int ExistingController(const CGameObject *object, int controller)
{
    // Valid only inside both the object's count and the array cap, and only when a controller is
    // present there.
    return controller >= 0 && controller < object->m_nControllerCount && controller < MAX_OBJECT_CONTROLLERS &&
                   object->m_pControllers[controller]
               ? controller
               : -1;
}

double ControllerTime(const CGameObject *object, int controller)
{
    double time = 0;
    if (ExistingController(object, controller) >= 0)
        object->m_pControllers[controller]->GetTime(&time);
    return time;
}

bool FireStrike(int shooter, STRIKE_POOL *pool, const VERTEX3D &origin, const VECTOR3D &direction, double speed,
                int damage)
{
    // !(length > 0) also refuses a NaN length. The first free strike of the pool is taken, and
    // false means none was free.
    double length = grimvale::VectorLength(direction);
    if (!pool || !(length > 0))
        return false;   // no pool, or nowhere to fly
    CStrike *strike = nullptr;
    for (CStrike *candidate : *pool)
        if (candidate && IsFree(candidate)) {
            strike = candidate;
            break;
        }
    if (!strike)
        return false;
    // A speed of zero or less, like a damage of zero below, keeps the value the strike already
    // has.
    if (speed > 0)
        strike->m_dSpeed = speed;
    strike->m_vStart = origin;
    strike->m_dX = origin.x;
    strike->m_dY = origin.y;
    strike->m_dZ = origin.z;
    double k = strike->m_dSpeed * g_dUnit / length;
    strike->m_vVelocity = VECTOR3D(direction.x * k, direction.y * k, direction.z * k);
    const VECTOR3D &v = strike->m_vVelocity;
    VECTOR3D flat(v.x, 0, v.z);
    // Yaw, in degrees, is the flat angle from -z, negated for headings toward +x. Pitch is the
    // angle above the flat heading, negated when falling. Direction (1, 0, 0) gives yaw -90 and
    // pitch 0.
    double yaw = grimvale::AngleBetween(VECTOR3D(0, 0, -1), flat) * 180 / kPi;
    double pitch = grimvale::AngleBetween(flat, v) * 180 / kPi;
    if (strike->m_pYaw)
        set_double(strike->m_pYaw, v.x > 0 ? -yaw : yaw);
    if (strike->m_pPitch)
        set_double(strike->m_pPitch, v.y < 0 ? -pitch : pitch);
    strike->m_nShooter = shooter;
    // Models with at least three controllers start with the launch animation.
    strike->m_nDefaultController = strike->m_nControllerCount >= 3 ? STRIKE_LAUNCH : STRIKE_FLIGHT;
    if (damage != 0)
        strike->m_nDamage = damage;
    // Shown where it starts at the next animation step, whether or not the strike step sees it
    // first.
    if (strike->m_pCentre)
        set_vertex3d(strike->m_pCentre, &origin);
    strike->m_bAnimationEnded = 1;
    return true;
}

// Returns the first creature in list order that the strike touches, or -1. After a box prefilter,
// each sphere and cylinder is widened by the strike's radius. Cylinder heights are strict, and
// their axis lies at the creature's x and z.
int FindStrikeVictim(const CStrike *strike)
{
    const VERTEX3D p = PositionOf(strike);
    for (uint32_t i = 0; i < g_vCreatures.GetCount(); ++i) {
        const CCreature *c = g_vCreatures[i];
        int active = ActiveController(c);
        // Torn-apart creatures and the shooter itself are passed over.
        if (active < 0 || active == c->m_nAnimSlots[ANIM_GIBBED] || static_cast<int>(i) == strike->m_nShooter)
            continue;
        const COLLISION_SET &s = *c->m_pCollisionSet;
        if (p.x < s.minX || p.x > s.maxX || p.y < s.minY || p.y > s.maxY || p.z < s.minZ || p.z > s.maxZ)
            continue;
        for (int k = 0; k < s.sphereCount && k < MAX_COLLISION_SPHERES; ++k)
            if (Distance3D(p, s.worldSphereCentres[k]) < strike->m_dRadius + s.sphereRadii[k])
                return static_cast<int>(i);
        double horizontal = std::hypot(p.x - c->m_dX, p.z - c->m_dZ);
        for (int k = 0; k < s.cylinderCount && k < MAX_COLLISION_CYLINDERS; ++k) {
            const COLLISION_CYLINDER &cyl = s.cylinders[k];
            if (horizontal < strike->m_dRadius + cyl.radius && p.y > cyl.worldBottom && p.y < cyl.worldTop)
                return static_cast<int>(i);
        }
    }
    return -1;
}

void PlaySplash(CCreature *creature, const VERTEX3D &point)
{
    SPLASH_SET *set = creature ? creature->m_pSplashSet : nullptr;
    if (!set)
        return;
    // Uses the first copy whose model is idle: it places the copy, rewinds its controller and
    // starts controller 0. When every copy is busy, nothing plays.
    for (int k = 0; k < SPLASH_COPIES; ++k) {
        IModel *model = set->models[k];
        int active = -1;
        if (!model || FAILED(model->GetActiveController(&active)) || active >= 0)
            continue;
        if (set->centres[k])
            set_vertex3d(set->centres[k], &point);
        if (set->controllers[k])
            set->controllers[k]->SetTime(0);
        model->SetActiveController(0);
        return;
    }
}

void StepStrike(CStrike *strike)
{
    const int l = ActiveController(strike);
    if (l == STRIKE_IMPACT) {
        strike->m_nDefaultController = -1;     // gone when the impact has played
    } else if (l == STRIKE_FLIGHT || l == STRIKE_LAUNCH) {
        // Flight is cut into sub-steps of about a tenth of g_dUnit, so solids and creatures are
        // tested along the path. A velocity of 0.35 g_dUnit gives 3.5, rounded to 4 sub-steps of
        // 0.0875.
        const double step = g_dUnit * 0.1;
        const double length = grimvale::VectorLength(strike->m_vVelocity);
        int n = 1;
        VECTOR3D sub = strike->m_vVelocity;
        if (length > step) {
            n = static_cast<int>(std::lround(length / step + 1e-9));   // 3.5 steps are 4, whatever the rounding noise
            grimvale::DivideBy(sub, n);
        }
        const CCreature *shooter = CreatureAt(strike->m_nShooter);
        // Strikes of a player move at full speed; all others are scaled by g_dTimeFactor.
        const double f = shooter && (shooter->m_nFlags & GOF_PLAYER) ? 1.0 : g_dTimeFactor;
        bool hit = false;
        int victim = -1;
        for (int i = 0; i < n; ++i) {
            // Each position is tested before the move from it, so the end of the last sub-step is
            // first tested on the next step.
            hit = IsPointInsideSolid(PositionOf(strike)) != nullptr;
            victim = FindStrikeVictim(strike);
            if (hit || victim >= 0)
                break;
            strike->m_dX += sub.x * f;
            strike->m_dY += sub.y * f;
            strike->m_dZ += sub.z * f;
            if (l == STRIKE_LAUNCH && Distance3D(PositionOf(strike), strike->m_vStart) > g_dUnit)
                strike->m_nDefaultController = STRIKE_FLIGHT;
        }
        if (hit || victim >= 0) {
            if (shooter && (shooter->m_nFlags & GOF_PLAYER)) {
                CPlayer *player = static_cast<CPlayer *>(g_vCreatures[strike->m_nShooter]);
                if (victim >= 0)
                    ++player->m_nShotsHit;
                else
                    ++player->m_nShotsMissed;
            }
            // An arrow in a creature vanishes at once; a model without an impact animation too.
            bool vanish = (strike->m_nKind == STRIKE_CODE_ARROW && victim >= 0) ||
                          ExistingController(strike, STRIKE_IMPACT) < 0;
            strike->m_nDefaultController = vanish ? -1 : STRIKE_IMPACT;
            // A miss without a blast hurts no one; a blast that hit only a solid reaches
            // ResolveHit with victim -1.
            if (victim >= 0 || strike->m_dBlastRadius > 0)
                ResolveHit(strike, victim);
        }
    }
    const int next = strike->m_nDefaultController;
    // Set when the controller is about to change, except when leaving an impact.
    strike->m_bAnimationEnded = l != next && l != STRIKE_IMPACT;
    // The model's centre follows the strike while it flies or is about to.
    if (l == STRIKE_FLIGHT || l == STRIKE_LAUNCH || next == STRIKE_FLIGHT || next == STRIKE_LAUNCH) {
        VERTEX3D p = PositionOf(strike);
        if (strike->m_pCentre)
            set_vertex3d(strike->m_pCentre, &p);
    }
}
