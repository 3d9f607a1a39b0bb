/*
 * Builds OpenGL textures from picture bytes, resources, files and pixel arrays, and deletes and
 * draws them. Picture bytes pass a BMP length check, are loaded as an OLE IPicture, rendered into
 * a 32-bit DIB and copied row-flipped into a BGRA texture. Resource and file loaders only gather
 * the bytes for that path. Pixel arrays are padded into a larger zeroed buffer, and the result is
 * a GLIMAGE that remembers the unpadded size. Every path ends in CreateGLTexture, which refuses
 * sides that are not powers of two within its limits.
 */
#include "GLTexture.h"

#include "Common.h"

#include <Vector.h>

#include <cstdio>
#include <cstring>

static bool IsPowerOfTwoUpTo(int value, int limit)
{
    // value & (value - 1) clears the lowest set bit, so only a power of two gives zero: 64 & 63 is
    // 0, while 48 & 47 is 32.
    return value >= 1 && value <= limit && (value & (value - 1)) == 0;
}

GLTEXTURE *CreateGLTexture(int width, int height, const void *pixels, GLenum format)
{
    if (!IsPowerOfTwoUpTo(width, 32768) || !IsPowerOfTwoUpTo(height, 65536) || !pixels)
        return NULL;
    GLTEXTURE *texture = new GLTEXTURE{width, height, 0};
    // Rows are read tightly packed: an RGB texture 1 pixel wide has 3-byte rows, which the default
    // 4-byte alignment would take as padded.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &texture->name);
    glBindTexture(GL_TEXTURE_2D, texture->name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // The internal format is given as a component count, the legacy form: 3 for the RGB layouts
    // and 4 for everything else.
    GLint components = (format == GL_RGB || format == GL_BGR) ? 3 : 4;
    glTexImage2D(GL_TEXTURE_2D, 0, components, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    return texture;
}

namespace {

// A BMP file cut short is refused here: the picture loader would read the missing header or
// pixel bytes from beyond the end of its copy.
uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Data that does not start with "BM" passes unchecked, so other picture formats go on to
// OleLoadPicture.
bool WholeBitmapFile(const uint8_t *bytes, uint32_t size)
{
    if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M')
        return true;   // not a BMP file
    // Reading the info-header size at byte 14 needs 18 bytes.
    if (size < 18)
        return false;
    const uint32_t infoSize = Le32(bytes + 14), offset = Le32(bytes + 10);
    // size is at least 18 here, so size - 14 cannot wrap.
    if (infoSize < 12 || infoSize > size - 14 || offset > size)
        return false;
    // A 12-byte core header has no compression field at byte 30, and compressed layouts have no
    // fixed row size to check.
    if (infoSize < 40 || Le32(bytes + 30) != BI_RGB)
        return true;   // the pixel bytes of other layouts are not counted here
    const int32_t width = static_cast<int32_t>(Le32(bytes + 18)), height = static_cast<int32_t>(Le32(bytes + 22));
    const uint32_t bits = bytes[28] | bytes[29] << 8;
    // Rows are padded to 4 bytes: 3 pixels at 24 bits is 72 bits, (72 + 31) / 32 = 3 words, so 12
    // bytes. A negative height marks a top-down bitmap and only its magnitude counts.
    const uint64_t row = ((static_cast<uint64_t>(width < 0 ? -static_cast<int64_t>(width) : width) * bits + 31) / 32) * 4;
    const uint64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    return offset + row * rows <= size;
}

} // namespace

void LoadPictureFromMemory(const void *bytes, uint32_t size, IPicture **out)
{
    if (!out)
        return;
    *out = NULL;
    if (!bytes || size == 0 || !WholeBitmapFile(static_cast<const uint8_t *>(bytes), size))
        return;
    // The stream is built on a moveable global block holding a copy of the bytes.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return;
    void *p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return;
    }
    memcpy(p, bytes, size);
    GlobalUnlock(block);
    IStream *stream = NULL;
    // Until the stream exists the block is still the caller's to free. After that, TRUE hands it
    // to the stream, which frees it on Release.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
        GlobalFree(block);
        return;
    }
    IPicture *picture = NULL;
    if (FAILED(OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture,
                              reinterpret_cast<void **>(&picture))))
        picture = NULL;
    stream->Release();
    *out = picture;
}

