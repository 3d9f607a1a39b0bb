/*
 * Exercises CCircle through ICircle: its 25-property layout and defaults, selector errors, the
 * ring and fan it exports, ring sizes under the factory's polygon settings, the elliptic form and
 * radii, diffusion, and when its draw data counts as drawable. Each test starts with a new circle
 * from SetUp. Export pushes it into a VERTEX3DT sink, mode 0 giving the centre plus the ring and
 * mode 1 a triangle list. Draw reads the draw data of the concrete CCircle, which the tests always
 * consult right after an export.
 */
#include "PrimitiveTest.h"

#include "Circle.h"

#include <cmath>

namespace {

// Used to turn the expected angles from degrees into radians.
constexpr double kPi = 3.141592653589793;

class CircleTest : public PrimitiveTest
{
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        m_pCircle = Create<ICircle>(IID_ICircle);
    }
    void TearDown() override
    {
        m_pCircle->Release();
        PrimitiveTest::TearDown();
    }

    std::vector<VERTEX3DCT> Export(UINT mode)
    {
        // The sink format carries texture coordinates, and the exported colours read back as 0.
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DT);
        EXPECT_EQ(m_pCircle->AddToVertexBuffer(mode, sink, TRUE), S_OK);
        std::vector<VERTEX3DCT> vertices = SinkVertices(sink);
        sink->Release();
        return vertices;
    }
    IDOUBLEProperty *Angle(DWORD which)
    {
        IDOUBLEProperty *p = nullptr;
        EXPECT_EQ(m_pCircle->GetAngle(which, &p), S_OK);
        return p;
    }
    IBOOLProperty *State(DWORD which)
    {
        IBOOLProperty *p = nullptr;
        EXPECT_EQ(m_pCircle->GetState(which, &p), S_OK);
        return p;
    }
    IDOUBLEProperty *Radius(DWORD which)
    {
        IDOUBLEProperty *p = nullptr;
        EXPECT_EQ(m_pCircle->GetRadius(which, &p), S_OK);
        return p;
    }
    // Unlike the other helpers, this one does not check the accessor's result.
    IDWORDProperty *CornerCount()
    {
        IDWORDProperty *p = nullptr;
        m_pCircle->GetCornerCount(&p);
        return p;
    }
    // Downcasts to CCircle to reach its draw data, which ICircle does not expose.
    const CCircle::DrawData &Draw() { return static_cast<CCircle *>(m_pCircle)->GetDrawData(); }

    ICircle *m_pCircle = nullptr;
};

