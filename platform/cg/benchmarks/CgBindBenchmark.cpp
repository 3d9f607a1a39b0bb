// Benchmark: binding vertex and fragment program pairs drawn from 20 programs.
//
// Compiles 10 vertex and 10 fragment programs, then binds 1,000 pairs in a fixed pseudo-random
// order the way the engine does (parameters, enable, bind, draw, unbind) and prints the time per
// bind: for the first use of each pair (which links it) and for pairs already linked.
#include <GL/glew.h>
#include <Cg/cgGL.h>

#include "GLTestWindow.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// VARIANT is never declared in the source; each compile supplies it as a define, so the ten vertex
// programs differ in wobble frequency, colour and texture scale.
const char kVertex[] = R"(
uniform float time;
uniform float3 light_position;
uniform float fog_mode;
struct Out { float4 position : POSITION; float4 color : COLOR0; float2 uv : TEXCOORD0; float fog : FOG; };
Out main(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0, uniform float4x4 model_view_proj)
{
    Out o;
    float4 moved = p + float4(0, sin(time * VARIANT + p.x) * 0.01, 0, 0);
    o.position = mul(model_view_proj, moved);
    float d = max(dot(normalize(n), normalize(light_position)), 0);
    o.color = float4(d, d * VARIANT / 10, 1 - d, 1);
    o.uv = uv * VARIANT;
    o.fog = fog_mode < 0 ? 0 : length(o.position.xyz);
    return o;
}
)";

// With fog_mode 0 the fog is linear between fog_begin_or_density and fog_end; any other value
// gives exponential fog with that density. The benchmark always passes 0.
const char kFragment[] = R"(
uniform sampler2D decal;
uniform float time;
uniform float fog_mode;
uniform float3 fog_color;
uniform float fog_begin_or_density;
uniform float fog_end;
float4 main(float4 c : COLOR0, float2 uv : TEXCOORD0, float z : FOG) : COLOR
{
    float4 texel = tex2D(decal, uv + time * 0.01 * VARIANT);
    float f = fog_mode == 0 ? (fog_end - z) / (fog_end - fog_begin_or_density) : exp(-fog_begin_or_density * z);
    return float4(lerp(fog_color, texel.rgb * c.rgb, saturate(f)), texel.a);
}
)";

// Elapsed time from a to b in seconds, as a double.
double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

