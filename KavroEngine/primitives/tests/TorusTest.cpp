// CTorus: property indices and defaults, accessors, the lattice and its closed triangle list,
// segment counts under the factory's settings, the profile's angles and radii, stored forms and
// the strips of its draw data.
#include "PrimitiveTest.h"
#include "SolidTestHelpers.h"

#include "Torus.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.141592653589793;

// Each test gets a fresh torus from the factory in SetUp; TearDown releases it before the base
// fixture tears down.
class TorusTest : public PrimitiveTest
{
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        m_pTorus = Create<ITorus>(IID_ITorus);
    }
    void TearDown() override
    {
        m_pTorus->Release();
        PrimitiveTest::TearDown();
    }

    // Exports in the given mode into a textured-vertex sink and copies the vertices out before
    // releasing it.
    std::vector<VERTEX3DCT> Export(UINT mode)
    {
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DT);
        EXPECT_EQ(m_pTorus->AddToVertexBuffer(mode, sink, TRUE), S_OK);
        std::vector<VERTEX3DCT> vertices = SinkVertices(sink);
        sink->Release();
        return vertices;
    }
    // Fetches an indexed property through a member-function pointer; when the call fails, the
    // expectation fails and null comes back.
    template <class I>
    I *Get(HRESULT (STDMETHODCALLTYPE ITorus::*accessor)(DWORD, I **), DWORD which)
    {
        I *p = nullptr;
        EXPECT_EQ((m_pTorus->*accessor)(which, &p), S_OK);
        return p;
    }
    // Reaches past the interface to the CTorus implementation; the draw data reflects the last
    // export.
    const kavro::SweptTubeDrawData &Draw() { return static_cast<CTorus *>(m_pTorus)->GetDrawData(); }

    ITorus *m_pTorus = nullptr;
};

// Pins where each property sits among the 32 (angles 5 to 9, corner counts 12 and 13, normal
// inversion 17, render state 18, radii 19 to 22, states 23 to 27, vectors 29 and 30) and the
// defaults: radii 0.8, 0.6, 0.15, 0.1, render state 2, corner count 1 at 8.
TEST_F(TorusTest, PropertiesAndDefaults)
{
    ASSERT_EQ(PropertyCount(m_pTorus), 32u);
    IDWORDProperty *state = nullptr;
    m_pTorus->GetRenderState(&state);
    EXPECT_EQ(PropertyAt(m_pTorus, 18), state);
    const double radii[4] = {0.8, 0.6, 0.15, 0.1};
    for (DWORD r = 0; r < 4; ++r) {
        EXPECT_EQ(PropertyAt(m_pTorus, 19 + r), Get(&ITorus::GetRadius, r));
        double v = 0;
        Get(&ITorus::GetRadius, r)->GetValue(&v);
        EXPECT_EQ(v, radii[r]);
    }
    for (DWORD a = 0; a < 5; ++a)
        EXPECT_EQ(PropertyAt(m_pTorus, 5 + a), Get(&ITorus::GetAngle, a));
    for (DWORD s = 0; s < 5; ++s)
        EXPECT_EQ(PropertyAt(m_pTorus, 23 + s), Get(&ITorus::GetState, s));
    EXPECT_EQ(PropertyAt(m_pTorus, 12), Get(&ITorus::GetCornerCount, 0));
    EXPECT_EQ(PropertyAt(m_pTorus, 13), Get(&ITorus::GetCornerCount, 1));
    EXPECT_EQ(PropertyAt(m_pTorus, 29), Get(&ITorus::GetVector, 0));
    EXPECT_EQ(PropertyAt(m_pTorus, 30), Get(&ITorus::GetVector, 1));
    IBOOLProperty *inverted = nullptr;
    m_pTorus->GetNormalInvertedState(&inverted);
    EXPECT_EQ(PropertyAt(m_pTorus, 17), inverted);
    int fragment = 0;
    // Property 16 is read only by index, as an integer property that starts at -1.
    static_cast<IINTProperty *>(PropertyAt(m_pTorus, 16))->GetValue(&fragment);
    EXPECT_EQ(fragment, -1);
    DWORD value = 0;
    state->GetValue(&value);
    EXPECT_EQ(value, 2u);
    Get(&ITorus::GetCornerCount, 1)->GetValue(&value);
    EXPECT_EQ(value, 8u);

    // A non-null sentinel, so the test can see each out-of-range index clear the out pointer as
    // well as return E_INVALIDARG.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pTorus->GetAngle(5, reinterpret_cast<IDOUBLEProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pTorus->GetState(5, reinterpret_cast<IBOOLProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pTorus->GetAlphaFunc(3, reinterpret_cast<IProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pTorus->GetRadius(4, reinterpret_cast<IDOUBLEProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pTorus->GetCornerCount(2, reinterpret_cast<IDWORDProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pTorus->GetVector(2, reinterpret_cast<IVECTOR3DProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_pTorus->GetCentre(NULL), E_POINTER);
}

