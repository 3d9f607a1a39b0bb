// Slider: a track between two arrow buttons with a draggable pointer; position 0 to 1.
#include "GuiCore.h"

namespace {

// The slider's axis: along runs with the position, across spans the other side.
struct Axis
{
    // lo and length give the span along the axis; acrossLo and acrossSize give the span across it.
    bool vertical;
    double lo, length, acrossLo, acrossSize;

    // acrossFraction 0 is the low side across the axis and 1 the high side.
    void Vertex(double along, double acrossFraction) const
    {
        double across = acrossLo + acrossFraction * acrossSize;
        if (vertical)
            glVertex3d(across, along, 0);
        else
            glVertex3d(along, across, 0);
    }
    // A quad over the full cross extent, counter-clockwise from the low corner.
    void Quad(double from, double to) const
    {
        // The vertical branch lists its corners in a different order because swapping x and y
        // would otherwise reverse the winding.
        if (vertical) {
            Vertex(from, 0);
            Vertex(from, 1);
            Vertex(to, 1);
            Vertex(to, 0);
        } else {
            Vertex(from, 0);
            Vertex(to, 0);
            Vertex(to, 1);
            Vertex(from, 1);
        }
    }
};

// Vertical sliders run along y from m_dBottom; horizontal ones run along x from m_dLeft.
Axis AxisOf(const SliderCore &s)
{
    if (s.m_iVertical)
        return {true, s.m_dBottom, s.m_dHeight, s.m_dLeft, s.m_dWidth};
    return {false, s.m_dLeft, s.m_dWidth, s.m_dBottom, s.m_dHeight};
}

const wchar_t *const kColourNames[4] = {L"bordercolor", L"controlscolor", L"bkcolor", L"controlsdescriptioncolor"};

} // namespace

SliderCore::SliderCore()
{
    m_dwFlags |= OGT_SLIDER;
    m_sName.Assign("Slider");
    m_dLeft = -0.9;
    m_dBottom = 0.5;
    m_dWidth = 0.3;
    m_dHeight = 0.05;
}

// Only ids 5, 10, 11 and 12 exist. Any other id answers 0 and is not handed to a base class.
uint32_t SliderCore::ColorOf(uint32_t id)
{
    switch (id) {
    case 5: return m_dwBorderColor;
    case 10: return m_dwControlsColor;
    case 11: return m_dwBkColor;
    case 12: return m_dwDescriptionColor;
    default: return 0;
    }
}

void SliderCore::StoreColor(uint32_t id, uint32_t colour)
{
    switch (id) {
    case 5: m_dwBorderColor = colour; break;
    case 10: m_dwControlsColor = colour; break;
    case 11: m_dwBkColor = colour; break;
    case 12: m_dwDescriptionColor = colour; break;
    default: break;
    }
}

bool SliderCore::BindCallback(uint32_t messageId, OpenGLMessageCallback callback)
{
    if (messageId != OGM_POSCHANGE)
        return ControlCore::BindCallback(messageId, callback);
    m_pOnPosChange = callback;
    return true;
}

void SliderCore::NotifyPosition()
{
    if (m_pOnPosChange)
        m_pOnPosChange(SelfControl(), 0, 0);
}

IOpenGLControl *SliderCore::React(UINT message, double x, double y)
{
    Axis axis = AxisOf(*this);
    // c is the cursor along the axis. travel is how far the pointer's leading edge can move
    // between the arrows, and the position times travel places it.
    double c = m_iVertical ? y : x, lo = axis.lo, L = axis.length;
    double a = m_dArrowsSize, t = m_dTrackPointerSize, travel = L - 2 * a - t;
    if (message == WM_LBUTTONDOWN) {
        // Clicks on either arrow step by m_dStep and notify at once.
        if (c < lo + a) {
            SetPosition(m_dPosition - m_dStep);
            NotifyPosition();
        } else if (c > lo + L - a) {
            SetPosition(m_dPosition + m_dStep);
            NotifyPosition();
        } else {
            // p0 is the pointer's start, and a click inside the pointer begins a drag, remembering
            // where it was grabbed. E.g. lo 0.5, length 0.3, arrows and pointer 0.05: travel is
            // 0.15, position 0.5 puts p0 at 0.625, and a click at 0.64 grabs at 0.015.
            double p0 = m_dPosition * travel + lo + a;
            if (c > p0 && c < p0 + t) {
                m_iDragging = 1;
                m_dGrabOffset = c - p0;
            }
        }
    } else if (message == WM_MOUSEMOVE && m_iDragging) {
        // A track with no room to move keeps its position.
        if (travel > 0 && c > lo + a + m_dGrabOffset && c < lo + L - (t - m_dGrabOffset + a))
            SetPosition((c - (lo + a + m_dGrabOffset)) / travel);
    } else if (message == WM_LBUTTONUP && m_iDragging) {
        // Dragging changes the position without notifying, and the callback runs once here on
        // release. Continuing the example, moving to 0.7 gave (0.7 - 0.565) / 0.15 = 0.9.
        NotifyPosition();
        m_iDragging = 0;
    }
    return SelfControl();
}

