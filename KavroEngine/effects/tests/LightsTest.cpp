// Light cone and glare: properties, stream sections with their scaled densities, the draw data
// built from the properties and the vertex export.
#include "EffectsTest.h"

#include "Lights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace kavro;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<int64_t> ClassSectionIds(const Bytes &data)
{
    std::vector<int64_t> ids;
    for (const Section &s : ParseSections(data))
        if (s.id < 0x10000)
            ids.push_back(s.id);
    return ids;
}

class LightConeTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        m_pCone = AddEffect<ILightCone>(TC_LIGHTCONE);
    }
    void TearDown() override
    {
        m_pCone->Release();
        EffectsTest::TearDown();
    }
    // The cast assumes TC_LIGHTCONE makes a CLightCone; it gives access to UpdateDrawData and
    // GetDrawData.
    CLightCone *Cone() { return static_cast<CLightCone *>(m_pCone); }
    template <class P>
    P *State(DWORD which)
    {
        IBOOLProperty *p = nullptr;
        EXPECT_EQ(m_pCone->GetState(which, &p), S_OK);
        return p;
    }

    ILightCone *m_pCone = nullptr;
};

TEST_F(LightConeTest, NewConeHasFourteenPropertiesInOrder)
{
    wchar_t name[16] = {};
    m_pCone->GetName(name, 16, TRUE);
    EXPECT_STREQ(name, L"LightCone");
    ASSERT_EQ(PropertyCount(m_pCone), 14u);
    IDWORDProperty *luminance = nullptr, *state = nullptr;
    IVECTOR3DProperty *axis = nullptr;
    IDOUBLEProperty *axe = nullptr, *main = nullptr, *second = nullptr, *height = nullptr;
    ICOLORREFProperty *colour = nullptr;
    m_pCone->GetWrapperSourceLuminance(&luminance);
    m_pCone->GetRenderState(&state);
    m_pCone->GetAxeVector(&axis);
    ASSERT_EQ(m_pCone->GetAngle(2, &axe), S_OK);
    m_pCone->GetAngle(0, &main);
    m_pCone->GetAngle(1, &second);
    m_pCone->GetHeight(&height);
    m_pCone->GetColor(&colour);
    // Property positions: the luminance is last at 13, the render state at 1, angle 2 at 6 and
    // state 2 at 11.
    EXPECT_EQ(PropertyAt(m_pCone, 13), static_cast<IProperty *>(luminance));
    EXPECT_EQ(PropertyAt(m_pCone, 1), static_cast<IProperty *>(state));
    EXPECT_EQ(PropertyAt(m_pCone, 6), static_cast<IProperty *>(axe));
    EXPECT_EQ(PropertyAt(m_pCone, 11), static_cast<IProperty *>(State<IBOOLProperty>(2)));
    VECTOR3D v;
    axis->GetValue(&v);
    // Defaults: the axis points down y, the angles are 20 and 30, the height is 1 and the colour
    // is white.
    EXPECT_EQ(v.y, -1.0);
    double d = 0;
    main->GetValue(&d);
    EXPECT_EQ(d, 20.0);
    second->GetValue(&d);
    EXPECT_EQ(d, 30.0);
    height->GetValue(&d);
    EXPECT_EQ(d, 1.0);
    COLORREF c = 0;
    colour->GetValue(&c);
    EXPECT_EQ(c, 0x00FFFFFFu);
    // A non-null sentinel shows that a refused index also clears the out pointer.
    IBOOLProperty *out = reinterpret_cast<IBOOLProperty *>(1);
    EXPECT_EQ(m_pCone->GetState(3, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_pCone->GetHeight(nullptr), E_POINTER);
    // Angles, like states, accept indices 0 to 2 only.
    EXPECT_EQ(m_pCone->GetAngle(3, &axe), E_INVALIDARG);
}

TEST_F(LightConeTest, ScaledDensitiesAndStatesInTheStream)
{
    IDWORDProperty *density = nullptr;
    m_pCone->GetInnerDensity(&density);
    // Density 1000 is written as 1000 × 257 in section 11; section 12 holds 127 × 257.
    density->SetValue(1000);
    Bytes data = Write(m_pCone);
    EXPECT_EQ(ClassSectionIds(data), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    std::vector<Section> sections = ParseSections(data);
    EXPECT_EQ(FindSection(sections, 11)->payload, Record(-1, 1000 * 257));
    EXPECT_EQ(FindSection(sections, 12)->payload, Record(-1, 127 * 257));
    EXPECT_EQ(FindSection(sections, 0)->payload, Record(-1, 1));
    // Reading 256 back divides by 257, and 256 / 257 truncates to density 0. Sections 8 and 9
    // carry states 0 and 1, which are read below as pane and wrapper.
    for (Section &s : sections) {
        if (s.id == 11)
            s.payload = Record(-1, 256);
        if (s.id == 8)
            s.payload = Record(-1, 0);
        if (s.id == 9)
            s.payload = Record(-1, 1);
    }
    ILightCone *copy = AddEffect<ILightCone>(TC_LIGHTCONE);
    Read(copy, Serialize(sections));
    EXPECT_TRUE(Warnings().empty());
    DWORD value = 9;
    copy->GetInnerDensity(&density);
    density->GetValue(&value);
    EXPECT_EQ(value, 0u);
    BOOL pane = 9, wrapper = 9;
    IBOOLProperty *p = nullptr;
    copy->GetState(0, &p);
    p->GetValue(&pane);
    copy->GetState(1, &p);
    p->GetValue(&wrapper);
    EXPECT_EQ(pane, 0);
    EXPECT_EQ(wrapper, 1);
    copy->Release();
}

TEST_F(LightConeTest, EveryOwnValueAndLinkComesBack)
{
    // Every property is changed first. Density and luminance are then set to values whose × 257
    // products still fit, so the rewritten stream can match the original byte for byte.
    MutateProperties(m_pCone, -1);
    IDWORDProperty *density = nullptr, *luminance = nullptr;
    m_pCone->GetInnerDensity(&density);
    m_pCone->GetWrapperSourceLuminance(&luminance);
    density->SetValue(48);   // products with 257 that fit 32 bits
    luminance->SetValue(200);
    Bytes data = Write(m_pCone);
    ILightCone *copy = AddEffect<ILightCone>(TC_LIGHTCONE);
    Read(copy, data);
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(Write(copy), data);
    copy->Release();
}

TEST_F(LightConeTest, ConeVerticesPanesAndBox)
{
    Cone()->UpdateDrawData();
    CLightCone::DrawData &d = Cone()->GetDrawData();
    // r1 is the rim radius at height 1 for half of the 20° main angle.
    const double r1 = std::tan(10.0 * kPi / 180.0);
    // 33 cone vertices: the apex at index 0 with alpha 0x7F, then 32 rim points at y 1, of which
    // the last repeats the first.
    ASSERT_EQ(d.cone.GetCount(), 33u);
    EXPECT_EQ(d.cone[0].color, 0x7FFFFFFFu);
    EXPECT_NEAR(d.cone[1].x, r1, 1e-12);
    EXPECT_EQ(d.cone[1].y, 1.0);
    EXPECT_NEAR(d.cone[32].x, d.cone[1].x, 1e-12);   // the rim closes
    EXPECT_NEAR(d.cone[32].z, d.cone[1].z, 1e-12);
    EXPECT_EQ(d.cone[5].color, 0x00FFFFFFu);
    // 32 panes of 33 vertices each.
    EXPECT_EQ(d.paneCount, 32u);
    ASSERT_EQ(d.panes.Vertices().GetCount(), 33u * 32);
    const VERTEX3FC &inner = d.panes.Vertices()[0];
    EXPECT_EQ(inner.a, 1);                              // inner panes: alpha 1
    // Pane 31, starting at vertex 33·31, is the wrapper. Its apex keeps the cone's alpha 127,
    // while the inner panes use alpha 1.
    const VERTEX3FC &wrapperApex = d.panes.Vertices()[33 * 31];
    EXPECT_EQ(wrapperApex.a, 127);                      // the wrapper keeps the cone's colours
    EXPECT_NEAR(d.panes.Vertices()[33 + 1].x, r1 * 2 / 32, 1e-6);   // pane 1 scaled by 2/32
    // The box runs from the apex at y 0 up to the rim at y 1, reaching r1 in x.
    EXPECT_NEAR(d.corners[7].y, 1.0, 1e-12);
    EXPECT_EQ(d.corners[0].y, 0.0);
    EXPECT_NEAR(d.corners[7].x, r1, 1e-12);

    // Elliptic: the second angle across z; panes off: the wrapper alone.
    State<IBOOLProperty>(2)->SetValue(1);
    State<IBOOLProperty>(0)->SetValue(0);
    Cone()->UpdateDrawData();
    double widest = 0;   // the rim is sampled at i / 31 of a turn
    // i runs up to 31, which is a full turn, so no sample falls exactly on a quarter turn and the
    // widest sine stays just below 1. The box's z is tan(15°), half of the 30° second angle, times
    // that sine.
    for (int i = 0; i < 32; ++i)
        widest = std::max(widest, std::sin(i / 31.0 * 2 * kPi));
    EXPECT_NEAR(Cone()->GetDrawData().corners[7].z, std::tan(15.0 * kPi / 180.0) * widest, 1e-9);
    // With panes off only the wrapper is drawn, as one pane. Turning the wrapper off as well
    // leaves no panes.
    EXPECT_EQ(Cone()->GetDrawData().paneCount, 1u);
    State<IBOOLProperty>(1)->SetValue(0);
    Cone()->UpdateDrawData();
    EXPECT_EQ(Cone()->GetDrawData().paneCount, 0u);
    EXPECT_EQ(Cone()->GetDrawData().corners[7].y, 0.0);   // the box holds the apex only

    // A density far beyond what can be drawn is drawn with the largest layer count.
    State<IBOOLProperty>(0)->SetValue(1);
    IDWORDProperty *density = nullptr;
    m_pCone->GetInnerDensity(&density);
    // A density of 0xFFFFFFFF is cut down to kMaxLayers panes.
    density->SetValue(0xFFFFFFFF);
    Cone()->UpdateDrawData();
    EXPECT_EQ(Cone()->GetDrawData().paneCount, kMaxLayers);
}

TEST_F(LightConeTest, VertexExportGivesSourceConeAndFan)
{
    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DC);
    VERTEX3D source(1, 2, 3);
    IVERTEX3DProperty *s = nullptr;
    m_pCone->GetSource(&s);
    s->SetValue(&source);
    // Mode 0 gives the source point followed by the 33 cone vertices, 34 in all. The cone vertices
    // stay in the cone's frame, not offset by the source (1, 2, 3).
    EXPECT_EQ(m_pCone->AddToVertexBuffer(0, sink, TRUE), S_OK);
    std::vector<VERTEX3DCT> vertices = SinkVertices(sink);
    ASSERT_EQ(vertices.size(), 34u);
    EXPECT_EQ(vertices[0].x, 1.0);
    EXPECT_EQ(vertices[1].x, 0.0);   // the apex, in the cone's own frame
    EXPECT_EQ(vertices[2].y, 1.0);
    // Mode 1 gives 32 triangles of three vertices each, apex first. With TRUE the sink then holds
    // 96 vertices, not 34 + 96.
    EXPECT_EQ(m_pCone->AddToVertexBuffer(1, sink, TRUE), S_OK);
    vertices = SinkVertices(sink);
    ASSERT_EQ(vertices.size(), 96u);
    EXPECT_EQ(vertices[93].y, 0.0);                 // the last triangle: apex, vertex 32, vertex 1
    // A tolerance of 0: the closing triangle ends on rim vertex 1 exactly.
    EXPECT_NEAR(vertices[95].x, vertices[1].x, 0);
    // Mode 2 is refused, and the sink keeps its 96 vertices.
    EXPECT_EQ(m_pCone->AddToVertexBuffer(2, sink, TRUE), E_INVALIDARG);
    EXPECT_EQ(SinkCount(sink), 96u);
    sink->Release();
}

// ---- Glare ------------------------------------------------------------------------------------------------

class GlareTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        m_pGlare = AddEffect<IGlare>(TC_GLARE);
    }
    void TearDown() override
    {
        m_pGlare->Release();
        EffectsTest::TearDown();
    }
    // The cast assumes TC_GLARE makes a CGlare; it gives access to UpdateDrawData and GetDrawData.
    CGlare *Glare() { return static_cast<CGlare *>(m_pGlare); }
    void SetSpheric(BOOL on)
    {
        IBOOLProperty *p = nullptr;
        // State 0 is the spheric switch; state 1, set in the shells test, is the triangular one.
        m_pGlare->GetState(0, &p);
        p->SetValue(on);
    }
    void SetDensity(DWORD n)
    {
        IDWORDProperty *p = nullptr;
        m_pGlare->GetDensity(&p);
        p->SetValue(n);
    }
    UINT Exported(UINT mode)
    {
        // Exports into a fresh sink, counts its vertices and releases it, so every call starts
        // from an empty sink.
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3D);
        EXPECT_EQ(m_pGlare->AddToVertexBuffer(mode, sink, TRUE), S_OK);
        UINT n = SinkCount(sink);
        sink->Release();
        return n;
    }

    IGlare *m_pGlare = nullptr;
};

