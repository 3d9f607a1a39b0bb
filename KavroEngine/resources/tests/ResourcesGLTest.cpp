// Shaders and textures on a real OpenGL context: the factory's initialisation of the shader
// runtime, texture upload (with the divisor, the NO DATA image and the release of pixels), the
// deferred deletion of names, the binding of vertex, fragment and grass programs, and a program
// the driver rejects. Each test draws into a hidden window and reads the pixels back.
#define KAVROENGINE_BUILD
#include <GL/glew.h>

#include "GLTestWindow.h"
#include "ImportPatch.h"
#include "MessageCapture.h"

#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroResources.h>

#include "Factory.h"
#include "Shader.h"
#include "ShaderBinding.h"
#include "StreamApi.h"
#include "Texture.h"

#include <Cg/cg.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

uint8_t Red(uint32_t p) { return p & 0xFF; }
uint8_t Green(uint32_t p) { return (p >> 8) & 0xFF; }
uint8_t Blue(uint32_t p) { return (p >> 16) & 0xFF; }

class ResourcesGL : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &m_pFactory), S_OK);
        m_pOwn = kavro::FactoryOf(m_pFactory);
        glViewport(0, 0, m_pWindow->GetWidth(), m_pWindow->GetHeight());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override
    {
        kavro::CurrentRenderContext().VertexShader = nullptr;
        if (m_pFactory)
            m_pFactory->Release();
        GLTest::TearDown();
    }

    IKavroEngineTexture *NewTexture(TYPECODE code, UINT w, UINT h, const void *pixels)
    {
        IKavroEngineTexture *texture = nullptr;
        EXPECT_EQ(m_pFactory->CreateTexture(&IID_IKavroEngineTexture, code, w, h, const_cast<void *>(pixels),
                                            TEXTURESOURCE_RAW, &texture),
                  S_OK);
        return texture;
    }

    IKavroEngineShader *NewShader(const GUID &classId, const char *source)
    {
        IKavroEngineShader *shader = nullptr;
        EXPECT_EQ(CreateShader(m_pFactory, &IID_IKavroEngineShader, &classId, &shader), S_OK);
        if (shader && source)
            shader->SetProgramCode(SHADERCODE_PROGRAM, source, FALSE);
        return shader;
    }

    // A quad over the whole viewport at depth z, texture coordinates 0..1 from the bottom left.
    static void FullQuad(double z = 0.0)
    {
        glBegin(GL_QUADS);
        glTexCoord2d(0, 0);
        glVertex3d(-1, -1, z);
        glTexCoord2d(1, 0);
        glVertex3d(1, -1, z);
        glTexCoord2d(1, 1);
        glVertex3d(1, 1, z);
        glTexCoord2d(0, 1);
        glVertex3d(-1, 1, z);
        glEnd();
    }

    // The size of the texture bound now at level 0.
    static void BoundSize(GLint &w, GLint &h)
    {
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    }

    static CKavroEngineTexture *Own(IKavroEngineTexture *t) { return kavro::TextureOf(kavro::CoreOf(t)); }

    uint32_t Centre() const { return m_pWindow->ReadPixel(m_pWindow->GetWidth() / 2, m_pWindow->GetHeight() / 2); }

    IKavroEngineFactory *m_pFactory = nullptr;
    CKavroEngineFactory *m_pOwn = nullptr;
};

TEST_F(ResourcesGL, InitializeCreatesTheShaderRuntime)
{
    int capability = -1;
    EXPECT_EQ(m_pFactory->GetCapability(0, &capability), E_PENDING);
    EXPECT_EQ(m_pOwn->ShaderContext(), nullptr);
    EXPECT_EQ(m_pOwn->VertexProfile(), CG_PROFILE_UNKNOWN);

    ASSERT_EQ(m_pFactory->Initialize(), S_OK);
    EXPECT_NE(m_pOwn->ShaderContext(), nullptr);
    EXPECT_EQ(m_pOwn->VertexProfile(), CG_PROFILE_GLSLV);
    EXPECT_EQ(m_pOwn->FragmentProfile(), CG_PROFILE_GLSLF);
    EXPECT_EQ(m_pFactory->GetCapability(0, &capability), S_OK);
    EXPECT_EQ(capability, 1);
    EXPECT_EQ(m_pFactory->Initialize(), E_ABORT);
}

