// The Cg OpenGL entry points on Direct3D 9: profiles, unbinding and the model-view-projection
// matrix with the device handed in, and the library's exports loaded by name.
#include "CgGLOnD3D9.h"
#include "D3D9Fixture.h"

#include <d3dx9math.h>

#include <string>

namespace {

// Starts every test with the Cg runtime holding no device, so the device each test uses must be
// installed by the test itself.
class KavroCgGL32Test : public CgD3D9Test
{
protected:
    void SetUp() override
    {
        CgD3D9Test::SetUp();
        // The engine's first call finds a runtime without a device.
        cgD3D9SetDevice(nullptr);
    }
};

// The only uniform is mvp, which places the quad; the output colour is yellow, so a drawn pixel
// shows where mvp put the quad.
const char kMatrixVertex[] = R"(
void main(float4 position : POSITION, uniform float4x4 mvp, out float4 oPosition : POSITION,
          out float4 oColor : COLOR0)
{
    oPosition = mul(mvp, position);
    oColor = float4(1, 1, 0, 1);
}
)";
// Passes the interpolated colour through, so drawn pixels keep the yellow from the vertex program.
const char kColourFragment[] = "float4 main(float4 color : COLOR0) : COLOR { return color; }";

// Looks up an export by name and casts it through void* to the function pointer type T; a missing
// name gives a null T.
template <typename T> T Export(HMODULE module, const char *name)
{
    return reinterpret_cast<T>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

TEST_F(KavroCgGL32Test, LatestProfileHandsTheContextDeviceToTheRuntime)
{
    EXPECT_EQ(CG_PROFILE_PS_3_0, kavrocggl::LatestProfile(m_device, CG_GL_FRAGMENT));
    EXPECT_EQ(m_device, cgD3D9GetDevice());
    // A null device is not installed, and the device set by the first call is still held, so the
    // vertex profile comes back.
    EXPECT_EQ(CG_PROFILE_VS_3_0, kavrocggl::LatestProfile(nullptr, CG_GL_VERTEX));
    // Any other class answers the pixel profile; a held device is kept.
    EXPECT_EQ(CG_PROFILE_PS_3_0, kavrocggl::LatestProfile(nullptr, CG_GL_MODELVIEW_MATRIX));
    EXPECT_EQ(m_device, cgD3D9GetDevice());
    cgD3D9SetDevice(nullptr);
    // With no device held and none handed in, the runtime has no profile to name.
    EXPECT_EQ(CG_PROFILE_UNKNOWN, kavrocggl::LatestProfile(nullptr, CG_GL_VERTEX));
}

TEST_F(KavroCgGL32Test, UnbindClearsTheShaderOfTheProfilesStage)
{
    kavrocggl::UnbindProgram(CG_PROFILE_VS_2_0);   // no device: nothing happens
    // Only now does the runtime hold the device whose shader slots are checked.
    cgD3D9SetDevice(m_device);
    // Each profile and whether UnbindProgram should clear the vertex stage or the pixel stage.
    // VS_1_1 and VS_3_SW are the two ends of the vertex range, and GLSLF lies outside it, so it
    // falls to the pixel branch.
    struct Case {
        CGprofile profile;
        bool vertex;
    } cases[] = {{CG_PROFILE_VS_1_1, true}, {CG_PROFILE_VS_2_0, true}, {CG_PROFILE_VS_3_SW, true},
                 {CG_PROFILE_PS_2_0, false}, {CG_PROFILE_PS_3_0, false}, {CG_PROFILE_GLSLF, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(cgGetProfileString(c.profile));
        // Both stages are bound afresh each round, so the stage left bound shows which branch ran.
        ASSERT_TRUE(CompileAndBind(kMatrixVertex, CG_PROFILE_VS_3_0));
        ASSERT_TRUE(CompileAndBind(kColourFragment, CG_PROFILE_PS_3_0));
        kavrocggl::UnbindProgram(c.profile);
        IDirect3DVertexShader9 *vs = nullptr;
        IDirect3DPixelShader9 *ps = nullptr;
        m_device->GetVertexShader(&vs);
        m_device->GetPixelShader(&ps);
        // Exactly one stage is empty: the vertex stage for vertex profiles, the pixel stage for
        // the rest.
        EXPECT_EQ(c.vertex, vs == nullptr);
        EXPECT_EQ(!c.vertex, ps == nullptr);
        // GetVertexShader and GetPixelShader add a reference, which is given back here.
        if (vs)
            vs->Release();
        if (ps)
            ps->Release();
    }
}

TEST_F(KavroCgGL32Test, StateMatrixIsViewTimesProjectionTransposed)
{
    cgD3D9SetDevice(m_device);
    CGprogram program = nullptr;
    ASSERT_TRUE(CompileAndBind(kMatrixVertex, CG_PROFILE_VS_3_0, &program));
    ASSERT_TRUE(CompileAndBind(kColourFragment, CG_PROFILE_PS_3_0));
    CGparameter mvp = Parameter(program, "mvp");

    // Moves x by 0.5 and scales y by 0.5 in clip space (row-vector convention of Direct3D).
    D3DXMATRIX view, projection, identity;
    D3DXMatrixTranslation(&view, 0.5f, 0, 0);
    D3DXMatrixScaling(&projection, 1, 0.5f, 1);
    D3DXMatrixIdentity(&identity);
    // With an identity world, the product reduces to view times projection.
    m_device->SetTransform(D3DTS_WORLD, &identity);
    m_device->SetTransform(D3DTS_VIEW, &view);
    m_device->SetTransform(D3DTS_PROJECTION, &projection);

    // A recognisable value with 2 on the diagonal, which each ignored call must leave untouched.
    const float start[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2};
    // The requests SetStateMatrixParameter must ignore: another matrix, another transform, no
    // device, or no parameter.
    struct Ignored {
        IDirect3DDevice9 *device;
        CGparameter parameter;
        CGGLenum matrix, transform;
    } ignored[] = {{m_device, mvp, CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_IDENTITY},
                   {m_device, mvp, CG_GL_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY},
                   {m_device, mvp, CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_TRANSPOSE},
                   {m_device, mvp, CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_INVERSE},
                   {nullptr, mvp, CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY},
                   {m_device, nullptr, CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY}};
    // The start value is written again before each case, so one case cannot pass on the result of
    // another.
    for (const Ignored &c : ignored) {
        cgSetMatrixParameterfr(mvp, start);
        kavrocggl::SetStateMatrixParameter(c.device, c.parameter, c.matrix, c.transform);
        float value[16] = {};
        cgGetParameterValuefr(mvp, 16, value);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(start[i], value[i]) << "matrix " << c.matrix << " transform " << c.transform << " element " << i;
    }

    // Worked: the translation view has last row (0.5,0,0,1). Times the y scale, the rows are
    // (1,0,0,0),(0,0.5,0,0),(0,0,1,0),(0.5,0,0,1), and their transpose is the expected array
    // below, read row by row.
    kavrocggl::SetStateMatrixParameter(m_device, mvp, CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);
    float value[16] = {};
    cgGetParameterValuefr(mvp, 16, value);
    // Cg rows: x' = x + 0.5 w, y' = 0.5 y.
    const float expected[16] = {1, 0, 0, 0.5f, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected[i], value[i]) << "element " << i;

    // Drawn: the full quad lands on the right quarter columns and the middle half rows.
    DrawFullQuad(0);
    // (2,8) and (14,1) are expected to fall outside the shifted, halved quad and read 0; (14,8)
    // and (5,5) lie inside it and are yellow.
    EXPECT_EQ(0u, ReadPixel(2, 8));
    EXPECT_EQ(0u, ReadPixel(14, 1));
    EXPECT_EQ(D3DCOLOR_ARGB(255, 255, 255, 0), ReadPixel(14, 8));
    EXPECT_EQ(D3DCOLOR_ARGB(255, 255, 255, 0), ReadPixel(5, 5));
}

// The library itself: its eleven exports, the runtime's device in use (the platform's
// wglGetCurrentContext answers no device here), programs loaded and bound through it.
TEST_F(KavroCgGL32Test, LibraryExportsRunOnTheRuntimesDevice)
{
    // Loads the built library by file name, so the checks below run through its real exports
    // rather than the kavrocggl functions.
    HMODULE module = LoadLibraryA("KavroCgGL32.dll");
    ASSERT_TRUE(module != NULL) << GetLastError();
    const char *names[] = {"cgGLEnableProfile", "cgGLDisableProfile", "cgGLEnableTextureParameter",
                           "cgGLDisableTextureParameter", "cgGLSetTextureParameter", "cgGLGetLatestProfile",
                           "cgGLSetOptimalOptions", "cgGLLoadProgram", "cgGLBindProgram", "cgGLUnbindProgram",
                           "cgGLSetStateMatrixParameter"};
    for (const char *name : names)
        EXPECT_TRUE(GetProcAddress(module, name) != NULL) << name;

    auto getLatest = Export<CGprofile(CGENTRY *)(CGGLenum)>(module, "cgGLGetLatestProfile");
    auto load = Export<void(CGENTRY *)(CGprogram)>(module, "cgGLLoadProgram");
    auto bind = Export<void(CGENTRY *)(CGprogram)>(module, "cgGLBindProgram");
    auto unbind = Export<void(CGENTRY *)(CGprofile)>(module, "cgGLUnbindProgram");
    auto enable = Export<void(CGENTRY *)(CGprofile)>(module, "cgGLEnableProfile");
    auto stateMatrix = Export<void(CGENTRY *)(CGparameter, CGGLenum, CGGLenum)>(module, "cgGLSetStateMatrixParameter");
    ASSERT_TRUE(getLatest && load && bind && unbind && enable && stateMatrix);

    EXPECT_EQ(CG_PROFILE_UNKNOWN, getLatest(CG_GL_VERTEX));   // no context, no device
    cgD3D9SetDevice(m_device);
    // With a device now held by the runtime, the library's lookup keeps it even though its own
    // context device is null.
    const CGprofile vertexProfile = getLatest(CG_GL_VERTEX), fragmentProfile = getLatest(CG_GL_FRAGMENT);
    EXPECT_EQ(CG_PROFILE_VS_3_0, vertexProfile);
    EXPECT_EQ(CG_PROFILE_PS_3_0, fragmentProfile);

    CGprogram vertex = Compile(kMatrixVertex, vertexProfile);
    CGprogram fragment = Compile(kColourFragment, fragmentProfile);
    ASSERT_TRUE(vertex && fragment);
    load(vertex);
    load(fragment);
    // Loading went through cgD3D9LoadProgram, so the runtime itself reports the program as loaded.
    EXPECT_EQ(CG_TRUE, cgD3D9IsProgramLoaded(vertex));
    // Enabling is accepted and does nothing; the bound programs and the draw below must be
    // unaffected.
    enable(vertexProfile);
    bind(vertex);
    bind(fragment);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    cgSetMatrixParameterfr(Parameter(vertex, "mvp"), identity);
    // Without a current context the state matrix request is ignored.
    stateMatrix(Parameter(vertex, "mvp"), CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);
    // The identity mvp set by hand leaves the full quad covering the target, so even the corner
    // pixel (1,1) is drawn yellow.
    DrawFullQuad(0);
    EXPECT_EQ(D3DCOLOR_ARGB(255, 255, 255, 0), ReadPixel(1, 1));

    // Unbinding through the export clears the vertex stage on the runtime's device.
    unbind(vertexProfile);
    IDirect3DVertexShader9 *vs = nullptr;
    m_device->GetVertexShader(&vs);
    EXPECT_EQ(nullptr, vs);
    FreeLibrary(module);
}

} // namespace
