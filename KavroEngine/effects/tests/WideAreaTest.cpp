// The wide-area base: associated objects, regions, distances, the placement over the parent
// model's surfaces and the base's stream sections. Grass is the class under test (its SetCell
// keeps the highest point of a cell and draws one number for its sward type).
#include "EffectsTest.h"

#include "Grass.h"
#include "Helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace kavro;

namespace {

// Each test gets a fresh grass with one sward type, attached to the EffectsTest model.
class WideAreaTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        m_pGrass = AddEffect<IGrass>(TC_GRASS);
        ASSERT_EQ(m_pGrass->AddSwardType(nullptr), S_OK);   // placement needs a sward type
    }
    void TearDown() override
    {
        m_pGrass->Release();
        EffectsTest::TearDown();
    }
    CGrass *Grass() { return static_cast<CGrass *>(m_pGrass); }
    // Calls the rebuild directly, which runs the placement when it is marked as needed.
    void Update() { Grass()->UpdateDrawData(); }
    // Placed ground points by cell.
    std::map<std::pair<uint32_t, uint32_t>, VERTEX3D> Placed()
    {
        std::map<std::pair<uint32_t, uint32_t>, VERTEX3D> placed;
        const std_vector2d<int32_t> &cells = Grass()->Cells();
        for (uint32_t r = 0; r < cells.GetHeight(); ++r)
            for (uint32_t c = 0; c < cells.GetWidth(); ++c)
                if (int32_t i = cells.At(c, r); i >= 0) {
                    // The entry is known to be non-negative here, so the cast to uint32_t cannot
                    // wrap.
                    const SWARDINSTANCE &s = Grass()->Instances()[static_cast<uint32_t>(i)];
                    placed[{c, r}] = VERTEX3D(s.X, s.Y, s.Z);
                }
        return placed;
    }
    // The jittered points of an n x n grid for the seed, as the placement draws them when every
    // kept cell takes extraDraws more numbers (keep decides which cells are kept).
    template <class Keep>
    std::map<std::pair<uint32_t, uint32_t>, VERTEX2D> Replay(uint32_t seed, uint32_t n, Keep keep, int extraDraws)
    {
        std::map<std::pair<uint32_t, uint32_t>, VERTEX2D> kept;
        SeedRandom(seed);
        // step is the cell width; half is the distance from a cell's centre to its edges.
        const double step = 2.0 / n, half = step / 2;
        for (uint32_t r = 0; r < n; ++r)
            for (uint32_t c = 0; c < n; ++c) {
                double xc = -1 + half + c * step, zc = -1 + half + r * step;
                // Every cell takes four numbers, kept or not: two for the x offset and two for the
                // z offset.
                double a = RandomUnit(), b = RandomUnit(), cc = RandomUnit(), d = RandomUnit();
                VERTEX2D p = {xc + (a - b) * half, zc + (cc - d) * half};
                // A rejected cell takes no extra numbers, so only kept cells shift the sequence
                // for later cells.
                if (!keep(p))
                    continue;
                kept[{c, r}] = p;
                // The extra draws stand for what the placement draws for each kept cell (for
                // Grass, one number for the sward type). Without them every later cell would get
                // the wrong jitter.
                for (int i = 0; i < extraDraws; ++i)
                    RandomDraw();
            }
        return kept;
    }

    IGrass *m_pGrass = nullptr;
};

// Strictly inside the projection of the triangle (0, 0, 0), (1, 1, 0), (0, 0, 1): x > 0, z > 0,
// x + z < 1.
bool InsideTestTriangle(const VERTEX2D &p)
{
    // The projected triangle is (0, 0), (1, 0), (0, 1), so the three strict inequalities are its
    // interior.
    return p.x > 0 && p.z > 0 && p.x + p.z < 1;
}

