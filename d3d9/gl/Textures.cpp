// Textures and pixels: texture names and their Direct3D textures, uploads through an in-memory
// bitmap handed to D3DX, texture environment and parameters on stage 0 and sampler 0, reading and
// drawing pixels.
#include "GLState.h"

#include <cstring>

using namespace kgl;

namespace {

// Grows the texture table to `count` entries, the new ones empty.
void GrowTextures(uint32_t count)
{
    uint32_t old = g_gl.textures.GetCount();
    // A count at or below the current size returns at once, so the table never shrinks and entries
    // already holding textures are left as they are.
    if (count <= old)
        return;
    g_gl.textures.SetSize(count);
    // Only the slots past the old end are reset: each gets no texture, no owner and no
    // reservation, which is what glGenTextures' free-slot test looks for.
    for (uint32_t i = old; i < count; ++i)
        g_gl.textures[i] = GLTEXTURE{};
}

// Builds a placeholder texture from FailureBitmap's bytes through D3DX's in-memory loader; returns
// null if D3DX refuses it, so the caller must cope with having no texture at all.
IDirect3DTexture9 *LoadFailureTexture(IDirect3DDevice9 *device)
{
    ByteBuffer bmp = FailureBitmap();
    IDirect3DTexture9 *texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileInMemory(device, bmp.data(), static_cast<UINT>(bmp.size()), &texture)))
        texture = nullptr;
    return texture;
}

// Turns OpenGL pixel data into a bitmap file image in memory and lets D3DX load it as a managed
// texture; PrepareTextureImage fills TextureImage's size, bit depth and pixels. Any failed step
// returns null, which glTexImage2D answers with the failure texture.
IDirect3DTexture9 *LoadTexture(IDirect3DDevice9 *device, GLenum format, GLsizei width, GLsizei height,
                               const GLvoid *pixels)
{
    TextureImage image;
    if (!PrepareTextureImage(format, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                             static_cast<const BYTE *>(pixels), image))
        return nullptr;
    // BuildBitmapImage is called twice: first with no destination, where its result sizes the
    // buffer, then again to fill that buffer; an empty buffer means no bitmap could be made for
    // this image.
    ByteBuffer bmp(BuildBitmapImage(nullptr, 0, image.width, image.height, image.bits, nullptr, 0));
    if (bmp.empty())
        return nullptr;
    BuildBitmapImage(bmp.data(), static_cast<uint32_t>(bmp.size()), image.width, image.height, image.bits,
                     image.pixels.data(), static_cast<uint32_t>(image.pixels.size()));
    IDirect3DTexture9 *texture = nullptr;
    // Width and height are passed as they are and both filters are none, so the texture keeps the
    // image's pixels unscaled; 24-bit images become R8G8B8 and all others A8R8G8B8.
    if (FAILED(D3DXCreateTextureFromFileInMemoryEx(
            device, bmp.data(), static_cast<UINT>(bmp.size()), image.width, image.height, 0, 0,
            image.bits == 24 ? D3DFMT_R8G8B8 : D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
            D3DX_FILTER_NONE, 0, nullptr, nullptr, &texture)))
        texture = nullptr;
    return texture;
}

// A pair is accepted only when BitsOfFormat knows the format (nonzero bits) and the components are
// unsigned bytes; every other pair is refused.
bool IsPixelRequest(GLenum format, GLenum type)
{
    return BitsOfFormat(format) != 0 && type == gl::UNSIGNED_BYTE;
}

} // namespace

