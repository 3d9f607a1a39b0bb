/*
 * Keeps a square grid of cells, each empty (-1) or holding the index of one grass instance, plus a
 * list of sward types whose shares decide which type a placed instance shows. Editing the types
 * marks the atlas dirty and asks the wide area to redistribute. While the render state is 1,
 * UpdateDrawData rebuilds the atlas, places the instances again when placement is due, and writes
 * eight draw vertices per instance. It also sizes the per-frame near and far quad lists for the
 * cell window the drawing uses. The sward types are streamed as a custom section.
 */
#include "Grass.h"

#include "ClassRegistry.h"
#include "SolidGeometry.h"

#include <cmath>
#include <cstring>

using namespace kavro;

KAVRO_REGISTER_CLASS(CGrass, TC_GRASS, AdvancedObject, &IID_IGrass, NULL, true, true);

namespace {

// Section ids of DescribeOwnSections. Only the sward-type section is written and read here; the
// render state travels as records.
constexpr int64_t kSectionRenderState = 0;
constexpr int64_t kSectionSwardTypes = 1;
// Bytes the reader requires to remain in the payload for each sward type before it accepts a
// count.
constexpr uint32_t kSwardRecordBytes = 48;

const SWARDTYPE kDefaultSward = {0, 0.0, 0.0, 0.001, 0.001, 0.001};

} // namespace

// Truncates toward the lower cell. With n = 5, x = 0.3 gives 1.3 * 0.5 * 4 = 2.6, so cell 2. x = 1
// gives cell 4, and anything beyond is clamped to 4. x = -1 or below, and NaN, give cell 0. With n
// = 1 every x lands in cell 0.
uint32_t kavro::ClampedCellIndex(double x, uint32_t n)
{
    double last = static_cast<double>(static_cast<uint32_t>(n - 1));
    double v = (x + 1.0) * 0.5 * last;
    if (v > last)
        v = last;
    return v < 0.0 || std::isnan(v) ? 0 : static_cast<uint32_t>(v);
}

CGrass::CGrass()
{
    SetNameText(L"Grass");
    RegisterProperties();
    // Render state 1 is the only value for which UpdateDrawData builds draw data.
    m_RenderState.AssignValue(1);
    m_iLate = 1;
    m_DrawVertices.SetOwner(static_cast<IGrass *>(this));
}

CGrass::~CGrass()
{
    ReleaseAtlas();
}

// Releases the one reference held on the atlas. Resetting the pointer makes a second call do
// nothing.
void CGrass::ReleaseAtlas()
{
    if (m_pAtlas)
        m_pAtlas->GetObjectInterface()->Release();
    m_pAtlas = nullptr;
}

STDMETHODIMP CGrass::GetRenderState(IDWORDProperty **out)
{
    return HandOut(m_RenderState, out);
}

STDMETHODIMP CGrass::GetSwardType(UINT index, SWARDTYPE *out)
{
    if (!out)
        return E_POINTER;
    if (index >= m_Swards.GetCount())
        return E_INVALIDARG;
    *out = m_Swards[index];
    return S_OK;
}

STDMETHODIMP CGrass::SetSwardType(UINT index, const SWARDTYPE *in)
{
    if (!in)
        return E_POINTER;
    if (index >= m_Swards.GetCount())
        return E_INVALIDARG;
    SWARDTYPE old = m_Swards[index];
    m_Swards[index] = *in;
    // Only a share edit on an unchanged texture rescales the other types around the new share and
    // picks every placed instance's type again. A call that also changes the texture keeps all
    // shares as given.
    if (in->Texture == old.Texture && !(in->Share == old.Share))
        BalanceShares(index);
    SwardsChanged();
    return S_OK;
}

STDMETHODIMP CGrass::AddSwardType(const SWARDTYPE *in)
{
    // A null argument appends the default type. The balance keeps the new type's own share and
    // scales the others to fill the rest of 100.
    m_Swards.Append(in ? *in : kDefaultSward);
    BalanceShares(m_Swards.GetCount() - 1);
    SwardsChanged();
    return S_OK;
}

STDMETHODIMP CGrass::RemoveSwardType(UINT index)
{
    if (index >= m_Swards.GetCount())
        return E_INVALIDARG;
    m_Swards.RemoveAt(index);
    // Rebalances around the type that is now first. After removing the last type the list is
    // empty, and BalanceShares returns at once.
    BalanceShares(0);
    SwardsChanged();
    return S_OK;
}

STDMETHODIMP CGrass::GetSwardTypeCount(UINT *out)
{
    if (!out)
        return E_POINTER;
    *out = m_Swards.GetCount();
    return S_OK;
}

