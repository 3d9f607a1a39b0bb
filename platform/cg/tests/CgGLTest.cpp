// cgGL.dll on the test context: stages bound independently, parameter values, state matrices,
// samplers, and the generated code's results drawn and read back.
#include "CgGLFixture.h"

#include <algorithm>
#include <cmath>

namespace {

// Transforms by "mvp" and passes colour and texture coordinate on.
const char kTransform[] = R"(
struct Out { float4 position : POSITION; float4 color : COLOR0; float2 uv : TEXCOORD0; };
Out main(float4 p : POSITION, float4 c : COLOR0, float2 uv : TEXCOORD0, uniform float4x4 mvp)
{
    Out o;
    o.position = mul(mvp, p);
    o.color = c;
    o.uv = uv;
    return o;
}
)";

// Writes a uniform colour; the position goes through the fixed-function matrices' equivalent.
const char kUniformColourVertex[] = R"(
uniform float4x4 mvp;
uniform float4 tint;
void main(float4 p : POSITION, out float4 position : POSITION, out float4 color : COLOR0,
          out float4 uv : TEXCOORD0)
{
    position = mul(mvp, p);
    color = tint;
    uv = float4(0.5, 0.5, 0, 1);
}
)";

// Fills every pixel with the uniform colour. The tests reset this value and rebind programs to see
// which value the driver holds.
const char kSolidFragment[] = R"(
uniform float4 colour;
float4 main() : COLOR { return colour; }
)";

// Multiplies the sampled texel by the interpolated colour, so both the sampler's texture and the
// vertex stage's colour show in the result.
const char kTextureTimesColourFragment[] = R"(
float4 main(float4 c : COLOR0, float2 uv : TEXCOORD0, uniform sampler2D decal) : COLOR
{
    return tex2D(decal, uv) * c;
}
)";

class CgGLStagesTest : public CgGLTest
{
protected:
    // Each test clears to opaque black before drawing, so an undrawn pixel reads 0, 0, 0.
    void Clear()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Reads pixel (32, 32), inside every quad these tests draw over the middle of the window.
    uint32_t Centre() const { return m_pWindow->ReadPixel(32, 32); }
    static uint32_t Rgb(int r, int g, int b) { return 0xFF000000u | (b << 16) | (g << 8) | r; }
    // Compares a pixel's colour channels within one step.
    static void ExpectRgb(uint32_t pixel, int r, int g, int b, const char *what)
    {
        EXPECT_NEAR(Red(pixel), r, 1) << what;
        EXPECT_NEAR(Green(pixel), g, 1) << what;
        EXPECT_NEAR(Blue(pixel), b, 1) << what;
    }
    // Copies the model-view-projection product as it is at this call. Later matrix changes reach
    // the program only when this is called again.
    void SetMvp(CGprogram program, const char *name = "mvp")
    {
        cgGLSetStateMatrixParameter(Parameter(program, name), CG_GL_MODELVIEW_PROJECTION_MATRIX,
                                    CG_GL_MATRIX_IDENTITY);
    }
    // With identity matrices, this quad covers the whole window.
    void DrawFull() { DrawQuad(-1, -1, 1, 1, 0); }
};

