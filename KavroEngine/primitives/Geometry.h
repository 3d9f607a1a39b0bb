// Geometry shared by the primitive classes and their drawing: the orders in which faces are
// split into triangles, the number of corners of the round primitives, the repeatable jitter of
// the diffused primitives and the bounding box of their points.
#pragma once

#include <KavroEngine/KavroTypes.h>

#include <cstdint>

class CKavroEngineFactory;

namespace kavro {

// ---- Face orders -------------------------------------------------------------------------------

// A four-cornered face r0..r3 as a triangle list: (r3, r0, r2), then (r0, r2, r1). The two
// triangles turn opposite ways.
constexpr uint32_t kQuadSplit[6] = {3, 0, 2, 0, 2, 1};

// The zig-zag walk over n corners: m-1, 0, m-2, 1, m-3, 2, ... (n members); position k.
inline uint32_t ZigZagIndex(uint32_t n, uint32_t k)
{
    return (k & 1) ? k / 2 : n - 1 - k / 2;
}

// Triangles of the zig-zag walk: triangle k is (s[k], s[k+1], s[k+2]) for k = 0..n-3, none below
// three corners. Odd triangles keep their order, so they turn the other way.
inline uint32_t ZigZagTriangleCount(uint32_t n)
{
    return n < 3 ? 0 : n - 2;
}

// Strip pairs: the triangle-strip order of a face of n corners, V0, Vn-1, V1, Vn-2, ...; the
// middle corner of an odd count comes last. Position k.
inline uint32_t StripPairIndex(uint32_t n, uint32_t k)
{
    return (k & 1) ? n - 1 - k / 2 : k / 2;
}

// ---- Corner count of the round primitives ------------------------------------------------------

// The factory's polygon-count settings as the geometry reads them.
struct PolygonCountSettings
{
    uint32_t divisor = 1;           // setting 1, stored as 2^value (0 once the power overflows)
    bool reduceFixedCounts = false; // setting 2: divide counts fixed by the object's properties too
};

// The settings of the object's factory; the neutral settings for an object without one.
PolygonCountSettings PolygonCountOf(CKavroEngineFactory *factory);

// Corners in use, 3 to 128: cornered, the corner count limited to 128 (divided by the divisor
// while fixed counts are reduced); smooth, 32 (divided by the divisor when above 1). A divisor
// of 0 (the power of two overflowed) reduces as far as possible: 3 corners.
uint32_t CornerCountInUse(BOOL cornered, DWORD cornerCount, const PolygonCountSettings &settings);

constexpr uint32_t kSmoothCornerCount = 32;
constexpr uint32_t kMaxCornerCount = 128;
constexpr uint32_t kMinCornerCount = 3;

// The corner-count rule with its own smooth count and cap: cornered, the corner count limited to
// cap (divided by the divisor while fixed counts are reduced); smooth, the smooth count limited to
// cap (divided by the divisor when above 1); never below 3. A divisor of 0 (its power of two
// overflowed) never divides: the count drops as far as it can, to 3. With a smooth count of 32
// and a cap of 128 this is CornerCountInUse.
uint32_t SegmentCountInUse(BOOL cornered, DWORD cornerCount, uint32_t smoothCount, uint32_t cap,
                           const PolygonCountSettings &settings);

// Segments a count property asks for before the minimum of three corners: cornered, the count
// limited to 128 (divided by the divisor while fixed counts are reduced); smooth, 32 (divided by
// the divisor when above 1). CornerCountInUse is this with at least three.
uint32_t TessellationCount(BOOL cornered, DWORD count, uint32_t divisor, bool reduceFixedCounts);

// ---- Diffusion offsets -------------------------------------------------------------------------
// Three phases shared by every object, so one rebuild never runs beside another. A rebuild
// resets them, then takes one offset per point in its fixed order: the same properties always
// give the same points.

void ResetDiffusionOffsets();
// Advances the phases by pi/2 - 0.05, pi/3 - 0.05 and pi/4 - 0.05 and answers amount times
// their sines.
VECTOR3D NextDiffusionOffset(double amount);

// Adds the next diffusion offset of amount to the point.
template <class P>
void Diffuse(P &point, double amount)
{
    const VECTOR3D offset = NextDiffusionOffset(amount);
    point.x += offset.x;
    point.y += offset.y;
    point.z += offset.z;
}

// ---- Bounding box ------------------------------------------------------------------------------

// Axis-aligned bounds of points, grown point by point (a NaN never replaces a bound), and the
// eight corners: corner k takes the maximum x for bit 0, y for bit 1, z for bit 2.
struct Bounds
{
    double minimum[3];
    double maximum[3];

    // Bounds that hold the origin from the start (the boxes of most primitives).
    static Bounds AroundOrigin();
    // Bounds that the first point sets (the grid's box).
    static Bounds Empty();
    void Add(double x, double y, double z);
    template <class P>
    void Add(const P &point)
    {
        Add(point.x, point.y, point.z);
    }
    void Corners(VERTEX3D (&corners)[8]) const;
};

} // namespace kavro
