/*
 * Creates a window that is never shown, with its own device context. It gives the window a
 * double-buffered RGBA pixel format with depth and stencil bits and makes a WGL context current on
 * it. Any failing step leaves the context null, which IsReady reports. The destructor undoes the
 * steps in reverse. GLTest makes one window per test, so each test draws into a fresh current
 * context and reads the pixels back from it.
 */
#include "GLTestWindow.h"

namespace {

const char kClassName[] = "GrimvaleGLTestWindow";

LRESULT CALLBACK TestWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

void RegisterTestClass()
{
    // The class is registered once per process; later windows reuse it.
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSA wc = {};
    // CS_OWNDC gives each window a device context of its own, so the one taken in the constructor
    // stays valid until the destructor releases it.
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = TestWindowProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);
    registered = true;
}

} // namespace

GLTestWindow::GLTestWindow(int width, int height) : m_iWidth(width), m_iHeight(height)
{
    RegisterTestClass();
    RECT rc = {0, 0, width, height};
    // Grows the rectangle by the frame so that the client area is width × height; without
    // WS_VISIBLE the window is never shown.
    AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
    m_hWnd = CreateWindowA(kClassName, "GL test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                           0, 0, rc.right - rc.left, rc.bottom - rc.top, NULL, NULL,
                           GetModuleHandleA(NULL), NULL);
    if (!m_hWnd)
        return;
    m_hDC = ::GetDC(m_hWnd);

    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cAlphaBits = 8;
    pfd.cDepthBits = 24;
    pfd.cStencilBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    int format = ChoosePixelFormat(m_hDC, &pfd);
    if (!format || !SetPixelFormat(m_hDC, format, &pfd))
        return;
    m_hRC = wglCreateContext(m_hDC);
    // A context that cannot be made current is deleted, so IsReady only reports a context the GL
    // calls can use.
    if (m_hRC && !wglMakeCurrent(m_hDC, m_hRC)) {
        wglDeleteContext(m_hRC);
        m_hRC = NULL;
    }
    if (m_hRC)
        glViewport(0, 0, width, height);
}

GLTestWindow::~GLTestWindow()
{
    if (m_hRC) {
        // The context stops being current before it is deleted.
        wglMakeCurrent(NULL, NULL);
        wglDeleteContext(m_hRC);
    }
    if (m_hDC)
        ReleaseDC(m_hWnd, m_hDC);
    if (m_hWnd)
        DestroyWindow(m_hWnd);
}

std::vector<uint32_t> GLTestWindow::ReadPixels() const
{
    std::vector<uint32_t> pixels(static_cast<size_t>(m_iWidth) * m_iHeight);
    // The back buffer: a double-buffered context reads it from the start (the Direct3D 9
    // renderer has no glReadBuffer).
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_iWidth, m_iHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

uint32_t GLTestWindow::ReadPixel(int x, int y) const
{
    uint32_t pixel = 0;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Bytes arrive as R, G, B, A; read as a little-endian word they give 0xAABBGGRR, so opaque red
    // is 0xFF0000FF.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
}

void GLTest::SetUp()
{
    m_pWindow = new GLTestWindow();
    ASSERT_TRUE(m_pWindow->IsReady()) << "no OpenGL context on the test display";
}

void GLTest::TearDown()
{
    delete m_pWindow;
    m_pWindow = nullptr;
}