TEST_F(CircleTest, PropertiesAndDefaults)
{
    ASSERT_EQ(PropertyCount(m_pCircle), 25u);
    IBOOLProperty *blend = nullptr, *inverted = nullptr;
    IProperty *enable = nullptr, *function = nullptr, *reference = nullptr;
    IVERTEX3DProperty *centre = nullptr;
    ICOLORREFProperty *colorCentre = nullptr, *colorBorder = nullptr;
    IDWORDProperty *cull = nullptr, *state = nullptr;
    IDOUBLEProperty *diffusion = nullptr;
    IVECTOR3DProperty *normal = nullptr;
    IINTProperty *texture = nullptr;
    m_pCircle->GetAlphaBlend(&blend);
    m_pCircle->GetAlphaFunc(0, &enable);
    m_pCircle->GetAlphaFunc(1, &function);
    m_pCircle->GetAlphaFunc(2, &reference);
    m_pCircle->GetCentre(&centre);
    m_pCircle->GetColor(0, &colorCentre);
    m_pCircle->GetColor(1, &colorBorder);
    m_pCircle->GetCullMode(&cull);
    m_pCircle->GetDiffusion(&diffusion);
    m_pCircle->GetNormal(&normal);
    m_pCircle->GetNormalInvertedState(&inverted);
    m_pCircle->GetRenderState(&state);
    m_pCircle->GetTexture(&texture);
    // Index 0 is used as its own expected value. Listing it again at index 24 requires that the
    // last index return the same object.
    IProperty *shader = PropertyAt(m_pCircle, 0);
    // The table runs in index order. The nullptr at index 14 skips the one property without an
    // accessor; its value is checked below.
    const IProperty *expected[] = {shader,      blend,       enable,        function,   reference, Angle(0),
                                   Angle(1),    Angle(2),    centre,        colorCentre, colorBorder, CornerCount(),
                                   cull,        diffusion,   nullptr,       normal,     inverted,  Radius(0),
                                   Radius(1),   state,       State(0),      State(1),   State(2),  texture,
                                   shader};
    for (UINT i = 0; i < 25; ++i)
        if (expected[i]) {
            EXPECT_EQ(PropertyAt(m_pCircle, i), expected[i]) << i;
        }

    int i32 = 0;
    static_cast<IINTProperty *>(PropertyAt(m_pCircle, 14))->GetValue(&i32);
    EXPECT_EQ(i32, -1);   // the fragment shader, reached by index only
    texture->GetValue(&i32);
    EXPECT_EQ(i32, -1);
    DWORD d = 0;
    state->GetValue(&d);
    EXPECT_EQ(d, 2u);
    cull->GetValue(&d);
    EXPECT_EQ(d, 0u);
    CornerCount()->GetValue(&d);
    EXPECT_EQ(d, 8u);
    static_cast<IDWORDProperty *>(function)->GetValue(&d);
    EXPECT_EQ(d, 1u);
    static_cast<IDWORDProperty *>(reference)->GetValue(&d);
    EXPECT_EQ(d, 1u);
    BOOL b = TRUE;
    // All six BOOLs default to FALSE. The enable flag of the alpha function is read as a BOOL
    // property.
    for (IBOOLProperty *p : {blend, static_cast<IBOOLProperty *>(enable), inverted, State(0), State(1), State(2)}) {
        p->GetValue(&b);
        EXPECT_FALSE(b);
    }
    double value = -1;
    for (DWORD a = 0; a < 3; ++a) {
        Angle(a)->GetValue(&value);
        EXPECT_EQ(value, 0.0);
    }
    diffusion->GetValue(&value);
    // Unlike the box, the default here equals the double 0.005 exactly.
    EXPECT_EQ(value, 0.005);
    Radius(0)->GetValue(&value);
    EXPECT_EQ(value, 0.5);
    Radius(1)->GetValue(&value);
    EXPECT_EQ(value, 0.25);
    VERTEX3D c;
    centre->GetValue(&c);
    EXPECT_EQ(c.x, 0.0);
    EXPECT_EQ(c.y, 0.0);
    EXPECT_EQ(c.z, 0.0);
    VECTOR3D n;
    normal->GetValue(&n);
    EXPECT_EQ(n.x, 0.0);
    EXPECT_EQ(n.y, 1.0);
    EXPECT_EQ(n.z, 0.0);
    COLORREF colour = 0;
    colorCentre->GetValue(&colour);
    EXPECT_EQ(colour, 0xFFFF7F3Fu);
    colorBorder->GetValue(&colour);
    EXPECT_EQ(colour, 0xFF7F0000u);
}