TEST_F(ResourcesGL, TexturesUploadRowsFromTheTopAsTheFirstRow)
{
    // 2 x 2: first row red, green; second row blue, white.
    const uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const struct { TYPECODE code; const uint8_t *pixels; } kinds[] = {{TC_TEXTURE_RGB24, rgb},
                                                                      {TC_TEXTURE_RGBA32, rgba}};
    for (const auto &k : kinds) {
        IKavroEngineTexture *texture = NewTexture(k.code, 2, 2, k.pixels);
        texture->SetFilter(TEXTUREFILTER_MAG, 0);
        texture->SetFilter(TEXTUREFILTER_MIN, 0);
        const VERTEX3DT corners[4] = {{-1, -1, 0, 0, 0}, {1, -1, 0, 1, 0}, {1, 1, 0, 1, 1}, {-1, 1, 0, 0, 1}};
        ASSERT_EQ(texture->Draw(TEXTUREDRAW_OPENGL, corners), S_OK);
        EXPECT_NE(Own(texture)->GLName(), 0u);
        EXPECT_EQ(Own(texture)->GLContext(), wglGetCurrentContext());
        // Texture coordinate t = 0 (the bottom of the quad) shows the first row.
        const int w = m_pWindow->GetWidth(), h = m_pWindow->GetHeight();
        EXPECT_EQ(m_pWindow->ReadPixel(w / 4, h / 4) & 0xFFFFFF, 0x0000FFu) << std::hex << k.code;   // red
        EXPECT_EQ(m_pWindow->ReadPixel(3 * w / 4, h / 4) & 0xFFFFFF, 0x00FF00u) << std::hex << k.code;
        EXPECT_EQ(m_pWindow->ReadPixel(w / 4, 3 * h / 4) & 0xFFFFFF, 0xFF0000u) << std::hex << k.code;
        EXPECT_EQ(m_pWindow->ReadPixel(3 * w / 4, 3 * h / 4) & 0xFFFFFF, 0xFFFFFFu) << std::hex << k.code;
        texture->Release();
    }
}

TEST_F(ResourcesGL, BlendedQuadsTakeTheTextureColourAndTheCurrentAlpha)
{
    const uint8_t red[] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    IKavroEngineTexture *texture = NewTexture(TC_TEXTURE_RGBA32, 2, 2, red);
    const VERTEX3DT corners[4] = {{-1, -1, 0, 0, 0}, {1, -1, 0, 1, 0}, {1, 1, 0, 1, 1}, {-1, 1, 0, 0, 1}};
    // The current colour is blue at half alpha: the texture's colour replaces it, the alphas
    // multiply; without blending the texture stands alone.
    const struct { bool blend; int red; } cases[] = {{true, 128}, {false, 255}};
    for (const auto &c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4ub(0, 0, 255, 128);
        if (c.blend) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        ASSERT_EQ(texture->Draw(TEXTUREDRAW_OPENGL, corners), S_OK);
        glDisable(GL_BLEND);
        const uint32_t p = Centre();
        EXPECT_NEAR(Red(p), c.red, 1) << c.blend;
        EXPECT_EQ(Blue(p), 0) << c.blend;
    }
    texture->Release();
}

