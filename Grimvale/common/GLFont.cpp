#include "GLFont.h"

#include "Common.h"
#include "Timeline.h"

#include <AnsweringWaits.h>
#include <Helpers.h>

#include <cstring>
#include <memory>
#include <vector>

std_vector<GLFONT *, 2> g_GLFontCache;
GLFONT *g_CurrentGLFont = NULL;

namespace {

bool SameLogFont(const LOGFONTA &la, const LOGFONTA &lb)
{
    return la.lfHeight == lb.lfHeight && la.lfWidth == lb.lfWidth && la.lfEscapement == lb.lfEscapement &&
           la.lfOrientation == lb.lfOrientation && la.lfWeight == lb.lfWeight && la.lfItalic == lb.lfItalic &&
           la.lfUnderline == lb.lfUnderline && la.lfStrikeOut == lb.lfStrikeOut && la.lfCharSet == lb.lfCharSet &&
           la.lfOutPrecision == lb.lfOutPrecision && la.lfClipPrecision == lb.lfClipPrecision &&
           la.lfQuality == lb.lfQuality && la.lfPitchAndFamily == lb.lfPitchAndFamily &&
           strncmp(la.lfFaceName, lb.lfFaceName, LF_FACESIZE) == 0;
}

bool SameDescription(const OPENGLFONT &a, const OPENGLFONT &b)
{
    return SameLogFont(a.logfont, b.logfont) && a.color == b.color && a.bkcolor == b.bkcolor &&
           a.bottomcolor == b.bottomcolor && a.bkbottomcolor == b.bkbottomcolor &&
           a.shadedcolors == b.shadedcolors && a.bkmode == b.bkmode &&
           a.unicoderangefirst == b.unicoderangefirst && a.unicoderangelast == b.unicoderangelast &&
           a.sizeable == b.sizeable;
}

// The colour of row k of rows: the top colour, or the gradient towards the bottom one.
uint32_t RowColour(uint32_t top, uint32_t bottom, bool shaded, int k, int rows)
{
    if (!shaded || top == bottom || rows <= 1)
        return top;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int start = static_cast<int>((top >> shift) & 0xFF), end = static_cast<int>((bottom >> shift) & 0xFF);
        int value = static_cast<int>(start + static_cast<double>(end - start) * k / (rows - 1));
        result |= static_cast<uint32_t>(value & 0xFF) << shift;
    }
    return result;
}


// ---- Glyph masks ---------------------------------------------------------------------------------
// What GDI draws of each character does not depend on a font's colours: fonts that differ only in
// their colours (a button's looks, the same face bright and dim) share one rasterisation. The
// masks of a face can also be made ahead on a thread of their own (PrefetchGLFontMasks), since
// GDI needs no OpenGL context; the window thread then only colours them and makes the textures.

struct GlyphMask
{
    int width = 0, height = 0, textureWidth = 0, textureHeight = 0;
    std::vector<uint8_t> covered;   // textureWidth x textureHeight, top row first: 1 where GDI drew
};

using GlyphMasks = std::vector<GlyphMask>;

struct FontMasks
{
    LOGFONTA logfont;
    uint16_t first, last;
    HANDLE ready;   // set once a prefetch has made the masks; none for masks made on the spot
    bool made;
    // Shared with the fonts coloured from them, which make their glyphs' textures later.
    std::shared_ptr<const GlyphMasks> glyphs;
};

struct PrefetchJob
{
    OPENGLFONT description;
    std::vector<uint8_t> fontFile;   // installed around the rasterisation when not empty
};

// The window thread waits for the prefetch thread (its lock, its masks, its end); the prefetch may
// be showing a box meanwhile, so every wait answers what the box's thread sends the window.
struct MaskCache
{
    AnsweringLock lock;
    std::vector<FontMasks *> masks;
    std::vector<PrefetchJob> jobs;
    HANDLE thread = NULL;
    bool running = false;   // the thread takes jobs until it finds none left
};

MaskCache &Masks()
{
    static MaskCache cache;
    return cache;
}

volatile LONG g_nMaskRasterisations = 0;

bool MasksMatch(const FontMasks &m, const OPENGLFONT &d)
{
    return SameLogFont(m.logfont, d.logfont) && m.first == d.unicoderangefirst && m.last == d.unicoderangelast;
}

