// Regions: the plane geometry of the placement and the two region classes with their owner.
#include "EffectsTest.h"

#include "Grass.h"
#include "Helpers.h"
#include "Regions.h"

#include <functional>
#include <vector>

using namespace kavro;

namespace {

// The square with corners at (±1, ±1), listed around its edge in the x-z plane.
const std::vector<VERTEX2D> kSquare = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
// A five-point ring whose vertex (1, 1) dips between (2, 2) and (0, 2), cutting a notch out of the
// top. The left edge of the notch is the line z = 2 - x, so at x = 0.3 the boundary is at z = 1.7:
// z = 1.5 is inside and z = 1.8 is outside.
const std::vector<VERTEX2D> kNotched = {{0, 0}, {2, 0}, {2, 2}, {1, 1}, {0, 2}};

// One named query: the ring, the point and the answer IsPointInPolygon must give (1 inside, 0
// outside).
struct PolygonCase
{
    const char *name;
    const std::vector<VERTEX2D> *ring;
    VERTEX2D point;
    int inside;
};

// Each name becomes the suffix of a test name, so every name must be unique and a valid
// identifier.
const PolygonCase kPolygonCases[] = {
    {"SquareCentre", &kSquare, {0, 0}, 1},
    {"SquareFarOutside", &kSquare, {2, 0}, 0},
    {"SquarePastQuickTest", &kSquare, {1.2, 0}, 0},
    {"SquareNearCorner", &kSquare, {0.99, 0.99}, 1},
    {"NotchLowerPart", &kNotched, {1, 0.5}, 1},
    {"InsideTheNotch", &kNotched, {1, 1.5}, 0},
    {"NotchLeftArm", &kNotched, {0.3, 1.5}, 1},
    {"AboveTheLeftArm", &kNotched, {0.3, 1.8}, 0},
};

class PolygonCaseTest : public ::testing::TestWithParam<PolygonCase>
{
};

// IsPointInPolygon may draw random numbers for the line it casts (see
// QuickRejectionDrawsNoRandomNumber). Its answer must not depend on the random state, so each case
// is checked under four seeds.
TEST_P(PolygonCaseTest, AnswersInsideOrOutsideForEverySeed)
{
    const PolygonCase &c = GetParam();
    for (uint32_t seed : {1u, 2u, 77u, 12345u}) {
        SeedRandom(seed);
        // IsPointInPolygon takes a point count and a raw array, so the vector's size is narrowed
        // to uint32_t.
        EXPECT_EQ(IsPointInPolygon(static_cast<uint32_t>(c.ring->size()), c.point, c.ring->data()), c.inside)
            << "seed " << seed;
    }
}

// Uses the case's name as the generated test's suffix.
INSTANTIATE_TEST_SUITE_P(Rings, PolygonCaseTest, ::testing::ValuesIn(kPolygonCases),
                         [](const ::testing::TestParamInfo<PolygonCase> &info) { return info.param.name; });

// Reseeding to 5 and comparing the next draw with first shows whether the call in between used the
// generator. After the far outside point (2, 0) the next draw is still first, so no number was
// drawn; after the centre it differs.
TEST(PolygonGeometry, QuickRejectionDrawsNoRandomNumber)
{
    SeedRandom(5);
    int first = RandomDraw();
    SeedRandom(5);
    EXPECT_EQ(IsPointInPolygon(4, VERTEX2D{2, 0}, kSquare.data()), 0);
    EXPECT_EQ(RandomDraw(), first);
    SeedRandom(5);
    EXPECT_EQ(IsPointInPolygon(4, VERTEX2D{0, 0}, kSquare.data()), 1);
    EXPECT_NE(RandomDraw(), first);   // the line through the point took draws
}

// Rings of zero, one or two points answer 0. With a count of zero, a null ring is accepted.
TEST(PolygonGeometry, FewerThanThreePointsHoldNothing)
{
    const VERTEX2D two[2] = {{-1, -1}, {1, 1}};
    EXPECT_EQ(IsPointInPolygon(0, VERTEX2D{0, 0}, nullptr), 0);
    EXPECT_EQ(IsPointInPolygon(1, VERTEX2D{-1, -1}, two), 0);
    EXPECT_EQ(IsPointInPolygon(2, VERTEX2D{0, 0}, two), 0);
}

// For 19 seeds the call must return, and only 0 or 1; which of the two is not fixed.
TEST(PolygonGeometry, APointOnACornerEndsWithAnAnswer)
{
    // Lines through a corner give counts of different parities; the retries are bounded.
    for (uint32_t seed = 1; seed < 20; ++seed) {
        SeedRandom(seed);
        int answer = IsPointInPolygon(4, VERTEX2D{1, 1}, kSquare.data());
        EXPECT_TRUE(answer == 0 || answer == 1);
    }
}

// same is 1 when p and o lie strictly on the same side of the line through a and b, and 0
// otherwise.
struct SideCase
{
    VERTEX2D p, o, a, b;
    int same;
};

TEST(PlaneGeometry, SameSideOfEveryKindOfLine)
{
    const SideCase cases[] = {
        {{0, 1}, {5, 2}, {0, 0}, {1, 0}, 1},      // horizontal line, both above
        {{0, 1}, {5, -2}, {0, 0}, {1, 0}, 0},     // horizontal, opposite sides
        {{-1, 0}, {-3, 9}, {0, 0}, {0, 1}, 1},    // vertical line, both left
        {{-1, 0}, {1, 0}, {0, 0}, {0, 1}, 0},
        {{0, 1}, {2, 3}, {0, 0}, {1, 1}, 1},      // slope 1, both above
        {{0, 1}, {1, 0}, {0, 0}, {1, 1}, 0},
        {{0.5, 0.5}, {0, 1}, {0, 0}, {1, 1}, 0},  // a point on the line is on neither side
        {{0, 1}, {0, 1}, {2, 2}, {2, 2}, 0},      // no line through one point
    };
    // On failure the message prints all four points of the case.
    for (const SideCase &c : cases)
        EXPECT_EQ(SameSide(c.p, c.o, c.a, c.b), c.same)
            << c.p.x << "," << c.p.z << " / " << c.o.x << "," << c.o.z << " about " << c.a.x << "," << c.a.z << "-"
            << c.b.x << "," << c.b.z;
}

// A CellSink that records every SetCell call, so a test can check which cells and points a
// placement produced.
struct RecordingSink : CellSink
{
    void SetCell(uint32_t column, uint32_t row, const VERTEX3D *point) override
    {
        // The point is copied into the record at once, so the record does not depend on how long
        // the caller's vertex lives.
        calls.push_back({column, row, *point});
    }
    struct Call
    {
        uint32_t column, row;
        VERTEX3D point;
    };
    std::vector<Call> calls;
};

// The triangle projects onto (0, 0), (1, 0), (0, 1) in x-z, and its plane is y = x. At (0.25,
// 0.25) the height is therefore 0.25. The given column 3 and row 4 reach the sink unchanged.
TEST(PlaneGeometry, PlaceOnTriangleGivesThePlaneHeightStrictlyInside)
{
    const VERTEX3D p(0, 0, 0), q(1, 1, 0), r(0, 0, 1);
    RecordingSink sink;
    EXPECT_EQ(PlaceOnTriangle(sink, VERTEX2D{0.25, 0.25}, p, q, r, 3, 4), 1);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].column, 3u);
    EXPECT_EQ(sink.calls[0].row, 4u);
    EXPECT_DOUBLE_EQ(sink.calls[0].point.x, 0.25);
    EXPECT_DOUBLE_EQ(sink.calls[0].point.y, 0.25);
    EXPECT_DOUBLE_EQ(sink.calls[0].point.z, 0.25);

    sink.calls.clear();
    // 0.5 + 0.5 = 1 puts the point exactly on the hypotenuse; only points strictly inside are
    // placed.
    EXPECT_EQ(PlaceOnTriangle(sink, VERTEX2D{0.5, 0.5}, p, q, r, 0, 0), 0);   // on the edge Q'R'
    EXPECT_EQ(PlaceOnTriangle(sink, VERTEX2D{0.9, 0.9}, p, q, r, 0, 0), 0);   // outside
    // A triangle standing on edge projects onto a line: nothing is inside.
    EXPECT_EQ(PlaceOnTriangle(sink, VERTEX2D{0.2, 0.0}, VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0), 0, 0), 0);
    // None of the three refused calls reached the sink.
    EXPECT_TRUE(sink.calls.empty());
}

