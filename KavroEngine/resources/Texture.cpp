/*
 * Implements the texture object: it holds one image of raw RGB or RGBA pixels, turns it into an
 * OpenGL texture on demand, draws it as a textured quad in OpenGL or as a bitmap through GDI, and
 * reads and writes it as stream sections. Upload creates the OpenGL name, possibly from a copy
 * shrunk by the factory's texture-quality setting. ReleaseGLTexture hands that name to the factory
 * for deletion. SetPixels, FinishRead and every new Upload pass through ReleaseGLTexture, so the
 * next draw uploads again. HasPixels demands that the stored bytes match width x height x bytes
 * per pixel. It decides whether the real image or the 16 x 16 NO DATA image is used, and whether
 * writing and copying may go ahead. On reading, the type and dimension sections must precede the
 * data section, because the data block is sized from them.
 */
#include "Texture.h"

#include "ClassRegistry.h"
#include "Factory.h"
#include "TypeCodes.h"

#include <GL/gl.h>

#include <cstring>

#ifndef GL_COMBINE
#define GL_COMBINE 0x8570
#define GL_COMBINE_RGB 0x8571
#define GL_COMBINE_ALPHA 0x8572
#endif

using namespace kavro;

// One class serves both pixel formats; the first registration is the one CreateTexture builds.
KAVRO_REGISTER_CLASS(CKavroEngineTexture, TC_TEXTURE_RGB24, Texture, &IID_IKavroEngineTexture, NULL, true, true);
// Registered a second time under the RGBA type code, so creating by either code builds this class.
// Afterwards only m_TypeCode tells the two formats apart.
KAVRO_REGISTER_CLASS(CKavroEngineTexture, TC_TEXTURE_RGBA32, Texture, &IID_IKavroEngineTexture, NULL, true, true);

namespace kavro {

namespace {

// The NO DATA image, '#' white, '.' black, rows from the top.
const char *const kNoDataRows[kNoDataSide] = {
    "................", "....#..#..##....", "....##.#.#..#...", "....##.#.#..#...",
    "....#.##.#..#...", "....#.##.#..#...", "....#..#..##....", "................",
    "................", ".##...#..###..#.", ".#.#.#.#..#..#.#", ".#.#.#.#..#..#.#",
    ".#.#.###..#..###", ".#.#.#.#..#..#.#", ".##..#.#..#..#.#", "................",
};

// Expands kNoDataRows into 16 x 16 RGB pixels, each made of three equal bytes: 0xFF for '#' and 0
// for anything else.
struct NoData
{
    uint8_t pixels[kNoDataSide * kNoDataSide * 3];
    NoData()
    {
        for (uint32_t row = 0; row < kNoDataSide; ++row)
            for (uint32_t col = 0; col < kNoDataSide; ++col)
                memset(pixels + (row * kNoDataSide + col) * 3, kNoDataRows[row][col] == '#' ? 0xFF : 0, 3);
    }
};

// A value of 1 selects GL_LINEAR. A value of 0, or any other value such as one read unchecked from
// a stream, selects GL_NEAREST.
GLint FilterOf(int32_t value)
{
    return value == 1 ? GL_LINEAR : GL_NEAREST;
}

} // namespace

const uint8_t *NoDataImage()
{
    // Built on the first call and kept until the program ends; C++ guarantees one construction
    // even with concurrent first callers.
    static const NoData image;
    return image.pixels;
}

uint32_t TextureBytesPerPixel(TYPECODE code)
{
    // Any code other than RGB24 counts as 4 bytes, including codes that are not texture codes at
    // all.
    return code == TC_TEXTURE_RGB24 ? 3 : 4;
}

void ShrinkImage(const uint8_t *pixels, uint32_t width, uint32_t height, uint32_t components, uint32_t divisor,
                 std_vector<uint8_t, 1> &out, uint32_t &outWidth, uint32_t &outHeight)
{
    // Each side is divided and then raised to at least 2. For example, 10 / 4 gives 2, and 3 / 4
    // gives 0, which is also raised to 2.
    outWidth = width / divisor < 2 ? 2 : width / divisor;
    outHeight = height / divisor < 2 ? 2 : height / divisor;
    // A side narrower than its target repeats its pixels: each block is at least one pixel and
    // never starts past the last one.
    const uint32_t bw = width / outWidth ? width / outWidth : 1, bh = height / outHeight ? height / outHeight : 1;
    // The pixel count of one block, which divides the sum. 64 bits keep the sum of any block from
    // wrapping.
    const uint64_t area = static_cast<uint64_t>(bw) * bh;
    out.SetSize(outWidth * outHeight * components);
    uint8_t *target = out.GetData();
    for (uint32_t y = 0; y < outHeight; ++y) {
        // Clamps the block so it ends at the last row. With height 1 and outHeight 2, bh is 1 and
        // both output rows read row 0. Pixels past outWidth * bw are never read: width 10 with
        // divisor 3 gives three blocks of 3, and column 9 is dropped.
        const uint32_t top = y * bh < height - bh ? y * bh : height - bh;
        for (uint32_t x = 0; x < outWidth; ++x) {
            const uint32_t left = x * bw < width - bw ? x * bw : width - bw;
            for (uint32_t c = 0; c < components; ++c) {
                uint64_t sum = 0;
                for (uint32_t sy = top; sy < top + bh; ++sy) {
                    // Points at channel c of the block's first pixel in source row sy. Stepping by
                    // components then reads that channel across the block.
                    const uint8_t *row = pixels + (static_cast<size_t>(sy) * width + left) * components + c;
                    for (uint32_t sx = 0; sx < bw; ++sx)
                        sum += row[sx * components];
                }
                *target++ = static_cast<uint8_t>(sum / area);
            }
        }
    }
}

CKavroEngineTexture *TextureOf(ObjectCore *object)
{
    // dynamic_cast gives NULL for any core that is not a texture, and a null object also gives
    // NULL.
    return object ? dynamic_cast<CKavroEngineTexture *>(object) : nullptr;
}

} // namespace kavro

