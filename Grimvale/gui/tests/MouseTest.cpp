/*
 * Drives mouse messages through control trees in a hidden window and checks, through the shared
 * CallLog, which control each message reaches and which reports follow: hit testing, hover enter
 * and leave, press and click, slider arrows and drags, list row picking and scrolling. Each entry
 * is the control name and the message code in hex, e.g. "A:201" for WM_LBUTTONDOWN on A, 402 and
 * 403 being the enter and leave reports and 0 the click. Each fixture clears the static log and
 * builds its tree in SetUp, and releases the root in TearDown. The last part uses controls that
 * log their own destruction to check that callbacks may remove controls while a message is
 * dispatched.
 */
#include "GuiTemplates.h"
#include "GuiTestSupport.h"

#include <MessageCapture.h>

namespace {

using Log = CallLog;
using Entries = std::vector<std::string>;

class MouseTest : public GuiWindowTest
{
protected:
    // Registering through the root by name reaches nested controls, and every registered message
    // of these four names lands in the one log.
    void SetUp() override
    {
        GuiWindowTest::SetUp();
        Log::Entries().clear();
        m_root = Make(OGT_FRAME);
        m_root->SetName("Root");
        // Child rectangles are in the root's coordinates: A covers x -0.5..0 and y 0..0.25, B x
        // -0.25..0.25, which the hit cases below rely on.
        m_panel = Add(m_root, OGT_PANEL, "Panel", -0.5, -0.5, 1, 1);
        m_a = Add(m_panel, OGT_BUTTON, "A", -0.5, 0, 0.5, 0.25);
        m_b = Add(m_panel, OGT_BUTTON, "B", -0.25, 0, 0.5, 0.25);   // overlaps A, drawn on top
        for (const char *name : {"Root", "Panel", "A", "B"}) {
            m_root->RegisterMessage(name, WM_MOUSEMOVE, Log::Record<WM_MOUSEMOVE>);
            m_root->RegisterMessage(name, WM_LBUTTONDOWN, Log::Record<WM_LBUTTONDOWN>);
            m_root->RegisterMessage(name, WM_LBUTTONUP, Log::Record<WM_LBUTTONUP>);
            m_root->RegisterMessage(name, WM_LBUTTONDBLCLK, Log::Record<WM_LBUTTONDBLCLK>);
            m_root->RegisterMessage(name, OGM_CLICK, Log::Record<OGM_CLICK>);
            m_root->RegisterMessage(name, OGM_MOUSEENTER, Log::Record<OGM_MOUSEENTER>);
            m_root->RegisterMessage(name, OGM_MOUSELEAVE, Log::Record<OGM_MOUSELEAVE>);
        }
    }
    void TearDown() override { m_root->Release(); }
    IOpenGLControl *m_root, *m_panel, *m_a, *m_b;
};

TEST_F(MouseTest, HitTestingPicksTheDeepestLowestIndex)
{
    struct
    {
        const char *what;
        double x, y;
        const char *expected;
    } cases[] = {
        {"inside A only", -0.375, 0.125, "A:201"},
        {"overlap goes to the lower index", -0.125, 0.125, "A:201"},
        {"on A's bottom edge: the panel", -0.375, 0, "Panel:201"},
        {"on the panel's bottom edge: the root", 0, -0.5, "Root:201"},
        {"outside the root: nobody", 1.5, 0, nullptr},
    };
    // Send maps (-0.375, 0.125) to pixel (160, 224) of the 512 window, counted from the top.
    for (auto &c : cases) {
        Log::Entries().clear();
        Send(m_root, WM_LBUTTONDOWN, c.x, c.y);
        // Only the deepest control under the point gets the press, never its ancestors as well; a
        // bottom edge counts as outside, so y 0 misses A and y -0.5 misses the panel.
        EXPECT_EQ(c.expected ? Entries{c.expected} : Entries{}, Log::Entries()) << c.what;
    }
}

TEST_F(MouseTest, DisabledOrHiddenControlsLetTheMessageThrough)
{
    // A disabled control is skipped by hit testing, so the press and release fall to the panel,
    // and no click follows.
    m_a->SetEnabled(0);
    Send(m_root, WM_LBUTTONDOWN, -0.375, 0.125);
    Send(m_root, WM_LBUTTONUP, -0.375, 0.125);
    EXPECT_EQ((Entries{"Panel:201", "Panel:202"}), Log::Entries());
    Log::Entries().clear();
    // Hiding the panel hides its children too: (0, 0.125) lies inside B, yet the root takes the
    // press.
    m_panel->SetVisible(0);
    Send(m_root, WM_LBUTTONDOWN, 0, 0.125);
    EXPECT_EQ((Entries{"Root:201"}), Log::Entries());
}

TEST_F(MouseTest, HoverPressAndClick)
{
    // Entering once, moving within, leaving onto the panel.
    Send(m_root, WM_MOUSEMOVE, -0.375, 0.125);
    // A move within the same control logs only the move, with no second enter.
    Send(m_root, WM_MOUSEMOVE, -0.4, 0.1);
    Send(m_root, WM_MOUSEMOVE, 0.375, -0.25);
    // The move is dispatched to the new target first and the old target's leave follows, so
    // Panel:200 comes before A:403; A's enter was logged after its first move.
    EXPECT_EQ((Entries{"A:200", "A:402", "A:200", "Panel:200", "A:403"}), Log::Entries());

    // Press and release on the same button: one click.
    Log::Entries().clear();
    Send(m_root, WM_LBUTTONDOWN, -0.375, 0.125);
    Send(m_root, WM_LBUTTONUP, -0.375, 0.125);
    // The click comes after the release.
    EXPECT_EQ((Entries{"A:201", "A:202", "A:0"}), Log::Entries());

    // A double click is only a double click.
    Log::Entries().clear();
    Send(m_root, WM_LBUTTONDBLCLK, -0.375, 0.125);
    // No down, up or click entries surround it.
    EXPECT_EQ((Entries{"A:203"}), Log::Entries());
}

TEST_F(MouseTest, PressOnOneReleaseOnAnother)
{
    // B now spans x 0.25..0.75, so the point at 0.375 is B's alone.
    m_b->SetLeft(0.25);   // no overlap now
    Send(m_root, WM_MOUSEMOVE, -0.375, 0.125);
    Send(m_root, WM_LBUTTONDOWN, -0.375, 0.125);
    Log::Entries().clear();
    Send(m_root, WM_MOUSEMOVE, 0.375, 0.125);
    // Releasing over B, which was never pressed, logs B's release but no click on either button.
    Send(m_root, WM_LBUTTONUP, 0.375, 0.125);
    EXPECT_EQ((Entries{"B:200", "B:402", "A:403", "B:202"}), Log::Entries());
    ButtonCore *a = dynamic_cast<ButtonCore *>(m_a);
    // A's pressed and hovered flags are both cleared once the pointer moves onto B and is released
    // there.
    EXPECT_EQ(0, a->m_iPressed);
    EXPECT_EQ(0, a->m_iHovered);

    // Leaving every control keeps the hover; disabling drops it silently at the next Render.
    Log::Entries().clear();
    // (2, 2) is outside the root, so nothing is hit and no leave is reported.
    Send(m_root, WM_MOUSEMOVE, 2, 2);
    EXPECT_EQ(Entries{}, Log::Entries());
    ButtonCore *b = dynamic_cast<ButtonCore *>(m_b);
    EXPECT_EQ(1, b->m_iHovered);
    m_b->SetEnabled(0);
    // Render drops the disabled button's hover without logging a leave.
    m_root->Render(1);
    EXPECT_EQ(0, b->m_iHovered);
    EXPECT_EQ(Entries{}, Log::Entries());
}

TEST_F(MouseTest, RegisteringByName)
{
    MessageCapture capture;
    IOpenGLControl *root = Make(OGT_FRAME);
    Add(root, OGT_PANEL, "P", -1, -1, 2, 2);
    Log::Entries().clear();
    // Registering a code the control never sends still succeeds without a message.
    root->RegisterMessage("P", OGM_CLICK, Log::Record<OGM_CLICK>);   // a panel takes no click
    EXPECT_EQ("", capture.Text());
    root->RegisterMessage("Nobody", WM_MOUSEMOVE, Log::Record<WM_MOUSEMOVE>);
    // An unknown name is reported in the captured messages.
    EXPECT_NE(std::string::npos, capture.Text().find("RegisterMessage() failed: Nobody"));
    // A viewport placed inside the window maps its own corner to (-1, -1).
    glViewport(128, 64, 256, 256);
    // Pixel (129, 447) from the top is 65 from the bottom of the 512 window, one pixel right of
    // and above the viewport corner (128, 64), so x = -1 + 1 * 2 / 256 and the same for y.
    root->RegisterMessage("P", WM_LBUTTONDOWN, [](IOpenGLControl *, double x, double y) {
        EXPECT_DOUBLE_EQ(-1 + 2.0 / 256, x);
        EXPECT_DOUBLE_EQ(-1 + 2.0 / 256, y);
        Log::Entries().push_back("down");
    });
    root->ProcessMessage(m_window.GetWindow(), WM_LBUTTONDOWN, 0, MAKELPARAM(129, kSize - 64 - 1));
    // With no window the message is dropped and the callback does not run.
    root->ProcessMessage(nullptr, WM_LBUTTONDOWN, 0, MAKELPARAM(129, kSize - 64 - 1));
    glViewport(0, 0, 0, 0);
    // A zero-sized viewport also drops it, so of these three sends only the first logs "down".
    root->ProcessMessage(m_window.GetWindow(), WM_LBUTTONDOWN, 0, MAKELPARAM(129, kSize - 64 - 1));
    EXPECT_EQ(Entries{"down"}, Log::Entries());
    root->Release();
}

class SliderMouseTest : public GuiWindowTest
{
protected:
    void SetUp() override
    {
        GuiWindowTest::SetUp();
        Log::Entries().clear();
        m_root = Make(OGT_FRAME);
        // Horizontal from -0.5 to 0.5: arrows 0.125, pointer 0.25, travel 0.5.
        m_slider = Add<IOpenGLSlider>(m_root, OGT_SLIDER, "S", -0.5, 0, 1, 0.25);
        // The track runs from -0.375 to 0.375 between the arrows, and the pointer's left edge sits
        // at -0.375 + position * 0.5.
        m_slider->SetArrowsSize(0.125);
        m_slider->SetTrackPointerSize(0.25);
        m_root->RegisterMessage("S", OGM_POSCHANGE, Log::Record<OGM_POSCHANGE>);
        // A panel below the slider gives a drag another control to leave onto.
        Add(m_root, OGT_PANEL, "Elsewhere", -0.5, -0.75, 1, 0.5);
    }
    void TearDown() override { m_root->Release(); }
    IOpenGLControl *m_root;
    IOpenGLSlider *m_slider;
};

TEST_F(SliderMouseTest, ArrowsStepAndReport)
{
    m_slider->SetPosition(0.95);
    // x 0.4375 is on the high arrow (0.375..0.5); from 0.95 one step goes past 1 and is clamped.
    Send(m_root, WM_LBUTTONDOWN, 0.4375, 0.125);
    EXPECT_DOUBLE_EQ(1.0, m_slider->GetPosition());
    // At the top the position cannot rise, yet each arrow press still reports, giving two entries.
    Send(m_root, WM_LBUTTONDOWN, 0.4375, 0.125);
    EXPECT_DOUBLE_EQ(1.0, m_slider->GetPosition());
    EXPECT_EQ((Entries{"S:405", "S:405"}), Log::Entries());
    Send(m_root, WM_LBUTTONDOWN, -0.4375, 0.125);
    // The low arrow takes 1.0 to 0.9, so the step here is 0.1.
    EXPECT_NEAR(0.9, m_slider->GetPosition(), 1e-12);
    // On the track beside the pointer (pointer at 0.9: 0.075 .. 0.325): nothing.
    Log::Entries().clear();
    // Pressing the track outside the pointer does not page.
    Send(m_root, WM_LBUTTONDOWN, -0.25, 0.125);
    EXPECT_NEAR(0.9, m_slider->GetPosition(), 1e-12);
    EXPECT_EQ(Entries{}, Log::Entries());
    // SetPosition clamps into 0..1.
    m_slider->SetPosition(-2);
    EXPECT_EQ(0, m_slider->GetPosition());
    m_slider->SetPosition(7);
    EXPECT_EQ(1, m_slider->GetPosition());
}

TEST_F(SliderMouseTest, DragFollowsAndReportsOnce)
{
    m_slider->SetPosition(0);   // pointer -0.375 .. -0.125
    Send(m_root, WM_LBUTTONDOWN, -0.25, 0.125);   // grabbed 0.125 into the pointer
    // The pointer keeps the 0.125 grab offset, so its left edge goes to -0.125 and the position is
    // (-0.125 + 0.375) / 0.5 = 0.5.
    Send(m_root, WM_MOUSEMOVE, 0, 0.125);
    EXPECT_DOUBLE_EQ(0.5, m_slider->GetPosition());
    Send(m_root, WM_MOUSEMOVE, 0.125, 0.125);
    // Left edge 0 gives 0.375 / 0.5 = 0.75; moves during the drag log nothing.
    EXPECT_DOUBLE_EQ(0.75, m_slider->GetPosition());
    EXPECT_EQ(Entries{}, Log::Entries());
    Send(m_root, WM_LBUTTONUP, 0.125, 0.125);
    // The single report comes at the release.
    EXPECT_EQ(Entries{"S:405"}, Log::Entries());

    // A drag that leaves onto another control ends there, with one report.
    Log::Entries().clear();
    m_slider->SetPosition(0);
    Send(m_root, WM_LBUTTONDOWN, -0.25, 0.125);
    // (0, -0.5) is on the Elsewhere panel: the drag ends there with its report, that move is not
    // applied, and the move back over the slider does not resume it, so the position stays 0.
    Send(m_root, WM_MOUSEMOVE, 0, -0.5);
    Send(m_root, WM_MOUSEMOVE, 0, 0.125);
    EXPECT_EQ(Entries{"S:405"}, Log::Entries());
    EXPECT_DOUBLE_EQ(0, m_slider->GetPosition());
}

TEST_F(SliderMouseTest, ListRowsSelectAndTheEdgeScrolls)
{
    // The list spans x -1..0 and y 0.25..0.75, four rows of 0.125, so two of the six items lie
    // outside the view.
    IOpenGLList *list = Add<IOpenGLList>(m_root, OGT_LIST, "L", -1, 0.25, 1, 0.5);
    list->SetItemHeight(0.125);
    for (const char *text : {"zero", "one", "two", "three", "four", "five"})
        list->AddItem(text, 0);
    m_root->RegisterMessage("L", OGM_SELCHANGE, Log::Record<OGM_SELCHANGE>);
    Send(m_root, WM_LBUTTONDOWN, -0.5, 0.75 - 0.1875);   // 0.1875 below the top: row 1
    EXPECT_EQ(1, list->GetSelection());
    EXPECT_EQ(Entries{"L:404"}, Log::Entries());
    // Pressing the selected row again reports no change.
    Send(m_root, WM_LBUTTONDOWN, -0.5, 0.75 - 0.1875);
    EXPECT_EQ(Entries{"L:404"}, Log::Entries());
    // The right-edge column is the slider's: its low arrow scrolls down, the selection stays.
    list->GetScrollSlider()->SetStep(1);
    // This point is 0.0234375 left of the list's right edge and above its bottom, in the slider's
    // column at its low end.
    Send(m_root, WM_LBUTTONDOWN, -0.0234375, 0.2734375);
    // Position 0 shows the end of the list, as the next press shows.
    EXPECT_EQ(0, list->GetScrollSlider()->GetPosition());
    EXPECT_EQ(1, list->GetSelection());
    // Scrolled to the end: the last row touches the bottom.
    Send(m_root, WM_LBUTTONDOWN, -0.5, 0.3125);
    EXPECT_EQ(5, list->GetSelection());
}

TEST_F(SliderMouseTest, ListSliderDragEndsWhenThePointerLeaves)
{
    // Eight rows, four of them visible.
    IOpenGLList *list = Add<IOpenGLList>(m_root, OGT_LIST, "L", -1, 0.25, 1, 0.5);
    list->SetItemHeight(0.125);
    for (int i = 0; i < 8; ++i)
        list->AddItem("row", 0);
    IOpenGLSlider *slider = list->GetScrollSlider();
    slider->SetTrackPointerSize(0.125);
    slider->SetPosition(0.5);   // pointer 0.4375 .. 0.5625 along y, in the column -0.05 .. 0
    // Registered on the slider itself, under the name the list gives its slider.
    slider->RegisterMessage("Slider", OGM_POSCHANGE, Log::Record<OGM_POSCHANGE>);
    // Pressed mid-pointer and moved up by 0.0234375, the position grows, so moving up raises this
    // slider's position.
    Send(m_root, WM_LBUTTONDOWN, -0.0234375, 0.5);
    Send(m_root, WM_MOUSEMOVE, -0.0234375, 0.5234375);
    EXPECT_EQ(Entries{}, Log::Entries());
    EXPECT_GT(slider->GetPosition(), 0.5);
    Send(m_root, WM_MOUSEMOVE, 0, -0.5);   // onto another control
    // Leaving onto another control ends the drag with one report and clears the dragging flag, as
    // with a standalone slider.
    EXPECT_EQ(Entries{"Slider:405"}, Log::Entries());
    EXPECT_EQ(0, dynamic_cast<SliderCore *>(slider)->m_iDragging);
}

// ---- Callbacks that remove controls ---------------------------------------------------------------

inline constexpr IID IIDList_ProbePanel[] = {IID_IOpenGLPanel, IID_IOpenGLFrame, IID_IOpenGLControl,
                                             IID_IOpenGLControlsBase, IID_IUnknownEntry};
// Interface id lists the probe types are built with; the button's list puts IID_IOpenGLButton in
// front of the panel's.
inline constexpr IID IIDList_ProbeButton[] = {IID_IOpenGLButton, IID_IOpenGLPanel, IID_IOpenGLFrame, IID_IOpenGLControl,
                                              IID_IOpenGLControlsBase, IID_IUnknownEntry};

// A GUI class that logs "~<name>" when it is destroyed.
template <class Base>
class Probe : public Base
{
public:
    // This body runs before the base destructor, so a parent's own entry is logged before any
    // child destroyed inside the base.
    ~Probe() override { Log::Entries().push_back("~" + std::string(this->m_sName.c_str())); }
};
using ProbePanel = Probe<TOpenGLPanel<IOpenGLPanel, IIDList_ProbePanel>>;
using ProbeButton = Probe<TOpenGLButton<IOpenGLButton, IIDList_ProbeButton>>;

// What a callback removes: the named control, taken out of its parent (and so released).
std::string g_removeOnCall;
// Matches none of the codes registered below, so while g_removeOnCode holds it no callback removes
// anything.
constexpr uint32_t kNoCode = 0xFFFFFFFFu;
uint32_t g_removeOnCode = kNoCode;

// Logs like Record, then, only for the armed code, finds the named victim anywhere under the root
// and removes it from its parent; a victim already gone or without a parent is left alone.
template <uint32_t Code>
void RecordAndRemove(IOpenGLControl *control, double x, double y)
{
    Log::Record<Code>(control, x, y);
    if (Code != g_removeOnCode)
        return;
    IOpenGLControl *victim = RootOf(control)->FindControl(g_removeOnCall.c_str(), 0xFFFFFFFFu);
    IOpenGLControl *parent = victim ? victim->GetParent() : nullptr;
    if (parent)
        parent->RemoveControl(static_cast<uint32_t>(parent->IndexOf(victim)), nullptr);
}

class RemovalTest : public GuiWindowTest
{
protected:
    void SetUp() override
    {
        GuiWindowTest::SetUp();
        Log::Entries().clear();
        m_root = Make(OGT_FRAME);
        m_root->SetName("Root");
        IOpenGLControl *panel = Place(new ProbePanel, m_root, "Panel", -0.5, -0.5, 1, 1);
        Place(new ProbeButton, panel, "A", -0.5, 0, 0.25, 0.25);
        Place(new ProbeButton, panel, "B", 0, 0, 0.25, 0.25);
        for (const char *name : {"Root", "Panel", "A", "B"}) {
            m_root->RegisterMessage(name, WM_MOUSEMOVE, RecordAndRemove<WM_MOUSEMOVE>);
            m_root->RegisterMessage(name, WM_LBUTTONUP, RecordAndRemove<WM_LBUTTONUP>);
            m_root->RegisterMessage(name, OGM_CLICK, RecordAndRemove<OGM_CLICK>);
            m_root->RegisterMessage(name, OGM_MOUSEENTER, RecordAndRemove<OGM_MOUSEENTER>);
            m_root->RegisterMessage(name, OGM_MOUSELEAVE, RecordAndRemove<OGM_MOUSELEAVE>);
        }
    }
    void TearDown() override
    {
        // Disarms removal so the next case or test starts with nothing armed.
        g_removeOnCode = kNoCode;
        m_root->Release();
    }
    // Sets name and geometry first, then hands the control to its parent with AddControl, since
    // the probes are made with new rather than through CreateControl.
    static IOpenGLControl *Place(IOpenGLControl *control, IOpenGLControl *parent, const char *name, double left,
                                 double bottom, double width, double height)
    {
        control->SetName(name);
        control->SetLeft(left);
        control->SetBottom(bottom);
        control->SetWidth(width);
        control->SetHeight(height);
        parent->AddControl(control);
        return control;
    }
    IOpenGLControl *m_root;
};

// A control removed by a callback, or the parent it sits in, lives until the message is handled:
// the dispatch and the end-of-hover walk finish on it, and it is destroyed afterwards.
TEST_F(RemovalTest, CallbacksMayRemoveControlsDuringTheDispatch)
{
    struct Case
    {
        const char *what;
        const char *victim;
        uint32_t code;
        Entries expected;
    } cases[] = {
        {"a button removes itself on release", "A", WM_LBUTTONUP, {"A:202", "A:0", "~A"}},
        {"a button's click removes its parent", "Panel", OGM_CLICK, {"A:202", "A:0", "~Panel", "~A", "~B"}},
        {"leaving removes the button left", "A", OGM_MOUSELEAVE, {"Panel:200", "A:403", "~A"}},
        {"leaving removes the parent walked", "Panel", OGM_MOUSELEAVE, {"Panel:200", "A:403", "~Panel", "~A", "~B"}},
    };
    // Each case rebuilds the tree: TearDown releases the previous one, the fixture's first
    // included, and SetUp makes a fresh one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Hovered and pressed on A, so that release clicks and moving away leaves.
        Send(m_root, WM_MOUSEMOVE, -0.375, 0.125);
        Send(m_root, WM_LBUTTONDOWN, -0.375, 0.125);
        // Entries from the setup move and press are cleared, so each expected list starts at the
        // release or at the leaving move.
        Log::Entries().clear();
        g_removeOnCall = c.victim;
        g_removeOnCode = c.code;
        // (0.4, -0.4) is inside the panel but outside both buttons, so A is left.
        if (c.code == OGM_MOUSELEAVE)
            Send(m_root, WM_MOUSEMOVE, 0.4, -0.4);
        else
            Send(m_root, WM_LBUTTONUP, -0.375, 0.125);
        // The "~" entries come last: the victim is destroyed only after every report of the
        // message, including A's click after the removing release.
        EXPECT_EQ(c.expected, Log::Entries());
        EXPECT_EQ(nullptr, m_root->FindControl(c.victim, 0xFFFFFFFFu));
        // The tree goes on working.
        g_removeOnCode = kNoCode;
        Log::Entries().clear();
        // Only the root's move is logged, so no hover or press from the removed control lingers.
        Send(m_root, WM_MOUSEMOVE, 0.75, 0.75);
        EXPECT_EQ(Entries{"Root:200"}, Log::Entries());
    }
}

} // namespace
