// A hidden window with a KavroGL32 context made current, for tests that drive the library's code
// linked into the test program and read the device's state and pixels back.
#pragma once

#include "GLExports.h"
#include "GLState.h"
#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class D3DTestWindow
{
public:
    D3DTestWindow(int width = 64, int height = 64);
    ~D3DTestWindow();
    D3DTestWindow(const D3DTestWindow &) = delete;
    D3DTestWindow &operator=(const D3DTestWindow &) = delete;

    HWND Window() const { return m_hWnd; }
    HDC DC() const { return m_hDC; }
    // Sets the client area to width x height.
    void Resize(int width, int height);

private:
    HWND m_hWnd = NULL;
    HDC m_hDC = NULL;
};

// Every test gets a fresh window with a current context; the library is back in its load state
// after each test.
class D3DTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    IDirect3DDevice9 *Device() const { return reinterpret_cast<IDirect3DDevice9 *>(m_hRC); }
    DWORD RenderState(D3DRENDERSTATETYPE state) const;
    DWORD SamplerState(D3DSAMPLERSTATETYPE state) const;
    D3DMATRIX Transform(D3DTRANSFORMSTATETYPE state) const;
    // One pixel through glReadPixels, as 0xAABBGGRR (red in the low byte); OpenGL's lower-left origin.
    uint32_t Pixel(int x, int y) const;
    // Clears colour and depth (opaque black, depth 1), identity matrices, no culling.
    void ClearScene();

    static constexpr int kSize = 64;
    MessageCapture m_messages;
    D3DTestWindow *m_pWindow = nullptr;
    HGLRC m_hRC = NULL;
};

// Forgets everything the library keeps between contexts (remembered colours and flags), so that
// tests do not depend on their order.
void ResetLibraryValues();
