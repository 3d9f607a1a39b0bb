// Contexts and the Direct3D 9 device: the WGL entry points, device creation and reset with the
// multisample fallback, the default state of every new or reset device, the library's own device
// resources.
#include "GLState.h"

#include "Helpers.h"

#include <AskAgain.h>
#include <Timeline.h>

GLState g_gl;

namespace {

constexpr UINT kNoContext = 0xFFFFFFFFu;
constexpr UINT kFirstIndexCapacity = 0x40000;
IDirect3DDevice9 *s_resourceDevice = nullptr;     // the device the library's resources live on

template <class T>
void SafeRelease(T *&p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

D3DPRESENT_PARAMETERS PresentParameters(HWND window, UINT samples)
{
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = 0;
    pp.BackBufferHeight = 0;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = samples ? D3DMULTISAMPLE_NONMASKABLE : D3DMULTISAMPLE_NONE;
    pp.MultiSampleQuality = samples;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.Flags = D3DPRESENTFLAG_DEVICECLIP;
    pp.FullScreen_RefreshRateInHz = 0;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    return pp;
}

// Runs attempt(samples) from the remembered sample count down by halving until one succeeds or the
// attempt without multisampling has failed too.
template <class Attempt>
bool WithSampleFallback(Attempt attempt)
{
    for (UINT s : kgl::SampleAttempts(g_gl.sampleCount))
        if (attempt(s))
            return true;
    return false;
}

void AppendContext(IDirect3DDevice9 *device, HWND window, BOOL createdHere)
{
    GLCONTEXT ctx = {device, nullptr, nullptr, window, createdHere};
    D3DXCreateMatrixStack(0, &ctx.modelView);
    D3DXCreateMatrixStack(0, &ctx.projection);
    g_gl.contexts.Append(ctx);
}

void ReleaseLibraryResources()
{
    SafeRelease(g_gl.lockableTarget);
    SafeRelease(g_gl.systemSurface);
    SafeRelease(g_gl.smallTarget);
    SafeRelease(g_gl.smallSystem);
    SafeRelease(g_gl.indexBuffer);
    g_gl.indexCapacity = g_gl.indexNext = 0;
    s_resourceDevice = nullptr;
}

// The Cg Direct3D 9 runtime (cgD3D9.dll, handed the current device by the Cg OpenGL runtime of
// this renderer) keeps a reference to that device, and its programs' shaders keep theirs, until it
// is given another device. When it holds a device whose context goes, it is given none first:
// otherwise the device would outlive its context, with the threads Direct3D runs for it, until
// the process ends and kills them wherever they are.
void ReleaseFromCgRuntime(IDirect3DDevice9 *device)
{
    HMODULE cg = GetModuleHandleA("cgD3D9.dll");
    if (!cg)
        return;
    using GetDevice = IDirect3DDevice9 *(__cdecl *)();
    using SetDevice = HRESULT(__cdecl *)(IDirect3DDevice9 *);
    auto get = reinterpret_cast<GetDevice>(reinterpret_cast<void (*)()>(GetProcAddress(cg, "cgD3D9GetDevice")));
    auto set = reinterpret_cast<SetDevice>(reinterpret_cast<void (*)()>(GetProcAddress(cg, "cgD3D9SetDevice")));
    if (get && set && get() == device)
        set(nullptr);
}

const DWORD kRenderStates[] = {
    7, 8, 9, 14, 15, 16, 19, 20, 22, 23, 24, 25, 26, 27, 28, 29, 34, 35, 36, 37, 38, 48, 52, 53, 54, 55,
    56, 57, 58, 59, 60, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 139, 140, 141, 142, 143, 145, 146,
    147, 148, 151, 152, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 165, 166, 167, 168, 170, 171, 172,
    173, 174, 175, 176, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194,
    195, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209};
static_assert(sizeof(kRenderStates) / sizeof(kRenderStates[0]) == 103, "every Direct3D 9 render state");

// How long a refused device is asked for again: only a refusal that passes on a busy machine, a
// lost device or one without a reason. D3DERR_NOTAVAILABLE and E_FAIL last on Windows (no HAL
// device, a format or vertex processing the device cannot give), so a machine without the device
// gets its failure at once.
DWORD DeviceRefusalBound(DWORD error)
{
    return error == 0 || error == static_cast<DWORD>(D3DERR_DEVICELOST) ? kRefusalBound : 0;
}

} // namespace

namespace kgl {

GLCONTEXT *CurrentContext()
{
    if (g_gl.currentIndex >= g_gl.contexts.GetCount())
        return nullptr;
    GLCONTEXT *ctx = &g_gl.contexts[g_gl.currentIndex];
    return ctx->device ? ctx : nullptr;
}

IDirect3DDevice9 *CurrentDevice()
{
    GLCONTEXT *ctx = CurrentContext();
    return ctx ? ctx->device : nullptr;
}

GLCONTEXT *FindContext(IDirect3DDevice9 *device)
{
    for (GLCONTEXT &ctx : g_gl.contexts)
        if (ctx.device == device)
            return &ctx;
    return nullptr;
}

void SetDefaultState(IDirect3DDevice9 *device)
{
    GLCONTEXT *ctx = FindContext(device);
    if (!ctx)
        return;
    D3DXMATRIX ortho;
    D3DXMatrixOrthoLH(&ortho, 2.0f, 2.0f, -1.0f, 1.0f);
    if (ctx->modelView) {
        ctx->modelView->LoadIdentity();
        device->SetTransform(D3DTS_VIEW, ctx->modelView->GetTop());
    }
    if (ctx->projection) {
        ctx->projection->LoadMatrix(&ortho);
        WriteTransform(device, D3DTS_PROJECTION, ctx->projection->GetTop());
    }
    g_gl.matrixMode = D3DTS_VIEW;

    // OpenGL's initial state where Direct3D's differs: no depth test (with the comparison
    // "less"), no lighting, no local viewer, dithering on, exponential fog; culling off.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
    device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    ApplyColorMaterial(device);

    ReleaseLibraryResources();
    UINT width = static_cast<UINT>(g_gl.clientRect.right - g_gl.clientRect.left);
    UINT height = static_cast<UINT>(g_gl.clientRect.bottom - g_gl.clientRect.top);
    if (width && height) {
        device->CreateRenderTarget(width, height, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                   &g_gl.lockableTarget, nullptr);
        device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                            &g_gl.systemSurface, nullptr);
    }
    device->CreateRenderTarget(kSmallRead, kSmallRead, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE,
                               &g_gl.smallTarget, nullptr);
    device->CreateOffscreenPlainSurface(kSmallRead, kSmallRead, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                        &g_gl.smallSystem, nullptr);
    s_resourceDevice = device;
}

uint32_t *LockIndices(IDirect3DDevice9 *device, UINT count, UINT &first)
{
    if (!device || device != s_resourceDevice || count == 0 || count > kMaxIndices)
        return nullptr;
    DWORD flags = D3DLOCK_NOOVERWRITE;
    if (count > g_gl.indexCapacity - g_gl.indexNext || !g_gl.indexBuffer) {
        // Discarding hands the device fresh storage of the whole buffer's size: the buffer is
        // kept as small as the largest draw needs.
        if (count > g_gl.indexCapacity || !g_gl.indexBuffer) {
            UINT capacity = g_gl.indexCapacity ? g_gl.indexCapacity : kFirstIndexCapacity;
            while (capacity < count)
                capacity = capacity > kMaxIndices / 2 ? kMaxIndices : 2 * capacity;
            SafeRelease(g_gl.indexBuffer);
            g_gl.indexCapacity = 0;
            if (FAILED(device->CreateIndexBuffer(capacity * 4, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                 D3DFMT_INDEX32, D3DPOOL_DEFAULT, &g_gl.indexBuffer, nullptr)) ||
                !g_gl.indexBuffer) {
                g_gl.indexBuffer = nullptr;
                return nullptr;
            }
            g_gl.indexCapacity = capacity;
        }
        g_gl.indexNext = 0;
        flags = D3DLOCK_DISCARD;
    }
    void *p = nullptr;
    if (FAILED(g_gl.indexBuffer->Lock(g_gl.indexNext * 4, count * 4, &p, flags)) || !p)
        return nullptr;
    first = g_gl.indexNext;
    g_gl.indexNext += count;
    return static_cast<uint32_t *>(p);
}

void ReleaseDeviceResources(IDirect3DDevice9 *device)
{
    for (uint32_t name = 1; name < g_gl.queries.GetCount(); ++name) {
        GLQUERY &q = g_gl.queries[name];
        if (q.owner == device && q.query) {
            q.query->Release();
            q.query = nullptr;
        }
    }
    if (s_resourceDevice == device)
        ReleaseLibraryResources();
}

void SaveRenderStates(IDirect3DDevice9 *device, std_vector<RenderStatePair, 2> &list)
{
    for (DWORD state : kRenderStates) {
        DWORD value = 0;
        device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &value);
        list.Append({state, value});
    }
}

