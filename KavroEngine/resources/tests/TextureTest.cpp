// Textures without a rendering context: accessors, the object stream and its damage, the box
// filter of the upload, the NO DATA image and the GDI preview.
#include "PrimitiveTest.h"

#include <KavroEngine/KavroModel.h>
#include <KavroEngine/KavroResources.h>

#include "Shader.h"
#include "Texture.h"

#include <string>

namespace {

// Extends PrimitiveTest with texture helpers; its TearDown expects the factory's texture list to
// be empty, so each test must release every texture it makes, clones included.
class TextureTest : public PrimitiveTest
{
protected:
    void TearDown() override
    {
        EXPECT_EQ(m_pOwnFactory->List(kavro::ObjectList::Textures).GetCount(), 0u) << "textures not released";
        PrimitiveTest::TearDown();
    }

    // pixels may be null; the returned reference belongs to the caller and must be released before
    // TearDown runs.
    IKavroEngineTexture *NewTexture(TYPECODE code, UINT w, UINT h, const void *pixels)
    {
        IKavroEngineTexture *texture = nullptr;
        EXPECT_EQ(m_pFactory->CreateTexture(&IID_IKavroEngineTexture, code, w, h, const_cast<void *>(pixels),
                                            TEXTURESOURCE_RAW, &texture),
                  S_OK);
        return texture;
    }