namespace kgl {

// Sets stage 0's texture and sampler 0's address modes from the bound name; glBindTexture and
// glTexImage2D call it, so stage 0 follows the bound name after a bind or an upload.
void ApplyBoundTexture(IDirect3DDevice9 *device)
{
    IDirect3DTexture9 *texture = nullptr;
    // Stage 0 is left untextured (null) when texturing is off, when the name is past the table, or
    // when the texture was made on a device other than the one given, as with a second context.
    if (g_gl.texturing && g_gl.boundTexture < g_gl.textures.GetCount()) {
        const GLTEXTURE &t = g_gl.textures[g_gl.boundTexture];
        if (t.owner == device)
            texture = t.texture;
    }
    device->SetTexture(0, texture);
    // Name 0 leaves the address modes as they stand. A stored mode of 0 means glTexParameteri
    // never set that axis for this texture, and it falls back to wrap, so a newly bound texture
    // does not inherit the previous one's clamping.
    if (g_gl.boundTexture && g_gl.boundTexture < g_gl.textures.GetCount()) {
        const GLTEXTURE &t = g_gl.textures[g_gl.boundTexture];
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, t.address[0] ? t.address[0] : DWORD(D3DTADDRESS_WRAP));
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, t.address[1] ? t.address[1] : DWORD(D3DTADDRESS_WRAP));
    }
}

// Releases the name's texture and empties its entry, clearing the reservation too, so
// glGenTextures may hand the name out again; names past the table are ignored. The bound name is
// not reset, and ApplyBoundTexture then finds no texture for it.
void DeleteTextureName(GLuint name)
{
    if (name >= g_gl.textures.GetCount())
        return;
    GLTEXTURE &t = g_gl.textures[name];
    if (t.texture)
        t.texture->Release();
    t = GLTEXTURE{};
}

} // namespace kgl

KGL_EXPORT void WINAPI glGenTextures(GLsizei n, GLuint *names)
{
    // Without a current context nothing is allocated and names is not written.
    if (!CurrentContext())
        return;
    // AllocateNames picks names among the slots this predicate calls free: no texture and no
    // reservation from an earlier call. Its result, the highest name handed out, sizes the table.
    GLuint highest = AllocateNames(n, names, g_gl.textures.GetCount(), [](GLuint name) {
        const GLTEXTURE &t = g_gl.textures[name];
        return !t.texture && !t.reserved;
    });
    // Handed-out names stay reserved until deleted, so that no two live names coincide.
    GrowTextures(highest + 1);
    // The loop runs only when highest is nonzero, so a call that handed out no name marks nothing.
    for (GLsizei i = 0; highest && i < n; ++i)
        g_gl.textures[names[i]].reserved = TRUE;
}

// The target is ignored and any name is stored, even one never generated; ApplyBoundTexture and
// glTexImage2D check it against the table later.
KGL_EXPORT void WINAPI glBindTexture(GLenum, GLuint name)
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device)
        return;
    g_gl.boundTexture = name;
    ApplyBoundTexture(device);
}

KGL_EXPORT GLboolean WINAPI glIsTexture(GLuint name)
{
    // Answers true only for a name whose entry holds a Direct3D texture: a generated name with no
    // upload yet answers false. Needs no context.
    return name < g_gl.textures.GetCount() && g_gl.textures[name].texture ? gl::TRUE_ : gl::FALSE_;
}

// Needs no context; an n of 0 or less deletes nothing, and DeleteTextureName skips names the table
// does not hold.
KGL_EXPORT void WINAPI glDeleteTextures(GLsizei n, const GLuint *names)
{
    if (!names)
        return;
    for (GLsizei i = 0; i < n; ++i)
        DeleteTextureName(names[i]);
}

// Target, level, internal format, border and type are ignored; the image goes through LoadTexture,
// and format alone decides how its bytes are read.
KGL_EXPORT void WINAPI glTexImage2D(GLenum, GLint, GLint, GLsizei width, GLsizei height, GLint, GLenum format,
                                    GLenum, const GLvoid *pixels)
{
    IDirect3DDevice9 *device = CurrentDevice();
    // Only a name that glGenTextures handed out has an entry: any other name is refused, so that
    // the table never grows to a name a caller made up.
    if (!device || !g_gl.boundTexture || g_gl.boundTexture >= g_gl.textures.GetCount() || width <= 0 ||
        height <= 0 || !pixels)
        return;
    // When conversion fails, the name gets the failure texture instead of keeping the previous
    // image; that texture can be null too.
    IDirect3DTexture9 *texture = LoadTexture(device, format, width, height, pixels);
    if (!texture)
        texture = LoadFailureTexture(device);
    GLTEXTURE &entry = g_gl.textures[g_gl.boundTexture];
    // The old texture is released only after its replacement has been made, and the entry takes
    // the new pointer right after.
    if (entry.texture)
        entry.texture->Release();
    entry.texture = texture;
    // Owner ties the texture to the device that made it, which ApplyBoundTexture compares before
    // setting it.
    entry.owner = device;
    entry.reserved = TRUE;
    // Reapplied so the new texture is set on stage 0 without another glBindTexture.
    ApplyBoundTexture(device);
}

