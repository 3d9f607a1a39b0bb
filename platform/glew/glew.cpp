// OpenGL extension loader: looks up the entry points of GL/glew.h and GL/wglew.h in the current
// context and sets the version and extension flags.
#include <GL/wglew.h>

#include <cstdio>
#include <cstring>
#include <string>

extern "C" {

// X-macros: each list macro expands these once per entry, so every entry point starts as NULL and
// every flag as GL_FALSE until glewInit runs.
#define GLEW_DEFINE_FUNC(type, name) type name = NULL;
#define GLEW_DEFINE_VERSION(flag, major, minor, funcs) GLboolean GLEW_##flag = GL_FALSE; funcs(GLEW_DEFINE_FUNC)
#define GLEW_DEFINE_EXTENSION(ext, funcs) GLboolean GLEW_##ext = GL_FALSE; funcs(GLEW_DEFINE_FUNC)
#define WGLEW_DEFINE_EXTENSION(ext, funcs) GLboolean WGLEW_##ext = GL_FALSE; funcs(GLEW_DEFINE_FUNC)
GLEW_VERSION_LIST(GLEW_DEFINE_VERSION)
GLEW_EXTENSION_LIST(GLEW_DEFINE_EXTENSION)
WGLEW_EXTENSION_LIST(WGLEW_DEFINE_EXTENSION)

GLboolean glewExperimental = GL_FALSE;

} // extern "C"

