// OpenGL extension loader.
//
// Declares the OpenGL entry points above version 1.1 that the engine, the game and the shader
// runtime call, and the flags that tell which versions and extensions the current context offers.
// glewInit() fills both once a context is current; the entry points are plain function pointers
// under their OpenGL names, so callers write glBindBufferARB(...) as with a prototype. A pointer
// is NULL when the driver does not offer the function, and a flag is set only when the context
// advertises the version or extension and every entry point listed with it was found.
#pragma once

#include <windows.h>
#include <GL/gl.h>
#include <GL/glext.h>

#define GLEW_OK 0
#define GLEW_NO_ERROR 0
#define GLEW_ERROR_NO_GL_VERSION 1      // no current context: glGetString(GL_VERSION) answered NULL
#define GLEW_ERROR_GL_VERSION_10_ONLY 2 // OpenGL 1.0: nothing to load
#define GLEW_VERSION 1                  // glewGetString: the loader's version text

// Entry points by the version or extension that brings them: F(pointer type, name).
#define GLEW_FUNCS_VERSION_1_2(F) \
    F(PFNGLDRAWRANGEELEMENTSPROC, glDrawRangeElements)
#define GLEW_FUNCS_VERSION_1_3(F) \
    F(PFNGLACTIVETEXTUREPROC, glActiveTexture) \
    F(PFNGLCLIENTACTIVETEXTUREPROC, glClientActiveTexture) \
    F(PFNGLMULTITEXCOORD2FPROC, glMultiTexCoord2f) \
    F(PFNGLMULTITEXCOORD4FPROC, glMultiTexCoord4f) \
    F(PFNGLSAMPLECOVERAGEPROC, glSampleCoverage)
#define GLEW_FUNCS_VERSION_1_4(F) \
    F(PFNGLMULTIDRAWARRAYSPROC, glMultiDrawArrays) \
    F(PFNGLMULTIDRAWELEMENTSPROC, glMultiDrawElements) \
    F(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate) \
    F(PFNGLBLENDCOLORPROC, glBlendColor) \
    F(PFNGLBLENDEQUATIONPROC, glBlendEquation) \
    F(PFNGLFOGCOORDFPROC, glFogCoordf) \
    F(PFNGLFOGCOORDPOINTERPROC, glFogCoordPointer)
#define GLEW_FUNCS_VERSION_1_5(F) \
    F(PFNGLGENBUFFERSPROC, glGenBuffers) \
    F(PFNGLBINDBUFFERPROC, glBindBuffer) \
    F(PFNGLBUFFERDATAPROC, glBufferData) \
    F(PFNGLBUFFERSUBDATAPROC, glBufferSubData) \
    F(PFNGLDELETEBUFFERSPROC, glDeleteBuffers) \
    F(PFNGLISBUFFERPROC, glIsBuffer) \
    F(PFNGLMAPBUFFERPROC, glMapBuffer) \
    F(PFNGLUNMAPBUFFERPROC, glUnmapBuffer) \
    F(PFNGLGETBUFFERPARAMETERIVPROC, glGetBufferParameteriv) \
    F(PFNGLGENQUERIESPROC, glGenQueries) \
    F(PFNGLDELETEQUERIESPROC, glDeleteQueries) \
    F(PFNGLISQUERYPROC, glIsQuery) \
    F(PFNGLBEGINQUERYPROC, glBeginQuery) \
    F(PFNGLENDQUERYPROC, glEndQuery) \
    F(PFNGLGETQUERYIVPROC, glGetQueryiv) \
    F(PFNGLGETQUERYOBJECTIVPROC, glGetQueryObjectiv) \
    F(PFNGLGETQUERYOBJECTUIVPROC, glGetQueryObjectuiv)
