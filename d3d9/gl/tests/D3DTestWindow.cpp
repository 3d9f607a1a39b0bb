/*
 * Provides a popup test window and a fixture that runs each device test inside a GL context built
 * on Direct3D 9. SetUp resets the library's global values, creates a window with a kSize square
 * client area, creates a context on its DC and makes it current. TearDown releases that context,
 * deletes any other contexts still listed, expects no Direct3D object to remain, then destroys the
 * window and resets the globals again. The state getters preload a marker value so that a failed
 * query shows in the result.
 */
#include "D3DTestWindow.h"

namespace {

const char kClassName[] = "KavroGL32TestWindow";

void RegisterTestClass()
{
    // Registration runs once per process. The flag is set even when RegisterClassA fails.
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSA wc = {};
    // CS_OWNDC gives the window a private DC, so the DC taken in the constructor stays the one the
    // context was created on.
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);
    registered = true;
}

} // namespace

D3DTestWindow::D3DTestWindow(int width, int height)
{
    RegisterTestClass();
    RECT rc = {0, 0, width, height};
    // The rectangle is grown to the window's outer size so that the client area is exactly width
    // by height.
    AdjustWindowRect(&rc, WS_POPUP, FALSE);
    m_hWnd = CreateWindowA(kClassName, "KavroGL32 test", WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                           rc.right - rc.left, rc.bottom - rc.top, NULL, NULL, GetModuleHandleA(NULL), NULL);
    if (m_hWnd)
        m_hDC = GetDC(m_hWnd);
}

D3DTestWindow::~D3DTestWindow()
{
    if (m_hDC)
        ReleaseDC(m_hWnd, m_hDC);
    if (m_hWnd)
        DestroyWindow(m_hWnd);
}

void D3DTestWindow::Resize(int width, int height)
{
    RECT rc = {0, 0, width, height};
    AdjustWindowRect(&rc, WS_POPUP, FALSE);
    SetWindowPos(m_hWnd, NULL, 0, 0, rc.right - rc.left, rc.bottom - rc.top, SWP_NOMOVE | SWP_NOZORDER);
}

void ResetLibraryValues()
{
    kgl::ResetFixedFunctionValues();
    g_gl.normal[0] = 0, g_gl.normal[1] = 1, g_gl.normal[2] = 0;
    g_gl.texCoord[0] = g_gl.texCoord[1] = 0;
    g_gl.rasterPos[0] = g_gl.rasterPos[1] = 0;
    g_gl.sampleCount = 0;
    g_gl.boundBuffer = 0;
    g_gl.boundTexture = 0;
    for (CLIENTARRAY &a : g_gl.arrays)
        a = CLIENTARRAY{};
}

void D3DTest::SetUp()
{
    ResetLibraryValues();
    m_pWindow = new D3DTestWindow(kSize, kSize);
    ASSERT_TRUE(m_pWindow->DC()) << "no test window";
    m_hRC = wglCreateContext(m_pWindow->DC());
    ASSERT_TRUE(m_hRC) << "no Direct3D 9 device on the test display: " << m_messages.Text();
    ASSERT_TRUE(wglMakeCurrent(m_pWindow->DC(), m_hRC));
    glViewport(0, 0, kSize, kSize);
}

void D3DTest::TearDown()
{
    if (m_hRC) {
        wglMakeCurrent(NULL, NULL);
        wglDeleteContext(m_hRC);
        m_hRC = NULL;
    }
    // Contexts a test made beside the fixture's.
    while (!g_gl.contexts.IsEmpty()) {
        GLCONTEXT ctx = g_gl.contexts.Last();
        if (!ctx.createdHere || !wglDeleteContext(reinterpret_cast<HGLRC>(ctx.device)))
            g_gl.contexts.RemoveLast();
    }
    EXPECT_EQ(nullptr, g_gl.d3d) << "the last context leaves no Direct3D object";
    delete m_pWindow;
    m_pWindow = nullptr;
    ResetLibraryValues();
}

DWORD D3DTest::RenderState(D3DRENDERSTATETYPE state) const
{
    // 0xDEADBEEF is returned unchanged if GetRenderState writes nothing, so a failed query cannot
    // pass for a real value.
    DWORD value = 0xDEADBEEF;
    Device()->GetRenderState(state, &value);
    return value;
}

DWORD D3DTest::SamplerState(D3DSAMPLERSTATETYPE state) const
{
    DWORD value = 0xDEADBEEF;
    Device()->GetSamplerState(0, state, &value);
    return value;
}

D3DMATRIX D3DTest::Transform(D3DTRANSFORMSTATETYPE state) const
{
    D3DMATRIX m = {};
    Device()->GetTransform(state, &m);
    return m;
}

uint32_t D3DTest::Pixel(int x, int y) const
{
    uint32_t pixel = 0x12345678;
    glReadPixels(x, y, 1, 1, gl::RGBA, gl::UNSIGNED_BYTE, &pixel);
    return pixel;
}

void D3DTest::ClearScene()
{
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(gl::COLOR_BUFFER_BIT | gl::DEPTH_BUFFER_BIT);
    glMatrixMode(gl::PROJECTION);
    glLoadIdentity();
    glMatrixMode(gl::MODELVIEW);
    glLoadIdentity();
    Device()->SetRenderState(D3DRS_LIGHTING, FALSE);
    glDisable(gl::CULL_FACE);
}