TEST_F(ResourcesGL, TheDivisorShrinksAndTheReleaseSettingFreesPixels)
{
    // 4 x 4 RGB whose 2 x 2 blocks have the means 10, 20, 30, 40 (red), truncated from odd sums.
    std::vector<uint8_t> pixels(4 * 4 * 3, 0);
    const uint8_t blocks[2][2][4] = {{{10, 10, 10, 11}, {20, 21, 21, 21}}, {{30, 30, 30, 30}, {40, 40, 41, 42}}};
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx)
            for (int i = 0; i < 4; ++i)
                pixels[((by * 2 + i / 2) * 4 + bx * 2 + i % 2) * 3] = blocks[by][bx][i];
    IKavroEngineTexture *texture = NewTexture(TC_TEXTURE_RGB24, 4, 4, pixels.data());

    const struct { int quality; GLint side; } cases[] = {{0, 4}, {1, 2}, {8, 2}};
    for (const auto &c : cases) {
        ASSERT_EQ(m_pFactory->SetSetting(SETTING_TEXTUREQUALITY, c.quality), S_OK);
        ASSERT_EQ(texture->Upload(), S_OK);
        glBindTexture(GL_TEXTURE_2D, Own(texture)->GLName());
        GLint w = 0, h = 0;
        BoundSize(w, h);
        EXPECT_EQ(w, c.side) << c.quality;
        EXPECT_EQ(h, c.side) << c.quality;
        std::vector<uint8_t> got(static_cast<size_t>(w * h * 3));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, got.data());
        if (c.side == 2)
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(got[i * 3], 10 * (i + 1)) << c.quality << " block " << i;
        else
            EXPECT_EQ(got, pixels);
    }

    // A change of the divisor gives the OpenGL texture back.
    ASSERT_NE(Own(texture)->GLName(), 0u);
    const GLuint old = Own(texture)->GLName();
    ASSERT_EQ(m_pFactory->SetSetting(SETTING_TEXTUREQUALITY, 0), S_OK);
    EXPECT_EQ(Own(texture)->GLName(), 0u);
    EXPECT_FALSE(glIsTexture(old));
    EXPECT_TRUE(m_pOwn->TextureDeletions().IsEmpty());
    EXPECT_EQ(texture->ReleaseGLTexture(), E_ABORT);

    // With the release setting the first upload frees the pixels: the next shows NO DATA and
    // the texture cannot be written any more.
    m_pFactory->SetSetting(SETTING_RELEASECLIENTDATA, 1);
    ASSERT_EQ(texture->Upload(), S_OK);
    EXPECT_FALSE(Own(texture)->HasPixels());
    ASSERT_EQ(texture->Upload(), S_OK);
    GLint w = 0, h = 0;
    BoundSize(w, h);
    EXPECT_EQ(w, 16);
    std::vector<uint8_t> got(16 * 16 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, got.data());
    EXPECT_EQ(memcmp(got.data(), kavro::NoDataImage(), got.size()), 0);
    IStdStream *stream = nullptr;
    EXPECT_EQ(reinterpret_cast<IKavroEngineObject *>(texture)->WriteToStream(stream, nullptr), E_ABORT);
    UINT width = 0;
    texture->GetWidth(&width);
    EXPECT_EQ(width, 4u);
    texture->Release();
}

TEST_F(ResourcesGL, NamesOfAnotherContextWaitForIt)
{
    const uint8_t rgb[12] = {};
    IKavroEngineTexture *texture = NewTexture(TC_TEXTURE_RGB24, 2, 2, rgb);
    ASSERT_EQ(texture->Upload(), S_OK);
    const GLuint name = Own(texture)->GLName();
    HGLRC mine = wglGetCurrentContext();
    HDC dc = wglGetCurrentDC();

    // Released while no context is current: queued, not deleted.
    wglMakeCurrent(NULL, NULL);
    EXPECT_EQ(texture->ReleaseGLTexture(), S_OK);
    EXPECT_EQ(Own(texture)->GLName(), 0u);
    EXPECT_EQ(m_pOwn->TextureDeletions().GetCount(), 1u);
    EXPECT_EQ(texture->Upload(), E_FAIL);
    const VERTEX3DT corners[4] = {};
    EXPECT_EQ(texture->Draw(TEXTUREDRAW_OPENGL, corners), E_FAIL);

    wglMakeCurrent(dc, mine);
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(m_pFactory->ReleaseContextResources(RELEASE_TEXTURES), S_OK);
    EXPECT_TRUE(m_pOwn->TextureDeletions().IsEmpty());
    EXPECT_FALSE(glIsTexture(name));
    texture->Release();
}

// ---- Shader binding --------------------------------------------------------------------------------

const char kColourVertexProgram[] = R"(
struct Out { float4 position : POSITION; float4 color : COLOR0; };
Out main(float4 position : POSITION, uniform float4x4 model_view_proj, uniform float3 fog_color,
         uniform float time)
{
    Out o;
    o.position = mul(model_view_proj, position);
    o.color = float4(fog_color * time, 1);
    return o;
}
)";

