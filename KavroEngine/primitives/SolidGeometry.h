// Geometry shared by the solid and curved primitives beyond the frame's kit: segment counts with
// a cap of their own, the bounding box of the draw data, the 2-D turn of a tube profile, the
// lattice normals of the swept bodies and the conversion of points into draw vertices.
#pragma once

#include "GLBufferObject.h"
#include "Geometry.h"
#include "Vector.h"

#include <KavroEngine/KavroTypes.h>

#include <cstdint>

namespace kavro {

constexpr double kPi = 3.141592653589793;
constexpr double kDegrees = kPi / 180.0;

// ---- Segment counts ----------------------------------------------------------------------------

// The corner-count rule with its own smooth count and cap: cornered, the corner count limited to
// cap (divided by the divisor while fixed counts are reduced); smooth, the smooth count limited to
// cap (divided by the divisor when above 1); never below 3. A divisor of 0 (its power of two
// overflowed) never divides: the count drops as far as it can, to 3. With a smooth count of 32
// and a cap of 128 this is CornerCountInUse.
uint32_t SegmentCountInUse(BOOL cornered, DWORD cornerCount, uint32_t smoothCount, uint32_t cap,
                           const PolygonCountSettings &settings);

// Helix points of a smooth spiral of the given coils before the cap: coils * 32 truncated toward
// zero, its low 32 bits taken unsigned (a negative product thus meets any cap); a product beyond
// the 64-bit range gives 0xFFFFFFFF.
uint32_t SmoothHelixCount(double coils);

constexpr uint32_t kMaxHelixCount = 8192;

// ---- Bounding box ------------------------------------------------------------------------------

// The axis-aligned box of a set of points and the local origin.
struct BoundingBox
{
    VERTEX3D low = VERTEX3D(0, 0, 0);
    VERTEX3D high = VERTEX3D(0, 0, 0);

    void Add(double x, double y, double z);
    template <class P>
    void Add(const P &point)
    {
        Add(point.x, point.y, point.z);
    }
    // Corner k takes the larger x when bit 0 of k is set, the larger y for bit 1, z for bit 2.
    void Corners(VERTEX3D out[8]) const;
};

// ---- Tube profiles and lattices ----------------------------------------------------------------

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
void BuildLatticeNormals(const VERTEX3DT *points, uint32_t width, uint32_t height, bool wrapI, bool wrapJ,
                         int32_t sign, VECTOR3D *normals);

// Adds the next diffusion offset of amount to the point.
template <class P>
void Diffuse(P &point, double amount)
{
    const VECTOR3D offset = NextDiffusionOffset(amount);
    point.x += offset.x;
    point.y += offset.y;
    point.z += offset.z;
}

// ---- Vectors -----------------------------------------------------------------------------------

// v divided by its length; unchanged when the length is 0.
VECTOR3D Normalized(const VECTOR3D &v);

// ---- Draw vertices -----------------------------------------------------------------------------

VERTEX3FNT DrawVertex(const VERTEX3DT &point, const VECTOR3D &normal);
VERTEX3FNT DrawVertex(const VERTEX3DT &point, const VECTOR3D &normal, double u, double v);
VERTEX3FNCT DrawVertex(const VERTEX3DCT &point, const VECTOR3D &normal);

} // namespace kavro
