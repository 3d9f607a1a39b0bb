// The mesh: list operations, refused indices, export and the object stream.
#include "PrimitiveTest.h"

#include "Mesh.h"

#include <cstring>

namespace {

// Gives each test a fresh mesh and releases it afterwards. The helpers flatten the mesh's lists
// into vectors, so a whole list can be compared in one check.
class MeshTest : public PrimitiveTest
{
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        m_pMesh = Create<IMesh>(IID_IMesh);
    }
    void TearDown() override
    {
        m_pMesh->Release();
        PrimitiveTest::TearDown();
    }

    // Points P0..P(n-1) at (k, 10 k, 0).
    void AddPoints(DWORD n)
    {
        // Because x equals the point's number k, a point's x still tells which original point it
        // is after removals. The ASSERT below ends only this helper on failure, not the calling
        // test.
        std::vector<VERTEX3D> points;
        for (DWORD k = 0; k < n; ++k)
            points.emplace_back(k, 10.0 * k, 0);
        ASSERT_EQ(m_pMesh->AddVertices(points.data(), n), S_OK);
    }
    // Coordinate k is (0.1 k, 0.2 k), so coordinate 0 is (0, 0).
    void AddTexCoords(DWORD n)
    {
        std::vector<TEXCOORD> coords;
        for (DWORD k = 0; k < n; ++k)
            coords.emplace_back(0.1 * k, 0.2 * k);
        ASSERT_EQ(m_pMesh->AddTexCoords(coords.data(), n), S_OK);
    }
    // Returns three entries per triangle: the point indices, or the coordinate indices when
    // texCoords is set. The other out pointer is null, so GetTriangle fills just one list.
    std::vector<DWORD> Triangles(bool texCoords = false)
    {
        DWORD count = 0;
        m_pMesh->GetTriangleCount(&count);
        std::vector<DWORD> entries(3 * count);
        for (DWORD t = 0; t < count; ++t)
            EXPECT_EQ(texCoords ? m_pMesh->GetTriangle(t, nullptr, &entries[3 * t])
                                : m_pMesh->GetTriangle(t, &entries[3 * t], nullptr),
                      S_OK);
        return entries;
    }
    std::vector<double> PointXs()
    {
        DWORD count = 0;
        m_pMesh->GetVertexCount(&count);
        std::vector<double> xs;
        for (DWORD i = 0; i < count; ++i) {
            VERTEX3D p{};
            m_pMesh->GetVertex(i, &p);
            xs.push_back(p.x);
        }
        return xs;
    }
    std::vector<VERTEX3DCT> Export(UINT mode)
    {
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
        EXPECT_EQ(m_pMesh->AddToVertexBuffer(mode, sink, TRUE), S_OK);
        std::vector<VERTEX3DCT> vertices = SinkVertices(sink);
        sink->Release();
        return vertices;
    }
    // The implementation behind the interface, used for the draw data, the changed flag and
    // ValidateIndices.
    CMesh &Mesh() { return *static_cast<CMesh *>(m_pMesh); }

    IMesh *m_pMesh = nullptr;
};

TEST_F(MeshTest, NewMeshHasItsDefaults)
{
    // Sixteen properties. Slots 0 and 15 hold the same property object, and slot 9 holds the
    // fragment shader.
    EXPECT_EQ(PropertyCount(m_pMesh), 16u);
    EXPECT_EQ(PropertyAt(m_pMesh, 0), PropertyAt(m_pMesh, 15));
    EXPECT_EQ(PropertyAt(m_pMesh, 9), &Mesh().FragmentShaderProperty());
    ICOLORREFProperty *color = nullptr;
    m_pMesh->GetColor(&color);
    COLORREF c = 0;
    color->GetValue(&c);
    EXPECT_EQ(c, 0xFFFF7F3Fu);
    IDWORDProperty *cull = nullptr;
    m_pMesh->GetCullMode(&cull);
    DWORD value = 0;
    cull->GetValue(&value);
    EXPECT_EQ(value, 1u);
    double orientation[4] = {};
    m_pMesh->GetScaleOrientation(orientation);
    EXPECT_EQ(orientation[1], 1.0);
    // Seeded with a non-null value so the check can see the failed call write null back.
    IProperty *p = reinterpret_cast<IProperty *>(1);
    EXPECT_EQ(m_pMesh->GetAlphaFunc(3, &p), E_INVALIDARG);
    EXPECT_EQ(p, nullptr);
    // A null out pointer gives E_POINTER rather than E_INVALIDARG.
    EXPECT_EQ(m_pMesh->GetAlphaFunc(0, nullptr), E_POINTER);
}

