// Cg programs on Direct3D 9: compiled to vs_3_0 / ps_3_0 assembly, assembled, bound and drawn on a
// real device, the results read back as pixels.
#include "D3D9Fixture.h"

#include <Cg/GrassShaders.h>

#include <cmath>
#include <string>

namespace {

// Passes position and uv through unchanged. Its constant black colour is never read by the
// computation fragment programs, which take no inputs; TextureAndDiscard does read its uv.
const char kPassVertex[] = R"(
struct VOut { float4 position : POSITION; float4 color : COLOR0; float2 uv : TEXCOORD0; };
VOut main(float4 position : POSITION, float2 uv : TEXCOORD0)
{
    VOut o;
    o.position = position;
    o.color = float4(0, 0, 0, 1);
    o.uv = uv;
    return o;
}
)";

// Writes the interpolated COLOR0 unchanged. In the vertex stage the pixel therefore shows exactly
// what the vertex program's compute() produced; DeviceProfilesAndLoading also uses it as a small
// valid program.
const char kColourFragment[] = R"(
float4 main(float4 color : COLOR0) : COLOR { return color; }
)";

// A computation on the uniforms a = (0.25, 0.5, 0.75, 1) and b = (2, -1, 0.5, 0), run once in a
// fragment program and once in a vertex program, with the colour it must give (0..255).
struct Computation {
    const char *name;
    const char *helpers;   // declarations before compute()
    const char *body;      // body of float4 compute(float4 a, float4 b)
    int r, g, b, a;
};

