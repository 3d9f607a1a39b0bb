/*
 * Spells types and operators of the syntax tree the way Cg source writes them, for messages.
 * TypeName handles the special bases by name and builds numeric names from base, shape and size.
 * OpText maps each operator to its token.
 */
#include "Ast.h"

namespace cgc {

std::string TypeName(const Type &t)
{
    // Void, Error, samplers and structs have fixed names; every other base falls through to the
    // numeric spelling below.
    switch (t.base) {
    case BaseType::Void: return "void";
    case BaseType::Error: return "<error>";
    case BaseType::Sampler1D: return "sampler1D";
    case BaseType::Sampler2D: return "sampler2D";
    case BaseType::Sampler3D: return "sampler3D";
    case BaseType::SamplerCube: return "samplerCUBE";
    // A struct type with no declaration attached prints as plain "struct".
    case BaseType::Struct: return t.structDecl ? t.structDecl->name : "struct";
    default: break;
    }
    // Bool and Int are named by test; Float, and any other base that reaches here, is spelled
    // "float".
    std::string name = t.base == BaseType::Bool ? "bool" : t.base == BaseType::Int ? "int" : "float";
    // Matrices are rows x cols, so rows 4 and cols 3 give "float4x3"; a vector uses cols alone, as
    // in "int3"; a scalar (cols 1) is just the base name.
    if (t.matrix)
        return name + std::to_string(t.rows) + "x" + std::to_string(t.cols);
    if (t.cols > 1)
        return name + std::to_string(t.cols);
    return name;
}

const char *OpText(Op op)
{
    switch (op) {
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::Mod: return "%";
    case Op::Less: return "<";
    case Op::Greater: return ">";
    case Op::LessEq: return "<=";
    case Op::GreaterEq: return ">=";
    case Op::Equal: return "==";
    case Op::NotEqual: return "!=";
    case Op::And: return "&&";
    case Op::Or: return "||";
    case Op::BitAnd: return "&";
    case Op::BitOr: return "|";
    case Op::BitXor: return "^";
    case Op::Shl: return "<<";
    case Op::Shr: return ">>";
    case Op::Neg: return "-";
    case Op::Plus: return "+";
    case Op::Not: return "!";
    case Op::BitNot: return "~";
    // The prefix and postfix forms share one token, so a message cannot tell them apart by this
    // text.
    case Op::PreInc: case Op::PostInc: return "++";
    case Op::PreDec: case Op::PostDec: return "--";
    case Op::Set: return "=";
    case Op::AddSet: return "+=";
    case Op::SubSet: return "-=";
    case Op::MulSet: return "*=";
    case Op::DivSet: return "/=";
    case Op::ModSet: return "%=";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

} // namespace cgc
