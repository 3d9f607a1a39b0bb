// Drawing of vertices, lines and polylines: coloured points and line strips, without faces.
#include "DrawScheme.h"

#include "Line.h"
#include "Polyline.h"
#include "Vertex.h"

using namespace kavro;

STDMETHODIMP CVertex::Render()
{
    ObjectDraw draw(*this);
    draw.Rebuild(*this);
    draw.AppendRecord();
    draw.BindShader();
    if (draw.InPass(m_Draw.settings.alphaBlend)) {
        ApplyAlphaTest(m_Draw.settings);
        if (m_Draw.settings.renderState == 1) {
            const VERTEX3DC &v = m_Draw.vertex;
            glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
            glColor4ubv(reinterpret_cast<const GLubyte *>(&v.color));
            glBegin(GL_POINTS);
            glVertex3d(v.x, v.y, v.z);
            glEnd();
        }
    }
    draw.End(false);
    return S_OK;
}

namespace {

// The draw shared by lines and polylines: count coloured points as points (render state 1) or
// as one line strip (2); other states set up the arrays and draw nothing.
void DrawColouredStrip(ObjectDraw &draw, const DrawSettingsCache &settings, TGLBufferObject<VERTEX3FC> &buffer,
                       GLsizei count)
{
    draw.AppendRecord();
    draw.BindShader();
    if (draw.InPass(settings.alphaBlend)) {
        ApplyAlphaTest(settings);
        BindVertexArray(draw.Factory(), buffer);
        glEnableClientState(GL_COLOR_ARRAY);
        if (settings.renderState == 1)
            glDrawArrays(GL_POINTS, 0, count);
        else if (settings.renderState == 2)
            glDrawArrays(GL_LINE_STRIP, 0, count);
        glDisableClientState(GL_COLOR_ARRAY);
        EndVertexArray(draw.Factory());
    }
    draw.End(false);
}

} // namespace

STDMETHODIMP CLine::Render()
{
    ObjectDraw draw(*this);
    draw.Rebuild(*this, m_Draw.drawVertices);
    const int32_t state = m_Draw.settings.renderState;
    if (state != 0)
        m_Draw.drawVertices.Upload();
    if (state != 1 && state != 2)
        return S_OK;
    DrawColouredStrip(draw, m_Draw.settings, m_Draw.drawVertices, 2);
    return S_OK;
}

STDMETHODIMP CPolyline::Render()
{
    ObjectDraw draw(*this);
    draw.Rebuild(*this, m_Draw.drawVertices);
    if (m_Draw.settings.renderState == 0)
        return S_OK;
    m_Draw.drawVertices.Upload();
    DrawColouredStrip(draw, m_Draw.settings, m_Draw.drawVertices, static_cast<GLsizei>(m_Draw.vertices.GetCount()));
    return S_OK;
}
