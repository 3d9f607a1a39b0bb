// Contexts: creation, selection, adoption, deletion, presenting, the multisample request, and
// calls without a context or with wrong arguments.
#include "D3DTestWindow.h"

#include <ImportPatch.h>

#include <cstring>

namespace {

// The fixture's cleanup, for tests that manage their own contexts.
class GlContextTest : public ::testing::Test
{
protected:
    // Each test starts from the library's initial values, with no context and no Direct3D object.
    void SetUp() override { ResetLibraryValues(); }
    // Deselects, then deletes every context left in the table, last first; a context's handle is
    // its device pointer.
    void TearDown() override
    {
        wglMakeCurrent(NULL, NULL);
        while (!g_gl.contexts.IsEmpty()) {
            GLCONTEXT ctx = g_gl.contexts.Last();
            // Adopted contexts, and any whose delete fails, are dropped from the table directly,
            // so the loop always ends.
            if (!ctx.createdHere || !wglDeleteContext(reinterpret_cast<HGLRC>(ctx.device)))
                g_gl.contexts.RemoveLast();
        }
        // The library releases its Direct3D object with its last deleted context, so none should
        // remain.
        EXPECT_EQ(nullptr, g_gl.d3d);
        ResetLibraryValues();
    }
    // Collects the library's messages, which tests read through Text and empty with Clear.
    MessageCapture m_messages;
};

// A context handle from wglCreateContext is the device pointer itself, which these tests use to
// query the device directly.
IDirect3DDevice9 *AsDevice(HGLRC rc)
{
    return reinterpret_cast<IDirect3DDevice9 *>(rc);
}

// A device made outside the library, as another component would hand it over.
IDirect3DDevice9 *CreateForeignDevice(IDirect3D9 *d3d, HWND window)
{
    // Windowed, discard swap effect, A8R8G8B8 back buffer and a D24S8 depth stencil, made on
    // adapter 0's HAL device with software vertex processing.
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9 *device = nullptr;
    // device stays null if CreateDevice refuses, which callers assert.
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
    return device;
}

// Takes an adopted device out of the table (the library never deletes it) and releases it with
// its Direct3D object; the device must be the table's last entry.
void ForgetAdoptedDevice(IDirect3DDevice9 *device, IDirect3D9 *d3d)
{
    // Deselects first so that the adopted entry is not current while it is taken apart.
    wglMakeCurrent(NULL, NULL);
    GLCONTEXT adopted = g_gl.contexts.Last();
    ASSERT_FALSE(adopted.createdHere);
    // The entry's modelView and projection objects are released here because the entry is removed
    // without wglDeleteContext.
    adopted.modelView->Release();
    adopted.projection->Release();
    g_gl.contexts.RemoveLast();
    // Frees what the library made on the device, then clears presenting, which may still name it.
    kgl::ReleaseDeviceResources(device);
    g_gl.presenting = nullptr;
    // A count of 0 shows that no reference to the device was left behind.
    EXPECT_EQ(0u, device->Release());
    d3d->Release();
}

// A bitwise comparison: a -0.0 where the identity has 0 counts as different.
bool IsIdentity(const D3DMATRIX &m)
{
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    return memcmp(&m, &id, sizeof(m)) == 0;
}

} // namespace

// wglCreateContext makes its context current at once, but presenting waits until wglMakeCurrent
// picks the device that presents.
TEST_F(GlContextTest, FirstContextIsCurrentBeforeAnySelection)
{
    D3DTestWindow window;
    HGLRC rc = wglCreateContext(window.DC());
    ASSERT_TRUE(rc) << m_messages.Text();
    EXPECT_EQ(rc, wglGetCurrentContext());
    EXPECT_FALSE(wglSwapBuffers(window.DC())) << "nothing presents before wglMakeCurrent";
    ASSERT_TRUE(wglMakeCurrent(window.DC(), rc));
    EXPECT_EQ(window.DC(), wglGetCurrentDC());
    EXPECT_TRUE(wglSwapBuffers(window.DC()));
    EXPECT_EQ(1u, g_gl.contexts.GetCount());
    EXPECT_TRUE(g_gl.contexts[0].createdHere);
    // The entry records the window found from the DC.
    EXPECT_EQ(window.Window(), g_gl.contexts[0].window);
    EXPECT_TRUE(m_messages.Text().empty());
}