void CGrass::SwardsChanged()
{
    // The atlas must be packed again for the changed textures, and the instances placed again,
    // because their type indices and the atlas slots both follow the list.
    SetChanged(1);
    m_bAtlasDirty = 1;
    m_Area.redistribute = 1;
}

uint32_t CGrass::PickSwardType()
{
    // Scales the draw by 100 / 32767 so it can be compared with the running total of the shares.
    double r = RandomDraw() / 32767.0 * 100.0;
    double sum = 0.0;
    // Returns the first type whose running total reaches r. Shares 30 and 70 with r = 45 give sums
    // 30, then 100, so type 1. If the shares total less than r, or there are no types, type 0 is
    // returned.
    for (uint32_t i = 0; i < m_Swards.GetCount(); ++i) {
        sum += m_Swards[i].Share;
        if (sum >= r)
            return i;
    }
    return 0;
}

// Keeps the share at index and scales every other share by (100 - share) / (sum of others), so the
// total becomes 100. A share of 60 with others of 20 and 30 gives a scale of 40 / 50 = 0.8, hence
// 16 and 24. If the others are all zero they stay zero. A lone type gets 100.
void CGrass::BalanceShares(uint32_t index)
{
    const uint32_t count = m_Swards.GetCount();
    if (index >= count)
        return;
    const double a = m_Swards[index].Share;
    if (count == 1) {
        m_Swards[index].Share = 100.0;
    } else {
        double others = 0.0;
        for (uint32_t i = 0; i < count; ++i)
            if (i != index)
                others += m_Swards[i].Share;
        if (others > 0.0) {
            double scale = (100.0 - a) / others;
            for (uint32_t i = 0; i < count; ++i)
                if (i != index)
                    m_Swards[i].Share = scale * m_Swards[i].Share;
        }
    }
    // Every occupied cell draws its type again, so any rebalance reshuffles which grass shows
    // where.
    for (uint32_t row = 0; row < m_Cells.GetHeight(); ++row)
        for (uint32_t column = 0; column < m_Cells.GetWidth(); ++column) {
            int32_t instance = m_Cells.At(column, row);
            if (instance >= 0)
                m_Instances[static_cast<uint32_t>(instance)].SwardTypeIndex = static_cast<int32_t>(PickSwardType());
        }
}

void CGrass::RegisterProperties()
{
    Base::RegisterProperties();
    RegisterProperty(m_RenderState);
    UpdateLinkedFlag();
}

void CGrass::SetGridSize(uint32_t n)
{
    // Only the grid is reset here; the instance list is cleared separately by Redistribute.
    m_Cells.SetSize(n, n);
    for (uint32_t i = 0; i < m_Cells.GetCellCount(); ++i)
        m_Cells.GetData()[i] = -1;
}

void CGrass::SetCell(uint32_t column, uint32_t row, const VERTEX3D *point)
{
    // Null points and cells outside the grid are ignored.
    if (!point || column >= m_Cells.GetWidth() || row >= m_Cells.GetHeight())
        return;
    int32_t &cell = m_Cells.At(column, row);
    // An empty cell gets a new instance appended to the list, and the cell stores that instance's
    // index.
    if (cell < 0) {
        cell = static_cast<int32_t>(m_Instances.GetCount());
        SWARDINSTANCE instance = {};
        instance.X = static_cast<float>(point->x);
        instance.Y = static_cast<float>(point->y);
        instance.Z = static_cast<float>(point->z);
        m_Instances.Append(instance);
    } else {
        SWARDINSTANCE &instance = m_Instances[static_cast<uint32_t>(cell)];
        // An occupied cell keeps the highest point delivered. A lower point leaves X, Y and Z
        // unchanged.
        if (static_cast<double>(instance.Y) < point->y) {
            instance.X = static_cast<float>(point->x);
            instance.Y = static_cast<float>(point->y);
            instance.Z = static_cast<float>(point->z);
        }
    }
    // The type is drawn again on every call, even when the point was not raised.
    m_Instances[static_cast<uint32_t>(cell)].SwardTypeIndex = static_cast<int32_t>(PickSwardType());
}

void CGrass::Redistribute()
{
    m_Cells.Free();
    m_Instances.SetSize(0);
    // With no atlas slots, placement is skipped and the grid and instance list stay empty.
    if (m_Slots.GetCount() == 0)
        return;
    RunDistribution();
    // Frees spare room left over from an earlier, larger placement.
    if (m_Instances.GetCapacity() > m_Instances.GetCount())
        m_Instances.Compact();
}

