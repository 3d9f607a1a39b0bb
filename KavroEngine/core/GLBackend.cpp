#include "GLBackend.h"

namespace kavro {

namespace {

HGLRC NoContext() { return 0; }
void Nothing() {}
const char *NoExtensions() { return nullptr; }
void NoName(GLName) {}
GLName NoBuffer(const void *, size_t) { return 0; }
void NoShaders(CKavroEngineFactory &) {}

const GLBackend kNoRendering = {
    NoContext, Nothing, NoExtensions, Nothing, NoName, Nothing, NoName, NoName, NoBuffer, NoShaders,
};

const GLBackend *g_pBackend = &kNoRendering;

} // namespace

const GLBackend &GetGLBackend()
{
    return *g_pBackend;
}

void SetGLBackend(const GLBackend *backend)
{
    g_pBackend = backend ? backend : &kNoRendering;
}

} // namespace kavro
