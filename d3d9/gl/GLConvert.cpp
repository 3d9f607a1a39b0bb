/*
 * Pure conversions between OpenGL values and Direct3D 9 values, sharing only the constant blend
 * table. Colours become packed ARGB, and compare, blend, stencil and cull enums are translated.
 * Bottom-left viewport and scissor boxes become top-left, and OpenGL primitive modes become
 * Direct3D primitive counts or expanded list lengths. It also builds BMP files and padded BGR
 * texture images, fixes buffer vertex layouts, and produces multisample fallbacks and DirectX
 * version numbers and text.
 */
#include "GLConvert.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kgl {

// ---- Colours ------------------------------------------------------------------------------------

BYTE ComponentToByte(double c)
{
    // Non-positive values and NaN give 0, and 1 or more gives 255. Values between are truncated,
    // so 0.5 gives 127.5, which becomes 127.
    if (!(c > 0.0))         // also NaN
        return 0;
    if (c >= 1.0)
        return 255;
    return static_cast<BYTE>(c * 255.0);
}

D3DCOLOR MakeD3DColor(double r, double g, double b, double a)
{
    // Alpha goes in the high byte, then red, green and blue, so (1,0,0,1) gives 0xFFFF0000.
    return (static_cast<DWORD>(ComponentToByte(a)) << 24) | (static_cast<DWORD>(ComponentToByte(r)) << 16) |
           (static_cast<DWORD>(ComponentToByte(g)) << 8) | ComponentToByte(b);
}

D3DCOLOR RGBABytesToD3DColor(const BYTE *rgba)
{
    // Reads four bytes in R, G, B, A order.
    return (static_cast<DWORD>(rgba[3]) << 24) | (static_cast<DWORD>(rgba[0]) << 16) |
           (static_cast<DWORD>(rgba[1]) << 8) | rgba[2];
}

GLint ColorByteToInt(BYTE b)
{
    // Scales 0…255 onto 0…2147483647, so 255 gives 2147483647 and 128 gives 1077952575. The
    // product is taken in 64 bits because 255 × 2147483647 does not fit in 32.
    return static_cast<GLint>(static_cast<int64_t>(b) * 2147483647 / 255);
}

GLint DepthToInt(double d)
{
    // Clamped like ComponentToByte and truncated, so 0.5 gives 1073741823.
    if (!(d > 0.0))
        return 0;
    if (d >= 1.0)
        return 2147483647;
    return static_cast<GLint>(d * 2147483647.0);
}

// ---- Enumerations -------------------------------------------------------------------------------

DWORD ToD3DCompareFunc(GLenum func)
{
    // The eight OpenGL compare functions are consecutive and in the same order as
    // D3DCMP_NEVER…ALWAYS, so an offset maps them. Out-of-range values give 0.
    if (func < gl::NEVER || func > gl::ALWAYS)
        return 0;
    return func - gl::NEVER + D3DCMP_NEVER;
}

bool FromD3DCompareFunc(DWORD cmp, GLenum &func)
{
    if (cmp < D3DCMP_NEVER || cmp > D3DCMP_ALWAYS)
        return false;
    func = gl::NEVER + (cmp - D3DCMP_NEVER);
    return true;
}

namespace {

// `src` and `dst` tell whether the factor is allowed as a source factor or as a destination
// factor.
struct BlendRow
{
    GLenum factor;
    DWORD blend;
    bool src, dst;
};

// Each Direct3D value appears in only one row, so FromD3DBlend has one answer. The colour factors
// are restricted to one side, matching OpenGL 1.1.
const BlendRow kBlendRows[] = {
    {gl::ZERO, D3DBLEND_ZERO, true, true},
    {gl::ONE, D3DBLEND_ONE, true, true},
    {gl::SRC_COLOR, D3DBLEND_SRCCOLOR, false, true},
    {gl::ONE_MINUS_SRC_COLOR, D3DBLEND_INVSRCCOLOR, false, true},
    {gl::SRC_ALPHA, D3DBLEND_SRCALPHA, true, true},
    {gl::ONE_MINUS_SRC_ALPHA, D3DBLEND_INVSRCALPHA, true, true},
    {gl::DST_ALPHA, D3DBLEND_DESTALPHA, true, true},
    {gl::ONE_MINUS_DST_ALPHA, D3DBLEND_INVDESTALPHA, true, true},
    {gl::DST_COLOR, D3DBLEND_DESTCOLOR, true, false},
    {gl::ONE_MINUS_DST_COLOR, D3DBLEND_INVDESTCOLOR, true, false},
    {gl::SRC_ALPHA_SATURATE, D3DBLEND_SRCALPHASAT, true, false},
};

} // namespace

