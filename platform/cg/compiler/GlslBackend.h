// GLSL 1.20 back end: prints a checked Cg program as a vertex or fragment shader of the
// compatibility profile. Varyings travel in OpenGL's built-in variables (gl_TexCoord[],
// gl_Color, gl_FogFragCoord ...), so that any vertex shader links with any fragment shader and
// with the fixed-function other stage. Cg's row-major matrices are kept: a Cg floatRxC is held
// as its transpose, GLSL matRxC, so that m[i] is still row i and row-major values upload
// unchanged.
#pragma once

#include "Ast.h"
#include "Sema.h"

#include <string>
#include <vector>

namespace cgc {

class Diagnostics;

struct GlslProgram {
    std::string code;
    std::vector<std::string> uniformNames;   // the GLSL name of each uniform of the interface
};

bool GenerateGlsl(const TranslationUnit &unit, const ProgramInterface &program, GlslProgram &out, Diagnostics &diag);

// The GLSL spelling of a type (struct names as the back end renames them).
std::string GlslTypeName(const Type &type);

} // namespace cgc
