// Tokens of Cg source text, and the lexer that makes them.
#pragma once

#include <string>
#include <vector>

namespace cgc {

class Diagnostics;

enum class Tok : unsigned char { End, Ident, Int, Float, Punct, String };

struct Token {
    Tok kind = Tok::End;
    std::string text;          // identifier, punctuator or the literal as written (strings with quotes)
    int line = 0;
    bool lineStart = false;    // first token of a source line (after line continuations)
    bool spaceBefore = false;  // white space or a comment came before it

    bool Is(const char *punct) const { return kind == Tok::Punct && text == punct; }
    bool IsIdent(const char *name) const { return kind == Tok::Ident && text == name; }
};

// Splits source text into tokens; comments and line continuations are dropped. Reports
// characters that Cg does not use. The list always ends with a Tok::End token.
std::vector<Token> Lex(const std::string &source, Diagnostics &diag);

} // namespace cgc
