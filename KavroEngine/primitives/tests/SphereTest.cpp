// CSphere: property indices and defaults, accessors, the grid and its triangle list, elliptic
// radii, the corner angle, diffusion of the inner rows, grid sizes under the factory's settings
// and the strips of its draw data.
#include "PrimitiveTest.h"
#include "SolidTestHelpers.h"

#include "Sphere.h"

#include <cmath>

namespace {

// Used to work out where the columns of a three-section grid lie around the y axis.
constexpr double kPi = 3.141592653589793;

class SphereTest : public PrimitiveTest
{
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        m_pSphere = Create<ISphere>(IID_ISphere);
    }
    void TearDown() override
    {
        m_pSphere->Release();
        PrimitiveTest::TearDown();
    }

    // The VERTEX3DT sink keeps texture coordinates, which the tests read back as u and v.
    std::vector<VERTEX3DCT> Export(UINT mode)
    {
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DT);
        EXPECT_EQ(m_pSphere->AddToVertexBuffer(mode, sink, TRUE), S_OK);
        std::vector<VERTEX3DCT> vertices = SinkVertices(sink);
        sink->Release();
        return vertices;
    }
    // Tests use state 0 as cornered, 1 as diffusion and 2 as elliptic.
    IBOOLProperty *State(DWORD which)
    {
        IBOOLProperty *p = nullptr;
        EXPECT_EQ(m_pSphere->GetState(which, &p), S_OK);
        return p;
    }
    IDWORDProperty *CornerCount()
    {
        IDWORDProperty *p = nullptr;
        m_pSphere->GetCornerCount(&p);
        return p;
    }
    // A cornered sphere of n x n.
    void Corners(DWORD n)
    {
        State(0)->SetValue(TRUE);
        CornerCount()->SetValue(n);
    }
    // The cast reaches the class's draw data, which AddToVertexBuffer rebuilds.
    const CSphere::DrawData &Draw() { return static_cast<CSphere *>(m_pSphere)->GetDrawData(); }

    ISphere *m_pSphere = nullptr;
};

TEST_F(SphereTest, PropertiesAndDefaults)
{
    // The checks below pin indices: colour 8, corner count 9, an int at 12 (default -1), the three
    // radii 14 to 16 and the vector 22.
    ASSERT_EQ(PropertyCount(m_pSphere), 24u);
    IVECTOR3DProperty *vector = nullptr;
    m_pSphere->GetVector(&vector);
    EXPECT_EQ(PropertyAt(m_pSphere, 22), vector);
    EXPECT_EQ(PropertyAt(m_pSphere, 9), CornerCount());
    ICOLORREFProperty *colour = nullptr;
    m_pSphere->GetColor(&colour);
    EXPECT_EQ(PropertyAt(m_pSphere, 8), colour);
    int fragment = 0;
    static_cast<IINTProperty *>(PropertyAt(m_pSphere, 12))->GetValue(&fragment);
    EXPECT_EQ(fragment, -1);
    const double radii[3] = {0.8, 0.5, 0.3};
    for (DWORD r = 0; r < 3; ++r) {
        IDOUBLEProperty *radius = nullptr;
        m_pSphere->GetRadius(r, &radius);
        EXPECT_EQ(PropertyAt(m_pSphere, 14 + r), radius);
        double v = 0;
        radius->GetValue(&v);
        EXPECT_EQ(v, radii[r]);
    }
    COLORREF c = 0;
    colour->GetValue(&c);
    EXPECT_EQ(c, 0xFFFF7F3Fu);
    VECTOR3D v;
    vector->GetValue(&v);
    EXPECT_EQ(v.x, 1.0);
    DWORD state = 0, corners = 0;
    IDWORDProperty *renderState = nullptr;
    m_pSphere->GetRenderState(&renderState);
    renderState->GetValue(&state);
    CornerCount()->GetValue(&corners);
    EXPECT_EQ(state, 2u);
    EXPECT_EQ(corners, 8u);

    // The out pointers are preset to 1 so that an index out of range must also null them: angles
    // take indices 0 and 1 only, and radii 0 to 2.
    IDOUBLEProperty *angle = reinterpret_cast<IDOUBLEProperty *>(1);
    EXPECT_EQ(m_pSphere->GetAngle(2, &angle), E_INVALIDARG);
    EXPECT_EQ(angle, nullptr);
    IDOUBLEProperty *radius = reinterpret_cast<IDOUBLEProperty *>(1);
    EXPECT_EQ(m_pSphere->GetRadius(3, &radius), E_INVALIDARG);
    EXPECT_EQ(radius, nullptr);
    IBOOLProperty *b = nullptr;
    EXPECT_EQ(m_pSphere->GetState(2, &b), S_OK);
    EXPECT_EQ(m_pSphere->GetColor(NULL), E_POINTER);
}

