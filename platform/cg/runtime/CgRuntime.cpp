// cg.dll: contexts, programs compiled from Cg source, uniform parameters and their values, and
// the error state.
#include "CgObjects.h"

#include "Compiler.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>

// Fails the build if the included cg.h gives CG_SOURCE a value other than the one written here;
// cgCreateProgram compares against it.
static_assert(CG_SOURCE == 0x1010, "CG_SOURCE is 0x1010");
// Fails the build if CG_PROFILE_UNKNOWN differs from the value written here; cgGetProgramProfile
// and cgGetProfile return it as their failure result.
static_assert(CG_PROFILE_UNKNOWN == 6145, "CG_PROFILE_UNKNOWN is 6145");

namespace {

// Every live handle, so that a stale or foreign one is reported instead of followed.
std::unordered_set<const void *> g_contexts;
// A handle is inserted only after its object is fully built and is erased before the object is
// freed, so lookups here tell live objects from destroyed ones.
std::unordered_set<const void *> g_programs;
std::unordered_set<const void *> g_parameters;

// One error slot shared by every call and by cgGL.dll through cgiRaiseError; each new error
// overwrites the last unread one, and cgGetError clears it.
CGerror g_error = CG_NO_ERROR;
CGerrorCallbackFunc g_callback = nullptr;
CgRuntimeHooks g_hooks = {nullptr, nullptr};
// Increases by one for every parameter created and every value set, so a parameter's serial
// changes whenever its value does.
uint32_t g_serial = 0;

// Stores the error before calling the callback, so a callback that calls cgGetError sees the error
// that triggered it.
void Raise(CGerror error)
{
    g_error = error;
    if (g_callback)
        g_callback();
}

// Checks for null before the set lookup; on failure it raises the handle error, so callers only
// need to return their failure value.
bool ValidContext(CGcontext c)
{
    if (c && g_contexts.count(c))
        return true;
    Raise(CG_INVALID_CONTEXT_HANDLE_ERROR);
    return false;
}

bool ValidProgram(CGprogram p)
{
    if (p && g_programs.count(p))
        return true;
    Raise(CG_INVALID_PROGRAM_HANDLE_ERROR);
    return false;
}

bool ValidParameter(CGparameter p)
{
    if (p && g_parameters.count(p))
        return true;
    Raise(CG_INVALID_PARAM_HANDLE_ERROR);
    return false;
}

// Pairs each CGprofile with its name for cgGetProfileString and cgGetProfile; profiles not listed
// here are reported as "unknown".
struct ProfileName {
    CGprofile profile;
    const char *name;
};

const ProfileName kProfiles[] = {
    {CG_PROFILE_GLSLV, "glslv"}, {CG_PROFILE_GLSLF, "glslf"}, {CG_PROFILE_VS_1_1, "vs_1_1"},
    {CG_PROFILE_VS_2_0, "vs_2_0"}, {CG_PROFILE_VS_2_X, "vs_2_x"}, {CG_PROFILE_VS_2_SW, "vs_2_sw"},
    {CG_PROFILE_VS_3_0, "vs_3_0"}, {CG_PROFILE_VS_3_SW, "vs_3_sw"}, {CG_PROFILE_PS_1_1, "ps_1_1"},
    {CG_PROFILE_PS_1_2, "ps_1_2"}, {CG_PROFILE_PS_1_3, "ps_1_3"}, {CG_PROFILE_PS_2_0, "ps_2_0"},
    {CG_PROFILE_PS_2_X, "ps_2_x"}, {CG_PROFILE_PS_2_SW, "ps_2_sw"}, {CG_PROFILE_PS_3_0, "ps_3_0"},
    {CG_PROFILE_PS_3_SW, "ps_3_sw"}};

struct TypeName {
    CGtype type;
    const char *name;
};

// Used only by cgGetTypeString; any type not in this table is named "unknown".
const TypeName kTypes[] = {
    {CG_FLOAT, "float"}, {CG_FLOAT2, "float2"}, {CG_FLOAT3, "float3"}, {CG_FLOAT4, "float4"},
    {CG_FLOAT2x2, "float2x2"}, {CG_FLOAT2x3, "float2x3"}, {CG_FLOAT2x4, "float2x4"},
    {CG_FLOAT3x2, "float3x2"}, {CG_FLOAT3x3, "float3x3"}, {CG_FLOAT3x4, "float3x4"},
    {CG_FLOAT4x2, "float4x2"}, {CG_FLOAT4x3, "float4x3"}, {CG_FLOAT4x4, "float4x4"},
    {CG_INT, "int"}, {CG_INT2, "int2"}, {CG_INT3, "int3"}, {CG_INT4, "int4"},
    {CG_BOOL, "bool"}, {CG_BOOL2, "bool2"}, {CG_BOOL3, "bool3"}, {CG_BOOL4, "bool4"},
    {CG_SAMPLER1D, "sampler1D"}, {CG_SAMPLER2D, "sampler2D"}, {CG_SAMPLER3D, "sampler3D"},
    {CG_SAMPLERCUBE, "samplerCUBE"}, {CG_STRUCT, "struct"}, {CG_ARRAY, "array"}};

// Maps a compiler type to a CGtype by offset from the first member of its family, which counts on
// the CG_INT, CG_BOOL, CG_FLOAT and CG_FLOAT2x2 families being consecutive in cg.h.
CGtype TypeOf(const cgc::Type &t)
{
    switch (t.base) {
    case cgc::BaseType::Sampler1D: return CG_SAMPLER1D;
    case cgc::BaseType::Sampler2D: return CG_SAMPLER2D;
    case cgc::BaseType::Sampler3D: return CG_SAMPLER3D;
    case cgc::BaseType::SamplerCube: return CG_SAMPLERCUBE;
    case cgc::BaseType::Int: return static_cast<CGtype>(CG_INT + t.cols - 1);
    case cgc::BaseType::Bool: return static_cast<CGtype>(CG_BOOL + t.cols - 1);
    case cgc::BaseType::Float:
        if (t.matrix)
            return static_cast<CGtype>(CG_FLOAT2x2 + (t.rows - 2) * 3 + (t.cols - 2));
        return static_cast<CGtype>(CG_FLOAT + t.cols - 1);
    default: return CG_UNKNOWN_TYPE;
    }
}

// Builds one parameter from a compiled uniform; the caller passes its position in the program's
// list as index, which cgGetNextParameter depends on.
std::unique_ptr<_CGparameter> MakeParameter(_CGprogram *program, const cgc::CompiledUniform &u, int index)
{
    auto p = std::make_unique<_CGparameter>();
    p->program = program;
    p->index = index;
    p->name = u.name;
    p->targetName = u.targetName;
    p->type = TypeOf(u.type);
    // Scalars and vectors get one row, so rows*cols is always the number of stored components: a
    // float3 gives 1x3, a float4x4 gives 16.
    p->rows = u.type.matrix ? u.type.rows : 1;
    p->cols = u.type.cols;
    p->matrix = u.type.matrix;
    p->global = !u.entryParam;
    p->referenced = u.referenced;
    p->samplerUnit = u.samplerUnit;
    switch (u.type.base) {
    case cgc::BaseType::Int: p->kind = CgValueKind::Int; break;
    case cgc::BaseType::Bool: p->kind = CgValueKind::Bool; break;
    case cgc::BaseType::Float: p->kind = CgValueKind::Float; break;
    // Every base type other than Int, Bool and Float is treated as a sampler, and any sampler kind
    // not matched earlier becomes TextureCube.
    default:
        p->kind = CgValueKind::Sampler;
        p->sampler = u.type.base == cgc::BaseType::Sampler1D   ? CgSamplerKind::Texture1D
                     : u.type.base == cgc::BaseType::Sampler2D ? CgSamplerKind::Texture2D
                     : u.type.base == cgc::BaseType::Sampler3D ? CgSamplerKind::Texture3D
                                                               : CgSamplerKind::TextureCube;
        break;
    }
    // Copies at most 16 defaults; the remaining slots stay zero from the member initializer.
    for (size_t i = 0; i < u.defaults.size() && i < 16; ++i)
        p->value[i] = u.defaults[i];
    p->serial = ++g_serial;
    return p;
}

// Unregisters a program and its parameters but does not free them; the unique_ptr that owns the
// program does that afterwards.
void DestroyProgram(_CGprogram *program)
{
    // The hook runs first, while the program and its parameters are still registered, so cgGL.dll
    // can release runtimeData and use the handles.
    if (g_hooks.programDestroyed)
        g_hooks.programDestroyed(program);
    for (auto &p : program->parameters)
        g_parameters.erase(p.get());
    g_programs.erase(program);
}

// Vector setters: the first n components of a scalar or vector parameter.
void SetVector(CGparameter parameter, const double *v, int n)
{
    if (!ValidParameter(parameter))
        return;
    // Samplers and matrices are rejected here; matrices are set only through SetMatrix.
    if (parameter->kind == CgValueKind::Sampler || parameter->matrix) {
        Raise(CG_INVALID_PARAMETER_ERROR);
        return;
    }
    // Copies only as many components as the parameter has, so cgSetParameter4f on a float2 keeps x
    // and y, and a short vector leaves the other components unchanged.
    for (int i = 0; i < n && i < parameter->cols; ++i)
        parameter->value[i] = v[i];
    // The serial is bumped before the hook runs, so cgGL.dll sees the new serial together with the
    // new value.
    parameter->serial = ++g_serial;
    if (g_hooks.parameterChanged)
        g_hooks.parameterChanged(parameter);
}

// Matrix setters: 16 values, row-major or column-major, of which the parameter keeps its part.
void SetMatrix(CGparameter parameter, const double *m, bool columns)
{
    if (!ValidParameter(parameter))
        return;
    if (!m) {
        Raise(CG_INVALID_POINTER_ERROR);
        return;
    }
    if (!parameter->matrix) {
        Raise(CG_NOT_MATRIX_PARAM_ERROR);
        return;
    }
    // The source is always read as a 4x4 block, and the parameter keeps its rows*cols corner
    // packed row-major with stride cols; for a float3x2, value[2] (row 1, column 0) comes from
    // m[4] when row-major and from m[1] when column-major.
    for (int r = 0; r < parameter->rows; ++r)
        for (int c = 0; c < parameter->cols; ++c)
            parameter->value[r * parameter->cols + c] = columns ? m[c * 4 + r] : m[r * 4 + c];
    parameter->serial = ++g_serial;
    if (g_hooks.parameterChanged)
        g_hooks.parameterChanged(parameter);
}

// The pointer is checked before the handle, so a null array is reported as a pointer error even
// when the handle is also bad.
template <typename T> void SetVectorFrom(CGparameter parameter, const T *v, int n)
{
    if (!v) {
        Raise(CG_INVALID_POINTER_ERROR);
        return;
    }
    // Four slots are enough because every caller passes n from 1 to 4.
    double d[4];
    for (int i = 0; i < n; ++i)
        d[i] = v[i];
    SetVector(parameter, d, n);
}

// Always reads 16 values, so the caller's array must hold a full 4x4 matrix whatever the
// parameter's size.
template <typename T> void SetMatrixFrom(CGparameter parameter, const T *m, bool columns)
{
    if (!m) {
        Raise(CG_INVALID_POINTER_ERROR);
        return;
    }
    double d[16];
    for (int i = 0; i < 16; ++i)
        d[i] = m[i];
    SetMatrix(parameter, d, columns);
}

template <typename T> int GetValues(CGparameter parameter, int n, T *values)
{
    if (!ValidParameter(parameter))
        return 0;
    if (!values) {
        Raise(CG_INVALID_POINTER_ERROR);
        return 0;
    }
    if (parameter->kind == CgValueKind::Sampler) {
        Raise(CG_INVALID_PARAMETER_ERROR);
        return 0;
    }
    // Clamps n into 0..rows*cols; a float3x3 asked for 16 values returns 9, and a negative n
    // returns 0 without raising an error.
    const int count = std::max(0, std::min(n, parameter->rows * parameter->cols));
    for (int i = 0; i < count; ++i)
        values[i] = static_cast<T>(parameter->value[i]);
    return count;
}

} // namespace