DWORD ToD3DBlendSrc(GLenum factor)
{
    // The first row with this factor and side wins. 0 means none, and 0 is no D3DBLEND value.
    for (const BlendRow &row : kBlendRows)
        if (row.factor == factor && row.src)
            return row.blend;
    return 0;
}

DWORD ToD3DBlendDst(GLenum factor)
{
    for (const BlendRow &row : kBlendRows)
        if (row.factor == factor && row.dst)
            return row.blend;
    return 0;
}

bool FromD3DBlend(DWORD blend, GLenum &factor)
{
    // The reverse lookup ignores the side flags. Values outside the table and outside 12…15 return
    // false with `factor` unchanged.
    for (const BlendRow &row : kBlendRows)
        if (row.blend == blend) {
            factor = row.factor;
            return true;
        }
    if (blend >= 12 && blend <= 15) {     // both-source and factor blends have no OpenGL 1.1 name
        factor = gl::ZERO;
        return true;
    }
    return false;
}

bool FromD3DStencilOp(DWORD op, GLenum &glop)
{
    // Only these six map. Others, the saturating D3DSTENCILOP_INCRSAT and DECRSAT included, return
    // false with `glop` unchanged.
    switch (op) {
    case D3DSTENCILOP_KEEP: glop = gl::KEEP; return true;
    case D3DSTENCILOP_ZERO: glop = gl::ZERO; return true;
    case D3DSTENCILOP_REPLACE: glop = gl::REPLACE; return true;
    case D3DSTENCILOP_INVERT: glop = gl::INVERT; return true;
    case D3DSTENCILOP_INCR: glop = gl::INCR; return true;
    case D3DSTENCILOP_DECR: glop = gl::DECR; return true;
    default: return false;
    }
}

DWORD CullModeFor(GLenum face, GLenum frontFace)
{
    // Any face other than FRONT counts as back, and any front face other than CCW counts as CW.
    // For example, culling FRONT with CCW front faces culls counterclockwise triangles:
    // D3DCULL_CCW.
    bool front = face == gl::FRONT;
    if (frontFace == gl::CCW)
        return front ? D3DCULL_CCW : D3DCULL_CW;
    return front ? D3DCULL_CW : D3DCULL_CCW;
}

// ---- Viewport and scissor ------------------------------------------------------------------------

D3DVIEWPORT9 ViewportFor(GLint x, GLint y, GLsizei width, GLsizei height, const RECT &client)
{
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    // Flips the origin. On a 600-high client, y=100 with height 400 gives top=100.
    int64_t top = static_cast<int64_t>(client.bottom) - y - height;
    int64_t w = width, h = height;
    // Clips the size to the client. For example, x=700 and width 200 on an 800-wide client give
    // width 100. A negative remainder becomes 0 below.
    if (w > static_cast<int64_t>(client.right) - x)
        w = static_cast<int64_t>(client.right) - x;
    if (h > static_cast<int64_t>(client.bottom) - y)
        h = static_cast<int64_t>(client.bottom) - y;
    D3DVIEWPORT9 vp;
    // Negative origins are clamped to 0, and depth always spans 0…1.
    vp.X = x < 1 ? 0 : static_cast<DWORD>(x);
    vp.Y = top < 1 ? 0 : static_cast<DWORD>(top);
    vp.Width = w < 0 ? 0 : static_cast<DWORD>(w);
    vp.Height = h < 0 ? 0 : static_cast<DWORD>(h);
    vp.MinZ = 0.0f;
    vp.MaxZ = 1.0f;
    return vp;
}

RECT ScissorFor(GLint x, GLint y, GLsizei width, GLsizei height, const RECT &client)
{
    int64_t left = x <= 0 ? 0 : x;
    // On a 600-high client, y=50 and height 100 give top 450 and bottom 550. Edges are then
    // clamped to the client, and a right or bottom edge before its opposite edge gives an empty
    // rectangle.
    int64_t top = static_cast<int64_t>(client.bottom) - y - height;
    if (top <= 0)
        top = 0;
    int64_t right = left + (width < 0 ? 0 : width);
    int64_t bottom = top + (height < 0 ? 0 : height);
    if (right > client.right)
        right = client.right;
    if (bottom > client.bottom)
        bottom = client.bottom;
    RECT r;
    r.left = static_cast<LONG>(left);
    r.top = static_cast<LONG>(top);
    r.right = static_cast<LONG>(right < left ? left : right);
    r.bottom = static_cast<LONG>(bottom < top ? top : bottom);
    return r;
}

