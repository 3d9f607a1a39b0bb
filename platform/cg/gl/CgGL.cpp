// cgGL.dll: runs the programs of cg.dll on OpenGL. Each program becomes a GLSL shader object;
// the programs in force on the two stages are linked into one OpenGL program, kept per pair so
// that switching between pairs costs a glUseProgram and the uniform values that changed.
#include <GL/glew.h>

#include <Cg/cgGL.h>

#include "CgObjects.h"

#include <cmath>
#include <map>
#include <utility>

namespace {

// Created lazily by Load and kept in runtimeData. A shader of 0 means the program is not compiled
// in any context yet.
struct ProgramData {
    GLuint shader = 0;
    bool failed = false;   // the shader did not compile; cgGLLoadProgram tries again
};

// One linked OpenGL program: a vertex program, a fragment program, or one of each.
struct LinkedPair {
    // Index 0 is the vertex program and 1 the fragment program; either may be nullptr. Together
    // they form the key under which the pair is stored in State::pairs.
    _CGprogram *stage[2] = {nullptr, nullptr};
    GLuint program = 0;
    // Link returns a failed pair from the map without trying again. A pair that failed stays
    // failed until ProgramDestroyed removes it with one of its programs.
    bool failed = false;
    // Sampler uniforms are set to their units once, the first time Refresh puts the pair in force.
    bool samplersSet = false;
    // Holds -1 for parameters that the linked program does not expose.
    std::vector<GLint> location[2];      // per parameter of each stage
    // Set to 0 at link time. Refresh and Upload compare it with the parameter's serial and send
    // only the values that differ.
    std::vector<uint32_t> uploaded[2];   // the value serial last sent to OpenGL
};

struct State {
    // A stage contributes its bound program only while that stage is also enabled.
    bool enabled[2] = {false, false};
    _CGprogram *bound[2] = {nullptr, nullptr};
    LinkedPair *active = nullptr;   // in use; nullptr: fixed function on both stages
    // std::map nodes never move, so the active pointer stays valid as new pairs are inserted,
    // until its own entry is erased.
    std::map<std::pair<_CGprogram *, _CGprogram *>, LinkedPair> pairs;
    HGLRC glContext = nullptr;      // the context the entry points were loaded for
    bool hooked = false;
};

State g_state;

void ParameterChanged(_CGparameter *parameter);
void ProgramDestroyed(_CGprogram *program);

void Hook()
{
    if (g_state.hooked)
        return;
    const CgRuntimeHooks hooks = {ParameterChanged, ProgramDestroyed};
    cgiSetRuntimeHooks(&hooks);
    g_state.hooked = true;
}

// True when a context is current and offers the shader entry points.
bool GLReady()
{
    // Under WGL, extension entry points may differ between contexts. GLEW is therefore initialised
    // again whenever a different context becomes current.
    HGLRC context = wglGetCurrentContext();
    if (!context)
        return false;
    if (context != g_state.glContext) {
        glewInit();
        g_state.glContext = context;
    }
    // Version 2.1 is needed for the non-square matrix uniforms that Upload sends.
    return GLEW_VERSION_2_0 && GLEW_VERSION_2_1;
}

bool IsGLProfile(CGprofile profile)
{
    return profile == CG_PROFILE_GLSLV || profile == CG_PROFILE_GLSLF;
}

int StageOf(CGprofile profile)
{
    // Every profile other than GLSLV maps to the fragment stage, so callers check the profile
    // first.
    return profile == CG_PROFILE_GLSLV ? 0 : 1;
}

bool CheckProfile(CGprofile profile)
{
    if (IsGLProfile(profile))
        return true;
    cgiRaiseError(CG_INVALID_PROFILE_ERROR);
    return false;
}

ProgramData *DataOf(_CGprogram *program)
{
    return static_cast<ProgramData *>(program->runtimeData);
}

std::string ShaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one character is allocated, so &log[0] is valid when the log is empty. Returning
    // c_str() drops the trailing NUL.
    std::string log(length > 0 ? length : 1, '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, &log[0]);
    return log.c_str();
}

std::string ProgramLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(length > 0 ? length : 1, '\0');
    glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, &log[0]);
    return log.c_str();
}