void GetBitmapSize(HBITMAP bitmap, int out[2])
{
    BITMAP info = {};
    if (!bitmap || !GetObjectA(bitmap, sizeof(info), &info)) {
        out[0] = out[1] = 0;
        return;
    }
    out[0] = info.bmWidth;
    // Top-down bitmaps have a negative height; the size is always reported positive.
    out[1] = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
}

HRESULT GetPictureSize(IPicture *picture, int out[2])
{
    if (!picture || !out)
        return E_POINTER;
    SHORT type = PICTYPE_NONE;
    OLE_HANDLE handle = 0;
    // Only bitmap pictures have a size here; icons and metafiles give E_FAIL.
    if (FAILED(picture->get_Type(&type)) || type != PICTYPE_BITMAP || FAILED(picture->get_Handle(&handle)))
        return E_FAIL;
    GetBitmapSize(reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(handle)), out);
    return S_OK;
}

GLTEXTURE *CreateTextureFromPicture(int width, int height, const void *bytes, uint32_t size)
{
    IPicture *picture = NULL;
    LoadPictureFromMemory(bytes, size, &picture);
    if (!picture)
        return NULL;
    int textureWidth, textureHeight;
    // With both sides given, the picture's own size is never read. Otherwise a zero side is taken
    // from the picture through GetTextureValidDimension, e.g. width 0 and height 64 keeps 64 and
    // derives the width. A negative side is kept and then refused below.
    if (width > 0 && height > 0) {
        textureWidth = static_cast<int>(GetTextureValidDimension(static_cast<uint32_t>(width)));
        textureHeight = static_cast<int>(GetTextureValidDimension(static_cast<uint32_t>(height)));
    } else {
        int pictureSize[2];
        if (FAILED(GetPictureSize(picture, pictureSize))) {
            picture->Release();
            return NULL;
        }
        textureWidth = width ? width : static_cast<int>(GetTextureValidDimension(static_cast<uint32_t>(pictureSize[0])));
        textureHeight = height ? height : static_cast<int>(GetTextureValidDimension(static_cast<uint32_t>(pictureSize[1])));
    }
    // Sizes that no texture can have are refused before any GDI object is made.
    if (!IsPowerOfTwoUpTo(textureWidth, 32768) || !IsPowerOfTwoUpTo(textureHeight, 65536)) {
        picture->Release();
        return NULL;
    }
    GLTEXTURE *texture = NULL;
    HDC dc = CreateCompatibleDC(NULL);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = textureWidth;
    // A positive height makes the DIB bottom-up in memory, which the row copy below reverses.
    info.bmiHeader.biHeight = textureHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = NULL;
    HBITMAP dib = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0) : NULL;
    HGDIOBJ old = dib ? SelectObject(dc, dib) : NULL;
    if (dib && bits && old) {
        // Areas the picture does not cover stay zero.
        memset(bits, 0, static_cast<size_t>(textureWidth) * textureHeight * 4);
        OLE_XSIZE_HIMETRIC hmWidth = 0;
        OLE_YSIZE_HIMETRIC hmHeight = 0;
        picture->get_Width(&hmWidth);
        picture->get_Height(&hmHeight);
        // The source rectangle starts at hmHeight and has a negative height, the usual form that
        // draws an IPicture upright in HIMETRIC units.
        picture->Render(dc, 0, 0, textureWidth, textureHeight, 0, hmHeight, hmWidth, -hmHeight, NULL);
        // GDI may batch drawing, so it is flushed before the DIB bits are read directly.
        GdiFlush();
        std_vector<DWORD, 2> buffer(static_cast<uint32_t>(textureWidth) * static_cast<uint32_t>(textureHeight));
        const DWORD *dibPixels = static_cast<const DWORD *>(bits);
        bool hasAlpha = false;
        for (int row = 0; row < textureHeight; ++row) {
            // Texture row 0 takes the DIB's last row in memory, which is the picture's top row.
            const DWORD *src = dibPixels + static_cast<size_t>(textureHeight - 1 - row) * textureWidth;
            DWORD *dst = buffer.GetData() + static_cast<size_t>(row) * textureWidth;
            for (int x = 0; x < textureWidth; ++x) {
                dst[x] = src[x];
                if (src[x] & 0xFF000000u)
                    hasAlpha = true;
            }
        }
        // If no pixel has any alpha bits, the rendering wrote none, so every pixel is made opaque.
        // Any alpha present is kept as it is.
        if (!hasAlpha)
            for (DWORD &pixel : buffer)
                pixel |= 0xFF000000u;
        // A 32-bit DIB stores each pixel as blue, green, red, alpha bytes, hence GL_BGRA.
        texture = CreateGLTexture(textureWidth, textureHeight, buffer.GetData(), GL_BGRA);
    }
    if (old)
        SelectObject(dc, old);
    if (dib)
        DeleteObject(dib);
    if (dc)
        DeleteDC(dc);
    picture->Release();
    return texture;
}

