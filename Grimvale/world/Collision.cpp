/*
 * Answers point and ground queries against the level's collision geometry, and supplies the small
 * 2-D and 3-D helpers built on the same plane math. IsPointInsideSolid tests the world cube first,
 * then the level cell and the point's grid cell through FindSolidIn, and last the ground from
 * GetGroundHeight. GetGroundHeight merges the regular ground grid with the ground grids of those
 * two cells. Solid bodies are unions of pyramids made by SetupCollisionTriangle, with every plane
 * turned so that the inside lies on its negative side. A solid's centre must be set before its
 * triangles are built.
 */
#include "Collision.h"

#include "World.h"

#include <Common.h>
#include <Helpers.h>

#include <cmath>
#include <initializer_list>

namespace {

constexpr double kPi = 3.14159265358979323846;

VECTOR3D Difference(const VERTEX3D &a, const VERTEX3D &b) { return VECTOR3D(a.x - b.x, a.y - b.y, a.z - b.z); }

// The plane as the four coefficients ProjectPointOnPlane takes.
void PlaneCoefficients(const COLLISION_PLANE &plane, double out[4])
{
    out[0] = plane.normal.x;
    out[1] = plane.normal.y;
    out[2] = plane.normal.z;
    out[3] = plane.d;
}

// The point lies strictly on the side the normal points to.
bool OnPositiveSide(const COLLISION_PLANE &plane, const VERTEX3D &p)
{
    // Projects p onto the plane and checks the offset from the foot to p. A zero offset means p
    // lies on the plane and counts as not positive. An offset within 90 degrees of the normal
    // means the side the normal points to.
    double coefficients[4];
    PlaneCoefficients(plane, coefficients);
    VERTEX3D q = p;
    grimvale::ProjectPointOnPlane(coefficients, p, q);
    VECTOR3D towards = Difference(p, q);
    if (grimvale::VectorLength(towards) == 0)
        return false;
    return grimvale::AngleBetween(plane.normal, towards) < kPi / 2;
}

// Height of the plane over (x, z).
double PlaneHeight(const COLLISION_PLANE &plane, double x, double z)
{
    // Solves normal . (x, y, z) + d = 0 for y; both callers skip planes whose normal.y is zero.
    return -(plane.normal.x * x + plane.normal.z * z + plane.d) / plane.normal.y;
}

bool InsideBounds(const VERTEX3D &p, const BOUNDS3D &b)
{
    // All six limits are inclusive, so a point on a face of the bounds counts as inside.
    return p.x >= b.minX && p.x <= b.maxX && p.y >= b.minY && p.y <= b.maxY && p.z >= b.minZ && p.z <= b.maxZ;
}

POINT2 XZ(const VERTEX3D &v) { return POINT2{v.x, v.z}; }

bool InsideBox(const VERTEX3D &p, const ENV_BOX &box)
{
    if (!InsideBounds(p, box.bounds))
        return false;
    // Corners 1, 5, 4 and 0, in that order, form the box's x-z footprint. Each test asks whether q
    // lies strictly on the same side of an edge as a corner off it, so the outline itself is
    // outside. Height is limited by the bounds alone.
    POINT2 a = XZ(box.corners[1]), b = XZ(box.corners[5]), c = XZ(box.corners[4]), d = XZ(box.corners[0]);
    POINT2 q = XZ(p);
    return SameSideOfLine2D(a, b, q, c) && SameSideOfLine2D(c, d, q, a) && SameSideOfLine2D(b, c, q, a) &&
           SameSideOfLine2D(a, d, q, b);
}

bool InsideCylinder(const VERTEX3D &p, const ENV_CYLINDER &c)
{
    return p.y >= c.bottom && p.y <= c.top && std::hypot(p.x - c.x, p.z - c.z) < c.radius;
}

bool InsideCone(const VERTEX3D &p, const ENV_CONE &c)
{
    if (p.y < c.bottom || p.y > c.top)
        return false;
    double h = std::hypot(p.x - c.x, p.z - c.z);
    double larger = c.topRadius > c.bottomRadius ? c.topRadius : c.bottomRadius;
    if (h > larger)
        return false;
    // A cone widening upward holds the point when h is under the radius interpolated at the
    // point's height; the zero-height guard avoids dividing by zero.
    if (c.topRadius >= c.bottomRadius)
        return h < c.bottomRadius ||
               (c.height != 0 && h < c.bottomRadius + (p.y - c.bottom) * (c.topRadius - c.bottomRadius) / c.height);
    // A narrowing cone holds the point when it lies below the height where the radius shrinks to
    // h. For bottom 0, height 2, bottomRadius 1 and topRadius 0, h = 0.5 gives y < 1. Here
    // bottomRadius exceeds topRadius, so the divisor is never zero.
    return h < c.topRadius || p.y < c.bottom + c.height * (c.bottomRadius - h) / (c.bottomRadius - c.topRadius);
}

bool InsideSphere(const VERTEX3D &p, const ENV_SPHERE &s)
{
    return Distance3D(p, VERTEX3D(s.x, s.y, s.z)) < s.radius;
}

// Returns the address of the first element holding p, or nullptr. It checks boxes, solid bodies
// (after a bounds prefilter), cylinders, cones and spheres, in that order. The pointer is untyped,
// so callers learn only whether something was hit.
const void *FindSolidIn(const ENVIRONMENT_CELL &cell, const VERTEX3D &p)
{
    for (uint32_t i = 0; i < cell.Count(CELL_BOXES); ++i)
        if (InsideBox(p, cell.Element<ENV_BOX>(CELL_BOXES, i)))
            return &cell.Element<ENV_BOX>(CELL_BOXES, i);
    for (uint32_t i = 0; i < cell.Count(CELL_SOLIDS); ++i) {
        const SOLID_BODY &s = cell.Element<SOLID_BODY>(CELL_SOLIDS, i);
        if (InsideBounds(p, s.bounds) && IsPointInSolidBody(p, s))
            return &s;
    }
    for (uint32_t i = 0; i < cell.Count(CELL_CYLINDERS); ++i)
        if (InsideCylinder(p, cell.Element<ENV_CYLINDER>(CELL_CYLINDERS, i)))
            return &cell.Element<ENV_CYLINDER>(CELL_CYLINDERS, i);
    for (uint32_t i = 0; i < cell.Count(CELL_CONES); ++i)
        if (InsideCone(p, cell.Element<ENV_CONE>(CELL_CONES, i)))
            return &cell.Element<ENV_CONE>(CELL_CONES, i);
    for (uint32_t i = 0; i < cell.Count(CELL_SPHERES); ++i)
        if (InsideSphere(p, cell.Element<ENV_SPHERE>(CELL_SPHERES, i)))
            return &cell.Element<ENV_SPHERE>(CELL_SPHERES, i);
    return nullptr;
}

// The stand-in for "inside" outside the world cube.
const int kOutsideWorld = 1;

// The first index i with i w - 1 <= v <= (i + 1) w - 1, widened by margin; else the edge.
uint32_t FieldIndex(double v, double w, uint32_t count, double margin)
{
    for (int pass = 0; pass < 2; ++pass) {
        double m = pass ? margin : 0;
        for (uint32_t i = 0; i < count; ++i)
            if (i * w - 1 - m <= v && v <= (i + 1) * w - 1 + m)
                return i;
    }
    return v < -1 ? 0 : count - 1;
}

bool InsideTriangle2D(const COLLISION_PLANE &t, double x, double z)
{
    POINT2 p{x, z};
    POINT2 a = XZ(t.points[0]), b = XZ(t.points[1]), c = XZ(t.points[2]);
    return SameSideOfLine2D(a, b, p, c) && SameSideOfLine2D(b, c, p, a) && SameSideOfLine2D(c, a, p, b);
}

} // namespace

