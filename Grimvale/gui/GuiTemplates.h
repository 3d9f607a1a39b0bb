// The GUI class templates: each implements one interface level by forwarding to the class's core
// (GuiCore.h), stacked in single inheritance over TUnknown on the interface and its identifier
// list.
#pragma once

#include "GuiCore.h"

#include <Common.h>
#include <Unknown.h>

template <class I, const IID *L, class C>
class TOpenGLControlsBase : public TUnknown<I, L>, public C
{
public:
    STDMETHODIMP_(ULONG) Release() override
    {
        // When this is the last reference and DeferDestruction(this) accepts the object, the count
        // drops to zero here and TUnknown's Release is skipped, leaving the object's end to that
        // deferral.
        if (this->m_iRefCnt <= 1 && DeferDestruction(this)) {
            --this->m_iRefCnt;
            return 0;
        }
        return TUnknown<I, L>::Release();
    }
    uint32_t STDMETHODCALLTYPE GetFlags() override { return this->m_dwFlags; }
    int32_t STDMETHODCALLTYPE GetControlClassName(char *buffer, uint32_t size) override
    {
        return gui::CopyName(this->m_sClassName, buffer, size);
    }
    int32_t STDMETHODCALLTYPE GetName(char *buffer, uint32_t size) override { return gui::CopyName(this->m_sName, buffer, size); }
    // Goes through ChangeName, so renaming a resource also refreshes its parent's frame images.
    void STDMETHODCALLTYPE SetName(const char *name) override { this->ChangeName(name); }
    IOpenGLControl *STDMETHODCALLTYPE GetParent() override { return this->m_pParent; }
    HRESULT STDMETHODCALLTYPE LoadFromXML(IXMLDOMElement *element) override
    {
        // A null element gives E_POINTER without reaching the core.
        return element ? this->Load(element) : E_POINTER;
    }
    HRESULT STDMETHODCALLTYPE SaveToXML(IXMLDOMElement *element) override
    {
        return element ? this->Save(element) : E_POINTER;
    }
};

// GetData and SetData go straight to the core's ReadData and StoreData. A null buffer or zero size
// asks for the stored byte count, or the decoded size for the compressed core, and each SetData
// refreshes frame images.
template <class I, const IID *L, class C = ResourceCore>
class TOpenGLBinaryResource : public TOpenGLControlsBase<I, L, C>
{
public:
    IOpenGLControlsBase *Self() override { return this; }
    uint32_t STDMETHODCALLTYPE GetData(BYTE *buffer, uint32_t size) override { return this->ReadData(buffer, size); }
    void STDMETHODCALLTYPE SetData(const BYTE *bytes, uint32_t size) override { this->StoreData(bytes, size); }
};

// Differs only in its default core, which compresses on store and decompresses on read.
template <class I, const IID *L, class C = CompressedResourceCore>
class TOpenGLCompressedBinaryResource : public TOpenGLBinaryResource<I, L, C>
{
};

