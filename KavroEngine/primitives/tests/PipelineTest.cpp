// The pipeline: defaults, the vertex count's growth, shrink and revival rules, accessors, export
// and the object stream.
#include "PrimitiveTest.h"

#include "Pipeline.h"

#include <cmath>
#include <cstring>

namespace {

// Seeds the random generator with 77 before each pipeline is made, because a new pipeline's vertex
// colours come from the generator: a twin made after reseeding gets the same colours. The helpers
// read the radius run, fetch single radii and export.
class PipelineTest : public PrimitiveTest
{
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        SeedRandom(77);
        m_pPipe = Create<IPipeline>(IID_IPipeline);
    }
    void TearDown() override
    {
        m_pPipe->Release();
        PrimitiveTest::TearDown();
    }

    // Changes the vertex count through its property, which can grow or shrink the property list.
    void SetCount(DWORD count)
    {
        IDWORDProperty *property = nullptr;
        ASSERT_EQ(m_pPipe->GetVertexCount(&property), S_OK);
        EXPECT_EQ(property->SetValue(count), S_OK);
    }
    // Reads properties from slot 22 onwards while they are DOUBLEs. That run is the radii: two per
    // vertex, then the global pair. Two vertices give six values.
    std::vector<double> Radii()
    {
        std::vector<double> values;
        for (UINT i = 22; i < PropertyCount(m_pPipe); ++i) {
            IProperty *p = PropertyAt(m_pPipe, i);
            TYPECODE type = 0;
            p->GetTypeCode(&type);
            if (type != TC_DOUBLE)
                break;
            double value = 0;
            static_cast<IDOUBLEProperty *>(p)->GetValue(&value);
            values.push_back(value);
        }
        return values;
    }
    // Vertex -1 selects the global pair, and which picks 0 or 1 within a pair.
    IDOUBLEProperty *Radius(DWORD vertex, DWORD which)
    {
        IDOUBLEProperty *p = nullptr;
        EXPECT_EQ(m_pPipe->GetRadius(vertex, which, &p), S_OK);
        return p;
    }
    // Exports through a fresh VERTEX3DCT sink and returns what it received, releasing the sink
    // here.
    std::vector<VERTEX3DCT> Export(UINT mode)
    {
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
        EXPECT_EQ(m_pPipe->AddToVertexBuffer(mode, sink, TRUE), S_OK);
        std::vector<VERTEX3DCT> vertices = SinkVertices(sink);
        sink->Release();
        return vertices;
    }

    IPipeline *m_pPipe = nullptr;
};

TEST_F(PipelineTest, NewPipelineHasItsDefaults)
{
    // Two vertices give 34 properties. Slots 0 and 21 hold the same object, slot 20 is the vertex
    // count, slot 11 is the fragment shader, and slot 26 is the first global radius, right after
    // the four vertex radii starting at slot 22.
    EXPECT_EQ(PropertyCount(m_pPipe), 34u);
    EXPECT_EQ(PropertyAt(m_pPipe, 0), PropertyAt(m_pPipe, 21));
    IDWORDProperty *count = nullptr;
    m_pPipe->GetVertexCount(&count);
    EXPECT_EQ(PropertyAt(m_pPipe, 20), count);
    EXPECT_EQ(PropertyAt(m_pPipe, 11), &static_cast<CPipeline *>(m_pPipe)->FragmentShaderProperty());
    EXPECT_EQ(PropertyAt(m_pPipe, 26), Radius(-1, 0));
    const std::vector<double> radii = {0.04, 0.03, 0.02, 0.01, 1, 1};
    EXPECT_EQ(Radii(), radii);
    IVERTEX3DCProperty *vertex = nullptr;
    m_pPipe->GetVertex(1, &vertex);
    // Vertex 1 is the last property.
    EXPECT_EQ(PropertyAt(m_pPipe, 33), vertex);
    VERTEX3DC v{};
    vertex->GetValue(&v);
    EXPECT_DOUBLE_EQ(v.x, 0.8);
    EXPECT_DOUBLE_EQ(v.z, 0.4);
    // The alpha byte is full; the other colour bytes are random.
    EXPECT_EQ(v.color >> 24, 0xFFu);
    IVECTOR3DProperty *vector = nullptr;
    m_pPipe->GetVector(1, &vector);
    VECTOR3D d{};
    vector->GetValue(&d);
    EXPECT_DOUBLE_EQ(d.x, -0.5);
    IDOUBLEProperty *size = nullptr;
    m_pPipe->GetVectorSize(0, &size);
    double s = 0;
    size->GetValue(&s);
    EXPECT_DOUBLE_EQ(s, 0.3);
    IProperty *function = nullptr;
    m_pPipe->GetAlphaFunc(ALPHAFUNC_FUNCTION, &function);
    DWORD f = 0;
    static_cast<IDWORDProperty *>(function)->GetValue(&f);
    EXPECT_EQ(f, 1u);

    // The same seed gives the same colours.
    SeedRandom(77);
    IPipeline *twin = Create<IPipeline>(IID_IPipeline);
    IVERTEX3DCProperty *other = nullptr;
    twin->GetVertex(1, &other);
    VERTEX3DC w{};
    other->GetValue(&w);
    EXPECT_EQ(w.color, v.color);
    twin->Release();
}

