// A hidden window with a WGL OpenGL context, for tests that draw and read pixels back.
#pragma once

#include <windows.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class GLTestWindow
{
public:
    GLTestWindow(int width = 64, int height = 64);
    ~GLTestWindow();
    GLTestWindow(const GLTestWindow &) = delete;
    GLTestWindow &operator=(const GLTestWindow &) = delete;

    bool IsReady() const { return m_hRC != NULL; }
    HWND GetWindow() const { return m_hWnd; }
    HDC GetDC() const { return m_hDC; }
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }

    // Reads the back buffer as 0xAABBGGRR words, bottom row first.
    std::vector<uint32_t> ReadPixels() const;
    uint32_t ReadPixel(int x, int y) const;

private:
    HWND m_hWnd = NULL;
    HDC m_hDC = NULL;
    HGLRC m_hRC = NULL;
    int m_iWidth;
    int m_iHeight;
};

// Fixture: every test gets a fresh current context; a test fails when none can be made.
class GLTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    GLTestWindow *m_pWindow = nullptr;
};
