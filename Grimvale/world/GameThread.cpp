// The game thread: the tick every g_nTickLength milliseconds while the game panel is up, and the
// stepping of the objects' animation controllers.
//
// How the threads share the world while a level runs
// ----------------------------------------------------
// Three threads: the window thread (input, frame, sound, saves), the game thread (GameTick) and
// the line-of-sight thread (the monsters' targets). Every shared field has one writer thread, and
// a field that another thread reads or writes at the same time is accessed whole and atomically
// (SharedLoad, SharedStore, SharedExchange, SharedValue of GameObjects.h) or handed over:
//
// 1. The player's input fields - movement flags, action flags, yaw and pitch - belong to the
//    window thread, which writes and reads them at any time, each whole (SharedStore, SharedLoad
//    through WorldSetPlayerInput and WorldSetPlayerLook of the shell). The tick reads them whole when it takes the
//    player's work copy (CPlayer::CopyFrom full) and never writes them back: the commit
//    (CPlayer::CopyFrom partial) leaves them out. The one-shot action flags (weapon keys, next,
//    previous, reload) are the only ones the tick writes: it clears them with SharedStore in the
//    player record after using them.
// 2. The player's sound requests are handed over: the tick fills an empty slot of the player
//    record by compare-and-swap (CPlayer::QueueSoundStart/Stop), the window thread empties it by
//    exchange after serving it. The commit does not copy the slots.
// 3. The line-of-sight thread never touches a creature record. As each creature is stepped, the
//    tick publishes what the thread needs (position, facing, kind, health, target) into a view of
//    atomic fields; the thread answers through atomic requests ("target found", "clear the hit
//    flag") that the monster's next behaviour step takes into its work copy. A monster's target
//    and hit flag (SharedValue) are therefore written by the game thread alone, and neither
//    thread waits for the other.
// 4. The stop flag (StopRequested) is polled by both threads at every pass of their loops and by
//    the line-of-sight thread at every step of a ray.
// 5. Every other field of the records and the world globals is written by the game thread alone.
//    It holds the world lock (WorldLock) for the whole of each tick; the window thread holds it
//    while it copies what it shows (the player's display values, the level statistics, the
//    player's health and weapon), copies a save, or draws and sounds the engine models (below).
//    So the window thread waits at most for the ticks that fell due (see 8), and the game thread
//    at most for one drawing of the scene. g_dMapEndDistance, g_dTimeFactor and the secret flag
//    are also stored whole for the readers that take no lock. Nothing the window thread does
//    while it holds the lock waits for the game thread.
// 6. g_nFlowState and g_nMenuStage are atomic: the window thread and the game thread both read
//    and write them without a lock.
// 7. The window thread writes whole records only while no game thread runs or while it is idle
//    (level loading, loading a save from the menu).
// 8. The engine models the tick moves (centres, angles, active controllers and their times, render
//    states) are read and updated by the engine's drawing and sound (changed flags, animated
//    properties, draw data): the window thread draws the scene and the first-person model and
//    plays their sounds holding the world lock (WorldRenderScene, WorldRenderModel,
//    WorldPlaySounds), so a frame shows every model as one tick left it. The heads-up display,
//    the menus and the present are drawn without the lock. One drawing can take several ticks'
//    time on a slow renderer; the game thread keeps real time all the same (GameThread): it keeps
//    the time at which the next tick falls due, sleeps only while it is early, and once it has
//    the lock back runs the ticks that fell due while it waited one after the other under that
//    one holding (a thread taking the lock afresh lets it go first: WorldLock), each
//    stepping the fixed tick length and advancing the level's time by that length times the
//    time factor. It runs at most kMostTicksCaughtUp of them and drops the older ones, so that
//    a long stall (a debugger, a slow disk) makes no burst. While a menu or a message box is shown
//    no tick is due; when play resumes the first tick is due at once.
#include "Simulation.h"
#include "World.h"

#include <Common.h>
#include <AnsweringWaits.h>
#include <Helpers.h>

#include <cmath>
#include <typeinfo>
#include <mmsystem.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The strike each strike of a pool is copied into, stepped on and copied back from.
CStrike g_WorkStrike(nullptr);

// ---- The world lock ------------------------------------------------------------------------------

// The window thread waits for it every frame, and a tick that shows a box (a crash report) holds
// it: its waiters answer what the box's thread sends the window meanwhile.
AnsweringLock g_WorldLockSection;

// The game thread's id while it waits for the lock to run the ticks that fell due, else 0; and how
// deep the calling thread holds the lock.
volatile LONG g_nTickWaiter = 0;
thread_local int t_nWorldLockDepth = 0;

// ---- The steps of the tick -----------------------------------------------------------------------

// The factor falls to 0.5 over the first second of a time warp and rises back over the last.
void StepTimeWarp()
{
    const int c = g_nTimeWarpLeft;
    double factor = 1.0;
    if (c >= 59001) {
        double a = 60000 - c;
        factor = (1 - a / 1000) + 0.5 * a / 1000;
    } else if (c >= 1000) {
        factor = 0.5;
    } else if (c >= 1) {
        factor = (1 - c / 1000.0) + 0.5 * c / 1000.0;
    }
    SharedStore(g_dTimeFactor, factor);     // the sound and the frame read it without the lock
    if (c >= 1)
        g_nTimeWarpLeft = c - g_nTickLength;
}

