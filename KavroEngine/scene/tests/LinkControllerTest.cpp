// The link controller: Apply for every method and component kind, the fixed order of the random
// draws, the control and child tables.
#include "ModelTestSupport.h"

#include <climits>
#include <cmath>
#include <limits>

using namespace kavro;

namespace {

class LinkControllerTest : public ModelTest
{
protected:
    // Each test gets a fresh model in m_pModel; tests that need different link types per case
    // still build their own models.
    void SetUp() override
    {
        ModelTest::SetUp();
        m_pModel = NewModel();
    }

    // The method goes through SetMethod and must return S_OK; a failed ASSERT here only returns
    // from this helper, not from the test.
    static void Configure(IPropertyControl *control, uint32_t method, ControlValue start, ControlValue end,
                          std::vector<ControlKnot> knots = {})
    {
        ASSERT_NE(control, nullptr);
        ASSERT_EQ(control->SetMethod(method), S_OK);
        control->SetStartValue(&start);
        control->SetEndValue(&end);
        // The knot count is set before the knots because SetKnot addresses an existing index.
        control->SetKnotCount(static_cast<UINT>(knots.size()));
        for (UINT i = 0; i < knots.size(); ++i)
            control->SetKnot(i, &knots[i]);
    }

    // The caller picks V to match the link's value type, since GetValue writes through a pointer
    // of that type.
    template <class V>
    static V Current(IPropertyLink *link)
    {
        V value;
        link->GetValue(&value);
        return value;
    }

    // The draws RandomUnit will give after SeedRandom(seed).
    static std::vector<int> Draws(uint32_t seed, int n)
    {
        // Reseeding after the draws lets the controller's next Apply see the same sequence the
        // test predicts.
        SeedRandom(seed);
        std::vector<int> draws;
        for (int i = 0; i < n; ++i)
            draws.push_back(RandomDraw());
        SeedRandom(seed);
        return draws;
    }

    CModel *m_pModel = nullptr;
};

struct ApplyCase
{
    const char *what;
    uint32_t method;
    double start, end;
    std::vector<std::pair<double, double>> knots;
    // total is the controller's total time, time is the time passed to Apply, and expected is the
    // double the link should hold afterwards.
    double total, time, expected;
};

} // namespace

