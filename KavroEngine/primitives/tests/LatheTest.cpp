// The lathe: defaults, the profile's growth and shrink, accessors, export and the object stream.
#include "PrimitiveTest.h"

#include "Lathe.h"

#include <cmath>
#include <vector>

namespace {

// Seeds the random source before each lathe is created, so every test builds its lathe after the
// same seed.
class LatheTest : public PrimitiveTest
{
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        SeedRandom(5);
        m_pLathe = Create<ILathe>(IID_ILathe);
    }
    void TearDown() override
    {
        m_pLathe->Release();
        PrimitiveTest::TearDown();
    }

    // Sets the profile's vertex count; the profile and the property list follow it. The ASSERT
    // returns only from this helper.
    void SetCount(DWORD count)
    {
        IDWORDProperty *property = nullptr;
        ASSERT_EQ(m_pLathe->GetVertexCount(&property), S_OK);
        EXPECT_EQ(property->SetValue(count), S_OK);
    }
    // Returns null, and records a failure, when GetVertex refuses the index.
    IVERTEX3DCProperty *Vertex(DWORD index)
    {
        IVERTEX3DCProperty *p = nullptr;
        EXPECT_EQ(m_pLathe->GetVertex(index, &p), S_OK);
        return p;
    }
    // Number of vertices one export puts into a fresh sink.
    size_t ExportCount(UINT mode)
    {
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
        EXPECT_EQ(m_pLathe->AddToVertexBuffer(mode, sink, TRUE), S_OK);
        const size_t count = SinkCount(sink);
        sink->Release();
        return count;
    }

    ILathe *m_pLathe = nullptr;
};

TEST_F(LatheTest, NewLatheHasTheDefaultProfile)
{
    // 35 properties, with the eight profile vertices at 27 to 34; the property at 0 also appears
    // at 26.
    EXPECT_EQ(PropertyCount(m_pLathe), 35u);
    EXPECT_EQ(PropertyAt(m_pLathe, 0), PropertyAt(m_pLathe, 26));
    IDWORDProperty *corners = nullptr;
    m_pLathe->GetCornerCount(&corners);
    EXPECT_EQ(PropertyAt(m_pLathe, 10), corners);
    IVERTEX3DProperty *centre = nullptr;
    m_pLathe->GetCentre(&centre);
    EXPECT_EQ(PropertyAt(m_pLathe, 11), centre);
    EXPECT_EQ(PropertyAt(m_pLathe, 14), &static_cast<CLathe *>(m_pLathe)->FragmentShaderProperty());
    for (DWORD k = 0; k < 8; ++k) {
        VERTEX3DC v{};
        Vertex(k)->GetValue(&v);
        // The default profile runs y from 1.0 down by 0.25 (k = 7 gives -0.75) and z from 0 to 1
        // in sevenths.
        EXPECT_DOUBLE_EQ(v.y, 1.0 - 0.25 * k);
        EXPECT_DOUBLE_EQ(v.z, k / 7.0);
        EXPECT_LE(v.x, 0.0);
        EXPECT_GE(v.x, -1.0);
        EXPECT_EQ(PropertyAt(m_pLathe, 27 + k), Vertex(k));
    }
    IDOUBLEProperty *second = nullptr;
    // Angle index 4 defaults to a full turn. The checks below show the valid ranges: angles 0 to
    // 4, states 0 to 3, vectors 0 and 1, alpha functions 0 to 2 and vertices 0 to 7.
    m_pLathe->GetAngle(4, &second);
    double angle = 0;
    second->GetValue(&angle);
    EXPECT_EQ(angle, 360.0);
    char name[16] = {};
    m_pLathe->GetName(name, sizeof(name), FALSE);
    EXPECT_STREQ(name, "Lathe");

    IDOUBLEProperty *d = nullptr;
    IBOOLProperty *b = nullptr;
    IVECTOR3DProperty *v = nullptr;
    IProperty *p = nullptr;
    IVERTEX3DCProperty *vertex = nullptr;
    EXPECT_EQ(m_pLathe->GetAngle(5, &d), E_INVALIDARG);
    EXPECT_EQ(m_pLathe->GetState(4, &b), E_INVALIDARG);
    EXPECT_EQ(m_pLathe->GetVector(2, &v), E_INVALIDARG);
    EXPECT_EQ(m_pLathe->GetAlphaFunc(3, &p), E_INVALIDARG);
    EXPECT_EQ(m_pLathe->GetVertex(8, &vertex), E_INVALIDARG);
    EXPECT_EQ(vertex, nullptr);
    EXPECT_EQ(m_pLathe->GetScale(nullptr), E_POINTER);
}

