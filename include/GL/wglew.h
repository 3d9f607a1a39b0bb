// WGL extensions of the OpenGL extension loader: pixel formats chosen by attribute (multisampled
// formats among them), extension strings and the swap interval. glewInit() of GL/glew.h loads
// them with the rest, from the device context of the current context.
#pragma once

#include <GL/glew.h>
#include <GL/wglext.h>

#define WGLEW_FUNCS_ARB_extensions_string(F) \
    F(PFNWGLGETEXTENSIONSSTRINGARBPROC, wglGetExtensionsStringARB)
#define WGLEW_FUNCS_EXT_extensions_string(F) \
    F(PFNWGLGETEXTENSIONSSTRINGEXTPROC, wglGetExtensionsStringEXT)
#define WGLEW_FUNCS_ARB_pixel_format(F) \
    F(PFNWGLGETPIXELFORMATATTRIBIVARBPROC, wglGetPixelFormatAttribivARB) \
    F(PFNWGLGETPIXELFORMATATTRIBFVARBPROC, wglGetPixelFormatAttribfvARB) \
    F(PFNWGLCHOOSEPIXELFORMATARBPROC, wglChoosePixelFormatARB)
#define WGLEW_FUNCS_EXT_swap_control(F) \
    F(PFNWGLSWAPINTERVALEXTPROC, wglSwapIntervalEXT) \
    F(PFNWGLGETSWAPINTERVALEXTPROC, wglGetSwapIntervalEXT)

// WGL extensions: X(name without "WGL_", entry points).
#define WGLEW_EXTENSION_LIST(X) \
    X(ARB_extensions_string, WGLEW_FUNCS_ARB_extensions_string) \
    X(EXT_extensions_string, WGLEW_FUNCS_EXT_extensions_string) \
    X(ARB_pixel_format, WGLEW_FUNCS_ARB_pixel_format) \
    X(ARB_multisample, GLEW_FUNCS_NONE) \
    X(EXT_swap_control, WGLEW_FUNCS_EXT_swap_control)

#ifdef __cplusplus
extern "C" {
#endif

#define WGLEW_DECLARE_EXTENSION(ext, funcs) extern GLboolean WGLEW_##ext; funcs(GLEW_DECLARE_FUNC)
WGLEW_EXTENSION_LIST(WGLEW_DECLARE_EXTENSION)
#undef WGLEW_DECLARE_EXTENSION

// GL_TRUE when every space-separated name is a WGL extension of the current context.
GLboolean wglewIsSupported(const char *names);
GLboolean wglewGetExtension(const char *name);

#ifdef __cplusplus
}
#endif
