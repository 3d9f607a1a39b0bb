// CBox: property indices and defaults, the corners and faces it exports, diffusion, its
// accessors, the stored forms of its sections and the faces of its draw data.
#include "PrimitiveTest.h"
#include "SolidTestHelpers.h"

#include "Box.h"

#include <cmath>
#include <cstring>

namespace {

// Fixture that makes a new IBox before each test and releases it afterwards. Its helpers wrap the
// box's accessors, so each test can compare property objects by identity or read their values.
class BoxTest : public PrimitiveTest
{
protected:
    // The base fixture is set up before the box is created. TearDown undoes the two steps in the
    // reverse order.
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        m_pBox = Create<IBox>(IID_IBox);
    }
    void TearDown() override
    {
        m_pBox->Release();
        PrimitiveTest::TearDown();
    }

    // Pushes the box into a new VERTEX3DCT sink, checks that the call returns S_OK, then copies
    // the vertices out before the sink is released. Mode 0 gives an origin point followed by the
    // corners; mode 1 gives the triangle list.
    std::vector<VERTEX3DCT> Export(UINT mode)
    {
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
        EXPECT_EQ(m_pBox->AddToVertexBuffer(mode, sink, TRUE), S_OK);
        std::vector<VERTEX3DCT> vertices = SinkVertices(sink);
        sink->Release();
        return vertices;
    }
    // Works with any accessor that takes a selector and an out pointer. A failing call records a
    // test failure but still returns whatever was written, which can be nullptr.
    template <class I>
    I *Get(HRESULT (STDMETHODCALLTYPE IBox::*accessor)(DWORD, I **), DWORD which)
    {
        I *p = nullptr;
        EXPECT_EQ((m_pBox->*accessor)(which, &p), S_OK);
        return p;
    }
    // Both accessors take a corner and an axis, and both return through a common IProperty pointer
    // so the result can be compared with PropertyAt. The return code is not checked: a rejected
    // selector yields the nullptr the accessor writes.
    IProperty *Entry(bool colour, DWORD corner, DWORD axis)
    {
        IProperty *p = nullptr;
        if (colour)
            m_pBox->GetColor(corner, axis, reinterpret_cast<ICOLORREFProperty **>(&p));
        else
            m_pBox->GetTexCoord(corner, axis, reinterpret_cast<ITEXCOORDProperty **>(&p));
        return p;
    }
    // Downcasts to CBox to reach the face draw data, which IBox does not expose. The reference
    // points into the box and only reflects the last export.
    const kavro::SolidFacesDrawData &Draw() { return static_cast<CBox *>(m_pBox)->GetFacesDrawData(); }

    // Owned reference, released in TearDown.
    IBox *m_pBox = nullptr;
};