TEST_F(GlContextTest, DefaultStateOfANewDevice)
{
    // A 40 × 30 client area; the numbers below follow from it.
    D3DTestWindow window(40, 30);
    HGLRC rc = wglCreateContext(window.DC());
    ASSERT_TRUE(rc);
    IDirect3DDevice9 *device = AsDevice(rc);
    D3DMATRIX view, projection;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMATRIX ortho;
    D3DXMatrixOrthoLH(&ortho, 2, 2, -1, 1);
    EXPECT_TRUE(IsIdentity(view));
    // OpenGL's identity projection for Direct3D's depth range, moved by half a pixel up and by
    // 1/128 of a pixel less than half left.
    ortho._41 = -(63.0f / 64.0f) / 40, ortho._42 = 1.0f / 30;
    // Worked numbers: one pixel spans 2/40 across, so half a pixel is 1/40, and 63/64 of that is
    // 1/128 pixel short; upward, half a pixel is 1/30 of the 2 units spanning 30 rows. The bytes
    // are compared, so the values must match exactly.
    EXPECT_EQ(0, memcmp(&projection, &ortho, sizeof(ortho)));
    DWORD value = 0;
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_NONE), value);
    device->GetRenderState(D3DRS_AMBIENT, &value);
    EXPECT_EQ(0xFFFFFFFFu, value);
    device->GetRenderState(D3DRS_AMBIENTMATERIALSOURCE, &value);
    EXPECT_EQ(static_cast<DWORD>(D3DMCS_COLOR1), value);
    // The model-view matrix is held in Direct3D's view transform.
    EXPECT_EQ(D3DTS_VIEW, g_gl.matrixMode);

    // The library's surfaces follow the client size.
    ASSERT_TRUE(g_gl.lockableTarget);
    ASSERT_TRUE(g_gl.systemSurface);
    EXPECT_FALSE(g_gl.indexBuffer) << "made by the first draw that needs it";
    D3DSURFACE_DESC desc;
    g_gl.lockableTarget->GetDesc(&desc);
    EXPECT_EQ(40u, desc.Width);
    EXPECT_EQ(30u, desc.Height);
    EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);
    g_gl.systemSurface->GetDesc(&desc);
    EXPECT_EQ(D3DPOOL_SYSTEMMEM, desc.Pool);
    // Small reads go through a pair of their own.
    ASSERT_TRUE(g_gl.smallTarget);
    ASSERT_TRUE(g_gl.smallSystem);
    g_gl.smallTarget->GetDesc(&desc);
    // Its width is kSmallRead, the size up to which glReadPixels copies only the rectangle it is
    // asked for.
    EXPECT_EQ(kgl::kSmallRead, desc.Width);
    g_gl.smallSystem->GetDesc(&desc);
    EXPECT_EQ(D3DPOOL_SYSTEMMEM, desc.Pool);
}

// A device ends with its context, also when the Cg Direct3D 9 runtime was handed it and holds it
// with its programs: nothing of the device outlives the context to the end of the process.
TEST_F(GlContextTest, DeletingTheContextEndsItsDevice)
{
    // The Cg Direct3D 9 runtime must be present for this test; both of its exported functions are
    // looked up by name.
    HMODULE cg = LoadLibraryA("cgD3D9.dll");
    ASSERT_TRUE(cg);
    using SetDevice = HRESULT(__cdecl *)(IDirect3DDevice9 *);
    using GetDevice = IDirect3DDevice9 *(__cdecl *)();
    // GetProcAddress's result is cast through a plain function pointer before the typed one.
    auto set = reinterpret_cast<SetDevice>(reinterpret_cast<void (*)()>(GetProcAddress(cg, "cgD3D9SetDevice")));
    auto get = reinterpret_cast<GetDevice>(reinterpret_cast<void (*)()>(GetProcAddress(cg, "cgD3D9GetDevice")));
    ASSERT_TRUE(set && get);

    // Runs once with the library alone and once with the Cg runtime holding the device as well.
    for (bool cgHolds : {false, true}) {
        D3DTestWindow window;
        HGLRC rc = wglCreateContext(window.DC());
        ASSERT_TRUE(rc);
        ASSERT_TRUE(wglMakeCurrent(window.DC(), rc));
        IDirect3DDevice9 *device = AsDevice(rc);
        // Everything the library makes on the device: a texture, a buffer, a query, the index buffer.
        const uint32_t pixel = 0xFF00FF00;
        GLuint texture = 0, buffer = 0, query = 0;
        glGenTextures(1, &texture);
        glBindTexture(gl::TEXTURE_2D, texture);
        glTexImage2D(gl::TEXTURE_2D, 0, 4, 1, 1, 0, gl::RGBA, gl::UNSIGNED_BYTE, &pixel);
        const float xyz[9] = {-1, -1, 0, 1, -1, 0, -1, 1, 0};
        glGenBuffersARB(1, &buffer);
        glBindBufferARB(gl::ARRAY_BUFFER, buffer);
        glBufferDataARB(gl::ARRAY_BUFFER, sizeof(xyz), xyz, gl::STATIC_DRAW);
        glVertexPointer(3, gl::FLOAT, 0, nullptr);
        glEnableClientState(gl::VERTEX_ARRAY);
        // A query begun and ended around a draw, so that the query object exists on the device.
        glGenQueriesARB(1, &query);
        glBeginQueryARB(gl::SAMPLES_PASSED, query);
        const GLuint list[3] = {0, 1, 2};
        // Drawing indexed elements with the bound array buffer is the first draw that needs the
        // library's index buffer.
        glDrawElements(gl::TRIANGLES, 3, gl::UNSIGNED_INT, list);
        glEndQueryARB(gl::SAMPLES_PASSED);
        glDisableClientState(gl::VERTEX_ARRAY);
        glBindBufferARB(gl::ARRAY_BUFFER, 0);
        if (cgHolds) {
            set(device);
            EXPECT_EQ(device, get());
        }

        // The test's own reference keeps the device alive through the deletion, so its count can
        // be read afterwards.
        device->AddRef();
        wglMakeCurrent(NULL, NULL);
        EXPECT_TRUE(wglDeleteContext(rc));
        // Deleting the context clears the device from the Cg runtime in both passes.
        EXPECT_EQ(nullptr, get()) << "the Cg runtime let go of the device";
        // Release returning 0 means the library and the Cg runtime dropped every reference they
        // held.
        EXPECT_EQ(0u, device->Release()) << "no reference but this test's was left (Cg held it: " << cgHolds << ")";
    }
    FreeLibrary(cg);
}