// ---- Primitives ---------------------------------------------------------------------------------

PrimitiveRun PrimitiveFor(GLenum mode, UINT n)
{
    // less(k) stops at 0, so fewer than k vertices give no primitives instead of a wrapped UINT.
    // LINES and TRIANGLES drop leftover vertices, POLYGON is drawn as a fan, and other modes give
    // a count of 0.
    auto less = [n](UINT k) { return n > k ? n - k : 0u; };
    switch (mode) {
    case gl::POINTS: return {D3DPT_POINTLIST, n};
    case gl::LINES: return {D3DPT_LINELIST, n / 2};
    case gl::LINE_STRIP: return {D3DPT_LINESTRIP, less(1)};
    case gl::TRIANGLES: return {D3DPT_TRIANGLELIST, n / 3};
    case gl::TRIANGLE_STRIP: return {D3DPT_TRIANGLESTRIP, less(2)};
    case gl::TRIANGLE_FAN:
    case gl::POLYGON: return {D3DPT_TRIANGLEFAN, less(2)};
    default: return {D3DPT_POINTLIST, 0};
    }
}

bool BaseListType(GLenum mode, D3DPRIMITIVETYPE &type)
{
    // Gives the list type that strips, loops and fans are expanded into. Unknown modes return
    // false.
    switch (mode) {
    case gl::POINTS: type = D3DPT_POINTLIST; return true;
    case gl::LINES:
    case gl::LINE_STRIP: type = D3DPT_LINELIST; return true;
    case gl::TRIANGLES:
    case gl::TRIANGLE_STRIP:
    case gl::QUAD_STRIP:
    case gl::TRIANGLE_FAN:
    case gl::POLYGON: type = D3DPT_TRIANGLELIST; return true;
    default: return false;
    }
}

UINT BaseListLength(GLenum mode, UINT n)
{
    // Gives the vertex count after expansion: a line strip of n gives 2(n−1) and a triangle strip
    // or fan gives 3(n−2). A quad strip of 7 uses 6 vertices, that is 2 quads or 4 triangles, so
    // 12.
    auto less = [n](UINT k) { return n > k ? n - k : 0u; };
    switch (mode) {
    case gl::POINTS: return n;
    case gl::LINES: return n / 2 * 2;
    case gl::LINE_STRIP: return 2 * less(1);
    case gl::TRIANGLES: return n / 3 * 3;
    // A quad strip's odd last vertex is no part of a quad.
    case gl::QUAD_STRIP: return n / 2 * 2 >= 4 ? 3 * (n / 2 * 2 - 2) : 0;
    case gl::TRIANGLE_STRIP:
    case gl::TRIANGLE_FAN:
    case gl::POLYGON: return 3 * less(2);
    default: return 0;
    }
}

// ---- Bitmaps and texture images -----------------------------------------------------------------

