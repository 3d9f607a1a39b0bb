// Pixels of the cylindric solids, pipelines, lathes, spirals and hexahedra, and the normals of the
// round solids under a light: drawn through an orthographic view along -z (the viewer at +z).
#include "DrawGLFixture.h"

#include "Grid.h"

#include <cmath>
#include <functional>
#include <type_traits>
#include <vector>

using namespace drawtest;

namespace {

template <class P, class V>
void Put(P *property, const V &value)
{
    ASSERT_NE(property, nullptr);
    if constexpr (std::is_class_v<V>)
        property->SetValue(&value);
    else
        property->SetValue(value);
}

// Sets the property that get hands out (get(..., &property) with the leading arguments given).
template <class I, class P, class V>
void Set(I *object, HRESULT (STDMETHODCALLTYPE I::*get)(P **), const V &value)
{
    P *property = nullptr;
    (object->*get)(&property);
    Put(property, value);
}

template <class I, class P, class V>
void Set(I *object, HRESULT (STDMETHODCALLTYPE I::*get)(DWORD, P **), DWORD which, const V &value)
{
    P *property = nullptr;
    (object->*get)(which, &property);
    Put(property, value);
}

template <class I, class P, class V>
void Set(I *object, HRESULT (STDMETHODCALLTYPE I::*get)(DWORD, DWORD, P **), DWORD a, DWORD b, const V &value)
{
    P *property = nullptr;
    (object->*get)(a, b, &property);
    Put(property, value);
}

uint32_t Channel(uint32_t pixel, int channel)
{
    return (pixel >> (8 * channel)) & 0xFF;
}

class SolidDraw : public DrawGL
{
protected:
    void SetUp() override
    {
        DrawGL::SetUp();
        // glOrtho(-1, 1, -1, 1, -10, 10), loaded as a matrix (the Direct3D 9 renderer has no
        // glOrtho).
        const double ortho[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.1, 0, 0, 0, 0, 1};
        LoadProjection(ortho);
        glEnable(GL_DEPTH_TEST);
    }

