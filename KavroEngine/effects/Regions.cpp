/*
 * Holds the plane geometry that tests points against regions and lifts them onto triangles, and
 * the polygon and circle regions built on it. IsPointInPolygon and CCircleRegion::Holds answer
 * containment. PlaceOnTriangle uses SameSide to find the triangle under a point and passes the
 * lifted point to a CellSink. Every setter that changes a region's shape ends with Changed, which
 * reaches the owner through NotifyRegionOwner.
 */
#include "Regions.h"

#include "Helpers.h"

#include <cmath>

namespace kavro {

// The arguments interleave as x1, x0, z1, z0, not as two points.
static double Distance2D(double x1, double x0, double z1, double z0)
{
    double dx = x1 - x0, dz = z1 - z0;
    return std::sqrt(dx * dx + dz * dz);
}

int IsPointInPolygon(uint32_t count, const VERTEX2D &point, const VERTEX2D *points)
{
    if (count < 3)
        return 0;

    // Quick rejection: farther from the first point than any corner is.
    double reach = 0.0;
    for (uint32_t i = 1; i < count; ++i) {
        double d = Distance2D(points[i].x, points[0].x, points[i].z, points[0].z);
        if (d > reach)
            reach = d;
    }
    // Every corner lies within reach of the first point, so a point farther away than that cannot
    // be inside the ring.
    if (Distance2D(point.x, points[0].x, point.z, points[0].z) > reach)
        return 0;

    for (int attempt = 0; attempt < kMaxPolygonLines; ++attempt) {
        double a = RandomUnit() + 1.0;
        double b = RandomUnit() + 1.0;
        double k = a / b;
        // The line z = k * x + c passes through the point itself, with a positive slope k = a / b.
        double c = point.z - k * point.x;
        int above = 0, below = 0;
        bool parallel = false;
        for (uint32_t i = 0; i < count && !parallel; ++i) {
            const VERTEX2D &q = points[i];
            const VERTEX2D &s = points[i + 1 < count ? i + 1 : 0];
            double x;
            // A vertical edge meets the line at the edge's own x.
            if (s.x == q.x) {
                x = q.x;
            } else {
                // t is the edge's slope. An edge with the line's slope never meets it once, so
                // this line is dropped and another is drawn.
                double t = (q.z - s.z) / (q.x - s.x);
                if (t == k) {
                    parallel = true;
                    break;
                }
                x = ((q.z - t * q.x) - c) / (k - t);
            }
            double z = k * x + c;
            // A crossing counts only when it lies strictly between the edge's ends in x or in z.
            bool crossed = (x > q.x && x < s.x) || (x < q.x && x > s.x) || (z > q.z && z < s.z) ||
                           (z < q.z && z > s.z);
            if (crossed) {
                if (z > point.z)
                    ++above;
                else
                    ++below;
            }
        }
        if (parallel)
            continue;
        // Odd counts on both sides mean inside and even counts on both mean outside. Mixed
        // parities leave the answer open, so another line is tried.
        if ((above & 1) && (below & 1))
            return 1;
        if (!(above & 1) && !(below & 1))
            return 0;
    }
    return 0;
}

int SameSideOfLine(double slope, double intercept, const VERTEX2D &p, const VERTEX2D &o)
{
    double hp = slope * p.x + intercept;
    double ho = intercept + slope * o.x;
    // The strict comparisons put a point lying exactly on the line on neither side, so the answer
    // is 0.
    return ((p.z < hp && o.z < ho) || (p.z > hp && o.z > ho)) ? 1 : 0;
}

int SameSide(const VERTEX2D &p, const VERTEX2D &o, const VERTEX2D &a, const VERTEX2D &b)
{
    if (a.x == b.x && a.z == b.z)
        return 0;
    if (a.x == b.x)
        return ((p.x < b.x && o.x < b.x) || (p.x > b.x && o.x > b.x)) ? 1 : 0;
    if (a.z == b.z)
        return ((p.z < b.z && o.z < b.z) || (p.z > b.z && o.z > b.z)) ? 1 : 0;
    double slope = (b.z - a.z) / (b.x - a.x);
    return SameSideOfLine(slope, a.z - slope * a.x, p, o);
}

int PlaceOnTriangle(CellSink &sink, const VERTEX2D &q, const VERTEX3D &p, const VERTEX3D &q2, const VERTEX3D &r,
                    uint32_t column, uint32_t row)
{
    const VERTEX2D pp = {p.x, p.z}, qp = {q2.x, q2.z}, rp = {r.x, r.z};
    // For each edge, q must lie on the same side as the opposite corner. Passing all three tests
    // means q is strictly inside the triangle.
    if (!SameSide(q, rp, qp, pp) || !SameSide(q, qp, rp, pp) || !SameSide(q, pp, rp, qp))
        return 0;
    VECTOR3D toQ(p.x - q2.x, p.y - q2.y, p.z - q2.z);
    VECTOR3D toR(p.x - r.x, p.y - r.y, p.z - r.z);
    VECTOR3D n;
    CrossProduct(toR, toQ, n);   // (P - Q) x (P - R)
    if (n.y == 0.0)
        return 0;                // a vertical plane has no height above q
    // This solves n · (X − P) = 0 for y at q. For example, n = (0, 1, 0) gives a level plane and y
    // = p.y.
    VERTEX3D point(q.x, p.y - (n.x * (q.x - p.x) + n.z * (q.z - p.z)) / n.y, q.z);
    sink.SetCell(column, row, &point);
    return 1;
}

void NotifyRegionOwner(IWideAreaObject *owner)
{
    if (!owner)
        return;
    TYPECODE code = 0;
    owner->GetTypeCode(&code);
    // Only grass and liquid owners are told. Setting their own density again is what marks them
    // for placement.
    if (code != TC_GRASS && code != TC_LIQUID)
        return;
    DWORD density = 0;
    owner->GetDensity(&density);
    owner->SetDensity(density);
}

} // namespace kavro

