// Liquid: its properties and plain values, the per-cell kinds and values drawn for the placed
// cells, the unit dome and ball, and its stream sections.
#include "EffectsTest.h"

#include "Helpers.h"
#include "Liquid.h"
#include "Tessellation.h"

#include <cfloat>
#include <cmath>

using namespace kavro;

namespace {

class LiquidTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        m_pLiquid = AddEffect<ILiquid>(TC_LIQUID);
    }
    void TearDown() override
    {
        m_pLiquid->Release();
        EffectsTest::TearDown();
    }
    // The cast assumes TC_LIQUID makes a CLiquid; it reaches the grid, SetCell and the draw data.
    CLiquid *Liquid() { return static_cast<CLiquid *>(m_pLiquid); }
    const CLiquid::DrawData &Draw() { return Liquid()->GetDrawData(); }
    // Places the liquid on a flat triangle covering the square.
    void Cover(DWORD density)
    {
        // A flat triangle at y 0.25 whose legs run 5 units from (−1.5, −1.5). The liquid is
        // attached to this newly added child, the last one, and given a circular region of radius
        // 2.
        AddTriangle(VERTEX3D(-1.5, 0.25, -1.5), VERTEX3D(3.5, 0.25, -1.5), VERTEX3D(-1.5, 0.25, 3.5));
        m_pLiquid->AddAssociatedObject(ChildCount() - 1);
        UseCircleRegion(m_pLiquid, 2.0);
        m_pLiquid->SetDensity(density);
        // UpdateDrawData runs the placement, which fills the grid from the attached object.
        Liquid()->UpdateDrawData();
    }
    std::vector<int32_t> Kinds()
    {
        const std_vector2d<int32_t> &k = Draw().kinds;
        // Flattens the kinds grid into a vector in storage order, so kinds can be counted and
        // compared cell by cell.
        return std::vector<int32_t>(k.GetData(), k.GetData() + k.GetCellCount());
    }

    ILiquid *m_pLiquid = nullptr;
};

TEST_F(LiquidTest, NewLiquidHasItsDefaults)
{
    wchar_t name[16] = {};
    m_pLiquid->GetName(name, 16, TRUE);
    EXPECT_STREQ(name, L"Liquid");
    ASSERT_EQ(PropertyCount(m_pLiquid), 7u);
    ICOLORREFProperty *bubbles = nullptr, *lights = nullptr;
    IDOUBLEProperty *diffusion = nullptr;
    IDWORDProperty *state = nullptr;
    IBOOLProperty *diffused = nullptr;
    IINTProperty *texture = nullptr;
    ASSERT_EQ(m_pLiquid->GetColor(0, &bubbles), S_OK);
    ASSERT_EQ(m_pLiquid->GetColor(1, &lights), S_OK);
    ASSERT_EQ(m_pLiquid->GetDiffusion(&diffusion), S_OK);
    ASSERT_EQ(m_pLiquid->GetRenderState(&state), S_OK);
    ASSERT_EQ(m_pLiquid->GetStateDiffused(&diffused), S_OK);
    ASSERT_EQ(m_pLiquid->GetEruptionTexture(&texture), S_OK);
    // Property 0 is listed but not compared, since the loop starts at 1.
    const IProperty *order[7] = {PropertyAt(m_pLiquid, 0), state, bubbles, lights, diffusion, diffused, texture};
    for (UINT i = 1; i < 7; ++i)
        EXPECT_EQ(PropertyAt(m_pLiquid, i), order[i]) << i;
    COLORREF colour = 0;
    bubbles->GetValue(&colour);
    EXPECT_EQ(colour, 0x7F007FFFu);
    lights->GetValue(&colour);
    EXPECT_EQ(colour, 0x1F007FFFu);
    double d = 0;
    diffusion->GetValue(&d);
    EXPECT_EQ(d, 0.25);
    int t = 0;
    texture->GetValue(&t);
    EXPECT_EQ(t, -1);
    // All three liquid states are on by default.
    for (DWORD which = 0; which < 3; ++which) {
        DWORD on = 0;
        EXPECT_EQ(m_pLiquid->GetLiquidState(which, &on), S_OK);
        EXPECT_EQ(on, 1u);
    }
    const double radii[5] = {0.01, 0.05, 0.02, 0.05, 0.1};
    for (DWORD which = 0; which < 5; ++which) {
        EXPECT_EQ(m_pLiquid->GetRadius(which, &d), S_OK);
        EXPECT_EQ(d, radii[which]);
    }
    struct Plain
    {
        // A member pointer to each plain getter lets one loop check both the default value and the
        // null-pointer refusal of all six.
        HRESULT (STDMETHODCALLTYPE ILiquid::*get)(double *);
        double value;
    };
    const Plain plains[] = {{&ILiquid::GetBubbleGrowth, 0.05},    {&ILiquid::GetEruptionOccurrence, 10.0},
                            {&ILiquid::GetEruptionMaxAngle, 45.0}, {&ILiquid::GetEruptionMaxHeight, 0.2},
                            {&ILiquid::GetEruptionPeriod, 1.0},    {&ILiquid::GetEruptionPause, 5.0}};
    for (const Plain &p : plains) {
        EXPECT_EQ((m_pLiquid->*p.get)(&d), S_OK);
        EXPECT_EQ(d, p.value);
        EXPECT_EQ((m_pLiquid->*p.get)(nullptr), E_POINTER);
    }
    // A refused colour index clears the out pointer. A refused GetLiquidState leaves its output
    // untouched at 7.
    bubbles = reinterpret_cast<ICOLORREFProperty *>(1);
    EXPECT_EQ(m_pLiquid->GetColor(2, &bubbles), E_INVALIDARG);
    EXPECT_EQ(bubbles, nullptr);
    DWORD on = 7;
    EXPECT_EQ(m_pLiquid->GetLiquidState(3, &on), E_INVALIDARG);
    EXPECT_EQ(on, 7u);
    EXPECT_EQ(m_pLiquid->SetLiquidState(3, 0), E_INVALIDARG);
    EXPECT_EQ(m_pLiquid->GetRadius(5, &d), E_INVALIDARG);
    EXPECT_EQ(m_pLiquid->SetRadius(5, 1.0), E_INVALIDARG);
}