// Masks of the description's face and range in the cache, or none. Caller holds the lock.
FontMasks *FindMasks(const OPENGLFONT &d)
{
    for (FontMasks *m : Masks().masks)
        if (MasksMatch(*m, d))
            return m;
    return NULL;
}

// New masks of the description's face and range, not made yet, added to the cache; ready is the
// event a prefetch sets once it has made them, none for masks made on the spot. Caller holds the
// lock.
FontMasks *AddMasks(const OPENGLFONT &d, HANDLE ready)
{
    FontMasks *m = new FontMasks();
    m->logfont = d.logfont;
    m->first = d.unicoderangefirst;
    m->last = d.unicoderangelast;
    m->ready = ready;
    m->made = false;
    Masks().masks.push_back(m);
    return m;
}

// The masks of the description's face and range in the cache (added when asked and missing),
// once a prefetch making them is done; none when missing.
FontMasks *SettledMasks(const OPENGLFONT &d, bool add)
{
    MaskCache &cache = Masks();
    cache.lock.lock();
    FontMasks *m = FindMasks(d);
    if (!m && add)
        m = AddMasks(d, NULL);
    const HANDLE ready = m ? m->ready : NULL;
    cache.lock.unlock();
    // A prefetch is done with its masks once they are ready; only the window thread makes the
    // others.
    if (ready)
        WaitAnsweringMessages(ready, INFINITE);
    return m;
}

// Rasterises one character; false when GDI fails.
bool RasteriseMask(HDC dc, HBRUSH brush, wchar_t c, GlyphMask &glyph)
{
    SIZE extent = {};
    if (!GetTextExtentPoint32W(dc, &c, 1, &extent))
        return false;
    glyph.width = extent.cx;
    glyph.height = extent.cy;
    glyph.textureWidth = static_cast<int>(GetTextureValidDimension(static_cast<uint32_t>(extent.cx)));
    glyph.textureHeight = static_cast<int>(GetTextureValidDimension(static_cast<uint32_t>(extent.cy)));
    int tw = glyph.textureWidth, th = glyph.textureHeight;
    if (tw <= 0 || th <= 0)
        return false;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = tw;
    info.bmiHeader.biHeight = th;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = NULL;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    if (!dib || !bits) {
        if (dib)
            DeleteObject(dib);
        return false;
    }
    HGDIOBJ old = SelectObject(dc, dib);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Rectangle(dc, -1, -1, tw + 1, th + 1);
    TextOutW(dc, 0, 0, &c, 1);
    GdiFlush();
    SelectObject(dc, oldBrush);
    glyph.covered.resize(static_cast<size_t>(tw) * th);
    const DWORD *dibPixels = static_cast<const DWORD *>(bits);
    for (int k = 0; k < th; ++k) {
        const DWORD *src = dibPixels + static_cast<size_t>(th - 1 - k) * tw;   // the DIB runs bottom-up
        uint8_t *dst = glyph.covered.data() + static_cast<size_t>(k) * tw;
        for (int x = 0; x < tw; ++x)
            dst[x] = src[x] ? 1 : 0;
    }
    SelectObject(dc, old);
    DeleteObject(dib);
    return true;
}

// Every character of the masks' range through GDI; false when GDI fails for one of them.
bool RasteriseMasks(FontMasks &m)
{
    InterlockedIncrement(&g_nMaskRasterisations);
    auto glyphs = std::make_shared<GlyphMasks>(static_cast<size_t>(m.last - m.first + 1));
    HDC dc = CreateCompatibleDC(NULL);
    HFONT gdiFont = dc ? CreateFontIndirectA(&m.logfont) : NULL;
    HGDIOBJ oldFont = gdiFont ? SelectObject(dc, gdiFont) : NULL;
    HBRUSH brush = oldFont ? CreateSolidBrush(RGB(0, 0, 0)) : NULL;
    bool ok = brush != NULL;
    if (brush) {
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        for (size_t i = 0; ok && i < glyphs->size(); ++i)
            ok = RasteriseMask(dc, brush, static_cast<wchar_t>(m.first + i), (*glyphs)[i]);
        DeleteObject(brush);
    }
    if (oldFont)
        SelectObject(dc, oldFont);
    if (gdiFont)
        DeleteObject(gdiFont);
    if (dc)
        DeleteDC(dc);
    if (ok)
        m.glyphs = glyphs;
    return ok;
}

