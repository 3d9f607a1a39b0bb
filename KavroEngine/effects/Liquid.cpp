/*
 * Implements the liquid effect as a square grid of cells plus dome and ball meshes built for the
 * blended pass. Each cell is placed at the highest point fed to it and given random bubble or
 * eruption values. SetGridSize must size the grids before SetCell writes them. SetCell draws each
 * cell's random values from the radius, occurrence and angle settings, so the setters of those
 * settings reseed every non-empty cell through ReseedCells. UpdateDrawData reads the properties
 * and, in render state 1 only, rebuilds the meshes that the liquid states enable. The plain double
 * settings and the three liquid states are saved through custom sections.
 */
#include "Liquid.h"

#include "ClassRegistry.h"
#include "Geometry.h"
#include "Tessellation.h"

#include <cfloat>
#include <cmath>

using namespace kavro;

KAVRO_REGISTER_CLASS(CLiquid, TC_LIQUID, AdvancedObject, &IID_ILiquid, NULL, true, true);

namespace {

constexpr double kPi = 3.14159265358979323846;
// This is the lowest possible y, so SetCell's higher-point test replaces it with the first real
// point.
const VERTEX3D kUnplacedPoint(0.0, -DBL_MAX, 0.0);

template <class T>
void SizeGrid(std_vector2d<T> &grid, uint32_t n)
{
    grid.SetSize(n, n);
}

template <class T>
void FillGrid(std_vector2d<T> &grid, const T &value)
{
    // Writing through the raw data gives every cell the value, whatever the grid's width and
    // height.
    for (uint32_t i = 0; i < grid.GetCellCount(); ++i)
        grid.GetData()[i] = value;
}

} // namespace

CLiquid::CLiquid()
{
    SetNameText(L"Liquid");
    RegisterProperties();
    m_Colors[0].AssignValue(0x7F007FFF);
    m_Colors[1].AssignValue(0x1F007FFF);
    m_Diffusion.AssignValue(0.25);
    m_RenderState.AssignValue(1);
    m_StateDiffused.AssignValue(1);
    m_EruptionTexture.AssignValue(-1);
    m_iLate = 1;
    m_Draw.bubbleStrips.SetOwner(static_cast<ILiquid *>(this));
    m_Draw.ballStrips.SetOwner(static_cast<ILiquid *>(this));
}

// ---- ILiquid ------------------------------------------------------------------------------------------

STDMETHODIMP CLiquid::GetColor(DWORD which, ICOLORREFProperty **out)
{
    return HandOutAt(m_Colors, 2, which, out);
}

STDMETHODIMP CLiquid::GetDiffusion(IDOUBLEProperty **out)
{
    return HandOut(m_Diffusion, out);
}

STDMETHODIMP CLiquid::GetRenderState(IDWORDProperty **out)
{
    return HandOut(m_RenderState, out);
}

STDMETHODIMP CLiquid::GetStateDiffused(IBOOLProperty **out)
{
    return HandOut(m_StateDiffused, out);
}

STDMETHODIMP CLiquid::GetEruptionTexture(IINTProperty **out)
{
    return HandOut(m_EruptionTexture, out);
}

// which is 0 to 2, for bubbles, eruption or light maps, in the order of their stream sections.
STDMETHODIMP CLiquid::GetLiquidState(DWORD which, DWORD *out)
{
    if (!out)
        return E_POINTER;
    if (which > 2)
        return E_INVALIDARG;
    *out = m_LiquidStates[which];
    return S_OK;
}

STDMETHODIMP CLiquid::SetLiquidState(DWORD which, DWORD value)
{
    if (which > 2)
        return E_INVALIDARG;
    m_LiquidStates[which] = value;
    // Marks the object changed; the liquid states decide which meshes UpdateDrawData builds.
    SetChanged(1);
    return S_OK;
}

double *CLiquid::RadiusMember(DWORD which)
{
    // Indexes 0 to 4 select the bubble minimum and maximum, the eruption minimum and maximum, and
    // the light-map radius. Any other index gives null, and the callers then return E_INVALIDARG.
    double *members[5] = {&m_dBubbleMinRadius, &m_dBubbleMaxRadius, &m_dEruptionMinRadius, &m_dEruptionMaxRadius,
                          &m_dLightMapRadius};
    return which < 5 ? members[which] : nullptr;
}

