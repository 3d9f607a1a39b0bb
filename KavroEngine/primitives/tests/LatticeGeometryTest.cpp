// The lattice geometry: normals, rotations, the Bezier point and the tessellation counts.
#include "PrimitiveTest.h"

#include "SolidGeometry.h"

#include <cmath>

using namespace kavro;

TEST(LatticeGeometryTest, FlatLatticeNormalsPointAlongZ)
{
    VERTEX3DT points[9];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            points[j * 3 + i] = VERTEX3DT(i, j, 0, 0, 0);
    VECTOR3D normals[9];
    // A flat 3 by 3 grid in z = 0, read with a stride of one point. A sign of 1 gives normals
    // along +z.
    BuildLatticeNormals(points, sizeof(VERTEX3DT), 3, 3, false, false, 1, normals);
    for (const VECTOR3D &n : normals) {
        EXPECT_NEAR(n.x, 0, 1e-12);
        EXPECT_NEAR(n.z, 1, 1e-12);
    }
    // A sign of -1 flips them, here checked at the centre point.
    BuildLatticeNormals(points, sizeof(VERTEX3DT), 3, 3, true, false, -1, normals);
    EXPECT_NEAR(normals[4].z, -1, 1e-12);
    // One point wide without wrap-around: no complete quadrant.
    BuildLatticeNormals(points, 3 * sizeof(VERTEX3DT), 1, 3, false, false, 1, normals);
    EXPECT_EQ(normals[1].z, 0.0);
}

TEST(LatticeGeometryTest, RotationsAndCurves)
{
    // A positive angle turns v towards v x axis: about +z, +x goes towards -y.
    VECTOR3D r = RotateAroundAxis(VECTOR3D(1, 0, 0), VECTOR3D(0, 0, 1), 3.14159265358979323846 / 2);
    EXPECT_NEAR(r.x, 0, 1e-9);
    EXPECT_NEAR(r.y, -1, 1e-9);
    r = RotateAroundAxis(VECTOR3D(0, 2, 0), VECTOR3D(0, 1, 0), 1.0);
    // A vector along the axis is left unchanged by the turn.
    EXPECT_EQ(r.y, 2.0);
    double x = 1, y = 0;
    // RotatePoint2D turns (1, 0) about the origin by +90 degrees to (0, 1).
    RotatePoint2D(x, y, 0, 0, 3.14159265358979323846 / 2);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, 1, 1e-12);
    // At t = 0.5 the point is (P0 + 3 P1 + 3 P2 + P3) / 8, so x = (3 + 1) / 8 = 0.5 and y = (3 +
    // 3) / 8 = 0.75.
    VERTEX3D mid = CubicBezierPoint(VERTEX3D(0, 0, 0), VERTEX3D(0, 1, 0), VERTEX3D(1, 1, 0), VERTEX3D(1, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(mid.x, 0.5);
    EXPECT_DOUBLE_EQ(mid.y, 0.75);
    struct Case
    {
        BOOL cornered;
        DWORD count;
        uint32_t divisor;
        bool reduce;
        uint32_t want;
    } cases[] = {{FALSE, 5, 1, false, 32}, {FALSE, 5, 4, false, 8}, {TRUE, 0, 1, false, 0},
                 {TRUE, 500, 1, false, 128}, {TRUE, 500, 2, true, 64}, {TRUE, 2, 4, false, 2}};
    for (const Case &c : cases)
        EXPECT_EQ(TessellationCount(c.cornered, c.count, c.divisor, c.reduce), c.want);
}