    // Reaches the implementation object so tests can inspect HasPixels or change the stored image
    // directly.
    static CKavroEngineTexture *Own(IKavroEngineTexture *t) { return kavro::TextureOf(kavro::CoreOf(t)); }
};

// Ramp(3) is 3, 10, 17; values wrap modulo 256, so neighbouring bytes differ and a shifted copy
// shows up.
Bytes Ramp(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

// Lays out one section the way SectionIds reads it: the id and the payload length as 8
// native-order bytes each, then the payload.
void PutSection(Bytes &out, int64_t id, const Bytes &payload)
{
    auto put64 = [&](int64_t v) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(&v);
        out.insert(out.end(), p, p + 8);
    };
    put64(id);
    put64(static_cast<int64_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
}

Bytes Int64s(std::initializer_list<int64_t> values)
{
    Bytes b;
    for (int64_t v : values) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(&v);
        b.insert(b.end(), p, p + 8);
    }
    return b;
}

TEST_F(TextureTest, AccessorsCheckTheirArguments)
{
    // 4 x 2 RGB is 24 bytes, so a count of 25 is one byte past the image.
    const Bytes pixels = Ramp(4 * 2 * 3);
    IKavroEngineTexture *texture = NewTexture(TC_TEXTURE_RGB24, 4, 2, pixels.data());
    UINT w = 0, h = 0, size = 0;
    int filter = -1;
    EXPECT_EQ(texture->GetWidth(&w), S_OK);
    EXPECT_EQ(texture->GetHeight(&h), S_OK);
    EXPECT_EQ(texture->GetPixelDataSize(&size), S_OK);
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(size, 24u);

    // Every call runs while the array is built, in order, before any check; "set filter value 2"
    // shows 2 is refused as a filter value.
    const struct { const char *what; HRESULT got, expected; } cases[] = {
        {"width NULL", texture->GetWidth(nullptr), E_POINTER},
        {"height NULL", texture->GetHeight(nullptr), E_POINTER},
        {"size NULL", texture->GetPixelDataSize(nullptr), E_POINTER},
        {"get filter NULL", texture->GetFilter(1, nullptr), E_POINTER},
        {"get filter 2", texture->GetFilter(2, &filter), E_INVALIDARG},
        {"set filter which 2", texture->SetFilter(2, 1), E_INVALIDARG},
        {"set filter value 2", texture->SetFilter(0, 2), E_INVALIDARG},
        {"set filter value 2, which 5", texture->SetFilter(5, 2), E_INVALIDARG},
        {"get pixels NULL", texture->GetPixels(nullptr, 1), E_POINTER},
        {"set pixels NULL", texture->SetPixels(nullptr, 1), E_POINTER},
        {"get pixels too many", texture->GetPixels(&w, 25), E_INVALIDARG},
        {"set pixels too many", texture->SetPixels(pixels.data(), 25), E_INVALIDARG},
        {"release without a name", texture->ReleaseGLTexture(), E_ABORT},
        {"draw mode 2", texture->Draw(2, &w), E_INVALIDARG},
        {"draw NULL", texture->Draw(1, nullptr), E_POINTER},
        {"upload without a context", texture->Upload(), E_FAIL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    // Filters start linear and take 0 or 1.
    EXPECT_EQ(texture->GetFilter(TEXTUREFILTER_MAG, &filter), S_OK);
    // The magnification filter starts at 1, and the minification filter must then accept 0.
    EXPECT_EQ(filter, 1);
    EXPECT_EQ(texture->SetFilter(TEXTUREFILTER_MIN, 0), S_OK);
    EXPECT_EQ(texture->GetFilter(TEXTUREFILTER_MIN, &filter), S_OK);
    EXPECT_EQ(filter, 0);

    // A prefix comes out and goes in.
    Bytes prefix(5, 0);
    EXPECT_EQ(texture->GetPixels(prefix.data(), 5), S_OK);
    EXPECT_EQ(prefix, Bytes(pixels.begin(), pixels.begin() + 5));
    const uint8_t ones[3] = {1, 1, 1};
    // SetPixels writes only the first 3 bytes: byte 2 becomes 1 and byte 3 keeps its ramp value.
    EXPECT_EQ(texture->SetPixels(ones, 3), S_OK);
    Bytes all(24, 0);
    EXPECT_EQ(texture->GetPixels(all.data(), 24), S_OK);
    EXPECT_EQ(all[2], 1);
    EXPECT_EQ(all[3], pixels[3]);
    texture->Release();
}

TEST_F(TextureTest, StreamRoundTripByteForByte)
{
    const struct { TYPECODE code; UINT bytes; } kinds[] = {{TC_TEXTURE_RGB24, 3}, {TC_TEXTURE_RGBA32, 4}};
    for (const auto &k : kinds) {
        const Bytes pixels = Ramp(2 * 4 * k.bytes);
        IKavroEngineTexture *texture = NewTexture(k.code, 2, 4, pixels.data());
        texture->SetName("Bark", FALSE);
        texture->SetFilter(TEXTUREFILTER_MAG, 0);

        Bytes expected;
        // The name payload is the character count as an int64, then each character followed by a
        // zero byte.
        Bytes name = Int64s({4});
        for (char c : std::string("Bark")) {
            name.push_back(static_cast<uint8_t>(c));
            name.push_back(0);
        }
        // Sections must come out in this order: name 0x10000, type 0, dimensions 1, pixels 2, then
        // 3 holding the 0 set on magnification and 4 holding the untouched default 1.
        PutSection(expected, 0x10000, name);
        PutSection(expected, 0, Int64s({k.code}));
        PutSection(expected, 1, Int64s({2, 4}));
        PutSection(expected, 2, pixels);
        PutSection(expected, 3, Int64s({0}));
        PutSection(expected, 4, Int64s({1}));
        const Bytes written = Write(texture);
        EXPECT_EQ(written, expected) << std::hex << k.code;

        // Into a texture of the other format: it takes type, size, pixels and filters.
        IKavroEngineTexture *copy = NewTexture(k.code == TC_TEXTURE_RGB24 ? TC_TEXTURE_RGBA32 : TC_TEXTURE_RGB24, 2, 2,
                                               nullptr);
        Read(copy, written);
        EXPECT_TRUE(Warnings().empty());
        EXPECT_EQ(Write(copy), written);
        texture->Release();
        copy->Release();
    }
}

TEST_F(TextureTest, DamagedStreamsLeaveAConsistentTexture)
{
    const Bytes rgb = Ramp(2 * 2 * 3);
    const struct {
        const char *what;
        std::vector<std::pair<int64_t, Bytes>> sections;
        TYPECODE code;
        UINT width;
        bool pixels;
        bool beyondEnd;
    } cases[] = {
        {"data shorter than the image", {{0, Int64s({TC_TEXTURE_RGB24})}, {1, Int64s({2, 2})}, {2, Bytes(5, 9)}},
         TC_TEXTURE_RGB24, 2, false, true},
        {"huge dimensions", {{0, Int64s({TC_TEXTURE_RGBA32})}, {1, Int64s({65536, 65536})}, {2, rgb}},
         TC_TEXTURE_RGBA32, 65536, false, true},
        {"dimensions after the data", {{0, Int64s({TC_TEXTURE_RGB24})}, {2, Ramp(48)}, {1, Int64s({2, 2})}},
         TC_TEXTURE_RGB24, 2, false, false},
        {"a type code of no texture", {{0, Int64s({TC_MODEL})}, {1, Int64s({2, 2})}, {2, Ramp(16)}},
         TC_TEXTURE_RGBA32, 2, true, false},
        {"sections in another order", {{1, Int64s({2, 2})}, {0, Int64s({TC_TEXTURE_RGB24})}, {2, rgb}},
         TC_TEXTURE_RGB24, 2, true, false},
    };
    for (const auto &c : cases) {
        // Starts as the 4 x 4 white RGBA texture.
        IKavroEngineTexture *texture = NewTexture(TC_TEXTURE_RGB24, 0, 0, nullptr);
        Bytes data;
        for (const auto &s : c.sections)
            PutSection(data, s.first, s.second);
        // Clearing first makes the beyond-end search see only this case's warnings.
        ClearWarnings();
        Read(texture, data);
        TYPECODE code = 0;
        texture->GetTypeCode(&code);
        UINT width = 0;
        texture->GetWidth(&width);
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(width, c.width) << c.what;
        EXPECT_EQ(Own(texture)->HasPixels(), c.pixels) << c.what;
        bool beyond = false;
        for (const std::string &w : Warnings())
            beyond = beyond || w.find("SN_TEXTURE_DATA\" beyond end") != std::string::npos;
        EXPECT_EQ(beyond, c.beyondEnd) << c.what;
        // Without pixels the texture is not written, and its pixels are not read.
        IStdStream *stream = kavro::CreateMemoryStream();
        EXPECT_EQ(texture->WriteToStream(stream, nullptr), c.pixels ? S_OK : E_ABORT) << c.what;
        stream->Release();
        uint8_t byte = 0;
        if (!c.pixels) {
            EXPECT_EQ(texture->GetPixels(&byte, 1), E_ABORT) << c.what;
        }
        texture->Release();
    }
}

TEST(TextureImage, BoxFilterTakesTruncatedBlockMeans)
{
    // 256 x 64 RGB with a pattern whose block means are easy to state.
    const uint32_t w = 256, h = 64;
    // Blue alternates 0 and 255 in a checkerboard, so every even-sized block averages 127.5, which
    // truncates to 127.
    std::vector<uint8_t> pixels(w * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t *p = &pixels[(y * w + x) * 3];
            p[0] = static_cast<uint8_t>(x);         // red: the column
            p[1] = static_cast<uint8_t>(y * 4);     // green: the row
            p[2] = static_cast<uint8_t>((x + y) % 2 ? 255 : 0);
        }
    // Divisor 4 gives 64 x 16; for divisor 256, 64 / 256 is 0 and 256 / 256 is 1, yet the expected
    // size is 2 x 2, so both sides are raised to 2 and blocks are 128 x 32.
    const struct { uint32_t divisor, w, h; } cases[] = {{4, 64, 16}, {256, 2, 2}, {2, 128, 32}};
    for (const auto &c : cases) {
        std_vector<uint8_t, 1> out;
        uint32_t ow = 0, oh = 0;
        kavro::ShrinkImage(pixels.data(), w, h, 3, c.divisor, out, ow, oh);
        ASSERT_EQ(ow, c.w);
        ASSERT_EQ(oh, c.h);
        // Block sizes come from the actual output, for example 256 / 64 = 4 and 64 / 16 = 4 for
        // divisor 4.
        const uint32_t bw = w / ow, bh = h / oh;
        for (uint32_t y = 0; y < oh; ++y)
            for (uint32_t x = 0; x < ow; ++x) {
                const uint8_t *p = &out[(y * ow + x) * 3];
                // Mean of the columns x*bw .. x*bw+bw-1, of rows y*bh .. times 4, half white.
                EXPECT_EQ(p[0], static_cast<uint8_t>((x * bw + x * bw + bw - 1) / 2)) << c.divisor;
                // Rows 0..3 have greens 0, 4, 8, 12, whose mean 6 equals 4 * 3 / 2.
                EXPECT_EQ(p[1], static_cast<uint8_t>(4 * (y * bh + y * bh + bh - 1) / 2)) << c.divisor;
                EXPECT_EQ(p[2], 127) << c.divisor;
            }
        out.Free();
    }
}

TEST(TextureImage, BoxFilterRepeatsASideNarrowerThanItsTarget)
{
    // 1 x 4 and 4 x 1 grey ramps: the narrow side is raised to 2 and copies its single pixel.
    const uint8_t column[] = {10, 10, 10, 30, 30, 30, 50, 50, 50, 70, 70, 70};
    // Grey 10, 30, 50, 70: pairing the long side gives means 20 and 60, and the side of 1 is
    // copied into both output positions, so 1 x 4 reads 20, 20, 60, 60 and 4 x 1 reads 20, 60, 20,
    // 60.
    const struct { uint32_t w, h; uint8_t expected[4]; } cases[] = {{1, 4, {20, 20, 60, 60}}, {4, 1, {20, 60, 20, 60}}};
    for (const auto &c : cases) {
        std_vector<uint8_t, 1> out;
        uint32_t ow = 0, oh = 0;
        kavro::ShrinkImage(column, c.w, c.h, 3, 2, out, ow, oh);
        ASSERT_EQ(ow, 2u);
        ASSERT_EQ(oh, 2u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i * 3], c.expected[i]) << c.w << "x" << c.h << " pixel " << i;
        out.Free();
    }
}

TEST(TextureImage, NoDataImageSpellsItsWords)
{
    const uint8_t *image = kavro::NoDataImage();
    // The image is 16 x 16 RGB; a pixel counts as white when its red byte is 255.
    auto white = [&](int row, int col) { return image[(row * 16 + col) * 3] == 255; };
    // Row 1 "....#..#..##....", row 12 ".#.#.###..#..###".
    const char *rows[] = {"....#..#..##....", ".#.#.###..#..###"};
    const int index[] = {1, 12};
    for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 16; ++col)
            EXPECT_EQ(white(index[r], col), rows[r][col] == '#') << index[r] << "," << col;
    int count = 0;
    for (int i = 0; i < 16 * 16 * 3; ++i)
        count += image[i] == 255;
    // The count of 255 bytes must be a multiple of 3, as when each white pixel sets all three
    // channels.
    EXPECT_EQ(count % 3, 0);
}

// Draws into a 32-bit DIB section and reads the pixel at (x, y) from the top as 0xRRGGBB.
class GdiCanvas
{
public:
    GdiCanvas(int w, int h) : m_Width(w), m_Height(h)
    {
        m_DC = CreateCompatibleDC(NULL);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height makes the DIB top-down, so row y starts at y * m_Width, and filling
        // with 0x55 makes untouched pixels read 0x555555.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        m_Bitmap = CreateDIBSection(m_DC, &info, DIB_RGB_COLORS, reinterpret_cast<void **>(&m_pBits), NULL, 0);
        m_Previous = SelectObject(m_DC, m_Bitmap);
        memset(m_pBits, 0x55, static_cast<size_t>(w) * h * 4);
    }
    ~GdiCanvas()
    {
        // The previous bitmap is put back before the bitmap and the DC are deleted.
        SelectObject(m_DC, m_Previous);
        DeleteObject(m_Bitmap);
        DeleteDC(m_DC);
    }
    HDC DC() const { return m_DC; }
    uint32_t At(int x, int y)
    {
        // GdiFlush finishes pending GDI drawing before the bits are read.
        GdiFlush();
        // A 32-bit pixel read as a DWORD is 0x00RRGGBB here, and the mask drops the top byte.
        return m_pBits[y * m_Width + x] & 0xFFFFFF;
    }

private:
    int m_Width, m_Height;
    HDC m_DC;
    HBITMAP m_Bitmap;
    HGDIOBJ m_Previous;
    uint32_t *m_pBits = nullptr;
};

TEST_F(TextureTest, GdiPreviewIsUprightAndBlendsRgbaOverTheBackground)
{
    // 2 x 2 RGB: top row red, green; bottom row blue, white.
    const uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    IKavroEngineTexture *texture = NewTexture(TC_TEXTURE_RGB24, 2, 2, rgb);
    GdiCanvas canvas(8, 8);
    // The checks at (2,3) through (3,4) show the image placed at column 2, row 3, at its own 2 x 2
    // size, with the source's top row drawn on top.
    TextureDrawTarget target = {canvas.DC(), 2, 3, 2, 2, 0};
    ASSERT_EQ(texture->Draw(TEXTUREDRAW_GDI, &target), S_OK);
    EXPECT_EQ(canvas.At(2, 3), 0xFF0000u);
    EXPECT_EQ(canvas.At(3, 3), 0x00FF00u);
    EXPECT_EQ(canvas.At(2, 4), 0x0000FFu);
    EXPECT_EQ(canvas.At(3, 4), 0xFFFFFFu);
    EXPECT_EQ(canvas.At(0, 0), 0x555555u);   // outside the rectangle: untouched
    texture->Release();

    // RGBA: opaque red, transparent, half-transparent white, opaque black.
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 0, 255, 255, 255, 128, 0, 0, 0, 255};
    texture = NewTexture(TC_TEXTURE_RGBA32, 2, 2, rgba);
    // The top byte switches the background on: with 01 the transparent pixel shows blue, and with
    // 00 the colour bits are ignored and black shows; half white over blue gives about 128 red and
    // green with 255 blue.
    const struct { uint32_t background; uint32_t transparent; uint32_t half; } cases[] = {
        {0x01FF0000u, 0x0000FFu, 0x8080FFu},   // blue (COLORREF 0x00BBGGRR) under the texture
        {0x00FF0000u, 0x000000u, 0x808080u},   // no background: black
    };
    for (const auto &c : cases) {
        GdiCanvas rgbaCanvas(8, 8);
        TextureDrawTarget t = {rgbaCanvas.DC(), 0, 0, 2, 2, c.background};
        ASSERT_EQ(texture->Draw(TEXTUREDRAW_GDI, &t), S_OK);
        EXPECT_EQ(rgbaCanvas.At(0, 0), 0xFF0000u) << std::hex << c.background;
        EXPECT_EQ(rgbaCanvas.At(1, 0), c.transparent) << std::hex << c.background;
        const uint32_t half = rgbaCanvas.At(0, 1);
        for (int shift : {0, 8, 16}) {
            const int got = (half >> shift) & 0xFF, want = (c.half >> shift) & 0xFF;
            // A tolerance of 2 allows for rounding in the 50 percent blend.
            EXPECT_NEAR(got, want, 2) << std::hex << c.background << " shift " << shift;
        }
        EXPECT_EQ(rgbaCanvas.At(1, 1), 0x000000u);
    }
    texture->Release();
}

