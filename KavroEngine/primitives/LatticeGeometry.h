// Geometry of the lattice-shaped primitives (grids, pipelines, lathes, and the curved bodies):
// smoothed lattice normals, bounding corners, the pipeline path and ring helpers, and the search
// for the object whose mirror a grid's seam follows.
#pragma once

#include "ObjectCore.h"
#include "SolidGeometry.h"

#include <KavroEngine/KavroTypes.h>

#include <cstddef>
#include <cstdint>

namespace kavro {

// The reference direction the round primitives are built about: +y.
inline const VECTOR3D kDefaultAxis(0.0, 1.0, 0.0);

// Normals of a W x H lattice of points whose first three doubles are x, y, z, point (i, j) at
// byte offset (j * W + i) * stride from points; out receives W x H normals in the same order.
// Each point sums the cross products of the unit directions to its neighbours over every complete
// quadrant (left-down, down-right, right-up, up-left); wrapI closes the rows, wrapJ the columns.
// The mean is normalised (when not zero) and multiplied by sign. A point without a complete
// quadrant gets the zero vector.
void BuildLatticeNormals(const void *points, size_t stride, uint32_t width, uint32_t height, bool wrapI, bool wrapJ,
                         int32_t sign, VECTOR3D *out);

// Axis-aligned bounds of points, grown point by point (a NaN never replaces a bound), and the
// eight corners: corner k takes the maximum x for bit 0, y for bit 1, z for bit 2.
struct Bounds
{
    double minimum[3];
    double maximum[3];

    // Bounds that hold the origin from the start (the pipeline, lathe and mesh boxes).
    static Bounds AroundOrigin();
    // Bounds that the first point sets (the grid's box).
    static Bounds Empty();
    void Add(double x, double y, double z);
    void Corners(VERTEX3D (&corners)[8]) const;
};

// s^3 p0 + 3 t s^2 p1 + 3 t^2 s p2 + t^3 p3 with s = 1 - t.
VERTEX3D CubicBezierPoint(const VERTEX3D &p0, const VERTEX3D &p1, const VERTEX3D &p2, const VERTEX3D &p3, double t);


// point turned about axis (through the origin) by angle in radians, towards point x axis:
// clockwise seen from the axis's tip. Unchanged for a zero point or axis, or when they are
// parallel.
VECTOR3D RotateAroundAxis(const VECTOR3D &point, const VECTOR3D &axis, double angle);

// Standard cross product a x b.
VECTOR3D Cross(const VECTOR3D &a, const VECTOR3D &b);

// The object itself when it mirrors, else the nearest enclosing model that mirrors, climbing
// only through models; NULL when none. operation and translation receive its mirror settings.
ObjectCore *FindMirroringObject(ObjectCore *object, int32_t &operation, double &translation);

} // namespace kavro

namespace kavro {

// Segments a count property asks for before the minimum of three corners: cornered, the count
// limited to 128 (divided by the divisor while fixed counts are reduced); smooth, 32 (divided by
// the divisor when above 1). CornerCountInUse is this with at least three.
uint32_t TessellationCount(BOOL cornered, DWORD count, uint32_t divisor, bool reduceFixedCounts);

} // namespace kavro