void StepSplashes()
{
    for (SPLASH_SET *set : g_vSplashSets) {
        if (!set)
            continue;
        for (int k = 0; k < SPLASH_COPIES; ++k) {
            IModel *model = set->models[k];
            int active = -1;
            if (!model || !set->controllers[k] || FAILED(model->GetActiveController(&active)) || active < 0)
                continue;
            double t = 0;
            set->controllers[k]->GetTime(&t);
            t += g_nTickLength * 0.001 * g_dTimeFactor;
            if (t >= set->duration)
                model->SetActiveController(-1);
            else
                set->controllers[k]->SetTime(t);
        }
    }
}

bool PlaysRole(const CCreature *c, int controller, int role) { return controller == c->m_nAnimSlots[role]; }

// The player's distance to the map end; the inner radius while a guard still stands.
void MeasureMapEnd(const CPlayer *p)
{
    const COLLISION_SET &s = *p->m_pCollisionSet;
    double distance = 1.0;
    if (g_MapEnd.top > p->m_dY - s.depth && g_MapEnd.bottom < p->m_dY + s.height) {
        distance = std::hypot(p->m_dX - g_MapEnd.x, p->m_dZ - g_MapEnd.z);
        if (distance < g_MapEnd.innerRadius)
            for (const CCreature *guard : g_vGuards) {
                if (!guard || !guard->m_pModel)
                    continue;
                const int active = ActiveController(guard);
                if (guard->m_nHealth >= 1 ||
                    (active != -1 && !PlaysRole(guard, active, ANIM_DEAD) && !PlaysRole(guard, active, ANIM_GIBBED))) {
                    distance = g_MapEnd.innerRadius;
                    break;
                }
            }
    }
    SharedStore(g_dMapEndDistance, distance);
}

// Writes the work copy back into the record: the player without the window thread's fields.
void Commit(CCreature *c, CCreature *w)
{
    c->CopyFrom(w, (c->m_nFlags & GOF_PLAYER) ? 0 : 1);
    UpdateAnimation(c);
}

void StepCreature(uint32_t index)
{
    CCreature *c = g_vCreatures[index];
    CCreature *w = g_vWorkCreatures[index];
    if (!c || !w || !c->m_pModel || typeid(*c) != typeid(*w))
        return;
    if (ActiveController(c) < 0)
        return;     // hidden: neither moves, animates nor collides
    w->CopyFrom(c, 1);
    const int i = static_cast<int>(index);
    CMonster *monster = (w->m_nFlags & GOF_MONSTER) ? static_cast<CMonster *>(w) : nullptr;
    if (w->m_nFlags & GOF_PLAYER) {
        CPlayer *player = static_cast<CPlayer *>(w);
        StepPlayerWeapons(player);
        StepItems(player);
        StepPowerUps(player);
        MeasureMapEnd(player);
    } else if (monster && !StepMonsterBehaviour(monster, i)) {
        Commit(c, w);    // dormant: it animates, it does not move
        return;
    }
    StepCreatureMovement(w, i);
    if (monster) {
        VERTEX3D centre(w->m_dX, w->m_dY, w->m_dZ);
        set_vertex3d(w->m_pCentre, &centre);
        set_double(w->m_pYaw, (w->m_dYaw + kPi) * 180 / kPi);
        set_double(w->m_pPitch, w->m_dPitch * 180 / kPi);
    }
    if (w->m_nAwake >= 1)
        --w->m_nAwake;
    Commit(c, w);
}

void StepStrikes()
{
    for (STRIKE_POOL *pool : g_vStrikePools) {
        if (!pool)
            continue;
        for (CStrike *strike : *pool) {
            if (!strike || !strike->m_pModel)
                continue;
            if (ActiveController(strike) >= 0) {  // a free strike waits in its pool
                g_WorkStrike.CopyFrom(strike, 1);
                StepStrike(&g_WorkStrike);
                strike->CopyFrom(&g_WorkStrike, 1);
            }
            UpdateAnimation(strike);
        }
    }
}

} // namespace

// A thread that takes the lock afresh lets a game thread waiting for its due ticks go first: a
// critical section is not fair, and a frame that takes the lock again as soon as it let it go
// could keep the ticks waiting frame after frame.
WorldLock::WorldLock()
{
    if (t_nWorldLockDepth == 0) {
        const LONG self = static_cast<LONG>(GetCurrentThreadId());
        for (LONG waiter; (waiter = InterlockedCompareExchange(&g_nTickWaiter, 0, 0)) != 0 && waiter != self;)
            SwitchToThread();
    }
    g_WorldLockSection.lock();
    ++t_nWorldLockDepth;
}

WorldLock::~WorldLock()
{
    --t_nWorldLockDepth;
    g_WorldLockSection.unlock();
}

