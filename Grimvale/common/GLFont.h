// Glyph-texture fonts: every character of a range rasterised once by GDI into its own texture,
// shared through a program-wide cache of reference-counted fonts. One font is current at a time.
#pragma once

#include "GLTexture.h"

#include <Vector.h>

#include <cstdint>

struct OPENGLFONT
{
    LOGFONTA logfont;
    uint32_t color;          // 0xAABBGGRR, glyph pixels (top colour when shaded)
    uint32_t bkcolor;        // background pixels (top colour when shaded)
    uint32_t bottomcolor;
    uint32_t bkbottomcolor;
    int shadedcolors;
    int bkmode;              // 1: transparent background
    uint16_t unicoderangefirst;
    uint16_t unicoderangelast;
    int sizeable;
};

struct GLGLYPH
{
    int width;
    int height;
    int textureWidth;
    int textureHeight;
    GLTEXTURE *texture;
};

// What GDI drew of a font's characters, kept for the glyph textures not made yet.
struct GLFontCoverage;

struct GLFONT
{
    OPENGLFONT description;
    GLGLYPH *glyphs;
    int refCount;
    // A glyph's texture is made the first time the glyph is drawn: a menu draws a few characters
    // of each face, and every texture costs a Direct3D 9 renderer one upload through D3DX.
    GLFontCoverage *coverage = NULL;
};

struct GLTEXTPLACEMENT
{
    double x;
    double y;
    int alignment;
    double bottom;
    double scale;
    int mode;
};

extern std_vector<GLFONT *, 2> g_GLFontCache;
extern GLFONT *g_CurrentGLFont;

GLFONT *CreateGLFont(const OPENGLFONT *description);
// Has the GDI part of the description's font (every character of its face and range, whatever its
// colours) made on a thread of its own, so that a later CreateGLFont only colours it and makes the
// textures. fontFile, when given, is a font file whose face the description names: it is installed
// for the thread's work only. Any thread; CreateGLFont waits for a prefetch it needs.
void PrefetchGLFontMasks(const OPENGLFONT *description, const void *fontFile, uint32_t size);
// Whether making the description's font needs GDI to know its face: false when the font is made
// already or its face's characters are (a prefetch under way is waited for).
bool GLFontNeedsGDI(const OPENGLFONT *description);
// Whether two descriptions give the same characters through GDI: the same face, size, style and
// range, whatever their colours.
bool SameGLFontFace(const OPENGLFONT *a, const OPENGLFONT *b);
// Waits for a running prefetch and frees what every face's rasterisation left (window thread).
void ReleaseGLFontMasks();
// How many times a face's characters went through GDI, for tests.
uint32_t GetGLFontRasterisations();
// The texture of glyph index of the font, made now when it is not made yet (window thread, with
// the OpenGL context current); none for an index outside the font or a texture that cannot be made.
const GLTEXTURE *GetGLGlyphTexture(GLFONT *font, int index);
void ReleaseGLFont(GLFONT *font);
void SetCurrentGLFont(GLFONT *font);
void GetGLTextExtent(const char *text, double out[2]);
void DrawGLText(const char *text, const GLTEXTPLACEMENT *placement);