TEST_F(WideAreaTest, NewObjectHasTheSquareIncludeRegionAndItsDefaults)
{
    UINT count = 0;
    EXPECT_EQ(m_pGrass->GetRegionCount(&count), S_OK);
    ASSERT_EQ(count, 1u);
    IRegion *region = nullptr;
    ASSERT_EQ(m_pGrass->GetRegion(0, &region), S_OK);
    IPolygonRegion *square = static_cast<IPolygonRegion *>(region);
    UINT points = 0;
    square->GetPointCount(&points);
    ASSERT_EQ(points, 4u);
    const VERTEX2D corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (UINT i = 0; i < 4; ++i) {
        VERTEX2D p;
        square->GetPoint(i, &p);
        EXPECT_EQ(p.x, corners[i].x);
        EXPECT_EQ(p.z, corners[i].z);
    }
    region->Release();
    DWORD include = 0, density = 0;
    EXPECT_EQ(m_pGrass->GetRegionInclusion(0, &include), S_OK);
    EXPECT_EQ(include, 1u);
    EXPECT_EQ(m_pGrass->GetDensity(&density), S_OK);
    EXPECT_EQ(density, 10000u);
    double full = 0, zero = 0;
    // solid is first set to 5 so that a getter that wrote nothing would fail the check.
    BOOL solid = 5;
    m_pGrass->GetFullAlphaDistance(&full);
    m_pGrass->GetZeroAlphaDistance(&zero);
    m_pGrass->GetSolidDistances(&solid);
    EXPECT_EQ(full, 0.1);
    EXPECT_EQ(zero, 0.2);
    EXPECT_EQ(solid, 0);
    // A new object starts out needing a placement.
    EXPECT_TRUE(Grass()->NeedsPlacement());
    IUnknown *wide = nullptr;
    EXPECT_EQ(m_pGrass->QueryInterface(IID_IWideAreaObject, reinterpret_cast<void **>(&wide)), S_OK);
    wide->Release();
}

TEST_F(WideAreaTest, ArgumentErrorsChangeNothing)
{
    int32_t index = 0;
    DWORD include = 0;
    // region starts as a non-null dummy so the test can see GetRegion clear it when it refuses.
    IRegion *region = reinterpret_cast<IRegion *>(1);
    // Every call runs while the vector is built, in this order, before any result is compared.
    // expected[i] pairs with calls[i] by position, so both lists must keep the same order and
    // length (14).
    const std::vector<std::pair<const char *, HRESULT>> calls = {
        {"GetAssociatedObject null", m_pGrass->GetAssociatedObject(0, nullptr)},
        {"GetAssociatedObject index", m_pGrass->GetAssociatedObject(0, &index)},
        {"SetAssociatedObject index", m_pGrass->SetAssociatedObject(0, -1)},
        {"RemoveAssociatedObject", m_pGrass->RemoveAssociatedObject(0)},
        {"GetAssociatedObjectCount null", m_pGrass->GetAssociatedObjectCount(nullptr)},
        {"GetRegion null", m_pGrass->GetRegion(0, nullptr)},
        {"AddRegion type", m_pGrass->AddRegion(2)},
        {"RemoveRegion index", m_pGrass->RemoveRegion(1)},
        {"GetRegionInclusion index", m_pGrass->GetRegionInclusion(1, &include)},
        {"GetRegionInclusion null", m_pGrass->GetRegionInclusion(0, nullptr)},
        {"SetRegionInclusion value", m_pGrass->SetRegionInclusion(0, 2)},
        {"SetRegionInclusion index", m_pGrass->SetRegionInclusion(1, 0)},
        {"GetDensity null", m_pGrass->GetDensity(nullptr)},
        {"GetSolidDistances null", m_pGrass->GetSolidDistances(nullptr)},
    };
    const HRESULT expected[] = {E_POINTER,     E_INVALIDARG, E_INVALIDARG, E_INVALIDARG, E_POINTER,
                                E_POINTER,     E_INVALIDARG, E_INVALIDARG, E_INVALIDARG, E_POINTER,
                                E_INVALIDARG, E_INVALIDARG, E_POINTER,    E_POINTER};
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].second, expected[i]) << calls[i].first;
    // A refused GetRegion writes null to its out pointer.
    EXPECT_EQ(m_pGrass->GetRegion(3, &region), E_INVALIDARG);
    EXPECT_EQ(region, nullptr);
    UINT count = 9;
    // The refused calls left one region, still included.
    m_pGrass->GetRegionCount(&count);
    EXPECT_EQ(count, 1u);
    m_pGrass->GetRegionInclusion(0, &include);
    EXPECT_EQ(include, 1u);
}

