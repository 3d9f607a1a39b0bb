// Buttons and statics: a panel with a caption, three looks, sounds and click reporting.
#include "GuiCore.h"

#include <Common.h>

#include <cstring>
#include <initializer_list>
#include <vector>

// Fills a font description with the defaults that buttons start from. A null pointer is ignored,
// and the memset makes every field not set below zero.
void InitDefaultFont(OPENGLFONT *font)
{
    if (!font)
        return;
    memset(font, 0, sizeof(*font));
    font->logfont.lfHeight = 24;
    font->logfont.lfWeight = 400;
    font->logfont.lfPitchAndFamily = 32;
    StringCopy(font->logfont.lfFaceName, LF_FACESIZE, "MS Sans Serif");
    font->color = 0xFFFFFFFF;
    font->bkcolor = 0;
    font->bottomcolor = 0xFF7F7F7F;
    font->bkbottomcolor = 0;
    font->shadedcolors = 0;
    font->bkmode = 1;
    font->unicoderangefirst = 32;
    font->unicoderangelast = 126;
    font->sizeable = 1;
}

namespace {

// The font file resource of that name in the control's tree; none when there is none or it is empty.
ResourceCore *FindFontFile(IOpenGLControl *control, const char *fontResource)
{
    // No name or an empty name means no font file.
    if (!fontResource || !*fontResource)
        return nullptr;
    // The search starts at the root, so a font resource held by any control of the tree is found.
    IOpenGLControl *root = RootOf(control);
    IOpenGLControlsBase *found = root->FindControlResource(fontResource, OGT_BINARYRESOURCE);
    ResourceCore *resource = dynamic_cast<ResourceCore *>(found);
    // ReadData with no buffer returns the data size; a resource of size 0 counts as no font file.
    return resource && resource->ReadData(nullptr, 0) > 0 ? resource : nullptr;
}

// The bytes of the font file resource of that name in the control's tree; false when there is none.
bool ReadFontFile(IOpenGLControl *control, const char *fontResource, std_vector<BYTE, 2> &bytes)
{
    ResourceCore *resource = FindFontFile(control, fontResource);
    // The size is queried first, then the buffer is sized and filled. The second SetSize trims it
    // to what was actually read.
    uint32_t size = resource ? resource->ReadData(nullptr, 0) : 0;
    if (size == 0)
        return false;
    bytes.SetSize(size);
    size = resource->ReadData(bytes.GetData(), size);
    bytes.SetSize(size);
    return size > 0;
}

} // namespace

void RebuildFonts(IOpenGLControl *control, const std_string &fontResource, FontEntry *entries, int count)
{
    // Every slot is emptied first, so no slot keeps a font built from an old description.
    for (int i = 0; i < count; ++i) {
        ReleaseGLFont(*entries[i].slot);
        *entries[i].slot = nullptr;
    }
    // The tree's font file names the face. GDI knows that face only while the file is installed,
    // and needs it only for a font whose characters no one has rasterised yet (a prefetch, an
    // earlier control of the same face).
    const bool named = FindFontFile(control, fontResource.c_str()) != nullptr;
    bool needsGDI = false;
    // Each description is checked under the face it will be created with, and the loop stops at
    // the first one that needs GDI.
    for (int i = 0; i < count && !needsGDI; ++i) {
        OPENGLFONT copy = entries[i].font;
        if (named)
            StringCopy(copy.logfont.lfFaceName, LF_FACESIZE, fontResource.c_str());
        needsGDI = GLFontNeedsGDI(&copy);
    }
    HANDLE installed = NULL;
    std_vector<BYTE, 2> file;
    // The file is installed only when some font will really be rasterised by GDI.
    // AddFontMemResourceEx installs it privately to the process, and it is removed again once all
    // fonts are created.
    if (named && needsGDI && ReadFontFile(control, fontResource.c_str(), file)) {
        DWORD fonts = 0;
        installed = AddFontMemResourceEx(file.GetData(), file.GetCount(), NULL, &fonts);
    }
    for (int i = 0; i < count; ++i) {
        OPENGLFONT copy = entries[i].font;
        // When GDI is needed but the install failed, the description keeps its own face, so GDI is
        // not asked for a face it cannot find.
        if (named && (installed || !needsGDI))
            StringCopy(copy.logfont.lfFaceName, LF_FACESIZE, fontResource.c_str());
        *entries[i].slot = CreateGLFont(&copy);
    }
    if (installed)
        RemoveFontMemResourceEx(installed);
}