TEST_F(SphereTest, SmoothBall)
{
    // Point 0 lies apart from the grid, at the origin; the grid points follow row by row, from the
    // +y pole to the -y pole, all at radius 0.8, so x² + y² + z² = 0.64.
    std::vector<VERTEX3DCT> points = Export(0);
    ASSERT_EQ(points.size(), 1025u);
    ExpectPoint(points[0], 0, 0, 0, 0);
    EXPECT_EQ(points[0].u, 0.0);
    ExpectPoint(points[1], 0, 0.8, 0, 1e-15);           // the +y pole
    ExpectPoint(points[1024], 0, -0.8, 0, 1e-12);       // the -y pole
    for (size_t k = 1; k < points.size(); ++k)
        EXPECT_NEAR(points[k].x * points[k].x + points[k].y * points[k].y + points[k].z * points[k].z, 0.64, 1e-12);
    // u steps by 1/32 along a row of 32 columns, and v by 1/31 from row to row, so the 32 rows
    // span 0 to 1; point 33 = 1 + 32 is row 1, column 0.
    EXPECT_EQ(points[2].u, 1.0 / 32);
    EXPECT_EQ(points[33].v, 1.0 / 31);
    // 31 row pairs x 32 columns = 992 quads, each two triangles of three vertices: 992 x 6 = 5952.
    EXPECT_EQ(Export(1).size(), 5952u);

    // Setting 1 halves the 32 x 32 grid to 16 x 16, exporting 1 + 256 = 257 points.
    m_pFactory->SetSetting(SETTING_POLYGONCOUNT, 1);   // divisor 2: 16 x 16
    EXPECT_EQ(Export(0).size(), 257u);
}

