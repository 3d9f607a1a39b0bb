/*
 * Renders small control trees into the test window and checks the resulting pixels. The fixture
 * clears to zero and makes a frame as the root. Tests add controls with Add, call Render(1) to
 * draw the whole tree (Render(0) draws only the root), and read pixels back through At. Covered
 * here: panel colours and the disabled grey, button looks, hidden controls, clipping to the
 * parent, frame pictures, caption fonts shared in g_GLFontCache, font resources and prefetching,
 * progress fill, slider parts and list scrolling. TearDown requires the font cache to be empty
 * once the root is released.
 */
#include "GuiTestSupport.h"

#include <DrawingTestSupport.h>
#include <MessageCapture.h>

namespace {

class RenderTest : public GuiWindowTest
{
protected:
    void SetUp() override
    {
        GuiWindowTest::SetUp();
        // A cleared zero background makes any pixel that nothing drew read as 0.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        m_root = Make(OGT_FRAME);
    }
    void TearDown() override
    {
        m_root->Release();
        // Releasing the root must free every font its controls took from the cache.
        EXPECT_EQ(0u, g_GLFontCache.GetCount()) << "fonts outlived their controls";
    }
    // The pixel at (x, y) in normalised device coordinates, as 0xAABBGGRR.
    uint32_t At(double x, double y) { return m_window.ReadPixel(static_cast<int>((x + 1) * 256), static_cast<int>((y + 1) * 256)); }
    // Setting ids 1 to 5 to one value makes every pixel of the quad that colour, whatever blending
    // happens between them.
    static void Fill(IOpenGLPanel *panel, uint32_t colour)
    {
        for (uint32_t id = 1; id <= 5; ++id)
            panel->SetColor(id, colour);
    }
    IOpenGLControl *m_root;
};

TEST_F(RenderTest, PanelsBlendCornersAndGreyWhenDisabled)
{
    // The red panel covers the left half. The fully transparent panel covers the right half and
    // holds an opaque green child.
    IOpenGLPanel *red = Add<IOpenGLPanel>(m_root, OGT_PANEL, "Red", -1, -1, 1, 2);
    Fill(red, 0xFF0000FF);
    IOpenGLPanel *hidden = Add<IOpenGLPanel>(m_root, OGT_PANEL, "Clear", 0, -1, 1, 2);
    Fill(hidden, 0x007F6F5F);
    IOpenGLPanel *child = Add<IOpenGLPanel>(As<IOpenGLControl>(hidden), OGT_PANEL, "Child", 0.5, 0.5, 0.25, 0.25);
    Fill(child, 0xFF00FF00);
    // The scissor test is switched on before rendering so the test can show that Render leaves it
    // switched off.
    bool scissorAfter = true;
    glEnable(GL_SCISSOR_TEST);
    m_root->Render(1);
    scissorAfter = glIsEnabled(GL_SCISSOR_TEST);
    EXPECT_FALSE(scissorAfter);
    EXPECT_EQ(0xFF0000FFu, At(-0.5, 0));
    EXPECT_EQ(0u, At(0.25, 0));                 // alpha 0: nothing shows
    EXPECT_EQ(0xFF00FF00u, At(0.625, 0.625));   // but the children draw

    // A disabled panel draws opaque grey 0xFF555555 in place of its own colours.
    red->SetEnabled(0);
    m_root->Render(1);
    EXPECT_EQ(0xFF555555u, At(-0.5, 0));

    // Without children only the root draws.
    glClear(GL_COLOR_BUFFER_BIT);
    m_root->Render(0);
    EXPECT_EQ(0u, At(-0.5, 0));
}

TEST_F(RenderTest, ButtonLooksFollowThePointer)
{
    IOpenGLButton *button = Add<IOpenGLButton>(m_root, OGT_BUTTON, "B", -1, -1, 2, 2);
    // An empty caption keeps text off the centre pixel.
    button->SetCaption("");
    for (uint32_t n = 1; n <= 5; ++n) {
        button->SetColor(n, 0xFF0000FF);
        button->SetColor(0x10 + n, 0xFF00FF00);
        button->SetColor(0x20 + n, 0xFFFF0000);
    }
    // Hover and press are set on the core directly. Ids 1 to 5 hold the normal look, 0x11 to 0x15
    // the hovered look and 0x21 to 0x25 the pressed look. The table shows that the pressed look
    // wins whether or not the button is hovered.
    ButtonCore *core = dynamic_cast<ButtonCore *>(button);
    struct
    {
        int hovered, pressed;
        uint32_t colour;
    } looks[] = {{0, 0, 0xFF0000FF}, {1, 0, 0xFF00FF00}, {1, 1, 0xFFFF0000}, {0, 1, 0xFFFF0000}};
    for (auto &look : looks) {
        core->m_iHovered = look.hovered;
        core->m_iPressed = look.pressed;
        m_root->Render(1);
        EXPECT_EQ(look.colour, At(0, 0)) << look.hovered << look.pressed;
    }
}

TEST_F(RenderTest, HiddenControlsDoNothing)
{
    // The counter is static so that lambdas without captures can reach it. It is reset because it
    // keeps its value between runs.
    static int renders = 0;
    renders = 0;
    IOpenGLPanel *panel = Add<IOpenGLPanel>(m_root, OGT_PANEL, "Hidden", -1, -1, 2, 2);
    Fill(panel, 0xFF0000FF);
    Add(As<IOpenGLControl>(panel), OGT_PANEL, "Inside", -1, -1, 2, 2);
    m_root->RegisterMessage("Inside", OGM_RENDER, [](IOpenGLControl *, double, double) { ++renders; });
    m_root->RegisterMessage("Hidden", OGM_RENDER, [](IOpenGLControl *, double, double) { ++renders; });
    // A name with no resource behind it still marks the image dirty. The flag stays set while the
    // panel is hidden.
    panel->SetImageResource("Nothing");
    panel->SetVisible(0);
    m_root->Render(1);
    EXPECT_EQ(0, renders);
    EXPECT_EQ(0u, At(0, 0));
    EXPECT_EQ(1, dynamic_cast<FrameCore *>(panel)->m_iImageDirty);   // no picture rebuilt while hidden
    panel->SetVisible(1);
    m_root->Render(1);
    // Once the panel is visible, both the panel's and its child's callbacks run. The dirty flag is
    // cleared even though no resource called "Nothing" exists.
    EXPECT_EQ(2, renders);
    EXPECT_EQ(0, dynamic_cast<FrameCore *>(panel)->m_iImageDirty);
}

TEST_F(RenderTest, ChildrenAreClippedToTheirParent)
{
    // The parent covers -0.5..0 on each axis, and the child covers -0.25..0.75. The point (0.25,
    // 0.25) lies in the child but outside the parent, so clipping leaves it 0.
    IOpenGLPanel *parent = Add<IOpenGLPanel>(m_root, OGT_PANEL, "Parent", -0.5, -0.5, 0.5, 0.5);
    Fill(parent, 0xFF0000FF);
    IOpenGLPanel *child = Add<IOpenGLPanel>(As<IOpenGLControl>(parent), OGT_PANEL, "Child", -0.25, -0.25, 1, 1);
    Fill(child, 0xFF00FF00);
    m_root->Render(1);
    EXPECT_EQ(0xFF00FF00u, At(-0.125, -0.125));
    EXPECT_EQ(0u, At(0.25, 0.25));
    // An empty stack after the render shows that every scissor pushed during drawing was popped.
    EXPECT_EQ(0u, g_ScissorStack.GetCount());
}

TEST_F(RenderTest, FramesShowTheirPictureAndFollowChanges)
{
    static int renders = 0;
    renders = 0;
    m_root->RegisterMessage("Frame", OGM_RENDER, [](IOpenGLControl *, double, double) { ++renders; });
    m_root->Render(1);
    EXPECT_EQ(1, renders);   // no picture: nothing drawn, the callback still runs
    EXPECT_EQ(0u, At(0, 0));

    IOpenGLBinaryResource *picture = As<IOpenGLBinaryResource>(m_root->CreateResource(OGT_COMPRESSEDBINARYRESOURCE));
    picture->SetName("Pic");
    std::vector<uint8_t> blue = MakeBmp(4, 4, 24, [](uint32_t, uint32_t) { return 0x000000FFu; });
    picture->SetData(blue.data(), static_cast<uint32_t>(blue.size()));
    As<IOpenGLFrame>(m_root)->SetImageResource("Pic");
    m_root->Render(1);
    EXPECT_EQ(0xFFFF0000u, At(0, 0));

    std::vector<uint8_t> green = MakeBmp(4, 4, 24, [](uint32_t, uint32_t) { return 0x0000FF00u; });
    // New data in the same resource replaces the picture at the next render, without another call
    // to SetImageResource.
    picture->SetData(green.data(), static_cast<uint32_t>(green.size()));
    m_root->Render(1);
    EXPECT_EQ(0xFF00FF00u, At(0, 0));
    // Disabled: the grey reaches only the alpha; the picture's colours replace the quad's.
    m_root->SetEnabled(0);
    m_root->Render(1);
    EXPECT_EQ(0xFF00FF00u, At(0, 0));
    // One callback came from the render before the picture and three from the renders after it.
    EXPECT_EQ(4, renders);
}

TEST_F(RenderTest, CaptionsShareFontsAndDrawInTheFontColour)
{
    // Both controls take the same description, so the cache must hold one font with two
    // references. The second control is made as a static but driven through IOpenGLButton.
    OPENGLFONT font;
    InitDefaultFont(&font);
    StringCopy(font.logfont.lfFaceName, LF_FACESIZE, "Liberation Sans");
    font.color = 0xFF00FFFF;
    font.bottomcolor = 0xFF00FFFF;
    IOpenGLButton *first = Add<IOpenGLButton>(m_root, OGT_BUTTON, "First", -1, 0, 2, 0.5);
    IOpenGLButton *second = Add<IOpenGLButton>(m_root, OGT_STATIC, "Second", -1, -0.5, 2, 0.5);
    for (IOpenGLButton *b : {first, second}) {
        b->SetFont(&font);
        // Opaque black quads keep the caption's colour distinct from the background.
        for (uint32_t id = 1; id <= 5; ++id)
            b->SetColor(id, 0xFF000000);
        // Hover and press looks with the normal font colours need no fonts of their own.
        const uint32_t fontColours[4] = {font.color, font.bkcolor, font.bottomcolor, font.bkbottomcolor};
        for (uint32_t n = 0; n < 4; ++n) {
            b->SetColor(0x16 + n, fontColours[n]);
            b->SetColor(0x26 + n, fontColours[n]);
        }
        b->SetCaption("MMMM");
    }
    m_root->Render(1);
    ASSERT_EQ(1u, g_GLFontCache.GetCount());
    EXPECT_EQ(2, g_GLFontCache[0]->refCount);
    std::vector<uint32_t> pixels = m_window.ReadPixels();
    size_t yellow = 0;
    for (uint32_t p : pixels)
        yellow += p == 0xFF00FFFFu;
    // The test counts pixels in the font colour. More than 100 of them show that "MMMM" was drawn
    // on both controls.
    EXPECT_GT(yellow, 100u);

    // An empty caption builds no font and draws no text.
    first->SetCaption("");
    second->SetCaption("");
    glClear(GL_COLOR_BUFFER_BIT);
    m_root->Render(1);
    pixels = m_window.ReadPixels();
    yellow = 0;
    for (uint32_t p : pixels)
        yellow += p == 0xFF00FFFFu;
    EXPECT_EQ(0u, yellow);
}

// DejaVu Sans's TrueType file as a compressed resource of the tree named after its family; false
// when the machine has no such file.
bool AddDejaVuSans(IOpenGLControl *root)
{
    FILE *file = fopen("Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf", "rb");
    if (!file)
        return false;
    std::vector<BYTE> ttf;
    BYTE chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), file)) > 0;)
        ttf.insert(ttf.end(), chunk, chunk + n);
    fclose(file);
    // The resource's name is the font's family name, which lets a caption that names this resource
    // take its face.
    IOpenGLBinaryResource *font = As<IOpenGLBinaryResource>(root->CreateResource(OGT_COMPRESSEDBINARYRESOURCE));
    font->SetName("DejaVu Sans");
    font->SetData(ttf.data(), static_cast<uint32_t>(ttf.size()));
    return true;
}