// Reads the font description and font resource name of a button, list or progress control. The
// flags are tested in that order, so a control with several flags answers as the first. Returns
// false, writing nothing, for a null control or any other kind.
bool GetControlFont(IOpenGLControl *control, OPENGLFONT *font, char *resource, uint32_t size)
{
    const uint32_t flags = control ? control->GetFlags() : 0;
    if (flags & OGT_BUTTON) {
        static_cast<IOpenGLButton *>(control)->GetFont(font);
        static_cast<IOpenGLButton *>(control)->GetFontResource(resource, size);
    } else if (flags & OGT_LIST) {
        static_cast<IOpenGLList *>(control)->GetFont(font);
        static_cast<IOpenGLList *>(control)->GetFontResource(resource, size);
    } else if (flags & OGT_PROGRESS) {
        static_cast<IOpenGLProgress *>(control)->GetFont(font);
        static_cast<IOpenGLProgress *>(control)->GetFontResource(resource, size);
    } else {
        return false;
    }
    return true;
}

namespace {

struct FontInTree
{
    OPENGLFONT font;
    // Sized LF_FACESIZE because PrefetchControlFonts copies it into lfFaceName.
    char resource[LF_FACESIZE];
};

void CollectFonts(IOpenGLControl *control, std::vector<FontInTree> &fonts)
{
    FontInTree entry;
    // Starts empty, so a control that writes no resource name still leaves a terminated string.
    entry.resource[0] = 0;
    if (GetControlFont(control, &entry.font, entry.resource, sizeof(entry.resource))) {
        // Only the face, the size and the range matter to GDI: one entry for each.
        bool known = false;
        for (const FontInTree &other : fonts)
            known = known || (SameGLFontFace(&other.font, &entry.font) && strcmp(other.resource, entry.resource) == 0);
        if (!known)
            fonts.push_back(entry);
    }
    // Children are walked depth-first whether or not the control itself has a font.
    for (uint32_t i = 0, n = control->GetControlCount(); i < n; ++i)
        CollectFonts(control->GetControl(i), fonts);
}

} // namespace

// Asks for the glyph masks of each distinct font in the tree ahead of drawing. A later
// RebuildFonts then finds their characters already rasterised, and GLFontNeedsGDI can decide it
// needs no font file installed.
void PrefetchControlFonts(IOpenGLControl *control)
{
    if (!control)
        return;
    std::vector<FontInTree> fonts;
    CollectFonts(control, fonts);
    for (FontInTree &entry : fonts) {
        // The face as RebuildFonts will name it: the font file's when the tree has the file.
        std_vector<BYTE, 2> file;
        // file stays empty when the tree has no such file, and the font then keeps its own face.
        if (ReadFontFile(control, entry.resource, file))
            StringCopy(entry.font.logfont.lfFaceName, LF_FACESIZE, entry.resource);
        PrefetchGLFontMasks(&entry.font, file.GetData(), file.GetCount());
    }
}

// Draws the text vertically centred in the box, with a glyph height h of 70% of the box height;
// extent[0] is the text width per unit of height. Alignment 1 places it at the left and 2 at the
// right, each with a margin of (height - h) / 2; any other value centres it. For left -0.9, width
// 0.15, height 0.05 and extent 3, h is 0.035, the text is 0.105 wide and the centred x is -0.8775.
void DrawCaption(GLFONT *font, const char *text, double left, double width, double right, double bottom,
                 double height, int32_t alignment)
{
    if (!font || !text || !*text)
        return;
    SetCurrentGLFont(font);
    double extent[2];
    GetGLTextExtent(text, extent);
    double h = 0.7 * height, e = extent[0];
    GLTEXTPLACEMENT at = {};
    if (alignment == 1)
        at.x = left + (height - h) / 2;
    else if (alignment == 2)
        at.x = right - h * e - (height - h) / 2;
    else
        at.x = left + width / 2 - h * e / 2;
    // y and bottom lie h/2 above and below the middle of the box.
    at.y = bottom + height / 2 + h / 2;
    at.bottom = bottom + height / 2 - h / 2;
    at.scale = 1.0;
    at.mode = 1;
    DrawGLText(text, &at);
}