// ---- Region objects --------------------------------------------------------------------------------

class RegionTest : public EffectsTest
{
protected:
    // Index 0 holds the object's own default region, so the polygon and circle added here sit at
    // indices 1 and 2. The sward type is added first because placement needs one.
    void SetUp() override
    {
        EffectsTest::SetUp();
        m_pGrass = AddEffect<IGrass>(TC_GRASS);
        ASSERT_EQ(m_pGrass->AddSwardType(nullptr), S_OK);
        ASSERT_EQ(m_pGrass->AddRegion(REGION_POLYGON), S_OK);
        ASSERT_EQ(m_pGrass->AddRegion(REGION_CIRCLE), S_OK);
        IRegion *region = nullptr;
        ASSERT_EQ(m_pGrass->GetRegion(1, &region), S_OK);
        // The static_cast depends on the order of the two AddRegion calls above.
        m_pPolygon = static_cast<IPolygonRegion *>(region);
        ASSERT_EQ(m_pGrass->GetRegion(2, &region), S_OK);
        m_pCircle = static_cast<ICircleRegion *>(region);
    }
    // Releases the references GetRegion handed out in SetUp, then the grass itself.
    void TearDown() override
    {
        m_pPolygon->Release();
        m_pCircle->Release();
        m_pGrass->Release();
        EffectsTest::TearDown();
    }
    // Downcasts to the implementation to reach IsChanged and NeedsPlacement, which the interface
    // does not offer.
    CGrass *Grass() { return static_cast<CGrass *>(m_pGrass); }
    // Runs the draw-data rebuild so that both flags are clear.
    void Settle()
    {
        // Rebuilding through AddToVertexBuffer clears both flags, so the next edit starts from a
        // known state.
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3D);
        EXPECT_EQ(m_pGrass->AddToVertexBuffer(0, sink, TRUE), S_OK);
        sink->Release();
        ASSERT_FALSE(Grass()->IsChanged());
        ASSERT_FALSE(Grass()->NeedsPlacement());
    }
    // Copies the polygon's points through the interface; the return codes are not checked.
    std::vector<VERTEX2D> Points()
    {
        UINT n = 0;
        m_pPolygon->GetPointCount(&n);
        std::vector<VERTEX2D> points(n);
        for (UINT i = 0; i < n; ++i)
            m_pPolygon->GetPoint(i, &points[i]);
        return points;
    }

    IGrass *m_pGrass = nullptr;
    IPolygonRegion *m_pPolygon = nullptr;
    ICircleRegion *m_pCircle = nullptr;
};