TEST_F(BoxTest, PropertyIndices)
{
    // ASSERT stops the test here so that the index loops below never read past the property list.
    ASSERT_EQ(PropertyCount(m_pBox), 107u);
    EXPECT_EQ(PropertyAt(m_pBox, 1), Get(&IBox::GetAngle, 0));
    EXPECT_EQ(PropertyAt(m_pBox, 2), Get(&IBox::GetAngle, 1));
    IVERTEX3DProperty *centre = nullptr;
    IDOUBLEProperty *diffusion = nullptr;
    IVECTOR3DProperty *dimensions = nullptr;
    IBOOLProperty *inverted = nullptr;
    m_pBox->GetCentre(&centre);
    m_pBox->GetDiffusion(&diffusion);
    m_pBox->GetDimensions(&dimensions);
    m_pBox->GetNormalInvertedState(&inverted);
    EXPECT_EQ(PropertyAt(m_pBox, 3), centre);
    EXPECT_EQ(PropertyAt(m_pBox, 4), diffusion);
    EXPECT_EQ(PropertyAt(m_pBox, 5), dimensions);
    EXPECT_EQ(PropertyAt(m_pBox, 6), inverted);
    // Each face takes eight consecutive indices starting at 7. Face 5's texture therefore sits at
    // 14 + 40 = 54, and the corner entries start right after it, at 55.
    for (DWORD f = 0; f < 6; ++f) {
        IProperty *enable = nullptr, *function = nullptr, *reference = nullptr;
        m_pBox->GetAlphaFunc(0, f, &enable);
        m_pBox->GetAlphaFunc(1, f, &function);
        m_pBox->GetAlphaFunc(2, f, &reference);
        EXPECT_EQ(PropertyAt(m_pBox, 7 + 8 * f), Get(&IBox::GetAlphaBlend, f));
        EXPECT_EQ(PropertyAt(m_pBox, 8 + 8 * f), enable);
        EXPECT_EQ(PropertyAt(m_pBox, 9 + 8 * f), function);
        EXPECT_EQ(PropertyAt(m_pBox, 10 + 8 * f), reference);
        EXPECT_EQ(PropertyAt(m_pBox, 11 + 8 * f), Get(&IBox::GetCullMode, f));
        EXPECT_EQ(PropertyAt(m_pBox, 13 + 8 * f), Get(&IBox::GetRenderState, f));
        EXPECT_EQ(PropertyAt(m_pBox, 14 + 8 * f), Get(&IBox::GetTexture, f));
        // Index 12 + 8f has no accessor on IBox, so it is read through PropertyAt as an int.
        int fragment = 0;
        static_cast<IINTProperty *>(PropertyAt(m_pBox, 12 + 8 * f))->GetValue(&fragment);
        EXPECT_EQ(fragment, -1);
    }
    // Entry e means corner e / 3 on axis e % 3, with its colour and texture coordinate at adjacent
    // indices. For example, e = 7 is corner 2, axis 1, at indices 69 and 70, and e = 23 ends at
    // 101 and 102.
    for (DWORD e = 0; e < 24; ++e) {
        EXPECT_EQ(PropertyAt(m_pBox, 55 + 2 * e), Entry(true, e / 3, e % 3));
        EXPECT_EQ(PropertyAt(m_pBox, 56 + 2 * e), Entry(false, e / 3, e % 3));
    }
    // Indices 0 and 106 are not compared with any accessor.
    EXPECT_EQ(PropertyAt(m_pBox, 103), Get(&IBox::GetState, 0));
    EXPECT_EQ(PropertyAt(m_pBox, 104), Get(&IBox::GetVector, 0));
    EXPECT_EQ(PropertyAt(m_pBox, 105), Get(&IBox::GetVector, 1));
}

TEST_F(BoxTest, Defaults)
{
    for (DWORD f = 0; f < 6; ++f) {
        // The initial values differ from the expected defaults, so a GetValue that writes nothing
        // fails the checks.
        DWORD state = 0, cull = 9;
        int texture = 0;
        BOOL blend = TRUE;
        Get(&IBox::GetRenderState, f)->GetValue(&state);
        Get(&IBox::GetCullMode, f)->GetValue(&cull);
        Get(&IBox::GetTexture, f)->GetValue(&texture);
        Get(&IBox::GetAlphaBlend, f)->GetValue(&blend);
        EXPECT_EQ(state, 2u);
        EXPECT_EQ(cull, 0u);
        EXPECT_EQ(texture, -1);
        EXPECT_FALSE(blend);
    }
    // Rows follow the entry order e used by Entry: row 0 is corner 0, axis 0, and row 23 is corner
    // 7, axis 2.
    const double uv[24][2] = {{1, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 0}, {1, 1}, {1, 0}, {1, 0}, {0, 1}, {0, 0},
                              {0, 1}, {0, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}, {0, 0}, {1, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}};
    for (DWORD e = 0; e < 24; ++e) {
        TEXCOORD t;
        static_cast<ITEXCOORDProperty *>(Entry(false, e / 3, e % 3))->GetValue(&t);
        EXPECT_EQ(t.u, uv[e][0]) << e;
        EXPECT_EQ(t.v, uv[e][1]) << e;
        COLORREF c = 0;
        static_cast<ICOLORREFProperty *>(Entry(true, e / 3, e % 3))->GetValue(&c);
        // All 24 entries start with the same colour.
        EXPECT_EQ(c, 0xFFFFAF7Fu);
    }
    double diffusion = 0;
    IDOUBLEProperty *d = nullptr;
    m_pBox->GetDiffusion(&d);
    d->GetValue(&diffusion);
    // The default equals the float 0.005 widened to double, not the double 0.005, so the exact
    // comparison needs the cast.
    EXPECT_EQ(diffusion, static_cast<double>(0.005f));
    VECTOR3D v;
    // Only the component expected to be 1 is checked on each vector.
    Get(&IBox::GetVector, 0)->GetValue(&v);
    EXPECT_EQ(v.y, 1.0);
    Get(&IBox::GetVector, 1)->GetValue(&v);
    EXPECT_EQ(v.x, 1.0);
}