TEST_F(CgGLStagesTest, ParameterValuesReachTheProgramWhetherSetBeforeOrAfterBinding)
{
    CGprogram a = Compile(kSolidFragment, m_fragmentProfile);
    CGprogram b = Compile(kSolidFragment, m_fragmentProfile);
    ASSERT_TRUE(a && b);
    CGparameter colourA = Parameter(a, "colour");
    CGparameter colourB = Parameter(b, "colour");

    // Set before the program was ever loaded or bound.
    cgSetParameter4d(colourA, 1.0, 0.0, 0.0, 1.0);
    cgGLEnableProfile(m_fragmentProfile);
    // Binding loads the program and sends the red value stored while it was neither loaded nor
    // bound.
    cgGLBindProgram(a);
    Clear();
    DrawFull();
    ExpectRgb(Centre(), 255, 0, 0, "set before binding");

    // Set while bound: the next drawing sees it.
    cgSetParameter3d(colourA, 0.0, 1.0, 0.0);
    DrawFull();
    ExpectRgb(Centre(), 0, 255, 0, "set while bound");

    // Set while another program is bound: kept until the program is bound again.
    cgSetParameter4f(colourB, 0, 0, 1, 1);
    // b's blue was set before b was ever bound and arrives with this bind.
    cgGLBindProgram(b);
    // This value is changed while b is bound, so a's new yellow must wait for a's next bind and
    // not reach b's draw.
    cgSetParameter3d(colourA, 1.0, 1.0, 0.0);
    DrawFull();
    ExpectRgb(Centre(), 0, 0, 255, "the other program");
    // Rebinding a delivers the yellow set while b was bound.
    cgGLBindProgram(a);
    DrawFull();
    ExpectRgb(Centre(), 255, 255, 0, "set while another program was bound");

    // Set while the stage is disabled.
    cgGLDisableProfile(m_fragmentProfile);
    cgSetParameter3d(colourA, 0.0, 1.0, 1.0);
    cgGLEnableProfile(m_fragmentProfile);
    DrawFull();
    ExpectRgb(Centre(), 0, 255, 255, "set while the stage was disabled");
    EXPECT_EQ(cgGetError(), CG_NO_ERROR) << cgGetLastListing(m_context);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(CgGLStagesTest, VertexProgramWithFixedFunctionFragments)
{
    CGprogram vertex = Compile(kUniformColourVertex, m_vertexProfile);
    ASSERT_NE(vertex, nullptr);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(0.5f, 0, 0);   // the quad moves right by a quarter of the window
    // The snapshot is taken after the translate, so the program moves the quad right by 0.5 in
    // clip space: x -0.5..0.5 becomes 0..1.
    SetMvp(vertex);
    cgSetParameter4d(Parameter(vertex, "tint"), 0.2, 0.4, 0.6, 1.0);
    cgGLEnableProfile(m_vertexProfile);
    cgGLBindProgram(vertex);
    Clear();
    DrawQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0);
    // The tint 0.2, 0.4, 0.6 scales to 51, 102, 153.
    ExpectRgb(Centre(), 51, 102, 153, "inside");
    ExpectRgb(m_pWindow->ReadPixel(44, 32), 51, 102, 153, "moved right");
    ExpectRgb(m_pWindow->ReadPixel(20, 32), 0, 0, 0, "left of the moved quad");

    // Fixed-function texturing reads the program's texture coordinate (0.5, 0.5) and modulates
    // its colour.
    const GLuint texture = MakeTexture(0xFF808080);   // grey 128
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL_MODULATE multiplies the texel by the program's colour: 51, 102, 153 times 128/255 gives
    // 26, 51, 77.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    Clear();
    DrawQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0);
    glDisable(GL_TEXTURE_2D);
    ExpectRgb(Centre(), 26, 51, 77, "modulated");

    // Unbound: the fixed-function vertex stage again, with the current colour and no move.
    cgGLUnbindProgram(m_vertexProfile);
    // The matrix mode is still model-view, so this removes the translate. The fixed-function quad
    // now covers pixel 20, which stayed black before.
    glLoadIdentity();
    Clear();
    glColor3f(1, 1, 1);
    DrawQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0);
    ExpectRgb(m_pWindow->ReadPixel(20, 32), 255, 255, 255, "fixed function");
    EXPECT_EQ(cgGetError(), CG_NO_ERROR) << cgGetLastListing(m_context);
}

