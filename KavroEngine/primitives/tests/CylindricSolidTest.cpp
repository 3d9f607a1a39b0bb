// CCylindricSolid: property indices and defaults, accessors, the outline rings of the three
// variants, ring counts under the factory's polygon-count settings, the triangle list with caps
// or rims, bevelling, corner angle and diffusion, the TYPE section and ConvertCylindricSolid,
// and the faces of its draw data.
#include "PrimitiveTest.h"
#include "SolidTestHelpers.h"

#include "CylindricSolid.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.141592653589793;

// Fixture whose solid starts as the cylinder variant, created through the factory. Its helpers
// wrap the indexed accessors.
class CylindricSolidTest : public PrimitiveTest
{
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        m_pSolid = New(CLSID_CylindricSolidCylinder);
    }
    void TearDown() override
    {
        m_pSolid->Release();
        PrimitiveTest::TearDown();
    }

    // Creates the variant given by a class id. The caller must release the returned solid.
    ICylindricSolid *New(const GUID &variant)
    {
        IRenderObject *object = nullptr;
        EXPECT_EQ(m_pFactory->CreateRenderObject(&IID_ICylindricSolid, &variant, &object), S_OK);
        return static_cast<ICylindricSolid *>(object);
    }
    // Exports m_pSolid unless another solid is passed.
    std::vector<VERTEX3DCT> Export(UINT mode, ICylindricSolid *solid = nullptr)
    {
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DT);
        EXPECT_EQ((solid ? solid : m_pSolid)->AddToVertexBuffer(mode, sink, TRUE), S_OK);
        std::vector<VERTEX3DCT> vertices = SinkVertices(sink);
        sink->Release();
        return vertices;
    }
    IBOOLProperty *State(DWORD which)
    {
        IBOOLProperty *p = nullptr;
        EXPECT_EQ(m_pSolid->GetState(which, &p), S_OK);
        return p;
    }
    IDOUBLEProperty *Radius(DWORD which)
    {
        IDOUBLEProperty *p = nullptr;
        EXPECT_EQ(m_pSolid->GetRadius(which, &p), S_OK);
        return p;
    }
    IDOUBLEProperty *Angle(DWORD which)
    {
        IDOUBLEProperty *p = nullptr;
        EXPECT_EQ(m_pSolid->GetAngle(which, &p), S_OK);
        return p;
    }
    IDWORDProperty *CornerCount()
    {
        IDWORDProperty *p = nullptr;
        m_pSolid->GetCornerCount(&p);
        return p;
    }
    IDWORDProperty *RenderState(DWORD face)
    {
        IDWORDProperty *p = nullptr;
        m_pSolid->GetRenderState(face, &p);
        return p;
    }
    TYPECODE TypeCode(IKavroEngineObject *object)
    {
        // Stays 0 if GetTypeCode fails.
        TYPECODE code = 0;
        object->GetTypeCode(&code);
        return code;
    }
    // Downcasts to reach the draw data, which ICylindricSolid does not expose.
    const CCylindricSolid::DrawData &Draw() { return static_cast<CCylindricSolid *>(m_pSolid)->GetDrawData(); }
    // z of outline point i on the bottom and on the top ring (mode 0, n points).
    std::pair<double, double> RingZ(uint32_t i, uint32_t n = 32)
    {
        // Mode 0 stores the centre, the bottom ring at 1 to n, then the top ring reversed, so the
        // top point above outline point i is at 2n − i. For n = 32 and i = 8, that is points 9 and
        // 56. Each call exports afresh.
        std::vector<VERTEX3DCT> v = Export(0);
        return {v[1 + i].z, v[2 * n - i].z};
    }

    ICylindricSolid *m_pSolid = nullptr;
};