extern "C" {

// ---- internal interface for cgGL.dll ----

void CGENTRY cgiSetRuntimeHooks(const CgRuntimeHooks *hooks)
{
    // Copies the table, so the caller's struct need not outlive the call; passing null turns both
    // hooks off.
    g_hooks = hooks ? *hooks : CgRuntimeHooks{nullptr, nullptr};
}

void CGENTRY cgiRaiseError(CGerror error)
{
    // Lets cgGL.dll report through the same error slot and callback as cg.dll.
    Raise(error);
}

void CGENTRY cgiSetListing(CGcontext context, const char *listing)
{
    // An invalid context is ignored here without raising an error, and a null listing becomes an
    // empty string.
    if (context && g_contexts.count(context))
        context->listing = listing ? listing : "";
}

// ---- contexts ----

CGcontext CGENTRY cgCreateContext(void)
{
    // Uses nothrow new so that an allocation failure becomes CG_MEMORY_ALLOC_ERROR instead of an
    // exception crossing the C boundary.
    _CGcontext *context = new (std::nothrow) _CGcontext;
    if (!context) {
        Raise(CG_MEMORY_ALLOC_ERROR);
        return nullptr;
    }
    g_contexts.insert(context);
    return context;
}

void CGENTRY cgDestroyContext(CGcontext context)
{
    if (!ValidContext(context))
        return;
    // Runs the destroy hook and unregisters each program before the delete below frees the
    // programs and their parameters through the context's unique_ptrs.
    for (auto &program : context->programs)
        DestroyProgram(program.get());
    g_contexts.erase(context);
    delete context;
}

CGbool CGENTRY cgIsContext(CGcontext context)
{
    // Unlike the validating functions, this raises no error for a bad handle.
    return context && g_contexts.count(context) ? CG_TRUE : CG_FALSE;
}

const char *CGENTRY cgGetLastListing(CGcontext context)
{
    if (!ValidContext(context))
        return nullptr;
    // The pointer stays valid until the listing is next assigned, which happens on every
    // cgCreateProgram call on this context and on cgiSetListing.
    return context->listing.c_str();
}

// ---- programs ----

CGprogram CGENTRY cgCreateProgram(CGcontext context, CGenum programType, const char *text, CGprofile profile,
                                  const char *entry, const char **args)
{
    if (!ValidContext(context))
        return nullptr;
    if (!text) {
        Raise(CG_INVALID_POINTER_ERROR);
        return nullptr;
    }
    // Any rejection after this point also replaces the context's listing, so cgGetLastListing
    // explains the failure.
    if (programType != CG_SOURCE) {
        context->listing = "only programs given as source (CG_SOURCE) are supported\n";
        Raise(CG_INVALID_ENUMERANT_ERROR);
        return nullptr;
    }
    cgc::CompileOptions options;
    cgc::Target target = cgc::Target::Glsl;
    // Only the glslv, glslf, vs_3_0 and ps_3_0 profiles compile; the profile also fixes the stage
    // and the target.
    if (profile == CG_PROFILE_GLSLV) {
        options.stage = cgc::Stage::Vertex;
    } else if (profile == CG_PROFILE_GLSLF) {
        options.stage = cgc::Stage::Fragment;
    } else if (profile == CG_PROFILE_VS_3_0 || profile == CG_PROFILE_PS_3_0) {
        // Direct3D 9 shader assembly, run by cgD3D9.dll.
        options.stage = profile == CG_PROFILE_VS_3_0 ? cgc::Stage::Vertex : cgc::Stage::Fragment;
        target = cgc::Target::D3D9;
    } else {
        const char *name = cgGetProfileString(profile);
        context->listing = std::string("profile \"") + name + "\" is not supported by this runtime\n";
        // A profile missing from kProfiles is named "unknown" and gets CG_UNKNOWN_PROFILE_ERROR; a
        // known but unsupported one, such as vs_2_0, gets CG_INVALID_PROFILE_ERROR.
        Raise(strcmp(name, "unknown") == 0 ? CG_UNKNOWN_PROFILE_ERROR : CG_INVALID_PROFILE_ERROR);
        return nullptr;
    }
    try {
        options.entry = entry ? entry : "main";
        options.defines = cgc::DefinesFromArguments(args);
        cgc::CompileResult result = cgc::Compile(text, options, target);
        // The listing is replaced whether or not compilation succeeded, so warnings from a
        // successful compile are also readable.
        context->listing = result.listing;
        if (!result.ok) {
            Raise(CG_COMPILER_ERROR);
            return nullptr;
        }
        auto program = std::make_unique<_CGprogram>();
        program->context = context;
        program->profile = profile;
        program->stage = options.stage == cgc::Stage::Vertex ? CgStage::Vertex : CgStage::Fragment;
        program->source = text;
        program->entry = options.entry;
        program->compiled = std::move(result.code);
        // Parameters keep the order the compiler reports its uniforms in, and index equals the
        // position in the list.
        for (const cgc::CompiledUniform &u : result.uniforms) {
            const int index = static_cast<int>(program->parameters.size());
            program->parameters.push_back(MakeParameter(program.get(), u, index));
        }
        // Handles are registered only after the parameter list is complete, so an exception while
        // building parameters leaves none registered.
        for (auto &p : program->parameters)
            g_parameters.insert(p.get());
        // The handle is taken before the unique_ptr is moved into the context's list.
        CGprogram handle = program.get();
        g_programs.insert(handle);
        context->programs.push_back(std::move(program));
        return handle;
    } catch (const std::bad_alloc &) {
        Raise(CG_MEMORY_ALLOC_ERROR);
    } catch (...) {
        context->listing = "internal compiler error\n";
        Raise(CG_COMPILER_ERROR);
    }
    return nullptr;
}

void CGENTRY cgDestroyProgram(CGprogram program)
{
    if (!ValidProgram(program))
        return;
    // Read before DestroyProgram, since the erase below frees the program.
    _CGcontext *context = program->context;
    DestroyProgram(program);
    auto &list = context->programs;
    // Dropping the unique_ptr frees the program and, through its vector, all of its parameters.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const std::unique_ptr<_CGprogram> &p) { return p.get() == program; }),
               list.end());
}

