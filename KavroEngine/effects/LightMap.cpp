/*
 * Draws a soft round sprite at each stored spot. All sprites share one RGBA texture built from a
 * colour and an alpha profile over the distance from the texture's centre. Changing the colour or
 * the profile sets a rebuild flag. While the render state is 1, UpdateDrawData rebuilds the
 * texture when flagged and copies the spot positions for drawing. Each per-viewport view keeps one
 * state per spot, so adding or removing a spot edits those states in step, and a texture rebuild
 * discards all views.
 */
#include "LightMap.h"

#include "ClassRegistry.h"
#include "Factory.h"

#include <cmath>

using namespace kavro;

KAVRO_REGISTER_CLASS(CLightMap, TC_LIGHTMAP, AdvancedObject, &IID_ILightMap, NULL, true, true);

namespace {

// Section ids. The spot count, size, profile and colour are custom sections; the render state and
// spots travel as records.
enum : int64_t { kRenderState = 0, kSpotCount = 1, kSpots = 2, kSize = 3, kAnnulus = 4, kColor = 5 };
// Bytes per spot record, given to AcceptCount when a spot count is read.
constexpr uint32_t kSpotRecordBytes = 32;

} // namespace

double kavro::AnnulusAlpha(const AnnulusPoint *points, uint32_t count, double h)
{
    // Pairs whose radii are out of order never enclose h and are passed over. With the points (0,
    // 0.1) and (1, 0), h = 0.5 gives (0 - 0.1) / 1 * 0.5 + 0.1 = 0.05.
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const AnnulusPoint &a = points[i], &b = points[i + 1];
        if (!(a.radius <= h && h <= b.radius))
            continue;
        // Equal radii would divide by zero, so the first point's alpha is used instead.
        double alpha = b.radius == a.radius ? a.alpha
                                            : (b.alpha - a.alpha) / (b.radius - a.radius) * (h - a.radius) + a.alpha;
        // The negated test also turns a NaN alpha into 0.
        if (!(alpha >= 0.0))
            return 0.0;
        return alpha > 1.0 ? 1.0 : alpha;
    }
    return 0.0;
}

CLightMap::CLightMap()
{
    SetNameText(L"LightMap");
    // Starts with one spot at the origin and a profile that fades from 0.1 at the centre to 0 at
    // the edge. RegisterProperties runs last so that the spot is registered.
    m_Spots.SetSize(1);
    m_Spots[0].AssignValue(VERTEX3D(0, 0, 0));
    m_Annulus.Append(AnnulusPoint{0.0, 0.1});
    m_Annulus.Append(AnnulusPoint{1.0, 0.0});
    m_RenderState.AssignValue(1);
    m_iLate = 1;
    RegisterProperties();
}

CLightMap::~CLightMap()
{
    if (m_pTexture)
        m_pTexture->GetObjectInterface()->Release();
}

STDMETHODIMP CLightMap::AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear)
{
    if (!sink)
        return E_POINTER;
    // Only mode 0 works: mode 1 reports not implemented and higher modes are rejected.
    if (mode > 1)
        return E_INVALIDARG;
    if (mode == 1)
        return E_NOTIMPL;
    if (clear)
        sink->Clear();
    // Uses the stored spot values, not the effective ones.
    for (const CVERTEX3DProperty &spot : m_Spots)
        sink->AddVertex(&spot.OwnValue(), VERTEXFORMAT_VERTEX3D);
    return S_OK;
}

STDMETHODIMP CLightMap::GetRenderState(IDWORDProperty **out)
{
    return HandOut(m_RenderState, out);
}

STDMETHODIMP CLightMap::AddSpot(IVERTEX3DProperty **out)
{
    if (!out)
        return E_POINTER;
    const uint32_t count = m_Spots.GetCount();
    m_Spots.SetSize(count + 1);
    // The slot may hold what a removal left behind: the new spot takes a new property's link and
    // value.
    m_Spots.Last().Assign(-1, kavro::PropertyTraits<TC_VERTEX3D>::Default());
    // A view that kept a state for every spot gets one for the new spot: not yet seen, faded out.
    for (uint32_t v = 0; v < m_Views.GetCount(); ++v)
        if (m_Views[v]->states.GetCount() == count)
            m_Views[v]->states.Append(LightMapSpotState{});
    // Registers again so that the new spot's property is included.
    RegisterProperties();
    *out = &m_Spots.Last();
    return S_OK;
}

STDMETHODIMP CLightMap::RemoveSpot(UINT index)
{
    if (index >= m_Spots.GetCount())
        return E_INVALIDARG;
    m_Spots.RemoveAt(index);
    // The views' states move down with their spots.
    for (uint32_t v = 0; v < m_Views.GetCount(); ++v)
        if (index < m_Views[v]->states.GetCount())
            m_Views[v]->states.RemoveAt(index);
    // Registers again so that the removed spot's property is dropped.
    RegisterProperties();
    return S_OK;
}

