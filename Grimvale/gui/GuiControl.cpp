// Every object's identity, the control tree, and the mouse dispatch.
#include "GuiCore.h"

#include <Helpers.h>

// ---- Every object ------------------------------------------------------------------------------

ObjectCore::~ObjectCore()
{
    // The stack is empty outside drawing; its storage goes back with every destroyed object.
    g_ScissorStack.Free();
}

// Reads only the name; ControlCore::Load builds on it.
HRESULT ObjectCore::Load(IXMLDOMElement *element)
{
    gui::ReadText(element, L"name", m_sName);
    return S_OK;
}

HRESULT ObjectCore::Save(IXMLDOMElement *element) { return gui::WriteText(element, L"name", m_sName.c_str()); }

// ---- Destruction deferred past tree walks -------------------------------------------------------

namespace {

// Counts the TreeWalkGuard objects alive; while it is above zero, DeferDestruction queues objects
// instead of letting them be destroyed.
int g_iTreeWalkDepth = 0;

// A function-local static, built on first use, that holds each queued object once.
std_vector<ObjectCore *, 2> &DoomedObjects()
{
    static std_vector<ObjectCore *, 2> doomed;
    return doomed;
}

} // namespace

TreeWalkGuard::TreeWalkGuard() { ++g_iTreeWalkDepth; }

TreeWalkGuard::~TreeWalkGuard()
{
    // Only the outermost guard deletes; nested guards just lower the count.
    if (--g_iTreeWalkDepth > 0)
        return;
    // One at a time: a destructor releases the object's children, which now go at once.
    std_vector<ObjectCore *, 2> &doomed = DoomedObjects();
    // Each pass removes the last object from the queue before deleting it and checks the queue
    // again. With the depth back at 0, anything destroyed during a delete goes at once instead of
    // being queued.
    while (!doomed.IsEmpty()) {
        ObjectCore *object = doomed.Last();
        doomed.RemoveLast();
        delete object;
    }
    // Free returns the queue's storage once it is empty.
    doomed.Free();
}

// Returns false when no walk is under way, telling the caller to destroy the object now. An object
// queued twice is kept once, so it is deleted once.
bool DeferDestruction(ObjectCore *object)
{
    if (g_iTreeWalkDepth <= 0)
        return false;
    if (DoomedObjects().IndexOf(object) == KV_NOT_FOUND)
        DoomedObjects().Append(object);
    return true;
}

// Null for a null object or for one that is not part of this GUI.
ObjectCore *CoreOf(IOpenGLControlsBase *object) { return object ? dynamic_cast<ObjectCore *>(object) : nullptr; }

ControlCore *ControlCoreOf(IOpenGLControlsBase *object)
{
    return object ? dynamic_cast<ControlCore *>(object) : nullptr;
}

// Climbs the parent links to the top; a null control gives null.
IOpenGLControl *RootOf(IOpenGLControl *control)
{
    while (control && control->GetParent())
        control = control->GetParent();
    return control;
}

// ---- Control tree ------------------------------------------------------------------------------

ControlCore::ControlCore()
{
    m_dwFlags |= OGT_CONTROL;
    m_sName.Assign("Control");
}

ControlCore::~ControlCore()
{
    // Removes from the front until the list is empty. With no out pointer, each child is released
    // and its parent link cleared.
    while (m_vChildren.GetCount())
        RemoveControl(0, nullptr);
    while (m_vResources.GetCount())
        RemoveResource(0, nullptr);
    m_vChildren.Free();
    m_vResources.Free();
}

HRESULT ControlCore::Load(IXMLDOMElement *element)
{
    ObjectCore::Load(element);
    gui::ReadDouble(element, L"left", m_dLeft);
    gui::ReadDouble(element, L"bottom", m_dBottom);
    gui::ReadDouble(element, L"width", m_dWidth);
    gui::ReadDouble(element, L"height", m_dHeight);
    gui::ReadLong(element, L"visible", m_iVisible);
    gui::ReadLong(element, L"enabled", m_iEnabled);
    return S_OK;
}

