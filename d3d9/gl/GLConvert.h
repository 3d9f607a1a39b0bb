// Conversions between OpenGL values and Direct3D 9 ones, free of any device: colours, compare
// functions, blend factors, cull modes, viewport and scissor rectangles, primitive counts, the
// in-memory bitmap image, texture image preparation, buffer vertex formats and name allocation.
#pragma once

#include "GLTypes.h"
#include "Helpers.h"

#include <windows.h>
#include <d3d9.h>

#include <cstdint>
#include <vector>


namespace kgl {

// Byte buffers whose allocation failure ends the process with the shared out-of-memory message,
// as every other allocation of the library does.
template <class T>
struct KavroAllocator
{
    using value_type = T;
    KavroAllocator() = default;
    template <class U>
    KavroAllocator(const KavroAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(::KavroAlloc(n * sizeof(T))); }
    void deallocate(T *p, size_t) { ::KavroFree(p); }
    template <class U>
    bool operator==(const KavroAllocator<U> &) const { return true; }
    template <class U>
    bool operator!=(const KavroAllocator<U> &) const { return false; }
};
using ByteBuffer = std::vector<BYTE, KavroAllocator<BYTE>>;

// ---- Colours ------------------------------------------------------------------------------------

// A component in 0..1 as a byte (c x 255 truncated); values outside 0..1 are clamped so that one
// component never spills into its neighbours.
BYTE ComponentToByte(double c);
D3DCOLOR MakeD3DColor(double r, double g, double b, double a);
// RGBA bytes in memory order as a D3DCOLOR 0xAARRGGBB.
D3DCOLOR RGBABytesToD3DColor(const BYTE *rgba);
// Red and blue exchanged in a 32-bit colour word.
inline uint32_t ExchangeRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16); }

// glGetIntegerv mappings: a byte 0..255 to 0..2147483647, a depth 0..1 to 0..2147483647.
GLint ColorByteToInt(BYTE b);
GLint DepthToInt(double d);

// ---- Enumerations -------------------------------------------------------------------------------

DWORD ToD3DCompareFunc(GLenum func);              // 0 for an unknown function
bool FromD3DCompareFunc(DWORD cmp, GLenum &func); // false outside NEVER..ALWAYS
DWORD ToD3DBlendSrc(GLenum factor);               // 0 for a factor that is no source factor
DWORD ToD3DBlendDst(GLenum factor);               // 0 for a factor that is no destination factor
bool FromD3DBlend(DWORD blend, GLenum &factor);
bool FromD3DStencilOp(DWORD op, GLenum &glop);
// The Direct3D cull mode that culls `face` when `frontFace` winds the front faces.
DWORD CullModeFor(GLenum face, GLenum frontFace);

// ---- Viewport and scissor ------------------------------------------------------------------------

// OpenGL's lower-left window rectangle turned into Direct3D's upper-left one within `client`.
D3DVIEWPORT9 ViewportFor(GLint x, GLint y, GLsizei width, GLsizei height, const RECT &client);
RECT ScissorFor(GLint x, GLint y, GLsizei width, GLsizei height, const RECT &client);

// ---- Primitives ---------------------------------------------------------------------------------

struct PrimitiveRun
{
    D3DPRIMITIVETYPE type;
    UINT count;        // primitives; 0 when nothing is drawn
};

// The single Direct3D primitive run of an OpenGL mode over n vertices (or indices). Line loops,
// quads and quad strips are drawn in pieces by their callers and answer a count of 0 here.
PrimitiveRun PrimitiveFor(GLenum mode, UINT n);

// The lists of a multi-draw joined into one draw of their base primitive: strips, fans and
// polygons become triangle lists, line strips line lists. The base list type of a mode; false for
// modes drawn in pieces (line loops, quads).
bool BaseListType(GLenum mode, D3DPRIMITIVETYPE &type);
// The indices that a list of n vertices of `mode` gives as its base list.
UINT BaseListLength(GLenum mode, UINT n);
// Writes those indices, at(k) being the list's k-th vertex. Every triangle of a strip keeps the
// facing the strip gives it.
template <class At>
void WriteBaseList(GLenum mode, UINT n, At at, uint32_t *out)
{
    const UINT length = BaseListLength(mode, n);
    switch (mode) {
    case gl::TRIANGLE_STRIP:
    case gl::QUAD_STRIP:
        for (UINT k = 0; 3 * k < length; ++k, out += 3) {
            out[0] = at(k & 1 ? k + 1 : k);
            out[1] = at(k & 1 ? k : k + 1);
            out[2] = at(k + 2);
        }
        return;
    case gl::TRIANGLE_FAN:
    case gl::POLYGON:
        for (UINT k = 0; 3 * k < length; ++k, out += 3) {
            out[0] = at(0);
            out[1] = at(k + 1);
            out[2] = at(k + 2);
        }
        return;
    case gl::LINE_STRIP:
        for (UINT k = 0; 2 * k < length; ++k, out += 2) {
            out[0] = at(k);
            out[1] = at(k + 1);
        }
        return;
    default:
        for (UINT k = 0; k < length; ++k)
            out[k] = at(k);
    }
}