TEST_F(PipelineTest, RadiusAndListAccessorsCheckTheirIndices)
{
    // With two vertices, vertex index 2 reaches the global pair just as -1 does.
    EXPECT_EQ(Radius(2, 1), Radius(-1, 1));
    struct Case
    {
        DWORD vertex, which;
    } bad[] = {{3, 0}, {0, 2}, {0xFFFFFFFF, 2}, {0x80000000, 0}};
    // Vertex 3 and vertex 0x80000000 are past the count, and which 2 is past the pair. Each
    // failure writes null over the seeded pointer.
    for (const Case &c : bad) {
        IDOUBLEProperty *p = reinterpret_cast<IDOUBLEProperty *>(1);
        EXPECT_EQ(m_pPipe->GetRadius(c.vertex, c.which, &p), E_INVALIDARG);
        EXPECT_EQ(p, nullptr);
    }
    IDOUBLEProperty *angle = reinterpret_cast<IDOUBLEProperty *>(1);
    // Index 2 is refused for the angle, corner count, vector, vector size and vertex, as only two
    // of each are shown here.
    EXPECT_EQ(m_pPipe->GetAngle(2, &angle), E_INVALIDARG);
    EXPECT_EQ(angle, nullptr);
    IDWORDProperty *corners = nullptr;
    EXPECT_EQ(m_pPipe->GetCornerCount(2, &corners), E_INVALIDARG);
    IBOOLProperty *state = nullptr;
    // States 0 to 4 exist; state 5 is refused.
    EXPECT_EQ(m_pPipe->GetState(5, &state), E_INVALIDARG);
    EXPECT_EQ(m_pPipe->GetState(4, &state), S_OK);
    IProperty *func = nullptr;
    EXPECT_EQ(m_pPipe->GetAlphaFunc(3, &func), E_INVALIDARG);
    IVECTOR3DProperty *vector = nullptr;
    EXPECT_EQ(m_pPipe->GetVector(2, &vector), E_INVALIDARG);
    IDOUBLEProperty *size = nullptr;
    EXPECT_EQ(m_pPipe->GetVectorSize(2, &size), E_INVALIDARG);
    IVERTEX3DCProperty *vertex = nullptr;
    EXPECT_EQ(m_pPipe->GetVertex(2, &vertex), E_INVALIDARG);
    EXPECT_EQ(m_pPipe->GetRadius(0, 0, nullptr), E_POINTER);
}