TEST_F(CgGLStagesTest, FragmentProgramWithFixedFunctionVertices)
{
    CGprogram fragment = Compile(kTextureTimesColourFragment, m_fragmentProfile);
    ASSERT_NE(fragment, nullptr);
    const GLuint texture = MakeTexture(0xFF4080C0);   // red 192, green 128, blue 64
    CGparameter decal = Parameter(fragment, "decal");
    // The sampler has no TEXUNIT semantic and is the program's only sampler, so it takes unit 0.
    cgGLSetTextureParameter(decal, texture);
    EXPECT_EQ(cgGLGetTextureParameter(decal), texture);
    EXPECT_EQ(cgGLGetTextureEnum(decal), (GLenum)GL_TEXTURE0);
    cgGLEnableProfile(m_fragmentProfile);
    cgGLBindProgram(fragment);
    cgGLEnableTextureParameter(decal);
    glBindTexture(GL_TEXTURE_2D, 0);   // the enabled parameter binds its texture when the program is bound
    // Unbinding and rebinding shows that the bind itself restores the texture on the unit just
    // cleared.
    cgGLUnbindProgram(m_fragmentProfile);
    cgGLBindProgram(fragment);

    glMatrixMode(GL_PROJECTION);
    // glOrtho multiplies the identity left by SetUp, mapping 0..2 onto -1..1 in x and y.
    glOrtho(0, 2, 0, 2, -1, 1);   // the quad fills the lower-left quarter
    Clear();
    glBegin(GL_QUADS);
    // The colour (1, 0.5, 1) times the texel (192, 128, 64) gives 192, 64, 64.
    glColor3f(1.0f, 0.5f, 1.0f);
    glTexCoord2f(0, 0); glVertex2f(0, 0);
    glTexCoord2f(1, 0); glVertex2f(1, 0);
    glTexCoord2f(1, 1); glVertex2f(1, 1);
    glTexCoord2f(0, 1); glVertex2f(0, 1);
    glEnd();
    ExpectRgb(m_pWindow->ReadPixel(16, 16), 192, 64, 64, "texture times colour");
    ExpectRgb(m_pWindow->ReadPixel(48, 48), 0, 0, 0, "outside");
    EXPECT_EQ(cgGetError(), CG_NO_ERROR) << cgGetLastListing(m_context);
}