// Font colours 6 to 9 of a colour set, as the four colours of a description.
static void ApplyFontColours(OPENGLFONT &font, const uint32_t colours[4])
{
    font.color = colours[0];
    font.bkcolor = colours[1];
    font.bottomcolor = colours[2];
    font.bkbottomcolor = colours[3];
}

// True when the four font colours already match, in which case Draw gives that look no font of its
// own.
static bool SameFontColours(const OPENGLFONT &font, const uint32_t colours[4])
{
    return font.color == colours[0] && font.bkcolor == colours[1] && font.bottomcolor == colours[2] &&
           font.bkbottomcolor == colours[3];
}

ButtonCore::ButtonCore()
{
    m_dwFlags |= OGT_BUTTON;
    m_sName.Assign("Button");
    m_dLeft = -0.9;
    m_dBottom = 0.9;
    m_dWidth = 0.15;
    m_dHeight = 0.05;
    m_sCaption.Assign("Button");
    m_dwColors[0] = m_dwColors[1] = 0x7F000000;
    m_dwColors[2] = m_dwColors[3] = 0x7FFF0000;
    m_dwColors[4] = 0xFFFF0000;
    InitDefaultFont(&m_Font);
    // Each look holds nine colours: 0 to 4 for the panel and 5 to 8 for the font, in the order
    // color, bkcolor, bottomcolor, bkbottomcolor, matching kEnterNames and kDownNames.
    const uint32_t enter[5] = {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF7F7F7F};
    const uint32_t down[5] = {0xFF000000, 0xFF000000, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
    for (int i = 0; i < 5; ++i) {
        m_dwEnterColors[i] = enter[i];
        m_dwDownColors[i] = down[i];
    }
    // Font colour and background of both looks start as the normal font's bottom colours.
    for (uint32_t *set : {m_dwEnterColors, m_dwDownColors}) {
        // This must run after InitDefaultFont because it reads m_Font. Entries 5 and 7 become
        // 0xFF7F7F7F and 6 and 8 become 0. These differ from the normal font's colours, so both
        // looks get a font of their own on the first draw.
        set[5] = set[7] = m_Font.bottomcolor;
        set[6] = set[8] = m_Font.bkbottomcolor;
    }
}

StaticCore::StaticCore()
{
    m_dwFlags |= OGT_STATIC;
    m_sName.Assign("Static");
    m_dLeft = -0.9;
    m_dBottom = 0.7;
    m_dWidth = 0.1;
    m_dHeight = 0.03;
    m_sCaption.Assign("Static");
}

ButtonCore::~ButtonCore()
{
    // Releases the font of every look.
    for (GLFONT *&font : m_pFonts) {
        ReleaseGLFont(font);
        font = nullptr;
    }
}

uint32_t ButtonCore::ColorOf(uint32_t id)
{
    // Ids 6 to 9 are the normal font's colours. Other ids qualify only with no bits above 0x3F,
    // bit 0x10 or 0x20 set and a low nibble of 1 to 9; they pick colour n - 1 of the enter look
    // (0x10, which wins when both bits are set) or the down look. So 0x13 gives m_dwEnterColors[2]
    // and 0x26 the down look's font colour. Everything else goes to the panel.
    uint32_t n = id & 0x0F;
    if (id >= 6 && id <= 9) {
        const uint32_t colours[4] = {m_Font.color, m_Font.bkcolor, m_Font.bottomcolor, m_Font.bkbottomcolor};
        return colours[id - 6];
    }
    if ((id & ~0x3Fu) == 0 && (id & 0x30) && n >= 1 && n <= 9)
        return (id & 0x10) ? m_dwEnterColors[n - 1] : m_dwDownColors[n - 1];
    return PanelCore::ColorOf(id);
}

void ButtonCore::StoreColor(uint32_t id, uint32_t colour)
{
    uint32_t n = id & 0x0F;
    if (id >= 6 && id <= 9) {
        uint32_t *fields[4] = {&m_Font.color, &m_Font.bkcolor, &m_Font.bottomcolor, &m_Font.bkbottomcolor};
        *fields[id - 6] = colour;
        // A change to the normal font's colours marks the fonts for rebuilding at the next Draw.
        m_iFontsDirty = 1;
    } else if ((id & ~0x3Fu) == 0 && (id & 0x30) && n >= 1 && n <= 9) {
        ((id & 0x10) ? m_dwEnterColors : m_dwDownColors)[n - 1] = colour;
    }
    // Every id, including those stored above, is passed on to the panel as well.
    PanelCore::StoreColor(id, colour);
}

int32_t ButtonCore::GetSoundResource(uint32_t which, char *buffer, uint32_t size)
{
    // 0x10 selects the enter sound and 0x20 the down sound, the same bits as in the colour ids.
    const std_string *name = which == 0x10 ? &m_sEnterSound : (which == 0x20 ? &m_sDownSound : nullptr);
    if (!name)
        return 0;
    if (buffer && size)
        StringCopy(buffer, size, name->c_str());
    // Returns the size needed, including the terminator, even when no buffer is given, so a first
    // call can size the caller's buffer. An unknown id returns 0.
    return static_cast<int32_t>(name->GetLength() + 1);
}

void ButtonCore::SetSoundResource(uint32_t which, const char *name)
{
    // A null name clears the sound; other ids are ignored.
    if (which == 0x10)
        m_sEnterSound.Assign(name ? name : "");
    else if (which == 0x20)
        m_sDownSound.Assign(name ? name : "");
}

bool ButtonCore::BindCallback(uint32_t messageId, OpenGLMessageCallback callback)
{
    // Click, enter and leave belong to the button; other codes go to the control's table, which
    // may refuse them with false.
    if (messageId == OGM_CLICK)
        m_pOnClick = callback;
    else if (messageId == OGM_MOUSEENTER)
        m_pOnEnter = callback;
    else if (messageId == OGM_MOUSELEAVE)
        m_pOnLeave = callback;
    else
        return ControlCore::BindCallback(messageId, callback);
    return true;
}

// Dispatch calls this for mouse moves and for left button presses and releases over the button.
// The enter sound and callback fire only on the first move while not hovered. A click needs a
// press over the button before the release, and a release without one does nothing. Returning the
// button makes it the handler of the message.
IOpenGLControl *ButtonCore::React(UINT message, double, double)
{
    IOpenGLControl *self = SelfControl();
    if (message == WM_MOUSEMOVE && !m_iHovered) {
        PlayControlSound(self, m_sEnterSound.c_str());
        if (m_pOnEnter)
            m_pOnEnter(self, 0, 0);
        m_iHovered = 1;
    } else if (message == WM_LBUTTONDOWN) {
        m_iPressed = 1;
    } else if (message == WM_LBUTTONUP && m_iPressed) {
        PlayControlSound(self, m_sDownSound.c_str());
        if (m_pOnClick)
            m_pOnClick(self, 0, 0);
        m_iPressed = 0;
    }
    return self;
}

// Called for each control that did not handle a mouse move. Dropping the press means that a press,
// a move off and a release back on make no click. Leave is reported only after an enter.
void ButtonCore::EndHoverAndDrag()
{
    m_iPressed = 0;
    if (m_iHovered) {
        if (m_pOnLeave)
            m_pOnLeave(SelfControl(), 0, 0);
        m_iHovered = 0;
    }
}

void ButtonCore::Draw(int32_t withChildren)
{
    if (!m_iVisible)
        return;
    // The returned stack size goes back to PopScissor at the end, after the children have drawn
    // inside this clip.
    uint32_t stackSize = PushScissor(m_dLeft, m_dBottom, m_dWidth, m_dHeight);
    // A disabled button always shows its normal look.
    if (!m_iEnabled)
        m_iHovered = m_iPressed = 0;
    // The pressed look wins over the hovered one.
    DrawPanel(m_iPressed ? m_dwDownColors : (m_iHovered ? m_dwEnterColors : m_dwColors));
    // Fonts are rebuilt only when there is a caption to draw, so an empty caption leaves them
    // dirty until it gets text.
    if (m_sCaption.GetLength()) {
        if (m_iFontsDirty) {
            // Every look's font goes; a look whose colours equal the normal ones keeps none.
            for (GLFONT *&font : m_pFonts) {
                ReleaseGLFont(font);
                font = nullptr;
            }
            // Slot 0 always gets the normal font. Slots 1 and 2 get one only when the enter or
            // down font colours differ; otherwise they stay empty and the caption falls back to
            // slot 0.
            FontEntry entries[3];
            int count = 0;
            entries[count++] = {m_Font, &m_pFonts[0]};
            const uint32_t *sets[2] = {m_dwEnterColors, m_dwDownColors};
            for (int look = 0; look < 2; ++look) {
                if (SameFontColours(m_Font, sets[look] + 5))
                    continue;
                entries[count] = {m_Font, &m_pFonts[look + 1]};
                ApplyFontColours(entries[count].font, sets[look] + 5);
                ++count;
            }
            // All looks' fonts are created in one call, so the font file is installed at most once
            // per rebuild.
            RebuildFonts(SelfControl(), m_sFontResource, entries, count);
            m_iFontsDirty = 0;
        }
        GLFONT *font = m_pFonts[0];
        if (m_iPressed && m_pFonts[2])
            font = m_pFonts[2];
        else if (m_iHovered && m_pFonts[1])
            font = m_pFonts[1];
        DrawCaption(font, m_sCaption.c_str(), m_dLeft, m_dWidth, m_dLeft + m_dWidth, m_dBottom, m_dHeight,
                    m_iTextAlignment);
    }
    // The order is panel, caption, render callback, then children, all inside the scissor.
    CallRender();
    RenderChildren(withChildren);
    PopScissor(m_pParent != nullptr, stackSize);
}

// Index i names colour i of the enter look. Load and Save share these arrays, so attributes and
// colours stay in step.
static const wchar_t *const kEnterNames[9] = {L"melbcolor", L"merbcolor", L"mertcolor", L"meltcolor", L"mebordercolor",
                                              L"mefontcolor", L"mefontbkcolor", L"mefontbottomcolor", L"mefontbkbottomcolor"};
static const wchar_t *const kDownNames[9] = {L"mdlbcolor", L"mdrbcolor", L"mdrtcolor", L"mdltcolor", L"mdbordercolor",
                                             L"mdfontcolor", L"mdfontbkcolor", L"mdfontbottomcolor", L"mdfontbkbottomcolor"};

HRESULT ButtonCore::Load(IXMLDOMElement *element)
{
    PanelCore::Load(element);
    gui::ReadText(element, L"caption", m_sCaption);
    gui::ReadFontAttributes(element, m_Font, m_sFontResource);
    gui::ReadLong(element, L"textalignment", m_iTextAlignment);
    for (int i = 0; i < 9; ++i)
        gui::ReadHex(element, kEnterNames[i], m_dwEnterColors[i]);
    for (int i = 0; i < 9; ++i)
        gui::ReadHex(element, kDownNames[i], m_dwDownColors[i]);
    gui::ReadText(element, L"mesoundresource", m_sEnterSound);
    gui::ReadText(element, L"mdsoundresource", m_sDownSound);
    // Set whether or not any font attribute was present, so the loaded font and colours take
    // effect at the next Draw. The method returns S_OK whatever the reads found.
    m_iFontsDirty = 1;
    return S_OK;
}

HRESULT ButtonCore::Save(IXMLDOMElement *element)
{
    // Writes in order, stops at the first failure and returns its HRESULT; later attributes are
    // not written.
    HRESULT hr = PanelCore::Save(element);
    if (SUCCEEDED(hr))
        hr = gui::WriteText(element, L"caption", m_sCaption.c_str());
    if (SUCCEEDED(hr))
        hr = gui::WriteFontAttributes(element, m_Font, m_sFontResource);
    if (SUCCEEDED(hr))
        hr = gui::WriteLong(element, L"textalignment", m_iTextAlignment);
    for (int i = 0; i < 9 && SUCCEEDED(hr); ++i)
        hr = gui::WriteHex(element, kEnterNames[i], m_dwEnterColors[i]);
    for (int i = 0; i < 9 && SUCCEEDED(hr); ++i)
        hr = gui::WriteHex(element, kDownNames[i], m_dwDownColors[i]);
    if (SUCCEEDED(hr))
        hr = gui::WriteText(element, L"mesoundresource", m_sEnterSound.c_str());
    if (SUCCEEDED(hr))
        hr = gui::WriteText(element, L"mdsoundresource", m_sDownSound.c_str());
    return hr;
}