CKavroEngineTexture::~CKavroEngineTexture()
{
    // The GL name goes to the factory's deletion queue before the pixel memory is freed.
    ReleaseGLTexture();
    m_Image.pixels.Free();
}

uint64_t CKavroEngineTexture::PixelDataSize() const
{
    // Computed in 64 bits: 65536 x 65536 x 4 bytes is 2^34, which would wrap in 32 bits.
    return static_cast<uint64_t>(m_Image.width) * m_Image.height * TextureBytesPerPixel(m_TypeCode);
}

// Dimensions read from a stream can describe more bytes than 32 bits count: such a size answers
// the largest count.
uint32_t CKavroEngineTexture::PixelDataSize32() const
{
    const uint64_t size = PixelDataSize();
    return size < UINT32_MAX ? static_cast<uint32_t>(size) : UINT32_MAX;
}

bool CKavroEngineTexture::HasPixels() const
{
    // A zero-sized image never has pixels. A block whose length differs from width x height x
    // bytes per pixel, such as one freed after upload, does not count either.
    return m_Image.pixels.GetCount() != 0 && m_Image.pixels.GetCount() == PixelDataSize();
}

// ---- Accessors ------------------------------------------------------------------------------------------

STDMETHODIMP CKavroEngineTexture::GetWidth(UINT *out)
{
    if (!out)
        return E_POINTER;
    *out = m_Image.width;
    return S_OK;
}

STDMETHODIMP CKavroEngineTexture::GetHeight(UINT *out)
{
    if (!out)
        return E_POINTER;
    *out = m_Image.height;
    return S_OK;
}

STDMETHODIMP CKavroEngineTexture::GetFilter(UINT which, int *out)
{
    if (!out)
        return E_POINTER;
    // Only the two filter selectors are known. Any other value of which gives E_INVALIDARG and
    // leaves *out untouched.
    if (which == TEXTUREFILTER_MAG)
        *out = m_iMagFilter;
    else if (which == TEXTUREFILTER_MIN)
        *out = m_iMinFilter;
    else
        return E_INVALIDARG;
    return S_OK;
}

STDMETHODIMP CKavroEngineTexture::SetFilter(UINT which, int value)
{
    // Only 0 and 1 are accepted. A new filter needs no re-upload, because DrawGL sets both filters
    // on every draw.
    if (value != 0 && value != 1)
        return E_INVALIDARG;
    if (which == TEXTUREFILTER_MAG)
        m_iMagFilter = value;
    else if (which == TEXTUREFILTER_MIN)
        m_iMinFilter = value;
    else
        return E_INVALIDARG;
    return S_OK;
}

