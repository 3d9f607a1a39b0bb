// The game's OpenGL GUI: interfaces, identifiers, type flags, message codes, the factory and the
// layout reader and writer.
//
// Objects are created with a reference count of 0 and are owned, without a counted reference, by
// the control whose child or resource list holds them: the owner's single Release destroys them.
// Pointers handed out by FindControl, GetControl, GetResource and GetParent carry no reference.
// Window thread only.
#pragma once

#include <GLFont.h>

#include <windows.h>
#include <msxml2.h>
#include <unknwn.h>

#include <cstdint>

// ---- Type flags --------------------------------------------------------------------------------

enum OpenGLControlType : uint32_t
{
    OGT_CONTROL = 0x1,
    OGT_FRAME = 0x2,
    OGT_PANEL = 0x4,
    OGT_BUTTON = 0x8,
    OGT_STATIC = 0x10,
    OGT_LIST = 0x20,
    OGT_PROGRESS = 0x40,
    OGT_SLIDER = 0x80,
    OGT_BINARYRESOURCE = 0x1000000,
    OGT_COMPRESSEDBINARYRESOURCE = 0x2000000,
};

// ---- Message codes (besides WM_MOUSEMOVE .. WM_MBUTTONDBLCLK) ----------------------------------

enum OpenGLMessage : uint32_t
{
    OGM_CLICK = 0,
    OGM_RENDER = 0x401,
    OGM_MOUSEENTER = 0x402,
    OGM_MOUSELEAVE = 0x403,
    OGM_SELCHANGE = 0x404,
    OGM_POSCHANGE = 0x405,
};

struct IOpenGLControl;
struct IOpenGLSlider;

// For the ten Windows mouse messages x and y are the pointer in normalised device coordinates;
// the OGM_ codes pass the control alone (x and y are then 0).
typedef void (*OpenGLMessageCallback)(IOpenGLControl *control, double x, double y);

// ---- Identifiers -------------------------------------------------------------------------------

inline constexpr IID IID_IOpenGLControlsBase = {0xE12400E6, 0x34B7, 0x4843, {0x8E, 0x2E, 0x98, 0x95, 0x77, 0x04, 0xBE, 0xEF}};
inline constexpr IID IID_IOpenGLBinaryResource = {0x213D56B0, 0x4D35, 0x460B, {0xA5, 0xE1, 0x29, 0x95, 0xE5, 0x72, 0x2A, 0x36}};
inline constexpr IID IID_IOpenGLControl = {0xDE0689CF, 0x1C0C, 0x48D6, {0x87, 0xE9, 0x77, 0x2B, 0x6B, 0xF7, 0xF4, 0x07}};
inline constexpr IID IID_IOpenGLFrame = {0x3CF09525, 0xD006, 0x4028, {0x85, 0xE7, 0x48, 0x58, 0x7D, 0xC0, 0xE9, 0x02}};
inline constexpr IID IID_IOpenGLPanel = {0x904B759C, 0xA258, 0x4DDA, {0x85, 0x5E, 0x44, 0x5C, 0xBC, 0xC6, 0x83, 0x40}};
inline constexpr IID IID_IOpenGLButton = {0xA8E6E1D4, 0x528B, 0x4FDC, {0xB3, 0xB8, 0xD8, 0xDB, 0xDE, 0xFF, 0xD3, 0x52}};
inline constexpr IID IID_IOpenGLStatic = {0xB851845B, 0x592A, 0x46A7, {0xBA, 0x76, 0xF0, 0x48, 0x55, 0x36, 0x5E, 0xC6}};
inline constexpr IID IID_IOpenGLList = {0x0F66748E, 0x63CC, 0x425F, {0xA6, 0x7F, 0x87, 0x0A, 0xD1, 0x5C, 0x3A, 0x58}};
inline constexpr IID IID_IOpenGLProgress = {0x1A72B9C5, 0x62AD, 0x4862, {0xB0, 0xF6, 0x29, 0x5F, 0x60, 0x72, 0x23, 0x59}};
inline constexpr IID IID_IOpenGLSlider = {0xBF1CA2D4, 0x748A, 0x480D, {0xB4, 0x30, 0xF8, 0xCD, 0x50, 0x33, 0x09, 0xA8}};