namespace {

// Little-endian, low byte first.
void Put16(BYTE *p, uint32_t v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

void Put32(BYTE *p, uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

} // namespace

uint32_t BuildBitmapImage(BYTE *dst, uint32_t dstSize, uint32_t width, uint32_t height, uint32_t bits,
                          const BYTE *pixels, uint32_t pixelBytes)
{
    // Each row is padded to a multiple of 4 bytes, so width 3 at 24 bits gives 9 bytes, padded to
    // 12.
    uint64_t rowBytes = static_cast<uint64_t>(width) * (bits / 8);
    uint64_t padded = (rowBytes + 3) & ~static_cast<uint64_t>(3);
    uint64_t fileSize = padded * height + kBitmapHeaderBytes;
    // Only 24 and 32 bits are accepted, and a file over 4 GiB gives 0.
    if (fileSize > 0xFFFFFFFFull || (bits != 24 && bits != 32))
        return 0;
    uint32_t size = static_cast<uint32_t>(fileSize);
    // Called with no buffer, too small a buffer or too few pixels, it only returns the size
    // needed. This allows a size query followed by a fill.
    if (!dst || dstSize < size || !pixels || pixelBytes < rowBytes * height)
        return size;

    // Zeroing leaves the row padding and all unset header fields at 0.
    memset(dst, 0, size);
    dst[0] = 'B';
    dst[1] = 'M';
    Put32(dst + 2, size);
    Put32(dst + 10, kBitmapHeaderBytes);
    Put32(dst + 14, 40);
    Put32(dst + 18, width);
    // A positive height means the BMP stores rows bottom-up, so the first source row becomes the
    // bottom one.
    Put32(dst + 22, height);
    Put16(dst + 26, 1);
    Put16(dst + 28, bits);
    Put32(dst + 34, size - kBitmapHeaderBytes);
    Put32(dst + 38, width);
    Put32(dst + 42, height);
    for (uint32_t row = 0; row < height; ++row)
        memcpy(dst + kBitmapHeaderBytes + row * padded, pixels + row * rowBytes, static_cast<size_t>(rowBytes));
    return size;
}

uint32_t BitsOfFormat(GLenum format)
{
    // Gives 3 or 4 bytes per pixel. Other formats give 0, which callers treat as unsupported.
    switch (format) {
    case gl::RGB:
    case gl::BGR_EXT: return 24;
    case gl::RGBA:
    case gl::BGRA_EXT: return 32;
    default: return 0;
    }
}

bool PrepareTextureImage(GLenum format, uint32_t width, uint32_t height, const BYTE *pixels, TextureImage &out)
{
    uint32_t bits = BitsOfFormat(format);
    if (!bits || !pixels || width == 0 || height == 0)
        return false;
    uint32_t bytes = bits / 8;
    // Sides under 4 are padded to 4 by nearest-neighbour sampling: width 2 reads columns 0,0,1,1
    // and width 3 reads 0,0,1,2.
    uint32_t W = width < 4 ? 4 : width, H = height < 4 ? 4 : height;
    uint64_t total = static_cast<uint64_t>(W) * H * bytes;
    // Images over 2^31−1 bytes are rejected.
    if (total > 0x7FFFFFFFull)
        return false;
    out.width = W;
    out.height = H;
    out.bits = bits;
    out.pixels.assign(static_cast<size_t>(total), 0);

    // RGB and RGBA are swapped to B, G, R order, while the BGR formats are copied as they are.
    bool swap = format == gl::RGB || format == gl::RGBA;
    bool anyAlpha = false;
    for (uint32_t r = 0; r < H; ++r) {
        // Nearest source pixel: sides of 1 or 2 repeat each pixel, larger sides map one to one.
        const BYTE *srcRow = pixels + static_cast<size_t>(static_cast<uint64_t>(r) * height / H) * width * bytes;
        // Output rows are filled from the last row upwards, which flips the image vertically.
        BYTE *dstRow = out.pixels.data() + static_cast<size_t>(H - 1 - r) * W * bytes;
        for (uint32_t c = 0; c < W; ++c) {
            const BYTE *s = srcRow + static_cast<size_t>(static_cast<uint64_t>(c) * width / W) * bytes;
            BYTE *d = dstRow + static_cast<size_t>(c) * bytes;
            d[0] = swap ? s[2] : s[0];
            d[1] = s[1];
            d[2] = swap ? s[0] : s[2];
            if (bytes == 4) {
                d[3] = s[3];
                anyAlpha = anyAlpha || s[3] != 0;
            }
        }
    }
    // If every alpha byte is 0, the first stored pixel's alpha becomes 1, so the image never has
    // all alpha bytes zero.
    if (bytes == 4 && !anyAlpha)
        out.pixels[3] = 1;
    return true;
}

ByteBuffer FailureBitmap()
{
    // A 4×4 image with opaque black on both diagonals, forming an X, and opaque white elsewhere.
    // As little-endian words, the bytes are B, G, R, A.
    uint32_t pixels[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            pixels[r * 4 + c] = (r == c || r + c == 3) ? 0xFF000000u : 0xFFFFFFFFu;
    // The first call only gives the size, and the second fills the buffer.
    ByteBuffer bmp(BuildBitmapImage(nullptr, 0, 4, 4, 32, nullptr, 0));
    BuildBitmapImage(bmp.data(), static_cast<uint32_t>(bmp.size()), 4, 4, 32, reinterpret_cast<const BYTE *>(pixels),
                     sizeof(pixels));
    return bmp;
}

// ---- Buffer vertex formats ----------------------------------------------------------------------

bool BufferFormatForStride(DWORD stride, BufferFormat &format)
{
    // The layout is chosen by stride alone; unknown strides return false after the format has been
    // reset. At 32 bytes the layout is position, normal and one texture coordinate, widened to 36
    // with a colour inserted. colourOffset stays 0 there because the widening writes the colour.
    format = BufferFormat();
    format.stride = stride;
    switch (stride) {
    case 12: format.fvf = D3DFVF_XYZ; break;
    case 16: format.fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE; format.colourOffset = 12; break;
    case 20: format.fvf = D3DFVF_XYZ | D3DFVF_TEX1; break;
    case 24: format.fvf = D3DFVF_XYZ | D3DFVF_NORMAL; break;
    case 28: format.fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE; format.colourOffset = 24; break;
    case 32: format.fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1; format.stride = 36; format.widen = true; break;
    case 36: format.fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1; format.colourOffset = 24; break;
    default: return false;
    }
    return true;
}

void ConvertBufferVertices(ByteBuffer &data, const BufferFormat &format, bool colourArray, D3DCOLOR current)
{
    if (format.widen) {
        // Trailing bytes short of a whole 32-byte vertex are dropped.
        size_t count = data.size() / 32;
        ByteBuffer wide(count * 36);
        for (size_t i = 0; i < count; ++i) {
            const BYTE *s = data.data() + i * 32;
            BYTE *d = wide.data() + i * 36;
            memcpy(d, s, 24);
            // The current colour is inserted at byte 24, between the normal and the texture
            // coordinate.
            memcpy(d + 24, &current, 4);
            memcpy(d + 28, s + 24, 8);
        }
        data.swap(wide);
        return;
    }
    if (!format.colourOffset)
        return;
    // Every vertex's colour is replaced: a colour array's value has red and blue exchanged, and
    // otherwise the current colour is used. A last, partial vertex is left alone.
    for (size_t at = format.colourOffset; at + 4 <= data.size(); at += format.stride) {
        uint32_t c;
        memcpy(&c, data.data() + at, 4);
        c = colourArray ? ExchangeRedBlue(c) : current;
        memcpy(data.data() + at, &c, 4);
    }
}

// ---- Device creation ----------------------------------------------------------------------------

std::vector<UINT> SampleAttempts(UINT sampleCount)
{
    std::vector<UINT> attempts;
    // Halves down to 0, so 8 gives 8,4,2,1,0 and 6 gives 6,3,1,0. A count of 0 or 1 gives only 0.
    for (UINT s = sampleCount <= 1 ? 0 : sampleCount;; s /= 2) {
        attempts.push_back(s);
        if (s == 0)
            break;
    }
    return attempts;
}

// ---- DirectX version ----------------------------------------------------------------------------

DWORD DirectXVersionNumber(DWORD major, DWORD minor, char letter)
{
    // Major goes in bits 16 and up and minor in bits 8–15. A letter a–z, in either case, adds
    // 1–26, so 9.0c gives 0x00090003. Other characters add nothing.
    char l = static_cast<char>(tolower(static_cast<unsigned char>(letter)));
    DWORD v = major * 0x10000 + minor * 0x100;
    if (l >= 'a' && l <= 'z')
        v += static_cast<DWORD>(l - 'a' + 1);
    return v;
}

void DirectXVersionText(DWORD major, DWORD minor, char letter, char *text, size_t size)
{
    char l = static_cast<char>(tolower(static_cast<unsigned char>(letter)));
    char buffer[10];
    // A space or NUL letter prints "9.0". Otherwise the lower-cased character follows, as in
    // "9.0c". The 10-byte buffer truncates longer output.
    if (l == ' ' || l == '\0')
        snprintf(buffer, sizeof(buffer), "%lu.%lu", static_cast<unsigned long>(major), static_cast<unsigned long>(minor));
    else
        snprintf(buffer, sizeof(buffer), "%lu.%lu%c", static_cast<unsigned long>(major), static_cast<unsigned long>(minor), l);
    // Copies at most size−1 characters and always terminates. A size of 0 writes nothing.
    if (size) {
        strncpy(text, buffer, size - 1);
        text[size - 1] = '\0';
    }
}

} // namespace kgl
