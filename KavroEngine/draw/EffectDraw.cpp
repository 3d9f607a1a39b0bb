// Drawing of the effect objects: light maps (screen-aligned sprites faded by a one-pixel probe),
// light cones and glare (translucent fans and strips), grass (crossed quads near the camera) and
// liquids (bubbles, eruption balls and their light-map discs). Every effect keeps its late flag,
// so its parent model always runs the blended pass, where most of them draw.
#include "DrawScheme.h"

#include "Factory.h"
#include "Grass.h"
#include "LightMap.h"
#include "Lights.h"
#include "Liquid.h"
#include "Model.h"
#include "Texture.h"

#include <GL/glu.h>
#include <KavroEngine/KavroOperations.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstring>

using namespace kavro;

namespace {

// Sets the wrap mode of the texture bound now (before an effect binds its own) to clamping.
void ClampBoundTexture()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

constexpr double kPi = 3.14159265358979323846;
// A light-map spot fades in or out by this much per frame: 64 frames from nothing to full.
constexpr double kFadeStep = 1.0 / 64.0;
// A view of a light map that no opaque pass matched this many times is dropped.
constexpr int32_t kIdleViewLimit = 1024;

// The shared start of an effect's Render: the rebuild when it is due (the caller's rebuild step
// and its buffers discarded). The late flag, which the scheme clears, stays set: effects are
// always drawn (again) in the blended pass. Answers whether the draw data were rebuilt.
template <class T, class... B>
bool RebuildEffect(ObjectDraw &draw, T &object, B &...buffers)
{
    const bool due = draw.Begin(object.IsChanged(), object.HasLinks());
    object.m_iLate = 1;
    if (due) {
        object.UpdateDrawData();
        (buffers.Discard(), ...);
    }
    return due;
}

// Whether the object, or a model above it, is drawing its mirrored copy now.
bool IsInMirroredCopy(ObjectCore *object)
{
    while (object) {
        const RenderFields *fields = object->GetRenderFields();
        if (fields && fields->m_iMirroring)
            return true;
        ObjectCore *parent = object->GetParentCore();
        object = parent && parent->GetTypeCodeValue() == TC_MODEL ? parent : nullptr;
    }
    return false;
}

// A perspective projection has 0 in its last element.
bool IsPerspective(const RenderMatrixRecord &record)
{
    return static_cast<int64_t>(record.Projection[15]) == 0;
}

double AverageScale(const RenderMatrixRecord &record)
{
    VECTOR3D scale;
    GetScaleFromMatrix(record.ModelView, &scale);
    return (std::fabs(scale.x) + std::fabs(scale.y) + std::fabs(scale.z)) / 3.0;
}

// Eye-space position of a point of the object's frame (the model-view matrix times the point).
VERTEX3D EyePoint(const RenderMatrixRecord &record, double x, double y, double z)
{
    const double *m = record.ModelView;
    return VERTEX3D(m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                    m[2] * x + m[6] * y + m[10] * z + m[14]);
}

// The distance from the camera of a point of the object's frame, in the object's own units; false
// when the point is not in front of the camera.
bool DistanceInFront(const RenderMatrixRecord &record, double scale, double x, double y, double z, double &distance)
{
    const VERTEX3D eye = EyePoint(record, x, y, z);
    if (!(eye.z < 0.0))
        return false;
    distance = std::sqrt(eye.x * eye.x + eye.y * eye.y + eye.z * eye.z) / scale;
    return true;
}

// The frame's matrix record of a grass or liquid: appended by the opaque pass (visible when drawable
// and seen in perspective, its mean scale kept in scale), the same one again in the blended pass.
// NULL when there is nothing to draw.
RenderMatrixRecord *FrameRecord(ObjectDraw &draw, std_vector<RenderMatrixRecord, 2> &records, bool drawable,
                                double &scale)
{
    if (draw.OpaquePass()) {
        RenderMatrixRecord &record = AppendMatrixRecord(records);
        record.Visible = IsPerspective(record) && drawable ? 1 : 0;
        scale = AverageScale(record);
    }
    return records.GetCount() != 0 && records.Last().Visible ? &records.Last() : nullptr;
}

// The window of cells within reach of the camera; false, and the record not visible, when it is a
// single column or row (the camera is far outside the cells).
bool OpenCellWindow(CellWindow &window, RenderMatrixRecord &record, double reach, uint32_t width, uint32_t height)
{
    VERTEX3D camera;
    GetCameraPosition(record.ModelView, &camera);
    window.firstColumn = static_cast<int32_t>(ClampedCellIndex(camera.x - reach, width));
    window.lastColumn = static_cast<int32_t>(ClampedCellIndex(camera.x + reach, width));
    window.firstRow = static_cast<int32_t>(ClampedCellIndex(camera.z - reach, height));
    window.lastRow = static_cast<int32_t>(ClampedCellIndex(camera.z + reach, height));
    if (window.firstColumn >= window.lastColumn || window.firstRow >= window.lastRow) {
        window.cellCount = 0;
        record.Visible = 0;
        return false;
    }
    window.cellCount = (window.lastColumn - window.firstColumn + 1) * (window.lastRow - window.firstRow + 1);
    return true;
}

// glMultiDrawElements of quads given by index lists in client memory.
void MultiDrawQuads(const std_vector<int32_t, 1> &counts, const GrassQuadList &list)
{
    const GLsizei n = static_cast<GLsizei>(list.count);
    if (n == 0)
        return;
    const void *const *indices = list.pointers.GetData();
    if (glMultiDrawElementsEXT)
        glMultiDrawElementsEXT(GL_TRIANGLE_STRIP, counts.GetData(), GL_UNSIGNED_INT, indices, n);
    else if (glMultiDrawElements)
        glMultiDrawElements(GL_TRIANGLE_STRIP, counts.GetData(), GL_UNSIGNED_INT, indices, n);
    else
        for (GLsizei i = 0; i < n; ++i)
            glDrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_INT, indices[i]);
}