TEST_F(LinkControllerTest, DoubleComponentsByMethod)
{
    const ApplyCase cases[] = {
        {"linear, no knots", CM_LINEAR, 0, 10, {}, 1, 0.25, 2.5},
        {"linear, wrapped", CM_LINEAR, 0, 10, {}, 1, 1.25, 2.5},
        {"linear, whole multiple", CM_LINEAR, 0, 10, {}, 1, 2.0, 10},
        {"linear, negative time", CM_LINEAR, 0, 10, {}, 1, -1, 10},
        {"linear, zero time", CM_LINEAR, 0, 10, {}, 1, 0, 0},
        {"linear, before the knot", CM_LINEAR, 0, 10, {{0.5, 4}}, 1, 0.25, 2},
        {"linear, after the knot", CM_LINEAR, 0, 10, {{0.5, 4}}, 1, 0.75, 7},
        {"linear, at the end", CM_LINEAR, 0, 10, {{0.5, 4}}, 1, 1, 10},
        {"linear, knot at the end, end", CM_LINEAR, 0, 10, {{1.0, 4}}, 1, 1, 10},
        {"linear, knot at the end, middle", CM_LINEAR, 0, 10, {{1.0, 4}}, 1, 0.5, 2},
        {"linear, between knots", CM_LINEAR, 0, 10, {{0.2, 1}, {0.6, 3}}, 1, 0.4, 2},
        {"linear, knots out of order", CM_LINEAR, 0, 10, {{0.6, 2}, {0.2, 1}}, 1, 0.3, 1},
        {"step, before the first knot", CM_STEP, 0, 9, {{0.2, 1}, {0.6, 2}}, 1, 0.1, 0},
        {"step, on a knot", CM_STEP, 0, 9, {{0.2, 1}, {0.6, 2}}, 1, 0.2, 1},
        {"step, after the last knot", CM_STEP, 0, 9, {{0.2, 1}, {0.6, 2}}, 1, 0.7, 2},
        {"step, at the end: never the end value", CM_STEP, 0, 9, {{0.2, 1}, {0.6, 2}}, 1, 1, 2},
        {"step, no knots", CM_STEP, 3, 9, {}, 1, 0.9, 3},
        {"constant", CM_CONSTANT, 5, 9, {{0.5, 7}}, 1, 0.5, 5},
        {"default", CM_DEFAULT, 5, 9, {}, 1, 0.5, 1.5},
        {"zero total time: the end value", CM_DEFAULT, 5, 9, {}, 0, 0.5, 9},
        {"zero total time, linear", CM_LINEAR, 5, 9, {{0.5, 7}}, 0, 0, 9},
        {"negative total time", CM_CONSTANT, 5, 9, {}, -1, 0.5, 9},
        {"not-a-number total time", CM_STEP, 5, 9, {}, std::numeric_limits<double>::quiet_NaN(), 0.5, 9},
        {"math function keeps the value", CM_MATH_FUNC, 5, 9, {}, 1, 0.5, -4},
        {"unknown method keeps the value", 9, 5, 9, {}, 1, 0.5, -4},
    };
    IPropertyLink *link = AddLink(m_pModel, TC_DOUBLE);
    CLinkController *controller = AddController(m_pModel);
    double defaultValue = 1.5;
    link->SetDefaultValue(&defaultValue);
    for (const ApplyCase &c : cases) {
        SCOPED_TRACE(c.what);
        CPropertyControl *control = controller->Controls()[0]->At(0);
        std::vector<ControlKnot> knots;
        for (auto &k : c.knots)
            knots.push_back(Knot(k.first, DoubleValue(k.second)));
        // Configure accepts only methods that SetMethod takes, so the method under test, including
        // the unknown 9, is put in afterwards with AssignMethod.
        Configure(control, CM_DEFAULT, DoubleValue(c.start), DoubleValue(c.end), knots);
        control->AssignMethod(c.method);
        // AssignTotalTime lets the zero, negative and NaN totals through.
        controller->AssignTotalTime(c.total);
        // The value -4 is written first so the cases that keep the value can be seen.
        double before = -4;
        link->SetValue(&before);
        EXPECT_EQ(controller->Apply(c.time), S_OK);
        EXPECT_DOUBLE_EQ(Current<double>(link), c.expected);
    }
}

TEST_F(LinkControllerTest, IntegerComponentsWrapIn32Bits)
{
    const struct
    {
        TYPECODE type;
        uint32_t method;
        int32_t start, end;
        double time;
        int32_t expected;
    } cases[] = {
        {TC_INT, CM_LINEAR, 0, 3, 0.99, 2},
        {TC_INT, CM_LINEAR, 0, 3, 1, 3},
        {TC_INT, CM_LINEAR, 0, -3, 0.5, -1},
        {TC_INT, CM_LINEAR, 0, -3, 0.99, -2},
        // The difference is taken in 32 bits: INT_MAX to INT_MIN is one step up.
        {TC_INT, CM_LINEAR, INT_MAX, INT_MIN, 0.5, INT_MAX},
        {TC_INT, CM_LINEAR, INT_MAX, INT_MIN, 1, INT_MIN},
        {TC_INT, CM_LINEAR, INT_MIN, INT_MAX, 0.5, INT_MIN},
        {TC_INT, CM_LINEAR, INT_MIN, INT_MAX, 1, INT_MAX},
        {TC_INT, CM_LINEAR, -2000000000, 2000000000, 0.5, -2000000000 + (-294967296 / 2)},
        // DWORD values are signed too: 0 to 0xFFFFFFFF is one step down.
        {TC_DWORD, CM_LINEAR, 0, -1, 0.5, 0},
        {TC_DWORD, CM_LINEAR, 0, -1, 0.999, 0},
        {TC_DWORD, CM_LINEAR, 0, -1, 1, -1},
        {TC_BOOL, CM_LINEAR, 0, 1, 0.999, 0},
        {TC_BOOL, CM_STEP, 7, 1, 0.5, 7},
        {TC_INT, CM_CONSTANT, -9, 1, 0.5, -9},
        {TC_INT, CM_DEFAULT, -9, 1, 0.5, 42},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type << std::dec << " " << c.start << " -> " << c.end
                                        << " at " << c.time);
        // Each case gets its own model because the link type changes from case to case.
        CModel *model = NewModel();
        IPropertyLink *link = AddLink(model, c.type);
        int32_t defaultValue = 42;
        link->SetDefaultValue(&defaultValue);
        CLinkController *controller = AddController(model);
        Configure(Control(controller, 0, 0), c.method, IntValue(c.start), IntValue(c.end));
        controller->Apply(c.time);
        EXPECT_EQ(Current<int32_t>(link), c.expected);
    }
}

