// The drawing of the effect objects on a real OpenGL context: light maps, light cones, glare,
// grass and liquids drawn into a small hidden window and their pixels read back.
#include "DrawTestSupport.h"

#include "Grass.h"
#include "Helpers.h"
#include "LightMap.h"
#include "Liquid.h"

#include <GL/glu.h>
#include <KavroEngine/KavroEffects.h>
#include <KavroEngine/KavroModel.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace drawtest;

namespace {

constexpr COLORREF kBlue = 0xFFFF0000;

int Red(uint32_t pixel)
{
    return static_cast<int>(pixel & 0xFF);
}
int Green(uint32_t pixel)
{
    return static_cast<int>((pixel >> 8) & 0xFF);
}

// Channel value after layers of one colour channel c (0..255) blended over black, each with the
// alpha of the list (0..255).
double Layered(double c, const std::vector<double> &alphas)
{
    double value = 0;
    for (double a : alphas)
        value += a / 255.0 * (c - value);
    return value;
}

class EffectDraw : public SceneGLTest
{
protected:
    void SetUp() override
    {
        SceneGLTest::SetUp();
        m_pHolder = m_pRoot;
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The same placement of grass and liquids in every run, whatever ran before.
        SeedRandom(1);
    }
    void TearDown() override
    {
        for (IRenderObject *object : m_Effects)
            object->Release();
        SceneGLTest::TearDown();
    }

    // An effect of the holder model, held until the test ends.
    template <class I>
    I *AddEffect(TYPECODE code)
    {
        IRenderObject *object = nullptr;
        EXPECT_EQ(AddAdvancedObject(m_pHolder, code, &object), S_OK);
        m_Effects.push_back(object);
        return static_cast<I *>(object);
    }

    // A camera at the origin looking along +z with a 90-degree view, near 0.05, far 10, and a
    // model 1.2 ahead of it to hold the effects.
    void UseCamera()
    {
        m_pHolder = AddChild<IModel>(m_pRoot, TC_MODEL, IID_IModel);
        IVERTEX3DProperty *centre = nullptr;
        m_pHolder->GetCentre(&centre);
        const VERTEX3D ahead(0, 0, 1.2);
        centre->SetValue(&ahead);
        ICamera *camera = nullptr;
        ASSERT_EQ(m_pScene->AddCamera(&camera), S_OK);
        const CameraPerspective perspective = {90, 1, 0.05, 10, 0, 0};
        camera->SetPerspective(&perspective);
        camera->Release();
        m_pScene->SetActiveCamera(0);
        m_bCamera = 1;
    }

    // One frame, through the camera once the test has one.
    void Frame() { SceneGLTest::Frame(m_bCamera); }
    // The reddest pixel of the 3 x 3 around (x, y): a small round object's fullest pixel.
    uint32_t Reddest(int x, int y)
    {
        uint32_t best = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Red(Pixel(x + dx, y + dy)) > Red(best))
                    best = Pixel(x + dx, y + dy);
        return best;
    }

    // A texture of the holder's list (its packed index is its place) of w x h pixels.
    int AddTexture(TYPECODE code, UINT w, UINT h, const void *pixels)
    {
        IKavroEngineTexture *texture = nullptr;
        EXPECT_EQ(m_pHolder->AddTexture(code, w, h, const_cast<void *>(pixels), TEXTURESOURCE_RAW, &texture), S_OK);
        if (texture)
            reinterpret_cast<IUnknown *>(texture)->Release();
        int count = 0;
        m_pHolder->GetTextureCount(&count);
        return count - 1;
    }

    // With the camera, a wide-area object on a floor at y = -0.3 of the model ahead, four cells
    // of 2 x 2, its distances taken as they are.
    template <class I>
    I *AddWideArea(TYPECODE code)
    {
        UseCamera();
        I *object = AddEffect<I>(code);
        AddFloor(object, -0.3);
        object->SetDensity(4);
        object->SetSolidDistances(TRUE);
        return object;
    }
    static void SetDistances(IWideAreaObject *object, double full, double zero)
    {
        object->SetZeroAlphaDistance(zero);
        object->SetFullAlphaDistance(full);
    }

    // A black floor at height y under the whole square of the wide-area cells, for the object to
    // place on.
    void AddFloor(IWideAreaObject *object, double y)
    {
        ITriangle *floor = AddChild<ITriangle>(m_pHolder, TC_TRIANGLE, IID_ITriangle);
        const double corners[3][3] = {{-1.5, y, -1.5}, {3.5, y, -1.5}, {-1.5, y, 3.5}};
        SetFace(floor, corners, 3, 0xFF000000, 3);
        int children = 0;
        m_pHolder->GetChildCount(&children);
        ASSERT_EQ(object->AddAssociatedObject(children - 1), S_OK);
    }

    // Window position of a point in an effect's frame, through its last recorded matrices, and
    // its distance from the camera.
    static bool Project(kavro::ObjectCore *object, double x, double y, double z, double &wx, double &wy,
                        double *distance = nullptr)
    {
        const auto &records = object->GetRenderFields()->m_RenderMatrices;
        if (records.GetCount() == 0)
            return false;
        const double *m = records.Last().ModelView;
        const double eye[3] = {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                               m[2] * x + m[6] * y + m[10] * z + m[14]};
        if (distance)
            *distance = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        double wz = 0;
        return gluProject(x, y, z, records.Last().ModelView, records.Last().Projection, viewport, &wx, &wy, &wz) ==
                   GL_TRUE &&
               wz > 0 && wz < 1;
    }