// The layers of a light cone or a glare, one-coloured per vertex, in the blended pass only:
// texturing off, filled, no culling, one multi-draw.
void DrawLayers(ObjectDraw &draw, TGLBufferObject<VERTEX3FC> &vertices, GLenum mode, const std_vector<int, 2> &firsts,
                const std_vector<int, 2> &counts)
{
    draw.BindShader();
    glDisable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
    BindVertexArray(draw.Factory(), vertices);
    glEnableClientState(GL_COLOR_ARRAY);
    MultiDrawArrays(mode, firsts, counts);
    glDisableClientState(GL_COLOR_ARRAY);
    EndVertexArray(draw.Factory());
}

// The rest of a cone's or glare's Render: its own transform (to the place, +y turned onto the axis,
// spun about it by spin degrees), the matrix record and the frustum test, and in the blended pass
// the layers.
void DrawTranslucentLayers(ObjectDraw &draw, RenderFields &fields, const VERTEX3D (&corners)[8],
                           TGLBufferObject<VERTEX3FC> &vertices, GLenum mode, const std_vector<int, 2> &firsts,
                           const std_vector<int, 2> &counts, const VERTEX3D &place, const VECTOR3D &axis, double spin)
{
    vertices.Upload();
    glPushMatrix();
    glTranslated(place.x, place.y, place.z);
    TiltOntoAxis(axis);
    glRotated(spin, 0.0, 1.0, 0.0);
    draw.AppendRecord();
    // Without a record of the opaque pass there is nothing to draw in the blended one.
    if (draw.Visible(corners) && !draw.OpaquePass() && fields.m_RenderMatrices.GetCount() != 0)
        DrawLayers(draw, vertices, mode, firsts, counts);
    draw.End(true);
}

} // namespace

// ---- Light map ----------------------------------------------------------------------------------

STDMETHODIMP CLightMap::Render()
{
    ObjectDraw draw(*this);
    RebuildEffect(draw, *this);
    if (m_iRenderState == 0)
        return S_OK;
    draw.AppendRecord();
    if (m_iRenderState == 1 && m_RenderMatrices.GetCount() != 0) {
        // Each drawing of the frame (the light map, then its mirrored copies) has its record and
        // its views: the blended pass finds the record of its own drawing by the matrices.
        if (draw.OpaquePass()) {
            TrackSpots(m_RenderMatrices.Last(), m_RenderMatrices.GetCount() - 1);
        } else {
            RenderMatrixRecord *record = FindMatrixRecord(m_RenderMatrices);
            draw.BindShader();
            if (record)
                DrawSpots(*record, static_cast<uint32_t>(record - m_RenderMatrices.GetData()));
        }
    }
    draw.End(false);
    return S_OK;
}

void CLightMap::TrackSpots(RenderMatrixRecord &record, uint32_t drawing)
{
    record.Visible = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    m_iCurrentView = -1;
    for (uint32_t v = m_Views.GetCount(); v-- > 0;) {
        LightMapView &view = *m_Views[v];
        if (view.drawing == drawing && memcmp(view.viewport, viewport, sizeof(viewport)) == 0) {
            m_iCurrentView = static_cast<int32_t>(v);
            view.idleCount = 0;
        } else if (drawing != 0) {
            // The views age once a frame, in the frame's first drawing.
        } else if (++view.idleCount >= kIdleViewLimit) {
            m_Views.Delete(v);
            if (m_iCurrentView > static_cast<int32_t>(v))
                --m_iCurrentView;
        }
    }
    if (m_iCurrentView < 0) {
        m_Views.AppendEmpty();
        LightMapView &view = *m_Views.Last();
        memcpy(view.viewport, viewport, sizeof(viewport));
        view.idleCount = 0;
        view.drawing = drawing;
        m_iCurrentView = static_cast<int32_t>(m_Views.GetCount() - 1);
    }
    // Spots added or removed since the view was made: it keeps one state per position, a new one
    // unseen and faded out.
    std_vector<LightMapSpotState, 2> &states = m_Views[static_cast<uint32_t>(m_iCurrentView)]->states;
    const uint32_t kept = states.GetCount();
    states.SetSize(m_Positions.GetCount());
    for (uint32_t j = kept; j < states.GetCount(); ++j)
        states[j] = LightMapSpotState{};
    for (uint32_t j = 0; j < states.GetCount(); ++j) {
        LightMapSpotState &state = states[j];
        const VERTEX3D &p = m_Positions[j];
        GLdouble x = 0, y = 0, z = 0;
        const bool projected =
            gluProject(p.x, p.y, p.z, record.ModelView, record.Projection, viewport, &x, &y, &z) == GL_TRUE;
        state.windowX = x;
        state.windowY = y;
        state.windowZ = z;
        const double dx = x - viewport[0], dy = y - viewport[1];
        if (projected && dx >= 0 && dx <= viewport[2] && dy >= 0 && dy <= viewport[3]) {
            state.visible = 1;
            record.Visible = 1;
        } else {
            state.alpha = 0;
            state.visible = 0;
        }
    }
}