int main()
{
    GLTestWindow window(64, 64);
    // glewInit needs the context the window made current, and the || skips it when the window has
    // none.
    if (!window.IsReady() || glewInit() != GLEW_OK) {
        fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    const CGprofile vp = cgGLGetLatestProfile(CG_GL_VERTEX), fp = cgGLGetLatestProfile(CG_GL_FRAGMENT);
    CGcontext context = cgCreateContext();
    std::vector<CGprogram> vertex, fragment;
    const auto compileStart = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        // For i = 0 this is "-DVARIANT=1.0", so VARIANT runs 1.0 to 10.0. The argument array for
        // cgCreateProgram must end with a null pointer.
        const std::string define = "-DVARIANT=" + std::to_string(i + 1) + ".0";
        const char *args[] = {define.c_str(), nullptr};
        vertex.push_back(cgCreateProgram(context, CG_SOURCE, kVertex, vp, "main", args));
        fragment.push_back(cgCreateProgram(context, CG_SOURCE, kFragment, fp, "main", args));
        // The listing shown is the one from the compile that just failed.
        if (!vertex.back() || !fragment.back()) {
            fprintf(stderr, "compile failed:\n%s\n", cgGetLastListing(context));
            return 1;
        }
        // Loading into the driver is counted in the compile time measured around this loop.
        cgGLLoadProgram(vertex.back());
        cgGLLoadProgram(fragment.back());
    }
    const auto compileEnd = std::chrono::steady_clock::now();

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // A 1x1 texel with every byte 0xFF, so tex2D returns opaque white whatever the byte order.
    const unsigned int white = 0xFFFFFFFF;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);

    // One bind as the engine makes it, with a small draw so that the driver sees the program.
    auto bindAndDraw = [&](CGprogram v, CGprogram f, double time, bool draw) {
        // Parameters are looked up by name on every bind, as the engine does, so the lookup cost
        // is part of each measured bind.
        cgGLSetStateMatrixParameter(cgGetNamedParameter(v, "model_view_proj"), CG_GL_MODELVIEW_PROJECTION_MATRIX,
                                    CG_GL_MATRIX_IDENTITY);
        cgSetParameter1d(cgGetNamedParameter(v, "time"), time);
        cgSetParameter3d(cgGetNamedParameter(v, "light_position"), 1, 1, 1);
        cgSetParameter1d(cgGetNamedParameter(v, "fog_mode"), 0);
        cgGLEnableProfile(vp);
        cgGLBindProgram(v);
        CGparameter decal = cgGetNamedParameter(f, "decal");
        cgGLSetTextureParameter(decal, texture);
        cgSetParameter1d(cgGetNamedParameter(f, "time"), time);
        cgSetParameter1d(cgGetNamedParameter(f, "fog_mode"), 0);
        cgSetParameter3d(cgGetNamedParameter(f, "fog_color"), 0.5, 0.5, 0.5);
        cgSetParameter1d(cgGetNamedParameter(f, "fog_begin_or_density"), 1);
        cgSetParameter1d(cgGetNamedParameter(f, "fog_end"), 10);
        cgGLEnableProfile(fp);
        cgGLBindProgram(f);
        cgGLEnableTextureParameter(decal);
        if (draw) {
            glBegin(GL_TRIANGLES);
            glVertex2f(-1, -1);
            glVertex2f(1, -1);
            glVertex2f(0, 1);
            glEnd();
        }
        // Teardown runs in the reverse order of setup: fragment texture, then fragment program and
        // profile, then vertex.
        cgGLDisableTextureParameter(decal);
        cgGLUnbindProgram(fp);
        cgGLDisableProfile(fp);
        cgGLUnbindProgram(vp);
        cgGLDisableProfile(vp);
    };

    // First use of every pair: each links once.
    const auto linkStart = std::chrono::steady_clock::now();
    // 10 x 10 = 100 calls, one per pair, each being that pair's first use.
    for (int v = 0; v < 10; ++v)
        for (int f = 0; f < 10; ++f)
            bindAndDraw(vertex[v], fragment[f], 0.0, true);
    // Waits for the queued GPU work, so the draws count toward the measured time.
    glFinish();
    const auto linkEnd = std::chrono::steady_clock::now();

    // 1,000 binds of pairs already linked, in a fixed pseudo-random order; with a draw after
    // each, and without (the runtime's own cost).
    const int kBinds = 1000;
    auto run = [&](bool draw) {
        // The seed is reset per run, so the runs with and without draws bind the same sequence of
        // pairs.
        unsigned int seed = 12345;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBinds; ++i) {
            // A 32-bit linear congruential step. The index uses bits 16 and up, because the low
            // bits of such a generator repeat with a short period; % 10 gives 0..9.
            seed = seed * 1103515245u + 12345u;
            const int v = (seed >> 16) % 10;
            seed = seed * 1103515245u + 12345u;
            const int f = (seed >> 16) % 10;
            // time grows by 0.01 per bind, so the time parameters get a new value each call.
            bindAndDraw(vertex[v], fragment[f], i * 0.01, draw);
        }
        glFinish();
        return Seconds(start, std::chrono::steady_clock::now());
    };
    const double withDraw = run(true);
    const double withoutDraw = run(false);

    // Read once after all work, so the report reflects only the Cg error state left at the end.
    const CGerror error = cgGetError();
    // Divides the total by the 20 programs, so 40 ms in all prints 2.000.
    printf("compile and load of 20 programs: %.3f ms per program\n", Seconds(compileStart, compileEnd) * 1000 / 20);
    printf("first bind of each of 100 pairs (links): %.3f ms per bind\n", Seconds(linkStart, linkEnd) * 1000 / 100);
    printf("%d binds of linked pairs, with their parameters and a draw: %.1f us per bind\n", kBinds,
           withDraw * 1e6 / kBinds);
    printf("%d binds of linked pairs, with their parameters, no draw: %.1f us per bind\n", kBinds,
           withoutDraw * 1e6 / kBinds);
    printf("errors: %s\n", cgGetErrorString(error));
    cgDestroyContext(context);
    glDeleteTextures(1, &texture);
    // The exit status is 1 whenever Cg reported an error, even though timings were printed.
    return error == CG_NO_ERROR ? 0 : 1;
}
