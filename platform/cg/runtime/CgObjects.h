// The objects behind the handles of cg.dll, shared with cgGL.dll, which reads them and keeps
// its OpenGL data in them. Both libraries are built from this header with the same compiler.
#pragma once

#include <Cg/cg.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class CgStage : uint8_t { Vertex = 0, Fragment = 1 };
enum class CgValueKind : uint8_t { Float, Int, Bool, Sampler };
enum class CgSamplerKind : uint8_t { None, Texture1D, Texture2D, Texture3D, TextureCube };

struct _CGparameter {
    _CGprogram *program = nullptr;
    int index = 0;                 // position in the program's parameter list
    std::string name;              // the Cg name
    std::string targetName;        // the uniform's name in the generated code
    CGtype type = CG_UNKNOWN_TYPE;
    CgValueKind kind = CgValueKind::Float;
    CgSamplerKind sampler = CgSamplerKind::None;
    int rows = 1;                  // matrices: rows and columns; scalars and vectors: 1 row
    int cols = 1;
    bool matrix = false;
    bool global = false;           // declared at program scope (else an entry parameter)
    bool referenced = false;
    int samplerUnit = -1;
    double value[16] = {};         // row-major
    uint32_t serial = 0;           // new with every change of the value
    unsigned int texture = 0;      // samplers: the OpenGL texture object (cgGL)
    bool textureEnabled = false;   // samplers: cgGLEnableTextureParameter is in force
};

struct _CGprogram {
    _CGcontext *context = nullptr;
    CGprofile profile = CG_PROFILE_UNKNOWN;
    CgStage stage = CgStage::Vertex;
    std::string source;
    std::string entry;
    std::string compiled;          // the generated code (GLSL, or Direct3D 9 assembly)
    std::vector<std::unique_ptr<_CGparameter>> parameters;
    void *runtimeData = nullptr;   // owned by the OpenGL runtime, released through its hook
};

struct _CGcontext {
    std::vector<std::unique_ptr<_CGprogram>> programs;
    std::string listing;
};

// Calls from cg.dll into the runtime that uses the programs (cgGL.dll).
struct CgRuntimeHooks {
    void (*parameterChanged)(_CGparameter *parameter);   // after a value was set
    void (*programDestroyed)(_CGprogram *program);       // before the program goes
};

#ifdef __cplusplus
extern "C" {
#endif

// Internal exports of cg.dll for cgGL.dll.
CG_API void CGENTRY cgiSetRuntimeHooks(const CgRuntimeHooks *hooks);
CG_API void CGENTRY cgiRaiseError(CGerror error);
CG_API void CGENTRY cgiSetListing(CGcontext context, const char *listing);

#ifdef __cplusplus
}
#endif
