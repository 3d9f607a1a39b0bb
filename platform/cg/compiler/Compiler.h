// Compiles Cg source for one stage: the front end (preprocessor, parser, checker) produces a
// checked program and its interface; a back end prints it for the target.
#pragma once

#include "Ast.h"
#include "Preprocessor.h"
#include "Sema.h"

#include <string>
#include <vector>

namespace cgc {

// Glsl: GLSL 1.20; D3D9: vs_3_0 / ps_3_0 assembly, uniforms named by their first register.
enum class Target { Glsl, D3D9 };

struct CompileOptions {
    Stage stage = Stage::Vertex;
    std::string entry = "main";
    std::vector<MacroDefinition> defines;
};

struct CompiledUniform {
    std::string name;         // the Cg name
    Type type;
    std::string targetName;   // the name in the generated code
    int samplerUnit = -1;
    std::vector<double> defaults;
    bool referenced = false;
    bool entryParam = false;   // a uniform parameter of the entry function, else program-scope
};

struct CompileResult {
    bool ok = false;
    std::string listing;      // errors and warnings, one per line
    std::string code;         // the generated program
    std::vector<CompiledUniform> uniforms;
};

// The front end alone: fills unit and program, reports into diag; false on error.
bool RunFrontEnd(const std::string &source, const CompileOptions &options, TranslationUnit &unit,
                 ProgramInterface &program, class Diagnostics &diag);

CompileResult Compile(const std::string &source, const CompileOptions &options, Target target);

// Reads "-DNAME" and "-DNAME=VALUE" from compiler arguments; other arguments are ignored.
std::vector<MacroDefinition> DefinesFromArguments(const char *const *args);

} // namespace cgc
