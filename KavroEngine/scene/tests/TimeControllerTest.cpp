// The time controller level: total time, time, and the wrapping of a time into the period.
#include "ModelTestSupport.h"

#include <cmath>
#include <limits>

using namespace kavro;

TEST(WrapTimeTest, MapsEveryTimeIntoThePeriod)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double total, time, wrapped;
    } cases[] = {
        // Inside the period, and its ends.
        {1, 0, 0}, {1, 0.5, 0.5}, {1, 1, 1},
        // Past the period: the remainder, with whole multiples (and less than 0.00001 past one)
        // giving the total time rather than 0.
        {1, 1.5, 0.5}, {1, 2, 1}, {1, 2.000005, 1}, {1, 2.0000099, 1}, {1, 3.25, 0.25}, {1, 1.999, 0.999},
        {2, 5, 1}, {2, 4, 2}, {2, 2, 2}, {2, 3.99999, 1.99999}, {2, 6.0001, 0.0001},
        // Before the period: always the total time.
        {1, -0.25, 1}, {2, -1e-9, 2}, {2, -4, 2},
        // A zero period has no remainder: every time past it is its end.
        {0, 0, 0}, {0, 3, 0}, {0, -1, 0},
        // A negative period (only from a damaged stream): fmod keeps the sign of the time.
        {-2, 0, -2}, {-2, 1, 1}, {-2, -1, -1}, {-2, -3, -2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "total " << c.total << " time " << c.time);
        EXPECT_NEAR(WrapTime(c.time, c.total), c.wrapped, 1e-12);
    }
    EXPECT_TRUE(std::isnan(WrapTime(nan, 1)));
    EXPECT_EQ(WrapTime(0.5, nan), 0.5);
    EXPECT_TRUE(std::isnan(WrapTime(-0.5, nan)));
}

namespace {

class TimeControllerTest : public ModelTest
{
protected:
    CLinkController *NewController()
    {
        ILinkController *controller = nullptr;
        EXPECT_EQ(m_pFactory->CreateController(&IID_ILinkController, &controller), S_OK);
        m_Held.push_back(controller);
        return LinkControllerOf(CoreOf(controller));
    }
    static double Time(ITimeController *c)
    {
        double t = -99;
        EXPECT_EQ(c->GetTime(&t), S_OK);
        return t;
    }
    static double Wrapped(ITimeController *c)
    {
        double t = -99;
        EXPECT_EQ(c->GetWrappedTime(&t), S_OK);
        return t;
    }
    static double Total(ITimeController *c)
    {
        double t = -99;
        EXPECT_EQ(c->GetTotalTime(&t), S_OK);
        return t;
    }
};

} // namespace

TEST_F(TimeControllerTest, NewControllerAndItsSetters)
{
    CLinkController *c = NewController();
    EXPECT_EQ(Total(c), 1.0);
    EXPECT_EQ(Time(c), 0.0);
    EXPECT_EQ(Wrapped(c), 0.0);

    EXPECT_EQ(c->SetTotalTime(0), E_INVALIDARG);
    EXPECT_EQ(c->SetTotalTime(-2), E_INVALIDARG);
    EXPECT_EQ(Total(c), 1.0);

    ASSERT_EQ(c->SetTotalTime(2), S_OK);
    EXPECT_EQ(c->SetTime(-0.5), S_OK);
    EXPECT_EQ(Time(c), 2.0);
    c->SetTime(5);
    EXPECT_EQ(Time(c), 5.0);
    EXPECT_EQ(Wrapped(c), 1.0);
    c->SetTime(4);
    EXPECT_EQ(Wrapped(c), 2.0);
    c->SetTime(2);
    EXPECT_EQ(Wrapped(c), 2.0);
    c->SetTime(0);
    EXPECT_EQ(Wrapped(c), 0.0);

    // A negative time takes the total time as it is then.
    c->SetTotalTime(3);
    c->SetTime(-1);
    c->SetTotalTime(5);
    EXPECT_EQ(Time(c), 3.0);

    EXPECT_EQ(c->GetTime(nullptr), E_POINTER);
    EXPECT_EQ(c->GetTotalTime(nullptr), E_POINTER);
    EXPECT_EQ(c->GetWrappedTime(nullptr), E_POINTER);
}

TEST_F(TimeControllerTest, ControllerAnswersTheTimeControllerInterface)
{
    CLinkController *c = NewController();
    void *p = nullptr;
    EXPECT_EQ(c->QueryInterface(IID_ITimeController, &p), S_OK);
    EXPECT_EQ(p, static_cast<ILinkController *>(c));
    c->Release();
    EXPECT_EQ(c->QueryInterface(IID_IDynamicObject, &p), E_NOINTERFACE);
    EXPECT_EQ(c->QueryInterface(IID_IRenderObject, &p), E_NOINTERFACE);
    char name[32];
    c->GetName(name, sizeof(name), FALSE);
    EXPECT_STREQ(name, "LinkController");
    TYPECODE type = 0;
    c->GetTypeCode(&type);
    EXPECT_EQ(type, TC_LINKCONTROLLER);
}
