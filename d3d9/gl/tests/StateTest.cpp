// Fixed-function state, matrices, viewport and scissor, and the answers of the glGet family.
#include "D3DTestWindow.h"

#include <cmath>
#include <cstring>

using GlStateTest = D3DTest;

TEST_F(GlStateTest, CapabilitiesSwitchTheirRenderStates)
{
    // Each cap is matched with the render state it writes; DITHER writes its state, but
    // glIsEnabled and glGet do not answer it.
    struct Case
    {
        GLenum cap;
        D3DRENDERSTATETYPE state;
        bool answered;     // glIsEnabled reads it back
        bool floatAnswer;  // glGetFloatv answers it
    } cases[] = {
        {gl::LINE_SMOOTH, D3DRS_ANTIALIASEDLINEENABLE, true, true},
        {gl::LIGHTING, D3DRS_LIGHTING, true, true},
        {gl::FOG, D3DRS_FOGENABLE, true, true},
        {gl::DEPTH_TEST, D3DRS_ZENABLE, true, true},
        {gl::STENCIL_TEST, D3DRS_STENCILENABLE, true, true},
        {gl::NORMALIZE, D3DRS_NORMALIZENORMALS, true, true},
        {gl::ALPHA_TEST, D3DRS_ALPHATESTENABLE, true, true},
        {gl::DITHER, D3DRS_DITHERENABLE, false, false},
        {gl::BLEND, D3DRS_ALPHABLENDENABLE, true, true},
        {gl::SCISSOR_TEST, D3DRS_SCISSORTESTENABLE, true, true},
    };
    for (const Case &c : cases) {
        // On, off, on checks both transitions, including switching back on after an off.
        for (bool on : {true, false, true}) {
            on ? glEnable(c.cap) : glDisable(c.cap);
            EXPECT_EQ(on ? 1u : 0u, RenderState(c.state)) << std::hex << c.cap;
            EXPECT_EQ(c.answered && on, glIsEnabled(c.cap) != 0) << std::hex << c.cap;
            GLint i = -1;
            GLfloat f = -1;
            glGetIntegerv(c.cap, &i);
            glGetFloatv(c.cap, &f);
            // Caps without a glGet answer leave i and f unchecked.
            if (c.floatAnswer) {
                EXPECT_EQ(on ? 1 : 0, i) << std::hex << c.cap;
                EXPECT_EQ(on ? 1.0f : 0.0f, f) << std::hex << c.cap;
            }
        }
    }
    // TEXTURE_2D has no render state here but is answered by glIsEnabled and glGetIntegerv; an
    // unknown cap answers false.
    glEnable(gl::TEXTURE_2D);
    EXPECT_TRUE(glIsEnabled(gl::TEXTURE_2D));
    GLint tex = -1;
    glGetIntegerv(gl::TEXTURE_2D, &tex);
    EXPECT_EQ(1, tex);
    glDisable(gl::TEXTURE_2D);
    EXPECT_FALSE(glIsEnabled(gl::TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(0x1234));
}

// A fresh context answers as OpenGL's initial state, and draws by it.
TEST_F(GlStateTest, FreshContextStartsFromOpenGLsInitialState)
{
    struct Case
    {
        GLenum name;
        std::vector<GLint> answer;
    } cases[] = {
        {gl::CULL_FACE, {0}},
        {gl::CULL_FACE_MODE, {GLint(gl::BACK)}},
        {gl::DEPTH_TEST, {0}},
        {gl::DEPTH_FUNC, {0x0201}},      // GL_LESS
        {gl::DEPTH_WRITEMASK, {1}},
        {gl::LIGHTING, {0}},
        {gl::LIGHT_MODEL_LOCAL_VIEWER, {0}},
        {gl::BLEND, {0}},
        {gl::BLEND_SRC, {GLint(gl::ONE)}},
        {gl::BLEND_DST, {GLint(gl::ZERO)}},
        {gl::ALPHA_TEST, {0}},
        {gl::ALPHA_TEST_FUNC, {GLint(gl::ALWAYS)}},
        {gl::FOG, {0}},
        {gl::STENCIL_TEST, {0}},
        {gl::SCISSOR_TEST, {0}},
        {gl::NORMALIZE, {0}},
        {gl::LINE_SMOOTH, {0}},
        {gl::TEXTURE_2D, {0}},
        {gl::SHADE_MODEL, {GLint(gl::SMOOTH)}},
        {gl::POLYGON_MODE, {GLint(gl::FILL)}},
        {gl::MATRIX_MODE, {GLint(gl::MODELVIEW)}},
        {gl::COLOR_WRITEMASK, {1, 1, 1, 1}},
        {gl::CURRENT_COLOR, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}},
        {gl::COLOR_CLEAR_VALUE, {0, 0, 0, 0}},
        {gl::DEPTH_CLEAR_VALUE, {0x7FFFFFFF}},
    };
    for (const Case &c : cases) {
        // The -5 fill shows any element the answer does not write; integer colour and depth
        // answers map 1.0 to 0x7FFFFFFF, the largest GLint.
        GLint v[4] = {-5, -5, -5, -5};
        glGetIntegerv(c.name, v);
        for (size_t i = 0; i < c.answer.size(); ++i)
            EXPECT_EQ(c.answer[i], v[i]) << std::hex << "name 0x" << c.name << " element " << i;
    }
    for (GLenum cap : {gl::CULL_FACE, gl::DEPTH_TEST, gl::LIGHTING, gl::BLEND, gl::ALPHA_TEST, gl::FOG})
        EXPECT_FALSE(glIsEnabled(cap)) << std::hex << cap;
    // The table mode starts as EXP, OpenGL's initial fog mode, and dithering starts on even though
    // glIsEnabled does not report it.
    EXPECT_EQ(static_cast<DWORD>(D3DFOG_EXP), RenderState(D3DRS_FOGTABLEMODE)) << "fog is exponential until set";
    EXPECT_EQ(1u, RenderState(D3DRS_DITHERENABLE));

    // Without glColor, drawing is white, lit or not.
    for (bool lit : {false, true}) {
        // Pixel answers 0xAABBGGRR, so opaque white is 0xFFFFFFFF; the initial current colour is
        // white (CURRENT_COLOR answered 0x7FFFFFFF above), with lighting or without.
        ClearScene();
        if (lit)
            glEnable(gl::LIGHTING);
        glBegin(gl::TRIANGLES);
        glVertex3d(-1, -1, 0), glVertex3d(1, -1, 0), glVertex3d(-1, 1, 0);
        glEnd();
        EXPECT_EQ(0xFFFFFFFFu, Pixel(8, 8)) << "lit " << lit;
    }
    glDisable(gl::LIGHTING);

    // Culling turned on before any glCullFace removes back faces (clockwise on the screen).
    glEnable(gl::CULL_FACE);
    EXPECT_TRUE(glIsEnabled(gl::CULL_FACE));
    // With OpenGL's default counterclockwise front faces, culling the back faces is D3DCULL_CW.
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_CW), RenderState(D3DRS_CULLMODE));
    ClearScene();
    glEnable(gl::CULL_FACE);
    glColor3f(1, 0, 0);
    glBegin(gl::TRIANGLES);
    glVertex3d(-1, -1, 0), glVertex3d(0, -1, 0), glVertex3d(-1, 0, 0);    // anticlockwise: front
    glVertex3d(0, 0, 0), glVertex3d(0, 1, 0), glVertex3d(1, 0, 0);        // clockwise: back
    glEnd();
    // Red reads 0xFF0000FF because the red byte is the lowest in 0xAABBGGRR.
    EXPECT_EQ(0xFF0000FFu, Pixel(8, 8)) << "the front face is drawn";
    EXPECT_EQ(0xFF000000u, Pixel(36, 36)) << "the back face is culled";
    glDisable(gl::CULL_FACE);

    // The last context's end brings the values kept beside the device back to the start.
    glCullFace(gl::FRONT);
    glFrontFace(gl::CW);
    glColor3f(0, 1, 0);
    glClearColor(0, 0, 1, 1);
    // Deleting the only context and making a new one shows the reset: culling is CW again although
    // FRONT and CW were set, the colour is white and the clear colour's blue is 0.
    wglMakeCurrent(NULL, NULL);
    ASSERT_TRUE(wglDeleteContext(m_hRC));
    // m_hRC is replaced so the fixture keeps holding the context that is current.
    m_hRC = wglCreateContext(m_pWindow->DC());
    ASSERT_TRUE(m_hRC);
    ASSERT_TRUE(wglMakeCurrent(m_pWindow->DC(), m_hRC));
    glEnable(gl::CULL_FACE);
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_CW), RenderState(D3DRS_CULLMODE));
    GLint colour[4] = {0, 0, 0, 0}, clear[4] = {1, 1, 1, 1};
    glGetIntegerv(gl::CURRENT_COLOR, colour);
    glGetIntegerv(gl::COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(0x7FFFFFFF, colour[0]);
    EXPECT_EQ(0, clear[2]);
}

