// The drawing on a real OpenGL context: scenes built through the interfaces are drawn into a
// small hidden window and the pixels read back.
#include "DrawGLFixture.h"

#include "DrawScheme.h"
#include "Face.h"
#include "Factory.h"
#include "Model.h"
#include "ObjectCore.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace drawtest;

namespace {

// ---- Faces ------------------------------------------------------------------------------------------

TEST_F(DrawGL, FilledFacesCoverTheirAreaInTheirColours)
{
    AddQuad(m_pRoot, -1, -1, 0, 0, 0, kRed);
    ITriangle *triangle = AddChild<ITriangle>(m_pRoot, TC_TRIANGLE, IID_ITriangle);
    const double corners[3][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    SetFace(triangle, corners, 3, kGreen, 3);
    IPolygon *polygon = AddChild<IPolygon>(m_pRoot, TC_POLYGON, IID_IPolygon);
    IDWORDProperty *count = nullptr;
    polygon->GetVertexCount(&count);
    count->SetValue(5);
    const double pentagon[5][3] = {{-0.9, 0.1, 0}, {-0.1, 0.1, 0}, {-0.1, 0.6, 0}, {-0.5, 0.9, 0}, {-0.9, 0.6, 0}};
    SetFace(polygon, pentagon, 5, kBlue, 3);
    Frame();
    EXPECT_EQ(Pixel(16, 16), Rgb(kRed));
    EXPECT_EQ(Pixel(60, 40), Rgb(kGreen));      // below the diagonal of the triangle
    EXPECT_EQ(Pixel(40, 60), 0u);               // above it
    EXPECT_EQ(Pixel(16, 48), Rgb(kBlue));
    EXPECT_EQ(Pixel(2, 62), 0u);                // outside the pentagon's top-left cut
}

// A polygon whose corners were all taken away draws nothing in any render state.
TEST_F(DrawGL, PolygonWithoutCornersDrawsNothing)
{
    AddQuad(m_pRoot, -1, -1, 1, 1, 0.5, kBlue);   // behind, so that anything drawn shows
    IPolygon *polygon = AddChild<IPolygon>(m_pRoot, TC_POLYGON, IID_IPolygon);
    IDWORDProperty *count = nullptr;
    polygon->GetVertexCount(&count);
    count->SetValue(0);
    for (DWORD state : {2u, 1u, 3u, 4u, 2u}) {
        SetDWORD<IPolygon>(polygon, &IPolygon::GetRenderState, state);
        Frame();
        EXPECT_EQ(Pixel(32, 32), Rgb(kBlue)) << "render state " << state;
        EXPECT_EQ(Pixel(0, 0), Rgb(kBlue)) << "render state " << state;
    }
}

TEST_F(DrawGL, RenderStatesDrawOutlinesPointsOrNothing)
{
    // Edges through the centres of pixel rows and columns 8 and 55.
    const double low = -1 + 8.5 / 32, high = -1 + 55.5 / 32;
    IQuad *outline = AddQuad(m_pRoot, low, low, high, high, 0, kRed, 2);
    Frame();
    EXPECT_EQ(Pixel(32, 32), 0u) << "an outline leaves the inside empty";
    EXPECT_EQ(Pixel(32, 8), Rgb(kRed)) << "the bottom edge";
    EXPECT_EQ(Pixel(8, 32), Rgb(kRed)) << "the closing edge back to the first corner";

    SetDWORD<IQuad>(outline, &IQuad::GetRenderState, 0);
    Frame();
    EXPECT_EQ(Pixel(32, 8), 0u);
}

// Render state 1 draws only the corners, each as one pixel in its corner's colour.
TEST_F(DrawGL, PointsStateDrawsTheCornersOnly)
{
    // Corners at the centres of pixels (8, 8) and (55, 55).
    const double low = -1 + 8.5 / 32, high = -1 + 55.5 / 32;
    AddQuad(m_pRoot, low, low, high, high, 0, kGreen, 1);
    ITriangle *triangle = AddChild<ITriangle>(m_pRoot, TC_TRIANGLE, IID_ITriangle);
    const double mid = -1 + 31.5 / 32, top = -1 + 40.5 / 32;
    const double corners[3][3] = {{mid, mid, 0}, {high, mid, 0}, {mid, top, 0}};
    SetFace(triangle, corners, 3, kRed, 1);
    Frame();
    for (auto corner : {std::pair<int, int>{8, 8}, {55, 8}, {55, 55}, {8, 55}})
        EXPECT_EQ(Pixel(corner.first, corner.second), Rgb(kGreen)) << corner.first << ", " << corner.second;
    EXPECT_EQ(Pixel(31, 31), Rgb(kRed));
    EXPECT_EQ(Pixel(55, 31), Rgb(kRed));
    EXPECT_EQ(Pixel(31, 40), Rgb(kRed));
    EXPECT_EQ(Pixel(32, 8), 0u) << "no edge";
    EXPECT_EQ(Pixel(36, 34), 0u) << "no inside";
    int lit = 0;
    for (uint32_t pixel : m_pWindow->ReadPixels())
        lit += (pixel & 0xFFFFFF) != 0;
    EXPECT_EQ(lit, 7) << "one pixel a corner";
}

// Corners anticlockwise seen from the viewer: the strip turns the other way, so the face shows
// its back and cull mode 1 removes it while cull mode 2 keeps it.
TEST_F(DrawGL, CullModesActOnTheStripWinding)
{
    IQuad *quad = AddQuad(m_pRoot, -1, -1, 1, 1, 0, kRed);
    const struct
    {
        DWORD cullMode;
        uint32_t expected;
    } cases[] = {{0, Rgb(kRed)}, {1, 0u}, {2, Rgb(kRed)}, {7, Rgb(kRed)}};
    for (const auto &c : cases) {
        SetDWORD<IQuad>(quad, &IQuad::GetCullMode, c.cullMode);
        Frame();
        EXPECT_EQ(Pixel(32, 32), c.expected) << "cull mode " << c.cullMode;
    }
}

TEST_F(DrawGL, MirroredCopiesDrawWithSwappedCulling)
{
    IQuad *quad = AddQuad(m_pRoot, 0.25, -0.5, 0.75, 0.5, 0, kGreen);
    SetDWORD<IQuad>(quad, &IQuad::GetCullMode, 2);
    const int32_t operation = 0;
    const double translation = 0.0;
    quad->SetMirror(0, 0, &operation);
    quad->SetMirror(0, 1, &translation);
    Frame();
    EXPECT_EQ(Pixel(48, 32), Rgb(kGreen)) << "the quad itself";
    EXPECT_EQ(Pixel(16, 32), Rgb(kGreen)) << "its copy mirrored across x, culled the other way";
    UINT records = 0;
    quad->GetRenderMatrixCount(&records);
    EXPECT_EQ(records, 2u) << "the copy records its own matrices";

    // A model mirrored across y with translation 1: y lands at 1 - y.
    IModel *model = AddModel(m_pRoot);
    AddQuad(model, -0.25, 0.75, 0.25, 1.0, 0, kBlue);   // its copy covers y 0 .. 0.25
    const int32_t acrossY = 1;
    const double one = 1.0;
    model->SetMirror(0, 0, &acrossY);
    model->SetMirror(0, 1, &one);
    Frame();
    EXPECT_EQ(Pixel(32, 36), Rgb(kBlue));
    EXPECT_EQ(Pixel(32, 62), Rgb(kBlue));
}

TEST_F(DrawGL, TexturedFacesTakeNearestTexels)
{
    const uint32_t texels[4] = {kRed, kGreen, kBlue, 0xFFFFFFFF};   // rows bottom first
    IKavroEngineTexture *texture = nullptr;
    ASSERT_EQ(m_pRoot->AddTexture(TC_TEXTURE_RGBA32, 2, 2, const_cast<uint32_t *>(texels), TEXTURESOURCE_RAW, &texture),
              S_OK);
    texture->SetFilter(0, 0);
    texture->SetFilter(1, 0);
    texture->Release();
    IQuad *quad = AddQuad(m_pRoot, -1, -1, 1, 1, 0, 0xFF808080, 4);
    IINTProperty *index = nullptr;
    quad->GetTexture(&index);
    index->SetValue(0);
    Frame();
    EXPECT_EQ(Pixel(16, 16), Rgb(kRed));
    EXPECT_EQ(Pixel(48, 16), Rgb(kGreen));
    EXPECT_EQ(Pixel(16, 48), Rgb(kBlue));
    EXPECT_EQ(Pixel(48, 48), 0xFFFFFFu);

    // A texture index past the model's list: the face is not drawn.
    index->SetValue(3);
    Frame();
    EXPECT_EQ(Pixel(16, 16), 0u);
}

TEST_F(DrawGL, AlphaTestPassesOnlyTheReferencedAlpha)
{
    IQuad *quad = AddQuad(m_pRoot, -1, -1, 1, 1, 0, 0x80FF0000);   // alpha 128
    IProperty *enable = nullptr, *function = nullptr, *reference = nullptr;
    quad->GetAlphaFunc(0, &enable);
    quad->GetAlphaFunc(1, &function);
    quad->GetAlphaFunc(2, &reference);
    static_cast<IBOOLProperty *>(enable)->SetValue(TRUE);
    const struct
    {
        DWORD function, reference;
        bool drawn;
    } cases[] = {
        {4, 127, true},   // GL_GREATER 127/255
        {4, 128, false},  // GL_GREATER 128/255
        {2, 128, true},   // GL_EQUAL
        {0, 0, false},    // GL_NEVER
        {9, 255, true},   // out of range: always
    };
    for (const auto &c : cases) {
        static_cast<IDWORDProperty *>(function)->SetValue(c.function);
        static_cast<IDWORDProperty *>(reference)->SetValue(c.reference);
        Frame();
        EXPECT_EQ(Pixel(32, 32), c.drawn ? Rgb(kBlue) : 0u) << "function " << c.function << " ref " << c.reference;
    }
}

// An alpha-blended face draws in the late pass over what the opaque pass left, whatever the
// order of the children; after such a frame depth writes stay off.
TEST_F(DrawGL, BlendedFacesDrawLateOverOpaquePixels)
{
    IQuad *glass = AddQuad(m_pRoot, -1, -1, 1, 1, -0.5, 0x80FF0000);   // in front, half alpha
    IBOOLProperty *blend = nullptr;
    glass->GetAlphaBlend(&blend);
    blend->SetValue(TRUE);
    AddQuad(m_pRoot, -1, -1, 0, 1, 0.5, kRed);                         // behind, left half
    Frame();
    const uint32_t mixed = Pixel(16, 32);
    EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 127, 2);
    EXPECT_NEAR(static_cast<int>((mixed >> 16) & 0xFF), 128, 2);
    EXPECT_NEAR(static_cast<int>(Pixel(48, 32) >> 16), 128, 2);
    // Asked as a float: the Direct3D 9 renderer answers glGetBooleanv for the colour mask only.
    GLfloat depthMask = 1;
    glGetFloatv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, 0.0f);
    UINT records = 0;
    glass->GetRenderMatrixCount(&records);
    EXPECT_EQ(records, 1u) << "the matrices are recorded in the opaque pass only";
}