TEST_F(CylindricSolidTest, PropertyIndicesAndDefaults)
{
    // ASSERT stops the test before index checks that would read past the list.
    ASSERT_EQ(PropertyCount(m_pSolid), 68u);
    EXPECT_EQ(PropertyAt(m_pSolid, 11), CornerCount());
    IVERTEX3DProperty *centre = nullptr;
    m_pSolid->GetCentre(&centre);
    EXPECT_EQ(PropertyAt(m_pSolid, 12), centre);
    // Angles 0 to 6 occupy indices 1 to 7.
    for (DWORD which = 0; which < 7; ++which)
        EXPECT_EQ(PropertyAt(m_pSolid, 1 + which), Angle(which));
    const COLORREF colours[4] = {0xFFFF7F3F, 0xFFAF9F2F, 0xFF9F7F5F, 0xFF7F3F0F};
    // Each of the 4 faces takes ten indices starting at 19. Face 3's alpha reference lands at 49,
    // which AccessorErrors checks again.
    for (DWORD f = 0; f < 4; ++f) {
        ICOLORREFProperty *colour = nullptr;
        ITEXCOORDProperty *scale = nullptr;
        IINTProperty *texture = nullptr;
        IProperty *reference = nullptr;
        m_pSolid->GetColor(f, &colour);
        m_pSolid->GetTexCoord(f, &scale);
        m_pSolid->GetTexture(f, &texture);
        m_pSolid->GetAlphaFunc(2, f, &reference);
        EXPECT_EQ(PropertyAt(m_pSolid, 19 + 10 * f), reference);
        EXPECT_EQ(PropertyAt(m_pSolid, 20 + 10 * f), colour);
        EXPECT_EQ(PropertyAt(m_pSolid, 23 + 10 * f), RenderState(f));
        EXPECT_EQ(PropertyAt(m_pSolid, 24 + 10 * f), scale);
        EXPECT_EQ(PropertyAt(m_pSolid, 25 + 10 * f), texture);
        COLORREF c = 0;
        colour->GetValue(&c);
        EXPECT_EQ(c, colours[f]);
        TEXCOORD t;
        scale->GetValue(&t);
        EXPECT_EQ(t.u, 1.0);
        EXPECT_EQ(t.v, 1.0);
        int index = 0;
        texture->GetValue(&index);
        EXPECT_EQ(index, -1);
    }
    // Radii occupy indices 56 to 59 and states 60 to 64.
    const double radii[4] = {0.5, 0.4, 0.3, 0.1};
    for (DWORD r = 0; r < 4; ++r) {
        EXPECT_EQ(PropertyAt(m_pSolid, 56 + r), Radius(r));
        double v = 0;
        Radius(r)->GetValue(&v);
        EXPECT_EQ(v, radii[r]);
    }
    for (DWORD s = 0; s < 5; ++s)
        EXPECT_EQ(PropertyAt(m_pSolid, 60 + s), State(s));
    IDOUBLEProperty *width = nullptr;
    m_pSolid->GetBorderWidth(&width);
    double w = 0;
    width->GetValue(&w);
    // The default is the float 0.01 widened to double.
    EXPECT_EQ(w, static_cast<double>(0.01f));
    EXPECT_EQ(PropertyAt(m_pSolid, 10), width);
}

TEST_F(CylindricSolidTest, AccessorErrors)
{
    // Valid ranges: colour 0 to 3, angle 0 to 6, bevelling 0 to 1, radius 0 to 3, state 0 to 4,
    // vector 0 to 1, and alpha function 0 to 2 by face 0 to 3. The last pair below is the highest
    // valid one.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pSolid->GetColor(4, reinterpret_cast<ICOLORREFProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pSolid->GetAngle(7, reinterpret_cast<IDOUBLEProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pSolid->GetBevelling(2, reinterpret_cast<IDOUBLEProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pSolid->GetRadius(4, reinterpret_cast<IDOUBLEProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pSolid->GetState(5, reinterpret_cast<IBOOLProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pSolid->GetVector(2, reinterpret_cast<IVECTOR3DProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pSolid->GetAlphaFunc(3, 0, reinterpret_cast<IProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pSolid->GetAlphaFunc(0, 4, reinterpret_cast<IProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    IProperty *reference = nullptr;
    EXPECT_EQ(m_pSolid->GetAlphaFunc(2, 3, &reference), S_OK);
    EXPECT_EQ(PropertyAt(m_pSolid, 49), reference);
    EXPECT_EQ(m_pSolid->GetHeight(NULL), E_POINTER);
    // Face 9 is invalid, yet E_POINTER comes back, so the null check comes first.
    EXPECT_EQ(m_pSolid->GetTexCoord(9, NULL), E_POINTER);
}