TEST_F(GlStateTest, CullFaceIsRememberedUntilCullingIsOn)
{
    glCullFace(gl::BACK);
    // glCullFace with culling off only records the mode; the render state stays NONE.
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_NONE), RenderState(D3DRS_CULLMODE)) << "culling is off";
    EXPECT_FALSE(glIsEnabled(gl::CULL_FACE)) << "culling is off whatever mode is remembered";
    GLint on = -1;
    glGetIntegerv(gl::CULL_FACE, &on);
    EXPECT_EQ(0, on) << "the device answers glGetIntegerv";

    // A caller that saves the capability and puts it back leaves culling off.
    GLboolean saved = glIsEnabled(gl::CULL_FACE);
    glDisable(gl::CULL_FACE);
    if (saved)
        glEnable(gl::CULL_FACE);
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_NONE), RenderState(D3DRS_CULLMODE)) << "restoring kept culling off";

    glEnable(gl::CULL_FACE);
    // Enabling applies the recorded BACK mode: with counterclockwise fronts the back faces are
    // clockwise, so D3DCULL_CW.
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_CW), RenderState(D3DRS_CULLMODE));
    EXPECT_TRUE(glIsEnabled(gl::CULL_FACE));
    GLint mode = 0;
    glGetIntegerv(gl::CULL_FACE_MODE, &mode);
    EXPECT_EQ(static_cast<GLint>(gl::BACK), mode);
    glCullFace(gl::FRONT);
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_CCW), RenderState(D3DRS_CULLMODE)) << "written while culling is on";
    glGetIntegerv(gl::CULL_FACE_MODE, &mode);
    EXPECT_EQ(static_cast<GLint>(gl::FRONT), mode);

    // With clockwise fronts the back faces are counterclockwise, so culling BACK becomes
    // D3DCULL_CCW, written at once because culling is on.
    glFrontFace(gl::CW);
    glCullFace(gl::BACK);
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_CCW), RenderState(D3DRS_CULLMODE));
    glDisable(gl::CULL_FACE);
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_NONE), RenderState(D3DRS_CULLMODE));
    glEnable(gl::CULL_FACE);
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_CCW), RenderState(D3DRS_CULLMODE)) << "disabling keeps the remembered mode";
}

