// The checker of the Cg subset: resolves names, types every expression (inserting the implicit
// conversions), resolves calls to user functions and built-ins, checks statements, and works out
// the program's interface for a stage: its varying inputs and outputs by semantic, and its
// uniform parameters with their defaults and texture units.
#pragma once

#include "Ast.h"

#include <string>
#include <vector>

namespace cgc {

class Diagnostics;

// Varying semantics, independent of the target.
enum class SemanticKind : uint8_t { Position, Normal, Color, BackColor, TexCoord, Fog, PointSize, WPos, Face, Depth };

struct Semantic {
    SemanticKind kind;
    int index;   // Color, BackColor: 0 or 1; TexCoord: 0 to 7
};

// One varying value of the entry function: a parameter or the return value, or a member of one
// when it is a struct (fields: the member path).
struct VaryingBinding {
    Semantic semantic;
    std::string text;      // the semantic as written
    Type type;
    int param;             // index of the entry parameter; -1 for the return value
    std::vector<int> fields;
};

struct UniformInfo {
    VarDecl *var = nullptr;
    std::string name;
    Type type;
    bool entryParam = false;
    int samplerUnit = -1;
    std::vector<double> defaults;   // row-major; empty when there is no initialiser
};

struct ProgramInterface {
    Stage stage = Stage::Vertex;
    FunctionDecl *entry = nullptr;
    std::vector<VaryingBinding> inputs;
    std::vector<VaryingBinding> outputs;
    std::vector<UniformInfo> uniforms;
};

// Checks the whole unit and builds the interface of the entry function for the stage. Returns
// false when an error was reported.
bool Check(TranslationUnit &unit, Stage stage, const std::string &entry, ProgramInterface &out, Diagnostics &diag);

// Evaluates a constant expression of the checked tree: literals, constructors, conversions,
// arithmetic, swizzles and static const variables. Values are row-major, one per component.
bool EvaluateConstant(const Expr *e, std::vector<double> &values);

} // namespace cgc
