// Fixed-function state and matrices: capabilities, blending, depth, culling, fog, clearing, the
// current colour with its material, the two matrix stacks, viewport and scissor.
#include "GLState.h"

#include <cmath>

using namespace kgl;

namespace {

// Maps an OpenGL capability to the Direct3D render state it switches and writes `on` to it.
// CULL_FACE instead writes the cull mode the caller passes: glEnable passes the remembered mode
// and glDisable passes D3DCULL_NONE. TEXTURE_2D records the texturing flag and lets
// ApplyBoundTexture apply it. Unknown capabilities are ignored. Without a current device nothing
// is recorded, not even the texturing flag.
void SetCapability(GLenum cap, BOOL on, DWORD cullMode)
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device)
        return;
    D3DRENDERSTATETYPE state;
    switch (cap) {
    case gl::LINE_SMOOTH: state = D3DRS_ANTIALIASEDLINEENABLE; break;
    case gl::CULL_FACE: device->SetRenderState(D3DRS_CULLMODE, cullMode); return;
    case gl::LIGHTING: state = D3DRS_LIGHTING; break;
    case gl::FOG: state = D3DRS_FOGENABLE; break;
    case gl::DEPTH_TEST: state = D3DRS_ZENABLE; break;
    case gl::STENCIL_TEST: state = D3DRS_STENCILENABLE; break;
    case gl::NORMALIZE: state = D3DRS_NORMALIZENORMALS; break;
    case gl::ALPHA_TEST: state = D3DRS_ALPHATESTENABLE; break;
    case gl::DITHER: state = D3DRS_DITHERENABLE; break;
    case gl::BLEND: state = D3DRS_ALPHABLENDENABLE; break;
    case gl::SCISSOR_TEST: state = D3DRS_SCISSORTESTENABLE; break;
    case gl::TEXTURE_2D:
        g_gl.texturing = on;
        ApplyBoundTexture(device);
        return;
    default: return;
    }
    device->SetRenderState(state, on);
}

// The colour is stored even without a device, so a later context picks it up. It is stored before
// the material is built because ApplyColorMaterial reads g_gl.currentColour.
void SetColour(D3DCOLOR colour)
{
    g_gl.currentColour = colour;
    if (IDirect3DDevice9 *device = CurrentDevice())
        ApplyColorMaterial(device);
}

// The current matrix mode's stack of the current context, with its device.
ID3DXMatrixStack *CurrentStack(IDirect3DDevice9 *&device)
{
    GLCONTEXT *ctx = CurrentContext();
    device = ctx ? ctx->device : nullptr;
    if (!ctx)
        return nullptr;
    // D3DTS_VIEW stands for the modelview stack, and every other mode selects projection. The
    // stack pointer may still be null, which WithStack checks.
    return g_gl.matrixMode == D3DTS_VIEW ? ctx->modelView : ctx->projection;
}

// Runs op on the current stack and writes the transform from its top.
template <class Op>
void WithStack(Op op)
{
    IDirect3DDevice9 *device;
    ID3DXMatrixStack *stack = CurrentStack(device);
    if (!stack)
        return;
    // Op runs first and the top is written after it, so the device transform always follows the
    // stack's new top.
    op(stack);
    WriteTransform(device, g_gl.matrixMode, stack->GetTop());
}

void MultiplyLocal(const D3DXMATRIX &m)
{
    // MultMatrixLocal puts m on the left of the top (m × top). With Direct3D's row vectors, m is
    // applied to a vertex first, which matches OpenGL's current × M with column vectors.
    WithStack([&](ID3DXMatrixStack *s) { s->MultMatrixLocal(&m); });
}

// The remembered cull mode from the culled face and the front face; written to the device only
// while culling is on.
void ApplyCullMode(IDirect3DDevice9 *device)
{
    // The mode is remembered even without a device, so that a later glEnable(CULL_FACE) writes the
    // right winding.
    g_gl.cullMode = CullModeFor(g_gl.cullFace, g_gl.frontFace);
    if (!device)
        return;
    // D3DCULL_NONE on the device means culling is disabled, because glDisable wrote it. If
    // GetRenderState fails, `now` stays NONE and nothing is written.
    DWORD now = D3DCULL_NONE;
    device->GetRenderState(D3DRS_CULLMODE, &now);
    if (now != D3DCULL_NONE)
        device->SetRenderState(D3DRS_CULLMODE, g_gl.cullMode);
}

