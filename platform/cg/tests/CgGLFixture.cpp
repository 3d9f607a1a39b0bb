/*
 * Sets up and tears down the OpenGL side of the Cg tests and supplies their drawing helpers. SetUp
 * runs after GLTest has a current context. It initialises GLEW, creates the Cg context and insists
 * on the GLSL profiles. It leaves fixed-function state plain: identity matrices and no depth test,
 * culling or blending. Textures made by MakeTexture are recorded in m_textures. They are freed,
 * like the Cg context, in TearDown before GLTest::TearDown runs.
 */
#include "CgGLFixture.h"

void CgGLTest::SetUp()
{
    GLTest::SetUp();
    ASSERT_EQ(glewInit(), (GLenum)GLEW_OK);
    m_context = cgCreateContext();
    ASSERT_NE(m_context, nullptr);
    m_vertexProfile = cgGLGetLatestProfile(CG_GL_VERTEX);
    m_fragmentProfile = cgGLGetLatestProfile(CG_GL_FRAGMENT);
    ASSERT_EQ(m_vertexProfile, CG_PROFILE_GLSLV);
    ASSERT_EQ(m_fragmentProfile, CG_PROFILE_GLSLF);
    cgGLSetOptimalOptions(m_vertexProfile);
    cgGLSetOptimalOptions(m_fragmentProfile);
    // Discards any error raised during setup, so a test checking for CG_NO_ERROR sees only its own
    // errors.
    cgGetError();
    ResetMatrices();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
}

void CgGLTest::TearDown()
{
    // The programs' OpenGL objects go while their context is still current.
    if (m_context) {
        cgGLDisableProfile(CG_PROFILE_GLSLV);
        cgGLDisableProfile(CG_PROFILE_GLSLF);
        cgDestroyContext(m_context);
    }
    // glDeleteTextures is skipped when no texture was made.
    if (!m_textures.empty())
        glDeleteTextures(static_cast<GLsizei>(m_textures.size()), m_textures.data());
    GLTest::TearDown();
}

CGprogram CgGLTest::Compile(const char *source, CGprofile profile)
{
    CGprogram program = cgCreateProgram(m_context, CG_SOURCE, source, profile, "main", nullptr);
    EXPECT_NE(program, nullptr) << cgGetLastListing(m_context);
    return program;
}

CGparameter CgGLTest::Parameter(CGprogram program, const char *name)
{
    CGparameter p = cgGetNamedParameter(program, name);
    EXPECT_NE(p, nullptr) << name;
    return p;
}

GLuint CgGLTest::MakeTexture(uint32_t rgba)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint32_t pixels[4] = {rgba, rgba, rgba, rgba};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Nearest filtering also replaces the mipmapping default minification filter, which would
    // leave this single-level texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    m_textures.push_back(texture);
    return texture;
}

void CgGLTest::DrawQuad(float x0, float y0, float x1, float y1, float z)
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(x0, y0, z);
    glTexCoord2f(1, 0);
    glVertex3f(x1, y0, z);
    glTexCoord2f(1, 1);
    glVertex3f(x1, y1, z);
    glTexCoord2f(0, 1);
    glVertex3f(x0, y1, z);
    glEnd();
}

void CgGLTest::ResetMatrices()
{
    // Ends in model-view mode, so later matrix calls change the model-view matrix unless a test
    // switches mode.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