// Compiles the program's GLSL into a shader object of the current context.
bool Load(_CGprogram *program, bool retry)
{
    ProgramData *data = DataOf(program);
    if (!data) {
        data = new ProgramData;
        program->runtimeData = data;
    }
    // A compiled program is never recompiled, even when a different context becomes current.
    if (data->shader)
        return true;
    // After a compile failure, only cgGLLoadProgram (retry true) compiles again. Link passes
    // false, so binding does not repeat a failing compile.
    if (data->failed && !retry)
        return false;
    if (!GLReady()) {
        // Distinguishes having no current context from a context that lacks GL 2.0 and 2.1.
        cgiRaiseError(wglGetCurrentContext() ? CG_UNSUPPORTED_GL_EXTENSION_ERROR : CG_NO_CURRENT_CONTEXT_ERROR);
        return false;
    }
    GLuint shader = glCreateShader(program->stage == CgStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char *text = program->compiled.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        cgiSetListing(program->context, ("OpenGL did not compile the program:\n" + ShaderLog(shader)).c_str());
        glDeleteShader(shader);
        data->failed = true;
        cgiRaiseError(CG_PROGRAM_LOAD_ERROR);
        return false;
    }
    data->shader = shader;
    data->failed = false;
    return true;
}

GLenum TextureTarget(CgSamplerKind kind)
{
    switch (kind) {
    case CgSamplerKind::Texture1D: return GL_TEXTURE_1D;
    case CgSamplerKind::Texture3D: return GL_TEXTURE_3D;
    case CgSamplerKind::TextureCube: return GL_TEXTURE_CUBE_MAP;
    default: return GL_TEXTURE_2D;
    }
}

// Binds the parameter's texture to its unit, leaving the active unit as it was.
void BindTexture(const _CGparameter *p)
{
    if (!p->textureEnabled || p->samplerUnit < 0)
        return;
    // The active unit is restored afterwards, so the application's glActiveTexture state is
    // unchanged.
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + p->samplerUnit);
    glBindTexture(TextureTarget(p->sampler), p->texture);
    glActiveTexture(active);
}

// Sends one parameter's value to the linked program, which must be in use.
void Upload(LinkedPair &pair, int stage, const _CGparameter *p)
{
    // The serial is recorded even when nothing is sent (no location, or a sampler), so Refresh
    // does not try these parameters again.
    const GLint location = pair.location[stage][p->index];
    pair.uploaded[stage][p->index] = p->serial;
    if (location < 0 || p->kind == CgValueKind::Sampler)
        return;
    const double *v = p->value;
    if (p->kind == CgValueKind::Float && p->matrix) {
        // Row-major values fill the transposed GLSL matrix column by column.
        GLfloat m[16];
        for (int i = 0; i < p->rows * p->cols; ++i)
            m[i] = static_cast<GLfloat>(v[i]);
        // The key is rows*10+cols. For example, 2 rows and 3 columns give 23, which sends the six
        // values as two columns of three, a GLSL mat2x3.
        switch (p->rows * 10 + p->cols) {
        case 22: glUniformMatrix2fv(location, 1, GL_FALSE, m); break;
        case 33: glUniformMatrix3fv(location, 1, GL_FALSE, m); break;
        case 44: glUniformMatrix4fv(location, 1, GL_FALSE, m); break;
        case 23: glUniformMatrix2x3fv(location, 1, GL_FALSE, m); break;
        case 32: glUniformMatrix3x2fv(location, 1, GL_FALSE, m); break;
        case 24: glUniformMatrix2x4fv(location, 1, GL_FALSE, m); break;
        case 42: glUniformMatrix4x2fv(location, 1, GL_FALSE, m); break;
        case 34: glUniformMatrix3x4fv(location, 1, GL_FALSE, m); break;
        case 43: glUniformMatrix4x3fv(location, 1, GL_FALSE, m); break;
        }
        return;
    }
    if (p->kind == CgValueKind::Float) {
        // All four components are read whatever the width; only the first cols of them are sent.
        const GLfloat f[4] = {static_cast<GLfloat>(v[0]), static_cast<GLfloat>(v[1]), static_cast<GLfloat>(v[2]),
                              static_cast<GLfloat>(v[3])};
        switch (p->cols) {
        case 1: glUniform1fv(location, 1, f); break;
        case 2: glUniform2fv(location, 1, f); break;
        case 3: glUniform3fv(location, 1, f); break;
        case 4: glUniform4fv(location, 1, f); break;
        }
        return;
    }
    GLint n[4];
    for (int i = 0; i < 4; ++i)
        n[i] = p->kind == CgValueKind::Bool ? (v[i] != 0 ? 1 : 0) : static_cast<GLint>(v[i]);
    switch (p->cols) {
    case 1: glUniform1iv(location, 1, n); break;
    case 2: glUniform2iv(location, 1, n); break;
    case 3: glUniform3iv(location, 1, n); break;
    case 4: glUniform4iv(location, 1, n); break;
    }
}

