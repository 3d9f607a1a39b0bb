// The line-of-sight thread: gives a monster without a target the player when it can see him, and
// passes a monster's target on to the neighbours it can see. It works on the view the game thread
// publishes (see Combat.h) and answers through requests; it never touches a creature record.
#include "Combat.h"

#include <Common.h>

#include <atomic>
#include <cmath>

namespace {

constexpr double kSixtyDegrees = 1.0471975511965976;

struct SIGHT_SLOT
{
    std::atomic<int32_t> published{0};
    std::atomic<double> x{0}, y{0}, z{0}, yaw{0};
    std::atomic<int32_t> flags{0}, kind{0}, health{0}, target{-1}, provoked{0}, invisibility{0};
    // Requests of the thread to the monster's next behaviour step.
    std::atomic<int32_t> foundTarget{-1};
    std::atomic<int32_t> clearProvoked{0};
};

// The view of every creature, in pages made when the game thread first publishes a creature of
// the page (once per program run; the pages stay until the program ends) and read by the thread
// only where they exist. The directory covers more creatures than the memory of any machine the
// game runs on could hold.
constexpr uint32_t SIGHT_PAGE_SLOTS = 1024;
constexpr uint32_t SIGHT_PAGES = 65536;

struct SIGHT_VIEW
{
    std::atomic<SIGHT_SLOT *> pages[SIGHT_PAGES] = {};
    ~SIGHT_VIEW()
    {
        for (std::atomic<SIGHT_SLOT *> &page : pages)
            delete[] page.load();
    }
};
SIGHT_VIEW s_View;

// The slot of creature i, or null when no page holds it (yet) and make is false.
SIGHT_SLOT *Slot(uint32_t i, bool make)
{
    const uint32_t page = i / SIGHT_PAGE_SLOTS;
    if (page >= SIGHT_PAGES)
        return nullptr;
    SIGHT_SLOT *slots = s_View.pages[page].load(std::memory_order_acquire);
    if (!slots && make) {
        SIGHT_SLOT *fresh = new SIGHT_SLOT[SIGHT_PAGE_SLOTS];
        if (s_View.pages[page].compare_exchange_strong(slots, fresh, std::memory_order_acq_rel))
            slots = fresh;
        else
            delete[] fresh;     // another thread made it first: slots holds its page
    }
    return slots ? &slots[i % SIGHT_PAGE_SLOTS] : nullptr;
}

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
    SEEN seen{};
    const SIGHT_SLOT *slot = Slot(i, false);
    seen.valid = slot && slot->published.load(std::memory_order_acquire) != 0;
    if (!seen.valid)
        return seen;
    const SIGHT_SLOT &s = *slot;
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
    if (SIGHT_SLOT *s = Slot(monster, false)) {
        s->foundTarget.store(target, kRelaxed);
        s->target.store(target, kRelaxed);
    }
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
    SIGHT_SLOT *s = Slot(a, false);
    if (complete && s) {
        s->clearProvoked.store(1, kRelaxed);
        s->provoked.store(0, kRelaxed);
    }
}

} // namespace

void PublishSightView(const CCreature *creature, int index)
{
    SIGHT_SLOT *slot = creature && index >= 0 ? Slot(static_cast<uint32_t>(index), true) : nullptr;
    if (!slot)
        return;
    SIGHT_SLOT &s = *slot;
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
    SIGHT_SLOT *slot = work && index >= 0 ? Slot(static_cast<uint32_t>(index), false) : nullptr;
    if (!slot)
        return;
    SIGHT_SLOT &s = *slot;
    int32_t found = s.foundTarget.exchange(-1, kRelaxed);
    if (found >= 0 && work->m_nTarget < 0 && CreatureAt(found))
        work->m_nTarget = found;
    if (s.clearProvoked.exchange(0, kRelaxed))
        work->m_bProvoked = 0;
}

void ResetSightView()
{
    for (std::atomic<SIGHT_SLOT *> &page : s_View.pages) {
        SIGHT_SLOT *slots = page.load(std::memory_order_acquire);
        if (!slots)
            continue;
        for (uint32_t i = 0; i < SIGHT_PAGE_SLOTS; ++i) {
            slots[i].published.store(0, kRelaxed);
            slots[i].foundTarget.store(-1, kRelaxed);
            slots[i].clearProvoked.store(0, kRelaxed);
        }
    }
}

void LineOfSightPass(bool settled)
{
    // The creature arrays stay as they are while the passes run: the level is loaded before the
    // game thread starts the thread and freed only after both threads ended.
    const uint32_t count = g_vCreatures.GetCount();
    for (uint32_t a = 0; a < count && !StopRequested(); ++a) {
        SEEN self = Read(a);
        if (!IsMonster(self) || self.kind == MONSTER_CROW || (self.health < 1 && !self.provoked))
            continue;
        if (self.target < 0)
            SearchForPlayer(a, self, count);
        else
            AlertNeighbours(a, self, count, settled);
    }
}

DWORD WINAPI LineOfSightThread(LPVOID)
{
    ResetSightView();
    const DWORD start = GetTickCount();
    while (!StopRequested()) {
        LineOfSightPass(GetTickCount() - start > 1000);
        // At most one pass a millisecond: below-normal priority is not honoured everywhere (not
        // by Wine on Linux), and a thread spinning without a pause takes a whole core from the
        // game thread and the frame.
        Sleep(1);
    }
    ResetSightView();
    return 0;
}