// Geometry, visibility, enabling, children, resources and messages, mostly forwarded to C.
template <class I, const IID *L, class C>
class TOpenGLControl : public TOpenGLControlsBase<I, L, C>
{
public:
    IOpenGLControl *SelfControl() override { return this; }
    double STDMETHODCALLTYPE GetLeft() override { return this->m_dLeft; }
    // The geometry setters and SetEnabled go through Place and ChangeEnabled, so cores such as the
    // list can move or enable attached parts; SetVisible writes its flag directly.
    void STDMETHODCALLTYPE SetLeft(double v) override { this->PlaceLeft(v); }
    double STDMETHODCALLTYPE GetBottom() override { return this->m_dBottom; }
    void STDMETHODCALLTYPE SetBottom(double v) override { this->PlaceBottom(v); }
    double STDMETHODCALLTYPE GetWidth() override { return this->m_dWidth; }
    void STDMETHODCALLTYPE SetWidth(double v) override { this->PlaceWidth(v); }
    double STDMETHODCALLTYPE GetHeight() override { return this->m_dHeight; }
    void STDMETHODCALLTYPE SetHeight(double v) override { this->PlaceHeight(v); }
    int32_t STDMETHODCALLTYPE GetVisible() override { return this->m_iVisible; }
    void STDMETHODCALLTYPE SetVisible(int32_t v) override { this->m_iVisible = v; }
    int32_t STDMETHODCALLTYPE GetEnabled() override { return this->m_iEnabled; }
    void STDMETHODCALLTYPE SetEnabled(int32_t v) override { this->ChangeEnabled(v); }
    IOpenGLControl *STDMETHODCALLTYPE CreateControl(uint32_t typeFlag) override { return C::CreateControl(typeFlag); }
    void STDMETHODCALLTYPE AddControl(IOpenGLControl *child) override { C::AddControl(child); }
    int32_t STDMETHODCALLTYPE RemoveControl(uint32_t index, IOpenGLControl **out) override
    {
        return C::RemoveControl(index, out);
    }
    IOpenGLControl *STDMETHODCALLTYPE FindControl(const char *name, uint32_t typeMask) override
    {
        return C::FindControl(name, typeMask);
    }
    IOpenGLControl *STDMETHODCALLTYPE GetControl(uint32_t index) override
    {
        // An index past the end gives nullptr rather than reaching the array.
        return index < this->m_vChildren.GetCount() ? this->m_vChildren[index] : nullptr;
    }
    uint32_t STDMETHODCALLTYPE GetControlCount() override { return this->m_vChildren.GetCount(); }
    IOpenGLControlsBase *STDMETHODCALLTYPE CreateResource(uint32_t typeFlag) override { return C::CreateResource(typeFlag); }
    void STDMETHODCALLTYPE AddResource(IOpenGLControlsBase *resource) override { C::AddResource(resource); }
    int32_t STDMETHODCALLTYPE RemoveResource(uint32_t index, IOpenGLControlsBase **out) override
    {
        return C::RemoveResource(index, out);
    }
    IOpenGLControlsBase *STDMETHODCALLTYPE FindControlResource(const char *name, uint32_t typeMask) override
    {
        return C::FindControlResource(name, typeMask);
    }
    IOpenGLControlsBase *STDMETHODCALLTYPE GetResource(uint32_t index) override
    {
        return index < this->m_vResources.GetCount() ? this->m_vResources[index] : nullptr;
    }
    uint32_t STDMETHODCALLTYPE GetResourceCount() override { return this->m_vResources.GetCount(); }
    int32_t STDMETHODCALLTYPE IndexOf(IOpenGLControlsBase *object) override { return C::IndexOf(object); }
    int32_t STDMETHODCALLTYPE MoveTo(IOpenGLControlsBase *object, uint32_t index) override
    {
        return C::MoveTo(object, index);
    }
    void STDMETHODCALLTYPE RegisterMessage(const char *name, uint32_t messageId, OpenGLMessageCallback callback) override
    {
        C::RegisterMessage(name, messageId, callback);
    }
    // wParam is not passed on, and a TreeWalkGuard is held for the whole call, as it is around
    // Render.
    void STDMETHODCALLTYPE ProcessMessage(HWND window, UINT message, WPARAM, LPARAM lParam) override
    {
        TreeWalkGuard guard;
        C::ProcessMessage(window, message, lParam);
    }
    void STDMETHODCALLTYPE Render(int32_t withChildren) override
    {
        TreeWalkGuard guard;
        // Each core's own Draw runs here; the list's Draw reaches its slider through this Render
        // with a guard of its own.
        this->Draw(withChildren);
    }
};

// Frames add the name of an image resource.
template <class I, const IID *L, class C = FrameCore>
class TOpenGLFrame : public TOpenGLControl<I, L, C>
{
public:
    int32_t STDMETHODCALLTYPE GetImageResource(char *buffer, uint32_t size) override
    {
        return C::GetImageResource(buffer, size);
    }
    void STDMETHODCALLTYPE SetImageResource(const char *name) override { C::SetImageResource(name); }
};