TEST_F(GlStateTest, BlendFactorsAndTheirAnswers)
{
    glBlendFunc(gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(static_cast<DWORD>(D3DBLEND_SRCALPHA), RenderState(D3DRS_SRCBLEND));
    EXPECT_EQ(static_cast<DWORD>(D3DBLEND_INVSRCALPHA), RenderState(D3DRS_DESTBLEND));
    GLint src = 0, dst = 0;
    glGetIntegerv(gl::BLEND_SRC, &src);
    glGetIntegerv(gl::BLEND_DST, &dst);
    EXPECT_EQ(static_cast<GLint>(gl::SRC_ALPHA), src);
    EXPECT_EQ(static_cast<GLint>(gl::ONE_MINUS_SRC_ALPHA), dst);

    glBlendFunc(gl::SRC_COLOR, gl::ONE);   // no source factor: the source stays
    // The valid destination factor of the same call is still written, since each factor is checked
    // on its own; below, DST_COLOR, a source-only factor in OpenGL 1.1, sets D3DBLEND_DESTCOLOR.
    EXPECT_EQ(static_cast<DWORD>(D3DBLEND_SRCALPHA), RenderState(D3DRS_SRCBLEND));
    EXPECT_EQ(static_cast<DWORD>(D3DBLEND_ONE), RenderState(D3DRS_DESTBLEND));
    glBlendFunc(gl::DST_COLOR, gl::DST_COLOR);   // no destination factor: the destination stays
    EXPECT_EQ(static_cast<DWORD>(D3DBLEND_DESTCOLOR), RenderState(D3DRS_SRCBLEND));
    EXPECT_EQ(static_cast<DWORD>(D3DBLEND_ONE), RenderState(D3DRS_DESTBLEND));
}

TEST_F(GlStateTest, TestsMasksAndModes)
{
    glAlphaFunc(gl::NEVER + 4, 0.5f);   // GL_GREATER
    EXPECT_EQ(static_cast<DWORD>(D3DCMP_GREATER), RenderState(D3DRS_ALPHAFUNC));
    // The reference 0.5 becomes a byte: 0.5 × 255 = 127.5 lands on 127, and ALPHA_TEST_REF answers
    // that byte in integer colour form.
    EXPECT_EQ(127u, RenderState(D3DRS_ALPHAREF));
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(gl::ALPHA_TEST_FUNC, v);
    EXPECT_EQ(static_cast<GLint>(gl::NEVER + 4), v[0]);
    glGetIntegerv(gl::ALPHA_TEST_REF, v);
    EXPECT_EQ(kgl::ColorByteToInt(127), v[0]);

    glDepthFunc(gl::NEVER + 3);   // GL_LEQUAL
    EXPECT_EQ(static_cast<DWORD>(D3DCMP_LESSEQUAL), RenderState(D3DRS_ZFUNC));
    glGetIntegerv(gl::DEPTH_FUNC, v);
    EXPECT_EQ(static_cast<GLint>(gl::NEVER + 3), v[0]);
    glDepthMask(0);
    EXPECT_EQ(0u, RenderState(D3DRS_ZWRITEENABLE));
    glDepthMask(1);
    EXPECT_EQ(1u, RenderState(D3DRS_ZWRITEENABLE));

    glColorMask(1, 0, 1, 0);
    // Each mask flag maps to a D3DCOLORWRITEENABLE bit: red 1 plus blue 4 gives 5.
    EXPECT_EQ(5u, RenderState(D3DRS_COLORWRITEENABLE));
    // Five slots preset to 9 show that exactly four booleans are written.
    GLboolean b[5] = {9, 9, 9, 9, 9};
    glGetBooleanv(gl::COLOR_WRITEMASK, b);
    EXPECT_EQ(1, b[0]);
    EXPECT_EQ(0, b[1]);
    EXPECT_EQ(1, b[2]);
    EXPECT_EQ(0, b[3]);
    EXPECT_EQ(9, b[4]) << "four answers, no more";
    // glGetBooleanv writes nothing for BLEND, so b[0] keeps the 1 from the mask answer.
    glGetBooleanv(gl::BLEND, b);
    EXPECT_EQ(1, b[0]) << "only the write mask is answered";
    glColorMask(1, 1, 1, 1);

    // Each case sets a mode through a captureless lambda, then checks the render state and the
    // integer and double answers.
    struct ModeCase
    {
        void (*set)(GLenum);
        GLenum mode;
        D3DRENDERSTATETYPE state;
        DWORD value;
        GLenum query;
    } modes[] = {
        {[](GLenum m) { glShadeModel(m); }, gl::FLAT, D3DRS_SHADEMODE, D3DSHADE_FLAT, gl::SHADE_MODEL},
        {[](GLenum m) { glShadeModel(m); }, gl::SMOOTH, D3DRS_SHADEMODE, D3DSHADE_GOURAUD, gl::SHADE_MODEL},
        {[](GLenum m) { glPolygonMode(gl::FRONT_AND_BACK, m); }, gl::POINT, D3DRS_FILLMODE, D3DFILL_POINT, gl::POLYGON_MODE},
        {[](GLenum m) { glPolygonMode(gl::FRONT_AND_BACK, m); }, gl::LINE, D3DRS_FILLMODE, D3DFILL_WIREFRAME, gl::POLYGON_MODE},
        {[](GLenum m) { glPolygonMode(gl::FRONT_AND_BACK, m); }, gl::FILL, D3DRS_FILLMODE, D3DFILL_SOLID, gl::POLYGON_MODE},
    };
    for (const ModeCase &c : modes) {
        c.set(c.mode);
        EXPECT_EQ(c.value, RenderState(c.state)) << std::hex << c.mode;
        GLint answer = 0;
        GLdouble d = 0;
        glGetIntegerv(c.query, &answer);
        glGetDoublev(c.query, &d);
        EXPECT_EQ(static_cast<GLint>(c.mode), answer) << std::hex << c.mode;
        EXPECT_EQ(static_cast<double>(c.mode), d) << std::hex << c.mode;
    }
    // The last shade case was SMOOTH, so an unknown mode leaves GOURAUD.
    glShadeModel(0x1234);
    EXPECT_EQ(static_cast<DWORD>(D3DSHADE_GOURAUD), RenderState(D3DRS_SHADEMODE)) << "unknown modes are ignored";
}

TEST_F(GlStateTest, FogSettings)
{
    glFogf(gl::FOG_START, 2.5f);
    glFogf(gl::FOG_END, 40.0f);
    glFogf(gl::FOG_DENSITY, 0.25f);
    glFogf(gl::FOG_MODE, 7.0f);   // not a float setting: ignored
    // Float render states hold the float's bits in a DWORD, so the value is copied back bit for
    // bit.
    auto asFloat = [](DWORD bits) {
        float f;
        memcpy(&f, &bits, 4);
        return f;
    };
    EXPECT_EQ(2.5f, asFloat(RenderState(D3DRS_FOGSTART)));
    EXPECT_EQ(40.0f, asFloat(RenderState(D3DRS_FOGEND)));
    EXPECT_EQ(0.25f, asFloat(RenderState(D3DRS_FOGDENSITY)));
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(gl::FOG_START, v);
    EXPECT_EQ(3, v[0]) << "rounded to the nearest integer";
    glGetIntegerv(gl::FOG_END, v);
    EXPECT_EQ(40, v[0]);

    struct Case
    {
        GLint mode;
        DWORD table;
    } modes[] = {{static_cast<GLint>(gl::LINEAR), D3DFOG_LINEAR}, {static_cast<GLint>(gl::EXP), D3DFOG_EXP},
                 {static_cast<GLint>(gl::EXP2), D3DFOG_EXP2}};
    for (const Case &c : modes) {
        glFogi(gl::FOG_MODE, c.mode);
        EXPECT_EQ(c.table, RenderState(D3DRS_FOGTABLEMODE));
    }
    // Neither an unknown mode nor LINEAR given to FOG_START changes the table mode, which stays at
    // the last valid EXP2.
    glFogi(gl::FOG_MODE, 0x1234);
    glFogi(gl::FOG_START, static_cast<GLint>(gl::LINEAR));
    EXPECT_EQ(static_cast<DWORD>(D3DFOG_EXP2), RenderState(D3DRS_FOGTABLEMODE));

    const GLfloat colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    glFogfv(gl::FOG_COLOR, colour);
    // D3DCOLOR is ARGB: alpha 1 and red 1 give 0xFF, green 0.5 gives 0x7F (127.5 lands on 127),
    // blue gives 0.
    EXPECT_EQ(0xFFFF7F00u, RenderState(D3DRS_FOGCOLOR));
    glGetIntegerv(gl::FOG_COLOR, v);
    EXPECT_EQ(kgl::ColorByteToInt(255), v[0]);
    EXPECT_EQ(kgl::ColorByteToInt(127), v[1]);
    EXPECT_EQ(0, v[2]);
    EXPECT_EQ(kgl::ColorByteToInt(255), v[3]);
}

TEST_F(GlStateTest, ColoursReachTheMaterialAndTheClear)
{
    glColor4d(1, 0, 0, 0.5);
    // Alpha 0.5 becomes 0x7F in the top byte of the ARGB colour; the material's diffuse, ambient
    // and specular take the colour with emissive and power at zero, and alpha is compared within
    // 0.005 because 0x7F / 255 is about 0.498.
    EXPECT_EQ(0x7FFF0000u, g_gl.currentColour);
    D3DMATERIAL9 m;
    Device()->GetMaterial(&m);
    EXPECT_FLOAT_EQ(1.0f, m.Diffuse.r);
    EXPECT_FLOAT_EQ(0.0f, m.Diffuse.g);
    EXPECT_NEAR(0.5f, m.Diffuse.a, 0.005f);
    EXPECT_FLOAT_EQ(m.Diffuse.r, m.Ambient.r);
    EXPECT_FLOAT_EQ(m.Diffuse.a, m.Specular.a);
    EXPECT_EQ(0.0f, m.Emissive.r);
    EXPECT_EQ(0.0f, m.Power);

    struct Case
    {
        void (*set)();
        D3DCOLOR colour;
    } cases[] = {
        {[] { glColor3f(0, 1, 0); }, 0xFF00FF00},
        {[] { glColor3d(0, 0, 1); }, 0xFF0000FF},
        {[] { glColor4f(1, 1, 1, 0); }, 0x00FFFFFF},
        {[] { const GLubyte v[3] = {0x10, 0x20, 0x30}; glColor3ubv(v); }, 0xFF102030},
        {[] { const GLubyte v[4] = {0x10, 0x20, 0x30, 0x40}; glColor4ubv(v); }, 0x40102030},
    };
    for (const Case &c : cases) {
        c.set();
        EXPECT_EQ(c.colour, g_gl.currentColour);
    }
    // The last case set 0x40102030, so the red element comes from 0x10 and alpha from 0x40.
    GLint v[4];
    glGetIntegerv(gl::CURRENT_COLOR, v);
    EXPECT_EQ(kgl::ColorByteToInt(0x10), v[0]);
    EXPECT_EQ(kgl::ColorByteToInt(0x40), v[3]);

    // Colours are stored without a context too.
    wglMakeCurrent(m_pWindow->DC(), NULL);
    glColor3f(1, 0, 1);
    glClearColor(0, 0, 1, 1);
    glClearDepth(0.5);
    wglMakeCurrent(m_pWindow->DC(), m_hRC);
    EXPECT_EQ(0xFFFF00FFu, g_gl.currentColour);
    glGetIntegerv(gl::COLOR_CLEAR_VALUE, v);
    EXPECT_EQ(0, v[0]);
    EXPECT_EQ(kgl::ColorByteToInt(255), v[2]);
    glGetIntegerv(gl::DEPTH_CLEAR_VALUE, v);
    // Depth 0.5 answers about half of 0x7FFFFFFF, i.e. 1073741823, within 2 for rounding.
    EXPECT_NEAR(1073741823.0, v[0], 2.0);
    glClear(gl::COLOR_BUFFER_BIT);
    EXPECT_EQ(0xFFFF0000u, Pixel(5, 5)) << "cleared to blue (0xAABBGGRR)";
    // The clear colour changes to yellow but only depth is cleared, so the pixel stays blue.
    glClearColor(1, 1, 0, 1);
    glClear(gl::DEPTH_BUFFER_BIT);
    EXPECT_EQ(0xFFFF0000u, Pixel(5, 5)) << "only the depth was cleared";
}

TEST_F(GlStateTest, MatrixStacks)
{
    glLoadIdentity();
    glTranslated(1, 0, 0);
    // The modelview matrix goes to the device's view transform.
    D3DMATRIX view = Transform(D3DTS_VIEW);
    D3DXMATRIX expected;
    D3DXMatrixTranslation(&expected, 1, 0, 0);
    EXPECT_EQ(0, memcmp(&view, &expected, sizeof(view))) << "a pure translation";

    glPushMatrix();
    glScaled(2, 3, 4);
    view = Transform(D3DTS_VIEW);
    EXPECT_FLOAT_EQ(2.0f, view._11);
    EXPECT_FLOAT_EQ(3.0f, view._22);
    // Scaling is multiplied onto the right of the translation, so the translation row _41 keeps 1.
    EXPECT_FLOAT_EQ(1.0f, view._41) << "scaling is applied locally, inside the translation";
    glPopMatrix();
    view = Transform(D3DTS_VIEW);
    EXPECT_EQ(0, memcmp(&view, &expected, sizeof(view)));

    // Rotation in degrees about an axis: x goes to y for 90 degrees about z.
    glLoadIdentity();
    // D3DXVec3TransformCoord uses row vectors, the layout the device's matrix is stored in.
    glRotatef(90, 0, 0, 1);
    view = Transform(D3DTS_VIEW);
    D3DXVECTOR3 x(1, 0, 0), out;
    D3DXVec3TransformCoord(&out, &x, reinterpret_cast<const D3DXMATRIX *>(&view));
    EXPECT_NEAR(0.0f, out.x, 1e-6);
    EXPECT_NEAR(1.0f, out.y, 1e-6);

    // The texture mode selects the projection stack.
    glMatrixMode(gl::TEXTURE);
    glLoadIdentity();
    glTranslatef(0, 5, 0);
    // The projection as loaded (glGet answers it); the device's is moved up by half a pixel of
    // the 64-pixel viewport and left by 1/128 of a pixel less.
    auto loaded = [] {
        D3DXMATRIX m;
        glGetFloatv(gl::PROJECTION_MATRIX, reinterpret_cast<GLfloat *>(&m));
        return m;
    };
    EXPECT_FLOAT_EQ(5.0f, loaded()._42);
    EXPECT_FLOAT_EQ(5.0f + 1.0f / kSize, Transform(D3DTS_PROJECTION)._42);
    EXPECT_FLOAT_EQ(-(63.0f / 64.0f) / kSize, Transform(D3DTS_PROJECTION)._41);
    GLint mode = 0;
    glGetIntegerv(gl::MATRIX_MODE, &mode);
    // The texture mode is stored as PROJECTION, which is what MATRIX_MODE answers.
    EXPECT_EQ(static_cast<GLint>(gl::PROJECTION), mode);

    glLoadIdentity();
    // glFrustum loads the right-handed Direct3D off-centre matrix, so the loaded projection equals
    // D3DX's bit for bit.
    glFrustum(-1, 1, -0.5, 0.5, 1, 100);
    D3DXMATRIX frustum;
    D3DXMatrixPerspectiveOffCenterRH(&frustum, -1, 1, -0.5f, 0.5f, 1, 100);
    D3DMATRIX projection = loaded();
    EXPECT_EQ(0, memcmp(&projection, &frustum, sizeof(frustum)));

    const GLdouble md[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    glLoadMatrixd(md);
    // The translation (7, 8, 9) sits in elements 12 to 14; z reaches the device unchanged, while x
    // and y get the half-pixel shift.
    EXPECT_FLOAT_EQ(9.0f, Transform(D3DTS_PROJECTION)._43);
    GLfloat pf[17];
    // pf[16] preset to -1 shows that exactly 16 floats are written.
    pf[16] = -1;
    glGetFloatv(gl::PROJECTION_MATRIX, pf);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<float>(md[i]), pf[i]);
    EXPECT_EQ(-1.0f, pf[16]);

    glMatrixMode(gl::MODELVIEW);
    const GLfloat mf[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.4f, 0.6f, 0, 1};
    glLoadMatrixf(mf);
    GLint mi[16];
    glGetIntegerv(gl::MODELVIEW_MATRIX, mi);
    // Translations 0.4 and 0.6 round to 0 and 1.
    EXPECT_EQ(0, mi[12]) << "rounded";
    EXPECT_EQ(1, mi[13]);
    glLoadIdentity();
    glTranslated(1, 2, 3);
    GLdouble m[16];
    glGetDoublev(gl::MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; ++i) {
        // Expected: the identity with the translation (1, 2, 3) in elements 12 to 14.
        double e = (i == 0 || i == 5 || i == 10 || i == 15) ? 1 : i == 12 ? 1 : i == 13 ? 2 : i == 14 ? 3 : 0;
        EXPECT_EQ(e, m[i]) << i;
    }
    EXPECT_TRUE(std::isfinite(m[0]));
}

TEST_F(GlStateTest, ViewportAndScissor)
{
    // OpenGL y counts from the bottom and the device's from the top, clipped to the 64-pixel
    // window: for y 10, height 64 the top would be 64 - 74 = -10, clipped to 0 with 54 rows; for y
    // 20, height 20 the top is 64 - 40 = 24.
    struct Case
    {
        GLint x, y;
        GLsizei w, h;
        DWORD X, Y, W, H;
        GLint answer[4];
    } cases[] = {
        {0, 0, 64, 64, 0, 0, 64, 64, {0, 0, 64, 64}},
        {0, 10, 64, 64, 0, 0, 64, 54, {0, 10, 64, 54}},
        {10, 20, 30, 20, 10, 24, 30, 20, {10, 20, 30, 20}},
    };
    for (const Case &c : cases) {
        glViewport(c.x, c.y, c.w, c.h);
        D3DVIEWPORT9 vp;
        Device()->GetViewport(&vp);
        EXPECT_EQ(c.X, vp.X);
        EXPECT_EQ(c.Y, vp.Y);
        EXPECT_EQ(c.W, vp.Width);
        EXPECT_EQ(c.H, vp.Height);
        // The fifth slot proves only four values are written.
        GLint answer[5] = {-1, -1, -1, -1, -1};
        glGetIntegerv(gl::VIEWPORT, answer);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.answer[i], answer[i]) << i;
        EXPECT_EQ(-1, answer[4]);
    }
    GLint range[2];
    // The depth range 0 to 1 answers in integer form as 0 and 0x7FFFFFFF.
    glGetIntegerv(gl::DEPTH_RANGE, range);
    EXPECT_EQ(0, range[0]);
    EXPECT_EQ(2147483647, range[1]);

    // The scissor box flips the same way: top = 64 - (20 + 40) = 4, bottom = 4 + 40 = 44.
    glScissor(10, 20, 30, 40);
    RECT r;
    Device()->GetScissorRect(&r);
    EXPECT_EQ(10, r.left);
    EXPECT_EQ(4, r.top);
    EXPECT_EQ(40, r.right);
    EXPECT_EQ(44, r.bottom);
    GLint box[4];
    glGetIntegerv(gl::SCISSOR_BOX, box);
    EXPECT_EQ(10, box[0]);
    EXPECT_EQ(20, box[1]);
    EXPECT_EQ(30, box[2]);
    EXPECT_EQ(40, box[3]);

    // A clear covers the whole window, not only the viewport.
    glViewport(10, 20, 30, 20);
    ClearScene();
    EXPECT_EQ(0xFF000000u, Pixel(0, 0));
    EXPECT_EQ(0xFF000000u, Pixel(63, 63));
    D3DVIEWPORT9 vp;
    Device()->GetViewport(&vp);
    EXPECT_EQ(10u, vp.X) << "the viewport is kept";
    EXPECT_EQ(30u, vp.Width);

    // Drawing is clipped by the scissor box.
    glViewport(0, 0, kSize, kSize);
    glEnable(gl::SCISSOR_TEST);
    // The box covers x 0 to 31, the left half, so Pixel(50, 10) stays black.
    glScissor(0, 0, 32, 64);
    glColor3f(1, 1, 1);
    glBegin(gl::QUADS);
    glVertex2d(-1, -1);
    glVertex2d(1, -1);
    glVertex2d(1, 1);
    glVertex2d(-1, 1);
    glEnd();
    glDisable(gl::SCISSOR_TEST);
    EXPECT_EQ(0xFFFFFFFFu, Pixel(10, 10));
    EXPECT_EQ(0xFF000000u, Pixel(50, 10)) << "outside the scissor box";
}