// A filled circle of radius 0.8 at the centre, facing the viewer, in its centre and rim colours.
ICircle *AddFacingCircle(IModel *root, COLORREF centre, COLORREF rim, IVECTOR3DProperty **normal)
{
    ICircle *circle = AddChild<ICircle>(root, TC_CIRCLE, IID_ICircle);
    IDOUBLEProperty *radius = nullptr;
    circle->GetRadius(0, &radius);
    radius->SetValue(0.8);
    circle->GetNormal(normal);
    const VECTOR3D towardsViewer(0, 0, -1);
    (*normal)->SetValue(&towardsViewer);
    ICOLORREFProperty *colour = nullptr;
    circle->GetColor(0, &colour);
    colour->SetValue(centre);
    circle->GetColor(1, &colour);
    colour->SetValue(rim);
    SetDWORD<ICircle>(circle, &ICircle::GetRenderState, 3);
    return circle;
}

TEST_F(DrawGL, CirclesFanFromTheCentreColourAndTurnOntoTheirNormal)
{
    IVECTOR3DProperty *normal = nullptr;
    ICircle *circle = AddFacingCircle(m_pRoot, kRed, kRed, &normal);
    Frame();
    EXPECT_EQ(Pixel(32, 32), Rgb(kRed));
    EXPECT_EQ(Pixel(32, 55), Rgb(kRed)) << "radius 0.8 reaches 25 pixels up";
    EXPECT_EQ(Pixel(2, 2), 0u);

    // Straight down the disc cannot be turned: not drawn, E_ABORT.
    const VECTOR3D down(0, -1, 0);
    normal->SetValue(&down);
    Frame();
    EXPECT_EQ(circle->Render(), E_ABORT);
}