CGbool CGENTRY cgIsProgram(CGprogram program)
{
    return program && g_programs.count(program) ? CG_TRUE : CG_FALSE;
}

CGcontext CGENTRY cgGetProgramContext(CGprogram program)
{
    return ValidProgram(program) ? program->context : nullptr;
}

CGprofile CGENTRY cgGetProgramProfile(CGprogram program)
{
    return ValidProgram(program) ? program->profile : CG_PROFILE_UNKNOWN;
}

// The returned strings live in the program and stay valid until the program or its context is
// destroyed.
const char *CGENTRY cgGetProgramString(CGprogram program, CGenum pname)
{
    if (!ValidProgram(program))
        return nullptr;
    switch (pname) {
    case CG_PROGRAM_SOURCE: return program->source.c_str();
    case CG_PROGRAM_ENTRY: return program->entry.c_str();
    case CG_COMPILED_PROGRAM: return program->compiled.c_str();
    case CG_PROGRAM_PROFILE: return cgGetProfileString(program->profile);
    default:
        Raise(CG_INVALID_ENUMERANT_ERROR);
        return nullptr;
    }
}

// ---- parameters ----

CGparameter CGENTRY cgGetNamedParameter(CGprogram program, const char *name)
{
    if (!ValidProgram(program))
        return nullptr;
    if (!name) {
        Raise(CG_INVALID_POINTER_ERROR);
        return nullptr;
    }
    // Linear search on the Cg name, not targetName; the first match wins, and a missing name
    // returns null without raising an error.
    for (auto &p : program->parameters)
        if (p->name == name)
            return p.get();
    return nullptr;
}