// ---- Exports ------------------------------------------------------------------------------------------

TEST_F(TextureTest, ConvertTextureAddsAndDropsAlpha)
{
    const uint8_t rgb[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3};
    const uint8_t rgba[] = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 255};
    IKavroEngineTexture *texture = NewTexture(TC_TEXTURE_RGB24, 2, 2, rgb);
    EXPECT_EQ(ConvertTexture(nullptr, TC_TEXTURE_RGBA32), E_POINTER);
    EXPECT_EQ(ConvertTexture(texture, TC_MODEL), E_INVALIDARG);
    // Converting to the format a texture already has is refused with E_ABORT.
    EXPECT_EQ(ConvertTexture(texture, TC_TEXTURE_RGB24), E_ABORT);

    ASSERT_EQ(ConvertTexture(texture, TC_TEXTURE_RGBA32), S_OK);
    Bytes got(16);
    ASSERT_EQ(texture->GetPixels(got.data(), 16), S_OK);
    EXPECT_EQ(got, Bytes(rgba, rgba + 16));
    // Going back to RGB24 drops the alpha bytes, leaving 12 bytes and the same width.
    ASSERT_EQ(ConvertTexture(texture, TC_TEXTURE_RGB24), S_OK);
    UINT size = 0;
    texture->GetPixelDataSize(&size);
    ASSERT_EQ(size, 12u);
    got.resize(12);
    ASSERT_EQ(texture->GetPixels(got.data(), 12), S_OK);
    EXPECT_EQ(got, Bytes(rgb, rgb + 12));
    UINT w = 0;
    texture->GetWidth(&w);
    EXPECT_EQ(w, 2u);
    texture->Release();
}