TEST_F(CylindricSolidTest, CylinderOutline)
{
    std::vector<VERTEX3DCT> v = Export(0);
    // 65 is the centre plus two 32-point rings.
    ASSERT_EQ(v.size(), 65u);
    ExpectPoint(v[0], 0, 0, 0, 0);
    EXPECT_EQ(v[0].u, 0.0);
    // The bottom ring lies at y = −0.25, the top ring at +0.25. Point 0 sits at x = radius 0.
    ExpectPoint(v[1], 0.5, -0.25, 0, 1e-15);
    EXPECT_NEAR(v[1].u, 1.0, 1e-15);
    EXPECT_NEAR(v[1].v, 0.5, 1e-15);
    ExpectPoint(v[64], 0.5, 0.25, 0, 1e-15);   // the top ring is stored in reverse: point 0 last
    EXPECT_NEAR(v[64].u, 1.0, 1e-15);
    // At a quarter turn, z equals the ring's radius on each end.
    EXPECT_NEAR(RingZ(8).first, 0.5, 1e-12);
    EXPECT_NEAR(RingZ(8).second, 0.5, 1e-12);
    State(3)->SetValue(TRUE);   // elliptic: the 2nd radius on both ends
    EXPECT_NEAR(RingZ(8).first, 0.4, 1e-12);
    EXPECT_NEAR(RingZ(8).second, 0.4, 1e-12);
}

TEST_F(CylindricSolidTest, VariantsTakeTheirRadii)
{
    // The cone keeps radius 0 at the bottom and takes radius 2 (0.3) at the top.
    ASSERT_EQ(ConvertCylindricSolid(m_pSolid, TC_CYLINDRICSOLID_CONE), S_OK);
    EXPECT_NEAR(RingZ(8).first, 0.5, 1e-12);
    EXPECT_NEAR(RingZ(8).second, 0.3, 1e-12);
    State(3)->SetValue(TRUE);
    EXPECT_NEAR(RingZ(8).second, 0.24, 1e-12);   // 0.3 * (0.4 / 0.5)
    Radius(0)->SetValue(0.0);
    // With radius 0 at zero, the elliptic top comes out as exactly 0.
    EXPECT_EQ(RingZ(8).second, 0.0);
    // Restored so the free variant below starts from the defaults.
    Radius(0)->SetValue(0.5);

    ASSERT_EQ(ConvertCylindricSolid(m_pSolid, TC_CYLINDRICSOLID_FREE), S_OK);
    // The free variant uses radius 1 (0.4) at the bottom and radius 3 (0.1) at the top whether or
    // not state 3 is on.
    for (BOOL elliptic : {TRUE, FALSE}) {
        State(3)->SetValue(elliptic);
        EXPECT_NEAR(RingZ(8).first, 0.4, 1e-12);
        EXPECT_NEAR(RingZ(8).second, 0.1, 1e-12);
    }
    // No property changed on the way.
    double v = 0;
    Radius(2)->GetValue(&v);
    EXPECT_EQ(v, 0.3);
}

