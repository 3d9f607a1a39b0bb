// Creature movement, liquids, contact, falls and the collision responses with the level. Every
// step works on the work copy of the creature (g_vWorkCreatures); its record (g_vCreatures) still
// holds the state before the tick.
#include "Simulation.h"
#include "World.h"

#include <Common.h>
#include <Helpers.h>

#include <cmath>
#include <initializer_list>
#include <typeinfo>

namespace {

// Only the sphere response uses this, to choose between pushing and lifting. With R = 1 and feet
// 0.8 above the centre, the slice radius is sqrt(1 - 0.64) = 0.6, below 0.707, so the creature is
// lifted onto the cap. With feet 0.5 above, the slice is 0.866, so it is pushed out instead.
constexpr double kCos45 = 0.70710678118654752440;
// This only widens the liquid test downwards. A surface lying a rounding error below the box's
// bottom still counts as touched.
constexpr double kSurfaceTolerance = 1e-9;
// The fall speed never passes the world's height in one tick: every real fall lands long before,
// and a creature lying on the world's floor with no ground under it would otherwise speed up for
// ever (infinite after some 24 minutes, then NaN).
constexpr double kMaxFallSpeed = 2.0;
// The most a landing can hurt: far above any health, far below the integer's range.
constexpr double kMaxFallDamage = 1000000.0;

// The player's sounds, by their place in m_pSounds.
enum : int {
    // Each value is the first slot of a group, and the trailing count is how many slots Sound may
    // choose from. The groups sit back to back, so each start is the previous start plus its
    // count: PAIN 1 plus three gives HEAVY_PAIN 4.
    SOUND_LANDING = 0,
    SOUND_PAIN = 1,          // three
    SOUND_HEAVY_PAIN = 4,    // two
    SOUND_LAVA_PAIN = 6,
    SOUND_JUMP = 7,          // two
    SOUND_SWIM = 9,          // three
    SOUND_SPLASH = 12,
    SOUND_SUBMERGED_LOOP = 13,
    SOUND_SUBMERGED_PAIN = 14,
    SOUND_GASP = 15,
};

// Health of zero or less counts as dead. The dead skip all input, fall under gravity whatever
// their motion mode, and never try to step onto another creature.
bool Alive(const CCreature *c) { return c->m_nHealth >= 1; }

// ---- The creature's box --------------------------------------------------------------------------

double Radius(const CCreature *c) { return c->m_pCollisionSet->halfWidth; }
// The box runs from depth below the position to height above it, so m_dY lies inside the box
// rather than at the feet. Crouching shrinks depth, which raises the feet while m_dY stays put.
double Feet(const CCreature *c) { return c->m_dY - c->m_pCollisionSet->depth; }
double Head(const CCreature *c) { return c->m_dY + c->m_pCollisionSet->height; }

// The footprint is square in x-z with sides of twice halfWidth. It is rebuilt from the current
// position on every call, so a response that has just moved the creature sees the new box the next
// time it asks.
BOUNDS3D BoxOf(const CCreature *c)
{
    const double r = Radius(c);
    return BOUNDS3D{c->m_dX - r, Feet(c), c->m_dZ - r, c->m_dX + r, Head(c), c->m_dZ + r};
}

// Closed intervals: two boxes that only touch along a face still count as overlapping.
bool Overlap(const BOUNDS3D &a, const BOUNDS3D &b)
{
    return a.minX <= b.maxX && a.maxX >= b.minX && a.minY <= b.maxY && a.maxY >= b.minY && a.minZ <= b.maxZ &&
           a.maxZ >= b.minZ;
}

void Place(CCreature *c, double x, double y, double z)
{
    c->SetPositionX(x);
    c->SetPositionY(y);
    c->SetPositionZ(z);
}

// A relative move built on Place, so it goes through the same position setters.
void MoveBy(CCreature *c, double dx, double dy, double dz) { Place(c, c->m_dX + dx, c->m_dY + dy, c->m_dZ + dz); }

// A push out of an element.
void Push(CCreature *w, double dx, double dy, double dz)
{
    // Also raises m_bCollided. StepCreatureMovement clears that flag before the level responses,
    // and RespondToLiquids reads it to decide whether a swimming monster may take its spot as
    // home.
    MoveBy(w, dx, dy, dz);
    w->m_bCollided = 1;
}

// Lifted onto something: it stands.
void Lift(CCreature *w, double dy)
{
    // Unlike Push, this sets the ground state and leaves m_bCollided alone, so callers that need
    // the flag set it themselves.
    MoveBy(w, 0, dy, 0);
    w->m_nGround = GROUND_STANDING;
}

// Drops y. The resulting point's y field carries the world z, and every 2D helper here reads it
// that way.
POINT2 XZ(const VERTEX3D &v) { return POINT2{v.x, v.z}; }
double Distance2D(const POINT2 &a, const POINT2 &b) { return std::hypot(a.x - b.x, a.y - b.y); }

double PlaneHeight(const COLLISION_PLANE &plane, double x, double z)
{
    return plane.normal.y != 0 ? -(plane.normal.x * x + plane.normal.z * z + plane.d) / plane.normal.y : -1;
}

// Looked at from above, p counts as held when, for each edge, SameSideOfLine2D accepts p together
// with the triangle's third vertex.
bool HoldsXZ(const COLLISION_PLANE &t, const POINT2 &p)
{
    POINT2 a = XZ(t.points[0]), b = XZ(t.points[1]), c = XZ(t.points[2]);
    return SameSideOfLine2D(a, b, p, c) && SameSideOfLine2D(b, c, p, a) && SameSideOfLine2D(c, a, p, b);
}

// Calls f(element) for each element of one list of a cell; entries that name nothing are skipped.
template <class T, class F>
void ForEachElement(const ENVIRONMENT_CELL &cell, int list, F f)
{
    // The list itself carries no type. The caller's T has to match the list index, because
    // static_cast checks nothing.
    const std_vector<CELL_ENTRY> &entries = cell.lists[list];
    for (uint32_t i = 0; i < entries.GetCount(); ++i)
        if (const T *element = static_cast<const T *>(entries[i].element))
            f(*element);
}

// The level-wide cell, then the grid cells of the box corners, each once.
struct TouchedCells
{
    // At most nine entries: the level cell plus one grid cell for each of the eight box corners.
    const ENVIRONMENT_CELL *cells[9];
    int count = 0;

