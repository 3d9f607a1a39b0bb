// CSpiral: property indices and defaults, accessors, the helix lattice and its open triangle
// list, helix and tube counts (coil counts, caps, the factory's settings), the sense of rotation,
// stored forms and the strips and normals of its draw data.
#include "PrimitiveTest.h"
#include "SolidTestHelpers.h"

#include "Spiral.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.141592653589793;

// Each test gets a fresh spiral from the factory in SetUp, and TearDown releases it before the
// base fixture tears down, so the factory outlives the object.
class SpiralTest : public PrimitiveTest
{
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        m_pSpiral = Create<ISpiral>(IID_ISpiral);
    }
    void TearDown() override
    {
        m_pSpiral->Release();
        PrimitiveTest::TearDown();
    }

    // Exports in the given mode into a textured-vertex sink and copies the vertices out before the
    // sink is released; mode 0 gives the leading point and the lattice, mode 1 the triangle list.
    std::vector<VERTEX3DCT> Export(UINT mode)
    {
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DT);
        EXPECT_EQ(m_pSpiral->AddToVertexBuffer(mode, sink, TRUE), S_OK);
        std::vector<VERTEX3DCT> vertices = SinkVertices(sink);
        sink->Release();
        return vertices;
    }
    // Rebuilds through a mode-0 export into a plain sink and answers the lattice's counts.
    std::pair<uint32_t, uint32_t> Counts()
    {
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3D);
        EXPECT_EQ(m_pSpiral->AddToVertexBuffer(0, sink, TRUE), S_OK);
        // The sink holds one leading point ahead of the sweep-by-tube lattice, so a default spiral
        // gives 1 + 320 x 32 = 10241.
        EXPECT_EQ(SinkCount(sink), 1 + Draw().sweepCount * Draw().tubeCount);
        sink->Release();
        // The counts are read after the export because the export is what rebuilds the draw data.
        return {Draw().sweepCount, Draw().tubeCount};
    }
    // Fetches an indexed property through a member-function pointer such as &ISpiral::GetAngle;
    // when the call fails, the expectation fails and null comes back.
    template <class I>
    I *Get(HRESULT (STDMETHODCALLTYPE ISpiral::*accessor)(DWORD, I **), DWORD which)
    {
        I *p = nullptr;
        EXPECT_EQ((m_pSpiral->*accessor)(which, &p), S_OK);
        return p;
    }
    IDOUBLEProperty *Coils()
    {
        IDOUBLEProperty *p = nullptr;
        m_pSpiral->GetCoilCount(&p);
        return p;
    }
    // Reaches past the interface to the CSpiral implementation; the draw data reflects the last
    // export.
    const kavro::SweptTubeDrawData &Draw() { return static_cast<CSpiral *>(m_pSpiral)->GetDrawData(); }

    ISpiral *m_pSpiral = nullptr;
};

// Pins where each property sits among the 34 (coil count 10, angles 5 to 8, pitch 18, radii 19 to
// 22, render state 23, states 24 to 29, vector 31) and the defaults: radii 0.7, 0.5, 0.07, 0.03,
// ten coils, pitch 0.3.
TEST_F(SpiralTest, PropertiesAndDefaults)
{
    ASSERT_EQ(PropertyCount(m_pSpiral), 34u);
    IDOUBLEProperty *pitch = nullptr;
    m_pSpiral->GetPitch(&pitch);
    EXPECT_EQ(PropertyAt(m_pSpiral, 10), Coils());
    EXPECT_EQ(PropertyAt(m_pSpiral, 18), pitch);
    IDWORDProperty *state = nullptr;
    m_pSpiral->GetRenderState(&state);
    EXPECT_EQ(PropertyAt(m_pSpiral, 23), state);
    for (DWORD a = 0; a < 4; ++a)
        EXPECT_EQ(PropertyAt(m_pSpiral, 5 + a), Get(&ISpiral::GetAngle, a));
    for (DWORD s = 0; s < 6; ++s)
        EXPECT_EQ(PropertyAt(m_pSpiral, 24 + s), Get(&ISpiral::GetState, s));
    const double radii[4] = {0.7, 0.5, 0.07, 0.03};
    for (DWORD r = 0; r < 4; ++r) {
        EXPECT_EQ(PropertyAt(m_pSpiral, 19 + r), Get(&ISpiral::GetRadius, r));
        double v = 0;
        Get(&ISpiral::GetRadius, r)->GetValue(&v);
        EXPECT_EQ(v, radii[r]);
    }
    EXPECT_EQ(PropertyAt(m_pSpiral, 31), Get(&ISpiral::GetVector, 0));
    double v = 0;
    Coils()->GetValue(&v);
    EXPECT_EQ(v, 10.0);
    pitch->GetValue(&v);
    EXPECT_EQ(v, 0.3);

    // A non-null sentinel, so the test can see that an out-of-range index clears the out pointer
    // as well as returning E_INVALIDARG.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pSpiral->GetAngle(4, reinterpret_cast<IDOUBLEProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pSpiral->GetState(6, reinterpret_cast<IBOOLProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pSpiral->GetRadius(4, reinterpret_cast<IDOUBLEProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(m_pSpiral->GetCornerCount(2, reinterpret_cast<IDWORDProperty **>(&out)), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_pSpiral->GetPitch(NULL), E_POINTER);
}

