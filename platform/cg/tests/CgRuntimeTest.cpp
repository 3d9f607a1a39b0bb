// cg.dll without OpenGL: compiling programs, their parameters and values, and the error state.
#include <Cg/cg.h>
#include <Cg/cgGL.h>

#include <gtest/gtest.h>

#include <string>

// C linkage, so this name links against a function compiled as C; the test expects it to return
// nonzero.
extern "C" int CgHeadersWorkFromC(void);

namespace {

// Vertex source covering vectors, matrices, samplers with and without units, and initialisers that
// need converting. Main calls texCUBElod_stub, which UniformsProgram puts in front, so sky is
// declared but never read.
const char kUniforms[] = R"(
#define HALF(x) ((x) / 2)
uniform float4 tint = {1, HALF(1.0), HALF(1 / 2) + 0.25, 1};  // 1 / 2 is an int division
uniform float3x3 basis;
uniform sampler2D unused_map;
uniform samplerCUBE sky : TEXUNIT0;
uniform int count = 7.9;
uniform bool flag = 2;
uniform float2x4 wide;

float4 main(float4 p : POSITION,
            uniform float4x4 model_view_proj,
            uniform sampler2D decal : TEX2) : POSITION
{
    float3 v = mul(basis, p.xyz) * count;
    return mul(model_view_proj, p) * tint + tex2Dlod(decal, p) + float4(v, flag) + texCUBElod_stub(p);
}
)";

// Each test gets a fresh context. The error state is read at both ends because it lasts across
// calls until cgGetError reads it.
class CgRuntimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_context = cgCreateContext();
        ASSERT_NE(m_context, nullptr);
        // Discards any error left by earlier code, so a test's first cgGetError sees only its own
        // calls.
        cgGetError();
    }
    void TearDown() override
    {
        // BadHandlesAreReported destroys the fixture's context itself, and this check keeps it
        // from being destroyed twice.
        if (cgIsContext(m_context))
            cgDestroyContext(m_context);
        // Drops a callback a test installed, so errors in later tests do not reach it.
        cgSetErrorCallback(nullptr);
        cgGetError();
    }
    // The profile defaults to GLSL vertex and the entry to main; args, when given, is a
    // nullptr-terminated list of compiler options.
    CGprogram Create(const char *source, CGprofile profile = CG_PROFILE_GLSLV, const char *entry = "main",
                     const char **args = nullptr)
    {
        return cgCreateProgram(m_context, CG_SOURCE, source, profile, entry, args);
    }
    // The context's most recent listing, used in failure messages and to match compiler text.
    std::string Listing() const { return cgGetLastListing(m_context); }

    CGcontext m_context = nullptr;
};

// The vertex program of kUniforms, with the stub it calls defined first.
std::string UniformsProgram()
{
    return std::string("float4 texCUBElod_stub(float4 p) { return p; }\n") + kUniforms;
}