TEST_F(GlareTest, NewGlareHasTenPropertiesInOrder)
{
    wchar_t name[16] = {};
    m_pGlare->GetName(name, 16, TRUE);
    EXPECT_STREQ(name, L"Glare");
    ASSERT_EQ(PropertyCount(m_pGlare), 10u);
    IVECTOR3DProperty *vector = nullptr, *dims = nullptr;
    ICOLORREFProperty *colour = nullptr;
    IDWORDProperty *density = nullptr;
    IBOOLProperty *spheric = nullptr, *triangular = nullptr;
    m_pGlare->GetVector(&vector);
    m_pGlare->GetDimensions(&dims);
    m_pGlare->GetColor(&colour);
    m_pGlare->GetDensity(&density);
    m_pGlare->GetState(0, &spheric);
    ASSERT_EQ(m_pGlare->GetState(1, &triangular), S_OK);
    // The vector is last at 9, the triangular state at 8 and the colour at 3.
    EXPECT_EQ(PropertyAt(m_pGlare, 9), static_cast<IProperty *>(vector));
    EXPECT_EQ(PropertyAt(m_pGlare, 8), static_cast<IProperty *>(triangular));
    EXPECT_EQ(PropertyAt(m_pGlare, 3), static_cast<IProperty *>(colour));
    COLORREF c = 0;
    colour->GetValue(&c);
    // The default colour's top byte 0x0A = 10 is the alpha scale that the shells test traces.
    EXPECT_EQ(c, 0x0A1F7FFFu);
    DWORD n = 0;
    density->GetValue(&n);
    EXPECT_EQ(n, 32u);
    VECTOR3D v;
    dims->GetValue(&v);
    EXPECT_EQ(v.z, 0.3);
    vector->GetValue(&v);
    EXPECT_EQ(v.y, 1.0);
    BOOL on = 1;
    spheric->GetValue(&on);
    EXPECT_EQ(on, 0);
    IBOOLProperty *out = reinterpret_cast<IBOOLProperty *>(1);
    EXPECT_EQ(m_pGlare->GetState(2, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_pGlare->GetVector(nullptr), E_POINTER);
}

TEST_F(GlareTest, SectionsInMemberOrderWithTheScaledDensity)
{
    IDWORDProperty *state = nullptr;
    m_pGlare->GetRenderState(&state);
    // Render state 3 is written unchanged in section 5, while section 3 stores the default density
    // 32 as 32 × 257 = 8224.
    state->SetValue(3);
    Bytes data = Write(m_pGlare);
    // Section 8 is written before section 7, not in id order.
    EXPECT_EQ(ClassSectionIds(data), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 8, 7}));
    std::vector<Section> sections = ParseSections(data);
    EXPECT_EQ(FindSection(sections, 3)->payload, Record(-1, 8224));
    EXPECT_EQ(FindSection(sections, 5)->payload, Record(-1, 3));

    MutateProperties(m_pGlare, -1);
    SetDensity(77);
    data = Write(m_pGlare);
    // Any order of sections reads the same.
    sections = ParseSections(data);
    // Reversing the sections checks that reading does not depend on their order; the copy must
    // still write out identical bytes.
    std::reverse(sections.begin(), sections.end());
    IGlare *copy = AddEffect<IGlare>(TC_GLARE);
    Read(copy, Serialize(sections));
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(Write(copy), data);
    copy->Release();
}

