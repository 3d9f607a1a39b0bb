// The compiler on its own: hostile nesting within a small stack, and errors collected with their
// lines.
#include "Compiler.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Shared between the test thread and the worker thread; it lives on the caller's stack, which is
// safe because the caller waits for the thread to end.
struct Job {
    std::string source;
    cgc::CompileResult result;
};

// Compiles on a thread with a 1 MB stack, the size Windows gives a program's main thread.
cgc::CompileResult CompileOnSmallStack(const std::string &source)
{
    Job job{source, {}};
    HANDLE thread = CreateThread(
        nullptr, 1024 * 1024,
        [](LPVOID p) -> DWORD {
            Job *j = static_cast<Job *>(p);
            cgc::CompileOptions options;
            options.stage = cgc::Stage::Fragment;
            j->result = cgc::Compile(j->source, options, cgc::Target::Glsl);
            return 0;
        },
        &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    EXPECT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    // Starts nonzero so a failed GetExitCodeThread, or a thread that ended abnormally, fails the
    // check below.
    DWORD code = 1;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    EXPECT_EQ(code, 0u);
    return job.result;
}

std::string Repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Wraps a body in a fragment entry point whose parameter c gives the cases a value to nest.
std::string Fragment(const std::string &body)
{
    return "float4 main(float4 c : COLOR0) : COLOR {\n" + body + "\n}\n";
}

TEST(CgCompiler, NestingIsLimitedBeforeTheStackIs)
{
    struct Case {
        const char *what;
        std::string source;
        const char *error;   // nullptr: compiles
    };
    // 150 chained else-ifs nest one statement inside the next, which has to stay within the limit.
    std::string elseIfs = "float x = c.x;\n";
    for (int i = 0; i < 150; ++i)
        elseIfs += "if (x < " + std::to_string(i) + ") x = 1; else ";
    elseIfs += "x = 2;\nreturn x;";
    // The cases bracket the limits: 190 parentheses, 150 blocks and a 250-term sum must compile,
    // while 300 unary minuses, a 5000-term sum and unterminated nesting in macros and #if must
    // fail with a message.
    const Case cases[] = {
        {"190 parentheses", Fragment("return " + Repeat("(", 190) + "c" + Repeat(")", 190) + ";"), nullptr},
        {"parentheses without end", Fragment("return " + Repeat("(", 100000) + "c;"), "nested too deeply"},
        {"a sum of 250 terms", Fragment("return c" + Repeat(" + c", 249) + ";"), nullptr},
        {"a sum of 5000 terms", Fragment("return c" + Repeat(" + c", 4999) + ";"), "expression nested too deeply"},
        {"a product inside a long sum", Fragment("return c" + Repeat(" * c + (c", 120) + Repeat(")", 120) + ";"), nullptr},
        {"150 nested blocks", Fragment(Repeat("{", 150) + "c.x = 1;" + Repeat("}", 150) + "return c;"), nullptr},
        {"5000 nested blocks", Fragment(Repeat("{", 5000) + Repeat("}", 5000) + "return c;"), "nested too deeply"},
        {"150 else-ifs", Fragment(elseIfs), nullptr},
        {"300 minus signs", Fragment("return " + Repeat("- ", 300) + "c;"), "nested too deeply"},
        {"nested macro calls", "#define F(x) (x)\n" + Fragment("return " + Repeat("F(", 50) + "c" + Repeat(")", 50) + ";"), nullptr},
        {"macro calls nested without end", "#define F(x) (x)\n" + Fragment("return " + Repeat("F(", 3000) + "c" + Repeat(")", 3000) + ";"),
         "nested too deeply"},
        {"#if nested without end", Repeat("#if 1\n", 5000) + Fragment("return c;"), "#if nested too deeply"},
        {"a long #if expression", "#if " + Repeat("(", 5000) + "1" + Repeat(")", 5000) + "\n#endif\n" + Fragment("return c;"),
         "nested too deeply"},
    };
    // A case with no expected error must compile; any other must fail with its text in the
    // listing, and the listing is printed to help diagnose failures.
    for (const Case &c : cases) {
        const cgc::CompileResult r = CompileOnSmallStack(c.source);
        if (!c.error) {
            EXPECT_TRUE(r.ok) << c.what << ":\n" << r.listing;
        } else {
            EXPECT_FALSE(r.ok) << c.what;
            EXPECT_NE(r.listing.find(c.error), std::string::npos) << c.what << ":\n" << r.listing;
        }
    }
}

// Compilation goes on after the first error, so all three faulty lines are reported, each with its
// line number.
TEST(CgCompiler, ErrorsAreCollectedWithTheirLines)
{
    const std::string source = "float4 main(float2 uv : TEXCOORD0) : COLOR\n"
                               "{\n"
                               "    float a = missing1;\n"
                               "    float3 b = uv;\n"
                               "    float c = missing2 + 1;\n"
                               "    return float4(a, b, c);\n"
                               "}\n";
    cgc::CompileOptions options;
    options.stage = cgc::Stage::Fragment;
    const cgc::CompileResult r = cgc::Compile(source, options, cgc::Target::Glsl);
    EXPECT_FALSE(r.ok);
    // A failed compile produces no code, only the listing.
    EXPECT_TRUE(r.code.empty());
    const char *expected[] = {"(3) : error: undefined variable \"missing1\"",
                              "(4) : error: cannot convert float2 to float3 in initialisation of \"b\"",
                              "(5) : error: undefined variable \"missing2\""};
    // Each search starts at the previous match, so the errors must also appear in source order.
    size_t at = 0;
    for (const char *line : expected) {
        const size_t found = r.listing.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << r.listing;
        at = found;
    }

    // A flood of errors stops at a limit with a note.
    std::string flood = "float4 main() : COLOR {\n";
    // 500 errors is far more than the limit, so the listing must end early with a note instead of
    // growing with every error.
    for (int i = 0; i < 500; ++i)
        flood += "undefined" + std::to_string(i) + " = 1;\n";
    flood += "return 1; }";
    const cgc::CompileResult many = cgc::Compile(flood, options, cgc::Target::Glsl);
    EXPECT_FALSE(many.ok);
    EXPECT_NE(many.listing.find("too many errors"), std::string::npos);
    // Keeps the listing under 10000 characters, which shows the cap holds well below one line per
    // error.
    EXPECT_LT(many.listing.size(), 10000u);
}

} // namespace