// Deselecting keeps the device that presents; only deleting its context ends presenting.
TEST_F(GlContextTest, SelectingNoContextKeepsThePresentingDevice)
{
    D3DTestWindow window;
    HGLRC rc = wglCreateContext(window.DC());
    ASSERT_TRUE(rc);
    ASSERT_TRUE(wglMakeCurrent(window.DC(), rc));
    ASSERT_TRUE(wglMakeCurrent(window.DC(), NULL));
    EXPECT_EQ(NULL, wglGetCurrentContext());
    EXPECT_TRUE(wglSwapBuffers(window.DC())) << "the presenting device stays until it is deleted";
    EXPECT_TRUE(wglDeleteContext(rc));
    EXPECT_FALSE(wglSwapBuffers(window.DC()));
}

// Deleting the current context deselects it, empties the table and releases the Direct3D object;
// handles the table does not hold, NULL and an arbitrary value among them, are refused.
TEST_F(GlContextTest, DeletingTheCurrentContextLeavesNoneCurrent)
{
    D3DTestWindow window;
    HGLRC rc = wglCreateContext(window.DC());
    ASSERT_TRUE(rc);
    ASSERT_TRUE(wglMakeCurrent(window.DC(), rc));
    EXPECT_TRUE(wglDeleteContext(rc));
    EXPECT_EQ(NULL, wglGetCurrentContext());
    EXPECT_EQ(0u, g_gl.contexts.GetCount());
    EXPECT_EQ(nullptr, g_gl.d3d);
    EXPECT_FALSE(wglDeleteContext(rc)) << "a second delete knows no such context";
    EXPECT_FALSE(wglDeleteContext(NULL));
    EXPECT_FALSE(wglDeleteContext(reinterpret_cast<HGLRC>(0x1234)));
}

// Contexts are found by handle, not by position, so deleting an earlier entry does not move the
// selection.
TEST_F(GlContextTest, TwoContextsKeepTheirOwnSelection)
{
    D3DTestWindow first, second;
    HGLRC a = wglCreateContext(first.DC());
    HGLRC b = wglCreateContext(second.DC());
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    ASSERT_TRUE(wglMakeCurrent(second.DC(), b));
    EXPECT_EQ(b, wglGetCurrentContext());
    // Removing the entry before the current one keeps the same context current.
    EXPECT_TRUE(wglDeleteContext(a));
    EXPECT_EQ(b, wglGetCurrentContext());
    ASSERT_NE(nullptr, g_gl.d3d) << "the Direct3D object lives while a context does";
    EXPECT_TRUE(wglDeleteContext(b));
    EXPECT_EQ(nullptr, g_gl.d3d);

    // A new context after the last one creates the Direct3D object again.
    HGLRC c = wglCreateContext(first.DC());
    ASSERT_TRUE(c);
    EXPECT_NE(nullptr, g_gl.d3d);
}

// A device made outside the library becomes a context when selected; it stays in the table,
// wglDeleteContext refuses it, and ForgetAdoptedDevice takes it out.
TEST_F(GlContextTest, ForeignDeviceIsAdoptedButNeverDeleted)
{
    D3DTestWindow window;
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_TRUE(d3d);
    IDirect3DDevice9 *device = CreateForeignDevice(d3d, window.Window());
    ASSERT_TRUE(device);
    // Set to clockwise so that the library's default of no culling can be seen replacing it.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);

    ASSERT_TRUE(wglMakeCurrent(window.DC(), reinterpret_cast<HGLRC>(device)));
    EXPECT_EQ(reinterpret_cast<HGLRC>(device), wglGetCurrentContext());
    ASSERT_EQ(1u, g_gl.contexts.GetCount());
    EXPECT_FALSE(g_gl.contexts[0].createdHere);
    DWORD cull = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_NONE), cull) << "the adopted device gets the default state";

    // An adopted context is never reset by a viewport change.
    glTranslated(1, 0, 0);
    window.Resize(50, 20);
    glViewport(0, 0, 50, 20);
    // The translation by 1 along x lands in _41 of the view transform, where the check finds it
    // after the resize.
    D3DMATRIX view;
    device->GetTransform(D3DTS_VIEW, &view);
    EXPECT_FLOAT_EQ(1.0f, view._41) << "no reset replaced the model-view matrix";

    // Deletion of an adopted device is refused and leaves it in the table.
    EXPECT_FALSE(wglDeleteContext(reinterpret_cast<HGLRC>(device)));
    EXPECT_EQ(1u, g_gl.contexts.GetCount());
    ForgetAdoptedDevice(device, d3d);
}

// Selection answers TRUE in every case and finds contexts through the context table alone: a
// handle the table holds is selected as it is, NULL selects none, and any other handle is taken
// for a device made elsewhere and adopted.
TEST_F(GlContextTest, SelectionAnswersFromTheContextTable)
{
    D3DTestWindow window;
    HGLRC own = wglCreateContext(window.DC());
    ASSERT_TRUE(own);
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_TRUE(d3d);
    IDirect3DDevice9 *foreign = CreateForeignDevice(d3d, window.Window());
    ASSERT_TRUE(foreign);

    struct Case
    {
        HGLRC handle;
        HGLRC current;
        uint32_t contexts;
    } cases[] = {
        {own, own, 1},
        {NULL, NULL, 1},
        {reinterpret_cast<HGLRC>(foreign), reinterpret_cast<HGLRC>(foreign), 2},
        {own, own, 2},
        {reinterpret_cast<HGLRC>(foreign), reinterpret_cast<HGLRC>(foreign), 2},
    };
    // Trace: own is selected with one context; NULL selects none; the foreign device is adopted,
    // making two; own again and the foreign device again find their entries, so the count stays 2
    // and nothing is adopted a second time.
    for (const Case &c : cases) {
        EXPECT_TRUE(wglMakeCurrent(window.DC(), c.handle)) << c.handle;
        EXPECT_EQ(c.current, wglGetCurrentContext()) << c.handle;
        EXPECT_EQ(c.contexts, g_gl.contexts.GetCount()) << c.handle;
    }

    ForgetAdoptedDevice(foreign, d3d);
}

