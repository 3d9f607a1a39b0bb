// Drawing of grids: separated fields each by its own face settings, or the whole grid as strips
// of one colour through one multi-draw.
#include "DrawScheme.h"

#include "Grid.h"

using namespace kavro;

STDMETHODIMP CGrid::Render()
{
    ObjectDraw draw(*this);
    if (draw.Begin(IsChanged(), HasLinks())) {
        UpdateDrawData();
        m_Draw.vertices.Discard();
    }
    m_Draw.vertices.Upload();
    if (m_Draw.vertices.Count() == 0 || m_Draw.settings.GetCellCount() == 0)
        return S_OK;
    draw.AppendRecord();
    if (draw.Visible(m_Draw.corners)) {
        draw.BindShader();
        BindVertexArray(draw.Factory(), m_Draw.vertices);
        const std_vector2d<FaceSettingsCache> &settings = m_Draw.settings;
        if (m_Draw.separated) {
            for (uint32_t r = 0; r < settings.GetHeight(); ++r)
                for (uint32_t c = 0; c < settings.GetWidth(); ++c) {
                    const FaceSettingsCache &field = settings.At(c, r);
                    if (!draw.InPass(field.alphaBlend))
                        continue;
                    ApplyFaceState(field);
                    const GLint first = static_cast<GLint>(5 * (r * settings.GetWidth() + c));
                    DrawFace(field, this, FaceCounts{GL_TRIANGLE_STRIP, first, 4, 5, 4});
                }
        } else if (draw.InPass(settings.At(0, 0).alphaBlend)) {
            const FaceSettingsCache &grid = settings.At(0, 0);
            ApplyFaceState(grid);
            const GLubyte *colour = reinterpret_cast<const GLubyte *>(&m_Draw.gridColor);
            switch (grid.renderState) {
            case 4:
                if (!BeginTexture(grid, this))
                    break;
                glColor4ubv(colour);
                glEnableClientState(GL_NORMAL_ARRAY);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                MultiDrawArrays(GL_TRIANGLE_STRIP, m_Draw.stripStarts, m_Draw.stripLengths);
                glDisableClientState(GL_NORMAL_ARRAY);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                EndTexture(grid);
                break;
            case 3:
                glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
                glColor4ubv(colour);
                glEnableClientState(GL_NORMAL_ARRAY);
                MultiDrawArrays(GL_TRIANGLE_STRIP, m_Draw.stripStarts, m_Draw.stripLengths);
                glDisableClientState(GL_NORMAL_ARRAY);
                break;
            case 2:
                glColor4ubv(colour);
                MultiDrawArrays(GL_LINE_STRIP, m_Draw.stripStarts, m_Draw.stripLengths);
                break;
            case 1:
                glColor4ubv(colour);
                glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(m_Draw.lattice.GetCellCount()));
                break;
            default:
                break;
            }
        }
        EndVertexArray(draw.Factory());
    }
    draw.End(false);
    return S_OK;
}