    // The pixel at (x, y) of the view, both from -1 to 1.
    uint32_t At(double x, double y)
    {
        return Pixel(static_cast<int>((x + 1) * m_pWindow->GetWidth() / 2),
                     static_cast<int>((y + 1) * m_pWindow->GetHeight() / 2));
    }
};

// ---- Cylindric solids -------------------------------------------------------------------------------

ICylindricSolid *AddCylindricSolid(IModel *model, TYPECODE variant, COLORREF mantle, COLORREF bottom, COLORREF top)
{
    ICylindricSolid *solid = AddChild<ICylindricSolid>(model, variant, IID_ICylindricSolid);
    const COLORREF colours[4] = {mantle, bottom, top, mantle};
    for (DWORD f = 0; f < 4; ++f) {
        Set(solid, &ICylindricSolid::GetRenderState, f, 3);
        Set(solid, &ICylindricSolid::GetColor, f, colours[f]);
    }
    Set(solid, &ICylindricSolid::GetRadius, 0, 0.5);
    Set(solid, &ICylindricSolid::GetHeight, 1.0);
    return solid;
}

TEST_F(SolidDraw, CylindricSolidsCoverTheirSilhouetteAndCullTheirInsides)
{
    ICylindricSolid *solid = AddCylindricSolid(m_pRoot, TC_CYLINDRICSOLID_CYLINDER, kGreen, kRed, kBlue);
    Frame();
    // Seen from the side: the mantle fills the square of radius and height.
    EXPECT_EQ(At(0, 0), Rgb(kGreen));
    EXPECT_EQ(At(0.45, 0.45), Rgb(kGreen));
    EXPECT_EQ(At(-0.45, -0.45), Rgb(kGreen));
    EXPECT_EQ(At(0.55, 0), 0u);
    EXPECT_EQ(At(0, 0.55), 0u);

    // The axis away from the viewer: the bottom cap faces the viewer, the top cap lies behind it
    // facing away. Culling front faces shows the far cap through the near one.
    const VECTOR3D away(0, 0, -1);
    Set(solid, &ICylindricSolid::GetVector, 0, away);
    Frame();
    EXPECT_EQ(At(0.2, 0.2), Rgb(kRed)) << "the near cap";
    EXPECT_EQ(At(0.45, 0), Rgb(kRed)) << "a disc of the radius";
    EXPECT_EQ(At(0.4, 0.4), 0u) << "outside the disc";
    const struct
    {
        DWORD cullMode;
        COLORREF seen;
    } culling[] = {{1, kRed}, {2, kBlue}, {0, kRed}};
    for (const auto &c : culling) {
        for (DWORD f = 0; f < 4; ++f)
            Set(solid, &ICylindricSolid::GetCullMode, f, c.cullMode);
        Frame();
        EXPECT_EQ(At(0.2, 0.2), Rgb(c.seen)) << "cull mode " << c.cullMode;
    }

    // Pointing straight down it is not drawn.
    const VECTOR3D down(0, -1, 0);
    Set(solid, &ICylindricSolid::GetVector, 0, down);
    Frame();
    EXPECT_EQ(solid->Render(), E_ABORT);
    EXPECT_EQ(At(0.2, 0.2), 0u);
    UINT records = 9;
    solid->GetRenderMatrixCount(&records);
    EXPECT_EQ(records, 0u);
}

TEST_F(SolidDraw, ConesNarrowToTheirTopRadiusAndBlendTheirMantleColours)
{
    ICylindricSolid *cone = AddCylindricSolid(m_pRoot, TC_CYLINDRICSOLID_CONE, kGreen, kRed, kBlue);
    Set(cone, &ICylindricSolid::GetRadius, 2, 0.0);
    Frame();
    EXPECT_EQ(At(0.4, -0.4), Rgb(kGreen)) << "wide at the bottom";
    EXPECT_EQ(At(0.4, 0.4), 0u) << "narrow at the top";
    EXPECT_EQ(At(0.1, 0.2), Rgb(kGreen));

    // Blended colours: the mantle runs from the bottom colour to the top colour.
    Set(cone, &ICylindricSolid::GetState, 4, TRUE);
    Frame();
    const uint32_t low = At(0, -0.45), high = At(0, 0.4);
    EXPECT_GT(Channel(low, 0), 200u);
    EXPECT_LT(Channel(low, 2), 50u);
    EXPECT_GT(Channel(high, 2), 150u);
    EXPECT_LT(Channel(high, 0), 100u);
    EXPECT_EQ(Channel(low, 1) + Channel(high, 1), 0u) << "no trace of the mantle's own colour";
}

// A bordered solid seen along its axis is a ring: the caps are annuli around a hole.
TEST_F(SolidDraw, BorderedSolidsAreHollow)
{
    ICylindricSolid *tube = AddCylindricSolid(m_pRoot, TC_CYLINDRICSOLID_CYLINDER, kGreen, kRed, kBlue);
    Set(tube, &ICylindricSolid::GetState, 2, TRUE);
    Set(tube, &ICylindricSolid::GetBorderWidth, 0.2);
    const VECTOR3D towards(0, 0, 1);
    Set(tube, &ICylindricSolid::GetVector, 0, towards);
    Frame();
    EXPECT_EQ(At(0.4, 0), Rgb(kBlue)) << "the top rim faces the viewer";
    EXPECT_EQ(At(0, 0), 0u) << "the hole";
    EXPECT_EQ(At(0.2, 0.1), 0u);
}

// Every face chooses its pass: a blended mantle waits for the late pass and mixes with what the
// opaque pass drew behind it.
TEST_F(SolidDraw, BlendedFacesOfASolidDrawInTheLatePass)
{
    AddQuad(m_pRoot, -1, -1, 1, 1, -1, kRed);
    ICylindricSolid *solid = AddCylindricSolid(m_pRoot, TC_CYLINDRICSOLID_CYLINDER, 0x8000FF00u, kRed, kBlue);
    Set(solid, &ICylindricSolid::GetAlphaBlend, 0, TRUE);
    Set(solid, &ICylindricSolid::GetCullMode, 0, 1);
    Frame();
    const uint32_t mixed = At(0, 0);
    EXPECT_NEAR(static_cast<int>(Channel(mixed, 0)), 127, 15) << "half of the red behind";
    EXPECT_NEAR(static_cast<int>(Channel(mixed, 1)), 128, 15) << "half of the green mantle";
    EXPECT_EQ(At(0.8, 0), Rgb(kRed));

    Set(solid, &ICylindricSolid::GetAlphaBlend, 0, FALSE);
    Frame();
    EXPECT_EQ(At(0, 0), Rgb(0x0000FF00u)) << "opaque again";
}

// ---- Normals under a light ----------------------------------------------------------------------------

// Fixed-function lighting from +x: a surface whose normals point outward is bright on its right
// and dark on its left; its normal-inverted state turns that round.
TEST_F(SolidDraw, NormalsLightTheSideThatFacesTheLight)
{
    struct Case
    {
        const char *name;
        std::function<IBOOLProperty *(IModel *)> add;   // a white solid of about radius 0.5 at the origin
    };
    const Case cases[] = {
        {"pipeline",
         [](IModel *m) {
             IPipeline *pipe = AddChild<IPipeline>(m, TC_PIPELINE, IID_IPipeline);
             const VERTEX3DC ends[2] = {{0, -0.8, 0, 0xFFFFFFFF}, {0, 0.8, 0, 0xFFFFFFFF}};
             const VECTOR3D up(0, 0.5, 0);
             for (DWORD i = 0; i < 2; ++i) {
                 Set(pipe, &IPipeline::GetVertex, i, ends[i]);
                 Set(pipe, &IPipeline::GetVector, i, up);
             }
             Set(pipe, &IPipeline::GetRadius, GRID_WHOLE, 0, 0.5);
             Set(pipe, &IPipeline::GetRadius, GRID_WHOLE, 1, 0.5);
             Set(pipe, &IPipeline::GetRenderState, 3);
             IBOOLProperty *inverted = nullptr;
             pipe->GetNormalInvertedState(&inverted);
             return inverted;
         }},
        {"lathe",
         [](IModel *m) {
             ILathe *lathe = AddChild<ILathe>(m, TC_LATHE, IID_ILathe);
             Set(lathe, &ILathe::GetVertexCount, 2);
             const VERTEX3DC profile[2] = {{0.5, -0.8, 0, 0xFFFFFFFF}, {0.5, 0.8, 1, 0xFFFFFFFF}};
             for (DWORD i = 0; i < 2; ++i)
                 Set(lathe, &ILathe::GetVertex, i, profile[i]);
             Set(lathe, &ILathe::GetRenderState, 3);
             IBOOLProperty *inverted = nullptr;
             lathe->GetNormalInvertedState(&inverted);
             return inverted;
         }},
        {"cylinder",
         [](IModel *m) {
             ICylindricSolid *solid = AddCylindricSolid(m, TC_CYLINDRICSOLID_CYLINDER, 0xFFFFFFFF, 0xFFFFFFFF,
                                                        0xFFFFFFFF);
             IBOOLProperty *inverted = nullptr;
             solid->GetNormalInvertedState(&inverted);
             return inverted;
         }},
        {"torus",
         [](IModel *m) {
             ITorus *torus = AddChild<ITorus>(m, TC_TORUS, IID_ITorus);
             Set(torus, &ITorus::GetColor, static_cast<COLORREF>(0xFFFFFFFF));
             Set(torus, &ITorus::GetRenderState, 3);
             Set(torus, &ITorus::GetRadius, 0, 0.35);
             Set(torus, &ITorus::GetRadius, 2, 0.3);
             IBOOLProperty *inverted = nullptr;
             torus->GetNormalInvertedState(&inverted);
             return inverted;
         }},
        {"sphere",
         [](IModel *m) {
             ISphere *sphere = AddChild<ISphere>(m, TC_SPHERE, IID_ISphere);
             Set(sphere, &ISphere::GetColor, static_cast<COLORREF>(0xFFFFFFFF));
             Set(sphere, &ISphere::GetRenderState, 3);
             Set(sphere, &ISphere::GetRadius, 0, 0.5);
             IBOOLProperty *inverted = nullptr;
             sphere->GetNormalInvertedState(&inverted);
             return inverted;
         }},
    };
    // The Direct3D 9 renderer exports exactly the OpenGL functions the game and the engine call,
    // and neither sets a light (the engine's lit drawing relies on the caller's lights; the
    // renderer's lighting is the device's white ambient light alone): the light is set through
    // the platform's OpenGL only.
    const auto lightfv = PlatformGL<void(WINAPI *)(GLenum, GLenum, const GLfloat *)>("glLightfv");
    if (!lightfv)
        GTEST_SKIP() << "the Direct3D 9 renderer exports no glLightfv (neither the game nor the engine sets a "
                        "light), so no light from the right can be set there";
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    const GLfloat fromRight[4] = {1, 0, 0, 0};
    lightfv(GL_LIGHT0, GL_POSITION, fromRight);
    for (const Case &c : cases) {
        m_pRoot->Clear();
        IBOOLProperty *inverted = c.add(m_pRoot);
        Frame();
        const uint32_t right = Channel(At(0.35, 0.1), 1), left = Channel(At(-0.35, 0.1), 1);
        EXPECT_GT(right, 150u) << c.name << ": lit where it faces the light";
        EXPECT_LT(left, 80u) << c.name;
        EXPECT_GT(left, 20u) << c.name << ": drawn, in the ambient light only";
        inverted->SetValue(TRUE);
        Frame();
        EXPECT_LT(Channel(At(0.35, 0.1), 1), 80u) << c.name << ", normals inverted";
        EXPECT_GT(Channel(At(-0.35, 0.1), 1), 150u) << c.name << ", normals inverted";
    }
}

// ---- Pipelines -----------------------------------------------------------------------------------------

// A straight pipeline from a red end at the left to a blue end at the right, its handles along
// the path.
IPipeline *AddStraightPipeline(IModel *model)
{
    IPipeline *pipe = AddChild<IPipeline>(model, TC_PIPELINE, IID_IPipeline);
    const VERTEX3DC ends[2] = {{-0.8, 0, 0, kRed}, {0.8, 0, 0, kBlue}};
    const VECTOR3D along(0.5, 0, 0);
    for (DWORD i = 0; i < 2; ++i) {
        Set(pipe, &IPipeline::GetVertex, i, ends[i]);
        Set(pipe, &IPipeline::GetVector, i, along);
        Set(pipe, &IPipeline::GetVectorSize, i, 0.5);
    }
    Set(pipe, &IPipeline::GetRadius, GRID_WHOLE, 0, 0.2);
    Set(pipe, &IPipeline::GetRadius, GRID_WHOLE, 1, 0.2);
    Set(pipe, &IPipeline::GetRenderState, 3);
    return pipe;
}

TEST_F(SolidDraw, PipelinesRunAlongTheirPathInTheirVertexColours)
{
    IPipeline *pipe = AddStraightPipeline(m_pRoot);
    Frame();
    const uint32_t left = At(-0.75, 0), middle = At(0, 0.1), right = At(0.75, 0);
    EXPECT_GT(Channel(left, 0), 220u);
    EXPECT_LT(Channel(left, 2), 30u);
    EXPECT_GT(Channel(right, 2), 220u);
    EXPECT_LT(Channel(right, 0), 30u);
    EXPECT_NEAR(static_cast<int>(Channel(middle, 0)), 127, 12) << "half way: half of each";
    EXPECT_NEAR(static_cast<int>(Channel(middle, 2)), 127, 12);
    EXPECT_EQ(At(0, 0.3), 0u) << "beyond the radius";
    EXPECT_EQ(At(0.9, 0), 0u) << "beyond the end";

    // Bent: the second vertex above the first, the path leaving along +x and arriving along +y.
    const VERTEX3DC top(0, 0.8, 0, kBlue);
    Set(pipe, &IPipeline::GetVertex, 1, top);
    const VECTOR3D up(0, 1, 0);
    Set(pipe, &IPipeline::GetVector, 1, up);
    Set(pipe, &IPipeline::GetRadius, GRID_WHOLE, 0, 0.1);
    Set(pipe, &IPipeline::GetRadius, GRID_WHOLE, 1, 0.1);
    Frame();
    EXPECT_NE(At(-0.7, 0), 0u);
    EXPECT_NE(At(0, 0.7), 0u);
    EXPECT_EQ(At(-0.8, 0.75), 0u) << "the corner the path cuts";
    EXPECT_EQ(At(0.5, -0.5), 0u);

    // Hidden, a pipeline records no matrix.
    Set(pipe, &IPipeline::GetRenderState, 0);
    Frame();
    EXPECT_EQ(At(-0.7, 0), 0u);
    UINT records = 9;
    pipe->GetRenderMatrixCount(&records);
    EXPECT_EQ(records, 0u);
    EXPECT_EQ(pipe->Render(), S_OK);
}

// ---- Lathes ----------------------------------------------------------------------------------------------

// A flat disc of radius 0.8: a profile from the axis outward, turned about the axis, which
// points at the viewer.
ILathe *AddDisc(IModel *model)
{
    ILathe *lathe = AddChild<ILathe>(model, TC_LATHE, IID_ILathe);
    Set(lathe, &ILathe::GetVertexCount, 2);
    const VERTEX3DC profile[2] = {{0, 0, 0, kGreen}, {0.8, 0, 1, kGreen}};
    for (DWORD i = 0; i < 2; ++i)
        Set(lathe, &ILathe::GetVertex, i, profile[i]);
    const VECTOR3D towards(0, 0, 1);
    Set(lathe, &ILathe::GetVector, 0, towards);
    Set(lathe, &ILathe::GetRenderState, 3);
    return lathe;
}

TEST_F(SolidDraw, LathesTurnTheirProfileWholeOrCut)
{
    ILathe *lathe = AddDisc(m_pRoot);
    Frame();
    EXPECT_EQ(At(0, 0.5), Rgb(kGreen));
    EXPECT_EQ(At(0, -0.5), Rgb(kGreen));
    EXPECT_EQ(At(0.5, 0.1), Rgb(kGreen));
    EXPECT_EQ(At(0.7, 0.7), 0u) << "outside the disc";

    // Cut from 0 to 180 degrees: the half on the lathe's +z side, which the tilt onto the axis
    // turns down the view.
    Set(lathe, &ILathe::GetState, 2, TRUE);
    Set(lathe, &ILathe::GetAngle, 4, 180.0);
    Frame();
    EXPECT_EQ(At(0, -0.5), Rgb(kGreen));
    EXPECT_EQ(At(0, 0.5), 0u);

    // Cut from 0 to 360 degrees: the whole disc again, turned the other way round, so back-face
    // culling keeps it from the other side only.
    Set(lathe, &ILathe::GetAngle, 4, 360.0);
    Frame();
    EXPECT_EQ(At(0, 0.5), Rgb(kGreen));
    EXPECT_EQ(At(0, -0.5), Rgb(kGreen));
    auto keptByBackCulling = [&](BOOL cut) {
        Set(lathe, &ILathe::GetState, 2, cut);
        Set(lathe, &ILathe::GetCullMode, 1);
        Frame();
        return At(0, 0.5) != 0u;
    };
    const bool uncutKept = keptByBackCulling(FALSE);
    EXPECT_NE(uncutKept, keptByBackCulling(TRUE));

    // Scaled by its own scale, and not drawn while its axis points down.
    Set(lathe, &ILathe::GetCullMode, 0);
    const VECTOR3D half(0.5, 0.5, 0.5);
    Set(lathe, &ILathe::GetScale, half);
    Frame();
    EXPECT_EQ(At(0, 0.3), Rgb(kGreen));
    EXPECT_EQ(At(0, 0.5), 0u);
    const VECTOR3D down(0, -1, 0);
    Set(lathe, &ILathe::GetVector, 0, down);
    Frame();
    EXPECT_EQ(lathe->Render(), E_ABORT);
    EXPECT_EQ(At(0, 0.3), 0u);
}

// ---- Spirals and hexahedra -------------------------------------------------------------------------------

TEST_F(SolidDraw, SpiralsRiseByTheirPitchFromTheirCentre)
{
    ISpiral *spiral = AddChild<ISpiral>(m_pRoot, TC_SPIRAL, IID_ISpiral);
    Set(spiral, &ISpiral::GetColor, kRed);
    Set(spiral, &ISpiral::GetRenderState, 3);
    Set(spiral, &ISpiral::GetCoilCount, 3.0);
    Set(spiral, &ISpiral::GetPitch, 0.5);
    Set(spiral, &ISpiral::GetRadius, 2, 0.1);
    const VERTEX3D low(0, -0.75, 0);
    Set(spiral, &ISpiral::GetCentre, low);
    Frame();
    // Three coils of radius 0.7 from -0.75 up to 0.75, starting at +x: the helix passes the right
    // side at whole coils and the left side half a coil later, a quarter of the height between.
    for (double y : {-0.25, 0.25})
        EXPECT_EQ(At(0.7, y), Rgb(kRed)) << y;
    for (double y : {-0.5, 0.0, 0.5})
        EXPECT_EQ(At(-0.7, y), Rgb(kRed)) << y;
    EXPECT_EQ(At(-0.7, -0.25), 0u) << "between two coils";
    EXPECT_EQ(At(0.7, 0.0), 0u);
    EXPECT_EQ(At(-0.7, 0.9), 0u);
    EXPECT_EQ(At(0.95, 0), 0u);

    // Pitch 0: every coil at the height of the centre.
    Set(spiral, &ISpiral::GetPitch, 0.0);
    Frame();
    EXPECT_EQ(At(-0.7, -0.75), Rgb(kRed));
    EXPECT_EQ(At(-0.7, -0.5), 0u);
}

TEST_F(SolidDraw, HexahedraDrawTheirFacesBetweenTheirEightVertices)
{
    IHexahedron *hexahedron = AddChild<IHexahedron>(m_pRoot, TC_HEXAHEDRON, IID_IHexahedron);
    // A frustum: the top four corners (y = 0.5) drawn in to a quarter of the bottom's size.
    for (DWORD corner = 0; corner < 8; ++corner) {
        const bool top = corner == 2 || corner == 3 || corner == 6 || corner == 7;
        const double x = (corner == 1 || corner == 2 || corner == 5 || corner == 6) ? 0.8 : -0.8;
        const double z = corner >= 4 ? 0.8 : -0.8;
        const VERTEX3D at(top ? x / 4 : x, top ? 0.5 : -0.5, top ? z / 4 : z);
        Set(hexahedron, &IHexahedron::GetVertex, corner, at);
    }
    for (DWORD face = 0; face < 6; ++face)
        Set(hexahedron, &IHexahedron::GetRenderState, face, face == 5 ? 3 : 0);
    for (DWORD corner = 0; corner < 8; ++corner)
        Set(hexahedron, &IHexahedron::GetColor, corner, 2, kBlue);
    Frame();
    // Only the +z face: a trapezium from the wide bottom edge to the narrow top one.
    EXPECT_EQ(At(0, 0), Rgb(kBlue));
    EXPECT_EQ(At(-0.7, -0.45), Rgb(kBlue));
    EXPECT_EQ(At(-0.7, 0.45), 0u);
    EXPECT_EQ(At(0.15, 0.45), Rgb(kBlue));
    EXPECT_EQ(At(0, 0.6), 0u);
}

// ---- Textured solids -----------------------------------------------------------------------------------

// Texel colours of a 4 x 2 texture, rows bottom first: texel (column c, row r) covers s from c / 4
// to (c + 1) / 4 and t from r / 2 to (r + 1) / 2.
constexpr COLORREF kTexels[2][4] = {{0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF},
                                    {0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF, 0xFF008080}};

class TexturedSolidDraw : public SolidDraw
{
protected:
    // The texture of the root's list (index 0), nearest texels, columns of the 4 x 2 texture
    // (all 4) or of one row only (when rows is 1); and a 2 x 2 one (index 1) of the texels of
    // columns 0 and 2.
    void SetUp() override
    {
        SolidDraw::SetUp();
        AddTexture(4, 2, [](int c, int r) { return kTexels[r][c]; });
        AddTexture(2, 2, [](int c, int r) { return kTexels[r][2 * c]; });
    }
    void AddTexture(UINT w, UINT h, const std::function<COLORREF(int, int)> &texel)
    {
        std::vector<uint32_t> texels;
        for (UINT r = 0; r < h; ++r)
            for (UINT c = 0; c < w; ++c)
                texels.push_back(texel(static_cast<int>(c), static_cast<int>(r)));
        IKavroEngineTexture *texture = nullptr;
        ASSERT_EQ(m_pRoot->AddTexture(TC_TEXTURE_RGBA32, w, h, texels.data(), TEXTURESOURCE_RAW, &texture), S_OK);
        texture->SetFilter(0, 0);
        texture->SetFilter(1, 0);
        texture->Release();
    }
    static uint32_t Texel(int column, int row) { return Rgb(kTexels[row][column]); }
    // Of the 2 x 2 texture.
    static uint32_t Texel2(int column, int row) { return Rgb(kTexels[row][2 * column]); }
};

// A sphere's lattice runs s = j / n round from +x (through +z, toward the viewer) and t from 0 at
// its +y pole to 1 at its -y pole: the front half shows columns 0 (right) and 1 (left).
TEST_F(TexturedSolidDraw, SpheresWrapTheirTextureFromPoleToPole)
{
    ISphere *sphere = AddChild<ISphere>(m_pRoot, TC_SPHERE, IID_ISphere);
    Set(sphere, &ISphere::GetRadius, 0, 0.5);
    Set(sphere, &ISphere::GetColor, static_cast<COLORREF>(0xFF404040));
    Set(sphere, &ISphere::GetRenderState, 4);
    Set(sphere, &ISphere::GetTexture, 0);
    Frame();
    EXPECT_EQ(At(0.25, 0.25), Texel(0, 0));
    EXPECT_EQ(At(-0.25, 0.25), Texel(1, 0));
    EXPECT_EQ(At(0.25, -0.25), Texel(0, 1));
    EXPECT_EQ(At(-0.25, -0.25), Texel(1, 1));
    EXPECT_EQ(At(0.6, 0), 0u);

    // Without a texture a textured sphere is not drawn.
    Set(sphere, &ISphere::GetTexture, 5);
    Frame();
    EXPECT_EQ(At(0.25, 0.25), 0u);
}

// A torus turned onto an axis toward the viewer: its ring's s = e / n runs from +x downward
// (its local +z turns to -y), so each quarter of the ring shows its own column.
TEST_F(TexturedSolidDraw, ToriRunTheirTextureRoundTheRing)
{
    ITorus *torus = AddChild<ITorus>(m_pRoot, TC_TORUS, IID_ITorus);
    Set(torus, &ITorus::GetColor, static_cast<COLORREF>(0xFF404040));
    Set(torus, &ITorus::GetRenderState, 4);
    Set(torus, &ITorus::GetTexture, 0);
    const VECTOR3D towardsViewer(0, 0, 1);
    Set(torus, &ITorus::GetVector, 0, towardsViewer);
    Frame();
    const double d = 0.8 / std::sqrt(2.0);   // 45 degrees round the ring of radius 0.8
    const struct
    {
        double x, y;
        int column;
    } quarters[] = {{d, -d, 0}, {-d, -d, 1}, {-d, d, 2}, {d, d, 3}};
    for (const auto &q : quarters) {
        const uint32_t pixel = At(q.x, q.y);
        EXPECT_TRUE(pixel == Texel(q.column, 0) || pixel == Texel(q.column, 1))
            << std::hex << pixel << " at " << q.x << ", " << q.y;
    }
    EXPECT_EQ(At(0, 0), 0u) << "the hole";
}

// A spiral's s runs from 0 at its first sweep position to 1 at its last: three coils from the
// bottom show the four columns upward.
TEST_F(TexturedSolidDraw, SpiralsRunTheirTextureAlongTheCoils)
{
    ISpiral *spiral = AddChild<ISpiral>(m_pRoot, TC_SPIRAL, IID_ISpiral);
    Set(spiral, &ISpiral::GetColor, static_cast<COLORREF>(0xFF404040));
    Set(spiral, &ISpiral::GetRenderState, 4);
    Set(spiral, &ISpiral::GetTexture, 0);
    Set(spiral, &ISpiral::GetCoilCount, 3.0);
    Set(spiral, &ISpiral::GetPitch, 0.5);
    Set(spiral, &ISpiral::GetRadius, 2, 0.1);
    const VERTEX3D low(0, -0.75, 0);
    Set(spiral, &ISpiral::GetCentre, low);
    Frame();
    // Half a coil (s = 1/6), one coil (1/3), two (2/3) and two and a half (5/6).
    const struct
    {
        double x, y;
        int column;
    } places[] = {{-0.7, -0.5, 0}, {0.7, -0.25, 1}, {0.7, 0.25, 2}, {-0.7, 0.5, 3}};
    for (const auto &p : places) {
        const uint32_t pixel = At(p.x, p.y);
        EXPECT_TRUE(pixel == Texel(p.column, 0) || pixel == Texel(p.column, 1))
            << std::hex << pixel << " at " << p.x << ", " << p.y;
    }
}

// A mesh's triangles take the texture coordinates their indices name.
TEST_F(TexturedSolidDraw, MeshesTakeTheirTrianglesTextureCoordinates)
{
    IMesh *mesh = AddChild<IMesh>(m_pRoot, TC_MESH, IID_IMesh);
    const VERTEX3D points[4] = {{-0.8, -0.8, 0}, {0.8, -0.8, 0}, {0.8, 0.8, 0}, {-0.8, 0.8, 0}};
    ASSERT_EQ(mesh->AddVertices(points, 4), S_OK);
    const TEXCOORD coords[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ASSERT_EQ(mesh->AddTexCoords(coords, 4), S_OK);
    const DWORD indices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(mesh->AddTriangles(indices, indices, 2), S_OK);
    Set(mesh, &IMesh::GetColor, static_cast<COLORREF>(0xFF404040));
    Set(mesh, &IMesh::GetRenderState, 4);
    Set(mesh, &IMesh::GetTexture, 1);
    Frame();
    EXPECT_EQ(At(-0.4, -0.4), Texel2(0, 0));
    EXPECT_EQ(At(0.4, -0.4), Texel2(1, 0));
    EXPECT_EQ(At(-0.4, 0.4), Texel2(0, 1));
    EXPECT_EQ(At(0.4, 0.4), Texel2(1, 1));
    EXPECT_EQ(At(0.9, 0.9), 0u);
}

// A cap's texture is a disc centred on (1/2, 1/2) with s along the ring's x and t along its z:
// each quarter of the cap shows a texel of its own. Axis toward the viewer, the top cap faces it
// (its local z turns to -y); axis away, the bottom cap (its local z turns to +y).
TEST_F(TexturedSolidDraw, CylinderCapsSpreadTheirTextureOverTheDisc)
{
    ICylindricSolid *solid = AddCylindricSolid(m_pRoot, TC_CYLINDRICSOLID_CYLINDER, 0xFF404040, 0xFF404040,
                                               0xFF404040);
    for (DWORD face : {1u, 2u}) {
        Set(solid, &ICylindricSolid::GetRenderState, face, 4);
        Set(solid, &ICylindricSolid::GetTexture, face, 1);
    }
    const double q = 0.2;
    const struct
    {
        VECTOR3D axis;
        uint32_t rightTop, leftTop, rightBottom, leftBottom;
    } cases[] = {
        {VECTOR3D(0, 0, 1), Texel2(1, 0), Texel2(0, 0), Texel2(1, 1), Texel2(0, 1)},
        {VECTOR3D(0, 0, -1), Texel2(1, 1), Texel2(0, 1), Texel2(1, 0), Texel2(0, 0)},
    };
    for (const auto &c : cases) {
        Set(solid, &ICylindricSolid::GetVector, 0, c.axis);
        Frame();
        EXPECT_EQ(At(q, q), c.rightTop) << "axis z " << c.axis.z;
        EXPECT_EQ(At(-q, q), c.leftTop) << "axis z " << c.axis.z;
        EXPECT_EQ(At(q, -q), c.rightBottom) << "axis z " << c.axis.z;
        EXPECT_EQ(At(-q, -q), c.leftBottom) << "axis z " << c.axis.z;
        EXPECT_EQ(At(0.45, 0.45), 0u) << "outside the disc";
    }
}

// ---- The grid's mirror seam --------------------------------------------------------------------------

// A grid mirrored across x (by itself or by the nearest model that mirrors) gives the normals of
// its edge points on the mirror plane no x component, so the grid and its copy meet without a
// crease of light.
TEST(GridSeam, EdgeNormalsOnTheMirrorPlaneLoseTheirAcrossComponent)
{
    IKavroEngineFactory *factory = nullptr;
    IScene *scene = nullptr;
    IModel *root = nullptr;
    ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &factory), S_OK);
    ASSERT_EQ(factory->CreateScene(&IID_IScene, &scene), S_OK);
    ASSERT_EQ(scene->GetRootModel(&root), S_OK);

