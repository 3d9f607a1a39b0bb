// The process-wide state of KavroGL32 and the operations its parts share. There is one current
// context for the whole process (not one per thread) and no lock: the library is used from one
// thread at a time.
#pragma once

#include "GLConvert.h"
#include "GLExports.h"
#include "GLTypes.h"
#include "Vector.h"

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#define KGL_EXPORT extern "C" __attribute__((visibility("default")))

// One context: its handle is the device pointer.
struct GLCONTEXT
{
    IDirect3DDevice9 *device;
    ID3DXMatrixStack *modelView;
    ID3DXMatrixStack *projection;
    HWND window;
    BOOL createdHere;
};

// Vertex of immediate mode and of the client-array paths (FVF 0x152).
struct GLVERTEX
{
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR colour;
    float s, t;
};
static_assert(sizeof(GLVERTEX) == 36, "GLVERTEX is 36 bytes");
constexpr DWORD kVertexFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct GLBUFFER
{
    kgl::ByteBuffer data;                         // system copy until the vertex buffer is made
    DWORD size = 0;                               // bytes given to the last glBufferData
    IDirect3DDevice9 *owner = nullptr;
    IDirect3DVertexBuffer9 *vertexBuffer = nullptr;
    DWORD fvf = 0;
    DWORD stride = 0;
    DWORD vertexCount = 0;                        // vertices in the vertex buffer
    BOOL reserved = FALSE;                        // handed out by glGenBuffers, not yet deleted
};

struct GLTEXTURE
{
    IDirect3DTexture9 *texture;
    IDirect3DDevice9 *owner;
    BOOL reserved;                                // handed out by glGenTextures, not yet deleted
    // The texture's own addressing of s and t (D3DTADDRESS_*), written to the sampler whenever it
    // is bound: OpenGL keeps the wrap modes with each texture. 0 until set: repeat.
    DWORD address[2];
};

struct GLQUERY
{
    IDirect3DDevice9 *owner;
    IDirect3DQuery9 *query;
};

struct CLIENTARRAY
{
    BOOL enabled;
    GLint size;
    GLenum type;
    GLsizei stride;
    const void *pointer;
};
enum { ARRAY_VERTEX, ARRAY_NORMAL, ARRAY_COLOR, ARRAY_TEXCOORD, ARRAY_KINDS };

struct GLState
{
    // Contexts and device.
    std_vector<GLCONTEXT, 1> contexts;
    RECT clientRect = {0, 0, 0, 0};
    IDirect3D9 *d3d = nullptr;
    HDC currentDC = nullptr;
    HWND currentWindow = nullptr;
    UINT currentIndex = 0;
    IDirect3DDevice9 *presenting = nullptr;
    UINT sampleCount = 0;
    D3DTRANSFORMSTATETYPE matrixMode = D3DTS_VIEW;
    ID3DXMatrixStack *stack = nullptr;
    IDirect3DSurface9 *lockableTarget = nullptr;
    IDirect3DSurface9 *systemSurface = nullptr;
    IDirect3DSurface9 *smallTarget = nullptr;       // small reads: kSmallRead pixels square
    IDirect3DSurface9 *smallSystem = nullptr;
    IDirect3DIndexBuffer9 *indexBuffer = nullptr;   // dynamic, filled front to back, then discarded
    UINT indexCapacity = 0;                         // indices it holds
    UINT indexNext = 0;                             // first index not yet written since the discard
    HMODULE module = nullptr;

    // Fixed-function values kept beside the device, from OpenGL's initial state: back faces
    // culled (once culling is on), anticlockwise front faces, opaque white current colour.
    GLenum cullFace = gl::BACK;
    DWORD cullMode = D3DCULL_CW;                  // cullFace with frontFace as a Direct3D cull mode
    GLenum frontFace = gl::CCW;
    D3DCOLOR clearColour = 0;
    float clearDepth = 1.0f;
    DWORD clearStencil = 0;
    D3DCOLOR currentColour = 0xFFFFFFFF;
    BOOL texturing = FALSE;