    explicit TouchedCells(const CCreature *c)
    {
        // Grid indices already taken, so several corners in one cell add that cell only once.
        int seen[8];
        int seenCount = 0;
        cells[count++] = &g_LevelCell;
        for (const VERTEX3D &corner : c->m_vBoxCorners) {
            int n = GetGridCell(corner);
            bool known = false;
            for (int i = 0; i < seenCount; ++i)
                known = known || seen[i] == n;
            // A corner outside the grid adds no cell. A creature lying wholly outside the grid is
            // still tested against the level cell.
            if (known || n < 0 || n >= GRID_CELL_COUNT)
                continue;
            seen[seenCount++] = n;
            cells[count++] = &g_EnvironmentCells[n];
        }
    }
};

// Moves the centre away from a point in x-z until it is distance away (no move when it already
// is). A centre on the point goes away from the fallback point instead, or along +x.
bool PushAwayFrom(CCreature *w, const POINT2 &point, const POINT2 &fallback, double distance)
{
    // Example: point (0, 0), distance 0.5, centre (0.3, 0). Then d = 0.3, the unit direction is
    // (1, 0), and the push of 0.2 in x puts the centre at (0.5, 0).
    POINT2 p{w->m_dX, w->m_dZ};
    double d = Distance2D(p, point);
    if (d >= distance)
        return false;
    double ux, uz;
    if (d > 0) {
        ux = (p.x - point.x) / d;
        uz = (p.y - point.y) / d;
    } else {
        // The centre sits exactly on the point, so the direction runs from the fallback through
        // the point. When the fallback coincides with the point too, the direction is +x.
        double f = Distance2D(point, fallback);
        ux = f > 0 ? (point.x - fallback.x) / f : 1;
        uz = f > 0 ? (point.y - fallback.y) / f : 0;
    }
    Push(w, point.x + ux * distance - p.x, 0, point.y + uz * distance - p.y);
    return true;
}

// Moves the centre out along the line from (ax, az) until it is distance away from it; only when
// that is farther than it is now.
void PushOutFromAxis(CCreature *w, double ax, double az, double distance)
{
    // The point serves as its own fallback, so a centre lying exactly on the axis leaves along +x.
    POINT2 axis{ax, az};
    PushAwayFrom(w, axis, axis, distance);
}

// ---- Element responses ---------------------------------------------------------------------------

void RespondToBox(CCreature *w, int index, const ENV_BOX &box)
{
    // After the 3D bounds test, the work is done in x-z on the footprint a, b, c, d, taken from
    // corners 1, 5, 4 and 0 and treated as a general quadrilateral.
    if (!Overlap(BoxOf(w), box.bounds))
        return;
    const double r = Radius(w);
    const POINT2 p{w->m_dX, w->m_dZ}, centre = XZ(box.centre);
    const POINT2 a = XZ(box.corners[1]), b = XZ(box.corners[5]), c = XZ(box.corners[4]), d = XZ(box.corners[0]);
    // Both flags true means the centre is inside the footprint. Only the AB/CD flag means it lies
    // in the strip between those lines, beyond BC or DA, so those two edges are measured. Only the
    // other flag means the reverse. Neither flag means the centre is off a corner.
    const bool betweenABandCD = SameSideOfLine2D(a, b, p, c) && SameSideOfLine2D(c, d, p, a);
    const bool betweenBCandDA = SameSideOfLine2D(b, c, p, a) && SameSideOfLine2D(a, d, p, b);
    POINT2 target;
    bool inside = false;
    // Returns the foot of the perpendicular from p that lies nearest to p among the given edges.
    auto nearestFoot = [&p](const POINT2 *edges[][2], int count) {
        POINT2 best{0, 0};
        double bestDistance = 1e300;
        for (int i = 0; i < count; ++i) {
            POINT2 foot;
            PerpendicularFoot2D(p, *edges[i][0], *edges[i][1], foot);
            double distance = Distance2D(p, foot);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = foot;
            }
        }
        return best;
    };
    if (betweenABandCD && betweenBCandDA) {
        const POINT2 *edges[4][2] = {{&a, &b}, {&b, &c}, {&c, &d}, {&d, &a}};
        target = nearestFoot(edges, 4);
        inside = true;
    } else if (betweenABandCD) {
        const POINT2 *edges[2][2] = {{&b, &c}, {&d, &a}};
        target = nearestFoot(edges, 2);
    } else if (betweenBCandDA) {
        const POINT2 *edges[2][2] = {{&a, &b}, {&c, &d}};
        target = nearestFoot(edges, 2);
    } else {
        target = a;
        for (const POINT2 *corner : {&b, &c, &d})
            if (Distance2D(p, *corner) < Distance2D(p, target))
                target = *corner;
    }
    // A centre outside the footprint and at least one radius from it has no contact. A centre
    // inside always responds, however deep it is.
    if (!inside && Distance2D(p, target) >= r)
        return;
    // A step onto the box's top is tried before any push. TryStepUp refuses a negative height and
    // any step too tall for the creature, and a refusal falls through to the push.
    if (TryStepUp(index, box.bounds.maxY - Feet(w), true))
        return;
    if (inside) {
        // Out through the nearest edge and one radius beyond it.
        double distance = Distance2D(p, target);
        // target is the foot on the nearest edge, so (target - p)/distance points outward.
        // Example: a centre 0.1 inside with r = 0.25 moves 0.35 outward.
        Push(w, target.x + (target.x - p.x) / distance * r - p.x, 0, target.y + (target.y - p.y) / distance * r - p.y);
    } else {
        // Outside but within a radius of an edge or corner: the centre goes to one radius from the
        // nearest point. The box centre sets the direction if the creature's centre sits exactly
        // on that point.
        PushAwayFrom(w, target, centre, r);
    }
}

void RespondToCylinder(CCreature *w, int index, const ENV_CYLINDER &c)
{
    // Vertical overlap is tested first, then the distance between the axes against the summed
    // radii. Example: radii 0.2 and 0.1 with the centre 0.25 from the axis gives a step attempt,
    // then a push out to 0.3.
    if (c.top < Feet(w) || c.bottom > Head(w))
        return;
    const double sum = c.radius + Radius(w);
    if (std::hypot(w->m_dX - c.x, w->m_dZ - c.z) >= sum)
        return;
    if (!TryStepUp(index, c.top - Feet(w), false))
        PushOutFromAxis(w, c.x, c.z, sum);
}

void RespondToCone(CCreature *w, int index, const ENV_CONE &c)
{
    const double feet = Feet(w), head = Head(w), r = Radius(w);
    if (c.top < feet || c.bottom > head)
        return;
    const double d = std::hypot(w->m_dX - c.x, w->m_dZ - c.z);
    const double larger = c.topRadius > c.bottomRadius ? c.topRadius : c.bottomRadius;
    // d - r is the distance from the axis to the near side of the creature's circle. It is
    // compared against the cone's wider end.
    if (d - r > larger)
        return;
    // Within the top's radius, the cone's top is tried as a step first.
    if (d - r < c.topRadius && TryStepUp(index, c.top - feet, false))
        return;
    // This branch handles a cone narrowing upwards whose bottom lies below the feet. difference >
    // height means the side rises less than it runs.
    if (c.topRadius < c.bottomRadius && c.bottom < feet) {
        const double difference = c.bottomRadius - c.topRadius;
        if (d - r < c.topRadius) {
            TryStepUp(index, c.top - feet, false);
        } else if (difference > c.height) {
            // Flatter than 45 degrees: stepped onto at its surface height.
            double surface = c.bottom + c.height * (c.bottomRadius - (d - r)) / difference;
            TryStepUp(index, surface - feet, false);
        } else if (c.height > 0) {
            // The cone's radius at feet height plus r minus d. Example: bottom radius 0.3, top
            // radius 0.1, height 0.4, feet 0.2 above the bottom, r = 0.1, d = 0.25. The radius
            // there is 0.3 - 0.2·0.2/0.4 = 0.2, the penetration is 0.05, and the centre goes to
            // 0.3.
            double penetration = (c.bottomRadius - (feet - c.bottom) * difference / c.height) + r - d;
            if (penetration > 0)
                PushOutFromAxis(w, c.x, c.z, d + penetration);
        }
        return;
    }
    // By default the push uses the widest radius. For a cone widening upwards with its top above
    // the head, it uses the radius at head height instead. Example: radii 0.1 at the bottom and
    // 0.3 at the top, height 0.4, head 0.2 up: 0.1 + 0.2·0.2/0.4 = 0.2.
    double radius = larger;
    if (c.topRadius > c.bottomRadius && c.top > head && c.height > 0)
        radius = c.bottomRadius + (head - c.bottom) * (c.topRadius - c.bottomRadius) / c.height;
    PushOutFromAxis(w, c.x, c.z, radius + r);
}