STDMETHODIMP CKavroEngineTexture::GetPixels(void *buffer, UINT size)
{
    if (!buffer)
        return E_POINTER;
    // A size above the image's full size gives E_INVALIDARG. A size the held bytes cannot cover,
    // as after the pixels were freed, gives E_ABORT. A smaller size copies just the first size
    // bytes, which are the top rows.
    if (size > PixelDataSize())
        return E_INVALIDARG;
    if (size > m_Image.pixels.GetCount())
        return E_ABORT;
    if (size)
        memcpy(buffer, m_Image.pixels.GetData(), size);
    return S_OK;
}

STDMETHODIMP CKavroEngineTexture::SetPixels(const void *data, UINT size)
{
    if (!data)
        return E_POINTER;
    if (size > PixelDataSize())
        return E_INVALIDARG;
    if (size > m_Image.pixels.GetCount())
        return E_ABORT;
    if (size)
        memcpy(m_Image.pixels.GetData(), data, size);
    // Drops the OpenGL copy so the next draw uploads the new bytes. This happens even when size is
    // 0.
    ReleaseGLTexture();
    return S_OK;
}

STDMETHODIMP CKavroEngineTexture::GetPixelDataSize(UINT *out)
{
    if (!out)
        return E_POINTER;
    *out = PixelDataSize32();
    return S_OK;
}

// ---- OpenGL ---------------------------------------------------------------------------------------------

STDMETHODIMP CKavroEngineTexture::Upload()
{
    // Any earlier name goes to the factory first, so a texture holds at most one name at a time.
    ReleaseGLTexture();
    HGLRC context = wglGetCurrentContext();
    // Without a current WGL context nothing is created, and the old name is already gone.
    if (!context)
        return E_FAIL;
    // The context is kept with the name because the factory deletes each name in the context that
    // made it.
    m_GLContext = context;
    // Rows are tightly packed: an RGB row 5 pixels wide is 15 bytes. The default 4-byte row
    // alignment would misread such rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint name = 0;
    glGenTextures(1, &name);
    m_GLName = name;
    glBindTexture(GL_TEXTURE_2D, name);
    // No mipmaps are built, and OpenGL's default minification filter uses mipmaps, which would
    // leave the texture incomplete. DrawGL later applies the chosen filters.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

    const bool rgb = m_TypeCode == TC_TEXTURE_RGB24;
    const GLint components = rgb ? 3 : 4;
    const GLenum format = rgb ? GL_RGB : GL_RGBA;
    if (!HasPixels()) {
        // A texture without pixels uploads the NO DATA image as 3-component RGB, whatever its own
        // format.
        glTexImage2D(GL_TEXTURE_2D, 0, 3, kNoDataSide, kNoDataSide, 0, GL_RGB, GL_UNSIGNED_BYTE, NoDataImage());
    } else {
        // The quality setting acts as a divisor: 0 or 1 uploads full size, while 4 turns a 256 x
        // 256 image into 64 x 64. Without a factory the full image is used.
        const uint32_t divisor = m_pFactory ? static_cast<uint32_t>(m_pFactory->StoredSetting(SETTING_TEXTUREQUALITY))
                                            : 1;
        if (divisor < 2) {
            glTexImage2D(GL_TEXTURE_2D, 0, components, static_cast<GLsizei>(m_Image.width),
                         static_cast<GLsizei>(m_Image.height), 0, format, GL_UNSIGNED_BYTE, m_Image.pixels.GetData());
        } else {
            std_vector<uint8_t, 1> shrunk;
            uint32_t w = 0, h = 0;
            ShrinkImage(m_Image.pixels.GetData(), m_Image.width, m_Image.height, static_cast<uint32_t>(components),
                        divisor, shrunk, w, h);
            glTexImage2D(GL_TEXTURE_2D, 0, components, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, format,
                         GL_UNSIGNED_BYTE, shrunk.GetData());
            shrunk.Free();
        }
        // Once the pixels are freed, HasPixels turns false. The texture can then no longer be
        // written or copied, and any later upload, such as after the context is lost, shows the NO
        // DATA image.
        if (m_pFactory && m_pFactory->StoredSetting(SETTING_RELEASECLIENTDATA))
            m_Image.pixels.Free();
    }
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    return S_OK;
}

STDMETHODIMP CKavroEngineTexture::ReleaseGLTexture()
{
    // E_ABORT when no name is held. Upload, SetPixels and the destructor call this without
    // checking the result.
    if (!m_GLName)
        return E_ABORT;
    GLResource resource;
    resource.context = m_GLContext;
    resource.name = m_GLName;
    if (m_pFactory) {
        // The name and its context are queued for the factory, which is then asked to release
        // texture resources. Without a factory, only the two fields below are cleared.
        m_pFactory->TextureDeletions().Append(resource);
        m_pFactory->ReleaseContextResources(RELEASE_TEXTURES);
    }
    m_GLContext = NULL;
    m_GLName = 0;
    return S_OK;
}