TEST_F(GlStateTest, ResizeResetsTheDeviceOnce)
{
    glEnable(gl::BLEND);
    glTranslated(1, 0, 0);
    // Resizing and then setting a viewport of the new size resets the device: the view translation
    // is lost, render states are kept and the lockable target takes the new size.
    m_pWindow->Resize(80, 48);
    glViewport(0, 0, 80, 48);
    EXPECT_FLOAT_EQ(0.0f, Transform(D3DTS_VIEW)._41) << "the reset restored the default matrices";
    EXPECT_EQ(1u, RenderState(D3DRS_ALPHABLENDENABLE)) << "render states survive the reset";
    D3DSURFACE_DESC desc;
    ASSERT_TRUE(g_gl.lockableTarget);
    g_gl.lockableTarget->GetDesc(&desc);
    EXPECT_EQ(80u, desc.Width);
    EXPECT_EQ(48u, desc.Height);

    // The viewport already has the current size, so no reset happens and the new translation
    // stays.
    glTranslated(1, 0, 0);
    glViewport(0, 0, 80, 48);
    EXPECT_FLOAT_EQ(1.0f, Transform(D3DTS_VIEW)._41) << "the same size does not reset again";

    // Drawing and reading still work after the reset.
    ClearScene();
    glColor3f(0, 1, 0);
    // The oversized triangle covers the whole viewport, including (70, 40), which lies beyond the
    // old 64-pixel width.
    glBegin(gl::TRIANGLES);
    glVertex2d(-1, -1);
    glVertex2d(3, -1);
    glVertex2d(-1, 3);
    glEnd();
    EXPECT_EQ(0xFF00FF00u, Pixel(70, 40));
    EXPECT_TRUE(wglSwapBuffers(m_pWindow->DC()));
}