STDMETHODIMP CLiquid::GetRadius(DWORD which, double *out)
{
    if (!out)
        return E_POINTER;
    double *member = RadiusMember(which);
    if (!member)
        return E_INVALIDARG;
    *out = *member;
    return S_OK;
}

STDMETHODIMP CLiquid::SetRadius(DWORD which, double radius)
{
    double *member = RadiusMember(which);
    if (!member)
        return E_INVALIDARG;
    *member = radius;
    // Per-cell radii are drawn once in SetCell, so a new range takes effect only by reseeding.
    // Reseeding also redraws each cell's kind and its eruption values.
    ReseedCells();
    return S_OK;
}

STDMETHODIMP CLiquid::SetBubbleGrowth(double value)
{
    m_dBubbleGrowth = value;
    return S_OK;
}

STDMETHODIMP CLiquid::SetEruptionOccurrence(double percent)
{
    m_dEruptionOccurrence = percent;
    // The occurrence decides each cell's kind, so every set cell draws its kind again.
    ReseedCells();
    return S_OK;
}

STDMETHODIMP CLiquid::SetEruptionMaxAngle(double degrees)
{
    m_dEruptionMaxAngle = degrees;
    ReseedCells();
    return S_OK;
}

STDMETHODIMP CLiquid::SetEruptionMaxHeight(double value)
{
    m_dEruptionMaxHeight = value;
    return S_OK;
}

STDMETHODIMP CLiquid::SetEruptionPeriod(double value)
{
    // The negated test also rejects NaN, which fails every comparison.
    if (!(value > 0.0))
        return E_INVALIDARG;
    m_dEruptionPeriod = value;
    return S_OK;
}

STDMETHODIMP CLiquid::SetEruptionPause(double value)
{
    // Pause and period feed each cell's phase, but changing them does not reseed; cells keep their
    // phases until the next reseed.
    m_dEruptionPause = value;
    return S_OK;
}

void CLiquid::RegisterProperties()
{
    Base::RegisterProperties();
    // Only these six values are properties. The radii, growth, eruption settings and liquid states
    // live in plain members saved through custom sections.
    RegisterProperty(m_RenderState);
    RegisterProperty(m_Colors[0]);
    RegisterProperty(m_Colors[1]);
    RegisterProperty(m_Diffusion);
    RegisterProperty(m_StateDiffused);
    RegisterProperty(m_EruptionTexture);
    UpdateLinkedFlag();
}

// ---- Cells --------------------------------------------------------------------------------------------

void CLiquid::SetGridSize(uint32_t n)
{
    // All grids are n by n, so one column and row index fits each of them. Only points, kinds and
    // the drawn flags get starting values here; SetCell writes the per-cell random grids.
    SizeGrid(m_Draw.points, n);
    FillGrid(m_Draw.points, kUnplacedPoint);
    SizeGrid(m_Draw.kinds, n);
    FillGrid<int32_t>(m_Draw.kinds, LIQUIDCELL_EMPTY);
    SizeGrid(m_Draw.eruptionDrawn, n);
    FillGrid<int32_t>(m_Draw.eruptionDrawn, 0);
    SizeGrid(m_Draw.eruptionAlphas, n);
    SizeGrid(m_Draw.bubbleRadii, n);
    SizeGrid(m_Draw.eruptionRadii, n);
    SizeGrid(m_Draw.eruptionAngles, n);
    SizeGrid(m_Draw.eruptionDirections, n);
    SizeGrid(m_Draw.eruptionPositions, n);
    SizeGrid(m_Draw.eruptionPhases, n);
}

