// Drawing of the single faces: triangles, quads and polygons as one triangle strip, circles as
// a fan turned onto their normal vector.
#include "DrawScheme.h"

#include "Circle.h"
#include "Face.h"
#include "Polygon.h"
#include "SolidGeometry.h"

using namespace kavro;

namespace {

// The draw of a one-face strip of n corners: rebuild and upload, matrix record, shader, arrays,
// then the face by its render state in its pass.
template <class Face, class Data>
HRESULT RenderStripFace(Face &face, Data &data, uint32_t (*cornerCount)(const Data &))
{
    ObjectDraw draw(face);
    draw.Rebuild(face, data.drawVertices);
    if (data.settings.renderState == 0)
        return S_OK;
    data.drawVertices.Upload();
    draw.AppendRecord();
    draw.BindShader();
    BindVertexArray(draw.Factory(), data.drawVertices);
    if (draw.InPass(data.settings.alphaBlend)) {
        ApplyFaceState(data.settings);
        const GLsizei n = static_cast<GLsizei>(cornerCount(data));
        // A face without corners has no vertex to draw, not even the outline's closing one.
        if (n != 0)
            DrawFace(data.settings, &face, FaceCounts{GL_TRIANGLE_STRIP, 0, n, n + 1, n});
    }
    EndVertexArray(draw.Factory());
    draw.End(false);
    return S_OK;
}

template <uint32_t N, class Data>
uint32_t FixedCorners(const Data &)
{
    return N;
}

uint32_t PolygonCorners(const CPolygon::DrawData &data)
{
    return data.vertices.GetCount();
}

} // namespace

STDMETHODIMP CTriangle::Render()
{
    return RenderStripFace(*this, m_Draw, FixedCorners<3, DrawData>);
}

STDMETHODIMP CQuad::Render()
{
    return RenderStripFace(*this, m_Draw, FixedCorners<4, DrawData>);
}

STDMETHODIMP CPolygon::Render()
{
    return RenderStripFace(*this, m_Draw, PolygonCorners);
}

STDMETHODIMP CCircle::Render()
{
    ObjectDraw draw(*this);
    draw.Rebuild(*this, m_Draw.drawVertices);
    const FaceSettingsCache &settings = m_Draw.settings;
    if (settings.renderState == 0)
        return S_OK;
    if (!m_Draw.drawable)
        return E_ABORT;
    m_Draw.drawVertices.Upload();

    glPushMatrix();
    glTranslated(m_Draw.centre.x, m_Draw.centre.y, m_Draw.centre.z);
    const VECTOR3D &normal = m_Draw.normal;
    glRotated(m_Draw.normalAngle, normal.x, normal.y, normal.z);
    TiltOntoAxis(normal);

    draw.AppendRecord();
    if (draw.Visible(m_Draw.bounds)) {
        draw.BindShader();
        if (draw.InPass(settings.alphaBlend)) {
            ApplyFaceState(settings);
            BindVertexArray(draw.Factory(), m_Draw.drawVertices);
            const GLsizei n = static_cast<GLsizei>(m_Draw.cornerCount);
            const GLubyte *border = reinterpret_cast<const GLubyte *>(&m_Draw.borderColor);
            switch (settings.renderState) {
            case 3:
            case 4:
                DrawFace(settings, this, FaceCounts{GL_TRIANGLE_FAN, 0, n + 2, n + 1, n});
                break;
            case 2:
                glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
                glColor4ubv(border);
                glDrawArrays(GL_LINE_STRIP, 0, n + 1);
                break;
            case 1:
                glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
                glColor4ubv(border);
                glDrawArrays(GL_POINTS, 0, n);
                break;
            default:
                break;
            }
        }
        EndVertexArray(draw.Factory());
    }
    draw.End(true);
    return S_OK;
}