// ---- Bitmaps and texture images -----------------------------------------------------------------

constexpr uint32_t kBitmapHeaderBytes = 54;

// Writes a bottom-up BMP file image of width x height pixels of `bits` (24 or 32) per pixel from
// `pixels` (rows tightly packed, copied in the order given, each padded to four bytes). Answers the
// file size; writes nothing when dst is NULL or smaller, or pixelBytes is short of the image.
uint32_t BuildBitmapImage(BYTE *dst, uint32_t dstSize, uint32_t width, uint32_t height, uint32_t bits,
                          const BYTE *pixels, uint32_t pixelBytes);

// Bits per pixel of an upload or draw format (24 or 32), 0 for any other format.
uint32_t BitsOfFormat(GLenum format);

// An OpenGL texture image prepared for the bitmap: at least 4 x 4 (smaller sides enlarged by
// repeating pixels), rows in reverse order so that the first source row becomes texture row 0,
// pixels in the bitmap's blue-green-red(-alpha) order. A 32-bit image whose alpha bytes are all
// zero gets alpha 1 in its first stored pixel so that its alpha channel survives the decoder.
struct TextureImage
{
    uint32_t width = 0, height = 0, bits = 0;
    ByteBuffer pixels;
};
bool PrepareTextureImage(GLenum format, uint32_t width, uint32_t height, const BYTE *pixels, TextureImage &out);

// The 4 x 4 texture of a failed upload: opaque white with both diagonals opaque black, as a BMP.
ByteBuffer FailureBitmap();

// ---- Buffer vertex formats ----------------------------------------------------------------------

struct BufferFormat
{
    DWORD fvf = 0;
    DWORD stride = 0;          // stride of the converted data
    DWORD colourOffset = 0;    // byte offset of a colour to convert, 0 for none
    bool widen = false;        // 32-byte vertices become 36-byte ones with a colour after the normal
};
// False for a stride without a vertex format.
bool BufferFormatForStride(DWORD stride, BufferFormat &format);

// Converts vertex data in place to the chosen format: colours from RGBA bytes (colourArray) or the
// current colour; widening grows `data`.
void ConvertBufferVertices(ByteBuffer &data, const BufferFormat &format, bool colourArray, D3DCOLOR current);

// ---- Device creation ----------------------------------------------------------------------------

// The multisample quality values tried in turn for a remembered sample count: the count (none for
// 1 or less), then halved until 0, which is always the last attempt. 8 gives 8, 4, 2, 0.
std::vector<UINT> SampleAttempts(UINT sampleCount);

// ---- Names --------------------------------------------------------------------------------------

// Hands out n names: free names (isFree(name) for 1 .. count - 1) from 1 upward, written from
// names[n - 1] backwards; the rest are new names from max(count, 1) upward, written from names[0].
// Answers the highest name handed out (0 for none).
template <class IsFree>
GLuint AllocateNames(GLsizei n, GLuint *names, uint32_t count, IsFree isFree)
{
    if (n <= 0 || !names)
        return 0;
    GLuint highest = 0;
    GLsizei back = n;
    for (uint32_t name = 1; name < count && back > 0; ++name)
        if (isFree(name)) {
            names[--back] = name;
            if (name > highest)
                highest = name;
        }
    GLuint next = count < 1 ? 1 : count;
    for (GLsizei i = 0; i < back; ++i, ++next) {
        names[i] = next;
        highest = next;
    }
    return highest;
}

// ---- DirectX version ----------------------------------------------------------------------------

// major x 0x10000 + minor x 0x100 + letter index (a = 1); text such as "9.0c" (no letter for a blank).
DWORD DirectXVersionNumber(DWORD major, DWORD minor, char letter);
void DirectXVersionText(DWORD major, DWORD minor, char letter, char *text, size_t size);

} // namespace kgl