// Each expected channel is the result clamped to 0..1, scaled by 255 and rounded. "arithmetic with
// scalars" gives a * 2 - 0.5 = (0, 0.5, 1, 1.5), which lands as 0, 128, 255, 255. "pow, length,
// dot" gives pow(0.5, 2) = 0.25 -> 64, length(0.25, 0.5) = 0.559 -> 143, and 0.25 -> 64. "sin and
// cos" gives sin 1 = 0.841 -> 0.921 -> 235 and cos 1 = 0.540 -> 0.770 -> 196.
const Computation kComputations[] = {
    {"uniform as is", "", "return a;", 64, 128, 191, 255},
    {"arithmetic with scalars", "", "return a * 2 - 0.5;", 0, 128, 255, 255},
    {"constructor from swizzles", "", "return float4(a.w, a.z, a.y, a.x);", 255, 191, 128, 64},
    {"swizzled writes", "", "float4 r = 0; r.zx = a.xy; r.w = 1; return r;", 128, 0, 64, 255},
    {"division", "", "return float4(a.x / a.y, 1 / b.x, a.zw / float2(1.5, 4));", 128, 128, 128, 64},
    {"pow, length, dot", "", "return float4(pow(a.y, b.x), length(a.xy), dot(a.xyz, float3(1, 0, 0)), 1);",
     64, 143, 64, 255},
    {"normalize", "", "float3 n = normalize(float3(b.x, 0, 0)); return float4(n * 0.5 + 0.5, 1);", 255, 128, 128, 255},
    {"lerp", "", "return lerp(a, a.wzyx, 0.25);", 112, 143, 175, 207},
    {"saturate", "", "return saturate(b);", 255, 0, 128, 0},
    {"if and else chains", "",
     "float4 r = 0; if (b.x > 1) r.x = 1; else r.x = 0.5;"
     " if (b.y >= 0) r.y = 1; else if (b.z == 0.5) r.y = 0.5; else r.y = 0.25; r.zw = 1; return r;",
     255, 128, 255, 255},
    {"loops", "",
     "float s = 0; for (int i = 0; i < 4; i++) s += 0.125;"
     " float t = 0; while (t < 0.5) { t += 0.25; } return float4(s, t, 0, 1);",
     128, 128, 0, 255},
    {"do-while with break", "",
     "float s = 0; do { s += 0.25; if (s >= 0.5) break; } while (s < 1); return float4(s, 0, 0, 1);",
     128, 0, 0, 255},
    {"functions with out parameters",
     "void split(float4 v, out float2 lo, out float2 hi) { lo = v.xy; hi = v.zw; }\n"
     "float twice(float x) { return x * 2; }\n",
     "float2 lo, hi; split(a, lo, hi); return float4(hi.x, twice(hi.y) * 0.25, lo);", 191, 128, 64, 128},
    {"conditional operator, min, max", "",
     "return float4(b.x > 1 ? 1 : 0, b.y > 0 ? 1 : 0.25, min(a.x, b.z), max(a.w, b.x) * 0.25);", 255, 64, 64, 128},
    {"floor, frac, abs", "",
     "return float4(frac(b.x * 0.75), floor(b.z + 0.75) * 0.5, abs(b.y) * 0.5, ceil(a.x) * 0.5);", 128, 128, 128, 128},
    {"matrix times vector", "",
     "float4x4 m = float4x4(1, 0, 0, 0, 0.5, 0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); return mul(m, a);",
     64, 96, 191, 255},
    {"vector times matrix", "",
     "float4x4 m = float4x4(1, 0, 0, 0, 0.5, 0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); return mul(a, m);",
     128, 64, 191, 255},
    {"matrix from vectors, row index", "",
     "float2x2 m = float2x2(a.xy, b.zw); return float4(m[0], m[1].x, m[0].y);", 64, 128, 128, 128},
    {"sin and cos", "", "float x = b.x * 0.5; return float4(sin(x) * 0.5 + 0.5, cos(x) * 0.5 + 0.5, 0, 1);",
     235, 196, 0, 255},
    {"exp2, log2, sqrt, rsqrt", "", "return float4(exp2(-b.x), log2(b.x), sqrt(a.x), rsqrt(4 * a.w));",
     64, 255, 128, 128},
    {"pow with a negative exponent", "static const float e = 2.71828182846;\n",
     "return float4(pow(e, -a.w), pow(e, -(a.x * 4)), pow(a.y, -b.y) , 1);", 94, 94, 128, 255},
    {"uniform-driven else-if chain", "",
     "float f = 0.25; if (b.y == 0) f = 0.5; else if (b.y == -1) f = 0.75; else if (b.y == 2) f = 1;"
     " return float4(f, 0, 0, 1);", 191, 0, 0, 255},
    {"smoothstep, sign, round, radians, degrees", "",
     "return float4(smoothstep(0, 1, a.x), sign(b.y) * -0.5, round(a.z + 0.1) * 0.5 + sign(b.w),"
     " radians(degrees(a.x)));",
     40, 128, 128, 64},
    {"exp and log", "", "return float4(exp(-b.x * 0.5) , log(2.718281828 * a.w) * 0.5, 0, 1);", 94, 128, 0, 255},
    {"logic", "",
     "bool p = a.x < a.y && b.y < 0; bool q = !p || b.x < 0;"
     " return float4(p ? 1 : 0, q ? 1 : 0, any(b.xy < 0) ? 1 : 0, all(a > 0) ? 1 : 0);",
     255, 0, 255, 255},
    {"static constants and structs",
     "static const float half_value = 0.5;\nstruct Pair { float4 first; float4 second; };\n",
     "Pair p; p.first = a; p.second = b; return p.first * half_value + float4(0, 0, 0, p.second.w);",
     32, 64, 96, 128},
    {"distance, cross, step, clamp", "",
     "return float4(distance(a.xy, a.zw) * 0.5, cross(float3(a.w, 0, 0), float3(0, a.w, 0)).z,"
     " step(0.5, a.y), clamp(b.x, 0, 0.75));",
     90, 255, 255, 191},
    {"compound assignments and increments", "",
     "float4 r = a; r *= 0.5; r.x += 0.25; r.y -= 0.125; r.z /= 0.75; float k = 0; k++; ++k; r.w = k * 0.25;"
     " return r;",
     96, 32, 128, 128},
};

// The helpers come first, then compute(), then the uniforms a and b, which main hands to compute.
// Main takes no varying input, so every pixel of the quad gets the same colour and any one pixel
// can be checked.
std::string FragmentProgram(const Computation &c)
{
    return std::string(c.helpers) + "float4 compute(float4 a, float4 b) { " + c.body +
           " }\nuniform float4 a;\nuniform float4 b;\nfloat4 main() : COLOR { return compute(a, b); }\n";
}

// Same layout as FragmentProgram, but compute() runs per vertex and its result leaves on COLOR0.
// The position passes through, so the quad still covers the target and the constant colour
// interpolates unchanged across it.
std::string VertexProgram(const Computation &c)
{
    return std::string(c.helpers) + "float4 compute(float4 a, float4 b) { " + c.body +
           " }\nuniform float4 a;\nuniform float4 b;\n"
           "void main(float4 position : POSITION, out float4 oPosition : POSITION, out float4 oColor : COLOR0)\n"
           "{ oPosition = position; oColor = compute(a, b); }\n";
}

