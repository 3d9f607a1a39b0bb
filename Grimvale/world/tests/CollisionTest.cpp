// The collision geometry: cells, planes, the 2-D and 3-D helpers.
#include "WorldTestSupport.h"

#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

TEST(Collision, GridCells)
{
    struct Case
    {
        VERTEX3D p;
        int cell;
    };
    // The cases fit a 3×3×3 split of [-1, 1] on each axis with cell = 9·ix + 3·iy + iz. For
    // example (0.34, 0, -1) gives 9·2 + 3·1 + 0 = 21, and the border between the first two thirds
    // lies between x -0.34 and -0.33.
    const Case cases[] = {
        {{-1, -1, -1}, 0}, {{0, 0, 0}, 13}, {{1, 1, 1}, 26}, {{-0.34, -1, -1}, 0},
        {{-0.33, -1, -1}, 9}, {{0.34, 0, -1}, 21}, {{-1, 0.9, 0.2}, 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetGridCell(c.p), c.cell) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(Collision, PlanesFaceUpAndKnowWhereToStand)
{
    COLLISION_PLANE plane;
    // With the last argument false these three points give a downward normal, and true flips it
    // up. Both orientations of this flat plane count as walkable.
    SetupCollisionPlane(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 0, 1), plane, false);
    EXPECT_EQ(plane.normal.y, -1);
    EXPECT_EQ(plane.walkable, 1);
    SetupCollisionPlane(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 0, 1), plane, true);
    EXPECT_EQ(plane.normal.y, 1);
    EXPECT_EQ(plane.walkable, 1);
    // The plane holds the origin, so its offset d is 0, and the third edge's first point keeps the
    // third vertex's z of 1.
    EXPECT_EQ(plane.d, 0);
    EXPECT_EQ(plane.edges[2][0].z, 1);

    // Each sloped case rises tan θ over one unit of x, so its plane is tilted θ from the
    // horizontal. Walkable flips between 44 and 46 degrees, and the 30-degree slope facing down is
    // not walkable.
    const double slope = std::tan(30 * kPi / 180);
    struct Case
    {
        VERTEX3D a, b, c;
        bool up;
        int walkable;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {1, slope, 0}, true, 1},     // 30 degrees, facing up
        {{0, 0, 0}, {1, slope, 0}, {0, 0, 1}, false, 0},    // the same slope facing down
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, true, 0},         // a wall
        {{0, 0, 0}, {0, 0, 1}, {1, 2, 0}, true, 0},         // too steep
        {{0, 0, 0}, {0, 0, 1}, {1, std::tan(44 * kPi / 180), 0}, true, 1},     // just under 45 degrees
        {{0, 0, 0}, {0, 0, 1}, {1, std::tan(46 * kPi / 180), 0}, true, 0},     // just over
    };
    for (const Case &c : cases) {
        SetupCollisionPlane(c.a, c.b, c.c, plane, c.up);
        EXPECT_EQ(plane.walkable, c.walkable) << c.c.x << " " << c.c.y;
    }

    SetupCollisionPlane(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 0, 1), plane, true);
    OrientCollisionPlane(plane, VERTEX3D(0, 2, 0));
    EXPECT_EQ(plane.normal.y, -1);      // the reference above ends on the negative side
    // A second call with the same reference leaves the normal unchanged.
    OrientCollisionPlane(plane, VERTEX3D(0, 2, 0));
    EXPECT_EQ(plane.normal.y, -1);
}