// Target is ignored. Filters go straight to sampler 0 and are not stored per texture, so they stay
// in force across binds; wrap modes are both set and stored with the bound texture.
KGL_EXPORT void WINAPI glTexParameteri(GLenum, GLenum name, GLint value)
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device)
        return;
    switch (name) {
    case gl::TEXTURE_MAG_FILTER:
    case gl::TEXTURE_MIN_FILTER: {
        D3DSAMPLERSTATETYPE state = name == gl::TEXTURE_MAG_FILTER ? D3DSAMP_MAGFILTER : D3DSAMP_MINFILTER;
        // Values other than NEAREST and LINEAR leave the sampler state untouched.
        if (value == static_cast<GLint>(gl::NEAREST))
            device->SetSamplerState(0, state, D3DTEXF_POINT);
        else if (value == static_cast<GLint>(gl::LINEAR))
            device->SetSamplerState(0, state, D3DTEXF_LINEAR);
        break;
    }
    case gl::TEXTURE_WRAP_S:
    case gl::TEXTURE_WRAP_T: {
        const int axis = name == gl::TEXTURE_WRAP_S ? 0 : 1;
        // 0 means not recognised here, and never set in a texture entry, which ApplyBoundTexture
        // reads as wrap. Example: CLAMP on S stores D3DTADDRESS_BORDER in address[0] and sets
        // ADDRESSU.
        DWORD mode = 0;
        if (value == static_cast<GLint>(gl::CLAMP))
            mode = D3DTADDRESS_BORDER;
        else if (value == static_cast<GLint>(gl::REPEAT))
            mode = D3DTADDRESS_WRAP;
        else if (value == static_cast<GLint>(gl::CLAMP_TO_EDGE))
            mode = D3DTADDRESS_CLAMP;
        if (!mode)
            break;
        // Kept with the bound texture, so that binding another texture brings that one's.
        if (g_gl.boundTexture && g_gl.boundTexture < g_gl.textures.GetCount())
            g_gl.textures[g_gl.boundTexture].address[axis] = mode;
        // Set on the sampler even with name 0 bound, where nothing is stored.
        device->SetSamplerState(0, axis == 0 ? D3DSAMP_ADDRESSU : D3DSAMP_ADDRESSV, mode);
        break;
    }
    default: break;
    }
}

// Target is ignored. Any TEXTURE_ENV_MODE value makes stage 0 output its first argument for both
// colour and alpha; COMBINE_RGB is taken only as REPLACE and COMBINE_ALPHA only as MODULATE, and
// every other pair changes nothing.
KGL_EXPORT void WINAPI glTexEnvi(GLenum, GLenum name, GLint value)
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device)
        return;
    if (name == gl::TEXTURE_ENV_MODE) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    } else if (name == gl::COMBINE_RGB && value == static_cast<GLint>(gl::REPLACE)) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    } else if (name == gl::COMBINE_ALPHA && value == static_cast<GLint>(gl::MODULATE)) {
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    }
}

// Accepted and ignored: glReadPixels and glDrawPixels both treat rows as tightly packed.
KGL_EXPORT void WINAPI glPixelStorei(GLenum, GLint) {}

