// The built-in functions of the Cg subset and how their arguments are typed.
#pragma once

#include "Ast.h"

namespace cgc {

enum class IntrinsicKind : uint8_t {
    Gen,        // every argument and the result: one float type (scalar or vector), scalars widened
    Reduce,     // like Gen, but the result is a float scalar (length, dot, distance)
    Cross,      // float3 x float3 -> float3
    Refract,    // (T, T, float) -> T
    Mul,        // the product of Cg's mul()
    Texture,    // (sampler, coordinate) -> float4
    AnyAll,     // any numeric -> bool
    Transpose,  // floatRxC -> floatCxR
    Lit         // (float, float, float) -> float4
};

enum class StageOnly : uint8_t { Any, Vertex, Fragment };

struct IntrinsicInfo {
    const char *name;      // the Cg name
    IntrinsicKind kind;
    int arity;
    StageOnly stage;
    BaseType sampler;      // Texture: the sampler type
    int coord;             // Texture: the coordinate size (0: 3 or 4 for the projective forms)
};

// The table, in a fixed order: a CallExpr's intrinsic field is an index into it.
const IntrinsicInfo *Intrinsics(int &count);
// The first entry of that name, or -1.
int FindIntrinsic(const std::string &name);

} // namespace cgc