// The triangle is a surface child, the sphere is not. AddAssociatedObject refuses a duplicate but
// accepts an index past the children, and a negative one. SetAssociatedObject checks the entry
// index, that the child exists and that it is a surface.
TEST_F(WideAreaTest, AssociatedObjectsNameSurfaceChildren)
{
    int triangle = AddTriangle(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 0, 1));
    IRenderObject *sphere = nullptr;
    ASSERT_EQ(m_pModel->AddChild(TC_SPHERE, &sphere), S_OK);
    sphere->Release();
    int sphereIndex = ChildCount() - 1;

    EXPECT_EQ(m_pGrass->AddAssociatedObject(triangle), S_OK);
    EXPECT_EQ(m_pGrass->AddAssociatedObject(triangle), E_ABORT);   // listed already
    EXPECT_EQ(m_pGrass->AddAssociatedObject(50), S_OK);            // beyond the children: kept for now
    EXPECT_EQ(m_pGrass->AddAssociatedObject(-3), S_OK);
    int32_t entry = 0;
    EXPECT_EQ(m_pGrass->GetAssociatedObject(1, &entry), S_OK);
    EXPECT_EQ(entry, 50);

    // The sphere exists but is refused, because it is not a surface.
    EXPECT_EQ(m_pGrass->SetAssociatedObject(0, sphereIndex), E_INVALIDARG);
    EXPECT_EQ(m_pGrass->SetAssociatedObject(0, 9), E_INVALIDARG);
    EXPECT_EQ(m_pGrass->SetAssociatedObject(7, triangle), E_INVALIDARG);
    EXPECT_EQ(m_pGrass->SetAssociatedObject(1, -1), S_OK);          // negative: stored without a test

    // Trace: the list is triangle, -1 (was 50), -3. The count prunes the two entries that name no
    // child, leaving only the triangle.
    UINT count = 0;
    EXPECT_EQ(m_pGrass->GetAssociatedObjectCount(&count), S_OK);   // drops what names no child
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(m_pGrass->GetAssociatedObject(0, &entry), S_OK);
    EXPECT_EQ(entry, triangle);
    EXPECT_EQ(m_pGrass->RemoveAssociatedObject(0), S_OK);
    m_pGrass->GetAssociatedObjectCount(&count);
    EXPECT_EQ(count, 0u);
}

// Raising the full-alpha distance above the zero-alpha one pulls the zero distance up to it (0.5).
// Lowering the zero distance below the full one pulls the full distance down (0.05).
TEST_F(WideAreaTest, DistanceSettersKeepTheirOrderAndDivideUnlessSolid)
{
    EXPECT_EQ(m_pGrass->SetFullAlphaDistance(0.5), S_OK);
    double full = 0, zero = 0;
    m_pGrass->GetZeroAlphaDistance(&zero);
    EXPECT_EQ(zero, 0.5);
    EXPECT_EQ(m_pGrass->SetZeroAlphaDistance(0.05), S_OK);
    m_pGrass->GetFullAlphaDistance(&full);
    EXPECT_EQ(full, 0.05);

    m_pGrass->SetFullAlphaDistance(0.1);
    m_pGrass->SetZeroAlphaDistance(0.2);
    struct Case
    {
        int setting;
        BOOL solid;
        double full, zero;
    };
    // Each case matches a division of both distances by 2 to the power of the setting, skipped
    // when the distances are solid. Setting 2 gives 0.1 / 4 = 0.025 and setting 3 gives 0.1 / 8 =
    // 0.0125; setting 0 leaves them unchanged.
    const Case cases[] = {{2, 0, 0.025, 0.05}, {2, 1, 0.1, 0.2}, {0, 0, 0.1, 0.2}, {3, 0, 0.0125, 0.025}};
    for (const Case &c : cases) {
        ASSERT_EQ(m_pFactory->SetSetting(SETTING_DISTANCERENDERMODEL, c.setting), S_OK);
        m_pGrass->SetSolidDistances(c.solid);
        // SetSolidDistances marks the object changed each time, and the effective distances are
        // only worked out by the Update that follows.
        EXPECT_TRUE(Grass()->IsChanged());
        Update();
        EXPECT_DOUBLE_EQ(Grass()->Area().effectiveFullAlpha, c.full) << c.setting << " " << c.solid;
        EXPECT_DOUBLE_EQ(Grass()->Area().effectiveZeroAlpha, c.zero) << c.setting << " " << c.solid;
        EXPECT_TRUE(std::isfinite(Grass()->Area().effectiveZeroAlpha));
    }
}