// Panels answer colour calls through the core's ColorOf and StoreColor, so the list's and the
// progress bar's id ranges apply before falling back to PanelCore.
template <class I, const IID *L, class C = PanelCore>
class TOpenGLPanel : public TOpenGLFrame<I, L, C>
{
public:
    uint32_t STDMETHODCALLTYPE GetColor(uint32_t id) override { return this->ColorOf(id); }
    void STDMETHODCALLTYPE SetColor(uint32_t id, uint32_t colour) override { this->StoreColor(id, colour); }
};

// Caption, font and font resource: the same operations on buttons and progress bars.
#define GRIMVALE_GUI_FONT_OPERATIONS                                                                       \
    void STDMETHODCALLTYPE GetFont(OPENGLFONT *out) override                                               \
    {                                                                                                      \
        if (out)                                                                                           \
            *out = this->m_Font;                                                                           \
    }                                                                                                      \
    void STDMETHODCALLTYPE SetFont(const OPENGLFONT *font) override                                        \
    {                                                                                                      \
        if (font) {                                                                                        \
            this->m_Font = *font;                                                                          \
            this->m_iFontsDirty = 1;                                                                       \
        }                                                                                                  \
    }                                                                                                      \
    int32_t STDMETHODCALLTYPE GetFontResource(char *buffer, uint32_t size) override                        \
    {                                                                                                      \
        return gui::CopyCounted(this->m_sFontResource, buffer, size);                                      \
    }                                                                                                      \
    void STDMETHODCALLTYPE SetFontResource(const char *name) override                                      \
    {                                                                                                      \
        this->m_sFontResource.Assign(name ? name : "");                                                   \
        this->m_iFontsDirty = 1;                                                                           \
    }

// GetCaption returns the size needed including the terminator whether or not a buffer is given,
// e.g. "Progress" gives 9, and SetCaption turns null text into an empty caption.
#define GRIMVALE_GUI_CAPTION_OPERATIONS                                                                    \
    int32_t STDMETHODCALLTYPE GetCaption(char *buffer, uint32_t size) override                             \
    {                                                                                                      \
        if (buffer && size)                                                                                \
            StringCopy(buffer, size, this->m_sCaption.c_str());                                            \
        return static_cast<int32_t>(this->m_sCaption.GetLength() + 1);                                     \
    }                                                                                                      \
    void STDMETHODCALLTYPE SetCaption(const char *text) override { this->m_sCaption.Assign(text ? text : ""); }

// Buttons add caption, font, text alignment and sound resources chosen by which.
template <class I, const IID *L, class C = ButtonCore>
class TOpenGLButton : public TOpenGLPanel<I, L, C>
{
public:
    // The font operations mark the fonts dirty on SetFont and SetFontResource, so the next Draw
    // rebuilds them. A null font is ignored, and a null resource name becomes empty.
    GRIMVALE_GUI_CAPTION_OPERATIONS
    GRIMVALE_GUI_FONT_OPERATIONS
    int32_t STDMETHODCALLTYPE GetTextAlignment() override { return this->m_iTextAlignment; }
    void STDMETHODCALLTYPE SetTextAlignment(int32_t alignment) override { this->m_iTextAlignment = alignment; }
    int32_t STDMETHODCALLTYPE GetSoundResource(uint32_t which, char *buffer, uint32_t size) override
    {
        return C::GetSoundResource(which, buffer, size);
    }
    void STDMETHODCALLTYPE SetSoundResource(uint32_t which, const char *name) override
    {
        C::SetSoundResource(which, name);
    }
};

// Statics reuse the button's interface over StaticCore.
template <class I, const IID *L, class C = StaticCore>
class TOpenGLStatic : public TOpenGLButton<I, L, C>
{
};

