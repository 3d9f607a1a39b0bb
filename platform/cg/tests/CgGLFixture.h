// Test fixture: a current OpenGL context with a Cg context and the latest profiles.
#pragma once

#include <GL/glew.h>
#include <Cg/cgGL.h>

#include "GLTestWindow.h"

#include <cstdint>
#include <vector>

class CgGLTest : public GLTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Compiles for the profile; the test fails with the listing when it does not compile.
    CGprogram Compile(const char *source, CGprofile profile);
    CGparameter Parameter(CGprogram program, const char *name);

    // A 2 x 2 texture of one colour (0xAABBGGRR), nearest filtering.
    GLuint MakeTexture(uint32_t rgba);
    // A quad from (x0, y0) to (x1, y1) at depth z, texture coordinates 0 to 1, in the current colour.
    static void DrawQuad(float x0, float y0, float x1, float y1, float z);
    // Identity model-view and projection matrices.
    static void ResetMatrices();

    // Channels of a read-back pixel, 0 to 255.
    static int Red(uint32_t p) { return p & 0xFF; }
    static int Green(uint32_t p) { return (p >> 8) & 0xFF; }
    static int Blue(uint32_t p) { return (p >> 16) & 0xFF; }
    static int Alpha(uint32_t p) { return p >> 24; }

    CGcontext m_context = nullptr;
    CGprofile m_vertexProfile = CG_PROFILE_UNKNOWN;
    CGprofile m_fragmentProfile = CG_PROFILE_UNKNOWN;
    std::vector<GLuint> m_textures;
};
