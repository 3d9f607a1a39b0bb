// List: rows of text with a value each, one selection, and a vertical scroll slider on the right.
#include "GuiCore.h"

#include <Common.h>

// Attribute names of the five row colours, in the index order ColorOf and Draw use: corners
// left-bottom, right-bottom, right-top, left-top, then the border.
static const wchar_t *const kItemNames[5] = {L"itemlbcolor", L"itemrbcolor", L"itemrtcolor", L"itemltcolor",
                                             L"itembordercolor"};
// Attribute names of the nine selected-row colours: the same five quad colours, then four font
// colours that Draw reads from index 5 on to build the selected row's font.
static const wchar_t *const kSelNames[9] = {L"selitemlbcolor", L"selitemrbcolor", L"selitemrtcolor",
                                            L"selitemltcolor", L"selitembordercolor", L"selitemfontcolor",
                                            L"selitemfontbkcolor", L"selitemfontbottomcolor",
                                            L"selitemfontbkbottomcolor"};

ListCore::ListCore()
{
    m_dwFlags |= OGT_LIST;
    m_sName.Assign("List");
    InitDefaultFont(&m_Font);
    m_Font.color = 0xFFFFFFFF;
    m_Font.bkcolor = 0;
    m_Font.bottomcolor = 0xFFFFFFFF;
    m_Font.bkbottomcolor = 0;
    const uint32_t items[5] = {0x7F000000, 0x7F000000, 0x7FFF0000, 0x7FFF0000, 0xFFFF0000};
    const uint32_t selected[9] = {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF7F7F7F,
                                  0xFF0000FF, 0,          0xFF0000FF, 0};
    for (int i = 0; i < 5; ++i)
        m_dwItemColors[i] = items[i];
    for (int i = 0; i < 9; ++i)
        m_dwSelColors[i] = selected[i];
    // The scroll slider comes from the control factory and belongs to the list: m_pSliderCore
    // reaches its fields, and m_pSlider is the interface the destructor releases.
    IOpenGLControlsBase *slider = nullptr;
    CreateOpenGLControl(OGT_SLIDER, &slider);
    m_pSliderCore = dynamic_cast<SliderCore *>(slider);
    m_pSlider = static_cast<IOpenGLSlider *>(m_pSliderCore->SelfControl());
    // Vertical, thin, and at position 1, which ScrollShift treats as scrolled to the top.
    m_pSliderCore->m_iVertical = 1;
    m_pSliderCore->m_dWidth = 0.05;
    m_pSliderCore->SetPosition(1.0);
    // Called qualified so ListCore's own placement runs. PlaceWidth comes after PlaceLeft and
    // re-docks the slider with the final width, e.g. left -0.9, width 0.3 and slider 0.05 put the
    // slider's left at -0.65.
    ListCore::PlaceLeft(-0.9);
    ListCore::PlaceBottom(0.5);
    ListCore::PlaceWidth(0.3);
    ListCore::PlaceHeight(0.3);
}

ListCore::~ListCore()
{
    // The slider interface is released first, then both font slots are freed and nulled, the same
    // clean-up Draw does before a rebuild.
    m_pSlider->Release();
    for (GLFONT *&font : m_pFonts) {
        ReleaseGLFont(font);
        font = nullptr;
    }
}

// Keeps the slider flush with the list's right edge: its left is the list's right minus the slider
// width.
void ListCore::PlaceLeft(double v)
{
    m_dLeft = v;
    m_pSliderCore->m_dLeft = v + m_dWidth - m_pSliderCore->m_dWidth;
}

void ListCore::PlaceWidth(double v)
{
    m_dWidth = v;
    m_pSliderCore->m_dLeft = m_dLeft + v - m_pSliderCore->m_dWidth;
}

// The slider always spans the list's full height, so bottom and height are copied straight across.
void ListCore::PlaceBottom(double v)
{
    m_dBottom = v;
    m_pSliderCore->m_dBottom = v;
}

void ListCore::PlaceHeight(double v)
{
    m_dHeight = v;
    m_pSliderCore->m_dHeight = v;
}