// A NULL DC and a memory DC with no window behind it both fail with a message, and no context
// enters the table.
TEST_F(GlContextTest, CreationWithoutAWindowIsReported)
{
    EXPECT_EQ(NULL, wglCreateContext(NULL));
    EXPECT_NE(std::string::npos, m_messages.Text().find("wglCreateContext failed - can't determine valid window handle"));
    m_messages.Clear();
    HDC memory = CreateCompatibleDC(NULL);
    EXPECT_EQ(NULL, wglCreateContext(memory));
    DeleteDC(memory);
    EXPECT_NE(std::string::npos, m_messages.Text().find("can't determine valid window handle"));
    EXPECT_EQ(0u, g_gl.contexts.GetCount());
    // The Direct3D object made on the way is kept for the next attempt, as with any context.
    if (g_gl.d3d) {
        g_gl.d3d->Release();
        g_gl.d3d = nullptr;
    }
}

namespace {

// Direct3D's CreateDevice, refused a number of times with the HRESULT given, as Direct3D itself
// refuses it (the Direct3D object's own entry, slot 16 of IDirect3D9, answers the refusal).
using CreateDeviceProc = HRESULT(STDMETHODCALLTYPE *)(IDirect3D9 *, UINT, D3DDEVTYPE, HWND, DWORD,
                                                      D3DPRESENT_PARAMETERS *, IDirect3DDevice9 **);
constexpr int kCreateDeviceSlot = 16;
// The entry that was replaced, kept so that calls past the refusals reach it and so that it can be
// put back.
CreateDeviceProc g_realCreateDevice = nullptr;
HRESULT g_refusal = S_OK;
// The refusals still to give and the CreateDevice calls seen, both set for each case.
int g_nRefusalsLeft = 0, g_nCreateDeviceCalls = 0;

HRESULT STDMETHODCALLTYPE RefusingCreateDevice(IDirect3D9 *d3d, UINT adapter, D3DDEVTYPE type, HWND window,
                                               DWORD flags, D3DPRESENT_PARAMETERS *pp, IDirect3DDevice9 **device)
{
    ++g_nCreateDeviceCalls;
    // Post-decrement: with g_nRefusalsLeft = 2, calls 1 and 2 are refused and call 3 goes to the
    // real entry, the 3 calls the first case expects.
    if (g_nRefusalsLeft-- > 0) {
        *device = nullptr;
        return g_refusal;
    }
    return g_realCreateDevice(d3d, adapter, type, window, flags, pp, device);
}

void *SwapCreateDevice(IDirect3D9 *d3d, void *entry)
{
    // A COM object starts with a pointer to its table of entries; slot points at entry
    // kCreateDeviceSlot of that table.
    void **slot = *reinterpret_cast<void ***>(d3d) + kCreateDeviceSlot;
    DWORD old = 0;
    // The table is made writable for the swap, and its previous protection is put back afterwards.
    VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &old);
    void *previous = *slot;
    *slot = entry;
    VirtualProtect(slot, sizeof(*slot), old, &old);
    // The previous entry is returned so that the caller can restore it.
    return previous;
}

} // namespace

// A device refused the way a busy machine refuses it (lost) is asked for again for a few seconds;
// a refusal that lasts on Windows (not available, failed, a wrong call) is final and asked for
// once. A context that cannot be made leaves the refusal's HRESULT as the last error, where the
// caller reads why.
TEST_F(GlContextTest, ARefusedDeviceIsAskedForAgainAndItsReasonKept)
{
    const struct
    {
        HRESULT refusal;
        int times;
        bool made;
        int calls;              // CreateDevice's calls; 0: as many as the bound allows
        DWORD askedFor;         // milliseconds at least
    } cases[] = {
        {D3DERR_DEVICELOST, 2, true, 3, 0},
        {D3DERR_DEVICELOST, 1000000, false, 0, 4900},
        {D3DERR_NOTAVAILABLE, 1, false, 1, 0},
        {E_FAIL, 1, false, 1, 0},
        {D3DERR_INVALIDCALL, 1, false, 1, 0},
    };
    D3DTestWindow window;
    // Trace: a lost device refused twice is made on the third call; refused every time, it is
    // asked for at least 3 times over at least 4900 ms and then fails; each lasting refusal fails
    // after a single call.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.refusal << std::dec << " " << c.times << " times");
        // The library uses a Direct3D object it already holds, so swapping this object's entry
        // puts the refusals in its path.
        g_gl.d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(nullptr, g_gl.d3d);
        g_realCreateDevice = reinterpret_cast<CreateDeviceProc>(
            SwapCreateDevice(g_gl.d3d, reinterpret_cast<void *>(RefusingCreateDevice)));
        g_refusal = c.refusal;
        g_nRefusalsLeft = c.times;
        g_nCreateDeviceCalls = 0;
        const DWORD start = GetTickCount();
        // Cleared so that the error read afterwards is the one the library left.
        SetLastError(0);
        const HGLRC rc = wglCreateContext(window.DC());
        const DWORD error = GetLastError(), took = GetTickCount() - start;
        // The real entry goes back before any check, so a failing expectation cannot leave the
        // refusal installed.
        SwapCreateDevice(g_gl.d3d, reinterpret_cast<void *>(g_realCreateDevice));
        EXPECT_EQ(c.made, rc != NULL);
        if (c.calls)
            EXPECT_EQ(c.calls, g_nCreateDeviceCalls);
        else
            EXPECT_GE(g_nCreateDeviceCalls, 3) << "a lost device not asked for again";
        if (rc) {
            EXPECT_TRUE(wglDeleteContext(rc));
        } else {
            EXPECT_EQ(static_cast<DWORD>(c.refusal), error);
            EXPECT_GE(took, c.askedFor);
            // With no context made, the Direct3D object is released here so that the next case
            // starts fresh.
            g_gl.d3d->Release();
            g_gl.d3d = nullptr;
        }
    }
}