TEST_F(LiquidTest, PeriodMustBePositive)
{
    // Zero, negative and NaN periods are refused and the period stays at 1.0; a positive 0.5 is
    // accepted.
    for (double bad : {0.0, -1.0, std::nan("")})
        EXPECT_EQ(m_pLiquid->SetEruptionPeriod(bad), E_INVALIDARG) << bad;
    double period = 0;
    m_pLiquid->GetEruptionPeriod(&period);
    EXPECT_EQ(period, 1.0);
    EXPECT_EQ(m_pLiquid->SetEruptionPeriod(0.5), S_OK);
    m_pLiquid->GetEruptionPeriod(&period);
    EXPECT_EQ(period, 0.5);
}

TEST_F(LiquidTest, NewGridIsEmptyAndExportsItsInitialPoints)
{
    Liquid()->UpdateDrawData();   // no associated object: the placement runs and places nothing
    EXPECT_EQ(Draw().points.GetCellCount(), 0u);
    // SetGridSize(3) gives 9 empty cells with no eruption drawn and each point's y at −DBL_MAX.
    Liquid()->SetGridSize(3);
    for (int32_t kind : Kinds())
        EXPECT_EQ(kind, LIQUIDCELL_EMPTY);
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(Draw().eruptionDrawn.GetData()[i], 0);
        EXPECT_EQ(Draw().points.GetData()[i].y, -DBL_MAX);
    }
    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3D);
    EXPECT_EQ(m_pLiquid->AddToVertexBuffer(1, sink, TRUE), E_NOTIMPL);
    // Mode 0 exports one vertex per cell, even unplaced cells, so cell 4, the centre, comes out at
    // −DBL_MAX. Mode 1 is not implemented.
    EXPECT_EQ(m_pLiquid->AddToVertexBuffer(0, sink, TRUE), S_OK);
    std::vector<VERTEX3DCT> vertices = SinkVertices(sink);
    ASSERT_EQ(vertices.size(), 9u);
    EXPECT_EQ(vertices[4].y, -DBL_MAX);
    sink->Release();
}

