// Textures and pixels: names, uploads, sampler and stage settings, textured drawing, reading and
// drawing pixels.
#include "D3DTestWindow.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

// Each test starts from D3DTest's setup plus a cleared scene. The helpers upload images through
// the GL entry points and read back the Direct3D texture that g_gl.textures holds for a name, so
// the tests can compare GL calls with the device state they produce.
class GlTextureTest : public D3DTest
{
protected:
    void SetUp() override
    {
        D3DTest::SetUp();
        // A fatal failure in the base setup skips the clear, so the scene is never cleared on a
        // setup that did not finish.
        if (!HasFatalFailure())
            ClearScene();
    }

    // Level 0 of a name's texture as 0xAARRGGBB words, row 0 first; the size in w and h.
    std::vector<uint32_t> TexturePixels(GLuint name, UINT &w, UINT &h, D3DFORMAT &format)
    {
        std::vector<uint32_t> out;
        // A name outside the table, or one with no Direct3D texture yet, gives an empty vector and
        // leaves w, h and format unchanged; callers treat an empty result as a failure.
        if (name >= g_gl.textures.GetCount() || !g_gl.textures[name].texture)
            return out;
        IDirect3DTexture9 *t = g_gl.textures[name].texture;
        D3DSURFACE_DESC desc;
        // Only level 0 is read, so the lower mip levels are never checked here.
        t->GetLevelDesc(0, &desc);
        w = desc.Width, h = desc.Height, format = desc.Format;
        D3DLOCKED_RECT locked;
        // A failed read-only lock also gives an empty vector, but w, h and format are already
        // written by then.
        if (FAILED(t->LockRect(0, &locked, NULL, D3DLOCK_READONLY)))
            return out;
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x) {
                // Each row starts at Pitch bytes after the previous one, which can be more than
                // the width times the texel size.
                const BYTE *p = static_cast<const BYTE *>(locked.pBits) + y * locked.Pitch;
                // R8G8B8 texels take 3 bytes, stored blue, green, red, and alpha is forced opaque:
                // bytes 00 00 FF give 0xFFFF0000.
                if (format == D3DFMT_R8G8B8)
                    out.push_back(0xFF000000u | (p[x * 3 + 2] << 16) | (p[x * 3 + 1] << 8) | p[x * 3]);
                else {
                    uint32_t v;
                    // memcpy reads the 4-byte texel without assuming the address is aligned.
                    memcpy(&v, p + x * 4, 4);
                    // The unused top byte of X8R8G8B8 is forced to FF so that it compares as
                    // opaque; other 4-byte formats come back exactly as stored.
                    out.push_back(format == D3DFMT_X8R8G8B8 ? (v | 0xFF000000u) : v);
                }
            }
        t->UnlockRect(0);
        return out;
    }

    // The texture is left bound, so glTexParameteri, glTexEnvi and glTexImage2D calls made after
    // Upload apply to the new name; several tests rely on this. The internal format is always 4
    // and the source type is always unsigned bytes.
    GLuint Upload(GLenum format, int w, int h, const void *pixels)
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(gl::TEXTURE_2D, name);
        glTexImage2D(gl::TEXTURE_2D, 0, 4, w, h, 0, format, gl::UNSIGNED_BYTE, pixels);
        return name;
    }

    // The quad covers the whole clip square, and texture coordinate (0, 0) sits at the bottom-left
    // vertex (-1, -1).
    void FullQuad()
    {
        glBegin(gl::QUADS);
        glTexCoord2f(0, 0);
        glVertex2d(-1, -1);
        glTexCoord2f(1, 0);
        glVertex2d(1, -1);
        glTexCoord2f(1, 1);
        glVertex2d(1, 1);
        glTexCoord2f(0, 1);
        glVertex2d(-1, 1);
        glEnd();
    }
};

} // namespace