TEST(Collision, TwoDimensionalHelpers)
{
    const POINT2 a{0, 0}, b{2, 2};
    // True only when both points lie strictly on one side of the line through the first two. A
    // point on the line, or a line whose two points coincide, gives false.
    EXPECT_TRUE(SameSideOfLine2D(a, b, POINT2{0, 1}, POINT2{1, 5}));
    EXPECT_FALSE(SameSideOfLine2D(a, b, POINT2{0, 1}, POINT2{1, 0}));
    EXPECT_FALSE(SameSideOfLine2D(a, b, POINT2{1, 1}, POINT2{0, 1}));   // on the line
    EXPECT_FALSE(SameSideOfLine2D(a, a, POINT2{0, 1}, POINT2{0, 1}));   // no line
    // Axis-aligned lines: for x = 1, points at x 2 and 3 share a side; for y = 1, points at y 0
    // and -9 do.
    EXPECT_TRUE(SameSideOfLine2D(POINT2{1, 0}, POINT2{1, 5}, POINT2{2, 0}, POINT2{3, 9}));
    EXPECT_TRUE(SameSideOfLine2D(POINT2{0, 1}, POINT2{5, 1}, POINT2{2, 0}, POINT2{3, -9}));

    POINT2 foot;
    // Dropping (0, 2) onto y = x lands at (1, 1). Dropping (3, 2) onto the vertical x = 1 gives
    // exactly (1, 2).
    PerpendicularFoot2D(POINT2{0, 2}, a, b, foot);
    EXPECT_NEAR(foot.x, 1, 1e-12);
    EXPECT_NEAR(foot.y, 1, 1e-12);
    PerpendicularFoot2D(POINT2{3, 2}, POINT2{1, 0}, POINT2{1, 5}, foot);
    EXPECT_EQ(foot.x, 1);
    EXPECT_EQ(foot.y, 2);

    POINT2 crossing;
    // Returns 1 and fills the crossing when the lines meet: y = x and x + y = 2 cross at (1, 1),
    // and the vertical x = 1 against y = x gives y 1.
    EXPECT_EQ(IntersectLines2D(a, b, POINT2{0, 2}, POINT2{2, 0}, crossing), 1);
    EXPECT_NEAR(crossing.x, 1, 1e-12);
    EXPECT_NEAR(crossing.y, 1, 1e-12);
    EXPECT_EQ(IntersectLines2D(POINT2{1, 0}, POINT2{1, 5}, a, b, crossing), 1);
    EXPECT_NEAR(crossing.y, 1, 1e-12);
    // Parallel lines return 0, whether sloped (y = x and y = x + 1) or both vertical.
    EXPECT_EQ(IntersectLines2D(a, b, POINT2{0, 1}, POINT2{1, 2}, crossing), 0);
    EXPECT_EQ(IntersectLines2D(POINT2{1, 0}, POINT2{1, 5}, POINT2{2, 0}, POINT2{2, 5}, crossing), 0);
}

TEST(Collision, AnglesAndRotations)
{
    // The cases fit a wrap into (0, 2π]: 2π is kept as it is, and -2π maps to 2π rather than 0.
    EXPECT_NEAR(WrapAngle(-0.5), 2 * kPi - 0.5, 1e-12);
    EXPECT_NEAR(WrapAngle(7), 7 - 2 * kPi, 1e-12);
    EXPECT_EQ(WrapAngle(2 * kPi), 2 * kPi);
    EXPECT_NEAR(WrapAngle(-2 * kPi), 2 * kPi, 1e-12);

    VECTOR3D out;
    // A quarter turn of +z about +y gives -x, so a positive angle turns clockwise seen from +y. A
    // vector along the axis, as in the next call, is unchanged.
    RotateAroundAxis(VECTOR3D(0, 1, 0), VECTOR3D(0, 0, 1), kPi / 2, out);
    EXPECT_NEAR(out.x, -1, 1e-12);
    EXPECT_NEAR(out.y, 0, 1e-12);
    EXPECT_NEAR(out.z, 0, 1e-12);
    RotateAroundAxis(VECTOR3D(0, 1, 0), VECTOR3D(0, 3, 0), 1.0, out);
    EXPECT_EQ(out.y, 3);
    // Facing from yaw and pitch: (sin yaw cos pitch, -sin pitch, cos yaw cos pitch).
    const double yaw = 0.7, pitch = 0.3;
    VECTOR3D pitched, faced;
    // Pitch is applied first, about the fixed x axis, then yaw about y. Since yaw turns about y,
    // it keeps the pitched y of -sin pitch that the checks below expect.
    RotateAroundAxis(VECTOR3D(1, 0, 0), VECTOR3D(0, 0, 1), -pitch, pitched);
    RotateAroundAxis(VECTOR3D(0, 1, 0), pitched, -yaw, faced);
    EXPECT_NEAR(faced.x, std::sin(yaw) * std::cos(pitch), 1e-12);
    EXPECT_NEAR(faced.y, -std::sin(pitch), 1e-12);
    EXPECT_NEAR(faced.z, std::cos(yaw) * std::cos(pitch), 1e-12);
}