// Item, selection and scroll-bar calls forward to ListCore, which keeps the text and data arrays
// paired.
template <class I, const IID *L, class C = ListCore>
class TOpenGLList : public TOpenGLPanel<I, L, C>
{
public:
    GRIMVALE_GUI_FONT_OPERATIONS
    int32_t STDMETHODCALLTYPE GetTextAlignment() override { return this->m_iTextAlignment; }
    void STDMETHODCALLTYPE SetTextAlignment(int32_t alignment) override { this->m_iTextAlignment = alignment; }
    double STDMETHODCALLTYPE GetItemHeight() override { return this->m_dItemHeight; }
    // The height is stored as given, and ListCore ignores clicks while it is zero or less.
    void STDMETHODCALLTYPE SetItemHeight(double height) override { this->m_dItemHeight = height; }
    // The scroll bar's width is the slider's own width.
    double STDMETHODCALLTYPE GetScrollBarWidth() override { return this->m_pSliderCore->m_dWidth; }
    void STDMETHODCALLTYPE SetScrollBarWidth(double width) override { C::SetScrollBarWidth(width); }
    int32_t STDMETHODCALLTYPE AddItem(const char *text, uint32_t data) override { return C::AddItem(text, data); }
    int32_t STDMETHODCALLTYPE InsertItem(uint32_t index, const char *text, uint32_t data) override
    {
        return C::InsertItem(index, text, data);
    }
    int32_t STDMETHODCALLTYPE DeleteItem(uint32_t index) override { return C::DeleteItem(index); }
    int32_t STDMETHODCALLTYPE GetItemText(uint32_t index, char *buffer, uint32_t size) override
    {
        return C::GetItemText(index, buffer, size);
    }
    uint32_t STDMETHODCALLTYPE GetItemData(uint32_t index) override { return C::GetItemData(index); }
    uint32_t STDMETHODCALLTYPE GetItemCount() override { return this->m_vItems.GetCount(); }
    // The selection is -1 when nothing is selected.
    int32_t STDMETHODCALLTYPE GetSelection() override { return this->m_iSelection; }
    int32_t STDMETHODCALLTYPE SetSelection(int32_t index) override { return C::SetSelection(index); }
    void STDMETHODCALLTYPE DeleteAllItems() override { C::DeleteAllItems(); }
    // Returns the slider the list created in its constructor.
    IOpenGLSlider *STDMETHODCALLTYPE GetScrollSlider() override { return this->m_pSlider; }
};

template <class I, const IID *L, class C = ProgressCore>
class TOpenGLProgress : public TOpenGLPanel<I, L, C>
{
public:
    GRIMVALE_GUI_CAPTION_OPERATIONS
    GRIMVALE_GUI_FONT_OPERATIONS
    double STDMETHODCALLTYPE GetValue() override { return this->m_dValue; }
    // The value is stored as given, and Draw fills that fraction of the width.
    void STDMETHODCALLTYPE SetValue(double value) override { this->m_dValue = value; }
};

template <class I, const IID *L, class C = SliderCore>
class TOpenGLSlider : public TOpenGLControl<I, L, C>
{
public:
    double STDMETHODCALLTYPE GetPosition() override { return this->m_dPosition; }
    // The position goes through the core's SetPosition, while step and sizes are stored directly
    // and take effect on the next React or Draw.
    void STDMETHODCALLTYPE SetPosition(double position) override { C::SetPosition(position); }
    double STDMETHODCALLTYPE GetStep() override { return this->m_dStep; }
    void STDMETHODCALLTYPE SetStep(double step) override { this->m_dStep = step; }
    double STDMETHODCALLTYPE GetArrowsSize() override { return this->m_dArrowsSize; }
    void STDMETHODCALLTYPE SetArrowsSize(double size) override { this->m_dArrowsSize = size; }
    double STDMETHODCALLTYPE GetTrackPointerSize() override { return this->m_dTrackPointerSize; }
    void STDMETHODCALLTYPE SetTrackPointerSize(double size) override { this->m_dTrackPointerSize = size; }
    uint32_t STDMETHODCALLTYPE GetColor(uint32_t id) override { return this->ColorOf(id); }
    void STDMETHODCALLTYPE SetColor(uint32_t id, uint32_t colour) override { this->StoreColor(id, colour); }
    int32_t STDMETHODCALLTYPE GetVertical() override { return this->m_iVertical; }
    // The orientation takes effect at the next React or Draw, which both rebuild the axis from it.
    void STDMETHODCALLTYPE SetVertical(int32_t vertical) override { this->m_iVertical = vertical; }
};