TEST_F(TorusTest, LatticeAndClosedTriangleList)
{
    std::vector<VERTEX3DCT> points = Export(0);
    // 32 ring points by 32 profile points after the leading origin; L(e, j) stores the ring index
    // fastest.
    ASSERT_EQ(points.size(), 1025u);
    ExpectPoint(points[0], 0, 0, 0, 0);
    auto L = [&](uint32_t e, uint32_t j) { return points[1 + j * 32 + e]; };
    // 0.8 - 0.15 = 0.65 on the inner side, 0.8 + 0.15 = 0.95 on the outer.
    ExpectPoint(L(0, 0), 0.65, 0, 0, 1e-15);          // the inner side of the tube
    ExpectPoint(L(0, 16), 0.95, 0, 0, 1e-12);         // the outer side
    ExpectPoint(L(8, 0), 0, 0, 0.65, 1e-12);          // a quarter round the ring
    EXPECT_NEAR(L(0, 8).y, 0.15, 1e-15);              // the profile first runs over positive y
    // Both directions close, so u = e / 32 and v = j / 32 never reach 1 in the lattice, unlike the
    // spiral's u = s / 319.
    EXPECT_EQ(L(5, 3).u, 5.0 / 32);
    EXPECT_EQ(L(5, 3).v, 3.0 / 32);

    std::vector<VERTEX3DCT> list = Export(1);
    // 6 x 32 x 32: both the ring and the profile wrap, so the last quad joins e = 31 to 0 and j =
    // 31 to 0.
    ASSERT_EQ(list.size(), 6144u);
    const VERTEX3DCT last[6] = {L(31, 31), L(0, 31), L(31, 0), L(0, 31), L(31, 0), L(0, 0)};
    for (int k = 0; k < 6; ++k)
        ExpectPoint(list[6138 + k], last[k].x, last[k].y, last[k].z, 0);
    // The first triangle runs (0, 0), (1, 0), (0, 1): ring index first, then profile.
    const VERTEX3DCT first[3] = {L(0, 0), L(1, 0), L(0, 1)};
    for (int k = 0; k < 3; ++k)
        ExpectPoint(list[k], first[k].x, first[k].y, first[k].z, 0);
}

TEST_F(TorusTest, SegmentCounts)
{
    struct Case
    {
        BOOL cornered;
        DWORD corners;
        int polygonCount, reduce;
        uint32_t expected;
    };
    // Each case gives the cornered state, corner count, polygon count setting, reduce setting and
    // expected count: 2 is raised to 3, 500 and 129 meet the cap 128, 8 / 4 = 2 becomes 3 under
    // reduction, and smooth 32 is divided by 2 at setting 1 and by 16 at setting 4, 2 raised to 3.
    const Case cases[] = {{TRUE, 2, 0, 0, 3},  {TRUE, 500, 0, 0, 128}, {TRUE, 129, 0, 0, 128}, {TRUE, 8, 2, 1, 3},
                          {TRUE, 8, 2, 0, 8},  {FALSE, 8, 4, 0, 3},    {FALSE, 8, 1, 0, 16},   {FALSE, 8, 0, 0, 32}};
    for (const Case &c : cases) {
        m_pFactory->SetSetting(SETTING_POLYGONCOUNT, 2);
        m_pFactory->SetSetting(SETTING_REDUCECORNERS, c.reduce);
        m_pFactory->SetSetting(SETTING_POLYGONCOUNT, c.polygonCount);
        // Ring and tube take the same state and corner count, so both counts must equal the
        // expected one.
        for (DWORD which = 0; which < 2; ++which) {
            Get(&ITorus::GetState, which)->SetValue(c.cornered);
            Get(&ITorus::GetCornerCount, which)->SetValue(c.corners);
        }
        EXPECT_EQ(Export(0).size(), 1 + c.expected * c.expected) << c.cornered << " " << c.corners;
        EXPECT_EQ(Draw().sweepCount, c.expected);
        EXPECT_EQ(Draw().tubeCount, c.expected);
    }
}