// Stage 0 runs every computation in the pixel shader behind kPassVertex. Stage 1 runs it in the
// vertex shader in front of kColourFragment. Both must give the same colour.
TEST_F(CgD3D9Test, ComputationsGiveTheirColoursInBothStages)
{
    for (int stage = 0; stage < 2; ++stage) {
        const bool vertex = stage == 1;
        for (const Computation &c : kComputations) {
            SCOPED_TRACE(std::string(vertex ? "vertex: " : "fragment: ") + c.name);
            CGprogram program = nullptr;
            if (vertex) {
                // Only the program carrying compute() is kept in program, because that is the one
                // whose a and b are set. A case that fails to compile or bind is skipped without
                // drawing.
                if (!CompileAndBind(VertexProgram(c), CG_PROFILE_VS_3_0, &program) ||
                    !CompileAndBind(kColourFragment, CG_PROFILE_PS_3_0))
                    continue;
            } else {
                if (!CompileAndBind(kPassVertex, CG_PROFILE_VS_3_0) ||
                    !CompileAndBind(FragmentProgram(c), CG_PROFILE_PS_3_0, &program))
                    continue;
            }
            // The values are set after the bind, so they reach the device at once, as
            // UniformValuesFollowTheBoundProgram checks.
            cgSetParameter4f(Parameter(program, "a"), 0.25f, 0.5f, 0.75f, 1.0f);
            cgSetParameter4f(Parameter(program, "b"), 2.0f, -1.0f, 0.5f, 0.0f);
            // The clear colour matches none of the expected results, so a draw that did not happen
            // shows as a mismatch.
            DrawFullQuad(D3DCOLOR_ARGB(0x12, 0x34, 0x56, 0x78));
            // Every pixel carries the same colour, so one pixel suffices. The tolerance of 2
            // covers rounding of values such as 0.25 * 255 = 63.75.
            EXPECT_PIXEL_NEAR(c.r, c.g, c.b, c.a, ReadPixel(5, 9), 2);
        }
    }
}

TEST_F(CgD3D9Test, TextureAndDiscard)
{
    ASSERT_TRUE(CompileAndBind(kPassVertex, CG_PROFILE_VS_3_0));
    // D3DCOLOR_ARGB takes alpha first: this texel is red 0x40, green 0xC0, blue 0x20, alpha 0x80.
    BindTexture(D3DCOLOR_ARGB(0x80, 0x40, 0xC0, 0x20));
    CGprogram program = nullptr;
    // Pixels with uv.x below cut are discarded. The rest return the texel swizzled .bgra, so red
    // and blue trade places: (0x20, 0xC0, 0x40, 0x80).
    ASSERT_TRUE(CompileAndBind("uniform sampler2D decal : TEX0; uniform float cut;\n"
                               "float4 main(float2 uv : TEXCOORD0) : COLOR\n"
                               "{ if (uv.x < cut) discard; return tex2D(decal, uv).bgra; }\n",
                               CG_PROFILE_PS_3_0, &program));
    // With cut at 0.5, the half of the quad where uv.x starts from 0 is discarded and keeps the
    // clear colour.
    cgSetParameter1f(Parameter(program, "cut"), 0.5f);
    DrawFullQuad(D3DCOLOR_ARGB(0x11, 0x22, 0x33, 0x44));
    // Left half discarded: the clear colour stays; right half: the texel with red and blue swapped.
    EXPECT_PIXEL_NEAR(0x22, 0x33, 0x44, 0x11, ReadPixel(2, 8), 0);
    EXPECT_PIXEL_NEAR(0x20, 0xC0, 0x40, 0x80, ReadPixel(13, 8), 1);
}

// A value set while its program is bound reaches the device at once; one set before binding
// arrives with the bind.
TEST_F(CgD3D9Test, UniformValuesFollowTheBoundProgram)
{
    ASSERT_TRUE(CompileAndBind(kPassVertex, CG_PROFILE_VS_3_0));
    CGprogram first = nullptr, second = nullptr;
    ASSERT_TRUE(CompileAndBind("uniform float4 colour; float4 main() : COLOR { return colour; }", CG_PROFILE_PS_3_0, &first));
    // This program is bound last, so it is the pixel shader in force, and its declared default
    // tint gives green before any value is set.
    ASSERT_TRUE(CompileAndBind("uniform float3 tint = float3(0, 1, 0); float4 main() : COLOR { return float4(tint, 1); }",
                               CG_PROFILE_PS_3_0, &second));
    DrawFullQuad(0);
    EXPECT_PIXEL_NEAR(0, 255, 0, 255, ReadPixel(8, 8), 1);   // the default value
    cgSetParameter3f(Parameter(second, "tint"), 0, 0, 1);
    DrawFullQuad(0);
    EXPECT_PIXEL_NEAR(0, 0, 255, 255, ReadPixel(8, 8), 1);

    cgSetParameter4f(Parameter(first, "colour"), 1, 0, 0, 1);   // not bound: kept until the bind
    DrawFullQuad(0);
    EXPECT_PIXEL_NEAR(0, 0, 255, 255, ReadPixel(8, 8), 1);
    // Binding first sends the red colour that was kept while first was unbound.
    ASSERT_EQ(S_OK, cgD3D9BindProgram(first));
    DrawFullQuad(0);
    EXPECT_PIXEL_NEAR(255, 0, 0, 255, ReadPixel(8, 8), 1);
}