HRESULT ControlCore::Save(IXMLDOMElement *element)
{
    // Writes in order, stops at the first failure and returns its HRESULT.
    HRESULT hr = ObjectCore::Save(element);
    if (SUCCEEDED(hr))
        hr = gui::WriteDouble(element, L"left", m_dLeft);
    if (SUCCEEDED(hr))
        hr = gui::WriteDouble(element, L"bottom", m_dBottom);
    if (SUCCEEDED(hr))
        hr = gui::WriteDouble(element, L"width", m_dWidth);
    if (SUCCEEDED(hr))
        hr = gui::WriteDouble(element, L"height", m_dHeight);
    if (SUCCEEDED(hr))
        hr = gui::WriteLong(element, L"visible", m_iVisible);
    if (SUCCEEDED(hr))
        hr = gui::WriteLong(element, L"enabled", m_iEnabled);
    return hr;
}

// Creates a control of the given type flag and appends it as the last child. The tree holds the
// reference, released by RemoveControl or the destructor. A flag that yields a resource, or
// nothing, returns null.
IOpenGLControl *ControlCore::CreateControl(uint32_t typeFlag)
{
    IOpenGLControlsBase *object = nullptr;
    CreateOpenGLControl(typeFlag, &object);
    ControlCore *core = ControlCoreOf(object);
    if (!core) {
        // A resource flag makes no control: the object is not kept.
        if (object)
            object->Release();
        return nullptr;
    }
    AddControl(core->SelfControl());
    return core->SelfControl();
}

void ControlCore::AddControl(IOpenGLControl *child)
{
    // Only controls of this GUI join the child list: the tree walks rely on it.
    ObjectCore *core = ControlCoreOf(child);
    if (!core)
        return;
    // The list now holds the caller's reference, and the child's parent becomes this control.
    m_vChildren.Append(child);
    core->m_pParent = SelfControl();
}

// An out-of-range index returns 0. With out, the reference passes to the caller, who must release
// it; without it, the reference is released here.
int32_t ControlCore::RemoveControl(uint32_t index, IOpenGLControl **out)
{
    if (index >= m_vChildren.GetCount())
        return 0;
    IOpenGLControl *child = m_vChildren[index];
    m_vChildren.RemoveAt(index);
    CoreOf(child)->m_pParent = nullptr;
    if (out)
        *out = child;
    else
        child->Release();
    return 1;
}

static bool NameMatches(const std_string &name, const char *wanted) { return name == wanted; }

// Pre-order depth-first search: this control first, then each child's subtree in order, and the
// first match wins. A type matches when it shares any bit with typeMask, and names are compared
// case-sensitively.
IOpenGLControl *ControlCore::FindControl(const char *name, uint32_t typeMask)
{
    if ((m_dwFlags & typeMask) && NameMatches(m_sName, name))
        return SelfControl();
    for (IOpenGLControl *child : m_vChildren)
        if (IOpenGLControl *found = ControlCoreOf(child)->FindControl(name, typeMask))
            return found;
    return nullptr;
}

// An object whose flags include OGT_CONTROL is released and null returned; any other object
// becomes this control's resource.
IOpenGLControlsBase *ControlCore::CreateResource(uint32_t typeFlag)
{
    IOpenGLControlsBase *object = nullptr;
    CreateOpenGLControl(typeFlag, &object);
    if (!object)
        return nullptr;
    if (object->GetFlags() & OGT_CONTROL) {
        // A control flag makes no resource: the object is not kept.
        object->Release();
        return nullptr;
    }
    AddResource(object);
    return object;
}

void ControlCore::AddResource(IOpenGLControlsBase *resource)
{
    ObjectCore *core = CoreOf(resource);
    if (!core)
        return;
    m_vResources.Append(resource);
    core->m_pParent = SelfControl();
}

// Follows the same ownership rules as RemoveControl.
int32_t ControlCore::RemoveResource(uint32_t index, IOpenGLControlsBase **out)
{
    if (index >= m_vResources.GetCount())
        return 0;
    IOpenGLControlsBase *resource = m_vResources[index];
    m_vResources.RemoveAt(index);
    CoreOf(resource)->m_pParent = nullptr;
    if (out)
        *out = resource;
    else
        resource->Release();
    return 1;
}