// The density is bounded, through the interface and from a stream, so that no placement grid can
// exhaust the memory or stall a frame: a refused value changes nothing.
TEST_F(WideAreaTest, DensityAboveTheLargestIsRefused)
{
    // kMaxDensity itself is accepted. The Update clears NeedsPlacement, so the loop can show that
    // a refused value does not mark the object.
    EXPECT_EQ(m_pGrass->SetDensity(kMaxDensity), S_OK);
    Update();
    struct Case
    {
        DWORD density;
        HRESULT result;
    };
    // Just past the limit, the largest DWORD, and 1 << 28 are all refused.
    for (const Case &c : {Case{kMaxDensity + 1, E_INVALIDARG}, Case{0xFFFFFFFFu, E_INVALIDARG}, Case{1u << 28, E_INVALIDARG}}) {
        EXPECT_EQ(m_pGrass->SetDensity(c.density), c.result) << c.density;
        DWORD density = 0;
        m_pGrass->GetDensity(&density);
        EXPECT_EQ(density, kMaxDensity) << c.density;
        EXPECT_FALSE(Grass()->NeedsPlacement()) << c.density;
    }

    // From a stream: the section's value is refused with a warning, the density stays.
    m_pGrass->SetDensity(400);
    for (DWORD stored : {DWORD(kMaxDensity + 1), DWORD(0xFFFFFFFFu)}) {
        // Writes the current state and replaces only the density section's payload with a 64-bit
        // value.
        std::vector<Section> sections = ParseSections(Write(m_pGrass));
        bool found = false;
        for (Section &s : sections)
            if (s.id == SN_WIDEAREAOBJECT_DENSITY) {
                s.payload.clear();
                AppendInt64(s.payload, stored);
                found = true;
            }
        ASSERT_TRUE(found);
        ClearWarnings();
        // Reading into the same object shows that a refused section leaves the density it already
        // had (400).
        Read(m_pGrass, Serialize(sections));
        DWORD density = 0;
        m_pGrass->GetDensity(&density);
        EXPECT_EQ(density, 400u) << stored;
        const std::vector<std::string> warnings = Warnings();
        ASSERT_EQ(warnings.size(), 1u) << stored;
        EXPECT_NE(warnings[0].find("SN_WIDEAREAOBJECT_DENSITY"), std::string::npos) << warnings[0];
    }
}

TEST_F(WideAreaTest, GridSizeFollowsTheDensity)
{
    // The triangle covers the whole square [-1, 1]², and the radius 5 circle holds all of it, so
    // the density alone decides the grid.
    AddTriangle(VERTEX3D(-1, 0, -1), VERTEX3D(3, 0, -1), VERTEX3D(-1, 0, 3));
    m_pGrass->AddAssociatedObject(0);
    UseCircleRegion(m_pGrass, 5.0);
    struct Case
    {
        DWORD density;
        uint32_t side;
    };
    // The side is the square root of the density rounded down: sqrt 20000 ≈ 141.4 gives 141, sqrt
    // 99 ≈ 9.95 gives 9, sqrt 3 ≈ 1.7 gives 1, and 0 gives an empty grid.
    for (const Case &c : {Case{20000, 141}, Case{10000, 100}, Case{3, 1}, Case{0, 0}, Case{99, 9}}) {
        m_pGrass->SetDensity(c.density);
        Update();
        EXPECT_FALSE(Grass()->NeedsPlacement());
        EXPECT_EQ(Grass()->Cells().GetWidth(), c.side) << c.density;
        EXPECT_EQ(Grass()->Cells().GetHeight(), c.side) << c.density;
    }
    // One cell: its point lies in the closed square around (0, 0).
    m_pGrass->SetDensity(3);
    for (uint32_t seed : {1u, 9u, 31u}) {
        SeedRandom(seed);
        // Setting the density again, even to the same value, marks a new placement, so the Update
        // places afresh from the seed just set.
        m_pGrass->SetDensity(3);
        Update();
        auto placed = Placed();
        ASSERT_EQ(placed.size(), 1u);
        // With one cell, half is 1, so the jittered point stays within the whole square.
        EXPECT_LE(std::fabs(placed.begin()->second.x), 1.0);
        EXPECT_LE(std::fabs(placed.begin()->second.z), 1.0);
    }
}

TEST_F(WideAreaTest, WithoutUsableAssociatedObjectsNoHookIsCalled)
{
    m_pGrass->SetDensity(16);
    Update();
    // With no associated object no cell grid is built.
    EXPECT_EQ(Grass()->Cells().GetCellCount(), 0u);   // no associated object
    m_pGrass->AddAssociatedObject(4);                  // names no child
    Update();
    // Index 4 names no child: the placement is still marked done but fills no cell.
    EXPECT_FALSE(Grass()->NeedsPlacement());
    EXPECT_EQ(Grass()->Cells().GetCellCount(), 0u);
}