TEST_F(RegionTest, NewRegionsHaveTheirDefaultShapesAndTypes)
{
    std::vector<VERTEX2D> points = Points();
    ASSERT_EQ(points.size(), 3u);
    // The default polygon is a small triangle around the origin.
    const VERTEX2D expected[3] = {{-0.1, 0.1}, {0.1, 0.1}, {0, -0.1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(points[i].x, expected[i].x);
        EXPECT_EQ(points[i].z, expected[i].z);
    }
    // centre is first set to (9, 9) so that a GetCentre that wrote nothing would fail the checks
    // below.
    VERTEX2D centre = {9, 9};
    double radius = 0;
    EXPECT_EQ(m_pCircle->GetCentre(&centre), S_OK);
    EXPECT_EQ(m_pCircle->GetRadius(&radius), S_OK);
    EXPECT_EQ(centre.x, 0.0);
    EXPECT_EQ(centre.z, 0.0);
    EXPECT_EQ(radius, 0.1);
    int32_t type = -1;
    EXPECT_EQ(m_pPolygon->GetRegionType(&type), S_OK);
    EXPECT_EQ(type, REGION_POLYGON);
    EXPECT_EQ(m_pCircle->GetRegionType(&type), S_OK);
    EXPECT_EQ(type, REGION_CIRCLE);
    EXPECT_EQ(m_pCircle->GetRegionType(nullptr), E_POINTER);
    IUnknown *unknown = nullptr;
    // A circle answers to the shared region interface but not to the polygon one. The refused
    // query must null its out pointer.
    EXPECT_EQ(m_pCircle->QueryInterface(IID_IRegion, reinterpret_cast<void **>(&unknown)), S_OK);
    unknown->Release();
    EXPECT_EQ(m_pCircle->QueryInterface(IID_IPolygonRegion, reinterpret_cast<void **>(&unknown)), E_NOINTERFACE);
    EXPECT_EQ(unknown, nullptr);
}

TEST_F(RegionTest, PolygonKeepsThreePointsAndTestsIndexBeforePointer)
{
    // At three points RemovePoint refuses with E_ABORT, so a polygon never drops below three
    // points.
    EXPECT_EQ(m_pPolygon->RemovePoint(0), E_ABORT);
    EXPECT_EQ(Points().size(), 3u);
    VERTEX2D p = {5, 6};
    // The index is checked before the pointer: index 3 with a null pointer gives E_INVALIDARG, not
    // E_POINTER.
    EXPECT_EQ(m_pPolygon->GetPoint(3, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_pPolygon->GetPoint(0, nullptr), E_POINTER);
    EXPECT_EQ(m_pPolygon->SetPoint(3, &p), E_INVALIDARG);
    EXPECT_EQ(m_pPolygon->SetPoint(0, nullptr), E_POINTER);
    EXPECT_EQ(m_pPolygon->AddPoint(nullptr), E_POINTER);
    EXPECT_EQ(m_pPolygon->InsertPoint(0, nullptr), E_POINTER);
    EXPECT_EQ(m_pPolygon->RemovePoint(7), E_INVALIDARG);
    EXPECT_EQ(m_pPolygon->GetPointCount(nullptr), E_POINTER);

    // Trace: after appending p and inserting q at 0, the list is q, d0, d1, d2, p, where d0 to d2
    // are the defaults. Two removals at 0 drop q and d0, leaving d1 (x 0.1), d2 (x 0) and p (x 5).
    // The third removal is refused at three points.
    EXPECT_EQ(m_pPolygon->InsertPoint(100, &p), S_OK);   // past the end: appended
    VERTEX2D q = {7, 8};
    EXPECT_EQ(m_pPolygon->InsertPoint(0, &q), S_OK);
    std::vector<VERTEX2D> points = Points();
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points[0].x, 7.0);
    EXPECT_EQ(points[4].x, 5.0);
    EXPECT_EQ(m_pPolygon->RemovePoint(0), S_OK);
    EXPECT_EQ(m_pPolygon->RemovePoint(0), S_OK);
    EXPECT_EQ(m_pPolygon->RemovePoint(0), E_ABORT);
    points = Points();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].x, 0.1);   // the second and third default points moved to the front
    EXPECT_EQ(points[1].x, 0.0);
    EXPECT_EQ(points[2].x, 5.0);
}