// Compares all four edges with the rectangle last remembered by glViewport.
bool SameClientRect(const RECT &r)
{
    return r.left == g_gl.clientRect.left && r.top == g_gl.clientRect.top && r.right == g_gl.clientRect.right &&
           r.bottom == g_gl.clientRect.bottom;
}

RECT CurrentClientRect()
{
    // A zero rectangle when no window is current.
    RECT r = {0, 0, 0, 0};
    if (g_gl.currentWindow)
        GetClientRect(g_gl.currentWindow, &r);
    return r;
}

} // namespace

namespace kgl {

void ApplyCurrentTransform(IDirect3DDevice9 *device)
{
    GLCONTEXT *ctx = CurrentContext();
    // Only rewrites the transform when `device` belongs to the current context, and only for the
    // current matrix mode's stack.
    if (!ctx || ctx->device != device)
        return;
    ID3DXMatrixStack *stack = g_gl.matrixMode == D3DTS_VIEW ? ctx->modelView : ctx->projection;
    if (stack)
        WriteTransform(device, g_gl.matrixMode, stack->GetTop());
}

void WriteTransform(IDirect3DDevice9 *device, D3DTRANSFORMSTATETYPE state, const D3DXMATRIX *top)
{
    D3DVIEWPORT9 vp = {};
    // Other transforms, and a projection with no readable or a zero-sized viewport, are written
    // unchanged.
    if (state != D3DTS_PROJECTION || FAILED(device->GetViewport(&vp)) || !vp.Width || !vp.Height) {
        device->SetTransform(state, top);
        return;
    }
    // Half a pixel up, and left by 1/128 of a pixel less than half, as a move of the clip
    // coordinates by w times that. Direct3D 9 fills a pixel whose centre lies on the top or left
    // edge of a primitive, not on its bottom or right edge. A point on a whole window y of OpenGL,
    // moved by half a pixel, has the centre of OpenGL's row on its top edge: the same row. On a
    // whole x it would have the centre of the pixel before OpenGL's on its left edge and OpenGL's
    // on its right: 1/128 of a pixel to the right keeps it in OpenGL's pixel. (Wine's Direct3D 9,
    // on OpenGL itself, moves by 63/128 of a pixel for the same rule, and so hands OpenGL the
    // position exactly.)
    D3DXMATRIX shift, moved;
    // On a 640×480 viewport one pixel is 2/640 clip units wide, so x moves by −(63/64)/640 ≈
    // −0.00154, which is −63/128 pixel. Y moves by 1/480, which is +0.5 pixel, upwards. The shift
    // is multiplied after the projection, so clip coordinates are moved.
    D3DXMatrixTranslation(&shift, -(63.0f / 64.0f) / vp.Width, 1.0f / vp.Height, 0.0f);
    D3DXMatrixMultiply(&moved, top, &shift);
    device->SetTransform(state, &moved);
}

void ApplyColorMaterial(IDirect3DDevice9 *device)
{
    D3DCOLOR c = g_gl.currentColour;
    // Unpacks the ARGB D3DCOLOR into floats. For example, 0x80FF0000 gives r=1, g=0, b=0, a≈0.502.
    D3DCOLORVALUE v = {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                       ((c >> 24) & 0xFF) / 255.0f};
    // Zero-initialised, so the emissive colour is black. Diffuse, ambient and specular all take
    // the current colour, and a Power of 0 is written.
    D3DMATERIAL9 m = {};
    m.Diffuse = m.Ambient = m.Specular = v;
    m.Power = 0.0f;
    device->SetMaterial(&m);
}

void ResetFixedFunctionValues()
{
    // Copies only these fields from a default GLState. The matrix mode, clear stencil, client
    // rectangle and current window keep their values.
    const GLState initial;
    g_gl.cullFace = initial.cullFace;
    g_gl.cullMode = initial.cullMode;
    g_gl.frontFace = initial.frontFace;
    g_gl.clearColour = initial.clearColour;
    g_gl.clearDepth = initial.clearDepth;
    g_gl.currentColour = initial.currentColour;
    g_gl.texturing = initial.texturing;
}

} // namespace kgl

// ---- Capabilities and render states -------------------------------------------------------------

