/*
 * Registers the light cone and glare effect classes and turns their properties into draw data.
 * Each UpdateDrawData reads the effective property values, rebuilds the float vertex buffer with
 * its fan or strip ranges, and fills the eight bounding-box corners. ExportVertices reads only
 * that draw data, so its output follows the last UpdateDrawData call. The cone is one fan of 33
 * points, scaled once per pane. The glare is either nested ellipsoid shells drawn as triangle
 * strips or a stack of flat rectangles. Both clamp their layer count to kMaxLayers.
 */
#include "Lights.h"

#include "ClassRegistry.h"
#include "Geometry.h"
#include "Tessellation.h"

#include <cmath>
#include <initializer_list>

using namespace kavro;

KAVRO_REGISTER_CLASS(CLightCone, TC_LIGHTCONE, AdvancedObject, &IID_ILightCone, NULL, true, true);
KAVRO_REGISTER_CLASS(CGlare, TC_GLARE, AdvancedObject, &IID_IGlare, NULL, true, true);

namespace {

constexpr double kPi = 3.14159265358979323846;

// Narrows a coloured double vertex to floats, scaling x and z by scaleXZ and y by scaleY. It
// splits the colour into four bytes from the lowest up, so the top byte comes last. For example,
// scaleXZ 0.5 turns (2, 1, 4) into (1, 1, 2).
VERTEX3FC ToFloat(const VERTEX3DC &v, double scaleXZ = 1.0, double scaleY = 1.0)
{
    return VERTEX3FC{static_cast<float>(v.x * scaleXZ), static_cast<float>(v.y * scaleY),
                     static_cast<float>(v.z * scaleXZ),  static_cast<uint8_t>(v.color & 0xFF),
                     static_cast<uint8_t>((v.color >> 8) & 0xFF), static_cast<uint8_t>((v.color >> 16) & 0xFF),
                     static_cast<uint8_t>(v.color >> 24)};
}

// Corner c of the box of half sizes (hx, hy, hz): + for bit 0 (x), 1 (y), 2 (z), - otherwise.
void BoxCorners(VERTEX3D (&corners)[8], const double (&low)[3], const double (&high)[3])
{
    // Each bit of c picks high over low on one axis. So c = 5 (bits 0 and 2) gives (high x, low y,
    // high z), and c = 0 and c = 7 are opposite extremes. CGlare::ExportVertices builds its faces
    // from this numbering.
    for (int c = 0; c < 8; ++c)
        corners[c] = VERTEX3D((c & 1) ? high[0] : low[0], (c & 2) ? high[1] : low[1], (c & 4) ? high[2] : low[2]);
}

} // namespace

// ---- Light cone -----------------------------------------------------------------------------------------

CLightCone::CLightCone()
{
    SetNameText(L"LightCone");
    RegisterProperties();
    m_RenderState.AssignValue(1);
    m_Source.AssignValue(VERTEX3D(0, 0, 0));
    m_Axis.AssignValue(VECTOR3D(0, -1, 0));
    // Defaults are a 20-degree main opening, a 30-degree second opening that is used only when
    // elliptic is on, and no axe rotation.
    m_Angles[0].AssignValue(20.0);
    m_Angles[1].AssignValue(30.0);
    m_Angles[2].AssignValue(0.0);
    m_Height.AssignValue(1.0);
    m_Color.AssignValue(0x00FFFFFF);
    m_States[0].AssignValue(1);
    m_States[1].AssignValue(1);
    m_States[2].AssignValue(0);
    m_InnerDensity.AssignValue(32);
    m_Luminance.AssignValue(127);
    m_iLate = 1;
    m_Draw.panes.SetOwner(static_cast<ILightCone *>(this));
}