TEST_F(TorusTest, AnglesAndEllipses)
{
    Get(&ITorus::GetState, 3)->SetValue(TRUE);   // elliptic ring: 0.6 along z
    Get(&ITorus::GetState, 4)->SetValue(TRUE);   // elliptic tube: 0.1 along the axis
    std::vector<VERTEX3DCT> points = Export(0);
    auto L = [&](uint32_t e, uint32_t j) { return points[1 + j * 32 + e]; };
    // 0.6 - 0.15 = 0.45 on z, a quarter round the elliptic ring.
    ExpectPoint(L(8, 0), 0, 0, 0.45, 1e-12);
    EXPECT_NEAR(L(0, 8).y, 0.1, 1e-15);

    Get(&ITorus::GetAngle, 2)->SetValue(90);     // the profile tilts within its plane
    points = Export(0);
    // With the profile turned by 90 the first point starts at the bottom of the tube: 0.8 in x,
    // -0.15 in y.
    ExpectPoint(L(0, 0), 0.8, -0.15, 0, 1e-12);
    Get(&ITorus::GetAngle, 2)->SetValue(0);
    Get(&ITorus::GetAngle, 3)->SetValue(90);     // the ring starts at minus this angle
    points = Export(0);
    // Starting at -90 on the elliptic ring, the first point lies on -z at 0.6 - 0.15 = 0.45.
    ExpectPoint(L(0, 0), 0, 0, -0.45, 1e-12);
    Get(&ITorus::GetAngle, 3)->SetValue(0);
    Get(&ITorus::GetAngle, 4)->SetValue(180);    // the tube corners start on the outer side
    points = Export(0);
    // 0.8 + 0.15 = 0.95, the outer side.
    ExpectPoint(L(0, 0), 0.95, 0, 0, 1e-12);
}

TEST_F(TorusTest, StoredForms)
{
    std::vector<Section> sections = ParseSections(Write(m_pTorus));
    // Channels default to red 63, green 127, blue 255 and alpha 255, each stored x 257 after the
    // first 8 bytes.
    const Section *colour = FindSection(sections, 5);
    EXPECT_EQ(UInt16At(colour->payload, 8), 0x3F3F);
    EXPECT_EQ(UInt16At(colour->payload, 10), 0x7F7F);
    EXPECT_EQ(UInt16At(colour->payload, 12), 0xFFFF);
    EXPECT_EQ(UInt16At(colour->payload, 14), 0xFFFF);
    for (Section &s : sections) {
        if (s.id == 5)
            memcpy(s.payload.data() + 8, "\x00\xFF", 2);             // red 0xFF00
        if (s.id == 12) {
            const double huge = 1e39;
            memcpy(s.payload.data() + 8, &huge, 8);
        }
        if (s.id == 6)
            s.payload = Record(-1, 0);                               // corner count 0
        if (s.id == 14)
            s.payload = Record(-1, 9);                               // render state 9
    }
    ITorus *target = Create<ITorus>(IID_ITorus);
    Read(target, Serialize(sections));
    // None of the altered values warns.
    EXPECT_TRUE(Warnings().empty());
    ICOLORREFProperty *c = nullptr;
    target->GetColor(&c);
    COLORREF value = 0;
    c->GetValue(&value);
    // 0xFF00 / 257 = 254.007, truncated to 254.
    EXPECT_EQ(value & 0xFF, 254u);
    IDOUBLEProperty *tube = nullptr;
    target->GetRadius(2, &tube);
    double radius = 1;
    tube->GetValue(&radius);
    // The stored tube radius of 1e39 comes back as 0.
    EXPECT_EQ(radius, 0.0);
    IDWORDProperty *count = nullptr, *state = nullptr;
    target->GetCornerCount(0, &count);
    target->GetRenderState(&state);
    DWORD n = 1, s = 0;
    count->GetValue(&n);
    state->GetValue(&s);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(s, 9u);
    target->Release();
}