TEST_F(BoxTest, ExportsCornersAndFaces)
{
    std::vector<VERTEX3DCT> points = Export(0);
    // Nine points: an origin point carrying no colour, then the eight corners in index order.
    ASSERT_EQ(points.size(), 9u);
    ExpectPoint(points[0], 0, 0, 0, 0);
    EXPECT_EQ(points[0].color, 0u);
    // Corner k's coordinates. Corners 0 to 3 lie at z = -0.1 and corners 4 to 7 at z = +0.1, so
    // the default box measures 0.2 along each axis.
    const double c[8][3] = {{-0.1, -0.1, -0.1}, {0.1, -0.1, -0.1}, {0.1, 0.1, -0.1}, {-0.1, 0.1, -0.1},
                            {-0.1, -0.1, 0.1},  {0.1, -0.1, 0.1},  {0.1, 0.1, 0.1},  {-0.1, 0.1, 0.1}};
    for (int k = 0; k < 8; ++k) {
        ExpectPoint(points[k + 1], c[k][0], c[k][1], c[k][2], 1e-15);
        EXPECT_EQ(points[k + 1].color, 0u);   // the corners go in without colour
    }

    std::vector<VERTEX3DCT> triangles = Export(1);
    // 36 vertices is 6 faces times 2 triangles times 3 vertices.
    ASSERT_EQ(triangles.size(), 36u);
    // Face 0: corners 4, 0, 7 and 0, 7, 3 with the entries 12, 0, 21 and 0, 21, 9.
    const int corners[6] = {4, 0, 7, 0, 7, 3};
    // These match the default table. Entry 12 (corner 4, axis 0) is {0, 1}, entry 0 is {1, 1},
    // entry 21 (corner 7, axis 0) is {0, 0}, and entry 9 (corner 3, axis 0) is {1, 0}. Face 0
    // therefore uses the axis-0 entries of its corners.
    const double uv[6][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 1}, {0, 0}, {1, 0}};
    for (int k = 0; k < 6; ++k) {
        ExpectPoint(triangles[k], c[corners[k]][0], c[corners[k]][1], c[corners[k]][2], 1e-15);
        EXPECT_EQ(triangles[k].u, uv[k][0]) << k;
        EXPECT_EQ(triangles[k].v, uv[k][1]) << k;
        // Face vertices take the entry colour, unlike the colourless corners of mode 0.
        EXPECT_EQ(triangles[k].color, 0xFFFFAF7Fu);
    }

    // Centre, vectors and angles are drawing's: the export stays in the box's own frame.
    VERTEX3D centre(5, 5, 5);
    IVERTEX3DProperty *centreProperty = nullptr;
    m_pBox->GetCentre(&centreProperty);
    // These are set only after the first export, so that export can serve as the untransformed
    // reference.
    centreProperty->SetValue(&centre);
    Get(&IBox::GetAngle, 0)->SetValue(90);
    Get(&IBox::GetAngle, 1)->SetValue(45);
    VECTOR3D axis(1, 0, 0);
    Get(&IBox::GetVector, 0)->SetValue(&axis);
    std::vector<VERTEX3DCT> placed = Export(1);
    for (size_t k = 0; k < placed.size(); ++k)
        ExpectPoint(placed[k], triangles[k].x, triangles[k].y, triangles[k].z, 0);
    // Checks that the centre did reach the box, which is why the unchanged export proves
    // something.
    EXPECT_EQ(static_cast<CBox *>(m_pBox)->GetPlacement().centre.x, 5.0);
}

