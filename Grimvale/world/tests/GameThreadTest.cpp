// The tick's time warp, the stepping of animation controllers, and the game thread's clock.
#include "WorldTestSupport.h"

#include <mmsystem.h>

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
        g_nMenuStage = 0;
        g_pTimeController = nullptr;
        m_controller->Release();
        m_model->Release();
        timeEndPeriod(1);
        GameThreadTest::TearDown();
    }

    struct Reading
    {
        int ticks;          // run since the start
        double levelTime;   // seconds
        DWORD at;           // real time, ms
    };
    // What the game thread has done, read as the frame reads it: holding the world lock.
    static Reading Read()
    {
        WorldLock lock;
        Reading r;
        r.ticks = (50000 - g_nTimeWarpLeft) / 10;
        g_pTimeController->GetTime(&r.levelTime);
        r.at = timeGetTime();
        return r;
    }
    // A frame that holds the lock for ms milliseconds: no tick may run meanwhile.
    static void Frame(DWORD ms)
    {
        WorldLock lock;
        const Reading before = Read();
        Sleep(ms);
        const Reading after = Read();
        EXPECT_EQ(after.ticks, before.ticks) << "a tick ran during the frame";
        EXPECT_EQ(after.levelTime, before.levelTime);
    }

    IModel *m_model = nullptr;
    ILinkController *m_controller = nullptr;
    HANDLE m_thread = nullptr;
};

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
// after frame: the game thread still ticks every 10 ms of real time, and the level's time is the
// ticks' time times the time factor.
TEST_F(GameThreadClock, TicksKeepRealTimeWhileFramesHoldTheLock)
{
    Sleep(50);
    const Reading start = Read();
    EXPECT_GE(start.ticks, 3);
    for (int frame = 0; timeGetTime() - start.at < 1200; ++frame) {
        Frame(30 + frame % 3 * 10);     // the scene
        Frame(1);   // the weapon, the lock taken again at once; then the next frame at once
    }
    Sleep(25);      // the ticks the last frame held back
    const Reading end = Read();
    const double due = (end.at - start.at) / 10.0;
    const int ticks = end.ticks - start.ticks;
    EXPECT_NEAR(ticks, due, 2 + due * 0.03);
    EXPECT_NEAR(end.levelTime - start.levelTime, ticks * 0.010 * 0.5, 1e-9);
}

// A stall far longer than a tick (a box, a debugger) is made up by ten ticks at most, and the
// level's time stands still in a menu: when play resumes no tick is made up.
TEST_F(GameThreadClock, AStallOrAMenuMakesNoBurst)
{
    Sleep(50);
    Reading before = Read();
    Frame(300);
    Sleep(25);
    Reading after = Read();
    EXPECT_GE(after.ticks - before.ticks, 10);
    EXPECT_LE(after.ticks - before.ticks, 10 + 2 + static_cast<int>(after.at - before.at - 300) / 10);

    g_nMenuStage = STAGE_ESC_MENU;
    Sleep(20);      // the tick under way ends
    before = Read();
    Sleep(200);
    after = Read();
    EXPECT_EQ(after.ticks, before.ticks);
    EXPECT_EQ(after.levelTime, before.levelTime);
    g_nMenuStage = STAGE_PLAYING;
    Sleep(50);
    after = Read();
    EXPECT_GE(after.ticks - before.ticks, 3);
    EXPECT_LE(after.ticks - before.ticks, 2 + static_cast<int>(after.at - before.at - 200) / 10);
}
