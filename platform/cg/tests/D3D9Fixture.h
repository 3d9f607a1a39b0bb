// Test fixture: a Direct3D 9 device on a hidden window, drawing into a small A8R8G8B8 target that
// is read back, with a Cg context whose programs run through cgD3D9.dll.
#pragma once

#include <Cg/cgD3D9.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

class CgD3D9Test : public ::testing::Test
{
protected:
    static const int kSize = 16;

    void SetUp() override;
    void TearDown() override;

    // Compiles for the profile; the test fails with the listing when it does not compile.
    CGprogram Compile(const std::string &source, CGprofile profile);
    // Compiles, loads and binds; false (with a test failure) when any step fails.
    bool CompileAndBind(const std::string &source, CGprofile profile, CGprogram *program = nullptr);
    CGparameter Parameter(CGprogram program, const char *name);

    // A 2 x 2 texture of one colour (D3DCOLOR, 0xAARRGGBB), set on sampler stage 0.
    void BindTexture(D3DCOLOR colour);
    // Clears the target to the colour and draws a quad over all of it at depth z, positions in
    // clip space (w = 1) and texture coordinates 0 to 1.
    void DrawFullQuad(D3DCOLOR clear, float z = 0.5f);
    // The target's pixel (x from the left, y from the top) as 0xAARRGGBB.
    D3DCOLOR ReadPixel(int x, int y);

    static int Red(D3DCOLOR c) { return (c >> 16) & 0xFF; }
    static int Green(D3DCOLOR c) { return (c >> 8) & 0xFF; }
    static int Blue(D3DCOLOR c) { return c & 0xFF; }
    static int Alpha(D3DCOLOR c) { return c >> 24; }

    HWND m_window = NULL;
    IDirect3D9 *m_d3d = nullptr;
    IDirect3DDevice9 *m_device = nullptr;
    IDirect3DSurface9 *m_target = nullptr;
    IDirect3DTexture9 *m_texture = nullptr;
    CGcontext m_context = nullptr;
};

// Expects each channel of a read-back pixel within tolerance of the expected 0..255 values.
#define EXPECT_PIXEL_NEAR(expectedR, expectedG, expectedB, expectedA, pixel, tolerance)                 \
    do {                                                                                                \
        const D3DCOLOR p_ = (pixel);                                                                    \
        EXPECT_NEAR(expectedR, CgD3D9Test::Red(p_), tolerance) << "red of " << std::hex << p_;          \
        EXPECT_NEAR(expectedG, CgD3D9Test::Green(p_), tolerance) << "green of " << std::hex << p_;      \
        EXPECT_NEAR(expectedB, CgD3D9Test::Blue(p_), tolerance) << "blue of " << std::hex << p_;        \
        EXPECT_NEAR(expectedA, CgD3D9Test::Alpha(p_), tolerance) << "alpha of " << std::hex << p_;      \
    } while (0)