void RespondToSphere(CCreature *w, const ENV_SPHERE &s)
{
    // Vertical overlap with the sphere's span is tested first, then the horizontal distance
    // against R + r.
    const double feet = Feet(w), head = Head(w), r = Radius(w), R = s.radius;
    if (!(s.y + R > feet && s.y - R < head))
        return;
    const double d = std::hypot(w->m_dX - s.x, w->m_dZ - s.z);
    if (d > R + r)
        return;
    // The radius of the horizontal slice dy away from the centre. It is clamped to zero beyond the
    // sphere.
    auto section = [R](double dy) { return std::sqrt(R * R - dy * dy > 0 ? R * R - dy * dy : 0); };
    double target;
    // The centre lies within the box's height, so the widest slice is touched and the push goes to
    // R + r.
    if (s.y >= feet && s.y <= head) {
        target = R + r;
    } else if (s.y > head) {
        double radius = section(s.y - head);
        if (d - r > radius)
            return;
        target = radius + r;
    } else {
        double radius = section(feet - s.y);
        if (d - r > radius)
            return;
        if (radius >= kCos45 * R) {
            target = radius + r;
        } else {
            // Stands on the cap: the feet rise to the surface at the edge of the box.
            double out = d - r > 0 ? d - r : 0;
            Lift(w, s.y + section(out) - feet);
            // Lift leaves m_bCollided alone, so the flag is set here.
            w->m_bCollided = 1;
            return;
        }
    }
    PushOutFromAxis(w, s.x, s.z, target);
}

// ---- Solid bodies --------------------------------------------------------------------------------

// The twelve edges of a solid's box shape and the diagonals its faces are split along.
const int kSolidEdges[18][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4},
                                {1, 5}, {2, 6}, {3, 7}, {1, 3}, {3, 4}, {5, 7}, {2, 5}, {2, 7}, {1, 4}};

// (a) Box corners inside the body.
void SolidCornersInBody(CCreature *w, int index, const SOLID_BODY &body, bool stoodBefore)
{
    // Each of the eight corners (0 to 3 bottom, 4 to 7 top) is tested against every triangle whose
    // pyramid holds it.
    for (int i = 0; i < 8; ++i) {
        const bool bottom = i < 4;
        // The smallest positive height of a walkable top over this corner found so far, starting
        // at 1.0. The wall branch lifts by it instead of making a longer sideways push.
        double remembered = 1.0;
        for (const COLLISION_TRIANGLE &holding : body.triangles) {
            const VERTEX3D corner = w->m_vBoxCorners[i];
            if (!IsPointInTrianglePyramid(corner, holding))
                continue;
            const COLLISION_PLANE &face = holding.planes[0];
            // A bottom corner that would be outside the body once raised by the step height means
            // the body is low enough here to step onto. The walkable faces above the corner are
            // tried, and the first accepted step records its face.
            if (bottom && !IsPointInSolidBody(VERTEX3D(corner.x, corner.y + w->m_dStepHeight, corner.z), body)) {
                for (const COLLISION_TRIANGLE &t : body.triangles) {
                    const COLLISION_PLANE &top = t.planes[0];
                    if (!top.walkable || !HoldsXZ(top, XZ(corner)))
                        continue;
                    double height = PlaneHeight(top, corner.x, corner.z) - corner.y;
                    if (height > 0 && height < remembered)
                        remembered = height;
                    if (TryStepUp(index, height, false)) {
                        w->m_pStandingOn = &top;
                        break;
                    }
                }
            } else if (!face.walkable) {
                // Downward-facing walls are ignored for bottom corners.
                if (bottom && face.normal.y < 0)
                    continue;
                // A top corner of a creature that was not standing last tick moves to the point
                // ProjectPointOnPlane gives for the face. That move may have a vertical part.
                if (!bottom && !stoodBefore) {
                    double coefficients[4] = {face.normal.x, face.normal.y, face.normal.z, face.d};
                    VERTEX3D q = corner;
                    grimvale::ProjectPointOnPlane(coefficients, corner, q);
                    Push(w, q.x - corner.x, q.y - corner.y, q.z - corner.z);
                    continue;
                }
                // Otherwise the push is horizontal, along the face normal's x-z part, to where
                // that line meets the face's plane. If that distance is longer than the remembered
                // step, the creature rises by the step instead. Example: hit 0.3 away, remembered
                // 0.05, lifted 0.05.
                VERTEX3D hit;
                VERTEX3D along(corner.x + face.normal.x, corner.y, corner.z + face.normal.z);
                if (!IntersectLinePlane(face, corner, along, hit))
                    continue;
                double dx = hit.x - corner.x, dz = hit.z - corner.z;
                if (std::hypot(dx, dz) > remembered)
                    Push(w, 0, remembered, 0);
                else
                    Push(w, dx, 0, dz);
            } else if (bottom) {
                if (TryStepUp(index, PlaneHeight(face, corner.x, corner.z) - corner.y, false))
                    w->m_pStandingOn = &face;
            }
        }
    }
}

// (b) Box corners against the body's faces in the three projections.
void SolidCornersAgainstFaces(CCreature *w, const SOLID_BODY &body)
{
    // Per projection: the corners, the two world axes of the plane (0 x, 1 y, 2 z) and the third.
    struct Projection
    {
        int corners[4];
        int u, v, third;
    };
    // The x-z projection tests the four bottom corners. The other two projections each test the
    // four corners of one side.
    static const Projection projections[3] = {
        {{0, 1, 2, 3}, 0, 2, 1},    // x-z, the bottom corners
        {{0, 3, 4, 7}, 1, 2, 0},    // y-z, the side at minimum x
        {{0, 1, 4, 5}, 0, 1, 2},    // x-y, the side at minimum z
    };
    auto axis = [](const auto &p, int a) { return a == 0 ? p.x : a == 1 ? p.y : p.z; };
    for (const Projection &projection : projections) {
        for (int k : projection.corners) {
            // Per corner, the first face that holds it in this projection and crosses the box's
            // span on the third axis only arms the test. Each further such face pushes.
            bool armed = false;
            for (const COLLISION_TRIANGLE &t : body.triangles) {
                const COLLISION_PLANE &face = t.planes[0];
                const VERTEX3D corner = w->m_vBoxCorners[k];
                const POINT2 p{axis(corner, projection.u), axis(corner, projection.v)};
                POINT2 q[3];
                for (int n = 0; n < 3; ++n)
                    q[n] = POINT2{axis(face.points[n], projection.u), axis(face.points[n], projection.v)};
                if (!(SameSideOfLine2D(q[0], q[1], p, q[2]) && SameSideOfLine2D(q[1], q[2], p, q[0]) &&
                      SameSideOfLine2D(q[2], q[0], p, q[1])))
                    continue;
                const double n3 = axis(face.normal, projection.third);
                // A zero normal component on the third axis leaves the face edge-on in this
                // projection, so there is no crossing point to compute.
                if (n3 == 0)
                    continue;
                // Solves the face's plane for the third coordinate at the corner's (u, v).
                const double along = -(axis(face.normal, projection.u) * p.x + axis(face.normal, projection.v) * p.y +
                                       face.d) / n3;
                const BOUNDS3D box = BoxOf(w);
                const double low = projection.third == 0 ? box.minX : projection.third == 1 ? box.minY : box.minZ;
                const double high = projection.third == 0 ? box.maxX : projection.third == 1 ? box.maxY : box.maxZ;
                if (along < low || along > high)
                    continue;
                if (!armed) {
                    armed = true;
                    continue;
                }
                // The nearest point to the corner on the projected triangle's edges. The push goes
                // toward it.
                POINT2 nearest = p;
                double best = 1e300;
                for (int n = 0; n < 3; ++n) {
                    POINT2 foot;
                    PerpendicularFoot2D(p, q[n], q[(n + 1) % 3], foot);
                    if (Distance2D(p, foot) < best) {
                        best = Distance2D(p, foot);
                        nearest = foot;
                    }
                }
                const double du = nearest.x - p.x, dv = nearest.y - p.y;
                // In x-z, du and dv are the world x and z, so the push is horizontal.
                if (projection.third == 1) {
                    Push(w, du, 0, dv);
                    continue;
                }
                // The vertical axis is v in x-y and u in y-z.
                const double vertical = projection.u == 1 ? du : dv;
                const double horizontal = projection.u == 1 ? dv : du;
                // In the side projections the larger component decides. Example in x-y: du 0.01
                // and dv 0.04 give vertical 0.04, so the creature rises by hypot ≈ 0.0412 and
                // stands. A downward result does not set standing.
                if (std::fabs(vertical) > std::fabs(horizontal)) {
                    double length = std::hypot(du, dv);
                    Push(w, 0, vertical > 0 ? length : -length, 0);
                    if (vertical > 0)
                        w->m_nGround = GROUND_STANDING;
                } else if (projection.u == 1) {
                    // In y-z, u is y and v is z.
                    Push(w, 0, du, dv);
                } else {
                    Push(w, du, dv, 0);
                }
            }
        }
    }
}