TEST_F(GlTextureTest, NamesAreHandedOutAndKept)
{
    GLuint names[2] = {0, 0};
    glGenTextures(2, names);
    // The table starts empty and name 0 is never handed out, so the first two names are 1 and 2.
    EXPECT_EQ(1u, names[0]);
    EXPECT_EQ(2u, names[1]);
    GLuint third = 0;
    glGenTextures(1, &third);
    EXPECT_EQ(3u, third) << "generated names stay taken before any upload";
    EXPECT_FALSE(glIsTexture(1)) << "a name without an image is no texture";

    const BYTE red[4] = {255, 0, 0, 255};
    glBindTexture(gl::TEXTURE_2D, 2);
    glTexImage2D(gl::TEXTURE_2D, 0, 4, 1, 1, 0, gl::RGBA, gl::UNSIGNED_BYTE, red);
    EXPECT_TRUE(glIsTexture(2));
    // The texture records the device that was current when the image was uploaded.
    EXPECT_EQ(Device(), g_gl.textures[2].owner);
    // Both names are freed, but 3 stays taken, so the two freed names fill the next request.
    glDeleteTextures(2, names);
    EXPECT_FALSE(glIsTexture(2));
    EXPECT_FALSE(glIsTexture(0));
    EXPECT_FALSE(glIsTexture(500));
    GLuint again[2] = {0, 0};
    glGenTextures(2, again);
    EXPECT_EQ(2u, again[0]) << "free names come first, written from the end";
    EXPECT_EQ(1u, again[1]);
}

TEST_F(GlTextureTest, UploadsBecomeTexturesOfAtLeastFourByFour)
{
    // Small images grow to 4 x 4 with each source texel repeated: the 1 x 1 RGBA red with alpha
    // 200 (0xC8) fills all 16 texels with 0xC8FF0000, and each texel of the 2 x 2 image becomes a
    // 2 x 2 block. A 16 x 16 image keeps its size.
    struct Case
    {
        const char *what;
        GLenum format;
        int w, h;
        std::vector<BYTE> pixels;
        UINT texW, texH;
        std::vector<uint32_t> expected;   // 0xAARRGGBB, row 0 first; empty: check only the size
    } cases[] = {
        {"1x1 RGBA", gl::RGBA, 1, 1, {255, 0, 0, 200}, 4, 4, std::vector<uint32_t>(16, 0xC8FF0000u)},
        {"1x1 BGRA", gl::BGRA_EXT, 1, 1, {255, 0, 0, 255}, 4, 4, std::vector<uint32_t>(16, 0xFF0000FFu)},
        {"2x2 RGB doubled, first row on top",
         gl::RGB,
         2,
         2,
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255},
         4,
         4,
         {0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00, 0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00,
          0xFF0000FF, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF0000FF, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"3x1 BGR", gl::BGR_EXT, 3, 1, {0, 0, 255, 0, 255, 0, 255, 0, 0}, 4, 4, {}},
        {"16x16 RGB", gl::RGB, 16, 16, std::vector<BYTE>(16 * 16 * 3, 0x80), 16, 16,
         std::vector<uint32_t>(256, 0xFF808080u)},
    };
    for (const Case &c : cases) {
        GLuint name = Upload(c.format, c.w, c.h, c.pixels.data());
        UINT w = 0, h = 0;
        D3DFORMAT format = D3DFMT_UNKNOWN;
        std::vector<uint32_t> texels = TexturePixels(name, w, h, format);
        // The test stops at an empty read, because the size and texel checks below would mean
        // nothing without texels.
        ASSERT_FALSE(texels.empty()) << c.what;
        EXPECT_EQ(c.texW, w) << c.what;
        EXPECT_EQ(c.texH, h) << c.what;
        // Only the 3 x 1 BGR case leaves expected empty, so its stretched texels are not pinned;
        // only its 4 x 4 size is.
        if (!c.expected.empty()) {
            EXPECT_EQ(c.expected, texels) << c.what;
        }
        D3DSURFACE_DESC desc;
        g_gl.textures[name].texture->GetLevelDesc(0, &desc);
        // Each texture must live in the managed pool and carry more than one mip level, whatever
        // the image size.
        EXPECT_EQ(D3DPOOL_MANAGED, desc.Pool) << c.what;
        EXPECT_GT(g_gl.textures[name].texture->GetLevelCount(), 1u) << c.what << ": a full chain of levels";
    }
}

