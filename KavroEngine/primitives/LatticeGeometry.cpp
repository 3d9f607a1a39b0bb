/*
 * Implements the geometry helpers for the lattice-shaped primitives: smoothed per-point normals of
 * a point lattice, axis-aligned bounds and their eight corners, cubic Bezier points, turning a
 * vector about an axis through the origin, the search up the model chain for an object with a
 * mirror setting, and the segment count of count properties. The normal builder reads points
 * through a byte stride, so it can take any record whose first three doubles are x, y, z. The
 * functions share no state and work only on their arguments.
 */
#include "LatticeGeometry.h"

#include "Helpers.h"

#include <KavroEngine/KavroIdentifiers.h>
#include <KavroEngine/KavroInterfaces.h>

#include <cfloat>
#include <cmath>

namespace kavro {

namespace {

// Quarter pi in radians, the largest tangent step RotateAroundAxis takes, so tan(step) never
// exceeds 1.
constexpr double kQuarterPi = 0.7853981633974483;

VECTOR3D PointAt(const void *points, size_t stride, uint32_t width, uint32_t i, uint32_t j)
{
    // Nothing checks the range; callers keep i below width and j below height. For example, with
    // width 4 and a 48-byte stride, point (1, 2) starts at (2 * 4 + 1) * 48 = 432 bytes.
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

// Neighbour index in one direction: -1 when it falls off an open edge.
int64_t Neighbour(int64_t index, int64_t step, uint32_t count, bool wrap)
{
    // With count 5, index 0 and step -1 gives n = -1, which becomes 4 when wrapping and -1 when
    // open; index 4 with step +1 becomes 0 when wrapping.
    const int64_t n = index + step, last = static_cast<int64_t>(count) - 1;
    if (n < 0)
        return wrap ? last : -1;
    if (n > last)
        return wrap ? 0 : -1;
    return n;
}

} // namespace

VECTOR3D Cross(const VECTOR3D &a, const VECTOR3D &b)
{
    return VECTOR3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}


void BuildLatticeNormals(const void *points, size_t stride, uint32_t width, uint32_t height, bool wrapI, bool wrapJ,
                         int32_t sign, VECTOR3D *out)
{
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
                // A quadrant counts only when both edge neighbours exist; its diagonal then exists
                // too, because the diagonal takes its i from one edge neighbour and its j from the
                // other.
                if (ai < 0 || aj < 0 || bi < 0 || bj < 0)
                    return;
                VECTOR3D a = direction(ai, aj), b = direction(bi, bj), d = direction(di, dj);
                // The three cross products of a quadrant point the same way on a flat patch, so
                // each complete quadrant adds three terms to the mean.
                sum = Add(sum, Add(Cross(a, d), Add(Cross(d, b), Cross(a, b))));
                count += 3;
            };
            const int64_t ii = i, jj = j;
            quadrant(il, jj, ii, jd, il, jd);   // L, D through LD
            quadrant(ii, jd, ir, jj, ir, jd);   // D, R through RD
            quadrant(ir, jj, ii, ju, ir, ju);   // R, U through RU
            quadrant(ii, ju, il, jj, il, ju);   // U, L through LU
            VECTOR3D normal(0, 0, 0);
            // On an open lattice the corner (0, 0) has only its right-up quadrant, so count is 3;
            // a 1 x 1 open lattice has no quadrant and keeps the zero normal.
            if (count > 0)
                normal = Scaled(Normalized(Scaled(sum, 1.0 / count)), sign);
            // The loop runs i outermost, but the output is stored row by row (j * width + i), the
            // same layout as the input.
            out[static_cast<size_t>(j) * width + i] = normal;
        }
    }
}

Bounds Bounds::AroundOrigin()
{
    return Bounds{{0, 0, 0}, {0, 0, 0}};
}