KGL_EXPORT void WINAPI glEnable(GLenum cap) { SetCapability(cap, TRUE, g_gl.cullMode); }
// As with glEnable above, the cull mode argument only matters for CULL_FACE. Here it is
// D3DCULL_NONE, which turns culling off.
KGL_EXPORT void WINAPI glDisable(GLenum cap) { SetCapability(cap, FALSE, D3DCULL_NONE); }

KGL_EXPORT void WINAPI glAlphaFunc(GLenum func, GLclampf ref)
{
    if (IDirect3DDevice9 *device = CurrentDevice()) {
        device->SetRenderState(D3DRS_ALPHAFUNC, ToD3DCompareFunc(func));
        // The reference is clamped to a byte by ComponentToByte, so 0.5 becomes 127.
        device->SetRenderState(D3DRS_ALPHAREF, ComponentToByte(ref));
    }
}

KGL_EXPORT void WINAPI glDepthFunc(GLenum func)
{
    if (IDirect3DDevice9 *device = CurrentDevice())
        device->SetRenderState(D3DRS_ZFUNC, ToD3DCompareFunc(func));
}

KGL_EXPORT void WINAPI glDepthMask(GLboolean flag)
{
    if (IDirect3DDevice9 *device = CurrentDevice())
        device->SetRenderState(D3DRS_ZWRITEENABLE, flag);
}

KGL_EXPORT void WINAPI glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a)
{
    if (IDirect3DDevice9 *device = CurrentDevice())
        device->SetRenderState(D3DRS_COLORWRITEENABLE, r + 2u * g + 4u * b + 8u * a);
}

KGL_EXPORT void WINAPI glBlendFunc(GLenum src, GLenum dst)
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device)
        return;
    // A factor with no Direct3D value for that side gives 0, and that side keeps its current
    // factor. For example, SRC_COLOR is accepted only as a destination.
    if (DWORD s = ToD3DBlendSrc(src))
        device->SetRenderState(D3DRS_SRCBLEND, s);
    if (DWORD d = ToD3DBlendDst(dst))
        device->SetRenderState(D3DRS_DESTBLEND, d);
}

KGL_EXPORT void WINAPI glCullFace(GLenum face)
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device)
        return;
    g_gl.cullFace = face;
    ApplyCullMode(device);
}

KGL_EXPORT void WINAPI glFrontFace(GLenum mode)
{
    g_gl.frontFace = mode;
    ApplyCullMode(CurrentDevice());
}

KGL_EXPORT void WINAPI glShadeModel(GLenum mode)
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device)
        return;
    // Modes other than FLAT and SMOOTH leave the shade mode as it is.
    if (mode == gl::FLAT)
        device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    else if (mode == gl::SMOOTH)
        device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
}

// The face argument is ignored, so the mode applies to both faces. Any mode other than POINT or
// LINE fills solid.
KGL_EXPORT void WINAPI glPolygonMode(GLenum, GLenum mode)
{
    if (IDirect3DDevice9 *device = CurrentDevice())
        device->SetRenderState(D3DRS_FILLMODE, mode == gl::POINT  ? D3DFILL_POINT
                                               : mode == gl::LINE ? D3DFILL_WIREFRAME
                                                                  : D3DFILL_SOLID);
}

KGL_EXPORT void WINAPI glFogf(GLenum name, GLfloat value)
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device)
        return;
    D3DRENDERSTATETYPE state;
    switch (name) {
    case gl::FOG_START: state = D3DRS_FOGSTART; break;
    case gl::FOG_END: state = D3DRS_FOGEND; break;
    case gl::FOG_DENSITY: state = D3DRS_FOGDENSITY; break;
    default: return;
    }
    DWORD bits;
    // Direct3D takes float render states as the float's bit pattern in a DWORD, so the bits are
    // copied rather than the value converted.
    memcpy(&bits, &value, 4);
    device->SetRenderState(state, bits);
}

KGL_EXPORT void WINAPI glFogi(GLenum name, GLint value)
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device || name != gl::FOG_MODE)
        return;
    // Sets table (per-pixel) fog. Unknown modes leave the fog mode unchanged.
    switch (static_cast<GLenum>(value)) {
    case gl::LINEAR: device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR); break;
    case gl::EXP: device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP); break;
    case gl::EXP2: device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP2); break;
    default: break;
    }
}

