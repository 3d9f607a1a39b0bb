// Answers about the state: strings, capabilities and the glGet family.
#include "DirectXVersion.h"
#include "GLState.h"

#include <cmath>

using namespace kgl;

namespace {

const char kVendor[] = "Microsoft Corporation";
// Space-separated extension names that glGetString returns for gl::EXTENSIONS.
const char kExtensions[] = "GL_ARB_occlusion_query GL_ARB_vertex_buffer_object GL_EXT_multi_draw_arrays";

// How glGetIntegerv turns an answer's values into integers.
enum class IntMap { Truncate, Round, Colour, Depth };

// Holds one glGet result before the caller converts it. count says how many entries of v are
// filled. When floats is false, glGetFloatv and glGetDoublev leave params unchanged.
struct Answer
{
    int count = 0;
    // Sixteen entries fit a 4x4 matrix, the largest answer. Only the first count entries are
    // meaningful.
    double v[16];
    IntMap map = IntMap::Truncate;
    bool floats = false;      // glGetFloatv and glGetDoublev answer it too
};

// If GetRenderState fails, the value stays 0.
DWORD RS(IDirect3DDevice9 *device, D3DRENDERSTATETYPE state)
{
    DWORD value = 0;
    device->GetRenderState(state, &value);
    return value;
}

// Float render states such as fog start hold the float's bit pattern in the DWORD, and memcpy
// reinterprets those 4 bytes. Example: 0x3F800000 reads back as 1.0f.
float RSFloat(IDirect3DDevice9 *device, D3DRENDERSTATETYPE state)
{
    DWORD bits = RS(device, state);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// Leaves map untouched, so callers that need another mapping set a.map afterwards.
void One(Answer &a, double value, bool floats)
{
    a.count = 1;
    a.v[0] = value;
    a.floats = floats;
}

// A D3DCOLOR as four byte components red, green, blue, alpha.
void Colour(Answer &a, D3DCOLOR c)
{
    // D3DCOLOR is laid out ARGB, so alpha is the top byte. Example: 0x80FF0000 gives 255, 0, 0,
    // 128.
    a.count = 4;
    a.map = IntMap::Colour;
    a.v[0] = (c >> 16) & 0xFF;
    a.v[1] = (c >> 8) & 0xFF;
    a.v[2] = c & 0xFF;
    a.v[3] = (c >> 24) & 0xFF;
}

void Four(Answer &a, double x, double y, double z, double w)
{
    a.count = 4;
    a.v[0] = x, a.v[1] = y, a.v[2] = z, a.v[3] = w;
}

// `value` is read after `mapped` was computed, which fills it.
bool Enumerated(Answer &a, bool mapped, const GLenum &value)
{
    if (mapped)
        One(a, value, false);
    return mapped;
}

// Table of the glGet answers; false for a name without one (params stay unchanged).
bool QueryState(GLenum name, Answer &a)
{
    GLCONTEXT *ctx = CurrentContext();
    // Without a current context, no name is answered.
    if (!ctx)
        return false;
    IDirect3DDevice9 *device = ctx->device;
    GLenum e = 0;
    switch (name) {
    case gl::ALPHA_TEST: One(a, RS(device, D3DRS_ALPHATESTENABLE), true); return true;
    case gl::ALPHA_TEST_FUNC: return Enumerated(a, FromD3DCompareFunc(RS(device, D3DRS_ALPHAFUNC), e), e);
    case gl::ALPHA_TEST_REF: {
        DWORD ref = RS(device, D3DRS_ALPHAREF);
        // The reference is clamped to a byte and given the Colour mapping, so glGetIntegerv scales
        // it like a colour component.
        One(a, ref > 255 ? 255 : ref, false);
        a.map = IntMap::Colour;
        return true;
    }
    case gl::BLEND: One(a, RS(device, D3DRS_ALPHABLENDENABLE), true); return true;
    case gl::BLEND_SRC: return Enumerated(a, FromD3DBlend(RS(device, D3DRS_SRCBLEND), e), e);
    case gl::BLEND_DST: return Enumerated(a, FromD3DBlend(RS(device, D3DRS_DESTBLEND), e), e);
    case gl::COLOR_CLEAR_VALUE: Colour(a, g_gl.clearColour); return true;
    case gl::COLOR_WRITEMASK: {
        DWORD m = RS(device, D3DRS_COLORWRITEENABLE);
        // Bits 0 to 3 of the write mask are red, green, blue and alpha. Example: mask 0x5 gives 1,
        // 0, 1, 0.
        Four(a, m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
        return true;
    }
    case gl::CULL_FACE: One(a, RS(device, D3DRS_CULLMODE) != D3DCULL_NONE, false); return true;
    // The face chosen by glCullFace, whether culling is on or not.
    case gl::CULL_FACE_MODE: One(a, g_gl.cullFace, false); return true;
    case gl::CURRENT_COLOR: Colour(a, g_gl.currentColour); return true;
    // Only x and y are kept; z is answered as 0 and w as 1.
    case gl::CURRENT_RASTER_POSITION: Four(a, g_gl.rasterPos[0], g_gl.rasterPos[1], 0, 1); return true;
    case gl::CURRENT_TEXTURE_COORDS: Four(a, g_gl.texCoord[0], g_gl.texCoord[1], 0, 1); return true;
    // The Depth mapping makes glGetIntegerv pass the value through DepthToInt.
    case gl::DEPTH_CLEAR_VALUE: One(a, g_gl.clearDepth, false); a.map = IntMap::Depth; return true;
    case gl::DEPTH_FUNC: return Enumerated(a, FromD3DCompareFunc(RS(device, D3DRS_ZFUNC), e), e);
    case gl::DEPTH_RANGE: {
        D3DVIEWPORT9 vp = {};
        device->GetViewport(&vp);
        a.count = 2;
        a.v[0] = vp.MinZ, a.v[1] = vp.MaxZ;
        a.map = IntMap::Depth;
        return true;
    }
    case gl::DEPTH_TEST: One(a, RS(device, D3DRS_ZENABLE), true); return true;
    case gl::DEPTH_WRITEMASK: One(a, RS(device, D3DRS_ZWRITEENABLE), true); return true;
    // Fixed answers: always double-buffered, always drawing to the back buffer.
    case gl::DOUBLEBUFFER: One(a, 1, true); return true;
    case gl::DRAW_BUFFER: One(a, gl::BACK, true); return true;
    case gl::FOG: One(a, RS(device, D3DRS_FOGENABLE), true); return true;
    case gl::FOG_COLOR: Colour(a, RS(device, D3DRS_FOGCOLOR)); return true;
    // The fog values are rounded rather than truncated when asked for as integers.
    case gl::FOG_DENSITY: One(a, RSFloat(device, D3DRS_FOGDENSITY), false); a.map = IntMap::Round; return true;
    case gl::FOG_START: One(a, RSFloat(device, D3DRS_FOGSTART), false); a.map = IntMap::Round; return true;
    case gl::FOG_END: One(a, RSFloat(device, D3DRS_FOGEND), false); a.map = IntMap::Round; return true;
    case gl::LIGHTING: One(a, RS(device, D3DRS_LIGHTING), true); return true;
    case gl::LIGHT_MODEL_AMBIENT: Colour(a, RS(device, D3DRS_AMBIENT)); return true;
    case gl::LIGHT_MODEL_LOCAL_VIEWER: One(a, RS(device, D3DRS_LOCALVIEWER), true); return true;
    case gl::LINE_SMOOTH: One(a, RS(device, D3DRS_ANTIALIASEDLINEENABLE), true); return true;
    // matrixMode holds a Direct3D transform type. D3DTS_VIEW is reported as MODELVIEW and any
    // other value as PROJECTION.
    case gl::MATRIX_MODE: One(a, g_gl.matrixMode == D3DTS_VIEW ? gl::MODELVIEW : gl::PROJECTION, true); return true;
    case gl::MODELVIEW_MATRIX:
    case gl::PROJECTION_MATRIX: {
        // The stack's top: the device's projection carries the half-pixel move as well.
        D3DMATRIX m = {};
        ID3DXMatrixStack *stack = name == gl::MODELVIEW_MATRIX ? ctx->modelView : ctx->projection;
        // When the context has no stack, the device's own transform is read instead.
        if (stack)
            m = *stack->GetTop();
        else
            device->GetTransform(name == gl::MODELVIEW_MATRIX ? D3DTS_VIEW : D3DTS_PROJECTION, &m);
        a.count = 16;
        // The 16 floats are copied in memory order.
        for (int i = 0; i < 16; ++i)
            a.v[i] = reinterpret_cast<const float *>(&m)[i];
        a.map = IntMap::Round;
        a.floats = true;
        return true;
    }
    case gl::NORMALIZE: One(a, RS(device, D3DRS_NORMALIZENORMALS), true); return true;
    case gl::POLYGON_MODE: {
        DWORD fill = RS(device, D3DRS_FILLMODE);
        // Point and wireframe map back to GL; every other fill mode reads as FILL.
        One(a, fill == D3DFILL_POINT ? gl::POINT : fill == D3DFILL_WIREFRAME ? gl::LINE : gl::FILL, true);
        return true;
    }
    case gl::SCISSOR_BOX: {
        RECT r = {0, 0, 0, 0}, c = {0, 0, 0, 0};
        device->GetScissorRect(&r);
        if (g_gl.currentWindow)
            GetClientRect(g_gl.currentWindow, &c);
        // Direct3D measures y downward from the top and GL upward from the bottom, so y is the
        // client height minus r.bottom. Example: client height 480, rect top 100 and bottom 300
        // give y 180 and height 200.
        Four(a, r.left, c.bottom - r.bottom, r.right - r.left, r.bottom - r.top);
        return true;
    }
    case gl::SCISSOR_TEST: One(a, RS(device, D3DRS_SCISSORTESTENABLE), true); return true;
    // Whether the back buffer takes more than one sample a pixel.
    case gl::SAMPLE_BUFFERS: {
        IDirect3DSwapChain9 *chain = nullptr;
        D3DPRESENT_PARAMETERS pp = {};
        // If either the swap chain or its present parameters cannot be read, the name goes
        // unanswered.
        if (FAILED(device->GetSwapChain(0, &chain)) || !chain)
            return false;
        const HRESULT got = chain->GetPresentParameters(&pp);
        chain->Release();
        if (FAILED(got))
            return false;
        One(a, pp.MultiSampleType != D3DMULTISAMPLE_NONE, false);
        return true;
    }
    case gl::SHADE_MODEL: {
        DWORD shade = RS(device, D3DRS_SHADEMODE);
        // Shade modes other than flat and Gouraud have no GL answer.
        if (shade != D3DSHADE_FLAT && shade != D3DSHADE_GOURAUD)
            return false;
        One(a, shade == D3DSHADE_FLAT ? gl::FLAT : gl::SMOOTH, true);
        return true;
    }
    case gl::STENCIL_CLEAR_VALUE: One(a, g_gl.clearStencil, false); return true;
    case gl::STENCIL_FUNC: return Enumerated(a, FromD3DCompareFunc(RS(device, D3DRS_STENCILFUNC), e), e);
    case gl::STENCIL_FAIL: return Enumerated(a, FromD3DStencilOp(RS(device, D3DRS_STENCILFAIL), e), e);
    case gl::STENCIL_PASS_DEPTH_FAIL: return Enumerated(a, FromD3DStencilOp(RS(device, D3DRS_STENCILZFAIL), e), e);
    case gl::STENCIL_PASS_DEPTH_PASS: return Enumerated(a, FromD3DStencilOp(RS(device, D3DRS_STENCILPASS), e), e);
    case gl::STENCIL_REF: One(a, RS(device, D3DRS_STENCILREF), true); return true;
    case gl::STENCIL_TEST: One(a, RS(device, D3DRS_STENCILENABLE), true); return true;
    case gl::STENCIL_VALUE_MASK: One(a, RS(device, D3DRS_STENCILMASK), true); return true;
    case gl::STENCIL_WRITEMASK: One(a, RS(device, D3DRS_STENCILWRITEMASK), true); return true;
    case gl::TEXTURE_2D: One(a, g_gl.texturing ? 1 : 0, false); return true;
    case gl::VIEWPORT: {
        D3DVIEWPORT9 vp = {};
        device->GetViewport(&vp);
        // The same flip as the scissor box, using the stored client rect. Example: height 600,
        // viewport Y 0 and Height 400 give y 200.
        double height = g_gl.clientRect.bottom - g_gl.clientRect.top;
        Four(a, vp.X, height - vp.Height - vp.Y, vp.Width, vp.Height);
        return true;
    }
    default: return false;
    }
}

GLint ToInt(double v, IntMap map)
{
    switch (map) {
    // Colour answers are bytes from 0 to 255 at this point.
    case IntMap::Colour: return ColorByteToInt(static_cast<BYTE>(v));
    case IntMap::Depth: return DepthToInt(v);
    case IntMap::Round: return static_cast<GLint>(std::lround(v));
    default:
        // Render-state words such as masks keep their bits.
        return v >= 2147483648.0 ? static_cast<GLint>(static_cast<uint32_t>(v)) : static_cast<GLint>(v);
    }
}

template <class T>
void AnswerFloats(GLenum name, T *params)
{
    Answer a;
    if (!params || !QueryState(name, a) || !a.floats)
        return;
    for (int i = 0; i < a.count; ++i)
        params[i] = static_cast<T>(a.v[i]);
}

BOOL RenderStateOn(D3DRENDERSTATETYPE state)
{
    IDirect3DDevice9 *device = CurrentDevice();
    // Any nonzero render state counts as on. With no device the answer is FALSE.
    return device && RS(device, state) ? TRUE : FALSE;
}

} // namespace

KGL_EXPORT const GLubyte *WINAPI glGetString(GLenum name)
{
    const char *text = nullptr;
    // Unknown names return nullptr.
    switch (name) {
    case gl::VENDOR: text = kVendor; break;
    case gl::RENDERER:
        // The renderer text is refreshed from adapter 0's description on each call. If that fails,
        // the text stored earlier is returned.
        if (g_gl.d3d) {
            D3DADAPTER_IDENTIFIER9 id;
            if (SUCCEEDED(g_gl.d3d->GetAdapterIdentifier(0, 0, &id)))
                CopyStringA(g_gl.rendererText, id.Description, sizeof(g_gl.rendererText));
        }
        text = g_gl.rendererText;
        break;
    case gl::VERSION:
        // The text is rebuilt into a buffer in g_gl, so the returned pointer stays valid after the
        // call.
        GetDirectXVersionText(g_gl.versionText, sizeof(g_gl.versionText));
        text = g_gl.versionText;
        break;
    case gl::EXTENSIONS: text = kExtensions; break;
    default: break;
    }
    return reinterpret_cast<const GLubyte *>(text);
}

KGL_EXPORT GLboolean WINAPI glIsEnabled(GLenum cap)
{
    if (!CurrentContext())
        return gl::FALSE_;
    switch (cap) {
    case gl::ALPHA_TEST: return RenderStateOn(D3DRS_ALPHATESTENABLE);
    case gl::BLEND: return RenderStateOn(D3DRS_ALPHABLENDENABLE);
    case gl::DEPTH_TEST: return RenderStateOn(D3DRS_ZENABLE);
    case gl::FOG: return RenderStateOn(D3DRS_FOGENABLE);
    case gl::LIGHTING: return RenderStateOn(D3DRS_LIGHTING);
    case gl::LINE_SMOOTH: return RenderStateOn(D3DRS_ANTIALIASEDLINEENABLE);
    case gl::NORMALIZE: return RenderStateOn(D3DRS_NORMALIZENORMALS);
    case gl::SCISSOR_TEST: return RenderStateOn(D3DRS_SCISSORTESTENABLE);
    case gl::STENCIL_TEST: return RenderStateOn(D3DRS_STENCILENABLE);
    // The device's cull mode, not the remembered one: a caller that saves and restores the
    // capability must not turn culling on.
    case gl::CULL_FACE: {
        DWORD cull = D3DCULL_NONE;
        CurrentDevice()->GetRenderState(D3DRS_CULLMODE, &cull);
        return cull != D3DCULL_NONE ? gl::TRUE_ : gl::FALSE_;
    }
    // Answered from the remembered flag rather than from device state.
    case gl::TEXTURE_2D: return g_gl.texturing ? gl::TRUE_ : gl::FALSE_;
    default: return gl::FALSE_;
    }
}

KGL_EXPORT void WINAPI glGetBooleanv(GLenum name, GLboolean *params)
{
    Answer a;
    // Only COLOR_WRITEMASK is answered here; each of its four components is true when its mask bit
    // is set.
    if (!params || name != gl::COLOR_WRITEMASK || !QueryState(name, a))
        return;
    for (int i = 0; i < 4; ++i)
        params[i] = a.v[i] != 0 ? gl::TRUE_ : gl::FALSE_;
}

KGL_EXPORT void WINAPI glGetIntegerv(GLenum name, GLint *params)
{
    Answer a;
    if (!params || !QueryState(name, a))
        return;
    // params must have room for count values, which is 16 for the matrices.
    for (int i = 0; i < a.count; ++i)
        params[i] = ToInt(a.v[i], a.map);
}

KGL_EXPORT void WINAPI glGetFloatv(GLenum name, GLfloat *params) { AnswerFloats(name, params); }
KGL_EXPORT void WINAPI glGetDoublev(GLenum name, GLdouble *params) { AnswerFloats(name, params); }
