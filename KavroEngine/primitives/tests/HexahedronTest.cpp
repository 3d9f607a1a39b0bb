// CHexahedron: property indices and defaults, the corners it exports in both modes, its
// accessors, stored corners and the normals of a face whose corners are not in one plane.
#include "PrimitiveTest.h"
#include "SolidTestHelpers.h"

#include "Hexahedron.h"

namespace {

class HexahedronTest : public PrimitiveTest
{
protected:
    // Runs the base setup before creating the hexahedron, so each test gets a fresh object.
    // TearDown releases it before the base teardown runs.
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        m_pHex = Create<IHexahedron>(IID_IHexahedron);
    }
    void TearDown() override
    {
        m_pHex->Release();
        PrimitiveTest::TearDown();
    }

    // Exports into a new VERTEX3DCT sink and copies the vertices out before releasing the sink. A
    // failed export is recorded as a test failure, but whatever the sink holds is still returned.
    std::vector<VERTEX3DCT> Export(UINT mode)
    {
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
        EXPECT_EQ(m_pHex->AddToVertexBuffer(mode, sink, TRUE), S_OK);
        std::vector<VERTEX3DCT> vertices = SinkVertices(sink);
        sink->Release();
        return vertices;
    }
    // Returns the corner property. If GetVertex refuses the index, the failure is recorded and the
    // result is null.
    IVERTEX3DProperty *Corner(DWORD c)
    {
        IVERTEX3DProperty *p = nullptr;
        EXPECT_EQ(m_pHex->GetVertex(c, &p), S_OK);
        return p;
    }
    // Gives every colour entry its own value: 0xFF000000 + entry.
    void NumberEntries()
    {
        // Covers 24 entries, three per corner. e / 3 picks the corner and e % 3 the entry, so e =
        // 14 sets GetColor(4, 2) to 0xFF00000E.
        for (DWORD e = 0; e < 24; ++e) {
            ICOLORREFProperty *c = nullptr;
            m_pHex->GetColor(e / 3, e % 3, &c);
            c->SetValue(0xFF000000u + e);
        }
    }

    IHexahedron *m_pHex = nullptr;
};

const double kCube[8][3] = {{-0.5, -0.5, -0.5}, {0.5, -0.5, -0.5}, {0.5, 0.5, -0.5}, {-0.5, 0.5, -0.5},
                            {-0.5, -0.5, 0.5},  {0.5, -0.5, 0.5},  {0.5, 0.5, 0.5},  {-0.5, 0.5, 0.5}};

TEST_F(HexahedronTest, PropertyIndicesAndDefaults)
{
    // Layout checked below: face f owns slots 1 + 8f to 8 + 8f, the 24 colour and texcoord pairs
    // take 49 to 96, the inversion flag is 97, and the corners are 99 to 106.
    ASSERT_EQ(PropertyCount(m_pHex), 107u);
    for (DWORD f = 0; f < 6; ++f) {
        IBOOLProperty *blend = nullptr;
        IDWORDProperty *cull = nullptr, *state = nullptr;
        IINTProperty *texture = nullptr;
        IProperty *reference = nullptr;
        m_pHex->GetAlphaBlend(f, &blend);
        m_pHex->GetCullMode(f, &cull);
        m_pHex->GetRenderState(f, &state);
        m_pHex->GetTexture(f, &texture);
        m_pHex->GetAlphaFunc(2, f, &reference);
        EXPECT_EQ(PropertyAt(m_pHex, 1 + 8 * f), blend);
        EXPECT_EQ(PropertyAt(m_pHex, 4 + 8 * f), reference);
        EXPECT_EQ(PropertyAt(m_pHex, 5 + 8 * f), cull);
        EXPECT_EQ(PropertyAt(m_pHex, 7 + 8 * f), state);
        EXPECT_EQ(PropertyAt(m_pHex, 8 + 8 * f), texture);
        DWORD value = 0;
        state->GetValue(&value);
        // Every face starts with render state 2.
        EXPECT_EQ(value, 2u);
    }
    for (DWORD e = 0; e < 24; ++e) {
        ICOLORREFProperty *c = nullptr;
        ITEXCOORDProperty *t = nullptr;
        m_pHex->GetColor(e / 3, e % 3, &c);
        m_pHex->GetTexCoord(e / 3, e % 3, &t);
        // For example e = 5 has its colour at slot 59 and its texcoord at slot 60.
        EXPECT_EQ(PropertyAt(m_pHex, 49 + 2 * e), c);
        EXPECT_EQ(PropertyAt(m_pHex, 50 + 2 * e), t);
    }
    IBOOLProperty *inverted = nullptr;
    m_pHex->GetNormalInvertedState(&inverted);
    EXPECT_EQ(PropertyAt(m_pHex, 97), inverted);
    for (DWORD c = 0; c < 8; ++c) {
        EXPECT_EQ(PropertyAt(m_pHex, 99 + c), Corner(c));
        VERTEX3D v;
        Corner(c)->GetValue(&v);
        EXPECT_EQ(v.x, kCube[c][0]);
        EXPECT_EQ(v.y, kCube[c][1]);
        EXPECT_EQ(v.z, kCube[c][2]);
    }
}