DWORD WINAPI PrefetchMasks(void *)
{
    MaskCache &cache = Masks();
    for (size_t i = 0;; ++i) {
        cache.lock.lock();
        if (i >= cache.jobs.size()) {
            cache.jobs.clear();
            cache.running = false;
            cache.lock.unlock();
            return 0;
        }
        PrefetchJob job = cache.jobs[i];
        FontMasks *m =
            FindMasks(job.description) ? NULL : AddMasks(job.description, CreateEventA(NULL, TRUE, FALSE, NULL));
        cache.lock.unlock();
        if (!m)
            continue;
        // The face of a font file is known to GDI only while the file is installed.
        HANDLE installed = NULL;
        if (!job.fontFile.empty()) {
            DWORD fonts = 0;
            installed = AddFontMemResourceEx(job.fontFile.data(), static_cast<DWORD>(job.fontFile.size()), NULL, &fonts);
        }
        const bool made = (job.fontFile.empty() || installed) && RasteriseMasks(*m);
        if (installed)
            RemoveFontMemResourceEx(installed);
        cache.lock.lock();
        m->made = made;
        cache.lock.unlock();
        SetEvent(m->ready);
    }
}

// The masks of the description's face and range: a prefetch's (waited for) or made now.
const FontMasks *MasksFor(const OPENGLFONT &d)
{
    FontMasks *m = SettledMasks(d, true);
    if (!m->made)
        m->made = RasteriseMasks(*m);
    return m->made ? m : NULL;
}

GLFONT *FindCachedFont(const OPENGLFONT &d)
{
    for (GLFONT *font : g_GLFontCache)
        if (SameDescription(font->description, d))
            return font;
    return NULL;
}

} // namespace

struct GLFontCoverage
{
    std::shared_ptr<const GlyphMasks> glyphs;
};

namespace {

int GlyphCount(const GLFONT *font)
{
    return font->description.unicoderangelast - font->description.unicoderangefirst + 1;
}

void FreeFont(GLFONT *font)
{
    for (int i = 0, n = GlyphCount(font); i < n; ++i)
        DeleteGLTexture(font->glyphs[i].texture);
    delete[] font->glyphs;
    delete font->coverage;
    delete font;
}

// The font's glyphs take their sizes from the masks now and their textures when first drawn.
GLFONT *RasteriseFont(const OPENGLFONT &d)
{
    const FontMasks *masks = MasksFor(d);
    if (!masks)
        return NULL;
    const int count = d.unicoderangelast - d.unicoderangefirst + 1;
    GLFONT *font = new GLFONT{d, new GLGLYPH[count](), 1, new GLFontCoverage{masks->glyphs}};
    for (int i = 0; i < count; ++i) {
        const GlyphMask &mask = (*masks->glyphs)[static_cast<size_t>(i)];
        GLGLYPH &glyph = font->glyphs[i];
        glyph.width = mask.width;
        glyph.height = mask.height;
        glyph.textureWidth = mask.textureWidth;
        glyph.textureHeight = mask.textureHeight;
    }
    return font;
}

// Glyph index of the font coloured from its mask into a new texture; false when it cannot be made.
bool MakeGlyphTexture(GLFONT *font, int index)
{
    if (!font->coverage || !font->coverage->glyphs)
        return false;
    const OPENGLFONT &d = font->description;
    const GlyphMask &mask = (*font->coverage->glyphs)[static_cast<size_t>(index)];
    const int tw = mask.textureWidth, th = mask.textureHeight;
    const bool shaded = d.shadedcolors != 0;
    std_vector<DWORD, 2> buffer;
    buffer.SetSize(static_cast<uint32_t>(tw * th));
    for (int k = 0; k < th; ++k) {
        uint32_t fore = SwapRedBlue(RowColour(d.color, d.bottomcolor, shaded, k, th));
        uint32_t back = d.bkmode == 1 ? 0 : SwapRedBlue(RowColour(d.bkcolor, d.bkbottomcolor, shaded, k, th));
        const uint8_t *src = mask.covered.data() + static_cast<size_t>(k) * tw;
        DWORD *dst = buffer.GetData() + static_cast<size_t>(k) * tw;
        for (int x = 0; x < tw; ++x)
            dst[x] = src[x] ? fore : back;
    }
    // Each texture is a mark of its own: on a Direct3D 9 renderer of a busy machine one can take
    // a good part of a second, and a menu's first frame makes dozens, so whoever waits for that
    // frame sees the game go on.
    MarkTimelineF("font texture %s %ld U+%04X", d.logfont.lfFaceName, static_cast<long>(d.logfont.lfHeight),
                  static_cast<unsigned>(d.unicoderangefirst + index));
    font->glyphs[index].texture = CreateGLTexture(tw, th, buffer.GetData(), GL_BGRA);
    return font->glyphs[index].texture != NULL;
}

// The glyph of character c with its texture, or none: a character outside the font's range has no
// glyph and is skipped, as is one whose texture cannot be made.
const GLGLYPH *DrawnGlyphOf(GLFONT *font, char c)
{
    const int index = static_cast<signed char>(c) - font->description.unicoderangefirst;
    return GetGLGlyphTexture(font, index) ? &font->glyphs[index] : NULL;
}

// The same for measuring: the glyph's size without its texture.
const GLGLYPH *GlyphOf(const GLFONT *font, char c)
{
    const int index = static_cast<signed char>(c) - font->description.unicoderangefirst;
    return index < 0 || index >= GlyphCount(font) ? NULL : &font->glyphs[index];
}

void DrawGlyphStrip(const GLTEXTURE *texture, double left, double top, double right, double bottom)
{
    BindGLTexture(texture);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2d(0, 0);
    glVertex3d(left, top, 0);
    glTexCoord2d(1, 0);
    glVertex3d(right, top, 0);
    glTexCoord2d(0, 1);
    glVertex3d(left, bottom, 0);
    glTexCoord2d(1, 1);
    glVertex3d(right, bottom, 0);
    glEnd();
}

} // namespace

