/*
 * Compiles one Cg source through a fixed chain: lexing, preprocessing with the option defines,
 * parsing, then checking against the chosen stage and entry. Each stage runs only if the ones
 * before it reported no errors. Compile then hands the checked tree and its interface to the GLSL
 * or D3D9 back end. It merges the front end's uniform list with the back end's per-uniform names
 * or registers by position.
 */
#include "Compiler.h"

#include "Diagnostics.h"
#include "D3D9Backend.h"
#include "GlslBackend.h"
#include "Parser.h"

#include <cstring>

namespace cgc {

bool RunFrontEnd(const std::string &source, const CompileOptions &options, TranslationUnit &unit,
                 ProgramInterface &program, Diagnostics &diag)
{
    std::vector<Token> tokens = Lex(source, diag);
    // Stops as soon as a stage reports errors, so later stages never see broken tokens or a broken
    // tree.
    if (diag.HasErrors())
        return false;
    tokens = Preprocess(tokens, options.defines, diag);
    if (diag.HasErrors())
        return false;
    if (!Parse(tokens, unit, diag))
        return false;
    return Check(unit, options.stage, options.entry, program, diag);
}

CompileResult Compile(const std::string &source, const CompileOptions &options, Target target)
{
    CompileResult result;
    Diagnostics diag;
    TranslationUnit unit;
    ProgramInterface program;
    // On failure ok stays false, but the listing below is still filled with whatever the failing
    // stage reported.
    if (RunFrontEnd(source, options, unit, program, diag)) {
        switch (target) {
        case Target::Glsl: {
            GlslProgram glsl;
            if (GenerateGlsl(unit, program, glsl, diag)) {
                result.ok = true;
                result.code = std::move(glsl.code);
                // Pairs uniforms by index: uniformNames[i] must describe program.uniforms[i], so
                // the back end has to emit one entry per uniform in the same order.
                for (size_t i = 0; i < program.uniforms.size(); ++i) {
                    const UniformInfo &u = program.uniforms[i];
                    result.uniforms.push_back(
                        {u.name, u.type, glsl.uniformNames[i], u.samplerUnit, u.defaults, u.var->referenced, u.entryParam});
                }
            }
            break;
        }
        case Target::D3D9: {
            D3D9Program d3d;
            if (GenerateD3D9(unit, program, d3d, diag)) {
                result.ok = true;
                result.code = std::move(d3d.code);
                for (size_t i = 0; i < program.uniforms.size(); ++i) {
                    const UniformInfo &u = program.uniforms[i];
                    result.uniforms.push_back({u.name, u.type, d3d.uniformRegisters[i], u.samplerUnit, u.defaults,
                                               u.var->referenced, u.entryParam});
                }
            }
            break;
        }
        }
    }
    // Taken on every path, so warnings reach the caller even when compilation succeeds.
    result.listing = diag.Listing();
    return result;
}

std::vector<MacroDefinition> DefinesFromArguments(const char *const *args)
{
    std::vector<MacroDefinition> defines;
    // A null array is accepted and yields no defines; the loop also stops at the first null entry.
    for (; args && *args; ++args) {
        const char *a = *args;
        // Skips arguments not starting with "-D" and a bare "-D" with no name.
        if (strncmp(a, "-D", 2) != 0 || a[2] == '\0')
            continue;
        const char *eq = strchr(a + 2, '=');
        MacroDefinition d;
        // "-DVARIANT=2.0" gives name "VARIANT" and value "2.0"; "-DFOO" gives value "1"; "-DA="
        // gives an empty value. Only the first '=' splits, so "-DA=b=c" gives value "b=c".
        d.name = eq ? std::string(a + 2, eq) : std::string(a + 2);
        d.value = eq ? std::string(eq + 1) : "1";
        defines.push_back(std::move(d));
    }
    return defines;
}

} // namespace cgc