void CGrass::UpdateDrawData()
{
    RunBaseDrawData();
    m_iRenderState = static_cast<int32_t>(m_RenderState.GetEffectiveValue());
    // Any other render state leaves the previous atlas, instances and vertices as they were.
    if (m_iRenderState != 1)
        return;
    // The atlas comes first because Redistribute places nothing while there are no atlas slots,
    // and BuildDrawVertices reads the slots for its texture coordinates.
    if (m_bAtlasDirty)
        BuildSwardAtlas();
    if (NeedsPlacement())
        Redistribute();
    BuildDrawVertices();
}

void CGrass::BuildDrawVertices()
{
    std_vector<VERTEX3FT, 1> &vertices = m_DrawVertices.Vertices();
    // Without an atlas the buffer holds one unit cross: a quad in the z = 0 plane and one in the x
    // = 0 plane, each spanning -1 to 1, with texture row 1 at the bottom.
    if (!m_pAtlas) {
        static const VERTEX3FT kCross[8] = {{-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}, {-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0},
                                            {0, -1, -1, 0, 1}, {0, -1, 1, 1, 1}, {0, 1, -1, 0, 0}, {0, 1, 1, 1, 0}};
        vertices.SetSize(8);
        memcpy(vertices.GetData(), kCross, sizeof(kCross));
    } else {
        vertices.Free();
        // Sized for every instance up front; instances skipped below are trimmed off at the end by
        // SetSize(k).
        vertices.SetSize(8 * m_Instances.GetCount());
        uint32_t k = 0;
        // Vertices are written in grid order, row by row, not in instance order. Each instance
        // records where its eight vertices landed.
        for (uint32_t row = 0; row < m_Cells.GetHeight(); ++row)
            for (uint32_t column = 0; column < m_Cells.GetWidth(); ++column) {
                int32_t index = m_Cells.At(column, row);
                if (index < 0)
                    continue;
                SWARDINSTANCE &instance = m_Instances[static_cast<uint32_t>(index)];
                uint32_t type = static_cast<uint32_t>(instance.SwardTypeIndex);
                // An instance whose sward type is gone has no vertices of its own.
                if (type >= m_Swards.GetCount() || type >= m_Slots.GetCount()) {
                    for (int32_t &v : instance.VertexIndex)
                        v = -1;
                    continue;
                }
                const SWARDTYPE &sward = m_Swards[type];
                const AtlasSlot &slot = m_Slots[type];
                // The four horizontal corner offsets: plus and minus HalfSizeX along x for the
                // first quad, and plus and minus HalfSizeZ along z for the second.
                double offsets[4][2] = {
                    {-sward.HalfSizeX, 0.0}, {0.0, -sward.HalfSizeZ}, {sward.HalfSizeX, 0.0}, {0.0, sward.HalfSizeZ}};
                // The angle column * row is fixed for each cell, so a rebuild repeats it. Cells in
                // row 0 or column 0 get angle 0.
                double angle = static_cast<double>(column) * static_cast<double>(row);
                for (auto &o : offsets)
                    RotatePoint2D(o[0], o[1], 0.0, 0.0, angle);
                // The quad spans Y plus or minus HalfSizeY, raised by OffsetY. Y = 2, HalfSizeY =
                // 0.5 and OffsetY = 0.5 give a span from 2 to 3.
                const float yb = static_cast<float>(instance.Y - sward.HalfSizeY + sward.OffsetY);
                const float yt = static_cast<float>(instance.Y + sward.HalfSizeY + sward.OffsetY);
                const float u0 = static_cast<float>(slot.U0), u1 = static_cast<float>(slot.U1);
                const float v0 = static_cast<float>(slot.V0), v1 = static_cast<float>(slot.V1);
                auto at = [&](int corner, float y, float s, float t) {
                    return VERTEX3FT{static_cast<float>(instance.X + offsets[corner][0]), y,
                                     static_cast<float>(instance.Z + offsets[corner][1]), s, t};
                };
                // Each quad runs bottom-left, bottom-right, top-left, top-right, with V1 at the
                // bottom and V0 at the top.
                const VERTEX3FT quad[8] = {at(0, yb, u0, v1), at(2, yb, u1, v1), at(0, yt, u0, v0), at(2, yt, u1, v0),
                                           at(1, yb, u0, v1), at(3, yb, u1, v1), at(1, yt, u0, v0), at(3, yt, u1, v0)};
                for (uint32_t j = 0; j < 8; ++j) {
                    vertices[k + j] = quad[j];
                    instance.VertexIndex[j] = static_cast<int32_t>(k + j);
                }
                k += 8;
            }
        vertices.SetSize(k);
    }

    uint32_t length = 0;
    if (m_Cells.GetCellCount()) {
        const double reach = Area().effectiveZeroAlpha;
        // Counts the cells that the window from -reach to reach covers on each axis. A width of
        // 101 with reach 0.1 gives cells 45 to 55, which is 11 cells.
        uint32_t nx = ClampedCellIndex(reach, m_Cells.GetWidth()) - ClampedCellIndex(-reach, m_Cells.GetWidth()) + 1;
        uint32_t nz = ClampedCellIndex(reach, m_Cells.GetHeight()) - ClampedCellIndex(-reach, m_Cells.GetHeight()) + 1;
        // Two quads per cell. An empty grid gives a length of 0.
        length = 2 * nx * nz;
    }
    m_QuadCounts.Free();
    m_QuadCounts.SetSize(length);
    for (int32_t &count : m_QuadCounts)
        count = 4;
    m_Near.Reset(length);
    m_Far.Reset(length);
}