const char kDecalFragmentProgram[] = R"(
float4 main(float2 uv : TEXCOORD0, uniform sampler2D decal, uniform float time) : COLOR
{
    return tex2D(decal, uv) * time;
}
)";

kavro::VertexShaderParams VertexParams(double time)
{
    kavro::VertexShaderParams p = {};
    p.Time = time;
    p.FogMode = kavro::kShaderFogNone;
    p.FogColor[0] = 255;
    p.FogColor[1] = 128;
    p.FogColor[2] = 0;
    return p;
}

TEST_F(ResourcesGL, VertexShaderIsInForceBetweenBindAndUnbind)
{
    IKavroEngineShader *shader = NewShader(CLSID_VertexShader, kColourVertexProgram);
    kavro::RenderContext &context = kavro::CurrentRenderContext();
    context.VertexShader = kavro::CoreOf(shader);

    // Compiled at the first bind (the factory initialises itself); fog colour / 255 times time.
    glColor3ub(0, 0, 255);
    kavro::BindVertexShader(VertexParams(1.0));
    FullQuad();
    CShader *own = kavro::ShaderOf(kavro::CoreOf(shader));
    EXPECT_NE(own->Program(), nullptr);
    EXPECT_NE(own->Program(), kavro::FailedProgram());
    EXPECT_NE(own->Param(CVertexShaderParamTable::ModelViewProj), nullptr);
    EXPECT_EQ(own->Param(CVertexShaderParamTable::LightPosition), nullptr);   // not declared
    uint32_t p = Centre();
    EXPECT_EQ(Red(p), 255);
    EXPECT_NEAR(Green(p), 128, 1);
    EXPECT_EQ(Blue(p), 0);

    // A nested object refreshes the matrix: a translated quad lands where the transform says.
    glClear(GL_COLOR_BUFFER_BIT);
    glTranslated(1.0, 0.0, 0.0);
    kavro::UpdateVertexShaderMatrix();
    FullQuad();
    EXPECT_EQ(Red(m_pWindow->ReadPixel(3 * m_pWindow->GetWidth() / 4, 8)), 255);
    EXPECT_EQ(m_pWindow->ReadPixel(m_pWindow->GetWidth() / 4, 8) & 0xFFFFFF, 0u);
    glLoadIdentity();

    // After the unbind the fixed-function colour is back.
    kavro::UnbindVertexShader();
    glClear(GL_COLOR_BUFFER_BIT);
    FullQuad();
    EXPECT_EQ(Centre() & 0xFFFFFF, 0xFF0000u);
    shader->Release();
}

TEST_F(ResourcesGL, FragmentShaderSamplesTheDecalTexture)
{
    const uint8_t grey[] = {200, 100, 50, 200, 100, 50, 200, 100, 50, 200, 100, 50};
    IKavroEngineTexture *texture = NewTexture(TC_TEXTURE_RGB24, 2, 2, grey);
    ASSERT_EQ(texture->Upload(), S_OK);
    IKavroEngineShader *shader = NewShader(CLSID_FragmentShader, kDecalFragmentProgram);

    kavro::FragmentShaderParams params = {};
    params.DecalTexture = Own(texture)->GLName();
    params.Time = 0.5;
    params.FogMode = kavro::kShaderFogNone;
    kavro::BindFragmentShader(kavro::CoreOf(shader), params);
    FullQuad();
    kavro::UnbindFragmentShader(kavro::CoreOf(shader));
    uint32_t p = Centre();
    EXPECT_NEAR(Red(p), 100, 1);
    EXPECT_NEAR(Green(p), 50, 1);
    EXPECT_NEAR(Blue(p), 25, 1);

    // Unbound: untextured fixed function again.
    glColor3ub(1, 2, 3);
    glClear(GL_COLOR_BUFFER_BIT);
    FullQuad();
    EXPECT_EQ(Centre() & 0xFFFFFF, 0x030201u);
    shader->Release();
    texture->Release();
}

