// Geometry shared by the solid, curved and lattice-shaped primitives beyond the frame's kit:
// segment counts with a cap of their own, the 2-D turn of a tube profile, lattice normals, the
// pipeline path and ring helpers, the search for the object whose mirror a grid's seam follows
// and the conversion of points into draw vertices.
#pragma once

#include "GLBufferObject.h"
#include "Geometry.h"
#include "Vector.h"

#include <KavroEngine/KavroTypes.h>

#include <cstddef>
#include <cstdint>

namespace kavro {

class ObjectCore;

constexpr double kPi = 3.141592653589793;
constexpr double kDegrees = kPi / 180.0;

// ---- Segment counts ----------------------------------------------------------------------------

// Helix points of a smooth spiral of the given coils before the cap: coils * 32 truncated toward
// zero, its low 32 bits taken unsigned (a negative product thus meets any cap); a product beyond
// the 64-bit range gives 0xFFFFFFFF.
uint32_t SmoothHelixCount(double coils);

constexpr uint32_t kMaxHelixCount = 8192;

// ---- Tube profiles, paths and lattices ---------------------------------------------------------

// Turns point (x, y) counter-clockwise by angle radians about the centre (cx, cy): the distance
// and the polar angle (arc cosine, negative below the centre) of the point are taken and the
// angle is added. A point on the centre stays.
void RotatePoint2D(double &x, double &y, double cx, double cy, double angle);

// Cross-section of a tube: count points, point j at angle pi - 2 pi j / count + cornerAngle on
// radius across (x) and radius along the axis (y), turned by tilt about the origin; z = 0.
void BuildTubeProfile(std_vector<VERTEX3D, 2> &profile, uint32_t count, double across, double along,
                      double cornerAngle, double tilt);

// Normals of a lattice of width points per row and height rows, point (i, j) at index
// j * width + i: for each complete quadrant of neighbours the three cross products of its edge and
// diagonal directions are summed; the mean is normalised and multiplied by sign. The i direction
// closes when wrapI is set, the j direction when wrapJ is. A point without a complete quadrant
// gets the zero vector.
//
// The strided form below takes the same quadrants but sums each quadrant's three products before
// adding them and scales the sum by 1 / count: its normals differ from these in the last bits,
// so the solids and the lattice primitives each keep the form their draw data was made with.
void BuildLatticeNormals(const VERTEX3DT *points, uint32_t width, uint32_t height, bool wrapI, bool wrapJ,
                         int32_t sign, VECTOR3D *normals);

// Normals of a W x H lattice of points whose first three doubles are x, y, z, point (i, j) at
// byte offset (j * W + i) * stride from points; out receives W x H normals in the same order.
// Each point sums the cross products of the unit directions to its neighbours over every complete
// quadrant (left-down, down-right, right-up, up-left); wrapI closes the rows, wrapJ the columns.
// The mean is normalised (when not zero) and multiplied by sign. A point without a complete
// quadrant gets the zero vector.
void BuildLatticeNormals(const void *points, size_t stride, uint32_t width, uint32_t height, bool wrapI, bool wrapJ,
                         int32_t sign, VECTOR3D *out);

// The reference direction the round primitives are built about: +y.
inline const VECTOR3D kDefaultAxis(0.0, 1.0, 0.0);

// s^3 p0 + 3 t s^2 p1 + 3 t^2 s p2 + t^3 p3 with s = 1 - t.
VERTEX3D CubicBezierPoint(const VERTEX3D &p0, const VERTEX3D &p1, const VERTEX3D &p2, const VERTEX3D &p3, double t);

// point turned about axis (through the origin) by angle in radians, towards point x axis:
// clockwise seen from the axis's tip. Unchanged for a zero point or axis, or when they are
// parallel.
VECTOR3D RotateAroundAxis(const VECTOR3D &point, const VECTOR3D &axis, double angle);

// The object itself when it mirrors, else the nearest enclosing model that mirrors, climbing
// only through models; NULL when none. operation and translation receive its mirror settings.
ObjectCore *FindMirroringObject(ObjectCore *object, int32_t &operation, double &translation);

// ---- Vectors -----------------------------------------------------------------------------------

// v divided by its length; unchanged when the length is 0.
VECTOR3D Normalized(const VECTOR3D &v);

// Standard cross product a x b.
VECTOR3D Cross(const VECTOR3D &a, const VECTOR3D &b);

// ---- Draw vertices -----------------------------------------------------------------------------

VERTEX3FNT DrawVertex(const VERTEX3DT &point, const VECTOR3D &normal);
VERTEX3FNT DrawVertex(const VERTEX3DT &point, const VECTOR3D &normal, double u, double v);
VERTEX3FNCT DrawVertex(const VERTEX3DCT &point, const VECTOR3D &normal);
VERTEX3FC DrawVertex(const VERTEX3DC &point);

// The face strip builder: the draw vertices of a face of n corners with their normals for its
// render state. Filled and textured (3, 4): the strip order V0, Vn-1, V1, Vn-2, ... (the odd
// middle corner last), n vertices, whose first triangle turns against the corner order; outline
// (2): the corners in order and V0 again, n + 1 vertices; any other state the corners in order.
void BuildFaceStrip(int32_t renderState, const VERTEX3DCT *corners, const VECTOR3D *normals, uint32_t n,
                    std_vector<VERTEX3FNCT, 1> &out);

// ---- Matrices ----------------------------------------------------------------------------------

// out = m v for a column-major 4 x 4 matrix (OpenGL's order).
void TransformPoint4(const double m[16], const double v[4], double out[4]);

} // namespace kavro