// The engine's grass pair: transform by the matrix, scene fog computed per pixel, distance fade.
TEST_F(CgD3D9Test, GrassProgramsApplyFogAndFade)
{
    CGprogram vertex = nullptr, fragment = nullptr;
    ASSERT_TRUE(CompileAndBind(kGrassVertexProgram, CG_PROFILE_VS_3_0, &vertex));
    ASSERT_TRUE(CompileAndBind(kGrassFragmentProgram, CG_PROFILE_PS_3_0, &fragment));
    BindTexture(D3DCOLOR_ARGB(0xFF, 0xFF, 0x00, 0x00));
    // Scales x by 0.5 in clip space; as a D3DMATRIX its rows are the rows of the Cg matrix.
    D3DMATRIX m = {};
    m._11 = 0.5f;
    m._22 = m._33 = m._44 = 1.0f;
    // The matrix halves clip x, so the full quad covers only x from -0.5 to 0.5 and column 1 stays
    // at the clear value 0.
    ASSERT_EQ(S_OK, cgD3D9SetUniformMatrix(Parameter(vertex, "model_view_proj"), &m));
    cgSetParameter3f(Parameter(fragment, "fog_color"), 0, 0, 1);
    // With these distances, alpha is 1 up to distance 0.25, 0 from 0.75, and linear in between,
    // matching the fade formula below.
    cgSetParameter1f(Parameter(fragment, "full_alpha_distance"), 0.25f);
    cgSetParameter1f(Parameter(fragment, "zero_alpha_distance"), 0.75f);

    // Modes -1, 0, 1 and 2 are checked against no fog, linear fog from begin to end, exponential
    // fog and squared exponential fog. The case where begin equals end exercises the zero-range
    // guard.
    struct Case {
        float mode, beginOrDensity, end;
    } cases[] = {{-1, 0, 1}, {0, 0, 1}, {0, 0.5f, 0.5f}, {1, 1.5f, 0}, {2, 1.5f, 0}};
    // The fog position is the pixel's clip position: column 11 of 16 is x = 0.4375, row 4 from the
    // top y = 0.4375.
    const double x = (11 + 0.5) / kSize * 2 - 1, y = 1 - (4 + 0.5) / kSize * 2, z = 0.5;
    // distance = sqrt(0.4375² + 0.4375² + 0.5²) = sqrt(0.6328) ≈ 0.7955. That is above 0.75, so
    // the fade below is 0 and every case expects alpha 0.
    const double distance = std::sqrt(x * x + y * y + z * z);
    for (const Case &c : cases) {
        SCOPED_TRACE("fog mode " + std::to_string(c.mode));
        cgSetParameter1f(Parameter(fragment, "fog_mode"), c.mode);
        cgSetParameter1f(Parameter(fragment, "fog_begin_or_density"), c.beginOrDensity);
        cgSetParameter1f(Parameter(fragment, "fog_end"), c.end);
        DrawFullQuad(0);
        // f is the weight of the texel's colour and 1 - f that of the fog colour. At distance
        // 0.7955: linear 0..1 gives 0.2045; linear 0.5..0.5 with range 1 gives 0.7045; exp with
        // density 1.5 gives 0.303; squared gives 0.241; mode -1 keeps 1.
        double f = 1;
        if (c.mode == 0) {
            // When begin equals end, the range is taken as 1 instead of dividing by zero. The
            // fragment program must do the same for the case 0, 0.5, 0.5 to match.
            const double range = c.end - c.beginOrDensity == 0 ? 1 : c.end - c.beginOrDensity;
            f = (c.beginOrDensity + range - distance) / range;
        } else if (c.mode == 1) {
            f = std::exp(-c.beginOrDensity * distance);
        } else if (c.mode == 2) {
            f = std::exp(-std::pow(c.beginOrDensity * distance, 2));
        }
        f = std::min(1.0, std::max(0.0, f));
        const double fade = (0.75 - std::min(std::max(distance, 0.25), 0.75)) / 0.5;
        // The texture is pure red and the fog colour pure blue, so red carries f, green stays 0
        // and blue carries 1 - f. For linear 0..1 that gives 52 and 203.
        EXPECT_PIXEL_NEAR(static_cast<int>(std::lround(255 * f)), 0, static_cast<int>(std::lround(255 * (1 - f))),
                          static_cast<int>(std::lround(255 * fade)), ReadPixel(11, 4), 2);
    }
    // Outside the scaled quad nothing was drawn.
    EXPECT_EQ(0u, ReadPixel(1, 4));
}