TEST_F(PipelineTest, GrowingKeepsTheGlobalPairAtTheEnd)
{
    // At count 3, the new vertex 2's radii take the global pair's 1 and 1, and the global pair
    // stays last.
    SetCount(3);
    const std::vector<double> three = {0.04, 0.03, 0.02, 0.01, 1, 1, 1, 1};
    EXPECT_EQ(Radii(), three);
    // Each added vertex adds five properties: 34 + 5.
    EXPECT_EQ(PropertyCount(m_pPipe), 39u);
    IVERTEX3DCProperty *vertex = nullptr;
    m_pPipe->GetVertex(2, &vertex);
    VERTEX3DC v{};
    vertex->GetValue(&v);
    // A new vertex starts at x 0, fully opaque, with its vector along +y.
    EXPECT_EQ(v.x, 0.0);
    EXPECT_EQ(v.color >> 24, 0xFFu);
    IVECTOR3DProperty *vector = nullptr;
    m_pPipe->GetVector(2, &vector);
    VECTOR3D d{};
    vector->GetValue(&d);
    EXPECT_EQ(d.y, 1.0);

    // From 3 to 5, vertex 3 takes the global pair's values and vertex 4 draws its own.
    SetCount(5);
    std::vector<double> five = Radii();
    ASSERT_EQ(five.size(), 12u);
    // Vertices 2 and 3 keep the global pairs of the earlier counts; vertex 4 draws its radii.
    for (int e = 4; e < 8; ++e)
        EXPECT_EQ(five[e], 1.0) << e;
    for (int e = 8; e < 10; ++e) {
        EXPECT_GE(five[e], -0.1);
        EXPECT_LE(five[e], 0.1);
    }
    EXPECT_EQ(five[10], 1.0);
    // 39 + 2 × 5.
    EXPECT_EQ(PropertyCount(m_pPipe), 49u);
}

TEST_F(PipelineTest, GrowingByThreeDrawsRadiiForTheLastTwo)
{
    // Growing from 2 to 5 at once: vertex 2 takes the global 1 and 1, vertices 3 and 4 draw their
    // radii, and the global pair stays last.
    SeedRandom(3);
    SetCount(5);
    std::vector<double> radii = Radii();
    ASSERT_EQ(radii.size(), 12u);
    EXPECT_EQ(radii[4], 1.0);
    EXPECT_EQ(radii[5], 1.0);
    for (int e = 6; e < 10; ++e) {
        EXPECT_GE(radii[e], -0.1);
        EXPECT_LE(radii[e], 0.1);
    }
    EXPECT_EQ(radii[10], 1.0);
    EXPECT_EQ(radii[11], 1.0);
    // Four radius draws (two each), then one colour draw per new vertex, in that order.
    SeedRandom(3);
    // Replaying seed 3: each drawn radius is 0.1 times the difference of two unit draws, and
    // radii[6] uses the first two.
    const double r1 = RandomUnit(), r2 = RandomUnit();
    EXPECT_DOUBLE_EQ(radii[6], 0.1 * (r1 - r2));
    // Six more draws use up the rest of the eight unit draws for the other three radii.
    for (int i = 0; i < 6; ++i)
        RandomDraw();
    const COLORREF colour = Random32() | 0xFF000000u;   // the first new vertex, 2
    IVERTEX3DCProperty *vertex = nullptr;
    m_pPipe->GetVertex(2, &vertex);
    VERTEX3DC v{};
    vertex->GetValue(&v);
    EXPECT_EQ(v.color, colour);
}

TEST_F(PipelineTest, ShrinkingMovesTheGlobalPairWithItsLinksAndGrowthRevivesLinks)
{
    SetCount(5);
    // Values and links are set on the global pair, on vertex 1's radius, and on vertex 4, which
    // the shrink drops.
    Radius(-1, 0)->SetValue(0.5);
    Radius(-1, 1)->SetLink(7);
    Radius(1, 0)->SetLink(3);
    IVERTEX3DCProperty *fourth = nullptr;
    m_pPipe->GetVertex(4, &fourth);
    fourth->SetLink(9);

    // Shrinking to 3 drops ten properties. The global pair moves down to follow vertex 2's radii
    // and keeps its value and link.
    SetCount(3);
    EXPECT_EQ(PropertyCount(m_pPipe), 39u);
    double value = 0;
    int link = 0;
    Radius(-1, 0)->GetValue(&value);
    EXPECT_EQ(value, 0.5);
    Radius(-1, 1)->GetLink(&link);
    EXPECT_EQ(link, 7);
    // 22 + 6: the radii of three vertices come before the global pair.
    IProperty *sixth = PropertyAt(m_pPipe, 22 + 6);
    EXPECT_EQ(sixth, Radius(-1, 0));
    Radius(1, 0)->GetLink(&link);
    EXPECT_EQ(link, 3);

    // Growing back within the storage brings back the dropped records with their links.
    SetCount(5);
    // Vertex 4 comes back with its link of 9 and its x of 0.
    IVERTEX3DCProperty *revived = nullptr;
    m_pPipe->GetVertex(4, &revived);
    revived->GetLink(&link);
    EXPECT_EQ(link, 9);
    VERTEX3DC v{};
    revived->GetValue(&v);
    EXPECT_EQ(v.x, 0.0);
}

