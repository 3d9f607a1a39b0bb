// Conversions that need no device: colours, enumerations, rectangles, primitive counts, bitmaps,
// texture images, buffer formats, names, sample attempts and DirectX versions.
#include "DirectXVersion.h"
#include "GLConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

using namespace kgl;

namespace {

// Copies four bytes from offset at into a 32-bit value in host byte order, which is little-endian
// on Windows. memcpy avoids an unaligned pointer cast. The caller keeps at + 4 within the buffer.
uint32_t Read32(const ByteBuffer &b, size_t at)
{
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}

// The 16-bit form of Read32. The bitmap tests use it for the planes field at offset 26 and the
// bit-count field at offset 28.
uint16_t Read16(const ByteBuffer &b, size_t at)
{
    uint16_t v;
    memcpy(&v, b.data() + at, 2);
    return v;
}

} // namespace

// Each component in 0..1 is scaled by 255 and truncated into one byte of 0xAARRGGBB. For example,
// 0.5 gives 127.5, stored as 0x7F, and 0.25 gives 63.75, stored as 0x3F, which is how the third
// case gets 0xFF7F3FFF.
TEST(GlColourConversion, ComponentsBecomeD3DColours)
{
    struct Case
    {
        double r, g, b, a;
        D3DCOLOR expected;
    } cases[] = {
        {1, 0, 0, 0.5, 0x7FFF0000},
        {0, 0, 0, 1, 0xFF000000},
        {0.5, 0.25, 1, 1, 0xFF7F3FFF},
        // Out-of-range components are clamped, never spilling into the neighbouring byte.
        {1.5, 0, 0, 1, 0xFFFF0000},
        {-0.2, 2.0, 0, 0, 0x0000FF00},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, MakeD3DColor(c.r, c.g, c.b, c.a)) << c.r << " " << c.g << " " << c.b << " " << c.a;

    // The RGBA bytes 11 22 33 44 become alpha 0x44 in the top byte, followed by red, green and
    // blue. ExchangeRedBlue then swaps the lowest and third bytes, leaving alpha and green in
    // place.
    const BYTE rgba[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(0x44112233u, RGBABytesToD3DColor(rgba));
    EXPECT_EQ(0x44332211u, ExchangeRedBlue(0x44112233u));
}

// ColorByteToInt stretches 0..255 onto 0..2147483647. The middle value 127 only has to land within
// one step (2147483647 / 255) of half the range, which leaves room for the scaling's rounding.
// DepthToInt clamps a negative depth to 0.
TEST(GlColourConversion, IntegerAnswersSpanTheFullRange)
{
    EXPECT_EQ(0, ColorByteToInt(0));
    EXPECT_EQ(2147483647, ColorByteToInt(255));
    EXPECT_NEAR(2147483647.0 / 2, ColorByteToInt(127) + 0.0, 2147483647.0 / 255);
    EXPECT_EQ(0, DepthToInt(0.0));
    EXPECT_EQ(2147483647, DepthToInt(1.0));
    EXPECT_EQ(0, DepthToInt(-1.0));
}

TEST(GlEnumConversion, CompareFunctionsMapBothWays)
{
    // The loop relies on the GL compare functions being consecutive from NEVER to ALWAYS. The D3D
    // value is the offset plus one, so the eight functions map to 1..8, and each one must convert
    // back to itself.
    for (GLenum f = gl::NEVER; f <= gl::ALWAYS; ++f) {
        DWORD cmp = ToD3DCompareFunc(f);
        EXPECT_EQ(f - gl::NEVER + 1, cmp);
        GLenum back = 0;
        ASSERT_TRUE(FromD3DCompareFunc(cmp, back));
        EXPECT_EQ(f, back);
    }
    // The enum values just below NEVER and just above ALWAYS are not compare functions, so both
    // give 0.
    EXPECT_EQ(0u, ToD3DCompareFunc(0x01FF));
    EXPECT_EQ(0u, ToD3DCompareFunc(0x0208));
    // A failed reverse conversion must leave its output untouched. Both 0 and 9 lie outside 1..8,
    // so 77 survives both calls.
    GLenum untouched = 77;
    EXPECT_FALSE(FromD3DCompareFunc(0, untouched));
    EXPECT_FALSE(FromD3DCompareFunc(9, untouched));
    EXPECT_EQ(77u, untouched);
}

TEST(GlEnumConversion, BlendFactorsFollowTheirSide)
{
    struct Case
    {
        GLenum factor;
        // A 0 in either column means the factor has no D3D equivalent on that side. DST_COLOR, for
        // instance, is only a source factor.
        DWORD src, dst;   // 0: not a factor of that side
    } cases[] = {
        {gl::ZERO, D3DBLEND_ZERO, D3DBLEND_ZERO},
        {gl::ONE, D3DBLEND_ONE, D3DBLEND_ONE},
        {gl::SRC_COLOR, 0, D3DBLEND_SRCCOLOR},
        {gl::ONE_MINUS_SRC_COLOR, 0, D3DBLEND_INVSRCCOLOR},
        {gl::SRC_ALPHA, D3DBLEND_SRCALPHA, D3DBLEND_SRCALPHA},
        {gl::ONE_MINUS_SRC_ALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_INVSRCALPHA},
        {gl::DST_ALPHA, D3DBLEND_DESTALPHA, D3DBLEND_DESTALPHA},
        {gl::ONE_MINUS_DST_ALPHA, D3DBLEND_INVDESTALPHA, D3DBLEND_INVDESTALPHA},
        {gl::DST_COLOR, D3DBLEND_DESTCOLOR, 0},
        {gl::ONE_MINUS_DST_COLOR, D3DBLEND_INVDESTCOLOR, 0},
        {gl::SRC_ALPHA_SATURATE, D3DBLEND_SRCALPHASAT, 0},
        {0x1234, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.src, ToD3DBlendSrc(c.factor)) << std::hex << c.factor;
        EXPECT_EQ(c.dst, ToD3DBlendDst(c.factor)) << std::hex << c.factor;
        // Where both sides are non-zero, the table gives them the same value, so either one can
        // check the reverse mapping. The 0x1234 row has neither, so it skips the check.
        DWORD blend = c.src ? c.src : c.dst;
        GLenum back = 0xFFFF;
        if (blend) {
            ASSERT_TRUE(FromD3DBlend(blend, back));
            EXPECT_EQ(c.factor, back);
        }
    }
    // D3D blend values 12 to 15 are accepted and all come back as gl::ZERO. Value 16 is refused,
    // and the output keeps its 5.
    for (DWORD both = 12; both <= 15; ++both) {
        GLenum back = 0xFFFF;
        ASSERT_TRUE(FromD3DBlend(both, back));
        EXPECT_EQ(gl::ZERO, back);
    }
    GLenum untouched = 5;
    EXPECT_FALSE(FromD3DBlend(16, untouched));
    EXPECT_EQ(5u, untouched);
}

// D3D culls by winding, not by face. With CCW as the front face, culling back faces means culling
// clockwise triangles, and switching the front face to CW swaps the answer. FRONT_AND_BACK culls
// as BACK does here.
TEST(GlEnumConversion, CullModeFollowsTheFrontFace)
{
    struct Case
    {
        GLenum face, front;
        DWORD cull;
    } cases[] = {
        {gl::BACK, gl::CCW, D3DCULL_CW},
        {gl::FRONT, gl::CCW, D3DCULL_CCW},
        {gl::FRONT_AND_BACK, gl::CCW, D3DCULL_CW},
        {gl::BACK, gl::CW, D3DCULL_CCW},
        {gl::FRONT, gl::CW, D3DCULL_CW},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.cull, CullModeFor(c.face, c.front)) << std::hex << c.face << " " << c.front;
}

// GL's y counts up from the bottom of the client area, while D3D's Y counts down from its top. In
// the third case, Y = 600 - 20 - 200 = 380. Sizes are clipped to the client area: x 700 with width
// 300 keeps only 100. A rectangle lying wholly beyond the client area keeps zero size.
TEST(GlRectangles, ViewportTurnsTheOriginToTheTop)
{
    const RECT client = {0, 0, 800, 600};
    struct Case
    {
        GLint x, y;
        GLsizei w, h;
        DWORD X, Y, W, H;
    } cases[] = {
        {0, 0, 800, 600, 0, 0, 800, 600},
        {0, 100, 800, 600, 0, 0, 800, 500},
        {10, 20, 300, 200, 10, 380, 300, 200},
        {700, 0, 300, 600, 700, 0, 100, 600},
        {-5, 0, 800, 600, 0, 0, 800, 600},
        // Nonsense sizes give an empty viewport, not a huge one.
        {0, 0, -10, -10, 0, 600, 0, 0},
        {900, 700, 10, 10, 900, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // The depth range is always checked as 0..1, whatever rectangle is given.
        D3DVIEWPORT9 vp = ViewportFor(c.x, c.y, c.w, c.h, client);
        EXPECT_EQ(c.X, vp.X) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(c.Y, vp.Y) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(c.W, vp.Width) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(c.H, vp.Height) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(0.0f, vp.MinZ);
        EXPECT_EQ(1.0f, vp.MaxZ);
    }
}

// The RECT is in top-down client coordinates. For {10, 20, 30, 40} in a 64-pixel client, left is
// 10, right is 10 + 30 = 40, top is 64 - 20 - 40 = 4 and bottom is 4 + 40 = 44. A negative size
// gives an empty rectangle, with left equal to right and top equal to bottom.
TEST(GlRectangles, ScissorStaysInsideTheClientArea)
{
    const RECT client = {0, 0, 64, 64};
    struct Case
    {
        GLint x, y;
        GLsizei w, h;
        RECT expected;
    } cases[] = {
        {10, 20, 30, 40, {10, 4, 40, 44}},
        {0, 0, 64, 64, {0, 0, 64, 64}},
        {-4, 0, 100, 100, {0, 0, 64, 64}},
        {50, 50, 40, 40, {50, 0, 64, 40}},
        {10, 10, -5, -5, {10, 59, 10, 59}},
    };
    for (const Case &c : cases) {
        RECT r = ScissorFor(c.x, c.y, c.w, c.h, client);
        EXPECT_EQ(c.expected.left, r.left) << c.x << "," << c.y;
        EXPECT_EQ(c.expected.top, r.top) << c.x << "," << c.y;
        EXPECT_EQ(c.expected.right, r.right) << c.x << "," << c.y;
        EXPECT_EQ(c.expected.bottom, r.bottom) << c.x << "," << c.y;
    }
}

// The count is primitives, not vertices. LINES uses n / 2 (5 gives 2), TRIANGLES uses n / 3 (7
// gives 2), strips and fans use n - 2, and LINE_STRIP uses n - 1. POLYGON is drawn as a fan, so 6
// vertices give 4 triangles.
TEST(GlPrimitives, ModesGiveTypeAndCount)
{
    struct Case
    {
        GLenum mode;
        UINT n;
        D3DPRIMITIVETYPE type;
        UINT count;
    } cases[] = {
        {gl::POINTS, 5, D3DPT_POINTLIST, 5},
        {gl::LINES, 5, D3DPT_LINELIST, 2},
        {gl::LINE_STRIP, 4, D3DPT_LINESTRIP, 3},
        {gl::TRIANGLES, 7, D3DPT_TRIANGLELIST, 2},
        {gl::TRIANGLE_STRIP, 4, D3DPT_TRIANGLESTRIP, 2},
        {gl::TRIANGLE_FAN, 5, D3DPT_TRIANGLEFAN, 3},
        {gl::POLYGON, 6, D3DPT_TRIANGLEFAN, 4},
        // Too few vertices draw nothing instead of a wrapped-around count.
        {gl::LINE_STRIP, 0, D3DPT_LINESTRIP, 0},
        {gl::TRIANGLE_STRIP, 1, D3DPT_TRIANGLESTRIP, 0},
        {gl::TRIANGLE_FAN, 2, D3DPT_TRIANGLEFAN, 0},
        {gl::POLYGON, 0, D3DPT_TRIANGLEFAN, 0},
    };
    for (const Case &c : cases) {
        PrimitiveRun run = PrimitiveFor(c.mode, c.n);
        EXPECT_EQ(c.count, run.count) << c.mode << " " << c.n;
        // The type is only checked when something is drawn, so a zero-count run may carry any
        // type.
        if (c.count) {
            EXPECT_EQ(c.type, run.type) << c.mode << " " << c.n;
        }
    }
    // A mode outside the table draws nothing, whatever the vertex count.
    EXPECT_EQ(0u, PrimitiveFor(0x20, 9).count);
}

// Each strip or fan mode is rewritten as an index list of its list primitive. BaseListLength gives
// the number of indices and WriteBaseList fills them. For instance, a fan of 4 vertices becomes
// triangles (10, 11, 12) and (10, 12, 13).
TEST(GlPrimitives, ListsJoinAsTheirBasePrimitive)
{
    struct Case
    {
        GLenum mode;
        UINT n;
        D3DPRIMITIVETYPE type;
        // Each row lists the indices expected from WriteBaseList when vertex k of the run is 10 +
        // k.
        std::vector<uint32_t> indices;     // of a list whose vertex k is 10 + k
    } cases[] = {
        {gl::POINTS, 2, D3DPT_POINTLIST, {10, 11}},
        {gl::LINES, 3, D3DPT_LINELIST, {10, 11}},
        {gl::LINE_STRIP, 3, D3DPT_LINELIST, {10, 11, 11, 12}},
        {gl::LINE_STRIP, 1, D3DPT_LINELIST, {}},
        {gl::TRIANGLES, 7, D3DPT_TRIANGLELIST, {10, 11, 12, 13, 14, 15}},
        // Every second triangle of a strip turned back, so that all face the same way.
        {gl::TRIANGLE_STRIP, 5, D3DPT_TRIANGLELIST, {10, 11, 12, 12, 11, 13, 12, 13, 14}},
        {gl::TRIANGLE_STRIP, 2, D3DPT_TRIANGLELIST, {}},
        {gl::QUAD_STRIP, 5, D3DPT_TRIANGLELIST, {10, 11, 12, 12, 11, 13}},
        {gl::QUAD_STRIP, 3, D3DPT_TRIANGLELIST, {}},
        {gl::TRIANGLE_FAN, 4, D3DPT_TRIANGLELIST, {10, 11, 12, 10, 12, 13}},
        {gl::POLYGON, 3, D3DPT_TRIANGLELIST, {10, 11, 12}},
    };
    for (const Case &c : cases) {
        D3DPRIMITIVETYPE type = D3DPT_FORCE_DWORD;
        ASSERT_TRUE(BaseListType(c.mode, type)) << c.mode;
        EXPECT_EQ(c.type, type) << c.mode;
        ASSERT_EQ(c.indices.size(), BaseListLength(c.mode, c.n)) << c.mode << " " << c.n;
        // The extra final slot is preloaded with 0xDEAD. Any write beyond BaseListLength therefore
        // shows as a changed last element before it is popped off.
        std::vector<uint32_t> out(c.indices.size() + 1, 0xDEAD);
        // The callback maps a position in the run to the index written. Here it adds 10, so
        // positions cannot be confused with the indices written.
        WriteBaseList(c.mode, c.n, [](UINT k) { return 10 + k; }, out.data());
        EXPECT_EQ(0xDEADu, out.back()) << "written past the list's length: " << c.mode;
        out.pop_back();
        EXPECT_EQ(c.indices, out) << c.mode << " " << c.n;
    }
    // Modes drawn in pieces have no base list.
    D3DPRIMITIVETYPE type;
    // Modes drawn in pieces have no single base list, so BaseListType returns false for them.
    for (GLenum mode : {gl::QUADS, gl::LINE_LOOP, static_cast<GLenum>(0x20)})
        EXPECT_FALSE(BaseListType(mode, type)) << mode;
}

// A bitmap is a 14-byte file header plus a 40-byte info header, 54 bytes in all, followed by rows
// padded to a multiple of four bytes. For example, 3 pixels of 24 bits take 9 bytes, which are
// padded to 12.
TEST(GlBitmap, HeadersAndPaddedRows)
{
    struct Case
    {
        uint32_t width, height, bits, rowBytes;
    } cases[] = {
        {16, 16, 24, 48},
        {3, 2, 24, 12},     // 9 bytes padded to 12
        {5, 1, 32, 20},
        {1, 4, 24, 4},
    };
    for (const Case &c : cases) {
        // The source pixels are packed without row padding. Each byte is set to i + 1, so copied
        // data is never zero and cannot pass for padding.
        uint32_t pixelBytes = c.width * c.height * c.bits / 8;
        ByteBuffer pixels(pixelBytes);
        for (uint32_t i = 0; i < pixelBytes; ++i)
            pixels[i] = static_cast<BYTE>(i + 1);
        // With a null destination and no space, the call only reports the size it needs.
        uint32_t size = BuildBitmapImage(nullptr, 0, c.width, c.height, c.bits, pixels.data(), pixelBytes);
        ASSERT_EQ(54 + c.rowBytes * c.height, size) << c.width << "x" << c.height;
        // The buffer is filled with 0xCC so that any byte the builder leaves unwritten stays
        // visible.
        ByteBuffer bmp(size, 0xCC);
        ASSERT_EQ(size, BuildBitmapImage(bmp.data(), size, c.width, c.height, c.bits, pixels.data(), pixelBytes));
        EXPECT_EQ('B', bmp[0]);
        EXPECT_EQ('M', bmp[1]);
        EXPECT_EQ(size, Read32(bmp, 2));
        EXPECT_EQ(0u, Read32(bmp, 6));
        EXPECT_EQ(54u, Read32(bmp, 10));
        EXPECT_EQ(40u, Read32(bmp, 14));
        EXPECT_EQ(c.width, Read32(bmp, 18));
        EXPECT_EQ(c.height, Read32(bmp, 22));
        EXPECT_EQ(1u, Read16(bmp, 26));
        EXPECT_EQ(c.bits, Read16(bmp, 28));
        EXPECT_EQ(0u, Read32(bmp, 30));
        // Offset 34 holds the size of the padded pixel data, which is the total size minus the 54
        // header bytes.
        EXPECT_EQ(size - 54, Read32(bmp, 34));
        // The fields at 38 and 42 must repeat the width and height.
        EXPECT_EQ(c.width, Read32(bmp, 38));
        EXPECT_EQ(c.height, Read32(bmp, 42));
        EXPECT_EQ(0u, Read32(bmp, 46));
        EXPECT_EQ(0u, Read32(bmp, 50));
        uint32_t packed = c.width * c.bits / 8;
        for (uint32_t row = 0; row < c.height; ++row) {
            // Rows are copied in source order, with no flip. Every padding byte after a row's
            // packed data must be zero.
            EXPECT_EQ(0, memcmp(bmp.data() + 54 + row * c.rowBytes, pixels.data() + row * packed, packed));
            for (uint32_t pad = packed; pad < c.rowBytes; ++pad)
                EXPECT_EQ(0, bmp[54 + row * c.rowBytes + pad]) << "padding is zero";
        }
    }
}

// Three calls each lack something: one byte of space, one byte of pixels, or the pixel pointer
// itself. Each still returns the required size, but none of them writes anything, which the
// untouched 0xCC bytes show.
TEST(GlBitmap, NothingWrittenWhenSpaceOrPixelsAreShort)
{
    ByteBuffer pixels(4 * 4 * 3, 7);
    uint32_t size = BuildBitmapImage(nullptr, 0, 4, 4, 24, pixels.data(), 48);
    ByteBuffer bmp(size, 0xCC);
    EXPECT_EQ(size, BuildBitmapImage(bmp.data(), size - 1, 4, 4, 24, pixels.data(), 48));
    EXPECT_EQ(size, BuildBitmapImage(bmp.data(), size, 4, 4, 24, pixels.data(), 47));
    EXPECT_EQ(size, BuildBitmapImage(bmp.data(), size, 4, 4, 24, nullptr, 48));
    for (BYTE b : bmp)
        ASSERT_EQ(0xCC, b);
    // A bit depth other than 24 or 32 yields 0 even as a size query.
    EXPECT_EQ(0u, BuildBitmapImage(nullptr, 0, 4, 4, 16, pixels.data(), 48)) << "only 24 and 32 bits";
}

TEST(GlTextureImage, SmallImagesAreEnlargedAndFlipped)
{
    // 2 x 2 RGBA: red, green (first row); blue, white (second row).
    const BYTE rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // A 2 x 2 source comes out as 4 x 4 at 32 bits. Each source pixel then covers a 2 x 2 block of
    // the result.
    TextureImage image;
    ASSERT_TRUE(PrepareTextureImage(gl::RGBA, 2, 2, rgba, image));
    ASSERT_EQ(4u, image.width);
    ASSERT_EQ(4u, image.height);
    ASSERT_EQ(32u, image.bits);
    // The value is read in host order from the stored blue, green, red, alpha bytes, so it
    // compares directly with 0xAARRGGBB constants.
    auto pixel = [&](uint32_t row, uint32_t col) {
        uint32_t v;
        memcpy(&v, image.pixels.data() + (row * 4 + col) * 4, 4);
        return v;   // 0xAARRGGBB read from blue-green-red-alpha bytes
    };
    // The first source row lands in the buffer's last rows (the top of the bottom-up bitmap).
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t col = 0; col < 4; ++col) {
            // Buffer rows 2 and 3 hold the first source row (red, green). Rows 0 and 1 hold the
            // second source row (blue, white).
            bool firstSourceRow = row >= 2, firstColumn = col < 2;
            uint32_t expected = firstSourceRow ? (firstColumn ? 0xFFFF0000u : 0xFF00FF00u)
                                               : (firstColumn ? 0xFF0000FFu : 0xFFFFFFFFu);
            EXPECT_EQ(expected, pixel(row, col)) << row << "," << col;
        }
}

TEST(GlTextureImage, FormatsAndOddSizes)
{
    struct Case
    {
        GLenum format;
        uint32_t width, height;
        uint32_t outWidth, outHeight, bits;
    } cases[] = {
        {gl::RGB, 1, 1, 4, 4, 24},
        {gl::BGR_EXT, 3, 3, 4, 4, 24},
        {gl::RGBA, 1, 2, 4, 4, 32},
        {gl::BGRA_EXT, 8, 3, 8, 4, 32},
        {gl::RGB, 16, 16, 16, 16, 24},
    };
    for (const Case &c : cases) {
        // The byte size of one pixel comes from the expected bit depth, 3 bytes for the RGB forms
        // and 4 for the RGBA forms.
        uint32_t bytes = c.bits / 8;
        // Source pixel (r, c) carries r in its first byte and c in its second; the image exactly fits.
        ByteBuffer src(c.width * c.height * bytes);
        for (uint32_t r = 0; r < c.height; ++r)
            for (uint32_t col = 0; col < c.width; ++col) {
                BYTE *p = src.data() + (r * c.width + col) * bytes;
                p[0] = static_cast<BYTE>(r);
                p[1] = static_cast<BYTE>(col);
                p[2] = 0x80;
                if (bytes == 4)
                    p[3] = 0x40;
            }
        TextureImage image;
        ASSERT_TRUE(PrepareTextureImage(c.format, c.width, c.height, src.data(), image));
        ASSERT_EQ(c.outWidth, image.width);
        ASSERT_EQ(c.outHeight, image.height);
        ASSERT_EQ(c.bits, image.bits);
        // RGB and RGBA sources have their first and third bytes swapped into blue-green-red order.
        // The BGR_EXT and BGRA_EXT formats keep their byte order.
        bool swap = c.format == gl::RGB || c.format == gl::RGBA;
        for (uint32_t row = 0; row < image.height; ++row)
            for (uint32_t col = 0; col < image.width; ++col) {
                const BYTE *p = image.pixels.data() + (row * image.width + col) * bytes;
                // Sampling is nearest-pixel, and the row is counted from the bottom. Enlarging 3 x
                // 3 to 4 x 4, output row 0 reads source row (3 * 3) / 4 = 2, and output column 1
                // reads source column (1 * 3) / 4 = 0.
                uint32_t srcRow = (image.height - 1 - row) * c.height / image.height;
                uint32_t srcCol = col * c.width / image.width;
                EXPECT_EQ(swap ? 0x80 : srcRow, p[0]) << c.format << " " << row << "," << col;
                EXPECT_EQ(srcCol, p[1]) << c.format << " " << row << "," << col;
                EXPECT_EQ(swap ? srcRow : 0x80, p[2]) << c.format << " " << row << "," << col;
            }
    }
    TextureImage image;
    const BYTE one[4] = {1, 2, 3, 4};
    // Only the four formats in the table are accepted. A zero width or a null source is refused as
    // well.
    EXPECT_FALSE(PrepareTextureImage(0x1909, 1, 1, one, image)) << "luminance is no upload format";
    EXPECT_FALSE(PrepareTextureImage(gl::RGBA, 0, 1, one, image));
    EXPECT_FALSE(PrepareTextureImage(gl::RGBA, 1, 1, nullptr, image));
}

// When every source alpha is zero, the prepared image gets alpha 1 in its first stored pixel and 0
// everywhere else.
TEST(GlTextureImage, AllTransparentImageKeepsItsAlphaChannel)
{
    ByteBuffer src(4 * 4 * 4, 0x20);
    for (size_t i = 3; i < src.size(); i += 4)
        src[i] = 0;
    TextureImage image;
    ASSERT_TRUE(PrepareTextureImage(gl::RGBA, 4, 4, src.data(), image));
    EXPECT_EQ(1, image.pixels[3]) << "the first stored pixel carries alpha 1";
    for (size_t i = 7; i < image.pixels.size(); i += 4)
        EXPECT_EQ(0, image.pixels[i]);

    // Byte 3 of the source is the alpha of the first source row, which is stored last. The first
    // stored pixel therefore keeps its own alpha of 0 once any alpha is non-zero.
    src[3] = 9;   // any alpha at all: left as it is
    ASSERT_TRUE(PrepareTextureImage(gl::RGBA, 4, 4, src.data(), image));
    EXPECT_EQ(0, image.pixels[3]);
}

TEST(GlTextureImage, FailureBitmapIsAWhiteSquareWithABlackCross)
{
    ByteBuffer bmp = FailureBitmap();
    // The size is 54 header bytes plus 4 x 4 pixels of 4 bytes each: 54 + 64 = 118.
    ASSERT_EQ(118u, bmp.size());
    EXPECT_EQ(32u, Read16(bmp, 28));
    // Black pixels lie on both diagonals, where r == c or r + c == 3, and every other pixel is
    // white.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ((r == c || r + c == 3) ? 0xFF000000u : 0xFFFFFFFFu, Read32(bmp, 54 + (r * 4 + c) * 4));
}

// The stride alone selects the vertex format. In each row, colourOffset is the byte offset of a
// 4-byte colour, and 0 in that column means the format has none. Only stride 32 is widened, to 36.
TEST(GlBufferFormat, StrideChoosesTheVertexFormat)
{
    struct Case
    {
        DWORD stride, fvf, outStride, colourOffset;
        bool widen;
    } cases[] = {
        {12, 0x002, 12, 0, false}, {16, 0x042, 16, 12, false}, {20, 0x102, 20, 0, false},
        {24, 0x012, 24, 0, false}, {28, 0x052, 28, 24, false}, {32, 0x152, 36, 0, true},
        {36, 0x152, 36, 24, false},
    };
    for (const Case &c : cases) {
        BufferFormat f;
        ASSERT_TRUE(BufferFormatForStride(c.stride, f)) << c.stride;
        EXPECT_EQ(c.fvf, f.fvf) << c.stride;
        EXPECT_EQ(c.outStride, f.stride) << c.stride;
        EXPECT_EQ(c.colourOffset, f.colourOffset) << c.stride;
        EXPECT_EQ(c.widen, f.widen) << c.stride;
    }
    // A stride missing from the table is refused, including 0 and the 40 bytes beyond the widest
    // form.
    for (DWORD bad : {0u, 8u, 13u, 40u}) {
        BufferFormat f;
        EXPECT_FALSE(BufferFormatForStride(bad, f)) << bad;
    }
}

// For stride 16, the colour sits at byte 12 of each vertex. With a colour array it is converted in
// place from RGBA bytes, so 11 22 33 44 becomes 0x44112233. Without one, every vertex gets the
// current colour 0xFF102030.
TEST(GlBufferFormat, ColoursAreConvertedAndVerticesWidened)
{
    // Two 16-byte vertices with RGBA colours.
    float v16[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    const BYTE c0[4] = {0x11, 0x22, 0x33, 0x44}, c1[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    memcpy(&v16[3], c0, 4);
    memcpy(&v16[7], c1, 4);
    BufferFormat f;
    ASSERT_TRUE(BufferFormatForStride(16, f));
    for (bool colourArray : {true, false}) {
        ByteBuffer data(reinterpret_cast<BYTE *>(v16), reinterpret_cast<BYTE *>(v16) + sizeof(v16));
        ConvertBufferVertices(data, f, colourArray, 0xFF102030);
        ASSERT_EQ(sizeof(v16), data.size());
        EXPECT_EQ(colourArray ? 0x44112233u : 0xFF102030u, Read32(data, 12));
        EXPECT_EQ(colourArray ? 0xDDAABBCCu : 0xFF102030u, Read32(data, 28));
        EXPECT_EQ(0, memcmp(data.data(), v16, 12)) << "positions untouched";
    }

    // Two 32-byte vertices {x, y, z, nx, ny, nz, s, t} widened with the current colour.
    float v32[16];
    for (int i = 0; i < 16; ++i)
        v32[i] = static_cast<float>(i + 1);
    ASSERT_TRUE(BufferFormatForStride(32, f));
    ByteBuffer data(reinterpret_cast<BYTE *>(v32), reinterpret_cast<BYTE *>(v32) + sizeof(v32));
    ConvertBufferVertices(data, f, true, 0xFF00FF00);
    ASSERT_EQ(72u, data.size());
    for (int vtx = 0; vtx < 2; ++vtx) {
        EXPECT_EQ(0, memcmp(data.data() + vtx * 36, v32 + vtx * 8, 24));
        EXPECT_EQ(0xFF00FF00u, Read32(data, vtx * 36 + 24));
        EXPECT_EQ(0, memcmp(data.data() + vtx * 36 + 28, v32 + vtx * 8 + 6, 8));
    }
}

TEST(GlNames, FreeNamesFirstThenNewOnes)
{
    // Names at or below count that isFree accepts are handed out highest first. New names start at
    // count but never at 0. With count 5 and free names 2 and 4, asking for 2 gives 4 then 2.
    // Asking for 3 adds the new name 5, which comes first in the output.
    struct Case
    {
        uint32_t count;
        std::vector<GLuint> freeNames;
        GLsizei n;
        std::vector<GLuint> expected;
    } cases[] = {
        {0, {}, 2, {1, 2}},
        {1, {}, 3, {1, 2, 3}},
        {5, {}, 2, {5, 6}},
        {5, {2, 4}, 2, {4, 2}},
        {5, {2, 4}, 3, {5, 4, 2}},
        {5, {3}, 1, {3}},
    };
    for (const Case &c : cases) {
        std::vector<GLuint> names(c.n, 0);
        auto isFree = [&](GLuint name) {
            return std::find(c.freeNames.begin(), c.freeNames.end(), name) != c.freeNames.end();
        };
        // The return value is the highest name handed out.
        GLuint highest = AllocateNames(c.n, names.data(), c.count, isFree);
        EXPECT_EQ(c.expected, names) << "count " << c.count;
        EXPECT_EQ(*std::max_element(c.expected.begin(), c.expected.end()), highest);
    }
    GLuint untouched = 42;
    // A zero or negative request, or a null output array, returns 0 and writes nothing.
    EXPECT_EQ(0u, AllocateNames(0, &untouched, 3, [](GLuint) { return true; }));
    EXPECT_EQ(0u, AllocateNames(-1, &untouched, 3, [](GLuint) { return true; }));
    EXPECT_EQ(0u, AllocateNames(1, nullptr, 3, [](GLuint) { return true; }));
    EXPECT_EQ(42u, untouched);
}

TEST(GlDeviceCreation, SampleCountsHalveDownToNone)
{
    // Each attempt halves the previous one with integer division, and a final 0 always ends the
    // list. For 6 the sequence is 6, 3, 1, then 1 / 2 = 0. Starts of 0 and 1 both yield only {0}.
    EXPECT_EQ((std::vector<UINT>{8, 4, 2, 1, 0}), SampleAttempts(8)) << "a half of 1 counts as 0";
    EXPECT_EQ((std::vector<UINT>{6, 3, 1, 0}), SampleAttempts(6));
    EXPECT_EQ((std::vector<UINT>{4, 2, 1, 0}), SampleAttempts(4));
    EXPECT_EQ((std::vector<UINT>{0}), SampleAttempts(1));
    EXPECT_EQ((std::vector<UINT>{0}), SampleAttempts(0));
}

// The number packs major into bits 16 and up and minor into bits 8 to 15. The low byte holds the
// letter's place in the alphabet, ignoring case ('a' = 1, 'c' = 3), or 0 for a space. The text
// omits the letter when it is a space.
TEST(GlDirectXVersion, NumbersAndTexts)
{
    struct Case
    {
        DWORD major, minor;
        char letter;
        DWORD number;
        const char *text;
    } cases[] = {
        {9, 0, 'c', 0x090003, "9.0c"},
        {9, 0, 'C', 0x090003, "9.0c"},
        {8, 1, ' ', 0x080100, "8.1"},
        {3, 0, 'a', 0x030001, "3.0a"},
        {0, 0, ' ', 0, "0.0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.number, DirectXVersionNumber(c.major, c.minor, c.letter));
        char text[10];
        DirectXVersionText(c.major, c.minor, c.letter, text, sizeof(text));
        EXPECT_STREQ(c.text, text);
    }
    char text[128];
    // On success with a non-zero number, the given text is passed through unchanged. A zero number
    // reads as not installed. A failing result prints "Unknown" and the HRESULT in hex, and E_FAIL
    // is 0x80004005.
    FormatDirectXVersionText(S_OK, 0x090003, "9.0c", text, sizeof(text));
    EXPECT_STREQ("9.0c", text);
    FormatDirectXVersionText(S_OK, 0, "0.0", text, sizeof(text));
    EXPECT_STREQ("DirectX not installed", text);
    FormatDirectXVersionText(E_FAIL, 0, "", text, sizeof(text));
    EXPECT_STREQ("Unknown 80004005", text);
}

TEST(GlDirectXVersion, SystemFilesDecideTheRelease)
{
    // Packs four 16-bit parts into one 64-bit file version, with the first part in the top 16
    // bits.
    auto V = [](uint64_t a, uint64_t b, uint64_t c, uint64_t d) { return (a << 48) | (b << 32) | (c << 16) | d; };
    struct Case
    {
        std::map<std::string, uint64_t> files;
        DWORD major, minor;
        char letter;
    } cases[] = {
        {{}, 0, 0, ' '},
        {{{"\\ddraw.dll", V(4, 2, 0, 95)}}, 1, 0, ' '},
        {{{"\\ddraw.dll", V(4, 7, 0, 700)}, {"\\dinput.dll", V(4, 7, 0, 716)}}, 7, 0, 'a'},
        // The second minimum counts for files of major version 5.
        {{{"\\ddraw.dll", V(5, 1, 2258, 400)}}, 8, 0, ' '},
        {{{"\\ddraw.dll", V(5, 1, 2258, 399)}}, 7, 0, ' '},
        {{{"\\d3d8.dll", V(4, 8, 1, 901)}, {"\\mpg2splt.ax", V(6, 3, 1, 885)}}, 8, 1, 'b'},
        {{{"\\ddraw.dll", V(1, 0, 0, 0)}, {"\\d3d9.dll", V(1, 0, 0, 0)}}, 9, 0, ' '},
    };
    for (const Case &c : cases) {
        // The callback answers from the case's map and fails for any file name absent from it. No
        // files at all gives 0.0, and a present d3d9.dll decides 9.0.
        DirectXRelease r = ReadVersionFromFiles([&](const char *name, uint64_t &version) {
            auto it = c.files.find(name);
            if (it == c.files.end())
                return E_FAIL;
            version = it->second;
            return S_OK;
        });
        EXPECT_EQ(c.major, r.major) << c.files.size();
        EXPECT_EQ(c.minor, r.minor) << c.files.size();
        EXPECT_EQ(c.letter, r.letter) << c.files.size();
    }
}

TEST(GlDirectXVersion, FileVersionArguments)
{
    uint64_t v = 0;
    // A null path or a null output is rejected before any file is opened. A path to a file that
    // does not exist gives E_FAIL.
    EXPECT_EQ(E_INVALIDARG, ReadFileVersion(nullptr, &v));
    EXPECT_EQ(E_INVALIDARG, ReadFileVersion("x", nullptr));
    EXPECT_EQ(E_FAIL, ReadFileVersion("C:\\no\\such\\file.dll", &v));
    // The library's file in the system directory must report a non-zero version.
    char path[MAX_PATH];
    GetSystemDirectoryA(path, MAX_PATH);
    strcat(path, "\\d3d9.dll");
    EXPECT_EQ(S_OK, ReadFileVersion(path, &v));
    EXPECT_NE(0u, v);
}