// Enabling or disabling the list does the same to its slider.
void ListCore::ChangeEnabled(int32_t v)
{
    m_iEnabled = v;
    m_pSliderCore->ChangeEnabled(v);
}

// The scroll bar can be no wider than the list; a wider request is clipped to m_dWidth.
void ListCore::SetScrollBarWidth(double width) { m_pSliderCore->m_dWidth = width < m_dWidth ? width : m_dWidth; }

// Ids up to 0xFF with 0x40 or 0x80 set and a low six-bit index n of 1 to 9 belong to the list.
// With 0x40 set, 1 to 5 are row colours and 6 to 9 the font's colours; otherwise n picks a
// selected-row colour. E.g. 0x43 gives m_dwItemColors[2], 0x47 the font background, 0x86
// m_dwSelColors[5]; anything else goes to PanelCore.
uint32_t ListCore::ColorOf(uint32_t id)
{
    uint32_t n = id & 0x3F;
    if ((id & 0xC0) && id <= 0xFF && n >= 1 && n <= 9) {
        if (id & 0x40) {
            if (n <= 5)
                return m_dwItemColors[n - 1];
            const uint32_t font[4] = {m_Font.color, m_Font.bkcolor, m_Font.bottomcolor, m_Font.bkbottomcolor};
            return font[n - 6];
        }
        return m_dwSelColors[n - 1];
    }
    return PanelCore::ColorOf(id);
}

// Uses the same id layout as ColorOf, but ids with 0x40 or 0x80 set and n outside 1 to 9 are
// dropped rather than passed to PanelCore.
void ListCore::StoreColor(uint32_t id, uint32_t colour)
{
    uint32_t n = id & 0x3F;
    if (!(id & 0xC0) || id > 0xFF) {
        PanelCore::StoreColor(id, colour);
        return;
    }
    if (n < 1 || n > 9)
        return;
    if (id & 0x40) {
        if (n <= 5) {
            m_dwItemColors[n - 1] = colour;
        } else {
            uint32_t *font[4] = {&m_Font.color, &m_Font.bkcolor, &m_Font.bottomcolor, &m_Font.bkbottomcolor};
            *font[n - 6] = colour;
        }
    } else {
        m_dwSelColors[n - 1] = colour;
    }
    // Index 6 to 9 is a font colour in either bank, so the cached fonts are rebuilt on the next
    // Draw.
    if (n >= 6)
        m_iFontsDirty = 1;
}

// Null or empty text is refused with -1; otherwise the new row's index is returned.
int32_t ListCore::AddItem(const char *text, uint32_t data)
{
    if (!text || !*text)
        return -1;
    m_vItems.Append(text);
    m_vItemData.Append(data);
    return static_cast<int32_t>(m_vItems.GetCount() - 1);
}

int32_t ListCore::InsertItem(uint32_t index, const char *text, uint32_t data)
{
    if (!text || !*text)
        return -1;
    // The text array reports where the text actually landed. The data array grows by one and is
    // shifted up from the end to that position, so each data value stays paired with its text.
    uint32_t position = m_vItems.Insert(index, text);
    m_vItemData.Append(data);
    for (uint32_t i = m_vItemData.GetCount() - 1; i > position; --i)
        m_vItemData[i] = m_vItemData[i - 1];
    m_vItemData[position] = data;
    return static_cast<int32_t>(position);
}

// An index past the end returns 0. Removing the selected row clears the selection to -1, and
// removing a row above it moves the selection down one so it keeps naming the same item.
int32_t ListCore::DeleteItem(uint32_t index)
{
    if (index >= m_vItems.GetCount())
        return 0;
    m_vItems.Delete(index);
    m_vItemData.RemoveAt(index);
    if (m_iSelection == static_cast<int32_t>(index))
        m_iSelection = -1;
    else if (m_iSelection > static_cast<int32_t>(index))
        --m_iSelection;
    return 1;
}

// Returns 0 for a bad index, a null buffer or a zero size; otherwise StringCopy bounds the copy by
// size.
int32_t ListCore::GetItemText(uint32_t index, char *buffer, uint32_t size)
{
    if (index >= m_vItems.GetCount() || !buffer || !size)
        return 0;
    StringCopy(buffer, size, m_vItems[index]->c_str());
    return 1;
}