void CLightMap::DrawSpots(const RenderMatrixRecord &record, uint32_t drawing)
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    LightMapView *found = nullptr;
    for (uint32_t v = 0; v < m_Views.GetCount() && !found; ++v)
        if (m_Views[v]->drawing == drawing && memcmp(m_Views[v]->viewport, viewport, sizeof(viewport)) == 0)
            found = m_Views[v];
    if (!found)
        return;
    LightMapView &view = *found;
    glDisable(GL_CULL_FACE);
    ClampBoundTexture();
    const uint32_t count = view.states.GetCount() < m_Positions.GetCount() ? view.states.GetCount()
                                                                           : m_Positions.GetCount();
    const double half = m_dSize * view.viewport[2] / 2.0;
    for (uint32_t j = 0; j < count; ++j) {
        LightMapSpotState &state = view.states[j];
        if (!state.visible)
            continue;
        // The probe: a point of a marked colour at the spot's window position and depth. When the
        // pixel stays as it was, something nearer hides the spot.
        glEnable(GL_DEPTH_TEST);
        const GLint px = static_cast<GLint>(state.windowX), py = static_cast<GLint>(state.windowY);
        GLubyte before[4] = {0, 0, 0, 0}, after[4] = {0, 0, 0, 0};
        glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, before);
        const GLubyte marker[4] = {static_cast<GLubyte>(before[0] ? before[0] - 1 : 1), before[1], before[2], 255};
        GLdouble probe[3] = {0, 0, 0};
        gluUnProject(state.windowX, state.windowY, state.windowZ, record.ModelView, record.Projection, view.viewport,
                     &probe[0], &probe[1], &probe[2]);
        glDisable(GL_TEXTURE_2D);
        glColor4ubv(marker);
        glBegin(GL_POINTS);
        glVertex3dv(probe);
        glEnd();
        glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, after);
        glDisable(GL_DEPTH_TEST);

        if (memcmp(before, after, sizeof(before)) == 0) {
            state.alpha = state.alpha - kFadeStep > 0.0 ? state.alpha - kFadeStep : 0.0;
            if (state.alpha == 0.0)
                continue;
        } else {
            state.alpha = state.alpha + kFadeStep < 1.0 ? state.alpha + kFadeStep : 1.0;
        }

        // A square of the same size in pixels at every distance, at the spot's depth.
        const double offsets[4][2] = {{-half, -half}, {half, -half}, {-half, half}, {half, half}};
        for (int c = 0; c < 4; ++c) {
            VERTEX3D &corner = state.corners[c];
            gluUnProject(state.windowX + offsets[c][0], state.windowY + offsets[c][1], state.windowZ,
                         record.ModelView, record.Projection, view.viewport, &corner.x, &corner.y, &corner.z);
        }
        glColor4d(1, 1, 1, state.alpha);
        if (BindTexture(m_pTexture)) {
            static const GLdouble kUV[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
            glBegin(GL_TRIANGLE_STRIP);
            for (int c = 0; c < 4; ++c) {
                glTexCoord2dv(kUV[c]);
                glVertex3d(state.corners[c].x, state.corners[c].y, state.corners[c].z);
            }
            glEnd();
            glDisable(GL_TEXTURE_2D);
        }
    }
    glEnable(GL_DEPTH_TEST);
}

// ---- Light cone and glare -------------------------------------------------------------------------

STDMETHODIMP CLightCone::Render()
{
    ObjectDraw draw(*this);
    RebuildEffect(draw, *this, m_Draw.panes);
    if (m_Draw.renderState == 0 || (!m_Draw.paneState && !m_Draw.wrapperState))
        return S_OK;
    DrawTranslucentLayers(draw, *this, m_Draw.corners, m_Draw.panes, GL_TRIANGLE_FAN, m_Draw.fanFirsts,
                          m_Draw.fanCounts, m_Draw.source, m_Draw.axis, m_Draw.axeAngle);
    return S_OK;
}

STDMETHODIMP CGlare::Render()
{
    ObjectDraw draw(*this);
    RebuildEffect(draw, *this, m_Draw.strips);
    if (m_Draw.renderState == 0)
        return S_OK;
    DrawTranslucentLayers(draw, *this, m_Draw.corners, m_Draw.strips, GL_TRIANGLE_STRIP, m_Draw.stripFirsts,
                          m_Draw.stripCounts, m_Draw.centre, m_Draw.vector, m_Draw.angle);
    return S_OK;
}

// ---- Grass --------------------------------------------------------------------------------------

namespace {

// The turn of an instance drawn from the unit cross: row x column x 180 as a 32-bit integer,
// divided by pi, in degrees.
double CrossTurn(uint32_t column, uint32_t row)
{
    return static_cast<int32_t>(row * column * 180u) / kPi;
}

} // namespace

STDMETHODIMP CGrass::Render()
{
    if (IsInMirroredCopy(this))
        return S_OK;
    ObjectDraw draw(*this);
    RebuildEffect(draw, *this, m_DrawVertices);
    if (m_iRenderState == 0)
        return S_OK;
    m_DrawVertices.Upload();
    RenderMatrixRecord *found =
        FrameRecord(draw, m_RenderMatrices, m_iRenderState == 1 && m_Cells.GetWidth() != 0, m_dAverageScale);
    if (!found)
        return S_OK;
    RenderMatrixRecord &record = *found;

    BindVertexArray(draw.Factory(), m_DrawVertices);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    ClampBoundTexture();
    if (m_pAtlas)
        DrawWithAtlas(draw, record);
    else
        DrawWithoutAtlas(draw, record);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    EndVertexArray(draw.Factory());
    draw.End(false);
    return S_OK;
}

bool CGrass::OpenWindow(RenderMatrixRecord &record)
{
    return OpenCellWindow(m_Window, record, Area().effectiveZeroAlpha, m_Cells.GetWidth(), m_Cells.GetHeight());
}

// Sorts the instances of the window into the near and the far list: near up to the full-alpha
// distance, far (fading) before the zero-alpha distance, nothing beyond or behind the camera.
void CGrass::SortByDistance(const RenderMatrixRecord &record)
{
    const double full = Area().effectiveFullAlpha, zero = Area().effectiveZeroAlpha;
    m_Near.count = m_Far.count = 0;
    WalkSpiral(m_Window, [&](uint32_t column, uint32_t row) {
        const int32_t index = m_Cells.At(column, row);
        if (index < 0)
            return;
        const SWARDINSTANCE &instance = m_Instances[static_cast<uint32_t>(index)];
        // An instance whose sward type is gone has no vertices.
        const uint32_t type = static_cast<uint32_t>(instance.SwardTypeIndex);
        if (instance.VertexIndex[0] < 0 || type >= m_Swards.GetCount())
            return;
        const double offsetY = m_Swards[type].OffsetY;
        double d = 0;
        if (DistanceInFront(record, m_dAverageScale, instance.X, instance.Y + offsetY, instance.Z, d) && d < zero)
            (d <= full ? m_Near : m_Far).AddInstance(instance.VertexIndex);
    });
    // A window larger than the one the lists were sized for has grown them.
    const uint32_t longest = m_Near.count > m_Far.count ? m_Near.count : m_Far.count;
    if (m_QuadCounts.GetCount() < longest) {
        const uint32_t kept = m_QuadCounts.GetCount();
        m_QuadCounts.SetSize(longest);
        for (uint32_t i = kept; i < longest; ++i)
            m_QuadCounts[i] = 4;
    }
}