namespace {

// Direct3DCreate9 of the test program's own import, failing as on a machine without Direct3D 9.
LONG volatile g_nDirect3DCreateCalls = 0;

// Counts its calls with an interlocked increment and fails with no last error.
IDirect3D9 *WINAPI FailingDirect3DCreate9(UINT)
{
    InterlockedIncrement(&g_nDirect3DCreateCalls);
    SetLastError(0);
    return nullptr;
}

} // namespace

// A machine without Direct3D 9 gets its failure at once: Direct3DCreate9 is asked for once.
TEST_F(GlContextTest, AFailedDirect3DCreateIsNotAskedForAgain)
{
    D3DTestWindow window;
    // Replaces the test program's import of Direct3DCreate9 and returns the real entry, which is
    // put back right after the attempt.
    void *real = PatchImport(GetModuleHandleA(NULL), "d3d9.dll", "Direct3DCreate9",
                             reinterpret_cast<void *>(FailingDirect3DCreate9));
    ASSERT_NE(nullptr, real);
    g_nDirect3DCreateCalls = 0;
    const HGLRC rc = wglCreateContext(window.DC());
    PatchImport(GetModuleHandleA(NULL), "d3d9.dll", "Direct3DCreate9", real);
    EXPECT_EQ(NULL, rc);
    // Exactly one call: a failed Direct3DCreate9 is not tried again.
    EXPECT_EQ(1, g_nDirect3DCreateCalls);
    EXPECT_NE(std::string::npos, m_messages.Text().find("Direct3DCreate9() failed")) << m_messages.Text();
}

TEST_F(GlContextTest, MultisampleRequest)
{
    // -1 marks formats that a refused call must leave alone.
    int formats[4] = {-1, -1, -1, -1};
    UINT count = 99;
    const int samples4[] = {gl::WGL_SAMPLES_ARB, 4, 0};
    // Before any context exists there is no Direct3D object to ask, so the request fails.
    EXPECT_FALSE(wglChoosePixelFormatARB(NULL, samples4, NULL, 1, formats, &count)) << "no Direct3D object yet";
    EXPECT_EQ(-1, formats[0]);

    D3DTestWindow window;
    HGLRC rc = wglCreateContext(window.DC());
    ASSERT_TRUE(rc);
    // Refused in turn: no attribute list, room for 0 formats, no format array, no count.
    EXPECT_FALSE(wglChoosePixelFormatARB(window.DC(), NULL, NULL, 1, formats, &count));
    EXPECT_FALSE(wglChoosePixelFormatARB(window.DC(), samples4, NULL, 0, formats, &count));
    EXPECT_FALSE(wglChoosePixelFormatARB(window.DC(), samples4, NULL, 1, NULL, &count));
    EXPECT_FALSE(wglChoosePixelFormatARB(window.DC(), samples4, NULL, 1, formats, NULL));

    DWORD levels = 0;
    // Whether 4-sample support is expected, taken from the Direct3D object's report for
    // nonmaskable multisampling on a windowed A8R8G8B8 surface.
    bool supported = SUCCEEDED(g_gl.d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE,
                                                                     D3DMULTISAMPLE_NONMASKABLE, &levels));
    EXPECT_EQ(supported, wglChoosePixelFormatARB(window.DC(), samples4, NULL, 1, formats, &count) != FALSE);
    if (supported) {
        EXPECT_EQ(0, formats[0]);
        EXPECT_EQ(1u, count);
        // The request is kept as the sample count for the next context created.
        EXPECT_EQ(4u, g_gl.sampleCount);
        // The fallback reaches a device whatever the quality levels, and it says whether its
        // back buffer took more than one sample a pixel.
        HGLRC multi = wglCreateContext(window.DC());
        ASSERT_TRUE(multi);
        ASSERT_TRUE(wglMakeCurrent(window.DC(), multi));
        IDirect3DSwapChain9 *chain = nullptr;
        ASSERT_EQ(S_OK, AsDevice(multi)->GetSwapChain(0, &chain));
        D3DPRESENT_PARAMETERS pp;
        chain->GetPresentParameters(&pp);
        chain->Release();
        GLint buffers = -1;
        glGetIntegerv(gl::SAMPLE_BUFFERS, &buffers);
        // SAMPLE_BUFFERS answers 1 exactly when the swap chain's multisample type is not NONE.
        EXPECT_EQ(pp.MultiSampleType != D3DMULTISAMPLE_NONE ? 1 : 0, buffers);
        wglMakeCurrent(window.DC(), NULL);
        EXPECT_TRUE(wglDeleteContext(multi));
    }

    // A list with another attribute and a sample count of 1 is accepted.
    const int others[] = {0x2011, 1, gl::WGL_SAMPLES_ARB, 1, 0};
    EXPECT_TRUE(wglChoosePixelFormatARB(window.DC(), others, NULL, 1, formats, &count));
    EXPECT_EQ(0u, g_gl.sampleCount) << "a request of 1 is no multisampling";
    // A context made after it is single-sampled and windowed, with a D24S8 depth stencil.
    HGLRC single = wglCreateContext(window.DC());
    ASSERT_TRUE(single);
    IDirect3DSwapChain9 *chain = nullptr;
    ASSERT_EQ(S_OK, AsDevice(single)->GetSwapChain(0, &chain));
    D3DPRESENT_PARAMETERS pp;
    chain->GetPresentParameters(&pp);
    chain->Release();
    EXPECT_EQ(D3DMULTISAMPLE_NONE, pp.MultiSampleType);
    EXPECT_EQ(D3DFMT_D24S8, pp.AutoDepthStencilFormat);
    EXPECT_TRUE(pp.Windowed);
    ASSERT_TRUE(wglMakeCurrent(window.DC(), single));
    GLint buffers = -1;
    glGetIntegerv(gl::SAMPLE_BUFFERS, &buffers);
    EXPECT_EQ(0, buffers) << "one sample a pixel";
    wglMakeCurrent(window.DC(), NULL);
}