namespace {

// wglGetProcAddress answers small values instead of NULL on some drivers; the functions of
// OpenGL 1.1 itself are found only as exports of the module that serves OpenGL.
PROC LookUp(const char *name)
{
    PROC proc = wglGetProcAddress(name);
    const INT_PTR value = reinterpret_cast<INT_PTR>(proc);
    // A NULL answer falls inside this range too, so every failed lookup also tries the module
    // exports.
    if (value >= -1 && value <= 3) {
        HMODULE module = GetModuleHandleA("opengl32.dll");
        proc = module ? GetProcAddress(module, name) : NULL;
    }
    return proc;
}

template <typename T> bool Load(T &pointer, const char *name)
{
    // Returns whether the pointer was found; the intermediate void pointer lets the cast from PROC
    // to any function-pointer type go through.
    pointer = reinterpret_cast<T>(reinterpret_cast<void *>(LookUp(name)));
    return pointer != NULL;
}

// True when the space-separated list holds the name as a whole word.
bool HasWord(const char *list, const char *name)
{
    // An empty name is rejected here because strstr would otherwise match it at every position.
    if (!list || !name || !*name)
        return false;
    const size_t length = strlen(name);
    // Each hit must be bounded by the start of the list or a space and by the end or a space.
    // "GL_ARB_vertex" inside "GL_ARB_vertex_buffer_object" fails at the '_' that follows and the
    // search moves on.
    for (const char *p = list; (p = strstr(p, name)) != NULL; p += length) {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == '\0' || p[length] == ' ';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// Copies filled by glewInit; AllSet and wglewGetExtension read them instead of querying the
// context again.
std::string g_glExtensions;
std::string g_wglExtensions;

struct FlagEntry {
    const char *name;
    GLboolean *flag;
};

// Built from the same lists as the flags, so every flag the loader defines can be looked up by its
// full prefixed name.
const FlagEntry g_flags[] = {
#define GLEW_VERSION_ENTRY(flag, major, minor, funcs) {"GL_" #flag, &GLEW_##flag},
#define GLEW_EXTENSION_ENTRY(ext, funcs) {"GL_" #ext, &GLEW_##ext},
#define WGLEW_EXTENSION_ENTRY(ext, funcs) {"WGL_" #ext, &WGLEW_##ext},
    GLEW_VERSION_LIST(GLEW_VERSION_ENTRY)
    GLEW_EXTENSION_LIST(GLEW_EXTENSION_ENTRY)
    WGLEW_EXTENSION_LIST(WGLEW_EXTENSION_ENTRY)
};

// Splits on spaces, skipping empty words, so leading, trailing and repeated spaces are harmless.
// Each word must carry the prefix; a known name needs its flag set and an unknown one must appear
// in the stored string. A null list gives false, while an empty or all-space list gives true.
GLboolean AllSet(const char *names, const char *prefix)
{
    if (!names)
        return GL_FALSE;
    const size_t prefixLength = strlen(prefix);
    std::string word;
    for (const char *p = names;; ++p) {
        if (*p != ' ' && *p != '\0') {
            word += *p;
            continue;
        }
        if (!word.empty()) {
            if (word.compare(0, prefixLength, prefix) != 0)
                return GL_FALSE;
            bool found = false;
            for (const FlagEntry &entry : g_flags) {
                if (word == entry.name) {
                    if (!*entry.flag)
                        return GL_FALSE;
                    found = true;
                    break;
                }
            }
            if (!found) {
                // A prefix length of 3 means "GL_"; any other prefix reads the WGL string.
                const std::string &list = prefixLength == 3 ? g_glExtensions : g_wglExtensions;
                if (!HasWord(list.c_str(), word.c_str()))
                    return GL_FALSE;
            }
            word.clear();
        }
        if (*p == '\0')
            return GL_TRUE;
    }
}

} // namespace

extern "C" GLenum glewInit(void)
{
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    if (!version)
        return GLEW_ERROR_NO_GL_VERSION;
    int major = 0, minor = 0;
    // "2.1.2 vendor text" parses as 2 and 1. A string that does not parse counts as 0.0, which
    // passes the next check but leaves every version flag false.
    if (sscanf(version, "%d.%d", &major, &minor) != 2)
        major = minor = 0;
    if (major == 1 && minor == 0)
        return GLEW_ERROR_GL_VERSION_10_ONLY;
    const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    g_glExtensions = extensions ? extensions : "";

    // Each flag asks for the version or the extension and for every entry point it brings.
#define GLEW_LOAD_FUNC(type, name) found = Load(name, #name) && found;
// Load is evaluated before found in the expansion, so every entry point is looked up even after
// one fails. A flag is set only when the version is reached and every pointer was found.
#define GLEW_INIT_VERSION(flag, maj, min, funcs) \
    found = true; \
    funcs(GLEW_LOAD_FUNC) \
    GLEW_##flag = (major > maj || (major == maj && minor >= min)) && found ? GL_TRUE : GL_FALSE;
#define GLEW_INIT_EXTENSION(ext, funcs) \
    found = true; \
    funcs(GLEW_LOAD_FUNC) \
    GLEW_##ext = HasWord(g_glExtensions.c_str(), "GL_" #ext) && found ? GL_TRUE : GL_FALSE;
    bool found;
    GLEW_VERSION_LIST(GLEW_INIT_VERSION)
    GLEW_EXTENSION_LIST(GLEW_INIT_EXTENSION)

    // The WGL extension string comes from the ARB query on the current device context, else
    // from the older EXT query.
    g_wglExtensions.clear();
    Load(wglGetExtensionsStringARB, "wglGetExtensionsStringARB");
    Load(wglGetExtensionsStringEXT, "wglGetExtensionsStringEXT");
    const char *wglExtensions = NULL;
    // The ARB query needs a device context; without a current DC, or without an ARB answer, the
    // EXT query is tried.
    HDC dc = wglGetCurrentDC();
    if (wglGetExtensionsStringARB && dc)
        wglExtensions = wglGetExtensionsStringARB(dc);
    if (!wglExtensions && wglGetExtensionsStringEXT)
        wglExtensions = wglGetExtensionsStringEXT();
    g_wglExtensions = wglExtensions ? wglExtensions : "";
#define WGLEW_INIT_EXTENSION(ext, funcs) \
    found = true; \
    funcs(GLEW_LOAD_FUNC) \
    WGLEW_##ext = HasWord(g_wglExtensions.c_str(), "WGL_" #ext) && found ? GL_TRUE : GL_FALSE;
    // These flags read g_wglExtensions, so the string must be stored before this expansion.
    WGLEW_EXTENSION_LIST(WGLEW_INIT_EXTENSION)
    // The query functions answer even where the string forgets to name their own extension.
    WGLEW_ARB_extensions_string = wglGetExtensionsStringARB ? GL_TRUE : GL_FALSE;
    WGLEW_EXT_extensions_string = wglGetExtensionsStringEXT ? GL_TRUE : GL_FALSE;
    // Missing entry points and extensions only clear flags; the only failures are a missing
    // version string and version 1.0.
    return GLEW_OK;
}

extern "C" GLboolean glewIsSupported(const char *names)
{
    return AllSet(names, "GL_");
}

extern "C" GLboolean wglewIsSupported(const char *names)
{
    return AllSet(names, "WGL_");
}

extern "C" GLboolean glewGetExtension(const char *name)
{
    // Reads the live string rather than the stored copy, so the answer depends on the context
    // current at call time.
    const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    return HasWord(extensions, name) ? GL_TRUE : GL_FALSE;
}

extern "C" GLboolean wglewGetExtension(const char *name)
{
    return HasWord(g_wglExtensions.c_str(), name) ? GL_TRUE : GL_FALSE;
}

extern "C" const GLubyte *glewGetErrorString(GLenum error)
{
    const char *text;
    switch (error) {
    case GLEW_OK: text = "No error"; break;
    case GLEW_ERROR_NO_GL_VERSION: text = "Missing GL version"; break;
    case GLEW_ERROR_GL_VERSION_10_ONLY: text = "GL 1.1 or later is required"; break;
    default: text = "Unknown error"; break;
    }
    return reinterpret_cast<const GLubyte *>(text);
}

extern "C" const GLubyte *glewGetString(GLenum name)
{
    // Answers only GLEW_VERSION; every other name yields NULL.
    return reinterpret_cast<const GLubyte *>(name == GLEW_VERSION ? "1.5.1" : NULL);
}