// Each axis splits [-1, 1] into thirds by truncating (v + 1) * 1.5, with v = 1 folded into index
// 2. For (0, -1, 0.9) the indexes are 1, 0 and 2, giving cell 9 + 0 + 2 = 11.
int GetGridCell(const VERTEX3D &p)
{
    auto axis = [](double v) {
        int i = static_cast<int>((v + 1) * 3 * 0.5);
        return i == 0 || i == 1 ? i : 2;
    };
    return 9 * axis(p.x) + 3 * axis(p.y) + axis(p.z);
}

// With up set, the unnormalised normal is flipped to point upward. A plane is walkable when its
// normal is tilted more than 45 degrees from the horizontal and points up, so the surface is
// flatter than 45 degrees. A normal with zero x and z is always walkable, whatever the sign of its
// y.
void SetupCollisionPlane(const VERTEX3D &a, const VERTEX3D &b, const VERTEX3D &c, COLLISION_PLANE &plane, bool up)
{
    plane.points[0] = a;
    plane.points[1] = b;
    plane.points[2] = c;
    grimvale::CrossProduct(Difference(a, b), Difference(a, c), plane.normal);
    if (up && plane.normal.y < 0)
        plane.normal = grimvale::Negated(plane.normal);
    plane.d = -(plane.normal.x * a.x + plane.normal.y * a.y + plane.normal.z * a.z);
    if (plane.normal.x != 0 || plane.normal.z != 0) {
        VECTOR3D horizontal(plane.normal.x, 0, plane.normal.z);
        plane.walkable = grimvale::AngleBetween(plane.normal, horizontal) > kPi / 4 && plane.normal.y > 0;
    } else {
        plane.walkable = 1;
    }
    plane.edges[0][0] = a;
    plane.edges[0][1] = b;
    plane.edges[1][0] = b;
    plane.edges[1][1] = c;
    plane.edges[2][0] = c;
    plane.edges[2][1] = a;
}