CGparameter CGENTRY cgGetFirstParameter(CGprogram program, CGenum nameSpace)
{
    if (!ValidProgram(program))
        return nullptr;
    // Both accepted namespaces start the same list, which holds entry and global parameters alike.
    if (nameSpace != CG_PROGRAM && nameSpace != CG_GLOBAL) {
        Raise(CG_INVALID_ENUMERANT_ERROR);
        return nullptr;
    }
    return program->parameters.empty() ? nullptr : program->parameters.front().get();
}

CGparameter CGENTRY cgGetNextParameter(CGparameter parameter)
{
    if (!ValidParameter(parameter))
        return nullptr;
    const auto &list = parameter->program->parameters;
    const size_t next = static_cast<size_t>(parameter->index) + 1;
    // Walks by index in the owning program's list and returns null after the last parameter.
    return next < list.size() ? list[next].get() : nullptr;
}

CGbool CGENTRY cgIsParameter(CGparameter parameter)
{
    return parameter && g_parameters.count(parameter) ? CG_TRUE : CG_FALSE;
}

CGprogram CGENTRY cgGetParameterProgram(CGparameter parameter)
{
    return ValidParameter(parameter) ? parameter->program : nullptr;
}

const char *CGENTRY cgGetParameterName(CGparameter parameter)
{
    return ValidParameter(parameter) ? parameter->name.c_str() : nullptr;
}