TEST_F(CircleTest, SelectorErrors)
{
    ICOLORREFProperty *colour = reinterpret_cast<ICOLORREFProperty *>(1);
    // Valid selectors are 0 and 1 for colour and radius, and 0 to 2 for angle, state and alpha
    // function.
    EXPECT_EQ(m_pCircle->GetColor(2, &colour), E_INVALIDARG);
    EXPECT_EQ(colour, nullptr);
    IDOUBLEProperty *d = reinterpret_cast<IDOUBLEProperty *>(1);
    EXPECT_EQ(m_pCircle->GetRadius(2, &d), E_INVALIDARG);
    EXPECT_EQ(d, nullptr);
    d = reinterpret_cast<IDOUBLEProperty *>(1);
    EXPECT_EQ(m_pCircle->GetAngle(3, &d), E_INVALIDARG);
    EXPECT_EQ(d, nullptr);
    IBOOLProperty *b = reinterpret_cast<IBOOLProperty *>(1);
    EXPECT_EQ(m_pCircle->GetState(3, &b), E_INVALIDARG);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(m_pCircle->GetAngle(2, &d), S_OK);
    EXPECT_EQ(m_pCircle->GetState(2, &b), S_OK);
    IProperty *p = reinterpret_cast<IProperty *>(1);
    EXPECT_EQ(m_pCircle->GetAlphaFunc(3, &p), E_INVALIDARG);
    EXPECT_EQ(p, nullptr);
    // Selector 2 is invalid, yet E_POINTER is returned, so the null check comes first.
    EXPECT_EQ(m_pCircle->GetColor(2, nullptr), E_POINTER);
    EXPECT_EQ(m_pCircle->GetRadius(0, nullptr), E_POINTER);
    EXPECT_EQ(m_pCircle->GetCentre(nullptr), E_POINTER);
    EXPECT_EQ(m_pCircle->GetNormal(nullptr), E_POINTER);
    EXPECT_EQ(m_pCircle->GetDiffusion(nullptr), E_POINTER);
    EXPECT_EQ(m_pCircle->GetCornerCount(nullptr), E_POINTER);
}

TEST_F(CircleTest, SmoothRingAndFan)
{
    std::vector<VERTEX3DCT> points = Export(0);
    // The centre plus a 32-point ring, with state 0 off and default settings.
    ASSERT_EQ(points.size(), 33u);
    ExpectPoint(points[0], 0, 0, 0, 0);
    // Texture coordinates map the disc into the unit square: the centre lands at (0.5, 0.5) and
    // ring point 0, at x = 0.5, lands at u = 1.
    EXPECT_EQ(points[0].u, 0.5);
    EXPECT_EQ(points[0].v, 0.5);
    ExpectPoint(points[1], 0.5, 0, 0);
    EXPECT_NEAR(points[1].u, 1.0, 1e-12);
    EXPECT_NEAR(points[1].v, 0.5, 1e-12);
    // Point 9 is ring point 8, a quarter turn of 32 steps. With state 2 off, z uses radius 0, 0.5.
    ExpectPoint(points[9], cos(kPi / 2) * 0.5, 0, 0.5);   // the second radius plays no part
    EXPECT_NEAR(points[9].u, 0.5, 1e-12);
    EXPECT_NEAR(points[9].v, 1.0, 1e-12);
    for (const VERTEX3DCT &p : points)
        EXPECT_EQ(p.color, 0u);

    std::vector<VERTEX3DCT> fan = Export(1);
    // 32 triangles of three vertices each.
    ASSERT_EQ(fan.size(), 96u);
    for (size_t t = 0; t < 32; ++t) {
        // Triangle t is the centre, ring point t and ring point t + 1. The last index wraps to 0,
        // so triangle 31 closes on points[1].
        const VERTEX3DCT &c = fan[3 * t], &a = fan[3 * t + 1], &b = fan[3 * t + 2];
        EXPECT_EQ(c.x, 0.0);
        EXPECT_EQ(c.u, 0.5);
        EXPECT_TRUE(SameVertex(a, points[1 + t])) << t;
        EXPECT_TRUE(SameVertex(b, points[1 + (t + 1) % 32])) << t;
        // Clockwise seen from +y: the right-hand normal points down.
        double ny = (a.z - c.z) * (b.x - c.x) - (a.x - c.x) * (b.z - c.z);
        EXPECT_LT(ny, 0.0) << t;
    }
    EXPECT_EQ(Draw().cornerCount, 32u);
    EXPECT_EQ(Draw().drawable, 1);
    // Bounds 0 and 7 hold the minimum and maximum extremes. The ring lies flat at y = 0.
    EXPECT_NEAR(Draw().bounds[0].x, -0.5, 1e-12);
    EXPECT_NEAR(Draw().bounds[7].z, 0.5, 1e-12);
    EXPECT_EQ(Draw().bounds[7].y, 0.0);
}