TEST_F(LiquidTest, SetCellKeepsTheHighestPointAndDrawsItsValuesInOrder)
{
    Liquid()->SetGridSize(2);
    // With occurrence 50, a cell erupts when its kind draw u gives u × 100 < 50.
    m_pLiquid->SetEruptionOccurrence(50.0);
    const VERTEX3D high(0.1, 1.0, 0.2), low(0.3, 0.5, 0.4);
    for (uint32_t seed = 1; seed < 12; ++seed) {
        SeedRandom(seed);
        // The lower point does not replace the higher one, yet the second call still draws the
        // cell's kind and values anew.
        Liquid()->SetCell(1, 1, &high);
        Liquid()->SetCell(1, 1, &low);
        const VERTEX3D &p = Draw().points.At(1, 1);
        EXPECT_EQ(p.y, 1.0);
        EXPECT_EQ(p.x, 0.1);
        // Replay the draws of the second call.
        SeedRandom(seed);
        // Replays the first call: one kind draw, then seven more draws for an eruption or one
        // radius draw for a bubble. The generator then stands where the second call began.
        double u = RandomUnit();
        bool erupts = u * 100 < 50.0;
        if (erupts) {
            RandomUnit();                       // angle
            for (int i = 0; i < 4; ++i)          // direction
                RandomUnit();
            RandomUnit();                       // radius
            RandomUnit();                       // phase
        } else {
            RandomUnit();
        }
        u = RandomUnit();
        erupts = u * 100 < 50.0;
        ASSERT_EQ(Draw().kinds.At(1, 1), erupts ? LIQUIDCELL_ERUPTION : LIQUIDCELL_BUBBLE) << seed;
        if (!erupts) {
            // A bubble radius spans radius 0 to radius 1 of the defaults: 0.01 + u × (0.05 −
            // 0.01).
            EXPECT_DOUBLE_EQ(Draw().bubbleRadii.At(1, 1), 0.01 + RandomUnit() * 0.04);
            continue;
        }
        // The angle is u × 45, truncated. Then come two pairs of draws for the direction, an
        // eruption radius from 0.02 to 0.05 (radii 2 and 3), and the phase u × 6.
        EXPECT_EQ(Draw().eruptionAngles.At(1, 1), static_cast<int32_t>(RandomUnit() * 45.0));
        double u1 = RandomUnit(), u2 = RandomUnit(), u3 = RandomUnit(), u4 = RandomUnit();
        EXPECT_DOUBLE_EQ(Draw().eruptionDirections.At(1, 1).dx, u1 - u2);
        EXPECT_DOUBLE_EQ(Draw().eruptionDirections.At(1, 1).dz, u3 - u4);
        EXPECT_DOUBLE_EQ(Draw().eruptionRadii.At(1, 1), 0.02 + RandomUnit() * 0.03);
        EXPECT_DOUBLE_EQ(Draw().eruptionPhases.At(1, 1), RandomUnit() * 6.0);
    }
    // Cells outside the grid are ignored.
    Liquid()->SetCell(2, 0, &high);
    Liquid()->SetCell(0, 5, nullptr);
}

TEST_F(LiquidTest, AngleLimitTruncatesAndClamps)
{
    Liquid()->SetGridSize(1);
    // Because the kind draw is below 1, u × 100 < 101 always holds.
    m_pLiquid->SetEruptionOccurrence(101.0);   // every cell erupts
    struct Case
    {
        double maxAngle;
        bool draws;
        double limit;
    };
    // A NaN is no angle; huge values are limited like any other, without an integer conversion.
    const double inf = HUGE_VAL, nan = std::nan("");
    // A limit below 1, or NaN, skips the angle draw and leaves 0, so the direction draws start one
    // draw earlier. Other limits are clamped to 0 to 90 before they multiply the draw.
    for (const Case &c : {Case{0.9, false, 0}, Case{120, true, 90}, Case{-30, true, 0}, Case{30, true, 30},
                          Case{nan, false, 0}, Case{1e300, true, 90}, Case{-1e300, true, 0}, Case{inf, true, 90},
                          Case{-inf, true, 0}}) {
        m_pLiquid->SetEruptionMaxAngle(c.maxAngle);
        SeedRandom(8);
        Liquid()->SetCell(0, 0, nullptr);
        SeedRandom(8);
        RandomUnit();   // kind
        int32_t expected = c.draws ? static_cast<int32_t>(RandomUnit() * c.limit) : 0;
        // The direction check shows whether the angle draw was consumed in each case.
        double u1 = RandomUnit(), u2 = RandomUnit();
        EXPECT_EQ(Draw().eruptionAngles.At(0, 0), expected) << c.maxAngle;
        EXPECT_DOUBLE_EQ(Draw().eruptionDirections.At(0, 0).dx, u1 - u2) << c.maxAngle;
    }
}