TEST_F(PipelineTest, CountsBelowTwoAndLinksKeepTwoVertices)
{
    // Counts of 0 and 1 are stored as 2 and neither add nor drop properties.
    for (DWORD count : {0u, 1u}) {
        SetCount(count);
        IDWORDProperty *property = nullptr;
        m_pPipe->GetVertexCount(&property);
        DWORD stored = 9;
        property->GetValue(&stored);
        EXPECT_EQ(stored, 2u);
        EXPECT_EQ(PropertyCount(m_pPipe), 34u);
    }
    IDWORDProperty *property = nullptr;
    m_pPipe->GetVertexCount(&property);
    // The largest DWORD is refused.
    EXPECT_EQ(property->SetValue(0xFFFFFFFF), E_INVALIDARG);
    // Linking the count leaves the 34 properties as they are.
    property->SetLink(0);
    EXPECT_EQ(PropertyCount(m_pPipe), 34u);
}

TEST_F(PipelineTest, ExportsRingsAndTriangles)
{
    // Not cornered: 32 samples between the vertices and 32 corners.
    std::vector<VERTEX3DCT> points = Export(VERTEXBUFFER_VERTICES);
    // The two vertices plus 32 samples make 34 rings of 32 corners each.
    ASSERT_EQ(points.size(), 34u * 32u);
    EXPECT_DOUBLE_EQ(points[0].u, 0.0);
    // u steps by 1/32 round each ring. v runs from 1 on the first ring to 0 on the last ring,
    // whose first point is at 33 × 32.
    EXPECT_DOUBLE_EQ(points[1].u, 1.0 / 32);
    EXPECT_DOUBLE_EQ(points[0].v, 1.0);
    EXPECT_DOUBLE_EQ(points[33 * 32].v, 0.0);
    // Six corners per quad, with 32 quads round each of the 33 ring pairs.
    EXPECT_EQ(Export(VERTEXBUFFER_TRIANGLES).size(), 6u * 32u * 33u);

    // Cornered: 2 between, 8 corners; the first ring circles the first vertex at the global radius.
    IBOOLProperty *state = nullptr;
    // State 0 corners the path and state 1 the tube; both then use their default counts of 2 and
    // 8.
    m_pPipe->GetState(0, &state);
    state->SetValue(TRUE);
    m_pPipe->GetState(1, &state);
    state->SetValue(TRUE);
    points = Export(VERTEXBUFFER_VERTICES);
    ASSERT_EQ(points.size(), 4u * 8u);
    for (int k = 0; k < 8; ++k) {
        // Offsets from (-0.7, -0.7, -0.2), the first vertex: each corner of the first ring lies at
        // distance 1 from it.
        const double dx = points[k].x + 0.7, dy = points[k].y + 0.7, dz = points[k].z + 0.2;
        EXPECT_NEAR(sqrt(dx * dx + dy * dy + dz * dz), 1.0, 1e-6) << k;
    }
    std::vector<VERTEX3DCT> triangles = Export(VERTEXBUFFER_TRIANGLES);
    // 6 corners × 8 quads × 3 ring pairs.
    ASSERT_EQ(triangles.size(), 6u * 8u * 3u);
    // The closing quad of the first ring pair joins corner 7 to corner 0.
    ExpectPoint(triangles[6 * 7 + 2], points[0].x, points[0].y, points[0].z);

    // Refers to the pipeline's draw data, which each export refills in place. The default render
    // state gives the outline: 4 closed rings of 9 points plus 8 lines of 4 points, 68 in all.
    CPipeline::DrawData &draw = static_cast<CPipeline *>(m_pPipe)->GetDrawData();
    EXPECT_EQ(draw.vertices.Vertices().GetCount(), 4u * 17u);   // outline: 4 rings and 8 lines
    IDWORDProperty *render = nullptr;
    m_pPipe->GetRenderState(&render);
    render->SetValue(3);
    Export(VERTEXBUFFER_VERTICES);
    // Render state 3 fills three ring-pair strips of 9 pairs each, the ninth pair closing the
    // band.
    EXPECT_EQ(draw.vertices.Vertices().GetCount(), 2u * 3u * 9u);
    EXPECT_EQ(draw.stripStarts.GetCount(), 3u);
    render->SetValue(2);
    Export(VERTEXBUFFER_VERTICES);
    // Render state 2 gives the outline again, as 4 ring strips and 8 line strips.
    EXPECT_EQ(draw.vertices.Vertices().GetCount(), 4u * 17u);
    EXPECT_EQ(draw.stripStarts.GetCount(), 4u + 8u);
}