TEST_F(MeshTest, AddAndGetCheckTheirArguments)
{
    // Null data is refused even for a count of zero.
    EXPECT_EQ(m_pMesh->AddVertices(nullptr, 0), E_POINTER);
    // Rebuilding first clears the changed flag, so IsChanged below shows only the effect of the
    // next call.
    Mesh().UpdateDrawData();
    // Null coordinates with a count of 5 succeed without marking the mesh changed.
    EXPECT_EQ(m_pMesh->AddTexCoords(nullptr, 5), S_OK);
    BOOL changedAfterNull = Mesh().IsChanged();
    EXPECT_FALSE(changedAfterNull);
    AddPoints(4);
    const DWORD two[6] = {0, 1, 2, 1, 2, 3};
    // Without coordinate indices, every corner of both triangles gets MESH_NO_TEXCOORD.
    ASSERT_EQ(m_pMesh->AddTriangles(two, nullptr, 2), S_OK);
    EXPECT_EQ(Triangles(true), std::vector<DWORD>(6, MESH_NO_TEXCOORD));

    DWORD entries[3] = {};
    // An out-of-range triangle index is reported before the null pointers are.
    EXPECT_EQ(m_pMesh->GetTriangle(5, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_pMesh->GetTriangle(0, nullptr, nullptr), E_POINTER);
    DWORD tex[3] = {7, 7, 7};
    // Only the point indices are asked for. Triangle 1 is {1, 2, 3}, and tex, never passed, keeps
    // its 7s.
    EXPECT_EQ(m_pMesh->GetTriangle(1, entries, nullptr), S_OK);
    EXPECT_EQ(entries[2], 3u);
    EXPECT_EQ(tex[0], 7u);
    VERTEX3D p{};
    // With four points, index 4 is one past the end.
    EXPECT_EQ(m_pMesh->GetVertex(4, &p), E_INVALIDARG);
    EXPECT_EQ(m_pMesh->GetVertex(0, nullptr), E_POINTER);
    const double orientation[4] = {1, 0, 0, 45};
    // Rebuilt again so the effect of the setter can be seen on its own. Setting the orientation
    // leaves the flag clear.
    Mesh().UpdateDrawData();
    EXPECT_EQ(m_pMesh->SetScaleOrientation(orientation), S_OK);
    EXPECT_FALSE(Mesh().IsChanged());
}

// Triangles may name only existing points and coordinates (or no coordinate).
TEST_F(MeshTest, TrianglesNamingMissingElementsAreRefused)
{
    // Three points and two coordinates, so point index 3 and coordinate index 2 are each one past
    // the end.
    AddPoints(3);
    AddTexCoords(2);
    struct Case
    {
        DWORD vertices[3];
        DWORD texCoords[3];
        HRESULT result;
    } cases[] = {{{0, 1, 2}, {0, 1, MESH_NO_TEXCOORD}, S_OK},
                 {{0, 1, 3}, {0, 0, 0}, E_INVALIDARG},
                 {{0, 1, 0xFFFFFFFF}, {0, 0, 0}, E_INVALIDARG},
                 {{0, 1, 2}, {0, 2, 0}, E_INVALIDARG}};
    // Each case tries both adding a triangle and replacing triangle 0. Only case 1 is accepted:
    // its third corner has no coordinate. Case 2 names point 3, case 3 names point 0xFFFFFFFF, and
    // case 4 names coordinate 2. So one triangle remains.
    for (const Case &c : cases) {
        EXPECT_EQ(m_pMesh->AddTriangles(c.vertices, c.texCoords, 1), c.result);
        EXPECT_EQ(m_pMesh->SetTriangle(0, c.vertices, c.texCoords), c.result == S_OK ? S_OK : E_INVALIDARG);
    }
    DWORD count = 0;
    m_pMesh->GetTriangleCount(&count);
    EXPECT_EQ(count, 1u);
}

TEST_F(MeshTest, RemovingPointsDropsTheirTrianglesAndRefusesStaleOnes)
{
    // The points have x 0 to 4, matching their numbers.
    AddPoints(5);
    const DWORD triangle[3] = {1, 3, 4};
    ASSERT_EQ(m_pMesh->AddTriangles(triangle, nullptr, 1), S_OK);
    const DWORD remove[3] = {2, 2, 0};
    // Index 2 listed twice removes one point. Points 0 and 2 go, leaving the former points 1, 3
    // and 4 at positions 0, 1 and 2. The triangle names neither removed point, so it stays, and
    // its indices are not renumbered.
    ASSERT_EQ(m_pMesh->RemoveVertices(remove, 3), S_OK);
    EXPECT_EQ(PointXs(), (std::vector<double>{1, 3, 4}));
    EXPECT_EQ(Triangles(), (std::vector<DWORD>{1, 3, 4}));
    // Entries 3 and 4 name no point now: they are drawn and exported as point 0, and stay stored.
    EXPECT_EQ(Mesh().ValidateIndices(), 2u);
    const std::vector<VERTEX3DCT> exported = Export(VERTEXBUFFER_TRIANGLES);
    ASSERT_EQ(exported.size(), 3u);
    // Entry 1 now names the point with x 3. Entries 3 and 4 give point 0, whose x is 1.
    EXPECT_EQ(exported[0].x, 3.0);
    EXPECT_EQ(exported[1].x, 1.0);
    EXPECT_EQ(exported[2].x, 1.0);
    ASSERT_EQ(Mesh().GetDrawData().vertices.Vertices().GetCount(), 3u);
    EXPECT_EQ(Mesh().GetDrawData().vertices.Vertices()[2].x, 1.0f);
    // Neither the export nor the validation rewrites the stored entries.
    EXPECT_EQ(Triangles(), (std::vector<DWORD>{1, 3, 4}));

    // Two triangles sharing point 0 both go with it; the last point goes for an index at the count.
    ASSERT_EQ(m_pMesh->RemoveTriangles(remove + 2, 1), S_OK);
    // The two new points have x 0 and 1, so the list reads x {1, 3, 4, 0, 1}.
    AddPoints(2);
    const DWORD shared[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(m_pMesh->AddTriangles(shared, nullptr, 2), S_OK);
    const DWORD zero = 0;
    // Both triangles use point 0, so both go with it. The points left have x {3, 4, 0, 1}.
    ASSERT_EQ(m_pMesh->RemoveVertices(&zero, 1), S_OK);
    EXPECT_TRUE(Triangles().empty());
    DWORD points = 0;
    m_pMesh->GetVertexCount(&points);
    const DWORD atCount = points;
    // Index 4 equals the count of 4, and the last point, x 1, is removed.
    ASSERT_EQ(m_pMesh->RemoveVertices(&atCount, 1), S_OK);
    EXPECT_EQ(PointXs(), (std::vector<double>{3, 4, 0}));
}

TEST_F(MeshTest, RemovingTexCoordsAndTriangles)
{
    AddPoints(3);
    AddTexCoords(3);
    const DWORD vertices[6] = {0, 1, 2, 2, 1, 0};
    const DWORD texCoords[6] = {0, 1, 2, 1, 1, 1};
    ASSERT_EQ(m_pMesh->AddTriangles(vertices, texCoords, 2), S_OK);
    const DWORD one = 1;
    // Every entry that named coordinate 1 loses its coordinate. Entry 2 keeps the index 2, which
    // now equals the count of 2.
    ASSERT_EQ(m_pMesh->RemoveTexCoords(&one, 1), S_OK);
    EXPECT_EQ(Triangles(true),
              (std::vector<DWORD>{0, MESH_NO_TEXCOORD, 2, MESH_NO_TEXCOORD, MESH_NO_TEXCOORD, MESH_NO_TEXCOORD}));
    DWORD count = 0;
    m_pMesh->GetTexCoordCount(&count);
    EXPECT_EQ(count, 2u);
    // Entries 1 and 2 now name nothing: in the textured draw data they stand for the first
    // texture coordinate (0, 0), not for their corners' defaults (0, 1) and (1, 0).
    IDWORDProperty *state = nullptr;
    m_pMesh->GetRenderState(&state);
    // Render state 4 gives the textured draw data read below, rebuilt by the export.
    state->SetValue(4);
    Export(VERTEXBUFFER_VERTICES);
    const VERTEX3FNT *drawn = Mesh().GetDrawData().vertices.Vertices().GetData();
    // Draw vertices follow the corners, three per triangle. Vertices 1 and 2 are triangle 0's
    // second and third corners; vertex 5 is triangle 1's third corner.
    EXPECT_FLOAT_EQ(drawn[2].s, 0.0f);
    EXPECT_FLOAT_EQ(drawn[2].t, 0.0f);
    EXPECT_FLOAT_EQ(drawn[1].t, 0.0f);
    EXPECT_FLOAT_EQ(drawn[5].s, 0.0f);
    // Without any texture coordinate every corner takes its default.
    const DWORD both[2] = {0, 1};
    ASSERT_EQ(m_pMesh->RemoveTexCoords(both, 2), S_OK);
    Export(VERTEXBUFFER_VERTICES);
    drawn = Mesh().GetDrawData().vertices.Vertices().GetData();
    // With the list empty, corner 1 takes (0, 1) and corner 2 takes (1, 0).
    EXPECT_FLOAT_EQ(drawn[1].t, 1.0f);
    EXPECT_FLOAT_EQ(drawn[2].s, 1.0f);
    EXPECT_FLOAT_EQ(drawn[2].t, 0.0f);
    const DWORD beyond = 7;
    // A triangle index past the count is accepted and removes nothing.
    ASSERT_EQ(m_pMesh->RemoveTriangles(&beyond, 1), S_OK);
    EXPECT_EQ(Triangles(), (std::vector<DWORD>{0, 1, 2}));
}

TEST_F(MeshTest, ExportAndDrawData)
{
    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
    // Mode 2 is refused; this is tried on the still empty mesh.
    EXPECT_EQ(m_pMesh->AddToVertexBuffer(2, sink, TRUE), E_INVALIDARG);
    sink->Release();
    const VERTEX3D triangle[4] = {VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 0), VERTEX3D(0, 0, 4)};
    m_pMesh->AddVertices(triangle, 4);
    const DWORD entries[6] = {0, 1, 2, 0, 2, 3};
    m_pMesh->AddTriangles(entries, nullptr, 2);
    IVERTEX3DProperty *centre = nullptr;
    m_pMesh->GetCentre(&centre);
    const VERTEX3D at(5, 6, 7);
    centre->SetValue(&at);
    // The vertices export starts with the centre, then the four points: five in all.
    std::vector<VERTEX3DCT> points = Export(VERTEXBUFFER_VERTICES);
    ASSERT_EQ(points.size(), 5u);
    ExpectPoint(points[0], 5, 6, 7);
    EXPECT_EQ(points[0].color, 0xFF7F7F7Fu);
    EXPECT_EQ(points[1].color, 0u);   // points come as VERTEX3D
    ExpectPoint(points[4], 0, 0, 4);
    // Two triangles give six corners, and the last corner is point 3.
    std::vector<VERTEX3DCT> triangles = Export(VERTEXBUFFER_TRIANGLES);
    ASSERT_EQ(triangles.size(), 6u);
    ExpectPoint(triangles[5], 0, 0, 4);

    IDWORDProperty *state = nullptr;
    m_pMesh->GetRenderState(&state);
    // Render state 3 gives one draw vertex per triangle corner, each with a normal.
    state->SetValue(3);
    Export(VERTEXBUFFER_VERTICES);
    // A reference held across the later rebuilds, which refill the same draw data in place.
    CMesh::DrawData &draw = Mesh().GetDrawData();
    ASSERT_EQ(draw.vertices.Vertices().GetCount(), 6u);
    // Triangle 0, 1, 2 lies in the z = 0 plane, and its expected normal points along +z.
    EXPECT_FLOAT_EQ(draw.vertices.Vertices()[0].nz, 1.0f);
    // The bounding box runs from the origin up to z = 4, the height of point 3.
    EXPECT_DOUBLE_EQ(draw.boundingCorners[0].x, 0.0);
    EXPECT_DOUBLE_EQ(draw.boundingCorners[7].z, 4.0);
    IBOOLProperty *inverted = nullptr;
    m_pMesh->GetNormalInvertedState(&inverted);
    inverted->SetValue(TRUE);
    Export(VERTEXBUFFER_VERTICES);
    // Inverting the normals flips their sign.
    EXPECT_FLOAT_EQ(draw.vertices.Vertices()[1].nz, -1.0f);
    state->SetValue(5);
    Export(VERTEXBUFFER_VERTICES);
    // Render state 5 leaves the draw data with no vertices.
    EXPECT_EQ(draw.vertices.Vertices().GetCount(), 0u);
}

TEST_F(MeshTest, StreamRoundTripAndTexCoordIndexFitting)
{
    std::vector<Section> sections = ParseSections(Write(m_pMesh));
    std::vector<int64_t> ids;
    // The first four sections are skipped; the mesh's own sections follow in the id order below.
    for (size_t i = 4; i < sections.size(); ++i)
        ids.push_back(sections[i].id);
    EXPECT_EQ(ids, (std::vector<int64_t>{12, 13, 0, 1, 2, 3, 14, 15, 4, 5, 6, 7, 8, 9, 10, 11}));
    // On an empty mesh, sections 8 to 11 each hold only an 8-byte count.
    for (int64_t id : {8, 9, 10, 11})
        EXPECT_EQ(FindSection(sections, id)->payload, Bytes(8)) << id;

    AddPoints(4);
    AddTexCoords(2);
    const DWORD entries[6] = {0, 1, 2, 1, 2, 3};
    const DWORD tex[6] = {0, 1, MESH_NO_TEXCOORD, 1, 0, 1};
    m_pMesh->AddTriangles(entries, tex, 2);
    IDOUBLEProperty *angle = nullptr;
    m_pMesh->GetAngle(&angle);
    // A tiny angle, so the byte comparison below also covers a value near the bottom of the double
    // range.
    angle->SetValue(1e-37);
    const Bytes written = Write(m_pMesh);
    sections = ParseSections(written);
    // Section 11 holds a count and then the coordinate indices. Skipping the count and two entries
    // reaches the third entry, the missing coordinate, stored as 0xFFFFFFFF.
    EXPECT_EQ(Int64At(FindSection(sections, 11)->payload, 8 + 2 * 8), 0xFFFFFFFFll);
    IMesh *copy = Create<IMesh>(IID_IMesh);
    Read(copy, written);
    EXPECT_TRUE(Warnings().empty());
    // Writing the copy again gives the same bytes, so the round trip neither loses nor changes
    // anything.
    EXPECT_EQ(Write(copy), written);

    // Texture-coordinate indices are fitted to the vertex indices.
    struct Case
    {
        std::vector<int64_t> stored;
        std::vector<DWORD> want;
    } cases[] = {{{}, {0, 0, 0, 0, 0, 0}},
                 {{4, 5, 6}, {4, 5, 6, 4, 5, 6}},
                 {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6}}};
    // Section 11 is replaced by a count and the given entries. With no entries, all six come back
    // as 0. Three entries repeat to fill six. Twelve entries are cut to the first six.
    for (const Case &c : cases) {
        std::vector<Section> changed = sections;
        for (Section &s : changed) {
            if (s.id != 11)
                continue;
            s.payload.clear();
            AppendInt64(s.payload, static_cast<int64_t>(c.stored.size()));
            for (int64_t e : c.stored)
                AppendInt64(s.payload, e);
        }
        // Reading into the same copy again replaces its lists from the changed sections.
        Read(copy, Serialize(changed));
        DWORD got[6] = {};
        copy->GetTriangle(0, nullptr, got);
        copy->GetTriangle(1, nullptr, got + 3);
        EXPECT_EQ(std::vector<DWORD>(got, got + 6), c.want);
    }
    copy->Release();
}

