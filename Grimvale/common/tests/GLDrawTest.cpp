/*
 * Checks the scissor stack, the drawing-state queries and image drawing on the GL test window. A
 * push takes a box in viewport coordinates, turns it into pixels and, with a parent, intersects it
 * with the current scissor box. A pop is handed the depth its push returned and restores the
 * earlier state. MessageCapture collects the reports of unbalanced pushes and pops.
 */
#include "GLDraw.h"

#include <GLTestWindow.h>
#include <MessageCapture.h>

#include <string>

namespace {

using DrawStateTest = GLTest;

std::vector<int> ScissorBox()
{
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    return {box[0], box[1], box[2], box[3]};
}

TEST_F(DrawStateTest, ScissorPushNarrowsAndPopRestores)
{
    glViewport(0, 0, 800, 600);
    glEnable(GL_SCISSOR_TEST);
    uint32_t root = PushScissor(-1, -1, 2, 2);
    // The first push on an empty stack returns depth 0, which its pop takes back.
    EXPECT_EQ(0u, root);
    // Across 800 pixels, -1 maps to 0 less one margin pixel, and a width of 2 (the whole axis)
    // maps to 800 plus 3, so the box overhangs the viewport.
    EXPECT_EQ((std::vector<int>{-1, -1, 803, 603}), ScissorBox());

    // A parent box of (300, 200, 100, 100) clips the child's right and top overflow.
    glScissor(300, 200, 100, 100);
    // Unclipped this box would be 199,149,203,153 (worked below); within 300..400 by 200..300 only
    // the parent's own box remains.
    uint32_t child = PushScissor(-0.5, -0.5, 0.5, 0.5);
    EXPECT_EQ((std::vector<int>{300, 200, 100, 100}), ScissorBox());
    // true leaves the scissor test enabled, and the box in force before the push comes back.
    PopScissor(true, child);
    EXPECT_EQ((std::vector<int>{300, 200, 100, 100}), ScissorBox());
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));

    // Without a parent the box is unclipped.
    PopScissor(false, root);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(0u, g_ScissorStack.GetCount());
    glScissor(0, 0, 800, 600);
    child = PushScissor(-0.5, -0.5, 0.5, 0.5);
    // -0.5 maps to 200 - 1 = 199 across 800 and 150 - 1 = 149 across 600; a width of 0.5 is a
    // quarter of each axis, so 200 + 3 = 203 and 150 + 3 = 153.
    EXPECT_EQ((std::vector<int>{199, 149, 203, 153}), ScissorBox());
    PopScissor(false, child);
}

TEST_F(DrawStateTest, UnbalancedStackIsReported)
{
    MessageCapture capture;
    uint32_t outer = PushScissor(-1, -1, 2, 2);
    PushScissor(-1, -1, 1, 1);   // a child that never pops
    // The child is still on the stack, so the depth differs from the one outer's push recorded,
    // and that is reported.
    PopScissor(false, outer);
    EXPECT_NE(std::string::npos, capture.Text().find("g_ScissorStack.size() != sScissorStackSize"));
    capture.Clear();
    // Pops past the bottom report an empty stack, and the count ends at 0.
    PopScissor(false, 0);
    PopScissor(false, 0);
    EXPECT_NE(std::string::npos, capture.Text().find("g_ScissorStack.empty()"));
    EXPECT_EQ(0u, g_ScissorStack.GetCount());
}

TEST_F(DrawStateTest, ScissorRectAndDrawingState)
{
    glViewport(0, 0, 800, 600);
    // Unlike PushScissor, the whole -1..1 range maps to exactly the viewport, with no margin.
    SetScissorRect(-1, -1, 2, 2);
    EXPECT_EQ((std::vector<int>{0, 0, 800, 600}), ScissorBox());
    glViewport(0, 0, 64, 64);

    void *object = reinterpret_cast<void *>(1);
    // Selectors 0 and 7 both write NULL here; the prefill of 1 shows the output was written.
    GetGLDrawingObject(0, &object);
    EXPECT_EQ(nullptr, object);
    GetGLDrawingObject(7, &object);
    EXPECT_EQ(nullptr, object);
    int value = 9;
    SetGLImageAlignment(3);
    // Selectors 2 and 1 both report the alignment just set.
    GetGLDrawingValue(2, &value);
    EXPECT_EQ(3, value);
    GetGLDrawingValue(1, &value);
    EXPECT_EQ(3, value);
    SetGLImageAlignment(0);
}

TEST_F(DrawStateTest, ImageIsDrawnByAlignment)
{
    std::vector<uint32_t> green(16 * 16, 0xFF00FF00);
    GLIMAGE *image = CreateTextureFromPixels(16, 16, green.data(), GL_RGBA);
    ASSERT_NE(nullptr, image);
    SetCurrentGLImage(image);
    // Each row gives a window pixel that the chosen alignment must cover.
    struct
    {
        int alignment, insideX, insideY;
    } cases[] = {{0, 40, 40}, {1, 20, 40}, {2, 40, 20}, {3, 20, 20}};
    for (auto &c : cases) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        SetGLImageAlignment(c.alignment);
        glEnable(GL_DEPTH_TEST);
        DrawGLImage(0, 0);   // the 16-pixel texture covers half the axis on each side: 0.5
        // Drawing restores the depth test it found enabled.
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        std::vector<uint32_t> pixels = m_pWindow->ReadPixels();
        int lit = 0;
        for (uint32_t p : pixels)
            lit += p == 0xFF00FF00u;
        // Exactly 256 green pixels, so the 16 x 16 texture is drawn one texel per pixel.
        EXPECT_EQ(16 * 16, lit) << c.alignment;
        EXPECT_EQ(0xFF00FF00u, m_pWindow->ReadPixel(c.insideX, c.insideY)) << c.alignment;
    }
    glDisable(GL_DEPTH_TEST);
    // No image, or an empty viewport: nothing drawn.
    glClear(GL_COLOR_BUFFER_BIT);
    // An empty viewport and, after it, a missing image both draw nothing, which the single read
    // below confirms.
    glViewport(0, 0, 0, 0);
    DrawGLImage(0, 0);
    glViewport(0, 0, 64, 64);
    SetCurrentGLImage(NULL);
    DrawGLImage(0, 0);
    EXPECT_EQ(0u, m_pWindow->ReadPixel(40, 40));
    SetGLImageAlignment(0);
    DeleteGLImage(image);
}

} // namespace
