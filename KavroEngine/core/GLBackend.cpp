/*
 * Supplies the default GLBackend table, whose entries call WGL, GLEW-loaded OpenGL and Cg
 * directly, and the one process-wide pointer that GetGLBackend reads. SetGLBackend stores the
 * caller's pointer without copying the table, so an installed table must outlive its use.
 */
#include "GLBackend.h"

#include "Factory.h"

#include <GL/glew.h>
#include <Cg/cg.h>
#include <Cg/cgGL.h>

namespace kavro {

namespace {

// ---- The platform's OpenGL, WGL and Cg ----------------------------------------------------------------

HGLRC CurrentContext()
{
    return wglGetCurrentContext();
}

void LoadEntryPoints()
{
    // glewInit needs a current context, so without one nothing is loaded.
    if (wglGetCurrentContext())
        glewInit();
}

const char *Extensions()
{
    if (!wglGetCurrentContext())
        return nullptr;
    return reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
}

void UnbindTexture()
{
    glBindTexture(GL_TEXTURE_2D, 0);
}

void DeleteTexture(GLName name)
{
    GLuint n = name;
    glDeleteTextures(1, &n);
}

void UnbindBuffer()
{
    // The ARB entry points are pointers that GLEW fills in; each use checks for null because the
    // extension may be absent.
    if (glBindBufferARB)
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

void DeleteBuffer(GLName name)
{
    GLuint n = name;
    if (glDeleteBuffersARB)
        glDeleteBuffersARB(1, &n);
}

void DeleteQuery(GLName name)
{
    GLuint n = name;
    if (glDeleteQueriesARB)
        glDeleteQueriesARB(1, &n);
}

GLName CreateStaticBuffer(const void *data, size_t bytes)
{
    // Answers 0, the value meaning no buffer, when any entry point the upload needs is missing.
    if (!glGenBuffersARB || !glBindBufferARB || !glBufferDataARB)
        return 0;
    GLuint name = 0;
    glGenBuffersARB(1, &name);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(bytes), data, GL_STATIC_DRAW_ARB);
    // Leaves no array buffer bound, so later vertex pointers into client memory are not read as
    // offsets into this buffer.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return name;
}

// The Cg context, and the latest vertex and fragment profiles of the current context.
void InitializeShaders(CKavroEngineFactory &factory)
{
    CGcontext context = cgCreateContext();
    CGprofile vertex = cgGLGetLatestProfile(CG_GL_VERTEX);
    cgGLSetOptimalOptions(vertex);
    CGprofile fragment = cgGLGetLatestProfile(CG_GL_FRAGMENT);
    cgGLSetOptimalOptions(fragment);
    factory.SetShaderRuntime(context, vertex, fragment);
}

// Positional initialisation: the entries must keep the order of the GLBackend fields.
const GLBackend kOpenGL = {
    CurrentContext, LoadEntryPoints,  Extensions,  UnbindTexture,      DeleteTexture,
    UnbindBuffer,   DeleteBuffer,     DeleteQuery, CreateStaticBuffer, InitializeShaders,
};

const GLBackend *g_pBackend = &kOpenGL;

} // namespace

const GLBackend &GetGLBackend()
{
    return *g_pBackend;
}

void SetGLBackend(const GLBackend *backend)
{
    g_pBackend = backend ? backend : &kOpenGL;
}

} // namespace kavro
