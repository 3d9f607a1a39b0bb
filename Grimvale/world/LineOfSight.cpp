// The line-of-sight thread: gives a monster without a target the player when it can see him, and
// passes a monster's target on to the neighbours it can see. It works on the view the game thread
// publishes (see Combat.h) and answers through requests; it never touches a creature record.
#include "Combat.h"

#include <Common.h>

#include <atomic>
#include <cmath>

namespace {

constexpr double kSixtyDegrees = 1.0471975511965976;
// Creatures beyond this many are not seen by the thread (levels hold far fewer).
constexpr uint32_t MAX_SIGHT_CREATURES = 4096;

struct SIGHT_SLOT
{
    std::atomic<int32_t> published{0};
    std::atomic<double> x{0}, y{0}, z{0}, yaw{0};
    std::atomic<int32_t> flags{0}, kind{0}, health{0}, target{-1}, provoked{0}, invisibility{0};
    // Requests of the thread to the monster's next behaviour step.
    std::atomic<int32_t> foundTarget{-1};
    std::atomic<int32_t> clearProvoked{0};
};
SIGHT_SLOT s_View[MAX_SIGHT_CREATURES];

constexpr auto kRelaxed = std::memory_order_relaxed;

// A plain copy of one slot, read once per use.
struct SEEN
{
    bool valid;
    VERTEX3D position;
    double yaw;
    int32_t flags, kind, health, target, provoked, invisibility;
};

SEEN Read(uint32_t i)
{
    const SIGHT_SLOT &s = s_View[i];
    SEEN seen;
    seen.valid = s.published.load(std::memory_order_acquire) != 0;
    seen.position = VERTEX3D(s.x.load(kRelaxed), s.y.load(kRelaxed), s.z.load(kRelaxed));
    seen.yaw = s.yaw.load(kRelaxed);
    seen.flags = s.flags.load(kRelaxed);
    seen.kind = s.kind.load(kRelaxed);
    seen.health = s.health.load(kRelaxed);
    seen.target = s.target.load(kRelaxed);
    seen.provoked = s.provoked.load(kRelaxed);
    seen.invisibility = s.invisibility.load(kRelaxed);
    return seen;
}

bool IsMonster(const SEEN &s) { return s.valid && (s.flags & GOF_MONSTER); }

// Marches the ray from a to b in steps of a tenth of a unit; false when a step point lies inside
// anything solid, or when the thread is asked to stop.
bool RayIsClear(const VERTEX3D &a, const VERTEX3D &b)
{
    double distance = Distance3D(a, b);
    int n = static_cast<int>(distance / (g_dUnit * 0.1)) + 1;
    for (int k = 1; k <= n; ++k) {
        if (StopRequested())
            return false;
        double f = static_cast<double>(k) / n;
        VERTEX3D p(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
        if (IsPointInsideSolid(p))
            return false;
    }
    return true;
}

void GiveTarget(uint32_t monster, int32_t target)
{
    s_View[monster].foundTarget.store(target, kRelaxed);
    s_View[monster].target.store(target, kRelaxed);
}

// A monster without a target looks for the player in its cone.
void SearchForPlayer(uint32_t a, const SEEN &self, uint32_t count)
{
    VECTOR3D facing(std::sin(self.yaw), 0, std::cos(self.yaw));
    for (uint32_t i = 0; i < count && !StopRequested(); ++i) {
        SEEN other = Read(i);
        if (!other.valid || !(other.flags & GOF_PLAYER) || other.invisibility > 0)
            continue;
        VECTOR3D towards(other.position.x - self.position.x, other.position.y - self.position.y,
                         other.position.z - self.position.z);
        if (grimvale::VectorLength(towards) > 50 * g_dUnit || grimvale::AngleBetween(facing, towards) > kSixtyDegrees)
            continue;
        if (RayIsClear(self.position, other.position)) {
            GiveTarget(a, static_cast<int32_t>(i));
            return;
        }
    }
}

// A monster with a target alerts its neighbours: any monster for the player, its own kind else.
// Its hit flag is cleared once every other creature was there to be looked at: one that the game
// thread has not shown yet is not passed over for good, unless the thread has run for long
// enough (settled) that such a creature is one the tick passes over.
void AlertNeighbours(uint32_t a, const SEEN &self, uint32_t count, bool settled)
{
    if (self.target < 0 || static_cast<uint32_t>(self.target) >= count)
        return;
    const SEEN target = Read(static_cast<uint32_t>(self.target));
    const bool hunterOfPlayer = target.valid && (target.flags & GOF_PLAYER) != 0;
    bool complete = true;
    for (uint32_t b = 0; b < count; ++b) {
        if (StopRequested())
            return;
        if (b == a)
            continue;
        SEEN other = Read(b);
        if (!other.valid) {
            complete = complete && settled;
            continue;
        }
        if (!IsMonster(other) || other.health < 1 || other.target >= 0 ||
            Distance3D(self.position, other.position) > 5 * g_dUnit || !(hunterOfPlayer || other.kind == self.kind))
            continue;
        if (RayIsClear(self.position, other.position))
            GiveTarget(b, self.target);
    }
    if (complete) {
        s_View[a].clearProvoked.store(1, kRelaxed);
        s_View[a].provoked.store(0, kRelaxed);
    }
}

} // namespace

void PublishSightView(const CCreature *creature, int index)
{
    if (!creature || index < 0 || static_cast<uint32_t>(index) >= MAX_SIGHT_CREATURES)
        return;
    SIGHT_SLOT &s = s_View[index];
    s.x.store(creature->m_dX, kRelaxed);
    s.y.store(creature->m_dY, kRelaxed);
    s.z.store(creature->m_dZ, kRelaxed);
    s.yaw.store(creature->m_dYaw, kRelaxed);
    s.flags.store(creature->m_nFlags, kRelaxed);
    s.kind.store(creature->m_nKind, kRelaxed);
    s.health.store(creature->m_nHealth, kRelaxed);
    const bool monster = (creature->m_nFlags & GOF_MONSTER) != 0;
    const bool player = (creature->m_nFlags & GOF_PLAYER) != 0;
    s.target.store(monster ? static_cast<int32_t>(static_cast<const CMonster *>(creature)->m_nTarget) : -1, kRelaxed);
    s.provoked.store(monster ? static_cast<int32_t>(static_cast<const CMonster *>(creature)->m_bProvoked) : 0, kRelaxed);
    s.invisibility.store(player ? static_cast<const CPlayer *>(creature)->m_nInvisibility : 0, kRelaxed);
    s.published.store(1, std::memory_order_release);
}

void TakeSightRequests(CMonster *work, int index)
{
    if (!work || index < 0 || static_cast<uint32_t>(index) >= MAX_SIGHT_CREATURES)
        return;
    SIGHT_SLOT &s = s_View[index];
    int32_t found = s.foundTarget.exchange(-1, kRelaxed);
    if (found >= 0 && work->m_nTarget < 0 && CreatureAt(found))
        work->m_nTarget = found;
    if (s.clearProvoked.exchange(0, kRelaxed))
        work->m_bProvoked = 0;
}

void ResetSightView()
{
    for (SIGHT_SLOT &s : s_View) {
        s.published.store(0, kRelaxed);
        s.foundTarget.store(-1, kRelaxed);
        s.clearProvoked.store(0, kRelaxed);
    }
}

DWORD WINAPI LineOfSightThread(LPVOID)
{
    // The creature arrays stay as they are while the thread runs: the level is loaded before the
    // game thread starts it and freed only after both threads ended.
    ResetSightView();
    uint32_t count = g_vCreatures.GetCount();
    if (count > MAX_SIGHT_CREATURES)
        count = MAX_SIGHT_CREATURES;
    const DWORD start = GetTickCount();
    while (!StopRequested()) {
        const bool settled = GetTickCount() - start > 1000;
        for (uint32_t a = 0; a < count && !StopRequested(); ++a) {
            SEEN self = Read(a);
            if (!IsMonster(self) || self.kind == MONSTER_CROW || (self.health < 1 && !self.provoked))
                continue;
            if (self.target < 0)
                SearchForPlayer(a, self, count);
            else
                AlertNeighbours(a, self, count, settled);
        }
        // At most one pass a millisecond: below-normal priority is not honoured everywhere (not
        // by Wine on Linux), and a thread spinning without a pause takes a whole core from the
        // game thread and the frame.
        Sleep(1);
    }
    ResetSightView();
    return 0;
}