TEST_F(GlStateTest, StringsAndUnansweredNames)
{
    EXPECT_STREQ("Microsoft Corporation", reinterpret_cast<const char *>(glGetString(gl::VENDOR)));
    EXPECT_STREQ("GL_ARB_occlusion_query GL_ARB_vertex_buffer_object GL_EXT_multi_draw_arrays",
                 reinterpret_cast<const char *>(glGetString(gl::EXTENSIONS)));
    const char *renderer = reinterpret_cast<const char *>(glGetString(gl::RENDERER));
    ASSERT_TRUE(renderer);
    D3DADAPTER_IDENTIFIER9 id;
    ASSERT_EQ(S_OK, g_gl.d3d->GetAdapterIdentifier(0, 0, &id));
    // The renderer string is the adapter description cut to 127 characters.
    EXPECT_EQ(std::string(id.Description).substr(0, 127), renderer);
    const char *version = reinterpret_cast<const char *>(glGetString(gl::VERSION));
    ASSERT_TRUE(version);
    EXPECT_EQ(0, strncmp(version, "9.0", 3)) << version;
    // A name outside the answered ones returns null.
    EXPECT_EQ(nullptr, glGetString(0x1F04));

    // v and f start at -5; names with no answer, and VIEWPORT asked through glGetFloatv, leave
    // them untouched.
    GLint v[4] = {-5, -5, -5, -5};
    glGetIntegerv(0x1234, v);
    glGetIntegerv(gl::COLOR_CLEAR_VALUE + 0x1000, v);
    GLfloat f = -5;
    glGetFloatv(gl::VIEWPORT, &f);   // answered by glGetIntegerv only
    EXPECT_EQ(-5, v[0]);
    EXPECT_EQ(-5.0f, f);
    GLint one = 0;
    // The window is double-buffered and draws to the back buffer.
    glGetIntegerv(gl::DOUBLEBUFFER, &one);
    EXPECT_EQ(1, one);
    glGetIntegerv(gl::DRAW_BUFFER, &one);
    EXPECT_EQ(static_cast<GLint>(gl::BACK), one);
}