// Sizes are computed in 64 bits: an image of 2^31 bytes or more is refused, never wrapped.
TEST_F(TextureTest, ImagesTooLargeToKeepAreRefused)
{
    struct Case
    {
        TYPECODE code;
        UINT width, height;
    };
    const Case tooLarge[] = {
        {TC_TEXTURE_RGBA32, 32768, 32768}, // 2^32 bytes: wrapped to 0 in 32 bits
        {TC_TEXTURE_RGB24, 32768, 32768},  // 3 * 2^30
        {TC_TEXTURE_RGBA32, 32768, 16384}, // 2^31
    };
    for (const Case &c : tooLarge) {
        // The sentinel shows that the factory writes nullptr on failure.
        IKavroEngineTexture *texture = reinterpret_cast<IKavroEngineTexture *>(1);
        EXPECT_EQ(m_pFactory->CreateTexture(&IID_IKavroEngineTexture, c.code, c.width, c.height, nullptr,
                                            TEXTURESOURCE_RAW, &texture),
                  E_OUTOFMEMORY)
            << c.width << " x " << c.height;
        EXPECT_EQ(texture, nullptr);
    }

    // A large texture whose pixels were released after upload: RGBA would need 2^32 bytes.
    IKavroEngineTexture *texture = NewTexture(TC_TEXTURE_RGB24, 2, 2, nullptr);
    // Only the stored dimensions change and no pixels remain, so the conversion exercises just its
    // size arithmetic: 32768 * 32768 * 4 = 2^32.
    kavro::TexturePixels &image = *Own(texture)->GetTexturePixels();
    image.width = image.height = 32768;
    image.pixels.Free();
    EXPECT_EQ(ConvertTexture(texture, TC_TEXTURE_RGBA32), E_OUTOFMEMORY);
    TYPECODE code = 0;
    texture->GetTypeCode(&code);
    EXPECT_EQ(code, TC_TEXTURE_RGB24);
    // Exactly 2^31 bytes is refused; one row fewer fits.
    image.height = 16384;
    EXPECT_EQ(ConvertTexture(texture, TC_TEXTURE_RGBA32), E_OUTOFMEMORY);
    image.height = 16383;
    EXPECT_EQ(ConvertTexture(texture, TC_TEXTURE_RGBA32), S_OK);
    texture->GetTypeCode(&code);
    EXPECT_EQ(code, TC_TEXTURE_RGBA32);
    texture->Release();
}