TEST(Collision, LinesMeetPlanesAndEachOther)
{
    COLLISION_PLANE ground;
    SetupCollisionPlane(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 0, 1), ground, true);
    VERTEX3D hit(9, 9, 9);
    // The whole line counts, not just the stretch between the points: (0,1,0) and (0,3,0) both lie
    // above the ground, yet the hit is at y 0.
    EXPECT_TRUE(IntersectLinePlane(ground, VERTEX3D(0, 1, 0), VERTEX3D(0, 3, 0), hit));
    EXPECT_NEAR(hit.y, 0, 1e-12);
    EXPECT_TRUE(IntersectLinePlane(ground, VERTEX3D(0, 1, 0), VERTEX3D(0, -1, 0), hit));
    EXPECT_NEAR(hit.y, 0, 1e-12);
    // From (1,1,0) to (3,-1,0), y drops one per unit of x, so it reaches 0 at x 2.
    EXPECT_TRUE(IntersectLinePlane(ground, VERTEX3D(1, 1, 0), VERTEX3D(3, -1, 0), hit));
    EXPECT_NEAR(hit.x, 2, 1e-12);
    hit = VERTEX3D(9, 9, 9);
    // A line parallel to the plane, and a line given by one point twice, both return false and
    // leave hit untouched, as the x of 9 shows.
    EXPECT_FALSE(IntersectLinePlane(ground, VERTEX3D(0, 1, 0), VERTEX3D(5, 1, 0), hit));   // parallel
    EXPECT_FALSE(IntersectLinePlane(ground, VERTEX3D(0, 1, 0), VERTEX3D(0, 1, 0), hit));
    EXPECT_EQ(hit.x, 9);

    VERTEX3D p, q;
    // Closest points are taken on the whole lines. The second line runs along z through x 0, y 1,
    // so its closest point (0, 1, 0) lies outside the given stretch z 1 to 2.
    ClosestPointsOfLines(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 1, 1), VERTEX3D(0, 1, 2), p, q);
    EXPECT_NEAR(Distance3D(p, VERTEX3D(0, 0, 0)), 0, 1e-12);
    EXPECT_NEAR(Distance3D(q, VERTEX3D(0, 1, 0)), 0, 1e-12);
    // For parallel lines the first point stays at the first line's start, x 0, and the second is
    // its projection (0, 2, 0) onto the other line.
    ClosestPointsOfLines(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(3, 2, 0), VERTEX3D(4, 2, 0), p, q);
    EXPECT_EQ(p.x, 0);
    EXPECT_NEAR(Distance3D(q, VERTEX3D(0, 2, 0)), 0, 1e-12);
    // A 3-4-5 triangle: the points differ by 3 in x and 4 in y.
    EXPECT_DOUBLE_EQ(Distance3D(VERTEX3D(1, 2, 3), VERTEX3D(4, 6, 3)), 5);
}

namespace {

// Height function for the floor grid: every point gets -0.5, whatever its two coordinates.
double Below(double, double) { return -0.5; }

class SolidPoints : public EnvironmentTest
{
};

} // namespace