KGL_EXPORT void WINAPI glFogfv(GLenum name, const GLfloat *values)
{
    IDirect3DDevice9 *device = CurrentDevice();
    // `values` must hold four floats: red, green, blue and alpha.
    if (device && values && name == gl::FOG_COLOR)
        device->SetRenderState(D3DRS_FOGCOLOR, MakeD3DColor(values[0], values[1], values[2], values[3]));
}

KGL_EXPORT void WINAPI glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a)
{
    // Only stored; glClear uses it, so no device is needed.
    g_gl.clearColour = MakeD3DColor(r, g, b, a);
}

KGL_EXPORT void WINAPI glClearDepth(GLclampd depth) { g_gl.clearDepth = static_cast<float>(depth); }

KGL_EXPORT void WINAPI glClear(GLbitfield mask)
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device)
        return;
    DWORD flags = 0;
    if (mask & gl::COLOR_BUFFER_BIT)
        flags |= D3DCLEAR_TARGET;
    if (mask & gl::DEPTH_BUFFER_BIT)
        flags |= D3DCLEAR_ZBUFFER;
    if (mask & gl::STENCIL_BUFFER_BIT)
        flags |= D3DCLEAR_STENCIL;
    // With no known buffer bit the call returns before touching the device.
    if (!flags)
        return;
    // OpenGL clears the whole window whatever the viewport; Direct3D clears the viewport only.
    D3DVIEWPORT9 viewport;
    IDirect3DSurface9 *target = nullptr;
    D3DSURFACE_DESC desc;
    // The viewport is widened only if the viewport, the render target and its description can all
    // be read. Otherwise only the current viewport is cleared. The render target is released as
    // soon as its size is known.
    bool widened = SUCCEEDED(device->GetViewport(&viewport)) && SUCCEEDED(device->GetRenderTarget(0, &target)) &&
                   target && SUCCEEDED(target->GetDesc(&desc));
    if (target)
        target->Release();
    if (widened) {
        D3DVIEWPORT9 all = {0, 0, desc.Width, desc.Height, viewport.MinZ, viewport.MaxZ};
        device->SetViewport(&all);
    }
    device->Clear(0, nullptr, flags, g_gl.clearColour, g_gl.clearDepth, g_gl.clearStencil);
    // The saved viewport is restored so that later drawing keeps the caller's viewport.
    if (widened)
        device->SetViewport(&viewport);
}

// ---- Current colour -----------------------------------------------------------------------------

KGL_EXPORT void WINAPI glColor3d(GLdouble r, GLdouble g, GLdouble b) { SetColour(MakeD3DColor(r, g, b, 1.0)); }
// The three-component forms use alpha 1, and the float forms are widened to double.
KGL_EXPORT void WINAPI glColor3f(GLfloat r, GLfloat g, GLfloat b) { SetColour(MakeD3DColor(r, g, b, 1.0)); }
KGL_EXPORT void WINAPI glColor4d(GLdouble r, GLdouble g, GLdouble b, GLdouble a) { SetColour(MakeD3DColor(r, g, b, a)); }
KGL_EXPORT void WINAPI glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { SetColour(MakeD3DColor(r, g, b, a)); }

KGL_EXPORT void WINAPI glColor3ubv(const GLubyte *v)
{
    if (v)
        SetColour(0xFF000000u | (static_cast<DWORD>(v[0]) << 16) | (static_cast<DWORD>(v[1]) << 8) | v[2]);
}

KGL_EXPORT void WINAPI glColor4ubv(const GLubyte *v)
{
    if (v)
        SetColour(RGBABytesToD3DColor(v));
}

// Hints are accepted and ignored.
KGL_EXPORT void WINAPI glHint(GLenum, GLenum) {}
// Returns when the device has carried out every command before it (an event query waited for),
// so that a caller timing its frames times the drawing too.
KGL_EXPORT void WINAPI glFinish()
{
    IDirect3DDevice9 *device = CurrentDevice();
    IDirect3DQuery9 *event = nullptr;
    // If no event query can be created, the call returns at once without waiting.
    if (!device || FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &event)) || !event)
        return;
    event->Issue(D3DISSUE_END);
    WaitForQuery(event, nullptr, 0);
    event->Release();
}
// The draw buffer choice is ignored.
KGL_EXPORT void WINAPI glDrawBuffer(GLenum) {}

// ---- Matrices -----------------------------------------------------------------------------------

