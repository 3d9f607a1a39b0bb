// The built-in grass programs of the engine, as Cg source with the entry "main".
//
// The vertex program transforms the position by "model_view_proj" and passes the texture
// coordinate on; it also hands the clip-space x, y and z to the fragment program as the fog
// position. The fragment program applies the scene's fog itself ("fog_mode" -1 none, 0 linear,
// 1 exponential, 2 exponential squared, with "fog_color", "fog_begin_or_density" and "fog_end")
// and fades the grass out with distance: alpha is kept up to "full_alpha_distance" and falls
// linearly to 0 at "zero_alpha_distance". The distance is the length of the fog position.
#pragma once

static const char kGrassVertexProgram[] = R"(
struct GrassVertexOutput
{
    float4 position : POSITION;
    float2 texcoord : TEXCOORD0;
    float3 fog_position : TEXCOORD1;
};

GrassVertexOutput main(float4 position : POSITION,
                       float2 texcoord : TEXCOORD0,
                       uniform float4x4 model_view_proj)
{
    GrassVertexOutput result;
    result.position = mul(model_view_proj, position);
    result.texcoord = texcoord;
    result.fog_position = result.position.xyz;
    return result;
}
)";

static const char kGrassFragmentProgram[] = R"(
#define SFMO_NONE   -1
#define SFMO_LINEAR  0
#define SFMO_EXP     1
#define SFMO_EXP2    2

static const float e = 2.71828182846;

uniform sampler2D decal : TEX0;
uniform float fog_mode;
uniform float3 fog_color;
uniform float fog_begin_or_density;
uniform float fog_end;
uniform float full_alpha_distance;
uniform float zero_alpha_distance;

float4 main(float2 texcoord : TEXCOORD0, float3 fog_position : TEXCOORD1) : COLOR
{
    float z = length(fog_position);

    float f = 1.0;
    if (fog_mode == SFMO_LINEAR) {
        // Equal start and end: the scene's own fog then ends one unit after its start.
        float fog_range = fog_end - fog_begin_or_density;
        if (fog_range == 0.0)
            fog_range = 1.0;
        f = (fog_begin_or_density + fog_range - z) / fog_range;
    } else if (fog_mode == SFMO_EXP) {
        f = pow(e, -(fog_begin_or_density * z));
    } else if (fog_mode == SFMO_EXP2) {
        float t = fog_begin_or_density * z;
        f = pow(e, -(t * t));
    }
    f = saturate(f);

    float4 color = tex2D(decal, texcoord);
    color.rgb = fog_color + f * (color.rgb - fog_color);

    float d = min(max(z, full_alpha_distance), zero_alpha_distance);
    color.a *= (zero_alpha_distance - d) / max(0.001, zero_alpha_distance - full_alpha_distance);
    return color;
}
)";