TEST_F(LinkControllerTest, ColourChannelsAreInterpolatedOneByOne)
{
    const struct
    {
        uint32_t method;
        COLORREF start, end;
        double time;
        COLORREF expected;
    } cases[] = {
        {CM_LINEAR, 0x000000FF, 0xFF0000FF, 0.5, 0x7F0000FF},   // alpha 127.5 truncated, red stays
        {CM_LINEAR, 0xFF00FF00, 0x00FF00FF, 0.5, 0x7F7F7F7F},   // falling channels truncate toward zero too
        {CM_LINEAR, 0xFF00FF00, 0x00FF00FF, 1, 0x00FF00FF},
        {CM_LINEAR, 0x00000000, 0xFFFFFFFF, 0.999, 0xFEFEFEFE},
        {CM_CONSTANT, 0x12345678, 0, 0.5, 0x12345678},
        {CM_DEFAULT, 0x12345678, 0, 0.5, 0x7FFF7F3F},
        {CM_MATH_FUNC, 0x12345678, 0, 0.5, 0xCAFEBABE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start << " -> " << c.end);
        CModel *model = NewModel();
        IPropertyLink *link = AddLink(model, TC_COLORREF);
        COLORREF before = 0xCAFEBABE;
        link->SetValue(&before);
        CLinkController *controller = AddController(model);
        Configure(Control(controller, 0, 0), c.method, ColorValue(c.start), ColorValue(c.end));
        controller->Apply(c.time);
        EXPECT_EQ(Current<COLORREF>(link), c.expected);
    }

    // Knots of a colour interpolate every channel from the same bytes.
    CModel *model = NewModel();
    IPropertyLink *link = AddLink(model, TC_COLORREF);
    CLinkController *controller = AddController(model);
    // The single knot gives the segment from 0 to 0x80402010 for times 0 to 0.5, so time 0.25
    // halves every channel: 0x80 to 0x40, 0x40 to 0x20, 0x20 to 0x10, 0x10 to 0x08.
    Configure(Control(controller, 0, 0), CM_LINEAR, ColorValue(0), ColorValue(0x10101010),
              {Knot(0.5, ColorValue(0x80402010))});
    controller->Apply(0.25);
    EXPECT_EQ(Current<COLORREF>(link), 0x40201008u);
}

TEST_F(LinkControllerTest, RandomDrawsFollowLinksComponentsAndChannels)
{
    // Link 0: a DOUBLE; link 1: a VERTEX3DC whose x is random, y default, z a math function and
    // colour random; link 2: a BOOL, random between 0 and 1.
    IPropertyLink *number = AddLink(m_pModel, TC_DOUBLE);
    IPropertyLink *vertex = AddLink(m_pModel, TC_VERTEX3DC);
    IPropertyLink *flag = AddLink(m_pModel, TC_BOOL);
    CLinkController *controller = AddController(m_pModel);
    Configure(Control(controller, 0, 0), CM_RANDOM, DoubleValue(10), DoubleValue(20));
    Configure(Control(controller, 1, 0), CM_RANDOM, DoubleValue(-1), DoubleValue(1));
    Configure(Control(controller, 1, 1), CM_DEFAULT, DoubleValue(0), DoubleValue(0));
    Configure(Control(controller, 1, 2), CM_MATH_FUNC, DoubleValue(0), DoubleValue(0));
    Configure(Control(controller, 1, 3), CM_RANDOM, ColorValue(0x00000000), ColorValue(0xFFFFFFFF));
    Configure(Control(controller, 2, 0), CM_RANDOM, IntValue(0), IntValue(1));
    VERTEX3DC vertexDefault(0, 8, 0, 0), before(0, 0, 33, 0);
    vertex->SetDefaultValue(&vertexDefault);
    vertex->SetValue(&before);

    for (uint32_t seed : {1u, 77u, 4242u}) {
        SCOPED_TRACE(seed);
        // Seven draws: d[0] for the double, d[1] for x, d[2] to d[5] for the four colour channels
        // lowest first, and d[6] for the BOOL; the default y and the math-function z take none.
        std::vector<int> d = Draws(seed, 7);
        controller->Apply(0.5);
        // A random value is start + (end - start) * draw / 32767, so here 10 + 10 * d[0] / 32767.
        EXPECT_DOUBLE_EQ(Current<double>(number), 10 + 10 * (d[0] / 32767.0));
        VERTEX3DC v = Current<VERTEX3DC>(vertex);
        EXPECT_DOUBLE_EQ(v.x, -1 + 2 * (d[1] / 32767.0));
        EXPECT_EQ(v.y, 8.0);
        EXPECT_EQ(v.z, 33.0);
        COLORREF expected = 0;
        for (int channel = 0; channel < 4; ++channel)
            expected |= static_cast<COLORREF>(static_cast<int>(255 * (d[2 + channel] / 32767.0))) << (8 * channel);
        EXPECT_EQ(v.color, expected);
        // 0 + 1 * d / 32767 truncates to 1 only when the draw is exactly 32767.
        EXPECT_EQ(Current<BOOL>(flag), d[6] == 32767 ? 1 : 0);
    }
}