TEST_F(PipelineTest, WritesSectionsInOrderAndReadsThemBack)
{
    std::vector<Section> sections = ParseSections(Write(m_pPipe));
    std::vector<int64_t> ids;
    // The first four sections are skipped; the pipeline's own sections follow in the order below.
    for (size_t i = 4; i < sections.size(); ++i)
        ids.push_back(sections[i].id);
    const std::vector<int64_t> want = {17, 19, 20, 0, 1, 3, 4, 5, 6, 21, 22, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18};
    EXPECT_EQ(ids, want);
    // Fixed payload sizes for the default two vertices. Section 7 holds six radius records of 16
    // bytes each: a link and then a value.
    EXPECT_EQ(FindSection(sections, 7)->payload.size(), 96u);
    EXPECT_EQ(FindSection(sections, 15)->payload.size(), 64u);
    EXPECT_EQ(FindSection(sections, 16)->payload.size(), 32u);
    EXPECT_EQ(FindSection(sections, 18)->payload.size(), 80u);
    EXPECT_EQ(FindSection(sections, 20)->payload.size(), 48u);

    SetCount(4);
    Radius(3, 1)->SetLink(2);
    IProperty *reference = nullptr;
    m_pPipe->GetAlphaFunc(ALPHAFUNC_REFERENCE, &reference);
    static_cast<IDWORDProperty *>(reference)->SetValue(200);
    const Bytes written = Write(m_pPipe);
    sections = ParseSections(written);
    // The reference set to 200 shows up in section 20 as 51400, at byte 40.
    EXPECT_EQ(Int64At(FindSection(sections, 20)->payload, 40), 51400);

    IPipeline *copy = Create<IPipeline>(IID_IPipeline);
    Read(copy, written);
    EXPECT_TRUE(Warnings().empty());
    // Writing the copy again gives identical bytes.
    EXPECT_EQ(Write(copy), written);
    copy->Release();
}

TEST_F(PipelineTest, DamagedSectionsWarnAndStayInsideTheLists)
{
    std::vector<Section> sections = ParseSections(Write(m_pPipe));
    for (Section &s : sections) {
        if (s.id == 7) {
            // Two radius records too many, the first one NaN.
            AppendInt64(s.payload, -1);
            AppendDouble(s.payload, 5);
            AppendInt64(s.payload, -1);
            AppendDouble(s.payload, 5);
            // Offset 8 is past the first record's link, at its value.
            memcpy(s.payload.data() + 8, "\0\0\0\0\0\0\xF8\x7F", 8);
        }
        if (s.id == 17)
            s.payload = Record(-1, 0x7FFFFFFF);   // far more vertices than the data holds
    }
    // Section 2, which the pipeline does not know, is added at the end.
    sections.push_back({2, Bytes(8)});
    IPipeline *copy = Create<IPipeline>(IID_IPipeline);
    Read(copy, Serialize(sections));
    std::vector<std::string> warnings = Warnings();
    // One warning each, in this order: the oversized vertex count, the radius section's extra
    // records, the unknown section.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("exceeds the object's data"), std::string::npos);
    EXPECT_NE(warnings[1].find("SN_PIPELINE_RADIUSES didn't reach end"), std::string::npos);
    EXPECT_NE(warnings[2].find("Unknown section 2"), std::string::npos);
    UINT count = 0;
    copy->GetPropertyCount(&count);
    // The oversized count is refused, so the copy keeps two vertices and 34 properties.
    EXPECT_EQ(count, 34u);
    IDOUBLEProperty *first = nullptr;
    copy->GetRadius(0, 0, &first);
    double value = 1;
    first->GetValue(&value);
    // The NaN radius is read back as 0.
    EXPECT_EQ(value, 0.0);
    copy->Release();
}

