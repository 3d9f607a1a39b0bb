// The geometry the solid and curved classes add to the frame's kit: segment counts with a cap of
// their own (and the divisor that never divides when it is 0), the helix count of a smooth
// spiral, the 2-D turn, the lattice normals and the bounding box.
#include "PrimitiveTest.h"

#include "SolidGeometry.h"

#include <cmath>
#include <limits>

using namespace kavro;

TEST(SolidGeometryTest, SegmentCountInUse)
{
    struct Case
    {
        BOOL cornered;
        DWORD count;
        uint32_t smooth, cap, divisor;
        bool reduce;
        uint32_t expected;
    };
    const Case cases[] = {
        {TRUE, 2, 32, 128, 1, false, 3},        {TRUE, 500, 32, 128, 1, false, 128},
        {TRUE, 10000, 32, 8192, 1, false, 8192}, {TRUE, 8, 32, 128, 4, false, 8},
        {TRUE, 8, 32, 128, 4, true, 3},          {TRUE, 100, 32, 8192, 4, true, 25},
        {FALSE, 8, 320, 8192, 1, false, 320},    {FALSE, 8, 320, 8192, 4, false, 80},
        {FALSE, 8, 32, 128, 16, false, 3},       {FALSE, 8, 0xFFFFFFE0u, 8192, 1, false, 8192},
        {FALSE, 8, 1, 8192, 1, false, 3},
        // A divisor of 0 (its power of two overflowed) never divides: the count drops to 3.
        {FALSE, 8, 32, 128, 0, false, 3},        {TRUE, 100, 32, 128, 0, true, 3},
        {TRUE, 100, 32, 128, 0, false, 100},
    };
    for (const Case &c : cases) {
        PolygonCountSettings settings;
        settings.divisor = c.divisor;
        settings.reduceFixedCounts = c.reduce;
        EXPECT_EQ(SegmentCountInUse(c.cornered, c.count, c.smooth, c.cap, settings), c.expected)
            << c.cornered << " " << c.count << " " << c.smooth << " " << c.divisor << " " << c.reduce;
        if (c.smooth == 32 && c.cap == 128) {
            EXPECT_EQ(SegmentCountInUse(c.cornered, c.count, 32, 128, settings),
                      CornerCountInUse(c.cornered, c.count, settings));
        }
    }
    // Counts without the minimum of three (a pipeline's path points between two vertices) drop to
    // 0 under a divisor of 0, without dividing.
    EXPECT_EQ(TessellationCount(FALSE, 8, 0, false), 0u);
    EXPECT_EQ(TessellationCount(TRUE, 100, 0, true), 0u);
    EXPECT_EQ(TessellationCount(TRUE, 100, 0, false), 100u);
    EXPECT_EQ(TessellationCount(TRUE, 0, 1, true), 0u);
}

TEST(SolidGeometryTest, SmoothHelixCount)
{
    EXPECT_EQ(SmoothHelixCount(10.0), 320u);
    EXPECT_EQ(SmoothHelixCount(0.05), 1u);          // 1.6 truncated
    EXPECT_EQ(SmoothHelixCount(2.99), 95u);
    EXPECT_EQ(SmoothHelixCount(-1.0), 0xFFFFFFE0u);  // -32 taken unsigned
    EXPECT_EQ(SmoothHelixCount(-0.01), 0u);         // -0.32 truncates to 0
    EXPECT_EQ(SmoothHelixCount(1e30), 0xFFFFFFFFu);
    // Beyond the 64-bit range, or no number at all: never converted, the count meets the cap.
    for (double coils : {-1e30, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), 2.9e17})
        EXPECT_EQ(SmoothHelixCount(coils), 0xFFFFFFFFu) << coils;
    EXPECT_EQ(SmoothHelixCount(2.8e17), static_cast<uint32_t>(static_cast<int64_t>(2.8e17 * 32))) << "in range";
}

TEST(SolidGeometryTest, RotatePoint2D)
{
    double x = 1, y = 0;
    RotatePoint2D(x, y, 0, 0, kPi / 2);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, 1, 1e-12);
    x = 0, y = -2;   // below the centre: its polar angle is negative
    RotatePoint2D(x, y, 0, 0, kPi / 2);
    EXPECT_NEAR(x, 2, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);
    x = 3, y = 4;    // on the centre it stays
    RotatePoint2D(x, y, 3, 4, 1.0);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
}

TEST(SolidGeometryTest, LatticeNormalsOfAFlatLattice)
{
    // i along +x, j along +y: the normals point along +z, or -z with the sign -1.
    VERTEX3DT points[9];
    for (uint32_t j = 0; j < 3; ++j)
        for (uint32_t i = 0; i < 3; ++i)
            points[j * 3 + i] = VERTEX3DT(i, j * 2.0, 0, 0, 0);
    VECTOR3D normals[9];
    for (int sign : {1, -1}) {
        BuildLatticeNormals(points, 3, 3, false, false, sign, normals);
        for (const VECTOR3D &n : normals) {
            EXPECT_NEAR(n.x, 0, 1e-12);
            EXPECT_NEAR(n.y, 0, 1e-12);
            EXPECT_NEAR(n.z, sign, 1e-12);
        }
    }
    // A lattice one point wide without wrap-around has no complete quadrant.
    BuildLatticeNormals(points, 1, 3, false, false, 1, normals);
    EXPECT_EQ(normals[0].z, 0.0);
}

TEST(SolidGeometryTest, LatticeNormalsAcrossTheSeam)
{
    // A ring of 8 points around the y axis in two rows: wrapping along the ring, the normals of
    // the first and last columns point outward like the others.
    const uint32_t w = 8;
    VERTEX3DT points[2 * w];
    for (uint32_t j = 0; j < 2; ++j)
        for (uint32_t i = 0; i < w; ++i) {
            const double a = -2 * kPi * i / w;
            points[j * w + i] = VERTEX3DT(cos(a), j, sin(a), 0, 0);
        }
    VECTOR3D normals[2 * w];
    BuildLatticeNormals(points, w, 2, true, false, 1, normals);
    for (uint32_t k = 0; k < 2 * w; ++k) {
        const VERTEX3DT &p = points[k];
        EXPECT_NEAR(normals[k].x * p.x + normals[k].z * p.z, 1.0, 1e-9) << k;
        EXPECT_NEAR(normals[k].y, 0.0, 1e-9) << k;
    }
}

TEST(SolidGeometryTest, BoundingBoxKeepsTheOrigin)
{
    Bounds box = Bounds::AroundOrigin();
    box.Add(2, 3, 4);
    box.Add(5, 1, 6);
    VERTEX3D corners[8];
    box.Corners(corners);
    ExpectPoint(VERTEX3DCT(corners[0].x, corners[0].y, corners[0].z, 0, 0, 0), 0, 0, 0);
    ExpectPoint(VERTEX3DCT(corners[7].x, corners[7].y, corners[7].z, 0, 0, 0), 5, 3, 6);
    ExpectPoint(VERTEX3DCT(corners[5].x, corners[5].y, corners[5].z, 0, 0, 0), 5, 0, 6);
}