TEST_F(GlTextureTest, TransparentImageKeepsItsAlpha)
{
    std::vector<BYTE> clear(4 * 4 * 4, 0);
    // Each texel is red with alpha 0, and the alpha byte is the last of every four.
    for (size_t i = 0; i < clear.size(); i += 4)
        clear[i] = 255;   // red, alpha 0
    GLuint name = Upload(gl::RGBA, 4, 4, clear.data());
    UINT w, h;
    D3DFORMAT format;
    std::vector<uint32_t> texels = TexturePixels(name, w, h, format);
    ASSERT_EQ(16u, texels.size());
    // The format has to be A8R8G8B8 and not X8R8G8B8; the X form would have TexturePixels report
    // the texels as opaque.
    EXPECT_EQ(D3DFMT_A8R8G8B8, format);
    // With rows 4 texels wide, index 12 is column 0 of the surface's last row, which the test
    // expects to differ from texels[0] by exactly one unit of alpha.
    EXPECT_EQ(0x00FF0000u, texels[0]) << "alpha 0 kept";
    EXPECT_EQ(0x01FF0000u, texels[12]) << "the first stored pixel (the last source row) carries alpha 1";
}

TEST_F(GlTextureTest, UnsupportedFormatGivesTheFailureTexture)
{
    const BYTE lum[16] = {};
    GLuint name = Upload(0x1909 /* luminance */, 4, 4, lum);
    // Even an upload in an unsupported format gives the name a texture, so glIsTexture reports
    // true.
    ASSERT_TRUE(glIsTexture(name));
    UINT w, h;
    D3DFORMAT format;
    std::vector<uint32_t> texels = TexturePixels(name, w, h, format);
    ASSERT_EQ(16u, texels.size());
    // The failure texture is 4 x 4 white with a black X: black where r == c or r + c == 3. Row 0,
    // for example, is black at columns 0 and 3 only.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ((r == c || r + c == 3) ? 0xFF000000u : 0xFFFFFFFFu, texels[r * 4 + c]) << r << "," << c;

    // A new upload to the name replaces the failure texture.
    const BYTE green[4] = {0, 255, 0, 255};
    // No rebind is needed, because Upload left this name bound.
    glTexImage2D(gl::TEXTURE_2D, 0, 4, 1, 1, 0, gl::RGBA, gl::UNSIGNED_BYTE, green);
    texels = TexturePixels(name, w, h, format);
    ASSERT_EQ(16u, texels.size());
    // Index 5 is row 1, column 1, which is black in the X, so green there shows that the new image
    // replaced the failure texture.
    EXPECT_EQ(0xFF00FF00u, texels[5]);
}