void RestoreRenderStates(const std_vector<RenderStatePair, 2> &list, IDirect3DDevice9 *device)
{
    for (const RenderStatePair &pair : list)
        device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(pair.state), pair.value);
}

void ResetDevice(IDirect3DDevice9 *device)
{
    GLCONTEXT *ctx = FindContext(device);
    if (!ctx)
        return;
    std_vector<RenderStatePair, 2> states;
    SaveRenderStates(device, states);
    ReleaseDeviceResources(device);
    HWND window = g_gl.currentWindow;
    WithSampleFallback([&](UINT s) {
        D3DPRESENT_PARAMETERS pp = PresentParameters(window, s);
        return SUCCEEDED(device->Reset(&pp));
    });
    ctx->window = window;
    SetDefaultState(device);
    RestoreRenderStates(states, device);
}

void FreeTables()
{
    g_gl.textures.Free();
    g_gl.vertices.Free();
    g_gl.indices.Free();
    g_gl.buffers.Free();
    g_gl.queries.Free();
    g_gl.contexts.Free();
}

} // namespace kgl

using namespace kgl;

KGL_EXPORT HGLRC WINAPI wglCreateContext(HDC hdc)
{
    // On a busy machine Direct3D under Wine now and then refuses the device with a refusal that
    // passes: it is asked for again for a few seconds, said in the program's timeline. A failed
    // Direct3DCreate9 does not pass (no Direct3D 9 on the machine). A context that cannot be made
    // leaves the reason as the last error, as the platform's own does: CreateDevice's HRESULT, or
    // Direct3DCreate9's last error.
    if (!g_gl.d3d) {
        SetLastError(0);
        g_gl.d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!g_gl.d3d) {
            const DWORD error = GetLastError();
            ShowMessage("Error while initializing Direct3D renderer - Direct3DCreate9() failed (last error 0x%08lX).",
                        static_cast<unsigned long>(error));
            SetLastError(error);
            return nullptr;
        }
    }
    HWND window = hdc ? WindowFromDC(hdc) : nullptr;
    if (!window) {
        ShowMessage("wglCreateContext failed - can't determine valid window handle");
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    IDirect3DDevice9 *device = AskAgainWhileRefused<IDirect3DDevice9 *>(
        "Direct3D 9 device", MarkTimeline,
        [&] {
            IDirect3DDevice9 *made = nullptr;
            HRESULT hr = S_OK;
            WithSampleFallback([&](UINT s) {
                D3DPRESENT_PARAMETERS pp = PresentParameters(window, s);
                hr = g_gl.d3d->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                            D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &pp, &made);
                if (SUCCEEDED(hr) && !made)
                    hr = E_POINTER;
                return SUCCEEDED(hr);
            });
            if (!made)
                SetLastError(static_cast<DWORD>(hr));
            return made;
        },
        DeviceRefusalBound);
    if (!device)
        return nullptr;
    AppendContext(device, window, TRUE);
    GetClientRect(window, &g_gl.clientRect);
    SetDefaultState(device);
    return reinterpret_cast<HGLRC>(device);
}

