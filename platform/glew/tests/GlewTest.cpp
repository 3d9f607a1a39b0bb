/*
 * Exercises the loader against a real context. Without a current context glewInit must report the
 * missing version; the fixture runs it for every other test, which then check that flags and entry
 * points agree with the context. The checks cover the whole-word and prefix rules of the query
 * functions and use the loaded buffer, query, multi-draw and pixel-format entry points for real
 * work.
 */
#include <GL/wglew.h>

#include "GLTestWindow.h"

#include <gtest/gtest.h>

TEST(GlewWithoutContext, InitReportsTheMissingContext)
{
    // Precondition: with a context current, glGetString would answer and the expected error would
    // not occur.
    ASSERT_EQ(wglGetCurrentContext(), (HGLRC)NULL);
    EXPECT_EQ(glewInit(), (GLenum)GLEW_ERROR_NO_GL_VERSION);
    EXPECT_STRNE(reinterpret_cast<const char *>(glewGetErrorString(GLEW_ERROR_NO_GL_VERSION)),
                 reinterpret_cast<const char *>(glewGetErrorString(GLEW_OK)));
}

class GlewTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // Because this assertion sits in SetUp, a failed init stops each test before it touches a
        // NULL entry point.
        ASSERT_EQ(glewInit(), (GLenum)GLEW_OK);
    }
};

TEST_F(GlewTest, FlagsFollowTheExtensionString)
{
    // What the engine requires and what the runtime of the shaders needs on this context.
    EXPECT_TRUE(GLEW_ARB_vertex_buffer_object);
    EXPECT_TRUE(GLEW_ARB_occlusion_query);
    EXPECT_TRUE(GLEW_EXT_multi_draw_arrays);
    EXPECT_TRUE(GLEW_VERSION_1_5);
    EXPECT_TRUE(GLEW_VERSION_2_0);
    EXPECT_TRUE(GLEW_VERSION_2_1);
    // A flag needs every pointer its list names, so these checks confirm the same pointers
    // directly.
    EXPECT_NE(glGenBuffersARB, nullptr);
    EXPECT_NE(glGetQueryObjectuivARB, nullptr);
    EXPECT_NE(glMultiDrawArrays, nullptr);
    EXPECT_NE(glCreateShader, nullptr);
    EXPECT_NE(glUniformMatrix3x4fv, nullptr);

    EXPECT_TRUE(glewIsSupported("GL_VERSION_1_5 GL_ARB_occlusion_query"));
    // The surrounding spaces produce empty words that AllSet skips.
    EXPECT_TRUE(glewIsSupported("  GL_ARB_vertex_buffer_object  "));
    // A name the loader has no flag for is looked up in the extension string.
    EXPECT_TRUE(glewIsSupported("GL_ARB_texture_cube_map"));
    // A single unknown word that is absent from the string fails the whole list.
    EXPECT_FALSE(glewIsSupported("GL_ARB_vertex_buffer_object GL_VENDOR_made_up"));
    // The prefix check rejects a WGL name before any flag is consulted.
    EXPECT_FALSE(glewIsSupported("WGL_ARB_pixel_format"));
    EXPECT_FALSE(glewIsSupported(nullptr));
    // Whole words only: a prefix of a listed extension is not an extension.
    EXPECT_TRUE(glewGetExtension("GL_ARB_vertex_buffer_object"));
    EXPECT_FALSE(glewGetExtension("GL_ARB_vertex"));
    EXPECT_FALSE(glewGetExtension("ARB_vertex_buffer_object"));
    // An empty name is refused by HasWord's early return.
    EXPECT_FALSE(glewGetExtension(""));
}

TEST_F(GlewTest, BufferQueryAndMultiDrawEntryPointsDraw)
{
    // Two triangles from a buffer object with one multi-draw call, counted by an occlusion query.
    const GLfloat vertices[] = {-1, -1, 0, -1, -1, 0, /**/ 0, 0, 1, 0, 0, 1};
    GLuint buffer = 0, query = 0;
    glGenBuffersARB(1, &buffer);
    ASSERT_NE(buffer, 0u);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, sizeof(vertices), vertices, GL_STATIC_DRAW_ARB);
    glEnableClientState(GL_VERTEX_ARRAY);
    // With a buffer bound, the null pointer is an offset of 0 into that buffer.
    glVertexPointer(2, GL_FLOAT, 0, nullptr);

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3ub(0, 255, 0);
    glGenQueriesARB(1, &query);
    glBeginQueryARB(GL_SAMPLES_PASSED_ARB, query);
    // Vertices 0-2 and 3-5 form one triangle each, drawn by a single call. Each triangle covers
    // half of a 32 x 32 quadrant, 512 samples, for 1024 in total; the tolerance of 64 allows for
    // edge rasterisation.
    const GLint firsts[] = {0, 3};
    const GLsizei counts[] = {3, 3};
    glMultiDrawArraysEXT(GL_TRIANGLES, firsts, counts, 2);
    glEndQueryARB(GL_SAMPLES_PASSED_ARB);
    GLuint samples = 0;
    // Asking for the result blocks until the query has finished.
    glGetQueryObjectuivARB(query, GL_QUERY_RESULT_ARB, &samples);

    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glDeleteBuffersARB(1, &buffer);
    glDeleteQueriesARB(1, &query);

    // Each triangle covers a quarter of its 32 x 32 quadrant of the 64 x 64 window.
    EXPECT_NEAR(static_cast<double>(samples), 2 * 32 * 32 / 2.0, 64.0);
    // The first two points lie inside the two triangles and the third lies outside both, so it
    // keeps the cleared colour.
    EXPECT_EQ(m_pWindow->ReadPixel(2, 2), 0xFF00FF00u);
    EXPECT_EQ(m_pWindow->ReadPixel(34, 34), 0xFF00FF00u);
    EXPECT_EQ(m_pWindow->ReadPixel(60, 2), 0xFF000000u);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GlewTest, PixelFormatsChosenByAttributes)
{
    // ASSERT rather than EXPECT, because the calls below need these entry points.
    ASSERT_TRUE(WGLEW_ARB_pixel_format);
    ASSERT_TRUE(WGLEW_ARB_extensions_string);
    EXPECT_TRUE(wglewIsSupported("WGL_ARB_pixel_format"));
    EXPECT_FALSE(wglewIsSupported("GL_ARB_pixel_format"));
    EXPECT_TRUE(wglewGetExtension("WGL_ARB_pixel_format"));
    // Attribute and value pairs ended by a single 0.
    const int attributes[] = {
        WGL_DRAW_TO_WINDOW_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1, WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB,
        WGL_COLOR_BITS_ARB, 24, WGL_ALPHA_BITS_ARB, 8, WGL_DEPTH_BITS_ARB, 24, WGL_STENCIL_BITS_ARB, 0,
        WGL_DOUBLE_BUFFER_ARB, 1, WGL_SAMPLE_BUFFERS_ARB, 0, WGL_SAMPLES_ARB, 0, 0};
    int format = 0;
    UINT count = 0;
    // Asks for at most one format, so a successful call returns a count of 1.
    ASSERT_TRUE(wglChoosePixelFormatARB(m_pWindow->GetDC(), attributes, nullptr, 1, &format, &count));
    EXPECT_EQ(count, 1u);
    EXPECT_GT(format, 0);
    int depth = 0;
    const int query = WGL_DEPTH_BITS_ARB;
    ASSERT_TRUE(wglGetPixelFormatAttribivARB(m_pWindow->GetDC(), format, 0, 1, &query, &depth));
    EXPECT_GE(depth, 24);
}
