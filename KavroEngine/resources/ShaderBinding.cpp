/*
 * Puts Cg programs in force around drawing: each bind first passes ReadyToBind, which compiles on
 * demand, then sets the uniforms through the handles in the shader's table, then enables the
 * profile and binds the program. Unbinding disables the decal texture where there is one, unbinds
 * the program and disables the profile. The vertex shader is taken from the single render context,
 * a fragment shader from the caller, and the grass pair from the factory. Packed indices are also
 * resolved to shaders and textures here.
 */
#include "ShaderBinding.h"

#include "Factory.h"
#include "Shader.h"

#include <Cg/cgGL.h>

namespace kavro {

namespace {

// The single render context of the process, handed out by CurrentRenderContext.
RenderContext g_RenderContext;

// The compile-on-demand step of every bind: false when there is no program to bind.
bool ReadyToBind(CShader *shader)
{
    if (!shader)
        return false;
    // A failed shader whose code has not changed since is skipped without a compile.
    if (shader->Program() == FailedProgram() && !shader->NeedsCompile())
        return false;
    // Compiles when there is no program yet or the code changed; a program still NULL afterwards
    // (empty code) or failed also skips the bind.
    if (!shader->Program() || shader->NeedsCompile()) {
        static_cast<IKavroEngineShader *>(shader)->Compile();
        if (!shader->Program() || shader->Program() == FailedProgram())
            return false;
    }
    return true;
}

CGprofile ProfileOf(CShader *shader)
{
    return static_cast<CGprofile>(shader->Profile());
}

void SetModelViewProjection(CGparameter parameter)
{
    // Reads the current OpenGL model-view-projection matrix, so it must run after the matrices are
    // set for the object.
    cgGLSetStateMatrixParameter(parameter, CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);
}

void SetFogColor(CGparameter parameter, const uint8_t color[4])
{
    // Bytes become 0 to 1: 255 gives 1.0 and 128 about 0.502; alpha is not passed on.
    cgSetParameter3d(parameter, color[0] / 255.0, color[1] / 255.0, color[2] / 255.0);
}

void BindProgram(CShader *shader)
{
    // The profile is enabled before the program is bound into it.
    cgGLEnableProfile(ProfileOf(shader));
    cgGLBindProgram(shader->Program());
}

void UnbindProgram(CShader *shader)
{
    // The reverse of BindProgram: unbind, then disable the profile.
    cgGLUnbindProgram(ProfileOf(shader));
    cgGLDisableProfile(ProfileOf(shader));
}

CShader *GrassShader(ObjectCore *shader)
{
    return ShaderOf(shader);
}

} // namespace

RenderContext &CurrentRenderContext()
{
    return g_RenderContext;
}

// ---- Vertex shaders -----------------------------------------------------------------------------------

void BindVertexShader(const VertexShaderParams &params)
{
    // The caller stores the vertex shader in the render context before binding.
    CShader *shader = ShaderOf(g_RenderContext.VertexShader);
    if (!ReadyToBind(shader))
        return;
    using T = CVertexShaderParamTable;
    // Uniforms are set before the program is bound.
    SetModelViewProjection(shader->Param(T::ModelViewProj));
    cgSetParameter1d(shader->Param(T::Time), params.Time);
    cgSetParameter3d(shader->Param(T::LightPosition), params.LightPosition[0], params.LightPosition[1],
                     params.LightPosition[2]);
    // Fog mode goes over as a number: -1 none, 0 linear, 1 exponential, 2 exponential squared.
    cgSetParameter1d(shader->Param(T::FogMode), static_cast<double>(params.FogMode));
    SetFogColor(shader->Param(T::FogColor), params.FogColor);
    cgSetParameter1d(shader->Param(T::FogBeginOrDensity), params.FogBeginOrDensity);
    cgSetParameter1d(shader->Param(T::FogEnd), params.FogEnd);
    BindProgram(shader);
}

void UnbindVertexShader()
{
    // Runs whether or not the bind bound anything.
    if (CShader *shader = ShaderOf(g_RenderContext.VertexShader))
        UnbindProgram(shader);
}

void UpdateVertexShaderMatrix()
{
    // No compile or program check here; only the matrix handle is refreshed for a nested object.
    if (CShader *shader = ShaderOf(g_RenderContext.VertexShader))
        SetModelViewProjection(shader->Param(CVertexShaderParamTable::ModelViewProj));
}

// ---- Fragment shaders ---------------------------------------------------------------------------------

void BindFragmentShader(ObjectCore *object, const FragmentShaderParams &params)
{
    CShader *shader = ShaderOf(object);
    if (!ReadyToBind(shader))
        return;
    using T = CFragmentShaderParamTable;
    // The texture is attached before binding and enabled after it.
    cgGLSetTextureParameter(shader->Param(T::Decal), params.DecalTexture);
    cgSetParameter1d(shader->Param(T::Time), params.Time);
    cgSetParameter1d(shader->Param(T::FogMode), static_cast<double>(params.FogMode));
    SetFogColor(shader->Param(T::FogColor), params.FogColor);
    cgSetParameter1d(shader->Param(T::FogBeginOrDensity), params.FogBeginOrDensity);
    cgSetParameter1d(shader->Param(T::FogEnd), params.FogEnd);
    BindProgram(shader);
    cgGLEnableTextureParameter(shader->Param(T::Decal));
}

void UnbindFragmentShader(ObjectCore *object)
{
    CShader *shader = ShaderOf(object);
    if (!shader)
        return;
    // The texture is disabled before the program is unbound, reversing the bind.
    cgGLDisableTextureParameter(shader->Param(CFragmentShaderParamTable::Decal));
    UnbindProgram(shader);
}

// ---- The grass pair -----------------------------------------------------------------------------------

void BindGrassVertexShader(CKavroEngineFactory &factory)
{
    CShader *shader = GrassShader(factory.GrassVertexShader());
    if (!ReadyToBind(shader))
        return;
    // The grass vertex program takes only the matrix.
    SetModelViewProjection(shader->Param(CGrassVertexShaderParamTable::ModelViewProj));
    BindProgram(shader);
}

void UnbindGrassVertexShader(CKavroEngineFactory &factory)
{
    if (CShader *shader = GrassShader(factory.GrassVertexShader()))
        UnbindProgram(shader);
}

void BindGrassFragmentShader(CKavroEngineFactory &factory, const GrassFragmentShaderParams &params)
{
    CShader *shader = GrassShader(factory.GrassFragmentShader());
    if (!ReadyToBind(shader))
        return;
    using T = CGrassFragmentShaderParamTable;
    // Same order as the ordinary fragment shader, with the two alpha distances instead of the
    // time.
    cgGLSetTextureParameter(shader->Param(T::Decal), params.DecalTexture);
    cgSetParameter1d(shader->Param(T::FogMode), static_cast<double>(params.FogMode));
    SetFogColor(shader->Param(T::FogColor), params.FogColor);
    cgSetParameter1d(shader->Param(T::FogBeginOrDensity), params.FogBeginOrDensity);
    cgSetParameter1d(shader->Param(T::FogEnd), params.FogEnd);
    cgSetParameter1d(shader->Param(T::FullAlphaDistance), params.FullAlphaDistance);
    cgSetParameter1d(shader->Param(T::ZeroAlphaDistance), params.ZeroAlphaDistance);
    BindProgram(shader);
    cgGLEnableTextureParameter(shader->Param(T::Decal));
}

void UnbindGrassFragmentShader(CKavroEngineFactory &factory)
{
    CShader *shader = GrassShader(factory.GrassFragmentShader());
    if (!shader)
        return;
    cgGLDisableTextureParameter(shader->Param(CGrassFragmentShaderParamTable::Decal));
    UnbindProgram(shader);
}

// ---- Packed indices -----------------------------------------------------------------------------------

ObjectCore *FindShader(ObjectCore *holder, int32_t packedIndex, TYPECODE typeCode)
{
    // The type check turns a fragment shader found where a vertex shader is asked for into NULL.
    ObjectCore *shader = ResolvePackedIndex(holder, packedIndex, ModelList::Shaders);
    return shader && shader->GetTypeCodeValue() == typeCode ? shader : nullptr;
}

ObjectCore *FindTexture(ObjectCore *holder, int32_t packedIndex)
{
    return ResolvePackedIndex(holder, packedIndex, ModelList::Textures);
}

} // namespace kavro