void OrientCollisionPlane(COLLISION_PLANE &plane, const VERTEX3D &reference)
{
    // Only a reference strictly on the positive side flips the plane, and negating d with the
    // normal keeps the plane in place.
    if (OnPositiveSide(plane, reference)) {
        plane.normal = grimvale::Negated(plane.normal);
        plane.d = -plane.d;
    }
}

void SetupCollisionTriangle(SOLID_BODY &solid, int n, int i0, int i1, int i2)
{
    const VERTEX3D *c = solid.corners;
    const VERTEX3D &m = solid.centre;
    COLLISION_PLANE *planes = solid.triangles[n].planes;
    SetupCollisionPlane(c[i0], c[i1], c[i2], planes[0], false);
    OrientCollisionPlane(planes[0], m);
    // Each row holds an edge's two corners and then the third corner, which the edge plane through
    // the centre must keep on its negative side.
    const int edges[3][3] = {{i0, i1, i2}, {i1, i2, i0}, {i0, i2, i1}};
    for (int e = 0; e < 3; ++e) {
        COLLISION_PLANE &plane = planes[e + 1];
        SetupCollisionPlane(c[edges[e][0]], c[edges[e][1]], m, plane, false);
        OrientCollisionPlane(plane, c[edges[e][2]]);
        plane.walkable = 0;
    }
}

bool IsPointInTrianglePyramid(const VERTEX3D &p, const COLLISION_TRIANGLE &triangle)
{
    // A point on a plane is not on its positive side, so the pyramid's faces count as inside.
    for (const COLLISION_PLANE &plane : triangle.planes)
        if (OnPositiveSide(plane, p))
            return false;
    return true;
}

bool IsPointInSolidBody(const VERTEX3D &p, const SOLID_BODY &solid)
{
    for (const COLLISION_TRIANGLE &t : solid.triangles)
        if (IsPointInTrianglePyramid(p, t))
            return true;
    return false;
}

const void *IsPointInsideSolid(const VERTEX3D &p)
{
    if (p.x < -1 || p.x > 1 || p.y < -1 || p.y > 1 || p.z < -1 || p.z > 1)
        return &kOutsideWorld;
    if (const void *found = FindSolidIn(g_LevelCell, p))
        return found;
    if (const void *found = FindSolidIn(g_EnvironmentCells[GetGridCell(p)], p))
        return found;
    // Ground above the point counts as solid, and the ground plane is returned. With no ground,
    // the height is -1, which is never above a p.y that passed the cube test.
    const COLLISION_PLANE *ground = nullptr;
    double g = GetGroundHeight(p, &ground);
    return g > p.y ? ground : nullptr;
}