TEST_F(CgGLStagesTest, StagesBindAndUnbindIndependently)
{
    CGprogram vertex = Compile(kUniformColourVertex, m_vertexProfile);
    CGprogram transform = Compile(kTransform, m_vertexProfile);
    CGprogram solid = Compile(kSolidFragment, m_fragmentProfile);
    CGprogram textured = Compile(kTextureTimesColourFragment, m_fragmentProfile);
    ASSERT_TRUE(vertex && transform && solid && textured);
    SetMvp(vertex);
    SetMvp(transform);
    cgSetParameter4d(Parameter(vertex, "tint"), 0.0, 0.0, 1.0, 1.0);
    cgSetParameter4d(Parameter(solid, "colour"), 0.0, 1.0, 0.0, 1.0);
    const GLuint texture = MakeTexture(0xFFFFFFFF);
    cgGLSetTextureParameter(Parameter(textured, "decal"), texture);
    cgGLEnableTextureParameter(Parameter(textured, "decal"));
    // Red appears wherever the vertex stage is fixed function or the kTransform program, which
    // passes the current colour on.
    glColor3f(1, 0, 0);

    struct Step {
        const char *what;
        CGprogram bindVertex, bindFragment;   // bound before the step when not null
        bool vertexOn, fragmentOn;            // profiles enabled
        bool unbindVertex, unbindFragment;
        int r, g, b;
    };
    // Bindings carry over from step to step; a null entry keeps what was bound. "fragment program
    // only" turns the vertex profile off while solid stays bound, so the result is green. The
    // textured step keeps vertex's blue tint times a white texel. After transform is bound, its
    // red vertex colour shows through textured.
    const Step steps[] = {
        {"nothing bound", nullptr, nullptr, true, true, false, false, 255, 0, 0},
        {"vertex program, fixed fragments", vertex, nullptr, true, true, false, false, 0, 0, 255},
        {"both", nullptr, solid, true, true, false, false, 0, 255, 0},
        {"fragment program only", nullptr, nullptr, false, true, false, false, 0, 255, 0},
        {"vertex program with the textured program", nullptr, textured, true, true, false, false, 0, 0, 255},
        {"the other vertex program", transform, nullptr, true, true, false, false, 255, 0, 0},
        {"fragment stage disabled", nullptr, nullptr, true, false, false, false, 255, 0, 0},
        {"vertex program unbound", nullptr, nullptr, true, true, true, false, 255, 0, 0},
        {"solid again", vertex, solid, true, true, false, false, 0, 255, 0},
        {"all unbound", nullptr, nullptr, true, true, true, true, 255, 0, 0},
    };
    for (const Step &s : steps) {
        if (s.bindVertex)
            cgGLBindProgram(s.bindVertex);
        if (s.bindFragment)
            cgGLBindProgram(s.bindFragment);
        if (s.unbindVertex)
            cgGLUnbindProgram(m_vertexProfile);
        if (s.unbindFragment)
            cgGLUnbindProgram(m_fragmentProfile);
        (s.vertexOn ? cgGLEnableProfile : cgGLDisableProfile)(m_vertexProfile);
        (s.fragmentOn ? cgGLEnableProfile : cgGLDisableProfile)(m_fragmentProfile);
        Clear();
        DrawFull();
        ExpectRgb(Centre(), s.r, s.g, s.b, s.what);
        EXPECT_EQ(cgGetError(), CG_NO_ERROR) << s.what << ": " << cgGetLastListing(m_context);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(CgGLStagesTest, PairsAreLinkedOnceAndDestroyedProgramsLeaveFixedFunction)
{
    CGprogram vertex = Compile(kTransform, m_vertexProfile);
    CGprogram solid = Compile(kSolidFragment, m_fragmentProfile);
    ASSERT_TRUE(vertex && solid);
    // Loading one program of a pair leaves the other unloaded; binding solid later loads it.
    cgGLLoadProgram(vertex);
    EXPECT_TRUE(cgGLIsProgramLoaded(vertex));
    EXPECT_FALSE(cgGLIsProgramLoaded(solid));
    cgGLEnableProfile(m_vertexProfile);
    cgGLEnableProfile(m_fragmentProfile);
    cgGLBindProgram(vertex);
    cgGLBindProgram(solid);
    EXPECT_TRUE(cgGLIsProgramLoaded(solid));
    GLint first = 0, again = 0, current = 0;
    // The OpenGL program in use is the linked pair of both stages.
    glGetIntegerv(GL_CURRENT_PROGRAM, &first);
    EXPECT_NE(first, 0);
    cgGLUnbindProgram(m_fragmentProfile);
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_NE(current, first);   // the vertex program alone is another pair
    cgGLBindProgram(solid);
    glGetIntegerv(GL_CURRENT_PROGRAM, &again);
    // Binding the same pair again reuses the object linked the first time instead of linking
    // another.
    EXPECT_EQ(again, first);

    // Destroying the bound fragment program leaves its stage to fixed function; the vertex
    // program stays in force.
    cgSetParameter4d(Parameter(solid, "colour"), 1, 1, 1, 1);
    // Destroying the bound fragment program deletes its pair's OpenGL object and makes the
    // vertex-only pair current again.
    cgDestroyProgram(solid);
    EXPECT_FALSE(glIsProgram(first));
    GLint vertexOnly = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &vertexOnly);
    EXPECT_EQ(vertexOnly, current);
    cgGLBindProgram(solid);
    // The destroyed handle is invalid from now on.
    EXPECT_EQ(cgGetError(), CG_INVALID_PROGRAM_HANDLE_ERROR);
    cgGLDisableProfile(m_vertexProfile);
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // With the vertex profile off and no fragment program left, no OpenGL program is in use.
    EXPECT_EQ(current, 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Matrices keep Cg's row-major reading: mul(M, v) with M set by rows equals mul(v, M) with
// M transposed, and the state matrices are taken as they are at the call.
TEST_F(CgGLStagesTest, RowMajorMatricesAndStateMatrixSnapshots)
{
    const char left[] = R"(
        float4 main(float4 p : POSITION, float4 c : COLOR, out float4 colour : COLOR, uniform float4x4 m) : POSITION
        {
            colour = c;
            return mul(m, p);
        })";
    const char right[] = R"(
        float4 main(float4 p : POSITION, float4 c : COLOR, out float4 colour : COLOR, uniform float4x4 m) : POSITION
        {
            colour = c;
            return mul(p, m);
        })";
    // Rows as written: a move of +0.5 in x and a halving of y.
    const float byRows[16] = {1, 0, 0, 0.5f, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float transposed[16];
    // transposed holds byRows' columns as its rows.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            transposed[c * 4 + r] = byRows[r * 4 + c];
    struct Case {
        const char *source;
        const float *matrix;
        bool byColumns;
    };
    // There are three routes to the same transform. byRows set by rows, for mul(m, p). transposed
    // set by rows, for mul(p, m). transposed set by columns, which reads back as byRows, for
    // mul(m, p).
    const Case cases[] = {{left, byRows, false}, {right, transposed, false}, {left, transposed, true}};
    // The current colour is white, so a drawn pixel has green 255 and an undrawn one green 0.
    glColor3f(1, 1, 1);
    for (const Case &c : cases) {
        CGprogram program = Compile(c.source, m_vertexProfile);
        ASSERT_NE(program, nullptr);
        (c.byColumns ? cgSetMatrixParameterfc : cgSetMatrixParameterfr)(Parameter(program, "m"), c.matrix);
        cgGLEnableProfile(m_vertexProfile);
        cgGLBindProgram(program);
        Clear();
        DrawQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0);   // lands on x 0..1, y -0.25..0.25
        // x' = x + 0.5w and y' = 0.5y send the quad to x 0..1 and y -0.25..0.25. Pixel (48, 32) is
        // inside, (24, 32) lies left of the quad and (48, 44) lies outside it in y.
        EXPECT_EQ(Green(m_pWindow->ReadPixel(48, 32)), 255);
        EXPECT_EQ(Green(m_pWindow->ReadPixel(24, 32)), 0);
        EXPECT_EQ(Green(m_pWindow->ReadPixel(48, 44)), 0);
        cgDestroyProgram(program);
    }

    // A snapshot: moving the model-view matrix afterwards does not move what the program draws.
    CGprogram vertex = Compile(kTransform, m_vertexProfile);
    ASSERT_NE(vertex, nullptr);
    glMatrixMode(GL_MODELVIEW);
    // The sequence is translate, snapshot, then reset. The quad must still land moved: green at
    // pixel 44, not at 20.
    glTranslatef(0.5f, 0, 0);
    SetMvp(vertex);
    glLoadIdentity();
    cgGLEnableProfile(m_vertexProfile);
    cgGLBindProgram(vertex);
    Clear();
    DrawQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0);
    EXPECT_EQ(Green(m_pWindow->ReadPixel(44, 32)), 255);
    EXPECT_EQ(Green(m_pWindow->ReadPixel(20, 32)), 0);
    EXPECT_EQ(cgGetError(), CG_NO_ERROR);
}