    // A point of an effect on the screen: its window position, its distance from the camera and a
    // value the test keeps with it.
    struct Seen
    {
        double x, y;
        double distance;
        double value;
    };
    // The point when it lies in front of the camera and inside the window with margin pixels to
    // spare.
    static void AddSeen(std::vector<Seen> &seen, kavro::ObjectCore *object, const VERTEX3D &p, double margin,
                        double value = 0)
    {
        Seen s = {0, 0, 0, value};
        if (Project(object, p.x, p.y, p.z, s.x, s.y, &s.distance) && s.x > margin && s.x < 64 - margin &&
            s.y > margin && s.y < 64 - margin)
            seen.push_back(s);
    }
    // The points more than apart pixels away from every other one, across or up.
    static std::vector<Seen> StandingAlone(const std::vector<Seen> &all, double apart)
    {
        std::vector<Seen> alone;
        for (const Seen &s : all) {
            bool clear = true;
            for (const Seen &t : all)
                clear = clear && (&s == &t || std::fabs(s.x - t.x) > apart || std::fabs(s.y - t.y) > apart);
            if (clear)
                alone.push_back(s);
        }
        return alone;
    }

    IModel *m_pHolder = nullptr;   // the root, or with the camera the model ahead of it
    std::vector<IRenderObject *> m_Effects;
    int m_bCamera = 0;
};

// ---- Light maps ---------------------------------------------------------------------------------------

