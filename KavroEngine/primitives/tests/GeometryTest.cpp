// The shared geometry: face orders, the corner count of round primitives, diffusion offsets.
#include "PrimitiveTest.h"

#include "Geometry.h"

using namespace kavro;

namespace {

// Collects the corners of ZigZagTriangleCount(n) triangles. Triangle k reads ZigZagIndex at k, k +
// 1 and k + 2, so neighbouring triangles share two corners. The expectations below fix the count
// at n - 2 for n of 3 or more, and at none below that.
std::vector<uint32_t> ZigZagTriangles(uint32_t n)
{
    std::vector<uint32_t> corners;
    for (uint32_t k = 0; k < ZigZagTriangleCount(n); ++k)
        for (uint32_t c = 0; c < 3; ++c)
            corners.push_back(ZigZagIndex(n, k + c));
    return corners;
}

// Lists StripPairIndex for k from 0 to n - 1. The expected orders alternate between the two ends,
// e.g. 0, 5, 1, 4, 2, 3 for n = 6.
std::vector<uint32_t> Strip(uint32_t n)
{
    std::vector<uint32_t> order;
    for (uint32_t k = 0; k < n; ++k)
        order.push_back(StripPairIndex(n, k));
    return order;
}

TEST(GeometryTest, FaceOrders)
{
    // The fixed four-corner split is the same order as the zig-zag of n = 4 checked further down.
    EXPECT_EQ(std::vector<uint32_t>(kQuadSplit, kQuadSplit + 6), (std::vector<uint32_t>{3, 0, 2, 0, 2, 1}));

    EXPECT_TRUE(ZigZagTriangles(0).empty());
    EXPECT_TRUE(ZigZagTriangles(2).empty());
    EXPECT_EQ(ZigZagTriangles(3), (std::vector<uint32_t>{2, 0, 1}));
    EXPECT_EQ(ZigZagTriangles(4), (std::vector<uint32_t>{3, 0, 2, 0, 2, 1}));
    EXPECT_EQ(ZigZagTriangles(5), (std::vector<uint32_t>{4, 0, 3, 0, 3, 1, 3, 1, 2}));
    EXPECT_EQ(ZigZagTriangles(6), (std::vector<uint32_t>{5, 0, 4, 0, 4, 1, 4, 1, 3, 1, 3, 2}));

    EXPECT_EQ(Strip(3), (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_EQ(Strip(4), (std::vector<uint32_t>{0, 3, 1, 2}));
    EXPECT_EQ(Strip(5), (std::vector<uint32_t>{0, 4, 1, 3, 2}));
    EXPECT_EQ(Strip(6), (std::vector<uint32_t>{0, 5, 1, 4, 2, 3}));
}

TEST(GeometryTest, CornerCountInUse)
{
    struct Case
    {
        BOOL cornered;
        DWORD count;
        uint32_t divisor;
        bool reduce;
        uint32_t expected;
    };
    // Round primitives (cornered FALSE) ignore the stored count: they take 32 divided by the
    // divisor, whatever the reduce flag, with 3 as the floor, so 32 / 64 rounds to 0 and gives 3,
    // and divisor 0 also gives 3. Cornered ones clamp the count to 3..128 and divide only when
    // reduce is set, e.g. 200 -> 128 / 4 = 32 and 0xFFFFFFFF -> 128 / 2 = 64.
    const Case cases[] = {
        {FALSE, 8, 1, false, 32},   {FALSE, 1000, 1, false, 32}, {FALSE, 8, 2, false, 16},
        {FALSE, 8, 4, true, 8},     {FALSE, 8, 64, false, 3},    {FALSE, 8, 0, false, 3},
        {TRUE, 0, 1, false, 3},     {TRUE, 1, 1, false, 3},      {TRUE, 2, 1, false, 3},
        {TRUE, 3, 1, false, 3},     {TRUE, 4, 1, false, 4},      {TRUE, 128, 1, false, 128},
        {TRUE, 200, 1, false, 128}, {TRUE, 8, 4, false, 8},      {TRUE, 8, 4, true, 3},
        {TRUE, 200, 4, true, 32},   {TRUE, 8, 0, true, 3},       {TRUE, 0xFFFFFFFF, 2, true, 64},
    };
    for (const Case &c : cases) {
        PolygonCountSettings settings;
        settings.divisor = c.divisor;
        settings.reduceFixedCounts = c.reduce;
        EXPECT_EQ(CornerCountInUse(c.cornered, c.count, settings), c.expected)
            << "cornered " << c.cornered << " count " << c.count << " divisor " << c.divisor << " reduce " << c.reduce;
    }
}

TEST(GeometryTest, PolygonCountFollowsTheFactorySettings)
{
    IKavroEngineFactory *factory = nullptr;
    ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &factory), S_OK);
    CKavroEngineFactory *own = FactoryOf(factory);

    PolygonCountSettings settings = PolygonCountOf(own);
    EXPECT_EQ(settings.divisor, 1u);
    EXPECT_FALSE(settings.reduceFixedCounts);

    // A polygon-count setting of s gives the divisor 1 << s, so 2 gives 4, and the reduce setting
    // turns on division of cornered counts.
    factory->SetSetting(SETTING_POLYGONCOUNT, 2);
    factory->SetSetting(SETTING_REDUCECORNERS, 1);
    settings = PolygonCountOf(own);
    EXPECT_EQ(settings.divisor, 4u);
    EXPECT_TRUE(settings.reduceFixedCounts);

    factory->SetSetting(SETTING_POLYGONCOUNT, 30);
    settings = PolygonCountOf(own);
    EXPECT_EQ(settings.divisor, 1u << 30);
    EXPECT_TRUE(settings.reduceFixedCounts);
    // 128 divided by 1 << 30 is 0, which the floor of 3 catches.
    EXPECT_EQ(CornerCountInUse(TRUE, 128, settings), 3u);

    // Without a factory the default divisor of 1 holds.
    PolygonCountSettings none = PolygonCountOf(nullptr);
    EXPECT_EQ(none.divisor, 1u);
    factory->Release();
}

TEST(GeometryTest, DiffusionOffsetsRepeatAfterReset)
{
    // ResetDiffusionOffsets restarts the sequence. Each offset is scaled by the argument, so the
    // 0.005 values are 0.005 times the 1.0 values, e.g. 0.99875 * 0.005 = 0.00499375.
    ResetDiffusionOffsets();
    VECTOR3D first = NextDiffusionOffset(0.005);
    VECTOR3D second = NextDiffusionOffset(0.005);
    EXPECT_NEAR(first.x, 0.00499375, 1e-8);
    EXPECT_NEAR(first.y, 0.00419977, 1e-8);
    EXPECT_NEAR(first.z, 0.00335441, 1e-8);
    EXPECT_NEAR(second.x, 0.00049917, 1e-8);
    EXPECT_NEAR(second.y, 0.00455808, 1e-8);
    EXPECT_NEAR(second.z, 0.00497502, 1e-8);

    ResetDiffusionOffsets();
    VECTOR3D again = NextDiffusionOffset(1.0);
    EXPECT_NEAR(again.x, 0.998750, 1e-6);
    EXPECT_NEAR(again.y, 0.839954, 1e-6);
    EXPECT_NEAR(again.z, 0.670882, 1e-6);
    again = NextDiffusionOffset(1.0);
    EXPECT_NEAR(again.x, 0.099833, 1e-6);
    EXPECT_NEAR(again.y, 0.911616, 1e-6);
    EXPECT_NEAR(again.z, 0.995004, 1e-6);

    // Without a reset the sequence goes on.
    VECTOR3D third = NextDiffusionOffset(0.005);
    EXPECT_NE(third.x, first.x);
    // A zero scale gives a zero offset whatever the position in the sequence.
    VECTOR3D zero = NextDiffusionOffset(0.0);
    EXPECT_EQ(zero.x, 0.0);
}

} // namespace