TEST_F(SphereTest, ThreeByThree)
{
    Corners(3);
    std::vector<VERTEX3DCT> g = Export(0);
    ASSERT_EQ(g.size(), 10u);
    // G(i, j) is row i, column j after the leading point: 3 x 3 gives 1 + 9 = 10 points.
    auto G = [&](int i, int j) { return g[1 + 3 * i + j]; };
    ExpectPoint(G(1, 0), 0.8, 0, 0, 1e-15);
    EXPECT_EQ(G(1, 0).u, 0.0);
    EXPECT_EQ(G(1, 0).v, 0.5);
    // Columns step by 2π/3 around the y axis, so column 1 lies at 120° from +x.
    ExpectPoint(G(1, 1), cos(2 * kPi / 3) * 0.8, 0, sin(2 * kPi / 3) * 0.8, 1e-15);

    std::vector<VERTEX3DCT> list = Export(1);
    ASSERT_EQ(list.size(), 36u);   // 12 triangles
    // The first six list vertices join rows 1 and 0 at columns 0 and 1; vertices 12 to 17 join
    // column 2 back to column 0 across the seam: 2 row pairs x 3 columns x 2 = 12 triangles.
    const int first[6][2] = {{1, 0}, {0, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    const int seam[6][2] = {{1, 2}, {0, 2}, {1, 0}, {0, 2}, {1, 0}, {0, 0}};
    for (int k = 0; k < 6; ++k) {
        const VERTEX3DCT a = G(first[k][0], first[k][1]), b = G(seam[k][0], seam[k][1]);
        ExpectPoint(list[k], a.x, a.y, a.z, 0);
        ExpectPoint(list[12 + k], b.x, b.y, b.z, 0);
    }

    // Elliptic: the 2nd radius along y, the 3rd along z.
    State(2)->SetValue(TRUE);
    // In the elliptic grid, x keeps the first radius 0.8, the pole's y takes 0.5 and column 1's z
    // takes 0.3.
    g = Export(0);
    ExpectPoint(G(1, 0), 0.8, 0, 0, 1e-15);
    EXPECT_NEAR(G(0, 0).y, 0.5, 1e-15);
    ExpectPoint(G(1, 1), cos(2 * kPi / 3) * 0.8, 0, sin(2 * kPi / 3) * 0.3, 1e-15);

    // The corner angle is added.
    IDOUBLEProperty *angle = nullptr;
    m_pSphere->GetAngle(1, &angle);
    // A quarter turn moves column 0 from +x to +z, where the radius 0.3 applies; u stays 0, so
    // texture coordinates do not follow the turn.
    angle->SetValue(90);
    g = Export(0);
    ExpectPoint(G(1, 0), 0, 0, 0.3, 1e-15);
    EXPECT_EQ(G(1, 0).u, 0.0);
}

TEST_F(SphereTest, DiffusionLeavesThePoles)
{
    Corners(3);
    std::vector<VERTEX3DCT> plain = Export(0);
    State(1)->SetValue(TRUE);
    std::vector<VERTEX3DCT> moved = Export(0);
    // Per axis, the offset of the middle row's entry at step 1 to 3 is 0.005 x sin(step x
    // steps[axis]); the pole rows 0 and 2 must match exactly.
    const double steps[3] = {1.5207963267948965, 0.9971975511965976, 0.7353981633974482};
    for (int k = 0; k < 9; ++k) {
        const int row = k / 3;
        if (row != 1) {
            ExpectPoint(moved[1 + k], plain[1 + k].x, plain[1 + k].y, plain[1 + k].z, 0);
            continue;
        }
        const int step = k - 3 + 1;   // the row's entries take offsets 1, 2, 3
        EXPECT_NEAR(moved[1 + k].x - plain[1 + k].x, 0.005 * sin(step * steps[0]), 1e-15);
        EXPECT_NEAR(moved[1 + k].y - plain[1 + k].y, 0.005 * sin(step * steps[1]), 1e-15);
        EXPECT_NEAR(moved[1 + k].z - plain[1 + k].z, 0.005 * sin(step * steps[2]), 1e-15);
    }
    CornerCount()->SetValue(3);   // a setter, same values: the rebuild gives the same grid
    std::vector<VERTEX3DCT> again = Export(0);
    // A rebuild gives the same offsets, not offsets added to the moved grid.
    for (size_t k = 0; k < again.size(); ++k)
        ExpectPoint(again[k], moved[k].x, moved[k].y, moved[k].z, 0);
}

TEST_F(SphereTest, DrawStrips)
{
    Corners(3);
    IDWORDProperty *state = nullptr;
    m_pSphere->GetRenderState(&state);
    // Render state 2, the default, draws outlines: three strips of 4 and three of 3 make 12 + 9 =
    // 21 draw vertices.
    Export(0);   // outline
    EXPECT_EQ(DrawVertices(Draw().drawVertices).GetCount(), 21u);
    const int outlineStarts[6] = {0, 4, 8, 12, 15, 18}, outlineLengths[6] = {4, 4, 4, 3, 3, 3};
    ASSERT_EQ(Draw().stripStarts.GetCount(), 6u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(Draw().stripStarts[k], outlineStarts[k]);
        EXPECT_EQ(Draw().stripLengths[k], outlineLengths[k]);
    }

    // State 3 fills: each strip pairs two rows over three columns plus a closing pair, (3 + 1) x 2
    // = 8 vertices, and two row pairs make 16.
    state->SetValue(3);
    Export(0);
    const std_vector<VERTEX3FNT, 1> &v = DrawVertices(Draw().drawVertices);
    ASSERT_EQ(v.GetCount(), 16u);
    ASSERT_EQ(Draw().stripStarts.GetCount(), 2u);
    EXPECT_EQ(Draw().stripStarts[1], 8);
    EXPECT_EQ(Draw().stripLengths[1], 8);
    // The first strip begins at row 1, column 0, then the pole; its last pair closes at u = 1.
    EXPECT_FLOAT_EQ(v[0].x, 0.8f);
    // The normal points away from the centre: at (0.8, 0, 0) it is +x.
    EXPECT_FLOAT_EQ(v[0].nx, 1.0f);
    EXPECT_FLOAT_EQ(v[1].y, 0.8f);
    // The closing pair takes s = 1 instead of wrapping back to 0, so the texture does not run
    // backwards across the seam.
    EXPECT_EQ(v[6].s, 1.0f);
    EXPECT_EQ(v[7].s, 1.0f);
    EXPECT_LT(v[5].s, 1.0f);
    EXPECT_EQ(v[15].t, 0.5f);

    IBOOLProperty *inverted = nullptr;
    m_pSphere->GetNormalInvertedState(&inverted);
    inverted->SetValue(TRUE);
    Export(0);
    EXPECT_FLOAT_EQ(DrawVertices(Draw().drawVertices)[0].nx, -1.0f);
    // State 1 gives one draw vertex per grid point and no strips; bounds corner 0 holds the
    // minimum and corner 7 the maximum.
    state->SetValue(1);
    Export(0);
    EXPECT_EQ(DrawVertices(Draw().drawVertices).GetCount(), 9u);
    EXPECT_EQ(Draw().stripStarts.GetCount(), 0u);
    EXPECT_NEAR(Draw().bounds[7].x, 0.8, 1e-15);
    EXPECT_NEAR(Draw().bounds[0].y, -0.8, 1e-12);
}

} // namespace