TEST_F(SolidPoints, EachKindOfElementHoldsItsInside)
{
    // Centred at (0.5, 0.1, 0.5) with size 0.2. Turned 45 degrees, its footprint is a diamond with
    // |dx| + |dz| up to 0.1·√2 ≈ 0.141, so (0.63, 0.5) is inside and (0.59, 0.59), at 0.18, is
    // not.
    IBox *box = AddBox(m_env, "turned", VERTEX3D(0.5, 0.1, 0.5), VECTOR3D(0.2, 0.2, 0.2));
    IDOUBLEProperty *angle = nullptr;
    box->GetAngle(0, &angle);
    set_double(angle, 45);
    IHexahedron *block = AddChild<IHexahedron>(m_env, TC_HEXAHEDRON, IID_IHexahedron, "block");
    for (DWORD i = 0; i < 8; ++i) {
        // Bottom face (z - 0.1) first, then the top face (z + 0.1), each going round x and y in
        // the same order.
        static const int signs[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                        {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
        VERTEX3D corner(-0.5 + 0.1 * signs[i][0], 0.1 + 0.1 * signs[i][1], 0.5 + 0.1 * signs[i][2]);
        IVERTEX3DProperty *v = nullptr;
        block->GetVertex(i, &v);
        set_vertex3d(v, &corner);
    }
    AddCylinder(m_env, "pillar", VERTEX3D(-0.5, 0.1, -0.5), 0.1, 0.2);
    // Each cone starts as a cylinder of the bottom radius, and radius slot 2 then receives the top
    // radius.
    auto cone = [this](double x, double bottom, double top) {
        ICylindricSolid *c = AddCylinder(m_env, "cone", VERTEX3D(x, 0.1, -0.5), bottom, 0.2, TC_CYLINDRICSOLID_CONE);
        IDOUBLEProperty *radius = nullptr;
        c->GetRadius(2, &radius);
        set_double(radius, top);
    };
    cone(0.5, 0.05, 0.15);   // widening upward
    cone(0, 0.15, 0.05);     // narrowing
    AddSphere(m_env, "ball", VERTEX3D(0, 0.5, 0), 0.1);
    AddGrid(m_env, "floor <regular>", 2, 2, -1, -1, 1, Below);
    // As the counts below show, neither the map end nor the grid adds to the solid arrays.
    ICylindricSolid *end = AddCylinder(m_env, "<map_end>", VERTEX3D(0.9, 0, 0.9), 0.05, 0.1);
    IDOUBLEProperty *border = nullptr;
    end->GetBorderWidth(&border);
    set_double(border, 0.01);
    LoadEnvironment(m_env);
    ASSERT_EQ(g_vBoxes.GetCount(), 1u);
    ASSERT_EQ(g_vSolids.GetCount(), 1u);
    ASSERT_EQ(g_vCylinders.GetCount(), 1u);
    ASSERT_EQ(g_vCones.GetCount(), 2u);
    ASSERT_EQ(g_vSpheres.GetCount(), 1u);

    enum Kind { NONE, BOX, SOLID, CYLINDER, WIDENING, NARROWING, SPHERE, GROUND, OUTSIDE };
    struct Case
    {
        VERTEX3D p;
        Kind kind;
    };
    // The cone cases fit a span of y 0 to 0.2 with a linear radius. The widening cone's radius is
    // 0.05 + 0.5y: 0.125 at y 0.15, so x offset 0.08 is inside, but 0.06 at y 0.02, so 0.08 is
    // outside. The ball point (0.08, 0.58, 0) is 0.113 from the centre, past radius 0.1.
    const Case cases[] = {
        {{0.5, 0.1, 0.5}, BOX},         {{0.63, 0.1, 0.5}, BOX},        // the turned footprint's corner
        {{0.59, 0.1, 0.59}, NONE},      {{0.5, 0.25, 0.5}, NONE},       // its bounds, not its footprint
        {{-0.5, 0.1, 0.5}, SOLID},      {{-0.45, 0.19, 0.55}, SOLID},   {{-0.5, 0.1, 0.61}, NONE},
        {{-0.5, 0.1, -0.5}, CYLINDER},  {{-0.401, 0.19, -0.5}, CYLINDER},
        {{-0.399, 0.1, -0.5}, NONE},    {{-0.5, 0.21, -0.5}, NONE},
        {{0.58, 0.15, -0.5}, WIDENING}, {{0.58, 0.02, -0.5}, NONE},     {{0.54, 0.01, -0.5}, WIDENING},
        {{0.1, 0.05, -0.5}, NARROWING}, {{0.1, 0.15, -0.5}, NONE},      {{0.03, 0.19, -0.5}, NARROWING},
        {{0, 0.55, 0}, SPHERE},         {{0.08, 0.58, 0}, NONE},
        {{0.2, -0.6, 0.2}, GROUND},     {{0.2, -0.4, 0.2}, NONE},
        {{1.5, 0, 0}, OUTSIDE},         {{0, -1.01, 0}, OUTSIDE},
    };
    // Indexed by Kind, so this order must match the enum from NONE to SPHERE. The test expects the
    // widening cone, added first, at index 0.
    const void *elements[] = {nullptr, &g_vBoxes[0], &g_vSolids[0], &g_vCylinders[0], &g_vCones[0], &g_vCones[1],
                              &g_vSpheres[0]};
    for (const Case &c : cases) {
        const void *found = IsPointInsideSolid(c.p);
        const std::string where = std::to_string(c.p.x) + " " + std::to_string(c.p.y) + " " + std::to_string(c.p.z);
        if (c.kind <= SPHERE) {
            EXPECT_EQ(found, elements[c.kind]) << where;
            continue;
        }
        // Ground points and points outside the map end return some non-null element that is none
        // of the counted solids. GetGroundHeight then tells the ground plane apart from the
        // outside.
        EXPECT_NE(found, nullptr) << where;
        for (const void *element : elements)
            EXPECT_NE(found, element) << where;
        const COLLISION_PLANE *ground = nullptr;
        GetGroundHeight(c.p, &ground);
        EXPECT_EQ(found == ground, c.kind == GROUND) << where;
    }
}