TEST_F(CgRuntimeTest, UniformsBecomeParametersWithTypesDefaultsAndUnits)
{
    const std::string source = UniformsProgram();
    CGprogram program = Create(source.c_str());
    ASSERT_NE(program, nullptr) << Listing();
    EXPECT_EQ(cgGetError(), CG_NO_ERROR);
    EXPECT_EQ(cgGetProgramProfile(program), CG_PROFILE_GLSLV);
    EXPECT_EQ(cgGetProgramContext(program), m_context);

    // One row per uniform. Semantic is the empty string where no unit applies, and referenced says
    // whether main reads the value.
    struct Expected {
        const char *name;
        CGtype type;
        int rows, cols;
        bool referenced;
        const char *semantic;
    };
    // Worked units: sky claims TEXUNIT0 and decal's TEX2 becomes TEXUNIT2, which leaves TEXUNIT1
    // for unused_map. Sky, wide and unused_map are unreferenced because main never reads them.
    const Expected expected[] = {
        {"tint", CG_FLOAT4, 1, 4, true, ""},
        {"basis", CG_FLOAT3x3, 3, 3, true, ""},
        {"unused_map", CG_SAMPLER2D, 1, 1, false, "TEXUNIT1"},   // the first unit left free
        {"sky", CG_SAMPLERCUBE, 1, 1, false, "TEXUNIT0"},
        {"count", CG_INT, 1, 1, true, ""},
        {"flag", CG_BOOL, 1, 1, true, ""},
        {"wide", CG_FLOAT2x4, 2, 4, false, ""},
        {"model_view_proj", CG_FLOAT4x4, 4, 4, true, ""},
        {"decal", CG_SAMPLER2D, 1, 1, true, "TEXUNIT2"},
    };
    // The walk must meet the parameters in the table's order: globals as declared, then main's
    // uniform arguments, with nothing after decal.
    CGparameter p = cgGetFirstParameter(program, CG_PROGRAM);
    for (const Expected &e : expected) {
        ASSERT_NE(p, nullptr) << e.name;
        // A lookup by name must give the same handle the walk gives.
        EXPECT_EQ(cgGetNamedParameter(program, e.name), p);
        EXPECT_STREQ(cgGetParameterName(p), e.name);
        EXPECT_EQ(cgGetParameterType(p), e.type) << e.name;
        EXPECT_EQ(cgGetParameterRows(p), e.rows) << e.name;
        EXPECT_EQ(cgGetParameterColumns(p), e.cols) << e.name;
        EXPECT_EQ(cgIsParameterReferenced(p), e.referenced ? CG_TRUE : CG_FALSE) << e.name;
        EXPECT_STREQ(cgGetParameterSemantic(p), e.semantic) << e.name;
        EXPECT_EQ(cgGetParameterVariability(p), CG_UNIFORM);
        EXPECT_EQ(cgGetParameterProgram(p), program);
        p = cgGetNextParameter(p);
    }
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(cgGetNamedParameter(program, "p"), nullptr);   // varyings are no parameters
    EXPECT_EQ(cgGetNamedParameter(program, "missing"), nullptr);
    EXPECT_EQ(cgGetError(), CG_NO_ERROR);

    // Initialisers are the starting values, converted to the parameter's type.
    double v[16] = {};
    // Worked values: HALF(1.0) is 0.5, and HALF(1 / 2) is 0 / 2 = 0, plus 0.25 gives 0.25. The
    // call returns the 4 values written even though room for 16 was given.
    ASSERT_EQ(cgGetParameterValuedr(cgGetNamedParameter(program, "tint"), 16, v), 4);
    EXPECT_DOUBLE_EQ(v[0], 1.0);
    EXPECT_DOUBLE_EQ(v[1], 0.5);
    EXPECT_DOUBLE_EQ(v[2], 0.25);
    // The 7.9 converts to int as 7, and flag's 2 becomes 1 as a bool.
    ASSERT_EQ(cgGetParameterValuedr(cgGetNamedParameter(program, "count"), 16, v), 1);
    EXPECT_DOUBLE_EQ(v[0], 7.0);
    ASSERT_EQ(cgGetParameterValuedr(cgGetNamedParameter(program, "flag"), 16, v), 1);
    EXPECT_DOUBLE_EQ(v[0], 1.0);
    // Basis has no initialiser, so all 9 values start at zero; v[4] is its centre element.
    ASSERT_EQ(cgGetParameterValuedr(cgGetNamedParameter(program, "basis"), 16, v), 9);
    EXPECT_DOUBLE_EQ(v[4], 0.0);
}

