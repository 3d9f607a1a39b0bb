// The OpenGL types and enumerants that KavroGL32 answers, declared here so that the library
// (and its tests) never see the platform's OpenGL header and its import declarations.
#pragma once

#include <cstddef>

// GLenum, GLbitfield and GLuint are 32-bit unsigned on Windows, so the drawing and buffer paths
// narrow them to UINT and DWORD with a plain cast.
typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef int GLint;
// GLsizei is signed, so counts and sizes can arrive negative; the draw paths test for zero or less
// before casting them to UINT.
typedef int GLsizei;
typedef unsigned char GLubyte;
typedef unsigned int GLuint;
typedef float GLfloat;
typedef float GLclampf;
// The double entry points of immediate mode narrow these to float when they store a vertex, normal
// or texture coordinate.
typedef double GLdouble;
typedef double GLclampd;
typedef void GLvoid;
// Signed and pointer-sized; glBufferDataARB refuses sizes of zero or less and sizes above
// 0x7FFFFFFF before narrowing to DWORD.
typedef ptrdiff_t GLsizeiptrARB;

namespace gl {

// The trailing underscore keeps these names clear of the FALSE and TRUE macros of windows.h, which
// the including headers bring in.
constexpr GLboolean FALSE_ = 0, TRUE_ = 1;

// Primitive modes.
constexpr GLenum POINTS = 0, LINES = 1, LINE_LOOP = 2, LINE_STRIP = 3, TRIANGLES = 4, TRIANGLE_STRIP = 5,
                 TRIANGLE_FAN = 6, QUADS = 7, QUAD_STRIP = 8, POLYGON = 9;

// Compare functions and blend factors.
constexpr GLenum NEVER = 0x0200, ALWAYS = 0x0207;
// ZERO and ONE share their values with POINTS and LINES, and ZERO also with FALSE_, so an
// enumerant only means something together with the parameter it is passed for.
constexpr GLenum ZERO = 0, ONE = 1, SRC_COLOR = 0x0300, ONE_MINUS_SRC_COLOR = 0x0301, SRC_ALPHA = 0x0302,
                 ONE_MINUS_SRC_ALPHA = 0x0303, DST_ALPHA = 0x0304, ONE_MINUS_DST_ALPHA = 0x0305,
                 DST_COLOR = 0x0306, ONE_MINUS_DST_COLOR = 0x0307, SRC_ALPHA_SATURATE = 0x0308;

// Faces, fill, shading.
constexpr GLenum FRONT = 0x0404, BACK = 0x0405, FRONT_AND_BACK = 0x0408, CW = 0x0900, CCW = 0x0901;
// POINT, LINE and FILL are polygon modes, distinct from the primitive modes POINTS and LINES
// above.
constexpr GLenum POINT = 0x1B00, LINE = 0x1B01, FILL = 0x1B02, FLAT = 0x1D00, SMOOTH = 0x1D01;

// Capabilities.
constexpr GLenum LINE_SMOOTH = 0x0B20, CULL_FACE = 0x0B44, LIGHTING = 0x0B50, FOG = 0x0B60, DEPTH_TEST = 0x0B71,
                 STENCIL_TEST = 0x0B90, NORMALIZE = 0x0BA1, ALPHA_TEST = 0x0BC0, DITHER = 0x0BD0, BLEND = 0x0BE2,
                 SCISSOR_TEST = 0x0C11, TEXTURE_2D = 0x0DE1;

// Fog.
constexpr GLenum FOG_DENSITY = 0x0B62, FOG_START = 0x0B63, FOG_END = 0x0B64, FOG_MODE = 0x0B65, FOG_COLOR = 0x0B66,
                 EXP = 0x0800, EXP2 = 0x0801, LINEAR = 0x2601;

// Clear bits.
constexpr GLbitfield DEPTH_BUFFER_BIT = 0x0100, STENCIL_BUFFER_BIT = 0x0400, COLOR_BUFFER_BIT = 0x4000;

// Matrices.
constexpr GLenum MODELVIEW = 0x1700, PROJECTION = 0x1701, TEXTURE = 0x1702;

// Client arrays and buffers.
constexpr GLenum VERTEX_ARRAY = 0x8074, NORMAL_ARRAY = 0x8075, COLOR_ARRAY = 0x8076, TEXTURE_COORD_ARRAY = 0x8078;
// The buffer entry points in Geometry.cpp take target and usage as unnamed parameters, so these
// values select nothing there.
constexpr GLenum ARRAY_BUFFER = 0x8892, ELEMENT_ARRAY_BUFFER = 0x8893, STATIC_DRAW = 0x88E4;
// gl::BYTE is a constant of this namespace and the Windows BYTE is a type; code outside namespace
// gl that writes BYTE unqualified gets the type, as Geometry.cpp does.
constexpr GLenum BYTE = 0x1400, UNSIGNED_BYTE = 0x1401, SHORT = 0x1402, UNSIGNED_SHORT = 0x1403, INT = 0x1404,
                 UNSIGNED_INT = 0x1405, FLOAT = 0x1406, DOUBLE = 0x140A;

// Pixels and textures.
constexpr GLenum RGB = 0x1907, RGBA = 0x1908, BGR_EXT = 0x80E0, BGRA_EXT = 0x80E1;
// CLAMP and CLAMP_TO_EDGE are separate wrap values; each texture keeps its own addressing of s and
// t in GLTEXTURE::address.
constexpr GLenum TEXTURE_MAG_FILTER = 0x2800, TEXTURE_MIN_FILTER = 0x2801, TEXTURE_WRAP_S = 0x2802,
                 TEXTURE_WRAP_T = 0x2803, NEAREST = 0x2600, CLAMP = 0x2900, REPEAT = 0x2901,
                 CLAMP_TO_EDGE = 0x812F;
constexpr GLenum TEXTURE_ENV = 0x2300, TEXTURE_ENV_MODE = 0x2200, MODULATE = 0x2100, REPLACE = 0x1E01,
                 COMBINE_RGB = 0x8571, COMBINE_ALPHA = 0x8572;
constexpr GLenum UNPACK_ALIGNMENT = 0x0CF5, PACK_ALIGNMENT = 0x0D05;

// Queries.
constexpr GLenum SAMPLES_PASSED = 0x8914, QUERY_RESULT = 0x8866, QUERY_RESULT_AVAILABLE = 0x8867;

// Strings.
constexpr GLenum VENDOR = 0x1F00, RENDERER = 0x1F01, VERSION = 0x1F02, EXTENSIONS = 0x1F03;

// State names.
constexpr GLenum CURRENT_COLOR = 0x0B00, CURRENT_TEXTURE_COORDS = 0x0B03, CURRENT_RASTER_POSITION = 0x0B07,
                 POLYGON_MODE = 0x0B40, CULL_FACE_MODE = 0x0B45, LIGHT_MODEL_LOCAL_VIEWER = 0x0B51,
                 LIGHT_MODEL_AMBIENT = 0x0B53, SHADE_MODEL = 0x0B54, DEPTH_RANGE = 0x0B70,
                 DEPTH_WRITEMASK = 0x0B72, DEPTH_CLEAR_VALUE = 0x0B73, DEPTH_FUNC = 0x0B74,
                 STENCIL_CLEAR_VALUE = 0x0B91, STENCIL_FUNC = 0x0B92, STENCIL_VALUE_MASK = 0x0B93,
                 STENCIL_FAIL = 0x0B94, STENCIL_PASS_DEPTH_FAIL = 0x0B95, STENCIL_PASS_DEPTH_PASS = 0x0B96,
                 STENCIL_REF = 0x0B97, STENCIL_WRITEMASK = 0x0B98, MATRIX_MODE = 0x0BA0, VIEWPORT = 0x0BA2,
                 MODELVIEW_MATRIX = 0x0BA6, PROJECTION_MATRIX = 0x0BA7, ALPHA_TEST_FUNC = 0x0BC1,
                 ALPHA_TEST_REF = 0x0BC2, BLEND_DST = 0x0BE0, BLEND_SRC = 0x0BE1, DRAW_BUFFER = 0x0C01,
                 SCISSOR_BOX = 0x0C10, COLOR_CLEAR_VALUE = 0x0C22, COLOR_WRITEMASK = 0x0C23,
                 DOUBLEBUFFER = 0x0C32, SAMPLE_BUFFERS = 0x80A8;

// Stencil operations.
constexpr GLenum KEEP = 0x1E00, INCR = 0x1E02, DECR = 0x1E03, INVERT = 0x150A;

// WGL.
constexpr int WGL_SAMPLES_ARB = 0x2042;

} // namespace gl