TEST_F(RenderTest, FontResourcesLendTheirFamily)
{
    // A TrueType file as a compressed resource named after its family: the caption's font takes
    // that face; bytes that are no font leave the description's own face.
    if (!AddDejaVuSans(m_root))
        GTEST_SKIP() << "no DejaVu Sans on this machine";
    IOpenGLBinaryResource *junk = As<IOpenGLBinaryResource>(m_root->CreateResource(OGT_BINARYRESOURCE));
    junk->SetName("Junk");
    const BYTE bytes[] = {1, 2, 3, 4};
    junk->SetData(bytes, 4);
    IOpenGLProgress *bar = Add<IOpenGLProgress>(m_root, OGT_PROGRESS, "Bar", -1, -1, 2, 0.5);
    struct
    {
        const char *resource, *face;
    } cases[] = {{"DejaVu Sans", "DejaVu Sans"}, {"Junk", "MS Sans Serif"}, {"Missing", "MS Sans Serif"}};
    // The first case should take the file's face. Bytes that are no font, or a name with no
    // resource, fall back to the description's face. The cache count stays 1 throughout, so
    // switching the resource releases the previous font.
    for (auto &c : cases) {
        bar->SetFontResource(c.resource);
        m_root->Render(1);
        ProgressCore *core = dynamic_cast<ProgressCore *>(bar);
        ASSERT_NE(nullptr, core->m_pFont) << c.resource;
        EXPECT_STREQ(c.face, core->m_pFont->description.logfont.lfFaceName) << c.resource;
        EXPECT_EQ(1u, g_GLFontCache.GetCount()) << c.resource;   // the old font went with the change
    }
}

