// Drawing of the solids: spheres, tori and spirals (one strip surface each), boxes and
// hexahedra (six faces of their own) and meshes (a triangle list).
#include "DrawScheme.h"

#include "Box.h"
#include "Hexahedron.h"
#include "Mesh.h"
#include "Sphere.h"
#include "Spiral.h"
#include "Torus.h"

using namespace kavro;

STDMETHODIMP CSphere::Render()
{
    ObjectDraw draw(*this);
    draw.Rebuild(*this, m_Draw.drawVertices);
    if (m_Draw.settings.renderState == 0)
        return S_OK;
    m_Draw.drawVertices.Upload();
    DrawTransformed(
        draw, m_Draw.bounds,
        [&] {
            glTranslated(m_Draw.centre.x, m_Draw.centre.y, m_Draw.centre.z);
            glRotated(m_Draw.rotationAngle, m_Draw.rotationVector.x, m_Draw.rotationVector.y, m_Draw.rotationVector.z);
        },
        [&] {
            const GLsizei n = static_cast<GLsizei>(m_Draw.cornerCount);
            DrawStripSurface(draw, m_Draw.settings, this, m_Draw.color, m_Draw.drawVertices, m_Draw.stripStarts,
                             m_Draw.stripLengths, n * n);
        });
    return S_OK;
}

namespace {

// Tori and spirals: spun about their own y axis, tilted onto the axis vector, turned about the
// rotating vector and moved to the centre. E_ABORT while the axis points nowhere or straight down.
template <class T>
HRESULT RenderSweptTube(T &object, SweptTubeDrawData &d)
{
    ObjectDraw draw(object);
    draw.Rebuild(object, d.drawVertices);
    if (d.settings.renderState == 0)
        return S_OK;
    if (!d.drawable)
        return E_ABORT;
    d.drawVertices.Upload();
    DrawTransformed(
        draw, d.bounds,
        [&] { PlaceOnAxis(d.centre, d.rotatingAngle, d.rotatingVector, d.axisVector, d.axeAngle); },
        [&] {
            DrawStripSurface(draw, d.settings, &object, d.color, d.drawVertices, d.stripStarts, d.stripLengths,
                             static_cast<GLsizei>(d.sweepCount * d.tubeCount));
        });
    return S_OK;
}

} // namespace

STDMETHODIMP CTorus::Render()
{
    return RenderSweptTube(*this, m_Draw);
}

STDMETHODIMP CSpiral::Render()
{
    return RenderSweptTube(*this, m_Draw);
}

namespace {

// Boxes and hexahedra: six faces of five draw vertices each, every face in its own pass by its
// own settings; the box in its own transform.
template <class T, class Transform>
HRESULT RenderSixFaced(T &object, SolidFacesDrawData &d, bool ownTransform, Transform transform)
{
    ObjectDraw draw(object);
    draw.Rebuild(object, d.drawVertices);
    d.drawVertices.Upload();
    if (ownTransform) {
        glPushMatrix();
        transform();
    }
    draw.AppendRecord();
    draw.BindShader();
    BindVertexArray(draw.Factory(), d.drawVertices);
    for (uint32_t f = 0; f < kSolidFaces; ++f) {
        const FaceSettingsCache &face = d.faces[f];
        if (!draw.InPass(face.alphaBlend))
            continue;
        ApplyFaceState(face);
        DrawFace(face, &object, FaceCounts{GL_TRIANGLE_STRIP, static_cast<GLint>(5 * f), 4, 5, 4}, d.wrapModes[f]);
    }
    EndVertexArray(draw.Factory());
    draw.End(ownTransform);
    return S_OK;
}

} // namespace

STDMETHODIMP CBox::Render()
{
    return RenderSixFaced(*this, m_FacesDraw, true, [&] {
        const Placement &p = m_Placement;
        PlaceOnAxis(p.centre, p.angleRotation, p.vectorRotating, p.vectorAxe, p.angleAxe);
    });
}

STDMETHODIMP CHexahedron::Render()
{
    return RenderSixFaced(*this, m_FacesDraw, false, [] {});
}

STDMETHODIMP CMesh::Render()
{
    ObjectDraw draw(*this);
    draw.Rebuild(*this, m_Draw.vertices);
    const FaceSettingsCache &face = m_Draw.face;
    if (face.renderState == 0)
        return S_OK;
    m_Draw.vertices.Upload();
    const GLsizei n = static_cast<GLsizei>(m_Draw.vertices.Count());
    if (n == 0)
        return S_OK;
    DrawTransformed(
        draw, m_Draw.boundingCorners,
        [&] {
            glTranslated(m_Draw.centre.x, m_Draw.centre.y, m_Draw.centre.z);
            glRotated(m_Draw.angle, m_Draw.vector.x, m_Draw.vector.y, m_Draw.vector.z);
            glScaled(m_Draw.scale.x, m_Draw.scale.y, m_Draw.scale.z);
        },
        [&] {
            if (!draw.InPass(face.alphaBlend))
                return;
            ApplyFaceState(face);
            BindVertexArray(draw.Factory(), m_Draw.vertices);
            DrawFace(face, this, FaceCounts{GL_TRIANGLES, 0, n, n, n, GL_TRIANGLES}, GL_REPEAT, &m_Draw.color);
            EndVertexArray(draw.Factory());
        });
    return S_OK;
}