STDMETHODIMP CLightCone::GetRenderState(IDWORDProperty **out) { return HandOut(m_RenderState, out); }
STDMETHODIMP CLightCone::GetSource(IVERTEX3DProperty **out) { return HandOut(m_Source, out); }
STDMETHODIMP CLightCone::GetAxeVector(IVECTOR3DProperty **out) { return HandOut(m_Axis, out); }
// Index 0 is the main angle, 1 the second and 2 the axe angle; HandOutAt receives the count 3
// along with the index.
STDMETHODIMP CLightCone::GetAngle(DWORD which, IDOUBLEProperty **out) { return HandOutAt(m_Angles, 3, which, out); }
STDMETHODIMP CLightCone::GetHeight(IDOUBLEProperty **out) { return HandOut(m_Height, out); }
STDMETHODIMP CLightCone::GetColor(ICOLORREFProperty **out) { return HandOut(m_Color, out); }
// Index 0 is the pane state, 1 the wrapper state and 2 the elliptic state.
STDMETHODIMP CLightCone::GetState(DWORD which, IBOOLProperty **out) { return HandOutAt(m_States, 3, which, out); }
STDMETHODIMP CLightCone::GetInnerDensity(IDWORDProperty **out) { return HandOut(m_InnerDensity, out); }
STDMETHODIMP CLightCone::GetWrapperSourceLuminance(IDWORDProperty **out) { return HandOut(m_Luminance, out); }

void CLightCone::RegisterProperties()
{
    Base::RegisterProperties();
    RegisterProperty(m_RenderState);
    RegisterProperty(m_Source);
    RegisterProperty(m_Axis);
    RegisterAll(m_Angles);
    RegisterProperty(m_Height);
    RegisterProperty(m_Color);
    RegisterAll(m_States);
    RegisterProperty(m_InnerDensity);
    RegisterProperty(m_Luminance);
    UpdateLinkedFlag();
}

// The numbers are the section ids. The two DWORD sections at the end go through AlphaReferences
// instead of Records.
void CLightCone::DescribeClassSections(SectionTable &table)
{
    table.Add(0, "SN_LIGHTCONE_RENDERSTATE").Records(m_RenderState);
    table.Add(1, "SN_LIGHTCONE_SOURCE").Records(m_Source);
    table.Add(2, "SN_LIGHTCONE_AXEVECTOR").Records(m_Axis);
    table.Add(3, "SN_LIGHTCONE_ANGLE_MAIN").Records(m_Angles[0]);
    table.Add(4, "SN_LIGHTCONE_ANGLE_2ND").Records(m_Angles[1]);
    table.Add(5, "SN_LIGHTCONE_ANGLE_AXE").Records(m_Angles[2]);
    table.Add(6, "SN_LIGHTCONE_HEIGHT").Records(m_Height);
    table.Add(7, "SN_LIGHTCONE_COLOR").Records(m_Color);
    table.Add(8, "SN_LIGHTCONE_STATE_PANE").Records(m_States[0]);
    table.Add(9, "SN_LIGHTCONE_STATE_WRAPPER").Records(m_States[1]);
    table.Add(10, "SN_LIGHTCONE_STATE_ELLIPTIC").Records(m_States[2]);
    table.Add(11, "SN_LIGHTCONE_INNERDENSITY").AlphaReferences(&m_InnerDensity, 1);
    table.Add(12, "SN_LIGHTCONE_WRAPPERSOURCELUMINANCE").AlphaReferences(&m_Luminance, 1);
}