TEST_F(RenderTest, PrefetchedFontsDrawTheSameCaptions)
{
    // The faces of a tree's fonts, its font file's included, made ahead on the prefetch's thread:
    // the captions come out the same, and drawing them puts nothing more through GDI.
    if (!AddDejaVuSans(m_root))
        GTEST_SKIP() << "no DejaVu Sans on this machine";
    IOpenGLProgress *bar = Add<IOpenGLProgress>(m_root, OGT_PROGRESS, "Bar", -1, -1, 2, 1);
    IOpenGLButton *button = Add<IOpenGLButton>(m_root, OGT_BUTTON, "Button", -1, 0, 2, 1);
    bar->SetCaption("Mg 42");
    button->SetCaption("Quit");
    auto draw = [&](const char *resource) {
        bar->SetFontResource(resource);
        glClear(GL_COLOR_BUFFER_BIT);
        m_root->Render(1);
        return m_window.ReadPixels();
    };
    // The first draw records the reference pixels with the file's face. Drawing with "Missing" and
    // releasing the masks then leaves nothing rendered from that face before the prefetch.
    const std::vector<uint32_t> expected = draw("DejaVu Sans");
    draw("Missing");
    ReleaseGLFontMasks();

    const uint32_t before = GetGLFontRasterisations();
    bar->SetFontResource("DejaVu Sans");
    PrefetchControlFonts(m_root);
    EXPECT_EQ(expected, draw("DejaVu Sans"));
    ReleaseGLFontMasks();
    // Exactly two rasterisations were added by the prefetch and draw, one per face the tree uses.
    // Drawing itself added none.
    EXPECT_EQ(before + 2, GetGLFontRasterisations());   // the file's face and the button's
}