// ---- Interfaces --------------------------------------------------------------------------------

struct IOpenGLControlsBase : public IUnknown
{
    virtual uint32_t STDMETHODCALLTYPE GetFlags() = 0;
    // Both copy at most size - 1 characters and return the full length.
    virtual int32_t STDMETHODCALLTYPE GetControlClassName(char *buffer, uint32_t size) = 0;
    virtual int32_t STDMETHODCALLTYPE GetName(char *buffer, uint32_t size) = 0;
    virtual void STDMETHODCALLTYPE SetName(const char *name) = 0;
    virtual IOpenGLControl *STDMETHODCALLTYPE GetParent() = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadFromXML(IXMLDOMElement *element) = 0;
    // E_OUTOFMEMORY when an attribute text cannot be made.
    virtual HRESULT STDMETHODCALLTYPE SaveToXML(IXMLDOMElement *element) = 0;
};

struct IOpenGLBinaryResource : public IOpenGLControlsBase
{
    virtual uint32_t STDMETHODCALLTYPE GetData(BYTE *buffer, uint32_t size) = 0;
    virtual void STDMETHODCALLTYPE SetData(const BYTE *bytes, uint32_t size) = 0;
};

struct IOpenGLControl : public IOpenGLControlsBase
{
    virtual double STDMETHODCALLTYPE GetLeft() = 0;
    virtual void STDMETHODCALLTYPE SetLeft(double value) = 0;
    virtual double STDMETHODCALLTYPE GetBottom() = 0;
    virtual void STDMETHODCALLTYPE SetBottom(double value) = 0;
    virtual double STDMETHODCALLTYPE GetWidth() = 0;
    virtual void STDMETHODCALLTYPE SetWidth(double value) = 0;
    virtual double STDMETHODCALLTYPE GetHeight() = 0;
    virtual void STDMETHODCALLTYPE SetHeight(double value) = 0;
    virtual int32_t STDMETHODCALLTYPE GetVisible() = 0;
    virtual void STDMETHODCALLTYPE SetVisible(int32_t value) = 0;
    virtual int32_t STDMETHODCALLTYPE GetEnabled() = 0;
    virtual void STDMETHODCALLTYPE SetEnabled(int32_t value) = 0;
    virtual IOpenGLControl *STDMETHODCALLTYPE CreateControl(uint32_t typeFlag) = 0;
    virtual void STDMETHODCALLTYPE AddControl(IOpenGLControl *child) = 0;
    virtual int32_t STDMETHODCALLTYPE RemoveControl(uint32_t index, IOpenGLControl **out) = 0;
    virtual IOpenGLControl *STDMETHODCALLTYPE FindControl(const char *name, uint32_t typeMask) = 0;
    virtual IOpenGLControl *STDMETHODCALLTYPE GetControl(uint32_t index) = 0;
    virtual uint32_t STDMETHODCALLTYPE GetControlCount() = 0;
    virtual IOpenGLControlsBase *STDMETHODCALLTYPE CreateResource(uint32_t typeFlag) = 0;
    virtual void STDMETHODCALLTYPE AddResource(IOpenGLControlsBase *resource) = 0;
    virtual int32_t STDMETHODCALLTYPE RemoveResource(uint32_t index, IOpenGLControlsBase **out) = 0;
    virtual IOpenGLControlsBase *STDMETHODCALLTYPE FindControlResource(const char *name, uint32_t typeMask) = 0;
    virtual IOpenGLControlsBase *STDMETHODCALLTYPE GetResource(uint32_t index) = 0;
    virtual uint32_t STDMETHODCALLTYPE GetResourceCount() = 0;
    virtual int32_t STDMETHODCALLTYPE IndexOf(IOpenGLControlsBase *object) = 0;
    virtual int32_t STDMETHODCALLTYPE MoveTo(IOpenGLControlsBase *object, uint32_t index) = 0;
    virtual void STDMETHODCALLTYPE RegisterMessage(const char *controlName, uint32_t messageId,
                                                   OpenGLMessageCallback callback) = 0;
    virtual void STDMETHODCALLTYPE ProcessMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void STDMETHODCALLTYPE Render(int32_t withChildren) = 0;
};

