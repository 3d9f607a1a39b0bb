// The tick's time warp, the stepping of animation controllers, and the game thread's clock.
#include "WorldTestSupport.h"

#include <mmsystem.h>

#include <cstdlib>
#include <vector>

namespace {

class GameThreadTest : public WorldTest
{
protected:
    void TearDown() override
    {
        g_nTimeWarpLeft = 0;
        g_dTimeFactor = 1.0;
        g_nFlowState = 0;
        WorldTest::TearDown();
    }
};

// The game thread of an empty level, ticking under a time warp (factor 0.5, 10 ms off the
// countdown per tick), with a level time controller; the test thread plays the window thread.
//
// When the game thread gets to run is the machine's doing (a busy machine keeps it waiting for
// tens of milliseconds, now and then for more); what it does once it runs is the program's. So
// the thread reports, for each tick, when it took the world lock for it, and the tests replay the
// clock's rule over those holdings: at each, every tick due by then runs, ten at most (the older
// ones are dropped), a tick falling due every 10 ms from the start of play. That rule holds
// however seldom the thread gets the lock, so the thread also reports when it begins to wait for
// the lock, and the test counts the frames that take the lock meanwhile: one already on its way
// to the lock at most, never a frame taken afresh while the ticks wait (a busy machine, where the
// window thread runs frame after frame, would otherwise starve the game thread).
class GameThreadClock : public GameThreadTest
{
protected:
    void SetUp() override
    {
        GameThreadTest::SetUp();
        timeBeginPeriod(1);     // as the game holds it
        m_model = CreateModel("level");
        AddControllers(m_model, 1, 100000.0);
        m_model->GetController(0, &m_controller);
        g_pTimeController = m_controller;
        g_nTimeWarpLeft = 50000;
        g_nFlowState = FLOW_PLAYING;
        g_nMenuStage = STAGE_PLAYING;
        s_lockTaken.clear();
        s_nFramesTaken = s_nFramesAtWait = s_nMostFramesDuringAWait = 0;
        g_pfnTickWaiting = [] { InterlockedExchange(&s_nFramesAtWait, InterlockedCompareExchange(&s_nFramesTaken, 0, 0)); };
        g_pfnTickStarted = [](DWORD lockTaken) {
            // The first tick of a holding: the frames that took the lock while it waited.
            if (s_lockTaken.empty() || s_lockTaken.back() != lockTaken) {
                const LONG frames = s_nFramesTaken - s_nFramesAtWait;
                if (frames > s_nMostFramesDuringAWait)
                    s_nMostFramesDuringAWait = frames;
            }
            s_lockTaken.push_back(lockTaken);
        };
        InterlockedExchange(&g_bStopThreads, 0);
        m_thread = CreateThread(nullptr, 0, GameThread, nullptr, 0, nullptr);
        ASSERT_NE(m_thread, nullptr);
    }
    void TearDown() override
    {
        InterlockedExchange(&g_bStopThreads, 1);
        if (m_thread) {
            WaitForSingleObject(m_thread, INFINITE);
            CloseHandle(m_thread);
        }
        InterlockedExchange(&g_bStopThreads, 0);
        g_pfnTickStarted = nullptr;
        g_pfnTickWaiting = nullptr;
        g_nMenuStage = 0;
        g_pTimeController = nullptr;
        m_controller->Release();
        m_model->Release();
        timeEndPeriod(1);
        GameThreadTest::TearDown();
    }

    // The world lock as the window thread takes it, counted when taken afresh.
    class FrameLock
    {
    public:
        FrameLock()
        {
            if (t_nDepth++ == 0)
                InterlockedIncrement(&s_nFramesTaken);
        }
        ~FrameLock() { --t_nDepth; }
        FrameLock(const FrameLock &) = delete;
        FrameLock &operator=(const FrameLock &) = delete;

    private:
        WorldLock m_lock;
        static thread_local int t_nDepth;
    };

    // No frame took the lock afresh while a tick waited for it.
    static void ExpectNoFrameTakenWhileATickWaits()
    {
        FrameLock lock;
        EXPECT_LE(s_nMostFramesDuringAWait, 1) << "frames took the world lock while the game thread waited for it";
    }