// The fan blends from the centre colour to the rim colour.
TEST_F(DrawGL, CirclesBlendFromTheCentreColourToTheRimColour)
{
    IVECTOR3DProperty *normal = nullptr;
    ICircle *circle = AddFacingCircle(m_pRoot, kRed, kBlue, &normal);
    Frame();
    auto red = [](uint32_t p) { return static_cast<int>(p & 0xFF); };
    auto blue = [](uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); };
    // The rim lies 25.6 pixels from the centre. OpenGL samples pixel centres half a pixel off the
    // window's lattice: pixel (32, 32) lies 0.7 pixels from the circle's centre, 3 % of the way
    // out. Direct3D 9 samples on the lattice, up to a pixel off that, so on the renderer the
    // blend may be a further 4 % (10 of 255) along: the tolerances allow for one pixel.
    const int pixelShare = 10;
    EXPECT_GE(red(Pixel(32, 32)), 245 - pixelShare) << std::hex << Pixel(32, 32);
    EXPECT_LE(blue(Pixel(32, 32)), 10 + pixelShare);
    const uint32_t half = Pixel(32, 32 + 13);   // a little over half way out
    EXPECT_NEAR(red(half), 255 * (1 - 13.5 / 25.6), 6 + pixelShare) << std::hex << half;
    EXPECT_NEAR(blue(half), 255 * 13.5 / 25.6, 6 + pixelShare);
    const uint32_t rim = Pixel(32, 32 + 24);    // the last pixel inside on both renderers
    EXPECT_GE(blue(rim), 244 - pixelShare) << std::hex << rim;
    EXPECT_LE(red(rim), 11 + pixelShare);
    EXPECT_EQ(Pixel(32 + 27, 32), 0u) << "outside";
    EXPECT_EQ(Pixel(32, 32 + 27), 0u);

    // Outline and points take the rim colour.
    SetDWORD<ICircle>(circle, &ICircle::GetRenderState, 2);
    Frame();
    EXPECT_EQ(Pixel(32, 32), 0u);
    int rimPixels = 0;
    for (uint32_t pixel : m_pWindow->ReadPixels())
        if (pixel & 0xFFFFFF) {
            ++rimPixels;
            EXPECT_EQ(pixel & 0xFFFFFF, Rgb(kBlue));
        }
    EXPECT_GT(rimPixels, 100) << "a ring of about 160 pixels";
}

TEST_F(DrawGL, LinesAndPointsDrawInTheirColours)
{
    // The line lies 0.16 pixels above row 32's lower edge: OpenGL rasterises it in row 32, and so
    // must the renderer, whose device puts pixel centres half a pixel off OpenGL's.
    ILine *line = AddChild<ILine>(m_pRoot, TC_LINE, IID_ILine);
    IVERTEX3DCProperty *end = nullptr;
    const VERTEX3DC a(-1, 0.01, 0, kGreen), b(1, 0.01, 0, kGreen);
    line->GetVertex(0, &end);
    end->SetValue(&a);
    line->GetVertex(1, &end);
    end->SetValue(&b);
    IVertex *vertex = AddChild<IVertex>(m_pRoot, TC_VERTEX, IID_IVertex);
    IVERTEX3DCProperty *point = nullptr;
    vertex->GetVertex(&point);
    const VERTEX3DC p(0.5 / 32 + 0.5, 0.5 / 32 - 0.5, 0, kRed);   // the centre of pixel (48, 16)
    point->SetValue(&p);
    SetDWORD<IVertex>(vertex, &IVertex::GetRenderState, 1);
    Frame();
    EXPECT_EQ(Pixel(10, 32), Rgb(kGreen));
    EXPECT_EQ(Pixel(10, 40), 0u);
    EXPECT_EQ(Pixel(48, 16), Rgb(kRed));

    SetDWORD<ILine>(line, &ILine::GetRenderState, 3);
    Frame();
    EXPECT_EQ(Pixel(10, 32), 0u);
    UINT records = 9;
    line->GetRenderMatrixCount(&records);
    EXPECT_EQ(records, 0u) << "a line that is neither points nor a strip records nothing";
}

// A rebuild after the upload draws the new vertices, not the buffer of the old ones.
TEST_F(DrawGL, ARebuildReplacesTheUploadedBuffer)
{
    IQuad *quad = AddQuad(m_pRoot, -1, -1, 0, 0, 0, kRed);
    Frame();
    ASSERT_EQ(Pixel(16, 16), Rgb(kRed));
    CQuad *own = dynamic_cast<CQuad *>(quad);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->GetDrawData().drawVertices.Buffer().name, 0u) << "a static face draws from a buffer";

    const double corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    SetFace(quad, corners, 4, kGreen, 3);
    Frame();
    EXPECT_EQ(Pixel(16, 16), 0u);
    EXPECT_EQ(Pixel(48, 48), Rgb(kGreen));

    // Exporting rebuilds the draw data outside the drawing: the next frame still draws them.
    SetFace(quad, corners, 4, kBlue, 3);
    IVertexBuffer *sink = nullptr;
    ASSERT_EQ(m_pFactory->CreateVertexBuffer(&IID_IVertexBuffer, VERTEXFORMAT_VERTEX3D, &sink), S_OK);
    quad->AddToVertexBuffer(VERTEXBUFFER_VERTICES, sink, TRUE);
    sink->Release();
    Frame();
    EXPECT_EQ(Pixel(48, 48), Rgb(kBlue));
}

