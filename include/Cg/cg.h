// The shader runtime (cg.dll): contexts, programs compiled from Cg source for a profile, and
// their uniform parameters with the values the application sets.
//
// Handles are opaque; every function checks the handles it is given and reports a bad one
// through cgGetError instead of failing. Functions use the C calling convention.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#ifndef CGENTRY
#define CGENTRY __cdecl
#endif
#ifndef CG_API
#define CG_API
#endif

typedef int CGbool;
#define CG_FALSE ((CGbool)0)
#define CG_TRUE ((CGbool)1)

typedef struct _CGcontext *CGcontext;
typedef struct _CGprogram *CGprogram;
typedef struct _CGparameter *CGparameter;

typedef enum {
    CG_UNKNOWN = 4096,
    CG_IN,
    CG_OUT,
    CG_INOUT,
    CG_MIXED,
    CG_VARYING,
    CG_UNIFORM,
    CG_CONSTANT,
    CG_PROGRAM_SOURCE,       // cgGetProgramString: the source text
    CG_PROGRAM_ENTRY,        // the entry function's name
    CG_COMPILED_PROGRAM,     // the code generated for the profile
    CG_PROGRAM_PROFILE,      // the profile's name
    CG_GLOBAL,               // cgGetFirstParameter: program-scope uniforms
    CG_PROGRAM,              // cgGetFirstParameter: every uniform of the program
    CG_DEFAULT,
    CG_ERROR,
    CG_SOURCE,               // cgCreateProgram: the text is Cg source (0x1010)
    CG_OBJECT,               // cgCreateProgram: precompiled code (not supported)
    CG_COMPILE_MANUAL,
    CG_COMPILE_IMMEDIATE,
    CG_COMPILE_LAZY,
    CG_CURRENT,
    CG_LITERAL,
    CG_VERSION               // cgGetString: the runtime's version
} CGenum;

typedef enum {
    CG_PROFILE_START = 6144,
    CG_PROFILE_UNKNOWN = 6145,
    // Direct3D 9 profiles, for the Direct3D runtime (no back end in this runtime yet).
    CG_PROFILE_VS_1_1 = 6153,
    CG_PROFILE_VS_2_0 = 6154,
    CG_PROFILE_VS_2_X = 6155,
    CG_PROFILE_VS_2_SW = 6156,
    CG_PROFILE_VS_3_0 = 6157,
    CG_PROFILE_VS_3_SW = 6158,
    CG_PROFILE_PS_1_1 = 6159,
    CG_PROFILE_PS_1_2 = 6160,
    CG_PROFILE_PS_1_3 = 6161,
    CG_PROFILE_PS_2_0 = 6162,
    CG_PROFILE_PS_2_X = 6163,
    CG_PROFILE_PS_2_SW = 6164,
    CG_PROFILE_PS_3_0 = 6165,
    CG_PROFILE_PS_3_SW = 6166,
    // OpenGL: programs translated to GLSL 1.20 vertex and fragment shaders.
    CG_PROFILE_GLSLV = 7007,
    CG_PROFILE_GLSLF = 7008,
    CG_PROFILE_MAX = 7100
} CGprofile;

typedef enum {
    CG_NO_ERROR = 0,
    CG_COMPILER_ERROR,              // the source did not compile: see cgGetLastListing
    CG_INVALID_PARAMETER_ERROR,     // a value of the wrong kind for the parameter
    CG_INVALID_PROFILE_ERROR,
    CG_PROGRAM_LOAD_ERROR,
    CG_PROGRAM_BIND_ERROR,
    CG_PROGRAM_NOT_LOADED_ERROR,
    CG_UNSUPPORTED_GL_EXTENSION_ERROR,
    CG_INVALID_VALUE_TYPE_ERROR,
    CG_NOT_MATRIX_PARAM_ERROR,
    CG_INVALID_ENUMERANT_ERROR,
    CG_NOT_4x4_MATRIX_ERROR,
    CG_MEMORY_ALLOC_ERROR,
    CG_INVALID_CONTEXT_HANDLE_ERROR,
    CG_INVALID_PROGRAM_HANDLE_ERROR,
    CG_INVALID_PARAM_HANDLE_ERROR,
    CG_UNKNOWN_PROFILE_ERROR,
    CG_INVALID_POINTER_ERROR,
    CG_NO_CURRENT_CONTEXT_ERROR     // an OpenGL call was needed but no OpenGL context is current
} CGerror;

typedef enum {
    CG_UNKNOWN_TYPE = 0,
    CG_STRUCT = 1,
    CG_ARRAY = 2,
    CG_TYPE_START_ENUM = 1024,
    CG_FLOAT, CG_FLOAT2, CG_FLOAT3, CG_FLOAT4,
    CG_FLOAT2x2, CG_FLOAT2x3, CG_FLOAT2x4,
    CG_FLOAT3x2, CG_FLOAT3x3, CG_FLOAT3x4,
    CG_FLOAT4x2, CG_FLOAT4x3, CG_FLOAT4x4,
    CG_INT, CG_INT2, CG_INT3, CG_INT4,
    CG_BOOL, CG_BOOL2, CG_BOOL3, CG_BOOL4,
    CG_SAMPLER1D, CG_SAMPLER2D, CG_SAMPLER3D, CG_SAMPLERCUBE
} CGtype;

typedef void(CGENTRY *CGerrorCallbackFunc)(void);