    struct Reading
    {
        int ticks;          // run since the start
        double levelTime;   // seconds
        DWORD at;           // real time, ms
        std::vector<DWORD> lockTaken;   // of each tick run: when the thread took the lock for it
    };
    // What the game thread has done, read as the frame reads it: holding the world lock (so a
    // holding of the game thread is seen whole).
    static Reading Read()
    {
        FrameLock lock;
        Reading r;
        r.ticks = (50000 - g_nTimeWarpLeft) / 10;
        g_pTimeController->GetTime(&r.levelTime);
        r.at = timeGetTime();
        r.lockTaken = s_lockTaken;
        return r;
    }
    // Waits until the game thread has run a tick under a lock it took at the time given or later
    // (a busy machine may keep it from running for a while); the reading then.
    static Reading WaitForATickAfter(DWORD time)
    {
        for (DWORD waited = timeGetTime();; Sleep(1)) {
            Reading r = Read();
            if ((!r.lockTaken.empty() && static_cast<LONG>(r.lockTaken.back() - time) >= 0) ||
                r.at - waited > 30000)
                return r;
        }
    }
    // Frames back to back, each holding the lock for 2 ms and taking it again at once, as the
    // window thread draws frame after frame, until the game thread has run a tick under a lock it
    // took at the time given or later; the reading at the end of that frame.
    static Reading FramesUntilATickAfter(DWORD time)
    {
        for (DWORD waited = timeGetTime();;) {
            Reading r = Frame(2);
            if ((!r.lockTaken.empty() && static_cast<LONG>(r.lockTaken.back() - time) >= 0) ||
                r.at - waited > 30000)
                return r;
        }
    }
    // A frame that holds the lock for ms milliseconds: no tick may run meanwhile. The reading at
    // its end, before the lock is let go.
    static Reading Frame(DWORD ms)
    {
        FrameLock lock;
        const Reading before = Read();
        Sleep(ms);
        const Reading after = Read();
        EXPECT_EQ(after.ticks, before.ticks) << "a tick ran during the frame";
        EXPECT_EQ(after.levelTime, before.levelTime);
        return after;
    }

    struct Holding
    {
        DWORD at;       // when the thread took the lock
        int ticks;      // run under it
    };
    // The holdings of the ticks from the one given on.
    static std::vector<Holding> Holdings(const std::vector<DWORD> &lockTaken, size_t from)
    {
        std::vector<Holding> holdings;
        for (size_t i = from; i < lockTaken.size(); ++i)
            if (!holdings.empty() && holdings.back().at == lockTaken[i])
                ++holdings.back().ticks;
            else
                holdings.push_back(Holding{lockTaken[i], 1});
        return holdings;
    }
    // The ticks from the one given on (the first of play, or of play resumed) ran as the clock's
    // rule has them run at the holdings where they ran: after the first holding, which sets the
    // schedule (to within a tick), the ticks run by each holding are those due by then, give or take
    // one, where a thread that took the lock 100 ms or more after the next tick was due runs the
    // last ten and drops the others.
    static void ExpectTicksAsDue(const std::vector<DWORD> &lockTaken, size_t from)
    {
        const std::vector<Holding> holdings = Holdings(lockTaken, from);
        ASSERT_FALSE(holdings.empty()) << "no tick ran";
        DWORD next = holdings[0].at + 10;   // the next tick's due time
        int ran = 0, due = 0;               // ticks after the first holding: run, and due
        for (size_t k = 1; k < holdings.size(); ++k) {
            const Holding &h = holdings[k];
            const LONG late = static_cast<LONG>(h.at - next);
            int now = late >= 0 ? late / 10 + 1 : 0;
            if (late >= 100) {
                now = 10;
                next = h.at - 90;
            }
            next += 10 * now;
            due += now;
            ran += h.ticks;
            ASSERT_LE(std::abs(ran - due), 1) << "holding " << k << " of " << holdings.size() << ", " << h.at - holdings[0].at
                                              << " ms after the first: " << h.ticks << " ticks run, " << now
                                              << " due; in all " << ran << " run, " << due << " due";
        }
    }

    static std::vector<DWORD> s_lockTaken;
    // Frames that took the lock afresh; their count when the game thread last began to wait; the
    // most that took it during one wait (written by the game thread holding the lock).
    static LONG volatile s_nFramesTaken, s_nFramesAtWait;
    static LONG s_nMostFramesDuringAWait;
    IModel *m_model = nullptr;
    ILinkController *m_controller = nullptr;
    HANDLE m_thread = nullptr;
};

std::vector<DWORD> GameThreadClock::s_lockTaken;
LONG volatile GameThreadClock::s_nFramesTaken = 0, GameThreadClock::s_nFramesAtWait = 0;
LONG GameThreadClock::s_nMostFramesDuringAWait = 0;
thread_local int GameThreadClock::FrameLock::t_nDepth = 0;

} // namespace

TEST_F(GameThreadTest, TimeWarpEasesInAndOut)
{
    g_nFlowState = FLOW_PLAYING;
    struct Case
    {
        int left;
        double factor;
        int after;
    };
    const Case cases[] = {
        {0, 1.0, 0}, {-5, 1.0, -5}, {60000, 1.0, 59990}, {59500, 0.75, 59490}, {30000, 0.5, 29990},
        {1000, 0.5, 990}, {500, 0.75, 490}, {5, 0.9975, -5},
    };
    for (const Case &c : cases) {
        g_nTimeWarpLeft = c.left;
        GameTick();
        EXPECT_DOUBLE_EQ(g_dTimeFactor, c.factor) << c.left;
        EXPECT_EQ(g_nTimeWarpLeft, c.after) << c.left;
    }
    g_nFlowState = FLOW_LOADING;    // nothing happens outside play
    g_nTimeWarpLeft = 30000;
    GameTick();
    EXPECT_EQ(g_nTimeWarpLeft, 30000);
}

