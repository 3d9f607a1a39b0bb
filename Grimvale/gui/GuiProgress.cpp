// Progress bar: a panel with a bar filled to its value and a centred caption.
#include "GuiCore.h"

#include <Common.h>

// Attribute names of the bar's four corner colours, left-bottom, right-bottom, right-top,
// left-top, matching the vertex order in Draw.
static const wchar_t *const kBarNames[4] = {L"progresslbcolor", L"progressrbcolor", L"progressrtcolor", L"progressltcolor"};

ProgressCore::ProgressCore()
{
    m_dwFlags |= OGT_PROGRESS;
    m_sName.Assign("Progress");
    m_dLeft = -0.9;
    m_dBottom = 0.5;
    m_dWidth = 0.3;
    m_dHeight = 0.05;
    m_sCaption.Assign("Progress");
    InitDefaultFont(&m_Font);
}

ProgressCore::~ProgressCore() { ReleaseGLFont(m_pFont); }

uint32_t ProgressCore::ColorOf(uint32_t id)
{
    // Ids 6 to 9 are the caption font's colours and 0x101 to 0x104 the bar's corners; the rest go
    // to PanelCore.
    if (id >= 6 && id <= 9) {
        const uint32_t colours[4] = {m_Font.color, m_Font.bkcolor, m_Font.bottomcolor, m_Font.bkbottomcolor};
        return colours[id - 6];
    }
    if (id >= 0x101 && id <= 0x104)
        return m_dwBarColors[id - 0x101];
    return PanelCore::ColorOf(id);
}

void ProgressCore::StoreColor(uint32_t id, uint32_t colour)
{
    if (id >= 6 && id <= 9) {
        uint32_t *fields[4] = {&m_Font.color, &m_Font.bkcolor, &m_Font.bottomcolor, &m_Font.bkbottomcolor};
        *fields[id - 6] = colour;
        // A font colour change makes the next Draw rebuild the caption font.
        m_iFontsDirty = 1;
    } else if (id >= 0x100 && id <= 0x1FF) {
        // Ids in 0x100 to 0x1FF other than the four bar colours are dropped rather than passed on.
        if (id >= 0x101 && id <= 0x104)
            m_dwBarColors[id - 0x101] = colour;
    } else {
        PanelCore::StoreColor(id, colour);
    }
}

void ProgressCore::Draw(int32_t withChildren)
{
    if (!m_iVisible)
        return;
    uint32_t stackSize = PushScissor(m_dLeft, m_dBottom, m_dWidth, m_dHeight);
    DrawPanel(m_dwColors);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // This is 2 over the viewport's width in pixels, e.g. 800 px gives 0.0025. The bar's bottom
    // edge is raised by that much, and a zero width gives no lift.
    double lift = viewport[2] ? 2.0 / viewport[2] : 0;
    bool textured = m_pImageTexture != nullptr;
    if (textured)
        BindImage();
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The bar's right edge is m_dValue of the width, e.g. value 0.4 at left -0.9 and width 0.3
    // ends at -0.78.
    double right = m_dLeft + m_dValue * m_dWidth, top = m_dBottom + m_dHeight;
    // Each corner holds x, y and texture s, t, with t running from 1 at the bottom to 0 at the
    // top.
    const double corners[4][4] = {{m_dLeft, m_dBottom + lift, 0, 1},
                                  {right, m_dBottom + lift, 1, 1},
                                  {right, top, 1, 0},
                                  {m_dLeft, top, 0, 0}};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        gui::Colour(m_iEnabled ? m_dwBarColors[i] : gui::Grey(m_dwBarColors[i]));
        if (textured)
            glTexCoord2d(corners[i][2], corners[i][3]);
        glVertex3d(corners[i][0], corners[i][1], 0);
    }
    glEnd();
    // Texturing is switched off and unbound so later drawing is untextured.
    if (textured) {
        glDisable(GL_TEXTURE_2D);
        BindGLTexture(nullptr);
    }
    glDisable(GL_BLEND);
    if (m_sCaption.GetLength()) {
        // The font is built only when there is a caption to draw.
        if (m_iFontsDirty) {
            FontEntry entry = {m_Font, &m_pFont};
            RebuildFonts(SelfControl(), m_sFontResource, &entry, 1);
            m_iFontsDirty = 0;
        }
        DrawCaption(m_pFont, m_sCaption.c_str(), m_dLeft, m_dWidth, m_dLeft + m_dWidth, m_dBottom, m_dHeight, 0);
    }
    CallRender();
    RenderChildren(withChildren);
    PopScissor(m_pParent != nullptr, stackSize);
}

HRESULT ProgressCore::Load(IXMLDOMElement *element)
{
    PanelCore::Load(element);
    gui::ReadText(element, L"caption", m_sCaption);
    gui::ReadFontAttributes(element, m_Font, m_sFontResource);
    for (int i = 0; i < 4; ++i)
        gui::ReadHex(element, kBarNames[i], m_dwBarColors[i]);
    m_iFontsDirty = 1;
    return S_OK;
}

HRESULT ProgressCore::Save(IXMLDOMElement *element)
{
    HRESULT hr = PanelCore::Save(element);
    if (SUCCEEDED(hr))
        hr = gui::WriteText(element, L"caption", m_sCaption.c_str());
    if (SUCCEEDED(hr))
        hr = gui::WriteFontAttributes(element, m_Font, m_sFontResource);
    for (int i = 0; i < 4 && SUCCEEDED(hr); ++i)
        hr = gui::WriteHex(element, kBarNames[i], m_dwBarColors[i]);
    return hr;
}