// Contexts own programs; destroying a context destroys its programs.
CG_API CGcontext CGENTRY cgCreateContext(void);
CG_API void CGENTRY cgDestroyContext(CGcontext context);
CG_API CGbool CGENTRY cgIsContext(CGcontext context);
// The compiler's listing of the last program created in the context (errors and warnings), or
// of the last OpenGL compile or link that failed; "" when there is none.
CG_API const char *CGENTRY cgGetLastListing(CGcontext context);

// Compiles the text (CG_SOURCE) for the profile with the entry function (NULL: "main"). args:
// NULL-terminated compiler arguments; "-DNAME" and "-DNAME=VALUE" define macros. NULL when the
// program does not compile (CG_COMPILER_ERROR) or the profile is not one this runtime serves.
CG_API CGprogram CGENTRY cgCreateProgram(CGcontext context, CGenum programType, const char *program,
                                         CGprofile profile, const char *entry, const char **args);
CG_API void CGENTRY cgDestroyProgram(CGprogram program);
CG_API CGbool CGENTRY cgIsProgram(CGprogram program);
CG_API CGcontext CGENTRY cgGetProgramContext(CGprogram program);
CG_API CGprofile CGENTRY cgGetProgramProfile(CGprogram program);
CG_API const char *CGENTRY cgGetProgramString(CGprogram program, CGenum pname);

// Uniform parameters: the program-scope uniforms and the entry function's uniform parameters.
CG_API CGparameter CGENTRY cgGetNamedParameter(CGprogram program, const char *name);
CG_API CGparameter CGENTRY cgGetFirstParameter(CGprogram program, CGenum nameSpace);
CG_API CGparameter CGENTRY cgGetNextParameter(CGparameter parameter);
CG_API CGbool CGENTRY cgIsParameter(CGparameter parameter);
CG_API CGprogram CGENTRY cgGetParameterProgram(CGparameter parameter);
CG_API const char *CGENTRY cgGetParameterName(CGparameter parameter);
CG_API CGtype CGENTRY cgGetParameterType(CGparameter parameter);
CG_API CGenum CGENTRY cgGetParameterVariability(CGparameter parameter);
CG_API CGenum CGENTRY cgGetParameterDirection(CGparameter parameter);
CG_API const char *CGENTRY cgGetParameterSemantic(CGparameter parameter);
CG_API CGbool CGENTRY cgIsParameterReferenced(CGparameter parameter);
CG_API int CGENTRY cgGetParameterRows(CGparameter parameter);
CG_API int CGENTRY cgGetParameterColumns(CGparameter parameter);

// Values are kept with the parameter and reach the program whenever it is in use, whether they
// were set before or after it was bound. The vector setters set the first n components of a
// scalar or vector parameter; the matrix setters take 16 values in row (r) or column (c) order
// and keep the part that fits the parameter.
CG_API void CGENTRY cgSetParameter1f(CGparameter parameter, float x);
CG_API void CGENTRY cgSetParameter2f(CGparameter parameter, float x, float y);
CG_API void CGENTRY cgSetParameter3f(CGparameter parameter, float x, float y, float z);
CG_API void CGENTRY cgSetParameter4f(CGparameter parameter, float x, float y, float z, float w);
CG_API void CGENTRY cgSetParameter1d(CGparameter parameter, double x);
CG_API void CGENTRY cgSetParameter2d(CGparameter parameter, double x, double y);
CG_API void CGENTRY cgSetParameter3d(CGparameter parameter, double x, double y, double z);
CG_API void CGENTRY cgSetParameter4d(CGparameter parameter, double x, double y, double z, double w);
CG_API void CGENTRY cgSetParameter1fv(CGparameter parameter, const float *v);
CG_API void CGENTRY cgSetParameter2fv(CGparameter parameter, const float *v);
CG_API void CGENTRY cgSetParameter3fv(CGparameter parameter, const float *v);
CG_API void CGENTRY cgSetParameter4fv(CGparameter parameter, const float *v);
CG_API void CGENTRY cgSetParameter1dv(CGparameter parameter, const double *v);
CG_API void CGENTRY cgSetParameter2dv(CGparameter parameter, const double *v);
CG_API void CGENTRY cgSetParameter3dv(CGparameter parameter, const double *v);
CG_API void CGENTRY cgSetParameter4dv(CGparameter parameter, const double *v);
CG_API void CGENTRY cgSetMatrixParameterfr(CGparameter parameter, const float *matrix);
CG_API void CGENTRY cgSetMatrixParameterfc(CGparameter parameter, const float *matrix);
CG_API void CGENTRY cgSetMatrixParameterdr(CGparameter parameter, const double *matrix);
CG_API void CGENTRY cgSetMatrixParameterdc(CGparameter parameter, const double *matrix);
// Copies up to n values of the parameter in row order; answers how many were copied.
CG_API int CGENTRY cgGetParameterValuedr(CGparameter parameter, int n, double *values);
CG_API int CGENTRY cgGetParameterValuefr(CGparameter parameter, int n, float *values);

// The last error since the previous call (and clears it).
CG_API CGerror CGENTRY cgGetError(void);
CG_API const char *CGENTRY cgGetErrorString(CGerror error);
CG_API const char *CGENTRY cgGetLastErrorString(CGerror *error);
// Called on every error, after it has been recorded.
CG_API void CGENTRY cgSetErrorCallback(CGerrorCallbackFunc callback);
CG_API CGerrorCallbackFunc CGENTRY cgGetErrorCallback(void);

CG_API const char *CGENTRY cgGetProfileString(CGprofile profile);
CG_API CGprofile CGENTRY cgGetProfile(const char *name);
CG_API const char *CGENTRY cgGetTypeString(CGtype type);
CG_API const char *CGENTRY cgGetString(CGenum name);

#ifdef __cplusplus
}
#endif