void CLightCone::UpdateDrawData()
{
    Base::UpdateDrawData();
    m_Draw.renderState = m_RenderState.GetEffectiveValue();
    m_Draw.source = m_Source.GetFloatSafeValue();
    m_Draw.axis = m_Axis.GetFloatSafeValue();
    m_Draw.axeAngle = m_Angles[2].GetFloatSafeValue();
    m_Draw.color = m_Color.GetEffectiveValue();
    m_Draw.paneState = m_States[0].GetEffectiveValue();
    m_Draw.wrapperState = m_States[1].GetEffectiveValue();
    m_Draw.luminance = m_Luminance.GetEffectiveValue();
    // The angles, height, elliptic state and density only shape the geometry below and are not
    // kept in m_Draw.
    const double main = m_Angles[0].GetFloatSafeValue();
    const double second = m_Angles[1].GetFloatSafeValue();
    const double height = m_Height.GetFloatSafeValue();
    const BOOL elliptic = m_States[2].GetEffectiveValue();
    const DWORD density = m_InnerDensity.GetEffectiveValue();

    // The rim radius is the tangent of half the opening angle times the height: main 20 and height
    // 1 give tan(10 degrees), about 0.176. Without the elliptic state, r2 equals r1 and the rim is
    // a circle.
    const double r1 = std::tan(main * kPi / 180.0 * 0.5) * height;
    const double r2 = elliptic ? std::tan(second * kPi / 180.0 * 0.5) * height : r1;
    // With panes on, the inner density gives the pane count. With panes off, the wrapper state
    // taken as a number gives one pane when TRUE and none when FALSE. Density 32 draws 32 panes,
    // while density 5000 is cut to kMaxLayers.
    uint32_t panes = m_Draw.paneState ? density : static_cast<uint32_t>(m_Draw.wrapperState);
    if (panes > kMaxLayers)
        panes = kMaxLayers;
    m_Draw.paneCount = panes;

    const COLORREF rgb = m_Draw.color & 0xFFFFFF;
    m_Draw.cone.SetSize(kConeVertices);
    // The apex carries the luminance as its alpha byte and the rim points keep alpha 0. So the
    // wrapper's colour goes from that luminance at the apex to zero alpha at the rim.
    m_Draw.cone[0] = VERTEX3DC(0, 0, 0, rgb | (m_Draw.luminance << 24));
    for (uint32_t i = 0; i < 32; ++i) {
        // Dividing by 31 rather than 32 puts the last rim point at 2π, on top of the first one,
        // which closes the fan. These 32 rim points plus the apex make up kConeVertices.
        double a = i / 31.0 * 2.0 * kPi;
        m_Draw.cone[i + 1] = VERTEX3DC(r1 * std::cos(a), height, r2 * std::sin(a), rgb);
    }

    std_vector<VERTEX3FC, 1> &vertices = m_Draw.panes.Vertices();
    vertices.SetSize(kConeVertices * panes);
    m_Draw.fanFirsts.SetSize(0);
    m_Draw.fanCounts.SetSize(0);
    for (uint32_t j = 0; j < panes; ++j) {
        // Pane j is the cone narrowed in x and z by (j + 1) / panes, with its height kept. With 4
        // panes the scales are 0.25, 0.5, 0.75 and 1, so the outermost pane is the full cone.
        const double s = (j + 1.0) / panes;
        // Only the last pane, and only with the wrapper on, keeps the apex and rim colours. Every
        // other pane gets the colour with alpha 1 at all its vertices.
        const bool wrapper = m_Draw.wrapperState && j + 1 == panes;
        for (uint32_t k = 0; k < kConeVertices; ++k) {
            VERTEX3DC v = m_Draw.cone[k];
            if (!wrapper)
                v.color = rgb | 0x01000000;
            vertices[j * kConeVertices + k] = ToFloat(v, s);
        }
        // Fan j covers its own 33 vertices, starting at vertex 33 * j.
        m_Draw.fanFirsts.Append(static_cast<int32_t>(kConeVertices * j));
        m_Draw.fanCounts.Append(static_cast<int32_t>(kConeVertices));
    }

    // The box starts at zero on each axis, so it always holds the apex; with no panes it stays a
    // point at the origin. The unscaled cone is the widest pane, so it bounds them all.
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    if (panes)
        for (const VERTEX3DC &v : m_Draw.cone) {
            const double p[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a) {
                if (p[a] < low[a])
                    low[a] = p[a];
                if (p[a] > high[a])
                    high[a] = p[a];
            }
        }
    BoxCorners(m_Draw.corners, low, high);
}

void CLightCone::ExportVertices(UINT mode, IVertexBuffer *sink)
{
    // Until UpdateDrawData has built the cone, nothing is exported.
    if (m_Draw.cone.GetCount() != kConeVertices)
        return;
    if (mode == VERTEXBUFFER_VERTICES) {
        sink->AddVertex(&m_Draw.source, VERTEXFORMAT_VERTEX3D);
        for (const VERTEX3DC &v : m_Draw.cone)
            sink->AddVertex(&v, VERTEXFORMAT_VERTEX3DC);
        return;
    }
    // Other modes give 32 triangles, each made of the apex and two neighbouring rim points; the
    // last triangle wraps from rim point 32 back to 1. These triangles use the unscaled cone, not
    // the panes.
    for (uint32_t i = 1; i <= 32; ++i) {
        sink->AddVertex(&m_Draw.cone[0], VERTEXFORMAT_VERTEX3DC);
        sink->AddVertex(&m_Draw.cone[i], VERTEXFORMAT_VERTEX3DC);
        sink->AddVertex(&m_Draw.cone[i < 32 ? i + 1 : 1], VERTEXFORMAT_VERTEX3DC);
    }
}