TEST_F(CgGLStagesTest, StateMatricesWithTheirTransforms)
{
    CGprogram program = Compile("float4 main(float4 p : POSITION, uniform float4x4 m) : POSITION { return mul(m, p); }",
                                m_vertexProfile);
    ASSERT_NE(program, nullptr);
    CGparameter m = Parameter(program, "m");
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A frustum with near 1 and far 10 gives a third row of -(10 + 1)/9 and -2 * 10 * 1/9, as in
    // projection below.
    glFrustum(-1, 1, -1, 1, 1, 10);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(2, 3, 4);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    // The model-view matrix is the translate (1, 2, 3) followed by a 90-degree rotation about z.
    // Its rotation part sends x to y and y to -x, and its last column is (1, 2, 3).
    glRotatef(90, 0, 0, 1);

    // Row-major matrices of OpenGL's state, worked out here.
    const double modelView[16] = {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    const double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -11.0 / 9, -20.0 / 9, 0, 0, -1, 0};
    const double texture[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
    double mvp[16] = {};
    // mvp = projection × modelView, with both matrices row-major.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                mvp[r * 4 + c] += projection[r * 4 + k] * modelView[k * 4 + c];
    // The inverse of the model-view matrix: rotate back, then move back.
    const double inverse[16] = {0, 1, 0, -2, -1, 0, 0, 1, 0, 0, 1, -3, 0, 0, 0, 1};

    struct Case {
        CGGLenum matrix, transform;
        const double *expected;
        bool transposed;
    };
    // Transposed cases reuse the untransposed expectations, compared with row and column swapped.
    // inverse is the rotation transposed, with last column -Rᵀt = (-2, 1, -3).
    const Case cases[] = {
        {CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_IDENTITY, modelView, false},
        {CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_TRANSPOSE, modelView, true},
        {CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_INVERSE, inverse, false},
        {CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_INVERSE_TRANSPOSE, inverse, true},
        {CG_GL_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY, projection, false},
        {CG_GL_TEXTURE_MATRIX, CG_GL_MATRIX_IDENTITY, texture, false},
        {CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY, mvp, false},
    };
    for (const Case &c : cases) {
        cgGLSetStateMatrixParameter(m, c.matrix, c.transform);
        ASSERT_EQ(cgGetError(), CG_NO_ERROR);
        double v[16];
        // The values come back row by row, and the call returns the count: 16 for a float4x4.
        ASSERT_EQ(cgGetParameterValuedr(m, 16, v), 16);
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) {
                const double want = c.transposed ? c.expected[col * 4 + r] : c.expected[r * 4 + col];
                EXPECT_NEAR(v[r * 4 + col], want, 1e-5) << "matrix " << c.matrix << " transform " << c.transform
                                                        << " at " << r << "," << col;
            }
    }
    // A singular matrix has no inverse: the parameter keeps its value.
    glLoadIdentity();
    // A zero x scale makes the model-view matrix singular.
    glScalef(0, 1, 1);
    cgGLSetStateMatrixParameter(m, CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_INVERSE);
    EXPECT_EQ(cgGetError(), CG_INVALID_VALUE_TYPE_ERROR);
    double v[16];
    cgGetParameterValuedr(m, 16, v);
    // v[0] still holds the value left by the last case, the model-view-projection product.
    EXPECT_NEAR(v[0], mvp[0], 1e-5);
}