// (c) Body corners inside the box: out along the axis of least penetration.
void SolidCornersInBox(CCreature *w, const SOLID_BODY &body)
{
    // Every body corner lying inside the box pushes it. The box is rebuilt for each corner, so
    // earlier pushes count.
    for (const VERTEX3D &corner : body.corners) {
        const BOUNDS3D b = BoxOf(w);
        if (corner.x < b.minX || corner.x > b.maxX || corner.y < b.minY || corner.y > b.maxY || corner.z < b.minZ ||
            corner.z > b.maxZ)
            continue;
        // Signed distances from the corner to the six box faces. Moving by the smallest of them,
        // times 1.001, carries that face just past the corner. Example: a corner 0.002 above the
        // bottom lifts the box 0.002002 and makes it stand.
        const double penetrations[6] = {corner.x - b.minX, corner.x - b.maxX, corner.y - b.minY,
                                        corner.y - b.maxY, corner.z - b.minZ, corner.z - b.maxZ};
        int least = 0;
        for (int n = 1; n < 6; ++n)
            if (std::fabs(penetrations[n]) < std::fabs(penetrations[least]))
                least = n;
        const double move = penetrations[least] * 1.001;
        const int axis = least / 2;
        Push(w, axis == 0 ? move : 0, axis == 1 ? move : 0, axis == 2 ? move : 0);
        if (axis == 1 && move > 0)
            w->m_nGround = GROUND_STANDING;
    }
}

// (d) Body edges through the box's front and back faces.
void SolidEdgesThroughBox(CCreature *w, const SOLID_BODY &body)
{
    // Each of the 18 body edges is tested against the box's faces at minimum and maximum z.
    for (const auto &edge : kSolidEdges) {
        const VERTEX3D &p = body.corners[edge[0]], &q = body.corners[edge[1]];
        for (int side = 0; side < 2; ++side) {
            const BOUNDS3D b = BoxOf(w);
            // An edge wholly beside the box in x or z can cross neither face, so both sides are
            // skipped.
            if ((p.x < b.minX && q.x < b.minX) || (p.x > b.maxX && q.x > b.maxX) || (p.z < b.minZ && q.z < b.minZ) ||
                (p.z > b.maxZ && q.z > b.maxZ))
                break;
            const double zf = side == 0 ? b.minZ : b.maxZ;
            const double outward = side == 0 ? -1 : 1;
            // An edge parallel to the face, or with both ends on one side of it, has no crossing.
            if (p.z == q.z || (p.z - zf) * (q.z - zf) > 0)
                continue;
            const double t = (zf - p.z) / (q.z - p.z);
            const VERTEX3D x(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, zf);
            if (x.x < b.minX || x.x > b.maxX || x.y < b.minY || x.y > b.maxY)
                continue;
            // The face edge nearest to the crossing.
            const double distances[4] = {x.y - b.minY, b.maxY - x.y, x.x - b.minX, b.maxX - x.x};
            int nearest = 0;
            for (int n = 1; n < 4; ++n)
                if (distances[n] < distances[nearest])
                    nearest = n;
            VERTEX3D e1, e2;
            if (nearest < 2) {
                double y = nearest == 0 ? b.minY : b.maxY;
                e1 = VERTEX3D(b.minX, y, zf);
                e2 = VERTEX3D(b.maxX, y, zf);
            } else {
                double ex = nearest == 2 ? b.minX : b.maxX;
                e1 = VERTEX3D(ex, b.minY, zf);
                e2 = VERTEX3D(ex, b.maxY, zf);
            }
            VERTEX3D p1, p2;
            // p1 lies on the box edge's line and p2 on the body edge's line, so the move is the
            // gap between the two lines.
            ClosestPointsOfLines(e1, e2, p, q, p1, p2);
            const VECTOR3D move(p2.x - p1.x, p2.y - p1.y, p2.z - p1.z);
            const VECTOR3D along(q.x - p.x, q.y - p.y, q.z - p.z);
            const double length2 = grimvale::DotProduct(along, along);
            const double s = length2 > 0 ? grimvale::DotProduct(VECTOR3D(p2.x - p.x, p2.y - p.y, p2.z - p.z), along) /
                                               length2
                                         : -1;
            // The push happens only when the move's z runs against the face's outward direction
            // and the closest point on the body edge lies between its ends.
            if (move.z * outward < 0 && s >= 0 && s <= 1)
                Push(w, move.x, move.y, move.z);
        }
    }
}

void RespondToSolid(CCreature *w, int index, const SOLID_BODY &body, bool stoodBefore)
{
    // A cheap bounds test, then the four passes in this order. Later passes read a box moved by
    // the earlier ones.
    if (!Overlap(BoxOf(w), body.bounds))
        return;
    SolidCornersInBody(w, index, body, stoodBefore);
    SolidCornersAgainstFaces(w, body);
    SolidCornersInBox(w, body);
    SolidEdgesThroughBox(w, body);
}

// ---- The ground ----------------------------------------------------------------------------------

// A ground edge from a to b that crosses a bottom edge of the box: lifts the creature onto it, or
// pushes it back down a slope steeper than 45 degrees. Answers whether it lifted.
bool ResolveGroundCrossing(CCreature *w, const VERTEX3D &a, const VERTEX3D &b, double height)
{
    // Edges at or below the feet are ignored.
    const double rise = height - Feet(w);
    if (rise <= 0)
        return false;
    const double run = std::hypot(b.x - a.x, b.z - a.z);
    const double slope = run > 0 ? std::fabs(b.y - a.y) / run : 0;
    // A slope above 1 is steeper than 45 degrees. Example: the edge rises 0.2 over a run of 0.1,
    // so slope is 2, and with a rise of 0.05 the creature moves 0.025 horizontally toward the
    // edge's lower end. It does not stand.
    if (slope > 1) {
        // Down along the edge until the crossing is at the feet.
        const VERTEX3D &low = a.y < b.y ? a : b, &high = a.y < b.y ? b : a;
        double distance = rise / slope;
        Push(w, (low.x - high.x) / run * distance, 0, (low.z - high.z) / run * distance);
        return false;
    }
    Lift(w, rise);
    return true;
}