// Searches this control's resources first, then each child's subtree in order. Started from the
// root, as FindFontFile does, it covers the whole tree.
IOpenGLControlsBase *ControlCore::FindControlResource(const char *name, uint32_t typeMask)
{
    for (IOpenGLControlsBase *resource : m_vResources)
        if ((resource->GetFlags() & typeMask) && NameMatches(CoreOf(resource)->m_sName, name))
            return resource;
    for (IOpenGLControl *child : m_vChildren)
        if (IOpenGLControlsBase *found = ControlCoreOf(child)->FindControlResource(name, typeMask))
            return found;
    return nullptr;
}

IOpenGLControlsBase *FindResourceByName(IOpenGLControl *root, const char *name)
{
    ControlCore *core = ControlCoreOf(root);
    // Every type matches the all-bits mask.
    return core ? core->FindControlResource(name, 0xFFFFFFFFu) : nullptr;
}

// Gives the index in the child list if the object is a child, else in the resource list, else -1.
// Both lists count from 0, so the result alone does not say which list holds it.
int32_t ControlCore::IndexOf(IOpenGLControlsBase *object)
{
    for (uint32_t i = 0; i < m_vChildren.GetCount(); ++i)
        if (static_cast<IOpenGLControlsBase *>(m_vChildren[i]) == object)
            return static_cast<int32_t>(i);
    uint32_t index = m_vResources.IndexOf(object);
    return index == KV_NOT_FOUND ? -1 : static_cast<int32_t>(index);
}

// Moves the object within whichever list holds it. Returns 0 when it is in neither list or when
// Move refuses the target.
int32_t ControlCore::MoveTo(IOpenGLControlsBase *object, uint32_t index)
{
    for (uint32_t i = 0; i < m_vChildren.GetCount(); ++i)
        if (static_cast<IOpenGLControlsBase *>(m_vChildren[i]) == object)
            return m_vChildren.Move(i, index) ? 1 : 0;
    uint32_t from = m_vResources.IndexOf(object);
    if (from == KV_NOT_FOUND)
        return 0;
    return m_vResources.Move(from, index) ? 1 : 0;
}

// ---- Callbacks ---------------------------------------------------------------------------------

bool ControlCore::BindCallback(uint32_t messageId, OpenGLMessageCallback callback)
{
    // Mouse messages from WM_MOUSEMOVE to WM_MBUTTONDBLCLK map to consecutive slots from
    // CB_MOUSEFIRST; WM_LBUTTONDOWN, one past WM_MOUSEMOVE, lands in CB_MOUSEFIRST + 1. Other
    // codes return false.
    if (messageId >= WM_MOUSEMOVE && messageId <= WM_MBUTTONDBLCLK)
        m_pCallbacks[CB_MOUSEFIRST + messageId - WM_MOUSEMOVE] = callback;
    else if (messageId == OGM_RENDER)
        m_pCallbacks[CB_RENDER] = callback;
    else
        return false;
    return true;
}

// Binds on the first control, in pre-order, whose name matches, and stops there even when that
// control refuses the code.
static bool RegisterMessageInTree(ControlCore *control, const char *name, uint32_t messageId,
                                  OpenGLMessageCallback callback)
{
    if (NameMatches(control->m_sName, name)) {
        control->BindCallback(messageId, callback);   // a code the class does not take is ignored
        return true;
    }
    for (IOpenGLControl *child : control->m_vChildren)
        if (RegisterMessageInTree(ControlCoreOf(child), name, messageId, callback))
            return true;
    return false;
}

// Searches the whole subtree of this control and shows a message when no control has that name.
void ControlCore::RegisterMessage(const char *controlName, uint32_t messageId, OpenGLMessageCallback callback)
{
    if (!RegisterMessageInTree(this, controlName, messageId, callback))
        ShowMessage("RegisterMessage() failed: %s", controlName ? controlName : "");
}

void ControlCore::CallRender()
{
    if (m_pCallbacks[CB_RENDER])
        m_pCallbacks[CB_RENDER](SelfControl(), 0, 0);
}

void ControlCore::RenderChildren(int32_t withChildren)
{
    if (!withChildren)
        return;
    // Children draw in list order, so later children are drawn over earlier ones.
    for (uint32_t i = 0; i < m_vChildren.GetCount(); ++i)
        m_vChildren[i]->Render(1);
}