void CLiquid::SetCell(uint32_t column, uint32_t row, const VERTEX3D *point)
{
    // Every grid has the side of the kind grid (SetGridSize sizes them together).
    if (column >= m_Draw.kinds.GetWidth() || row >= m_Draw.kinds.GetHeight() ||
        m_Draw.points.GetWidth() != m_Draw.kinds.GetWidth())
        return;
    // A null point, as from ReseedCells, keeps the stored point. Otherwise the higher of the two
    // wins, so repeated calls for one cell keep its top point.
    if (point && m_Draw.points.At(column, row).y < point->y)
        m_Draw.points.At(column, row) = *point;

    // Occurrence is a percentage: at 25, any draw below 0.25 makes an eruption. A set cell always
    // ends as a bubble or an eruption, never empty.
    const bool erupts = RandomUnit() * 100.0 < m_dEruptionOccurrence;
    m_Draw.kinds.At(column, row) = erupts ? LIQUIDCELL_ERUPTION : LIQUIDCELL_BUBBLE;
    if (!erupts) {
        // For example, min 0.1, max 0.3 and a draw of 0.5 give a radius of 0.2.
        m_Draw.bubbleRadii.At(column, row) = m_dBubbleMinRadius + RandomUnit() * (m_dBubbleMaxRadius - m_dBubbleMinRadius);
        return;
    }
    // A maximum that truncates to a whole number other than 0 draws the angle, limited to 0 to 90
    // degrees; the test and the limit work on the double, so that a NaN (no angle) or a huge value
    // never meets an integer conversion.
    int32_t angle = 0;
    // For example, max angle 45 with a draw of 0.5 gives 22. A max of 120 is limited to 90, -30
    // gives 0, and 0.5 skips the draw and gives 0.
    if (std::fabs(m_dEruptionMaxAngle) >= 1.0) {
        double limit = m_dEruptionMaxAngle < 0.0 ? 0.0 : (m_dEruptionMaxAngle > 90.0 ? 90.0 : m_dEruptionMaxAngle);
        angle = static_cast<int32_t>(RandomUnit() * limit);
    }
    m_Draw.eruptionAngles.At(column, row) = angle;
    double u1 = RandomUnit(), u2 = RandomUnit(), u3 = RandomUnit(), u4 = RandomUnit();
    // Each direction component is the difference of two draws.
    m_Draw.eruptionDirections.At(column, row) = Direction{u1 - u2, u3 - u4};
    m_Draw.eruptionRadii.At(column, row) =
        m_dEruptionMinRadius + RandomUnit() * (m_dEruptionMaxRadius - m_dEruptionMinRadius);
    // The phase falls within one pause-plus-period cycle.
    m_Draw.eruptionPhases.At(column, row) = RandomUnit() * (m_dEruptionPause + m_dEruptionPeriod);
}

void CLiquid::ReseedCells()
{
    // Only cells already set are redrawn, keeping their points; empty cells stay empty.
    for (uint32_t row = 0; row < m_Draw.kinds.GetHeight(); ++row)
        for (uint32_t column = 0; column < m_Draw.kinds.GetWidth(); ++column)
            if (m_Draw.kinds.At(column, row) != LIQUIDCELL_EMPTY)
                SetCell(column, row, nullptr);
}

void CLiquid::Redistribute()
{
    // The stored points are cleared before the distribution runs again.
    m_Draw.points.Free();
    RunDistribution();
}

// ---- Draw data ----------------------------------------------------------------------------------------

void CLiquid::UpdateDrawData()
{
    RunBaseDrawData();
    m_Draw.bubbleColor = m_Colors[0].GetEffectiveValue();
    m_Draw.lightMapColor = m_Colors[1].GetEffectiveValue();
    const double diffusion = m_Diffusion.GetFloatSafeValue();
    m_Draw.renderState = m_RenderState.GetEffectiveValue();
    const BOOL diffused = m_StateDiffused.GetEffectiveValue();
    // The texture index is resolved even when no geometry is built.
    m_Draw.eruptionTexture = ResolvePackedIndex(IndexHolder(), m_EruptionTexture.GetEffectiveValue(), ModelList::Textures);
    // Only render state 1 builds geometry; any other state leaves the previous meshes as they are.
    if (m_Draw.renderState != 1)
        return;
    if (NeedsPlacement())
        Redistribute();
    // Liquid state 0 (bubbles) builds the dome and state 1 (eruption) builds the ball; state 2
    // builds nothing here.
    if (m_LiquidStates[0])
        BuildDome();
    if (m_LiquidStates[1])
        BuildBall(diffusion, diffused);
}

