/*
 * Turns Cg source text into a flat token vector of identifiers, integer and float literals,
 * strings and punctuators. Each token records its source line and whether it starts a line or
 * follows whitespace. Whitespace, comments and backslash-newline continuations produce no tokens
 * but set those two flags. Errors go to Diagnostics and scanning carries on past the bad spot,
 * except for an unterminated block comment, which ends the scan. The vector always ends with one
 * End token, which the parser uses as a sentinel.
 */
#include "Token.h"

#include "Diagnostics.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace cgc {

namespace {

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Longest punctuators first.
const char *const kPunctuators[] = {
    "<<=", ">>=", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "+=", "-=", "*=", "/=", "%=",
    "&=", "|=", "^=", "##", "+", "-", "*", "/", "%", "<", ">", "=", "!", "~", "&", "|", "^", "?", ":", ";",
    ",", ".", "(", ")", "[", "]", "{", "}", "#"};

} // namespace

std::vector<Token> Lex(const std::string &source, Diagnostics &diag)
{
    std::vector<Token> tokens;
    const char *p = source.c_str();
    const char *end = p + source.size();
    // line counts from 1; lineStart and space describe the gap before the next token and are
    // cleared once a token is made.
    int line = 1;
    bool lineStart = true;
    bool space = false;
    while (p < end) {
        const char c = *p;
        // A newline is handled here rather than as whitespace so the line number and the
        // line-start flag advance together.
        if (c == '\n') {
            ++line;
            ++p;
            lineStart = true;
            space = true;
            continue;
        }
        // A backslash before LF or CR LF joins the two lines: the line number still advances but
        // lineStart is left unchanged, so a directive continues onto the next line.
        if (c == '\\' && (p + 1 < end) && (p[1] == '\n' || (p[1] == '\r' && p + 2 < end && p[2] == '\n'))) {
            // Skips the backslash plus one character for LF, or two for CR LF.
            p += p[1] == '\n' ? 2 : 3;
            ++line;
            space = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++p;
            space = true;
            continue;
        }
        // The newline ending a line comment is left for the newline branch so it still bumps the
        // line count.
        if (c == '/' && p + 1 < end && p[1] == '/') {
            while (p < end && *p != '\n')
                ++p;
            space = true;
            continue;
        }
        // Block comments may span lines; the count is kept current inside, and an error reports
        // the line where the comment opened.
        if (c == '/' && p + 1 < end && p[1] == '*') {
            const int startLine = line;
            p += 2;
            while (p < end && !(p[0] == '*' && p + 1 < end && p[1] == '/')) {
                if (*p == '\n')
                    ++line;
                ++p;
            }
            if (p >= end) {
                diag.Error(startLine, "unterminated comment");
                break;
            }
            p += 2;
            space = true;
            continue;
        }

        Token t;
        t.line = line;
        t.lineStart = lineStart;
        t.spaceBefore = space;
        lineStart = false;
        space = false;
        const char *start = p;
        if (IsIdentStart(c)) {
            while (p < end && IsIdentChar(*p))
                ++p;
            t.kind = Tok::Ident;
        } else if (IsDigit(c) || (c == '.' && p + 1 < end && IsDigit(p[1]))) {
            bool isFloat = false;
            // Hex literals take only hex digits and never become floats.
            if (c == '0' && p + 1 < end && (p[1] == 'x' || p[1] == 'X')) {
                p += 2;
                while (p < end && std::isxdigit(static_cast<unsigned char>(*p)))
                    ++p;
            } else {
                while (p < end && IsDigit(*p))
                    ++p;
                if (p < end && *p == '.') {
                    isFloat = true;
                    ++p;
                    while (p < end && IsDigit(*p))
                        ++p;
                }
                // The exponent counts only when a digit follows the optional sign; in "1e" the "e"
                // stays behind and is then rejected as a suffix.
                if (p < end && (*p == 'e' || *p == 'E')) {
                    const char *q = p + 1;
                    if (q < end && (*q == '+' || *q == '-'))
                        ++q;
                    if (q < end && IsDigit(*q)) {
                        isFloat = true;
                        p = q;
                        while (p < end && IsDigit(*p))
                            ++p;
                    }
                }
            }
            // Suffixes: f, h and x mark float, half and fixed literals.
            const char *suffix = p;
            while (p < end && IsIdentChar(*p))
                ++p;
            // Everything alphanumeric after the number is its suffix. For example "1.5e-3f" reads
            // digits, fraction and exponent, then suffix "f", giving a Float token; "2u" is
            // reported but still kept as an Int token.
            const std::string s(suffix, p);
            if (s == "f" || s == "F" || s == "h" || s == "H" || s == "x" || s == "X")
                isFloat = true;
            else if (!s.empty())
                diag.Error(line, "invalid suffix \"" + s + "\" on numeric literal");
            t.kind = isFloat ? Tok::Float : Tok::Int;
            // The text stops before the suffix, so "1.5e-3f" is stored as "1.5e-3" and a later
            // numeric conversion sees only the number.
            t.text.assign(start, suffix);
            tokens.push_back(std::move(t));
            continue;
        } else if (c == '"') {
            // Strings appear only in directives (#include, #error); the parser refuses them.
            ++p;
            while (p < end && *p != '"' && *p != '\n')
                ++p;
            // An unterminated string is reported and produces no token; scanning resumes at the
            // newline.
            if (p >= end || *p != '"') {
                diag.Error(line, "unterminated string");
                continue;
            }
            ++p;
            t.kind = Tok::String;
        } else {
            for (const char *punct : kPunctuators) {
                const size_t n = strlen(punct);
                if (static_cast<size_t>(end - p) >= n && strncmp(p, punct, n) == 0) {
                    p += n;
                    t.kind = Tok::Punct;
                    break;
                }
            }
            // No punctuator matched, so the character starts no token.
            if (t.kind != Tok::Punct) {
                const unsigned char u = static_cast<unsigned char>(c);
                char buffer[64];
                if (u >= 32 && u < 127)
                    snprintf(buffer, sizeof(buffer), "unexpected character '%c'", c);
                else
                    snprintf(buffer, sizeof(buffer), "unexpected character 0x%02X", u);
                diag.Error(line, buffer);
                // Skip the rest of the line: one report per bad spot.
                while (p < end && *p != '\n')
                    ++p;
                continue;
            }
        }
        t.text.assign(start, p);
        tokens.push_back(std::move(t));
    }
    // End carries the final line and counts as starting a line, so lookahead beyond the last real
    // token sees a line start.
    Token last;
    last.kind = Tok::End;
    last.line = line;
    last.lineStart = true;
    tokens.push_back(last);
    return tokens;
}

} // namespace cgc
