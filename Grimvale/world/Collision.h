// The geometry of the level's collision world: collision planes and triangles, the cell lookup
// over the 3 x 3 x 3 grid of the world cube, point tests and the small 2-D and 3-D helpers of the
// movement code. All values are world coordinates (-1 to 1 on every axis, y up).
#pragma once

#include <KavroEngine/KavroTypes.h>

#include <cstdint>

// One plane of a collision triangle: normal . q + d = 0.
struct COLLISION_PLANE
{
    VERTEX3D points[3];
    VECTOR3D normal;        // (p0 - p1) x (p0 - p2), not normalised
    double d;
    int32_t walkable;       // a creature may stand on it
    VERTEX3D edges[3][2];   // (p0, p1), (p1, p2), (p2, p0)
};

// The face plane and the three edge planes through the solid's centre.
struct COLLISION_TRIANGLE
{
    COLLISION_PLANE planes[4];
};

struct SOLID_BODY;
struct ENVIRONMENT_CELL;
struct GROUND_FIELD;
struct GROUND_GRID;

// Grid cell number 9 ix + 3 iy + iz of the point (0 to 26).
int GetGridCell(const VERTEX3D &p);
void SetupCollisionPlane(const VERTEX3D &a, const VERTEX3D &b, const VERTEX3D &c, COLLISION_PLANE &plane, bool up);
// Turns the plane so that the reference point lies on its negative side (or on the plane).
void OrientCollisionPlane(COLLISION_PLANE &plane, const VERTEX3D &reference);
// Triangle n of the solid from its corners i0, i1, i2 (the centre must be set).
void SetupCollisionTriangle(SOLID_BODY &solid, int n, int i0, int i1, int i2);
bool IsPointInTrianglePyramid(const VERTEX3D &p, const COLLISION_TRIANGLE &triangle);
bool IsPointInSolidBody(const VERTEX3D &p, const SOLID_BODY &solid);
// The element containing the point, or NULL; outside the world cube a non-NULL marker.
const void *IsPointInsideSolid(const VERTEX3D &p);
// Height of the highest ground triangle under the point, -1 when there is none.
double GetGroundHeight(const VERTEX3D &p, const COLLISION_PLANE **triangle = nullptr,
                       const GROUND_FIELD **field = nullptr, const GROUND_GRID **grid = nullptr);

// 2-D operations on (x, z) pairs, passed as POINT2 records whose x and y hold world x and z.
struct POINT2
{
    double x, y;
};
bool SameSideOfLine2D(const POINT2 &a, const POINT2 &b, const POINT2 &p, const POINT2 &q);
void PerpendicularFoot2D(const POINT2 &p, const POINT2 &a, const POINT2 &b, POINT2 &out);
int IntersectLines2D(const POINT2 &a1, const POINT2 &a2, const POINT2 &b1, const POINT2 &b2, POINT2 &out);

double Distance3D(const VERTEX3D &a, const VERTEX3D &b);
// WrapAngle (into [0, 2 pi]) is the shared helper of Helpers.h.
void RotateAroundAxis(const VECTOR3D &axis, const VECTOR3D &v, double angle, VECTOR3D &out);
// false (out untouched) when nothing is written: a = b, or a line parallel to the plane.
bool IntersectLinePlane(const COLLISION_PLANE &plane, const VERTEX3D &a, const VERTEX3D &b, VERTEX3D &out);
void ClosestPointsOfLines(const VERTEX3D &a1, const VERTEX3D &a2, const VERTEX3D &b1, const VERTEX3D &b2,
                          VERTEX3D &out1, VERTEX3D &out2);