TEST_F(LinkControllerTest, EveryComponentOfAVertex3DCTInTableOrder)
{
    IPropertyLink *link = AddLink(m_pModel, TC_VERTEX3DCT);
    CLinkController *controller = AddController(m_pModel);
    // Control c draws between 0 and 100 * (c + 1); control 3 is the colour, between 0 and
    // 0xFFFFFFFF.
    for (UINT c = 0; c < 6; ++c)
        Configure(Control(controller, 0, c), CM_RANDOM, c == 3 ? ColorValue(0) : DoubleValue(0),
                  c == 3 ? ColorValue(0xFFFFFFFF) : DoubleValue(100 * (c + 1)));
    // The colour at index 3 uses four draws, d[3] to d[6], so u and v get d[7] and d[8], which
    // makes nine in all.
    std::vector<int> d = Draws(5, 9);
    controller->Apply(0.5);
    VERTEX3DCT v = Current<VERTEX3DCT>(link);
    EXPECT_DOUBLE_EQ(v.x, 100 * (d[0] / 32767.0));
    EXPECT_DOUBLE_EQ(v.y, 200 * (d[1] / 32767.0));
    EXPECT_DOUBLE_EQ(v.z, 300 * (d[2] / 32767.0));
    EXPECT_EQ(v.color & 0xFF, static_cast<COLORREF>(255 * (d[3] / 32767.0)));
    EXPECT_EQ(v.color >> 24, static_cast<COLORREF>(255 * (d[6] / 32767.0)));
    EXPECT_DOUBLE_EQ(v.u, 500 * (d[7] / 32767.0));
    EXPECT_DOUBLE_EQ(v.v, 600 * (d[8] / 32767.0));

    // Without a positive total time nothing is drawn: the next draw is still the first.
    std::vector<int> next = Draws(5, 1);
    controller->AssignTotalTime(0);
    controller->Apply(0.5);
    // With a zero total, each control is given its end value instead, which is why v becomes
    // exactly 600.
    EXPECT_EQ(RandomDraw(), next[0]);
    EXPECT_EQ(Current<VERTEX3DCT>(link).v, 600.0);
}

TEST_F(LinkControllerTest, BoolRandomIsOneOnlyForTheHighestDraw)
{
    IPropertyLink *flag = AddLink(m_pModel, TC_BOOL);
    CLinkController *controller = AddController(m_pModel);
    Configure(Control(controller, 0, 0), CM_RANDOM, IntValue(0), IntValue(1));
    // Find a seed whose first draw is 32767, and one whose first draw is 32766.
    uint32_t top = 0, below = 0;
    // The search tries seeds up to 2000000 and stops once both draws have been found; the ASSERT
    // stops the test if either is missing.
    for (uint32_t seed = 1; seed < 2000000 && (!top || !below); ++seed) {
        SeedRandom(seed);
        int draw = RandomDraw();
        if (draw == 32767 && !top)
            top = seed;
        if (draw == 32766 && !below)
            below = seed;
    }
    ASSERT_TRUE(top && below);
    SeedRandom(top);
    controller->Apply(0.5);
    EXPECT_EQ(Current<BOOL>(flag), 1);
    SeedRandom(below);
    controller->Apply(0.5);
    EXPECT_EQ(Current<BOOL>(flag), 0);
}