// Ends a drag without a button-up and notifies as a release would; it does nothing when no drag is
// under way.
void SliderCore::EndHoverAndDrag()
{
    if (!m_iDragging)
        return;
    NotifyPosition();
    m_iDragging = 0;
}

void SliderCore::Draw(int32_t withChildren)
{
    if (!m_iVisible)
        return;
    uint32_t stackSize = PushScissor(m_dLeft, m_dBottom, m_dWidth, m_dHeight);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SetPosition(m_dPosition);
    Axis axis = AxisOf(*this);
    double lo = axis.lo, L = axis.length;
    // Each arrow takes at most half the length and the pointer at most what is left, e.g. length
    // 0.3 with arrows 0.2 gives arrows of 0.15 and no pointer. React works with the unclamped
    // sizes.
    double A = L / 2 < m_dArrowsSize ? L / 2 : m_dArrowsSize;
    double p = L - 2 * A < m_dTrackPointerSize ? L - 2 * A : m_dTrackPointerSize;
    double p0 = lo + A + m_dPosition * (L - 2 * A - p), p1 = p0 + p;
    auto colour = [&](uint32_t c) { gui::Colour(m_iEnabled ? c : gui::Grey(c)); };
    // The four spans along the axis are the track, the low arrow, the high arrow and the pointer;
    // fills pairs the track with the background colour and the other three with the controls
    // colour.
    const double spans[4][2] = {{lo + A, lo + L - A}, {lo, lo + A}, {lo + L - A, lo + L}, {p0, p1}};
    const uint32_t fills[4] = {m_dwBkColor, m_dwControlsColor, m_dwControlsColor, m_dwControlsColor};

    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        colour(fills[i]);
        axis.Quad(spans[i][0], spans[i][1]);
    }
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    colour(m_dwBorderColor);
    glBegin(GL_QUADS);
    // The same four spans are outlined in the border colour.
    for (const auto &span : spans)
        axis.Quad(span[0], span[1]);
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    colour(m_dwDescriptionColor);
    glBegin(GL_TRIANGLES);
    // Each arrow glyph is a triangle across the middle third, tipped one third of the arrow in
    // from the slider's end, so it points outward.
    axis.Vertex(lo + A / 3, 0.5);
    axis.Vertex(lo + 2 * A / 3, 1.0 / 3);
    axis.Vertex(lo + 2 * A / 3, 2.0 / 3);
    axis.Vertex(lo + L - A / 3, 0.5);
    axis.Vertex(lo + L - 2 * A / 3, 1.0 / 3);
    axis.Vertex(lo + L - 2 * A / 3, 2.0 / 3);
    glEnd();
    glBegin(GL_QUADS);
    // A mark inset a quarter of the pointer at each end along the axis and covering the middle
    // half across it.
    axis.Vertex(p0 + p / 4, 0.25);
    axis.Vertex(p1 - p / 4, 0.25);
    axis.Vertex(p1 - p / 4, 0.75);
    axis.Vertex(p0 + p / 4, 0.75);
    glEnd();
    glDisable(GL_BLEND);
    CallRender();
    RenderChildren(withChildren);
    PopScissor(m_pParent != nullptr, stackSize);
}

HRESULT SliderCore::Load(IXMLDOMElement *element)
{
    ControlCore::Load(element);
    gui::ReadLong(element, L"vertical", m_iVertical);
    gui::ReadDouble(element, L"arrowssize", m_dArrowsSize);
    gui::ReadDouble(element, L"trackpointersize", m_dTrackPointerSize);
    // Colours are read in kColourNames order; position and step are not part of the XML.
    uint32_t *colours[4] = {&m_dwBorderColor, &m_dwControlsColor, &m_dwBkColor, &m_dwDescriptionColor};
    for (int i = 0; i < 4; ++i)
        gui::ReadHex(element, kColourNames[i], *colours[i]);
    return S_OK;
}

HRESULT SliderCore::Save(IXMLDOMElement *element)
{
    HRESULT hr = ControlCore::Save(element);
    if (SUCCEEDED(hr))
        hr = gui::WriteLong(element, L"vertical", m_iVertical);
    if (SUCCEEDED(hr))
        hr = gui::WriteDouble(element, L"arrowssize", m_dArrowsSize);
    if (SUCCEEDED(hr))
        hr = gui::WriteDouble(element, L"trackpointersize", m_dTrackPointerSize);
    const uint32_t colours[4] = {m_dwBorderColor, m_dwControlsColor, m_dwBkColor, m_dwDescriptionColor};
    for (int i = 0; i < 4 && SUCCEEDED(hr); ++i)
        hr = gui::WriteHex(element, kColourNames[i], colours[i]);
    return hr;
}
