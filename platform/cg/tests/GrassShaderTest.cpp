// The built-in grass pair drawn with the runtime: the read-back colour and alpha against the
// fog and fade formulas of the programs.
#include "CgGLFixture.h"

#include <Cg/GrassShaders.h>

#include <algorithm>
#include <cmath>

namespace {

// One row of the parameter table; the same fields feed both the uniforms set in the test and the
// reference values in Expected, so a new case needs only a new row.
struct GrassCase {
    const char *name;
    double distance;        // eye distance of the quad
    // Alpha is 1 at or nearer than fullAlpha, 0 at or beyond zeroAlpha, and falls linearly between
    // them.
    double fullAlpha, zeroAlpha;
    int fogMode;            // -1 none, 0 linear, 1 exponential, 2 exponential squared
    // The start of linear fog, or the density for modes 1 and 2; fogEnd is read only by linear
    // fog.
    double fogBeginOrDensity, fogEnd;
};

// Worked row: for BetweenTheDistances the centre pixel sits at a fog distance of about 5.81, so
// alpha is (8 - 5.81) / 4, about 0.55, or about 139 of 255. For LinearFogBeyondItsEnd that
// distance is above 7.8, past the end of 4, so the factor clamps to 0 and the pixel takes the fog
// colour.
const GrassCase kCases[] = {
    {"BeforeFullAlpha", 2.0, 4.0, 8.0, -1, 0, 0},
    {"BetweenTheDistances", 6.0, 4.0, 8.0, -1, 0, 0},
    {"BeyondZeroAlpha", 10.0, 4.0, 8.0, -1, 0, 0},
    {"EqualDistancesHideAll", 3.0, 5.0, 5.0, -1, 0, 0},
    {"LinearFog", 5.0, 50.0, 100.0, 0, 1.0, 12.0},
    {"LinearFogBeyondItsEnd", 8.0, 50.0, 100.0, 0, 1.0, 4.0},
    {"LinearFogWithEqualStartAndEnd", 4.0, 50.0, 100.0, 0, 4.0, 4.0},
    {"ExponentialFog", 5.0, 50.0, 100.0, 1, 0.15, 0},
    {"ExponentialSquaredFog", 5.0, 50.0, 100.0, 2, 0.15, 0},
    {"FadeAndFogTogether", 6.0, 4.0, 8.0, 2, 0.1, 0},
};

// Google Test finds this overload through the parameter type, so failure messages name the case
// instead of dumping its bytes.
void PrintTo(const GrassCase &c, std::ostream *os)
{
    *os << c.name;
}

// Both the glFrustum call in the test and the clip-z term of Expected read these, so they must
// stay shared.
const double kNear = 0.1, kFar = 100.0;
const uint32_t kTexel = 0xFF3264C8;   // red 200, green 100, blue 50, alpha 255
// Sent to the program as the fog_color uniform and reused by Expected; with no fog Expected keeps
// the factor at 1, so the pixel is the texel colour.
const unsigned char kFog[3] = {0, 128, 255};

class GrassShaderTest : public CgGLTest, public ::testing::WithParamInterface<GrassCase>
{
};

// What the programs compute at the centre of pixel (px, py) of the 64 x 64 window.
void Expected(const GrassCase &c, int px, int py, double rgba[4])
{
    // The quad fills the view at eye depth -distance; clip x and y are the normalised device
    // coordinates times w = distance, clip z follows from the frustum.
    const double w = c.distance;
    // The 0.5 takes the pixel centre, and dividing by 32 and subtracting 1 maps 0..64 onto -1..1.
    // Pixel 32 gives 0.015625 times w.
    const double cx = ((px + 0.5) / 32.0 - 1.0) * w;
    const double cy = ((py + 0.5) / 32.0 - 1.0) * w;
    // Clip z for eye depth -w under this frustum: w(f+n)/(f-n) - 2fn/(f-n). A distance of 6 gives
    // about 5.812.
    const double cz = w * (kFar + kNear) / (kFar - kNear) - 2.0 * kFar * kNear / (kFar - kNear);
    // Fog and fade are computed from the length of the clip-space position, not the eye distance.
    // A quad at 6 therefore yields about 5.81 at the centre and more towards the corners.
    const double z = std::sqrt(cx * cx + cy * cy + cz * cz);
    double f = 1.0;
    if (c.fogMode == 0) {
        double range = c.fogEnd - c.fogBeginOrDensity;
        if (range == 0)
            range = 1.0;
        f = (c.fogBeginOrDensity + range - z) / range;
    } else if (c.fogMode == 1) {
        f = std::exp(-(c.fogBeginOrDensity * z));
    } else if (c.fogMode == 2) {
        f = std::exp(-(c.fogBeginOrDensity * z) * (c.fogBeginOrDensity * z));
    }
    f = std::min(1.0, std::max(0.0, f));
    const double texel[4] = {200 / 255.0, 100 / 255.0, 50 / 255.0, 1.0};
    for (int i = 0; i < 3; ++i) {
        const double fog = c.fogMode >= 0 ? kFog[i] / 255.0 : 0.0;
        rgba[i] = fog + f * (texel[i] - fog);
    }
    // Clamping into [fullAlpha, zeroAlpha] makes alpha run from 1 down to 0. With equal distances
    // d is zeroAlpha, so alpha is 0 everywhere.
    const double d = std::min(std::max(z, c.fullAlpha), c.zeroAlpha);
    rgba[3] = texel[3] * (c.zeroAlpha - d) / std::max(0.001, c.zeroAlpha - c.fullAlpha);
}

TEST_P(GrassShaderTest, ColourAndAlphaFollowTheFormulas)
{
    const GrassCase &c = GetParam();
    CGprogram vertex = Compile(kGrassVertexProgram, m_vertexProfile);
    CGprogram fragment = Compile(kGrassFragmentProgram, m_fragmentProfile);
    ASSERT_TRUE(vertex && fragment);
    cgGLLoadProgram(vertex);
    cgGLLoadProgram(fragment);
    // The listing is streamed into the failure message so a compile or load error shows the
    // program's diagnostics.
    ASSERT_EQ(cgGetError(), CG_NO_ERROR) << cgGetLastListing(m_context);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-kNear, kNear, -kNear, kNear, kNear, kFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLuint texture = MakeTexture(kTexel);
    // Clearing alpha to 0 makes any pixel the quad misses read back with alpha 0 instead of
    // passing.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    // The engine's order: the vertex program, then the fragment parameters before the binding.
    cgGLSetStateMatrixParameter(Parameter(vertex, "model_view_proj"), CG_GL_MODELVIEW_PROJECTION_MATRIX,
                                CG_GL_MATRIX_IDENTITY);
    cgGLEnableProfile(m_vertexProfile);
    cgGLBindProgram(vertex);
    CGparameter decal = Parameter(fragment, "decal");
    cgGLSetTextureParameter(decal, texture);
    // A fog_mode of -1 stands for no fog in both the program inputs and Expected.
    cgSetParameter1d(Parameter(fragment, "fog_mode"), c.fogMode);
    cgSetParameter3d(Parameter(fragment, "fog_color"), kFog[0] / 255.0, kFog[1] / 255.0, kFog[2] / 255.0);
    cgSetParameter1d(Parameter(fragment, "fog_begin_or_density"), c.fogBeginOrDensity);
    cgSetParameter1d(Parameter(fragment, "fog_end"), c.fogEnd);
    cgSetParameter1d(Parameter(fragment, "full_alpha_distance"), c.fullAlpha);
    cgSetParameter1d(Parameter(fragment, "zero_alpha_distance"), c.zeroAlpha);
    cgGLEnableProfile(m_fragmentProfile);
    cgGLBindProgram(fragment);
    cgGLEnableTextureParameter(decal);
    ASSERT_EQ(cgGetError(), CG_NO_ERROR) << cgGetLastListing(m_context);

    const float d = static_cast<float>(c.distance);
    DrawQuad(-d, -d, d, d, -d);

    // Teardown runs in the reverse order of setup, and the error check after it also catches
    // failures raised by the draw.
    cgGLDisableTextureParameter(decal);
    cgGLUnbindProgram(m_fragmentProfile);
    cgGLDisableProfile(m_fragmentProfile);
    cgGLUnbindProgram(m_vertexProfile);
    cgGLDisableProfile(m_vertexProfile);
    ASSERT_EQ(cgGetError(), CG_NO_ERROR);

    // The centre plus three points towards the corners; (63, 0) has the largest fog distance, so
    // it reaches the clamped ends of the fog and fade ranges first.
    const int points[][2] = {{32, 32}, {3, 60}, {50, 12}, {63, 0}};
    for (const auto &pt : points) {
        double want[4];
        Expected(c, pt[0], pt[1], want);
        const uint32_t p = m_pWindow->ReadPixel(pt[0], pt[1]);
        const int got[4] = {Red(p), Green(p), Blue(p), Alpha(p)};
        // A tolerance of 2.5 out of 255 absorbs byte rounding and the GPU's float precision.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], want[i] * 255.0, 2.5) << "channel " << i << " at (" << pt[0] << ", " << pt[1] << ")";
    }
}

// Test names come from GrassCase::name, so every name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Distances, GrassShaderTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GrassCase> &info) { return info.param.name; });

} // namespace