int32_t ListCore::SetSelection(int32_t index)
{
    // -1 clears the selection; other negative indices name no item.
    if (index >= static_cast<int32_t>(m_vItems.GetCount()) || index < -1)
        return 0;
    m_iSelection = index;
    return 1;
}

// Rows are deleted from the front until none remain, and the selection ends at -1 even for a list
// that was already empty.
void ListCore::DeleteAllItems()
{
    while (m_vItems.GetCount())
        DeleteItem(0);
    m_iSelection = -1;
}

// Finds how far the rows are moved up to show the slider's position: position 1 shows the first
// row (shift 0) and 0 the last. E.g. 10 rows of 0.05 in a list 0.3 high overflow by 0.2, and
// position 0.25 shifts them by 0.15. Rows that fit give no shift.
double ListCore::ScrollShift()
{
    double total = m_vItems.GetCount() * m_dItemHeight;
    if (m_dHeight >= total)
        return 0;
    return (1 - m_pSliderCore->m_dPosition) * (total - m_dHeight);
}

bool ListCore::BindCallback(uint32_t messageId, OpenGLMessageCallback callback)
{
    if (messageId != OGM_SELCHANGE)
        return ControlCore::BindCallback(messageId, callback);
    m_pOnSelChange = callback;
    return true;
}

IOpenGLControl *ListCore::React(UINT message, double x, double y)
{
    // The slider sees each message first; a non-null answer means it took the message.
    if (IOpenGLControl *slider = m_pSliderCore->Dispatch(message, x, y))
        return slider;
    // With a zero or negative item height the division below has no meaning, so clicks are ignored
    // until a height is set.
    if (message == WM_LBUTTONDOWN && m_dItemHeight > 0) {
        // rowTop is the top of row 0 after scrolling, and rows count downward from it. E.g. bottom
        // 0.5, height 0.3, no shift and item height 0.05: a click at y 0.72 gives 1.6, which
        // selects row 1. Clicks above row 0 or below the last row select nothing.
        double rowTop = m_dBottom + m_dHeight + ScrollShift();
        double row = (rowTop - y) / m_dItemHeight;
        if (row >= 0 && row < m_vItems.GetCount()) {
            int32_t before = m_iSelection;
            m_iSelection = static_cast<int32_t>(row);
            // The callback fires only when the selection actually changes, not on a click on the
            // row already selected.
            if (m_iSelection != before && m_pOnSelChange)
                m_pOnSelChange(SelfControl(), 0, 0);
        }
    }
    return SelfControl();
}