// A list count is believed only as far as the section holds its records.
TEST_F(MeshTest, StoredCountsAreBoundedByTheSectionBytes)
{
    AddPoints(3);
    std::vector<Section> sections = ParseSections(Write(m_pMesh));
    // Section 8, the points, gets its count bytes overwritten. Section 9 gets a count of
    // 0xFFFFFFFF followed by a single entry.
    for (Section &s : sections) {
        if (s.id == 8)
            memcpy(s.payload.data(), "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8);
        if (s.id == 9) {
            s.payload.clear();
            AppendInt64(s.payload, 0xFFFFFFFF);
            AppendInt64(s.payload, 2);
        }
    }
    IMesh *copy = Create<IMesh>(IID_IMesh);
    Read(copy, Serialize(sections));
    std::vector<std::string> warnings = Warnings();
    // One warning per damaged section, in section order.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("SN_MESH_VERTICES\" beyond end"), std::string::npos);
    EXPECT_NE(warnings[1].find("SN_MESH_VERTEX_INDICES\" beyond end"), std::string::npos);
    DWORD count = 0;
    copy->GetVertexCount(&count);
    // All three stored points are still read, and the single index entry forms no triangle.
    EXPECT_EQ(count, 3u);
    copy->GetTriangleCount(&count);
    EXPECT_EQ(count, 0u);
    copy->Release();
}

} // namespace