TEST_F(LatheTest, ProfileGrowsShrinksAndRevivesLinks)
{
    VERTEX3DC kept{};
    Vertex(7)->GetValue(&kept);
    SetCount(10);
    // Each added vertex adds one property: 35 + 2 = 37, and vertex 9 sits at 27 + 9 = 36.
    EXPECT_EQ(PropertyCount(m_pLathe), 37u);
    VERTEX3DC v{};
    Vertex(7)->GetValue(&v);
    EXPECT_EQ(v.x, kept.x);
    for (DWORD k : {8u, 9u}) {
        Vertex(k)->GetValue(&v);
        EXPECT_GE(v.x, 0.0);
        EXPECT_LE(v.y, 1.0);
        int link = 0;
        Vertex(k)->GetLink(&link);
        // New vertices start unlinked, with a link of -1.
        EXPECT_EQ(link, -1);
    }
    EXPECT_EQ(PropertyAt(m_pLathe, 36), Vertex(9));

    // Shrinking to 3 drops five properties (35 - 5 = 30). Growing back to 8 returns vertex 5 with
    // the link it had before.
    Vertex(5)->SetLink(4);
    SetCount(3);
    EXPECT_EQ(PropertyCount(m_pLathe), 30u);
    SetCount(8);
    int link = 0;
    Vertex(5)->GetLink(&link);
    EXPECT_EQ(link, 4);

    // Linking the count changes neither the list nor the properties.
    IDWORDProperty *count = nullptr;
    m_pLathe->GetVertexCount(&count);
    count->SetLink(0);
    EXPECT_EQ(PropertyCount(m_pLathe), 35u);
}

TEST_F(LatheTest, ExportCountsFollowTheCornersAndTheCut)
{
    // Eight vertices, 32 smooth corners.
    EXPECT_EQ(ExportCount(VERTEXBUFFER_VERTICES), 1u + 8u * 32u);
    // Seven bands lie between eight vertices; each corner gives two triangles of three vertices,
    // so 6 * 7 * 32 = 1344.
    EXPECT_EQ(ExportCount(VERTEXBUFFER_TRIANGLES), 6u * 7u * 32u);
    IBOOLProperty *state = nullptr;
    m_pLathe->GetState(0, &state);
    state->SetValue(TRUE);   // cornered: 8 corners
    // With 8 corners: 1 + 64 = 65 points and 6 * 7 * 8 = 336 triangle vertices.
    EXPECT_EQ(ExportCount(VERTEXBUFFER_VERTICES), 1u + 8u * 8u);
    EXPECT_EQ(ExportCount(VERTEXBUFFER_TRIANGLES), 6u * 7u * 8u);
    m_pLathe->GetState(2, &state);
    state->SetValue(TRUE);   // cut
    // Cut, each band has 7 segments instead of 8, so 6 * 7 * 7 = 294.
    EXPECT_EQ(ExportCount(VERTEXBUFFER_TRIANGLES), 6u * 7u * 7u);
    SetCount(1);
    // One profile vertex forms no band, so there are no triangles, only its 8 corners plus the one
    // extra point.
    EXPECT_EQ(ExportCount(VERTEXBUFFER_TRIANGLES), 0u);
    EXPECT_EQ(ExportCount(VERTEXBUFFER_VERTICES), 1u + 8u);
}