TEST_F(HexahedronTest, ExportsFacesFourAndFiveThenTheTriangles)
{
    NumberEntries();
    // Mode 0 gives eight points: face 4's corners 0 to 3, then face 5's corners in the order 6, 5,
    // 4, 7. Each point carries entry 2 of its corner; for k = 4 that is corner 6, so 3 * 6 + 2 =
    // 20.
    std::vector<VERTEX3DCT> points = Export(0);
    ASSERT_EQ(points.size(), 8u);
    const int corners[8] = {0, 1, 2, 3, 6, 5, 4, 7};
    for (int k = 0; k < 8; ++k) {
        ExpectPoint(points[k], kCube[corners[k]][0], kCube[corners[k]][1], kCube[corners[k]][2], 0);
        EXPECT_EQ(points[k].color, 0xFF000000u + 3 * corners[k] + 2) << k;
    }
    std::vector<VERTEX3DCT> triangles = Export(1);
    // 36 is six faces times two triangles times three vertices. The first face is the x = -0.5
    // side (corners 0, 3, 4, 7) and uses entry 0 of each corner; corner 7, for example, gives 21.
    ASSERT_EQ(triangles.size(), 36u);
    const int first[6] = {4, 0, 7, 0, 7, 3};
    const DWORD entries[6] = {12, 0, 21, 0, 21, 9};
    for (int k = 0; k < 6; ++k) {
        ExpectPoint(triangles[k], kCube[first[k]][0], kCube[first[k]][1], kCube[first[k]][2], 0);
        EXPECT_EQ(triangles[k].color, 0xFF000000u + entries[k]);
    }
}

TEST_F(HexahedronTest, MovedCornerAppearsAfterItsSetter)
{
    VERTEX3D moved(2, -3, 4);
    // Exports once before moving the corner, so the checks below see that the setter makes the
    // next export rebuild.
    Export(1);
    Corner(1)->SetValue(&moved);
    std::vector<VERTEX3DCT> points = Export(0);
    ExpectPoint(points[1], 2, -3, 4, 0);
    int seen = 0;
    for (const VERTEX3DCT &v : Export(1))
        seen += v.x == 2 && v.y == -3 && v.z == 4;
    EXPECT_EQ(seen, 4);   // r0 of face 1 (twice), r3 of face 3, r1 of face 4
}