// ---- Draw data ---------------------------------------------------------------------------------------

class PipelineDrawTest : public PipelineTest
{
protected:
    // Rebuilds the draw data directly, without an export, and returns a reference to it.
    CPipeline::DrawData &Rebuild()
    {
        CPipeline *pipe = static_cast<CPipeline *>(m_pPipe);
        pipe->UpdateDrawData();
        return pipe->GetDrawData();
    }
    void SetState(DWORD which, BOOL value)
    {
        IBOOLProperty *p = nullptr;
        ASSERT_EQ(m_pPipe->GetState(which, &p), S_OK);
        p->SetValue(value);
    }
    void SetCornerCount(DWORD which, DWORD value)
    {
        IDWORDProperty *p = nullptr;
        ASSERT_EQ(m_pPipe->GetCornerCount(which, &p), S_OK);
        p->SetValue(value);
    }
    void SetRenderState(DWORD value)
    {
        IDWORDProperty *p = nullptr;
        m_pPipe->GetRenderState(&p);
        p->SetValue(value);
    }
    // Control vertex i at a place, in a colour, its handle along direction.
    void SetControl(DWORD i, const VERTEX3DC &v, const VECTOR3D &direction)
    {
        IVERTEX3DCProperty *vertex = nullptr;
        ASSERT_EQ(m_pPipe->GetVertex(i, &vertex), S_OK);
        vertex->SetValue(&v);
        IVECTOR3DProperty *vector = nullptr;
        ASSERT_EQ(m_pPipe->GetVector(i, &vector), S_OK);
        vector->SetValue(&direction);
    }
};

// Path points between two control vertices and corners around the tube: smooth 32 each, divided
// by the polygon-count divisor; chosen counts capped at 128 and divided only while reduced; at
// least 3 corners, and any number of path points from 0.
TEST_F(PipelineDrawTest, CountsFollowTheCornerCountsAndThePolygonCount)
{
    struct Case
    {
        BOOL corneredBetween;
        DWORD between;
        BOOL corneredTube;
        DWORD tube;
        int polygonCount;   // the setting: divisor 2^value
        int reduce;
        uint32_t wantBetween, wantCorners;
    };
    // Row two: a divisor of 2² = 4 turns 32 into 8. Row five caps 500 at 128; row six halves that
    // with reduction on, and row seven keeps 128 with reduction off. The last row divides 32 by
    // 2^30 to 0, and its 8 corners drop to 0 and are raised to the minimum of 3.
    const Case cases[] = {
        {FALSE, 0, FALSE, 0, 0, 0, 32, 32},     {FALSE, 0, FALSE, 0, 2, 0, 8, 8},
        {TRUE, 2, TRUE, 2, 0, 0, 2, 3},         {TRUE, 0, TRUE, 5, 0, 0, 0, 5},
        {TRUE, 500, TRUE, 500, 0, 0, 128, 128}, {TRUE, 500, TRUE, 500, 1, 1, 64, 64},
        {TRUE, 500, TRUE, 500, 1, 0, 128, 128}, {FALSE, 0, TRUE, 8, 30, 1, 0, 3},
    };
    // The factory settings carry over between cases, so each case sets all of them anew.
    for (const Case &c : cases) {
        m_pFactory->SetSetting(SETTING_POLYGONCOUNT, c.polygonCount);
        m_pFactory->SetSetting(SETTING_REDUCECORNERS, c.reduce);
        SetState(0, c.corneredBetween);
        SetCornerCount(0, c.between);
        SetState(1, c.corneredTube);
        SetCornerCount(1, c.tube);
        CPipeline::DrawData &draw = Rebuild();
        EXPECT_EQ(draw.between, c.wantBetween) << "divisor 2^" << c.polygonCount << ", between " << c.between;
        EXPECT_EQ(draw.corners, c.wantCorners) << "divisor 2^" << c.polygonCount << ", tube " << c.tube;
        // Samples are the two control vertices plus the inserted path points.
        EXPECT_EQ(draw.samples, 2 + c.wantBetween);
    }
}