// Where the segment from a to b crosses one of the bottom edges of the box (in x-z, within both):
// calls f(crossing, fraction along the segment).
template <class F>
void ForEachBottomCrossing(const CCreature *w, const VERTEX3D &a, const VERTEX3D &b, F f)
{
    static const int bottomEdges[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    const POINT2 pa = XZ(a), pb = XZ(b);
    const double length = Distance2D(pa, pb);
    // A segment with no extent in x-z, such as a vertical one, crosses no edge.
    if (length == 0)
        return;
    for (const auto &edge : bottomEdges) {
        const POINT2 c1 = XZ(w->m_vBoxCorners[edge[0]]), c2 = XZ(w->m_vBoxCorners[edge[1]]);
        POINT2 x;
        if (!IntersectLines2D(c1, c2, pa, pb, x))
            continue;
        // Both segments get a 1e-12 slack, so a crossing exactly at an end still counts.
        auto within = [&x](const POINT2 &p, const POINT2 &q) {
            const double e = 1e-12;
            return x.x >= (p.x < q.x ? p.x : q.x) - e && x.x <= (p.x > q.x ? p.x : q.x) + e &&
                   x.y >= (p.y < q.y ? p.y : q.y) - e && x.y <= (p.y > q.y ? p.y : q.y) + e;
        };
        if (within(c1, c2) && within(pa, pb))
            f(x, Distance2D(pa, x) / length);
    }
}

// The column (or row) of the main grid that holds v, held inside the grid.
uint32_t FieldOf(double v, double width, uint32_t count)
{
    if (width <= 0 || count == 0)
        return 0;
    // The world runs from -1, so v is shifted by 1 before the division. Example: width 0.25 and v
    // = -0.6 give floor(0.4/0.25) = 1. The result is held within 0 to count - 1.
    double i = std::floor((v + 1) / width);
    return i < 0 ? 0 : i >= count ? count - 1 : static_cast<uint32_t>(i);
}

void RespondToGround(CCreature *w, const TouchedCells &cells)
{
    // 1. Each bottom corner stands on the ground under it, or slides off a steep triangle.
    bool stood = false;
    // This pass reads the ground height under each bottom corner from GetGroundHeight.
    for (int i = 0; i < 4; ++i) {
        const VERTEX3D corner = w->m_vBoxCorners[i];
        const COLLISION_PLANE *triangle = nullptr;
        double h = GetGroundHeight(corner, &triangle);
        // No triangle, or ground at or below the corner, means nothing to do.
        if (!triangle || h <= corner.y)
            continue;
        // Walkable ground lifts the creature. Only the first corner that stands records its
        // triangle.
        if (triangle->walkable) {
            Lift(w, h - corner.y);
            if (!stood)
                w->m_pStandingOn = triangle;
            stood = true;
        } else {
            VERTEX3D hit;
            VERTEX3D along(corner.x + triangle->normal.x, corner.y, corner.z + triangle->normal.z);
            // Steep ground moves the creature sideways along the normal's x-z part to the
            // triangle's plane, without marking m_bCollided.
            if (IntersectLinePlane(*triangle, corner, along, hit))
                MoveBy(w, hit.x - corner.x, 0, hit.z - corner.z);
        }
    }
    // 2. Ridges of the main grid between corners that lie in different fields.
    const GROUND_GRID &grid = g_RegularGrid;
    if (grid.Columns() > 0 && grid.Rows() > 0) {
        // The minimum starts at the count and the maximum at zero, so the four corners narrow them
        // to the span of fields.
        uint32_t c0 = grid.Columns(), c1 = 0, r0 = grid.Rows(), r1 = 0;
        for (int i = 0; i < 4; ++i) {
            uint32_t c = FieldOf(w->m_vBoxCorners[i].x, g_dFieldWidth, grid.Columns());
            uint32_t r = FieldOf(w->m_vBoxCorners[i].z, g_dFieldDepth, grid.Rows());
            c0 = c < c0 ? c : c0;
            c1 = c > c1 ? c : c1;
            r0 = r < r0 ? r : r0;
            r1 = r > r1 ? r : r1;
        }
        // Corners all in one field cross no ridge, so the scan is skipped.
        if (c0 != c1 || r0 != r1)
            for (uint32_t r = r0; r <= r1; ++r)
                for (uint32_t c = c0; c <= c1; ++c) {
                    const GROUND_FIELD &field = grid.fields.At(c, r);
                    // Each field holds two triangles, and all edges of both are tested against the
                    // box's bottom edges.
                    for (const COLLISION_PLANE *t : {&field.first, &field.second})
                        for (const auto &edge : t->edges)
                            ForEachBottomCrossing(w, edge[0], edge[1], [&](const POINT2 &, double f) {
                                // The ridge height at the crossing is interpolated along the edge
                                // by the fraction.
                                double height = edge[0].y + (edge[1].y - edge[0].y) * f;
                                if (ResolveGroundCrossing(w, edge[0], edge[1], height))
                                    w->m_pStandingOn = t;
                            });
                }
    }
    // 3. The edge segments of the other ground grids.
    for (int n = 0; n < cells.count; ++n)
        ForEachElement<EDGE_SEGMENT>(*cells.cells[n], CELL_EDGE_SEGMENTS, [w](const EDGE_SEGMENT &segment) {
            // The segment's own bounding box, used for a cheap overlap test with the creature.
            BOUNDS3D extent{segment.a.x < segment.b.x ? segment.a.x : segment.b.x,
                            segment.a.y < segment.b.y ? segment.a.y : segment.b.y,
                            segment.a.z < segment.b.z ? segment.a.z : segment.b.z,
                            segment.a.x > segment.b.x ? segment.a.x : segment.b.x,
                            segment.a.y > segment.b.y ? segment.a.y : segment.b.y,
                            segment.a.z > segment.b.z ? segment.a.z : segment.b.z};
            if (!Overlap(extent, BoxOf(w)))
                return;
            ForEachBottomCrossing(w, segment.a, segment.b, [&](const POINT2 &x, double) {
                // The crossing's height comes from the segment's plane rather than from
                // interpolation.
                if (ResolveGroundCrossing(w, segment.a, segment.b, PlaneHeight(segment.plane, x.x, x.y)))
                    w->m_pStandingOn = &segment.plane;
            });
            // An end lying within the footprint and at or above the box's bottom lifts the box
            // until its bottom reaches that end.
            for (const VERTEX3D *end : {&segment.a, &segment.b}) {
                const BOUNDS3D box = BoxOf(w);
                if (end->x >= box.minX && end->x <= box.maxX && end->z >= box.minZ && end->z <= box.maxZ &&
                    end->y >= box.minY)
                    Lift(w, end->y - box.minY);
            }
        });
}

// ---- Liquids -------------------------------------------------------------------------------------

void RespondToLiquids(CCreature *w, const TouchedCells &cells)
{
    // Both liquid fields are rebuilt from scratch every tick.
    w->m_nLiquidIndex = 0;
    w->m_nLiquid = 0;
    // Only living flyers are held on the surface.
    const bool flyer = w->m_nLiquidMode == MOTION_FLYER && Alive(w);
    for (int n = 0; n < cells.count; ++n) {
        const ENVIRONMENT_CELL &cell = *cells.cells[n];
        // The three kinds map to CELL_WATER + kind and give m_nLiquidIndex = kind + 1.
        for (int kind = 0; kind < 3; ++kind) {
            // Once a liquid is known, later cells still test water but skip the other two kinds,
            // so the damage below is dealt at most once a tick.
            if (kind > 0 && w->m_nLiquidIndex != 0)
                break;
            const LIQUID_RECT *match = nullptr;
            const BOUNDS3D box = BoxOf(w);
            ForEachElement<LIQUID_RECT>(cell, CELL_WATER + kind, [&](const LIQUID_RECT &liquid) {
                // A creature put onto the surface (feet = surface) still touches it after round-off.
                if (!match && liquid.minX <= box.maxX && liquid.maxX >= box.minX && liquid.minZ <= box.maxZ &&
                    liquid.maxZ >= box.minZ && liquid.y >= box.minY - kSurfaceTolerance)
                    match = &liquid;
            });
            if (!match)
                continue;
            const double surface = match->y;
            w->m_nLiquidIndex = kind + 1;
            if (kind > 0) {
                // Kinds 1 and 2 hurt 1 and 2 per tick. A player whose m_nHazardShield is at least
                // 1 takes nothing.
                const bool shielded = (w->m_nFlags & GOF_PLAYER) && static_cast<CPlayer *>(w)->m_nHazardShield >= 1;
                if (!shielded)
                    w->TakeDamage(kind == 1 ? 1 : 2, -1);
            }
            if (flyer) {
                // The feet end up exactly on the surface.
                w->SetPositionY(surface + w->m_pCollisionSet->depth);
                break;
            }
            if (w->m_nLiquidMode == MOTION_SWIMMER && (w->m_nFlags & GOF_MONSTER)) {
                CMonster *m = static_cast<CMonster *>(w);
                // A swimming monster counts as free only while nothing carries it this tick.
                // Standing or being submerged marks its home as lost.
                m->m_bFreeSwimming = m->m_nGround == GROUND_AIRBORNE;
                if (m->m_nGround != GROUND_AIRBORNE)
                    m->m_bHomeLost = 1;
                // A swimmer whose m_dLiquidQuadY point would rise above the surface is held just
                // under it, and m_nSurfacing is set to 5.
                if (m->m_dY + m->m_dLiquidQuadY > surface) {
                    m->SetPositionY(surface - m->m_dLiquidQuadY);
                    m->m_nSurfacing = 5;
                } else if (m->m_bFreeSwimming && !m->m_bCollided) {
                    m->m_vHome = VERTEX3D(m->m_dX, m->m_dY, m->m_dZ);
                }
            }
            // Submerged means the m_dLiquidQuadY point lies below the surface.
            if (w->m_dY + w->m_dLiquidQuadY < surface)
                w->m_nGround = GROUND_SUBMERGED;
            // m_nLiquid is set only when the surface lies above m_dY. Touching the liquid alone
            // sets just the index.
            if (surface > w->m_dY)
                w->m_nLiquid = kind + 1;
            break;
        }
    }
    // A living swimmer out of liquid, or with a lost home, goes back to its home and gets a new
    // wander point. Since the home is lost whenever it touches ground in liquid, that return
    // happens in the same tick.
    if (w->m_nLiquidMode == MOTION_SWIMMER && (w->m_nFlags & GOF_MONSTER) && Alive(w)) {
        CMonster *m = static_cast<CMonster *>(w);
        if (m->m_nLiquid == 0 || m->m_bHomeLost) {
            Place(m, m->m_vHome.x, m->m_vHome.y, m->m_vHome.z);
            m->SetWanderPoint(10);
            m->m_bFreeSwimming = 1;
            m->m_bHomeLost = 0;
        }
    }
}

// ---- Creature contact ----------------------------------------------------------------------------

// The other creature's step test runs on its work copy, which this tick may not have filled yet
// (or already committed): it takes the record first. Nothing of it is committed.
bool StepTestOnRecord(int index)
{
    CCreature *work = WorkCreatureAt(index), *record = CreatureAt(index);
    // CopyFrom runs only when both copies have the same dynamic type.
    if (!work || !record || typeid(*work) != typeid(*record))
        return false;
    work->CopyFrom(record, 1);
    return true;
}

// Only monsters with a negative m_nTarget take a new target.
bool TakesTarget(CCreature *c) { return (c->m_nFlags & GOF_MONSTER) && static_cast<CMonster *>(c)->m_nTarget < 0; }

void ContactWithCreatures(CCreature *w, int index)
{
    // q is the other creature's record from g_vCreatures, so the pushes and damage below are
    // applied to that record.
    const uint32_t count = g_vCreatures.GetCount();
    for (uint32_t j = 0; j < count; ++j) {
        CCreature *q = g_vCreatures[j];
        if (static_cast<int>(j) == index || !q)
            continue;
        const bool qAlive = Alive(q);
        const double qTop = Head(q);
        // The bottom uses fullDepth, so a crouch does not lift it. Living creatures also leave out
        // their step height, so only the part above a steppable height counts.
        const double qBottom = q->m_dY - q->m_pCollisionSet->fullDepth + (qAlive ? q->m_dStepHeight : 0);
        if (qTop < Feet(w) || qBottom > Head(w))
            continue;
        const int active = ActiveController(q);
        // A creature with no active controller, or playing its gibbed animation, is passed over.
        if (active < 0 || active == q->m_nAnimSlots[ANIM_GIBBED])
            continue;
        const double dx = w->m_dX - q->m_dX, dz = w->m_dZ - q->m_dZ;
        const double d = std::hypot(dx, dz), sum = Radius(w) + Radius(q);
        if (d > sum)
            continue;
        const int other = static_cast<int>(j);
        // The creature in motion is marked 2 and the one it meets 1.
        w->m_nAwake = 2;
        q->m_nAwake = 1;
        // If w climbs onto q, q takes 1 damage credited to w and remembers w as its attacker,
        // unless w is a flyer.
        if (Alive(w) && TryStepUp(index, qTop - Feet(w), true)) {
            if (w->m_nLiquidMode != MOTION_FLYER) {
                q->TakeDamage(1, index);
                RememberAttacker(q, index);
            }
        } else if (qAlive && StepTestOnRecord(other) && TryStepUp(other, Head(w) - Feet(q), true)) {
            if (q->m_nLiquidMode != MOTION_FLYER) {     // a flyer on top weighs nothing
                w->TakeDamage(1, other);
                RememberAttacker(w, other);
            }
        } else {
            // Apart by half the overlap each; creatures on one spot part along w's facing.
            double ux = d > 0 ? dx / d : -std::sin(w->m_dYaw), uz = d > 0 ? dz / d : -std::cos(w->m_dYaw);
            // Example: summed radii 0.3 and d 0.2 move each creature 0.05 apart.
            double half = (sum - d) / 2;
            MoveBy(w, ux * half, 0, uz * half);
            q->SetPositionX(q->m_dX - ux * half);
            q->SetPositionZ(q->m_dZ - uz * half);
            // A monster without a target adopts the other creature.
            if (TakesTarget(w))
                static_cast<CMonster *>(w)->m_nTarget = other;
            if (TakesTarget(q))
                static_cast<CMonster *>(q)->m_nTarget = index;
        }
    }
}

// ---- The player's feedback -----------------------------------------------------------------------

IKavroEngineSoundBuffer *Sound(const CPlayer *p, int n, int choices = 1)
{
    // An index outside the sound slots gives null.
    int i = n + static_cast<int>(RandomIndex(static_cast<uint32_t>(choices)));
    return i >= 0 && i < PLAYER_SOUND_COUNT ? p->m_pSounds[i] : nullptr;
}

int DurationMs(IKavroEngineSoundBuffer *sound)
{
    // A null sound lasts 0 ms, so its timer allows a new sound next tick.
    double seconds = 0;
    if (sound)
        sound->GetDuration(&seconds);
    return static_cast<int>(seconds * 1000);
}

// The sound requests go straight into the record, whose slots the window thread empties.
void PlayerFeedback(CPlayer *w, CPlayer *record, int dt)
{
    // c is the player as it was before this tick. The landing and gasp tests read it because step
    // 14 has already reset the work copy's timers.
    const CPlayer *c = record;
    const bool alive = Alive(w);
    // Past 10000 ms under a surface, the player takes 10 damage and the timer drops back by 2000.
    // That repeats every 2000 ms while it stays under.
    if (alive && w->m_nSubmergedTime >= 10001) {
        w->TakeDamage(10, 0);
        w->m_nSubmergedTime -= 2000;
    }
    w->m_nPainSoundTimer -= dt;
    w->m_nSoundTimer2 -= dt;
    w->m_nSwimSoundTimer -= dt;
    if (alive && w->m_nPainSoundTimer < 0) {
        IKavroEngineSoundBuffer *sound = nullptr;
        // Pending pain picks lava, submerged, heavy (11 or more) or ordinary pain, in that order,
        // and the pending amount is then cleared.
        if (w->m_nPendingPain) {
            if (w->m_nLiquidIndex == LIQUID_LAVA)
                sound = Sound(w, SOUND_LAVA_PAIN);
            else if (w->m_nLiquid != 0)
                sound = Sound(w, SOUND_SUBMERGED_PAIN);
            else if (w->m_nPendingPain >= 11)
                sound = Sound(w, SOUND_HEAVY_PAIN, 2);
            else
                sound = Sound(w, SOUND_PAIN, 3);
            w->m_nPendingPain = 0;
        } else if (c->m_nAirTime >= 1001 && w->m_nGround == GROUND_STANDING) {
            sound = Sound(w, SOUND_LANDING);
        }
        if (sound) {
            record->QueueSoundStart(sound);
            w->m_nPainSoundTimer = DurationMs(sound);
        }
    }
    const bool moving = w->m_bMove[MOVE_FORWARD] || w->m_bMove[MOVE_BACKWARD] || w->m_bMove[MOVE_STRAFE_LEFT] ||
                        w->m_bMove[MOVE_STRAFE_RIGHT];
    // Fully under water or acid, the loop is requested every tick.
    if (w->m_nLiquid == LIQUID_WATER || w->m_nLiquid == LIQUID_ACID) {
        record->QueueSoundStart(Sound(w, SOUND_SUBMERGED_LOOP));
    } else if ((w->m_nLiquidIndex == LIQUID_WATER || w->m_nLiquidIndex == LIQUID_ACID) && w->m_nSwimSoundTimer < 0) {
        IKavroEngineSoundBuffer *sound = nullptr;
        if (c->m_nAirTime >= 1501)
            sound = Sound(w, SOUND_SPLASH);
        else if (moving)
            sound = Sound(w, SOUND_SWIM, 3);
        if (sound) {
            record->QueueSoundStart(sound);
            w->m_nSwimSoundTimer = DurationMs(sound);
        }
    } else if (w->m_bMove[MOVE_JUMP] && c->m_nGround == GROUND_STANDING && w->m_nGround == GROUND_AIRBORNE) {
        record->QueueSoundStart(Sound(w, SOUND_JUMP, 2));
    }
    // Leaving a liquid after more than 5000 ms under it gasps. The loop is stopped on every tick
    // spent out of liquid.
    if (w->m_nLiquid == 0) {
        if (c->m_nLiquid != 0 && c->m_nSubmergedTime >= 5001)
            record->QueueSoundStart(Sound(w, SOUND_GASP));
        record->QueueSoundStop(Sound(w, SOUND_SUBMERGED_LOOP));
    }
    if (w->m_dDamageFlash > 0)
        w->m_dDamageFlash -= 0.9;
}

double Clamp(double v, double low, double high) { return v < low ? low : v > high ? high : v; }

} // namespace