// ---- Models --------------------------------------------------------------------------------------

TEST_F(DrawGL, ModelsTransformTheirChildrenAndHideByRenderState)
{
    IModel *model = AddModel(m_pRoot);
    AddQuad(model, -0.25, -0.25, 0.25, 0.25, 0, kRed);
    IVERTEX3DProperty *centre = nullptr;
    model->GetCentre(&centre);
    const VERTEX3D right(0.5, 0, 0);
    centre->SetValue(&right);
    Frame();
    EXPECT_EQ(Pixel(48, 32), Rgb(kRed));
    EXPECT_EQ(Pixel(32, 32), 0u);

    // The root's own transform is never applied.
    IVERTEX3DProperty *rootCentre = nullptr;
    m_pRoot->GetCentre(&rootCentre);
    const VERTEX3D left(-0.5, 0, 0);
    rootCentre->SetValue(&left);
    Frame();
    EXPECT_EQ(Pixel(48, 32), Rgb(kRed));

    SetDWORD<IModel>(model, &IModel::GetRenderState, 0);
    Frame();
    EXPECT_EQ(Pixel(48, 32), 0u);
}

// Whether the factory draws with occlusion queries (initialising it first).
bool OcclusionQueries(IKavroEngineFactory *factory)
{
    CKavroEngineFactory *own = kavro::FactoryOf(factory);
    own->Initialize();
    return own->SupportsOcclusionQueries();
}

// A model behind a wall disappears one frame after the wall came and reappears one frame after
// it went: each frame's decision reads the query issued in the frame before.
TEST_F(DrawGL, OccludedModelsDisappearAndReappearOneFrameLate)
{
    if (!OcclusionQueries(m_pFactory))
        GTEST_SKIP() << "no occlusion queries";
    IQuad *wall = AddQuad(m_pRoot, -0.5, -0.5, 0.5, 0.5, -0.5, kBlue, 0);
    // Away from the eye, so that the eye lies outside the model's box; its quad wider than the
    // model's box, so it shows around the wall while the model is drawn.
    AddQuarterModelWithRedQuad(VERTEX3D(0, 0, 0.5), -3.6, -0.5, 3.6, 0.5);

    auto modelShows = [&] { return Pixel(4, 32) == Rgb(kRed); };
    Frame();
    EXPECT_TRUE(modelShows()) << "first tested frame";
    SetDWORD<IQuad>(wall, &IQuad::GetRenderState, 3);
    Frame();
    EXPECT_TRUE(modelShows()) << "the wall's first frame still draws the model";
    EXPECT_EQ(Pixel(32, 32), Rgb(kBlue));
    Frame();
    EXPECT_FALSE(modelShows()) << "hidden one frame late";
    SetDWORD<IQuad>(wall, &IQuad::GetRenderState, 0);
    Frame();
    EXPECT_FALSE(modelShows()) << "still hidden in the frame the wall went";
    Frame();
    EXPECT_TRUE(modelShows()) << "back one frame late";
}

// A model and its mirrored copy each decide by their own picture's query: the copy hidden behind
// a wall does not hide the model in the open, and the model does not bring the copy back.
TEST_F(DrawGL, MirroredCopyOfAModelHasItsOwnOcclusion)
{
    if (!OcclusionQueries(m_pFactory))
        GTEST_SKIP() << "no occlusion queries";
    // The wall in front of the right half, where the copy lands.
    AddQuad(m_pRoot, 0.1, -0.5, 0.9, 0.5, -0.5, kBlue);
    IModel *model = AddQuarterModelWithRedQuad(VERTEX3D(-0.5, 0, 0.5), -1, -1, 1, 1);
    MirrorAcrossX(model);

    const CModel *drawn = static_cast<const CModel *>(kavro::CoreOf(model));
    for (int frame = 1; frame <= 4; ++frame) {
        Frame();
        EXPECT_EQ(Pixel(16, 32), Rgb(kRed)) << "the model in the open, frame " << frame;
        EXPECT_EQ(Pixel(48, 32), Rgb(kBlue)) << "the wall over its copy, frame " << frame;
    }
    EXPECT_GT(drawn->m_iQueryState, 0) << "the model's own box passed samples";
    ASSERT_EQ(drawn->m_FurtherQueries.GetCount(), 1u);
    EXPECT_EQ(drawn->m_FurtherQueries[0].state, 0) << "the copy's box behind the wall passed none";
    EXPECT_NE(drawn->m_FurtherQueries[0].query.name, drawn->m_OcclusionQuery.name);
}

TEST_F(DrawGL, FrustumTestSkipsModelsOutsideTheView)
{
    IModel *model = AddModel(m_pRoot);
    IVERTEX3DProperty *centre = nullptr;
    model->GetCentre(&centre);
    const VERTEX3D aside(3.5, 0, 0);
    centre->SetValue(&aside);
    IVECTOR3DProperty *scales = nullptr;
    model->GetScales(&scales);
    const VECTOR3D half(0.5, 0.5, 0.5);
    scales->SetValue(&half);
    // Its box lies right of the view; its quad reaches back into it.
    AddQuad(model, -8, -0.5, -6, 0.5, 0, kRed);
    Frame();
    EXPECT_EQ(Pixel(32, 32), 0u);
    m_pFactory->SetSetting(SETTING_FRUSTUMTEST, 0);
    Frame();
    EXPECT_EQ(Pixel(32, 32), Rgb(kRed));
}