TEST_F(CylindricSolidTest, RingCounts)
{
    struct Case
    {
        BOOL cornered;
        DWORD corners;
        int polygonCount, reduce;
        size_t ring;
    };
    // The ring size follows the circle's rules: at least 3, at most 128 cornered, and 32 / 2^value
    // when smooth (8 at 2, 16 at 1, 3 at 4). Setting 2 divides cornered counts by 4: 6 becomes 1,
    // raised to 3.
    const Case cases[] = {
        {TRUE, 6, 0, 0, 6},   {TRUE, 200, 0, 0, 128}, {TRUE, 0, 0, 0, 3},   {TRUE, 1, 0, 0, 3},
        {TRUE, 2, 0, 0, 3},   {FALSE, 6, 2, 0, 8},    {TRUE, 6, 2, 0, 6},   {TRUE, 6, 2, 1, 3},
        {FALSE, 6, 1, 0, 16}, {FALSE, 6, 4, 0, 3},    {TRUE, 64, 30, 1, 3},
    };
    for (const Case &c : cases) {
        m_pFactory->SetSetting(SETTING_POLYGONCOUNT, 2);
        m_pFactory->SetSetting(SETTING_REDUCECORNERS, c.reduce);
        m_pFactory->SetSetting(SETTING_POLYGONCOUNT, c.polygonCount);
        State(0)->SetValue(c.cornered);
        CornerCount()->SetValue(c.corners);
        // Mode 0 gives the centre plus two rings.
        EXPECT_EQ(Export(0).size(), 2 * c.ring + 1) << c.cornered << " " << c.corners << " " << c.polygonCount;
        EXPECT_EQ(Draw().ringCount, c.ring);
    }
    // The settings alone mark the solid changed: its rings follow without a setter.
    m_pFactory->SetSetting(SETTING_POLYGONCOUNT, 0);
    State(0)->SetValue(FALSE);
    Export(0);
    m_pFactory->SetSetting(SETTING_POLYGONCOUNT, 1);
    // Setting 1 halves the smooth ring to 16 points: 2 × 16 + 1 = 33.
    EXPECT_EQ(Export(0).size(), 33u);
}

TEST_F(CylindricSolidTest, TriangleList)
{
    std::vector<VERTEX3DCT> points = Export(0);
    auto B = [&](uint32_t i) { return points[1 + i]; };
    // T(0) is points[64], the top ring's point 0 stored last.
    auto T = [&](uint32_t i) { return points[64 - i]; };   // the top point above outline point i
    std::vector<VERTEX3DCT> list = Export(1);
    // 124 triangles: 2 per outline edge on the mantle, and n − 2 = 30 per cap.
    ASSERT_EQ(list.size(), 372u);   // 64 mantle and 2 x 30 cap triangles
    // Each edge gives two triangles. The last edge, at 31 × 6 = 186, wraps back to B(0) and T(0).
    const VERTEX3DCT first[6] = {B(0), T(0), B(1), T(0), B(1), T(1)};
    const VERTEX3DCT last[6] = {B(31), T(31), B(0), T(31), B(0), T(0)};
    for (int k = 0; k < 6; ++k) {
        ExpectPoint(list[k], first[k].x, first[k].y, first[k].z, 0);
        ExpectPoint(list[186 + k], last[k].x, last[k].y, last[k].z, 0);
    }
    // The bottom cap walks its ring 31, 0, 30, 1, ...; the top cap walks its stored ring the same.
    const VERTEX3DCT cap[4] = {B(31), B(0), B(30), B(0)};
    for (int k = 0; k < 4; ++k)
        ExpectPoint(list[192 + k], cap[k].x, cap[k].y, cap[k].z, 0);
    // The top cap starts at 192 + 30 × 3 = 282. Its first vertex is stored top record 31,
    // points[64].
    ExpectPoint(list[282], points[33 + 31].x, points[33 + 31].y, points[33 + 31].z, 0);
    for (size_t k = 282; k < 372; ++k)
        EXPECT_NEAR(list[k].y, 0.25, 1e-15) << k;

    State(2)->SetValue(TRUE);   // bordered: rims instead of caps
    list = Export(1);
    // 192 triangles, 128 more than the mantle's 64.
    ASSERT_EQ(list.size(), 576u);
    const VERTEX3DCT &inner = list[193];   // q0 of the bottom rim
    // The inner rim point is inset by the border width. The float default allows only a 1e-7
    // tolerance.
    EXPECT_NEAR(inner.x, 0.5 - 0.01, 1e-7);
    EXPECT_NEAR(inner.y, -0.25, 1e-15);
    EXPECT_EQ(Draw().innerBottomRing.GetCount(), 32u);
}