// Two control vertices, smooth, divisor 1: 34 path points of 32 corners, drawn filled as 33 strips
// of 66 vertices and outlined as 34 closed rings of 33 vertices and 32 lines of 34.
TEST_F(PipelineDrawTest, StripsByRenderState)
{
    SetRenderState(3);
    CPipeline::DrawData &draw = Rebuild();
    // 34 path points × 32 corners.
    EXPECT_EQ(draw.lattice.GetCount(), 1088u);
    ASSERT_EQ(draw.stripStarts.GetCount(), 33u);
    // Each strip holds 33 pairs, the 32 corners and then the first pair again, so 66 vertices; 33
    // × 66 = 2178.
    EXPECT_EQ(draw.stripStarts[1], 66);
    EXPECT_EQ(draw.stripLengths[32], 66);
    ASSERT_EQ(draw.vertices.Vertices().GetCount(), 2178u);
    // Each band closes with its first pair again, at u = 1.
    EXPECT_EQ(draw.vertices.Vertices()[64].s, 1.0f);
    EXPECT_EQ(draw.vertices.Vertices()[64].x, draw.vertices.Vertices()[0].x);
    // The second pair sits one corner on, at u = 1/32.
    EXPECT_EQ(draw.vertices.Vertices()[2].s, 1.0f / 32);

    SetRenderState(2);
    Rebuild();
    ASSERT_EQ(draw.stripStarts.GetCount(), 34u + 32u);
    EXPECT_EQ(draw.stripLengths[0], 33);
    EXPECT_EQ(draw.stripStarts[34], 34 * 33);
    EXPECT_EQ(draw.stripLengths[34], 34);
    EXPECT_EQ(draw.stripStarts[65], 34 * 33 + 31 * 34);
    // 34 × 33 + 32 × 34 = 34 × 65.
    EXPECT_EQ(draw.vertices.Vertices().GetCount(), 34u * 65u);

    SetRenderState(1);
    Rebuild();
    EXPECT_EQ(draw.stripStarts.GetCount(), 0u);
    // Render state 1 builds no strips and holds one vertex per lattice point.
    EXPECT_EQ(draw.vertices.Vertices().GetCount(), 1088u);
}

// Inserted path points take each colour channel the signed share t of the way from one control
// vertex to the next, truncated toward zero, whichever way the channel runs.
TEST_F(PipelineDrawTest, ColoursBlendChannelByChannelBothWays)
{
    // One inserted point and three corners give three rings of three, so lattice entries 0, 3 and
    // 6 start the first, middle and last ring.
    SetState(0, TRUE);
    SetCornerCount(0, 1);
    SetState(1, TRUE);
    SetCornerCount(1, 3);
    SetRenderState(1);
    struct Case
    {
        COLORREF from, to, middle;
    };
    // At the middle, where t is one half: 0x00 to 0xFF moves by 127.5, truncated to 127 (0x7F).
    // 0xFF to 0x00 moves by -127.5, truncated to -127, giving 0x80. In the third case, channels
    // 0x10→0x80, 0xFF→0x10, 0x20→0x30 and 0x80→0x40 give 0x48, 0x88, 0x28 and 0x60.
    const Case cases[] = {
        {0x00000000u, 0xFFFFFFFFu, 0x7F7F7F7Fu},
        {0xFFFFFFFFu, 0x00000000u, 0x80808080u},
        {0x10FF2080u, 0x80103040u, 0x48882860u},
    };
    for (const Case &c : cases) {
        SetControl(0, VERTEX3DC(0, 0, 0, c.from), VECTOR3D(0, 0.3, 0));
        SetControl(1, VERTEX3DC(0, 1, 0, c.to), VECTOR3D(0, 0.3, 0));
        CPipeline::DrawData &draw = Rebuild();
        ASSERT_EQ(draw.samples, 3u);
        EXPECT_EQ(draw.lattice[0].color, c.from);
        EXPECT_EQ(draw.lattice[3].color, c.middle) << std::hex << c.from << " to " << c.to;
        EXPECT_EQ(draw.lattice[6].color, c.to);
    }
}

