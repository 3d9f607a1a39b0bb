#include "DrawingTestSupport.h"
#include "GLFont.h"

#include <GLTestWindow.h>

#include <cstring>
#include <string>

namespace {

OPENGLFONT Description(const char *face, uint16_t first = 65, uint16_t last = 66)
{
    OPENGLFONT d = {};
    d.logfont.lfHeight = 24;
    d.logfont.lfWeight = 400;
    strcpy(d.logfont.lfFaceName, face);
    d.color = 0xFFFFFFFF;
    d.bkmode = 1;
    d.unicoderangefirst = first;
    d.unicoderangelast = last;
    d.sizeable = 1;
    return d;
}

class FontTest : public GLTest
{
protected:
    void TearDown() override
    {
        EXPECT_EQ(0u, g_GLFontCache.GetCount()) << "a test left fonts in the cache";
        ReleaseGLFontMasks();
        GLTest::TearDown();
    }
};

// Every glyph's texels of the font, glyph after glyph.
std::vector<std::vector<uint32_t>> GlyphTexels(const GLFONT *font)
{
    std::vector<std::vector<uint32_t>> all;
    for (int i = 0; i <= font->description.unicoderangelast - font->description.unicoderangefirst; ++i)
        all.push_back(ReadTexture(GetGLGlyphTexture(const_cast<GLFONT *>(font), i)));
    return all;
}

TEST_F(FontTest, CacheSharesEqualDescriptions)
{
    OPENGLFONT d = Description("Liberation Sans");
    GLFONT *a = CreateGLFont(&d);
    ASSERT_NE(nullptr, a);
    GLFONT *b = CreateGLFont(&d);
    EXPECT_EQ(a, b);
    EXPECT_EQ(2, a->refCount);
    OPENGLFONT lower = Description("liberation sans");
    GLFONT *c = CreateGLFont(&lower);
    ASSERT_NE(nullptr, c);
    EXPECT_NE(a, c);
    EXPECT_EQ(2u, g_GLFontCache.GetCount());

    SetCurrentGLFont(a);
    ReleaseGLFont(b);
    EXPECT_EQ(1, a->refCount);
    EXPECT_EQ(a, g_CurrentGLFont);
    GLuint name = GetGLGlyphTexture(a, 0)->name;
    ReleaseGLFont(a);
    EXPECT_EQ(NULL, g_CurrentGLFont);
    EXPECT_FALSE(glIsTexture(name));
    ReleaseGLFont(c);
    EXPECT_EQ(0u, g_GLFontCache.GetCount());
    EXPECT_EQ(0u, g_GLFontCache.GetCapacity());

    GLFONT stranger = {};
    ReleaseGLFont(&stranger);   // not in the cache: ignored
    ReleaseGLFont(NULL);
    EXPECT_EQ(NULL, CreateGLFont(NULL));
}

TEST_F(FontTest, RangesDecideTheGlyphs)
{
    struct
    {
        uint16_t first, last;
        int glyphs;
    } cases[] = {{32, 126, 95}, {65, 65, 1}, {66, 65, 0}};
    for (auto &c : cases) {
        OPENGLFONT d = Description("Liberation Sans", c.first, c.last);
        GLFONT *font = CreateGLFont(&d);
        if (c.glyphs == 0) {
            EXPECT_EQ(NULL, font);
            continue;
        }
        ASSERT_NE(nullptr, font);
        for (int i = 0; i < c.glyphs; ++i) {
            const GLGLYPH &g = font->glyphs[i];
            ASSERT_NE(nullptr, GetGLGlyphTexture(font, i)) << i;
            EXPECT_GE(g.textureWidth, g.width);
            EXPECT_GE(g.textureHeight, g.height);
            EXPECT_EQ(0, g.textureWidth & (g.textureWidth - 1));
        }
        ReleaseGLFont(font);
    }
}

TEST_F(FontTest, GlyphTexturesAreMadeWhenFirstDrawn)
{
    // A menu draws a few characters of each face: only those get textures, each once, and
    // measuring text makes none.
    OPENGLFONT d = Description("Liberation Sans", 65, 90);
    GLFONT *font = CreateGLFont(&d);
    ASSERT_NE(nullptr, font);
    auto made = [&] {
        std::string letters;
        for (int i = 0; i < 26; ++i)
            if (font->glyphs[i].texture)
                letters += static_cast<char>('A' + i);
        return letters;
    };
    EXPECT_EQ("", made());
    EXPECT_GT(font->glyphs[2].width, 0);   // sizes are known before any texture
    SetCurrentGLFont(font);
    double extent[2];
    GetGLTextExtent("CAB", extent);
    EXPECT_GT(extent[0], 0);
    EXPECT_EQ("", made());
    GLTEXTPLACEMENT at = {-1, 0.5, 0, -0.5, 1.0, 1};
    DrawGLText("BAB", &at);
    EXPECT_EQ("AB", made());
    const GLTEXTURE *b = font->glyphs[1].texture;
    DrawGLText("BZ?", &at);   // '?' lies outside the range
    EXPECT_EQ("ABZ", made());
    EXPECT_EQ(b, font->glyphs[1].texture);
    EXPECT_EQ(nullptr, GetGLGlyphTexture(font, -1));
    EXPECT_EQ(nullptr, GetGLGlyphTexture(font, 26));
    EXPECT_EQ(nullptr, GetGLGlyphTexture(nullptr, 0));
    SetCurrentGLFont(NULL);
    ReleaseGLFont(font);
}

TEST_F(FontTest, ColourVariantsShareOneRasterisation)
{
    // Fonts that differ only in their colours go through GDI once; each keeps its own colours.
    ReleaseGLFontMasks();
    const uint32_t before = GetGLFontRasterisations();
    OPENGLFONT white = Description("Liberation Sans", 65, 90), red = white;
    red.color = 0xFF0000FF;
    GLFONT *a = CreateGLFont(&white);
    GLFONT *b = CreateGLFont(&red);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(before + 1, GetGLFontRasterisations());
    for (int i = 0; i < 26; ++i) {
        const GLGLYPH &ga = a->glyphs[i], &gb = b->glyphs[i];
        ASSERT_EQ(ga.width, gb.width);
        ASSERT_EQ(ga.textureHeight, gb.textureHeight);
        const std::vector<uint32_t> ta = ReadTexture(GetGLGlyphTexture(a, i)), tb = ReadTexture(GetGLGlyphTexture(b, i));
        ASSERT_EQ(ta.size(), tb.size());
        size_t covered = 0;
        for (size_t t = 0; t < ta.size(); ++t) {
            ASSERT_EQ(ta[t] == 0xFFFFFFFFu ? 0xFFFF0000u : ta[t], tb[t]) << char('A' + i) << " texel " << t;
            covered += ta[t] != 0;
        }
        EXPECT_GT(covered, 0u) << char('A' + i);
    }
    // Another size is another rasterisation.
    OPENGLFONT larger = white;
    larger.logfont.lfHeight = 30;
    GLFONT *c = CreateGLFont(&larger);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(before + 2, GetGLFontRasterisations());
    EXPECT_GT(c->glyphs[0].height, a->glyphs[0].height);
    for (GLFONT *font : {a, b, c})
        ReleaseGLFont(font);
}

TEST_F(FontTest, PrefetchedFacesGiveTheSameGlyphs)
{
    const OPENGLFONT sans = Description("Liberation Sans", 32, 126), serif = Description("Liberation Serif", 32, 126);
    std::vector<std::vector<uint32_t>> expected[2];
    for (int k = 0; k < 2; ++k) {
        GLFONT *font = CreateGLFont(k ? &serif : &sans);
        ASSERT_NE(nullptr, font);
        expected[k] = GlyphTexels(font);
        ReleaseGLFont(font);
    }
    ReleaseGLFontMasks();

    // Both faces made on the prefetch's thread while the fonts are asked for: drawing waits for
    // them and makes none of its own.
    const uint32_t before = GetGLFontRasterisations();
    PrefetchGLFontMasks(&sans, nullptr, 0);
    PrefetchGLFontMasks(&serif, nullptr, 0);
    PrefetchGLFontMasks(&sans, nullptr, 0);   // asked twice, made once
    GLFONT *fonts[2] = {CreateGLFont(&sans), CreateGLFont(&serif)};
    for (int k = 0; k < 2; ++k) {
        ASSERT_NE(nullptr, fonts[k]);
        EXPECT_EQ(expected[k], GlyphTexels(fonts[k])) << k;
        ReleaseGLFont(fonts[k]);
    }
    ReleaseGLFontMasks();
    EXPECT_EQ(before + 2, GetGLFontRasterisations());

    // Masks prefetched after the others were released come anew; a prefetch nobody used is
    // simply released, and one whose font file GDI refuses leaves the font to be made on the spot.
    PrefetchGLFontMasks(&sans, nullptr, 0);
    ReleaseGLFontMasks();
    EXPECT_EQ(before + 3, GetGLFontRasterisations());
    const char junk[] = "not a font file";
    OPENGLFONT named = sans;
    PrefetchGLFontMasks(&named, junk, sizeof(junk));
    GLFONT *font = CreateGLFont(&named);
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(expected[0], GlyphTexels(font));
    EXPECT_EQ(before + 4, GetGLFontRasterisations());
    ReleaseGLFont(font);
}

TEST_F(FontTest, BackgroundAndGradient)
{
    // Transparent background: some texels are the glyph colour, the rest fully transparent.
    OPENGLFONT d = Description("Liberation Sans", 77, 77);
    GLFONT *font = CreateGLFont(&d);
    ASSERT_NE(nullptr, font);
    std::vector<uint32_t> texels = ReadTexture(GetGLGlyphTexture(font, 0));
    size_t glyph = 0, clear = 0;
    for (uint32_t t : texels) {
        glyph += t == 0xFFFFFFFFu;
        clear += t == 0;
    }
    EXPECT_GT(glyph, 0u);
    EXPECT_GT(clear, 0u);
    EXPECT_EQ(texels.size(), glyph + clear);
    ReleaseGLFont(font);

    // Painted black background.
    d.bkmode = 0;
    d.bkcolor = 0xFF000000;
    font = CreateGLFont(&d);
    ASSERT_NE(nullptr, font);
    texels = ReadTexture(GetGLGlyphTexture(font, 0));
    EXPECT_EQ(0xFF000000u, texels[0]);
    ReleaseGLFont(font);

    // Yellow to red over the whole texture height.
    d.bkmode = 1;
    d.shadedcolors = 1;
    d.color = 0xFF00FFFF;
    d.bottomcolor = 0xFF0000FF;
    font = CreateGLFont(&d);
    ASSERT_NE(nullptr, font);
    const GLGLYPH &g = font->glyphs[0];
    texels = ReadTexture(GetGLGlyphTexture(font, 0));
    int checked = 0;
    for (int k = 0; k < g.textureHeight; ++k) {
        for (int x = 0; x < g.textureWidth; ++x) {
            uint32_t t = texels[static_cast<size_t>(k) * g.textureWidth + x];
            if (!t)
                continue;
            uint32_t green = static_cast<uint32_t>(0xFF * (1 - static_cast<double>(k) / (g.textureHeight - 1)));
            EXPECT_EQ(0xFFFF0000u | green << 8, t) << "row " << k;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
    ReleaseGLFont(font);
}

// A font made by hand: glyph 'A' is 20 x 40 and 'B' 30 x 40 pixels, textures 32 x 64 of white.
// Its glyph table lies between two huge guard glyphs that no text may ever reach.
class HandMadeFont
{
public:
    HandMadeFont()
    {
        std::vector<uint32_t> white(32 * 64, 0xFFFFFFFF);
        m_store[0] = m_store[3] = {5000, 1, 8192, 1, NULL};
        m_store[1] = {20, 40, 32, 64, CreateGLTexture(32, 64, white.data(), GL_BGRA)};
        m_store[2] = {30, 40, 32, 64, CreateGLTexture(32, 64, white.data(), GL_BGRA)};
        m_font.description = Description("none", 'A', 'B');
        m_font.glyphs = m_store + 1;
        m_font.refCount = 1;
    }
    ~HandMadeFont()
    {
        SetCurrentGLFont(NULL);
        DeleteGLTexture(m_store[1].texture);
        DeleteGLTexture(m_store[2].texture);
    }
    GLFONT *Font() { return &m_font; }

private:
    GLGLYPH m_store[4];
    GLFONT m_font;
};

TEST_F(FontTest, ExtentInLineHeightsOrPixels)
{
    HandMadeFont hand;
    double extent[2] = {9, 9};
    GetGLTextExtent("AB", extent);
    EXPECT_EQ(0, extent[0]);   // no current font
    SetCurrentGLFont(hand.Font());
    GetGLTextExtent("", extent);
    EXPECT_EQ(0, extent[0]);
    GetGLTextExtent("AB", extent);
    EXPECT_DOUBLE_EQ(1.25, extent[0]);
    EXPECT_DOUBLE_EQ(0, extent[1]);
    hand.Font()->description.sizeable = 0;
    GetGLTextExtent("AB", extent);   // 64 x 64 viewport
    EXPECT_DOUBLE_EQ(50 * 2.0 / 64, extent[0]);
    EXPECT_DOUBLE_EQ(40 * 2.0 / 64, extent[1]);
}

TEST_F(FontTest, SizeableTextFillsTheLine)
{
    HandMadeFont hand;
    SetCurrentGLFont(hand.Font());
    // The viewport spans 0..1 in x and -1..1 in y over 100 x 200 pixels: 0.01 per pixel.
    glViewport(-100, -100, 200, 200);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    GLTEXTPLACEMENT at = {0, 0.5, 0, 0.3, 1.0, 1};
    DrawGLText("A", &at);
    glViewport(0, 0, 64, 64);
    // 'A' covers x 0 .. 0.16 and y 0.18 .. 0.5, i.e. pixels 0..15 and 18..49.
    auto lit = [&](int x, int y) { return m_pWindow->ReadPixel(x, y) != 0; };
    EXPECT_TRUE(lit(2, 20));
    EXPECT_TRUE(lit(14, 48));
    EXPECT_FALSE(lit(18, 30));
    EXPECT_FALSE(lit(2, 52));
    EXPECT_FALSE(lit(2, 15));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    // 'B' starts one advance (0.1) further: x 0.1 .. 0.26; scale 2 doubles widths and advances.
    struct
    {
        double scale;
        int litX, darkX;
    } widths[] = {{1.0, 24, 27}, {2.0, 50, 53}};
    for (auto &w : widths) {
        glViewport(-100, -100, 200, 200);
        glClear(GL_COLOR_BUFFER_BIT);
        at.scale = w.scale;
        DrawGLText("AB", &at);
        glViewport(0, 0, 64, 64);
        EXPECT_TRUE(lit(w.litX, 30)) << w.scale;
        EXPECT_FALSE(lit(w.darkX, 30)) << w.scale;
    }

    // Mode other than 1 draws nothing.
    glClear(GL_COLOR_BUFFER_BIT);
    at.mode = 0;
    DrawGLText("AB", &at);
    EXPECT_FALSE(lit(2, 20));
}

TEST_F(FontTest, FixedSizeKeepsStateInAnEmptyViewport)
{
    HandMadeFont hand;
    hand.Font()->description.sizeable = 0;
    SetCurrentGLFont(hand.Font());
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glViewport(0, 0, 0, 64);
    GLTEXTPLACEMENT at = {0, 0, 0, 0, 1, 1};
    DrawGLText("AB", &at);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glViewport(0, 0, 64, 64);
    glDisable(GL_DEPTH_TEST);

    // One texel per pixel: 'A' standing on y = 0 at x = 0 covers 32 x 64 pixels from the centre.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawGLText("A", &at);
    EXPECT_NE(0u, m_pWindow->ReadPixel(33, 40));
    EXPECT_EQ(0u, m_pWindow->ReadPixel(30, 40));
    EXPECT_EQ(0u, m_pWindow->ReadPixel(33, 30));
}

// Characters outside the font's range, bytes above 127 included (they are negative codes), have
// no glyph: they are skipped in measuring and drawing, and nothing beside the glyph table is read.
TEST_F(FontTest, CharactersOutsideTheRangeAreSkipped)
{
    HandMadeFont hand;
    SetCurrentGLFont(hand.Font());
    const char outside[] = {'@', 'A', 'C', '\x7F', 'B', '\xC1', '\xFF', ' ', 0};
    auto pixels = [&](const char *text) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(-100, -100, 200, 200);
        GLTEXTPLACEMENT at = {0, 0.5, 0, 0.3, 1.0, 1};
        DrawGLText(text, &at);
        glViewport(0, 0, 64, 64);
        std::vector<uint32_t> all(64 * 64);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        return all;
    };
    for (int sizeable : {1, 0}) {
        hand.Font()->description.sizeable = sizeable;
        double inside[2], mixed[2];
        GetGLTextExtent("AB", inside);
        GetGLTextExtent(outside, mixed);
        EXPECT_DOUBLE_EQ(inside[0], mixed[0]) << sizeable;
        EXPECT_DOUBLE_EQ(inside[1], mixed[1]) << sizeable;
    }
    hand.Font()->description.sizeable = 1;
    const std::vector<uint32_t> expected = pixels("AB");
    EXPECT_EQ(expected, pixels(outside));
    EXPECT_NE(expected, pixels(""));
}

} // namespace