#define GLEW_FUNCS_VERSION_2_0(F) \
    F(PFNGLCREATESHADERPROC, glCreateShader) \
    F(PFNGLSHADERSOURCEPROC, glShaderSource) \
    F(PFNGLCOMPILESHADERPROC, glCompileShader) \
    F(PFNGLGETSHADERIVPROC, glGetShaderiv) \
    F(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog) \
    F(PFNGLDELETESHADERPROC, glDeleteShader) \
    F(PFNGLISSHADERPROC, glIsShader) \
    F(PFNGLCREATEPROGRAMPROC, glCreateProgram) \
    F(PFNGLATTACHSHADERPROC, glAttachShader) \
    F(PFNGLDETACHSHADERPROC, glDetachShader) \
    F(PFNGLLINKPROGRAMPROC, glLinkProgram) \
    F(PFNGLVALIDATEPROGRAMPROC, glValidateProgram) \
    F(PFNGLGETPROGRAMIVPROC, glGetProgramiv) \
    F(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog) \
    F(PFNGLUSEPROGRAMPROC, glUseProgram) \
    F(PFNGLDELETEPROGRAMPROC, glDeleteProgram) \
    F(PFNGLISPROGRAMPROC, glIsProgram) \
    F(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation) \
    F(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform) \
    F(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation) \
    F(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation) \
    F(PFNGLUNIFORM1FPROC, glUniform1f) \
    F(PFNGLUNIFORM2FPROC, glUniform2f) \
    F(PFNGLUNIFORM3FPROC, glUniform3f) \
    F(PFNGLUNIFORM4FPROC, glUniform4f) \
    F(PFNGLUNIFORM1IPROC, glUniform1i) \
    F(PFNGLUNIFORM2IPROC, glUniform2i) \
    F(PFNGLUNIFORM3IPROC, glUniform3i) \
    F(PFNGLUNIFORM4IPROC, glUniform4i) \
    F(PFNGLUNIFORM1FVPROC, glUniform1fv) \
    F(PFNGLUNIFORM2FVPROC, glUniform2fv) \
    F(PFNGLUNIFORM3FVPROC, glUniform3fv) \
    F(PFNGLUNIFORM4FVPROC, glUniform4fv) \
    F(PFNGLUNIFORM1IVPROC, glUniform1iv) \
    F(PFNGLUNIFORM2IVPROC, glUniform2iv) \
    F(PFNGLUNIFORM3IVPROC, glUniform3iv) \
    F(PFNGLUNIFORM4IVPROC, glUniform4iv) \
    F(PFNGLUNIFORMMATRIX2FVPROC, glUniformMatrix2fv) \
    F(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv) \
    F(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv) \
    F(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer) \
    F(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray) \
    F(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray) \
    F(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f) \
    F(PFNGLDRAWBUFFERSPROC, glDrawBuffers) \
    F(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)
#define GLEW_FUNCS_VERSION_2_1(F) \
    F(PFNGLUNIFORMMATRIX2X3FVPROC, glUniformMatrix2x3fv) \
    F(PFNGLUNIFORMMATRIX3X2FVPROC, glUniformMatrix3x2fv) \
    F(PFNGLUNIFORMMATRIX2X4FVPROC, glUniformMatrix2x4fv) \
    F(PFNGLUNIFORMMATRIX4X2FVPROC, glUniformMatrix4x2fv) \
    F(PFNGLUNIFORMMATRIX3X4FVPROC, glUniformMatrix3x4fv) \
    F(PFNGLUNIFORMMATRIX4X3FVPROC, glUniformMatrix4x3fv)
#define GLEW_FUNCS_ARB_vertex_buffer_object(F) \
    F(PFNGLGENBUFFERSARBPROC, glGenBuffersARB) \
    F(PFNGLBINDBUFFERARBPROC, glBindBufferARB) \
    F(PFNGLBUFFERDATAARBPROC, glBufferDataARB) \
    F(PFNGLBUFFERSUBDATAARBPROC, glBufferSubDataARB) \
    F(PFNGLDELETEBUFFERSARBPROC, glDeleteBuffersARB) \
    F(PFNGLISBUFFERARBPROC, glIsBufferARB) \
    F(PFNGLMAPBUFFERARBPROC, glMapBufferARB) \
    F(PFNGLUNMAPBUFFERARBPROC, glUnmapBufferARB) \
    F(PFNGLGETBUFFERPARAMETERIVARBPROC, glGetBufferParameterivARB)
#define GLEW_FUNCS_ARB_occlusion_query(F) \
    F(PFNGLGENQUERIESARBPROC, glGenQueriesARB) \
    F(PFNGLDELETEQUERIESARBPROC, glDeleteQueriesARB) \
    F(PFNGLISQUERYARBPROC, glIsQueryARB) \
    F(PFNGLBEGINQUERYARBPROC, glBeginQueryARB) \
    F(PFNGLENDQUERYARBPROC, glEndQueryARB) \
    F(PFNGLGETQUERYIVARBPROC, glGetQueryivARB) \
    F(PFNGLGETQUERYOBJECTIVARBPROC, glGetQueryObjectivARB) \
    F(PFNGLGETQUERYOBJECTUIVARBPROC, glGetQueryObjectuivARB)