TEST_F(TorusTest, DrawStripsAndNormals)
{
    IDWORDProperty *state = nullptr;
    m_pTorus->GetRenderState(&state);
    Export(0);
    // The outline draws 32 ring loops and 32 profile loops, each of 33 points since each repeats
    // its first point: 64 strips.
    EXPECT_EQ(DrawVertices(Draw().drawVertices).GetCount(), 33u * 32 + 33u * 32);   // outline
    EXPECT_EQ(Draw().stripStarts.GetCount(), 64u);
    EXPECT_EQ(Draw().stripLengths[32], 33);
    EXPECT_EQ(Draw().stripStarts[33], 33 * 32 + 33);

    // Render state 3 draws one strip per ring band, 32 since the ring closes, each with 33 profile
    // pairs: 66 vertices.
    state->SetValue(3);
    Export(0);
    const std_vector<VERTEX3FNT, 1> &v = DrawVertices(Draw().drawVertices);
    ASSERT_EQ(v.GetCount(), 2u * 32 * 33);
    ASSERT_EQ(Draw().stripStarts.GetCount(), 32u);
    EXPECT_EQ(Draw().stripLengths[31], 66);
    EXPECT_EQ(Draw().stripStarts[31], 66 * 31);
    // Normals point out of the tube: at the inner side towards the axis.
    EXPECT_NEAR(v[0].nx, -1.0f, 1e-6);
    EXPECT_NEAR(v[0].ny, 0.0f, 1e-6);
    // s reaches 1 only on the closing band; t on the repeated first profile point.
    float maxS = 0;
    for (uint32_t k = 0; k < 66 * 31; ++k)
        maxS = std::max(maxS, v[k].s);
    EXPECT_LT(maxS, 1.0f);
    EXPECT_EQ(v[66 * 31 + 1].s, 1.0f);
    // Vertices 64 and 65 are the last pair of strip 0, on the repeated profile point 32.
    EXPECT_EQ(v[64].t, 1.0f);
    EXPECT_EQ(v[65].t, 1.0f);

    IBOOLProperty *inverted = nullptr;
    m_pTorus->GetNormalInvertedState(&inverted);
    inverted->SetValue(TRUE);
    Export(0);
    EXPECT_NEAR(DrawVertices(Draw().drawVertices)[0].nx, 1.0f, 1e-6);
    // A static torus frees its profile and normals after the rebuild; the lattice stays.
    EXPECT_EQ(Draw().normals.GetCount(), 0u);
    // 1024 = 32 x 32, the lattice without the leading point.
    EXPECT_EQ(Draw().lattice.GetCount(), 1024u);
    // The bounds reach the outer side 0.95 in x and the tube's underside -0.15 in y.
    EXPECT_NEAR(Draw().bounds[7].x, 0.95, 1e-12);
    EXPECT_NEAR(Draw().bounds[0].y, -0.15, 1e-12);

    // With the axis pointing down the export still gives all 1025 points, but the draw data is
    // left undrawable.
    IVECTOR3DProperty *axis = Get(&ITorus::GetVector, 0);
    const VECTOR3D down(0, -1, 0);
    axis->SetValue(&down);
    EXPECT_EQ(Export(0).size(), 1025u);
    EXPECT_EQ(Draw().drawable, 0);
}

TEST_F(TorusTest, DiffusionRepeats)
{
    std::vector<VERTEX3DCT> plain = Export(0);
    // State 2 moves the lattice points by small offsets, checked only as differences from the
    // plain export.
    Get(&ITorus::GetState, 2)->SetValue(TRUE);
    std::vector<VERTEX3DCT> moved = Export(0);
    // Point (0, 0) takes the first offset, (0, 1) (stored one row on) the second.
    EXPECT_NEAR(moved[1].x - plain[1].x, 0.005 * sin(1.5207963267948965), 1e-15);
    EXPECT_NEAR(moved[33].y - plain[33].y, 0.005 * sin(2 * 0.9971975511965976), 1e-15);
    // Setting angle 0 to 5 and rebuilding reproduces the moved points exactly.
    Get(&ITorus::GetAngle, 0)->SetValue(5);
    std::vector<VERTEX3DCT> again = Export(0);
    for (size_t k = 0; k < again.size(); ++k)
        ExpectPoint(again[k], moved[k].x, moved[k].y, moved[k].z, 0);
}

} // namespace