void CGrass::DrawWithAtlas(ObjectDraw &draw, RenderMatrixRecord &record)
{
    BindTexture(m_pAtlas);
    if (draw.OpaquePass()) {
        if (!OpenWindow(record)) {
            glDisable(GL_TEXTURE_2D);
            return;
        }
        draw.BindShader();
        glDisable(GL_CULL_FACE);
        glAlphaFunc(GL_GREATER, 0.5f);
        glEnable(GL_ALPHA_TEST);
        SortByDistance(record);
        MultiDrawQuads(m_QuadCounts, m_Near);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_TEXTURE_2D);
        return;
    }
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    CKavroEngineFactory *factory = draw.Factory();
    CKavroEngineTexture *atlas = dynamic_cast<CKavroEngineTexture *>(m_pAtlas);
    if (factory && atlas) {
        const VertexShaderParams fog = MakeVertexShaderParams(this);
        GrassFragmentShaderParams params;
        params.DecalTexture = atlas->GLName();
        params.FogMode = fog.FogMode;
        memcpy(params.FogColor, fog.FogColor, sizeof(params.FogColor));
        params.FogBeginOrDensity = fog.FogBeginOrDensity;
        params.FogEnd = fog.FogEnd;
        params.FullAlphaDistance = Area().effectiveFullAlpha;
        params.ZeroAlphaDistance = Area().effectiveZeroAlpha;
        BindGrassVertexShader(*factory);
        BindGrassFragmentShader(*factory, params);
        MultiDrawQuads(m_QuadCounts, m_Far);
        UnbindGrassFragmentShader(*factory);
        UnbindGrassVertexShader(*factory);
    }
    glDisable(GL_TEXTURE_2D);
}