struct IOpenGLFrame : public IOpenGLControl
{
    virtual int32_t STDMETHODCALLTYPE GetImageResource(char *buffer, uint32_t size) = 0;
    virtual void STDMETHODCALLTYPE SetImageResource(const char *name) = 0;
};

struct IOpenGLPanel : public IOpenGLFrame
{
    virtual uint32_t STDMETHODCALLTYPE GetColor(uint32_t colourId) = 0;
    virtual void STDMETHODCALLTYPE SetColor(uint32_t colourId, uint32_t colour) = 0;
};

struct IOpenGLButton : public IOpenGLPanel
{
    virtual int32_t STDMETHODCALLTYPE GetCaption(char *buffer, uint32_t size) = 0;
    virtual void STDMETHODCALLTYPE SetCaption(const char *text) = 0;
    virtual void STDMETHODCALLTYPE GetFont(OPENGLFONT *out) = 0;
    virtual void STDMETHODCALLTYPE SetFont(const OPENGLFONT *font) = 0;
    virtual int32_t STDMETHODCALLTYPE GetFontResource(char *buffer, uint32_t size) = 0;
    virtual void STDMETHODCALLTYPE SetFontResource(const char *name) = 0;
    virtual int32_t STDMETHODCALLTYPE GetTextAlignment() = 0;
    virtual void STDMETHODCALLTYPE SetTextAlignment(int32_t alignment) = 0;
    // which: 0x10 the mouse-enter sound, 0x20 the mouse-down sound.
    virtual int32_t STDMETHODCALLTYPE GetSoundResource(uint32_t which, char *buffer, uint32_t size) = 0;
    virtual void STDMETHODCALLTYPE SetSoundResource(uint32_t which, const char *name) = 0;
};

struct IOpenGLStatic : public IOpenGLButton
{
};

struct IOpenGLList : public IOpenGLPanel
{
    virtual void STDMETHODCALLTYPE GetFont(OPENGLFONT *out) = 0;
    virtual void STDMETHODCALLTYPE SetFont(const OPENGLFONT *font) = 0;
    virtual int32_t STDMETHODCALLTYPE GetFontResource(char *buffer, uint32_t size) = 0;
    virtual void STDMETHODCALLTYPE SetFontResource(const char *name) = 0;
    virtual int32_t STDMETHODCALLTYPE GetTextAlignment() = 0;
    virtual void STDMETHODCALLTYPE SetTextAlignment(int32_t alignment) = 0;
    virtual double STDMETHODCALLTYPE GetItemHeight() = 0;
    virtual void STDMETHODCALLTYPE SetItemHeight(double height) = 0;
    virtual double STDMETHODCALLTYPE GetScrollBarWidth() = 0;
    virtual void STDMETHODCALLTYPE SetScrollBarWidth(double width) = 0;
    virtual int32_t STDMETHODCALLTYPE AddItem(const char *text, uint32_t data) = 0;
    virtual int32_t STDMETHODCALLTYPE InsertItem(uint32_t index, const char *text, uint32_t data) = 0;
    virtual int32_t STDMETHODCALLTYPE DeleteItem(uint32_t index) = 0;
    virtual int32_t STDMETHODCALLTYPE GetItemText(uint32_t index, char *buffer, uint32_t size) = 0;
    virtual uint32_t STDMETHODCALLTYPE GetItemData(uint32_t index) = 0;
    virtual uint32_t STDMETHODCALLTYPE GetItemCount() = 0;
    virtual int32_t STDMETHODCALLTYPE GetSelection() = 0;
    virtual int32_t STDMETHODCALLTYPE SetSelection(int32_t index) = 0;
    virtual void STDMETHODCALLTYPE DeleteAllItems() = 0;
    virtual IOpenGLSlider *STDMETHODCALLTYPE GetScrollSlider() = 0;
};