bool TryStepUp(int index, double height, bool smooth)
{
    // r is the work copy that gets changed, and c is last tick's record used as the reference.
    CCreature *r = WorkCreatureAt(index);
    const CCreature *c = CreatureAt(index);
    if (!r || !c || height < 0)
        return false;
    // A creature that was airborne last tick gets two grace steps.
    if (c->m_nGround == GROUND_AIRBORNE)
        r->m_nStepGrace = 2;
    const int b = r->m_nStepGrace;
    // With grace, the step is measured from last tick's height. Example: a work copy already 0.01
    // below the record sees a step 0.01 lower.
    const double e = b > 0 ? height - (c->m_dY - r->m_dY) : height;
    COLLISION_SET &s = *r->m_pCollisionSet;
    const double f = s.depth, F = s.fullDepth;
    // Accepted when the step, less the current depth, stays under the step height less the full
    // depth. A crouch latch also allows the smaller bar. Example: upright with stepHeight 0.05, a
    // step of 0.04 passes and 0.06 fails.
    if (!(e - f < r->m_dStepHeight - F || (r->m_bCrouchLatch && e - f < r->m_dStepHeightThird - F / 2)))
        return false;
    // Tall steps taken without grace while upright, and smooth steps above m_dStepTop, shrink
    // depth by the height. The feet rise while m_dY stays, and clearing m_bUpright lets step 4 of
    // StepCreatureMovement restore the depth over the next ticks.
    if ((b == 0 && f == F && height > r->m_dStepHeight / 3) || (smooth && height + r->m_dY - f > r->m_dStepTop)) {
        // The feet rise onto the step at once; standing up lifts the body over the next ticks.
        s.depth = f - height;
        r->SetPositionY(r->m_dY);
        r->m_bUpright = 0;
        r->m_dStepTop = height + r->m_dY - f;
    } else {
        r->SetPositionY(r->m_dY + height);
    }
    r->m_nGround = GROUND_STANDING;
    r->m_bCollided = 1;
    // Each accepted step uses up one grace.
    if (r->m_nStepGrace > 0)
        --r->m_nStepGrace;
    return true;
}