void CGrass::DrawWithoutAtlas(ObjectDraw &draw, RenderMatrixRecord &record)
{
    const bool opaque = draw.OpaquePass();
    if (opaque && !OpenWindow(record))
        return;
    draw.BindShader();
    glDisable(GL_CULL_FACE);
    if (opaque) {
        glAlphaFunc(GL_GREATER, 0.5f);
        glEnable(GL_ALPHA_TEST);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    // Each instance from the unit cross with its sward type's own texture: the near ones alpha
    // tested in the opaque pass, which gives the fading ones their fade; those in the blended
    // pass, the fade carried by the current colour's alpha.
    const double full = Area().effectiveFullAlpha, zero = Area().effectiveZeroAlpha;
    WalkSpiral(m_Window, [&](uint32_t column, uint32_t row) {
        const int32_t index = m_Cells.At(column, row);
        if (index < 0)
            return;
        SWARDINSTANCE &instance = m_Instances[static_cast<uint32_t>(index)];
        const uint32_t type = static_cast<uint32_t>(instance.SwardTypeIndex);
        if (type >= m_Swards.GetCount())
            return;
        const SWARDTYPE &sward = m_Swards[type];
        if (opaque) {
            instance.Alpha = 0;
            double d = 0;
            if (!DistanceInFront(record, m_dAverageScale, instance.X, instance.Y + sward.OffsetY, instance.Z, d) ||
                d >= zero)
                return;
            if (d > full) {
                const double alpha = 1.0 - (d - full) / (zero - full);
                instance.Alpha = static_cast<float>(alpha < 0.0 ? 0.0 : alpha > 1.0 ? 1.0 : alpha);
                return;
            }
        } else if (instance.Alpha == 0.0f) {
            return;
        }
        glPushMatrix();
        glTranslated(instance.X, instance.Y + sward.OffsetY, instance.Z);
        glScaled(sward.HalfSizeX, sward.HalfSizeY, sward.HalfSizeZ);
        glRotated(CrossTurn(column, row), 0.0, 1.0, 0.0);
        if (!opaque)
            glColor4d(0, 0, 0, instance.Alpha);
        if (type < m_Slots.GetCount() && BindTexture(m_Slots[type].Texture)) {
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glDrawArrays(GL_TRIANGLE_STRIP, 4, 4);
            glDisable(GL_TEXTURE_2D);
        }
        glPopMatrix();
    });
    if (opaque)
        glDisable(GL_ALPHA_TEST);
}

// ---- Liquid -------------------------------------------------------------------------------------

namespace {

// A margin far above the rounding of the rasterizers' vertex positions, in pixels.
constexpr double kSampleMargin = 1.0 / 16.0;

// The pixels (first to last, none when last < first) whose centres (k + 0.5) the window span
// [low, high], widened by the margin, holds.
void CentresOf(double low, double high, double &first, double &last)
{
    first = std::ceil(low - kSampleMargin - 0.5);
    last = std::floor(high + kSampleMargin - 0.5);
}

// Whether the triangle of window corners a, b and c may cover a pixel centre: a centre lies in
// it or within the margin of one of its edges. A triangle over many centres is taken as covering
// one without looking; one of no area, as covering what its rectangle holds.
bool MayCoverPixelCentre(const double *a, const double *b, const double *c)
{
    double fromX, toX, fromY, toY;
    CentresOf(std::min({a[0], b[0], c[0]}), std::max({a[0], b[0], c[0]}), fromX, toX);
    CentresOf(std::min({a[1], b[1], c[1]}), std::max({a[1], b[1], c[1]}), fromY, toY);
    if (!(fromX <= toX && fromY <= toY))
        return false;
    const double area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    if ((toX - fromX + 1) * (toY - fromY + 1) > 16 || !(std::fabs(area) > 1e-12))
        return true;
    const double turn = area > 0 ? 1.0 : -1.0;
    const double *corners[4] = {a, b, c, a};
    double dx[3], dy[3], slack[3];
    for (int e = 0; e < 3; ++e) {
        dx[e] = corners[e + 1][0] - corners[e][0];
        dy[e] = corners[e + 1][1] - corners[e][1];
        slack[e] = -kSampleMargin * std::sqrt(dx[e] * dx[e] + dy[e] * dy[e]);
    }
    for (double y = fromY + 0.5; y <= toY + 0.5; ++y)
        for (double x = fromX + 0.5; x <= toX + 0.5; ++x) {
            bool inside = true;
            for (int e = 0; e < 3 && inside; ++e)
                inside = turn * (dx[e] * (y - corners[e][1]) - dy[e] * (x - corners[e][0])) >= slack[e];
            if (inside)
                return true;
        }
    return false;
}

// Where a bubble can show, from the window rectangle of the cube around it (which holds its dome):
// nowhere when that lies outside the viewport or, with one sample a pixel at its centre, between
// two neighbouring centres across or up (no pixel changes); with one sample a pixel at its
// centre, by centres (a triangle changes only the pixels whose centre it covers). A cube reaching
// to or behind the camera plane shows anywhere, and so does every bubble when asked to (a vertex
// shader may move the vertices).
class BubbleSight
{
public:
    BubbleSight(const RenderMatrixRecord &record, const GLint (&viewport)[4], bool anywhere)
        : m_Width(viewport[2]), m_Height(viewport[3]), m_Usable(!anywhere)
    {
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row) {
                double sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += record.Projection[k * 4 + row] * record.ModelView[column * 4 + k];
                m_Clip[column * 4 + row] = sum;
            }
        GLint sampleBuffers = 1;   // taken as multisampled unless the renderer says otherwise
        glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
        m_CentresOnly = sampleBuffers == 0;
        GLdouble range[2] = {0.0, 1.0};
        glGetDoublev(GL_DEPTH_RANGE, range);
        m_Near = range[0];
        m_Far = range[1];
    }


    // The clip coordinates of (x, y, z, w).
    void Clip(double x, double y, double z, double w, double (&clip)[4]) const
    {
        for (int row = 0; row < 4; ++row)
            clip[row] = m_Clip[row] * x + m_Clip[4 + row] * y + m_Clip[8 + row] * z + m_Clip[12 + row] * w;
    }

    // The window position along an axis (0 across, 1 up) of clip coordinates in front of the camera.
    double Window(const double (&clip)[4], int axis) const
    {
        return (clip[axis] / clip[3] + 1.0) * 0.5 * (axis == 0 ? m_Width : m_Height);
    }

    BubbleLook Where(const VERTEX3D &p, double s) const
    {
        BubbleLook look;
        if (!m_Usable)
            return look;
        double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
        double nearest = HUGE_VAL;
        for (int corner = 0; corner < 8; ++corner) {
            double clip[4];
            Clip(p.x + (corner & 1 ? s : -s), p.y + (corner & 2 ? s : -s), p.z + (corner & 4 ? s : -s), 1.0, clip);
            if (!(clip[3] > 1e-9))
                return look;
            for (int axis = 0; axis < 2; ++axis) {
                const double w = Window(clip, axis);
                low[axis] = std::min(low[axis], w);
                high[axis] = std::max(high[axis], w);
            }
            nearest = std::min(nearest, m_Near + (m_Far - m_Near) * (clip[2] / clip[3] + 1.0) * 0.5);
        }
        look.shows = BubbleShows::Nowhere;
        double first[2], last[2];
        for (int axis = 0; axis < 2; ++axis) {
            const double size = axis == 0 ? m_Width : m_Height;
            if (!(high[axis] > -kSampleMargin && low[axis] < size + kSampleMargin))
                return look;
            CentresOf(low[axis], high[axis], first[axis], last[axis]);
            if (m_CentresOnly && last[axis] < first[axis])
                return look;
            first[axis] = std::max(0.0, first[axis]);
            last[axis] = std::min(size - 1.0, last[axis]);
        }
        if (!m_CentresOnly) {
            look.shows = BubbleShows::Anywhere;
            return look;
        }
        look.shows = BubbleShows::ByCentres;
        look.fromX = static_cast<int32_t>(first[0]);
        look.toX = static_cast<int32_t>(last[0]);
        look.fromY = static_cast<int32_t>(first[1]);
        look.toY = static_cast<int32_t>(last[1]);
        look.nearest = nearest;
        return look;
    }

private:
    double m_Clip[16];
    double m_Width, m_Height;
    double m_Near = 0.0, m_Far = 1.0;
    bool m_Usable;
    bool m_CentresOnly = false;
};

// The depth buffer under the bubbles, read once before they are drawn: what is drawn after that
// can only bring its depths nearer, so a bubble whose every pixel centre already holds something
// nearer than the nearest point of its cube fails the depth test everywhere and need not be
// drawn. Read only for a depth test that passes nearer fragments and when enough bubbles show by
// centres to be worth waiting for the renderer to finish the frame so far. Every depth starts
// beyond the far end, which hides nothing, so a renderer that cannot read depth hides nothing.
class SceneDepth
{
public:
    static constexpr uint32_t kWorthReading = 64;

    explicit SceneDepth(std::vector<float> &store) : m_Depths(store) {}

    // Whether the depth test lets only nearer (or equal) fragments through.
    static bool PassesNearer()
    {
        GLint function = GL_ALWAYS;
        glGetIntegerv(GL_DEPTH_FUNC, &function);
        return glIsEnabled(GL_DEPTH_TEST) && !glIsEnabled(GL_POLYGON_OFFSET_FILL) &&
               (function == GL_LESS || function == GL_LEQUAL);
    }

    // Reads the pixels of the viewport (whose origin in the window is x, y) that the looks hold.
    void Read(GLint x, GLint y, const BubbleLook &area)
    {
        m_FromX = area.fromX;
        m_FromY = area.fromY;
        m_Width = area.toX - area.fromX + 1;
        m_Height = area.toY - area.fromY + 1;
        if (m_Width <= 0 || m_Height <= 0)
            return;
        m_Depths.assign(static_cast<size_t>(m_Width) * m_Height, 2.0f);
        GLint alignment = 4;   // rows of floats follow each other unpadded at an alignment of 4
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(x + m_FromX, y + m_FromY, m_Width, m_Height, GL_DEPTH_COMPONENT, GL_FLOAT, m_Depths.data());
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        m_Read = true;
    }

    bool Hides(const BubbleLook &look) const
    {
        if (!m_Read || look.fromX < m_FromX || look.fromY < m_FromY || look.toX >= m_FromX + m_Width ||
            look.toY >= m_FromY + m_Height)
            return false;
        // Well above the depth buffer's steps and the rasterizer's rounding of depth.
        const double front = look.nearest - 1.0 / (1 << 20);
        for (int32_t y = look.fromY; y <= look.toY; ++y) {
            const float *row = m_Depths.data() + static_cast<size_t>(y - m_FromY) * m_Width;
            for (int32_t x = look.fromX; x <= look.toX; ++x)
                if (!(row[x - m_FromX] < front))
                    return false;
        }
        return true;
    }

private:
    std::vector<float> &m_Depths;
    int32_t m_FromX = 0, m_FromY = 0, m_Width = 0, m_Height = 0;
    bool m_Read = false;
};

// The bubbles go to the screen many at a time, in the order added: each dome's triangles scaled
// and moved into place here, one colour on all their vertices. A bubble hidden by the depth
// buffer is left out; one that shows by centres keeps only the triangles that may cover a pixel
// centre, in their order (the others make no fragment: on a small dome nearly all its slivers).
class BubbleBatch
{
public:
    BubbleBatch(CKavroEngineFactory *factory, const BubbleSight &sight, const SceneDepth &depth,
                CLiquid::DrawData &d)
        : m_Factory(factory), m_Sight(sight), m_Depth(depth), m_Dome(d.bubbleDome), m_Triangles(d.bubbleTriangles),
          m_Vertices(d.bubbleVertices), m_Indices(d.bubbleIndices), m_Directions(d.domeDirections),
          m_Window(d.domeWindow), m_Placed(d.domePlaced), m_Work(d.bubbleWork)
    {
        m_Work = CLiquid::DrawData::BubbleWork();
        m_Vertices.clear();
        m_Indices.clear();
        m_Directions.clear();
    }
    ~BubbleBatch() { Flush(); }

    // The bubble at p of radius s, where the sight says it can show.
    void Add(const VERTEX3D &p, double s, COLORREF colour, const BubbleLook &look)
    {
        const BubbleShows shows = look.shows;
        if (shows == BubbleShows::Nowhere) {
            ++m_Work.leftOut;
            return;
        }
        if (shows == BubbleShows::ByCentres && m_Depth.Hides(look)) {
            ++m_Work.hidden;
            return;
        }
        ++m_Work.drawn;
        VERTEX3FC v;
        std::memcpy(&v.r, &colour, 4);
        auto place = [&](const VERTEX3F &unit) {
            v.x = static_cast<float>(p.x + s * unit.x);
            v.y = static_cast<float>(p.y + s * unit.y);
            v.z = static_cast<float>(p.z + s * unit.z);
            m_Vertices.push_back(v);
        };
        const uint32_t *t = m_Triangles.GetData();
        const uint32_t corners = m_Triangles.GetCount(), n = m_Dome.GetCount();
        if (shows == BubbleShows::Anywhere) {
            const GLuint first = static_cast<GLuint>(m_Vertices.size());
            for (uint32_t i = 0; i < n; ++i)
                place(m_Dome[i]);
            for (uint32_t i = 0; i < corners; ++i)
                m_Indices.push_back(first + t[i]);
        } else {
            // Each dome vertex goes out once, the first time a kept triangle uses it.
            Project(p, s);
            m_Placed.assign(n, kNotPlaced);
            for (uint32_t i = 0; i + 2 < corners; i += 3) {
                if (!MayCoverPixelCentre(&m_Window[2 * t[i]], &m_Window[2 * t[i + 1]], &m_Window[2 * t[i + 2]]))
                    continue;
                for (uint32_t k = i; k < i + 3; ++k) {
                    if (m_Placed[t[k]] == kNotPlaced) {
                        m_Placed[t[k]] = static_cast<uint32_t>(m_Vertices.size());
                        place(m_Dome[t[k]]);
                    }
                    m_Indices.push_back(m_Placed[t[k]]);
                }
            }
        }
        m_Colour = colour;
        m_ColourSet = true;
        if (m_Vertices.size() >= kFlushAt)
            Flush();
    }

    // Draws what was added; the current colour is then that of the last bubble.
    void Flush()
    {

        if (!m_Indices.empty()) {
            m_Work.triangles += static_cast<uint32_t>(m_Indices.size() / 3);
            BindArrayBuffer(m_Factory, 0);
            const char *base = reinterpret_cast<const char *>(m_Vertices.data());
            glVertexPointer(3, GL_FLOAT, sizeof(VERTEX3FC), base);
            glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(VERTEX3FC), base + 12);
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_Indices.size()), GL_UNSIGNED_INT, m_Indices.data());
            glDisableClientState(GL_COLOR_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
        }
        if (m_ColourSet)
            glColor4ubv(reinterpret_cast<const GLubyte *>(&m_Colour));
        m_Vertices.clear();
        m_Indices.clear();
        m_ColourSet = false;
    }

