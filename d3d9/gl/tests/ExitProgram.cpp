// A whole program's life on the Direct3D 9 renderer, as a game lives it: a window, a context
// through KavroGL32, the engine's factory, one scene drawn and read back, everything released, the
// context deleted, the window destroyed and a return from main. The test that runs it many times
// in a row checks that the process ends with exit code 0 every time: nothing of the device may
// still be running or waiting when the process ends.
//
// Exit codes: 0 drawn and read back as expected, 2 no window or context, 3 no factory or scene,
// 4 wrong pixels.
#include <windows.h>
#include <GL/gl.h>

#define KAVROENGINE_BUILD
#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroPrimitives.h>
#include <KavroEngine/KavroScene.h>

#include <cstdio>

namespace {

// Filled faces (render state 3).
template <class I>
void Fill(I *face)
{
    IDWORDProperty *state = nullptr;
    face->GetRenderState(&state);
    state->SetValue(3);
}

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

// A red quad over the left half of the view and a green triangle below the right half's diagonal.
bool BuildScene(IModel *root)
{
    IQuad *quad = AddChild<IQuad>(root, TC_QUAD, IID_IQuad);
    if (!quad)
        return false;
    const double corners[4][3] = {{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 1, 0}};
    for (DWORD i = 0; i < 4; ++i) {
        IVERTEX3DCTProperty *vertex = nullptr;
        quad->GetVertex(i, &vertex);
        const VERTEX3DCT v(corners[i][0], corners[i][1], corners[i][2], 0xFF0000FF, 0, 0);
        vertex->SetValue(&v);
    }
    Fill(quad);
    ITriangle *triangle = AddChild<ITriangle>(root, TC_TRIANGLE, IID_ITriangle);
    if (!triangle)
        return false;
    const double right[3][3] = {{0.1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
    for (DWORD i = 0; i < 3; ++i) {
        IVERTEX3DCTProperty *vertex = nullptr;
        triangle->GetVertex(i, &vertex);
        const VERTEX3DCT v(right[i][0], right[i][1], right[i][2], 0xFF00FF00, 0, 0);
        vertex->SetValue(&v);
    }
    Fill(triangle);
    return true;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

int Run()
{
    const int size = 32;
    WNDCLASSA wc = {};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "KavroGL32ExitProgram";
    RegisterClassA(&wc);
    RECT rc = {0, 0, size, size};
    AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowA(wc.lpszClassName, "exit", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
                                0, rc.right - rc.left, rc.bottom - rc.top, NULL, NULL, wc.hInstance, NULL);
    if (!window) {
        fprintf(stderr, "no window: CreateWindowA failed with last error %lu\n", GetLastError());
        return 2;
    }
    HDC dc = GetDC(window);
    // The renderer leaves the reason of a context it could not make as the last error (the
    // device's HRESULT).
    SetLastError(0);
    bool current = false;
    HGLRC context = wglCreateContext(dc);
    if (!context)
        fprintf(stderr, "no context: wglCreateContext failed with last error 0x%08lX\n", GetLastError());
    else if (!wglMakeCurrent(dc, context))
        fprintf(stderr, "no context: wglMakeCurrent failed with last error 0x%08lX\n", GetLastError());
    else
        current = true;
    if (!current) {
        ReleaseDC(window, dc);
        DestroyWindow(window);
        return 2;
    }

    int result = 3;
    IKavroEngineFactory *factory = nullptr;
    IScene *scene = nullptr;
    IModel *root = nullptr;
    if (CreateKavroEngineFactory(&IID_IKavroEngineFactory, &factory) == S_OK &&
        factory->CreateScene(&IID_IScene, &scene) == S_OK && scene->GetRootModel(&root) == S_OK &&
        BuildScene(root)) {
        glViewport(0, 0, size, size);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        result = 4;
        if (scene->Render(0) == S_OK) {
            GLuint left = 0, right = 0;
            glReadPixels(8, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &left);
            glReadPixels(28, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &right);
            if ((left & 0xFFFFFF) == 0x0000FF && (right & 0xFFFFFF) == 0x00FF00)
                result = 0;
            else
                fprintf(stderr, "pixels %08lX %08lX\n", static_cast<unsigned long>(left),
                        static_cast<unsigned long>(right));
        }
    }
    if (root)
        root->Release();
    if (scene)
        scene->Release();
    if (factory)
        factory->Release();
    wglMakeCurrent(NULL, NULL);
    wglDeleteContext(context);
    ReleaseDC(window, dc);
    DestroyWindow(window);
    return result;
}

} // namespace

int main()
{
    // Unbuffered, and a first line at once: a run that printed nothing never got to main.
    setvbuf(stdout, nullptr, _IONBF, 0);
    printf("started\n");
    int result = Run();
    printf("drawn and released: %d\n", result);
    return result;
}