GLFONT *CreateGLFont(const OPENGLFONT *description)
{
    if (!description)
        return NULL;
    if (GLFONT *font = FindCachedFont(*description)) {
        ++font->refCount;
        return font;
    }
    if (description->unicoderangelast < description->unicoderangefirst)
        return NULL;
    GLFONT *font = RasteriseFont(*description);
    if (font)
        g_GLFontCache.Append(font);
    return font;
}

void ReleaseGLFont(GLFONT *font)
{
    uint32_t index = g_GLFontCache.IndexOf(font);
    if (!font || index == KV_NOT_FOUND)
        return;
    if (font->refCount > 1) {
        --font->refCount;
        return;
    }
    g_GLFontCache.RemoveAt(index);
    if (g_GLFontCache.IsEmpty())
        g_GLFontCache.Free();
    if (g_CurrentGLFont == font)
        g_CurrentGLFont = NULL;
    FreeFont(font);
}

const GLTEXTURE *GetGLGlyphTexture(GLFONT *font, int index)
{
    if (!font || index < 0 || index >= GlyphCount(font))
        return NULL;
    GLGLYPH &glyph = font->glyphs[index];
    if (!glyph.texture)
        MakeGlyphTexture(font, index);
    return glyph.texture;
}

void SetCurrentGLFont(GLFONT *font) { g_CurrentGLFont = font; }

void GetGLTextExtent(const char *text, double out[2])
{
    if (!out)
        return;
    out[0] = out[1] = 0;
    GLFONT *font = g_CurrentGLFont;
    if (!font || !text)
        return;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    int widthSum = 0, maxHeight = 0;
    for (const char *p = text; *p; ++p) {
        const GLGLYPH *glyph = GlyphOf(font, *p);
        if (!glyph)
            continue;
        if (font->description.sizeable) {
            if (glyph->height > 0)
                out[0] += static_cast<double>(glyph->width) / glyph->height;
        } else {
            widthSum += glyph->width;
            maxHeight = glyph->height > maxHeight ? glyph->height : maxHeight;
        }
    }
    if (!font->description.sizeable) {
        out[0] = viewport[2] ? widthSum * 2.0 / viewport[2] : 0;
        out[1] = viewport[3] ? maxHeight * 2.0 / viewport[3] : 0;
    }
}