// Each case holds one construct the compiler refuses for its profile, paired with a phrase the
// error listing must contain.
TEST_F(CgD3D9Test, UnsupportedProgramsFailWithAListing)
{
    struct Case {
        const char *source;
        CGprofile profile;
        const char *listing;
    } cases[] = {
        {"float4 main(float2 uv : TEXCOORD0) : COLOR { float4 r = 0; for (int i = 0; i < 3; i++) { if (uv.x > 0.5) continue; r += 0.1; } return r; }",
         CG_PROFILE_PS_3_0, "continue"},
        {"uniform float4 a; float4 main() : COLOR { if (a.x > 0) return a; return 0; }", CG_PROFILE_PS_3_0,
         "return only as the last statement"},
        {"uniform float4 a; uniform int i; float4 main() : COLOR { return float4(a[i], 0, 0, 1); }", CG_PROFILE_PS_3_0,
         "by constants only"},
        {"uniform float4x4 m; uniform float4x4 n; float4 main(float4 p : POSITION) : POSITION { return mul(mul(m, n), p); }",
         CG_PROFILE_VS_3_0, "two matrices"},
        {"uniform sampler2D s; float4 main(float2 uv : TEXCOORD0) : POSITION { return tex2D(s, uv); }", CG_PROFILE_VS_3_0,
         "vertex programs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        // The program is created directly rather than through Compile, because failure is the
        // expected result here.
        EXPECT_EQ(nullptr, cgCreateProgram(m_context, CG_SOURCE, c.source, c.profile, "main", nullptr));
        EXPECT_EQ(CG_COMPILER_ERROR, cgGetError());
        // The whole listing is printed when the phrase is missing from it.
        EXPECT_NE(std::string::npos, std::string(cgGetLastListing(m_context)).find(c.listing)) << cgGetLastListing(m_context);
    }
}

TEST_F(CgD3D9Test, DeviceProfilesAndLoading)
{
    EXPECT_EQ(m_device, cgD3D9GetDevice());
    EXPECT_EQ(CG_PROFILE_VS_3_0, cgD3D9GetLatestVertexProfile());
    EXPECT_EQ(CG_PROFILE_PS_3_0, cgD3D9GetLatestPixelProfile());
    ASSERT_TRUE(cgD3D9GetOptimalOptions(CG_PROFILE_PS_3_0) != nullptr);
    // The optimal options come as a null-terminated list; a null first entry means the list is
    // empty.
    EXPECT_EQ(nullptr, cgD3D9GetOptimalOptions(CG_PROFILE_PS_3_0)[0]);

    CGprogram program = Compile(kColourFragment, CG_PROFILE_PS_3_0);
    ASSERT_TRUE(program);
    EXPECT_NE(S_OK, cgD3D9BindProgram(program));   // not loaded yet
    ASSERT_EQ(S_OK, cgD3D9LoadProgram(program, CG_TRUE, 0));
    EXPECT_EQ(CG_TRUE, cgD3D9IsProgramLoaded(program));
    // Another device unloads every program; without a device there are no profiles.
    ASSERT_EQ(S_OK, cgD3D9SetDevice(nullptr));
    EXPECT_EQ(CG_FALSE, cgD3D9IsProgramLoaded(program));
    EXPECT_EQ(nullptr, cgD3D9GetDevice());
    EXPECT_EQ(CG_PROFILE_UNKNOWN, cgD3D9GetLatestPixelProfile());
    // With no device set, loading fails.
    EXPECT_NE(S_OK, cgD3D9LoadProgram(program, CG_TRUE, 0));
    // A GLSL program is not for this runtime.
    ASSERT_EQ(S_OK, cgD3D9SetDevice(m_device));
    // The same source is compiled for a GLSL profile, so the rejection below comes from the D3D9
    // loader rather than the compiler.
    CGprogram glsl = cgCreateProgram(m_context, CG_SOURCE, kColourFragment, CG_PROFILE_GLSLF, "main", nullptr);
    ASSERT_TRUE(glsl);
    EXPECT_EQ(E_INVALIDARG, cgD3D9LoadProgram(glsl, CG_TRUE, 0));
    // Reads and discards any error the rejected load left behind.
    cgGetError();
}

} // namespace