TEST_F(CircleTest, CorneredRingStartsAtMinusTheCornerAngle)
{
    // Cornered, with 4 corners and corner angle 45.
    State(0)->SetValue(TRUE);
    CornerCount()->SetValue(4);
    Angle(1)->SetValue(45);
    std::vector<VERTEX3DCT> points = Export(0);
    ASSERT_EQ(points.size(), 5u);
    const double r = 0.5;
    for (int i = 0; i < 4; ++i) {
        // Ring point i lies at (−45 + 90i) degrees: point 0 at −45, then 45, 135 and 225.
        double a = (-45 + 90 * i) * kPi / 180;
        ExpectPoint(points[1 + i], r * cos(a), 0, r * sin(a));
    }
    ExpectPoint(points[1], 0.353553, 0, -0.353553, 1e-6);
    // The texture coordinates of point 0 match those of the unrotated smooth ring, so the corner
    // angle moves only positions.
    EXPECT_NEAR(points[1].u, 1.0, 1e-12);
    EXPECT_NEAR(points[1].v, 0.5, 1e-12);

    // The texture angle turns only the texture coordinates.
    Angle(2)->SetValue(90);
    points = Export(0);
    ExpectPoint(points[1], 0.353553, 0, -0.353553, 1e-6);
    EXPECT_NEAR(points[1].u, 0.5, 1e-12);
    // The texture angle of 90 moves point 0's (u, v) from (1, 0.5) to (0.5, 1).
    EXPECT_NEAR(points[1].v, 1.0, 1e-12);
}

TEST_F(CircleTest, CornerCountInUse)
{
    struct Case
    {
        BOOL cornered;
        DWORD corners;
        // Smooth rings hold 32 points divided by 2^value: 16 at 1, 8 at 2, and 32/64 at 6, which
        // becomes the minimum of 3.
        int polygonCount;   // setting 1: divisor 2^value
        // Cornered rings are divided by 4 under setting 2 at 1: 100 becomes 25, and 8 becomes 2,
        // raised to 3. Smooth rings ignore it: 8 stays 8.
        int reduce;         // setting 2
        size_t ring;
    };
    // Cornered counts below 3 give 3, and counts above 128 are capped at 128.
    const Case cases[] = {
        {TRUE, 0, 0, 0, 3},   {TRUE, 1, 0, 0, 3},   {TRUE, 2, 0, 0, 3},   {TRUE, 3, 0, 0, 3},
        {TRUE, 200, 0, 0, 128}, {TRUE, 1000, 0, 0, 128}, {TRUE, 8, 2, 0, 8}, {TRUE, 8, 2, 1, 3},
        {TRUE, 100, 2, 1, 25}, {FALSE, 8, 0, 0, 32},  {FALSE, 8, 1, 0, 16}, {FALSE, 8, 2, 1, 8},
        {FALSE, 8, 6, 0, 3},  {TRUE, 64, 30, 1, 3},  {FALSE, 64, 30, 1, 3},
    };
    for (const Case &c : cases) {
        // Setting 2 takes only while setting 1 is above 1, and stays when setting 1 changes.
        m_pFactory->SetSetting(SETTING_POLYGONCOUNT, 2);
        m_pFactory->SetSetting(SETTING_REDUCECORNERS, c.reduce);
        m_pFactory->SetSetting(SETTING_POLYGONCOUNT, c.polygonCount);
        State(0)->SetValue(c.cornered);
        CornerCount()->SetValue(c.corners);
        // Mode 0 adds the centre to the ring; mode 1 emits one triangle per ring point.
        EXPECT_EQ(Export(0).size(), c.ring + 1) << c.cornered << " " << c.corners << " " << c.polygonCount;
        EXPECT_EQ(Export(1).size(), 3 * c.ring);
    }
    // A corner count of 1000 stays stored as it is; only the ring is limited.
    CornerCount()->SetValue(1000);
    DWORD d = 0;
    CornerCount()->GetValue(&d);
    EXPECT_EQ(d, 1000u);
}