    // Geometry.
    std_vector<GLVERTEX, 2> vertices;
    std_vector<uint32_t, 2> indices;              // a multi-draw's index lists, read and checked
    uint64_t gatheredVertices = 0;                // vertices read from client arrays so far
    GLenum beginMode = 0;
    float normal[3] = {0.0f, 1.0f, 0.0f};
    float texCoord[2] = {0.0f, 0.0f};
    CLIENTARRAY arrays[ARRAY_KINDS] = {};
    smart_vector<GLBUFFER> buffers;
    GLuint boundBuffer = 0;

    // Textures and pixels.
    std_vector<GLTEXTURE, 2> textures;
    GLuint boundTexture = 0;
    float rasterPos[2] = {0.0f, 0.0f};

    // Queries and strings.
    std_vector<GLQUERY, 2> queries;
    GLuint runningQuery = 0;
    char rendererText[128] = "Unknown";
    char versionText[128] = "not detected";
};

extern GLState g_gl;

namespace kgl {

// The current context, NULL when there is none.
GLCONTEXT *CurrentContext();
IDirect3DDevice9 *CurrentDevice();
GLCONTEXT *FindContext(IDirect3DDevice9 *device);

void SetDefaultState(IDirect3DDevice9 *device);
void ReleaseDeviceResources(IDirect3DDevice9 *device);
void ResetDevice(IDirect3DDevice9 *device);
// Every render state, read in ascending order; written back in list order.
struct RenderStatePair
{
    DWORD state, value;
};
void SaveRenderStates(IDirect3DDevice9 *device, std_vector<RenderStatePair, 2> &list);
void RestoreRenderStates(const std_vector<RenderStatePair, 2> &list, IDirect3DDevice9 *device);

// Writes the current matrix mode's transform from its stack's top.
void ApplyCurrentTransform(IDirect3DDevice9 *device);
// Writes a transform of the device from a stack's top. The projection is moved by half a pixel for
// the device's viewport: Direct3D 9 puts pixel centres on whole window coordinates, OpenGL half a
// pixel further right and up, and so points, edges and texels fall into the pixels OpenGL would
// fill. The stacks (and the answers of glGet) keep OpenGL's matrices.
void WriteTransform(IDirect3DDevice9 *device, D3DTRANSFORMSTATETYPE state, const D3DXMATRIX *top);
// The material that carries the current colour into lit drawing.
void ApplyColorMaterial(IDirect3DDevice9 *device);
// Forgets the values kept beside the devices: OpenGL's initial state again (the last context
// is gone).
void ResetFixedFunctionValues();
// Stage 0 texture by the bound name and the texturing flag.
void ApplyBoundTexture(IDirect3DDevice9 *device);

// The side of the surfaces that read back small rectangles of pixels.
constexpr UINT kSmallRead = 16;
// The most indices one draw call of buffer vertices may name together.
constexpr UINT kMaxIndices = 0x1000000;
// Room for `count` 32-bit indices in the library's index buffer, after the indices of the draws
// before (which the device may still be reading, so that it never waits for them); when those
// fill it, a new buffer is begun (larger when `count` needs it). `first` receives the place of
// the first index. The caller unlocks the buffer. NULL when the device cannot give the room.
uint32_t *LockIndices(IDirect3DDevice9 *device, UINT count, UINT &first);

// Waits for an issued query's result (into data, size bytes); false when the device gives none
// (lost, or still waiting after a long guard time).
bool WaitForQuery(IDirect3DQuery9 *query, void *data, DWORD size);

// Draws a vertex list with user pointers (stride 36); the caller wraps the scene.
void DrawImmediatePrimitives(IDirect3DDevice9 *device, GLenum mode, UINT count, const GLVERTEX *vertices);

// Deletes a texture or buffer name's contents (the names stay in their tables).
void DeleteTextureName(GLuint name);
void DeleteBufferName(GLuint name);
// Frees the storage of every table (after the last context).
void FreeTables();

} // namespace kgl