void GrassQuadList::Resize(uint32_t length)
{
    // Growing may move the quads: every pointer is set again.
    quads.SetSize(length);
    pointers.SetSize(length);
    for (uint32_t i = 0; i < length; ++i)
        pointers[i] = quads[i];
}

void GrassQuadList::Reset(uint32_t length)
{
    quads.Free();
    pointers.Free();
    Resize(length);
    count = 0;
}

void GrassQuadList::AddInstance(const int32_t (&indices)[8])
{
    // Grows to twice what is needed: a count of 10 in room for 10 becomes room for 24.
    if (count + 2 > quads.GetCount())
        Resize(2 * (count + 2));
    memcpy(quads[count++], indices, sizeof(quads[0]));
    memcpy(quads[count++], indices + 4, sizeof(quads[0]));
}

void CGrass::ExportVertices(UINT, IVertexBuffer *sink)
{
    // Adds one ground point per occupied cell, in grid order; the mode is not used.
    for (uint32_t row = 0; row < m_Cells.GetHeight(); ++row)
        for (uint32_t column = 0; column < m_Cells.GetWidth(); ++column) {
            int32_t index = m_Cells.At(column, row);
            if (index < 0)
                continue;
            const SWARDINSTANCE &instance = m_Instances[static_cast<uint32_t>(index)];
            VERTEX3D point(instance.X, instance.Y, instance.Z);
            sink->AddVertex(&point, VERTEXFORMAT_VERTEX3D);
        }
}

// ---- Object stream ------------------------------------------------------------------------------------

void CGrass::DescribeOwnSections(SectionTable &table)
{
    table.Add(kSectionRenderState, "SN_GRASS_RENDERSTATE").Records(m_RenderState);
    table.Add(kSectionSwardTypes, "SN_GRASS_SWARDTYPES").Custom();
}

void CGrass::WriteOwnSection(int64_t id, PayloadWriter &w)
{
    if (id != kSectionSwardTypes)
        return;
    // Layout: the count, then for each type its texture as an int32 followed by five doubles.
    w.PutUInt32(m_Swards.GetCount());
    for (const SWARDTYPE &s : m_Swards) {
        w.PutInt32(s.Texture);
        w.PutDouble(s.Share);
        w.PutDouble(s.OffsetY);
        w.PutDouble(s.HalfSizeX);
        w.PutDouble(s.HalfSizeY);
        w.PutDouble(s.HalfSizeZ);
    }
}

void CGrass::ReadOwnSection(int64_t id, PayloadReader &payload)
{
    if (id != kSectionSwardTypes)
        return;
    int64_t count = payload.GetInt64();
    int64_t left = payload.Remaining();
    // A negative or too large count, or one whose records would run past the payload, raises a
    // warning and keeps the current sward types.
    if (count < 0 || count >= KV_SHRINK || left < 0 || static_cast<uint64_t>(count) * kSwardRecordBytes > static_cast<uint64_t>(left)) {
        payload.WarnBeyondEnd();
        return;
    }
    m_Swards.SetSize(static_cast<uint32_t>(count));
    for (SWARDTYPE &s : m_Swards) {
        s.Texture = payload.GetInt32();
        s.Share = payload.GetDouble();
        s.OffsetY = payload.GetDouble();
        s.HalfSizeX = payload.GetDouble();
        s.HalfSizeY = payload.GetDouble();
        s.HalfSizeZ = payload.GetDouble();
    }
}

void CGrass::FinishRead()
{
    Base::FinishRead();
    // Loaded types need a new atlas, which the next UpdateDrawData with render state 1 builds.
    m_bAtlasDirty = 1;
}

void CGrass::EnumIndexProperties(IndexVisitor &visitor)
{
    Base::EnumIndexProperties(visitor);
    // Each texture index is passed by reference so the visitor can rewrite it in place.
    for (SWARDTYPE &s : m_Swards)
        visitor.VisitValue(IndexKind::Texture, s.Texture);
}
