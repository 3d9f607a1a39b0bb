// Draw data where a pixel cannot show the rule: strip orders, normals, counts and the scene's
// projection and fog arithmetic.
#include "DrawTestSupport.h"

#include "DrawScheme.h"
#include "Face.h"
#include "Polygon.h"
#include "SolidGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

VERTEX3DCT Corner(double x, double y, double z, COLORREF colour = 0)
{
    return VERTEX3DCT(x, y, z, colour, x, y);
}

// The corner each draw vertex was made from, found by its position.
std::vector<int> Order(const std_vector<VERTEX3FNCT, 1> &out, const VERTEX3DCT *corners, uint32_t n)
{
    // Vertices are matched on x and y only. This is enough because every test corner has its own
    // x. A vertex that matches no corner is left out, so a wrong count shows up as a shorter
    // order. A repeated corner shows up twice, as in the closing 0 of state 2.
    std::vector<int> order;
    for (const VERTEX3FNCT &v : out)
        for (uint32_t c = 0; c < n; ++c)
            if (v.x == static_cast<float>(corners[c].x) && v.y == static_cast<float>(corners[c].y)) {
                order.push_back(static_cast<int>(c));
                break;
            }
    return order;
}

TEST(FaceStrip, OrderAndCountFollowTheRenderState)
{
    VERTEX3DCT corners[6];
    VECTOR3D normals[6];
    for (int i = 0; i < 6; ++i) {
        // Corner i lies at (i, i*i) with colour 0x11223344 + i, so both its position and its
        // colour are distinct from every other corner's.
        corners[i] = Corner(i, i * i, 0, 0x11223344u + i);
        normals[i] = VECTOR3D(0, 0, 1);
    }
    const struct
    {
        int32_t state;
        uint32_t n;
        std::vector<int> order;
    } cases[] = {
        {3, 3, {0, 2, 1}},       {4, 4, {0, 3, 1, 2}},       {3, 5, {0, 4, 1, 3, 2}}, {3, 6, {0, 5, 1, 4, 2, 3}},
        {2, 3, {0, 1, 2, 0}},    {1, 3, {0, 1, 2}},          {0, 4, {0, 1, 2, 3}},    {2, 0, {}},
    };
    for (const auto &c : cases) {
        std_vector<VERTEX3FNCT, 1> out;
        kavro::BuildFaceStrip(c.state, corners, normals, c.n, out);
        EXPECT_EQ(Order(out, corners, c.n), c.order) << "state " << c.state << ", " << c.n << " corners";
    }
    std_vector<VERTEX3FNCT, 1> out;
    kavro::BuildFaceStrip(3, corners, normals, 3, out);
    // Corner 2's colour is 0x11223346. Its low byte 0x46 lands in r and its top byte 0x11 in a.
    EXPECT_EQ(out[1].r, 0x46) << "the colour's bytes R, G, B, A";
    EXPECT_EQ(out[1].a, 0x11);
    EXPECT_EQ(out[1].s, 2.0f);
}

TEST(FaceNormals, TrianglesAndQuads)
{
    const VERTEX3DCT triangle[3] = {Corner(0, 0, 0), Corner(1, 0, 0), Corner(0, 1, 0)};
    VECTOR3D normals[4];
    // The triangle is anticlockwise in the xy plane, so its normal is +z. The sign -1 turns it to
    // -z at every corner.
    kavro::BuildFlatFaceNormals(triangle, 3, -1, normals);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(normals[i].z, -1.0) << "inverted normal at corner " << i;

    const VERTEX3DCT collinear[3] = {Corner(0, 0, 0), Corner(1, 1, 1), Corner(2, 2, 2)};
    // Collinear corners give a zero cross product, and normalising it would divide by zero.
    kavro::BuildFlatFaceNormals(collinear, 3, 1, normals);
    EXPECT_EQ(VectorLength(normals[0]), 0.0) << "no direction, left unnormalised";

    // V1 on V0: N0 is zero and the mean is N2.
    const VERTEX3DCT bent[4] = {Corner(0, 0, 0), Corner(0, 0, 0), Corner(1, 1, 0), Corner(0, 1, 0)};
    kavro::BuildFlatFaceNormals(bent, 4, 1, normals);
    EXPECT_EQ(VectorLength(normals[0]), 0.0);
    EXPECT_NEAR(normals[1].z, normals[2].z, 1e-12);
    EXPECT_NEAR(std::fabs(normals[2].z), 1.0, 1e-12);
}