TEST_F(CgGLStagesTest, SamplersReadTheTexturesOfTheirUnits)
{
    CGprogram fragment = Compile(R"(
        uniform sampler2D base;                 // the first free unit: 1
        uniform sampler2D overlay : TEXUNIT0;
        float4 main(float2 uv : TEXCOORD0) : COLOR
        {
            return tex2D(base, uv) * 0.5 + tex2D(overlay, uv) * 0.5;
        })", m_fragmentProfile);
    ASSERT_NE(fragment, nullptr);
    CGparameter base = Parameter(fragment, "base");
    CGparameter overlay = Parameter(fragment, "overlay");
    // overlay claims unit 0 through TEXUNIT0, so base takes the next free unit.
    EXPECT_EQ(cgGLGetTextureEnum(base), (GLenum)GL_TEXTURE1);
    EXPECT_EQ(cgGLGetTextureEnum(overlay), (GLenum)GL_TEXTURE0);
    // The values are packed as 0xAABBGGRR: red is 255 in the red channel only, blue 255 in the
    // blue channel only.
    const GLuint red = MakeTexture(0xFF0000FF), blue = MakeTexture(0xFFFF0000);
    cgGLSetTextureParameter(base, red);
    cgGLSetTextureParameter(overlay, blue);
    cgGLEnableProfile(m_fragmentProfile);
    cgGLBindProgram(fragment);
    cgGLEnableTextureParameter(base);
    cgGLEnableTextureParameter(overlay);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // Enabling the two parameters touches two units, yet the active unit is left at GL_TEXTURE0.
    EXPECT_EQ(active, GL_TEXTURE0);
    Clear();
    DrawFull();
    // Each texture contributes half: 0.5 * 255 ≈ 128 in red and in blue.
    ExpectRgb(Centre(), 128, 0, 128, "both textures");

    // A texture set while the parameter is enabled is bound at once.
    cgGLSetTextureParameter(overlay, red);
    // With overlay red too, the two halves add to 255 red and no blue.
    DrawFull();
    ExpectRgb(Centre(), 255, 0, 0, "overlay replaced");
    cgGLSetTextureParameter(Parameter(fragment, "base"), 0);
    cgSetParameter1f(base, 1.0f);
    // A sampler parameter takes no float value.
    EXPECT_EQ(cgGetError(), CG_INVALID_PARAMETER_ERROR);
    cgGLSetTextureParameter(cgGetNamedParameter(Compile(kSolidFragment, m_fragmentProfile), "colour"), red);
    // A float4 parameter of a fresh kSolidFragment program takes no texture.
    EXPECT_EQ(cgGetError(), CG_INVALID_PARAMETER_ERROR);
}