void DrawGLText(const char *text, const GLTEXTPLACEMENT *placement)
{
    GLFONT *font = g_CurrentGLFont;
    if (!font || !text || !placement)
        return;
    GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    GLboolean blend = glIsEnabled(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    const GLTEXTPLACEMENT &at = *placement;
    if (font->description.sizeable) {
        if (at.mode == 1) {
            double h = at.y - at.bottom, pen = at.x;
            for (const char *p = text; *p; ++p) {
                const GLGLYPH *glyph = DrawnGlyphOf(font, *p);
                if (!glyph || glyph->height <= 0)
                    continue;
                double advance = h * glyph->width / glyph->height * at.scale;
                double quadHeight = h * glyph->textureHeight / glyph->height;
                double quadWidth = quadHeight * glyph->textureWidth / glyph->textureHeight * at.scale;
                DrawGlyphStrip(glyph->texture, pen, at.y, pen + quadWidth, at.y - quadHeight);
                pen += advance;
            }
        }
    } else {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        // Alignments outside 0 to 3 draw nothing.
        if (viewport[2] > 0 && viewport[3] > 0 && at.alignment >= 0 && at.alignment <= 3) {
            double px = 2.0 / viewport[2], py = 2.0 / viewport[3];
            bool backwards = at.alignment == 1 || at.alignment == 3;
            bool hanging = at.alignment >= 2;
            size_t length = strlen(text);
            double pen = at.x;
            for (size_t i = 0; i < length; ++i) {
                const GLGLYPH *glyph = DrawnGlyphOf(font, text[backwards ? length - 1 - i : i]);
                if (!glyph)
                    continue;
                double quadWidth = glyph->textureWidth * px, quadHeight = glyph->textureHeight * py;
                double left = backwards ? pen - glyph->width * px : pen;
                double top = hanging ? at.y : at.y + quadHeight;
                DrawGlyphStrip(glyph->texture, left, top, left + quadWidth, top - quadHeight);
                pen += backwards ? -glyph->width * px : glyph->width * px;
            }
        }
    }

    glDisable(GL_TEXTURE_2D);
    if (!blend)
        glDisable(GL_BLEND);
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
}

void PrefetchGLFontMasks(const OPENGLFONT *description, const void *fontFile, uint32_t size)
{
    if (!description || description->unicoderangelast < description->unicoderangefirst)
        return;
    MaskCache &cache = Masks();
    PrefetchJob job;
    job.description = *description;
    if (fontFile && size)
        job.fontFile.assign(static_cast<const uint8_t *>(fontFile), static_cast<const uint8_t *>(fontFile) + size);
    cache.lock.lock();
    bool queued = FindMasks(*description) != NULL;
    for (const PrefetchJob &other : cache.jobs)
        queued = queued || SameGLFontFace(&other.description, description);
    if (!queued)
        cache.jobs.push_back(job);
    // A thread that has run out of jobs ends; a new job then needs a new one.
    const bool start = !queued && !cache.running;
    HANDLE finished = NULL;
    if (start) {
        cache.running = true;
        finished = cache.thread;
        cache.thread = NULL;
    }
    cache.lock.unlock();
    if (!start)
        return;
    if (finished) {
        WaitAnsweringMessages(finished, INFINITE);
        CloseHandle(finished);
    }
    HANDLE thread = CreateThread(NULL, 0, PrefetchMasks, NULL, 0, NULL);
    cache.lock.lock();
    cache.thread = thread;
    if (!thread) {
        // No thread: the fonts are rasterised when they are first made, as without a prefetch.
        cache.jobs.clear();
        cache.running = false;
    }
    cache.lock.unlock();
}

bool GLFontNeedsGDI(const OPENGLFONT *description)
{
    if (!description || FindCachedFont(*description))
        return false;
    const FontMasks *m = SettledMasks(*description, false);
    return !m || !m->made;
}

bool SameGLFontFace(const OPENGLFONT *a, const OPENGLFONT *b)
{
    return SameLogFont(a->logfont, b->logfont) && a->unicoderangefirst == b->unicoderangefirst &&
           a->unicoderangelast == b->unicoderangelast;
}

void ReleaseGLFontMasks()
{
    MaskCache &cache = Masks();
    if (cache.thread) {
        WaitAnsweringMessages(cache.thread, INFINITE);
        CloseHandle(cache.thread);
        cache.thread = NULL;
    }
    for (FontMasks *m : cache.masks) {
        if (m->ready)
            CloseHandle(m->ready);
        delete m;
    }
    cache.masks.clear();
    cache.masks.shrink_to_fit();
}

uint32_t GetGLFontRasterisations() { return static_cast<uint32_t>(g_nMaskRasterisations); }