class LightMapDraw : public EffectDraw
{
protected:
    // A white light map of full alpha out to the edge of its round sprite, sprites 16 pixels wide,
    // with spots at the window's centre (32, 32) and at (48, 48).
    void SetUp() override
    {
        EffectDraw::SetUp();
        m_pLightMap = AddEffect<ILightMap>(TC_LIGHTMAP);
        const AnnulusPoint profile[2] = {{0.0, 1.0}, {1.0, 1.0}};
        m_pLightMap->SetAnnulusPoints(profile, 2);
        m_pLightMap->SetColor(0xFFFFFF);
        m_pLightMap->SetSize(0.25);
        IVERTEX3DProperty *spot = nullptr;
        ASSERT_EQ(m_pLightMap->AddSpot(&spot), S_OK);
        const VERTEX3D corner(0.5, 0.5, 0);
        spot->SetValue(&corner);
    }
    CLightMap *LightMap() { return static_cast<CLightMap *>(kavro::CoreOf(m_pLightMap)); }
    double Alpha(uint32_t spot)
    {
        CLightMap *map = LightMap();
        if (map->CurrentView() < 0)
            return -1;
        return map->Views()[static_cast<uint32_t>(map->CurrentView())]->states[spot].alpha;
    }
    // An opaque blue square around a spot, nearer than the spots.
    IQuad *Cover(double x, double y)
    {
        return AddQuad(m_pRoot, x - 0.1, y - 0.1, x + 0.1, y + 0.1, -0.5, kBlue);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    // The views age whether their spots show or not: for long runs of idle frames the spots (and
    // their mirrored copies) are put outside the view, so that no frame draws and reads back their
    // probes (on the Direct3D 9 renderer each read-back waits for the device).
    void MoveSpotsOutOfView()
    {
        const VERTEX3D outside(0.5, 1.5, 0);
        UINT count = 0;
        m_pLightMap->GetSpotCount(&count);
        for (UINT i = 0; i < count; ++i) {
            IVERTEX3DProperty *spot = nullptr;
            ASSERT_EQ(m_pLightMap->GetSpot(i, &spot), S_OK);
            spot->SetValue(&outside);
        }
    }

    ILightMap *m_pLightMap = nullptr;
};

TEST_F(LightMapDraw, VisibleSpotFadesInOverSixtyFourFramesAndAHiddenOneStaysOut)
{
    IQuad *cover = Cover(0.5, 0.5);
    Frames(16);
    EXPECT_DOUBLE_EQ(Alpha(0), 16 / 64.0);
    EXPECT_NEAR(Red(Pixel(34, 34)), 64, 2) << "a quarter of white over black";
    EXPECT_EQ(Alpha(1), 0.0);
    EXPECT_EQ(Pixel(50, 50), 0xFF0000u) << "the hidden spot draws no sprite over its cover";
    Frames(48);
    EXPECT_DOUBLE_EQ(Alpha(0), 1.0);
    EXPECT_EQ(Red(Pixel(34, 34)), 255);
    EXPECT_EQ(Red(Pixel(32 + 10, 32)), 0) << "the sprite is 16 pixels wide";
    Frames(1);
    EXPECT_DOUBLE_EQ(Alpha(0), 1.0) << "full alpha is the most";

    // Uncovered, the second spot fades in; the first, covered now, fades out.
    SetDWORD<IQuad>(cover, &IQuad::GetRenderState, 0);
    Cover(0, 0);
    Frames(32);
    EXPECT_DOUBLE_EQ(Alpha(0), 0.5);
    EXPECT_DOUBLE_EQ(Alpha(1), 0.5);
    EXPECT_NEAR(Red(Pixel(34, 34)), 128, 2) << "half of white over the blue cover";
    EXPECT_NEAR(Red(Pixel(50, 50)), 128, 2);
    Frames(32);
    EXPECT_EQ(Alpha(0), 0.0);
    EXPECT_EQ(Pixel(34, 34), 0xFF0000u) << "faded out: no sprite over the cover";
    EXPECT_EQ(Red(Pixel(50, 50)), 255);
}

TEST_F(LightMapDraw, SpotOutsideTheViewportRestartsFromNothing)
{
    Frames(10);
    EXPECT_DOUBLE_EQ(Alpha(1), 10 / 64.0);
    IVERTEX3DProperty *spot = nullptr;
    m_pLightMap->GetSpot(1, &spot);
    const VERTEX3D outside(1.5, 0.5, 0), back(0.5, 0.5, 0), edge(1.0, 0.5, 0);
    spot->SetValue(&outside);
    Frame();
    EXPECT_EQ(Alpha(1), 0.0);
    spot->SetValue(&back);
    Frame();
    EXPECT_DOUBLE_EQ(Alpha(1), 1 / 64.0);
    // On the viewport's right edge the spot still counts as shown.
    spot->SetValue(&edge);
    Frame();
    EXPECT_EQ(LightMap()->Views()[0]->states[1].visible, 1);
}

TEST_F(LightMapDraw, EachViewportKeepsItsOwnFadeUntilLeftIdle)
{
    glViewport(0, 0, 32, 32);
    Frames(8);
    glViewport(0, 0, 64, 64);
    Frames(4);
    ASSERT_EQ(LightMap()->Views().GetCount(), 2u);
    EXPECT_DOUBLE_EQ(LightMap()->Views()[0]->states[0].alpha, 8 / 64.0);
    EXPECT_DOUBLE_EQ(LightMap()->Views()[1]->states[0].alpha, 4 / 64.0);
    MoveSpotsOutOfView();
    Frames(1019);
    EXPECT_EQ(LightMap()->Views().GetCount(), 2u) << "1023 passes without the small viewport";
    Frame();
    ASSERT_EQ(LightMap()->Views().GetCount(), 1u);
    EXPECT_EQ(LightMap()->CurrentView(), 0) << "the current view moved down with the list";
    EXPECT_EQ(LightMap()->Views()[0]->viewport[2], 64);
}

// The light map and its mirrored copy keep their own spot states: the copy's hidden spot fades
// out while the light map's own spot fades in, and the views of both age once a frame.
TEST_F(LightMapDraw, MirroredCopyKeepsItsOwnSpotStates)
{
    // Across x: the spot at (0.5, 0.5) has its copy at (-0.5, 0.5), window (16, 48), covered.
    const int32_t acrossX = 0;
    const double none = 0.0;
    m_pLightMap->SetMirror(0, 0, &acrossX);
    m_pLightMap->SetMirror(0, 1, &none);
    Cover(-0.5, 0.5);
    glViewport(0, 0, 32, 32);
    Frames(2);
    glViewport(0, 0, 64, 64);
    Frames(64);
    auto view = [&](int width, uint32_t drawing) -> LightMapView * {
        for (uint32_t v = 0; v < LightMap()->Views().GetCount(); ++v) {
            LightMapView *found = LightMap()->Views()[v];
            if (found->viewport[2] == width && found->drawing == drawing)
                return found;
        }
        return nullptr;
    };
    ASSERT_EQ(LightMap()->Views().GetCount(), 4u) << "two viewports, two drawings each";
    ASSERT_TRUE(view(64, 0) && view(64, 1));
    EXPECT_DOUBLE_EQ(view(64, 0)->states[1].alpha, 1.0) << "the light map's own spot in the open";
    EXPECT_EQ(view(64, 1)->states[1].alpha, 0.0) << "its copy behind the cover";
    EXPECT_NEAR(view(64, 0)->states[1].windowX, 48, 1e-9);
    EXPECT_NEAR(view(64, 1)->states[1].windowX, 16, 1e-9);
    EXPECT_EQ(Red(Pixel(50, 50)), 255) << "the own sprite is drawn";
    EXPECT_EQ(Pixel(18, 50), 0xFF0000u) << "no sprite of the copy over the cover";

    // The small viewport's views are dropped after 1024 frames without it, not 512.
    MoveSpotsOutOfView();
    Frames(1024 - 64 - 1);
    EXPECT_EQ(LightMap()->Views().GetCount(), 4u) << "1023 frames without the small viewport";
    Frame();
    EXPECT_EQ(LightMap()->Views().GetCount(), 2u);
    EXPECT_FALSE(view(32, 0) || view(32, 1));
}

TEST_F(LightMapDraw, SpotEditsKeepTheViewInStep)
{
    Frames(4);
    IVERTEX3DProperty *spot = nullptr;
    ASSERT_EQ(m_pLightMap->AddSpot(&spot), S_OK);
    VERTEX3D added;
    spot->GetValue(&added);
    EXPECT_EQ(added.x, 0.5);
    ASSERT_EQ(m_pLightMap->RemoveSpot(0), S_OK);
    Frames(2);
    // The old second spot moved to the front with its fade; the new spot started from nothing.
    EXPECT_DOUBLE_EQ(Alpha(0), 6 / 64.0);
    EXPECT_DOUBLE_EQ(Alpha(1), 2 / 64.0);
    EXPECT_EQ(LightMap()->Views()[0]->states.GetCount(), 2u);
}

TEST_F(LightMapDraw, RenderStatesZeroAndTwoDrawNothing)
{
    const struct
    {
        DWORD state;
        UINT records;
    } cases[] = {{0, 0}, {2, 1}};
    for (const auto &c : cases) {
        SetDWORD<ILightMap>(m_pLightMap, &ILightMap::GetRenderState, c.state);
        Frames(3);
        UINT records = 99;
        m_pLightMap->GetRenderMatrixCount(&records);
        EXPECT_EQ(records, c.records) << "render state " << c.state;
        EXPECT_EQ(Pixel(34, 34), 0u) << "render state " << c.state;
    }
}

// ---- Light cones and glare ----------------------------------------------------------------------------

class ConeDraw : public EffectDraw
{
protected:
    // A white cone of 90 degrees from (0, -0.75) upward, 1.5 high: its rim reaches x = +-1.5 at
    // the top, so the window's row 32 (y = 0) spans the panes from x = -0.75 to 0.75.
    void SetUp() override
    {
        EffectDraw::SetUp();
        m_pCone = AddEffect<ILightCone>(TC_LIGHTCONE);
        IVERTEX3DProperty *source = nullptr;
        m_pCone->GetSource(&source);
        const VERTEX3D at(0, -0.75, 0);
        source->SetValue(&at);
        IDOUBLEProperty *value = nullptr;
        m_pCone->GetAngle(0, &value);
        value->SetValue(90);
        m_pCone->GetHeight(&value);
        value->SetValue(1.5);
        ICOLORREFProperty *colour = nullptr;
        m_pCone->GetColor(&colour);
        colour->SetValue(0xFFFFFF);
    }
    void SetStates(BOOL panes, BOOL wrapper)
    {
        IBOOLProperty *state = nullptr;
        m_pCone->GetState(0, &state);
        state->SetValue(panes);
        m_pCone->GetState(1, &state);
        state->SetValue(wrapper);
    }
    ILightCone *m_pCone = nullptr;
};

TEST_F(ConeDraw, PanesAreDensestAtTheAxis)
{
    SetStates(TRUE, FALSE);
    SetDWORD<ILightCone>(m_pCone, &ILightCone::GetInnerDensity, 32);
    Frame();
    // Row 32 crosses the cone at y = 0, where pane j reaches out to (j + 1) / 32 x 0.75: a pixel
    // at x lies inside the panes beyond it, each crossed twice at alpha 1 / 255.
    std::vector<int> reds;
    for (int x = 32; x < 64; x += 4)
        reds.push_back(Red(Pixel(x, 32)));
    EXPECT_GE(reds[0], 50) << "64 layers at the axis";
    for (size_t i = 1; i < reds.size(); ++i)
        EXPECT_LE(reds[i], reds[i - 1]) << "pixel " << 32 + 4 * i;
    EXPECT_GT(Red(Pixel(54, 32)), 0) << "inside the outermost pane";
    EXPECT_EQ(Red(Pixel(58, 32)), 0) << "outside the cone";
    EXPECT_EQ(Red(Pixel(32, 4)), 0) << "below the source";
}

TEST_F(ConeDraw, WrapperFadesFromTheSourceToTheRim)
{
    SetStates(FALSE, TRUE);
    SetDWORD<ILightCone>(m_pCone, &ILightCone::GetWrapperSourceLuminance, 255);
    Frame();
    const int nearSource = Red(Pixel(32, 12)), halfWay = Red(Pixel(32, 32)), nearRim = Red(Pixel(32, 52));
    EXPECT_GT(nearSource, halfWay);
    EXPECT_GT(halfWay, nearRim);
    // Half way up both surfaces of the wrapper are about half opaque.
    EXPECT_NEAR(halfWay, Layered(255, {128, 128}), 12);

    SetStates(FALSE, FALSE);
    Frame();
    EXPECT_EQ(Pixel(32, 32), 0u) << "neither panes nor wrapper";
    UINT records = 99;
    m_pCone->GetRenderMatrixCount(&records);
    EXPECT_EQ(records, 0u);
}

class GlareDraw : public EffectDraw
{
protected:
    // Four white layers of alpha 64 around the centre.
    void SetUp() override
    {
        EffectDraw::SetUp();
        m_pGlare = AddEffect<IGlare>(TC_GLARE);
        ICOLORREFProperty *colour = nullptr;
        m_pGlare->GetColor(&colour);
        colour->SetValue(0x40FFFFFF);
        SetDWORD<IGlare>(m_pGlare, &IGlare::GetDensity, 4);
    }
    void SetDimensions(double x, double y, double z)
    {
        IVECTOR3DProperty *dimensions = nullptr;
        m_pGlare->GetDimensions(&dimensions);
        const VECTOR3D d(x, y, z);
        dimensions->SetValue(&d);
    }
    void SetState(DWORD which, BOOL value)
    {
        IBOOLProperty *state = nullptr;
        m_pGlare->GetState(which, &state);
        state->SetValue(value);
    }
    IGlare *m_pGlare = nullptr;
};

TEST_F(GlareDraw, SphericShellsAddUpTowardTheCentre)
{
    SetState(0, TRUE);
    SetDimensions(1.5, 1.5, 1.5);   // shells of radius 0.1875 to 0.75: 6 to 24 pixels
    const struct
    {
        BOOL progression;
        std::vector<double> centre, edge;   // layers crossed at the centre and near the rim
    } cases[] = {
        {FALSE, {64, 64, 64, 64, 64, 64, 64, 64}, {64, 64}},
        {TRUE, {48, 48, 32, 32, 16, 16, 0, 0}, {0, 0}},
    };
    for (const auto &c : cases) {
        SetState(1, c.progression);
        Frame();
        EXPECT_NEAR(Red(Pixel(32, 32)), Layered(255, c.centre), 4) << "progression " << c.progression;
        EXPECT_NEAR(Red(Pixel(32 + 21, 32)), Layered(255, c.edge), 4) << "progression " << c.progression;
        EXPECT_EQ(Red(Pixel(32 + 26, 32)), 0) << "outside, progression " << c.progression;
    }
}

TEST_F(GlareDraw, FlatLayersTurnedTowardTheViewerOverlap)
{
    SetState(0, FALSE);
    SetDimensions(1.0, 1.0, 1.0);
    IVECTOR3DProperty *vector = nullptr;
    m_pGlare->GetVector(&vector);
    const VECTOR3D towardViewer(0, 0, 1);
    vector->SetValue(&towardViewer);
    const struct
    {
        BOOL progression;
        std::vector<double> layers;
    } cases[] = {{FALSE, {64, 64, 64, 64}}, {TRUE, {48, 32, 16, 0}}};
    for (const auto &c : cases) {
        SetState(1, c.progression);
        Frame();
        EXPECT_NEAR(Red(Pixel(32, 32)), Layered(255, c.layers), 3) << "progression " << c.progression;
        EXPECT_EQ(Red(Pixel(32 + 20, 32)), 0) << "beside the squares";
    }
    SetDWORD<IGlare>(m_pGlare, &IGlare::GetRenderState, 0);
    Frame();
    EXPECT_EQ(Pixel(32, 32), 0u);
}

// ---- Grass --------------------------------------------------------------------------------------------

class GrassDraw : public EffectDraw
{
protected:
    // Grass of one sward type with a green texture (its upper half transparent when asked) on a
    // floor at y = -0.3, in front of the camera, four cells of 2 x 2.
    void SetUp() override
    {
        EffectDraw::SetUp();
        m_pGrass = AddWideArea<IGrass>(TC_GRASS);
    }
    // A texture width of 2048 or more leaves no room in the atlas.
    void AddSward(bool transparentTop, uint32_t colour = 0xFF00FF00u, double share = 100.0, UINT width = 4)
    {
        std::vector<uint32_t> texels(4 * width, colour);
        if (transparentTop)
            for (UINT i = 0; i < 2 * width; ++i)
                texels[i] = colour & 0xFFFFFF;   // rows 0 and 1: the quads' upper half
        const int texture = AddTexture(TC_TEXTURE_RGBA32, width, 4, texels.data());
        const SWARDTYPE sward = {texture, share, 0.2, 0.2, 0.2, 0.2};
        ASSERT_EQ(m_pGrass->AddSwardType(&sward), S_OK);
    }
    void SetDistances(double full, double zero) { EffectDraw::SetDistances(m_pGrass, full, zero); }
    CGrass *Grass() { return static_cast<CGrass *>(kavro::CoreOf(m_pGrass)); }

