// cgD3D9.dll: programs of cg.dll compiled for vs_3_0 / ps_3_0, assembled with D3DX and run on one
// Direct3D 9 device. A uniform's target name is its first register ("c4", "s0"); a bound
// program's uniforms are uploaded when it is bound and again whenever a value changes.
#include <Cg/cgD3D9.h>

#include "CgObjects.h"

#include <d3dx9shader.h>

#include <cstdlib>
#include <cstring>
#include <set>

namespace {

struct ProgramData {
    IDirect3DVertexShader9 *vertexShader = nullptr;
    IDirect3DPixelShader9 *pixelShader = nullptr;
};

// Holds the one reference taken in cgD3D9SetDevice. Every shader object in ProgramData is created
// on this device, so a device change must unload them all first.
IDirect3DDevice9 *g_device = nullptr;
// Programs that currently own a ProgramData. cgD3D9IsProgramLoaded and cgD3D9BindProgram test
// membership here, and UnloadAll drains it.
std::set<_CGprogram *> g_loaded;
_CGprogram *g_bound[2] = {nullptr, nullptr};   // by stage, as last bound through this runtime

// Returns the per-program object that cgD3D9LoadProgram stored; it is nullptr before a successful
// load and after Unload.
ProgramData *DataOf(_CGprogram *program)
{
    return static_cast<ProgramData *>(program->runtimeData);
}

bool IsD3D9Profile(CGprofile profile)
{
    return profile == CG_PROFILE_VS_3_0 || profile == CG_PROFILE_PS_3_0;
}

// A program with no data only has its entries in g_loaded and g_bound removed. This lets
// cgD3D9LoadProgram call it first to drop an earlier load before making a new one.
void Unload(_CGprogram *program)
{
    if (ProgramData *data = DataOf(program)) {
        if (data->vertexShader)
            data->vertexShader->Release();
        if (data->pixelShader)
            data->pixelShader->Release();
        delete data;
        program->runtimeData = nullptr;
    }
    g_loaded.erase(program);
    // Clearing the bound slot stops ParameterChanged from uploading values for a program that no
    // longer has a shader.
    for (_CGprogram *&bound : g_bound)
        if (bound == program)
            bound = nullptr;
}

// The register named by a target name "cN" or "sN" of the given file, or -1.
int RegisterOf(const _CGparameter *parameter, char file)
{
    // For example, "c4" asked for 'c' gives 4. "s0" asked for 'c' gives -1, because the first
    // character differs. Any name shorter than two characters also gives -1.
    const std::string &name = parameter->targetName;
    if (name.size() < 2 || name[0] != file)
        return -1;
    return atoi(name.c_str() + 1);
}

void Upload(const _CGparameter *parameter)
{
    if (!g_device || parameter->kind == CgValueKind::Sampler)
        return;
    const int reg = RegisterOf(parameter, 'c');
    if (reg < 0)
        return;
    // Each row goes to its own four-float register, and unused columns stay zero. A 3x3 matrix at
    // "c4" fills c4 to c6 with values[0..2], [4..6] and [8..10]. A scalar or vector takes one
    // register.
    const int rows = parameter->matrix ? parameter->rows : 1;
    float values[16] = {};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < parameter->cols; ++c)
            values[r * 4 + c] = static_cast<float>(parameter->value[r * parameter->cols + c]);
    if (parameter->program->stage == CgStage::Vertex)
        g_device->SetVertexShaderConstantF(reg, values, rows);
    else
        g_device->SetPixelShaderConstantF(reg, values, rows);
}

// Called by cg.dll when a value changes. It uploads only when the program is the one bound on its
// stage. Any other program gets its values at its next cgD3D9BindProgram.
void ParameterChanged(_CGparameter *parameter)
{
    _CGprogram *program = parameter->program;
    if (program && g_bound[static_cast<int>(program->stage)] == program)
        Upload(parameter);
}

void ProgramDestroyed(_CGprogram *program)
{
    Unload(program);
}