TEST_F(CgRuntimeTest, SettersKeepValuesInRowOrder)
{
    const std::string source = UniformsProgram();
    CGprogram program = Create(source.c_str());
    ASSERT_NE(program, nullptr) << Listing();
    CGparameter tint = cgGetNamedParameter(program, "tint");
    CGparameter basis = cgGetNamedParameter(program, "basis");
    CGparameter wide = cgGetNamedParameter(program, "wide");
    double v[16];

    cgSetParameter3d(tint, 0.1, 0.2, 0.3);   // the fourth component keeps its value
    // After the 3d set, tint holds 0.1, 0.2, 0.3 and the initial 1.
    ASSERT_EQ(cgGetParameterValuedr(tint, 4, v), 4);
    EXPECT_DOUBLE_EQ(v[2], 0.3);
    EXPECT_DOUBLE_EQ(v[3], 1.0);
    // A 1f set writes only x, so y still holds 0.2 from the 3d call.
    cgSetParameter1f(tint, 5.0f);
    cgGetParameterValuedr(tint, 4, v);
    EXPECT_DOUBLE_EQ(v[0], 5.0);
    EXPECT_DOUBLE_EQ(v[1], 0.2);
    const float four[4] = {4, 3, 2, 1};
    cgSetParameter4fv(tint, four);
    float f[4];
    ASSERT_EQ(cgGetParameterValuefr(tint, 2, f), 2);   // no more than asked for
    EXPECT_EQ(f[1], 3.0f);
    EXPECT_EQ(cgGetError(), CG_NO_ERROR);

    double m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = i;
    cgSetMatrixParameterdr(basis, m);   // the upper-left 3 x 3 of the rows given
    // M is read as 4 x 4 rows, so row 1 of basis starts at m[4] = 4 and row 2 at m[8] = 8.
    ASSERT_EQ(cgGetParameterValuedr(basis, 16, v), 9);
    const double rows[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(v[i], rows[i]) << i;
    cgSetMatrixParameterdc(basis, m);   // columns given: the same part, transposed
    cgGetParameterValuedr(basis, 16, v);
    // Element (r, c) now comes from m[c * 4 + r]; for example, row 0, column 1 is m[4] = 4.
    const double columns[9] = {0, 4, 8, 1, 5, 9, 2, 6, 10};
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(v[i], columns[i]) << i;
    float fm[16];
    for (int i = 0; i < 16; ++i)
        fm[i] = static_cast<float>(i);
    // Wide has 2 rows of 4, so its 8 values are fm[0] to fm[7]. V[4] opens row 1 with 4, and v[7]
    // ends it with 7.
    cgSetMatrixParameterfr(wide, fm);
    ASSERT_EQ(cgGetParameterValuedr(wide, 16, v), 8);
    EXPECT_DOUBLE_EQ(v[4], 4.0);
    EXPECT_DOUBLE_EQ(v[7], 7.0);
    EXPECT_EQ(cgGetError(), CG_NO_ERROR);

    // Values of the wrong kind leave the parameter as it was.
    cgSetParameter1d(basis, 9.0);
    // Each error is read right after its call, so each check sees only that call.
    EXPECT_EQ(cgGetError(), CG_INVALID_PARAMETER_ERROR);
    cgSetMatrixParameterdr(tint, m);
    // A matrix set on a vector gets its own code rather than the generic parameter error.
    EXPECT_EQ(cgGetError(), CG_NOT_MATRIX_PARAM_ERROR);
    cgSetParameter1d(cgGetNamedParameter(program, "decal"), 1.0);
    // A sampler takes no numeric value.
    EXPECT_EQ(cgGetError(), CG_INVALID_PARAMETER_ERROR);
    cgSetParameter4fv(tint, nullptr);
    EXPECT_EQ(cgGetError(), CG_INVALID_POINTER_ERROR);
    cgGetParameterValuedr(tint, 4, v);
    // 4.0 is four[0] from the 4fv set, so none of the four rejected calls changed tint.
    EXPECT_DOUBLE_EQ(v[0], 4.0);
}

// Every function that takes a handle answers a missing or stale one with an error, not a crash.
TEST_F(CgRuntimeTest, BadHandlesAreReported)
{
    // One fragment program with one uniform gives a program handle and a parameter handle to make
    // stale.
    CGprogram program = Create("float4 main(uniform float4 c) : COLOR { return c; }", CG_PROFILE_GLSLF);
    ASSERT_NE(program, nullptr) << Listing();
    CGparameter c = cgGetNamedParameter(program, "c");
    ASSERT_NE(c, nullptr);
    // Destroying the program also makes c invalid, as the two cgIs checks below confirm.
    cgDestroyProgram(program);
    EXPECT_EQ(cgGetError(), CG_NO_ERROR);
    EXPECT_FALSE(cgIsProgram(program));
    EXPECT_FALSE(cgIsParameter(c));

    // ProgramError is expected for the destroyed handles and nullError for nullptr. The lambdas
    // capture nothing, so they convert to the plain function pointer call.
    struct Call {
        const char *what;
        void (*call)(CGprogram, CGparameter);
        CGerror programError, nullError;
    };
    // Parameter calls must report the parameter-handle error and program calls the program-handle
    // error. This includes cgDestroyProgram on the program already destroyed.
    const Call calls[] = {
        {"cgSetParameter1d", [](CGprogram, CGparameter p) { cgSetParameter1d(p, 1); }, CG_INVALID_PARAM_HANDLE_ERROR, CG_INVALID_PARAM_HANDLE_ERROR},
        {"cgSetParameter3d", [](CGprogram, CGparameter p) { cgSetParameter3d(p, 1, 2, 3); }, CG_INVALID_PARAM_HANDLE_ERROR, CG_INVALID_PARAM_HANDLE_ERROR},
        {"cgSetMatrixParameterfr", [](CGprogram, CGparameter p) { float m[16] = {}; cgSetMatrixParameterfr(p, m); }, CG_INVALID_PARAM_HANDLE_ERROR, CG_INVALID_PARAM_HANDLE_ERROR},
        {"cgGetParameterName", [](CGprogram, CGparameter p) { EXPECT_EQ(cgGetParameterName(p), nullptr); }, CG_INVALID_PARAM_HANDLE_ERROR, CG_INVALID_PARAM_HANDLE_ERROR},
        {"cgGetNextParameter", [](CGprogram, CGparameter p) { EXPECT_EQ(cgGetNextParameter(p), nullptr); }, CG_INVALID_PARAM_HANDLE_ERROR, CG_INVALID_PARAM_HANDLE_ERROR},
        {"cgGLSetStateMatrixParameter", [](CGprogram, CGparameter p) { cgGLSetStateMatrixParameter(p, CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY); }, CG_INVALID_PARAM_HANDLE_ERROR, CG_INVALID_PARAM_HANDLE_ERROR},
        {"cgGLSetTextureParameter", [](CGprogram, CGparameter p) { cgGLSetTextureParameter(p, 1); }, CG_INVALID_PARAM_HANDLE_ERROR, CG_INVALID_PARAM_HANDLE_ERROR},
        {"cgGLEnableTextureParameter", [](CGprogram, CGparameter p) { cgGLEnableTextureParameter(p); }, CG_INVALID_PARAM_HANDLE_ERROR, CG_INVALID_PARAM_HANDLE_ERROR},
        {"cgGetNamedParameter", [](CGprogram g, CGparameter) { EXPECT_EQ(cgGetNamedParameter(g, "c"), nullptr); }, CG_INVALID_PROGRAM_HANDLE_ERROR, CG_INVALID_PROGRAM_HANDLE_ERROR},
        {"cgGetProgramString", [](CGprogram g, CGparameter) { EXPECT_EQ(cgGetProgramString(g, CG_COMPILED_PROGRAM), nullptr); }, CG_INVALID_PROGRAM_HANDLE_ERROR, CG_INVALID_PROGRAM_HANDLE_ERROR},
        {"cgDestroyProgram", [](CGprogram g, CGparameter) { cgDestroyProgram(g); }, CG_INVALID_PROGRAM_HANDLE_ERROR, CG_INVALID_PROGRAM_HANDLE_ERROR},
        {"cgGLLoadProgram", [](CGprogram g, CGparameter) { cgGLLoadProgram(g); }, CG_INVALID_PROGRAM_HANDLE_ERROR, CG_INVALID_PROGRAM_HANDLE_ERROR},
        {"cgGLBindProgram", [](CGprogram g, CGparameter) { cgGLBindProgram(g); }, CG_INVALID_PROGRAM_HANDLE_ERROR, CG_INVALID_PROGRAM_HANDLE_ERROR},
    };
    for (const Call &call : calls) {
        // Each lambda ignores the handle kind it does not use, so one pair of arguments fits every
        // row.
        call.call(program, c);
        EXPECT_EQ(cgGetError(), call.programError) << call.what << " with a destroyed handle";
        call.call(nullptr, nullptr);
        EXPECT_EQ(cgGetError(), call.nullError) << call.what << " with NULL";
    }

    // A destroyed context takes its programs with it.
    CGprogram second = Create("float4 main(uniform float4 c) : COLOR { return c; }", CG_PROFILE_GLSLF);
    ASSERT_NE(second, nullptr);
    // M_context is stale from here on, and the rest of the test uses it as the bad context handle.
    cgDestroyContext(m_context);
    EXPECT_FALSE(cgIsContext(m_context));
    EXPECT_FALSE(cgIsProgram(second));
    // The expected code is the context error, not the compiler error an empty source gives in a
    // live context.
    EXPECT_EQ(cgCreateProgram(m_context, CG_SOURCE, "", CG_PROFILE_GLSLV, "main", nullptr), nullptr);
    EXPECT_EQ(cgGetError(), CG_INVALID_CONTEXT_HANDLE_ERROR);
    // Reading the listing of a dead context raises the same error.
    EXPECT_EQ(cgGetLastListing(m_context), nullptr);
    EXPECT_EQ(cgGetError(), CG_INVALID_CONTEXT_HANDLE_ERROR);
}

TEST_F(CgRuntimeTest, ProgramsThatDoNotCompileAnswerNullWithAListing)
{
    // Each case holds the cgCreateProgram arguments, the expected error code, and a substring the
    // listing must contain.
    struct Case {
        const char *what;
        const char *source;
        CGprofile profile;
        CGenum type;
        CGerror error;
        const char *listing;
    };
    // "(2)" is the source line of the bad constructor.
    const Case cases[] = {
        {"empty source", "", CG_PROFILE_GLSLV, CG_SOURCE, CG_COMPILER_ERROR, "entry function \"main\" not found"},
        {"type error", "float4 main() : COLOR {\n  return float3(1, 2); }", CG_PROFILE_GLSLF, CG_SOURCE,
         CG_COMPILER_ERROR, "(2) : error: the float3 constructor needs 3 components, got 2"},
        {"vertex semantics in a fragment program", "float4 main(float3 n : NORMAL) : COLOR { return n.xyzz; }",
         CG_PROFILE_GLSLF, CG_SOURCE, CG_COMPILER_ERROR, "NORMAL is not available as a fragment input"},
        {"unknown profile", "float4 main() : COLOR { return 1; }", CG_PROFILE_UNKNOWN, CG_SOURCE,
         CG_UNKNOWN_PROFILE_ERROR, "not supported"},
        {"Direct3D profile", "float4 main() : COLOR { return 1; }", CG_PROFILE_PS_2_0, CG_SOURCE,
         CG_INVALID_PROFILE_ERROR, "\"ps_2_0\" is not supported"},
        {"object code", "float4 main() : COLOR { return 1; }", CG_PROFILE_GLSLF, CG_OBJECT,
         CG_INVALID_ENUMERANT_ERROR, "CG_SOURCE"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cgCreateProgram(m_context, c.type, c.source, c.profile, "main", nullptr), nullptr) << c.what;
        EXPECT_EQ(cgGetError(), c.error) << c.what;
        EXPECT_NE(Listing().find(c.listing), std::string::npos) << c.what << ": " << Listing();
    }
    // A null source is reported as a pointer error; its listing is not checked.
    EXPECT_EQ(cgCreateProgram(m_context, CG_SOURCE, nullptr, CG_PROFILE_GLSLV, "main", nullptr), nullptr);
    EXPECT_EQ(cgGetError(), CG_INVALID_POINTER_ERROR);

    // A program that compiles replaces the listing with its own warnings.
    CGprogram program = Create("float4 main(float4 p : POSITION) : POSITION { float3 t = p; return t.xyzz; }");
    ASSERT_NE(program, nullptr);
    EXPECT_NE(Listing().find("(1) : warning: implicit truncation of float4 to float3"), std::string::npos) << Listing();
    EXPECT_EQ(cgGetError(), CG_NO_ERROR);
}

TEST_F(CgRuntimeTest, EntryNameAndDefinesComeFromTheCaller)
{
    // Without SCALE defined, the #error stops compilation. BIAS is used but never defined in the
    // source.
    const char source[] = R"(
        #ifndef SCALE
        #error SCALE must be defined
        #endif
        uniform float scaled = SCALE * 2;
        float4 other(float4 p : POSITION) : POSITION { return p * scaled * BIAS; }
    )";
    // -DBIAS with no value gives BIAS the usual -D value of 1. -O3 must be accepted too, and the
    // final nullptr ends the list.
    const char *args[] = {"-DSCALE=1.5", "-DBIAS", "-O3", nullptr};
    CGprogram program = Create(source, CG_PROFILE_GLSLV, "other", args);
    ASSERT_NE(program, nullptr) << Listing();
    EXPECT_STREQ(cgGetProgramString(program, CG_PROGRAM_ENTRY), "other");
    EXPECT_STREQ(cgGetProgramString(program, CG_PROGRAM_PROFILE), "glslv");
    // Rfind at position 0 only matches at the start, so the compiled GLSL must begin with its
    // version line.
    EXPECT_EQ(std::string(cgGetProgramString(program, CG_COMPILED_PROGRAM)).rfind("#version 120", 0), 0u);
    // The source comes back unchanged, directives included.
    EXPECT_STREQ(cgGetProgramString(program, CG_PROGRAM_SOURCE), source);
    double v = 0;
    cgGetParameterValuedr(cgGetNamedParameter(program, "scaled"), 1, &v);
    // 1.5 * 2 = 3.0, from the SCALE define.
    EXPECT_DOUBLE_EQ(v, 3.0);

    // The same source without args reaches the #error.
    EXPECT_EQ(Create(source, CG_PROFILE_GLSLV, "other"), nullptr);
    EXPECT_NE(Listing().find("#error SCALE must be defined"), std::string::npos) << Listing();
    EXPECT_EQ(Create(source, CG_PROFILE_GLSLV, nullptr, args), nullptr);   // NULL means "main"
    EXPECT_NE(Listing().find("\"main\" not found"), std::string::npos) << Listing();
    // Discards the compiler error left by the two failed compiles.
    cgGetError();
}