// A model and its mirrored copy are two drawings: a wall in front of the copy alone must not hide
// the model itself.
TEST_F(DrawGL, AMirroredCopyBehindAWallLeavesTheModelVisible)
{
    if (!OcclusionQueries(m_pFactory))
        GTEST_SKIP() << "no occlusion queries";
    AddQuad(m_pRoot, -1, -1, 0, 1, -0.5, kBlue);    // the wall covers the left half only
    IModel *model = AddQuarterModelWithRedQuad(VERTEX3D(0.5, 0, 0.5), -1, -1, 1, 1);
    // Mirrored across x through 0: the copy lies behind the wall, left of the centre.
    MirrorAcrossX(model);
    for (int frame = 0; frame < 4; ++frame) {
        Frame();
        EXPECT_EQ(Pixel(48, 32), Rgb(kRed)) << "frame " << frame;
        EXPECT_EQ(Pixel(16, 32), Rgb(kBlue)) << "frame " << frame;
    }
}

// Rebuilding the draw data in every frame (setting 0 at 0) and drawing from client memory instead
// of buffer objects (setting 7 at 0) draw the same picture as the defaults, for every kind of
// primitive.
TEST_F(DrawGL, RebuildEveryFrameAndClientMemoryDrawTheSamePicture)
{
    IQuad *quadObject = AddQuad(m_pRoot, -1, -1, -0.5, -0.5, 0, kRed);
    ITriangle *triangle = AddChild<ITriangle>(m_pRoot, TC_TRIANGLE, IID_ITriangle);
    const double corners[3][3] = {{-0.5, -1, 0}, {0, -1, 0}, {0, -0.5, 0}};
    SetFace(triangle, corners, 3, kGreen, 3);
    IPolygon *polygon = AddChild<IPolygon>(m_pRoot, TC_POLYGON, IID_IPolygon);
    SetDWORD<IPolygon>(polygon, &IPolygon::GetVertexCount, 5);
    const double pentagon[5][3] = {{0.1, -0.9, 0}, {0.9, -0.9, 0}, {0.9, -0.4, 0}, {0.5, -0.1, 0}, {0.1, -0.4, 0}};
    SetFace(polygon, pentagon, 5, kBlue, 3);
    ICircle *circle = AddChild<ICircle>(m_pRoot, TC_CIRCLE, IID_ICircle);
    IDOUBLEProperty *value = nullptr;
    circle->GetRadius(0, &value);
    value->SetValue(0.3);
    IVERTEX3DProperty *at = nullptr;
    circle->GetCentre(&at);
    const VERTEX3D leftUp(-0.6, 0.6, 0);
    at->SetValue(&leftUp);
    IVECTOR3DProperty *normal = nullptr;
    circle->GetNormal(&normal);
    const VECTOR3D towardsViewer(0, 0, -1);
    normal->SetValue(&towardsViewer);
    ICOLORREFProperty *colour = nullptr;
    circle->GetColor(0, &colour);
    colour->SetValue(kRed);
    circle->GetColor(1, &colour);
    colour->SetValue(kGreen);
    SetDWORD<ICircle>(circle, &ICircle::GetRenderState, 3);
    ISphere *sphere = AddChild<ISphere>(m_pRoot, TC_SPHERE, IID_ISphere);
    sphere->GetRadius(0, &value);
    value->SetValue(0.3);
    sphere->GetCentre(&at);
    const VERTEX3D rightUp(0.6, 0.6, 0);
    at->SetValue(&rightUp);
    sphere->GetColor(&colour);
    colour->SetValue(kBlue);
    SetDWORD<ISphere>(sphere, &ISphere::GetRenderState, 3);
    IMesh *mesh = AddChild<IMesh>(m_pRoot, TC_MESH, IID_IMesh);
    const VERTEX3D points[3] = {{-0.2, 0, 0.2}, {0.2, 0, 0.2}, {0, 0.4, 0.2}};
    ASSERT_EQ(mesh->AddVertices(points, 3), S_OK);
    const DWORD indices[3] = {0, 1, 2};
    ASSERT_EQ(mesh->AddTriangles(indices, NULL, 1), S_OK);
    mesh->GetColor(&colour);
    colour->SetValue(0xFF00FFFF);
    SetDWORD<IMesh>(mesh, &IMesh::GetRenderState, 3);
    IGrid *grid = AddChild<IGrid>(m_pRoot, TC_GRID, IID_IGrid);
    grid->GetColor(GRID_WHOLE, 0, 0, &colour);
    colour->SetValue(0xFFFF00FF);
    IDWORDProperty *state = nullptr;
    grid->GetRenderState(GRID_WHOLE, 0, &state);
    state->SetValue(3);
    const std::vector<IRenderObject *> objects = {quadObject, triangle, polygon, circle, sphere, mesh, grid};

    Frame();
    const std::vector<uint32_t> reference = m_pWindow->ReadPixels();
    int drawn = 0;
    for (uint32_t pixel : reference)
        drawn += (pixel & 0xFFFFFF) != 0;
    EXPECT_GT(drawn, 64 * 64 / 3) << "the scene covers much of the window";
    CQuad *quad = dynamic_cast<CQuad *>(quadObject);
    ASSERT_NE(quad, nullptr);
    EXPECT_NE(quad->GetDrawData().drawVertices.Buffer().name, 0u);
    const struct
    {
        UINT setting;
        int value;
        bool buffers;   // the quad still draws from a buffer object
    } cases[] = {{SETTING_CACHEDRAWDATA, 0, true}, {SETTING_VERTEXBUFFEROBJECTS, 0, false}};
    for (const auto &c : cases) {
        m_pFactory->SetSetting(c.setting, c.value);
        // Setting 7 reaches an object at its next rebuild.
        for (IRenderObject *object : objects)
            kavro::CoreOf(object)->MarkChanged();
        for (int frame = 0; frame < 2; ++frame) {
            Frame();
            const std::vector<uint32_t> pixels = m_pWindow->ReadPixels();
            int differing = 0;
            for (size_t i = 0; i < pixels.size(); ++i)
                differing += (pixels[i] & 0xFFFFFF) != (reference[i] & 0xFFFFFF);
            EXPECT_EQ(differing, 0) << "setting " << c.setting << " at " << c.value << ", frame " << frame;
        }
        EXPECT_EQ(quad->GetDrawData().drawVertices.Buffer().name != 0u, c.buffers)
            << "setting " << c.setting << " at " << c.value;
        m_pFactory->SetSetting(c.setting, 1);
    }
}