void CLiquid::BuildDome()
{
    const uint32_t n = EffectSegmentCount(PolygonCountOf(GetFactoryObject()));
    // Rings run down from the top pole in steps of π/(n - 1). With n = 8 that is 5 rings, the last
    // at π/2 - 4π/7, about 13 degrees below the equator.
    const uint32_t rings = n / 2 + 1;
    m_Draw.domeSegments = n;
    m_Draw.domePoints.SetSize(n * rings);
    for (uint32_t i = 0; i < rings; ++i) {
        const double a = kPi / 2.0 - i * kPi / (n - 1);
        for (uint32_t j = 0; j < n; ++j) {
            const double b = j * 2.0 * kPi / n;
            // The dome has unit radius; no per-bubble size is applied here.
            m_Draw.domePoints[i * n + j] = VERTEX3D(std::cos(b) * std::cos(a), std::sin(a), std::sin(b) * std::cos(a));
        }
    }
    std_vector<VERTEX3F, 1> &strips = m_Draw.bubbleStrips.Vertices();
    // There are n/2 strips of 2n + 2 vertices, each holding one band's columns plus a pair that
    // repeats column 0: n = 8 gives 4 strips and 72 vertices.
    strips.SetSize((n / 2) * (n + 1) * 2);
    m_Draw.bubbleFirst.SetSize(0);
    m_Draw.bubbleCounts.SetSize(0);
    uint32_t k = 0;
    auto put = [&](uint32_t ring, uint32_t j) {
        const VERTEX3D &p = m_Draw.domePoints[ring * n + j];
        strips[k++] = VERTEX3F{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    };
    for (uint32_t g = 0; g < n / 2; ++g) {
        for (uint32_t j = 0; j < n; ++j) {
            put(g + 1, j);
            put(g, j);
        }
        put(g + 1, 0);
        put(g, 0);
        m_Draw.bubbleFirst.Append(static_cast<int32_t>(g * (n + 1) * 2));
        m_Draw.bubbleCounts.Append(static_cast<int32_t>(2 * n + 2));
    }
    // The same strips as triangles, each in its strip's turn, without those of no area (two
    // corners alike, as at the top): the blended pass draws the domes from them, placed on the
    // processor (the strips' own copy goes to the renderer's buffer).
    m_Draw.bubbleDome.SetSize(0);
    for (uint32_t i = 0; i < strips.GetCount(); ++i)
        m_Draw.bubbleDome.Append(strips[i]);
    m_Draw.bubbleTriangles.SetSize(0);
    auto same = [&](uint32_t a, uint32_t b) {
        return strips[a].x == strips[b].x && strips[a].y == strips[b].y && strips[a].z == strips[b].z;
    };
    for (uint32_t g = 0; g < n / 2; ++g) {
        const uint32_t first = g * (n + 1) * 2;
        for (uint32_t i = 0; i + 2 < 2 * n + 2; ++i) {
            // Odd steps swap the first two indices so every triangle keeps the strip's winding: i
            // = 0 gives (0, 1, 2) and i = 1 gives (2, 1, 3).
            const uint32_t a = first + i + (i & 1), b = first + i + 1 - (i & 1), c = first + i + 2;
            if (same(a, b) || same(b, c) || same(a, c))
                continue;
            // The indices point into bubbleDome, which holds the same order as the strips.
            m_Draw.bubbleTriangles.Append(a);
            m_Draw.bubbleTriangles.Append(b);
            m_Draw.bubbleTriangles.Append(c);
        }
    }
    // rimPoints is sized to the segment count but not filled here.
    m_Draw.rimPoints.SetSize(n);
}

void CLiquid::BuildBall(double diffusion, BOOL diffused)
{
    // A fixed 8 by 8 grid covers the whole sphere: rows run from +π/2 to -π/2 in seven steps, with
    // texture coordinates u = column / 8 and v = row / 7.
    m_Draw.ballRings = 8;
    m_Draw.ballPoints.SetSize(64);
    for (uint32_t i = 0; i < 8; ++i) {
        const double a = kPi / 2.0 - i * kPi / 7.0;
        for (uint32_t j = 0; j < 8; ++j) {
            const double b = j * 2.0 * kPi / 8.0;
            m_Draw.ballPoints[i * 8 + j] =
                VERTEX3DT(std::cos(b) * std::cos(a), std::sin(a), std::sin(b) * std::cos(a), j / 8.0, i / 7.0);
        }
    }
    if (diffused) {
        // The offsets are reset before each point is passed to Diffuse with the diffusion amount.
        ResetDiffusionOffsets();
        for (VERTEX3DT &p : m_Draw.ballPoints)
            Diffuse(p, diffusion);
    }
    std_vector<VERTEX3FT, 1> &strips = m_Draw.ballStrips.Vertices();
    // The ball has 7 strips of 9 vertex pairs, 126 vertices in all.
    strips.SetSize(7 * 9 * 2);
    m_Draw.ballFirst.SetSize(0);
    m_Draw.ballCounts.SetSize(0);
    uint32_t k = 0;
    // The closing pair repeats column 0's position with u = 1 instead of 0, so the last quad maps
    // from u = 7/8 to 1 rather than back to 0.
    auto put = [&](uint32_t ring, uint32_t j, bool wrap) {
        const VERTEX3DT &p = m_Draw.ballPoints[ring * 8 + j];
        strips[k++] = VERTEX3FT{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                                wrap ? 1.0f : static_cast<float>(p.u), static_cast<float>(p.v)};
    };
    for (uint32_t i = 0; i < 7; ++i) {
        for (uint32_t j = 0; j < 8; ++j) {
            put(i + 1, j, false);
            put(i, j, false);
        }
        put(i + 1, 0, true);
        put(i, 0, true);
        m_Draw.ballFirst.Append(static_cast<int32_t>(i * 9 * 2));
        m_Draw.ballCounts.Append(18);
    }
    m_Draw.rimPoints.SetSize(EffectSegmentCount(PolygonCountOf(GetFactoryObject())));
}

void CLiquid::ExportVertices(UINT, IVertexBuffer *sink)
{
    // The mode is ignored: every cell's point is exported row by row, including cells still at
    // kUnplacedPoint.
    for (uint32_t row = 0; row < m_Draw.points.GetHeight(); ++row)
        for (uint32_t column = 0; column < m_Draw.points.GetWidth(); ++column)
            sink->AddVertex(&m_Draw.points.At(column, row), VERTEXFORMAT_VERTEX3D);
}

// ---- Object stream ------------------------------------------------------------------------------------

namespace {

// Section ids: 3 is unused, and the eleven double sections take ids 10 to 20 in kDoubleNames
// order.
enum : int64_t {
    kRenderState = 0, kColorBubbles = 1, kColorLightMaps = 2, kDiffusion = 4, kStateDiffused = 5,
    kEruptionTexture = 6, kStateBubbles = 7, kStateEruption = 8, kStateLightMaps = 9, kFirstDouble = 10,
};

// This order must match the pointer arrays in WriteOwnSection and ReadOwnSection, which index them
// by id - kFirstDouble.
const char *const kDoubleNames[] = {
    "SN_LIQUID_BUBBLE_MIN_BIGGEST_RADIUS", "SN_LIQUID_BUBBLE_MAX_BIGGEST_RADIUS", "SN_LIQUID_BUBBLE_GROWTH",
    "SN_LIQUID_ERUPTION_OCCURRENCE",       "SN_LIQUID_ERUPTION_MIN_RADIUS",       "SN_LIQUID_ERUPTION_MAX_RADIUS",
    "SN_LIQUID_ERUPTION_MAX_ANGLE",        "SN_LIQUID_ERUPTION_MAX_HEIGHT",       "SN_LIQUID_ERUPTION_PERIOD",
    "SN_LIQUID_ERUPTION_PAUSE",            "SN_LIQUID_LIGHTMAP_RADIUS"};
constexpr int64_t kDoubleCount = sizeof(kDoubleNames) / sizeof(kDoubleNames[0]);

} // namespace

void CLiquid::DescribeOwnSections(SectionTable &table)
{
    // The table records the property sections itself; the Custom ones are the ids that
    // WriteOwnSection and ReadOwnSection handle.
    table.Add(kColorBubbles, "SN_LIQUID_COLOR_BUBBLES").Records(m_Colors[0]);
    table.Add(kColorLightMaps, "SN_LIQUID_COLOR_LIGHTMAPS").Records(m_Colors[1]);
    table.Add(kDiffusion, "SN_LIQUID_DIFFUSION").Records(m_Diffusion);
    table.Add(kRenderState, "SN_LIQUID_RENDERSTATE").Records(m_RenderState);
    table.Add(kStateDiffused, "SN_LIQUID_STATE_DIFFUSED").Records(m_StateDiffused);
    table.Add(kEruptionTexture, "SN_LIQUID_ERUPTION_TEXTURE").Records(m_EruptionTexture);
    table.Add(kStateBubbles, "SN_LIQUID_LIQUIDSTATE_BUBBLES").Custom();
    table.Add(kStateEruption, "SN_LIQUID_LIQUIDSTATE_ERUPTION").Custom();
    table.Add(kStateLightMaps, "SN_LIQUID_LIQUIDSTATE_LIGHTMAPS").Custom();
    for (int64_t i = 0; i < kDoubleCount; ++i)
        table.Add(kFirstDouble + i, kDoubleNames[i]).Custom();
}

void CLiquid::WriteOwnSection(int64_t id, PayloadWriter &w)
{
    double *doubles[kDoubleCount] = {&m_dBubbleMinRadius,   &m_dBubbleMaxRadius,   &m_dBubbleGrowth,
                                     &m_dEruptionOccurrence, &m_dEruptionMinRadius, &m_dEruptionMaxRadius,
                                     &m_dEruptionMaxAngle,  &m_dEruptionMaxHeight, &m_dEruptionPeriod,
                                     &m_dEruptionPause,     &m_dLightMapRadius};
    // Ids 7 to 9 map to m_LiquidStates 0 to 2, written as 32-bit integers; any other id writes
    // nothing here.
    if (id >= kStateBubbles && id <= kStateLightMaps)
        w.PutInt32(static_cast<int32_t>(m_LiquidStates[id - kStateBubbles]));
    else if (id >= kFirstDouble && id < kFirstDouble + kDoubleCount)
        w.PutDouble(*doubles[id - kFirstDouble]);
}

void CLiquid::ReadOwnSection(int64_t id, PayloadReader &payload)
{
    double *doubles[kDoubleCount] = {&m_dBubbleMinRadius,   &m_dBubbleMaxRadius,   &m_dBubbleGrowth,
                                     &m_dEruptionOccurrence, &m_dEruptionMinRadius, &m_dEruptionMaxRadius,
                                     &m_dEruptionMaxAngle,  &m_dEruptionMaxHeight, &m_dEruptionPeriod,
                                     &m_dEruptionPause,     &m_dLightMapRadius};
    if (id >= kStateBubbles && id <= kStateLightMaps) {
        // A short payload raises a warning and leaves the stored value unchanged. Reading does not
        // reseed the cells.
        if (payload.Remaining() >= 8)
            m_LiquidStates[id - kStateBubbles] = static_cast<uint32_t>(payload.GetInt32());
        else
            payload.WarnBeyondEnd();
    } else if (id >= kFirstDouble && id < kFirstDouble + kDoubleCount) {
        if (payload.Remaining() >= 8)
            *doubles[id - kFirstDouble] = payload.GetDouble();
        else
            payload.WarnBeyondEnd();
    }
}

void CLiquid::EnumIndexProperties(IndexVisitor &visitor)
{
    // Adds the eruption texture to the base's index properties as a texture index.
    Base::EnumIndexProperties(visitor);
    visitor.VisitProperty(IndexKind::Texture, m_EruptionTexture);
}