STDMETHODIMP CKavroEngineTexture::Draw(UINT mode, const void *argument)
{
    // The mode is checked before the argument, so a bad mode with a null argument gives
    // E_INVALIDARG.
    if (mode != TEXTUREDRAW_GDI && mode != TEXTUREDRAW_OPENGL)
        return E_INVALIDARG;
    if (!argument)
        return E_POINTER;
    // For GDI the argument is a TextureDrawTarget; for OpenGL it is four VERTEX3DT corners.
    if (mode == TEXTUREDRAW_GDI)
        return DrawGDI(*static_cast<const TextureDrawTarget *>(argument));
    return DrawGL(static_cast<const VERTEX3DT *>(argument));
}

HRESULT CKavroEngineTexture::DrawGL(const VERTEX3DT *corners)
{
    // A stored name is not enough on its own: it must also be live in the current context. This
    // catches a context that was lost or changed since the upload.
    auto isTexture = [this]() { return wglGetCurrentContext() && m_GLName && glIsTexture(m_GLName); };
    if (!isTexture()) {
        // Only one upload is tried. If the name is still not a texture afterwards, nothing is
        // drawn.
        Upload();
        if (!isTexture())
            return E_FAIL;
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    // With blending on, colour comes from the texture alone, while alpha is the texture's alpha
    // times the current colour's, so the current alpha can fade the quad. With blending off, the
    // texture replaces the fragment entirely.
    if (glIsEnabled(GL_BLEND)) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    } else {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    glBindTexture(GL_TEXTURE_2D, m_GLName);
    // Filters are set on every draw, so SetFilter takes effect without a re-upload.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, FilterOf(m_iMagFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, FilterOf(m_iMinFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBegin(GL_QUADS);
    // The four corners form one quad in their given order, each corner with its own u and v.
    for (int i = 0; i < 4; ++i) {
        const double uv[2] = {corners[i].u, corners[i].v};
        const double xyz[3] = {corners[i].x, corners[i].y, corners[i].z};
        glTexCoord2dv(uv);
        glVertex3dv(xyz);
    }
    glEnd();
    // Only GL_TEXTURE_2D is switched back off; the texture environment keeps the mode set above.
    glDisable(GL_TEXTURE_2D);
    return S_OK;
}

// ---- GDI ------------------------------------------------------------------------------------------------

HRESULT CKavroEngineTexture::DrawGDI(const TextureDrawTarget &target)
{
    // A texture without pixels shows the image it would upload.
    const bool hasPixels = HasPixels();
    const uint8_t *pixels = hasPixels ? m_Image.pixels.GetData() : NoDataImage();
    const uint32_t width = hasPixels ? m_Image.width : kNoDataSide;
    const uint32_t height = hasPixels ? m_Image.height : kNoDataSide;
    const uint32_t bytes = hasPixels ? TextureBytesPerPixel(m_TypeCode) : 3;
    const bool rgba = bytes == 4;

    HDC memory = CreateCompatibleDC(target.dc);
    if (!memory)
        return E_FAIL;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    // A positive height makes a bottom-up DIB, whose first row in memory is the bottom of the
    // picture.
    info.bmiHeader.biHeight = static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = rgba ? 32 : 24;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP dib = CreateDIBSection(target.dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    if (!dib || !bits) {
        if (dib)
            DeleteObject(dib);
        DeleteDC(memory);
        return E_FAIL;
    }

    // DIB rows are padded to 4 bytes: 5 RGB pixels make 15 bytes and a stride of 16.
    const uint32_t stride = (width * bytes + 3) & ~3u;
    for (uint32_t i = 0; i < height; ++i) {
        uint8_t *out = static_cast<uint8_t *>(bits) + static_cast<size_t>(i) * stride;
        // Reads texture rows from the bottom, so the top row, which is stored first, lands in the
        // DIB's last row, which GDI shows at the top.
        const uint8_t *in = pixels + static_cast<size_t>(height - 1 - i) * width * bytes;
        for (uint32_t x = 0; x < width; ++x, in += bytes) {
            if (rgba) {
                // AlphaBlend with AC_SRC_ALPHA expects premultiplied colour, so each channel is
                // scaled by alpha: red 200 at alpha 128 becomes 100. Bytes go out as B, G, R, A,
                // the order a DIB uses.
                const uint32_t a = in[3];
                *out++ = static_cast<uint8_t>(in[2] * a / 255);
                *out++ = static_cast<uint8_t>(in[1] * a / 255);
                *out++ = static_cast<uint8_t>(in[0] * a / 255);
                *out++ = static_cast<uint8_t>(a);
            } else {
                *out++ = in[2];
                *out++ = in[1];
                *out++ = in[0];
            }
        }
    }
    GdiFlush();

    HGDIOBJ previous = SelectObject(memory, dib);
    // This failure path frees the DIB and the memory DC here, because the common cleanup below
    // would restore a selection that never happened.
    if (!previous || previous == HGDI_ERROR) {
        DeleteObject(dib);
        DeleteDC(memory);
        return E_FAIL;
    }

    if (!rgba) {
        // HALFTONE averages source pixels when StretchBlt shrinks the image, instead of dropping
        // them.
        SetStretchBltMode(target.dc, HALFTONE);
        StretchBlt(target.dc, target.x, target.y, target.width, target.height, memory, 0, 0,
                   static_cast<int>(width), static_cast<int>(height), SRCCOPY);
    } else {
        HDC blend = CreateCompatibleDC(target.dc);
        // A canvas of the target's size first receives the background and then the stretched
        // texture. It is then copied to the target in one BitBlt.
        HBITMAP canvas = blend ? CreateBitmap(target.width, target.height, 1, 32, NULL) : NULL;
        if (blend && canvas) {
            HGDIOBJ previousCanvas = SelectObject(blend, canvas);
            HPEN pen = NULL;
            HBRUSH brush = NULL;
            HGDIOBJ previousPen = NULL, previousBrush = NULL;
            // The top byte of background acts as a flag. When it is nonzero, the low 24 bits give
            // the fill colour; pen and brush share that colour, so Rectangle draws no outline in
            // another colour.
            if (target.background >> 24) {
                const COLORREF color = target.background & 0x00FFFFFF;
                pen = CreatePen(PS_SOLID, 0, color);
                brush = CreateSolidBrush(color);
                previousPen = SelectObject(blend, pen);
                previousBrush = SelectObject(blend, brush);
                Rectangle(blend, 0, 0, target.width, target.height);
            } else {
                // Without a background the texture is blended onto black.
                PatBlt(blend, 0, 0, target.width, target.height, BLACKNESS);
            }
            // Source-over with a constant alpha of 255 and per-pixel alpha, stretching the DIB to
            // the canvas size.
            BLENDFUNCTION function = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            AlphaBlend(blend, 0, 0, target.width, target.height, memory, 0, 0, static_cast<int>(width),
                       static_cast<int>(height), function);
            BitBlt(target.dc, target.x, target.y, target.width, target.height, blend, 0, 0, SRCCOPY);
            if (pen) {
                // The original pen and brush are put back before deletion, since a GDI object
                // still selected into a DC must not be deleted.
                SelectObject(blend, previousPen);
                SelectObject(blend, previousBrush);
                DeleteObject(pen);
                DeleteObject(brush);
            }
            SelectObject(blend, previousCanvas);
        }
        if (canvas)
            DeleteObject(canvas);
        if (blend)
            DeleteDC(blend);
    }

    // Restores the DC's original bitmap before the DIB is deleted.
    SelectObject(memory, previous);
    DeleteObject(dib);
    DeleteDC(memory);
    return S_OK;
}

// ---- Object stream --------------------------------------------------------------------------------------

STDMETHODIMP CKavroEngineTexture::WriteToStream(IStdStream *stream, LONG *outSize)
{
    // A texture whose pixels were freed after upload cannot be written.
    if (!HasPixels())
        return E_ABORT;
    return TKavroEngineObject::WriteToStream(stream, outSize);
}

// A copy is made of what the texture writes: one without pixels has nothing to give.
HRESULT CKavroEngineTexture::SaveForCopy(IStdStream *stream)
{
    if (!HasPixels())
        return E_ABORT;
    return TKavroEngineObject::SaveForCopy(stream);
}

void CKavroEngineTexture::DescribeSections(SectionList &sections)
{
    // The base sections come first, then the five texture sections, each with its name.
    TKavroEngineObject::DescribeSections(sections);
    sections.Add(SN_TEXTURE_TYPE, "SN_TEXTURE_TYPE");
    sections.Add(SN_TEXTURE_DIMENSIONS, "SN_TEXTURE_DIMENSIONS");
    sections.Add(SN_TEXTURE_DATA, "SN_TEXTURE_DATA");
    sections.Add(SN_TEXTURE_MAG_FILTER, "SN_TEXTURE_MAG_FILTER");
    sections.Add(SN_TEXTURE_MIN_FILTER, "SN_TEXTURE_MIN_FILTER");
}

void CKavroEngineTexture::ReadSection(int64_t id, PayloadReader &payload)
{
    switch (id) {
    case SN_TEXTURE_TYPE: {
        // Only the two pixel formats are taken; any other code keeps the present one.
        TYPECODE code = static_cast<TYPECODE>(payload.GetInt64());
        if (IsTextureCode(code))
            m_TypeCode = code;
        break;
    }
    case SN_TEXTURE_DIMENSIONS:
        // Width and height are taken unchecked. HasPixels and the data block below rely on their
        // product, which is computed in 64 bits.
        m_Image.width = static_cast<uint32_t>(payload.GetInt64());
        m_Image.height = static_cast<uint32_t>(payload.GetInt64());
        break;
    case SN_TEXTURE_DATA: {
        // The block is sized from the type and dimensions read before. A payload that cannot
        // fill it leaves the texture without pixels rather than with a part of an image.
        m_Image.pixels.Free();
        // For example, a 4 x 2 RGBA texture needs a 32-byte block. A zero block leaves the texture
        // without pixels.
        const uint64_t block = static_cast<uint64_t>(m_Image.width) * m_Image.height * TextureBytesPerPixel(m_TypeCode);
        if (block == 0)
            break;
        if (block > static_cast<uint64_t>(payload.Remaining())) {
            // The texture is left without pixels, and the payload is not read.
            payload.WarnBeyondEnd();
            break;
        }
        m_Image.pixels.SetSize(static_cast<uint32_t>(block));
        payload.GetBytes(m_Image.pixels.GetData(), static_cast<uint32_t>(block));
        break;
    }
    case SN_TEXTURE_MAG_FILTER:
        // Filters are read without SetFilter's 0-or-1 check; FilterOf maps unknown values to
        // GL_NEAREST.
        m_iMagFilter = payload.GetInt32();
        break;
    case SN_TEXTURE_MIN_FILTER:
        m_iMinFilter = payload.GetInt32();
        break;
    default:
        TKavroEngineObject::ReadSection(id, payload);
        break;
    }
}

void CKavroEngineTexture::WriteSections(SectionWriter &writer)
{
    TKavroEngineObject::WriteSections(writer);
    // Type and dimensions are written before the data, the order ReadSection needs to size the
    // block.
    writer.Section(SN_TEXTURE_TYPE, [&](PayloadWriter &w) { w.PutUInt32(m_TypeCode); });
    writer.Section(SN_TEXTURE_DIMENSIONS, [&](PayloadWriter &w) {
        w.PutUInt32(m_Image.width);
        w.PutUInt32(m_Image.height);
    });
    writer.Section(SN_TEXTURE_DATA, [&](PayloadWriter &w) {
        // When no bytes are held, the data section is written empty.
        if (m_Image.pixels.GetCount())
            w.PutBytes(m_Image.pixels.GetData(), m_Image.pixels.GetCount());
    });
    writer.Section(SN_TEXTURE_MAG_FILTER, [&](PayloadWriter &w) { w.PutUInt32(static_cast<uint32_t>(m_iMagFilter)); });
    writer.Section(SN_TEXTURE_MIN_FILTER, [&](PayloadWriter &w) { w.PutUInt32(static_cast<uint32_t>(m_iMinFilter)); });
}

void CKavroEngineTexture::FinishRead()
{
    // Dimensions or a type read after the data leave pixels that do not fit the image.
    if (!HasPixels())
        m_Image.pixels.Free();
    // Any texture uploaded before the read is dropped, so the next draw uses the image just read.
    ReleaseGLTexture();
}

uint32_t CKavroEngineTexture::GetArraysMemorySize()
{
    // Adds the size that type and dimensions describe, capped as in PixelDataSize32, whether or
    // not the bytes are still held.
    return TKavroEngineObject::GetArraysMemorySize() + PixelDataSize32();
}

void CKavroEngineTexture::CompactArrays()
{
    TKavroEngineObject::CompactArrays();
    // The pixel block is compacted after the base's arrays.
    m_Image.pixels.Compact();
}