// ---- The scene --------------------------------------------------------------------------------------

TEST_F(DrawGL, OpenGLFogColoursDistantFaces)
{
    AddQuad(m_pRoot, -8, -8, 8, 8, 4, kRed);   // four units ahead of the default camera
    Frame(1);
    EXPECT_EQ(Pixel(32, 32), Rgb(kRed));
    FogSettings fog = {};
    m_pScene->GetFogSettings(&fog);
    fog.Type = FOG_OPENGL;
    fog.Function = FOG_LINEAR;
    fog.Start = 0;
    fog.End = 2;
    fog.Color[0] = 0;
    fog.Color[1] = 255;
    fog.Color[2] = 0;
    m_pScene->SetFogSettings(&fog);
    Frame(1);
    EXPECT_EQ(Pixel(32, 32), Rgb(kGreen));
    EXPECT_FALSE(glIsEnabled(GL_FOG)) << "the scene switches its fog off again";
    fog.End = 8;
    m_pScene->SetFogSettings(&fog);
    Frame(1);
    EXPECT_NEAR(static_cast<int>(Pixel(32, 32) & 0xFF), 128, 3) << "half way into linear fog";
}

TEST_F(DrawGL, LayeredFogPlanesCoverThePictureOncePerPlane)
{
    AddQuad(m_pRoot, -8, -8, 8, 8, 3, 0xFF000000);
    // Planes just beyond the near plane's corners (1.73 away) keep the depth search short.
    ICamera *camera = nullptr;
    ASSERT_EQ(m_pScene->AddCamera(&camera), S_OK);
    const CameraPerspective perspective = {90, 1, 1, 3.5, 0, 0};
    camera->SetPerspective(&perspective);
    camera->Release();
    m_pScene->SetActiveCamera(0);
    FogSettings fog = {};
    m_pScene->GetFogSettings(&fog);
    fog.Type = FOG_LAYERED;
    fog.Function = FOG_LINEAR;
    fog.Start = 2.0;
    fog.End = 2.1;
    fog.Density = 4.0 / 256;    // four planes, all nearer than the quad
    fog.Color[0] = fog.Color[1] = fog.Color[2] = 255;
    fog.Color[3] = 64;
    m_pScene->SetFogSettings(&fog);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    Frame(1);
    // Four layers of a quarter white: 1 - (3/4)^4 of white.
    EXPECT_NEAR(static_cast<int>(Pixel(32, 32) & 0xFF), 174, 4);
}

TEST_F(DrawGL, CameraShotsPlaceTheViewAlongTheirPath)
{
    AddQuad(m_pRoot, -0.25, -0.25, 0.25, 0.25, 2, kRed);
    ICamera *camera = nullptr;
    ASSERT_EQ(m_pScene->AddCamera(&camera), S_OK);
    m_pScene->SetActiveCamera(0);
    const CameraPerspective perspective = {90, 1, 0.1, 10, 0, 0};
    camera->SetPerspective(&perspective);
    CameraShot first = {}, last = {};
    last.Position[0] = 2;       // half way the eye stands one unit right
    camera->SetFirstShot(&first);
    camera->SetLastShot(&last);
    camera->SetSmooth(0);
    camera->SetTotalTime(2);
    camera->SetTime(0);
    Frame(1);
    EXPECT_EQ(Pixel(32, 32), Rgb(kRed));
    camera->SetTime(1);
    Frame(1);
    // One unit at distance two with a 90-degree view: a quarter of the width to the left.
    EXPECT_EQ(Pixel(32, 32), 0u);
    EXPECT_EQ(Pixel(16, 32), Rgb(kRed));
    camera->Release();

    // The projection multiplies the caller's and both matrices come back as they were.
    double projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    EXPECT_EQ(projection[0], 1.0);
    EXPECT_EQ(projection[15], 1.0);
}

TEST_F(DrawGL, ASceneLoadedFromAFileDraws)
{
    AddQuad(m_pRoot, -1, -1, 0, 1, 0, kRed);
    ITriangle *triangle = AddChild<ITriangle>(m_pRoot, TC_TRIANGLE, IID_ITriangle);
    const double corners[3][3] = {{0, -1, 0}, {1, -1, 0}, {1, 1, 0}};
    SetFace(triangle, corners, 3, kGreen, 3);
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, path);
    std::string file = std::string(path) + "grimvale-draw-test.scene";
    ASSERT_EQ(SaveSceneToFileA(m_pScene, file.c_str()), S_OK);

    IScene *loaded = nullptr;
    ASSERT_EQ(m_pFactory->CreateScene(&IID_IScene, &loaded), S_OK);
    ASSERT_EQ(LoadSceneFromFileA(loaded, file.c_str(), NULL), S_OK);
    DeleteFileA(file.c_str());
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(loaded->Render(0), S_OK);
    EXPECT_EQ(Pixel(16, 32), Rgb(kRed));
    EXPECT_EQ(Pixel(60, 8), Rgb(kGreen));
    EXPECT_EQ(Pixel(36, 60), 0u);
    loaded->Release();
}

} // namespace