TEST_F(SpiralTest, HelixLatticeAndOpenTriangleList)
{
    std::vector<VERTEX3DCT> points = Export(0);
    ASSERT_EQ(points.size(), 10241u);
    // 32 points per coil over ten coils; L(s, t) skips the leading point and stores the sweep
    // index fastest.
    const uint32_t S = 320;
    auto L = [&](uint32_t s, uint32_t t) { return points[1 + t * S + s]; };
    // The first point is the inner side of the tube: radius 0.7 minus tube radius 0.07 gives 0.63.
    ExpectPoint(L(0, 0), 0.63, 0, 0, 1e-15);
    EXPECT_EQ(L(0, 0).u, 0.0);
    // u runs s / (S - 1), so it reaches exactly 1 on the last helix point, while v runs t / 32 and
    // profile point 16 sits at 0.5.
    EXPECT_EQ(L(S - 1, 0).u, 1.0);
    EXPECT_EQ(L(0, 16).v, 0.5);
    // The helix ends after ten coils at height 3, back at angle 0.
    ExpectPoint(L(S - 1, 0), 0.63, 3.0, 0, 1e-12);
    // The angle at sweep point s is 2 pi x coils x s / 319; profile point 16 lies on the outer
    // side at 0.7 + 0.07 = 0.77, and the height is pitch x coils x s / 319.
    const double g = 2 * kPi * 10 * 8 / 319;
    ExpectPoint(L(8, 16), 0.77 * cos(g), 0.3 * 10 * 8 / 319, 0.77 * sin(g), 1e-12);

    std::vector<VERTEX3DCT> list = Export(1);
    ASSERT_EQ(list.size(), 61248u);   // 6 x 319 x 32: the ends of the helix are not joined
    // The last quad joins helix points 318 and 319 across profile points 31 and 0: the tube wraps
    // round while the helix does not, and each quad gives (s, t), (s+1, t), (s, t+1) then (s+1,
    // t), (s, t+1), (s+1, t+1).
    const VERTEX3DCT last[6] = {L(318, 31), L(319, 31), L(318, 0), L(319, 31), L(318, 0), L(319, 0)};
    for (int k = 0; k < 6; ++k)
        ExpectPoint(list[61242 + k], last[k].x, last[k].y, last[k].z, 0);
}

TEST_F(SpiralTest, SenseOfRotationAndEllipses)
{
    std::vector<VERTEX3DCT> plain = Export(0);
    Get(&ISpiral::GetState, 5)->SetValue(TRUE);
    std::vector<VERTEX3DCT> reversed = Export(0);
    // State 5 mirrors every point in z and leaves x and y alone; every 97th point from index 1 is
    // sampled.
    for (size_t k = 1; k < plain.size(); k += 97) {
        EXPECT_NEAR(reversed[k].x, plain[k].x, 1e-12);
        EXPECT_NEAR(reversed[k].y, plain[k].y, 1e-12);
        EXPECT_NEAR(reversed[k].z, -plain[k].z, 1e-12);
    }
    Get(&ISpiral::GetState, 5)->SetValue(FALSE);
    Get(&ISpiral::GetState, 3)->SetValue(TRUE);   // elliptic helix: 0.5 along z
    Get(&ISpiral::GetState, 4)->SetValue(TRUE);   // elliptic tube: 0.03 along the axis
    Coils()->SetValue(0.25);                     // a quarter coil: 8 points
    std::vector<VERTEX3DCT> points = Export(0);
    // 32 points per coil x 0.25 coil = 8 helix points, each with 32 profile points; the angle
    // reaches exactly a quarter round on point 7.
    ASSERT_EQ(points.size(), 1u + 8 * 32);
    ExpectPoint(points[1 + 7], 0, 0.075, 0.43, 1e-12);   // the end: a quarter round, pitch x coils high
    EXPECT_NEAR(points[1 + 8 * 8].y, 0.03, 1e-15);       // profile point 8 at the top of the tube
}