TEST_F(GlTextureTest, ParametersAndEnvironment)
{
    // The cases run in order against the same sampler. The ignored mipmap filter expects POINT,
    // which the NEAREST case just before it set, and the LINEAR case after it shows that the
    // filter still follows later settings; reordering the cases would change what they prove.
    struct Case
    {
        GLenum name;
        GLenum value;
        D3DSAMPLERSTATETYPE state;
        DWORD expected;
    } cases[] = {
        {gl::TEXTURE_MAG_FILTER, gl::NEAREST, D3DSAMP_MAGFILTER, D3DTEXF_POINT},
        {gl::TEXTURE_MAG_FILTER, gl::LINEAR, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
        {gl::TEXTURE_MIN_FILTER, gl::NEAREST, D3DSAMP_MINFILTER, D3DTEXF_POINT},
        {gl::TEXTURE_MIN_FILTER, 0x2703 /* linear mipmap linear: ignored */, D3DSAMP_MINFILTER, D3DTEXF_POINT},
        {gl::TEXTURE_MIN_FILTER, gl::LINEAR, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
        {gl::TEXTURE_WRAP_S, gl::CLAMP, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER},
        {gl::TEXTURE_WRAP_S, gl::CLAMP_TO_EDGE, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
        {gl::TEXTURE_WRAP_S, gl::REPEAT, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
        {gl::TEXTURE_WRAP_T, gl::CLAMP, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER},
        {gl::TEXTURE_WRAP_T, 0x1234, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER},
    };
    for (const Case &c : cases) {
        glTexParameteri(gl::TEXTURE_2D, c.name, static_cast<GLint>(c.value));
        // The value is read back from the device's sampler state after each call.
        EXPECT_EQ(c.expected, SamplerState(c.state)) << std::hex << c.name << " " << c.value;
    }

    // Reads one texture stage state of stage 0 from the device.
    auto stage = [&](D3DTEXTURESTAGESTATETYPE s) {
        DWORD v = 0;
        Device()->GetTextureStageState(0, s, &v);
        return v;
    };
    glTexEnvi(gl::TEXTURE_ENV, gl::COMBINE_ALPHA, static_cast<GLint>(gl::MODULATE));
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_MODULATE), stage(D3DTSS_ALPHAOP));
    // Setting the mode to MODULATE is expected to give SELECTARG1 for both the color and the alpha
    // operation, which replaces the alpha MODULATE set just before.
    glTexEnvi(gl::TEXTURE_ENV, gl::TEXTURE_ENV_MODE, static_cast<GLint>(gl::MODULATE));
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_SELECTARG1), stage(D3DTSS_COLOROP));
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_SELECTARG1), stage(D3DTSS_ALPHAOP));
    // Setting the alpha combiner again shows that it still applies after the mode reset it.
    glTexEnvi(gl::TEXTURE_ENV, gl::COMBINE_ALPHA, static_cast<GLint>(gl::MODULATE));
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_MODULATE), stage(D3DTSS_ALPHAOP));
    // The color operation is set to ADD on the device directly, so the next step can show that
    // COMBINE_RGB with MODULATE leaves it alone.
    Device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    glTexEnvi(gl::TEXTURE_ENV, gl::COMBINE_RGB, static_cast<GLint>(gl::MODULATE));
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_ADD), stage(D3DTSS_COLOROP)) << "only replace is mapped";
    glTexEnvi(gl::TEXTURE_ENV, gl::COMBINE_RGB, static_cast<GLint>(gl::REPLACE));
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_SELECTARG1), stage(D3DTSS_COLOROP));
}

// The wrap modes belong to the texture they were set for: binding another texture brings its own
// (repeat until set), binding the first again brings the first's back.
TEST_F(GlTextureTest, WrapModesAreKeptWithEachTexture)
{
    const BYTE red[4] = {255, 0, 0, 255};
    const GLuint clamped = Upload(gl::RGBA, 1, 1, red);
    // Upload left clamped bound, so both wrap settings apply to it.
    glTexParameteri(gl::TEXTURE_2D, gl::TEXTURE_WRAP_S, static_cast<GLint>(gl::CLAMP));
    glTexParameteri(gl::TEXTURE_2D, gl::TEXTURE_WRAP_T, static_cast<GLint>(gl::CLAMP_TO_EDGE));
    // The second Upload binds plain, and its samplers read WRAP because nothing was set for it.
    const GLuint plain = Upload(gl::RGBA, 1, 1, red);
    EXPECT_EQ(static_cast<DWORD>(D3DTADDRESS_WRAP), SamplerState(D3DSAMP_ADDRESSU)) << "never set: repeat";
    EXPECT_EQ(static_cast<DWORD>(D3DTADDRESS_WRAP), SamplerState(D3DSAMP_ADDRESSV));
    glBindTexture(gl::TEXTURE_2D, clamped);
    EXPECT_EQ(static_cast<DWORD>(D3DTADDRESS_BORDER), SamplerState(D3DSAMP_ADDRESSU));
    EXPECT_EQ(static_cast<DWORD>(D3DTADDRESS_CLAMP), SamplerState(D3DSAMP_ADDRESSV));
    glBindTexture(gl::TEXTURE_2D, plain);
    EXPECT_EQ(static_cast<DWORD>(D3DTADDRESS_WRAP), SamplerState(D3DSAMP_ADDRESSU));
    glDeleteTextures(1, &clamped);
    GLuint again = 0;
    // The freed name is handed out again, and it must not bring back the clamp settings of the
    // deleted texture.
    glGenTextures(1, &again);
    glBindTexture(gl::TEXTURE_2D, again);
    EXPECT_EQ(static_cast<DWORD>(D3DTADDRESS_WRAP), SamplerState(D3DSAMP_ADDRESSU)) << "a new texture in an old name";
}