TEST_F(LatheTest, LatticeTurnsTheProfileAboutY)
{
    IBOOLProperty *cornered = nullptr;
    m_pLathe->GetState(0, &cornered);
    cornered->SetValue(TRUE);
    IDWORDProperty *corners = nullptr;
    m_pLathe->GetCornerCount(&corners);
    corners->SetValue(4);
    // Profile vertex 0 at radius 0.5, height 2, with a colour that the triangles must carry.
    const VERTEX3DC profile(0.5, 2.0, 0.0, 0xFF0000FF);
    Vertex(0)->SetValue(&profile);
    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
    m_pLathe->AddToVertexBuffer(VERTEXBUFFER_VERTICES, sink, TRUE);
    std::vector<VERTEX3DCT> points = SinkVertices(sink);
    ASSERT_EQ(points.size(), 1u + 8u * 4u);
    // Closed: corner k at angle -k * 90 degrees, u = 1 - k / 4, v = 0 for the first vertex.
    ExpectPoint(points[1], 0.5, 2.0, 0.0);
    // Corner 1 lies a quarter turn on, with u = 1 - 1 / 4 = 0.75. v is 0 for profile vertex 0 and
    // 1 for vertex 7, at points[1 + 7 * 4].
    ExpectPoint(points[2], 0.0, 2.0, -0.5);
    ExpectPoint(points[3], -0.5, 2.0, 0.0);
    EXPECT_DOUBLE_EQ(points[2].u, 0.75);
    EXPECT_DOUBLE_EQ(points[1].v, 0.0);
    EXPECT_DOUBLE_EQ(points[1 + 7 * 4].v, 1.0);
    // Triangles carry the ring colour.
    m_pLathe->AddToVertexBuffer(VERTEXBUFFER_TRIANGLES, sink, TRUE);
    points = SinkVertices(sink);
    EXPECT_EQ(points[0].color, 0xFF0000FFu);
    sink->Release();

    CLathe::DrawData &draw = static_cast<CLathe *>(m_pLathe)->GetDrawData();
    EXPECT_EQ(draw.vertices.Vertices().GetCount(), 8u * 9u);   // outline: rings of 5, lines of 8
    // 8 rings of 5 outline vertices take 40, so the first of the 4 lines starts at 5 * 8.
    EXPECT_EQ(draw.stripStarts.GetCount(), 8u + 4u);
    EXPECT_EQ(draw.stripStarts[8], 5 * 8);
    EXPECT_EQ(draw.drawable, 1);
    IVECTOR3DProperty *axis = nullptr;
    m_pLathe->GetVector(0, &axis);
    const VECTOR3D down(0, -1, 0);
    // Pointing vector 0 down leaves the lathe undrawable after the next export rebuilds the draw
    // data.
    axis->SetValue(&down);
    ExportCount(VERTEXBUFFER_VERTICES);
    EXPECT_EQ(draw.drawable, 0);
}

TEST_F(LatheTest, StreamRoundTripAndDamage)
{
    std::vector<Section> sections = ParseSections(Write(m_pLathe));
    std::vector<int64_t> ids;
    // Collects the ids of every section from index 4 on, so their order can be compared.
    for (size_t i = 4; i < sections.size(); ++i)
        ids.push_back(sections[i].id);
    const std::vector<int64_t> want = {20, 21, 0, 1, 2, 3, 4, 5, 6, 7, 8, 22, 23, 9, 10, 11, 12, 13, 14, 15,
                                       16, 17, 18, 19};
    EXPECT_EQ(ids, want);
    // Section 19 holds the eight profile vertices at 40 bytes each, 320 in all.
    EXPECT_EQ(FindSection(sections, 19)->payload.size(), 320u);
    EXPECT_EQ(FindSection(sections, 21)->payload.size(), 48u);

    const VERTEX3DC colored(0.1, 0.2, 0.3, 0x80FF0001);
    Vertex(2)->SetValue(&colored);
    Vertex(2)->SetLink(6);
    const Bytes written = Write(m_pLathe);
    const Section *vertices = FindSection(ParseSections(written), 19);
    // The record of vertex 2 starts at 2 * 40. The checks read the 16-bit fields at 32, 36 and 38
    // in that record after the colour and link were set.
    EXPECT_EQ(UInt16At(vertices->payload, 2 * 40 + 32), 0x0101);
    EXPECT_EQ(UInt16At(vertices->payload, 2 * 40 + 36), 0xFFFF);
    EXPECT_EQ(UInt16At(vertices->payload, 2 * 40 + 38), 0x8080);
    ILathe *copy = Create<ILathe>(IID_ILathe);
    Read(copy, written);
    // The round trip raises no warnings, and writing the copy gives the same bytes.
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(Write(copy), written);

    // A count that the data cannot hold is refused; the vertices then fill the kept profile.
    sections = ParseSections(written);
    for (Section &s : sections)
        if (s.id == 18)
            s.payload = Record(-1, 0xFFFFFFFF);
    Read(copy, Serialize(sections));
    std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("SN_LATHE_VERTEXCOUNT"), std::string::npos);
    UINT count = 0;
    copy->GetPropertyCount(&count);
    // The refused count leaves eight vertices, so the property count stays 35.
    EXPECT_EQ(count, 35u);
    copy->Release();
}