TEST_F(GlStateTest, StencilAnswers)
{
    // The stencil states are set on the device directly; glGetIntegerv translates them back to
    // OpenGL names, e.g. D3DCMP_EQUAL to GL_EQUAL (NEVER + 2).
    Device()->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    Device()->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_REPLACE);
    Device()->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCRSAT);
    Device()->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INVERT);
    Device()->SetRenderState(D3DRS_STENCILREF, 3);
    struct Case
    {
        GLenum name;
        GLint expected;
    } cases[] = {
        {gl::STENCIL_FUNC, static_cast<GLint>(gl::NEVER + 2)},
        {gl::STENCIL_FAIL, static_cast<GLint>(gl::REPLACE)},
        {gl::STENCIL_PASS_DEPTH_FAIL, -9},   // a saturating increment has no OpenGL 1.1 name
        {gl::STENCIL_PASS_DEPTH_PASS, static_cast<GLint>(gl::INVERT)},
        {gl::STENCIL_REF, 3},
        {gl::STENCIL_CLEAR_VALUE, 0},
        {gl::STENCIL_VALUE_MASK, -1},
    };
    for (const Case &c : cases) {
        // The -9 start is also the expected answer for the saturating increment, which leaves v
        // unwritten; the value mask answers -1, all bits set.
        GLint v = -9;
        glGetIntegerv(c.name, &v);
        EXPECT_EQ(c.expected, v) << std::hex << c.name;
    }
}