namespace {

// ---- Round solids -----------------------------------------------------------------------------------

TEST_F(DrawGL, SpheresCoverTheirSilhouette)
{
    ISphere *sphere = AddChild<ISphere>(m_pRoot, TC_SPHERE, IID_ISphere);
    IDOUBLEProperty *radius = nullptr;
    sphere->GetRadius(0, &radius);
    radius->SetValue(0.5);
    ICOLORREFProperty *colour = nullptr;
    sphere->GetColor(&colour);
    colour->SetValue(kRed);
    SetDWORD<ISphere>(sphere, &ISphere::GetRenderState, 3);
    IVERTEX3DProperty *centre = nullptr;
    sphere->GetCentre(&centre);
    const VERTEX3D right(0.25, 0, 0);
    centre->SetValue(&right);
    Frame();
    EXPECT_EQ(Pixel(40, 32), Rgb(kRed));
    EXPECT_EQ(Pixel(40, 46), Rgb(kRed)) << "0.44 above the centre";
    EXPECT_EQ(Pixel(40, 52), 0u) << "0.62 above the centre";
    EXPECT_EQ(Pixel(16, 32), 0u);

    SetDWORD<ISphere>(sphere, &ISphere::GetRenderState, 0);
    Frame();
    EXPECT_EQ(Pixel(40, 32), 0u);
    UINT records = 9;
    sphere->GetRenderMatrixCount(&records);
    EXPECT_EQ(records, 0u);
}

TEST_F(DrawGL, ToriTurnOntoTheirAxisAndLeaveTheirHoleOpen)
{
    ITorus *torus = AddChild<ITorus>(m_pRoot, TC_TORUS, IID_ITorus);
    ICOLORREFProperty *colour = nullptr;
    torus->GetColor(&colour);
    colour->SetValue(kGreen);
    SetDWORD<ITorus>(torus, &ITorus::GetRenderState, 3);
    Frame();
    EXPECT_EQ(Pixel(4, 32), Rgb(kGreen)) << "seen edge-on along its default axis";
    EXPECT_EQ(Pixel(32, 50), 0u);

    IVECTOR3DProperty *axis = nullptr;
    torus->GetVector(0, &axis);
    const VECTOR3D towardsViewer(0, 0, 1);
    axis->SetValue(&towardsViewer);
    Frame();
    EXPECT_EQ(Pixel(32, 32), 0u) << "the hole";
    EXPECT_EQ(Pixel(32, 57), Rgb(kGreen)) << "the ring 0.8 above the centre";
    EXPECT_EQ(Pixel(7, 32), Rgb(kGreen));

    const VECTOR3D down(0, -1, 0);
    axis->SetValue(&down);
    Frame();
    EXPECT_EQ(torus->Render(), E_ABORT);
    EXPECT_EQ(Pixel(32, 57), 0u);
}

} // namespace

namespace {

// ---- Six-faced solids --------------------------------------------------------------------------------

// Each face draws by its own settings: here only the face toward the viewer (-z, face 4) or the
// one behind it (+z, face 5), each with a texture of its own.
TEST_F(DrawGL, BoxFacesDrawWithTheirOwnTextures)
{
    const uint32_t green[4] = {kGreen, kGreen, kGreen, kGreen}, blue[4] = {kBlue, kBlue, kBlue, kBlue};
    for (const uint32_t *texels : {green, blue}) {
        IKavroEngineTexture *texture = nullptr;
        ASSERT_EQ(m_pRoot->AddTexture(TC_TEXTURE_RGBA32, 2, 2, const_cast<uint32_t *>(texels), TEXTURESOURCE_RAW,
                                      &texture),
                  S_OK);
        texture->Release();
    }
    IBox *box = AddChild<IBox>(m_pRoot, TC_BOX, IID_IBox);
    IVECTOR3DProperty *dimensions = nullptr;
    box->GetDimensions(&dimensions);
    const VECTOR3D size(1, 1, 1);
    dimensions->SetValue(&size);
    auto faceState = [&](DWORD face, DWORD state, int texture) {
        IDWORDProperty *renderState = nullptr;
        box->GetRenderState(face, &renderState);
        renderState->SetValue(state);
        IINTProperty *index = nullptr;
        box->GetTexture(face, &index);
        index->SetValue(texture);
    };
    for (DWORD f = 0; f < 6; ++f)
        faceState(f, 0, -1);
    faceState(4, 4, 0);
    faceState(5, 4, 1);
    Frame();
    EXPECT_EQ(Pixel(32, 32), Rgb(kGreen)) << "the near face";
    EXPECT_EQ(Pixel(4, 32), 0u) << "outside the unit box";
    faceState(4, 0, 0);
    Frame();
    EXPECT_EQ(Pixel(32, 32), Rgb(kBlue)) << "the far face, seen through the hidden near one";

    // Turned by 45 degrees about a rotating vector along the view, its corners reach 0.71 up.
    IDOUBLEProperty *angle = nullptr;
    box->GetAngle(1, &angle);
    angle->SetValue(45);
    IVECTOR3DProperty *rotating = nullptr;
    box->GetVector(1, &rotating);
    const VECTOR3D alongView(0, 0, 1);
    rotating->SetValue(&alongView);
    Frame();
    EXPECT_EQ(Pixel(32, 53), Rgb(kBlue)) << "0.66 up: inside the turned square";
    EXPECT_EQ(Pixel(52, 52), 0u) << "the cut-off corner";
}

// A box the size an item or a crate has on the screen in play (a 64-texel picture on 32 down to
// 11 pixels) keeps its picture's pattern: with the pictures' linear filter and no mipmaps every
// pixel takes texels of its own place, so neighbouring squares of a checkerboard stay black and
// white, never a grey smear of both (as a mipmap level of the picture would give). Squares of four
// texels: at 2x and 4x each pixel falls wholly inside one square; at 5.8x (the box 11 pixels
// across) a pixel may fall on two squares, but most pixels still do not.
TEST_F(DrawGL, SmallTexturedBoxesKeepTheirPicturesPattern)
{
    const uint32_t side = 64, square = 4;
    std::vector<uint32_t> texels(side * side);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            texels[y * side + x] = ((x / square + y / square) & 1) ? 0xFFFFFFFF : 0xFF000000;
    IKavroEngineTexture *texture = nullptr;
    ASSERT_EQ(m_pRoot->AddTexture(TC_TEXTURE_RGBA32, side, side, texels.data(), TEXTURESOURCE_RAW, &texture), S_OK);
    texture->Release();
    IBox *box = AddChild<IBox>(m_pRoot, TC_BOX, IID_IBox);
    for (DWORD f = 0; f < 6; ++f) {
        IDWORDProperty *state = nullptr;
        box->GetRenderState(f, &state);
        state->SetValue(4);
        IINTProperty *index = nullptr;
        box->GetTexture(f, &index);
        index->SetValue(0);
    }
    IVECTOR3DProperty *dimensions = nullptr;
    box->GetDimensions(&dimensions);
    const struct
    {
        int pixels;           // the box's side on the 64-pixel window
        double pureShare;     // least share of the face's pixels that are black or white
        int edgesPerRow;      // least sharp borders between neighbours in each row
    } cases[] = {
        {32, 1.0, 14},   // squares of 2 pixels: 15 borders in the 30 pixels of a row
        {16, 1.0, 13},   // squares of 1 pixel: every neighbour differs
        // The size of a crate a few steps away. Which pixels' sample points fall near a square's
        // border depends on the renderer's sub-pixel placement: 57 of the 64 pixels stay pure on
        // the Direct3D 9 renderer, more on OpenGL; a mipmapped picture leaves none.
        {11, 0.8, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pixels);
        const double size = c.pixels / 32.0;
        const VECTOR3D cube(size, size, size);
        dimensions->SetValue(&cube);
        Frame();
        // The face's pixels inside its border row, where a pixel may also hold the background.
        const int first = 32 - c.pixels / 2 + 1, last = 32 + c.pixels / 2 - 2;
        int pure = 0, all = 0, edges = 0;
        for (int y = first; y <= last; ++y)
            for (int x = first; x <= last; ++x) {
                const int grey = static_cast<int>(Pixel(x, y) & 0xFF);
                pure += grey < 0x30 || grey > 0xD0;
                ++all;
                if (x > first)
                    edges += std::abs(grey - static_cast<int>(Pixel(x - 1, y) & 0xFF)) > 0xA0;
            }
        EXPECT_GE(pure, c.pureShare * all) << "black or white pixels of " << all;
        EXPECT_GE(edges, (last - first + 1) * c.edgesPerRow) << "sharp borders between neighbours";
    }
}

} // namespace