TEST_F(WideAreaTest, TriangleReceivesExactlyTheCellsInsideItsProjection)
{
    AddTriangle(VERTEX3D(0, 0, 0), VERTEX3D(1, 1, 0), VERTEX3D(0, 0, 1));
    m_pGrass->AddAssociatedObject(0);
    // The square's corners lie about 1.41 from the origin, inside radius 2, so the region keeps
    // every cell.
    UseCircleRegion(m_pGrass, 2.0);   // holds the whole square and draws nothing
    m_pGrass->SetDensity(400);
    for (uint32_t seed : {3u, 1234u}) {
        SeedRandom(seed);
        m_pGrass->SetDensity(400);
        Update();
        // A density of 400 gives a 20 × 20 grid. Each kept cell takes one extra draw, for the
        // sward type.
        auto expected = Replay(seed, 20, InsideTestTriangle, 1);
        auto placed = Placed();
        ASSERT_EQ(placed.size(), expected.size());
        // Guards against an empty placement passing the comparison trivially.
        ASSERT_GT(placed.size(), 20u);
        for (const auto &[cell, p] : expected) {
            ASSERT_EQ(placed.count(cell), 1u);
            const VERTEX3D &v = placed[cell];
            // Instance coordinates are compared as float.
            EXPECT_FLOAT_EQ(v.x, static_cast<float>(p.x));
            EXPECT_FLOAT_EQ(v.z, static_cast<float>(p.z));
            EXPECT_FLOAT_EQ(v.y, static_cast<float>(p.x));   // the plane y = x
        }
    }
}

// A radius 2 include circle covers the square, and a radius 0.5 exclude circle cuts a hole at the
// origin. Order 1 swaps the two inclusions and radii, so the exclude region is listed first. Both
// orders must leave the hole empty.
TEST_F(WideAreaTest, ExcludeRegionWinsWhateverTheOrder)
{
    AddTriangle(VERTEX3D(-2, 0, -2), VERTEX3D(4, 0, -2), VERTEX3D(-2, 0, 4));
    m_pGrass->AddAssociatedObject(0);
    UseCircleRegion(m_pGrass, 2.0);
    ASSERT_EQ(m_pGrass->AddRegion(REGION_CIRCLE), S_OK);
    IRegion *region = nullptr;
    m_pGrass->GetRegion(1, &region);
    static_cast<ICircleRegion *>(region)->SetRadius(0.5);
    region->Release();
    // The replay keeps exactly the points outside the hole, whichever of the two orders is used.
    auto outsideHole = [](const VERTEX2D &p) { return std::sqrt(p.x * p.x + p.z * p.z) >= 0.5; };
    for (int order = 0; order < 2; ++order) {
        if (order == 1) {
            // Exclude first, include second.
            m_pGrass->SetRegionInclusion(0, 0);
            m_pGrass->SetRegionInclusion(1, 1);
            m_pGrass->GetRegion(0, &region);
            static_cast<ICircleRegion *>(region)->SetRadius(0.5);
            region->Release();
            m_pGrass->GetRegion(1, &region);
            static_cast<ICircleRegion *>(region)->SetRadius(2.0);
            region->Release();
        } else {
            m_pGrass->SetRegionInclusion(1, 0);
        }
        SeedRandom(11);
        // Reseeding and setting the density again forces a fresh placement of a 16 × 16 grid from
        // seed 11.
        m_pGrass->SetDensity(256);
        Update();
        auto expected = Replay(11, 16, outsideHole, 1);
        auto placed = Placed();
        EXPECT_EQ(placed.size(), expected.size()) << order;
        EXPECT_LT(placed.size(), 256u);
        // 0.499 rather than 0.5 allows for the float coordinates of the placed points.
        for (const auto &[cell, v] : placed)
            EXPECT_GE(std::sqrt(v.x * v.x + v.z * v.z), 0.499) << order;
    }
}

double Slope(double x, double z)
{
    // The plane y = 0.5x - 0.25z + 1 that every surface below is built on.
    return 0.5 * x - 0.25 * z + 1.0;
}