TEST_F(LiquidTest, ReseedingSettersDrawEveryOccupiedCellAnew)
{
    // Density 100 on the covered region fills more than 90 cells.
    Cover(100);
    std::vector<int32_t> kinds = Kinds();
    size_t occupied = 0;
    for (int32_t k : kinds)
        occupied += k != LIQUIDCELL_EMPTY;
    ASSERT_GT(occupied, 90u);
    // Setting the occurrence redraws every occupied cell: 0 leaves no eruption, and 100 leaves at
    // most one bubble.
    m_pLiquid->SetEruptionOccurrence(0.0);
    for (int32_t k : Kinds())
        EXPECT_NE(k, LIQUIDCELL_ERUPTION);
    m_pLiquid->SetEruptionOccurrence(100.0);
    size_t eruptions = 0;
    for (int32_t k : Kinds())
        eruptions += k == LIQUIDCELL_ERUPTION;
    EXPECT_GE(eruptions, occupied - 1);   // only a draw of exactly 1 bubbles

    // The light-map radius takes no part in the values, yet reseeds: the generator moves on.
    SeedRandom(3);
    int next = RandomDraw();
    SeedRandom(3);
    // Reseed with 3 and set the radius. The next draw then differs from the first draw that seed 3
    // gives, so the setter consumed draws from the generator.
    EXPECT_EQ(m_pLiquid->SetRadius(LIQUIDRADIUS_LIGHTMAP, 0.3), S_OK);
    EXPECT_NE(RandomDraw(), next);
    // Empty cells stay empty.
    std::vector<int32_t> after = Kinds();
    // The redraws change kinds but never which cells are occupied.
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(kinds[i] == LIQUIDCELL_EMPTY, after[i] == LIQUIDCELL_EMPTY);
}

TEST_F(LiquidTest, HiddenLiquidNeverPlaces)
{
    IDWORDProperty *state = nullptr;
    m_pLiquid->GetRenderState(&state);
    // Render state 0 hides the liquid. Even with an object attached, the export places nothing and
    // placement stays pending.
    state->SetValue(0);
    AddTriangle(VERTEX3D(-1.5, 0, -1.5), VERTEX3D(3.5, 0, -1.5), VERTEX3D(-1.5, 0, 3.5));
    m_pLiquid->AddAssociatedObject(0);
    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3D);
    EXPECT_EQ(m_pLiquid->AddToVertexBuffer(0, sink, TRUE), S_OK);
    EXPECT_EQ(SinkCount(sink), 0u);
    EXPECT_TRUE(Liquid()->NeedsPlacement());
    sink->Release();
}

TEST_F(LiquidTest, UnitDomeAndBallFollowThePolygonCount)
{
    struct Case
    {
        int setting;
        uint32_t segments;
    };
    // Segments per setting: 0 gives 32, 1 gives 16, 3 gives 4, and 5 reaches the floor of 3.
    for (const Case &c : {Case{0, 32}, Case{1, 16}, Case{3, 4}, Case{5, 3}}) {
        ASSERT_EQ(m_pFactory->SetSetting(SETTING_POLYGONCOUNT, c.setting), S_OK);
        Liquid()->UpdateDrawData();
        const uint32_t n = c.segments;
        EXPECT_EQ(Draw().domeSegments, n) << c.setting;
        // n/2 + 1 rings of n points each, from the top pole down, all on the unit sphere.
        ASSERT_EQ(Draw().domePoints.GetCount(), n * (n / 2 + 1));
        EXPECT_NEAR(Draw().domePoints[0].y, 1.0, 1e-12);   // the top pole
        for (const VERTEX3D &p : Draw().domePoints)
            EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1.0, 1e-9);
        // n/2 strips, the first with 2n + 2 vertices; the rim has n points.
        EXPECT_EQ(Draw().bubbleFirst.GetCount(), n / 2);
        EXPECT_EQ(Draw().bubbleCounts[0], static_cast<int32_t>(2 * n + 2));
        EXPECT_EQ(Draw().rimPoints.GetCount(), n);
    }
    // The ball keeps 64 points and 7 strips whatever the setting, and its last strip holds 18 = 2
    // × 9 vertices.
    EXPECT_EQ(Draw().ballPoints.GetCount(), 64u);
    EXPECT_EQ(Draw().ballFirst.GetCount(), 7u);
    EXPECT_EQ(Draw().ballCounts[6], 18);
    // Undiffused, the ball is the unit sphere with its poles on y.
    IBOOLProperty *diffused = nullptr;
    m_pLiquid->GetStateDiffused(&diffused);
    diffused->SetValue(0);
    Liquid()->UpdateDrawData();
    EXPECT_NEAR(Draw().ballPoints[0].y, 1.0, 1e-12);
    EXPECT_NEAR(Draw().ballPoints[63].y, -1.0, 1e-12);
    // Point 9 is row 1, column 1 of an 8 × 8 layout, at u 1/8 and v 1/7.
    EXPECT_DOUBLE_EQ(Draw().ballPoints[9].u, 1 / 8.0);
    EXPECT_DOUBLE_EQ(Draw().ballPoints[9].v, 1 / 7.0);
    const VERTEX3DT plain = Draw().ballPoints[20];
    // Diffused, the same wobble at every rebuild.
    diffused->SetValue(1);
    Liquid()->UpdateDrawData();
    const VERTEX3DT first = Draw().ballPoints[20];
    // SetChanged forces a rebuild. The diffused wobble comes out the same as before and differs
    // from the plain ball.
    Liquid()->SetChanged(1);
    Liquid()->UpdateDrawData();
    EXPECT_EQ(Draw().ballPoints[20].x, first.x);
    EXPECT_NE(first.x, plain.x);
}