TEST_F(CylindricSolidTest, BevellingAndCornerAngle)
{
    IDOUBLEProperty *bevelling = nullptr;
    m_pSolid->GetBevelling(0, &bevelling);
    bevelling->SetValue(1.0);
    std::vector<VERTEX3DCT> v = Export(0);
    // Bevelling 0 of 1.0 tilts the bottom: point 0 at x = 0.5 rises by 0.5, and point 16 at x =
    // −0.5 drops by 0.5.
    EXPECT_NEAR(v[1].y, 0.25, 1e-12);
    EXPECT_NEAR(v[17].y, -0.75, 1e-12);
    EXPECT_NEAR(v[64].y, 0.25, 1e-12);   // the top stays flat
    bevelling->SetValue(0.0);

    Angle(2)->SetValue(90);   // ANGLE_CORNERS is subtracted; the texture angle is not
    v = Export(0);
    // Corner angle 90 starts the ring at −90 degrees, at z = −0.5, while the texture coordinates
    // stay at (1, 0.5).
    ExpectPoint(v[1], 0, -0.25, -0.5, 1e-12);
    EXPECT_NEAR(v[1].u, 1.0, 1e-15);
    EXPECT_NEAR(v[1].v, 0.5, 1e-15);
    Angle(5)->SetValue(90);   // the bottom's texture turns
    v = Export(0);
    EXPECT_NEAR(v[1].u, 0.5, 1e-12);
    EXPECT_NEAR(v[1].v, 1.0, 1e-12);
}

TEST_F(CylindricSolidTest, DiffusionRepeats)
{
    std::vector<VERTEX3DCT> plain = Export(0);
    State(1)->SetValue(TRUE);
    std::vector<VERTEX3DCT> moved = Export(0);
    const double steps[3] = {1.5207963267948965, 0.9971975511965976, 0.7353981633974482};
    // Bottom ring record 0 takes the first offset, top ring record 0 (stored at position 33) the second.
    EXPECT_NEAR(moved[1].x - plain[1].x, 0.005 * sin(steps[0]), 1e-15);
    EXPECT_NEAR(moved[1].y - plain[1].y, 0.005 * sin(steps[1]), 1e-15);
    EXPECT_NEAR(moved[1].z - plain[1].z, 0.005 * sin(steps[2]), 1e-15);
    EXPECT_NEAR(moved[33].x - plain[33].x, 0.005 * sin(2 * steps[0]), 1e-15);
    EXPECT_NEAR(moved[33].y - plain[33].y, 0.005 * sin(2 * steps[1]), 1e-15);
    // Diffusion leaves the texture coordinates alone.
    EXPECT_EQ(moved[1].u, plain[1].u);
    // A rebuild reproduces the same offsets exactly.
    Angle(0)->SetValue(10);
    std::vector<VERTEX3DCT> again = Export(0);
    for (size_t k = 0; k < again.size(); ++k)
        ExpectPoint(again[k], moved[k].x, moved[k].y, moved[k].z, 0);
}