void InstallHooks()
{
    // Static storage keeps the table alive after this call, whatever cgiSetRuntimeHooks does with
    // the pointer.
    static const CgRuntimeHooks hooks = {ParameterChanged, ProgramDestroyed};
    cgiSetRuntimeHooks(&hooks);
}

void UnloadAll()
{
    // Unload erases the program from g_loaded, so taking begin() each time empties the set.
    while (!g_loaded.empty())
        Unload(*g_loaded.begin());
}

CGprofile LatestProfile(bool vertex)
{
    if (!g_device)
        return CG_PROFILE_UNKNOWN;
    D3DCAPS9 caps = {};
    if (FAILED(g_device->GetDeviceCaps(&caps)))
        return CG_PROFILE_UNKNOWN;
    // Only the 3_0 profiles are produced. A device below shader model 3 reports CG_PROFILE_UNKNOWN
    // rather than a lower profile.
    if (vertex)
        return caps.VertexShaderVersion >= D3DVS_VERSION(3, 0) ? CG_PROFILE_VS_3_0 : CG_PROFILE_UNKNOWN;
    return caps.PixelShaderVersion >= D3DPS_VERSION(3, 0) ? CG_PROFILE_PS_3_0 : CG_PROFILE_UNKNOWN;
}

} // namespace