// The linked program of the pair, made at its first use.
LinkedPair &Link(_CGprogram *vertex, _CGprogram *fragment)
{
    auto found = g_state.pairs.find({vertex, fragment});
    if (found != g_state.pairs.end())
        return found->second;
    // The pair is stored before it is loaded and linked, so a failure is cached and later binds do
    // not retry it.
    LinkedPair &pair = g_state.pairs[{vertex, fragment}];
    pair.stage[0] = vertex;
    pair.stage[1] = fragment;
    for (_CGprogram *p : pair.stage)
        if (p && !Load(p, false))
            pair.failed = true;
    if (pair.failed) {
        cgiRaiseError(CG_PROGRAM_BIND_ERROR);
        return pair;
    }
    pair.program = glCreateProgram();
    for (_CGprogram *p : pair.stage)
        if (p)
            glAttachShader(pair.program, DataOf(p)->shader);
    glLinkProgram(pair.program);
    GLint ok = GL_FALSE;
    glGetProgramiv(pair.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        const std::string log = "OpenGL did not link the programs:\n" + ProgramLog(pair.program);
        // The listing goes to the vertex program's context when there is one, otherwise to the
        // fragment program's.
        cgiSetListing((vertex ? vertex : fragment)->context, log.c_str());
        glDeleteProgram(pair.program);
        pair.program = 0;
        pair.failed = true;
        cgiRaiseError(CG_PROGRAM_BIND_ERROR);
        return pair;
    }
    // Locations are appended in parameter order but read by p->index. This relies on each
    // parameter's index being its position in the list.
    for (int s = 0; s < 2; ++s) {
        if (!pair.stage[s])
            continue;
        for (const auto &p : pair.stage[s]->parameters)
            pair.location[s].push_back(glGetUniformLocation(pair.program, p->targetName.c_str()));
        pair.uploaded[s].assign(pair.stage[s]->parameters.size(), 0);
    }
    return pair;
}

// Puts the programs that the enabled stages are bound to in force.
void Refresh()
{
    // A disabled stage counts as fixed function even when a program is bound to it.
    _CGprogram *vertex = g_state.enabled[0] ? g_state.bound[0] : nullptr;
    _CGprogram *fragment = g_state.enabled[1] ? g_state.bound[1] : nullptr;
    LinkedPair *current = g_state.active;
    // When the same pair is already in force, ParameterChanged has kept its values current, so
    // there is nothing to do.
    if (current && current->stage[0] == vertex && current->stage[1] == fragment)
        return;
    // Without a usable context nothing is in force. The next Refresh made with a context sets the
    // pair up.
    if (!GLReady()) {
        g_state.active = nullptr;
        return;
    }
    if (!vertex && !fragment) {
        if (current)
            glUseProgram(0);
        g_state.active = nullptr;
        return;
    }
    LinkedPair &pair = Link(vertex, fragment);
    if (pair.failed) {
        glUseProgram(0);
        g_state.active = nullptr;
        return;
    }
    glUseProgram(pair.program);
    g_state.active = &pair;
    // Textures are rebound every time the pair is put in force, and other values are sent only if
    // their serial moved. Example: going from A+B to A+C and back to A+B sends for A+B only the
    // values of A or B that changed in between.
    for (int s = 0; s < 2; ++s) {
        if (!pair.stage[s])
            continue;
        for (const auto &p : pair.stage[s]->parameters) {
            if (p->kind == CgValueKind::Sampler) {
                if (!pair.samplersSet && pair.location[s][p->index] >= 0)
                    glUniform1i(pair.location[s][p->index], p->samplerUnit);
                BindTexture(p.get());
            } else if (pair.uploaded[s][p->index] != p->serial) {
                Upload(pair, s, p.get());
            }
        }
    }
    pair.samplersSet = true;
}

void ParameterChanged(_CGparameter *parameter)
{
    LinkedPair *pair = g_state.active;
    // Values changed with no active pair or context wait. Refresh sends them by comparing serials
    // when the pair is next put in force.
    if (!pair || !wglGetCurrentContext())
        return;
    for (int s = 0; s < 2; ++s)
        if (pair->stage[s] == parameter->program)
            Upload(*pair, s, parameter);
}