// A global because the callback is a captureless lambda taking no arguments, so it has nowhere of
// its own to keep a count.
int g_callbacks = 0;

TEST_F(CgRuntimeTest, ErrorsReachTheCallbackAndTheirStrings)
{
    g_callbacks = 0;
    cgSetErrorCallback([] { ++g_callbacks; });
    EXPECT_NE(cgGetErrorCallback(), nullptr);
    // A null parameter handle raises one error, so the callback runs once.
    cgSetParameter1f(nullptr, 1);
    EXPECT_EQ(g_callbacks, 1);
    CGerror error = CG_NO_ERROR;
    // The code comes back through error without being cleared, since cgGetError still returns it
    // on the next line.
    EXPECT_STREQ(cgGetLastErrorString(&error), cgGetErrorString(CG_INVALID_PARAM_HANDLE_ERROR));
    EXPECT_EQ(error, CG_INVALID_PARAM_HANDLE_ERROR);
    EXPECT_EQ(cgGetError(), CG_INVALID_PARAM_HANDLE_ERROR);
    EXPECT_EQ(cgGetError(), CG_NO_ERROR);   // reading clears it
    EXPECT_STRNE(cgGetErrorString(CG_COMPILER_ERROR), cgGetErrorString(CG_NO_ERROR));

    // Each profile, Direct3D ones included, must survive the round trip through its name.
    for (CGprofile p : {CG_PROFILE_GLSLV, CG_PROFILE_GLSLF, CG_PROFILE_VS_2_0, CG_PROFILE_PS_3_0})
        EXPECT_EQ(cgGetProfile(cgGetProfileString(p)), p);
    EXPECT_STREQ(cgGetProfileString(CG_PROFILE_UNKNOWN), "unknown");
    // Arbvp1 is not a name this runtime maps to a profile.
    EXPECT_EQ(cgGetProfile("arbvp1"), CG_PROFILE_UNKNOWN);
    EXPECT_STREQ(cgGetTypeString(CG_FLOAT3x4), "float3x4");
    EXPECT_NE(cgGetString(CG_VERSION), nullptr);
    // None of the lookups since then raised an error, so the count is still 1.
    EXPECT_EQ(g_callbacks, 1);
}