TEST_F(GlareTest, ExportedVertexCountsFollowTheGrid)
{
    // Flat, mode 0 gives the box's 8 corners and mode 1 its 12 triangles, which is 36 vertices.
    EXPECT_EQ(Exported(0), 8u);    // flat: the corners
    EXPECT_EQ(Exported(1), 36u);   // flat: the box as triangles
    SetSpheric(1);
    struct Case
    {
        int setting;
        UINT vertices, triangles;
    };
    // Spheric on an m × m grid gives m·m + 1 vertices and 2·(m − 1)·m triangles. Setting 0 gives m
    // = 32: 1025 vertices and 1984 × 3 = 5952. Setting 4 gives m = 3: 10 vertices and 12 × 3 = 36.
    for (const Case &c : {Case{0, 1025, 5952}, Case{4, 10, 36}}) {
        ASSERT_EQ(m_pFactory->SetSetting(SETTING_POLYGONCOUNT, c.setting), S_OK);
        EXPECT_EQ(Exported(0), c.vertices) << c.setting;
        EXPECT_EQ(Exported(1), c.triangles) << c.setting;
    }
    // Density 0 leaves a single vertex and no triangles.
    SetDensity(0);
    EXPECT_EQ(Exported(0), 1u);
    EXPECT_EQ(Exported(1), 0u);
}