TEST_F(BoxTest, DiffusionMovesTheCornersTheSameEveryTime)
{
    std::vector<VERTEX3DCT> plain = Export(0);
    IDOUBLEProperty *diffusion = nullptr;
    m_pBox->GetDiffusion(&diffusion);
    diffusion->SetValue(1.0);
    // Setting an amount does not move the corners while diffused state 0 is off.
    EXPECT_EQ(Export(0)[1].x, plain[1].x);   // not diffused yet
    Get(&IBox::GetState, 0)->SetValue(TRUE);
    std::vector<VERTEX3DCT> moved = Export(0);
    // Expected offsets of corners 0 and 1 (points 1 and 2) at an amount of 1.0.
    const double first[3] = {0.998750, 0.839954, 0.670882}, second[3] = {0.099833, 0.911616, 0.995004};
    EXPECT_NEAR(moved[1].x - plain[1].x, first[0], 1e-6);
    EXPECT_NEAR(moved[1].y - plain[1].y, first[1], 1e-6);
    EXPECT_NEAR(moved[1].z - plain[1].z, first[2], 1e-6);
    EXPECT_NEAR(moved[2].x - plain[2].x, second[0], 1e-6);
    EXPECT_NEAR(moved[2].y - plain[2].y, second[1], 1e-6);
    EXPECT_NEAR(moved[2].z - plain[2].z, second[2], 1e-6);
    // A rebuild must reproduce the same offsets exactly, so the displacement is repeatable rather
    // than drawn afresh.
    Get(&IBox::GetAngle, 0)->SetValue(3);   // another rebuild
    std::vector<VERTEX3DCT> again = Export(0);
    for (size_t k = 0; k < again.size(); ++k)
        ExpectPoint(again[k], moved[k].x, moved[k].y, moved[k].z, 0);
    // The faces carry the moved corners.
    ExpectPoint(Export(1)[1], moved[1].x, moved[1].y, moved[1].z, 0);
    // With the amount back at 0, the corners return to their plain positions even though the state
    // is still on.
    diffusion->SetValue(0.0);
    std::vector<VERTEX3DCT> still = Export(0);
    ExpectPoint(still[1], plain[1].x, plain[1].y, plain[1].z, 0);
}