CGtype CGENTRY cgGetParameterType(CGparameter parameter)
{
    return ValidParameter(parameter) ? parameter->type : CG_UNKNOWN_TYPE;
}

CGenum CGENTRY cgGetParameterVariability(CGparameter parameter)
{
    // Every parameter here comes from the compiler's uniform list, so each valid handle reports
    // CG_UNIFORM.
    return ValidParameter(parameter) ? CG_UNIFORM : CG_ERROR;
}

CGenum CGENTRY cgGetParameterDirection(CGparameter parameter)
{
    return ValidParameter(parameter) ? CG_IN : CG_ERROR;
}

const char *CGENTRY cgGetParameterSemantic(CGparameter parameter)
{
    if (!ValidParameter(parameter))
        return nullptr;
    static const char *const kUnits[] = {"TEXUNIT0", "TEXUNIT1", "TEXUNIT2", "TEXUNIT3", "TEXUNIT4", "TEXUNIT5",
                                         "TEXUNIT6", "TEXUNIT7", "TEXUNIT8", "TEXUNIT9", "TEXUNIT10", "TEXUNIT11",
                                         "TEXUNIT12", "TEXUNIT13", "TEXUNIT14", "TEXUNIT15"};
    const int unit = parameter->samplerUnit;
    // Samplers with a unit from 0 to 15 report "TEXUNITn"; everything else gets an empty string
    // rather than null.
    return unit >= 0 && unit < 16 ? kUnits[unit] : "";
}

