// The factory's door to OpenGL and Cg. Everything the factory asks of the rendering platform
// goes through this table: the current context, the extension string, the deletion of names,
// the static buffer uploads and the shader runtime set-up. The default table calls the
// platform's OpenGL, WGL and Cg; tests install tables of their own.
#pragma once

#include <windows.h>

#include <cstddef>

class CKavroEngineFactory;

namespace kavro {

typedef unsigned int GLName;

// An OpenGL name and the rendering context it belongs to.
struct GLResource
{
    HGLRC context = 0;
    GLName name = 0;
};

struct GLBackend
{
    HGLRC (*GetCurrentContext)();
    // Loads the extension entry points (its result is not examined).
    void (*LoadEntryPoints)();
    // The extension string of the current context, or NULL.
    const char *(*GetExtensions)();
    void (*UnbindTexture)();
    void (*DeleteTexture)(GLName name);
    void (*UnbindBuffer)();
    void (*DeleteBuffer)(GLName name);
    void (*DeleteQuery)(GLName name);
    // A new static array buffer holding bytes of data, or 0.
    GLName (*CreateStaticBuffer)(const void *data, size_t bytes);
    // Creates the shader runtime's context and picks the vertex and fragment profiles.
    void (*InitializeShaders)(CKavroEngineFactory &factory);
};

// The table in use; SetGLBackend(NULL) restores the default one.
const GLBackend &GetGLBackend();
void SetGLBackend(const GLBackend *backend);

} // namespace kavro