double GetGroundHeight(const VERTEX3D &p, const COLLISION_PLANE **triangle, const GROUND_FIELD **field,
                       const GROUND_GRID **grid)
{
    double result = -1;
    const COLLISION_PLANE *foundTriangle = nullptr;
    const GROUND_FIELD *foundField = nullptr;
    const GROUND_GRID *foundGrid = nullptr;
    const GROUND_GRID &main = g_RegularGrid;
    // x picks the column and z the row of the regular grid, with a margin of a hundredth of
    // g_dUnit for points between fields.
    if (main.Columns() > 0 && main.Rows() > 0) {
        uint32_t c = FieldIndex(p.x, g_dFieldWidth, main.Columns(), g_dUnit * 0.01);
        uint32_t r = FieldIndex(p.z, g_dFieldDepth, main.Rows(), g_dUnit * 0.01);
        const GROUND_FIELD &f = main.fields.At(c, r);
        // The line z = slope x + offset splits the field into two triangles. With slope 1 and
        // offset 0, the point (0.2, 0.5) has 0.2 < 0.5 and takes second.
        const COLLISION_PLANE &t = f.slope * p.x + f.offset < p.z ? f.second : f.first;
        if (t.normal.y != 0) {
            result = PlaneHeight(t, p.x, p.z);
            foundTriangle = &t;
            foundField = &f;
            foundGrid = &main;
        }
    }
    // Ground grid triangles of both cells are then tried one by one. A triangle replaces the
    // result only when it is higher, or when nothing has been found yet.
    const ENVIRONMENT_CELL *cells[2] = {&g_LevelCell, &g_EnvironmentCells[GetGridCell(p)]};
    for (const ENVIRONMENT_CELL *cell : cells) {
        for (uint32_t i = 0; i < cell->Count(CELL_GROUND_GRIDS); ++i) {
            const GROUND_GRID &g = cell->Element<GROUND_GRID>(CELL_GROUND_GRIDS, i);
            // A point outside the grid's extent lies strictly inside none of its triangles.
            if (p.x < g.bounds.minX || p.x > g.bounds.maxX || p.z < g.bounds.minZ || p.z > g.bounds.maxZ)
                continue;
            for (uint32_t r = 0; r < g.Rows(); ++r)
                for (uint32_t c = 0; c < g.Columns(); ++c) {
                    const GROUND_FIELD &f = g.fields.At(c, r);
                    for (const COLLISION_PLANE *t : {&f.first, &f.second}) {
                        if (t->normal.y == 0 || !InsideTriangle2D(*t, p.x, p.z))
                            continue;
                        double h = PlaneHeight(*t, p.x, p.z);
                        if (!foundTriangle || h > result) {
                            result = h;
                            foundTriangle = t;
                            foundField = &f;
                            foundGrid = &g;
                        }
                    }
                }
        }
    }
    if (triangle)
        *triangle = foundTriangle;
    if (field)
        *field = foundField;
    if (grid)
        *grid = foundGrid;
    return result;
}

bool SameSideOfLine2D(const POINT2 &a, const POINT2 &b, const POINT2 &p, const POINT2 &q)
{
    // Both tests are strict, so a point on the line is never on either side. A degenerate line
    // with a = b separates nothing and returns false.
    if (a.x == b.x && a.y == b.y)
        return false;
    if (a.x == b.x)
        return (p.x < a.x && q.x < a.x) || (p.x > a.x && q.x > a.x);
    if (a.y == b.y)
        return (p.y < a.y && q.y < a.y) || (p.y > a.y && q.y > a.y);
    double k = (a.y - b.y) / (a.x - b.x);
    double m = b.y - k * b.x;
    double lp = k * p.x + m, lq = k * q.x + m;
    return (p.y < lp && q.y < lq) || (p.y > lp && q.y > lq);
}

// Intersects the line a-b, of slope k, with the perpendicular through p, of slope -1/k. For a =
// (0, 0), b = (1, 1) and p = (0, 2), k = 1 and m = 0 give x = 2 / 2 = 1 and the foot (1, 1).
void PerpendicularFoot2D(const POINT2 &p, const POINT2 &a, const POINT2 &b, POINT2 &out)
{
    if (a.x == b.x) {
        out = POINT2{a.x, p.y};
        return;
    }
    if (a.y == b.y) {
        out = POINT2{p.x, a.y};
        return;
    }
    double k = (b.y - a.y) / (b.x - a.x);
    double m = a.y - k * a.x;
    out.x = (p.y + p.x / k - m) / (k + 1 / k);
    out.y = m + k * out.x;
}

// Intersects the infinite lines through each pair and returns 1 with out set. It returns 0 with
// out untouched when the lines are parallel or the same. For (0, 0)-(1, 1) and (0, 1)-(1, 0),
// slopes 1 and -1 with offsets 0 and 1 give (0.5, 0.5).
int IntersectLines2D(const POINT2 &a1, const POINT2 &a2, const POINT2 &b1, const POINT2 &b2, POINT2 &out)
{
    bool aVertical = a1.x == a2.x, bVertical = b1.x == b2.x;
    if (aVertical && bVertical)
        return 0;
    if (aVertical || bVertical) {
        const POINT2 &v = aVertical ? a1 : b1;
        const POINT2 &o1 = aVertical ? b1 : a1, &o2 = aVertical ? b2 : a2;
        double k = (o2.y - o1.y) / (o2.x - o1.x);
        out = POINT2{v.x, o1.y + k * (v.x - o1.x)};
        return 1;
    }
    double k1 = (a2.y - a1.y) / (a2.x - a1.x), k2 = (b2.y - b1.y) / (b2.x - b1.x);
    if (k1 == k2)
        return 0;
    double m1 = a1.y - k1 * a1.x, m2 = b1.y - k2 * b1.x;
    out.x = (m2 - m1) / (k1 - k2);
    out.y = k1 * out.x + m1;
    return 1;
}

