// The state and behaviour of every GUI class, kept out of the interface templates so that each
// class level's code exists once. The templates of GuiTemplates.h implement the interfaces by
// forwarding to these cores.
#pragma once

#include "OpenGLControls.h"

#include <GLDraw.h>
#include <StdString.h>
#include <Vector.h>

#include <cstdint>

class ControlCore;

// ---- Attribute reading and writing (GuiXml.cpp) ------------------------------------------------

namespace gui {

// True when the element has the attribute; its text narrowed into out.
bool ReadText(IXMLDOMElement *element, const wchar_t *name, std_string &out);
bool ReadDouble(IXMLDOMElement *element, const wchar_t *name, double &out);
bool ReadLong(IXMLDOMElement *element, const wchar_t *name, int32_t &out);
bool ReadHex(IXMLDOMElement *element, const wchar_t *name, uint32_t &out);
HRESULT WriteText(IXMLDOMElement *element, const wchar_t *name, const char *text);
HRESULT WriteDouble(IXMLDOMElement *element, const wchar_t *name, double value);
HRESULT WriteLong(IXMLDOMElement *element, const wchar_t *name, int32_t value);
HRESULT WriteHex(IXMLDOMElement *element, const wchar_t *name, uint32_t value);

// Copies a name into a caller's buffer; returns the full length.
int32_t CopyName(const std_string &name, char *buffer, uint32_t size);
// The stored count (length + 1, 0 when never stored), copying at most min(count, size) bytes.
int32_t CopyCounted(const std_string &name, char *buffer, uint32_t size);

uint32_t Grey(uint32_t colour);
void Colour(uint32_t colour);   // glColor4ubv of a 0xAABBGGRR colour

// The font attributes shared by buttons, lists and progress bars.
void ReadFontAttributes(IXMLDOMElement *element, OPENGLFONT &font, std_string &fontResource);
HRESULT WriteFontAttributes(IXMLDOMElement *element, const OPENGLFONT &font, const std_string &fontResource);

} // namespace gui

// ---- Every object ------------------------------------------------------------------------------

class ObjectCore
{
public:
    virtual ~ObjectCore();
    virtual IOpenGLControlsBase *Self() = 0;
    virtual void ChangeName(const char *name) { m_sName.Assign(name ? name : ""); }
    virtual HRESULT Load(IXMLDOMElement *element);
    virtual HRESULT Save(IXMLDOMElement *element);

    IOpenGLControl *m_pParent = nullptr;
    uint32_t m_dwFlags = 0;
    std_string m_sClassName;
    std_string m_sName;
};

// While the mouse is dispatched or a tree is drawn, callbacks may remove controls (or their
// parents) that the walk still stands on. Inside such a walk an object whose last reference goes
// is only marked; it is destroyed when the outermost walk has ended.
class TreeWalkGuard
{
public:
    TreeWalkGuard();
    ~TreeWalkGuard();
    TreeWalkGuard(const TreeWalkGuard &) = delete;
    TreeWalkGuard &operator=(const TreeWalkGuard &) = delete;
};
// True when a walk is running: the object is then destroyed at its end instead of now.
bool DeferDestruction(ObjectCore *object);

ObjectCore *CoreOf(IOpenGLControlsBase *object);
ControlCore *ControlCoreOf(IOpenGLControlsBase *object);
IOpenGLControl *RootOf(IOpenGLControl *control);

// ---- Resources ---------------------------------------------------------------------------------

class ResourceCore : public ObjectCore
{
public:
    ResourceCore();
    void ChangeName(const char *name) override;
    HRESULT Load(IXMLDOMElement *element) override;
    HRESULT Save(IXMLDOMElement *element) override;
    virtual uint32_t ReadData(BYTE *buffer, uint32_t size);
    virtual void StoreData(const BYTE *bytes, uint32_t size);
    // Marks the frames of the tree that show this resource.
    void InvalidateFrameImages();

    std_vector<BYTE, 2> m_vData;
};

class CompressedResourceCore : public ResourceCore
{
public:
    CompressedResourceCore();
    uint32_t ReadData(BYTE *buffer, uint32_t size) override;
    void StoreData(const BYTE *bytes, uint32_t size) override;
};

// ---- Controls ----------------------------------------------------------------------------------

enum CallbackSlot { CB_MOUSEFIRST = 0, CB_RENDER = 10, CB_COUNT = 11 };

class ControlCore : public ObjectCore
{
public:
    ControlCore();
    ~ControlCore() override;
    IOpenGLControlsBase *Self() override { return SelfControl(); }
    virtual IOpenGLControl *SelfControl() = 0;
    HRESULT Load(IXMLDOMElement *element) override;
    HRESULT Save(IXMLDOMElement *element) override;

    virtual void PlaceLeft(double v) { m_dLeft = v; }
    virtual void PlaceBottom(double v) { m_dBottom = v; }
    virtual void PlaceWidth(double v) { m_dWidth = v; }
    virtual void PlaceHeight(double v) { m_dHeight = v; }
    virtual void ChangeEnabled(int32_t v) { m_iEnabled = v; }
    virtual void Draw(int32_t withChildren) { (void)withChildren; }