// Filled bands between neighbouring profile vertices: uncut, K corners from u = 1 down by 1/K and a
// closing pair at u = 0; cut, K corners from u = 1 to u = 0 without one, the last corner on the
// first for a cut of a full turn.
TEST_F(LatheTest, CutAndUncutBands)
{
    IBOOLProperty *cornered = nullptr, *cut = nullptr;
    m_pLathe->GetState(0, &cornered);
    m_pLathe->GetState(2, &cut);
    cornered->SetValue(TRUE);
    IDWORDProperty *corners = nullptr, *state = nullptr;
    m_pLathe->GetCornerCount(&corners);
    corners->SetValue(4);
    m_pLathe->GetRenderState(&state);
    // Render state 3 is used for the filled bands this test reads.
    state->SetValue(3);
    // Three profile vertices give two bands, so two strips.
    SetCount(3);
    const VERTEX3DC profile[3] = {{1, 0, 0, 0xFF0000FFu}, {1, 1, 0, 0xFF00FF00u}, {0.5, 2, 0, 0xFFFF0000u}};
    for (DWORD i = 0; i < 3; ++i)
        Vertex(i)->SetValue(&profile[i]);
    CLathe *lathe = static_cast<CLathe *>(m_pLathe);
    CLathe::DrawData &draw = lathe->GetDrawData();
    const std_vector<VERTEX3FNCT, 1> &vertices = draw.vertices.Vertices();

    struct Case
    {
        BOOL cut;
        double second;
        uint32_t bandLength;
        std::vector<float> u;   // along the first band, every second vertex
    };
    // Uncut with 4 corners: five pairs, so 10 vertices per band, u stepping by 1/4. Cut to half a
    // turn: four pairs, so 8 vertices, u stepping by 1/3.
    const Case cases[] = {
        {FALSE, 360, 10, {1.0f, 0.75f, 0.5f, 0.25f, 0.0f}},
        {TRUE, 180, 8, {1.0f, 2.0f / 3, 1.0f / 3, 0.0f}},
    };
    for (const Case &c : cases) {
        cut->SetValue(c.cut);
        IDOUBLEProperty *second = nullptr;
        m_pLathe->GetAngle(4, &second);
        second->SetValue(c.second);
        lathe->UpdateDrawData();
        ASSERT_EQ(draw.stripStarts.GetCount(), 2u) << "cut " << c.cut;
        EXPECT_EQ(draw.stripStarts[1], static_cast<int>(c.bandLength));
        EXPECT_EQ(draw.stripLengths[0], static_cast<int>(c.bandLength));
        // Two bands of bandLength vertices each.
        ASSERT_EQ(vertices.GetCount(), 2u * c.bandLength);
        for (size_t k = 0; k < c.u.size(); ++k) {
            EXPECT_FLOAT_EQ(vertices[2 * k].s, c.u[k]) << "cut " << c.cut << ", corner " << k;
            // Both vertices of a pair share u and differ only in which profile vertex they come
            // from.
            EXPECT_EQ(vertices[2 * k + 1].s, vertices[2 * k].s);
        }
        // Each vertex has the colour of its profile vertex and v from the profile's place.
        EXPECT_EQ(vertices[0].r, 0xFF);
        EXPECT_EQ(vertices[1].g, 0xFF);
        // t is the profile index over count - 1: 1 / 2 for the middle of three vertices.
        EXPECT_FLOAT_EQ(vertices[1].t, 0.5f);
        EXPECT_EQ(vertices[c.bandLength].g, 0xFF) << "the second band runs from vertex 1";
        EXPECT_EQ(vertices[c.bandLength + 1].b, 0xFF) << "to vertex 2";
    }

    // A cut of a full turn: K - 1 segments, the last corner on the first.
    IDOUBLEProperty *second = nullptr;
    m_pLathe->GetAngle(4, &second);
    second->SetValue(360.0);
    lathe->UpdateDrawData();
    // Cut to a full turn with 4 corners, the corners fall at 0, 120, 240 and 360 degrees. Corner 3
    // therefore meets corner 0, and corner 1 at 120 degrees on radius 1 gives z = sin(120°).
    EXPECT_NEAR(draw.lattice[3].x, draw.lattice[0].x, 1e-12);
    EXPECT_NEAR(draw.lattice[3].z, draw.lattice[0].z, 1e-12);
    EXPECT_NEAR(draw.lattice[1].z, 1.0 * sin(2 * 3.141592653589793 / 3), 1e-12) << "turning towards +z";
    cut->SetValue(FALSE);
    lathe->UpdateDrawData();
    EXPECT_NEAR(draw.lattice[1].z, -1.0, 1e-12) << "uncut: a quarter turn towards -z";
    // The bounds run from profile vertex 0 at y = 0 to vertex 2 at y = 2.
    EXPECT_EQ(draw.boundingCorners[0].y, 0.0);
    EXPECT_EQ(draw.boundingCorners[7].y, 2.0);
}

} // namespace
