/*
 * Supplies geometry arithmetic that the primitives share: vector helpers, rotation in a plane and
 * about an axis, and elliptical tube profiles. It also has Bezier points, lattice normals, float
 * draw vertices, face strips and a 4x4 matrix product. The lattice and axis-rotation code build on
 * the small vector helpers and Normalized. FindMirroringObject walks the object hierarchy through
 * ObjectCore.
 */
#include "SolidGeometry.h"

#include "Helpers.h"
#include "ObjectCore.h"

#include <KavroEngine/KavroIdentifiers.h>
#include <KavroEngine/KavroInterfaces.h>

#include <cmath>
#include <cstring>

namespace kavro {

uint32_t SmoothHelixCount(double coils)
{
    // Thirty-two steps per coil: 2.5 coils give 80, 1.99 give 63 after truncation, -1 coil wraps
    // to 4294967264, and a NaN fails both range tests and gives 0xFFFFFFFF.
    const double product = coils * 32.0;
    // Beyond the 64-bit range the truncation has no defined low bits: such a count meets any cap.
    if (!(product > -9.2e18 && product < 9.2e18))
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(static_cast<int64_t>(product));
}

void RotatePoint2D(double &x, double &y, double cx, double cy, double angle)
{
    const double dx = x - cx, dy = y - cy;
    const double r = sqrt(dx * dx + dy * dy);
    if (r == 0.0)
        return;
    double c = dx / r;
    // Rounding can push dx / r just past ±1, where acos would give NaN.
    c = c < -1.0 ? -1.0 : c > 1.0 ? 1.0 : c;
    double phi = acos(c);
    // acos covers only 0..pi, so points below the centre take the negative angle; (0, 1) about the
    // origin has phi pi/2, and an angle of pi/2 takes it to (-1, 0).
    if (y <= cy)
        phi = -phi;
    x = cx + r * cos(phi + angle);
    y = cy + r * sin(phi + angle);
}

void BuildTubeProfile(std_vector<VERTEX3D, 2> &profile, uint32_t count, double across, double along,
                      double cornerAngle, double tilt)
{
    // Points on an ellipse with semi-axes across (x) and along (y), from angle pi + cornerAngle
    // stepping clockwise. With count 4 and no corner angle or tilt, they are (-across, 0), (0,
    // along), (across, 0), (0, -along). A count of 0 leaves the profile empty.
    profile.SetSize(count);
    for (uint32_t j = 0; j < count; ++j) {
        const double a = kPi - j * (2.0 * kPi / count) + cornerAngle;
        double x = across * cos(a), y = along * sin(a);
        RotatePoint2D(x, y, 0.0, 0.0, tilt);
        profile[j] = VERTEX3D(x, y, 0.0);
    }
}

namespace {

constexpr double kQuarterPi = 0.7853981633974483;

VECTOR3D PointAt(const void *points, size_t stride, uint32_t width, uint32_t i, uint32_t j)
{
    // Point (i, j) is element j * width + i, elements are stride bytes apart, and each must start
    // with x, y, z as doubles.
    const double *p = reinterpret_cast<const double *>(static_cast<const char *>(points) +
                                                       (static_cast<size_t>(j) * width + i) * stride);
    return VECTOR3D(p[0], p[1], p[2]);
}

VECTOR3D Add(const VECTOR3D &a, const VECTOR3D &b)
{
    return VECTOR3D(a.x + b.x, a.y + b.y, a.z + b.z);
}

VECTOR3D Subtract(const VECTOR3D &a, const VECTOR3D &b)
{
    return VECTOR3D(a.x - b.x, a.y - b.y, a.z - b.z);
}

VECTOR3D Scaled(const VECTOR3D &v, double s)
{
    return VECTOR3D(v.x * s, v.y * s, v.z * s);
}

void AddTo(VECTOR3D &sum, const VECTOR3D &v)
{
    sum.x += v.x;
    sum.y += v.y;
    sum.z += v.z;
}

// A neighbour index along one direction of the lattice, or -1 when there is none.
int64_t Neighbour(int64_t index, int64_t step, uint32_t size, bool wrap)
{
    // With size 4 and wrap, index 0 step -1 gives 3 and index 3 step 1 gives 0; without wrap, both
    // give -1. With size 1 and wrap, the neighbour is the point itself.
    int64_t n = index + step;
    if (wrap) {
        if (n < 0)
            n = size - 1;
        else if (n >= static_cast<int64_t>(size))
            n = 0;
    }
    return n >= 0 && n < static_cast<int64_t>(size) ? n : -1;
}

} // namespace

VECTOR3D Normalized(const VECTOR3D &v)
{
    const double length = sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged, so callers get a zero normal instead of a division by
    // zero.
    if (length == 0.0)
        return v;
    return VECTOR3D(v.x / length, v.y / length, v.z / length);
}

VECTOR3D Cross(const VECTOR3D &a, const VECTOR3D &b)
{
    return VECTOR3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

void BuildLatticeNormals(const VERTEX3DT *points, uint32_t width, uint32_t height, bool wrapI, bool wrapJ,
                         int32_t sign, VECTOR3D *normals)
{
    // For each point this averages three cross products of unit neighbour directions per quadrant,
    // then normalizes and applies sign. A quadrant counts only when both its edge neighbours
    // exist, which makes its diagonal exist too.
    for (uint32_t i = 0; i < width; ++i) {
        for (uint32_t j = 0; j < height; ++j) {
            const VERTEX3DT &p = points[static_cast<size_t>(j) * width + i];
            const int64_t il = Neighbour(i, -1, width, wrapI), ir = Neighbour(i, 1, width, wrapI);
            const int64_t jd = Neighbour(j, -1, height, wrapJ), ju = Neighbour(j, 1, height, wrapJ);
            auto direction = [&](int64_t ni, int64_t nj) {
                const VERTEX3DT &q = points[static_cast<size_t>(nj) * width + static_cast<size_t>(ni)];
                return Normalized(VECTOR3D(q.x - p.x, q.y - p.y, q.z - p.z));
            };
            VECTOR3D sum(0, 0, 0);
            uint32_t count = 0;
            // Each quadrant: first edge x diagonal + diagonal x second edge + first x second.
            auto quadrant = [&](int64_t ai, int64_t aj, int64_t di, int64_t dj, int64_t bi, int64_t bj) {
                const VECTOR3D a = direction(ai, aj), d = direction(di, dj), b = direction(bi, bj);
                AddTo(sum, Cross(a, d));
                AddTo(sum, Cross(d, b));
                AddTo(sum, Cross(a, b));
                count += 3;
            };
            // On a flat grid with i along x and j along y, left (-1,0,0) cross down (0,-1,0) is
            // (0,0,1), so sign 1 points to +z; a corner of an unwrapped grid uses one quadrant,
            // count 3.
            if (il >= 0 && jd >= 0)
                quadrant(il, j, il, jd, i, jd);
            if (jd >= 0 && ir >= 0)
                quadrant(i, jd, ir, jd, ir, j);
            if (ir >= 0 && ju >= 0)
                quadrant(ir, j, ir, ju, i, ju);
            if (ju >= 0 && il >= 0)
                quadrant(i, ju, il, ju, il, j);
            VECTOR3D normal(0, 0, 0);
            // A point with no quadrant, such as the only point of an unwrapped 1 by 1 lattice,
            // gets the zero normal.
            if (count) {
                normal = Normalized(VECTOR3D(sum.x / count, sum.y / count, sum.z / count));
                normal = VECTOR3D(normal.x * sign, normal.y * sign, normal.z * sign);
            }
            normals[static_cast<size_t>(j) * width + i] = normal;
        }
    }
}

void BuildLatticeNormals(const void *points, size_t stride, uint32_t width, uint32_t height, bool wrapI, bool wrapJ,
                         int32_t sign, VECTOR3D *out)
{
    // Same averaging as the overload above, for any element type read through PointAt. Each
    // quadrant passes its two edge neighbours, then the diagonal, and is skipped when an edge
    // neighbour is missing.
    for (uint32_t i = 0; i < width; ++i) {
        for (uint32_t j = 0; j < height; ++j) {
            const VECTOR3D p = PointAt(points, stride, width, i, j);
            const int64_t il = Neighbour(i, -1, width, wrapI), ir = Neighbour(i, 1, width, wrapI);
            const int64_t jd = Neighbour(j, -1, height, wrapJ), ju = Neighbour(j, 1, height, wrapJ);
            auto direction = [&](int64_t ni, int64_t nj) {
                return Normalized(Subtract(PointAt(points, stride, width, static_cast<uint32_t>(ni),
                                                   static_cast<uint32_t>(nj)),
                                           p));
            };
            VECTOR3D sum(0, 0, 0);
            int count = 0;
            // One quadrant between the edge neighbours a and b with the diagonal neighbour ab.
            auto quadrant = [&](int64_t ai, int64_t aj, int64_t bi, int64_t bj, int64_t di, int64_t dj) {
                if (ai < 0 || aj < 0 || bi < 0 || bj < 0)
                    return;
                VECTOR3D a = direction(ai, aj), b = direction(bi, bj), d = direction(di, dj);
                sum = Add(sum, Add(Cross(a, d), Add(Cross(d, b), Cross(a, b))));
                count += 3;
            };
            const int64_t ii = i, jj = j;
            quadrant(il, jj, ii, jd, il, jd);   // L, D through LD
            quadrant(ii, jd, ir, jj, ir, jd);   // D, R through RD
            quadrant(ir, jj, ii, ju, ir, ju);   // R, U through RU
            quadrant(ii, ju, il, jj, il, ju);   // U, L through LU
            VECTOR3D normal(0, 0, 0);
            if (count > 0)
                normal = Scaled(Normalized(Scaled(sum, 1.0 / count)), sign);
            out[static_cast<size_t>(j) * width + i] = normal;
        }
    }
}

VERTEX3D CubicBezierPoint(const VERTEX3D &p0, const VERTEX3D &p1, const VERTEX3D &p2, const VERTEX3D &p3, double t)
{
    const double s = 1.0 - t;
    // Bernstein weights: t 0 gives p0, t 1 gives p3, and t 0.5 weights the four points 1/8, 3/8,
    // 3/8, 1/8.
    const double a = s * s * s, b = 3 * t * s * s, c = 3 * t * t * s, d = t * t * t;
    return VERTEX3D(a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y,
                    a * p0.z + b * p1.z + c * p2.z + d * p3.z);
}

VECTOR3D RotateAroundAxis(const VECTOR3D &point, const VECTOR3D &axis, double angle)
{
    VECTOR3D out = point;
    double remaining = WrapAngle(angle);
    const double lengthV = VectorLength(point), lengthA = VectorLength(axis);
    if (lengthV == 0 || lengthA == 0)
        return out;
    const double theta = AngleBetweenVectors(point, axis);
    // Returns the point unchanged when it or the axis has zero length, or when the cosine of its
    // angle to the axis is 1 or more.
    if (theta == 0 || lengthV <= lengthV * cos(theta))
        return out;
    // Foot of the point on the axis and the radius of its circle.
    const VECTOR3D foot = Scaled(axis, lengthV * cos(theta) / lengthA);
    const double radius = lengthV * sin(theta);
    // Tangent steps of at most a quarter pi, then the radius restored.
    for (bool last = false; !last;) {
        double step = kQuarterPi;
        // Steps stay at most a quarter pi so tan(step) stays finite; a remaining 2 * kQuarterPi
        // makes two full steps, then a last step of 0.
        if (remaining >= kQuarterPi) {
            remaining -= kQuarterPi;
        } else {
            step = remaining;
            last = true;
        }
        // c lies in the circle's plane, across the offset from the foot. Moving d * tan(step)
        // along it turns the point by step but lengthens the offset to d / cos(step). The rescale
        // after the loop undoes that. With the point on +x and the axis +z, a positive step moves
        // it toward -y.
        const VECTOR3D c = Cross(out, axis);
        const double lengthC = VectorLength(c);
        if (lengthC == 0)
            return out;
        const double d = VectorLength(Subtract(out, foot));
        out = Add(out, Scaled(c, tan(step) * d / lengthC));
    }
    const VECTOR3D offset = Subtract(out, foot);
    const double q = VectorLength(offset);
    if (q != 0)
        out = Add(foot, Scaled(offset, radius / q));
    return out;
}

ObjectCore *FindMirroringObject(ObjectCore *object, int32_t &operation, double &translation)
{
    // Every parent reached must be a model; the first that is not ends the search with null. The
    // outputs are written only for an object whose mirror operation is not -1.
    for (ObjectCore *current = object; current;) {
        IRenderObject *render = nullptr;
        IKavroEngineObject *face = current->GetObjectInterface();
        // The interface from QueryInterface is released after the two GetMirror reads.
        if (face && SUCCEEDED(face->QueryInterface(IID_IRenderObject, reinterpret_cast<void **>(&render))) && render) {
            int32_t op = -1;
            double shift = 0;
            render->GetMirror(0, 0, &op);
            render->GetMirror(0, 1, &shift);
            render->Release();
            if (op != -1) {
                operation = op;
                translation = shift;
                return current;
            }
        }
        current = current->GetParentCore();
        if (current && current->GetTypeCodeValue() != TC_MODEL)
            return nullptr;
    }
    return nullptr;
}

VERTEX3FNT DrawVertex(const VERTEX3DT &point, const VECTOR3D &normal)
{
    return DrawVertex(point, normal, point.u, point.v);
}

VERTEX3FNT DrawVertex(const VERTEX3DT &point, const VECTOR3D &normal, double u, double v)
{
    return VERTEX3FNT{static_cast<float>(point.x),  static_cast<float>(point.y),  static_cast<float>(point.z),
                      static_cast<float>(normal.x), static_cast<float>(normal.y), static_cast<float>(normal.z),
                      static_cast<float>(u),        static_cast<float>(v)};
}

VERTEX3FNCT DrawVertex(const VERTEX3DCT &point, const VECTOR3D &normal)
{
    VERTEX3FNCT out;
    out.x = static_cast<float>(point.x);
    out.y = static_cast<float>(point.y);
    out.z = static_cast<float>(point.z);
    out.nx = static_cast<float>(normal.x);
    out.ny = static_cast<float>(normal.y);
    out.nz = static_cast<float>(normal.z);
    // The colour's low byte is red, then green, blue and alpha: 0x80FF0000 gives r 0, g 0, b 255,
    // a 128.
    out.r = static_cast<uint8_t>(point.color & 0xFF);
    out.g = static_cast<uint8_t>((point.color >> 8) & 0xFF);
    out.b = static_cast<uint8_t>((point.color >> 16) & 0xFF);
    out.a = static_cast<uint8_t>((point.color >> 24) & 0xFF);
    out.s = static_cast<float>(point.u);
    out.t = static_cast<float>(point.v);
    return out;
}

VERTEX3FC DrawVertex(const VERTEX3DC &point)
{
    VERTEX3FC out;
    out.x = static_cast<float>(point.x);
    out.y = static_cast<float>(point.y);
    out.z = static_cast<float>(point.z);
    // Copies the four colour bytes in memory order starting at r, so r, g, b, a must follow each
    // other in the float vertex.
    memcpy(&out.r, &point.color, 4);
    return out;
}

void BuildFaceStrip(int32_t renderState, const VERTEX3DCT *corners, const VECTOR3D *normals, uint32_t n,
                    std_vector<VERTEX3FNCT, 1> &out)
{
    // States 3 and 4 reorder the corners through StripPairIndex; state 2 closes an outline by
    // repeating the first vertex (n + 1 vertices); any other state keeps the n corners in order.
    // An n of 0 gives an empty output.
    const bool strip = renderState == 3 || renderState == 4;
    const bool outline = renderState == 2;
    out.SetSize(outline && n ? n + 1 : n);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t c = strip ? StripPairIndex(n, k) : k;
        out[k] = DrawVertex(corners[c], normals[c]);
    }
    if (outline && n)
        out[n] = out[0];
}

void TransformPoint4(const double m[16], const double v[4], double out[4])
{
    // Column-major: m[c * 4 + r] is row r of column c, so with v[3] of 1 each out[r] gains m[12 +
    // r].
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

} // namespace kavro