TEST_F(GlareTest, ShellsLayersAndColours)
{
    SetSpheric(1);
    IBOOLProperty *triangular = nullptr;
    m_pGlare->GetState(1, &triangular);
    triangular->SetValue(1);
    Glare()->UpdateDrawData();
    CGlare::DrawData &d = Glare()->GetDrawData();
    // One shell per density unit gives 32 shells on a 32 × 32 grid.
    ASSERT_EQ(d.shells.GetCount(), 32u);
    const uint32_t m = d.gridSize;
    EXPECT_EQ(m, 32u);
    const auto &outer = *d.shells[31];
    EXPECT_NEAR(outer[0].y, 0.05, 1e-12);                 // top pole at dy / 2
    EXPECT_NEAR(outer[(m - 1) * m].y, -0.05, 1e-12);     // bottom pole
    // Shell 15 is the outer shell scaled by 16/32.
    EXPECT_NEAR((*d.shells[15])[m * 16].x, outer[m * 16].x * 16 / 32, 1e-12);
    EXPECT_EQ(outer[0].color >> 24, 0u);                  // the last layer: alpha 0
    // Shell k's alpha is (1 − (k + 1)/32) × 10, truncated: 9.6875 becomes 9 for shell 0, and shell
    // 31 gets 0.
    EXPECT_EQ((*d.shells[0])[0].color >> 24, 9u);         // (1 - 1/32) x 10, truncated
    // Each shell has 31 strips of 33 vertex pairs. That makes 31·32 strip starts and 2·31·33·32
    // vertices, and the second shell's first strip starts at 31·33·2.
    EXPECT_EQ(d.stripFirsts.GetCount(), 31u * 32);
    EXPECT_EQ(d.strips.Vertices().GetCount(), 2u * 31 * 33 * 32);
    EXPECT_EQ(d.stripFirsts[31], 31 * 33 * 2);

    // Flat: rectangles from the bottom to the top; one rectangle lies in the middle.
    SetSpheric(0);
    Glare()->UpdateDrawData();
    auto &flat = Glare()->GetDrawData().strips.Vertices();
    // Flat: 4 vertices per rectangle and 32 rectangles from y −0.05 to 0.05. The half extent of
    // 0.15 in z is half of the default dims z of 0.3.
    ASSERT_EQ(flat.GetCount(), 4u * 32);
    EXPECT_FLOAT_EQ(flat[0].y, -0.05f);
    EXPECT_FLOAT_EQ(flat[4 * 31].y, 0.05f);
    EXPECT_FLOAT_EQ(flat[1].x, 0.1f);
    EXPECT_FLOAT_EQ(flat[2].z, 0.15f);
    SetDensity(1);
    Glare()->UpdateDrawData();
    // Density 1 gives a single rectangle at y 0. A huge density cuts the strip count down to
    // kMaxLayers.
    ASSERT_EQ(Glare()->GetDrawData().strips.Vertices().GetCount(), 4u);
    EXPECT_EQ(Glare()->GetDrawData().strips.Vertices()[0].y, 0.0f);
    SetDensity(0x7FFFFFFF);
    Glare()->UpdateDrawData();
    EXPECT_EQ(Glare()->GetDrawData().stripFirsts.GetCount(), kMaxLayers);
}

} // namespace