    IOpenGLControl *CreateControl(uint32_t typeFlag);
    void AddControl(IOpenGLControl *child);
    int32_t RemoveControl(uint32_t index, IOpenGLControl **out);
    IOpenGLControl *FindControl(const char *name, uint32_t typeMask);
    IOpenGLControlsBase *CreateResource(uint32_t typeFlag);
    void AddResource(IOpenGLControlsBase *resource);
    int32_t RemoveResource(uint32_t index, IOpenGLControlsBase **out);
    IOpenGLControlsBase *FindControlResource(const char *name, uint32_t typeMask);
    int32_t IndexOf(IOpenGLControlsBase *object);
    int32_t MoveTo(IOpenGLControlsBase *object, uint32_t index);
    void RegisterMessage(const char *controlName, uint32_t messageId, OpenGLMessageCallback callback);
    void ProcessMessage(HWND window, UINT message, LPARAM lParam);

    // Mouse handling (GuiControl.cpp).
    IOpenGLControl *Dispatch(UINT message, double x, double y);
    // The class's own callbacks beyond the control's; false when the code is not accepted.
    virtual bool BindCallback(uint32_t messageId, OpenGLMessageCallback callback);
    // The class's reaction to a move, press or release that reached it; returns the handler.
    virtual IOpenGLControl *React(UINT message, double x, double y)
    {
        (void)message, (void)x, (void)y;
        return SelfControl();
    }
    // Ends hovering, pressing and dragging (the pointer moved onto another control).
    virtual void EndHoverAndDrag() {}
    virtual ControlCore *InnerSlider() { return nullptr; }

    // Drawing steps shared by the classes.
    void CallRender();
    void RenderChildren(int32_t withChildren);
    bool HitTest(double x, double y) const;

    std_vector<IOpenGLControl *, 2> m_vChildren;
    std_vector<IOpenGLControlsBase *, 2> m_vResources;
    double m_dLeft = 0, m_dBottom = 0, m_dWidth = 0, m_dHeight = 0;
    int32_t m_iVisible = 1;
    int32_t m_iEnabled = 1;
    OpenGLMessageCallback m_pCallbacks[CB_COUNT] = {};
};

// Climbs to the root and marks every frame showing the named picture.
void InvalidateFrameImages(IOpenGLControl *anyControl, const std_string &resourceName);
// The resource of that name from the root down, without a type mask.
IOpenGLControlsBase *FindResourceByName(IOpenGLControl *root, const char *name);

class FrameCore : public ControlCore
{
public:
    FrameCore();
    ~FrameCore() override;
    HRESULT Load(IXMLDOMElement *element) override;
    HRESULT Save(IXMLDOMElement *element) override;
    void Draw(int32_t withChildren) override;
    int32_t GetImageResource(char *buffer, uint32_t size) { return gui::CopyCounted(m_sImageResource, buffer, size); }
    void SetImageResource(const char *name)
    {
        m_sImageResource.Assign(name ? name : "");
        m_iImageDirty = 1;
    }

    // Rebuilds the picture texture when marked.
    void RebuildImage();
    // Binds the picture with the frame's texture environment.
    void BindImage();

    int32_t m_iImageDirty = 0;
    GLTEXTURE *m_pImageTexture = nullptr;
    std_string m_sImageResource;
};

class PanelCore : public FrameCore
{
public:
    PanelCore();
    HRESULT Load(IXMLDOMElement *element) override;
    HRESULT Save(IXMLDOMElement *element) override;
    void Draw(int32_t withChildren) override;
    virtual uint32_t ColorOf(uint32_t id) { return id >= 1 && id <= 5 ? m_dwColors[id - 1] : 0; }
    virtual void StoreColor(uint32_t id, uint32_t colour)
    {
        if (id >= 1 && id <= 5)
            m_dwColors[id - 1] = colour;
    }
    // The panel's background: blending, picture, corner quad and border; colours 1 to 5.
    void DrawPanel(const uint32_t colours[5]);

    uint32_t m_dwColors[5];
};

// Glyph fonts of a control: each entry pairs a description with the slot that receives its font.
struct FontEntry
{
    OPENGLFONT font;
    GLFONT **slot;
};
void RebuildFonts(IOpenGLControl *control, const std_string &fontResource, FontEntry *entries, int count);
// Draws a caption of line height 0.7 x height in a row: alignment 0 centres it on left .. left +
// width, 1 starts it near left, 2 ends it near right.
void DrawCaption(GLFONT *font, const char *text, double left, double width, double right, double bottom,
                 double height, int32_t alignment);

class ButtonCore : public PanelCore
{
public:
    ButtonCore();
    ~ButtonCore() override;
    HRESULT Load(IXMLDOMElement *element) override;
    HRESULT Save(IXMLDOMElement *element) override;
    void Draw(int32_t withChildren) override;
    uint32_t ColorOf(uint32_t id) override;
    void StoreColor(uint32_t id, uint32_t colour) override;
    bool BindCallback(uint32_t messageId, OpenGLMessageCallback callback) override;
    IOpenGLControl *React(UINT message, double x, double y) override;
    void EndHoverAndDrag() override;
    int32_t GetSoundResource(uint32_t which, char *buffer, uint32_t size);
    void SetSoundResource(uint32_t which, const char *name);

