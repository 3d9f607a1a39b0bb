// Scenes built through the library's interfaces for the drawing tests and the benchmark.
#pragma once

#define KAVROENGINE_BUILD
#include <GL/glew.h>

#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroPrimitives.h>
#include <KavroEngine/KavroResources.h>
#include <KavroEngine/KavroScene.h>
#include <KavroEngine/KavroSolids.h>
#include <KavroEngine/KavroGrids.h>

#include "GLTestWindow.h"

#include <cstdint>

namespace drawtest {

// A child of the model, asked for interface I.
template <class I>
I *AddChild(IModel *model, TYPECODE code, const IID &iid)
{
    IRenderObject *child = nullptr;
    if (FAILED(model->AddChild(code, &child)) || !child)
        return nullptr;
    I *out = nullptr;
    child->QueryInterface(iid, reinterpret_cast<void **>(&out));
    child->Release();
    if (out)
        out->Release();     // the model keeps the object
    return out;
}

// Sets a face's render state, colour of every corner and, from the array, its corners
// (x, y, z each; u, v from the corner's place in the unit square: 0, 1, 2, 3 anticlockwise).
template <class I>
void SetFace(I *face, const double (*corners)[3], uint32_t n, COLORREF color, DWORD renderState)
{
    static const double kUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint32_t i = 0; i < n; ++i) {
        IVERTEX3DCTProperty *vertex = nullptr;
        face->GetVertex(i, &vertex);
        const VERTEX3DCT v(corners[i][0], corners[i][1], corners[i][2], color, kUV[i % 4][0], kUV[i % 4][1]);
        vertex->SetValue(&v);
    }
    IDWORDProperty *state = nullptr;
    face->GetRenderState(&state);
    state->SetValue(renderState);
}

// A quad of the square [x0, x1] x [y0, y1] at depth z, corners anticlockwise seen from +z.
inline IQuad *AddQuad(IModel *model, double x0, double y0, double x1, double y1, double z, COLORREF color,
                      DWORD renderState = 3)
{
    IQuad *quad = AddChild<IQuad>(model, TC_QUAD, IID_IQuad);
    const double corners[4][3] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    SetFace(quad, corners, 4, color, renderState);
    return quad;
}

template <class I>
void SetDWORD(I *object, HRESULT (STDMETHODCALLTYPE I::*get)(IDWORDProperty **), DWORD value)
{
    IDWORDProperty *property = nullptr;
    (object->*get)(&property);
    property->SetValue(value);
}

// Fixture of the drawing tests: a factory, a scene and its root model on a fresh context, the
// viewport over the window, both matrices identity and a black clear colour.
class SceneGLTest : public GLTest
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

    // Red, green and blue of a pixel (0x00BBGGRR).
    uint32_t Pixel(int x, int y) { return m_pWindow->ReadPixel(x, y) & 0x00FFFFFF; }

    IKavroEngineFactory *m_pFactory = nullptr;
    IScene *m_pScene = nullptr;
    IModel *m_pRoot = nullptr;
};

} // namespace drawtest