CGbool CGENTRY cgIsParameterReferenced(CGparameter parameter)
{
    // A bad handle yields CG_FALSE and also raises the handle error.
    return ValidParameter(parameter) && parameter->referenced ? CG_TRUE : CG_FALSE;
}

int CGENTRY cgGetParameterRows(CGparameter parameter)
{
    return ValidParameter(parameter) ? parameter->rows : 0;
}

int CGENTRY cgGetParameterColumns(CGparameter parameter)
{
    return ValidParameter(parameter) ? parameter->cols : 0;
}

// The float and double scalar setters widen their arguments to double, and all of them share
// SetVector's checks, clipping and hook call.
void CGENTRY cgSetParameter1f(CGparameter p, float x) { const double v[] = {x}; SetVector(p, v, 1); }
void CGENTRY cgSetParameter2f(CGparameter p, float x, float y) { const double v[] = {x, y}; SetVector(p, v, 2); }
void CGENTRY cgSetParameter3f(CGparameter p, float x, float y, float z) { const double v[] = {x, y, z}; SetVector(p, v, 3); }
void CGENTRY cgSetParameter4f(CGparameter p, float x, float y, float z, float w) { const double v[] = {x, y, z, w}; SetVector(p, v, 4); }
void CGENTRY cgSetParameter1d(CGparameter p, double x) { const double v[] = {x}; SetVector(p, v, 1); }
void CGENTRY cgSetParameter2d(CGparameter p, double x, double y) { const double v[] = {x, y}; SetVector(p, v, 2); }
void CGENTRY cgSetParameter3d(CGparameter p, double x, double y, double z) { const double v[] = {x, y, z}; SetVector(p, v, 3); }
void CGENTRY cgSetParameter4d(CGparameter p, double x, double y, double z, double w) { const double v[] = {x, y, z, w}; SetVector(p, v, 4); }
// The array forms go through SetVectorFrom, which checks for null before reading n elements.
void CGENTRY cgSetParameter1fv(CGparameter p, const float *v) { SetVectorFrom(p, v, 1); }
void CGENTRY cgSetParameter2fv(CGparameter p, const float *v) { SetVectorFrom(p, v, 2); }
void CGENTRY cgSetParameter3fv(CGparameter p, const float *v) { SetVectorFrom(p, v, 3); }
void CGENTRY cgSetParameter4fv(CGparameter p, const float *v) { SetVectorFrom(p, v, 4); }
void CGENTRY cgSetParameter1dv(CGparameter p, const double *v) { SetVectorFrom(p, v, 1); }
void CGENTRY cgSetParameter2dv(CGparameter p, const double *v) { SetVectorFrom(p, v, 2); }
void CGENTRY cgSetParameter3dv(CGparameter p, const double *v) { SetVectorFrom(p, v, 3); }
void CGENTRY cgSetParameter4dv(CGparameter p, const double *v) { SetVectorFrom(p, v, 4); }
// The r and c suffixes choose whether the 16-element input is read row-major or column-major.
void CGENTRY cgSetMatrixParameterfr(CGparameter p, const float *m) { SetMatrixFrom(p, m, false); }
void CGENTRY cgSetMatrixParameterfc(CGparameter p, const float *m) { SetMatrixFrom(p, m, true); }
void CGENTRY cgSetMatrixParameterdr(CGparameter p, const double *m) { SetMatrixFrom(p, m, false); }
void CGENTRY cgSetMatrixParameterdc(CGparameter p, const double *m) { SetMatrixFrom(p, m, true); }