KGL_EXPORT BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC hglrc)
{
    g_gl.currentDC = hdc;
    g_gl.currentWindow = hdc ? WindowFromDC(hdc) : nullptr;
    g_gl.currentIndex = kNoContext;
    IDirect3DDevice9 *device = reinterpret_cast<IDirect3DDevice9 *>(hglrc);
    if (!device)
        return TRUE;
    for (uint32_t i = 0; i < g_gl.contexts.GetCount(); ++i)
        if (g_gl.contexts[i].device == device) {
            g_gl.currentIndex = i;
            break;
        }
    if (g_gl.currentIndex == kNoContext) {
        // A handle the table does not hold is a device made elsewhere, handed over by its maker:
        // it is adopted.
        AppendContext(device, g_gl.currentWindow, FALSE);
        SetDefaultState(device);
        g_gl.currentIndex = g_gl.contexts.GetCount() - 1;
    }
    g_gl.presenting = device;
    return TRUE;
}

KGL_EXPORT BOOL WINAPI wglDeleteContext(HGLRC hglrc)
{
    IDirect3DDevice9 *device = reinterpret_cast<IDirect3DDevice9 *>(hglrc);
    if (!device)
        return FALSE;
    if (device == CurrentDevice())
        wglMakeCurrent(nullptr, nullptr);
    uint32_t index = 0;
    while (index < g_gl.contexts.GetCount() &&
           !(g_gl.contexts[index].device == device && g_gl.contexts[index].createdHere))
        ++index;
    if (index >= g_gl.contexts.GetCount())
        return FALSE;
    bool only = g_gl.contexts.GetCount() == 1;

    for (uint32_t name = 1; name < g_gl.textures.GetCount(); ++name) {
        const GLTEXTURE &t = g_gl.textures[name];
        if (t.texture && (only || t.owner == device))
            DeleteTextureName(name);
    }
    for (uint32_t name = 1; name < g_gl.buffers.GetCount(); ++name) {
        const GLBUFFER *b = g_gl.buffers[name];
        if ((!b->data.empty() || b->vertexBuffer) && (only || b->owner == device))
            DeleteBufferName(name);
    }

    ReleaseDeviceResources(device);
    ReleaseFromCgRuntime(device);
    GLCONTEXT ctx = g_gl.contexts[index];
    if (ctx.modelView)
        ctx.modelView->Release();
    if (ctx.projection)
        ctx.projection->Release();
    device->Release();
    g_gl.contexts.RemoveAt(index);
    // The current context keeps its selection when an entry before it goes.
    if (g_gl.currentIndex != kNoContext && g_gl.currentIndex > index)
        --g_gl.currentIndex;

    if (g_gl.contexts.IsEmpty()) {
        FreeTables();
        ResetFixedFunctionValues();
        if (g_gl.d3d) {
            g_gl.d3d->Release();
            g_gl.d3d = nullptr;
        }
        g_gl.currentIndex = 0;
        g_gl.boundBuffer = 0;
        g_gl.boundTexture = 0;
        g_gl.runningQuery = 0;
    }
    if (g_gl.presenting == device)
        g_gl.presenting = nullptr;
    return TRUE;
}

