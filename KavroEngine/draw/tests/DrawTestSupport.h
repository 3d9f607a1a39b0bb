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

// True when the program draws through the Direct3D 9 renderer: its second link imports
// KavroGL32.dll by name (the first link imports the platform's OpenGL and never loads it).
inline bool OnKavroGL()
{
    return GetModuleHandleA("KavroGL32.dll") != NULL;
}

// Loads the projection matrix m (column-major), written for OpenGL's clip depth -w .. w. The
// Direct3D 9 renderer hands a loaded matrix to the device as it is, and Direct3D clips depth to
// 0 .. w, which would drop the near half of the view volume: there the matrix is followed by the
// map of OpenGL's depth range onto Direct3D's (z' = (z + w) / 2), as every caller that loads its
// own projection into the renderer must do. (The renderer's glFrustum and the engine's cameras
// make Direct3D's range themselves.) The matrix mode is left at the model-view.
inline void LoadProjection(const double *m)
{
    double p[16];
    for (int i = 0; i < 16; ++i)
        p[i] = m[i];
    if (OnKavroGL())
        for (int column = 0; column < 4; ++column)
            p[4 * column + 2] = 0.5 * (m[4 * column + 2] + m[4 * column + 3]);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(p);
    glMatrixMode(GL_MODELVIEW);
}
inline void LoadIdentityProjection()
{
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    LoadProjection(identity);
}

// An OpenGL function outside the Direct3D 9 renderer's subset, from the platform's OpenGL; null
// on the renderer.
template <class F>
F PlatformGL(const char *name)
{
    if (OnKavroGL())
        return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("opengl32.dll"), name)));
}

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
        LoadIdentityProjection();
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