GLTEXTURE *CreateTextureFromResource(HMODULE module, int width, int height, const char *name)
{
    if (!name)
        return NULL;
    // The first call, with no buffer, is used for the size. The second must return that same size
    // or the resource is refused.
    uint32_t size = LoadRCDataResource(module, name, NULL, 0);
    if (size == 0)
        return NULL;
    std_vector<BYTE, 2> bytes(size);
    if (LoadRCDataResource(module, name, bytes.GetData(), size) != size)
        return NULL;
    return CreateTextureFromPicture(width, height, bytes.GetData(), size);
}

GLTEXTURE *CreateTextureFromFile(int width, int height, const char *path)
{
    FILE *file = path ? fopen(path, "rb") : NULL;
    if (!file)
        return NULL;
    std_vector<BYTE, 2> bytes;
    BYTE chunk[65536];
    size_t n;
    // The file is appended in 64 KiB chunks. An empty file gives a count of 0, which
    // LoadPictureFromMemory refuses.
    while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) {
        uint32_t at = bytes.GetCount();
        bytes.SetSize(at + static_cast<uint32_t>(n));
        memcpy(bytes.GetData() + at, chunk, n);
    }
    fclose(file);
    return CreateTextureFromPicture(width, height, bytes.GetData(), bytes.GetCount());
}

GLIMAGE *CreateTextureFromPixels(int width, int height, const void *pixels, GLenum format)
{
    if (width <= 0 || height <= 0 || !pixels || (format != GL_RGBA && format != GL_BGRA))
        return NULL;
    uint32_t textureWidth = GetTextureValidDimension(static_cast<uint32_t>(width));
    uint32_t textureHeight = GetTextureValidDimension(static_cast<uint32_t>(height));
    // A zero from GetTextureValidDimension refuses the image.
    if (!textureWidth || !textureHeight)
        return NULL;
    std_vector<DWORD, 2> buffer(textureWidth * textureHeight);
    memset(buffer.GetData(), 0, buffer.GetUsedBytes());
    // Each source row is copied to the start of a padded row, leaving the zeroed remainder
    // transparent. The GLIMAGE keeps the unpadded size, from which callers can work out how much
    // of the texture the image covers.
    for (int row = 0; row < height; ++row)
        memcpy(buffer.GetData() + static_cast<size_t>(row) * textureWidth,
               static_cast<const DWORD *>(pixels) + static_cast<size_t>(row) * width, static_cast<size_t>(width) * 4);
    GLTEXTURE *texture = CreateGLTexture(static_cast<int>(textureWidth), static_cast<int>(textureHeight),
                                         buffer.GetData(), format);
    if (!texture)
        return NULL;
    return new GLIMAGE{texture, width, height};
}

// A null texture binds name 0, leaving no texture bound.
void BindGLTexture(const GLTEXTURE *texture) { glBindTexture(GL_TEXTURE_2D, texture ? texture->name : 0); }

void DeleteGLTexture(GLTEXTURE *texture)
{
    if (!texture)
        return;
    glDeleteTextures(1, &texture->name);
    delete texture;
}

// Releasing a texture deletes it at once; there is no reference count.
void ReleaseGLTexture(GLTEXTURE *texture) { DeleteGLTexture(texture); }

void DeleteGLImage(GLIMAGE *image)
{
    if (!image)
        return;
    // A GLIMAGE owns its texture and deletes it with itself.
    DeleteGLTexture(image->texture);
    delete image;
}

void DrawTexturedQuad(const GLTEXTURE *texture, double left, double top, double width, double height)
{
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    BindGLTexture(texture);
    glEnable(GL_TEXTURE_2D);
    // Y grows upward, since the bottom edge is top - height. Texture coordinate (0, 0) sits at the
    // top-left corner, matching row 0 being the picture's top. Blending and texturing are switched
    // off again afterwards, but the texture stays bound and culling stays disabled.
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex3d(left, top, 0);
    glTexCoord2d(0, 1);
    glVertex3d(left, top - height, 0);
    glTexCoord2d(1, 1);
    glVertex3d(left + width, top - height, 0);
    glTexCoord2d(1, 0);
    glVertex3d(left + width, top, 0);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}