TEST_F(LinkControllerTest, ApplyUsesTheGivenTimeAndTouchesOnlyCurrentValues)
{
    IPropertyLink *link = AddLink(m_pModel, TC_VERTEX3D);
    CLinkController *controller = AddController(m_pModel);
    Configure(Control(controller, 0, 1), CM_LINEAR, DoubleValue(0), DoubleValue(4));
    controller->SetTime(0.75);
    // Apply uses its own time of 0.25, not the controller's time of 0.75: y runs linearly from 0
    // to 4 and gives 1.
    controller->Apply(0.25);
    VERTEX3D v = Current<VERTEX3D>(link);
    EXPECT_EQ(v.x, 0.0);    // CM_DEFAULT: the default (0, 0, 0)
    EXPECT_EQ(v.y, 1.0);
    double time = 0;
    controller->GetTime(&time);
    // Apply changes neither the controller's time nor the link's default value.
    EXPECT_EQ(time, 0.75);
    VERTEX3D d;
    link->GetDefaultValue(&d);
    EXPECT_EQ(d.y, 0.0);

    // Values written by Apply are stored as computed: no float-safe rule.
    Configure(Control(controller, 0, 0), CM_CONSTANT, DoubleValue(1e-39), DoubleValue(0));
    controller->Apply(0.25);
    EXPECT_EQ(Current<VERTEX3D>(link).x, 1e-39);
}

TEST_F(LinkControllerTest, PropertyControlsFollowTheLinkTypes)
{
    AddLink(m_pModel, TC_VERTEX3D);
    AddLink(m_pModel, TC_VERTEX3DC);
    CLinkController *controller = AddController(m_pModel);
    // A non-null value is placed in control first, so the test can see that a failed call resets
    // it to null.
    IPropertyControl *control = reinterpret_cast<IPropertyControl *>(1);
    // A VERTEX3D has three controls, so index 3 is out of range; a VERTEX3DC has four, so the same
    // index works on link 1.
    EXPECT_EQ(controller->GetPropertyControl(0, 3, &control), E_INVALIDARG);
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(controller->GetPropertyControl(1, 3, &control), S_OK);
    EXPECT_EQ(control, controller->Controls()[1]->At(3));
    // A control carries no reference.
    EXPECT_EQ(control->AddRef(), 0u);
    // Link index 2 is past the two links.
    EXPECT_EQ(controller->GetPropertyControl(2, 0, &control), E_INVALIDARG);
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(controller->GetPropertyControl(0, 0, nullptr), E_POINTER);
}

TEST_F(LinkControllerTest, ChildActiveControllerTable)
{
    // Four child models interleaved with primitives give a table of four entries; the primitives
    // take none.
    for (int i = 0; i < 4; ++i) {
        AddChildModel(m_pModel);
        AddPrimitive(m_pModel);
    }
    CLinkController *controller = AddController(m_pModel);
    EXPECT_EQ(ChildTable(controller), (std::vector<int32_t>{-1, -1, -1, -1}));
    // The table is shrunk directly; setting entry 3 then fills the gap with -1, which gives {2,
    // -1, -1, 1}.
    controller->ChildControllers().SetSize(1);
    controller->ChildControllers()[0] = 2;
    EXPECT_EQ(controller->SetChildActiveController(3, 1), S_OK);
    EXPECT_EQ(ChildTable(controller), (std::vector<int32_t>{2, -1, -1, 1}));
    int32_t entry = 7;
    EXPECT_EQ(controller->GetChildActiveController(4, &entry), E_INVALIDARG);
    // The range check happens before the null-pointer check, so index 4 with a null pointer still
    // gives E_INVALIDARG.
    EXPECT_EQ(controller->GetChildActiveController(4, nullptr), E_INVALIDARG);
    EXPECT_EQ(controller->SetChildActiveController(4, 0), E_INVALIDARG);
    EXPECT_EQ(controller->GetChildActiveController(1, &entry), S_OK);
    EXPECT_EQ(entry, -1);
    EXPECT_EQ(controller->GetChildActiveController(1, nullptr), E_POINTER);

    // A shorter table answers -1 past its end.
    controller->ChildControllers().SetSize(2);
    EXPECT_EQ(controller->GetChildActiveController(3, &entry), S_OK);
    EXPECT_EQ(entry, -1);
}

