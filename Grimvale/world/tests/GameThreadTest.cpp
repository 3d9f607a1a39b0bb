// The tick's time warp and the stepping of animation controllers.
#include "WorldTestSupport.h"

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