TEST_F(TextureTest, PackedIndicesResolveThroughParentModels)
{
    IModel *outer = Create<IModel>(IID_IModel);
    IRenderObject *inner = nullptr;
    ASSERT_EQ(outer->AddChild(TC_MODEL, &inner), S_OK);
    IKavroEngineTexture *textures[3] = {};
    for (auto &t : textures)
        ASSERT_EQ(outer->AddTexture(TC_TEXTURE_RGB24, 0, 0, nullptr, TEXTURESOURCE_RAW, &t), S_OK);
    ASSERT_EQ(AddShader(outer, TC_VERTEXSHADER, nullptr), S_OK);

    // The cases show the packed index: 1 in the high 16 bits means the parent of from, and the low
    // 16 bits index that model's texture list; outer has no parent, index 3 is past its three
    // textures, and inner has none of its own.
    const struct { IKavroEngineObject *from; int index; IKavroEngineTexture *expected; } cases[] = {
        {inner, 0x00010002, textures[2]}, {outer, 1, textures[1]}, {outer, 0x00010000, nullptr},
        {inner, 0x00010003, nullptr},     {inner, -1, nullptr},     {inner, 0, nullptr},
    };
    for (const auto &c : cases) {
        // The sentinel must be replaced by nullptr on failure; on success the returned reference
        // is released.
        IKavroEngineTexture *got = reinterpret_cast<IKavroEngineTexture *>(1);
        EXPECT_EQ(GetValidTexture(c.from, c.index, &got), c.expected ? S_OK : E_FAIL) << std::hex << c.index;
        EXPECT_EQ(got, c.expected) << std::hex << c.index;
        if (got)
            got->Release();
    }
    IKavroEngineTexture *got = nullptr;
    EXPECT_EQ(GetValidTexture(nullptr, 0, &got), E_POINTER);
    EXPECT_EQ(GetValidTexture(outer, 0, nullptr), E_POINTER);

    // Shaders: only of the kind asked for.
    IKavroEngineShader *shader = reinterpret_cast<IKavroEngineShader *>(1);
    // outer's only shader is a vertex shader, so asking for a fragment shader at index 0 fails and
    // clears the output.
    EXPECT_EQ(GetValidShader(TC_FRAGMENTSHADER, outer, 0, &shader), E_FAIL);
    EXPECT_EQ(shader, nullptr);
    ASSERT_EQ(GetValidShader(TC_VERTEXSHADER, inner, 0x00010000, &shader), S_OK);
    ASSERT_NE(shader, nullptr);
    shader->Release();

    for (auto &t : textures)
        t->Release();
    inner->Release();
    outer->Release();
}