TEST_F(CylindricSolidTest, TypeSectionCarriesTheVariant)
{
    ICylindricSolid *cone = New(CLSID_CylindricSolidCone);
    Bytes data = Write(cone);
    std::vector<Section> sections = ParseSections(data);
    // Section 4 is TYPE: an 8-byte int64 holding the variant's type code.
    ASSERT_EQ(sections[4].id, 0);
    EXPECT_EQ(sections[4].payload.size(), 8u);
    EXPECT_EQ(Int64At(sections[4].payload, 0), static_cast<int64_t>(TC_CYLINDRICSOLID_CONE));
    // Each face's colour takes 16 bytes starting at 16f, with its four doubled channel bytes from
    // offset 8.
    const Section *colours = FindSection(sections, 12);
    EXPECT_EQ(UInt16At(colours->payload, 16 + 8), 0x2F2F);   // face 1, 0xFFAF9F2F
    EXPECT_EQ(UInt16At(colours->payload, 16 + 10), 0x9F9F);
    EXPECT_EQ(UInt16At(colours->payload, 16 + 12), 0xAFAF);
    EXPECT_EQ(UInt16At(colours->payload, 16 + 14), 0xFFFF);

    // Read into a cylinder: it becomes a cone, and writes the same bytes.
    Read(m_pSolid, data);
    // Reading a cone's data turns the cylinder into a cone. Writing it back then gives
    // byte-identical data.
    EXPECT_EQ(TypeCode(m_pSolid), TC_CYLINDRICSOLID_CONE);
    EXPECT_EQ(Write(m_pSolid), data);

    // Without TYPE the variant stays, and the section is reported missing.
    ICylindricSolid *freeSolid = New(CLSID_CylindricSolidFree);
    std::vector<Section> withoutType = sections;
    // Removing section 4 drops TYPE only.
    withoutType.erase(withoutType.begin() + 4);
    Read(freeSolid, Serialize(withoutType));
    EXPECT_EQ(TypeCode(freeSolid), TC_CYLINDRICSOLID_FREE);
    std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "A section \"SN_CYLINDRICSOLID_TYPE\" for object \"CylindricSolid\" was not found in "
                           "source stream.");

    // A code of another class never turns the solid into something else.
    ClearWarnings();
    memcpy(sections[4].payload.data(), "\x03\x20\x01\x13\0\0\0\0", 8);   // TC_BOX
    Read(freeSolid, Serialize(sections));
    EXPECT_EQ(TypeCode(freeSolid), TC_CYLINDRICSOLID_FREE);
    warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Section \"SN_CYLINDRICSOLID_TYPE\" of object \"CylindricSolid\" holds type code "
                           "0x13012003, which is no cylindric solid; the object stays 0x02122002.");
    // A short TYPE payload is only the beyond-end warning.
    ClearWarnings();
    // A 4-byte payload is half of the int64.
    sections[4].payload.resize(4);
    Read(freeSolid, Serialize(sections));
    EXPECT_EQ(TypeCode(freeSolid), TC_CYLINDRICSOLID_FREE);
    warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Attempt reading object \"CylindricSolid\", section \"SN_CYLINDRICSOLID_TYPE\" beyond end "
                           "of stream.");
    freeSolid->Release();
    cone->Release();
}

TEST_F(CylindricSolidTest, ConvertCylindricSolid)
{
    ICylindricSolid *cone = New(CLSID_CylindricSolidCone);
    // Converting to its own variant returns E_ABORT, a non-cylindric code returns E_INVALIDARG,
    // and a null object returns E_POINTER. None of these changes the type.
    EXPECT_EQ(ConvertCylindricSolid(cone, TC_CYLINDRICSOLID_CONE), E_ABORT);
    EXPECT_EQ(ConvertCylindricSolid(cone, TC_BOX), E_INVALIDARG);
    EXPECT_EQ(ConvertCylindricSolid(NULL, TC_CYLINDRICSOLID_FREE), E_POINTER);
    EXPECT_EQ(TypeCode(cone), TC_CYLINDRICSOLID_CONE);
    // Cylinder and cone differ in type code: copying between them is refused.
    EXPECT_EQ(m_pSolid->CopyFrom(cone), E_ABORT);
    EXPECT_EQ(ConvertCylindricSolid(cone, TC_CYLINDRICSOLID_FREE), S_OK);
    EXPECT_EQ(TypeCode(cone), TC_CYLINDRICSOLID_FREE);

    // An object of another class is never made a cylindric solid.
    IBox *box = Create<IBox>(IID_IBox);
    EXPECT_EQ(ConvertCylindricSolid(box, TC_CYLINDRICSOLID_CONE), E_INVALIDARG);
    EXPECT_EQ(TypeCode(box), TC_BOX);
    box->Release();
    cone->Release();
}