    // The instances' centres in front of the camera, each well apart on the screen from every
    // other.
    std::vector<Seen> ShownInstances()
    {
        std::vector<Seen> all;
        for (const SWARDINSTANCE &instance : Grass()->Instances())
            AddSeen(all, Grass(), VERTEX3D(instance.X, instance.Y + 0.2, instance.Z), 4);
        return StandingAlone(all, 16);
    }

    IGrass *m_pGrass = nullptr;
};

TEST_F(GrassDraw, NearInstancesAreAlphaTestedAndFarOnesFade)
{
    AddSward(true);
    SetDistances(5, 5);
    Frame();
    const std::vector<Seen> shown = ShownInstances();
    ASSERT_FALSE(shown.empty()) << "no instance stands alone in front of the camera";
    for (const Seen &s : shown) {
        EXPECT_EQ(Pixel(int(s.x), int(s.y) - 3), 0x00FF00u) << "the opaque lower half, near";
        EXPECT_EQ(Pixel(int(s.x), int(s.y) + 3), 0u) << "the transparent upper half is tested away";
    }
    EXPECT_EQ(Grass()->FarQuads().count, 0u) << "equal distances: nothing fades";

    // Everything between the distances: drawn in the blended pass, faded by the grass shaders.
    SetDistances(0.01, 5);
    Frame();
    EXPECT_EQ(Grass()->NearQuads().count, 0u);
    for (const Seen &s : shown) {
        const int green = Green(Pixel(int(s.x), int(s.y) - 3));
        EXPECT_GT(green, 150) << "a little way into the fade";
        EXPECT_LT(green, 255);
        EXPECT_EQ(Pixel(int(s.x), int(s.y) + 3), 0u);
    }

    // Beyond the zero-alpha distance nothing is drawn.
    SetDistances(0.01, 0.3);
    Frame();
    for (const Seen &s : shown)
        EXPECT_EQ(Pixel(int(s.x), int(s.y) - 3), 0u);
}

// Sward types of different textures draw from one atlas of both.
TEST_F(GrassDraw, SwardTypesShowTheirOwnTexturesFromTheAtlas)
{
    AddSward(true, 0xFF00FF00u, 50);
    AddSward(true, 0xFFFF0000u, 50);
    SetDistances(5, 5);
    Frame();
    ASSERT_NE(Grass()->AtlasTexture(), nullptr);
    const std::vector<Seen> shown = ShownInstances();
    ASSERT_FALSE(shown.empty());
    for (const Seen &s : shown) {
        const uint32_t pixel = Pixel(int(s.x), int(s.y) - 3);
        EXPECT_TRUE(pixel == 0x00FF00u || pixel == 0xFF0000u) << std::hex << pixel;
        EXPECT_EQ(Pixel(int(s.x), int(s.y) + 3), 0u);
    }
}

// Sward textures that do not fit into an atlas: every instance draws from the unit cross with its
// sward type's own texture, alpha-tested near and faded by the colour's alpha farther away.
TEST_F(GrassDraw, WithoutAnAtlasInstancesDrawWithTheirOwnTextures)
{
    AddSward(true, 0xFF00FF00u, 50, 2048);
    AddSward(true, 0xFFFF0000u, 50, 4);
    SetDistances(5, 5);
    Frame();
    ASSERT_EQ(Grass()->AtlasTexture(), nullptr);
    const std::vector<Seen> shown = ShownInstances();
    ASSERT_FALSE(shown.empty()) << "no instance stands alone in front of the camera";
    for (const Seen &s : shown) {
        const uint32_t pixel = Pixel(int(s.x), int(s.y) - 3);
        EXPECT_TRUE(pixel == 0x00FF00u || pixel == 0xFF0000u) << std::hex << pixel;
        EXPECT_EQ(Pixel(int(s.x), int(s.y) + 3), 0u) << "the transparent upper half is tested away";
    }

    SetDistances(0.01, 5);
    Frame();
    for (const Seen &s : shown) {
        const uint32_t pixel = Pixel(int(s.x), int(s.y) - 3);
        const int full = std::max(Green(pixel), static_cast<int>(pixel >> 16));
        EXPECT_GT(full, 150) << "a little way into the fade: " << std::hex << pixel;
        EXPECT_LT(full, 255) << std::hex << pixel;
        EXPECT_EQ(Pixel(int(s.x), int(s.y) + 3), 0u);
    }

    SetDistances(0.01, 0.3);
    Frame();
    for (const Seen &s : shown)
        EXPECT_EQ(Pixel(int(s.x), int(s.y) - 3), 0u) << "beyond the zero-alpha distance";
}

// Without buffer objects (factory setting 7 at 0) the grass draws its quads from client memory:
// the same picture.
TEST_F(GrassDraw, ClientMemoryGrassDrawsTheSamePicture)
{
    AddSward(true);
    SetDistances(5, 5);
    // The reference: a frame after a rebuild from a buffer object (on Mesa the very first frame,
    // which also builds the atlas and places the grass, differs from it in a few edge pixels).
    Frame();
    kavro::CoreOf(m_pGrass)->MarkChanged();
    Frame();
    const std::vector<uint32_t> reference = m_pWindow->ReadPixels();
    ASSERT_GT(Grass()->NearQuads().count, 0u);
    m_pFactory->SetSetting(SETTING_VERTEXBUFFEROBJECTS, 0);
    kavro::CoreOf(m_pGrass)->MarkChanged();   // the setting reaches the grass at its next rebuild
    Frame();
    const std::vector<uint32_t> pixels = m_pWindow->ReadPixels();
    int differing = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        differing += (pixels[i] & 0xFFFFFF) != (reference[i] & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
    int green = 0;
    for (uint32_t pixel : pixels)
        green += Green(pixel) > 0;
    EXPECT_GT(green, 0);
}

TEST_F(GrassDraw, FadingGrassTakesTheScenesFog)
{
    AddSward(false);
    SetDistances(0.01, 8);
    FogSettings fog = {};
    m_pScene->GetFogSettings(&fog);
    fog.Type = FOG_OPENGL;
    fog.Function = FOG_LINEAR;
    fog.Start = 0;
    fog.End = 0.5;
    fog.Color[0] = 255;
    fog.Color[1] = fog.Color[2] = 0;
    m_pScene->SetFogSettings(&fog);
    Frame();
    const std::vector<Seen> shown = ShownInstances();
    ASSERT_FALSE(shown.empty());
    for (const Seen &s : shown) {
        const uint32_t pixel = Pixel(int(s.x), int(s.y) - 3);
        EXPECT_GT(Red(pixel), 100) << "red fog beyond its end";
        EXPECT_EQ(Green(pixel), 0) << "no green left";
    }
}

TEST_F(GrassDraw, NoGrassUnderAnOrthographicViewOrInAMirroredModel)
{
    AddSward(false);
    SetDistances(5, 5);
    m_bCamera = 0;
    LoadProjection(std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.1, 0, 0, 0, 0, 1}.data());
    Frame();
    EXPECT_EQ(Grass()->NearQuads().count, 0u);
    UINT records = 0;
    m_pGrass->GetRenderMatrixCount(&records);
    EXPECT_EQ(records, 1u) << "the record is made, not visible";
    LoadIdentityProjection();

    // Under the camera the root's mirrored copy holds a second drawing of the floor but no grass.
    m_bCamera = 1;
    const int32_t acrossX = 0;
    const double none = 0.0;
    m_pRoot->SetMirror(0, 0, &acrossX);
    m_pRoot->SetMirror(0, 1, &none);
    Frame();
    m_pGrass->GetRenderMatrixCount(&records);
    EXPECT_EQ(records, 0u) << "the copy's frame starts afresh and skips the grass";
}

// ---- Liquids ------------------------------------------------------------------------------------------

class LiquidDraw : public EffectDraw
{
protected:
    // Eruptions only, on a floor at y = -0.3, four cells of 2 x 2, balls of radius 0.1 always in
    // flight straight up, no light maps unless asked.
    void SetUp() override
    {
        EffectDraw::SetUp();
        m_pLiquid = AddWideArea<ILiquid>(TC_LIQUID);
        m_pLiquid->SetEruptionOccurrence(100);
        m_pLiquid->SetEruptionMaxAngle(0);
        m_pLiquid->SetEruptionPause(0);
        m_pLiquid->SetRadius(LIQUIDRADIUS_ERUPTION_MIN, 0.1);
        m_pLiquid->SetRadius(LIQUIDRADIUS_ERUPTION_MAX, 0.1);
        m_pLiquid->SetLiquidState(LIQUIDSTATE_LIGHTMAPS, 0);
        IDOUBLEProperty *diffusion = nullptr;
        m_pLiquid->GetDiffusion(&diffusion);
        diffusion->SetValue(0);
    }
    void UseTexture(TYPECODE code)
    {
        const uint32_t red[4] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
        const uint8_t red24[12] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
        const int texture = AddTexture(code, 2, 2, code == TC_TEXTURE_RGB24 ? static_cast<const void *>(red24) : red);
        IINTProperty *index = nullptr;
        m_pLiquid->GetEruptionTexture(&index);
        index->SetValue(texture);
    }
    void SetDistances(double full, double zero) { EffectDraw::SetDistances(m_pLiquid, full, zero); }
    CLiquid *Liquid() { return static_cast<CLiquid *>(kavro::CoreOf(m_pLiquid)); }