extern "C" {

HRESULT CGENTRY cgD3D9SetDevice(IDirect3DDevice9 *device)
{
    if (device == g_device)
        return S_OK;
    // The old device's shaders cannot run on the new one, so every loaded program is unloaded
    // first. Hooks are installed only when a device is set; passing nullptr leaves them as they
    // were.
    UnloadAll();
    if (device)
        device->AddRef();
    if (g_device)
        g_device->Release();
    g_device = device;
    if (device)
        InstallHooks();
    return S_OK;
}

IDirect3DDevice9 *CGENTRY cgD3D9GetDevice(void)
{
    return g_device;
}

CGprofile CGENTRY cgD3D9GetLatestVertexProfile(void)
{
    return LatestProfile(true);
}

CGprofile CGENTRY cgD3D9GetLatestPixelProfile(void)
{
    return LatestProfile(false);
}

const char **CGENTRY cgD3D9GetOptimalOptions(CGprofile)
{
    // An empty, null-terminated option list.
    static const char *none[] = {nullptr};
    return none;
}

HRESULT CGENTRY cgD3D9LoadProgram(CGprogram program, CGbool, DWORD assemblerFlags)
{
    if (!cgIsProgram(program) || !IsD3D9Profile(program->profile)) {
        cgiRaiseError(CG_INVALID_PROGRAM_HANDLE_ERROR);
        return E_INVALIDARG;
    }
    if (!g_device) {
        cgiRaiseError(CG_PROGRAM_LOAD_ERROR);
        return E_FAIL;
    }
    // The earlier shader is released before assembling. After a failed reload the program is left
    // unloaded, not on its old shader.
    Unload(program);
    ID3DXBuffer *code = nullptr, *errors = nullptr;
    HRESULT hr = D3DXAssembleShader(program->compiled.c_str(), static_cast<UINT>(program->compiled.size()), nullptr,
                                    nullptr, assemblerFlags, &code, &errors);
    // The error buffer may be present even when assembly succeeds, so its text becomes the listing
    // in either case.
    if (errors) {
        std::string text(static_cast<const char *>(errors->GetBufferPointer()), errors->GetBufferSize());
        // Cuts the text at the first NUL, dropping a terminator the buffer may carry in its size.
        text = text.c_str();
        cgiSetListing(program->context, text.c_str());
        errors->Release();
    }
    if (FAILED(hr) || !code) {
        if (code)
            code->Release();
        cgiRaiseError(CG_PROGRAM_LOAD_ERROR);
        // A success code with no code buffer is still a failure, reported as E_FAIL.
        return FAILED(hr) ? hr : E_FAIL;
    }
    auto *data = new ProgramData;
    const DWORD *tokens = static_cast<const DWORD *>(code->GetBufferPointer());
    if (program->stage == CgStage::Vertex)
        hr = g_device->CreateVertexShader(tokens, &data->vertexShader);
    else
        hr = g_device->CreatePixelShader(tokens, &data->pixelShader);
    code->Release();
    if (FAILED(hr)) {
        delete data;
        cgiRaiseError(CG_PROGRAM_LOAD_ERROR);
        return hr;
    }
    // The data is published only once a shader exists, so a failed load leaves runtimeData null
    // and the program out of g_loaded.
    program->runtimeData = data;
    g_loaded.insert(program);
    return S_OK;
}

CGbool CGENTRY cgD3D9IsProgramLoaded(CGprogram program)
{
    return cgIsProgram(program) && g_loaded.count(program) ? CG_TRUE : CG_FALSE;
}

HRESULT CGENTRY cgD3D9UnloadProgram(CGprogram program)
{
    if (!cgIsProgram(program))
        return E_INVALIDARG;
    Unload(program);
    return S_OK;
}

HRESULT CGENTRY cgD3D9BindProgram(CGprogram program)
{
    if (!cgIsProgram(program) || !g_loaded.count(program) || !g_device) {
        cgiRaiseError(CG_PROGRAM_BIND_ERROR);
        return E_FAIL;
    }
    ProgramData *data = DataOf(program);
    // If setting the shader fails, g_bound is left unchanged and nothing is uploaded.
    const HRESULT hr = program->stage == CgStage::Vertex ? g_device->SetVertexShader(data->vertexShader)
                                                         : g_device->SetPixelShader(data->pixelShader);
    if (FAILED(hr))
        return hr;
    // The constant registers are shared by every shader of the stage, so another program's values
    // may be sitting there. Every parameter is therefore sent again. Recording the binding first
    // makes later changes go through ParameterChanged.
    g_bound[static_cast<int>(program->stage)] = program;
    for (const auto &parameter : program->parameters)
        Upload(parameter.get());
    return S_OK;
}

HRESULT CGENTRY cgD3D9SetUniform(CGparameter parameter, const void *floats)
{
    if (!cgIsParameter(parameter) || parameter->kind == CgValueKind::Sampler)
        return E_INVALIDARG;
    if (!floats)
        return E_POINTER;
    const float *v = static_cast<const float *>(floats);
    if (parameter->matrix) {
        // Rows of the parameter's own width, spread into the 4 x 4 layout of the setter.
        float m[16] = {};
        // Example: for a 3x3 matrix, v[3..5] land at m[4..6] and v[6..8] land at m[8..10].
        for (int r = 0; r < parameter->rows; ++r)
            for (int c = 0; c < parameter->cols; ++c)
                m[r * 4 + c] = v[r * parameter->cols + c];
        cgSetMatrixParameterfr(parameter, m);
    } else
        cgSetParameter4fv(parameter, v);
    return S_OK;
}

HRESULT CGENTRY cgD3D9SetUniformMatrix(CGparameter parameter, const D3DMATRIX *matrix)
{
    if (!cgIsParameter(parameter) || !parameter->matrix)
        return E_INVALIDARG;
    if (!matrix)
        return E_POINTER;
    // In D3DMATRIX, _11 through _44 are laid out row by row, so these 16 floats are passed as a
    // row-major matrix.
    cgSetMatrixParameterfr(parameter, &matrix->_11);
    return S_OK;
}

HRESULT CGENTRY cgD3D9SetTexture(CGparameter parameter, IDirect3DBaseTexture9 *texture)
{
    if (!cgIsParameter(parameter) || parameter->kind != CgValueKind::Sampler)
        return E_INVALIDARG;
    if (!g_device)
        return E_FAIL;
    // The sampler register number is the texture stage: "s2" sets stage 2. A target name not in
    // the 's' file gives E_FAIL.
    const int stage = RegisterOf(parameter, 's');
    return stage < 0 ? E_FAIL : g_device->SetTexture(static_cast<DWORD>(stage), texture);
}

} // extern "C"