void ListCore::Draw(int32_t withChildren)
{
    if (!m_iVisible)
        return;
    // The scissor clips rows scrolled outside the list; PopScissor is given the stack size
    // returned here.
    uint32_t stackSize = PushScissor(m_dLeft, m_dBottom, m_dWidth, m_dHeight);
    DrawPanel(m_dwColors);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Row 0 sits at the top, moved up by ScrollShift, and each pass steps one item height down.
    double rowBottom = m_dBottom + m_dHeight - m_dItemHeight + ScrollShift();
    // Rows stop at the slider's left edge.
    double right = m_dLeft + m_dWidth - m_pSliderCore->m_dWidth;
    for (uint32_t i = 0; i < m_vItems.GetCount(); ++i) {
        bool selected = static_cast<int32_t>(i) == m_iSelection;
        const uint32_t *colours = selected ? m_dwSelColors : m_dwItemColors;
        auto colour = [&](int k) { gui::Colour(m_iEnabled ? colours[k] : gui::Grey(colours[k])); };
        double top = rowBottom + m_dItemHeight;
        glDisable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glBegin(GL_QUADS);
        colour(0);
        glVertex3d(m_dLeft, rowBottom, 0);
        colour(1);
        glVertex3d(right, rowBottom, 0);
        colour(2);
        glVertex3d(right, top, 0);
        colour(3);
        glVertex3d(m_dLeft, top, 0);
        glEnd();
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        colour(4);
        glBegin(GL_QUADS);
        glVertex3d(m_dLeft, rowBottom, 0);
        glVertex3d(right, rowBottom, 0);
        glVertex3d(right, top, 0);
        glVertex3d(m_dLeft, top, 0);
        glEnd();
        // Fonts are rebuilt lazily inside the row loop, once per change, so an empty list never
        // rebuilds them.
        if (m_iFontsDirty) {
            for (GLFONT *&font : m_pFonts) {
                ReleaseGLFont(font);
                font = nullptr;
            }
            // Slot 0 is the normal font. Slot 1 is built only when the selected-row font colours
            // differ from it, and otherwise stays null.
            FontEntry entries[2] = {{m_Font, &m_pFonts[0]}, {m_Font, &m_pFonts[1]}};
            int count = 1;
            const uint32_t *sel = m_dwSelColors + 5;
            if (m_Font.color != sel[0] || m_Font.bkcolor != sel[1] || m_Font.bottomcolor != sel[2] ||
                m_Font.bkbottomcolor != sel[3]) {
                entries[1].font.color = sel[0];
                entries[1].font.bkcolor = sel[1];
                entries[1].font.bottomcolor = sel[2];
                entries[1].font.bkbottomcolor = sel[3];
                count = 2;
            }
            RebuildFonts(SelfControl(), m_sFontResource, entries, count);
            m_iFontsDirty = 0;
        }
        // The selected row uses slot 1 when it exists, else the normal font.
        GLFONT *font = selected && m_pFonts[1] ? m_pFonts[1] : m_pFonts[0];
        DrawCaption(font, m_vItems[i]->c_str(), m_dLeft, m_dWidth, right, rowBottom, m_dItemHeight, m_iTextAlignment);
        rowBottom -= m_dItemHeight;
    }
    // The slider is drawn over the rows, inside the list's scissor.
    m_pSlider->Render(0);
    CallRender();
    RenderChildren(withChildren);
    PopScissor(m_pParent != nullptr, stackSize);
}

HRESULT ListCore::Load(IXMLDOMElement *element)
{
    // The slider reads its attributes from the list's own element first, and the panel and list
    // attributes follow.
    m_pSliderCore->Load(element);
    PanelCore::Load(element);
    gui::ReadFontAttributes(element, m_Font, m_sFontResource);
    gui::ReadLong(element, L"textalignment", m_iTextAlignment);
    for (int i = 0; i < 5; ++i)
        gui::ReadHex(element, kItemNames[i], m_dwItemColors[i]);
    for (int i = 0; i < 9; ++i)
        gui::ReadHex(element, kSelNames[i], m_dwSelColors[i]);
    gui::ReadDouble(element, L"itemheight", m_dItemHeight);
    // After loading, the list starts scrolled to the top and the slider is as wide as its arrows.
    // The Place calls then re-dock the slider to the loaded rectangle.
    m_pSliderCore->SetPosition(1.0);
    m_pSliderCore->m_dWidth = m_pSliderCore->m_dArrowsSize;
    PlaceLeft(m_dLeft);
    PlaceBottom(m_dBottom);
    PlaceWidth(m_dWidth);
    PlaceHeight(m_dHeight);
    // Forces the fonts to be rebuilt with the loaded font and colours.
    m_iFontsDirty = 1;
    return S_OK;
}

HRESULT ListCore::Save(IXMLDOMElement *element)
{
    // Writes the slider's attributes into the same element, then the list's, in the order Load
    // reads them, and stops at the first failure.
    HRESULT hr = m_pSliderCore->Save(element);
    if (SUCCEEDED(hr))
        hr = PanelCore::Save(element);
    if (SUCCEEDED(hr))
        hr = gui::WriteFontAttributes(element, m_Font, m_sFontResource);
    if (SUCCEEDED(hr))
        hr = gui::WriteLong(element, L"textalignment", m_iTextAlignment);
    for (int i = 0; i < 5 && SUCCEEDED(hr); ++i)
        hr = gui::WriteHex(element, kItemNames[i], m_dwItemColors[i]);
    for (int i = 0; i < 9 && SUCCEEDED(hr); ++i)
        hr = gui::WriteHex(element, kSelNames[i], m_dwSelColors[i]);
    if (SUCCEEDED(hr))
        hr = gui::WriteDouble(element, L"itemheight", m_dItemHeight);
    return hr;
}