// Ids 1 to 5 colour the background, and ids 0x101 to 0x104 colour the bar. Id 0x105 is not stored
// and reads 0.
TEST_F(RenderTest, ProgressBarFillsItsValue)
{
    IOpenGLProgress *bar = Add<IOpenGLProgress>(m_root, OGT_PROGRESS, "Bar", -1, -1, 2, 2);
    bar->SetCaption("");
    for (uint32_t id = 1; id <= 5; ++id)
        bar->SetColor(id, 0xFF0000FF);
    m_root->Render(1);
    EXPECT_EQ(0xFF0000FFu, At(-0.5, 0));   // default bar colours have no alpha
    for (uint32_t id = 0x101; id <= 0x104; ++id)
        bar->SetColor(id, 0xFF00FF00);
    bar->SetColor(0x105, 0xFFFFFFFF);
    EXPECT_EQ(0u, bar->GetColor(0x105));
    struct
    {
        double value;
        uint32_t left, right;
    } cases[] = {{0.5, 0xFF00FF00, 0xFF0000FF}, {0, 0xFF0000FF, 0xFF0000FF}, {1.5, 0xFF00FF00, 0xFF00FF00}};
    for (auto &c : cases) {
        bar->SetValue(c.value);
        m_root->Render(1);
        EXPECT_EQ(c.left, At(-0.5, 0)) << c.value;
        EXPECT_EQ(c.right, At(0.5, 0)) << c.value;
    }
}