TEST_F(ResourcesGL, AFailedShaderIsSkippedUntilItsCodeChanges)
{
    IKavroEngineShader *shader = NewShader(CLSID_VertexShader, "this is no program");
    CShader *own = kavro::ShaderOf(kavro::CoreOf(shader));
    kavro::CurrentRenderContext().VertexShader = kavro::CoreOf(shader);
    glColor3ub(0, 255, 0);
    kavro::BindVertexShader(VertexParams(1.0));
    EXPECT_EQ(own->Program(), kavro::FailedProgram());
    FullQuad();
    kavro::UnbindVertexShader();
    EXPECT_EQ(Centre() & 0xFFFFFF, 0x00FF00u);

    // No second compile: a good program text set behind the object's back is not picked up...
    EXPECT_FALSE(own->NeedsCompile());
    kavro::BindVertexShader(VertexParams(1.0));
    EXPECT_EQ(own->Program(), kavro::FailedProgram());
    kavro::UnbindVertexShader();

    // ...until the program code is set again. Characters above 0xFF reach the compiler as their
    // low bytes ("flo\u0161t" reads "float").
    std::wstring wide(kColourVertexProgram, kColourVertexProgram + sizeof(kColourVertexProgram) - 1);
    size_t at = wide.find(L"float4x4");
    wide[at + 3] = 0x0161;
    shader->SetProgramCode(SHADERCODE_PROGRAM, wide.c_str(), TRUE);
    glClear(GL_COLOR_BUFFER_BIT);
    kavro::BindVertexShader(VertexParams(1.0));
    FullQuad();
    kavro::UnbindVertexShader();
    EXPECT_NE(own->Program(), kavro::FailedProgram());
    EXPECT_EQ(Red(Centre()), 255);

    // Reading the stream forgets the program; the next bind compiles again.
    IStdStream *stream = kavro::CreateMemoryStream();
    ASSERT_NE(stream, nullptr);
    LONG size = 0;
    shader->WriteToStream(stream, &size);
    stream->SetPosition(0);
    shader->ReadFromStream(stream, size, NULL);
    stream->Release();
    EXPECT_EQ(own->Program(), nullptr);
    EXPECT_TRUE(own->NeedsCompile());
    shader->Release();
}

// ---- A program the driver rejects -----------------------------------------------------------------
// The shader runtime finds the driver's shader functions through wglGetProcAddress. The test puts a
// stand-in in front of that import which answers every shader compile as failed, with a log of its
// own, as a driver does for a program beyond its limits.

namespace {

const char kDriverLog[] = "0:7(12): error: too many instructions for this driver";
PFNGLGETSHADERIVPROC g_RealGetShaderiv = nullptr;

// Function pointers of other signatures, as wglGetProcAddress hands them out.
template <class To, class From> To FunctionCast(From f)
{
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(f));
}

void APIENTRY RejectingGetShaderiv(GLuint shader, GLenum name, GLint *value)
{
    if (name == GL_COMPILE_STATUS)
        *value = GL_FALSE;
    else if (name == GL_INFO_LOG_LENGTH)
        *value = sizeof(kDriverLog);
    else
        g_RealGetShaderiv(shader, name, value);
}

void APIENTRY RejectingGetShaderInfoLog(GLuint, GLsizei size, GLsizei *length, GLchar *log)
{
    GLsizei n = size < GLsizei(sizeof(kDriverLog)) ? size : GLsizei(sizeof(kDriverLog));
    if (n > 0) {
        memcpy(log, kDriverLog, n);
        log[n - 1] = 0;
    }
    if (length)
        *length = n > 0 ? n - 1 : 0;
}

PROC WINAPI RejectingGetProcAddress(LPCSTR name)
{
    if (!strcmp(name, "glGetShaderiv")) {
        g_RealGetShaderiv = FunctionCast<PFNGLGETSHADERIVPROC>(wglGetProcAddress(name));
        return FunctionCast<PROC>(RejectingGetShaderiv);
    }
    if (!strcmp(name, "glGetShaderInfoLog"))
        return FunctionCast<PROC>(RejectingGetShaderInfoLog);
    return wglGetProcAddress(name);
}

} // namespace