double Distance3D(const VERTEX3D &a, const VERTEX3D &b)
{
    double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void RotateAroundAxis(const VECTOR3D &axis, const VECTOR3D &v, double angle, VECTOR3D &out)
{
    out = v;
    angle = WrapAngle(angle);
    double axisLength = grimvale::VectorLength(axis), vLength = grimvale::VectorLength(v);
    // A zero axis, a zero vector or a vector along the axis is returned unchanged.
    if (axisLength == 0 || vLength == 0 || grimvale::AngleBetween(axis, v) == 0)
        return;
    // Rodrigues' rotation by -angle about the unit axis (clockwise seen from the axis' tip).
    VECTOR3D k(axis.x / axisLength, axis.y / axisLength, axis.z / axisLength);
    double c = std::cos(-angle), s = std::sin(-angle);
    VECTOR3D cross;
    grimvale::CrossProduct(k, v, cross);
    double dot = grimvale::DotProduct(k, v);
    out.x = v.x * c + cross.x * s + k.x * dot * (1 - c);
    out.y = v.y * c + cross.y * s + k.y * dot * (1 - c);
    out.z = v.z * c + cross.z * s + k.z * dot * (1 - c);
}

// Works on the whole line through a and b, not the segment. Both points are projected onto the
// plane, and an endpoint already on it is the answer.
bool IntersectLinePlane(const COLLISION_PLANE &plane, const VERTEX3D &a, const VERTEX3D &b, VERTEX3D &out)
{
    if (a.x == b.x && a.y == b.y && a.z == b.z)
        return false;
    double coefficients[4];
    PlaneCoefficients(plane, coefficients);
    VERTEX3D pa = a, pb = b;
    grimvale::ProjectPointOnPlane(coefficients, a, pa);
    grimvale::ProjectPointOnPlane(coefficients, b, pb);
    VECTOR3D toA = Difference(pa, a), toB = Difference(pb, b);
    double da = grimvale::VectorLength(toA), db = grimvale::VectorLength(toB);
    if (da == 0) {
        out = a;
        return true;
    }
    if (db == 0) {
        out = b;
        return true;
    }
    double g;
    // Offsets pointing apart put a and b on opposite sides, so the crossing is interpolated
    // between them. On the same side it is extrapolated: da = 1 and db = 3 give g = 1 / (1 - 3) =
    // -0.5, beyond a away from b. Equal distances mean the line is parallel.
    if (grimvale::AngleBetween(toA, toB) >= kPi / 2) {
        g = da / (da + db);
    } else {
        if (da == db)
            return false;
        g = da / (da - db);
    }
    out = VERTEX3D(a.x + (b.x - a.x) * g, a.y + (b.y - a.y) * g, a.z + (b.z - a.z) * g);
    return true;
}

void ClosestPointsOfLines(const VERTEX3D &a1, const VERTEX3D &a2, const VERTEX3D &b1, const VERTEX3D &b2,
                          VERTEX3D &out1, VERTEX3D &out2)
{
    VECTOR3D u = Difference(a2, a1), w = Difference(b2, b1), r = Difference(a1, b1);
    VECTOR3D cross;
    grimvale::CrossProduct(u, w, cross);
    if (grimvale::VectorLength(cross) != 0) {
        double uu = grimvale::DotProduct(u, u), uw = grimvale::DotProduct(u, w), ww = grimvale::DotProduct(w, w);
        double ur = grimvale::DotProduct(u, r), wr = grimvale::DotProduct(w, r);
        double det = uu * ww - uw * uw;
        double s = (uw * wr - ww * ur) / det;
        double t = (uu * wr - uw * ur) / det;
        out1 = VERTEX3D(a1.x + s * u.x, a1.y + s * u.y, a1.z + s * u.z);
        out2 = VERTEX3D(b1.x + t * w.x, b1.y + t * w.y, b1.z + t * w.z);
        return;
    }
    // Parallel lines have no unique pair, so a1 is kept; a zero u leaves k at 0 and out2 at b1.
    out1 = a1;
    // b1 projected on the plane through a1 with normal u.
    double uu = grimvale::DotProduct(u, u);
    double k = uu != 0 ? grimvale::DotProduct(u, Difference(b1, a1)) / uu : 0;
    out2 = VERTEX3D(b1.x - k * u.x, b1.y - k * u.y, b1.z - k * u.z);
}