TEST_F(RenderTest, SliderDrawsTrackArrowsAndPointer)
{
    // The slider spans x -1..1 and y -0.5..0.5. With 0.25-wide arrows the track runs from -0.75 to
    // 0.75. A 0.5-wide pointer at position 0 therefore sits at -0.75..-0.25.
    IOpenGLSlider *slider = Add<IOpenGLSlider>(m_root, OGT_SLIDER, "S", -1, -0.5, 2, 1);
    slider->SetArrowsSize(0.25);
    slider->SetTrackPointerSize(0.5);
    // The expectations below show id 10 on the arrows and the pointer, id 11 on the track and id
    // 12 on the grip.
    slider->SetColor(10, 0xFF0000FF);
    slider->SetColor(11, 0xFF00FF00);
    slider->SetColor(12, 0xFFFF0000);
    slider->SetPosition(0);   // pointer -0.75 .. -0.25, grip -0.625 .. -0.375
    m_root->Render(1);
    EXPECT_EQ(0xFF0000FFu, At(-0.9, -0.4));   // low arrow, beside its mark
    EXPECT_EQ(0xFFFF0000u, At(-0.5, 0));     // grip
    EXPECT_EQ(0xFF0000FFu, At(-0.7, -0.4));  // pointer outside the grip
    EXPECT_EQ(0xFF00FF00u, At(0.25, 0));     // track
    EXPECT_EQ(0u, slider->GetColor(6));
    slider->SetVertical(1);
    slider->SetTrackPointerSize(0.25);
    // In the vertical case the track runs over y -0.25..0.25, so a 0.25-tall pointer at position 1
    // occupies 0..0.25. The point y = 0.125 falls on its grip and y = -0.125 falls on the track.
    slider->SetPosition(1);   // pointer at the top of the track: 0 .. 0.25 along y
    glClear(GL_COLOR_BUFFER_BIT);
    m_root->Render(1);
    EXPECT_EQ(0xFFFF0000u, At(0, 0.125));
    EXPECT_EQ(0xFF00FF00u, At(0, -0.125));
}

TEST_F(RenderTest, ListRowsScrollWithTheSlider)
{
    // Ten rows of 0.08 are 0.8 tall in a 0.7-tall list, 0.1 too much. ScrollShift is (1 -
    // position) × 0.1, so position 1 gives 0, position 0 gives 0.1 and position 0.5 gives 0.05.
    IOpenGLList *list = Add<IOpenGLList>(m_root, OGT_LIST, "L", -1, -0.5, 2, 0.7);
    list->SetItemHeight(0.08);
    for (int i = 0; i < 10; ++i)
        list->AddItem("row", static_cast<uint32_t>(i));
    ListCore *core = dynamic_cast<ListCore *>(list);
    struct
    {
        double position, shift;
    } cases[] = {{1, 0}, {0, 0.1}, {0.5, 0.05}};
    for (auto &c : cases) {
        list->GetScrollSlider()->SetPosition(c.position);
        EXPECT_NEAR(c.shift, core->ScrollShift(), 1e-12) << c.position;
    }
    // The selected row shows the selected colours.
    list->SetColor(0x81, 0xFF00FF00);
    list->SetColor(0x82, 0xFF00FF00);
    list->SetColor(0x83, 0xFF00FF00);
    list->SetColor(0x84, 0xFF00FF00);
    list->SetSelection(0);
    list->GetScrollSlider()->SetPosition(1);
    m_root->Render(1);
    // The list's top is -0.5 + 0.7 = 0.2. Unscrolled, row 0 spans 0.12..0.2, so y = 0.18 is in the
    // selected row and y = 0.1 is in row 1. Reading at x = -0.95 keeps the point away from the
    // slider on the right edge.
    EXPECT_EQ(0xFF00FF00u, At(-0.95, 0.2 - 0.02));
    EXPECT_NE(0xFF00FF00u, At(-0.95, 0.2 - 0.1));
    EXPECT_EQ(0u, g_ScissorStack.GetCount());
}

} // namespace