// Settle runs before each edit, so both owner flags start clear. A successful edit sets both
// IsChanged and NeedsPlacement; a refused one sets neither.
TEST_F(RegionTest, EverySuccessfulEditMarksTheOwnerAndARefusedOneDoesNot)
{
    const VERTEX2D p = {0.5, 0.5};
    struct Edit
    {
        const char *name;
        std::function<HRESULT()> run;
        bool succeeds;
    };
    // The lambdas capture by reference, so each one acts on the fixture's current regions when it
    // runs.
    const std::vector<Edit> edits = {
        {"SetPoint", [&] { return m_pPolygon->SetPoint(0, &p); }, true},
        {"AddPoint", [&] { return m_pPolygon->AddPoint(&p); }, true},
        {"InsertPoint", [&] { return m_pPolygon->InsertPoint(1, &p); }, true},
        {"RemovePoint", [&] { return m_pPolygon->RemovePoint(0); }, true},
        {"SetCentre", [&] { return m_pCircle->SetCentre(&p); }, true},
        {"SetRadius", [&] { return m_pCircle->SetRadius(-1.0); }, true},
        {"SetPointBadIndex", [&] { return m_pPolygon->SetPoint(9, &p); }, false},
        {"AddPointNull", [&] { return m_pPolygon->AddPoint(nullptr); }, false},
        {"SetCentreNull", [&] { return m_pCircle->SetCentre(nullptr); }, false},
    };
    for (const Edit &edit : edits) {
        Settle();
        HRESULT hr = edit.run();
        EXPECT_EQ(SUCCEEDED(hr), edit.succeeds) << edit.name;
        EXPECT_EQ(Grass()->IsChanged() != 0, edit.succeeds) << edit.name;
        EXPECT_EQ(Grass()->NeedsPlacement(), edit.succeeds) << edit.name;
    }
    // The density stays at its default of 10000 through all the region edits.
    DWORD density = 0;
    m_pGrass->GetDensity(&density);
    EXPECT_EQ(density, 10000u);   // set again unchanged
    double radius = 0;
    m_pCircle->GetRadius(&radius);
    EXPECT_EQ(radius, -1.0);      // stored unchecked
}

// The downcast reaches Holds, which the interface does not offer.
TEST_F(RegionTest, NegativeRadiusHoldsNoPoint)
{
    CCircleRegion *circle = static_cast<CCircleRegion *>(m_pCircle);
    EXPECT_TRUE(circle->Holds(VERTEX2D{0.05, 0}));
    // The rim test is strict: a distance equal to the radius is outside.
    EXPECT_FALSE(circle->Holds(VERTEX2D{0.1, 0}));   // on the rim: not inside
    m_pCircle->SetRadius(-1.0);
    // With radius -1 even the centre is outside.
    EXPECT_FALSE(circle->Holds(VERTEX2D{0, 0}));
}

// GetRegion hands out a reference of its own. The polygon still answers after RemoveRegion has
// dropped it from the list, and this reference is released at the end.
TEST_F(RegionTest, RegionHeldPastItsListEntryLivesUntilReleased)
{
    IRegion *held = nullptr;
    ASSERT_EQ(m_pGrass->GetRegion(1, &held), S_OK);
    EXPECT_EQ(m_pGrass->RemoveRegion(1), S_OK);
    UINT count = 0;
    static_cast<IPolygonRegion *>(held)->GetPointCount(&count);
    EXPECT_EQ(count, 3u);
    held->Release();
}

} // namespace
