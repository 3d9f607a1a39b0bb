/*
 * Checks the GUI object model without drawing anything. It covers the factory's defaults for each
 * control and resource type, and which interface identifiers each type answers through
 * QueryInterface. It also covers bounded copying of names and the control tree: adding, finding,
 * moving and removing children, and creating and finding resources. Objects come from the support
 * helpers Make and Add. Each test releases the top-level objects it made itself.
 */
#include "GuiTestSupport.h"

#include <MessageCapture.h>

namespace {

TEST(GuiObjects, FactoryDefaults)
{
    // Each row pairs a factory flag with what a fresh object must report. The rectangle is given
    // as left, bottom, width and height in normalised coordinates, so the frame's -1, -1, 2, 2
    // covers the whole -1..1 square.
    struct
    {
        uint32_t flag;
        const char *className, *name;
        uint32_t flags;
        double left, bottom, width, height;
    } cases[] = {
        {OGT_FRAME, "COpenGLFrame", "Frame", OGT_CONTROL | OGT_FRAME, -1, -1, 2, 2},
        {OGT_PANEL, "COpenGLPanel", "Panel", OGT_CONTROL | OGT_FRAME | OGT_PANEL, -0.8, 0.8, 0.5, 0.5},
        {OGT_BUTTON, "COpenGLButton", "Button", 0xF, -0.9, 0.9, 0.15, 0.05},
        {OGT_STATIC, "COpenGLStatic", "Static", 0x1F, -0.9, 0.7, 0.1, 0.03},
        {OGT_LIST, "COpenGLList", "List", 0x27, -0.9, 0.5, 0.3, 0.3},
        {OGT_PROGRESS, "COpenGLProgress", "Progress", 0x47, -0.9, 0.5, 0.3, 0.05},
        {OGT_SLIDER, "COpenGLSlider", "Slider", 0x81, -0.9, 0.5, 0.3, 0.05},
    };
    for (auto &c : cases) {
        IOpenGLControl *control = Make(c.flag);
        ASSERT_NE(nullptr, control) << c.className;
        char text[64];
        // The returned value is the class name's length without its terminator, for example 12 for
        // "COpenGLFrame", so it is compared against strlen.
        EXPECT_EQ(static_cast<int32_t>(strlen(c.className)), control->GetControlClassName(text, sizeof(text)));
        EXPECT_STREQ(c.className, text);
        control->GetName(text, sizeof(text));
        EXPECT_STREQ(c.name, text);
        // The frame's and panel's rows show that the flag word carries the type's own bit together
        // with the bits of the types below it. The other rows give the expected words as plain
        // numbers.
        EXPECT_EQ(c.flags, control->GetFlags()) << c.className;
        EXPECT_DOUBLE_EQ(c.left, control->GetLeft()) << c.className;
        EXPECT_DOUBLE_EQ(c.bottom, control->GetBottom()) << c.className;
        EXPECT_DOUBLE_EQ(c.width, control->GetWidth()) << c.className;
        EXPECT_DOUBLE_EQ(c.height, control->GetHeight()) << c.className;
        // A control fresh from the factory is visible and enabled, and has no parent until it is
        // added to a tree.
        EXPECT_EQ(1, control->GetVisible());
        EXPECT_EQ(1, control->GetEnabled());
        EXPECT_EQ(nullptr, control->GetParent());
        control->Release();
    }
    // Resources are not controls, so only their name and flag word are checked. The compressed
    // resource's word is not its own type flag.
    struct
    {
        uint32_t flag;
        const char *name;
        uint32_t flags;
    } resources[] = {{OGT_BINARYRESOURCE, "BinaryResource", OGT_BINARYRESOURCE},
                     {OGT_COMPRESSEDBINARYRESOURCE, "CompressedBinaryResource", 0x3000000}};
    for (auto &r : resources) {
        IOpenGLControlsBase *resource = Make<IOpenGLControlsBase>(r.flag);
        ASSERT_NE(nullptr, resource);
        char text[64];
        resource->GetName(text, sizeof(text));
        EXPECT_STREQ(r.name, text);
        EXPECT_EQ(r.flags, resource->GetFlags());
        resource->Release();
    }
    // The refused flags are zero, a bare OGT_CONTROL, two types at once, and an unknown bit. The
    // out pointer is preset to 1, so the expectation proves that the factory writes null instead
    // of leaving it alone.
    for (uint32_t refused : {0u, uint32_t(OGT_CONTROL), uint32_t(OGT_BUTTON | OGT_STATIC), 0x100u}) {
        IOpenGLControlsBase *object = reinterpret_cast<IOpenGLControlsBase *>(1);
        CreateOpenGLControl(refused, &object);
        EXPECT_EQ(nullptr, object) << refused;
    }
    CreateOpenGLControl(OGT_FRAME, nullptr);   // nothing to store into: nothing made

    IOpenGLPanel *panel = Make<IOpenGLPanel>(OGT_PANEL);
    // Colour ids 1 and 5 have different defaults. Id 6 is outside the panel's colours, so SetColor
    // drops the value and GetColor reads 0.
    EXPECT_EQ(0xFF7F6F5Fu, panel->GetColor(1));
    EXPECT_EQ(0xFF3F3F3Fu, panel->GetColor(5));
    panel->SetColor(6, 0x12345678);
    EXPECT_EQ(0u, panel->GetColor(6));
    panel->Release();

    // A control built without the factory has no class name.
    IOpenGLFrame *frame = Make<IOpenGLFrame>(OGT_FRAME);
    // The class name is cleared through the core directly. With no buffer and no name, the
    // reported length is 0.
    CoreOf(frame)->m_sClassName.Assign(nullptr);
    EXPECT_EQ(0, frame->GetControlClassName(nullptr, 0));
    frame->Release();
}

// Each row states whether a type answers an identifier. A button answers as a frame but not as a
// static, a static answers as a button, and a list answers as neither a panel nor a frame.
TEST(GuiObjects, InterfacesFollowTheIdentifierLists)
{
    struct
    {
        uint32_t flag;
        const IID *iid;
        bool served;
    } cases[] = {
        {OGT_BUTTON, &IID_IOpenGLFrame, true},       {OGT_BUTTON, &IID_IOpenGLStatic, false},
        {OGT_STATIC, &IID_IOpenGLButton, true},      {OGT_LIST, &IID_IOpenGLPanel, false},
        {OGT_LIST, &IID_IOpenGLFrame, false},        {OGT_LIST, &IID_IOpenGLList, true},
        {OGT_SLIDER, &IID_IOpenGLControl, true},     {OGT_SLIDER, &IID_IOpenGLPanel, false},
        {OGT_PROGRESS, &IID_IOpenGLPanel, true},     {OGT_BINARYRESOURCE, &IID_IOpenGLControl, false},
        {OGT_COMPRESSEDBINARYRESOURCE, &IID_IOpenGLBinaryResource, true},
        {OGT_FRAME, &IID_IUnknown, true},            {OGT_FRAME, &IID_IOpenGLPanel, false},
    };
    for (auto &c : cases) {
        IOpenGLControlsBase *object = Make<IOpenGLControlsBase>(c.flag);
        // A null out pointer still gets the S_OK or E_NOINTERFACE answer, with nothing written.
        EXPECT_EQ(c.served ? S_OK : E_NOINTERFACE, object->QueryInterface(*c.iid, nullptr)) << c.flag;
        // A counted query: the holder's reference keeps the object, the last release ends it.
        void *out = reinterpret_cast<void *>(1);
        object->AddRef();
        HRESULT hr = object->QueryInterface(*c.iid, &out);
        // The out pointer starts as 1, so a refused query must overwrite it with null, not just
        // return an error.
        EXPECT_EQ(c.served, out != nullptr);
        // The interface pointer is released only when the query succeeded. The extra AddRef is
        // then balanced on the next line.
        if (SUCCEEDED(hr))
            static_cast<IUnknown *>(out)->Release();
        object->Release();
    }
}

// GetName always returns the full length, 10 for "LongerName", whatever the buffer size. A 5-byte
// buffer receives the first 4 characters plus the terminator, which is "Long". An empty name
// writes "" over the old contents and returns 0.
TEST(GuiObjects, NamesAreCopiedBounded)
{
    IOpenGLControl *control = Make(OGT_PANEL);
    control->SetName("LongerName");
    EXPECT_EQ(10, control->GetName(nullptr, 0));
    char small[5] = "####";
    EXPECT_EQ(10, control->GetName(small, sizeof(small)));
    EXPECT_STREQ("Long", small);
    control->SetName("");
    char text[8] = "junk";
    EXPECT_EQ(0, control->GetName(text, sizeof(text)));
    EXPECT_STREQ("", text);
    control->Release();
}

// Tree built here: the root holds A (a panel), Twin (a button) and Same (a panel). A in turn holds
// a panel named Twin and a button named Same.
TEST(GuiTree, AddRemoveMoveAndFind)
{
    IOpenGLControl *root = Make(OGT_FRAME);
    root->SetName("Root");
    IOpenGLControl *a = Add(root, OGT_PANEL, "A", 0, 0, 1, 1);
    IOpenGLControl *b = Add(root, OGT_BUTTON, "Twin", 0, 0, 1, 1);
    IOpenGLControl *inner = Add(a, OGT_PANEL, "Twin", 0, 0, 1, 1);
    IOpenGLControl *button = Add(a, OGT_BUTTON, "Same", 0, 0, 1, 1);
    Add(root, OGT_PANEL, "Same", 0, 0, 1, 1);
    EXPECT_EQ(root, a->GetParent());
    EXPECT_EQ(3u, root->GetControlCount());

    // Pre-order: the subtree of the lower index first, the control itself before its children.
    EXPECT_EQ(inner, root->FindControl("Twin", OGT_CONTROL));
    EXPECT_EQ(b, root->FindControl("Twin", OGT_BUTTON));
    EXPECT_EQ(button, root->FindControl("Same", OGT_BUTTON));
    EXPECT_EQ(root, root->FindControl("Root", OGT_FRAME));
    // A matching name with the wrong type finds nothing. A null name matches nothing, but an empty
    // name can match.
    EXPECT_EQ(nullptr, root->FindControl("Root", OGT_BUTTON));
    EXPECT_EQ(nullptr, root->FindControl(nullptr, OGT_CONTROL));
    inner->SetName("");
    EXPECT_EQ(inner, root->FindControl("", OGT_CONTROL));

    // IndexOf looks only at direct children, so the grandchild gives -1. MoveTo returns 1 when b
    // moves to its own index. It returns 0 for index 3 when there are three children, and 0 for a
    // control that is not a child. Moving b to 0 leaves the order b, A, Same.
    EXPECT_EQ(1, root->IndexOf(b));
    EXPECT_EQ(-1, root->IndexOf(inner));
    EXPECT_EQ(1, root->MoveTo(b, 1));
    EXPECT_EQ(0, root->MoveTo(b, 3));
    EXPECT_EQ(0, root->MoveTo(inner, 0));
    EXPECT_EQ(1, root->MoveTo(b, 0));
    EXPECT_EQ(b, root->GetControl(0));
    EXPECT_EQ(a, root->GetControl(1));

    // An out-of-range index removes nothing and the count stays 3.
    EXPECT_EQ(0, root->RemoveControl(3, nullptr));
    EXPECT_EQ(3u, root->GetControlCount());
    IOpenGLControl *out = nullptr;
    // Index 1 now holds A. It is handed back through out with its parent cleared, and it keeps its
    // own children until it is released at the Release call below.
    EXPECT_EQ(1, root->RemoveControl(1, &out));
    EXPECT_EQ(a, out);
    EXPECT_EQ(nullptr, a->GetParent());
    EXPECT_EQ(2u, root->GetControlCount());
    EXPECT_EQ(button, a->FindControl("Same", OGT_BUTTON));   // the detached subtree lives on
    a->Release();
    // With no out pointer, the removed child is not handed back to the caller.
    EXPECT_EQ(1, root->RemoveControl(0, nullptr));
    EXPECT_EQ(1u, root->GetControlCount());

    // Resources: own list first, then the children's subtrees.
    IOpenGLControl *child = Add(root, OGT_PANEL, "Child", 0, 0, 1, 1);
    IOpenGLControlsBase *deep = child->CreateResource(OGT_BINARYRESOURCE);
    deep->SetName("R");
    IOpenGLControlsBase *own = root->CreateResource(OGT_COMPRESSEDBINARYRESOURCE);
    own->SetName("R");
    EXPECT_EQ(own, root->FindControlResource("R", OGT_BINARYRESOURCE));
    EXPECT_EQ(deep, child->FindControlResource("R", OGT_BINARYRESOURCE));
    // The type OGT_CONTROL never matches a resource.
    EXPECT_EQ(nullptr, root->FindControlResource("R", OGT_CONTROL));
    // IndexOf also reports a resource's position in the resource list.
    EXPECT_EQ(0, root->IndexOf(own));
    // Each creator refuses the other kind of type, returns null and adds nothing, so the resource
    // count stays 1.
    EXPECT_EQ(nullptr, root->CreateResource(OGT_PANEL));
    EXPECT_EQ(nullptr, root->CreateControl(OGT_BINARYRESOURCE));
    EXPECT_EQ(1u, root->GetResourceCount());
    // Null additions are ignored.
    root->AddControl(nullptr);
    root->AddResource(nullptr);
    uint32_t children = root->GetControlCount();
    // A resource passed in as a control is turned away, and both counts stay the same.
    root->AddControl(static_cast<IOpenGLControl *>(static_cast<IUnknown *>(own)));   // a resource is no child
    EXPECT_EQ(children, root->GetControlCount());
    EXPECT_EQ(1u, root->GetResourceCount());
    root->Release();
}

// The scroll slider belongs to the list but is no child of it: it has no parent and FindControl
// cannot reach it. It follows the list's geometry and enabled state.
TEST(GuiTree, ListKeepsItsSliderOnTheRightEdge)
{
    IOpenGLList *list = Make<IOpenGLList>(OGT_LIST);
    IOpenGLSlider *slider = list->GetScrollSlider();
    ASSERT_NE(nullptr, slider);
    EXPECT_EQ(nullptr, slider->GetParent());
    EXPECT_EQ(1, slider->GetVertical());
    EXPECT_DOUBLE_EQ(1.0, slider->GetPosition());
    // The list's right edge is -0.5 + 1.0 = 0.5. The slider's left at 0.45 means a 0.05-wide bar
    // kept flush to that edge.
    list->SetWidth(1.0);
    list->SetLeft(-0.5);
    EXPECT_DOUBLE_EQ(0.45, slider->GetLeft());
    list->SetBottom(-0.25);
    list->SetHeight(0.75);
    EXPECT_DOUBLE_EQ(-0.25, slider->GetBottom());
    EXPECT_DOUBLE_EQ(0.75, slider->GetHeight());
    list->SetScrollBarWidth(2.0);   // never wider than the list
    EXPECT_DOUBLE_EQ(1.0, list->GetScrollBarWidth());
    list->SetEnabled(0);
    EXPECT_EQ(0, slider->GetEnabled());
    EXPECT_EQ(nullptr, list->FindControl("Slider", OGT_SLIDER));
    list->Release();
}

} // namespace