private:
    // The window position of every dome vertex of the bubble at p of radius s.
    void Project(const VERTEX3D &p, double s)
    {
        const uint32_t n = m_Dome.GetCount();
        if (m_Directions.empty()) {
            m_Directions.resize(4 * n);
            for (uint32_t i = 0; i < n; ++i) {
                double d[4];
                m_Sight.Clip(m_Dome[i].x, m_Dome[i].y, m_Dome[i].z, 0.0, d);
                std::copy(d, d + 4, &m_Directions[4 * i]);
            }
            m_Window.resize(2 * n);
        }
        double centre[4];
        m_Sight.Clip(p.x, p.y, p.z, 1.0, centre);
        for (uint32_t i = 0; i < n; ++i) {
            const double *d = &m_Directions[4 * i];
            const double clip[4] = {centre[0] + s * d[0], centre[1] + s * d[1], centre[2] + s * d[2],
                                    centre[3] + s * d[3]};
            m_Window[2 * i] = m_Sight.Window(clip, 0);
            m_Window[2 * i + 1] = m_Sight.Window(clip, 1);
        }
    }

    static constexpr size_t kFlushAt = 1 << 16;
    static constexpr uint32_t kNotPlaced = ~0u;
    CKavroEngineFactory *m_Factory;
    const BubbleSight &m_Sight;
    const SceneDepth &m_Depth;
    const std_vector<VERTEX3F, 1> &m_Dome;
    const std_vector<uint32_t, 2> &m_Triangles;
    std::vector<VERTEX3FC> &m_Vertices;
    std::vector<uint32_t> &m_Indices;
    std::vector<double> &m_Directions, &m_Window;
    std::vector<uint32_t> &m_Placed;
    CLiquid::DrawData::BubbleWork &m_Work;
    COLORREF m_Colour = 0;
    bool m_ColourSet = false;
};

} // namespace