namespace {

// ---- Meshes ------------------------------------------------------------------------------------------

TEST_F(DrawGL, MeshesDrawTheirTrianglesScaledAndMoved)
{
    IMesh *mesh = AddChild<IMesh>(m_pRoot, TC_MESH, IID_IMesh);
    const VERTEX3D points[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    ASSERT_EQ(mesh->AddVertices(points, 4), S_OK);
    const DWORD indices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(mesh->AddTriangles(indices, NULL, 2), S_OK);
    ICOLORREFProperty *colour = nullptr;
    mesh->GetColor(&colour);
    colour->SetValue(kBlue);
    SetDWORD<IMesh>(mesh, &IMesh::GetRenderState, 3);
    IVECTOR3DProperty *scale = nullptr;
    mesh->GetScale(&scale);
    const VECTOR3D half(0.5, 0.5, 1);
    scale->SetValue(&half);
    IVERTEX3DProperty *centre = nullptr;
    mesh->GetCentre(&centre);
    const VERTEX3D leftDown(-0.5, -0.5, 0);
    centre->SetValue(&leftDown);
    Frame();
    EXPECT_EQ(Pixel(20, 20), Rgb(kBlue)) << "the unit square halved, from (-0.5, -0.5)";
    EXPECT_EQ(Pixel(36, 36), 0u);
    EXPECT_EQ(Pixel(10, 10), 0u);

    // A triangle added later reaches the drawing through the rebuild of the uploaded mesh.
    const VERTEX3D distant[4] = {{2, 2, 0}, {3, 2, 0}, {3, 3, 0}, {2, 3, 0}};
    ASSERT_EQ(mesh->AddVertices(distant, 4), S_OK);
    const DWORD moreIndices[3] = {4, 5, 6};
    ASSERT_EQ(mesh->AddTriangles(moreIndices, NULL, 1), S_OK);
    Frame();
    EXPECT_EQ(Pixel(20, 20), Rgb(kBlue));
    EXPECT_EQ(Pixel(60, 52), Rgb(kBlue)) << "the new triangle (0.5, 0.5), (1, 0.5), (1, 1)";
}

} // namespace

namespace {

// ---- Grids -------------------------------------------------------------------------------------------

// A new grid covers [-0.5, 0.5]^2 at z = 0 with 2 x 2 fields. Whole, it draws in its one colour;
// separated, each field by its own settings and corner colours. The two forms wind opposite
// ways, so back-face culling keeps exactly one of them.
TEST_F(DrawGL, GridsDrawWholeOrByFieldWithOppositeWindings)
{
    IGrid *grid = AddChild<IGrid>(m_pRoot, TC_GRID, IID_IGrid);
    ICOLORREFProperty *colour = nullptr;
    grid->GetColor(GRID_WHOLE, 0, 0, &colour);
    colour->SetValue(kRed);
    IDWORDProperty *state = nullptr;
    grid->GetRenderState(GRID_WHOLE, 0, &state);
    state->SetValue(3);
    Frame();
    EXPECT_EQ(Pixel(24, 24), Rgb(kRed));
    EXPECT_EQ(Pixel(40, 40), Rgb(kRed));
    EXPECT_EQ(Pixel(4, 4), 0u);

    IBOOLProperty *separated = nullptr;
    grid->GetState(GRIDSTATE_SEPARATED_FIELDS, &separated);
    separated->SetValue(TRUE);
    for (DWORD c = 0; c < 2; ++c)
        for (DWORD r = 0; r < 2; ++r) {
            grid->GetRenderState(c, r, &state);
            state->SetValue(c == 1 && r == 1 ? 0 : 3);
            for (DWORD k = 0; k < 4; ++k) {
                grid->GetColor(c, r, k, &colour);
                colour->SetValue(c == 0 ? kGreen : kBlue);
            }
        }
    Frame();
    EXPECT_EQ(Pixel(24, 24), Rgb(kGreen));
    EXPECT_EQ(Pixel(40, 24), Rgb(kBlue));
    EXPECT_EQ(Pixel(40, 40), 0u) << "a hidden field";

    auto keptByBackCulling = [&](BOOL separate) {
        separated->SetValue(separate);
        IDWORDProperty *cull = nullptr;
        grid->GetCullMode(separate ? 0 : GRID_WHOLE, 0, &cull);
        cull->SetValue(1);
        Frame();
        return Pixel(24, 24) != 0u;
    };
    EXPECT_NE(keptByBackCulling(FALSE), keptByBackCulling(TRUE));
}

} // namespace