// Rings: at right angles to the path, the radii of the vertices (the mean half way between them
// while the radii vary), and the box of the tube together with the origin.
TEST_F(PipelineDrawTest, RingsStandAcrossThePath)
{
    SetState(0, TRUE);
    SetCornerCount(0, 1);
    SetState(1, TRUE);
    SetCornerCount(1, 4);
    SetState(3, TRUE);   // elliptic
    SetState(4, TRUE);   // variable radii
    // Vertex 0's radii are 0.2 and 0.4, and vertex 1's are 0.6 and 0.8. The middle ring takes the
    // means, 0.4 and 0.6.
    const double radii[2][2] = {{0.2, 0.4}, {0.6, 0.8}};
    for (DWORD i = 0; i < 2; ++i)
        for (DWORD k = 0; k < 2; ++k)
            Radius(i, k)->SetValue(radii[i][k]);
    // Along +y: the rings lie in the x-z plane.
    SetControl(0, VERTEX3DC(6, 0, 0, 0), VECTOR3D(0, 0.3, 0));
    SetControl(1, VERTEX3DC(6, 2, 0, 0), VECTOR3D(0, 0.3, 0));
    CPipeline::DrawData &draw = Rebuild();
    // 3 rings × 4 corners.
    ASSERT_EQ(draw.lattice.GetCount(), 12u);
    // A corner's place from the centre of its ring.
    auto offset = [&](uint32_t m, uint32_t k) {
        VECTOR3D centre(0, 0, 0);
        for (uint32_t j = 0; j < 4; ++j) {
            centre.x += draw.lattice[m * 4 + j].x / 4;
            centre.y += draw.lattice[m * 4 + j].y / 4;
            centre.z += draw.lattice[m * 4 + j].z / 4;
        }
        const VERTEX3DCT &p = draw.lattice[m * 4 + k];
        return VECTOR3D(p.x - centre.x, p.y - centre.y, p.z - centre.z);
    };
    // Corner 0 lies along x at the first radius, and corner 1 lies along z at the second.
    EXPECT_NEAR(offset(0, 0).x, 0.2, 1e-12);
    EXPECT_NEAR(offset(1, 0).x, 0.4, 1e-12) << "the mean of 0.2 and 0.6";
    EXPECT_NEAR(offset(1, 1).z, 0.6, 1e-12) << "the mean of 0.4 and 0.8";
    EXPECT_NEAR(offset(2, 1).z, 0.8, 1e-12);
    // No corner of the middle ring leaves its ring's plane along the path.
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_NEAR(offset(1, k).y, 0.0, 1e-12) << k;
    // Every tube point lies near x = 6, yet the box's low x is 0 because it takes in the origin.
    // Its high x is 6.6, vertex 1's first radius beyond 6.
    EXPECT_EQ(draw.boundingCorners[0].x, 0.0) << "the box holds the origin";
    EXPECT_NEAR(draw.boundingCorners[7].x, 6.6, 1e-12);

    // Along +x: the rings turn into the y-z plane.
    SetControl(0, VERTEX3DC(0, 0, 0, 0), VECTOR3D(0.3, 0, 0));
    SetControl(1, VERTEX3DC(2, 0, 0, 0), VECTOR3D(0.3, 0, 0));
    Rebuild();
    // Each ring now shares a single x, so it stands across the path along x.
    for (uint32_t m = 0; m < 3; ++m)
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_NEAR(draw.lattice[m * 4 + k].x, draw.lattice[m * 4].x, 1e-12) << m << ", " << k;
    // Vertex 0 sits at the origin, so corner 0's y is its offset, the first radius of 0.2.
    EXPECT_NEAR(std::fabs(draw.lattice[0].y), 0.2, 1e-12);
}

} // namespace