// What the generated code computes: structs, helpers with out parameters, loops, built-ins and
// Cg's matrix reading, each result written as a colour.
TEST_F(CgGLStagesTest, GeneratedCodeComputesWhatCgMeans)
{
    struct Case {
        const char *what;
        const char *body;   // the body of float4 main() : COLOR
        int r, g, b, a;
    };
    // Expected channels are worked out from each body. In "loops", sum = 0.05 × 10 = 0.5, n stops
    // at 6 and odd adds at k = 1, 3, 5 for 0.3, giving 128, 153, 77. In "built-ins", lit's z is
    // pow(0.5, 2) = 0.25 -> 64 and fmod(-2.5, 2) = -0.5 takes x's sign, so adding 1 gives 128.
    const Case cases[] = {
        {"loops", R"(
            float sum = 0;
            for (int i = 1; i <= 4; i++) sum += i * 0.05;          // 0.5
            int n = 0;
            while (n < 10) { n += 3; if (n == 6) break; }          // 6
            float odd = 0;
            for (int k = 0; k < 6; ++k) { if (k % 2 == 0) continue; odd += 0.1; }   // 0.3
            return float4(sum, n / 10.0, odd, 1);)", 128, 153, 77, 255},
        {"struct and out parameter", R"(
            Pair p = make(0.25);
            float rest;
            float whole = split(2.75, rest);
            return float4(p.first, p.second, rest, whole / 4);)", 64, 191, 191, 128},
        {"row-major constructor and indexing", R"(
            float2x2 m = float2x2(0.1, 0.2,
                                  0.3, 0.4);
            float2 v = mul(m, float2(1, 0));                        // first column: 0.1, 0.3
            float2 w = mul(float2(1, 0), m);                        // first row: 0.1, 0.2
            return float4(v.y, w.y, m[1][1], 1);)", 77, 51, 102, 255},
        {"built-ins", R"(
            float4 l = lit(0.5, 0.5, 2);                            // 1, 0.5, 0.25, 1
            float3 c = cross(float3(1, 0, 0), float3(0, 1, 0));     // 0, 0, 1
            return float4(l.z, saturate(c.z * 2) * 0.5, frac(2.75), fmod(-2.5, 2) + 1);)", 64, 128, 191, 128},
        {"swizzles and conversions", R"(
            float4 v = float4(0.1, 0.2, 0.3, 0.4);
            v.wx = v.xw;                                            // 0.4, 0.2, 0.3, 0.1
            float s = 0.5;
            float3 t = s.xxx;
            int3 i = int3(2.7, -1.2, 3);                            // 2, -1, 3
            return float4(v.x, t.y, (i.x + i.y + i.z) / 8.0, v.w + (v.y > 0.15 ? 0.4 : 0));)", 102, 128, 128, 128},
    };
    // Prepended to every body, so each case can call make and split.
    const char prelude[] = R"(
        struct Pair { float first; float second; };
        Pair make(float x) { Pair p; p.first = x; p.second = 1 - x; return p; }
        float split(float x, out float fraction) { fraction = frac(x); return floor(x); }
    )";
    cgGLEnableProfile(m_fragmentProfile);
    for (const Case &c : cases) {
        const std::string source = std::string(prelude) + "float4 main() : COLOR {" + c.body + "}";
        CGprogram program = Compile(source.c_str(), m_fragmentProfile);
        // Compile has already recorded the failure with its listing, so the case is skipped.
        if (!program)
            continue;
        cgGLBindProgram(program);
        Clear();
        DrawFull();
        const uint32_t p = Centre();
        EXPECT_NEAR(Red(p), c.r, 1) << c.what;
        EXPECT_NEAR(Green(p), c.g, 1) << c.what;
        EXPECT_NEAR(Blue(p), c.b, 1) << c.what;
        EXPECT_NEAR(Alpha(p), c.a, 1) << c.what;
        // The program is destroyed so that only the next case's program remains.
        cgDestroyProgram(program);
    }
    EXPECT_EQ(cgGetError(), CG_NO_ERROR) << cgGetLastListing(m_context);
}