TEST_F(LinkControllerTest, ControllerOutsideAModelHasNothingToDrive)
{
    ILinkController *loose = nullptr;
    ASSERT_EQ(m_pFactory->CreateController(&IID_ILinkController, &loose), S_OK);
    m_Held.push_back(loose);
    // Apply succeeds without doing anything, while every indexed call fails, since there are no
    // links or child models.
    EXPECT_EQ(loose->Apply(0.5), S_OK);
    int32_t entry = 0;
    EXPECT_EQ(loose->GetChildActiveController(0, &entry), E_INVALIDARG);
    EXPECT_EQ(loose->SetChildActiveController(0, 1), E_INVALIDARG);
    IPropertyControl *control = nullptr;
    EXPECT_EQ(loose->GetPropertyControl(0, 0, &control), E_INVALIDARG);
}

TEST_F(LinkControllerTest, EveryLinkTypeTakesItsComponentsInOrder)
{
    // Control c of each link is constant 10 * (c + 1); the colour control is constant 0xC0FFEE.
    const TYPECODE types[] = {TC_BOOL,     TC_DWORD,     TC_INT,      TC_DOUBLE,   TC_COLORREF, TC_TEXCOORD,
                              TC_VERTEX3D, TC_VECTOR3D,  TC_VERTEX3DC, TC_VERTEX3DT, TC_VERTEX3DCT};
    std::vector<IPropertyLink *> links;
    for (TYPECODE type : types)
        links.push_back(AddLink(m_pModel, type));
    CLinkController *controller = AddController(m_pModel);
    for (UINT i = 0; i < links.size(); ++i) {
        // The layout gives each link type its number of components and each component's kind, in
        // the order Apply fills the value's fields.
        const LinkLayout *layout = LinkLayoutOf(types[i]);
        ASSERT_EQ(controller->Controls()[i]->GetCount(), layout->count);
        for (UINT c = 0; c < layout->count; ++c) {
            ControlValue value = layout->slots[c].kind == ComponentKind::Double    ? DoubleValue(10.0 * (c + 1))
                                 : layout->slots[c].kind == ComponentKind::Colour ? ColorValue(0xC0FFEE)
                                                                                   : IntValue(10 * (c + 1));
            Configure(Control(controller, i, c), CM_CONSTANT, value, value);
        }
    }
    controller->Apply(0.5);
    // BOOL, DWORD and INT have one integer component each, so each takes 10.
    EXPECT_EQ(Current<BOOL>(links[0]), 10);
    EXPECT_EQ(Current<DWORD>(links[1]), 10u);
    EXPECT_EQ(Current<int>(links[2]), 10);
    EXPECT_EQ(Current<double>(links[3]), 10.0);
    EXPECT_EQ(Current<COLORREF>(links[4]), 0xC0FFEEu);
    TEXCOORD t = Current<TEXCOORD>(links[5]);
    // A TEXCOORD has two double components, u and v, taking 10 and 20.
    EXPECT_EQ(t.u, 10.0);
    EXPECT_EQ(t.v, 20.0);
    for (int i : {6, 7}) {
        VERTEX3D p = Current<VERTEX3D>(links[i]);
        EXPECT_EQ(p.x, 10.0);
        EXPECT_EQ(p.y, 20.0);
        EXPECT_EQ(p.z, 30.0);
    }
    VERTEX3DC vc = Current<VERTEX3DC>(links[8]);
    // In a VERTEX3DC the colour is component 3, after x, y and z.
    EXPECT_EQ(vc.z, 30.0);
    EXPECT_EQ(vc.color, 0xC0FFEEu);
    VERTEX3DT vt = Current<VERTEX3DT>(links[9]);
    EXPECT_EQ(vt.z, 30.0);
    // In a VERTEX3DT, u and v are components 3 and 4, so they take 40 and 50.
    EXPECT_EQ(vt.u, 40.0);
    EXPECT_EQ(vt.v, 50.0);
    VERTEX3DCT vct = Current<VERTEX3DCT>(links[10]);
    EXPECT_EQ(vct.z, 30.0);
    EXPECT_EQ(vct.color, 0xC0FFEEu);
    // In a VERTEX3DCT the colour at index 3 pushes u and v to indices 4 and 5, so they take 50 and
    // 60.
    EXPECT_EQ(vct.u, 50.0);
    EXPECT_EQ(vct.v, 60.0);
}
