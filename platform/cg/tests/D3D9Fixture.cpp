/*
 * Sets up a Direct3D 9 device for Cg tests and provides the steps to draw with it and read the
 * result back. SetUp builds a window, a device with its own render target and fixed render states,
 * and a Cg context tied to that device. TearDown takes these down in reverse. A test compiles,
 * loads and binds with CompileAndBind, puts a texture on stage 0 with BindTexture, and draws with
 * DrawFullQuad. ReadPixel then reads back what the last draw left in the target.
 */
#include "D3D9Fixture.h"

namespace {

const char kWindowClass[] = "CgD3D9TestWindow";

// Matches the D3DFVF_XYZ | D3DFVF_TEX1 layout that DrawFullQuad sets: a position, then one 2D
// texture coordinate, 20 bytes in all.
struct QuadVertex {
    float x, y, z, u, v;
};

} // namespace

void CgD3D9Test::SetUp()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = kWindowClass;
    // The result is unchecked: in later tests the class is already registered, and CreateWindowA
    // still finds it.
    RegisterClassA(&wc);
    m_window = CreateWindowA(kWindowClass, "", WS_OVERLAPPEDWINDOW, 0, 0, kSize, kSize, NULL, NULL, wc.hInstance, NULL);
    ASSERT_TRUE(m_window != NULL);
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_TRUE(m_d3d != nullptr);
    D3DPRESENT_PARAMETERS pp = {};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferWidth = kSize;
    pp.BackBufferHeight = kSize;
    pp.hDeviceWindow = m_window;
    ASSERT_EQ(D3D_OK, m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window,
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_device));
    // Drawing goes to this non-lockable surface rather than the back buffer; ReadPixel copies it
    // out to read it.
    ASSERT_EQ(D3D_OK, m_device->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                   &m_target, NULL));
    m_device->SetRenderTarget(0, m_target);
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // With no culling, the strip's winding does not matter; with no z test and no lighting, only
    // the bound programs decide the colour.
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_context = cgCreateContext();
    ASSERT_EQ(S_OK, cgD3D9SetDevice(m_device));
}

void CgD3D9Test::TearDown()
{
    // The Cg context goes while the device is still set, then the device is cleared, then the
    // Direct3D objects are released in reverse order of creation.
    if (m_context)
        cgDestroyContext(m_context);
    cgD3D9SetDevice(nullptr);
    if (m_texture)
        m_texture->Release();
    if (m_target)
        m_target->Release();
    if (m_device)
        m_device->Release();
    if (m_d3d)
        m_d3d->Release();
    if (m_window)
        DestroyWindow(m_window);
    cgGetError();
}

CGprogram CgD3D9Test::Compile(const std::string &source, CGprofile profile)
{
    CGprogram program = cgCreateProgram(m_context, CG_SOURCE, source.c_str(), profile, "main", nullptr);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in void functions; the
    // caller gets nullptr.
    EXPECT_TRUE(program != nullptr) << cgGetLastListing(m_context) << "\n" << source;
    return program;
}

bool CgD3D9Test::CompileAndBind(const std::string &source, CGprofile profile, CGprogram *out)
{
    CGprogram program = Compile(source, profile);
    if (!program)
        return false;
    const HRESULT loaded = cgD3D9LoadProgram(program, CG_TRUE, 0);
    // On failure, the listing and the compiled text are printed so the generated shader can be
    // checked.
    EXPECT_EQ(S_OK, loaded) << cgGetLastListing(m_context) << "\n" << cgGetProgramString(program, CG_COMPILED_PROGRAM);
    if (loaded != S_OK)
        return false;
    EXPECT_EQ(S_OK, cgD3D9BindProgram(program));
    if (out)
        *out = program;
    return true;
}

CGparameter CgD3D9Test::Parameter(CGprogram program, const char *name)
{
    CGparameter parameter = cgGetNamedParameter(program, name);
    EXPECT_TRUE(parameter != nullptr) << name;
    return parameter;
}

void CgD3D9Test::BindTexture(D3DCOLOR colour)
{
    if (m_texture)
        m_texture->Release();
    m_texture = nullptr;
    // A new texture on each call. The managed pool lets it be locked for filling.
    ASSERT_EQ(D3D_OK, m_device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_texture, NULL));
    D3DLOCKED_RECT rect;
    ASSERT_EQ(D3D_OK, m_texture->LockRect(0, &rect, NULL, 0));
    // Rows are addressed by Pitch, which can be wider than two 4-byte texels.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            reinterpret_cast<D3DCOLOR *>(static_cast<char *>(rect.pBits) + y * rect.Pitch)[x] = colour;
    m_texture->UnlockRect(0);
    m_device->SetTexture(0, m_texture);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
}

void CgD3D9Test::DrawFullQuad(D3DCOLOR clear, float z)
{
    // The strip order gives two triangles over clip space -1 to 1. V is 1 at the bottom (y = -1)
    // and 0 at the top.
    const QuadVertex quad[4] = {
        {-1, -1, z, 0, 1}, {-1, 1, z, 0, 0}, {1, -1, z, 1, 1}, {1, 1, z, 1, 0}};
    m_device->Clear(0, NULL, D3DCLEAR_TARGET, clear, 1.0f, 0);
    ASSERT_EQ(D3D_OK, m_device->BeginScene());
    m_device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    EXPECT_EQ(D3D_OK, m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex)));
    m_device->EndScene();
}

D3DCOLOR CgD3D9Test::ReadPixel(int x, int y)
{
    IDirect3DSurface9 *copy = nullptr;
    // 0xDEADBEEF marks a failed read: it is returned when creating the copy surface, copying or
    // locking fails.
    if (FAILED(m_device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, NULL)))
        return 0xDEADBEEF;
    D3DCOLOR result = 0xDEADBEEF;
    // The target cannot be locked, so its contents go through GetRenderTargetData into this
    // system-memory surface.
    if (SUCCEEDED(m_device->GetRenderTargetData(m_target, copy))) {
        D3DLOCKED_RECT rect;
        if (SUCCEEDED(copy->LockRect(&rect, NULL, D3DLOCK_READONLY))) {
            result = reinterpret_cast<const D3DCOLOR *>(static_cast<const char *>(rect.pBits) + y * rect.Pitch)[x];
            copy->UnlockRect();
        }
    }
    copy->Release();
    return result;
}