struct IOpenGLProgress : public IOpenGLPanel
{
    virtual int32_t STDMETHODCALLTYPE GetCaption(char *buffer, uint32_t size) = 0;
    virtual void STDMETHODCALLTYPE SetCaption(const char *text) = 0;
    virtual void STDMETHODCALLTYPE GetFont(OPENGLFONT *out) = 0;
    virtual void STDMETHODCALLTYPE SetFont(const OPENGLFONT *font) = 0;
    virtual int32_t STDMETHODCALLTYPE GetFontResource(char *buffer, uint32_t size) = 0;
    virtual void STDMETHODCALLTYPE SetFontResource(const char *name) = 0;
    virtual double STDMETHODCALLTYPE GetValue() = 0;
    virtual void STDMETHODCALLTYPE SetValue(double value) = 0;
};

struct IOpenGLSlider : public IOpenGLControl
{
    virtual double STDMETHODCALLTYPE GetPosition() = 0;
    virtual void STDMETHODCALLTYPE SetPosition(double position) = 0;
    virtual double STDMETHODCALLTYPE GetStep() = 0;
    virtual void STDMETHODCALLTYPE SetStep(double step) = 0;
    virtual double STDMETHODCALLTYPE GetArrowsSize() = 0;
    virtual void STDMETHODCALLTYPE SetArrowsSize(double size) = 0;
    virtual double STDMETHODCALLTYPE GetTrackPointerSize() = 0;
    virtual void STDMETHODCALLTYPE SetTrackPointerSize(double size) = 0;
    virtual uint32_t STDMETHODCALLTYPE GetColor(uint32_t colourId) = 0;
    virtual void STDMETHODCALLTYPE SetColor(uint32_t colourId, uint32_t colour) = 0;
    virtual int32_t STDMETHODCALLTYPE GetVertical() = 0;
    virtual void STDMETHODCALLTYPE SetVertical(int32_t vertical) = 0;
};

// ---- Factory, layout, helpers ------------------------------------------------------------------

// out receives a new object of the class of typeFlag (one flag of the table), or NULL.
void CreateOpenGLControl(uint32_t typeFlag, IOpenGLControlsBase **out);

// The default font description of captions and list rows.
void InitDefaultFont(OPENGLFONT *font);
// The font description and font resource name of a button, static, list or progress control;
// false for a control of another kind (nothing written).
bool GetControlFont(IOpenGLControl *control, OPENGLFONT *font, char *resource, uint32_t size);
// Has the GDI part of the fonts of every control in the tree made on a thread of its own
// (PrefetchGLFontMasks), so that their first drawing only colours them and makes the textures.
void PrefetchControlFonts(IOpenGLControl *control);

HRESULT CreateDOMDocument(IXMLDOMDocument **out);
void LoadControlFromXML(IOpenGLControl *parent, IXMLDOMNode *node, IOpenGLControlsBase **out);
// out receives the root when the text parses, and is not written otherwise.
void LoadControlsFromString(const char *text, IOpenGLControl **out);
void LoadControlsFromFile(const char *path, IOpenGLControl **out);
HRESULT SaveControlToXML(IOpenGLControlsBase *object, IXMLDOMDocument *document, IXMLDOMNode *parentNode);
HRESULT SaveControlsToFile(IOpenGLControl *root, const char *path);

// Plays the sound resource of that name found from the root of the control's tree; true when a
// sound started (none starts while another plays).
bool PlayControlSound(IOpenGLControl *control, const char *resourceName);

// Text conversions of the attribute readers and writers.
char *CopyWideToNarrow(char *dst, size_t dstSize, const wchar_t *text);
wchar_t *CopyNarrowToWide(wchar_t *dst, size_t dstSize, const char *text);