using namespace kavro;

// ---- Polygon region ---------------------------------------------------------------------------------

CPolygonRegion::CPolygonRegion(IWideAreaObject *owner) : TRegion(owner)
{
    m_Points.Append(VERTEX2D{-0.1, 0.1});
    m_Points.Append(VERTEX2D{0.1, 0.1});
    m_Points.Append(VERTEX2D{0.0, -0.1});
}

STDMETHODIMP CPolygonRegion::GetPoint(UINT index, VERTEX2D *out)
{
    // The index is checked before the pointer, so a bad index with a NULL pointer gives
    // E_INVALIDARG.
    if (index >= m_Points.GetCount())
        return E_INVALIDARG;
    if (!out)
        return E_POINTER;
    *out = m_Points[index];
    return S_OK;
}

STDMETHODIMP CPolygonRegion::SetPoint(UINT index, const VERTEX2D *point)
{
    if (index >= m_Points.GetCount())
        return E_INVALIDARG;
    if (!point)
        return E_POINTER;
    m_Points[index] = *point;
    Changed();
    return S_OK;
}

STDMETHODIMP CPolygonRegion::AddPoint(const VERTEX2D *point)
{
    if (!point)
        return E_POINTER;
    m_Points.Append(*point);
    Changed();
    return S_OK;
}

STDMETHODIMP CPolygonRegion::InsertPoint(UINT index, const VERTEX2D *point)
{
    if (!point)
        return E_POINTER;
    // An index at or past the end appends the point instead of inserting it.
    if (index >= m_Points.GetCount())
        m_Points.Append(*point);
    else
        m_Points.Insert(index, *point);
    Changed();
    return S_OK;
}

STDMETHODIMP CPolygonRegion::RemovePoint(UINT index)
{
    if (index >= m_Points.GetCount())
        return E_INVALIDARG;
    // Removing a point is refused with E_ABORT when it would leave fewer than three, which is the
    // least a ring needs to hold anything.
    if (m_Points.GetCount() <= 3)
        return E_ABORT;
    m_Points.RemoveAt(index);
    Changed();
    return S_OK;
}

STDMETHODIMP CPolygonRegion::GetPointCount(UINT *out)
{
    if (!out)
        return E_POINTER;
    *out = m_Points.GetCount();
    return S_OK;
}

// ---- Circle region ----------------------------------------------------------------------------------

STDMETHODIMP CCircleRegion::GetCentre(VERTEX2D *out)
{
    if (!out)
        return E_POINTER;
    *out = m_Centre;
    return S_OK;
}

STDMETHODIMP CCircleRegion::SetCentre(const VERTEX2D *centre)
{
    if (!centre)
        return E_POINTER;
    m_Centre = *centre;
    Changed();
    return S_OK;
}

STDMETHODIMP CCircleRegion::GetRadius(double *out)
{
    if (!out)
        return E_POINTER;
    *out = m_dRadius;
    return S_OK;
}

STDMETHODIMP CCircleRegion::SetRadius(double radius)
{
    // Any radius is stored. Because Holds compares strictly, a radius of zero or below holds no
    // point.
    m_dRadius = radius;
    Changed();
    return S_OK;
}

bool CCircleRegion::Holds(const VERTEX2D &point) const
{
    // A point exactly on the circle counts as outside.
    return Distance2D(point.x, m_Centre.x, point.z, m_Centre.z) < m_dRadius;
}