STDMETHODIMP CLightMap::GetSpot(UINT index, IVERTEX3DProperty **out)
{
    if (index >= m_Spots.GetCount())
        return E_INVALIDARG;
    return HandOut(m_Spots[index], out);
}

STDMETHODIMP CLightMap::GetSpotCount(UINT *out)
{
    if (!out)
        return E_POINTER;
    *out = m_Spots.GetCount();
    return S_OK;
}

STDMETHODIMP CLightMap::GetSize(double *out)
{
    // A null out pointer is ignored, yet S_OK is still returned.
    if (out)
        *out = m_dSize;
    return S_OK;
}

STDMETHODIMP CLightMap::SetSize(double size)
{
    // The size does not enter the texture, so no rebuild is requested.
    m_dSize = size;
    return S_OK;
}

STDMETHODIMP CLightMap::GetAnnulusPoints(AnnulusPoint *out, UINT count)
{
    if (!out)
        return E_POINTER;
    // Fewer points than are stored may be read, but never more.
    if (count > m_Annulus.GetCount())
        return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i)
        out[i] = m_Annulus[i];
    return S_OK;
}

STDMETHODIMP CLightMap::SetAnnulusPoints(const AnnulusPoint *points, UINT count)
{
    // A null array changes nothing and still reports success. Fewer than two points are rejected.
    if (!points)
        return S_OK;
    if (count < 2)
        return E_INVALIDARG;
    m_Annulus.SetSize(count);
    for (UINT i = 0; i < count; ++i)
        m_Annulus[i] = points[i];
    // Count - 1 passes of adjacent swaps sort the points by radius. The strict comparison keeps
    // equal radii in their given order.
    for (UINT pass = 0; pass + 1 < count; ++pass)
        for (UINT j = 0; j + 1 < count; ++j)
            if (m_Annulus[j + 1].radius < m_Annulus[j].radius) {
                AnnulusPoint t = m_Annulus[j];
                m_Annulus[j] = m_Annulus[j + 1];
                m_Annulus[j + 1] = t;
            }
    auto clamp = [](double &v) {
        if (v < 0.0)
            v = 0.0;
        else if (v > 1.0)
            v = 1.0;
    };
    // Clamping comes after sorting, so radii 1.5 and 1.2 both end up as 1.0, in sorted order.
    for (AnnulusPoint &p : m_Annulus) {
        clamp(p.radius);
        clamp(p.alpha);
    }
    SetChanged(1);
    m_bRebuildTexture = 1;
    return S_OK;
}

STDMETHODIMP CLightMap::GetAnnulusPointCount(UINT *out)
{
    if (!out)
        return E_POINTER;
    *out = m_Annulus.GetCount();
    return S_OK;
}

STDMETHODIMP CLightMap::GetColor(DWORD *out)
{
    if (out)
        *out = m_Color;
    return S_OK;
}

STDMETHODIMP CLightMap::SetColor(DWORD color)
{
    // The top byte is dropped because BuildSpotTexture stores the alpha there.
    m_Color = color & 0xFFFFFF;
    SetChanged(1);
    m_bRebuildTexture = 1;
    return S_OK;
}

void CLightMap::RegisterProperties()
{
    Base::RegisterProperties();
    RegisterProperty(m_RenderState);
    RegisterAll(m_Spots);
    UpdateLinkedFlag();
}

void CLightMap::UpdateDrawData()
{
    Base::UpdateDrawData();
    m_iRenderState = static_cast<int32_t>(m_RenderState.GetEffectiveValue());
    if (m_iRenderState != 1)
        return;
    if (m_bRebuildTexture)
        BuildSpotTexture();
    m_Positions.SetSize(m_Spots.GetCount());
    for (uint32_t j = 0; j < m_Spots.GetCount(); ++j)
        m_Positions[j] = m_Spots[j].GetFloatSafeValue();
}