void UpdateAnimation(CGameObject *object)
{
    if (!object || !object->m_pModel)
        return;
    const int k = ActiveController(object);
    if (!object->m_bAnimationEnded && ExistingController(object, k) >= 0) {
        ILinkController *controller = object->m_pControllers[k];
        double total = 0, time = 0;
        controller->GetTotalTime(&total);
        controller->GetTime(&time);
        double f = (object->m_nFlags & GOF_PLAYER) ? 1.0 : g_dTimeFactor;
        double r1 = RandomFraction(), r2 = RandomFraction();
        double scale = object->m_dControllerTimeScale[k] > 0 ? object->m_dControllerTimeScale[k] : 1.0;
        double next = time + f * (g_nTickLength * 0.001 + (r1 - r2) * 0.002) / scale;
        if (total < next)
            object->m_bAnimationEnded = 1;
        else
            controller->SetTime(next);
    }
    if (!object->m_bAnimationEnded)
        return;
    int n;
    if (object->m_nQueuedController >= 0) {
        n = object->m_nQueuedController;
        object->m_nQueuedController = -1;
    } else {
        n = object->m_nDefaultController;
    }
    // A controller the model does not have hides the object like -1.
    if (n >= object->m_nControllerCount || n >= MAX_OBJECT_CONTROLLERS)
        n = -1;
    if (n < 0) {
        set_dword(object->m_pRenderState, 0);
    } else {
        if (get_dword(object->m_pRenderState) == 0)
            set_dword(object->m_pRenderState, 1);
        if (object->m_pControllers[n])
            object->m_pControllers[n]->SetTime(0);
    }
    if (n != k)
        object->m_pModel->SetActiveController(n);
    object->m_bAnimationEnded = 0;
    object->AfterMove(k, n);
}

void GameTick()
{
    if (g_nFlowState != FLOW_PLAYING)
        return;
    WorldLock lock;
    StepTimeWarp();
    StepSplashes();
    const uint32_t count = g_vCreatures.GetCount() < g_vWorkCreatures.GetCount() ? g_vCreatures.GetCount()
                                                                                : g_vWorkCreatures.GetCount();
    for (uint32_t i = 0; i < count; ++i)
        StepCreature(i);
    StepStrikes();
}

namespace {

// At most this many ticks run back to back when the game thread comes late (it waited for the
// world lock, or was not scheduled); the ones before them are dropped, so that a long stall does
// not make a burst.
constexpr int kMostTicksCaughtUp = 10;

// One tick and the level time it stands for; the caller holds the world lock, taken at the time
// given.
void RunTick(DWORD lockTaken)
{
    if (g_pfnTickStarted)
        g_pfnTickStarted(lockTaken);
    GameTick();
    g_nFlowState = FLOW_PLAYING;
    if (g_pTimeController) {
        double time = 0;
        g_pTimeController->GetTime(&time);
        g_pTimeController->SetTime(time + g_nTickLength * 0.001 * g_dTimeFactor);
    }
}

} // namespace

DWORD WINAPI GameThread(LPVOID)
{
    HANDLE sight = CreateThread(nullptr, 0, LineOfSightThread, nullptr, 0, nullptr);
    if (sight)
        SetThreadPriority(sight, THREAD_PRIORITY_BELOW_NORMAL);
    // The tick keeps real time: each one falls due g_nTickLength ms after the one before, and the
    // thread sleeps only while the next is not due yet.
    DWORD due = 0;
    bool running = false;
    const bool faultInTick = TestFaultRequested("tick");
    while (!StopRequested()) {
        if (LevelTimeStopped()) {
            running = false;    // the level's time stands still while a menu or a box is shown
            Sleep(1);
            continue;
        }
        const DWORD length = g_nTickLength > 0 ? static_cast<DWORD>(g_nTickLength) : 1;
        const DWORD now = timeGetTime();
        if (!running) {
            due = now;          // play starts or resumes: the first tick now, none made up
            running = true;
        }
        const LONG early = static_cast<LONG>(due - now);
        if (early > 0) {
            Sleep(static_cast<DWORD>(early));
            continue;
        }
        // The ticks due once the lock is had (the frame may hold it for a while) run under that
        // one holding; meanwhile no other thread takes the lock afresh (see WorldLock).
        InterlockedExchange(&g_nTickWaiter, static_cast<LONG>(GetCurrentThreadId()));
        if (g_pfnTickWaiting)
            g_pfnTickWaiting();
        WorldLock lock;
        InterlockedExchange(&g_nTickWaiter, 0);
        const DWORD had = timeGetTime();
        if (had - due >= kMostTicksCaughtUp * length)
            due = had - (kMostTicksCaughtUp - 1) * length;
        while (static_cast<LONG>(due - had) <= 0 && !LevelTimeStopped() && !StopRequested()) {
            RunTick(had);
            due += length;
            if (faultInTick)
                RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
        }
    }
    if (sight) {
        WaitAnsweringMessages(sight, INFINITE);
        CloseHandle(sight);
    }
    return 0;
}