TEST_F(WideAreaTest, EverySurfaceKindCarriesItsPlane)
{
    struct Surface
    {
        const char *name;
        std::function<int()> add;
    };
    auto plane = [](double x, double z) { return VERTEX3D(x, Slope(x, z), z); };
    // Each entry adds one surface child on the plane and returns its index. The quad and polygons
    // reach ±1.5, well past the radius 0.9 circle. Polygon5 adds a fifth vertex at (2.5, 0).
    const std::vector<Surface> surfaces = {
        {"Quad",
         [&] {
             const VERTEX3D corners[4] = {plane(-1.5, -1.5), plane(1.5, -1.5), plane(1.5, 1.5), plane(-1.5, 1.5)};
             return AddQuad(corners);
         }},
        {"Polygon4", [&] { return AddPolygon({plane(-1.5, -1.5), plane(1.5, -1.5), plane(1.5, 1.5), plane(-1.5, 1.5)}); }},
        {"Polygon5",
         [&] {
             return AddPolygon({plane(-1.5, -1.5), plane(1.5, -1.5), plane(2.5, 0), plane(1.5, 1.5), plane(-1.5, 1.5)});
         }},
        {"Grid", [&] { return AddGrid(5, 4, Slope); }},
    };
    UseCircleRegion(m_pGrass, 0.9);
    for (const Surface &s : surfaces) {
        int child = s.add();
        // Removing entry 0 until it fails empties the list, so only the new child is associated.
        while (m_pGrass->RemoveAssociatedObject(0) == S_OK) {
        }
        m_pGrass->AddAssociatedObject(child);
        SeedRandom(2);
        m_pGrass->SetDensity(144);
        Update();
        // Density 144 gives a 12 × 12 grid. Only cells inside the circle are kept.
        auto expected = Replay(2, 12, [](const VERTEX2D &p) { return std::sqrt(p.x * p.x + p.z * p.z) < 0.9; }, 1);
        auto placed = Placed();
        EXPECT_EQ(placed.size(), expected.size()) << s.name;
        for (const auto &[cell, v] : placed)
            EXPECT_NEAR(v.y, Slope(v.x, v.z), 1e-5) << s.name;
    }
}

// Both triangles cover the radius 0.5 circle, at heights 0 and 1. The two-point polygon at height
// 5 holds nothing; if it did, the cells would be at height 5, not 1.
TEST_F(WideAreaTest, HighestSurfaceWinsACellAndShortPolygonsHoldNothing)
{
    int low = AddTriangle(VERTEX3D(-3, 0, -3), VERTEX3D(3, 0, -3), VERTEX3D(0, 0, 3));
    int high = AddTriangle(VERTEX3D(-3, 1, -3), VERTEX3D(3, 1, -3), VERTEX3D(0, 1, 3));
    int two = AddPolygon({VERTEX3D(-3, 5, -3), VERTEX3D(3, 5, 3)});
    m_pGrass->AddAssociatedObject(two);
    m_pGrass->AddAssociatedObject(low);
    m_pGrass->AddAssociatedObject(high);
    UseCircleRegion(m_pGrass, 0.5);
    m_pGrass->SetDensity(64);
    Update();
    auto placed = Placed();
    ASSERT_FALSE(placed.empty());
    for (const auto &[cell, v] : placed)
        EXPECT_EQ(v.y, 1.0f);
}

TEST_F(WideAreaTest, SquareRegionKeepsEveryCell)
{
    // A flat 3 × 3 grid child under the default square region, with a density of 100 (a 10 × 10
    // grid).
    AddGrid(3, 3, [](double, double) { return 0.0; });
    m_pGrass->AddAssociatedObject(0);
    m_pGrass->SetDensity(100);
    Update();
    // The jittered points stay inside the square; a rare point on the grid's outer edge would
    // miss, so allow none missing but one.
    EXPECT_GE(Placed().size(), 99u);
}

// ---- Stream sections -----------------------------------------------------------------------------------

TEST_F(WideAreaTest, DefaultRegionSectionHasItsSizeAndComesBack)
{
    // The payload here is 8 (count) + 8 (type) + 8 (point count) + 4 × 16 (points) + 8 (inclusion)
    // = 96 bytes. That puts the first point's x at 24 and the inclusion at 88.
    Bytes data = Write(m_pGrass);
    std::vector<Section> sections = ParseSections(data);
    const Section *regions = FindSection(sections, SN_WIDEAREAOBJECT_REGIONS);
    ASSERT_NE(regions, nullptr);
    EXPECT_EQ(regions->payload.size(), 96u);
    EXPECT_EQ(Int64At(regions->payload, 0), 1);    // one region
    EXPECT_EQ(Int64At(regions->payload, 8), 0);    // a polygon
    EXPECT_EQ(Int64At(regions->payload, 16), 4);   // of four points
    EXPECT_EQ(DoubleAt(regions->payload, 24), -1.0);
    EXPECT_EQ(Int64At(regions->payload, 88), 1);   // included
    // Sections of the base follow the render-object ones, in id order.
    std::vector<int64_t> ids;
    for (const Section &s : sections)
        ids.push_back(s.id);
    // The ids in write order; any change to the order of sections breaks this list.
    const std::vector<int64_t> expected = {0x10000, 0x30000, 0x30001, 0x30002, 0x100000, 0x100001,
                                           0x100002, 0x100003, 0x100004, 0x100005, 0, 1};
    EXPECT_EQ(ids, expected);
}