// ---- Glare ----------------------------------------------------------------------------------------------

CGlare::CGlare()
{
    SetNameText(L"Glare");
    RegisterProperties();
    m_Angle.AssignValue(0.0);
    m_Centre.AssignValue(VERTEX3D(0, 0, 0));
    m_Color.AssignValue(0x0A1F7FFF);
    m_Density.AssignValue(32);
    // The dimensions are full extents along x, y and z; the geometry uses half of each.
    m_Dimensions.AssignValue(VECTOR3D(0.2, 0.1, 0.3));
    m_RenderState.AssignValue(1);
    m_States[0].AssignValue(0);
    m_States[1].AssignValue(0);
    m_Vector.AssignValue(VECTOR3D(0, 1, 0));
    m_iLate = 1;
    m_Draw.strips.SetOwner(static_cast<IGlare *>(this));
}

STDMETHODIMP CGlare::GetAngle(IDOUBLEProperty **out) { return HandOut(m_Angle, out); }
STDMETHODIMP CGlare::GetCentre(IVERTEX3DProperty **out) { return HandOut(m_Centre, out); }
STDMETHODIMP CGlare::GetColor(ICOLORREFProperty **out) { return HandOut(m_Color, out); }
STDMETHODIMP CGlare::GetDensity(IDWORDProperty **out) { return HandOut(m_Density, out); }
STDMETHODIMP CGlare::GetDimensions(IVECTOR3DProperty **out) { return HandOut(m_Dimensions, out); }
STDMETHODIMP CGlare::GetRenderState(IDWORDProperty **out) { return HandOut(m_RenderState, out); }
STDMETHODIMP CGlare::GetState(DWORD which, IBOOLProperty **out) { return HandOutAt(m_States, 2, which, out); }
STDMETHODIMP CGlare::GetVector(IVECTOR3DProperty **out) { return HandOut(m_Vector, out); }

void CGlare::RegisterProperties()
{
    Base::RegisterProperties();
    RegisterProperty(m_Angle);
    RegisterProperty(m_Centre);
    RegisterProperty(m_Color);
    RegisterProperty(m_Density);
    RegisterProperty(m_Dimensions);
    RegisterProperty(m_RenderState);
    RegisterAll(m_States);
    RegisterProperty(m_Vector);
    UpdateLinkedFlag();
}

void CGlare::DescribeClassSections(SectionTable &table)
{
    table.Add(0, "SN_GLARE_ANGLE").Records(m_Angle);
    table.Add(1, "SN_GLARE_CENTRE").Records(m_Centre);
    table.Add(2, "SN_GLARE_COLOR").Records(m_Color);
    table.Add(3, "SN_GLARE_DENSITY").AlphaReferences(&m_Density, 1);
    table.Add(4, "SN_GLARE_DIMENSIONS").Records(m_Dimensions);
    table.Add(5, "SN_GLARE_RENDERSTATE").Records(m_RenderState);
    table.Add(6, "SN_GLARE_STATE_SPHERIC").Records(m_States[0]);
    // Ids 7 and 8 are added out of call order. The id is what ties each section to its property,
    // so the vector stays at 7 and the alpha progression at 8.
    table.Add(8, "SN_GLARE_STATE_TRIANGULAR_ALPHA_PROGRESS").Records(m_States[1]);
    table.Add(7, "SN_GLARE_VECTOR").Records(m_Vector);
}

uint32_t CGlare::LayerCount() const
{
    return m_Draw.density > kMaxLayers ? kMaxLayers : m_Draw.density;
}

COLORREF CGlare::LayerColor(uint32_t k, uint32_t n) const
{
    COLORREF color = m_Draw.color;
    if (!m_Draw.triangularAlpha)
        return color;
    // Layer k of n keeps (1 - (k + 1) / n) of the colour's alpha, truncated. Alpha 200 with n = 4
    // gives 150, 100, 50 and 0, so the outermost layer ends at alpha 0.
    double alpha = (1.0 - (k + 1.0) / n) * static_cast<double>(color >> 24);
    return (color & 0xFFFFFF) | (static_cast<COLORREF>(alpha) << 24);
}