Bounds Bounds::Empty()
{
    // The minimum starts at DBL_MAX and the maximum at -DBL_MAX, so the first Add sets both;
    // Corners on bounds that never grew gives inverted corners.
    return Bounds{{DBL_MAX, DBL_MAX, DBL_MAX}, {-DBL_MAX, -DBL_MAX, -DBL_MAX}};
}

void Bounds::Add(double x, double y, double z)
{
    const double v[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
        if (v[a] < minimum[a])
            minimum[a] = v[a];
        if (v[a] > maximum[a])
            maximum[a] = v[a];
    }
}

void Bounds::Corners(VERTEX3D (&corners)[8]) const
{
    // For example, k = 5 (binary 101) gives maximum x, minimum y and maximum z.
    for (int k = 0; k < 8; ++k)
        corners[k] = VERTEX3D((k & 1) ? maximum[0] : minimum[0], (k & 2) ? maximum[1] : minimum[1],
                              (k & 4) ? maximum[2] : minimum[2]);
}

VERTEX3D CubicBezierPoint(const VERTEX3D &p0, const VERTEX3D &p1, const VERTEX3D &p2, const VERTEX3D &p3, double t)
{
    const double s = 1.0 - t;
    // These are the Bernstein weights; t = 0 returns p0, and t = 0.5 weighs the points 1/8, 3/8,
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
    if (theta == 0 || lengthV <= lengthV * cos(theta))
        return out;
    // Foot of the point on the axis and the radius of its circle.
    const VECTOR3D foot = Scaled(axis, lengthV * cos(theta) / lengthA);
    const double radius = lengthV * sin(theta);
    // Tangent steps of at most a quarter pi, then the radius restored.
    for (bool last = false; !last;) {
        // c is perpendicular to both the axis and the offset from the foot, so a move of tan(step)
        // times that offset's length turns the offset by exactly step; only its length grows, and
        // the end restores it. For example, 1.0 radian takes a step of 0.785 and then a last step
        // of 0.215.
        double step = kQuarterPi;
        if (remaining >= kQuarterPi) {
            remaining -= kQuarterPi;
        } else {
            step = remaining;
            last = true;
        }
        const VECTOR3D c = Cross(out, axis);
        const double lengthC = VectorLength(c);
        // A zero cross product means out lies on the axis, so the turn ends where it has got to.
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
    for (ObjectCore *current = object; current;) {
        IRenderObject *render = nullptr;
        IKavroEngineObject *face = current->GetObjectInterface();
        // An object without IRenderObject is passed over, and the search goes on to its parent.
        if (face && SUCCEEDED(face->QueryInterface(IID_IRenderObject, reinterpret_cast<void **>(&render))) && render) {
            int32_t op = -1;
            double shift = 0;
            render->GetMirror(0, 0, &op);
            render->GetMirror(0, 1, &shift);
            render->Release();
            // An op of -1 means the object does not mirror. The interface is released first; only
            // the copied values are used afterwards.
            if (op != -1) {
                operation = op;
                translation = shift;
                return current;
            }
        }
        current = current->GetParentCore();
        // Once the climb reaches a parent that is not a model, the search ends with NULL, so only
        // the object itself and the models enclosing it are examined.
        if (current && current->GetTypeCodeValue() != TC_MODEL)
            return nullptr;
    }
    return nullptr;
}

} // namespace kavro

namespace kavro {

uint32_t TessellationCount(BOOL cornered, DWORD count, uint32_t divisor, bool reduceFixedCounts)
{
    if (cornered) {
        // For example, cornered with count 200 and divisor 2 gives min(200, 128) = 128, or 64
        // while fixed counts are reduced; a zero divisor gives 0.
        uint32_t n = count < 128 ? count : 128;
        if (reduceFixedCounts)
            n = divisor ? n / divisor : 0;
        return n;
    }
    // Smooth counts: divisor 1 gives 32, divisor 4 gives 8, and divisor 0 gives 0.
    if (divisor == 1)
        return 32;
    return divisor ? 32 / divisor : 0;
}

} // namespace kavro