TEST_F(HexahedronTest, AccessorErrors)
{
    ITEXCOORDProperty *a = nullptr, *b = nullptr;
    // The second index runs on into the next corner: 0 * 3 + 5 and 1 * 3 + 2 both reach entry 5.
    m_pHex->GetTexCoord(0, 5, &a);
    m_pHex->GetTexCoord(1, 2, &b);
    EXPECT_EQ(a, b);
    // Each output is preset to a non-null value, so the test can see that a refused call clears
    // it.
    ITEXCOORDProperty *t = reinterpret_cast<ITEXCOORDProperty *>(1);
    // 7 * 3 + 3 = 24 is one past the last entry.
    EXPECT_EQ(m_pHex->GetTexCoord(7, 3, &t), E_INVALIDARG);
    EXPECT_EQ(t, nullptr);
    ICOLORREFProperty *c = reinterpret_cast<ICOLORREFProperty *>(1);
    EXPECT_EQ(m_pHex->GetColor(8, 0, &c), E_INVALIDARG);
    EXPECT_EQ(c, nullptr);
    IVERTEX3DProperty *v = reinterpret_cast<IVERTEX3DProperty *>(1);
    EXPECT_EQ(m_pHex->GetVertex(8, &v), E_INVALIDARG);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(m_pHex->GetVertex(0, NULL), E_POINTER);
    IProperty *p = reinterpret_cast<IProperty *>(1);
    EXPECT_EQ(m_pHex->GetAlphaFunc(3, 0, &p), E_INVALIDARG);
    EXPECT_EQ(p, nullptr);
    p = reinterpret_cast<IProperty *>(1);
    EXPECT_EQ(m_pHex->GetAlphaFunc(0, 6, &p), E_INVALIDARG);
    EXPECT_EQ(p, nullptr);
}

TEST_F(HexahedronTest, StoredCornersAreFloatSafe)
{
    // Section 5 holds the corners. The doubles at payload offsets 8, 16 and 24 are corner 0's x, y
    // and z, as the check after Read shows.
    std::vector<Section> sections = ParseSections(Write(m_pHex));
    Section *vertices = nullptr;
    for (Section &s : sections)
        if (s.id == 5)
            vertices = &s;
    ASSERT_NE(vertices, nullptr);
    ASSERT_EQ(vertices->payload.size(), 256u);
    // 1e-40 is below the smallest normal float and 1e39 is above the largest float, about 3.4e38.
    // Both read back as 0, while 3.0e38 fits and is kept.
    const double stored[3] = {1e-40, 1e39, 3.0e38};
    for (int k = 0; k < 3; ++k)
        memcpy(vertices->payload.data() + 8 + 8 * k, &stored[k], 8);
    Read(m_pHex, Serialize(sections));
    VERTEX3D v;
    Corner(0)->GetValue(&v);
    EXPECT_EQ(v.x, 0.0);
    EXPECT_EQ(v.y, 0.0);
    EXPECT_EQ(v.z, 3.0e38);
}

TEST_F(HexahedronTest, FaceOutOfPlaneBlendsItsNormals)
{
    // Lift corner 2 (r2 of face 4) off the plane z = -0.5: V0 keeps the normal of its half,
    // V2 gets the other half's, V1 and V3 their mean.
    VERTEX3D lifted(0.5, 0.5, -1.5);
    Corner(2)->SetValue(&lifted);
    IDWORDProperty *state = nullptr;
    m_pHex->GetRenderState(4, &state);
    state->SetValue(1);   // points keep the corner order V0 V1 V2 V3
    Export(0);
    // Face 4's four draw vertices are read starting at index 20.
    const VERTEX3FNCT *face = &DrawVertices(static_cast<CHexahedron *>(m_pHex)->GetFacesDrawData().drawVertices)[20];
    // V0's half still lies in the plane z = -0.5, so its normal stays exactly outward along -z.
    EXPECT_FLOAT_EQ(face[0].nz, -1.0f);
    EXPECT_NEAR(face[2].nx, -0.57735f, 1e-5);   // (-1, -1, -1) normalised
    EXPECT_NEAR(face[2].nz, -0.57735f, 1e-5);
    // V1 and V3 get the same blend, which tilts them less than V2.
    EXPECT_FLOAT_EQ(face[1].nx, face[3].nx);
    EXPECT_LT(face[1].nx, 0.0f);
    EXPECT_GT(face[1].nx, face[2].nx);
}

} // namespace