TEST_F(WideAreaTest, EveryBaseValueSurvivesAWriteAndRead)
{
    int a = AddTriangle(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 0, 1));
    int b = AddTriangle(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 0, 1));
    m_pGrass->AddAssociatedObject(b);
    m_pGrass->AddAssociatedObject(a);
    // Index 77 names no child and is not written, so the copy reads back two entries.
    m_pGrass->AddAssociatedObject(77);   // pruned by the writer
    m_pGrass->AddRegion(REGION_CIRCLE);
    m_pGrass->SetRegionInclusion(1, 0);
    m_pGrass->SetDensity(1234);
    m_pGrass->SetFullAlphaDistance(0.3);
    m_pGrass->SetZeroAlphaDistance(0.7);
    // 5 is stored as given, not reduced to 0 or 1, and comes back as 5.
    m_pGrass->SetSolidDistances(5);
    Bytes data = Write(m_pGrass);

    IGrass *copy = AddEffect<IGrass>(TC_GRASS);
    Read(copy, data);
    EXPECT_TRUE(Warnings().empty());
    // Writing the copy must reproduce the original bytes exactly.
    EXPECT_EQ(Write(copy), data);
    UINT count = 0;
    copy->GetAssociatedObjectCount(&count);
    EXPECT_EQ(count, 2u);
    copy->GetRegionCount(&count);
    EXPECT_EQ(count, 2u);
    DWORD include = 9;
    copy->GetRegionInclusion(1, &include);
    EXPECT_EQ(include, 0u);
    BOOL solid = 0;
    copy->GetSolidDistances(&solid);
    EXPECT_EQ(solid, 5);
    // Reading marks the copy as needing a placement.
    EXPECT_TRUE(static_cast<CGrass *>(copy)->NeedsPlacement());
    copy->Release();
}

TEST_F(WideAreaTest, DamagedCountsAreWarningsAndAllocateNothing)
{
    m_pGrass->AddRegion(REGION_CIRCLE);
    const Bytes good = Write(m_pGrass);
    struct Damage
    {
        const char *name;
        int64_t section;
        size_t offset;
        int64_t value;
    };
    // The offsets follow the layout of the region section. 0 is the region count and 16 the first
    // region's point count. 8 + 8 + 8 + 64 + 8 = 96 skips the count and the whole first
    // (four-point) region, landing on the second region's type.
    const Damage damages[] = {
        {"HugeRegionCount", SN_WIDEAREAOBJECT_REGIONS, 0, 0x7FFFFFFF},
        {"NegativeRegionCount", SN_WIDEAREAOBJECT_REGIONS, 0, -5},
        {"HugePointCount", SN_WIDEAREAOBJECT_REGIONS, 16, 0x10000000},
        {"UnknownRegionType", SN_WIDEAREAOBJECT_REGIONS, 8 + 8 + 8 + 64 + 8, 7},
        {"HugeAssociatedCount", SN_WIDEAREAOBJECT_ASSOCIATED_OBJECTS, 0, 0x40000000},
    };
    for (const Damage &d : damages) {
        std::vector<Section> sections = ParseSections(good);
        for (Section &s : sections)
            if (s.id == d.section)
                memcpy(&s.payload[d.offset], &d.value, 8);
        IGrass *copy = AddEffect<IGrass>(TC_GRASS);
        ClearWarnings();
        Read(copy, Serialize(sections));
        EXPECT_FALSE(Warnings().empty()) << d.name;
        UINT count = 99;
        copy->GetRegionCount(&count);
        // A damaged count must not make the reader create more regions than the two written.
        EXPECT_LE(count, 2u) << d.name;
        copy->Release();
    }
}

