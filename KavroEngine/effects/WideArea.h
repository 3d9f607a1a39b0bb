// TWideAreaObject: the base of grass and liquid. It keeps the associated objects (indices into the
// parent model's children whose surfaces form the ground), the include and exclude regions, the
// density and the fade distances, and places points: a jittered grid of floor(sqrt(density))
// squared cells over x and z from -1 to 1, kept inside the regions, dropped onto the surfaces and
// handed to the class through SetGridSize and SetCell.
//
// A class derives from TWideAreaObject<IClass, IIDList_Class>, implements SetGridSize and SetCell,
// describes its own sections in DescribeOwnSections and runs RunBaseDrawData first in its
// UpdateDrawData.
#pragma once

#include "AssociatedObjects.h"
#include "Factory.h"
#include "PrimitiveFrame.h"
#include "Regions.h"

#include <KavroEngine/KavroEffects.h>

namespace kavro {

class WideAreaHooks : public CellSink
{
public:
    virtual void SetGridSize(uint32_t n) = 0;

protected:
    ~WideAreaHooks() = default;
};

// The largest density: a grid of 512 x 512 cells. Above it the cell maps and grids of grass and
// liquids would take hundreds of megabytes and a placement would stall the frame it runs in.
constexpr DWORD kMaxDensity = 512 * 512;

struct WideAreaData
{
    std_vector<int32_t, 2> associated;
    std_vector<IRegion *, 2> regions;      // one reference each
    std_vector<DWORD, 2> include;          // parallel to regions: 1 include, 0 exclude
    DWORD density = 10000;
    double fullAlpha = 0.1;
    double zeroAlpha = 0.2;
    BOOL solidDistances = 0;
    int32_t redistribute = 1;
    double effectiveFullAlpha = 0.1;
    double effectiveZeroAlpha = 0.2;
};

// Number of children of the object's parent model; false without a parent.
bool ParentChildCount(ObjectCore &object, uint32_t &count);
// Drops the entries that name no child (negative ones too); nothing without a parent.
void PruneAssociatedObjects(WideAreaData &data, ObjectCore &object);
// Whether a child of that type code offers a surface to place on.
bool IsSurfaceCode(TYPECODE code);
// A new region of the type owned by owner with one reference, or NULL for an unknown type.
IRegion *NewRegion(int32_t type, IWideAreaObject *owner);
void ReleaseRegion(WideAreaData &data, uint32_t index);
// The constructor's region: one include polygon over the square (-1, -1) to (1, 1).
void AddDefaultRegion(WideAreaData &data, IWideAreaObject *owner);

void WriteAssociatedObjects(WideAreaData &data, ObjectCore &object, PayloadWriter &writer);
void ReadAssociatedObjects(WideAreaData &data, PayloadReader &payload);
void WriteRegions(const WideAreaData &data, PayloadWriter &writer);
// Replaces the regions by those of the payload; stops with a warning at damaged data.
void ReadRegions(WideAreaData &data, PayloadReader &payload, IWideAreaObject *owner, IStrings *messages,
                 ObjectCore &object);

// The density of a density section: taken when it is kMaxDensity or less, else kept as it was
// with a warning.
void ReadDensity(WideAreaData &data, PayloadReader &payload, IStrings *messages, ObjectCore &object);

// The square of cells around the camera that a frame of grass or liquid visits: first and last
// column and row, and the number of cells.
struct CellWindow
{
    int32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
    int32_t cellCount = 0;
};

// Visits every cell of the window once, ring by ring from its border inwards: the first row
// left to right, the last column, the last row backwards, the first column, then the next ring.
// Cells far from the camera (at the window's border) thus come before near ones.
template <class Visit>
void WalkSpiral(const CellWindow &window, Visit visit)
{
    int32_t column = window.firstColumn - 1, row = window.firstRow, dx = 1, dz = 0, lap = 0;
    for (int32_t i = 0; i < window.cellCount; ++i) {
        if (dx == 1 && column >= window.lastColumn - lap)
            dx = 0, dz = 1;
        if (dz == 1 && row >= window.lastRow - lap)
            dx = -1, dz = 0;
        if (dx == -1 && column <= window.firstColumn + lap)
            dx = 0, dz = -1;
        if (dz == -1 && row <= window.firstRow + lap + 1)
            dx = 1, dz = 0, ++lap;
        column += dx;
        row += dz;
        if (column >= window.firstColumn && column <= window.lastColumn && row >= window.firstRow &&
            row <= window.lastRow)
            visit(static_cast<uint32_t>(column), static_cast<uint32_t>(row));
    }
}

// The effective distances: stored, or divided by the factory's distance setting.
void ComputeEffectiveDistances(WideAreaData &data, ObjectCore &object);
// The placement (clears the redistribution flag first).
void Distribute(WideAreaData &data, ObjectCore &object, WideAreaHooks &hooks);

} // namespace kavro