TEST_F(GlContextTest, ExtensionString)
{
    // The extension string comes back even with no DC; wglGetProcAddress answers null both for no
    // name and for a small integer in place of a name.
    EXPECT_STREQ("WGL_ARB_pixel_format", wglGetExtensionsStringARB(NULL));
    EXPECT_EQ(nullptr, wglGetProcAddress(NULL));
    EXPECT_EQ(nullptr, wglGetProcAddress(reinterpret_cast<LPCSTR>(5)));
}

using GlFaultTolerance = D3DTest;

// Every drawing and state call made without a current context leaves the device as it was.
TEST_F(GlFaultTolerance, CallsWithoutAContextChangeNothing)
{
    // The scene is cleared and a colour set while the context is current, then the device state is
    // recorded for comparison.
    ClearScene();
    glColor3f(0, 1, 0);
    std_vector<kgl::RenderStatePair, 2> before, after;
    kgl::SaveRenderStates(Device(), before);
    D3DMATRIX viewBefore = Transform(D3DTS_VIEW), projBefore = Transform(D3DTS_PROJECTION);
    D3DVIEWPORT9 vpBefore;
    Device()->GetViewport(&vpBefore);
    // Deselected: every call below runs with no current context.
    ASSERT_TRUE(wglMakeCurrent(m_pWindow->DC(), NULL));

    float m[16] = {};
    GLuint names[4] = {0, 0, 0, 0};
    GLint ints[16];
    // -7 fills ints so that any write by glGetIntegerv shows.
    for (GLint &i : ints)
        i = -7;
    const float tri[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    const GLuint idx[3] = {0, 1, 2};
    glEnable(gl::BLEND);
    glEnable(gl::CULL_FACE);
    glDisable(gl::DEPTH_TEST);
    glAlphaFunc(gl::ALWAYS, 0.5f);
    glDepthFunc(gl::NEVER);
    glDepthMask(0);
    glColorMask(0, 0, 0, 0);
    glBlendFunc(gl::ONE, gl::ONE);
    glCullFace(gl::FRONT);
    glShadeModel(gl::FLAT);
    glPolygonMode(gl::FRONT_AND_BACK, gl::LINE);
    glFogf(gl::FOG_START, 3);
    glFogi(gl::FOG_MODE, gl::EXP);
    glFogfv(gl::FOG_COLOR, m);
    glClear(gl::COLOR_BUFFER_BIT);
    glMatrixMode(gl::PROJECTION);
    glLoadMatrixf(m);
    glTranslatef(1, 2, 3);
    glRotatef(30, 0, 0, 1);
    glScaled(2, 2, 2);
    glFrustum(-1, 1, -1, 1, 1, 10);
    glPushMatrix();
    glPopMatrix();
    glViewport(1, 1, 2, 2);
    glScissor(1, 1, 2, 2);
    glBegin(gl::TRIANGLES);
    glVertex3fv(tri);
    glVertex3fv(tri + 3);
    glVertex3fv(tri + 6);
    glEnd();
    glVertexPointer(3, gl::FLOAT, 0, tri);
    glEnableClientState(gl::VERTEX_ARRAY);
    glDrawArrays(gl::TRIANGLES, 0, 3);
    glDrawElements(gl::TRIANGLES, 3, gl::UNSIGNED_INT, idx);
    glDisableClientState(gl::VERTEX_ARRAY);
    glGenBuffersARB(2, names);
    glGenTextures(2, names + 2);
    glGenQueriesARB(1, names);
    // The names stay 0 because no generator wrote them.
    EXPECT_EQ(0u, names[0]);
    EXPECT_EQ(0u, names[2]);
    // Name 1 was never generated; with no context, none of these calls acts anyway.
    glBindTexture(gl::TEXTURE_2D, 1);
    glTexImage2D(gl::TEXTURE_2D, 0, 4, 1, 1, 0, gl::RGBA, gl::UNSIGNED_BYTE, m);
    glTexParameteri(gl::TEXTURE_2D, gl::TEXTURE_WRAP_S, gl::CLAMP);
    glTexEnvi(gl::TEXTURE_ENV, gl::TEXTURE_ENV_MODE, gl::MODULATE);
    glDrawPixels(1, 1, gl::RGBA, gl::UNSIGNED_BYTE, m);
    glBeginQueryARB(gl::SAMPLES_PASSED, 1);
    glEndQueryARB(gl::SAMPLES_PASSED);
    GLuint result = 55;
    glGetQueryObjectuivARB(1, gl::QUERY_RESULT, &result);
    // The sentinel values 55 and 0xABCDEF01 show that nothing was written.
    EXPECT_EQ(55u, result);
    uint32_t pixel = 0xABCDEF01;
    glReadPixels(0, 0, 1, 1, gl::RGBA, gl::UNSIGNED_BYTE, &pixel);
    EXPECT_EQ(0xABCDEF01u, pixel);
    glGetIntegerv(gl::VIEWPORT, ints);
    EXPECT_EQ(-7, ints[0]);
    EXPECT_FALSE(glIsEnabled(gl::BLEND));
    EXPECT_FALSE(glIsQueryARB(1));

    // Selected again so that the device's states can be read back through the fixture's context.
    ASSERT_TRUE(wglMakeCurrent(m_pWindow->DC(), m_hRC));
    kgl::SaveRenderStates(Device(), after);
    ASSERT_EQ(before.GetCount(), after.GetCount());
    for (uint32_t i = 0; i < before.GetCount(); ++i)
        EXPECT_EQ(before[i].value, after[i].value) << "render state " << before[i].state;
    D3DMATRIX viewAfter = Transform(D3DTS_VIEW), projAfter = Transform(D3DTS_PROJECTION);
    EXPECT_EQ(0, memcmp(&viewBefore, &viewAfter, sizeof(D3DMATRIX)));
    EXPECT_EQ(0, memcmp(&projBefore, &projAfter, sizeof(D3DMATRIX)));
    D3DVIEWPORT9 vpAfter;
    Device()->GetViewport(&vpAfter);
    EXPECT_EQ(vpBefore.Width, vpAfter.Width);
    EXPECT_EQ(vpBefore.Y, vpAfter.Y);
    // Neither the texture table nor the query table was created.
    EXPECT_EQ(0u, g_gl.textures.GetCount());
    EXPECT_EQ(0u, g_gl.queries.GetCount());
    EXPECT_EQ(0xFF000000u, Pixel(10, 10)) << "nothing was drawn";
}

// Wrong arguments with a current context: no crash, no change.
TEST_F(GlFaultTolerance, WrongArgumentsAreHarmless)
{
    ClearScene();
    // Null pointers given to the matrix, fog, colour, vertex, normal and texture-coordinate calls.
    glLoadMatrixf(NULL);
    glLoadMatrixd(NULL);
    glFogfv(gl::FOG_COLOR, NULL);
    glColor3ubv(NULL);
    glColor4ubv(NULL);
    glVertex3dv(NULL);
    glVertex3fv(NULL);
    glNormal3dv(NULL);
    glNormal3fv(NULL);
    glTexCoord2dv(NULL);
    glTexCoord2fv(NULL);
    // A null names array, once with a negative count.
    glGenTextures(2, NULL);
    glGenTextures(-3, NULL);
    glDeleteTextures(2, NULL);
    glGenBuffersARB(1, NULL);
    glDeleteBuffersARB(1, NULL);
    glGenQueriesARB(1, NULL);
    glDeleteQueriesARB(1, NULL);
    glGetQueryObjectuivARB(1, gl::QUERY_RESULT, NULL);
    glGetIntegerv(gl::VIEWPORT, NULL);
    glGetFloatv(gl::MODELVIEW_MATRIX, NULL);
    glGetDoublev(gl::MODELVIEW_MATRIX, NULL);
    glGetBooleanv(gl::COLOR_WRITEMASK, NULL);
    glReadPixels(0, 0, 1, 1, gl::RGBA, gl::UNSIGNED_BYTE, NULL);
    glDrawPixels(1, 1, gl::RGBA, gl::UNSIGNED_BYTE, NULL);
    glDrawPixels(-1, 1, gl::RGBA, gl::UNSIGNED_BYTE, NULL);
    // Name 5 was never generated, so neither upload below is taken; the first also has no pixels
    // and the second a negative width.
    glBindTexture(gl::TEXTURE_2D, 5);
    glTexImage2D(gl::TEXTURE_2D, 0, 4, 4, 4, 0, gl::RGBA, gl::UNSIGNED_BYTE, NULL);
    glTexImage2D(gl::TEXTURE_2D, 0, 4, -4, 4, 0, gl::RGBA, gl::UNSIGNED_BYTE, &g_gl);
    // Data given with no buffer bound, then to buffer 3, which was never generated, with a
    // negative size and then a null source.
    glBufferDataARB(gl::ARRAY_BUFFER, 16, NULL, gl::STATIC_DRAW);
    glBindBufferARB(gl::ARRAY_BUFFER, 3);
    glBufferDataARB(gl::ARRAY_BUFFER, -16, &g_gl, gl::STATIC_DRAW);
    glBufferDataARB(gl::ARRAY_BUFFER, 16, NULL, gl::STATIC_DRAW);
    glBindBufferARB(gl::ARRAY_BUFFER, 0);

    // Drawing with arrays that are missing, disabled or pointed nowhere.
    glEnableClientState(gl::VERTEX_ARRAY);
    glVertexPointer(3, gl::FLOAT, 0, NULL);
    glDrawArrays(gl::TRIANGLES, 0, 3);
    glDisableClientState(gl::VERTEX_ARRAY);
    const float tri[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    glVertexPointer(3, gl::FLOAT, 0, tri);
    glDrawArrays(gl::TRIANGLES, 0, 3);
    glEnableClientState(gl::VERTEX_ARRAY);
    glDrawArrays(gl::TRIANGLES, -1, 3);
    glDrawArrays(gl::TRIANGLES, 0, -3);
    glDrawElements(gl::TRIANGLES, 3, gl::UNSIGNED_INT, NULL);
    glMultiDrawArrays(gl::TRIANGLES, NULL, NULL, 2);
    glMultiDrawElements(gl::TRIANGLES, NULL, gl::UNSIGNED_INT, NULL, 2);
    // An index far past the three vertices given.
    const GLuint hostile[3] = {0, 1, 0xFFFFFFF0u};
    glDrawElements(gl::TRIANGLES, 3, gl::UNSIGNED_INT, hostile);
    glDisableClientState(gl::VERTEX_ARRAY);

    // Immediate mode with too few vertices for its mode (one vertex is a whole point: it would
    // fill the pixel read below).
    for (GLenum mode = gl::POINTS; mode <= gl::POLYGON + 1; ++mode) {
        // Modes run to one past POLYGON, so a mode the library does not draw is tried as well;
        // each mode gets one vertex (none for POINTS), then none.
        glBegin(mode);
        if (mode != gl::POINTS)
            glVertex2d(0, 0);
        glEnd();
        glBegin(mode);
        glEnd();
    }
    glEnable(0xFFFF);
    glDisable(0xFFFF);
    glMatrixMode(0xFFFF);
    glMatrixMode(gl::MODELVIEW);
    for (int i = 0; i < 4; ++i)
        glPopMatrix();   // more pops than pushes
    // The cleared value at the centre stays, so nothing above drew.
    EXPECT_EQ(0xFF000000u, Pixel(32, 32)) << "nothing was drawn";
    EXPECT_EQ(nullptr, glGetString(0x1F04));
}

// Names that were never generated, however large, are refused by every entry point that takes
// them: nothing is written, no table grows, and what the generated names hold stays intact.
TEST_F(GlFaultTolerance, NamesNeverGeneratedAreRefused)
{
    ClearScene();
    GLuint texture = 0, buffer = 0;
    glGenTextures(1, &texture);
    glGenBuffersARB(1, &buffer);
    // A generated texture holding a red pixel and a generated buffer holding a triangle, recorded
    // with the table sizes so that the loop below can show nothing changed.
    const BYTE red[4] = {255, 0, 0, 255};
    glBindTexture(gl::TEXTURE_2D, texture);
    glTexImage2D(gl::TEXTURE_2D, 0, 4, 1, 1, 0, gl::RGBA, gl::UNSIGNED_BYTE, red);
    const float tri[9] = {-1, -1, 0, 1, -1, 0, -1, 1, 0};
    glBindBufferARB(gl::ARRAY_BUFFER, buffer);
    glBufferDataARB(gl::ARRAY_BUFFER, sizeof(tri), tri, gl::STATIC_DRAW);
    const uint32_t textures = g_gl.textures.GetCount(), buffers = g_gl.buffers.GetCount();
    IDirect3DTexture9 *image = g_gl.textures[texture].texture;
    ASSERT_TRUE(image);

    // The two largest names, 2^28 and the value just below it, and a modest 1000; none of them was
    // generated.
    const GLuint bad[] = {0xFFFFFFFFu, 0xFFFFFFFEu, 0x10000000u, 0x0FFFFFFFu, 1000u};
    glEnableClientState(gl::VERTEX_ARRAY);
    // Positions come from offset 0 of whichever buffer is bound, with a stride of 12 bytes.
    glVertexPointer(3, gl::FLOAT, 12, nullptr);
    for (GLuint name : bad) {
        glBindTexture(gl::TEXTURE_2D, name);
        glTexImage2D(gl::TEXTURE_2D, 0, 4, 1, 1, 0, gl::RGBA, gl::UNSIGNED_BYTE, red);
        EXPECT_FALSE(glIsTexture(name)) << name;
        glDeleteTextures(1, &name);

        glBindBufferARB(gl::ARRAY_BUFFER, name);
        glBufferDataARB(gl::ARRAY_BUFFER, sizeof(tri), tri, gl::STATIC_DRAW);
        // Draws with the refused buffer bound; the pixel check after the loop shows that nothing
        // was drawn.
        glDrawArrays(gl::TRIANGLES, 0, 3);
        glDeleteBuffersARB(1, &name);

        glBeginQueryARB(gl::SAMPLES_PASSED, name);
        // No query starts under a refused name.
        EXPECT_EQ(0u, g_gl.runningQuery) << name;
        EXPECT_FALSE(glIsQueryARB(name)) << name;
        glDeleteQueriesARB(1, &name);

        EXPECT_EQ(textures, g_gl.textures.GetCount()) << name;
        EXPECT_EQ(buffers, g_gl.buffers.GetCount()) << name;
    }
    glBindBufferARB(gl::ARRAY_BUFFER, 0);
    EXPECT_EQ(0xFF000000u, Pixel(5, 5)) << "no refused buffer was drawn";
    // The generated name still holds the same Direct3D texture object as before.
    EXPECT_EQ(image, g_gl.textures[texture].texture);
    ASSERT_LT(buffer, g_gl.buffers.GetCount());
    EXPECT_EQ(sizeof(tri), g_gl.buffers[buffer]->data.size()) << "the generated buffer keeps its data";
    // The refusals produce no messages.
    EXPECT_TRUE(m_messages.Text().empty()) << m_messages.Text();

    // The generated buffer still draws.
    glBindBufferARB(gl::ARRAY_BUFFER, buffer);
    glDrawArrays(gl::TRIANGLES, 0, 3);
    glBindBufferARB(gl::ARRAY_BUFFER, 0);
    glDisableClientState(gl::VERTEX_ARRAY);
    // The same draw with the generated buffer bound does change the pixel.
    EXPECT_NE(0xFF000000u, Pixel(5, 5));
}