    // The balls in flight this frame whose centres stand clear of the floor, each well apart on
    // the screen from every other; their value is their fade.
    std::vector<Seen> Balls()
    {
        const CLiquid::DrawData &d = Liquid()->GetDrawData();
        std::vector<Seen> all;
        for (uint32_t row = 0; row < d.kinds.GetHeight(); ++row)
            for (uint32_t column = 0; column < d.kinds.GetWidth(); ++column)
                if (d.kinds.At(column, row) == LIQUIDCELL_ERUPTION && d.eruptionDrawn.At(column, row) &&
                    d.eruptionPositions.At(column, row).y >= -0.25)
                    AddSeen(all, Liquid(), d.eruptionPositions.At(column, row), 6, d.eruptionAlphas.At(column, row));
        return StandingAlone(all, 12);
    }

    ILiquid *m_pLiquid = nullptr;
};

TEST_F(LiquidDraw, NearBallWithoutAlphaIsDrawnOpaque)
{
    UseTexture(TC_TEXTURE_RGB24);
    SetDistances(5, 6);
    Frame();
    const std::vector<Seen> balls = Balls();
    ASSERT_FALSE(balls.empty()) << "no ball stands alone in view";
    for (const Seen &b : balls) {
        EXPECT_EQ(b.value, 0.0) << "drawn in the opaque pass";
        EXPECT_EQ(Reddest(int(b.x), int(b.y)), 0x0000FFu);
    }
}

TEST_F(LiquidDraw, BallsWithAlphaOrFartherAwayAreBlendedByDistance)
{
    UseTexture(TC_TEXTURE_RGBA32);
    SetDistances(5, 6);
    Frame();
    std::vector<Seen> balls = Balls();
    ASSERT_FALSE(balls.empty());
    for (const Seen &b : balls) {
        EXPECT_EQ(b.value, 1.0) << "near, but its texture has alpha: the blended pass";
        EXPECT_EQ(Reddest(int(b.x), int(b.y)), 0x0000FFu);
    }

    SetDistances(0.01, 3);
    Frame();
    balls = Balls();
    ASSERT_FALSE(balls.empty());
    for (const Seen &b : balls) {
        const double alpha = (3 - b.distance) / (3 - 0.01);
        EXPECT_NEAR(b.value, alpha, 1e-6);
        // The ball's front and back, each of that alpha.
        EXPECT_NEAR(Red(Reddest(int(b.x), int(b.y))), Layered(255, {255 * alpha, 255 * alpha}), 4);
    }
}

TEST_F(LiquidDraw, LightMapDiscGlowsAroundEveryBallInFlight)
{
    UseTexture(TC_TEXTURE_RGB24);
    SetDistances(5, 6);
    m_pLiquid->SetRadius(LIQUIDRADIUS_LIGHTMAP, 0.3);
    ICOLORREFProperty *colour = nullptr;
    m_pLiquid->GetColor(1, &colour);
    colour->SetValue(0xFFFF0000);   // blue, opaque at the centre
    Frame();
    const std::vector<Seen> balls = Balls();
    ASSERT_FALSE(balls.empty());
    std::vector<uint32_t> beside;
    for (const Seen &b : balls) {
        EXPECT_EQ(Reddest(int(b.x), int(b.y)), 0x0000FFu) << "the ball itself";
        beside.push_back(Pixel(int(b.x) + 4, int(b.y)));
        EXPECT_EQ(beside.back() & 0xFFFF, 0u) << "no ball there";
    }
    m_pLiquid->SetLiquidState(LIQUIDSTATE_LIGHTMAPS, 1);
    Frame();
    for (size_t i = 0; i < balls.size(); ++i)
        EXPECT_GT(static_cast<int>(Pixel(int(balls[i].x) + 4, int(balls[i].y)) >> 16), 30) << "blue glow";
}

TEST_F(LiquidDraw, RenderStatesOtherThanOneAndOrthographicViewsDrawNothing)
{
    UseTexture(TC_TEXTURE_RGB24);
    SetDistances(5, 6);
    auto redPixels = [&] {
        int n = 0;
        for (uint32_t pixel : m_pWindow->ReadPixels())
            n += Red(pixel) > 0;
        return n;
    };
    Frame();
    ASSERT_GT(redPixels(), 0);
    const auto &records = Liquid()->GetRenderFields()->m_RenderMatrices;
    const struct
    {
        DWORD state;
        uint32_t records;
    } cases[] = {{2, 1}, {0, 0}};
    for (const auto &c : cases) {
        SetDWORD<ILiquid>(m_pLiquid, &ILiquid::GetRenderState, c.state);
        Frame();
        EXPECT_EQ(redPixels(), 0) << "render state " << c.state;
        ASSERT_EQ(records.GetCount(), c.records) << "render state " << c.state;
        if (c.records) {
            EXPECT_EQ(records.Last().Visible, 0);
        }
    }

    SetDWORD<ILiquid>(m_pLiquid, &ILiquid::GetRenderState, 1);
    m_bCamera = 0;
    LoadProjection(std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.1, 0, 0, 0, 0, 1}.data());
    Frame();
    EXPECT_EQ(redPixels(), 0) << "orthographic";
    ASSERT_EQ(records.GetCount(), 1u);
    EXPECT_EQ(records.Last().Visible, 0);
    LoadIdentityProjection();
}