TEST_F(GlTextureTest, StageZeroFollowsBindingAndTexturing)
{
    const BYTE red[4] = {255, 0, 0, 255};
    GLuint name = Upload(gl::RGBA, 1, 1, red);
    IDirect3DBaseTexture9 *bound = nullptr;
    Device()->GetTexture(0, &bound);
    // A texture is bound, but with texturing off stage 0 holds no texture.
    EXPECT_EQ(nullptr, bound) << "texturing is off";
    glEnable(gl::TEXTURE_2D);
    Device()->GetTexture(0, &bound);
    EXPECT_EQ(g_gl.textures[name].texture, bound);
    // GetTexture adds a reference to any texture it returns, so that reference is dropped here.
    if (bound)
        bound->Release();
    glBindTexture(gl::TEXTURE_2D, 77);
    Device()->GetTexture(0, &bound);
    EXPECT_EQ(nullptr, bound) << "a name outside the table sets no texture";
    glBindTexture(gl::TEXTURE_2D, name);
    // Binding a valid name again does not fill stage 0 while texturing is disabled.
    glDisable(gl::TEXTURE_2D);
    Device()->GetTexture(0, &bound);
    EXPECT_EQ(nullptr, bound);
}

TEST_F(GlTextureTest, TexturedQuadShowsTheImageUpright)
{
    // 2 x 2: first row red, green; second row blue, white. The first row lies at t = 0.
    const BYTE image[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    Upload(gl::RGB, 2, 2, image);
    // Nearest filtering keeps each quarter of the window one source texel, with no blending at the
    // borders.
    glTexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MAG_FILTER, static_cast<GLint>(gl::NEAREST));
    glTexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MIN_FILTER, static_cast<GLint>(gl::NEAREST));
    // REPLACE shows the texel color as it is, not modulated by the current vertex color.
    glTexEnvi(gl::TEXTURE_ENV, gl::TEXTURE_ENV_MODE, static_cast<GLint>(gl::REPLACE));
    glEnable(gl::TEXTURE_2D);
    FullQuad();
    glDisable(gl::TEXTURE_2D);
    // These expectations read Pixel as 0xAABBGGRR with y counted from the bottom, so 0xFF0000FF is
    // red and (10, 10) is in the lower-left quarter.
    EXPECT_EQ(0xFF0000FFu, Pixel(10, 10)) << "t = 0 at the bottom: the first row's red";
    EXPECT_EQ(0xFF00FF00u, Pixel(54, 10));
    EXPECT_EQ(0xFFFF0000u, Pixel(10, 54));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(54, 54));
}