// ---- Mouse -------------------------------------------------------------------------------------

bool ControlCore::HitTest(double x, double y) const
{
    // A point on an edge misses, since the comparisons are strict. A hidden or disabled control is
    // never hit, so neither are its children.
    return x > m_dLeft && x < m_dLeft + m_dWidth && y > m_dBottom && y < m_dBottom + m_dHeight && m_iVisible &&
           m_iEnabled;
}

IOpenGLControl *ControlCore::Dispatch(UINT message, double x, double y)
{
    if (!HitTest(x, y))
        return nullptr;
    // Children are asked in list order and the first that handles the message wins, so an earlier
    // child takes the point over a later one drawn above it.
    for (uint32_t i = 0; i < m_vChildren.GetCount(); ++i)
        if (IOpenGLControl *handled = ControlCoreOf(m_vChildren[i])->Dispatch(message, x, y))
            return handled;
    // This control's own callback runs only when no child handled the message.
    if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) {
        if (OpenGLMessageCallback callback = m_pCallbacks[CB_MOUSEFIRST + message - WM_MOUSEMOVE])
            callback(SelfControl(), x, y);
        // Only moves and left presses and releases reach React; other mouse messages are handled
        // by this control without it.
        if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)
            return React(message, x, y);
    }
    return SelfControl();
}

// Walks post-order. The control that handled the move keeps its hover and press state. A control's
// inner slider is walked too, unless that control handled the move.
static void EndHoverAndDragWalk(ControlCore *control, IOpenGLControl *handledBy)
{
    // The children as they were: a callback on the way may remove some of them (they live on
    // until the message is handled) and must not make the walk skip the others.
    std_vector<IOpenGLControl *, 2> children;
    for (IOpenGLControl *child : control->m_vChildren)
        children.Append(child);
    for (IOpenGLControl *child : children)
        EndHoverAndDragWalk(ControlCoreOf(child), handledBy);
    bool handled = control->SelfControl() == handledBy;
    if (!handled)
        control->EndHoverAndDrag();
    if (ControlCore *slider = control->InnerSlider())
        if (!handled)
            EndHoverAndDragWalk(slider, handledBy);
}

void ControlCore::ProcessMessage(HWND window, UINT message, LPARAM lParam)
{
    if (!window)
        return;
    RECT client;
    if (!GetClientRect(window, &client))
        return;
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // A zero-sized viewport returns before the divisions by its size.
    if (vp[2] == 0 || vp[3] == 0)
        return;
    // Converts the pixel position in lParam to the -1..1 coordinates of the viewport, flipping y
    // because window rows count down from the top. With viewport 0, 0, 640, 480 and client bottom
    // 480, the point (320, 120) becomes x 0, y 0.5.
    unsigned px = LOWORD(lParam), py = HIWORD(lParam);
    double x = (static_cast<double>(px) - vp[0]) * (2.0 / vp[2]) - 1;
    double y = (static_cast<double>(client.bottom) - py - vp[1]) * (2.0 / vp[3]) - 1;
    IOpenGLControl *handledBy = Dispatch(message, x, y);
    // Hover and drag end elsewhere only when some control took the move; a move over no control
    // leaves every state as it was.
    if (message == WM_MOUSEMOVE && handledBy)
        EndHoverAndDragWalk(this, handledBy);
}

// ---- Pictures follow their resources -----------------------------------------------------------

static void InvalidateWalk(ControlCore *control, const std_string &name)
{
    // A frame whose image resource has this name gets its image marked dirty; nothing here clears
    // the mark.
    if (control->m_dwFlags & OGT_FRAME) {
        FrameCore *frame = static_cast<FrameCore *>(control);
        if (NameMatches(frame->m_sImageResource, name.c_str()))
            frame->m_iImageDirty = 1;
    }
    for (IOpenGLControl *child : control->m_vChildren)
        InvalidateWalk(ControlCoreOf(child), name);
}

void InvalidateFrameImages(IOpenGLControl *anyControl, const std_string &resourceName)
{
    // Starts at the root, so every frame in the tree is checked whichever control is passed in.
    if (ControlCore *root = ControlCoreOf(RootOf(anyControl)))
        InvalidateWalk(root, resourceName);
}