TEST(CgHeaders, WorkFromC)
{
    EXPECT_TRUE(CgHeadersWorkFromC());   // also: no entry point is loaded before glewInit
}

TEST(CgGLWithoutContext, NothingToRunOn)
{
    // Everything below relies on no OpenGL context being current on this thread.
    ASSERT_EQ(wglGetCurrentContext(), (HGLRC)NULL);
    EXPECT_EQ(cgGLGetLatestProfile(CG_GL_VERTEX), CG_PROFILE_UNKNOWN);
    EXPECT_EQ(cgGLGetLatestProfile(CG_GL_FRAGMENT), CG_PROFILE_UNKNOWN);
    // Asking about support raises no error; the answer is simply false.
    EXPECT_FALSE(cgGLIsProfileSupported(CG_PROFILE_GLSLV));
    EXPECT_EQ(cgGetError(), CG_NO_ERROR);
    // 3 is not a valid CGGLenum value, so this call raises an error.
    EXPECT_EQ(cgGLGetLatestProfile(static_cast<CGGLenum>(3)), CG_PROFILE_UNKNOWN);
    EXPECT_EQ(cgGetError(), CG_INVALID_ENUMERANT_ERROR);

    // Programs compile without OpenGL; loading and binding them wait for a context.
    CGcontext context = cgCreateContext();
    CGprogram program = cgCreateProgram(context, CG_SOURCE, "float4 main(uniform float4 c) : COLOR { return c; }",
                                        CG_PROFILE_GLSLF, "main", nullptr);
    ASSERT_NE(program, nullptr) << cgGetLastListing(context);
    // Loading needs a current context and reports that there is none.
    cgGLLoadProgram(program);
    EXPECT_EQ(cgGetError(), CG_NO_CURRENT_CONTEXT_ERROR);
    EXPECT_FALSE(cgGLIsProgramLoaded(program));
    // These calls are not checked one by one; the check below expects the invalid-profile error
    // from enabling the unknown profile.
    cgGLEnableProfile(CG_PROFILE_GLSLF);
    cgGLBindProgram(program);
    cgSetParameter4f(cgGetNamedParameter(program, "c"), 1, 2, 3, 4);
    cgGLUnbindProgram(CG_PROFILE_GLSLF);
    cgGLDisableProfile(CG_PROFILE_GLSLF);
    cgGLEnableProfile(CG_PROFILE_UNKNOWN);
    EXPECT_EQ(cgGetError(), CG_INVALID_PROFILE_ERROR);
    // C is a float4, so a state matrix cannot go into it.
    cgGLSetStateMatrixParameter(cgGetNamedParameter(program, "c"), CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_IDENTITY);
    EXPECT_EQ(cgGetError(), CG_NOT_4x4_MATRIX_ERROR);
    // Destroying the context also takes program with it.
    cgDestroyContext(context);
    EXPECT_EQ(cgGetError(), CG_NO_ERROR);
}

} // namespace