TEST_F(SpiralTest, Counts)
{
    IDWORDProperty *state = nullptr;
    m_pSpiral->GetRenderState(&state);
    state->SetValue(0);   // no draw vertices for the large lattices
    EXPECT_EQ(Counts(), std::make_pair(320u, 32u));

    // States 0 and 1 make the helix and the tube cornered, taking their counts from corner counts
    // 0 and 1; 2 corners are raised to the minimum of 3, while 10000 and 500 meet the caps 8192
    // for the helix and 128 for the tube.
    Get(&ISpiral::GetState, 0)->SetValue(TRUE);
    Get(&ISpiral::GetState, 1)->SetValue(TRUE);
    Get(&ISpiral::GetCornerCount, 0)->SetValue(2);
    Get(&ISpiral::GetCornerCount, 1)->SetValue(2);
    EXPECT_EQ(Counts(), std::make_pair(3u, 3u));
    Get(&ISpiral::GetCornerCount, 0)->SetValue(10000);
    Get(&ISpiral::GetCornerCount, 1)->SetValue(500);
    EXPECT_EQ(Counts(), std::make_pair(8192u, 128u));

    // Setting 2 on with divisor 4: cornered counts are divided too.
    m_pFactory->SetSetting(SETTING_POLYGONCOUNT, 2);
    m_pFactory->SetSetting(SETTING_REDUCECORNERS, 1);
    Get(&ISpiral::GetCornerCount, 0)->SetValue(8);
    Get(&ISpiral::GetCornerCount, 1)->SetValue(8);
    // 8 corners / 4 = 2, raised to 3; with corner reduction off the cornered counts stay at 8
    // whatever the polygon count.
    EXPECT_EQ(Counts(), std::make_pair(3u, 3u));
    m_pFactory->SetSetting(SETTING_REDUCECORNERS, 0);
    EXPECT_EQ(Counts(), std::make_pair(8u, 8u));

    // Smooth: 32 per coil for the helix, 32 around the tube, both divided.
    Get(&ISpiral::GetState, 0)->SetValue(FALSE);
    Get(&ISpiral::GetState, 1)->SetValue(FALSE);
    // 32 x 10 coils = 320, / 4 = 80 along the helix and 32 / 4 = 8 round the tube; setting 4
    // divides by 16, giving 20 and 2, which is raised to 3.
    EXPECT_EQ(Counts(), std::make_pair(80u, 8u));
    m_pFactory->SetSetting(SETTING_POLYGONCOUNT, 4);
    EXPECT_EQ(Counts(), std::make_pair(20u, 3u));
    m_pFactory->SetSetting(SETTING_POLYGONCOUNT, 0);
    Coils()->SetValue(0.05);
    // 32 x 0.05 = 1.6 points along the helix is raised to the minimum of 3.
    EXPECT_EQ(Counts(), std::make_pair(3u, 32u));
    Coils()->SetValue(-1.0);   // -32 taken unsigned meets the cap
    EXPECT_EQ(Counts(), std::make_pair(8192u, 32u));
}

TEST_F(SpiralTest, NegativeCoilCountTurnsBackAndFalls)
{
    // With coil count -1 the helix count meets the cap of 8192 and the helix runs one coil with
    // height and turn both reversed.
    Coils()->SetValue(-1.0);
    Get(&ISpiral::GetCornerCount, 1)->SetValue(3);
    Get(&ISpiral::GetState, 1)->SetValue(TRUE);
    std::vector<VERTEX3DCT> points = Export(0);
    const uint32_t S = 8192;
    ASSERT_EQ(points.size(), 1u + S * 3);
    // points[S] is index 1 + (S - 1): the last helix point, at profile point 0.
    ExpectPoint(points[S], 0.63, -0.3, 0, 1e-9);   // the last helix point: one coil, PITCH down
    EXPECT_LT(points[1 + S / 4].z, -0.6);          // a quarter coil turns towards -z
    // Half way through the one coil the height is half of -0.3.
    EXPECT_NEAR(points[1 + S / 2].y, -0.15, 1e-4);
}

