// Direct3D 9 back end: prints a checked Cg program as vs_3_0 or ps_3_0 shader assembly for
// D3DXAssembleShader. Every value is kept in float registers: bools as 0 or 1, ints as floats.
// A Cg floatRxC uniform occupies R constant registers, row i in register base + i, so that
// row-major values upload unchanged and mul(M, v) is one dot product per row. Samplers use the
// sampler register of their texture unit.
#pragma once

#include "Ast.h"
#include "Sema.h"

#include <string>
#include <vector>

namespace cgc {

class Diagnostics;

struct D3D9Program {
    std::string code;
    // Per uniform of the interface: "cN" (first constant register) or "sN" (sampler register).
    std::vector<std::string> uniformRegisters;
};

bool GenerateD3D9(const TranslationUnit &unit, const ProgramInterface &program, D3D9Program &out, Diagnostics &diag);

} // namespace cgc
