// Interfaces and exports of the engine's shaders and textures.
//
// A shader holds the Cg source of one program (vertex or fragment: its type code says which),
// compiles it on demand and keeps the handles of the uniforms the engine sets when it draws.
// A texture holds raw pixels (rows from the top, R, G, B or R, G, B, A bytes), becomes an
// OpenGL texture when drawing first needs it and can draw itself into a GDI device context or
// as one textured OpenGL quad.
#pragma once

#include "KavroEngine.h"
#include "KavroInterfaces.h"
#include "KavroTypes.h"

// Selector of a shader's texts.
enum : UINT {
    SHADERCODE_TEMPORARY = 0,   // kept, streamed and returned, never compiled
    SHADERCODE_PROGRAM = 1,     // the source Compile translates
};

struct IKavroEngineShader : IKavroEngineObject
{
    // Copies at most size - 1 characters and terminates (an empty text gives one terminator);
    // buffer is wchar_t* when wide, else char* (the low byte of each character).
    virtual HRESULT STDMETHODCALLTYPE GetProgramCode(UINT which, void *buffer, UINT size, BOOL wide) = 0;
    // The character count including the terminator, 0 for a text never set.
    virtual HRESULT STDMETHODCALLTYPE GetProgramCodeLength(UINT which, UINT *out) = 0;
    // NULL empties the text. Setting the program code marks the shader for compiling.
    virtual HRESULT STDMETHODCALLTYPE SetProgramCode(UINT which, const void *text, BOOL wide) = 0;
    // E_ABORT for an empty program code, E_FAIL when the runtime builds no program.
    virtual HRESULT STDMETHODCALLTYPE Compile() = 0;
    virtual HRESULT STDMETHODCALLTYPE DestroyProgram() = 0;
};

// Where Draw mode 0 puts the texture: a rectangle of a device context. A nonzero high byte of
// background fills the rectangle with the colour (low 24 bits) before an RGBA texture is
// blended onto it; without it an RGBA texture is blended onto black.
struct TextureDrawTarget
{
    HDC dc;
    int32_t x, y;
    int32_t width, height;
    uint32_t background;
};

enum : UINT {
    TEXTUREDRAW_GDI = 0,        // argument: TextureDrawTarget
    TEXTUREDRAW_OPENGL = 1,     // argument: four VERTEX3DT, the corners of a quad in order
};

enum : UINT {
    TEXTUREFILTER_MAG = 0,
    TEXTUREFILTER_MIN = 1,
};

struct IKavroEngineTexture : IKavroEngineObject
{
    virtual HRESULT STDMETHODCALLTYPE GetWidth(UINT *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHeight(UINT *out) = 0;
    // which 0 magnification, 1 minification; value 0 nearest, 1 linear.
    virtual HRESULT STDMETHODCALLTYPE GetFilter(UINT which, int *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFilter(UINT which, int value) = 0;
    // Copy the first size bytes of the pixels out or in; size may not exceed the pixel data.
    // E_ABORT when the texture holds no pixels (freed after upload).
    virtual HRESULT STDMETHODCALLTYPE GetPixels(void *buffer, UINT size) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPixels(const void *data, UINT size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPixelDataSize(UINT *out) = 0;
    // Creates the OpenGL texture in the current context (E_FAIL without one).
    virtual HRESULT STDMETHODCALLTYPE Upload() = 0;
    // Hands the OpenGL name to the factory for deletion in its context; E_ABORT without one.
    virtual HRESULT STDMETHODCALLTYPE ReleaseGLTexture() = 0;
    virtual HRESULT STDMETHODCALLTYPE Draw(UINT mode, const void *argument) = 0;
};

extern "C" {

// ---- Shaders ------------------------------------------------------------------------------------

// riid IID_IKavroEngineShader, classId CLSID_VertexShader or CLSID_FragmentShader (else E_NOTIMPL
// with *out NULL). The new shader is listed by the factory, has no parent and no texts.
HRESULT KAVROAPI CreateShader(IKavroEngineFactory *factory, const GUID *riid, const GUID *classId,
                              IKavroEngineShader **out);
HRESULT KAVROAPI GetShader(IModel *model, UINT index, IKavroEngineShader **out);
// typeCode TC_VERTEXSHADER or TC_FRAGMENTSHADER; out may be NULL. E_INVALIDARG for an object
// that is not a model.
HRESULT KAVROAPI AddShader(IModel *model, TYPECODE typeCode, IKavroEngineShader **out);
// Removes the entry and renumbers every shader reference below the model.
HRESULT KAVROAPI RemoveShader(IModel *model, UINT index);
HRESULT KAVROAPI GetShaderCount(IModel *model, int *out);
// The embedded vertex-shader property of a render object (no reference).
HRESULT KAVROAPI GetVertexShader(IRenderObject *object, IINTProperty **out);
// The fragment-shader property of a face (box, hexahedron: 0 to 5; cylindric solids: 0 to 3;
// other face classes: the one property, face ignored) or of a grid (face GRID_WHOLE: the
// grid's own, else the field (face, row)). E_NOTIMPL for a class without one.
HRESULT KAVROAPI GetFragmentShader(IRenderObject *object, DWORD face, DWORD row, IINTProperty **out);

// The shader of the type code that a packed index names from a model (no shader of that kind:
// E_FAIL and *out NULL); with a reference.
HRESULT KAVROAPI GetValidShader(TYPECODE typeCode, IKavroEngineObject *object, int packedIndex,
                                IKavroEngineShader **out);

// 1 when both are shaders of one kind whose program codes agree apart from tabs, line breaks and
// spaces; else 0 (also for NULL).
int KAVROAPI ShadersProgramEquals(IKavroEngineShader *a, IKavroEngineShader *b);

// ---- Textures -----------------------------------------------------------------------------------

// Changes the pixel format (TC_TEXTURE_RGB24 drops alpha, TC_TEXTURE_RGBA32 adds 255); E_ABORT for
// the present format, E_OUTOFMEMORY when the image in the new format would exceed 2^31 - 1 bytes
// (the texture stays as it was). The OpenGL texture is made again at the next upload.
HRESULT KAVROAPI ConvertTexture(IKavroEngineTexture *texture, TYPECODE typeCode);
// The texture that a packed index names from a model; E_FAIL and *out NULL for none.
HRESULT KAVROAPI GetValidTexture(IKavroEngineObject *object, int packedIndex, IKavroEngineTexture **out);
// Writes the texture as a Windows bitmap (24 or 32 bits, rows bottom-up); E_ABORT for a texture
// without pixels. The file forms write a temporary file beside the target and replace the target
// only when every byte was written (E_FAIL otherwise, the old file stays); narrow paths are in
// the system's ANSI code page.
// 1 when both have the same format, size, magnification filter and pixels (the minification
// filter is not compared); 0 otherwise, also for NULL or for a texture whose pixels were released.
int KAVROAPI TexturesDataEquals(IKavroEngineTexture *a, IKavroEngineTexture *b);
HRESULT KAVROAPI ExportTexture(IKavroEngineTexture *texture, IStdStream *target);
HRESULT KAVROAPI ExportTextureToFileA(IKavroEngineTexture *texture, const char *path);
HRESULT KAVROAPI ExportTextureToFileW(IKavroEngineTexture *texture, const wchar_t *path);

} // extern "C"