void ProgramDestroyed(_CGprogram *program)
{
    // GL objects are deleted only when a context is ready; otherwise they are only forgotten.
    const bool gl = GLReady();
    for (auto it = g_state.pairs.begin(); it != g_state.pairs.end();) {
        LinkedPair &pair = it->second;
        if (pair.stage[0] != program && pair.stage[1] != program) {
            ++it;
            continue;
        }
        if (&pair == g_state.active) {
            if (gl)
                glUseProgram(0);
            g_state.active = nullptr;
        }
        if (gl && pair.program)
            glDeleteProgram(pair.program);
        it = g_state.pairs.erase(it);
    }
    for (_CGprogram *&bound : g_state.bound)
        if (bound == program)
            bound = nullptr;
    if (ProgramData *data = DataOf(program)) {
        if (gl && data->shader)
            glDeleteShader(data->shader);
        delete data;
        program->runtimeData = nullptr;
    }
    // The other stage's program stays in force.
    Refresh();
}

bool CheckSampler(CGparameter parameter)
{
    if (!cgIsParameter(parameter)) {
        cgiRaiseError(CG_INVALID_PARAM_HANDLE_ERROR);
        return false;
    }
    if (parameter->kind != CgValueKind::Sampler) {
        cgiRaiseError(CG_INVALID_PARAMETER_ERROR);
        return false;
    }
    return true;
}

// A 4x4 matrix in row-major order, from OpenGL's column-major one.
void FromGL(const GLfloat *gl, double *m)
{
    // Element (r, c) is at gl[c*4+r] in the column-major source.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r * 4 + c] = gl[c * 4 + r];
}

void Multiply(const double *a, const double *b, double *out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
}

void Transpose(double *m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(m[r * 4 + c], m[c * 4 + r]);
}

// Gauss-Jordan elimination with partial pivoting; false for a singular matrix.
bool Invert(double *m)
{
    // The right half starts as the identity matrix. Once the left half is reduced to the identity,
    // the right half holds the inverse.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            a[r][c] = c < 4 ? m[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // A pivot column of near-zero values means the matrix is singular; m is left untouched.
        if (std::fabs(a[pivot][col]) < 1e-300)
            return false;
        for (int c = 0; c < 8; ++c)
            std::swap(a[col][c], a[pivot][c]);
        const double scale = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] *= scale;
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            const double f = a[r][col];
            for (int c = 0; c < 8; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r * 4 + c] = a[r][c + 4];
    return true;
}

} // namespace