    GLFONT *m_pFonts[3] = {};   // normal, hovered, pressed
    int32_t m_iFontsDirty = 1;
    std_string m_sCaption;
    OPENGLFONT m_Font;
    std_string m_sFontResource;
    int32_t m_iTextAlignment = 0;
    uint32_t m_dwEnterColors[9];
    uint32_t m_dwDownColors[9];
    std_string m_sEnterSound;
    std_string m_sDownSound;
    int32_t m_iHovered = 0;
    int32_t m_iPressed = 0;
    OpenGLMessageCallback m_pOnClick = nullptr, m_pOnEnter = nullptr, m_pOnLeave = nullptr;
};

class StaticCore : public ButtonCore
{
public:
    StaticCore();
};

class SliderCore : public ControlCore
{
public:
    SliderCore();
    HRESULT Load(IXMLDOMElement *element) override;
    HRESULT Save(IXMLDOMElement *element) override;
    void Draw(int32_t withChildren) override;
    bool BindCallback(uint32_t messageId, OpenGLMessageCallback callback) override;
    IOpenGLControl *React(UINT message, double x, double y) override;
    void EndHoverAndDrag() override;
    void SetPosition(double p) { m_dPosition = p < 0 ? 0 : (p > 1 ? 1 : p); }
    uint32_t ColorOf(uint32_t id);
    void StoreColor(uint32_t id, uint32_t colour);
    void NotifyPosition();

    double m_dPosition = 0.5;
    double m_dStep = 0.1;
    double m_dArrowsSize = 0.04;
    double m_dTrackPointerSize = 0.04;
    uint32_t m_dwBorderColor = 0xFFFF7F3F;
    uint32_t m_dwControlsColor = 0xFFFFAF9F;
    uint32_t m_dwBkColor = 0xFF7F3F0F;
    uint32_t m_dwDescriptionColor = 0xFFFFFFFF;
    int32_t m_iVertical = 0;
    int32_t m_iDragging = 0;
    double m_dGrabOffset = 0;
    OpenGLMessageCallback m_pOnPosChange = nullptr;
};

class ListCore : public PanelCore
{
public:
    ListCore();
    ~ListCore() override;
    HRESULT Load(IXMLDOMElement *element) override;
    HRESULT Save(IXMLDOMElement *element) override;
    void Draw(int32_t withChildren) override;
    uint32_t ColorOf(uint32_t id) override;
    void StoreColor(uint32_t id, uint32_t colour) override;
    void PlaceLeft(double v) override;
    void PlaceBottom(double v) override;
    void PlaceWidth(double v) override;
    void PlaceHeight(double v) override;
    void ChangeEnabled(int32_t v) override;
    bool BindCallback(uint32_t messageId, OpenGLMessageCallback callback) override;
    IOpenGLControl *React(UINT message, double x, double y) override;
    ControlCore *InnerSlider() override { return m_pSliderCore; }

    void SetScrollBarWidth(double width);
    int32_t AddItem(const char *text, uint32_t data);
    int32_t InsertItem(uint32_t index, const char *text, uint32_t data);
    int32_t DeleteItem(uint32_t index);
    int32_t GetItemText(uint32_t index, char *buffer, uint32_t size);
    uint32_t GetItemData(uint32_t index) { return index < m_vItemData.GetCount() ? m_vItemData[index] : 0; }
    int32_t SetSelection(int32_t index);
    void DeleteAllItems();
    // The upward shift of the rows for the slider's position.
    double ScrollShift();

    IOpenGLSlider *m_pSlider = nullptr;
    SliderCore *m_pSliderCore = nullptr;
    GLFONT *m_pFonts[2] = {};   // normal, selected
    int32_t m_iFontsDirty = 1;
    OPENGLFONT m_Font;
    std_string m_sFontResource;
    int32_t m_iTextAlignment = 1;
    uint32_t m_dwItemColors[5];
    uint32_t m_dwSelColors[9];
    double m_dItemHeight = 0.05;
    std_string_list m_vItems;
    std_vector<uint32_t, 2> m_vItemData;
    int32_t m_iSelection = -1;
    OpenGLMessageCallback m_pOnSelChange = nullptr;
};

class ProgressCore : public PanelCore
{
public:
    ProgressCore();
    ~ProgressCore() override;
    HRESULT Load(IXMLDOMElement *element) override;
    HRESULT Save(IXMLDOMElement *element) override;
    void Draw(int32_t withChildren) override;
    uint32_t ColorOf(uint32_t id) override;
    void StoreColor(uint32_t id, uint32_t colour) override;

    GLFONT *m_pFont = nullptr;
    int32_t m_iFontsDirty = 1;
    std_string m_sCaption;
    OPENGLFONT m_Font;
    std_string m_sFontResource;
    double m_dValue = 0.5;
    uint32_t m_dwBarColors[4] = {0x00FF0000, 0x00FF0000, 0x00FF7F3F, 0x00FF7F3F};
};