STDMETHODIMP CLiquid::Render()
{
    if (IsInMirroredCopy(this))
        return S_OK;
    ObjectDraw draw(*this);
    RebuildEffect(draw, *this, m_Draw.bubbleStrips, m_Draw.ballStrips);
    if (m_Draw.renderState == 0)
        return S_OK;
    // In every frame: strips rebuilt outside drawing (AddToVertexBuffer) replace a stale buffer.
    if (m_LiquidStates[0])
        m_Draw.bubbleStrips.Upload();
    if (m_LiquidStates[1])
        m_Draw.ballStrips.Upload();
    const bool opaque = draw.OpaquePass();
    const bool drawable = m_Draw.renderState == 1 && m_Draw.kinds.GetCellCount() != 0;
    RenderMatrixRecord *found = FrameRecord(draw, m_RenderMatrices, drawable, m_Draw.meanScale);
    if (!found)
        return S_OK;
    RenderMatrixRecord &record = *found;
    ClampBoundTexture();
    if (!opaque) {
        DrawBlended(draw, record);
    } else if (OpenCellWindow(m_Draw.window, record, Area().effectiveZeroAlpha, m_Draw.kinds.GetWidth(),
                              m_Draw.kinds.GetHeight()) &&
               m_LiquidStates[1] && m_Draw.eruptionTexture) {
        DrawBalls(draw, record);
    }
    draw.End(false);
    return S_OK;
}

