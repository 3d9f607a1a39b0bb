/*
 * Tests the polygon render object: its default property layout, its export order, growing its
 * vertex list and reading damaged vertex data. The fixture keeps the vertex-count property, so
 * tests resize the list by setting its value. Its helpers number vertices by x, so an export reads
 * back as a list of vertex indices.
 */
#include "PrimitiveTest.h"

#include <limits>

namespace {

class PolygonTest : public PrimitiveTest
{
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        m_pPolygon = Create<IPolygon>(IID_IPolygon);
        m_pPolygon->GetVertexCount(&m_pCount);
    }
    void TearDown() override
    {
        m_pPolygon->Release();
        PrimitiveTest::TearDown();
    }

    // Callers use the returned pointer at once, so i must be below the current count; past the
    // count GetVertex fails and leaves null.
    IVERTEX3DCTProperty *Vertex(DWORD i)
    {
        IVERTEX3DCTProperty *p = nullptr;
        EXPECT_EQ(m_pPolygon->GetVertex(i, &p), S_OK);
        return p;
    }

    // Resizes and numbers the vertices: vertex i at x = i.
    void Number(DWORD count)
    {
        ASSERT_EQ(m_pCount->SetValue(count), S_OK);
        for (DWORD i = 0; i < count; ++i)
            Vertex(i)->SetX(i);
    }

    // Returns the x of each exported vertex; after Number that x is the vertex's index.
    std::vector<int> Exported(UINT mode)
    {
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
        // The marker would show up as -1 if the export appended; no expected list contains -1, so
        // TRUE must replace what the sink holds.
        VERTEX3DCT marker(-1, -1, -1, 0, 0, 0);
        sink->AddVertex(&marker, VERTEXFORMAT_VERTEX3DCT);
        EXPECT_EQ(m_pPolygon->AddToVertexBuffer(mode, sink, TRUE), S_OK);
        std::vector<int> corners;
        for (const VERTEX3DCT &v : SinkVertices(sink))
            corners.push_back(static_cast<int>(v.x));
        sink->Release();
        return corners;
    }

    IPolygon *m_pPolygon = nullptr;
    IDWORDProperty *m_pCount = nullptr;
};