TEST_F(BoxTest, AccessorErrors)
{
    IProperty *a = nullptr, *b = nullptr;
    // Axis 5 on corner 0 is accepted and lands on the same entry as corner 1, axis 2: both give 3
    // × 0 + 5 = 3 × 1 + 2 = 8 in the flat table of 24 entries.
    a = Entry(true, 0, 5);
    b = Entry(true, 1, 2);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Entry(false, 0, 5), Entry(false, 1, 2));
    // 3 * 0x55555556 wraps to 2: entry 2.
    EXPECT_EQ(Entry(true, 0x55555556u, 0), Entry(true, 0, 2));

    // The out pointers start non-null, so the test can see that a failing call clears them.
    ICOLORREFProperty *colour = reinterpret_cast<ICOLORREFProperty *>(1);
    // Corner 8, axis 0 here and corner 7, axis 3 below both give flat index 24, one past the last
    // entry, so both are rejected.
    EXPECT_EQ(m_pBox->GetColor(8, 0, &colour), E_INVALIDARG);
    EXPECT_EQ(colour, nullptr);
    ITEXCOORDProperty *uv = reinterpret_cast<ITEXCOORDProperty *>(1);
    EXPECT_EQ(m_pBox->GetTexCoord(7, 3, &uv), E_INVALIDARG);
    EXPECT_EQ(uv, nullptr);
    IBOOLProperty *state = reinterpret_cast<IBOOLProperty *>(1);
    EXPECT_EQ(m_pBox->GetState(1, &state), E_INVALIDARG);
    EXPECT_EQ(state, nullptr);
    IDOUBLEProperty *angle = reinterpret_cast<IDOUBLEProperty *>(1);
    EXPECT_EQ(m_pBox->GetAngle(2, &angle), E_INVALIDARG);
    EXPECT_EQ(angle, nullptr);
    IVECTOR3DProperty *vector = reinterpret_cast<IVECTOR3DProperty *>(1);
    EXPECT_EQ(m_pBox->GetVector(2, &vector), E_INVALIDARG);
    EXPECT_EQ(vector, nullptr);
    IProperty *func = reinterpret_cast<IProperty *>(1);
    EXPECT_EQ(m_pBox->GetAlphaFunc(3, 0, &func), E_INVALIDARG);
    EXPECT_EQ(func, nullptr);
    func = reinterpret_cast<IProperty *>(1);
    EXPECT_EQ(m_pBox->GetAlphaFunc(0, 6, &func), E_INVALIDARG);
    EXPECT_EQ(func, nullptr);
    IDWORDProperty *cull = reinterpret_cast<IDWORDProperty *>(1);
    EXPECT_EQ(m_pBox->GetCullMode(6, &cull), E_INVALIDARG);
    EXPECT_EQ(cull, nullptr);

    // Selectors 9, 9 are invalid too, yet E_POINTER is returned, so the null out pointer is
    // reported ahead of the selector check.
    EXPECT_EQ(m_pBox->GetColor(0, 0, NULL), E_POINTER);
    EXPECT_EQ(m_pBox->GetAlphaFunc(9, 9, NULL), E_POINTER);
    EXPECT_EQ(m_pBox->GetCentre(NULL), E_POINTER);
    EXPECT_EQ(m_pBox->GetTexture(9, NULL), E_POINTER);
}

TEST_F(BoxTest, EntrySettersReachOnlyTheirFaceVertex)
{
    // Corner 6 on its axis-2 face is r0 of face 5.
    TEXCOORD uv(0.25, 0.75);
    // Corner 6, axis 2 is flat entry 20.
    static_cast<ITEXCOORDProperty *>(Entry(false, 6, 2))->SetValue(&uv);
    static_cast<ICOLORREFProperty *>(Entry(true, 6, 2))->SetValue(0x11223344);
    std::vector<VERTEX3DCT> triangles = Export(1);
    int changed = 0;
    for (size_t k = 0; k < triangles.size(); ++k) {
        // The new colour marks the vertices built from entry 20. Every other vertex keeps the
        // default colour.
        const bool isIt = triangles[k].color == 0x11223344u;
        if (isIt) {
            ++changed;
            EXPECT_EQ(triangles[k].u, 0.25);
            EXPECT_EQ(triangles[k].v, 0.75);
            // Corner 6 is (0.1, 0.1, 0.1) in the corners table.
            ExpectPoint(triangles[k], 0.1, 0.1, 0.1, 1e-15);
            // Face 5 fills triangle vertices 30 to 35.
            EXPECT_GE(k, 30u);   // face 5
        } else {
            // No other vertex, including other faces at corner 6, picked up the new coordinates.
            EXPECT_FALSE(triangles[k].u == 0.25 && triangles[k].v == 0.75) << k;
        }
    }
    EXPECT_EQ(changed, 2);   // r0 appears in both triangles of the face
}