void StepCreatureMovement(CCreature *w, int index)
{
    CCreature *record = CreatureAt(index);
    const CCreature *c = record;
    // w has to be the work copy at index, or nothing happens.
    if (!w || !c || WorkCreatureAt(index) != w)
        return;
    COLLISION_SET &set = *w->m_pCollisionSet;
    const bool alive = Alive(w);
    const bool player = (w->m_nFlags & GOF_PLAYER) != 0;
    const uint8_t *move = w->m_bMove;

    // 1. Pace.
    double s = player ? 1.0 : g_dTimeFactor;
    if (!!move[MOVE_FORWARD] + !!move[MOVE_BACKWARD] + !!move[MOVE_STRAFE_LEFT] + !!move[MOVE_STRAFE_RIGHT] >= 2)
        s /= std::sqrt(2.0);

    // 2. The medium of the previous tick.
    double step = s * w->m_dSpeed;
    // kv weights last tick's velocity and ki this tick's input. In the air, flyers keep their
    // vertical motion and others their horizontal. Submerged creatures move at half pace and keep
    // more of both.
    double kvH = 0.9, kiH = 0.1, kvV = 0.9, kiV = 0.1;
    if (w->m_nGround == GROUND_AIRBORNE) {
        if (w->m_nLiquidMode == MOTION_FLYER && alive) {
            kvV = 0.99;
            kiV = 0.01;
        } else {
            kvH = 0.99;
            kiH = 0.01;
        }
    } else if (w->m_nGround == GROUND_SUBMERGED) {
        step *= 0.5;
        kvH = kvV = 0.98;
        kiH = kiV = 0.02;
    }
    const bool walker = w->m_nLiquidMode == MOTION_WALKER;
    double x = w->m_dX, y = w->m_dY, z = w->m_dZ;

    // 3. Turning, walking, jumping and crouching.
    if (alive) {
        // Example: step 0.01 turns 0.1 per tick.
        if (move[MOVE_TURN_LEFT])
            w->m_dYaw -= 10 * step;
        if (move[MOVE_TURN_RIGHT])
            w->m_dYaw += 10 * step;
        if (move[MOVE_LOOK_UP])
            w->m_dPitch -= 10 * step;
        if (move[MOVE_LOOK_DOWN])
            w->m_dPitch += 10 * step;
        const double sy = std::sin(w->m_dYaw), cy = std::cos(w->m_dYaw);
        // Forward runs along (sin yaw, cos yaw), and the strafes run perpendicular to it.
        if (move[MOVE_FORWARD]) {
            x += sy * step;
            z += cy * step;
        }
        if (move[MOVE_BACKWARD]) {
            x -= sy * step;
            z -= cy * step;
        }
        if (move[MOVE_STRAFE_LEFT]) {
            x -= cy * step;
            z += sy * step;
        }
        if (move[MOVE_STRAFE_RIGHT]) {
            x += cy * step;
            z -= sy * step;
        }
        if (move[MOVE_JUMP]) {
            // A standing walker jumps by setting its vertical velocity. Others, and submerged
            // walkers, simply move up.
            if (walker && w->m_nGround == GROUND_STANDING) {
                w->m_vVelocity.y = step / g_dMotionScale;
                w->m_nJumpTicks = 2;
            } else if (!walker || w->m_nGround == GROUND_SUBMERGED) {
                y += step / g_dMotionScale;
            }
        }
        if (move[MOVE_CROUCH]) {
            if (walker && w->m_nGround == GROUND_STANDING) {
                w->m_bCrouchLatch = 1;
                const double full = set.fullDepth;
                // Depth eases toward half the full depth. Example: full 0.2 and depth 0.2 give
                // 0.12, then 0.104, approaching 0.1.
                double below = set.depth - (full / 2 - (full - set.depth)) * 0.8;
                set.depth = below < full / 2 ? full / 2 : below;
            } else if (!walker || w->m_nGround == GROUND_SUBMERGED) {
                y -= step;
            }
        }
    }

    // 4. Standing up again where there is room above.
    if (!move[MOVE_CROUCH] || !alive) {
        w->m_bUpright = set.depth == set.fullDepth;
        if (w->m_bUpright) {
            w->m_bCrouchLatch = 0;
        } else {
            const double raise = set.fullDepth - set.depth;
            bool room = true;
            // There is room when none of the top corners, raised by the missing depth, falls
            // inside a solid.
            for (int i = 4; i < 8 && room; ++i) {
                const VERTEX3D &corner = w->m_vBoxCorners[i];
                room = !IsPointInsideSolid(VERTEX3D(corner.x, corner.y + raise, corner.z));
            }
            if (room) {
                // Each tick adds g_dUnit·0.001 plus a tenth of the missing depth, capped at the
                // full depth.
                double below = set.depth + g_dUnit * 0.001 + raise * 0.1;
                set.depth = below > set.fullDepth ? set.fullDepth : below;
            }
        }
    }

    // 5. Blended with the velocity of the previous tick.
    const VERTEX3D p0(c->m_dX, c->m_dY, c->m_dZ);
    const VECTOR3D &v = w->m_vVelocity;
    // Example: kvH 0.9, v.x 0.01 and an input offset of 0.02 give 0.009 + 0.002 = 0.011.
    x = p0.x + kvH * v.x + kiH * (x - p0.x);
    z = p0.z + kvH * v.z + kiH * (z - p0.z);
    y = p0.y + kvV * v.y + kiV * (y - p0.y);

    // 6. Gravity.
    if (walker || !alive) {
        if (w->m_nGround != GROUND_AIRBORNE) {
            w->m_dFallSpeed = 0;
            if (w->m_nJumpTicks >= 1)
                --w->m_nJumpTicks;
        }
        if (!(w->m_nGround == GROUND_SUBMERGED && alive)) {
            // The speed grows by (0.005·speed + 1.005e-6)/g_dMotionScale each tick, so it
            // compounds.
            w->m_dFallSpeed += ((w->m_dFallSpeed + 0.000001) * 1.005 - w->m_dFallSpeed) / g_dMotionScale;
            // Written as a negation so that NaN is clamped too.
            if (!(w->m_dFallSpeed <= kMaxFallSpeed))
                w->m_dFallSpeed = kMaxFallSpeed;
            y -= w->m_dFallSpeed;
            if (w->m_nJumpTicks > 0)
                y += 0.00004 / g_dMotionScale;
        }
    }

    // 7. Inside the world.
    const double r = set.halfWidth;
    // The world spans -1 to 1, and the whole box is kept inside it.
    x = Clamp(x, r - 1, 1 - r);
    z = Clamp(z, r - 1, 1 - r);
    y = Clamp(y, set.depth - 1, 1 - set.height);
    Place(w, x, y, z);

    // 8 to 10. The level.
    w->m_nGround = GROUND_AIRBORNE;
    w->m_bCollided = 0;
    w->m_pStandingOn = nullptr;
    const TouchedCells cells(w);
    // Read from the record, because the work copy's ground state was just cleared.
    const bool stoodBefore = c->m_nGround == GROUND_STANDING;
    for (int n = 0; n < cells.count; ++n) {
        const ENVIRONMENT_CELL &cell = *cells.cells[n];
        // Within each cell the order is boxes, solids, cylinders, cones, then spheres. The ground
        // is handled once, after all cells.
        ForEachElement<ENV_BOX>(cell, CELL_BOXES, [&](const ENV_BOX &e) { RespondToBox(w, index, e); });
        ForEachElement<SOLID_BODY>(cell, CELL_SOLIDS,
                                   [&](const SOLID_BODY &e) { RespondToSolid(w, index, e, stoodBefore); });
        ForEachElement<ENV_CYLINDER>(cell, CELL_CYLINDERS, [&](const ENV_CYLINDER &e) { RespondToCylinder(w, index, e); });
        ForEachElement<ENV_CONE>(cell, CELL_CONES, [&](const ENV_CONE &e) { RespondToCone(w, index, e); });
        ForEachElement<ENV_SPHERE>(cell, CELL_SPHERES, [&](const ENV_SPHERE &e) { RespondToSphere(w, e); });
    }
    RespondToGround(w, cells);

    // 11, 12. Liquids and the other creatures.
    RespondToLiquids(w, cells);
    ContactWithCreatures(w, index);

    // 13. A hard landing hurts.
    if (w->m_nGround == GROUND_STANDING && c->m_nGround == GROUND_AIRBORNE) {
        // Example: if fall speed·10000·g_dMotionScale is 3, hurt is 2 and the damage is 2⁴ = 16.
        double hurt = c->m_dFallSpeed * 10000 * g_dMotionScale - 1;
        if (hurt > 1) {
            const double damage = hurt * hurt * hurt * hurt;
            w->TakeDamage(static_cast<int>(damage < kMaxFallDamage ? damage : kMaxFallDamage), 0);
        }
    }

    // 14. Time in the air and under a surface, in game time.
    const int dt = static_cast<int>(g_nTickLength * g_dTimeFactor);
    if (w->m_nLiquid == 0) {
        w->m_nAirTime = w->m_nGround == GROUND_AIRBORNE ? w->m_nAirTime + dt : 0;
        w->m_nSubmergedTime = 0;
    } else {
        w->m_nAirTime = 0;
        w->m_nSubmergedTime += dt;
    }

    // 15. The velocity of this tick, and the world's limits once more.
    VECTOR3D velocity(w->m_dX - p0.x, w->m_dY - p0.y, w->m_dZ - p0.z);
    const double length = grimvale::VectorLength(velocity);
    // The velocity is cut back to m_dSpeed only when it is also more than three times last tick's
    // velocity, so gradual acceleration passes unchanged.
    if (length > w->m_dSpeed && length > 3 * grimvale::VectorLength(c->m_vVelocity)) {
        const double k = w->m_dSpeed / length;
        velocity = VECTOR3D(velocity.x * k, velocity.y * k, velocity.z * k);
    }
    w->m_vVelocity = velocity;
    // The margin here is halfWidth scaled by g_dUnit.
    const double margin = w->m_pCollisionSet->halfWidth * g_dUnit;
    Place(w, Clamp(w->m_dX, margin - 1, 1 - margin), Clamp(w->m_dY, -1, 1), Clamp(w->m_dZ, margin - 1, 1 - margin));

    // 16. What the player hears.
    if (player)
        PlayerFeedback(static_cast<CPlayer *>(w), static_cast<CPlayer *>(record), dt);
}
