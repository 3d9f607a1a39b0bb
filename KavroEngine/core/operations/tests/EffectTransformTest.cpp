// Translate, scale and rotate over the light, light-map and wide-area classes, which no
// transform mirrors.

#include "OperationsTest.h"

#include <KavroEngine/KavroEffects.h>

#include <vector>

namespace {

using EffectTransformTest = OperationsTest;

// Returns spot i of the map, or the origin when GetSpot hands back no property, so a failed lookup
// shows both as a failed S_OK check and as a point mismatch.
VERTEX3D SpotAt(ILightMap *map, UINT i)
{
    IVERTEX3DProperty *spot = nullptr;
    EXPECT_EQ(map->GetSpot(i, &spot), S_OK);
    return spot ? Get(spot) : VERTEX3D(0, 0, 0);
}

// A cone and a glare are each placed at (1, 2, 3) with sizes and orientations set beforehand, so
// the test can check which values the transforms move, scale or leave alone.
TEST_F(EffectTransformTest, LightSourcesMoveScaleAndTurnAboutTheOrigin)
{
    ILightCone *cone = Create<ILightCone>(TC_LIGHTCONE);
    IGlare *glare = Create<IGlare>(TC_GLARE);
    IVERTEX3DProperty *source = nullptr, *centre = nullptr;
    IVECTOR3DProperty *axe = nullptr, *dimensions = nullptr, *vector = nullptr;
    IDOUBLEProperty *height = nullptr, *angle = nullptr;
    ASSERT_EQ(cone->GetSource(&source), S_OK);
    ASSERT_EQ(cone->GetAxeVector(&axe), S_OK);
    ASSERT_EQ(cone->GetHeight(&height), S_OK);
    ASSERT_EQ(cone->GetAngle(0, &angle), S_OK);
    ASSERT_EQ(glare->GetCentre(&centre), S_OK);
    ASSERT_EQ(glare->GetDimensions(&dimensions), S_OK);
    ASSERT_EQ(glare->GetVector(&vector), S_OK);
    Put(source, 1, 2, 3);
    Put(centre, 1, 2, 3);
    Put(axe, 0, 1, 0);
    Put(vector, 0, 0, 1);
    Put(dimensions, 2, 4, 6);
    set_double(height, 4.0);
    const double coneAngle = get_double(angle);

    // Each object runs the same sequence, and its position property is checked after every step so
    // that a fault is tied to one step and, through the streamed index, to one object.
    IRenderObject *objects[] = {cone, glare};
    IVERTEX3DProperty *points[] = {source, centre};
    for (int i = 0; i < 2; ++i) {
        IRenderObject *o = objects[i];
        // A result of 0 means the mirror was refused, and the point must still read (1, 2, 3).
        EXPECT_EQ(MirrorRenderObject(o, 0), 0) << i;
        EXPECT_POINT(Get(points[i]), 1, 2, 3);
        EXPECT_EQ(TranslateRenderObject(o, 1, 2.0), 1) << i;
        EXPECT_POINT(Get(points[i]), 1, 4, 3);
        EXPECT_EQ(ScaleRenderObject(o, 0.5), 1) << i;
        EXPECT_POINT(Get(points[i]), 0.5, 2, 1.5);
        // About the z axis through the origin, whatever the fourth argument says.
        EXPECT_EQ(RotateRenderObject(o, 2, 90.0, 1), 1) << i;
        // Turning 90 degrees about z maps (x, y) to (y, -x), so (0.5, 2) becomes (2, -0.5), while
        // z stays 1.5.
        EXPECT_POINT(Get(points[i]), 2, -0.5, 1.5);
    }
    // Only the single 0.5 scale touches the cone, so the height of 4 becomes 2 and the glare
    // dimensions (2, 4, 6) become (1, 2, 3).
    EXPECT_NEAR(get_double(height), 2.0, 1e-12);
    EXPECT_POINT(Get(dimensions), 1, 2, 3);
    // Orientations are neither scaled nor turned.
    EXPECT_POINT(Get(axe), 0, 1, 0);
    EXPECT_POINT(Get(vector), 0, 0, 1);
    EXPECT_EQ(get_double(angle), coneAngle);
}

// The fourth argument of RotateRenderObject selects between turning the spots about their mean and
// turning them about the origin.
TEST_F(EffectTransformTest, LightMapSpotsFollowAndTurnAboutTheirMean)
{
    struct Case
    {
        std::vector<VERTEX3D> spots;
        int aboutCentre;
        std::vector<VERTEX3D> turned; // after 90 degrees about z
    };
    // For the first case the mean is (2, 0), so the offsets (-1, 0) and (1, 0) turn to (0, 1) and
    // (0, -1), giving (2, 1) and (2, -1). For the last case the mean is (2, 1), and (2, 3) with
    // offset (0, 2) turns to (4, 1).
    const Case cases[] = {
        {{{1, 0, 0}, {3, 0, 0}}, 1, {{2, 1, 0}, {2, -1, 0}}},
        {{{1, 0, 0}, {3, 0, 0}}, 0, {{0, -1, 0}, {0, -3, 0}}},
        {{{3, 0, 0}}, 1, {{0, -3, 0}}}, // one spot turns about the origin
        {{{1, 0, 5}, {3, 0, 5}, {2, 3, 5}}, 1, {{1, 2, 5}, {1, 0, 5}, {4, 1, 5}}},
    };
    for (const Case &c : cases) {
        ILightMap *map = Create<ILightMap>(TC_LIGHTMAP);
        // A new map may already hold spots. They are removed from the last index down so each
        // remaining index stays valid, which makes the spots added next start at index 0.
        UINT existing = 0;
        ASSERT_EQ(map->GetSpotCount(&existing), S_OK);
        for (UINT i = existing; i > 0; --i)
            ASSERT_EQ(map->RemoveSpot(i - 1), S_OK);
        for (const VERTEX3D &p : c.spots) {
            IVERTEX3DProperty *spot = nullptr;
            ASSERT_EQ(map->AddSpot(&spot), S_OK);
            Put(spot, p.x, p.y, p.z);
        }
        EXPECT_EQ(RotateRenderObject(map, 2, 90.0, c.aboutCentre), 1);
        for (UINT i = 0; i < c.spots.size(); ++i)
            EXPECT_POINT(SpotAt(map, i), c.turned[i].x, c.turned[i].y, c.turned[i].z);
        // Translating y by 1 and then scaling by 2 about the origin gives 2 * (y + 1), and a
        // refused mirror must leave the spots unchanged.
        EXPECT_EQ(TranslateRenderObject(map, 1, 1.0), 1);
        EXPECT_EQ(ScaleRenderObject(map, 2.0), 1);
        EXPECT_EQ(MirrorRenderObject(map, 0), 0);
        for (UINT i = 0; i < c.spots.size(); ++i)
            EXPECT_POINT(SpotAt(map, i), 2 * c.turned[i].x, 2 * (c.turned[i].y + 1), 2 * c.turned[i].z);
    }
}

// The regions of a wide-area object: the polygon points, then each circle's centre and radius.
struct Regions
{
    // Polygon points and circle centres share this list in region order, while radii holds only
    // the circles, so the two lists differ in length when polygons are present.
    std::vector<VERTEX2D> points;
    std::vector<double> radii;
    double fullAlpha = 0, zeroAlpha = 0;
};

// Getter results are not checked, and a region that cannot be fetched is skipped. A region
// answering the polygon interface is never asked for the circle one, and each interface obtained
// is released before the next region.
Regions ReadRegions(IWideAreaObject *area)
{
    Regions out;
    UINT count = 0;
    area->GetRegionCount(&count);
    for (UINT r = 0; r < count; ++r) {
        IRegion *region = nullptr;
        if (FAILED(area->GetRegion(r, &region)) || !region)
            continue;
        IPolygonRegion *polygon = nullptr;
        ICircleRegion *circle = nullptr;
        // The out pointer is checked as well as the HRESULT, so a successful query that returns
        // null falls through to the circle test.
        if (SUCCEEDED(region->QueryInterface(IID_IPolygonRegion, reinterpret_cast<void **>(&polygon))) && polygon) {
            UINT n = 0;
            polygon->GetPointCount(&n);
            for (UINT i = 0; i < n; ++i) {
                VERTEX2D p{0, 0};
                polygon->GetPoint(i, &p);
                out.points.push_back(p);
            }
            polygon->Release();
        } else if (SUCCEEDED(region->QueryInterface(IID_ICircleRegion, reinterpret_cast<void **>(&circle))) &&
                   circle) {
            VERTEX2D centre{0, 0};
            double radius = 0;
            circle->GetCentre(&centre);
            circle->GetRadius(&radius);
            out.points.push_back(centre);
            out.radii.push_back(radius);
            circle->Release();
        }
        region->Release();
    }
    area->GetFullAlphaDistance(&out.fullAlpha);
    area->GetZeroAlphaDistance(&out.zeroAlpha);
    return out;
}

// Only x and z are compared, because the regions lie on the ground plane. A size mismatch ends
// this helper through ASSERT, not the calling test, and step names the stage in every failure
// message.
void ExpectRegions(const Regions &actual, const Regions &want, const char *step)
{
    ASSERT_EQ(actual.points.size(), want.points.size()) << step;
    for (size_t i = 0; i < want.points.size(); ++i) {
        EXPECT_NEAR(actual.points[i].x, want.points[i].x, 1e-12) << step << " point " << i;
        EXPECT_NEAR(actual.points[i].z, want.points[i].z, 1e-12) << step << " point " << i;
    }
    ASSERT_EQ(actual.radii.size(), want.radii.size()) << step;
    for (size_t i = 0; i < want.radii.size(); ++i)
        EXPECT_NEAR(actual.radii[i], want.radii[i], 1e-12) << step;
    EXPECT_NEAR(actual.fullAlpha, want.fullAlpha, 1e-12) << step;
    EXPECT_NEAR(actual.zeroAlpha, want.zeroAlpha, 1e-12) << step;
}

TEST_F(EffectTransformTest, WideAreaRegionsStayOnTheGroundPlane)
{
    // Grass and liquid are both created as wide-area objects and must behave the same under every
    // transform.
    for (TYPECODE code : {TC_GRASS, TC_LIQUID}) {
        IWideAreaObject *area = Create<IWideAreaObject>(code);
        ASSERT_EQ(area->AddRegion(REGION_CIRCLE), S_OK);
        UINT count = 0;
        area->GetRegionCount(&count);
        IRegion *region = nullptr;
        // AddRegion is taken to append, so the new circle is the region at index count - 1.
        ASSERT_EQ(area->GetRegion(count - 1, &region), S_OK);
        ICircleRegion *circle = nullptr;
        ASSERT_EQ(region->QueryInterface(IID_ICircleRegion, reinterpret_cast<void **>(&circle)), S_OK);
        const VERTEX2D centre{1.0, 2.0};
        circle->SetCentre(&centre);
        circle->SetRadius(0.5);
        circle->Release();
        region->Release();
        area->SetZeroAlphaDistance(3.0);
        area->SetFullAlphaDistance(1.5);

        Regions want = ReadRegions(area);
        // The added circle gives one point, so at least one other point must be present for the
        // later checks to cover more than the circle.
        ASSERT_GE(want.points.size(), 2u);
        EXPECT_EQ(MirrorRenderObject(area, 0), 0);
        // Translation along axis 1 is refused with 0, and every region value must still match the
        // snapshot.
        EXPECT_EQ(TranslateRenderObject(area, 1, 5.0), 0) << "no height to move";
        ExpectRegions(ReadRegions(area), want, "refused");

        // Moving x by 1 and z by -2 takes the circle centre (1, 2) to (2, 0), while radii and
        // alpha distances are unchanged.
        EXPECT_EQ(TranslateRenderObject(area, 0, 1.0), 1);
        EXPECT_EQ(TranslateRenderObject(area, 2, -2.0), 1);
        for (VERTEX2D &p : want.points)
            p = {p.x + 1.0, p.z - 2.0};
        ExpectRegions(ReadRegions(area), want, "translate");

        // Scaling by 2 takes that centre to (4, 0) and the radius 0.5 to 1, and it also doubles
        // both alpha distances.
        EXPECT_EQ(ScaleRenderObject(area, 2.0), 1);
        for (VERTEX2D &p : want.points)
            p = {p.x * 2, p.z * 2};
        for (double &r : want.radii)
            r *= 2;
        want.fullAlpha *= 2;
        want.zeroAlpha *= 2;
        ExpectRegions(ReadRegions(area), want, "scale");

        // The rotation reports success with 1, yet no region value may change.
        EXPECT_EQ(RotateRenderObject(area, 1, 90.0, 1), 1);
        ExpectRegions(ReadRegions(area), want, "rotate changes nothing");
    }
}

TEST_F(EffectTransformTest, GrassScalesItsSwardSizes)
{
    IGrass *grass = Create<IGrass>(TC_GRASS);
    // With no sward type one is added, and otherwise slot 0 is overwritten, so index 0 holds these
    // values either way.
    const SWARDTYPE sward = {-1, 100.0, 0.25, 0.5, 0.75, 1.0};
    UINT count = 0;
    grass->GetSwardTypeCount(&count);
    if (count == 0)
        ASSERT_EQ(grass->AddSwardType(&sward), S_OK);
    else
        ASSERT_EQ(grass->SetSwardType(0, &sward), S_OK);
    SWARDTYPE before{};
    ASSERT_EQ(grass->GetSwardType(0, &before), S_OK);
    EXPECT_EQ(ScaleRenderObject(grass, 3.0), 1);
    SWARDTYPE after{};
    ASSERT_EQ(grass->GetSwardType(0, &after), S_OK);
    EXPECT_EQ(after.Texture, before.Texture);
    EXPECT_EQ(after.Share, before.Share);
    EXPECT_NEAR(after.OffsetY, 3 * before.OffsetY, 1e-12);
    EXPECT_NEAR(after.HalfSizeX, 3 * before.HalfSizeX, 1e-12);
    EXPECT_NEAR(after.HalfSizeY, 3 * before.HalfSizeY, 1e-12);
    EXPECT_NEAR(after.HalfSizeZ, 3 * before.HalfSizeZ, 1e-12);
    // A zero half size would pass the triple-size check trivially, so the value before scaling
    // must be nonzero.
    EXPECT_NE(before.HalfSizeZ, 0.0);
}

TEST_F(EffectTransformTest, LiquidScalesItsSizesAndKeepsItsTimesAndAngles)
{
    ILiquid *liquid = Create<ILiquid>(TC_LIQUID);
    IDOUBLEProperty *diffusion = nullptr;
    ASSERT_EQ(liquid->GetDiffusion(&diffusion), S_OK);
    set_double(diffusion, 0.3);
    using Getter = HRESULT (STDMETHODCALLTYPE ILiquid::*)(double *);
    // Each row reads one liquid value either through GetRadius with a selector or through a member
    // getter, and says whether scaling must double it.
    struct Value
    {
        const char *name;
        DWORD radius;   // selector of GetRadius, or ~0u for the getter
        Getter get;
        bool scaled;
    };
    const Value values[] = {
        {"bubble min radius", 0, nullptr, true},       {"bubble max radius", 1, nullptr, true},
        {"eruption min radius", 2, nullptr, true},     {"eruption max radius", 3, nullptr, true},
        {"light-map radius", 4, nullptr, true},        {"bubble growth", ~0u, &ILiquid::GetBubbleGrowth, true},
        {"eruption height", ~0u, &ILiquid::GetEruptionMaxHeight, true},
        {"eruption occurrence", ~0u, &ILiquid::GetEruptionOccurrence, false},
        {"eruption angle", ~0u, &ILiquid::GetEruptionMaxAngle, false},
        {"eruption period", ~0u, &ILiquid::GetEruptionPeriod, false},
        {"eruption pause", ~0u, &ILiquid::GetEruptionPause, false},
    };
    // Dispatches to the member pointer when one is set, and otherwise to GetRadius with the row's
    // selector, checking S_OK per name.
    auto read = [&](const Value &v) {
        double out = 0;
        EXPECT_EQ(v.get ? (liquid->*v.get)(&out) : liquid->GetRadius(v.radius, &out), S_OK) << v.name;
        return out;
    };
    // All values are read before scaling, so each is compared against its own earlier reading
    // rather than a fixed default.
    std::vector<double> before;
    for (const Value &v : values)
        before.push_back(read(v));
    EXPECT_EQ(ScaleRenderObject(liquid, 2.0), 1);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(read(values[i]), values[i].scaled ? 2 * before[i] : before[i], 1e-12) << values[i].name;
    // Diffusion, set to 0.3 above, is doubled by the scale of 2 even though it is not one of the
    // rows.
    EXPECT_NEAR(get_double(diffusion), 0.6, 1e-12);
}

} // namespace