TEST_F(WideAreaTest, AssociatedGrassComesBackThroughAModelFile)
{
    // The grid is child 0 and the triangle child 1; they are associated in the order 1, 0.
    AddGrid(2, 2, Slope);
    AddTriangle(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 0, 1));
    m_pGrass->AddAssociatedObject(1);
    m_pGrass->AddAssociatedObject(0);
    UseCircleRegion(m_pGrass, 0.75);
    Bytes written = Write(m_pGrass);
    std::string path = TempPath();
    ASSERT_EQ(SaveModelToFileA(m_pModel, path.c_str()), S_OK);
    IModel *loaded = Create<IModel>(IID_IModel);
    ASSERT_EQ(LoadModelFromFileA(loaded, path.c_str(), m_pWarnings), S_OK);
    EXPECT_TRUE(Warnings().empty());
    IRenderObject *object = nullptr;
    ASSERT_EQ(GetAdvancedObject(loaded, 0, &object), S_OK);
    TYPECODE code = 0;
    object->GetTypeCode(&code);
    EXPECT_EQ(code, TC_GRASS);
    // The grass loaded from the file writes the same bytes as the one saved.
    EXPECT_EQ(Write(object), written);
    // The loaded grass places over the loaded model's grid.
    static_cast<IGrass *>(object)->SetDensity(64);
    // After the density change the rebuild places over the loaded model's surfaces and must fill
    // at least one instance.
    static_cast<CGrass *>(static_cast<IGrass *>(object))->UpdateDrawData();
    EXPECT_FALSE(static_cast<CGrass *>(static_cast<IGrass *>(object))->Instances().GetCount() == 0);
    object->Release();
    loaded->Release();
    // Removes the temporary model file.
    DeleteFileA(path.c_str());
}

// ---- The walk of a frame's window ----------------------------------------------------------------------

TEST(CellWindowWalk, VisitsEveryCellOnceFromTheBorderInwards)
{
    const struct
    {
        // Inclusive bounds: {3, 7, 2, 6} is 5 × 5 = 25 cells. The windows include the narrowest (2
        // × 2, 3 × 2, 2 × 3), a square with an odd side, and tall and wide ones.
        int32_t firstColumn, lastColumn, firstRow, lastRow;
    } windows[] = {{0, 1, 0, 1}, {0, 2, 0, 1}, {0, 1, 0, 2}, {3, 7, 2, 6}, {0, 3, 0, 6}, {5, 11, 1, 3}, {0, 8, 0, 8}};
    for (const auto &w : windows) {
        CellWindow window;
        window.firstColumn = w.firstColumn;
        window.lastColumn = w.lastColumn;
        window.firstRow = w.firstRow;
        window.lastRow = w.lastRow;
        // The number of cells the walk must visit, from the inclusive bounds.
        window.cellCount = (w.lastColumn - w.firstColumn + 1) * (w.lastRow - w.firstRow + 1);
        std::map<std::pair<uint32_t, uint32_t>, int> visits;
        std::vector<std::pair<uint32_t, uint32_t>> order;
        WalkSpiral(window, [&](uint32_t column, uint32_t row) {
            ++visits[{column, row}];
            order.push_back({column, row});
        });
        const std::string name = std::to_string(w.firstColumn) + ".." + std::to_string(w.lastColumn) + " x " +
                                 std::to_string(w.firstRow) + ".." + std::to_string(w.lastRow);
        // As many distinct cells as the window holds; together with each count being 1, this means
        // every cell is visited exactly once.
        EXPECT_EQ(static_cast<int32_t>(visits.size()), window.cellCount) << name;
        ASSERT_FALSE(order.empty()) << name;
        // The walk starts at the window's first column and first row.
        EXPECT_EQ(order.front(), std::make_pair(uint32_t(w.firstColumn), uint32_t(w.firstRow))) << name;
        // The largest ring seen so far along the walk.
        int ring = 0;
        for (const auto &[cell, count] : visits) {
            EXPECT_EQ(count, 1) << name;
            EXPECT_GE(int32_t(cell.first), w.firstColumn) << name;
            EXPECT_LE(int32_t(cell.first), w.lastColumn) << name;
            EXPECT_GE(int32_t(cell.second), w.firstRow) << name;
            EXPECT_LE(int32_t(cell.second), w.lastRow) << name;
        }
        // The ring of a cell (its distance from the window's border) never falls along the walk:
        // far cells first.
        for (const auto &[column, row] : order) {
            const int c = int(column), r = int(row);
            // A cell's ring is its smallest distance to any of the four borders. In the 0..8
            // window a corner has ring 0 and (4, 4) has ring 4.
            const int cellRing = std::min(std::min(c - w.firstColumn, w.lastColumn - c),
                                          std::min(r - w.firstRow, w.lastRow - r));
            // Rings never decrease along the walk, so every border cell comes before any inner
            // one.
            EXPECT_GE(cellRing, ring) << name << " at " << c << ", " << r;
            ring = std::max(ring, cellRing);
        }
    }
}

} // namespace