// Stored without a context check; glDrawPixels takes this point as its quad's first corner, in
// units where the viewport spans 2.
KGL_EXPORT void WINAPI glRasterPos2f(GLfloat x, GLfloat y)
{
    g_gl.rasterPos[0] = x;
    g_gl.rasterPos[1] = y;
}

// Copies a rectangle of the current render target into pixels, bottom row first as in OpenGL: the
// target is copied to a lockable render target, brought to system memory with GetRenderTargetData,
// locked and converted pixel by pixel.
KGL_EXPORT void WINAPI glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                    GLvoid *pixels)
{
    IDirect3DDevice9 *device = CurrentDevice();
    // The client size is held in 64 bits, so x + width and y + height cannot wrap before the
    // comparison.
    int64_t W = g_gl.clientRect.right - g_gl.clientRect.left, H = g_gl.clientRect.bottom - g_gl.clientRect.top;
    // A request outside the client area, one with a format or type that IsPixelRequest refuses, or
    // one made before the lockable surfaces exist, returns with pixels untouched.
    if (!device || !pixels || !IsPixelRequest(format, type) || width <= 0 || height <= 0 || x < 0 || x >= W ||
        static_cast<int64_t>(x) + width > W || y < 0 || static_cast<int64_t>(y) + height > H ||
        !g_gl.lockableTarget || !g_gl.systemSurface)
        return;

    IDirect3DSurface9 *target = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target)) || !target)
        return;
    // A small rectangle (a probe of a pixel or a few) is copied alone; anything larger with the
    // whole target. Either way the device finishes the drawing before it first.
    const RECT rect = {x, static_cast<LONG>(H - y - height), static_cast<LONG>(x + width), static_cast<LONG>(H - y)};
    // rect turns OpenGL's bottom-based y into Direct3D's top-based rows: H = 30, y = 0, height = 2
    // gives top 28 and bottom 30, the lowest two rows; corner is the same size at the small
    // target's origin.
    const RECT corner = {0, 0, width, height};
    // The small path also needs both of its surfaces and a successful StretchRect; if that copy
    // fails, the whole-target copy runs instead.
    const bool small = width <= static_cast<GLsizei>(kSmallRead) && height <= static_cast<GLsizei>(kSmallRead) &&
                       g_gl.smallTarget && g_gl.smallSystem &&
                       SUCCEEDED(device->StretchRect(target, &rect, g_gl.smallTarget, &corner, D3DTEXF_NONE));
    if (!small)
        device->StretchRect(target, nullptr, g_gl.lockableTarget, nullptr, D3DTEXF_NONE);
    target->Release();
    // copy is one of the library's own surfaces, so nothing here releases it.
    IDirect3DSurface9 *copy = small ? g_gl.smallSystem : g_gl.systemSurface;
    device->GetRenderTargetData(small ? g_gl.smallTarget : g_gl.lockableTarget, copy);
    // Where the rectangle's top row stands in the copy.
    const RECT &from = small ? corner : rect;

    D3DLOCKED_RECT locked;
    // If the lock with D3DLOCK_NOOVERWRITE fails, a plain read-only lock is tried; when both fail,
    // pixels is left as it was.
    if (FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY | D3DLOCK_NOOVERWRITE)) &&
        FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return;
    // Output bytes per pixel; the source steps 4 bytes a pixel, as A8R8G8B8 stores blue, green,
    // red and alpha in memory.
    uint32_t bytes = BitsOfFormat(format) / 8;
    // RGB and RGBA want red first, so bytes 0 and 2 trade places; other formats keep the surface's
    // blue-first order.
    bool redFirst = format == gl::RGB || format == gl::RGBA;
    BYTE *out = static_cast<BYTE *>(pixels);
    // Output row 0 is the rectangle's bottom row: with from.top = 28 and height = 2, row 0 reads
    // surface row 29 and row 1 reads row 28.
    for (GLsizei row = 0; row < height; ++row) {
        // Rows advance by the surface's pitch, which may be wider than the pixels.
        const BYTE *src =
            static_cast<const BYTE *>(locked.pBits) + (from.top + height - 1 - row) * locked.Pitch + from.left * 4;
        for (GLsizei c = 0; c < width; ++c, src += 4, out += bytes) {
            out[0] = redFirst ? src[2] : src[0];
            out[1] = src[1];
            out[2] = redFirst ? src[0] : src[2];
            // Alpha is copied only when the output has 4 bytes a pixel.
            if (bytes == 4)
                out[3] = src[3];
        }
    }
    copy->UnlockRect();
}