TEST_F(LiquidTest, EveryValueSurvivesAWriteAndReadInItsSectionOrder)
{
    // Non-default values for every field. State 2 is set to 7 to show that a state holds more than
    // 0 and 1.
    m_pLiquid->SetLiquidState(1, 0);
    m_pLiquid->SetLiquidState(2, 7);
    for (DWORD which = 0; which < 5; ++which)
        m_pLiquid->SetRadius(which, 0.5 + which);
    m_pLiquid->SetBubbleGrowth(2.5);
    m_pLiquid->SetEruptionOccurrence(33);
    m_pLiquid->SetEruptionMaxAngle(12);
    m_pLiquid->SetEruptionMaxHeight(3);
    m_pLiquid->SetEruptionPeriod(4);
    m_pLiquid->SetEruptionPause(6);
    MutateProperties(m_pLiquid, -1);
    Bytes data = Write(m_pLiquid);
    std::vector<int64_t> ids;
    for (const Section &s : ParseSections(data))
        if (s.id < 0x10000)
            ids.push_back(s.id);
    // Sections start with 1, 2 and 4, then 0, then 5 to 20 in order.
    const std::vector<int64_t> expected = {1, 2, 4, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    EXPECT_EQ(ids, expected);

    ILiquid *copy = AddEffect<ILiquid>(TC_LIQUID);
    Read(copy, data);
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(Write(copy), data);
    DWORD state = 0;
    copy->GetLiquidState(2, &state);
    EXPECT_EQ(state, 7u);
    double value = 0;
    copy->GetRadius(4, &value);
    EXPECT_EQ(value, 4.5);
    copy->Release();

    // A stored period of 0 stays 0; short sections keep their values.
    std::vector<Section> sections = ParseSections(data);
    for (Section &s : sections) {
        // Section 18 holds the period. Zeroed, it reads back as 0, although SetEruptionPeriod
        // refuses 0.
        if (s.id == 18)
            memset(s.payload.data(), 0, 8);
        // Section 19, cut to 3 bytes, is too short. It gives a warning, and the pause keeps its
        // default of 5.
        if (s.id == 19)
            s.payload.resize(3);
    }
    ILiquid *other = AddEffect<ILiquid>(TC_LIQUID);
    ClearWarnings();
    Read(other, Serialize(sections));
    EXPECT_FALSE(Warnings().empty());
    other->GetEruptionPeriod(&value);
    EXPECT_EQ(value, 0.0);
    other->GetEruptionPause(&value);
    EXPECT_EQ(value, 5.0);
    other->Release();
}

} // namespace

// The round shapes of glare and liquids: 32 segments, divided by the stored polygon-count setting
// above 1, at least 3; a stored 0 (an overflowed power of two) divides nothing.
TEST(EffectTessellation, SegmentsFollowTheStoredSetting)
{
    struct Case
    {
        uint32_t stored, segments;
    };
    for (const Case &c : {Case{0, 32}, Case{1, 32}, Case{2, 16}, Case{4, 8}, Case{8, 4}, Case{16, 3}, Case{1u << 30, 3}}) {
        PolygonCountSettings settings;
        // Stored 16 gives 32/16 = 2, raised to 3. 1 << 30 gives 0, also raised to 3. Stored 0 and
        // 1 keep 32.
        settings.divisor = c.stored;
        EXPECT_EQ(EffectSegmentCount(settings), c.segments) << c.stored;
    }
}