void CLightMap::BuildSpotTexture()
{
    const uint32_t side = kTextureSide;
    std_vector<uint32_t, 1> pixels(side * side);
    for (uint32_t j = 0; j < side; ++j)
        for (uint32_t k = 0; k < side; ++k) {
            // Pixel (64, 64) is the centre, and 0.015625 is 1/64, so h is the distance in units of
            // 64 pixels. Column 96 on row 64 gives h = 0.5. Corner pixels beyond h = 1 stay 0.
            double dx = 64.0 - k, dy = 64.0 - j;
            double h = std::sqrt(dx * dx + dy * dy) * 0.015625;
            uint32_t value = 0;
            if (h <= 1.0) {
                double alpha = AnnulusAlpha(m_Annulus.GetData(), m_Annulus.GetCount(), h);
                bool covered = false;
                // A pixel that no profile pair encloses stays fully 0, colour included, rather
                // than taking the colour at alpha 0.
                for (uint32_t i = 0; i + 1 < m_Annulus.GetCount() && !covered; ++i)
                    covered = m_Annulus[i].radius <= h && h <= m_Annulus[i + 1].radius;
                if (covered)
                    value = (static_cast<uint32_t>(alpha * 255.0) << 24) | (m_Color & 0xFFFFFF);
            }
            pixels[j * side + k] = value;
        }
    // The old texture is released first. If there is no factory or creation fails, no texture is
    // held.
    if (m_pTexture)
        m_pTexture->GetObjectInterface()->Release();
    m_pTexture = nullptr;
    IKavroEngineFactory *factory = FactoryInterface(GetFactoryObject());
    IUnknown *created = nullptr;
    if (factory && SUCCEEDED(factory->CreateTexture(&IID_IKavroEngineTexture, TC_TEXTURE_RGBA32, side, side,
                                                    pixels.GetData(), TEXTURESOURCE_RAW,
                                                    reinterpret_cast<IKavroEngineTexture **>(&created))) &&
        created)
        m_pTexture = CoreOf(created);
    // Every view is dropped and no view is current, so per-viewport spot states start over. The
    // flag clears even when creation failed.
    m_Views.Free();
    m_iCurrentView = -1;
    m_bRebuildTexture = 0;
}

// ---- Object stream ------------------------------------------------------------------------------------

void CLightMap::DescribeClassSections(SectionTable &table)
{
    table.Add(kRenderState, "SN_LIGHTMAP_RENDERSTATE").Records(m_RenderState);
    table.Add(kSpotCount, "SN_LIGHTMAP_SPOT_COUNT").Custom();
    table.Add(kSpots, "SN_LIGHTMAP_SPOTS").Records(m_Spots);
    table.Add(kSize, "SN_LIGHTMAP_SIZE").Custom();
    table.Add(kAnnulus, "SN_LIGHTMAP_ANNULUSPOINTS").Custom();
    table.Add(kColor, "SN_LIGHTMAP_COLOR").Custom();
}

void CLightMap::WriteCustomSection(int64_t id, PayloadWriter &w)
{
    switch (id) {
    case kSpotCount: w.PutUInt32(m_Spots.GetCount()); break;
    case kSize: w.PutDouble(m_dSize); break;
    case kAnnulus:
        // Layout: the point count, then the radius and alpha of each point.
        w.PutUInt32(m_Annulus.GetCount());
        for (const AnnulusPoint &p : m_Annulus) {
            w.PutDouble(p.radius);
            w.PutDouble(p.alpha);
        }
        break;
    case kColor: w.PutColor(m_Color); break;
    default: break;
    }
}

void CLightMap::ReadCustomSection(int64_t id, PayloadReader &payload)
{
    switch (id) {
    case kSpotCount: {
        // The eight bytes of the count must remain; otherwise a warning is raised and the spots
        // stay as they are.
        if (payload.Remaining() < 8) {
            payload.WarnBeyondEnd();
            return;
        }
        int64_t count = payload.GetInt64();
        // The count must fit in 32 bits and be accepted by AcceptCount at 32 bytes per spot;
        // otherwise the spots stay as they are.
        if (count < 0 || count > 0xFFFFFFFFll ||
            !AcceptCount(static_cast<uint32_t>(count), kSpotRecordBytes, "SN_LIGHTMAP_SPOT_COUNT", m_Spots.GetCount()))
            return;
        m_Spots.SetSize(static_cast<uint32_t>(count));
        // Registers again so the resized spot list is registered.
        RegisterProperties();
        break;
    }
    case kSize:
        if (payload.Remaining() >= 8)
            m_dSize = payload.GetDouble();
        else
            payload.WarnBeyondEnd();
        break;
    case kAnnulus: {
        int64_t count = payload.GetInt64();
        int64_t left = payload.Remaining();
        // Each point takes 16 bytes, two doubles. A bad count raises a warning and keeps the
        // current profile. Points are stored unsorted and unclamped, as read.
        if (count < 0 || count >= KV_SHRINK || left < 0 || static_cast<uint64_t>(count) * 16 > static_cast<uint64_t>(left)) {
            payload.WarnBeyondEnd();
            return;
        }
        m_Annulus.SetSize(static_cast<uint32_t>(count));
        for (AnnulusPoint &p : m_Annulus) {
            p.radius = payload.GetDouble();
            p.alpha = payload.GetDouble();
        }
        break;
    }
    case kColor:
        if (payload.Remaining() >= 8)
            m_Color = payload.GetColor();
        else
            payload.WarnBeyondEnd();
        break;
    default: break;
    }
}

void CLightMap::FinishRead()
{
    Base::FinishRead();
    // Registers the loaded spots and requests a new texture for the loaded colour and profile.
    RegisterProperties();
    m_bRebuildTexture = 1;
}
