// Drawing of the cylindric solids (two caps and one or two mantles, each a face of its own),
// pipelines (a tube along a path, in model coordinates) and lathes (a profile turned about the
// lathe's own axis): their vertices carry colours.
#include "DrawScheme.h"

#include "CylindricSolid.h"
#include "Lathe.h"
#include "Pipeline.h"

using namespace kavro;

STDMETHODIMP CCylindricSolid::Render()
{
    DrawData &d = m_Draw;
    ObjectDraw draw(*this);
    draw.Rebuild(*this, d.bottomCap, d.topCap, d.mantle, d.innerMantle);
    if (!d.drawable)
        return E_ABORT;
    const bool bordered = d.bordered != 0;
    if (d.faces[FACE_BOTTOM].renderState != 0)
        d.bottomCap.Upload();
    if (d.faces[FACE_TOP].renderState != 0)
        d.topCap.Upload();
    if (d.faces[FACE_MANTLE].renderState != 0)
        d.mantle.Upload();
    if (bordered && d.faces[FACE_INNER_MANTLE].renderState != 0)
        d.innerMantle.Upload();

    DrawTransformed(
        draw, d.bounds,
        [&] { PlaceOnAxis(d.centre, d.rotatingAngle, d.rotatingVector, d.axisVector, d.axeAngle); },
        [&] {
            // A face in its pass, never reading past the vertices its buffer holds.
            auto drawFace = [&](uint32_t f, auto &vertices, FaceCounts counts, const COLORREF *colour) {
                const FaceSettingsCache &face = d.faces[f];
                if (face.renderState == 0 || !draw.InPass(face.alphaBlend) || face.renderState > 4)
                    return;
                ApplyFaceState(face);
                BindVertexArray(draw.Factory(), vertices);
                const GLsizei available = static_cast<GLsizei>(vertices.Count());
                for (GLsizei *count : {&counts.fill, &counts.outline, &counts.points})
                    *count = *count < available ? *count : available;
                DrawFace(face, this, counts, GL_REPEAT, colour);
                BindArrayBuffer(draw.Factory(), 0);
            };
            const GLsizei n = static_cast<GLsizei>(d.ringCount), loops = bordered ? 2 : 1;
            const FaceCounts cap{GL_TRIANGLE_STRIP, 0, bordered ? 2 * n + 2 : n, loops * (n + 1), loops * n};
            const FaceCounts mantle{GL_TRIANGLE_STRIP, 0, 2 * n + 2, 2 * n, 2 * n, GL_LINES};
            drawFace(FACE_BOTTOM, d.bottomCap, cap, &d.colors[FACE_BOTTOM]);
            drawFace(FACE_TOP, d.topCap, cap, &d.colors[FACE_TOP]);
            // Blended colours run each mantle from the bottom colour up to the top colour.
            drawFace(FACE_MANTLE, d.mantle, mantle, d.blendedColors ? nullptr : &d.colors[FACE_MANTLE]);
            if (bordered)
                drawFace(FACE_INNER_MANTLE, d.innerMantle, mantle,
                         d.blendedColors ? nullptr : &d.colors[FACE_INNER_MANTLE]);
            glDisableClientState(GL_VERTEX_ARRAY);
        });
    return S_OK;
}

STDMETHODIMP CPipeline::Render()
{
    ObjectDraw draw(*this);
    draw.Rebuild(*this, m_Draw.vertices);
    if (m_Draw.face.renderState == 0)
        return S_OK;
    m_Draw.vertices.Upload();
    // Fewer than two control vertices in use make no path.
    if (m_Draw.samples == 0)
        return S_OK;
    DrawTransformed(draw, m_Draw.boundingCorners, [] {}, [&] {
        DrawStripSurface(draw, m_Draw.face, this, nullptr, m_Draw.vertices, m_Draw.stripStarts, m_Draw.stripLengths,
                         static_cast<GLsizei>(m_Draw.samples * m_Draw.corners), false);
    });
    return S_OK;
}

STDMETHODIMP CLathe::Render()
{
    ObjectDraw draw(*this);
    draw.Rebuild(*this, m_Draw.vertices);
    if (m_Draw.face.renderState == 0)
        return S_OK;
    if (!m_Draw.drawable)
        return E_ABORT;
    m_Draw.vertices.Upload();
    DrawTransformed(
        draw, m_Draw.boundingCorners,
        [&] {
            const DrawData &d = m_Draw;
            PlaceOnAxis(d.centre, d.rotationAngle, d.rotatingVector, d.axis, d.axisAngle);
            glScaled(d.scale.x, d.scale.y, d.scale.z);
        },
        [&] {
            DrawStripSurface(draw, m_Draw.face, this, nullptr, m_Draw.vertices, m_Draw.stripStarts,
                             m_Draw.stripLengths, static_cast<GLsizei>(m_Draw.vertexCount * m_Draw.corners), true);
        });
    return S_OK;
}