TEST_F(SpiralTest, StoredForms)
{
    std::vector<Section> sections = ParseSections(Write(m_pSpiral));
    // Colour channels are stored as 16-bit values, the 8-bit channel x 257; red's default 0x3F
    // gives 0x3F3F at offset 8.
    const Section *colour = FindSection(sections, 6);
    EXPECT_EQ(UInt16At(colour->payload, 8), 0x3F3F);
    for (Section &s : sections) {
        if (s.id == 6)
            memcpy(s.payload.data() + 10, "\x00\x80", 2);   // green 0x8000
        if (s.id == 11) {
            // A NaN pitch is stored; it reads back as 0.
            const double nan = std::nan("");
            memcpy(s.payload.data() + 8, &nan, 8);
        }
        if (s.id == 8)
            s.payload = Record(-1, 0);
        if (s.id == 16)
            s.payload = Record(-1, 9);
        if (s.id == 27)
            s.payload.resize(20);   // enable whole, function cut, reference missing
    }
    ISpiral *target = Create<ISpiral>(IID_ISpiral);
    Read(target, Serialize(sections));
    std::vector<std::string> warnings = Warnings();
    // Only the cut alpha function section warns; the NaN, the zero corner count and render state 9
    // are read without a warning.
    ASSERT_EQ(warnings.size(), 2u);
    for (const std::string &w : warnings)
        EXPECT_EQ(w, "Attempt reading object \"Spiral\", section \"SN_SPIRAL_ALPHAFUNC\" beyond end of stream.");
    ICOLORREFProperty *c = nullptr;
    target->GetColor(&c);
    COLORREF value = 0;
    c->GetValue(&value);
    // 0x8000 / 257 = 127.5, truncated to 127.
    EXPECT_EQ((value >> 8) & 0xFF, 127u);
    IDOUBLEProperty *pitch = nullptr;
    target->GetPitch(&pitch);
    double p = 1;
    pitch->GetValue(&p);
    EXPECT_EQ(p, 0.0);
    IDWORDProperty *count = nullptr, *state = nullptr;
    target->GetCornerCount(1, &count);
    target->GetRenderState(&state);
    DWORD n = 1, s = 0;
    count->GetValue(&n);
    state->GetValue(&s);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(s, 9u);
    target->Release();
}

TEST_F(SpiralTest, DrawStripsAndNormals)
{
    Export(0);   // outline
    // The outline draws 320 tube rings of 33 points, each closed by repeating its first point,
    // then 32 lines of 320 points along the helix: 320 x 33 + 32 x 320 = 320 x 65 vertices in 352
    // strips.
    EXPECT_EQ(DrawVertices(Draw().drawVertices).GetCount(), 320u * 65);
    ASSERT_EQ(Draw().stripStarts.GetCount(), 320u + 32u);
    EXPECT_EQ(Draw().stripLengths[320], 320);
    // Strip 321 is the second helix line, starting after the 320 rings and the first line.
    EXPECT_EQ(Draw().stripStarts[321], 33 * 320 + 320);

    IDWORDProperty *state = nullptr;
    m_pSpiral->GetRenderState(&state);
    // Render state 4 draws one strip per band between neighbouring helix points, 319 since the
    // ends are not joined, each pairing 33 profile points: 2 x 33 = 66 vertices.
    state->SetValue(4);
    Export(0);
    const std_vector<VERTEX3FNT, 1> &v = DrawVertices(Draw().drawVertices);
    ASSERT_EQ(v.GetCount(), 2u * 319 * 33);
    ASSERT_EQ(Draw().stripStarts.GetCount(), 319u);
    EXPECT_EQ(Draw().stripLengths[318], 66);
    // The spiral's normals turn the other way from the torus's: into the tube.
    EXPECT_GT(v[0].nx, 0.9f);
    IBOOLProperty *inverted = nullptr;
    m_pSpiral->GetNormalInvertedState(&inverted);
    inverted->SetValue(TRUE);
    Export(0);
    EXPECT_LT(DrawVertices(Draw().drawVertices)[0].nx, -0.9f);
    // The highest y is the top of the helix, 3, plus the tube radius 0.07; the lowest is the foot
    // minus 0.07.
    EXPECT_NEAR(Draw().bounds[7].y, 3.07, 1e-12);
    EXPECT_NEAR(Draw().bounds[0].y, -0.07, 1e-15);
}

} // namespace