// Strips rebuilt outside drawing (AddToVertexBuffer after the polygon count changed) make the
// uploaded ones stale: the next frame draws from a buffer of the new strips.
TEST_F(LiquidDraw, RebuildOutsideDrawingReplacesTheUploadedStrips)
{
    m_pLiquid->SetEruptionOccurrence(0);
    m_pLiquid->SetRadius(LIQUIDRADIUS_BUBBLE_MIN, 0.2);
    m_pLiquid->SetRadius(LIQUIDRADIUS_BUBBLE_MAX, 0.2);
    SetDistances(5, 6);
    Frame();
    const CLiquid::DrawData &d = Liquid()->GetDrawData();
    ASSERT_NE(d.bubbleStrips.Buffer().name, 0u) << "the dome strips were uploaded";
    ASSERT_FALSE(d.bubbleCounts.IsEmpty());
    const uint32_t before = d.bubbleStrips.Count();
    EXPECT_EQ(before, static_cast<uint32_t>(d.bubbleFirst.Last() + d.bubbleCounts.Last()));

    ASSERT_EQ(m_pFactory->SetSetting(SETTING_POLYGONCOUNT, 1), S_OK);   // half the segments
    IVertexBuffer *sink = nullptr;
    ASSERT_EQ(m_pFactory->CreateVertexBuffer(&IID_IVertexBuffer, VERTEXFORMAT_VERTEX3D, &sink), S_OK);
    EXPECT_EQ(m_pLiquid->AddToVertexBuffer(0, sink, TRUE), S_OK);
    sink->Release();
    const uint32_t strips = static_cast<uint32_t>(d.bubbleFirst.Last() + d.bubbleCounts.Last());
    EXPECT_LT(strips, before) << "rebuilt with fewer segments";

    Frame();
    EXPECT_NE(d.bubbleStrips.Buffer().name, 0u);
    EXPECT_EQ(d.bubbleStrips.Count(), strips) << "drawn from a buffer of the new strips";
    EXPECT_EQ(d.bubbleStrips.PointerBase(), nullptr) << "from the buffer, not the client copy";
}