TEST_F(PolygonTest, NewPolygon)
{
    // Twelve fixed properties, then the four default vertices at slots 12 to 15; slot 11 repeats
    // the property at slot 0.
    ASSERT_EQ(PropertyCount(m_pPolygon), 16u);
    IProperty *enable = nullptr, *function = nullptr;
    m_pPolygon->GetAlphaFunc(0, &enable);
    m_pPolygon->GetAlphaFunc(1, &function);
    EXPECT_EQ(PropertyAt(m_pPolygon, 2), function);   // function before enable, unlike the polyline
    EXPECT_EQ(PropertyAt(m_pPolygon, 3), enable);
    EXPECT_EQ(PropertyAt(m_pPolygon, 10), m_pCount);
    EXPECT_EQ(PropertyAt(m_pPolygon, 11), PropertyAt(m_pPolygon, 0));
    IDWORDProperty *cull = nullptr, *state = nullptr;
    IINTProperty *texture = nullptr;
    IBOOLProperty *inverted = nullptr;
    m_pPolygon->GetCullMode(&cull);
    m_pPolygon->GetRenderState(&state);
    m_pPolygon->GetTexture(&texture);
    m_pPolygon->GetNormalInvertedState(&inverted);
    EXPECT_EQ(PropertyAt(m_pPolygon, 5), cull);
    EXPECT_EQ(PropertyAt(m_pPolygon, 7), inverted);
    EXPECT_EQ(PropertyAt(m_pPolygon, 8), state);
    EXPECT_EQ(PropertyAt(m_pPolygon, 9), texture);
    DWORD d = 0;
    state->GetValue(&d);
    // Defaults: render state 2, texture -1, and the INT property at slot 6 is also -1.
    EXPECT_EQ(d, 2u);
    int t = 0;
    texture->GetValue(&t);
    EXPECT_EQ(t, -1);
    static_cast<IINTProperty *>(PropertyAt(m_pPolygon, 6))->GetValue(&t);
    EXPECT_EQ(t, -1);
    for (DWORD i = 0; i < 4; ++i) {
        EXPECT_EQ(PropertyAt(m_pPolygon, 12 + i), Vertex(i));
        VERTEX3DCT v;
        Vertex(i)->GetValue(&v);
        for (double c : {v.x, v.y, v.z}) {
            EXPECT_GE(c, 0.0);
            EXPECT_LE(c, 1.0);
        }
        EXPECT_EQ(v.u, 0.0);
        EXPECT_EQ(v.v, 0.0);
    }
    // The out-pointer starts non-null so the test can see GetVertex set it to null on
    // E_INVALIDARG.
    IVERTEX3DCTProperty *past = reinterpret_cast<IVERTEX3DCTProperty *>(1);
    EXPECT_EQ(m_pPolygon->GetVertex(4, &past), E_INVALIDARG);
    EXPECT_EQ(past, nullptr);
    IProperty *out = reinterpret_cast<IProperty *>(1);
    EXPECT_EQ(m_pPolygon->GetAlphaFunc(3, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
}

TEST_F(PolygonTest, ZigZagTriangleList)
{
    struct Case
    {
        DWORD count;
        std::vector<int> triangles;
    };
    // Mode 1 zig-zags from both ends, each triangle reusing the last two indices of the one
    // before: 5 vertices give (4,0,3), (0,3,1), (3,1,2). With fewer than 3 vertices nothing is
    // exported.
    const Case cases[] = {
        {0, {}},
        {2, {}},
        {3, {2, 0, 1}},
        {4, {3, 0, 2, 0, 2, 1}},
        {5, {4, 0, 3, 0, 3, 1, 3, 1, 2}},
        {6, {5, 0, 4, 0, 4, 1, 4, 1, 3, 1, 3, 2}},
    };
    for (const Case &c : cases) {
        Number(c.count);
        EXPECT_EQ(Exported(1), c.triangles) << c.count;
        std::vector<int> all;
        for (int i = 0; i < static_cast<int>(c.count); ++i)
            all.push_back(i);
        // Mode 0 exports every vertex once, in list order.
        EXPECT_EQ(Exported(0), all) << c.count;
    }
}

TEST_F(PolygonTest, GrowingKeepsVerticesAndTextureCoordinates)
{
    // Vertex i gets u = 0.25 * (i + 1), so vertex 2, read back from the sink at index 2, must
    // carry 0.75.
    for (DWORD i = 0; i < 4; ++i)
        Vertex(i)->SetTCoord(0, 0.25 * (i + 1));
    std::vector<VERTEX3DCT> before(4);
    for (DWORD i = 0; i < 4; ++i)
        Vertex(i)->GetValue(&before[i]);
    ASSERT_EQ(m_pCount->SetValue(5), S_OK);
    EXPECT_EQ(PropertyCount(m_pPolygon), 17u);
    for (DWORD i = 0; i < 4; ++i) {
        VERTEX3DCT v;
        Vertex(i)->GetValue(&v);
        EXPECT_TRUE(SameVertex(v, before[i])) << i;
    }
    VERTEX3DCT fifth;
    // The added vertex starts with zero texture coordinates.
    Vertex(4)->GetValue(&fifth);
    EXPECT_EQ(fifth.u, 0.0);
    EXPECT_EQ(fifth.v, 0.0);

    // The export carries u and v.
    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DT);
    ASSERT_EQ(m_pPolygon->AddToVertexBuffer(0, sink, TRUE), S_OK);
    VERTEX3DT third;
    sink->GetVertex(2, &third, VERTEXFORMAT_VERTEX3DT);
    EXPECT_EQ(third.u, 0.75);
    sink->Release();
}

TEST_F(PolygonTest, StoredVerticesAreFloatSafe)
{
    Number(2);
    // Each 56-byte record in section 4 holds an int64 link, doubles x, y, z, four 16-bit colour
    // channels, then doubles u and v.
    std::vector<Section> sections = ParseSections(Write(m_pPolygon));
    Bytes vertices;
    for (int i = 0; i < 2; ++i) {
        AppendInt64(vertices, 10 + i);
        AppendDouble(vertices, 1.0 + i);
        // y is NaN, z is 1e-40 and u is infinity; each must load as 0 with no warning, while the
        // finite x and v pass through.
        AppendDouble(vertices, std::numeric_limits<double>::quiet_NaN());
        AppendDouble(vertices, 1e-40);
        for (uint16_t c : {0x0101, 0x0202, 0x0303, 0x0404})
            AppendUInt16(vertices, c);
        AppendDouble(vertices, std::numeric_limits<double>::infinity());
        AppendDouble(vertices, 0.5);
    }
    for (Section &s : sections)
        if (s.id == 4)
            s.payload = vertices;
    Read(m_pPolygon, Serialize(sections));
    EXPECT_TRUE(Warnings().empty());
    VERTEX3DCT v;
    Vertex(1)->GetValue(&v);
    EXPECT_EQ(v.x, 2.0);
    EXPECT_EQ(v.y, 0.0);
    EXPECT_EQ(v.z, 0.0);
    // Channels 0x0101 to 0x0404 come out one byte each, with the first channel in the lowest byte.
    EXPECT_EQ(v.color, 0x04030201u);
    EXPECT_EQ(v.u, 0.0);
    EXPECT_EQ(v.v, 0.5);
    int link = 0;
    Vertex(1)->GetLink(&link);
    // The record's leading int64, 10 + i, becomes the link: 11 for vertex 1.
    EXPECT_EQ(link, 11);
}

// The count is weighed with the polygon's own record size (56 bytes): a count whose VERTEX3DC
// records would fit but whose VERTEX3DCT records do not is damage.
TEST_F(PolygonTest, StoredCountIsWeighedWithItsRecordSize)
{
    std::vector<Section> sections = ParseSections(Write(m_pPolygon));
    size_t size = Serialize(sections).size();
    // A 1000-byte stream gives count 20: 20 * 40 = 800 fits, but 20 * 56 = 1120 does not.
    int64_t count = static_cast<int64_t>(size / 48);
    ASSERT_GT(count * 56, static_cast<int64_t>(size));
    ASSERT_LE(count * 40, static_cast<int64_t>(size));
    for (Section &s : sections)
        if (s.id == 3)
            s.payload = Record(-1, count);
    Read(m_pPolygon, Serialize(sections));
    std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("SN_POLYGON_VERTEXCOUNT"), std::string::npos);
    DWORD d = 0;
    m_pCount->GetValue(&d);
    // The damaged count is dropped with one warning, and the list keeps its default of 4.
    EXPECT_EQ(d, 4u);
}

} // namespace