TEST_F(GlTextureTest, ReadPixelsInEveryFormat)
{
    glColor4ubv(std::vector<GLubyte>{0x10, 0x80, 0xF0, 0xFF}.data());
    glBegin(gl::TRIANGLE_STRIP);   // the upper half only
    glVertex2d(-1, 0);
    glVertex2d(1, 0);
    glVertex2d(-1, 1);
    glVertex2d(1, 1);
    glEnd();
    struct Case
    {
        GLenum format;
        std::vector<BYTE> expected;
    } cases[] = {
        {gl::RGB, {0x10, 0x80, 0xF0}},
        {gl::BGR_EXT, {0xF0, 0x80, 0x10}},
        {gl::RGBA, {0x10, 0x80, 0xF0, 0xFF}},
        {gl::BGRA_EXT, {0xF0, 0x80, 0x10, 0xFF}},
    };
    for (const Case &c : cases) {
        // Five bytes, one more than the largest format needs, are all set to 0xAA so that a write
        // past the pixel shows up.
        BYTE out[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        // Pixel (3, 40) lies in the upper half that was drawn, because y counts from the bottom.
        glReadPixels(3, 40, 1, 1, c.format, gl::UNSIGNED_BYTE, out);
        EXPECT_EQ(c.expected, std::vector<BYTE>(out, out + c.expected.size())) << std::hex << c.format;
        EXPECT_EQ(0xAA, out[c.expected.size()]) << "packed without padding";
    }

    // The whole window, bottom row first, rows packed without padding.
    std::vector<BYTE> all(kSize * kSize * 3 + 1, 0xAA);
    glReadPixels(0, 0, kSize, kSize, gl::RGB, gl::UNSIGNED_BYTE, all.data());
    EXPECT_EQ(0, all[0]) << "the bottom row is black";
    EXPECT_EQ(0x10, all[(kSize - 1) * kSize * 3]) << "the top row is drawn";
    // Rows 32 and 31 lie on either side of y = 0 in clip space, where the drawn half begins.
    EXPECT_EQ(0x10, all[32 * kSize * 3 + 5 * 3]);
    EXPECT_EQ(0, all[31 * kSize * 3 + 5 * 3]);
    EXPECT_EQ(0xAA, all.back());

    // Rectangles outside the window, and other formats or types, write nothing.
    struct Bad
    {
        GLint x, y;
        GLsizei w, h;
        GLenum format, type;
    } bad[] = {
        {-1, 0, 1, 1, gl::RGBA, gl::UNSIGNED_BYTE}, {0, -1, 1, 1, gl::RGBA, gl::UNSIGNED_BYTE},
        {63, 0, 2, 1, gl::RGBA, gl::UNSIGNED_BYTE}, {0, 63, 1, 2, gl::RGBA, gl::UNSIGNED_BYTE},
        {64, 0, 1, 1, gl::RGBA, gl::UNSIGNED_BYTE}, {0, 0, 0, 1, gl::RGBA, gl::UNSIGNED_BYTE},
        {0, 0, 1, -1, gl::RGBA, gl::UNSIGNED_BYTE}, {0, 0, 1, 1, 0x1909, gl::UNSIGNED_BYTE},
        {0, 0, 1, 1, gl::RGBA, gl::FLOAT},
    };
    for (const Bad &b : bad) {
        uint32_t out[2] = {0x5A5A5A5A, 0x5A5A5A5A};
        glReadPixels(b.x, b.y, b.w, b.h, b.format, b.type, out);
        // Only the first word is checked; every case with a nonzero size asks for at least one
        // pixel.
        EXPECT_EQ(0x5A5A5A5Au, out[0]) << b.x << "," << b.y << " " << b.w << "x" << b.h;
    }
}

TEST_F(GlTextureTest, ReadPixelsOfRectanglesSmallAndLarge)
{
    // Red left of x = 20, green from there; blue over both above y = 40.
    auto rectangle = [](double x0, double y0, double x1, double y1) {
        glBegin(gl::TRIANGLE_STRIP);
        glVertex2d(x0, y0);
        glVertex2d(x1, y0);
        glVertex2d(x0, y1);
        glVertex2d(x1, y1);
        glEnd();
    };
    // Maps a pixel coordinate to clip space with 32 pixels per unit: 20 gives -0.375 and 40 gives
    // 0.25.
    auto ndc = [](int p) { return p / 32.0 - 1.0; };
    glColor3f(1, 0, 0);
    rectangle(-1, -1, ndc(20), 1);
    glColor3f(0, 1, 0);
    rectangle(ndc(20), -1, 1, 1);
    glColor3f(0, 0, 1);
    rectangle(-1, ndc(40), 1, 1);
    // Widths and heights on both sides of what a small copy holds: each pixel at its place, the
    // bottom row first.
    struct Case
    {
        GLint x, y;
        GLsizei w, h;
    } cases[] = {{18, 38, 4, 4}, {5, 30, 16, 16}, {5, 30, 17, 16}, {5, 30, 16, 17}, {0, 0, kSize, kSize}};
    for (const Case &c : cases) {
        // One sentinel word is kept after the w * h words.
        std::vector<uint32_t> out(static_cast<size_t>(c.w) * c.h + 1, 0x5A5A5A5A);
        glReadPixels(c.x, c.y, c.w, c.h, gl::RGBA, gl::UNSIGNED_BYTE, out.data());
        int wrong = 0;
        for (GLsizei row = 0; row < c.h; ++row)
            for (GLsizei col = 0; col < c.w; ++col) {
                const int x = c.x + col, y = c.y + row;
                // RGBA bytes read as little-endian words give 0xAABBGGRR, so red is 0xFF0000FF and
                // blue is 0xFFFF0000.
                const uint32_t expected = y >= 40 ? 0xFFFF0000u : x >= 20 ? 0xFF00FF00u : 0xFF0000FFu;
                // Row 0 of the output is the rectangle's bottom row, at y = c.y.
                wrong += out[static_cast<size_t>(row) * c.w + col] != expected;
            }
        EXPECT_EQ(0, wrong) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(0x5A5A5A5Au, out.back()) << "written past the rectangle";
    }

    // Each read sees the drawing just before it.
    for (int i = 0; i < 4; ++i) {
        glColor3f(static_cast<float>(i % 2), 1, 1);
        rectangle(-1, -1, 1, 1);
        // Even passes draw cyan (0, 1, 1), read as 0xFFFFFF00; odd passes draw white. A read that
        // lagged one draw behind would show the other colour.
        EXPECT_EQ(i % 2 ? 0xFFFFFFFFu : 0xFFFFFF00u, Pixel(18, 38)) << i;
    }
}

TEST_F(GlTextureTest, DrawPixelsAtTheRasterPosition)
{
    // 4 x 2 pixels: the first row (the bottom one) green, the second red.
    std::vector<BYTE> rgba;
    for (int i = 0; i < 4; ++i)
        rgba.insert(rgba.end(), {0, 255, 0, 255});
    for (int i = 0; i < 4; ++i)
        rgba.insert(rgba.end(), {255, 0, 0, 255});
    glRasterPos2f(-1, -1);
    glTexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MAG_FILTER, static_cast<GLint>(gl::NEAREST));
    glTexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MIN_FILTER, static_cast<GLint>(gl::NEAREST));
    // Wireframe fill is set before drawing so that the check below shows glDrawPixels leaves
    // D3DFILL_WIREFRAME in place afterwards.
    glPolygonMode(gl::FRONT_AND_BACK, gl::LINE);
    glTexEnvi(gl::TEXTURE_ENV, gl::TEXTURE_ENV_MODE, static_cast<GLint>(gl::REPLACE));
    glDrawPixels(4, 2, gl::RGBA, gl::UNSIGNED_BYTE, rgba.data());
    EXPECT_EQ(static_cast<DWORD>(D3DFILL_WIREFRAME), RenderState(D3DRS_FILLMODE)) << "the fill mode is restored";
    // The image's first row lands on window row 0 and its second row on row 1; column 5 and row 3
    // lie outside the 4 x 2 block and stay black.
    EXPECT_EQ(0xFF00FF00u, Pixel(1, 0));
    EXPECT_EQ(0xFF0000FFu, Pixel(1, 1));
    EXPECT_EQ(kBlack, Pixel(5, 0));
    EXPECT_EQ(kBlack, Pixel(1, 3));
    GLint raster[4];
    glGetIntegerv(gl::CURRENT_RASTER_POSITION, raster);
    // The test pins x at -1 and the fourth component at 1, so drawing the pixels does not move the
    // raster position.
    EXPECT_EQ(-1, raster[0]);
    EXPECT_EQ(1, raster[3]);
}

TEST_F(GlTextureTest, TexturesOfTheOnlyContextGoWithIt)
{
    const BYTE red[4] = {255, 0, 0, 255};
    Upload(gl::RGBA, 1, 1, red);
    // A texture left behind by a device that no longer exists goes too.
    g_gl.textures[1].owner = reinterpret_cast<IDirect3DDevice9 *>(0x10);
    wglMakeCurrent(NULL, NULL);
    EXPECT_TRUE(wglDeleteContext(m_hRC));
    m_hRC = NULL;
    // Deleting the only context empties the table, including the entry whose owner is not that
    // context's device.
    EXPECT_EQ(0u, g_gl.textures.GetCount());
}