TEST_F(LiquidDraw, BubblesGrowWithTheModelsTime)
{
    m_pLiquid->SetEruptionOccurrence(0);
    m_pLiquid->SetRadius(LIQUIDRADIUS_BUBBLE_MIN, 0.2);
    m_pLiquid->SetRadius(LIQUIDRADIUS_BUBBLE_MAX, 0.2);
    m_pLiquid->SetBubbleGrowth(0.1);   // two time units to the biggest radius
    ICOLORREFProperty *colour = nullptr;
    m_pLiquid->GetColor(0, &colour);
    colour->SetValue(0x8000FF00);   // green at half alpha
    SetDistances(5, 6);
    ILinkController *controller = nullptr;
    ASSERT_EQ(m_pHolder->AddController(&controller), S_OK);
    controller->SetTotalTime(100);
    m_pHolder->SetActiveController(0);
    m_pHolder->SetTimeSync(0);

    // The bubbles' domes over the cells' points, as many pixels as they cover.
    auto greenPixels = [&] {
        int n = 0;
        for (uint32_t pixel : m_pWindow->ReadPixels())
            n += Green(pixel) > 0;
        return n;
    };
    controller->SetTime(0);
    Frame();
    EXPECT_EQ(greenPixels(), 0) << "all bubbles start from nothing";
    controller->SetTime(1);
    Frame();
    const int half = greenPixels();
    EXPECT_GT(half, 0);
    controller->SetTime(1.9);
    Frame();
    EXPECT_GT(greenPixels(), half);
    controller->SetTime(2.1);
    Frame();
    EXPECT_LT(greenPixels(), half) << "and start again";
    int greenest = 0;
    for (uint32_t pixel : m_pWindow->ReadPixels())
        greenest = std::max(greenest, Green(pixel));
    EXPECT_LE(greenest, Layered(255, {128, 128}) + 2) << "a front and a back layer of half alpha at most";
    controller->Release();
}

