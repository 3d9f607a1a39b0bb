// Putting Cg programs in force around the drawing of an object.
//
// A vertex shader is in force for an object and everything drawn beneath it: the outermost
// object that has one stores it in the render context, binds it, draws its subtree (nested
// objects only refresh its matrix) and unbinds it. A fragment shader is bound around each face
// drawn textured. Every bind compiles the shader first when it needs it; a shader whose compile
// failed is skipped until its program code changes. Nothing here reports anything.
#pragma once

#include "ObjectCore.h"

#include <cstdint>

class CKavroEngineFactory;

namespace kavro {

// The record of the draw in progress (one for the process; the window thread draws).
struct RenderContext
{
    ObjectCore *RootModel = nullptr;
    ObjectCore *Scene = nullptr;        // the root's top ancestor when it is a scene
    int32_t Pass = 0;                   // 0 opaque, 1 blended
    int32_t MirrorDepth = 0;
    ObjectCore *VertexShader = nullptr; // the vertex shader in force for the subtree, or NULL
};

RenderContext &CurrentRenderContext();

// Fog as the programs see it: mode -1 none, 0 linear, 1 exponential, 2 exponential squared.
constexpr int32_t kShaderFogNone = -1;

struct VertexShaderParams
{
    double Time;
    double LightPosition[3];
    int32_t FogMode;
    uint8_t FogColor[4];        // red, green, blue, alpha (alpha is not passed on)
    double FogBeginOrDensity;   // start for linear fog, density otherwise
    double FogEnd;              // end for linear fog, else 0
};

struct FragmentShaderParams
{
    uint32_t DecalTexture;      // OpenGL texture name
    double Time;
    int32_t FogMode;
    uint8_t FogColor[4];
    double FogBeginOrDensity;
    double FogEnd;
};

struct GrassFragmentShaderParams
{
    uint32_t DecalTexture;
    int32_t FogMode;
    uint8_t FogColor[4];
    double FogBeginOrDensity;
    double FogEnd;
    double FullAlphaDistance;
    double ZeroAlphaDistance;
};

// The shader of the render context's VertexShader.
void BindVertexShader(const VertexShaderParams &params);
void UnbindVertexShader();
void UpdateVertexShaderMatrix();

void BindFragmentShader(ObjectCore *shader, const FragmentShaderParams &params);
void UnbindFragmentShader(ObjectCore *shader);

// The factory's built-in grass pair.
void BindGrassVertexShader(CKavroEngineFactory &factory);
void UnbindGrassVertexShader(CKavroEngineFactory &factory);
void BindGrassFragmentShader(CKavroEngineFactory &factory, const GrassFragmentShaderParams &params);
void UnbindGrassFragmentShader(CKavroEngineFactory &factory);

// The shader resolved from a packed index starting at holder (a model): NULL unless it is a
// shader of the type code asked for (TC_VERTEXSHADER or TC_FRAGMENTSHADER).
ObjectCore *FindShader(ObjectCore *holder, int32_t packedIndex, TYPECODE typeCode);
// The texture resolved from a packed index starting at holder.
ObjectCore *FindTexture(ObjectCore *holder, int32_t packedIndex);

} // namespace kavro