extern "C" {

CGbool CGENTRY cgGLIsProfileSupported(CGprofile profile)
{
    return IsGLProfile(profile) && GLReady() ? CG_TRUE : CG_FALSE;
}

CGprofile CGENTRY cgGLGetLatestProfile(CGGLenum profileClass)
{
    if (profileClass != CG_GL_VERTEX && profileClass != CG_GL_FRAGMENT) {
        cgiRaiseError(CG_INVALID_ENUMERANT_ERROR);
        return CG_PROFILE_UNKNOWN;
    }
    if (!GLReady())
        return CG_PROFILE_UNKNOWN;
    return profileClass == CG_GL_VERTEX ? CG_PROFILE_GLSLV : CG_PROFILE_GLSLF;
}

void CGENTRY cgGLSetOptimalOptions(CGprofile profile)
{
    // The GLSL compiler of the driver optimises; there are no options to choose.
    CheckProfile(profile);
}

void CGENTRY cgGLEnableProfile(CGprofile profile)
{
    if (!CheckProfile(profile))
        return;
    Hook();
    g_state.enabled[StageOf(profile)] = true;
    Refresh();
}

void CGENTRY cgGLDisableProfile(CGprofile profile)
{
    if (!CheckProfile(profile))
        return;
    Hook();
    g_state.enabled[StageOf(profile)] = false;
    Refresh();
}

void CGENTRY cgGLLoadProgram(CGprogram program)
{
    if (!cgIsProgram(program)) {
        cgiRaiseError(CG_INVALID_PROGRAM_HANDLE_ERROR);
        return;
    }
    if (!CheckProfile(program->profile))
        return;
    Hook();
    Load(program, true);
}

CGbool CGENTRY cgGLIsProgramLoaded(CGprogram program)
{
    if (!cgIsProgram(program)) {
        cgiRaiseError(CG_INVALID_PROGRAM_HANDLE_ERROR);
        return CG_FALSE;
    }
    const ProgramData *data = DataOf(program);
    return data && data->shader ? CG_TRUE : CG_FALSE;
}

void CGENTRY cgGLBindProgram(CGprogram program)
{
    if (!cgIsProgram(program)) {
        cgiRaiseError(CG_INVALID_PROGRAM_HANDLE_ERROR);
        return;
    }
    if (!CheckProfile(program->profile))
        return;
    Hook();
    g_state.bound[StageOf(program->profile)] = program;
    Refresh();
}

void CGENTRY cgGLUnbindProgram(CGprofile profile)
{
    if (!CheckProfile(profile))
        return;
    Hook();
    g_state.bound[StageOf(profile)] = nullptr;
    Refresh();
}

void CGENTRY cgGLSetStateMatrixParameter(CGparameter parameter, CGGLenum matrix, CGGLenum transform)
{
    if (!cgIsParameter(parameter)) {
        cgiRaiseError(CG_INVALID_PARAM_HANDLE_ERROR);
        return;
    }
    if (!parameter->matrix || parameter->rows != 4 || parameter->cols != 4) {
        cgiRaiseError(CG_NOT_4x4_MATRIX_ERROR);
        return;
    }
    // These range checks rely on the enumerants of each kind having consecutive values.
    if (matrix < CG_GL_MODELVIEW_MATRIX || matrix > CG_GL_MODELVIEW_PROJECTION_MATRIX ||
        transform < CG_GL_MATRIX_IDENTITY || transform > CG_GL_MATRIX_INVERSE_TRANSPOSE) {
        cgiRaiseError(CG_INVALID_ENUMERANT_ERROR);
        return;
    }
    if (!wglGetCurrentContext()) {
        cgiRaiseError(CG_NO_CURRENT_CONTEXT_ERROR);
        return;
    }
    GLfloat gl[16];
    double m[16];
    switch (matrix) {
    case CG_GL_MODELVIEW_MATRIX:
        glGetFloatv(GL_MODELVIEW_MATRIX, gl);
        FromGL(gl, m);
        break;
    case CG_GL_PROJECTION_MATRIX:
        glGetFloatv(GL_PROJECTION_MATRIX, gl);
        FromGL(gl, m);
        break;
    case CG_GL_TEXTURE_MATRIX:
        glGetFloatv(GL_TEXTURE_MATRIX, gl);
        FromGL(gl, m);
        break;
    default: {
        double modelView[16], projection[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, gl);
        FromGL(gl, modelView);
        glGetFloatv(GL_PROJECTION_MATRIX, gl);
        FromGL(gl, projection);
        // The matrices are row-major, so the product projection × modelview gives the
        // model-view-projection matrix.
        Multiply(projection, modelView, m);
        break;
    }
    }
    // A singular matrix raises an error and leaves the parameter's value as it was.
    if ((transform == CG_GL_MATRIX_INVERSE || transform == CG_GL_MATRIX_INVERSE_TRANSPOSE) && !Invert(m)) {
        cgiRaiseError(CG_INVALID_VALUE_TYPE_ERROR);
        return;
    }
    // The inverse transpose is the inverse computed above, then transposed.
    if (transform == CG_GL_MATRIX_TRANSPOSE || transform == CG_GL_MATRIX_INVERSE_TRANSPOSE)
        Transpose(m);
    cgSetMatrixParameterdr(parameter, m);
}

void CGENTRY cgGLSetTextureParameter(CGparameter parameter, GLuint texture)
{
    if (!CheckSampler(parameter))
        return;
    // The texture is stored even while disabled. It is bound by cgGLEnableTextureParameter or the
    // next Refresh that puts its program in force.
    parameter->texture = texture;
    if (parameter->textureEnabled && GLReady())
        BindTexture(parameter);
}

GLuint CGENTRY cgGLGetTextureParameter(CGparameter parameter)
{
    return CheckSampler(parameter) ? parameter->texture : 0;
}

void CGENTRY cgGLEnableTextureParameter(CGparameter parameter)
{
    if (!CheckSampler(parameter))
        return;
    parameter->textureEnabled = true;
    if (GLReady())
        BindTexture(parameter);
}

void CGENTRY cgGLDisableTextureParameter(CGparameter parameter)
{
    if (!CheckSampler(parameter))
        return;
    // The texture stays bound to its unit; disabling only stops later binds.
    parameter->textureEnabled = false;
}

GLenum CGENTRY cgGLGetTextureEnum(CGparameter parameter)
{
    // For example, a parameter on unit 2 gives GL_TEXTURE2.
    return CheckSampler(parameter) ? static_cast<GLenum>(GL_TEXTURE0 + parameter->samplerUnit) : 0;
}

} // extern "C"

// reserved is null when the library is unloaded by FreeLibrary and non-null at process exit. Hooks
// are therefore cleared only in the first case.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    // cg.dll outlives this library when it is unloaded on its own: stop its calls into here.
    if (reason == DLL_PROCESS_DETACH && !reserved && g_state.hooked)
        cgiSetRuntimeHooks(nullptr);
    return TRUE;
}
