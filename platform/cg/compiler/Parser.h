// Parser of the Cg subset: builds the syntax tree of a preprocessed token list. Stops at the
// first syntax error, which it reports.
#pragma once

#include "Ast.h"
#include "Token.h"

namespace cgc {

class Diagnostics;

bool Parse(const std::vector<Token> &tokens, TranslationUnit &unit, Diagnostics &diag);

// The type a type keyword names ("float3", "half4x4", "sampler2D"); false for other words.
// Words of types outside the subset answer true with an error type and a reason.
bool LookUpTypeKeyword(const std::string &word, Type &type, std::string *unsupported = nullptr);

} // namespace cgc