namespace {

// The turn of a ball in flight: T radians about (cos T, 1, 0).
void TurnBall(double time)
{
    glRotated(time * 180.0 / kPi, std::cos(time), 1.0, 0.0);
}

// A ball of radius r at p in its turn, textured, its strips already bound.
void DrawBall(const CLiquid::DrawData &d, const VERTEX3D &p, double r, double time)
{
    glPushMatrix();
    glTranslated(p.x, p.y, p.z);
    glScaled(r, r, r);
    TurnBall(time);
    BindTexture(d.eruptionTexture);
    MultiDrawArrays(GL_TRIANGLE_STRIP, d.ballFirst, d.ballCounts);
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
}

void BindBallStrips(CKavroEngineFactory *factory, TGLBufferObject<VERTEX3FT> &strips)
{
    BindVertexArray(factory, strips);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void EndBallStrips(CKavroEngineFactory *factory)
{
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    EndVertexArray(factory);
}

} // namespace

// The opaque pass: each eruption in flight takes its place for the frame; a ball near enough with
// a texture without alpha is drawn now, the others get their fade for the blended pass.
void CLiquid::DrawBalls(ObjectDraw &draw, const RenderMatrixRecord &record)
{
    const double time = ModelTimeOf(this);
    const double full = Area().effectiveFullAlpha, zero = Area().effectiveZeroAlpha;
    const double period = m_dEruptionPeriod, height = m_dEruptionMaxHeight;
    const bool opaqueTexture = m_Draw.eruptionTexture->GetTypeCodeValue() == TC_TEXTURE_RGB24;
    draw.BindShader();
    glDisable(GL_CULL_FACE);
    BindBallStrips(draw.Factory(), m_Draw.ballStrips);
    WalkSpiral(m_Draw.window, [&](uint32_t column, uint32_t row) {
        if (m_Draw.kinds.At(column, row) != LIQUIDCELL_ERUPTION)
            return;
        m_Draw.eruptionDrawn.At(column, row) = 0;
        const double t = std::fmod(m_Draw.eruptionPhases.At(column, row) + time, m_dEruptionPause + period);
        if (!(t < period))
            return;   // the ball rests
        const VERTEX3D &point = m_Draw.points.At(column, row);
        VERTEX3D p(point.x, point.y - m_dEruptionMaxRadius + std::sin(kPi * t / period) * height, point.z);
        const int32_t angle = m_Draw.eruptionAngles.At(column, row);
        if (angle != 0) {
            // The flight drifts sideways along the cell's direction: a throw of that angle that
            // reaches the height covers 4 x height x tan(angle).
            const double a = angle * kPi / 180.0;
            const double g = 8.0 * height / (period * period);
            const double v = (4.0 * height / period) / std::cos(a);
            const double range = v * v * std::sin(2.0 * a) / g;
            const Direction &direction = m_Draw.eruptionDirections.At(column, row);
            const double length = std::sqrt(direction.dx * direction.dx + direction.dz * direction.dz);
            p.x += direction.dx * (range / length) * (t / period);
            p.z += direction.dz * (range / length) * (t / period);
        }
        double d = 0;
        if (!DistanceInFront(record, m_Draw.meanScale, p.x, p.y, p.z, d) || !(d < zero))
            return;
        m_Draw.eruptionDrawn.At(column, row) = 1;
        m_Draw.eruptionPositions.At(column, row) = p;
        if (d < full && opaqueTexture) {
            m_Draw.eruptionAlphas.At(column, row) = 0;
            DrawBall(m_Draw, p, m_Draw.eruptionRadii.At(column, row), time);
        } else {
            const double alpha = (zero - d) / (zero - full);
            m_Draw.eruptionAlphas.At(column, row) = alpha < 1.0 ? alpha : 1.0;
        }
    });
    EndBallStrips(draw.Factory());
}

// The blended pass: bubbles growing from nothing to their biggest radius, then the balls left
// for this pass and a light-map disc around every ball in flight.
void CLiquid::DrawBlended(ObjectDraw &draw, const RenderMatrixRecord &record)
{
    const double time = ModelTimeOf(this);
    const double full = Area().effectiveFullAlpha, zero = Area().effectiveZeroAlpha;
    CKavroEngineFactory *factory = draw.Factory();
    draw.BindShader();
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLint originX = viewport[0], originY = viewport[1];
    viewport[0] = viewport[1] = 0;
    const bool balls = m_LiquidStates[1] && m_Draw.eruptionTexture;
    // The bubble of a cell in front of the camera and near enough: where it stands, its size now
    // (growing from nothing to its biggest radius) and its colour faded with the distance.
    auto bubbleOf = [&](uint32_t column, uint32_t row, double &s, COLORREF &colour) {
        if (m_Draw.kinds.At(column, row) != LIQUIDCELL_BUBBLE || !m_LiquidStates[0])
            return false;
        const VERTEX3D &point = m_Draw.points.At(column, row);
        double d = 0;
        if (!DistanceInFront(record, m_Draw.meanScale, point.x, point.y, point.z, d) || !(d < zero))
            return false;
        colour = m_Draw.bubbleColor;
        if (d > full && zero != full) {
            const uint32_t alpha = static_cast<uint32_t>((colour >> 24) * (zero - d) / (zero - full));
            colour = (colour & 0xFFFFFF) | (alpha << 24);
        }
        const double biggest = m_Draw.bubbleRadii.At(column, row);
        const double cycle = biggest / m_dBubbleGrowth;
        s = std::fmod(time, cycle) / cycle * biggest;
        return s > 0.0;   // a bubble of no size (or of no biggest radius) shows nothing
    };
    const BubbleSight sight(record, viewport, m_Draw.wholeDomes || CurrentRenderContext().VertexShader != nullptr);
    // One walk finds the bubbles and balls, far to near, and where each bubble can show; the
    // depth buffer is then read once over the bubbles that show by centres.
    std::vector<DrawData::BlendedItem> &items = m_Draw.blended;
    items.clear();
    BubbleLook area;
    area.fromX = area.fromY = INT32_MAX;
    area.toX = area.toY = INT32_MIN;
    uint32_t byCentres = 0;
    WalkSpiral(m_Draw.window, [&](uint32_t column, uint32_t row) {
        const int32_t kind = m_Draw.kinds.At(column, row);
        DrawData::BlendedItem item = {column, row, false, 0.0, 0, BubbleLook()};
        if (kind == LIQUIDCELL_BUBBLE) {
            if (!bubbleOf(column, row, item.size, item.colour))
                return;
            item.look = sight.Where(m_Draw.points.At(column, row), item.size);
            if (item.look.shows == BubbleShows::ByCentres) {
                ++byCentres;
                area.fromX = std::min(area.fromX, item.look.fromX);
                area.fromY = std::min(area.fromY, item.look.fromY);
                area.toX = std::max(area.toX, item.look.toX);
                area.toY = std::max(area.toY, item.look.toY);
            }
        } else if (kind == LIQUIDCELL_ERUPTION && balls && m_Draw.eruptionDrawn.At(column, row)) {
            item.ball = true;
        } else {
            return;
        }
        items.push_back(item);
    });
    SceneDepth depth(m_Draw.sceneDepths);
    if (byCentres >= SceneDepth::kWorthReading && SceneDepth::PassesNearer())
        depth.Read(originX, originY, area);
    BubbleBatch bubbles(factory, sight, depth, m_Draw);
    for (const DrawData::BlendedItem &item : items) {
        if (!item.ball) {
            bubbles.Add(m_Draw.points.At(item.column, item.row), item.size, item.colour, item.look);
            continue;
        }
        bubbles.Flush();
        const VERTEX3D &p = m_Draw.eruptionPositions.At(item.column, item.row);
        const double alpha = m_Draw.eruptionAlphas.At(item.column, item.row);
        if (alpha > 0.0) {
            glColor4d(0, 0, 0, alpha);
            BindBallStrips(factory, m_Draw.ballStrips);
            DrawBall(m_Draw, p, m_Draw.eruptionRadii.At(item.column, item.row), time);
            EndBallStrips(factory);
        }
        if (m_LiquidStates[2])
            DrawLightMapDisc(p, record, viewport);
    }
    bubbles.Flush();
}

// A disc facing the camera around a ball, as large on screen as the light-map radius measured
// upward from the ball, from the colour's alpha at the centre to nothing at the rim. None when
// the ball's centre lies outside the viewport.
void CLiquid::DrawLightMapDisc(const VERTEX3D &position, const RenderMatrixRecord &record,
                               const int32_t (&viewport)[4])
{
    GLdouble wx = 0, wy = 0, wz = 0, ux = 0, uy = 0, uz = 0;
    gluProject(position.x, position.y, position.z, record.ModelView, record.Projection, viewport, &wx, &wy, &wz);
    if (!(wx >= 0 && wx <= viewport[2] && wy >= 0 && wy <= viewport[3]))
        return;
    gluProject(position.x, position.y + m_dLightMapRadius, position.z, record.ModelView, record.Projection, viewport,
               &ux, &uy, &uz);
    const double rho = std::sqrt((wy - uy) * (wy - uy) + (wx - ux) * (wx - ux));
    const uint32_t k = m_Draw.rimPoints.GetCount();
    for (uint32_t i = 0; i < k; ++i) {
        const double e = i * 2.0 * kPi / k;
        VERTEX3D &rim = m_Draw.rimPoints[i];
        gluUnProject(wx + rho * std::cos(e), wy + rho * std::sin(e), wz, record.ModelView, record.Projection, viewport,
                     &rim.x, &rim.y, &rim.z);
    }
    const COLORREF centre = m_Draw.lightMapColor, edge = m_Draw.lightMapColor & 0xFFFFFF;
    glBegin(GL_TRIANGLE_FAN);
    glColor4ubv(reinterpret_cast<const GLubyte *>(&centre));
    glVertex3d(position.x, position.y, position.z);
    glColor4ubv(reinterpret_cast<const GLubyte *>(&edge));
    for (uint32_t i = 0; i <= k && k != 0; ++i) {
        const VERTEX3D &rim = m_Draw.rimPoints[i % k];
        glVertex3d(rim.x, rim.y, rim.z);
    }
    glEnd();
}