// Bubbles that cannot change a pixel are left out of the drawing: those behind what the depth
// buffer already holds, those between pixel centres or outside the viewport, and the triangles of
// a dome that cover no pixel centre. A dense field of bubbles of every size, half of it behind an
// opaque wall, looks the same to the last bit as with every dome drawn whole.
TEST_F(LiquidDraw, BubblesLeftOutChangeNoPixel)
{
    m_pLiquid->SetEruptionOccurrence(0);
    m_pLiquid->SetDensity(40 * 40);
    m_pLiquid->SetRadius(LIQUIDRADIUS_BUBBLE_MIN, 0.002);
    m_pLiquid->SetRadius(LIQUIDRADIUS_BUBBLE_MAX, 0.09);
    m_pLiquid->SetBubbleGrowth(0.05);
    ICOLORREFProperty *colour = nullptr;
    m_pLiquid->GetColor(LIQUIDCOLOR_BUBBLES, &colour);
    colour->SetValue(0x6000FF00);   // green at some alpha: every layer of a dome shows
    SetDistances(20, 30);
    // A blue wall standing on the floor across the left half of the view, nearer than the field.
    const double wall[4][3] = {{-3, -0.4, 0.1}, {0.2, -0.4, 0.1}, {0.2, 2, 0.1}, {-3, 2, 0.1}};
    SetFace(AddChild<IQuad>(m_pHolder, TC_QUAD, IID_IQuad), wall, 4, 0xFFFF0000, 3);
    ILinkController *controller = nullptr;
    ASSERT_EQ(m_pHolder->AddController(&controller), S_OK);
    controller->SetTotalTime(100);
    m_pHolder->SetActiveController(0);
    m_pHolder->SetTimeSync(0);
    controller->SetTime(1.3);

    CLiquid::DrawData &d = Liquid()->GetDrawData();
    Frame();
    const std::vector<uint32_t> culled = m_pWindow->ReadPixels();
    const CLiquid::DrawData::BubbleWork work = d.bubbleWork;
    d.wholeDomes = true;
    Frame();
    const std::vector<uint32_t> whole = m_pWindow->ReadPixels();
    const CLiquid::DrawData::BubbleWork all = d.bubbleWork;
    d.wholeDomes = false;
    controller->Release();

    int green = 0, differing = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        green += Green(whole[i]) > 0;
        differing += culled[i] != whole[i];
    }
    EXPECT_GT(green, static_cast<int>(whole.size() / 20)) << "the field shows beside the wall";
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(all.hidden + all.leftOut, 0u);
    EXPECT_EQ(all.drawn, work.drawn + work.hidden + work.leftOut);
    EXPECT_GT(work.leftOut, 50u) << "bubbles outside the viewport were left out";
    // A renderer of one sample a pixel (both here) lets the slivers go; the depth buffer hides
    // bubbles where the renderer can read it (OpenGL: the Direct3D 9 renderer reads no depth).
    GLint sampleBuffers = 1;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    EXPECT_EQ(sampleBuffers, 0);
    EXPECT_LT(work.triangles * 4, all.triangles) << "the small domes' slivers were left out";
    float depth = 2.0f;
    glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    if (depth <= 1.0f) {
        EXPECT_GT(work.hidden, 50u) << "bubbles behind the wall were left out";
    }
}

} // namespace