TEST(PolygonNormals, AveragesTheStripTriangles)
{
    // A planar square: one normal everywhere.
    const VERTEX3DCT square[4] = {Corner(1, 0, 0), Corner(0, 1, 0), Corner(-1, 0, 0), Corner(0, -1, 0)};
    VECTOR3D normals[6];
    kavro::BuildPolygonNormals(square, 4, 1, normals);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(normals[i].z, 1.0, 1e-12) << i;

    // A bent pentagon: corner 2 takes triangle (V1, V2, V3) only; corner 0 triangle (V0, V1, V4).
    const VERTEX3DCT pentagon[5] = {Corner(0, 0, 0), Corner(1, 0, 0), Corner(1, 1, 1), Corner(0, 2, 0), Corner(-1, 1, 0)};
    kavro::BuildPolygonNormals(pentagon, 5, 1, normals);
    // The expected normal of a triangle is the normalised (b - a) x (c - a).
    auto unit = [](VECTOR3D a, VECTOR3D b, VECTOR3D c) {
        return kavro::Normalized(kavro::Cross(VECTOR3D(b.x - a.x, b.y - a.y, b.z - a.z),
                                              VECTOR3D(c.x - a.x, c.y - a.y, c.z - a.z)));
    };
    auto at = [&](int i) { return VECTOR3D(pentagon[i].x, pentagon[i].y, pentagon[i].z); };
    const VECTOR3D t1 = unit(at(1), at(2), at(3));
    const VECTOR3D t0 = unit(at(0), at(1), at(4));
    EXPECT_NEAR(normals[2].x, t1.x, 1e-12);
    EXPECT_NEAR(normals[2].z, t1.z, 1e-12);
    EXPECT_NEAR(normals[0].y, t0.y, 1e-12);

    // Fewer than three corners build nothing to index.
    kavro::BuildPolygonNormals(square, 2, 1, normals);
    EXPECT_EQ(VectorLength(normals[1]), 0.0);
}

TEST(Matrices, TransformPoint4IsColumnMajor)
{
    // The matrix is column-major, so m[12] translates x. The result is out = (2*1 + 1, 2*2, 2*3,
    // 2*1) = (3, 4, 6, 2).
    double m[16] = {};
    m[0] = m[5] = m[10] = m[15] = 2;
    m[12] = 1;      // translation x
    const double v[4] = {1, 2, 3, 1};
    double out[4];
    kavro::TransformPoint4(m, v, out);
    EXPECT_EQ(out[0], 3.0);
    EXPECT_EQ(out[1], 4.0);
    EXPECT_EQ(out[2], 6.0);
    EXPECT_EQ(out[3], 2.0);
}

TEST(SceneDraw, NearPlaneFitsTheViewport)
{
    CameraShot shot = {};
    shot.Fov = 90;
    shot.Aspect = 2;
    shot.Near = 1;
    const struct
    {
        int32_t fit, side, w, h;
        double x, y;
    } cases[] = {
        {0, 0, 100, 50, 2.0, 1.0},      // the camera's aspect
        {1, 1, 100, 50, 2.0, 1.0},      // field of view across the shorter side (height)
        {1, 1, 50, 100, 1.0, 2.0},
        {1, 0, 100, 50, 1.0, 0.5},      // across the longer side (width)
        {1, 0, 50, 100, 0.5, 1.0},
        {1, 0, 0, 100, 2.0, 1.0},       // no area: the camera's aspect
        {1, 1, 100, 0, 2.0, 1.0},
    };
    for (const auto &c : cases) {
        // With a field of view of 90 and near 1, the half extent along the fitted side is tan 45 =
        // 1. For example, 100x50 fitted across the longer width gives x = 1 and y = 1 / 2 = 0.5.
        CameraPerspective perspective = {90, 2, 1, 10, c.fit, c.side};
        double x = 0, y = 0;
        kavro::NearPlaneExtent(shot, perspective, c.w, c.h, x, y);
        EXPECT_NEAR(x, c.x, 1e-12) << c.fit << c.side << " " << c.w << "x" << c.h;
        EXPECT_NEAR(y, c.y, 1e-12);
    }
}

TEST(SceneDraw, LayeredFogPlaneCountsAndDistances)
{
    // The counts match density times 256, truncated. 0.8 gives 204.8, so 204; 0.003 gives 0.768,
    // so 0.
    EXPECT_EQ(kavro::FogLayerCount(0.8), 204);
    EXPECT_EQ(kavro::FogLayerCount(0.003), 0);
    EXPECT_EQ(kavro::FogLayerCount(-5), 0);
    EXPECT_EQ(kavro::FogLayerCount(1e300), 4096) << "clamped";

    FogSettings fog = {};
    fog.Function = FOG_LINEAR;
    fog.Start = 1;
    fog.End = 3;
    // A density of 4 / 256 makes four planes. Linear fog from 1 to 3 steps 0.5 per plane, so the
    // planes lie at 1.5, 2, 2.5 and 3.
    fog.Density = 4.0 / 256;
    std_vector<double, 1> depths;
    kavro::ComputeFogLayerDistances(fog, depths);
    ASSERT_EQ(depths.GetCount(), 4u);
    EXPECT_DOUBLE_EQ(depths[0], 1.5);
    EXPECT_DOUBLE_EQ(depths[3], 3.0);
    fog.Function = 7;   // squared exponential; the last plane still at the end
    kavro::ComputeFogLayerDistances(fog, depths);
    EXPECT_DOUBLE_EQ(depths[3], 3.0);
    // Under the squared exponential the gaps shrink toward the end, so the planes crowd together
    // near fog.End.
    EXPECT_GT(depths[1] - depths[0], depths[3] - depths[2]);
}

} // namespace