void CGlare::UpdateDrawData()
{
    Base::UpdateDrawData();
    // Every glare property is copied into m_Draw; the two states choose the mode and the alpha
    // rule.
    m_Draw.angle = m_Angle.GetFloatSafeValue();
    m_Draw.centre = m_Centre.GetFloatSafeValue();
    m_Draw.dimensions = m_Dimensions.GetFloatSafeValue();
    m_Draw.vector = m_Vector.GetFloatSafeValue();
    m_Draw.color = m_Color.GetEffectiveValue();
    m_Draw.density = m_Density.GetEffectiveValue();
    m_Draw.renderState = m_RenderState.GetEffectiveValue();
    m_Draw.spheric = m_States[0].GetEffectiveValue();
    m_Draw.triangularAlpha = m_States[1].GetEffectiveValue();
    // The strip ranges are rebuilt from empty in both modes.
    m_Draw.stripFirsts.SetSize(0);
    m_Draw.stripCounts.SetSize(0);

    const uint32_t n = LayerCount();
    const double dx = m_Draw.dimensions.x, dy = m_Draw.dimensions.y, dz = m_Draw.dimensions.z;
    std_vector<VERTEX3FC, 1> &vertices = m_Draw.strips.Vertices();
    if (m_Draw.spheric) {
        // m comes from the factory object's polygon count. It is both the number of latitude rows
        // and the number of longitudes per row, and ExportVertices reads it back from gridSize.
        const uint32_t m = EffectSegmentCount(PolygonCountOf(GetFactoryObject()));
        m_Draw.gridSize = m;
        m_Draw.shells.SetSize(n);
        // Shells are built from the outermost (k = n - 1) down, because each inner shell copies
        // the outer shell's positions, scaled.
        for (uint32_t k = n; k-- > 0;) {
            std_vector<VERTEX3DC, 2> &shell = *m_Draw.shells[k];
            shell.SetSize(m * m);
            const COLORREF color = LayerColor(k, n);
            if (k == n - 1) {
                for (uint32_t i = 0; i < m; ++i) {
                    // Rows run from latitude +π/2 down to -π/2 in m - 1 steps. Columns stop short
                    // of 2π, so the strips close the seam rather than a repeated column. The
                    // result is an ellipsoid with semi-axes dx/2, dy/2 and dz/2.
                    const double p = kPi / 2.0 - i * kPi / (m - 1);
                    for (uint32_t j = 0; j < m; ++j) {
                        const double t = j * 2.0 * kPi / m;
                        shell[i * m + j] = VERTEX3DC(std::cos(t) * dx / 2 * std::cos(p), std::sin(p) * dy / 2,
                                                     std::sin(t) * dz / 2 * std::cos(p), color);
                    }
                }
            } else {
                const std_vector<VERTEX3DC, 2> &outer = *m_Draw.shells[n - 1];
                // With n = 4, shells 0 to 2 are 1/4, 1/2 and 3/4 of the outer shell's size.
                const double s = (k + 1.0) / n;
                for (uint32_t i = 0; i < m * m; ++i)
                    shell[i] = VERTEX3DC(outer[i].x * s, outer[i].y * s, outer[i].z * s, color);
            }
        }
        // Each shell gives m - 1 strips between neighbouring rows. Each strip has two vertices per
        // column plus a closing pair that repeats column 0, so 2m + 2 vertices per strip.
        vertices.SetSize(2 * (m - 1) * (m + 1) * n);
        uint32_t v = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const std_vector<VERTEX3DC, 2> &shell = *m_Draw.shells[k];
            for (uint32_t r = 0; r + 1 < m; ++r) {
                for (uint32_t j = 0; j < m; ++j) {
                    vertices[v++] = ToFloat(shell[(r + 1) * m + j]);
                    vertices[v++] = ToFloat(shell[r * m + j]);
                }
                vertices[v++] = ToFloat(shell[(r + 1) * m]);
                vertices[v++] = ToFloat(shell[r * m]);
                // Strip (k, r) starts at ((m - 1)k + r)(2m + 2): with m = 8, shell 1's first strip
                // starts at 7 * 18 = 126.
                m_Draw.stripFirsts.Append(static_cast<int32_t>(((m - 1) * k + r) * (m + 1) * 2));
                m_Draw.stripCounts.Append(static_cast<int32_t>(2 * m + 2));
            }
        }
    } else {
        // In flat mode each layer is one four-vertex strip: a dx by dz rectangle parallel to the
        // xz plane.
        vertices.SetSize(4 * n);
        for (uint32_t k = 0; k < n; ++k) {
            // One rectangle lies in the middle; several spread from the bottom to the top.
            const double y = n > 1 ? (static_cast<double>(k) / (n - 1)) * dy - dy / 2 : 0.0;
            const COLORREF color = LayerColor(k, n);
            // The corners go (-x,-z), (+x,-z), (-x,+z), (+x,+z), a zigzag order for one strip.
            // With n = 3 and dy = 0.1, the rectangles sit at y = -0.05, 0 and 0.05.
            const double corners[4][2] = {{-dx / 2, -dz / 2}, {dx / 2, -dz / 2}, {-dx / 2, dz / 2}, {dx / 2, dz / 2}};
            for (int c = 0; c < 4; ++c)
                vertices[4 * k + c] = ToFloat(VERTEX3DC(corners[c][0], y, corners[c][1], color));
            m_Draw.stripFirsts.Append(static_cast<int32_t>(4 * k));
            m_Draw.stripCounts.Append(4);
        }
    }
    // The box spans the full dimensions in both modes, whatever the layer count, so it holds every
    // shell and every rectangle.
    const double low[3] = {-dx / 2, -dy / 2, -dz / 2}, high[3] = {dx / 2, dy / 2, dz / 2};
    BoxCorners(m_Draw.corners, low, high);
}