std::string TempPath()
{
    char folder[MAX_PATH] = {}, path[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    // With a unique value of 0, GetTempFileNameA creates an empty file under the returned name.
    GetTempFileNameA(folder, "tex", 0, path);
    return path;
}

Bytes FileBytes(const wchar_t *path)
{
    Bytes bytes;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(GetFileSize(file, NULL));
    DWORD read = 0;
    if (!bytes.empty())
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, NULL);
    CloseHandle(file);
    return bytes;
}

// Reads size bytes little-endian from at; bytes 46 00 00 00 give 70.
uint32_t Field(const Bytes &b, size_t at, size_t size)
{
    uint32_t v = 0;
    for (size_t i = 0; i < size; ++i)
        v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return v;
}

TEST_F(TextureTest, ExportWritesABottomUpBitmap)
{
    // First row A B, second row C D.
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint8_t rgba[64] = {1, 2, 3, 4};
    // Header 14 + 40 = 54 bytes; 2 x 2 RGB rows of 6 bytes pad to 8, giving 16 data bytes and 70
    // in all, while 4 x 4 RGBA gives 64 and 118.
    const struct { TYPECODE code; UINT side; const uint8_t *pixels; size_t size; uint32_t bits, data; } cases[] = {
        {TC_TEXTURE_RGB24, 2, rgb, 70, 24, 16},
        {TC_TEXTURE_RGBA32, 4, rgba, 118, 32, 64},
    };
    for (const auto &c : cases) {
        IKavroEngineTexture *texture = NewTexture(c.code, c.side, c.side, c.pixels);
        IStdStream *stream = kavro::CreateMemoryStream();
        ASSERT_EQ(ExportTexture(texture, stream), S_OK);
        LONG size = 0;
        stream->GetSize(&size);
        ASSERT_EQ(size, static_cast<LONG>(c.size));
        Bytes b(c.size);
        stream->SetPosition(0);
        stream->Read(b.data(), size, NULL);
        stream->Release();
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        // File size, reserved 0, data offset 54, header size 40, a positive height (so rows run
        // bottom-up), 1 plane, bits per pixel, no compression, and image size.
        const struct { size_t at, size; uint32_t value; } fields[] = {
            {2, 4, static_cast<uint32_t>(c.size)}, {6, 4, 0}, {10, 4, 54}, {14, 4, 40}, {18, 4, c.side},
            {22, 4, c.side}, {26, 2, 1}, {28, 2, c.bits}, {30, 4, 0}, {34, 4, c.data}, {38, 4, c.side},
            {42, 4, c.side}, {46, 4, 0}, {50, 4, 0},
        };
        for (const auto &f : fields)
            EXPECT_EQ(Field(b, f.at, f.size), f.value) << std::hex << c.code << " at " << std::dec << f.at;
        if (c.code == TC_TEXTURE_RGB24) {
            // The bottom row C, D comes first, each pixel in reversed byte order and the row
            // padded with two zeros, then A, B.
            const Bytes rows = {9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0};
            EXPECT_EQ(Bytes(b.begin() + 54, b.end()), rows);
        } else {
            // The first pixel of the texture is the first of the file's last row.
            EXPECT_EQ(Bytes(b.begin() + 54 + 48, b.begin() + 54 + 52), Bytes({3, 2, 1, 4}));
        }
        EXPECT_EQ(ExportTexture(texture, nullptr), E_POINTER);
        texture->Release();
    }
}