#define GLEW_FUNCS_EXT_multi_draw_arrays(F) \
    F(PFNGLMULTIDRAWARRAYSEXTPROC, glMultiDrawArraysEXT) \
    F(PFNGLMULTIDRAWELEMENTSEXTPROC, glMultiDrawElementsEXT)
#define GLEW_FUNCS_ARB_multitexture(F) \
    F(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB) \
    F(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB) \
    F(PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2fARB)
#define GLEW_FUNCS_ARB_multisample(F) \
    F(PFNGLSAMPLECOVERAGEARBPROC, glSampleCoverageARB)
#define GLEW_FUNCS_NONE(F)

// Versions: X(flag suffix, major, minor, entry points).
#define GLEW_VERSION_LIST(X) \
    X(VERSION_1_2, 1, 2, GLEW_FUNCS_VERSION_1_2) \
    X(VERSION_1_3, 1, 3, GLEW_FUNCS_VERSION_1_3) \
    X(VERSION_1_4, 1, 4, GLEW_FUNCS_VERSION_1_4) \
    X(VERSION_1_5, 1, 5, GLEW_FUNCS_VERSION_1_5) \
    X(VERSION_2_0, 2, 0, GLEW_FUNCS_VERSION_2_0) \
    X(VERSION_2_1, 2, 1, GLEW_FUNCS_VERSION_2_1)

// Extensions of the GL_EXTENSIONS string: X(name without "GL_", entry points).
#define GLEW_EXTENSION_LIST(X) \
    X(ARB_vertex_buffer_object, GLEW_FUNCS_ARB_vertex_buffer_object) \
    X(ARB_occlusion_query, GLEW_FUNCS_ARB_occlusion_query) \
    X(EXT_multi_draw_arrays, GLEW_FUNCS_EXT_multi_draw_arrays) \
    X(ARB_multitexture, GLEW_FUNCS_ARB_multitexture) \
    X(ARB_multisample, GLEW_FUNCS_ARB_multisample) \
    X(ARB_texture_env_combine, GLEW_FUNCS_NONE) \
    X(ARB_texture_non_power_of_two, GLEW_FUNCS_NONE) \
    X(ARB_shading_language_100, GLEW_FUNCS_NONE) \
    X(ARB_vertex_shader, GLEW_FUNCS_NONE) \
    X(ARB_fragment_shader, GLEW_FUNCS_NONE) \
    X(EXT_bgra, GLEW_FUNCS_NONE) \
    X(EXT_texture_edge_clamp, GLEW_FUNCS_NONE) \
    X(SGIS_texture_edge_clamp, GLEW_FUNCS_NONE) \
    X(EXT_texture_filter_anisotropic, GLEW_FUNCS_NONE)

#ifdef __cplusplus
extern "C" {
#endif

#define GLEW_DECLARE_FUNC(type, name) extern type name;
#define GLEW_DECLARE_VERSION(flag, major, minor, funcs) extern GLboolean GLEW_##flag; funcs(GLEW_DECLARE_FUNC)
#define GLEW_DECLARE_EXTENSION(ext, funcs) extern GLboolean GLEW_##ext; funcs(GLEW_DECLARE_FUNC)
GLEW_VERSION_LIST(GLEW_DECLARE_VERSION)
GLEW_EXTENSION_LIST(GLEW_DECLARE_EXTENSION)
#undef GLEW_DECLARE_VERSION
#undef GLEW_DECLARE_EXTENSION

// Kept for callers that set it before glewInit; every entry point is always looked up.
extern GLboolean glewExperimental;

// Loads every entry point and sets every flag, also those of wglew.h, for the current context.
// GLEW_OK, or GLEW_ERROR_NO_GL_VERSION without a current context.
GLenum glewInit(void);

// GL_TRUE when every space-separated name is set: "GL_VERSION_1_5 GL_ARB_occlusion_query".
GLboolean glewIsSupported(const char *names);
// GL_TRUE when the current context's GL_EXTENSIONS string holds the name as a whole word.
GLboolean glewGetExtension(const char *name);
const GLubyte *glewGetErrorString(GLenum error);
const GLubyte *glewGetString(GLenum name);

#define glewIsExtensionSupported(name) glewIsSupported(name)

#ifdef __cplusplus
}
#endif