TEST_F(GameThreadTest, AnimationPlaysQueuedThenDefaultAndHidesWithoutOne)
{
    IModel *model = CreateModel("item");
    AddControllers(model, 3, 0.05);
    CItem item(model);
    set_dword(item.m_pRenderState, 1);
    item.m_nQueuedController = 2;
    item.m_nDefaultController = 1;
    // Steps of 10 ms (give or take 2 ms of jitter) until the 50 ms controller ends.
    int steps = 0;
    int active = 0;
    while (active == 0 && steps < 20) {
        UpdateAnimation(&item);
        model->GetActiveController(&active);
        ++steps;
    }
    EXPECT_GE(steps, 4);
    EXPECT_LE(steps, 7);
    EXPECT_EQ(active, 2);           // the queued controller first
    EXPECT_EQ(item.m_nQueuedController, -1);
    double time = 1;
    item.m_pControllers[2]->GetTime(&time);
    EXPECT_EQ(time, 0);
    item.m_bAnimationEnded = 1;     // cut at once
    UpdateAnimation(&item);
    model->GetActiveController(&active);
    EXPECT_EQ(active, 1);           // then the default one
    item.m_nDefaultController = -1;
    item.m_bAnimationEnded = 1;
    UpdateAnimation(&item);
    model->GetActiveController(&active);
    EXPECT_EQ(active, -1);
    EXPECT_EQ(get_dword(item.m_pRenderState), 0u);  // hidden
    model->Release();
}

// A slow renderer draws for 30 to 50 ms holding the world lock and takes it again at once, frame
// after frame: the game thread still ticks every 10 ms of real time, making up at each holding
// the ticks the frame held back, and the level's time is the ticks' time times the time factor.
TEST_F(GameThreadClock, TicksKeepRealTimeWhileFramesHoldTheLock)
{
    const Reading start = WaitForATickAfter(0);
    ASSERT_FALSE(start.lockTaken.empty()) << "the game thread does not tick";
    for (int frame = 0; timeGetTime() - start.at < 1200; ++frame) {
        Frame(30 + frame % 3 * 10);     // the scene
        Frame(1);   // the weapon, the lock taken again at once; then the next frame at once
    }
    // The ticks the last frame held back run once the thread has the lock again.
    const Reading end = WaitForATickAfter(timeGetTime());
    EXPECT_GT(end.ticks - start.ticks, 0);
    EXPECT_EQ(static_cast<size_t>(end.ticks), end.lockTaken.size());
    ExpectTicksAsDue(end.lockTaken, 0);
    EXPECT_NEAR(end.levelTime - start.levelTime, (end.ticks - start.ticks) * 0.010 * 0.5, 1e-9);
    ExpectNoFrameTakenWhileATickWaits();
}

// A stall far longer than a tick (a box, a debugger) is made up by ten ticks at most, and the
// level's time stands still in a menu: when play resumes no tick is made up.
TEST_F(GameThreadClock, AStallOrAMenuMakesNoBurst)
{
    const Reading before = WaitForATickAfter(0);
    ASSERT_FALSE(before.lockTaken.empty()) << "the game thread does not tick";
    // The frames after the stall compete with the ticks waiting for the lock.
    const Reading stalled = Frame(300);
    Reading after = FramesUntilATickAfter(stalled.at);
    std::vector<Holding> holdings = Holdings(after.lockTaken, stalled.lockTaken.size());
    ASSERT_FALSE(holdings.empty());
    EXPECT_EQ(holdings[0].ticks, 10) << "made up after the stall";
    ExpectTicksAsDue(after.lockTaken, 0);

    // Once the menu is up, no tick starts: one under way holds the lock until it ends.
    g_nMenuStage = STAGE_ESC_MENU;
    const Reading paused = Read();
    Sleep(200);
    after = Read();
    EXPECT_EQ(after.ticks, paused.ticks);
    EXPECT_EQ(after.levelTime, paused.levelTime);
    const DWORD resumed = timeGetTime();
    g_nMenuStage = STAGE_PLAYING;
    after = FramesUntilATickAfter(resumed);
    holdings = Holdings(after.lockTaken, paused.lockTaken.size());
    ASSERT_FALSE(holdings.empty());
    // The first holding runs the ticks due since the thread saw play resume, not the menu's time.
    EXPECT_LE(holdings[0].ticks, 1 + static_cast<int>(holdings[0].at - resumed) / 10);
    after = FramesUntilATickAfter(timeGetTime() + 50);
    ExpectTicksAsDue(after.lockTaken, paused.lockTaken.size());
    ExpectNoFrameTakenWhileATickWaits();
}
