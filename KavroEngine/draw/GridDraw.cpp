// Drawing of grids: separated fields each by its own face settings, or the whole grid as strips
// of one colour through one multi-draw.
#include "DrawScheme.h"

#include "Grid.h"

using namespace kavro;

STDMETHODIMP CGrid::Render()
{
    ObjectDraw draw(*this);
    draw.Rebuild(*this, m_Draw.vertices);
    m_Draw.vertices.Upload();
    // An empty grid returns only after the upload, so no matrix record is appended and nothing is
    // bound.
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
                    // Each field is tested against the current pass on its own, so one grid can
                    // draw some fields in the opaque pass and others in the blended one.
                    if (!draw.InPass(field.alphaBlend))
                        continue;
                    ApplyFaceState(field);
                    // Fields take five vertices each, row by row: with width 3, field (c 2, r 1)
                    // starts at 5 * (1 * 3 + 2) = 25.
                    const GLint first = static_cast<GLint>(5 * (r * settings.GetWidth() + c));
                    DrawFace(field, this, FaceCounts{GL_TRIANGLE_STRIP, first, 4, 5, 4});
                }
        } else if (draw.InPass(settings.At(0, 0).alphaBlend)) {
            ApplyFaceState(settings.At(0, 0));
            DrawColouredStrips(settings.At(0, 0), this, m_Draw.gridColor, m_Draw.stripStarts, m_Draw.stripLengths,
                               static_cast<GLsizei>(m_Draw.lattice.GetCellCount()));
        }
        EndVertexArray(draw.Factory());
    }
    draw.End(false);
    return S_OK;
}