TEST_F(CylindricSolidTest, DrawDataFaces)
{
    const uint32_t n = 5;
    State(0)->SetValue(TRUE);
    CornerCount()->SetValue(n);
    RenderState(1)->SetValue(3);
    IDWORDProperty *cull = nullptr;
    m_pSolid->GetCullMode(3, &cull);
    cull->SetValue(1);
    Export(0);
    const CCylindricSolid::DrawData &draw = Draw();
    // A cull value of 1 set on face 3 is held in the draw data as 2.
    EXPECT_EQ(draw.faces[3].cullMode, 2);
    // The filled bottom cap: ring 4, 0, 3, 1, 2; its normal points down.
    const uint32_t order[5] = {4, 0, 3, 1, 2};
    ASSERT_EQ(DrawVertices(draw.bottomCap).GetCount(), 5u);
    for (uint32_t k = 0; k < 5; ++k) {
        // The cap vertices are floats, so they are compared with the double ring converted to
        // float.
        EXPECT_EQ(DrawVertices(draw.bottomCap)[k].x, static_cast<float>(draw.bottomRing[order[k]].x));
        EXPECT_EQ(DrawVertices(draw.bottomCap)[k].ny, -1.0f);
    }
    // The top cap in outline: the closed ring, n + 1 vertices.
    EXPECT_EQ(DrawVertices(draw.topCap).GetCount(), n + 1);
    // The mantle in outline: one pair per outline point, bottom colour below and top colour above.
    ASSERT_EQ(DrawVertices(draw.mantle).GetCount(), 2 * n);
    // 0x2F and 0x5F are the low bytes of the default colours of faces 1 and 2.
    EXPECT_EQ(DrawVertices(draw.mantle)[0].r, 0x2F);
    EXPECT_EQ(DrawVertices(draw.mantle)[1].r, 0x5F);
    EXPECT_EQ(DrawVertices(draw.mantle)[1].y, 0.25f);

    State(2)->SetValue(TRUE);   // bordered
    RenderState(0)->SetValue(4);
    Export(0);
    // Bordered with render state 4: both caps and the mantle now have 2n + 2 = 12 vertices, and
    // the inner mantle has 10.
    EXPECT_EQ(DrawVertices(draw.bottomCap).GetCount(), 2 * n + 2);
    EXPECT_EQ(DrawVertices(draw.topCap).GetCount(), 2 * (n + 1));
    ASSERT_EQ(DrawVertices(draw.mantle).GetCount(), 2 * n + 2);
    EXPECT_FLOAT_EQ(DrawVertices(draw.mantle)[0].nx, 1.0f);   // horizontal, outward
    // Vertex 2n, the closing pair that repeats point 0, has s = 1.
    EXPECT_EQ(DrawVertices(draw.mantle)[2 * n].s, 1.0f);
    EXPECT_EQ(DrawVertices(draw.innerMantle).GetCount(), 2 * n);
    EXPECT_FLOAT_EQ(DrawVertices(draw.innerMantle)[0].ny, 1.0f);

    IVECTOR3DProperty *axis = nullptr;
    m_pSolid->GetVector(0, &axis);
    for (const VECTOR3D &v : {VECTOR3D(0, -1, 0), VECTOR3D(0, 0, 0)}) {
        axis->SetValue(&v);
        // An axis pointing straight down, or a zero axis, still exports the ring but is marked not
        // drawable.
        EXPECT_EQ(Export(0).size(), 2 * n + 1);
        EXPECT_EQ(draw.drawable, 0);
    }
    const VECTOR3D tilted(1, 0, 0);
    axis->SetValue(&tilted);
    Export(0);
    EXPECT_EQ(draw.drawable, 1);
    // With the axis along +x, the solid is drawable, and bounds 0 and 7 still span y from −0.25 to
    // 0.25.
    EXPECT_NEAR(draw.bounds[7].y, 0.25, 1e-12);
    EXPECT_NEAR(draw.bounds[0].y, -0.25, 1e-12);
}

} // namespace