TEST_F(ResourcesGL, AProgramTheDriverRejectsFailsToCompileWithTheDriversLog)
{
    HMODULE runtime = GetModuleHandleA("cgGL.dll");
    ASSERT_NE(runtime, nullptr);
    void *real = PatchImport(runtime, "opengl32.dll", "wglGetProcAddress",
                             reinterpret_cast<void *>(RejectingGetProcAddress));
    ASSERT_NE(real, nullptr);
    // The runtime loads the driver's functions again for every new context: draw in a new one.
    HGLRC context = wglCreateContext(m_pWindow->GetDC());
    ASSERT_NE(context, nullptr);
    HGLRC previous = wglGetCurrentContext();
    wglMakeCurrent(m_pWindow->GetDC(), context);

    MessageCapture messages;
    IKavroEngineShader *shader = NewShader(CLSID_FragmentShader, kDecalFragmentProgram);
    CShader *own = kavro::ShaderOf(kavro::CoreOf(shader));
    EXPECT_EQ(shader->Compile(), E_FAIL);
    EXPECT_EQ(own->Program(), kavro::FailedProgram());
    EXPECT_FALSE(own->NeedsCompile());
    EXPECT_NE(messages.Text().find("rejected by the graphics driver"), std::string::npos) << messages.Text();
    EXPECT_NE(messages.Text().find(kDriverLog), std::string::npos) << messages.Text();

    // A rejected fragment program binds nothing: the quad keeps its plain colour.
    glColor3ub(0, 0, 255);
    kavro::FragmentShaderParams params = {};
    params.FogMode = kavro::kShaderFogNone;
    kavro::BindFragmentShader(kavro::CoreOf(shader), params);
    FullQuad();
    kavro::UnbindFragmentShader(kavro::CoreOf(shader));
    EXPECT_EQ(Centre() & 0xFFFFFF, 0xFF0000u);
    shader->Release();

    PatchImport(runtime, "opengl32.dll", "wglGetProcAddress", real);
    wglMakeCurrent(m_pWindow->GetDC(), previous);
    wglDeleteContext(context);
}

// ---- The grass pair ---------------------------------------------------------------------------------

TEST_F(ResourcesGL, GrassFadesWithDistanceAndAppliesFog)
{
    const uint8_t white[] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    IKavroEngineTexture *texture = NewTexture(TC_TEXTURE_RGBA32, 2, 2, white);
    ASSERT_EQ(texture->Upload(), S_OK);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The quad lies at clip depth 0.5, so the distance at the centre is about 0.5.
    const double e = std::exp(1.0);
    const struct {
        const char *what;
        double full, zero;
        int32_t mode;
        double density;
        double expected;   // red at the centre, black behind, black fog
    } cases[] = {
        {"inside the full-alpha distance", 0.6, 0.9, -1, 0, 255},
        {"beyond the zero-alpha distance", 0.1, 0.4, -1, 0, 0},
        {"halfway", 0.25, 0.75, -1, 0, 127.5},
        {"equal distances", 0.5, 0.5, -1, 0, 0},
        {"exponential squared fog", 1.0, 2.0, 2, 2.0, 255 / e},
        {"exponential fog", 1.0, 2.0, 1, 2.0, 255 / e},
        {"linear fog half way", 1.0, 2.0, 0, 0.0, 127.5},
    };
    for (const auto &c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        kavro::GrassFragmentShaderParams params = {};
        params.DecalTexture = Own(texture)->GLName();
        params.FogMode = c.mode;
        params.FogBeginOrDensity = c.density;
        params.FogEnd = c.mode == 0 ? 1.0 : 0.0;
        params.FullAlphaDistance = c.full;
        params.ZeroAlphaDistance = c.zero;
        kavro::BindGrassVertexShader(*m_pOwn);
        kavro::BindGrassFragmentShader(*m_pOwn, params);
        FullQuad(0.5);
        kavro::UnbindGrassFragmentShader(*m_pOwn);
        kavro::UnbindGrassVertexShader(*m_pOwn);
        EXPECT_NEAR(Red(Centre()), c.expected, 3) << c.what;
    }
    glDisable(GL_BLEND);
    EXPECT_NE(kavro::ShaderOf(m_pOwn->GrassVertexShader())->Program(), kavro::FailedProgram());
    EXPECT_NE(kavro::ShaderOf(m_pOwn->GrassFragmentShader())->Program(), kavro::FailedProgram());
    texture->Release();
}

} // namespace