// A program that does not compile is no handle: binding nothing leaves fixed function on.
TEST_F(CgGLStagesTest, AFailedCompileDrawsWithFixedFunction)
{
    CGprogram broken = cgCreateProgram(m_context, CG_SOURCE, "float4 main() : COLOR { return undefined; }",
                                       m_fragmentProfile, "main", nullptr);
    EXPECT_EQ(broken, nullptr);
    EXPECT_EQ(cgGetError(), CG_COMPILER_ERROR);
    EXPECT_NE(std::string(cgGetLastListing(m_context)).find("undefined variable"), std::string::npos);
    cgGLEnableProfile(m_fragmentProfile);
    // Binding the null handle is refused, leaving the fragment stage on fixed function, so the
    // green current colour shows.
    cgGLBindProgram(broken);
    EXPECT_EQ(cgGetError(), CG_INVALID_PROGRAM_HANDLE_ERROR);
    cgSetParameter1d(cgGetNamedParameter(broken, "colour"), 1.0);
    glColor3f(0, 1, 0);
    Clear();
    DrawFull();
    ExpectRgb(Centre(), 0, 255, 0, "fixed function");
    cgGLUnbindProgram(m_fragmentProfile);
    cgGLDisableProfile(m_fragmentProfile);
    // Discards whatever error the calls on the null handle left.
    cgGetError();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace

namespace {

// The translation table's programs, compiled and linked by the OpenGL driver itself.
TEST_F(CgGLStagesTest, EveryTableProgramLoadsAndLinksOnTheDriver)
{
    WIN32_FIND_DATAA found;
    const std::string dir = CG_TEST_PROGRAMS;
    // CG_TEST_PROGRAMS names the directory. FindFirstFileA already fills found with the first
    // match, hence the do-while.
    HANDLE search = FindFirstFileA((dir + "/*.cg").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << dir;
    std::vector<CGprogram> vertex, fragment;
    do {
        const std::string name = found.cFileName;
        FILE *file = fopen((dir + "/" + name).c_str(), "rb");
        ASSERT_NE(file, nullptr) << name;
        std::string source;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
            source.append(buffer, n);
        fclose(file);
        // A ".vp." in the file name marks a vertex program; every other file is compiled as a
        // fragment program.
        const bool isVertex = name.find(".vp.") != std::string::npos;
        CGprogram program = Compile(source.c_str(), isVertex ? m_vertexProfile : m_fragmentProfile);
        ASSERT_NE(program, nullptr) << name;
        // Loading makes the driver compile the generated code; the listing explains any failure.
        cgGLLoadProgram(program);
        EXPECT_TRUE(cgGLIsProgramLoaded(program)) << name << ": " << cgGetLastListing(m_context);
        (isVertex ? vertex : fragment).push_back(program);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    ASSERT_GE(vertex.size(), 6u);
    ASSERT_GE(fragment.size(), 8u);

    // Every program takes part in a pair (the translation table links all pairs without a driver).
    cgGLEnableProfile(m_vertexProfile);
    cgGLEnableProfile(m_fragmentProfile);
    // Indices wrap around the shorter list, so each program in both lists is bound at least once.
    // With 6 vertex and 8 fragment programs, vertex programs 0 and 1 are reused in pairs 6 and 7.
    const size_t pairs = std::max(vertex.size(), fragment.size());
    for (size_t i = 0; i < pairs; ++i) {
        CGprogram v = vertex[i % vertex.size()], f = fragment[i % fragment.size()];
        cgGLBindProgram(v);
        cgGLBindProgram(f);
        EXPECT_EQ(cgGetError(), CG_NO_ERROR) << cgGetProgramString(v, CG_PROGRAM_SOURCE) << "\nwith\n"
                                             << cgGetProgramString(f, CG_PROGRAM_SOURCE) << "\n"
                                             << cgGetLastListing(m_context);
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        // A non-zero current program means the driver linked this pair.
        EXPECT_NE(current, 0);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