// Draws pixels as a textured quad at the raster position: the data becomes a bitmap, D3DX loads it
// as a temporary texture, and a two-triangle strip draws it with fill and cull mode held at solid
// and none. Type is ignored.
KGL_EXPORT void WINAPI glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum, const GLvoid *pixels)
{
    IDirect3DDevice9 *device = CurrentDevice();
    uint32_t bits = BitsOfFormat(format);
    if (!device || !bits || width <= 0 || height <= 0 || !pixels)
        return;
    uint32_t bytes = bits / 8;
    uint64_t count = static_cast<uint64_t>(width) * height;
    // Caps the copy at 0x7FFFFFFF bytes so the later 32-bit sizes hold; 65536 × 65536 RGBA is 2^34
    // bytes and is refused.
    if (count * bytes > 0x7FFFFFFFull)
        return;
    ByteBuffer copy(static_cast<size_t>(count * bytes));
    // Reads exactly width × height × bytes from the caller, rows tightly packed.
    memcpy(copy.data(), pixels, copy.size());
    // Red and blue trade places in each pixel, so RGB and RGBA data reach the bitmap blue first
    // like the other formats.
    if (format == gl::RGB || format == gl::RGBA)
        for (size_t i = 0; i < copy.size(); i += bytes)
            std::swap(copy[i], copy[i + 2]);
    ByteBuffer bmp(BuildBitmapImage(nullptr, 0, width, height, bits, nullptr, 0));
    if (bmp.empty())
        return;
    BuildBitmapImage(bmp.data(), static_cast<uint32_t>(bmp.size()), width, height, bits, copy.data(),
                     static_cast<uint32_t>(copy.size()));
    // Frees the converted copy before the texture is made, so only the bitmap stays in memory.
    ByteBuffer().swap(copy);
    IDirect3DTexture9 *texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileInMemory(device, bmp.data(), static_cast<UINT>(bmp.size()), &texture)) ||
        !texture)
        return;

    D3DVIEWPORT9 vp = {};
    device->GetViewport(&vp);
    float x0 = g_gl.rasterPos[0], y0 = g_gl.rasterPos[1];
    // Size in units where the viewport spans 2: 10 pixels in a 40-wide viewport adds 0.5. A
    // zero-sized viewport gives a degenerate quad.
    float x1 = x0 + (vp.Width ? 2.0f * width / vp.Width : 0.0f);
    float y1 = y0 + (vp.Height ? 2.0f * height / vp.Height : 0.0f);
    // Strip order is the two corners at y0, then the two at y1; v is 1 along y0 and 0 along y1,
    // and u is 0 at x0 and 1 at x1.
    GLVERTEX strip[4] = {
        {x0, y0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 1},
        {x1, y0, 0, 0, 0, 0, 0xFFFFFFFF, 1, 1},
        {x0, y1, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0},
        {x1, y1, 0, 0, 0, 0, 0xFFFFFFFF, 1, 0},
    };
    // Fill and cull mode are saved and forced so that a wireframe or culling setting cannot hide
    // the quad, then restored after the draw; the defaults here stand if a read fails.
    DWORD fill = D3DFILL_SOLID, cull = D3DCULL_NONE;
    device->GetRenderState(D3DRS_FILLMODE, &fill);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTexture(0, texture);
    device->SetFVF(kVertexFVF);
    device->BeginScene();
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(GLVERTEX));
    device->EndScene();
    device->SetRenderState(D3DRS_FILLMODE, fill);
    device->SetRenderState(D3DRS_CULLMODE, cull);
    texture->Release();
}