KGL_EXPORT HGLRC WINAPI wglGetCurrentContext()
{
    return reinterpret_cast<HGLRC>(CurrentDevice());
}

KGL_EXPORT HDC WINAPI wglGetCurrentDC()
{
    return g_gl.currentDC;
}

KGL_EXPORT PROC WINAPI wglGetProcAddress(LPCSTR name)
{
    // Small values would be taken for ordinals.
    if (!name || reinterpret_cast<ULONG_PTR>(name) <= 0xFFFF || !g_gl.module)
        return nullptr;
    return GetProcAddress(g_gl.module, name);
}

KGL_EXPORT BOOL WINAPI wglSwapBuffers(HDC hdc)
{
    IDirect3DDevice9 *device = g_gl.presenting;
    if (!device)
        return FALSE;
    if (FAILED(device->Present(nullptr, nullptr, hdc ? WindowFromDC(hdc) : nullptr, nullptr)))
        ResetDevice(device);
    return TRUE;
}

KGL_EXPORT const char *WINAPI wglGetExtensionsStringARB(HDC)
{
    return "WGL_ARB_pixel_format";
}

KGL_EXPORT BOOL WINAPI wglChoosePixelFormatARB(HDC, const int *attributes, const FLOAT *, UINT maxFormats,
                                               int *formats, UINT *count)
{
    if (!g_gl.d3d || !attributes || !maxFormats || !formats || !count)
        return FALSE;
    UINT accepted = 0;
    for (const int *a = attributes; a[0] != 0; a += 2) {
        if (a[0] != gl::WGL_SAMPLES_ARB || a[1] <= 1)
            continue;
        DWORD levels = 0;
        if (FAILED(g_gl.d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE,
                                                        D3DMULTISAMPLE_NONMASKABLE, &levels)) ||
            levels < accepted)
            return FALSE;
        accepted = static_cast<UINT>(a[1]);
    }
    g_gl.sampleCount = accepted;
    formats[0] = 0;
    *count = 1;
    return TRUE;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_gl.module = instance;
    return TRUE;
}