TEST_F(BoxTest, StoredForms)
{
    // These three values are set before writing, so their stored forms can be checked.
    static_cast<ICOLORREFProperty *>(Entry(true, 0, 0))->SetValue(0x80402010);
    IDWORDProperty *reference = nullptr;
    m_pBox->GetAlphaFunc(2, 0, reinterpret_cast<IProperty **>(&reference));
    reference->SetValue(128);
    Get(&IBox::GetState, 0)->SetValue(TRUE);
    std::vector<Section> sections = ParseSections(Write(m_pBox));

    const Section *diffusion = FindSection(sections, 5);
    ASSERT_NE(diffusion, nullptr);
    uint64_t bits = 0;
    // Bytes 8 to 15 of the diffusion section are compared as raw double bits. The first eight
    // bytes are not checked.
    memcpy(&bits, diffusion->payload.data() + 8, 8);
    EXPECT_EQ(bits, 0x3F747AE140000000ull);
    const Section *colours = FindSection(sections, 3);
    // Each colour byte is stored as a 16-bit value with the byte in both halves, lowest COLORREF
    // byte first: 0x10 becomes 0x1010.
    EXPECT_EQ(UInt16At(colours->payload, 8), 0x1010);
    EXPECT_EQ(UInt16At(colours->payload, 10), 0x2020);
    EXPECT_EQ(UInt16At(colours->payload, 12), 0x4040);
    EXPECT_EQ(UInt16At(colours->payload, 14), 0x8080);
    const Section *alphaFunc = FindSection(sections, 14);
    // Face 0's reference sits at offset 12 × 16 + 8 = 200. The 128 written is stored as 32896,
    // which is 0x8080, the same doubling used for the colours.
    EXPECT_EQ(Int64At(alphaFunc->payload, 12 * 16 + 8), 32896);   // face 0's reference
    EXPECT_EQ(FindSection(sections, 8), nullptr);                  // the diffused state has no section

    // Read back into a new box: the diffused state stays off; a stored reference of 300 is 1;
    // unsafe dimensions become 0 and 3e38 stays.
    Bytes dims;
    // The dimensions payload is replaced by an int64 followed by three doubles: one too large, one
    // tiny, and one NaN.
    AppendInt64(dims, -1);
    AppendDouble(dims, 1e39);
    AppendDouble(dims, 1e-40);
    AppendDouble(dims, std::nan(""));
    for (Section &s : sections)
        if (s.id == 6)
            s.payload = dims;
    // Face 0's reference is overwritten in place at the same offset 200.
    for (Section &s : sections)
        if (s.id == 14)
            memcpy(s.payload.data() + 12 * 16 + 8, "\x2C\x01\0\0\0\0\0\0", 8);
    IBox *target = Create<IBox>(IID_IBox);
    Read(target, Serialize(sections));
    // The out-of-range values are corrected without any warning.
    EXPECT_TRUE(Warnings().empty());
    IBOOLProperty *diffused = nullptr;
    target->GetState(0, &diffused);
    BOOL on = TRUE;
    diffused->GetValue(&on);
    EXPECT_FALSE(on);
    IProperty *readReference = nullptr;
    target->GetAlphaFunc(2, 0, &readReference);
    DWORD r = 0;
    static_cast<IDWORDProperty *>(readReference)->GetValue(&r);
    EXPECT_EQ(r, 1u);
    IVECTOR3DProperty *readDims = nullptr;
    target->GetDimensions(&readDims);
    VECTOR3D v(9, 9, 9);
    readDims->GetValue(&v);
    // All three components are zeroed.
    EXPECT_EQ(v.x, 0.0);
    EXPECT_EQ(v.y, 0.0);
    EXPECT_EQ(v.z, 0.0);
    ICOLORREFProperty *readColour = nullptr;
    target->GetColor(0, 0, &readColour);
    COLORREF c = 0;
    readColour->GetValue(&c);
    // The colour survives the write and read unchanged.
    EXPECT_EQ(c, 0x80402010u);

    // Keeps the leading int64 and replaces the three doubles.
    dims.resize(8);
    AppendDouble(dims, 3.0e38);
    AppendDouble(dims, -3.0e38);
    AppendDouble(dims, 1.0);
    for (Section &s : sections)
        if (s.id == 6)
            s.payload = dims;
    // Reading the same target again updates readDims, so the property object taken before this
    // Read remains the box's dimensions property.
    Read(target, Serialize(sections));
    readDims->GetValue(&v);
    // Both ±3e38 are kept. The z value of 1.0 is not checked.
    EXPECT_EQ(v.x, 3.0e38);
    EXPECT_EQ(v.y, -3.0e38);
    target->Release();
}

