// The polygon and circle regions of the wide-area objects, and the plane geometry that places
// points inside them and onto the surfaces below.
#pragma once

#include "Unknown.h"
#include "Vector.h"

#include <KavroEngine/KavroEffects.h>

namespace kavro {

// The class hook through which placed points reach their owner.
class CellSink
{
public:
    virtual void SetCell(uint32_t column, uint32_t row, const VERTEX3D *point) = 0;

protected:
    ~CellSink() = default;
};

// 1 when the point lies inside the closed ring of count points, else 0. Draws a random line
// through the point and counts its crossings above and below; a line that runs parallel to an
// edge or gives counts of different parities is drawn again, at most kMaxPolygonLines times, and
// a point that never gives an answer counts as outside. Fewer than three points hold nothing.
constexpr int kMaxPolygonLines = 64;
int IsPointInPolygon(uint32_t count, const VERTEX2D &point, const VERTEX2D *points);

// 1 when p and o lie strictly on the same side of the line through a and b (a point on the line
// is on neither side); 0 for a == b.
int SameSide(const VERTEX2D &p, const VERTEX2D &o, const VERTEX2D &a, const VERTEX2D &b);
// The same for the line z = slope * x + intercept.
int SameSideOfLine(double slope, double intercept, const VERTEX2D &p, const VERTEX2D &o);

// When q lies strictly inside the projection of the triangle p, q2, r onto x and z, hands the
// point of the triangle's plane above q to the sink's SetCell and answers 1; else 0.
int PlaceOnTriangle(CellSink &sink, const VERTEX2D &q, const VERTEX3D &p, const VERTEX3D &q2, const VERTEX3D &r,
                    uint32_t column, uint32_t row);

// Tells the owner that a region changed shape: a wide-area owner sets its density again, which
// marks it for placement.
void NotifyRegionOwner(IWideAreaObject *owner);

} // namespace kavro

inline constexpr IID IIDList_PolygonRegion[] = {IID_IPolygonRegion, IID_IRegion, IID_IUnknownEntry};
inline constexpr IID IIDList_CircleRegion[] = {IID_ICircleRegion, IID_IRegion, IID_IUnknownEntry};

template <class I, const IID *IIDList, int32_t Type>
class TRegion : public TUnknown<I, IIDList>
{
public:
    explicit TRegion(IWideAreaObject *owner) : m_pOwner(owner) {}

    STDMETHODIMP GetRegionType(int32_t *out) override
    {
        if (!out)
            return E_POINTER;
        *out = Type;
        return S_OK;
    }

protected:
    void Changed() { kavro::NotifyRegionOwner(m_pOwner); }

    IWideAreaObject *m_pOwner;
};

class CPolygonRegion : public TRegion<IPolygonRegion, IIDList_PolygonRegion, REGION_POLYGON>
{
public:
    explicit CPolygonRegion(IWideAreaObject *owner);

    STDMETHODIMP GetPoint(UINT index, VERTEX2D *out) override;
    STDMETHODIMP SetPoint(UINT index, const VERTEX2D *point) override;
    STDMETHODIMP AddPoint(const VERTEX2D *point) override;
    STDMETHODIMP InsertPoint(UINT index, const VERTEX2D *point) override;
    STDMETHODIMP RemovePoint(UINT index) override;
    STDMETHODIMP GetPointCount(UINT *out) override;

    // For the owner's stream reader and the placement: no notification.
    std_vector<VERTEX2D, 2> &Points() { return m_Points; }
    bool Holds(const VERTEX2D &point) const
    {
        return kavro::IsPointInPolygon(m_Points.GetCount(), point, m_Points.GetData()) != 0;
    }

private:
    std_vector<VERTEX2D, 2> m_Points;
};

class CCircleRegion : public TRegion<ICircleRegion, IIDList_CircleRegion, REGION_CIRCLE>
{
public:
    explicit CCircleRegion(IWideAreaObject *owner) : TRegion(owner) {}

    STDMETHODIMP GetCentre(VERTEX2D *out) override;
    STDMETHODIMP SetCentre(const VERTEX2D *centre) override;
    STDMETHODIMP GetRadius(double *out) override;
    STDMETHODIMP SetRadius(double radius) override;

    // For the owner's stream reader: no notification.
    void Assign(const VERTEX2D &centre, double radius)
    {
        m_Centre = centre;
        m_dRadius = radius;
    }
    const VERTEX2D &Centre() const { return m_Centre; }
    double Radius() const { return m_dRadius; }
    // For the transforms, which change them in place.
    VERTEX2D &CentreInPlace() { return m_Centre; }
    double &RadiusInPlace() { return m_dRadius; }
    bool Holds(const VERTEX2D &point) const;

private:
    VERTEX2D m_Centre = {0.0, 0.0};
    double m_dRadius = 0.1;
};