TEST_F(TextureTest, ExportToFileReplacesTheFileOnlyWhenComplete)
{
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    IKavroEngineTexture *texture = NewTexture(TC_TEXTURE_RGB24, 2, 2, rgb);
    const std::string path = TempPath();
    std::wstring wide(path.begin(), path.end());
    ASSERT_EQ(ExportTextureToFileA(texture, path.c_str()), S_OK);
    const Bytes written = FileBytes(wide.c_str());
    // The file gets the same 70 bytes that the stream export produces for 2 x 2 RGB.
    EXPECT_EQ(written.size(), 70u);

    // A texture without pixels writes nothing: the file stays as it was.
    IKavroEngineTexture *empty = NewTexture(TC_TEXTURE_RGB24, 2, 2, rgb);
    Own(empty)->GetTexturePixels()->pixels.Free();
    EXPECT_EQ(ExportTextureToFileA(empty, path.c_str()), E_ABORT);
    EXPECT_EQ(FileBytes(wide.c_str()), written);
    // A folder that does not exist makes the export fail with E_FAIL.
    EXPECT_EQ(ExportTextureToFileA(texture, "Z:\\no such folder\\x.bmp"), E_FAIL);
    EXPECT_EQ(ExportTextureToFileW(texture, nullptr), E_POINTER);
    DeleteFileA(path.c_str());

    // A wide name is used as it is.
    std::wstring named = wide + L"\u0141\u4E2D.bmp";
    ASSERT_EQ(ExportTextureToFileW(texture, named.c_str()), S_OK);
    EXPECT_EQ(FileBytes(named.c_str()), written);
    DeleteFileW(named.c_str());
    empty->Release();
    texture->Release();
}

