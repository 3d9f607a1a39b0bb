// Drawing of the round solids made of one strip surface: spheres, tori and spirals.
#include "DrawScheme.h"

#include "Sphere.h"
#include "Spiral.h"
#include "Torus.h"

using namespace kavro;

STDMETHODIMP CSphere::Render()
{
    ObjectDraw draw(*this);
    if (draw.Begin(IsChanged(), HasLinks())) {
        UpdateDrawData();
        m_Draw.drawVertices.Discard();
    }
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
    if (draw.Begin(object.IsChanged(), object.HasLinks())) {
        object.UpdateDrawData();
        d.drawVertices.Discard();
    }
    if (d.settings.renderState == 0)
        return S_OK;
    if (!d.drawable)
        return E_ABORT;
    d.drawVertices.Upload();
    DrawTransformed(
        draw, d.bounds,
        [&] {
            glTranslated(d.centre.x, d.centre.y, d.centre.z);
            glRotated(d.rotatingAngle, d.rotatingVector.x, d.rotatingVector.y, d.rotatingVector.z);
            TiltOntoAxis(d.axisVector);
            glRotated(d.axeAngle, 0.0, 1.0, 0.0);
        },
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
