/*
 * Exercises the texture helpers inside the GLTest fixture, which supplies a GL context and a
 * window whose pixels can be read back. Textures are made from raw 32-bit pixel words, BMP bytes,
 * files, module resources and RGBA arrays. ReadTexture returns their texels as ARGB words, row 0
 * first, for comparison. Each test checks which sizes or inputs are refused with NULL, and what
 * dimensions and texel values the accepted ones get. Every texture made is released with
 * DeleteGLTexture, or with DeleteGLImage for the GLIMAGE wrapper.
 */
#include "DrawingTestSupport.h"

#include <GLTestWindow.h>

#include <cstdio>
#include <string>

namespace {

using TextureTest = GLTest;

TEST_F(TextureTest, PowerOfTwoSidesOnly)
{
    // One buffer of 65536 words is large enough for every case expected to succeed, the biggest
    // being 1 x 65536.
    std::vector<uint32_t> pixels(65536, 0xFFFFFFFF);
    struct
    {
        int width, height;
        // made says whether CreateGLTexture should return a texture. 48 is no power of two and 0
        // is no size. 65536 x 1 is refused while 1 x 65536 is accepted, so width and height are
        // not held to one limit.
        bool made;
    } cases[] = {{48, 4, false}, {65536, 1, false}, {1, 131072, false}, {0, 4, false}, {1, 65536, true}, {16, 8, true}};
    for (auto &c : cases) {
        GLTEXTURE *t = CreateGLTexture(c.width, c.height, pixels.data(), GL_BGRA);
        EXPECT_EQ(c.made, t != NULL) << c.width << " x " << c.height;
        DeleteGLTexture(t);
    }
    // Null pixels are refused even for a valid 4 x 4 size.
    EXPECT_EQ(NULL, CreateGLTexture(4, 4, NULL, GL_BGRA));
    DeleteGLTexture(NULL);
    // Binding NULL must leave no 2D texture bound; bound starts at -1 so that a query which writes
    // nothing fails the check.
    BindGLTexture(NULL);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(0, bound);
}

TEST_F(TextureTest, PictureSizesFollowTheRules)
{
    std::vector<uint8_t> bmp = MakeBmp(100, 50, 24, [](uint32_t, uint32_t) { return 0x00336699u; });
    struct
    {
        // A zero size takes the picture's side rounded up to a power of two, so 100 x 50 becomes
        // 128 x 64. A given 256 is kept and 3 x 5 is rounded to 4 x 8. A width of 300 is refused,
        // which the table marks with an expected width of 0.
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {{0, 0, 128, 64}, {256, 0, 256, 64}, {300, 0, 0, 0}, {3, 5, 4, 8}};
    for (auto &c : cases) {
        GLTEXTURE *t = CreateTextureFromPicture(c.width, c.height, bmp.data(), static_cast<uint32_t>(bmp.size()));
        if (c.expectedWidth == 0) {
            EXPECT_EQ(NULL, t) << c.width;
            continue;
        }
        // ASSERT ends the test on a null texture, so t is never dereferenced below.
        ASSERT_NE(nullptr, t) << c.width;
        EXPECT_EQ(c.expectedWidth, t->width);
        EXPECT_EQ(c.expectedHeight, t->height);
        DeleteGLTexture(t);
    }
    // Eight bytes are too few to hold a picture header.
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(NULL, CreateTextureFromPicture(0, 0, junk, sizeof(junk)));
    EXPECT_EQ(NULL, CreateTextureFromPicture(0, 0, NULL, 0));
    // A file cut short, in its headers or in its pixels, is no picture; the loader would otherwise
    // read what lies beyond the copy's end.
    for (uint32_t size : {2u, 17u, 20u, 53u, 54u, static_cast<uint32_t>(bmp.size()) - 1})
        EXPECT_EQ(NULL, CreateTextureFromPicture(0, 0, bmp.data(), size)) << size;
    // Offset 17 is the top byte of the little-endian information-header size that starts at offset
    // 14, so 0x7F makes that size far larger than the copy.
    std::vector<uint8_t> lying = bmp;
    lying[17] = 0x7F;   // an information header longer than the file
    EXPECT_EQ(NULL, CreateTextureFromPicture(0, 0, lying.data(), static_cast<uint32_t>(lying.size())));
}

TEST_F(TextureTest, PicturesStandUprightWithTheirAlpha)
{
    // Quadrants of four colours: the top row of the picture is texture row 0.
    auto quadrants = [](uint32_t x, uint32_t y) -> uint32_t {
        // Rows 0 and 1 are red and green halves, rows 2 and 3 blue and white; the colours carry no
        // alpha.
        return y < 2 ? (x < 2 ? 0x00FF0000u : 0x0000FF00u) : (x < 2 ? 0x000000FFu : 0x00FFFFFFu);
    };
    std::vector<uint8_t> opaque = MakeBmp(4, 4, 24, quadrants);
    GLTEXTURE *t = CreateTextureFromPicture(0, 0, opaque.data(), static_cast<uint32_t>(opaque.size()));
    ASSERT_NE(nullptr, t);
    // The texel index is row times 4 plus column: 0 and 3 are the top corners, 12 and 15 the
    // bottom ones. The 24-bit colours come back with alpha 0xFF added.
    std::vector<uint32_t> texels = ReadTexture(t);
    EXPECT_EQ(0xFFFF0000u, texels[0]);
    EXPECT_EQ(0xFF00FF00u, texels[3]);
    EXPECT_EQ(0xFF0000FFu, texels[12]);
    EXPECT_EQ(0xFFFFFFFFu, texels[15]);
    DeleteGLTexture(t);

    // 32 bits with some alpha: every alpha byte kept, zeros included.
    std::vector<uint8_t> translucent = MakeBmp(2, 2, 32, [](uint32_t x, uint32_t y) {
        // Only pixel (0,0) has alpha 0x80; every other pixel has alpha 0.
        return x == 0 && y == 0 ? 0x80102030u : 0x00405060u;
    });
    t = CreateTextureFromPicture(0, 0, translucent.data(), static_cast<uint32_t>(translucent.size()));
    ASSERT_NE(nullptr, t);
    texels = ReadTexture(t);
    EXPECT_EQ(0x80102030u, texels[0]);
    // Texel 3 is the bottom-right of the 2 x 2 texture. Its alpha stays 0 rather than being made
    // opaque, as the 24-bit picture's was.
    EXPECT_EQ(0x00405060u, texels[3]);
    DeleteGLTexture(t);
}

TEST_F(TextureTest, FilesAndPixelArrays)
{
    EXPECT_EQ(NULL, CreateTextureFromFile(0, 0, "Z:\\no\\such\\picture.bmp"));
    EXPECT_EQ(NULL, CreateTextureFromResource(GetModuleHandleA(NULL), 0, 0, NULL));
    EXPECT_EQ(NULL, CreateTextureFromResource(GetModuleHandleA(NULL), 0, 0, "NOSUCHPICTURE"));
    // The test module carries a picture resource of this name, 2 texels wide, whose texel 3 is
    // red.
    GLTEXTURE *fromResource = CreateTextureFromResource(GetModuleHandleA(NULL), 0, 0, "GVREDPICTURE");
    ASSERT_NE(nullptr, fromResource);
    EXPECT_EQ(2, fromResource->width);
    EXPECT_EQ(0xFFFF0000u, ReadTexture(fromResource)[3]);
    DeleteGLTexture(fromResource);
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, path);
    std::string file = std::string(path) + "gv_texture_test.bmp";
    std::vector<uint8_t> bmp = MakeBmp(8, 2, 24, [](uint32_t, uint32_t) { return 0x00FF0000u; });
    FILE *f = fopen(file.c_str(), "wb");
    fwrite(bmp.data(), 1, bmp.size(), f);
    fclose(f);
    GLTEXTURE *t = CreateTextureFromFile(0, 0, file.c_str());
    // The file is deleted before the asserts, so a failing ASSERT, which returns from the test,
    // does not leave it in the temporary folder.
    DeleteFileA(file.c_str());
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(8, t->width);
    // Texel 5 lies in the top row of the 8 x 2 picture, which is red throughout.
    EXPECT_EQ(0xFFFF0000u, ReadTexture(t)[5]);
    DeleteGLTexture(t);

    const uint32_t rgba[6] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF111111, 0xFF222222, 0xFF333333};
    // The 3 x 2 image keeps its own size while its texture is widened to the next power of two, 4
    // x 2.
    GLIMAGE *image = CreateTextureFromPixels(3, 2, rgba, GL_RGBA);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(3, image->width);
    EXPECT_EQ(2, image->height);
    EXPECT_EQ(4, image->texture->width);
    EXPECT_EQ(2, image->texture->height);
    std::vector<uint32_t> texels = ReadTexture(image->texture);
    EXPECT_EQ(0xFFFF0000u, texels[0]);   // red stored as RGBA reads back as ARGB red
    // Texels 3 and 7 form the padding column and read as zero. Texel 6 is the last pixel of the
    // second row, rgba[5].
    EXPECT_EQ(0u, texels[3]);
    EXPECT_EQ(0u, texels[7]);
    EXPECT_EQ(0xFF333333u, texels[6]);
    DeleteGLImage(image);
    // GL_RGB is refused, and so is a zero width.
    EXPECT_EQ(NULL, CreateTextureFromPixels(3, 2, rgba, GL_RGB));
    EXPECT_EQ(NULL, CreateTextureFromPixels(0, 2, rgba, GL_RGBA));
}

TEST_F(TextureTest, TexturedQuadCoversItsRectangle)
{
    const uint32_t red[4] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
    GLIMAGE *image = CreateTextureFromPixels(2, 2, red, GL_RGBA);
    ASSERT_NE(nullptr, image);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Left half of a 64 x 64 viewport, top half.
    DrawTexturedQuad(image->texture, -1, 1, 1, 1);
    // (10,50) lies inside the quad's quarter of the viewport and reads back the red input word.
    // (50,50) to its right and (10,10) below it keep the black clear colour.
    EXPECT_EQ(0xFF0000FFu, m_pWindow->ReadPixel(10, 50));
    EXPECT_EQ(0xFF000000u, m_pWindow->ReadPixel(50, 50));
    EXPECT_EQ(0xFF000000u, m_pWindow->ReadPixel(10, 10));
    // Drawing leaves blending and 2D texturing switched off.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    DeleteGLImage(image);
}

} // namespace