    struct Case
    {
        int32_t gridOperation;
        int32_t modelOperation;
        double translation;
        bool acrossX;   // the grid or its model mirrors across x
    };
    const Case cases[] = {
        {0, -1, 0.0, true},   {0, -1, 1.0, true},  {0, -1, 0.5, true},  {0, 1, 0.0, true},
        {1, -1, 0.0, false},  {2, -1, 0.0, false}, {1, 0, 0.0, false},  {-1, 0, 0.0, true},
        {-1, 0, 1.0, true},   {-1, 1, 0.0, false}, {-1, -1, 0.0, false},
    };
    for (const Case &c : cases) {
        root->Clear();
        IModel *model = AddChild<IModel>(root, TC_MODEL, IID_IModel);
        model->SetMirror(0, 0, &c.modelOperation);
        model->SetMirror(0, 1, &c.translation);
        IGrid *grid = AddChild<IGrid>(model, TC_GRID, IID_IGrid);
        grid->SetMirror(0, 0, &c.gridOperation);
        grid->SetMirror(0, 1, &c.translation);
        IDWORDProperty *state = nullptr;
        grid->GetRenderState(GRID_WHOLE, 0, &state);
        state->SetValue(3);
        // 2 x 2 fields in the plane z = x leaning across the mirror, columns at x = 0, 0.5 and 1.
        for (DWORD r = 0; r < 3; ++r)
            for (DWORD col = 0; col < 3; ++col) {
                IVERTEX3DProperty *point = nullptr;
                grid->GetVertex(col, r, &point);
                const VERTEX3D at(0.5 * col, 0.5 * r, 0.5 * col);
                point->SetValue(&at);
            }
        CGrid *own = static_cast<CGrid *>(grid);
        own->UpdateDrawData();
        const std_vector<VERTEX3FNCT, 1> &vertices = own->GetDrawData().vertices.Vertices();
        ASSERT_EQ(vertices.GetCount(), 12u);
        // Whole-grid strips: lattice point (col, row) of the first band at 2 col + row. Only points
        // on the lattice's edge are mended: row 0 whole, row 1 in its first and last column.
        for (uint32_t row = 0; row < 2; ++row)
            for (uint32_t col : {0u, 1u, 2u}) {
                const VERTEX3FNCT &v = vertices[2 * col + row];
                const bool edge = row == 0 || col != 1;
                const bool mended = c.acrossX && edge && 0.5 * col == c.translation;
                if (mended) {
                    EXPECT_EQ(v.nx, 0.0f) << "grid " << c.gridOperation << ", model " << c.modelOperation
                                          << ", translation " << c.translation << ", column " << col;
                    EXPECT_NEAR(std::fabs(v.nz), 1.0, 1e-6);
                } else {
                    EXPECT_NEAR(std::fabs(v.nx), 0.7071, 1e-3)
                        << "grid " << c.gridOperation << ", model " << c.modelOperation << ", translation "
                        << c.translation << ", column " << col;
                }
            }
    }

    // Normals along x alone stay as they are.
    root->Clear();
    IGrid *upright = AddChild<IGrid>(root, TC_GRID, IID_IGrid);
    const int32_t acrossX = 0;
    const double zero = 0.0;
    upright->SetMirror(0, 0, &acrossX);
    upright->SetMirror(0, 1, &zero);
    IDWORDProperty *state = nullptr;
    upright->GetRenderState(GRID_WHOLE, 0, &state);
    state->SetValue(3);
    for (DWORD r = 0; r < 3; ++r)
        for (DWORD col = 0; col < 3; ++col) {
            IVERTEX3DProperty *point = nullptr;
            upright->GetVertex(col, r, &point);
            const VERTEX3D at(0, 0.5 * r, 0.5 * col);
            point->SetValue(&at);
        }
    CGrid *own = static_cast<CGrid *>(upright);
    own->UpdateDrawData();
    EXPECT_NEAR(std::fabs(own->GetDrawData().vertices.Vertices()[0].nx), 1.0, 1e-6);

    root->Release();
    scene->Release();
    factory->Release();
}

} // namespace
