// The fixture of the drawing tests on a real OpenGL context: a factory, a scene and its root
// model, drawn into a small hidden window whose pixels are read back.
#pragma once

#include "DrawTestSupport.h"

#include "GLTestWindow.h"

namespace drawtest {

constexpr COLORREF kRed = 0xFF0000FF;
constexpr COLORREF kGreen = 0xFF00FF00;
constexpr COLORREF kBlue = 0xFFFF0000;

inline uint32_t Rgb(uint32_t pixel)
{
    return pixel & 0x00FFFFFF;
}

class DrawGL : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &m_pFactory), S_OK);
        ASSERT_EQ(m_pFactory->CreateScene(&IID_IScene, &m_pScene), S_OK);
        ASSERT_EQ(m_pScene->GetRootModel(&m_pRoot), S_OK);
        glViewport(0, 0, m_pWindow->GetWidth(), m_pWindow->GetHeight());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
    }
    void TearDown() override
    {
        if (m_pRoot)
            m_pRoot->Release();
        if (m_pScene)
            m_pScene->Release();
        if (m_pFactory)
            m_pFactory->Release();
        GLTest::TearDown();
    }

    // One frame: cleared colour and depth, depth writes on, the scene drawn.
    void Frame(int useCamera = 0)
    {
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        EXPECT_EQ(m_pScene->Render(useCamera), S_OK);
    }

    uint32_t Pixel(int x, int y) { return Rgb(m_pWindow->ReadPixel(x, y)); }

    IModel *AddModel(IModel *parent)
    {
        return AddChild<IModel>(parent, TC_MODEL, IID_IModel);
    }

    IKavroEngineFactory *m_pFactory = nullptr;
    IScene *m_pScene = nullptr;
    IModel *m_pRoot = nullptr;
};

} // namespace drawtest