KGL_EXPORT void WINAPI glMatrixMode(GLenum mode)
{
    // Any mode other than MODELVIEW, TEXTURE included, selects the projection stack. Without a
    // context the call is ignored.
    if (CurrentContext())
        g_gl.matrixMode = mode == gl::MODELVIEW ? D3DTS_VIEW : D3DTS_PROJECTION;
}

KGL_EXPORT void WINAPI glLoadIdentity()
{
    WithStack([](ID3DXMatrixStack *s) { s->LoadIdentity(); });
}

KGL_EXPORT void WINAPI glLoadMatrixf(const GLfloat *m)
{
    if (m)
        WithStack([&](ID3DXMatrixStack *s) { s->LoadMatrix(reinterpret_cast<const D3DXMATRIX *>(m)); });
}

KGL_EXPORT void WINAPI glLoadMatrixd(const GLdouble *m)
{
    if (!m)
        return;
    D3DXMATRIX f;
    // Each double is narrowed to float in the same element order.
    for (int i = 0; i < 16; ++i)
        reinterpret_cast<float *>(&f)[i] = static_cast<float>(m[i]);
    WithStack([&](ID3DXMatrixStack *s) { s->LoadMatrix(&f); });
}

KGL_EXPORT void WINAPI glPushMatrix()
{
    WithStack([](ID3DXMatrixStack *s) { s->Push(); });
}

KGL_EXPORT void WINAPI glPopMatrix()
{
    WithStack([](ID3DXMatrixStack *s) { s->Pop(); });
}

KGL_EXPORT void WINAPI glTranslated(GLdouble x, GLdouble y, GLdouble z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    MultiplyLocal(m);
}

KGL_EXPORT void WINAPI glScaled(GLdouble x, GLdouble y, GLdouble z)
{
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    MultiplyLocal(m);
}

KGL_EXPORT void WINAPI glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z)
{
    D3DXVECTOR3 axis(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    D3DXMATRIX m;
    // Degrees to radians, so 90 becomes π/2.
    D3DXMatrixRotationAxis(&m, &axis, static_cast<float>(angle * D3DX_PI / 180.0));
    MultiplyLocal(m);
}

KGL_EXPORT void WINAPI glFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f)
{
    D3DXMATRIX m;
    // D3DXMatrixPerspectiveOffCenterRH maps depth to 0…1, Direct3D's range, rather than OpenGL's
    // −1…1. Like glFrustum, it is multiplied onto the current stack.
    D3DXMatrixPerspectiveOffCenterRH(&m, static_cast<float>(l), static_cast<float>(r), static_cast<float>(b),
                                     static_cast<float>(t), static_cast<float>(n), static_cast<float>(f));
    MultiplyLocal(m);
}

// The float forms go through the double forms and are narrowed back to float.
KGL_EXPORT void WINAPI glTranslatef(GLfloat x, GLfloat y, GLfloat z) { glTranslated(x, y, z); }
KGL_EXPORT void WINAPI glScalef(GLfloat x, GLfloat y, GLfloat z) { glScaled(x, y, z); }
KGL_EXPORT void WINAPI glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { glRotated(angle, x, y, z); }

// ---- Viewport and scissor -----------------------------------------------------------------------

KGL_EXPORT void WINAPI glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    GLCONTEXT *ctx = CurrentContext();
    // Negative sizes are ignored.
    if (!ctx || width < 0 || height < 0)
        return;
    RECT r = CurrentClientRect();
    // For a context created here, a change of window or client size stores the new rectangle and
    // resets the device. This happens before SetViewport so that the new viewport is the one that
    // stays.
    if (ctx->createdHere && (ctx->window != g_gl.currentWindow || !SameClientRect(r))) {
        g_gl.clientRect = r;
        ResetDevice(ctx->device);
    }
    // Converts OpenGL's bottom-left origin to Direct3D's top-left using the client height.
    D3DVIEWPORT9 vp = ViewportFor(x, y, width, height, r);
    ctx->device->SetViewport(&vp);
    // The projection's half-pixel move depends on the viewport's size.
    if (ctx->projection)
        WriteTransform(ctx->device, D3DTS_PROJECTION, ctx->projection->GetTop());
}

KGL_EXPORT void WINAPI glScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device || width < 0 || height < 0)
        return;
    // Also flipped against the current client rectangle, but unlike glViewport no reset happens
    // here.
    RECT r = ScissorFor(x, y, width, height, CurrentClientRect());
    device->SetScissorRect(&r);
}