TEST_F(CircleTest, EllipticAndRadii)
{
    std::vector<VERTEX3DCT> round = Export(0);
    // State 2 makes the ring elliptic. The z values are halved because radius 1 (0.25) is half of
    // radius 0 (0.5).
    State(2)->SetValue(TRUE);
    std::vector<VERTEX3DCT> elliptic = Export(0);
    for (size_t i = 1; i < round.size(); ++i) {
        EXPECT_EQ(elliptic[i].x, round[i].x);
        EXPECT_NEAR(elliptic[i].z, round[i].z / 2, 1e-15);
    }
    Radius(0)->SetValue(2.0);
    std::vector<VERTEX3DCT> larger = Export(0);
    EXPECT_NEAR(larger[1].x, 2.0, 1e-12);
    // Still elliptic, z reaches radius 1 (0.25) directly instead of scaling with the new radius 0
    // of 2.
    EXPECT_NEAR(larger[9].z, 0.25, 1e-12);
}

TEST_F(CircleTest, DiffusedRingRepeats)
{
    std::vector<VERTEX3DCT> plain = Export(0);
    // State 1 diffuses the ring at the default amount of 0.005.
    State(1)->SetValue(TRUE);
    std::vector<VERTEX3DCT> diffused = Export(0);
    const double first[3] = {0.00499375, 0.00419977, 0.00335441};
    const double second[3] = {0.00049917, 0.00455808, 0.00497502};
    EXPECT_NEAR(diffused[1].x - plain[1].x, first[0], 1e-8);
    EXPECT_NEAR(diffused[1].y - plain[1].y, first[1], 1e-8);
    EXPECT_NEAR(diffused[1].z - plain[1].z, first[2], 1e-8);
    EXPECT_NEAR(diffused[2].x - plain[2].x, second[0], 1e-8);
    EXPECT_NEAR(diffused[2].y - plain[2].y, second[1], 1e-8);
    EXPECT_NEAR(diffused[2].z - plain[2].z, second[2], 1e-8);
    // Diffusion moves positions only. The texture coordinates and the centre point stay as they
    // were.
    EXPECT_EQ(diffused[1].u, plain[1].u);
    EXPECT_EQ(diffused[0].x, 0.0);   // the centre stays

    Angle(0)->SetValue(10);   // a rebuild that changes nothing of the ring
    std::vector<VERTEX3DCT> again = Export(0);
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_TRUE(SameVertex(again[i], diffused[i])) << i;
    // The bounds follow the diffused ring.
    EXPECT_GT(Draw().bounds[7].y, 0.0);
}

TEST_F(CircleTest, NormalsThatPointNowhereAreNotDrawable)
{
    IVECTOR3DProperty *normal = nullptr;
    m_pCircle->GetNormal(&normal);
    struct Case
    {
        VECTOR3D n;
        int drawable;
    };
    // Normals pointing straight down, the zero vector, and the tiny (1e-40, 0, 0) are not
    // drawable. A slight tilt off −y, +z, and the longer (0, 2, 0) are drawable.
    const Case cases[] = {{VECTOR3D(0, -1, 0), 0}, {VECTOR3D(0, 0, 0), 0},     {VECTOR3D(0, -1, 0.001), 1},
                          {VECTOR3D(0, 0, 1), 1},  {VECTOR3D(1e-40, 0, 0), 0}, {VECTOR3D(0, 2, 0), 1}};
    for (const Case &c : cases) {
        normal->SetValue(&c.n);
        EXPECT_EQ(Export(0).size(), 33u);   // the ring is exported all the same
        EXPECT_EQ(Draw().drawable, c.drawable) << c.n.x << " " << c.n.y << " " << c.n.z;
    }
}

} // namespace