void CGlare::ExportVertices(UINT mode, IVertexBuffer *sink)
{
    // Flat mode exports the bounding box, not the rectangles: either its eight corners, or its
    // twelve triangles as 36 vertices.
    if (!m_Draw.spheric) {
        if (mode == VERTEXBUFFER_VERTICES) {
            for (const VERTEX3D &corner : m_Draw.corners)
                sink->AddVertex(&corner, VERTEXFORMAT_VERTEX3D);
            return;
        }
        // The box's six faces, two triangles each, from the corner numbering.
        static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto &f : kFaces)
            for (int corner : {f[0], f[1], f[2], f[0], f[2], f[3]})
                sink->AddVertex(&m_Draw.corners[corner], VERTEXFORMAT_VERTEX3D);
        return;
    }
    // Spheric mode exports only the outermost shell. The vertices mode puts the origin first, even
    // when there are no shells.
    const uint32_t n = m_Draw.shells.GetCount();
    const uint32_t m = m_Draw.gridSize;
    if (mode == VERTEXBUFFER_VERTICES) {
        const VERTEX3D origin(0, 0, 0);
        sink->AddVertex(&origin, VERTEXFORMAT_VERTEX3D);
    }
    if (n == 0)
        return;
    const std_vector<VERTEX3DC, 2> &shell = *m_Draw.shells[n - 1];
    auto add = [&](uint32_t r, uint32_t c) {
        const VERTEX3DC &p = shell[r * m + c];
        const VERTEX3D point(p.x, p.y, p.z);
        sink->AddVertex(&point, VERTEXFORMAT_VERTEX3D);
    };
    if (mode == VERTEXBUFFER_VERTICES) {
        for (uint32_t i = 0; i < m * m; ++i)
            add(i / m, i % m);
        return;
    }
    // Each cell between rows r and r + 1 becomes two triangles, and column m - 1 pairs with column
    // 0 to close the seam. With m = 8 that makes 7 * 8 * 2 = 112 triangles.
    for (uint32_t r = 0; r + 1 < m; ++r)
        for (uint32_t c = 0; c < m; ++c) {
            const uint32_t next = c + 1 < m ? c + 1 : 0;
            add(r + 1, c);
            add(r, c);
            add(r + 1, next);
            add(r, c);
            add(r + 1, next);
            add(r, next);
        }
}
