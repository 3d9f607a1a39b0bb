// The Cg preprocessor: #define (object-like and function-like macros), #undef, #if, #ifdef,
// #ifndef, #elif, #else, #endif, #error and #pragma (ignored), on the token list of the lexer.
#pragma once

#include "Token.h"

#include <string>
#include <vector>

namespace cgc {

class Diagnostics;

struct MacroDefinition {
    std::string name;
    std::string value;   // the replacement text; "1" for a bare name
};

// Returns the expanded tokens, ending with Tok::End. Errors go to diag.
std::vector<Token> Preprocess(const std::vector<Token> &tokens, const std::vector<MacroDefinition> &predefined,
                              Diagnostics &diag);

} // namespace cgc