// Values come out row-major, matching how the setters store them.
int CGENTRY cgGetParameterValuedr(CGparameter parameter, int n, double *values)
{
    return GetValues(parameter, n, values);
}

int CGENTRY cgGetParameterValuefr(CGparameter parameter, int n, float *values)
{
    return GetValues(parameter, n, values);
}

// ---- errors and names ----

CGerror CGENTRY cgGetError(void)
{
    // Reading clears the error, so a second call returns CG_NO_ERROR until something fails again.
    const CGerror error = g_error;
    g_error = CG_NO_ERROR;
    return error;
}

const char *CGENTRY cgGetErrorString(CGerror error)
{
    switch (error) {
    case CG_NO_ERROR: return "No error.";
    case CG_COMPILER_ERROR: return "The program could not be compiled.";
    case CG_INVALID_PARAMETER_ERROR: return "The parameter does not take this kind of value.";
    case CG_INVALID_PROFILE_ERROR: return "The profile is not supported.";
    case CG_PROGRAM_LOAD_ERROR: return "The program could not be loaded.";
    case CG_PROGRAM_BIND_ERROR: return "The program could not be bound.";
    case CG_PROGRAM_NOT_LOADED_ERROR: return "The program must be loaded first.";
    case CG_UNSUPPORTED_GL_EXTENSION_ERROR: return "An OpenGL extension the runtime needs is missing.";
    case CG_INVALID_VALUE_TYPE_ERROR: return "Invalid value type.";
    case CG_NOT_MATRIX_PARAM_ERROR: return "The parameter is not a matrix.";
    case CG_INVALID_ENUMERANT_ERROR: return "Invalid enumerant.";
    case CG_NOT_4x4_MATRIX_ERROR: return "The parameter must be a 4x4 matrix.";
    case CG_MEMORY_ALLOC_ERROR: return "Out of memory.";
    case CG_INVALID_CONTEXT_HANDLE_ERROR: return "Invalid context handle.";
    case CG_INVALID_PROGRAM_HANDLE_ERROR: return "Invalid program handle.";
    case CG_INVALID_PARAM_HANDLE_ERROR: return "Invalid parameter handle.";
    case CG_UNKNOWN_PROFILE_ERROR: return "Unknown profile.";
    case CG_INVALID_POINTER_ERROR: return "Invalid pointer.";
    case CG_NO_CURRENT_CONTEXT_ERROR: return "No OpenGL context is current.";
    }
    return "Unknown error.";
}

// Reports the current error without clearing it, unlike cgGetError.
const char *CGENTRY cgGetLastErrorString(CGerror *error)
{
    if (error)
        *error = g_error;
    return cgGetErrorString(g_error);
}

void CGENTRY cgSetErrorCallback(CGerrorCallbackFunc callback)
{
    // Passing null turns the callback off; Raise checks for null before calling it.
    g_callback = callback;
}

CGerrorCallbackFunc CGENTRY cgGetErrorCallback(void)
{
    return g_callback;
}

const char *CGENTRY cgGetProfileString(CGprofile profile)
{
    for (const ProfileName &p : kProfiles)
        if (p.profile == profile)
            return p.name;
    // CG_PROFILE_UNKNOWN and any value not in the table give "unknown", which cgCreateProgram
    // tests for.
    return "unknown";
}

CGprofile CGENTRY cgGetProfile(const char *name)
{
    // A null name returns CG_PROFILE_UNKNOWN; matching is exact and case-sensitive.
    if (name)
        for (const ProfileName &p : kProfiles)
            if (strcmp(p.name, name) == 0)
                return p.profile;
    return CG_PROFILE_UNKNOWN;
}

const char *CGENTRY cgGetTypeString(CGtype type)
{
    for (const TypeName &t : kTypes)
        if (t.type == type)
            return t.name;
    return "unknown";
}

const char *CGENTRY cgGetString(CGenum name)
{
    // CG_VERSION is the only name this function answers; every other name raises an invalid
    // enumerant.
    if (name == CG_VERSION)
        return "1.5 (Grimvale shader runtime, GLSL 1.20 back end)";
    Raise(CG_INVALID_ENUMERANT_ERROR);
    return nullptr;
}

} // extern "C"
