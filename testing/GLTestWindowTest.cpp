/*
 * Checks the GLTest fixture end to end: a clear colour and a flat-coloured triangle are drawn,
 * then read back through ReadPixel and ReadPixels as 0xAABBGGRR words.
 */
#include "GLTestWindow.h"

#include <cstring>

TEST_F(GLTest, ClearColourReadsBack)
{
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(m_pWindow->ReadPixel(10, 10), 0xFF0000FFu);

    // A component of 0.5 is expected as byte 0x80, and the alpha byte is left out of the check.
    glClearColor(0.0f, 1.0f, 0.5f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint32_t> pixels = m_pWindow->ReadPixels();
    ASSERT_EQ(pixels.size(), 64u * 64u);
    for (uint32_t p : pixels) {
        ASSERT_EQ(p & 0x00FFFFFFu, 0x0080FF00u);
    }
}

TEST_F(GLTest, DrawsATriangleOverTheClearColour)
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3ub(0, 0, 255);
    // The triangle covers the lower-left half of the 64 × 64 view, so (5,5) lies inside it and
    // (60,60) lies outside.
    glBegin(GL_TRIANGLES);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(-1, 1);
    glEnd();
    EXPECT_EQ(m_pWindow->ReadPixel(5, 5), 0xFFFF0000u);     // inside: blue
    EXPECT_EQ(m_pWindow->ReadPixel(60, 60), 0xFF000000u);   // outside: black
    const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    EXPECT_GT(std::strlen(renderer), 0u);
}