TEST_F(BoxTest, AlphaFuncBlocksAreReportedOnTheirOwn)
{
    std::vector<Section> sections = ParseSections(Write(m_pBox));
    for (Section &s : sections)
        if (s.id == 14)
            s.payload.resize(100);   // enables whole, functions cut, references missing
    IBox *target = Create<IBox>(IID_IBox);
    Read(target, Serialize(sections));
    std::vector<std::string> warnings = Warnings();
    // Exactly two warnings: one for the cut function block and one for the missing reference
    // block. The complete enable block raises none.
    ASSERT_EQ(warnings.size(), 2u);
    for (const std::string &w : warnings)
        EXPECT_EQ(w, "Attempt reading object \"Box\", section \"SN_BOX_ALPHAFUNC\" beyond end of stream.");
    target->Release();
}

TEST_F(BoxTest, DrawDataFaces)
{
    VECTOR3D size(2, 4, 6);
    IVECTOR3DProperty *dimensions = nullptr;
    m_pBox->GetDimensions(&dimensions);
    dimensions->SetValue(&size);
    for (DWORD f = 0; f < 6; ++f)
        Get(&IBox::GetRenderState, f)->SetValue(f == 4 ? 3 : 2);
    // This export only rebuilds the draw data; its vertices are discarded.
    Export(0);
    const kavro::SolidFacesDrawData &draw = Draw();
    // 30 is 6 faces times 5 vertices, so face 4 starts at 20.
    ASSERT_EQ(DrawVertices(draw.drawVertices).GetCount(), 30u);
    // Face 4 filled: V0 V3 V1 V2 V2, with the outward normal.
    const VERTEX3FNCT *face4 = &DrawVertices(draw.drawVertices)[20];
    // Dimensions 2, 4, 6 give half extents 1, 2, 3, which puts face 4 at z = -3.
    const double strip[5][3] = {{-1, -2, -3}, {-1, 2, -3}, {1, -2, -3}, {1, 2, -3}, {1, 2, -3}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(face4[k].x, strip[k][0]);
        EXPECT_EQ(face4[k].y, strip[k][1]);
        EXPECT_EQ(face4[k].z, strip[k][2]);
        EXPECT_EQ(face4[k].nz, -1.0f);
        EXPECT_EQ(face4[k].nx, 0.0f);
    }
    // Face 0 in outline: V0 V1 V2 V3 V0.
    const VERTEX3FNCT *face0 = &DrawVertices(draw.drawVertices)[0];
    // The outline closes: vertex 4 repeats vertex 0.
    EXPECT_EQ(face0[4].x, face0[0].x);
    EXPECT_EQ(face0[4].z, face0[0].z);
    // y is half of the dimension 4.
    EXPECT_EQ(face0[1].y, 2.0f);   // corner 3
    EXPECT_EQ(face0[0].nx, -1.0f);
    EXPECT_EQ(draw.wrapModes[0], kavro::kWrapClampToEdge);

    // The dimensions variable is reused to hold the box's BOOL property through casts.
    m_pBox->GetNormalInvertedState(reinterpret_cast<IBOOLProperty **>(&dimensions));
    reinterpret_cast<IBOOLProperty *>(dimensions)->SetValue(TRUE);
    TEXCOORD beyond(1.0001, 0);
    static_cast<ITEXCOORDProperty *>(Entry(false, 0, 2))->SetValue(&beyond);
    Export(0);
    // Inverting the normals turns face 4's nz from -1 to +1.
    EXPECT_EQ(DrawVertices(Draw().drawVertices)[20].nz, 1.0f);
    // A u just above 1 on corner 0, axis 2 switches face 4 to repeat wrapping.
    EXPECT_EQ(Draw().wrapModes[4], kavro::kWrapRepeat);
    EXPECT_EQ(Draw().wrapModes[3], kavro::kWrapClampToEdge);   // corner 0 on its axis-1 face is untouched
}

} // namespace