template <class I, const IID *IIDList>
class TWideAreaObject : public TPrimitive<I, IIDList>, public kavro::AssociatedObjects, public kavro::WideAreaHooks
{
    using Base = TPrimitive<I, IIDList>;

public:
    TWideAreaObject() { kavro::AddDefaultRegion(m_Area, this); }
    ~TWideAreaObject() override
    {
        while (m_Area.regions.GetCount())
            kavro::ReleaseRegion(m_Area, 0);
    }

    // ---- IWideAreaObject -----------------------------------------------------------------------

    STDMETHODIMP GetAssociatedObject(UINT i, int32_t *out) override
    {
        if (!out)
            return E_POINTER;
        if (i >= m_Area.associated.GetCount())
            return E_INVALIDARG;
        *out = m_Area.associated[i];
        return S_OK;
    }
    STDMETHODIMP SetAssociatedObject(UINT i, int32_t index) override
    {
        uint32_t children = 0;
        kavro::ParentChildCount(*this, children);
        if (index >= static_cast<int64_t>(children))
            return E_INVALIDARG;
        if (index >= 0) {
            kavro::ObjectCore *child = this->GetParentCore()->GetModelListItem(kavro::ModelList::Children, index);
            if (!child || !kavro::IsSurfaceCode(child->GetTypeCodeValue()))
                return E_INVALIDARG;
        }
        if (i >= m_Area.associated.GetCount())
            return E_INVALIDARG;
        m_Area.associated[i] = index;
        MarkPlacement();
        return S_OK;
    }
    STDMETHODIMP AddAssociatedObject(int32_t index) override
    {
        uint32_t children = 0;
        kavro::ParentChildCount(*this, children);
        if (index >= 0 && static_cast<uint32_t>(index) < children && m_Area.associated.IndexOf(index) != KV_NOT_FOUND)
            return E_ABORT;
        m_Area.associated.Append(index);
        MarkPlacement();
        return S_OK;
    }
    STDMETHODIMP RemoveAssociatedObject(UINT i) override
    {
        if (i >= m_Area.associated.GetCount())
            return E_INVALIDARG;
        m_Area.associated.RemoveAt(i);
        MarkPlacement();
        return S_OK;
    }
    STDMETHODIMP GetAssociatedObjectCount(UINT *out) override
    {
        kavro::PruneAssociatedObjects(m_Area, *this);
        if (!out)
            return E_POINTER;
        *out = m_Area.associated.GetCount();
        return S_OK;
    }
    STDMETHODIMP GetRegion(UINT i, IRegion **out) override
    {
        if (!out)
            return E_POINTER;
        if (i >= m_Area.regions.GetCount()) {
            *out = NULL;
            return E_INVALIDARG;
        }
        *out = m_Area.regions[i];
        (*out)->AddRef();
        return S_OK;
    }
    STDMETHODIMP AddRegion(int32_t type) override
    {
        IRegion *region = kavro::NewRegion(type, this);
        if (!region)
            return E_INVALIDARG;
        m_Area.regions.Append(region);
        m_Area.include.Append(1);
        MarkPlacement();
        return S_OK;
    }
    STDMETHODIMP RemoveRegion(UINT i) override
    {
        if (i >= m_Area.regions.GetCount())
            return E_INVALIDARG;
        kavro::ReleaseRegion(m_Area, i);
        MarkPlacement();
        return S_OK;
    }
    STDMETHODIMP GetRegionCount(UINT *out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_Area.regions.GetCount();
        return S_OK;
    }
    STDMETHODIMP GetRegionInclusion(UINT i, DWORD *out) override
    {
        if (i >= m_Area.regions.GetCount())
            return E_INVALIDARG;
        if (!out)
            return E_POINTER;
        *out = m_Area.include[i];
        return S_OK;
    }
    STDMETHODIMP SetRegionInclusion(UINT i, DWORD include) override
    {
        if (i >= m_Area.regions.GetCount() || include > 1)
            return E_INVALIDARG;
        m_Area.include[i] = include;
        MarkPlacement();
        return S_OK;
    }
    STDMETHODIMP GetDensity(DWORD *out) override { return Get(m_Area.density, out); }
    STDMETHODIMP SetDensity(DWORD density) override
    {
        if (density > kavro::kMaxDensity)
            return E_INVALIDARG;
        m_Area.density = density;
        MarkPlacement();
        return S_OK;
    }
    STDMETHODIMP GetFullAlphaDistance(double *out) override { return Get(m_Area.fullAlpha, out); }
    STDMETHODIMP SetFullAlphaDistance(double d) override
    {
        m_Area.fullAlpha = d;
        if (d > m_Area.zeroAlpha)
            m_Area.zeroAlpha = d;
        this->SetChanged(1);
        return S_OK;
    }
    STDMETHODIMP GetZeroAlphaDistance(double *out) override { return Get(m_Area.zeroAlpha, out); }
    STDMETHODIMP SetZeroAlphaDistance(double d) override
    {
        m_Area.zeroAlpha = d;
        if (d < m_Area.fullAlpha)
            m_Area.fullAlpha = d;
        this->SetChanged(1);
        return S_OK;
    }
    STDMETHODIMP GetSolidDistances(BOOL *out) override { return Get(m_Area.solidDistances, out); }
    STDMETHODIMP SetSolidDistances(BOOL solid) override
    {
        m_Area.solidDistances = solid;
        this->SetChanged(1);
        return S_OK;
    }