TEST_F(TextureTest, EqualityComparesFormatSizeMagnificationAndPixels)
{
    const uint8_t a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t b[12];
    memcpy(b, a, 12);
    b[11] = 13;
    IKavroEngineTexture *base = NewTexture(TC_TEXTURE_RGB24, 2, 2, a);
    IKavroEngineTexture *same = NewTexture(TC_TEXTURE_RGB24, 2, 2, a);
    same->SetFilter(TEXTUREFILTER_MIN, 0);   // not compared
    IKavroEngineTexture *pixel = NewTexture(TC_TEXTURE_RGB24, 2, 2, b);
    IKavroEngineTexture *mag = NewTexture(TC_TEXTURE_RGB24, 2, 2, a);
    mag->SetFilter(TEXTUREFILTER_MAG, 0);
    IKavroEngineTexture *format = NewTexture(TC_TEXTURE_RGBA32, 2, 2, nullptr);
    IKavroEngineTexture *size = NewTexture(TC_TEXTURE_RGB24, 2, 4, nullptr);
    IKavroEngineTexture *released = NewTexture(TC_TEXTURE_RGB24, 2, 2, a);
    Own(released)->GetTexturePixels()->pixels.Free();
    // Both argument orders must agree; a released image is unequal despite matching format and
    // size, and null gives 0.
    const struct { const char *what; IKavroEngineTexture *other; int expected; } cases[] = {
        {"same", same, 1},   {"one pixel byte", pixel, 0}, {"magnification", mag, 0}, {"format", format, 0},
        {"size", size, 0},   {"released pixels", released, 0}, {"NULL", nullptr, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TexturesDataEquals(base, c.other), c.expected) << c.what;
        EXPECT_EQ(TexturesDataEquals(c.other, base), c.expected) << c.what;
    }
    for (IKavroEngineTexture *t : {base, same, pixel, mag, format, size, released})
        t->Release();
}

} // namespace

TEST_F(TextureTest, CopyFromATextureWithoutPixelsLeavesTheTargetAsItWas)
{
    const Bytes pixels = Ramp(2 * 2 * 4);
    IKavroEngineTexture *target = NewTexture(TC_TEXTURE_RGBA32, 2, 2, pixels.data());
    IKavroEngineTexture *empty = NewTexture(TC_TEXTURE_RGB24, 4, 4, nullptr);
    Own(empty)->GetTexturePixels()->pixels.Free();     // as after an upload that freed them
    ASSERT_FALSE(Own(empty)->HasPixels());
    const Bytes before = Write(target);

    // The failed copy must leave the target's written bytes unchanged, and a failed Clone must
    // null its output.
    EXPECT_EQ(target->CopyFrom(reinterpret_cast<IKavroEngineObject *>(empty)), E_ABORT);
    EXPECT_EQ(Write(target), before);
    IKavroEngineObject *clone = reinterpret_cast<IKavroEngineObject *>(0x1);
    EXPECT_EQ(empty->Clone(&clone), E_ABORT);
    EXPECT_EQ(clone, nullptr);

    // A texture with pixels still copies and clones.
    EXPECT_EQ(empty->CopyFrom(reinterpret_cast<IKavroEngineObject *>(target)), S_OK);
    EXPECT_EQ(Write(empty), before);
    ASSERT_EQ(target->Clone(&clone), S_OK);
    EXPECT_EQ(Write(clone), before);
    clone->Release();
    target->Release();
    empty->Release();
}

TEST_F(TextureTest, PixelDataSizeOfHugeStoredDimensionsDoesNotWrap)
{
    IKavroEngineTexture *texture = NewTexture(TC_TEXTURE_RGB24, 2, 2, nullptr);
    // 65536 x 65536 RGBA is 2^34 bytes: the size answers the largest count, not 0.
    Bytes data;
    // Only type and dimensions are read, without a pixel section, so GetPixels has nothing to
    // return.
    PutSection(data, 0, Int64s({TC_TEXTURE_RGBA32}));
    PutSection(data, 1, Int64s({65536, 65536}));
    Read(texture, data, false);
    UINT size = 0;
    EXPECT_EQ(texture->GetPixelDataSize(&size), S_OK);
    EXPECT_EQ(size, 0xFFFFFFFFu);
    uint8_t byte = 0;
    EXPECT_EQ(texture->GetPixels(&byte, 1), E_ABORT);
    texture->Release();
}