    // ---- AssociatedObjects (the model renumbers the entries) -----------------------------------

    uint32_t GetAssociatedObjectCount() override { return m_Area.associated.GetCount(); }
    int32_t &AssociatedObject(uint32_t index) override { return m_Area.associated[index]; }

    // ---- Object stream -------------------------------------------------------------------------

    virtual void DescribeOwnSections(kavro::SectionTable &table) = 0;
    virtual void WriteOwnSection(int64_t, kavro::PayloadWriter &) {}
    virtual void ReadOwnSection(int64_t, kavro::PayloadReader &) {}

    void DescribeClassSections(kavro::SectionTable &table) override
    {
        table.Add(kavro::SN_WIDEAREAOBJECT_ASSOCIATED_OBJECTS, "SN_WIDEAREAOBJECT_ASSOCIATED_OBJECTS").Custom();
        table.Add(kavro::SN_WIDEAREAOBJECT_REGIONS, "SN_WIDEAREAOBJECT_REGIONS").Custom();
        table.Add(kavro::SN_WIDEAREAOBJECT_DENSITY, "SN_WIDEAREAOBJECT_DENSITY").Custom();
        table.Add(kavro::SN_WIDEAREAOBJECT_FULL_ALPHA_DISTANCE, "SN_WIDEAREAOBJECT_FULL_ALPHA_DISTANCE").Custom();
        table.Add(kavro::SN_WIDEAREAOBJECT_ZERO_ALPHA_DISTANCE, "SN_WIDEAREAOBJECT_ZERO_ALPHA_DISTANCE").Custom();
        table.Add(kavro::SN_WIDEAREAOBJECT_SOLID_DISTANCES, "SN_WIDEAREAOBJECT_SOLID_DISTANCES").Custom();
        DescribeOwnSections(table);
    }
    void WriteCustomSection(int64_t id, kavro::PayloadWriter &w) override
    {
        switch (id) {
        case kavro::SN_WIDEAREAOBJECT_ASSOCIATED_OBJECTS: kavro::WriteAssociatedObjects(m_Area, *this, w); break;
        case kavro::SN_WIDEAREAOBJECT_REGIONS: kavro::WriteRegions(m_Area, w); break;
        case kavro::SN_WIDEAREAOBJECT_DENSITY: w.PutUInt32(m_Area.density); break;
        case kavro::SN_WIDEAREAOBJECT_FULL_ALPHA_DISTANCE: w.PutDouble(m_Area.fullAlpha); break;
        case kavro::SN_WIDEAREAOBJECT_ZERO_ALPHA_DISTANCE: w.PutDouble(m_Area.zeroAlpha); break;
        case kavro::SN_WIDEAREAOBJECT_SOLID_DISTANCES: w.PutInt32(m_Area.solidDistances); break;
        default: WriteOwnSection(id, w); break;
        }
    }
    void ReadCustomSection(int64_t id, kavro::PayloadReader &payload) override
    {
        switch (id) {
        case kavro::SN_WIDEAREAOBJECT_ASSOCIATED_OBJECTS: kavro::ReadAssociatedObjects(m_Area, payload); break;
        case kavro::SN_WIDEAREAOBJECT_REGIONS:
            kavro::ReadRegions(m_Area, payload, this, this->ReadMessages(), *this);
            MarkPlacement();
            break;
        case kavro::SN_WIDEAREAOBJECT_DENSITY: kavro::ReadDensity(m_Area, payload, this->ReadMessages(), *this); break;
        case kavro::SN_WIDEAREAOBJECT_FULL_ALPHA_DISTANCE: m_Area.fullAlpha = payload.GetDouble(); break;
        case kavro::SN_WIDEAREAOBJECT_ZERO_ALPHA_DISTANCE: m_Area.zeroAlpha = payload.GetDouble(); break;
        case kavro::SN_WIDEAREAOBJECT_SOLID_DISTANCES: m_Area.solidDistances = payload.GetInt32(); break;
        default: ReadOwnSection(id, payload); break;
        }
    }

    // ---- For the class and the drawing ---------------------------------------------------------

    const kavro::WideAreaData &Area() const { return m_Area; }
    // The regions and distances, for the transforms that change them in place.
    kavro::WideAreaData &AreaInPlace() { return m_Area; }
    bool NeedsPlacement() const { return m_Area.redistribute != 0; }

protected:
    bool HasSurface() const override { return false; }

    // The base part of UpdateDrawData: the render-object step and the effective distances.
    void RunBaseDrawData()
    {
        Base::UpdateDrawData();
        kavro::ComputeEffectiveDistances(m_Area, *this);
    }
    void RunDistribution() { kavro::Distribute(m_Area, *this, *this); }

    void MarkPlacement()
    {
        this->SetChanged(1);
        m_Area.redistribute = 1;
    }

    template <class T>
    static HRESULT Get(const T &value, T *out)
    {
        if (!out)
            return E_POINTER;
        *out = value;
        return S_OK;
    }

    kavro::WideAreaData m_Area;
};
