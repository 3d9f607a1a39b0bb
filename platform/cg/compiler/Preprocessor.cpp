/*
 * Expands macros and resolves conditional directives in a lexed token list, producing the token
 * list the parser reads. Run splits the input into source lines by the lineStart flag. Directive
 * lines go to Directive. Ordinary lines in active branches are buffered in m_pending and expanded
 * by Flush before the next directive and at the end. Each expanded token carries a sorted hide set
 * of macro ids, which stops a macro from expanding inside its own result. #if conditions pass
 * through `defined` substitution, the same expansion and then ConditionParser. Hitting a size,
 * count or depth limit sets m_overflow, which ends expansion and the line loop.
 */
#include "Preprocessor.h"

#include "Diagnostics.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>

namespace cgc {

namespace {

// Guards against macros that expand without end or explode in size.
const int kMaxExpansions = 100000;
// The output limit applies to each Expand call on its own, and the argument depth counts nested
// argument expansions. The #if depth is the greatest number of open conditionals.
const size_t kMaxOutputTokens = 2000000;
const int kMaxArgumentDepth = 64;
const size_t kMaxIfDepth = 64;

// The id is kept across redefinitions, so hide sets recorded under the old definition still block
// the new one. An object-like macro has function false and no params.
struct Macro {
    int id = 0;
    bool function = false;
    std::vector<std::string> params;
    std::vector<Token> body;
};

// A token with the set of macros whose expansion produced it (and which it must not expand again).
struct PPToken {
    Token tok;
    std::vector<int> hide;   // sorted
};

// Binary search is correct only because AddHidden keeps every hide set sorted.
bool Hidden(const PPToken &t, int id) { return std::binary_search(t.hide.begin(), t.hide.end(), id); }

// Inserts at the sorted position and skips ids already present, so a hide set never holds
// duplicates.
void AddHidden(std::vector<int> &hide, int id)
{
    auto it = std::lower_bound(hide.begin(), hide.end(), id);
    if (it == hide.end() || *it != id)
        hide.insert(it, id);
}

// Bodies are compared by token text only, so definitions that differ just in spacing or line count
// as the same.
bool SameBody(const Macro &a, const Macro &b)
{
    if (a.function != b.function || a.params != b.params || a.body.size() != b.body.size())
        return false;
    for (size_t i = 0; i < a.body.size(); ++i)
        if (a.body[i].text != b.body[i].text)
            return false;
    return true;
}

class Preprocessor
{
public:
    explicit Preprocessor(Diagnostics &diag) : m_diag(diag) {}

    // A redefinition warns only when the body differs and the new body is non-empty, because the
    // warning takes its line from the first body token. Redefining to an empty body is therefore
    // silent.
    void Define(const std::string &name, Macro macro)
    {
        auto it = m_macros.find(name);
        if (it != m_macros.end()) {
            if (!SameBody(it->second, macro) && !macro.body.empty())
                m_diag.Warning(macro.body.front().line, "macro \"" + name + "\" redefined");
            macro.id = it->second.id;
        } else {
            macro.id = ++m_nextId;
        }
        m_macros[name] = std::move(macro);
    }

    std::vector<Token> Run(const std::vector<Token> &tokens);

private:
    // parentActive lets #elif and #else inside a skipped branch stay inactive whatever their
    // conditions are. taken stops later branches once one branch has been compiled.
    struct Conditional {
        bool active;       // this branch is being compiled
        bool taken;        // some branch of this #if has been compiled
        bool parentActive;
        bool seenElse;
        int line;
    };

    bool Active() const { return m_conditions.empty() || m_conditions.back().active; }
    void Directive(const std::vector<Token> &line);
    void DefineDirective(const std::vector<Token> &line);
    bool EvaluateCondition(const std::vector<Token> &line, size_t start);
    std::vector<PPToken> Expand(std::deque<PPToken> input, int depth);
    void Flush();

    Diagnostics &m_diag;
    std::map<std::string, Macro> m_macros;
    int m_nextId = 0;
    int m_expansions = 0;
    bool m_overflow = false;
    std::vector<Conditional> m_conditions;
    std::vector<Token> m_pending;   // ordinary lines since the last directive
    std::vector<Token> m_output;
};

// Macros defined on a directive line apply only to the lines after it, because pending lines are
// flushed with the definitions in force before the directive. Reading stops at the first End
// token, so anything after it is ignored.
std::vector<Token> Preprocessor::Run(const std::vector<Token> &tokens)
{
    size_t i = 0;
    while (i < tokens.size() && tokens[i].kind != Tok::End) {
        // Collect one source line.
        size_t j = i + 1;
        // Tokens up to the next lineStart token make one line, so a directive always ends at its
        // line break.
        while (j < tokens.size() && !tokens[j].lineStart)
            ++j;
        if (tokens[i].Is("#")) {
            // This flush must come before Directive. Otherwise a #define or #undef would change
            // how the lines already buffered expand.
            Flush();
            Directive(std::vector<Token>(tokens.begin() + i, tokens.begin() + j));
        } else if (Active()) {
            m_pending.insert(m_pending.end(), tokens.begin() + i, tokens.begin() + j);
        }
        i = j;
        if (m_diag.TooMany() || m_overflow)
            break;
    }
    Flush();
    if (!m_conditions.empty())
        m_diag.Error(m_conditions.back().line, "#if without #endif");
    Token end;
    end.kind = Tok::End;
    end.line = tokens.empty() ? 1 : tokens.back().line;
    end.lineStart = true;
    m_output.push_back(end);
    return std::move(m_output);
}

// Pending tokens start with empty hide sets, so every macro may expand in them once. The pending
// buffer can span several source lines, so an invocation's arguments may continue onto later
// lines.
void Preprocessor::Flush()
{
    if (m_pending.empty())
        return;
    std::deque<PPToken> input;
    for (Token &t : m_pending)
        input.push_back(PPToken{std::move(t), {}});
    m_pending.clear();
    for (PPToken &t : Expand(std::move(input), 0))
        m_output.push_back(std::move(t.tok));
}

// Each replacement is pushed back onto the front of the input and rescanned with the tokens after
// it. This lets a function-like macro name produced by one expansion take its arguments from the
// text that follows. Example: with `#define A A+1`, A expands to `A + 1` with A in every token's
// hide set, so rescanning stops there.
std::vector<PPToken> Preprocessor::Expand(std::deque<PPToken> input, int depth)
{
    std::vector<PPToken> out;
    while (!input.empty()) {
        if (m_overflow)
            return out;
        PPToken t = std::move(input.front());
        input.pop_front();
        // Only identifiers are looked up. A token whose hide set names the macro is copied through
        // unexpanded.
        auto it = t.tok.kind == Tok::Ident ? m_macros.find(t.tok.text) : m_macros.end();
        if (it == m_macros.end() || Hidden(t, it->second.id)) {
            out.push_back(std::move(t));
            if (out.size() > kMaxOutputTokens) {
                m_diag.Error(out.back().tok.line, "macro expansion is too large");
                m_overflow = true;
            }
            continue;
        }
        const Macro &macro = it->second;
        // This counter is never reset, so the limit covers all expansions of the whole run,
        // including those in #if conditions.
        if (++m_expansions > kMaxExpansions) {
            m_diag.Error(t.tok.line, "too many macro expansions");
            m_overflow = true;
            return out;
        }
        std::vector<std::vector<PPToken>> args;
        if (macro.function) {
            // A function-like macro name not directly followed by "(" is left as an ordinary
            // identifier.
            if (input.empty() || !input.front().tok.Is("(")) {
                out.push_back(std::move(t));   // the name alone is no invocation
                continue;
            }
            input.pop_front();
            // Commas split arguments only at nesting zero. Commas and parentheses inside inner
            // parentheses stay part of the current argument.
            int nesting = 0;
            bool closed = false;
            args.emplace_back();
            while (!input.empty()) {
                PPToken a = std::move(input.front());
                input.pop_front();
                if (a.tok.Is("(")) {
                    ++nesting;
                } else if (a.tok.Is(")")) {
                    if (nesting == 0) {
                        closed = true;
                        break;
                    }
                    --nesting;
                } else if (a.tok.Is(",") && nesting == 0) {
                    args.emplace_back();
                    continue;
                }
                args.back().push_back(std::move(a));
            }
            // The invocation's tokens have already been consumed, so only the output built so far
            // is returned.
            if (!closed) {
                m_diag.Error(t.tok.line, "unterminated invocation of macro \"" + t.tok.text + "\"");
                return out;
            }
            // `F()` collects one empty argument, which counts as zero arguments for a macro
            // without parameters. A one-parameter macro called as `F()` receives one empty
            // argument.
            if (args.size() == 1 && args[0].empty() && macro.params.empty())
                args.clear();
            // On a count mismatch the invocation's tokens are dropped and expansion goes on with
            // the tokens after it.
            if (args.size() != macro.params.size()) {
                m_diag.Error(t.tok.line, "macro \"" + t.tok.text + "\" expects " + std::to_string(macro.params.size()) +
                                             " arguments, got " + std::to_string(args.size()));
                continue;
            }
            if (depth >= kMaxArgumentDepth) {
                m_diag.Error(t.tok.line, "macro arguments nested too deeply");
                m_overflow = true;
                return out;
            }
            // Arguments are fully expanded before substitution, each in its own Expand call one
            // level deeper.
            for (std::vector<PPToken> &arg : args)
                arg = Expand(std::deque<PPToken>(arg.begin(), arg.end()), depth + 1);
        }
        std::vector<PPToken> replacement;
        // A parameter is replaced by a copy of its expanded argument, whose tokens keep their own
        // hide sets and lines. The other body tokens take the invocation's hide set and line.
        for (const Token &b : macro.body) {
            auto param = b.kind == Tok::Ident ? std::find(macro.params.begin(), macro.params.end(), b.text)
                                              : macro.params.end();
            if (param != macro.params.end()) {
                for (const PPToken &a : args[param - macro.params.begin()])
                    replacement.push_back(a);
            } else {
                PPToken r{b, t.hide};
                r.tok.line = t.tok.line;
                replacement.push_back(std::move(r));
            }
        }
        // Every replacement token, argument tokens included, gets this macro's id before
        // rescanning.
        for (PPToken &r : replacement) {
            AddHidden(r.hide, macro.id);
            r.tok.spaceBefore = true;
        }
        input.insert(input.begin(), replacement.begin(), replacement.end());
    }
    return out;
}

// line[0] is the "#" token. The word after it is compared by text, so a non-identifier there lands
// in the unknown-directive error.
void Preprocessor::Directive(const std::vector<Token> &line)
{
    const int lineNo = line[0].line;
    if (line.size() == 1)
        return;   // the null directive
    const Token &name = line[1];
    const std::string &d = name.text;
    if (d == "if" || d == "ifdef" || d == "ifndef") {
        if (m_conditions.size() >= kMaxIfDepth) {
            m_diag.Error(lineNo, "#if nested too deeply");
            m_overflow = true;
            return;
        }
        // Conditions inside a skipped branch are not evaluated, so they raise no errors. They are
        // still pushed so the matching #endif pops the right entry.
        const bool parent = Active();
        bool value = false;
        if (parent) {
            if (d == "if") {
                value = EvaluateCondition(line, 2);
            } else if (line.size() < 3 || line[2].kind != Tok::Ident) {
                m_diag.Error(lineNo, "#" + d + " needs a macro name");
            } else {
                // The defined-ness is compared with the directive kind. Example: for `#ifndef X`
                // with X defined, count is 1, so true == false gives false.
                value = (m_macros.count(line[2].text) != 0) == (d == "ifdef");
            }
        }
        m_conditions.push_back({parent && value, parent && value, parent, false, lineNo});
        return;
    }
    if (d == "elif" || d == "else" || d == "endif") {
        if (m_conditions.empty()) {
            m_diag.Error(lineNo, "#" + d + " without #if");
            return;
        }
        Conditional &c = m_conditions.back();
        // #endif pops the conditional even after an #else, without further checks.
        if (d == "endif") {
            m_conditions.pop_back();
            return;
        }
        if (c.seenElse) {
            m_diag.Error(lineNo, "#" + d + " after #else");
            return;
        }
        if (d == "else") {
            c.seenElse = true;
            c.active = c.parentActive && !c.taken;
        } else {
            // The && order means the condition is evaluated only when no earlier branch was taken
            // and the parent is active.
            c.active = c.parentActive && !c.taken && EvaluateCondition(line, 2);
        }
        c.taken = c.taken || c.active;
        return;
    }
    // #define, #undef, #error and the other directives below are ignored inside skipped branches.
    if (!Active())
        return;
    if (d == "define") {
        DefineDirective(line);
    } else if (d == "undef") {
        // Undefining a name that is not defined does nothing.
        if (line.size() < 3 || line[2].kind != Tok::Ident)
            m_diag.Error(lineNo, "#undef needs a macro name");
        else
            m_macros.erase(line[2].text);
    } else if (d == "error") {
        std::string text;
        for (size_t i = 2; i < line.size(); ++i)
            text += (i > 2 ? " " : "") + line[i].text;
        m_diag.Error(lineNo, "#error " + text);
    } else if (d == "pragma" || d == "line") {
        // Nothing to do: no pragma changes the translation, and listings keep the source's lines.
    } else if (d == "include") {
        m_diag.Error(lineNo, "#include is not supported");
    } else {
        m_diag.Error(lineNo, "unknown preprocessor directive #" + d);
    }
}

// A macro is function-like only when "(" follows its name with no space in between. `#define F
// (x)` makes an object-like macro with the body `(x)`. A duplicate parameter is reported, but it
// is still added and the definition still goes ahead.
void Preprocessor::DefineDirective(const std::vector<Token> &line)
{
    const int lineNo = line[0].line;
    if (line.size() < 3 || line[2].kind != Tok::Ident) {
        m_diag.Error(lineNo, "#define needs a macro name");
        return;
    }
    Macro macro;
    size_t i = 3;
    if (i < line.size() && line[i].Is("(") && !line[i].spaceBefore) {
        macro.function = true;
        ++i;
        bool ok = false;
        if (i < line.size() && line[i].Is(")")) {
            ok = true;
            ++i;
        }
        while (!ok && i < line.size()) {
            if (line[i].kind != Tok::Ident) {
                break;
            }
            if (std::find(macro.params.begin(), macro.params.end(), line[i].text) != macro.params.end())
                m_diag.Error(lineNo, "duplicate macro parameter \"" + line[i].text + "\"");
            macro.params.push_back(line[i].text);
            ++i;
            if (i < line.size() && line[i].Is(")")) {
                ok = true;
                ++i;
            } else if (i < line.size() && line[i].Is(",")) {
                ++i;
            } else {
                break;
            }
        }
        if (!ok) {
            m_diag.Error(lineNo, "malformed parameter list of macro \"" + line[2].text + "\"");
            return;
        }
    }
    // The body is the rest of the directive line, which may be empty.
    macro.body.assign(line.begin() + i, line.end());
    for (const Token &t : macro.body) {
        // One # or ## token anywhere in the body rejects the whole definition, so the name stays
        // undefined or keeps its previous meaning.
        if (t.Is("#") || t.Is("##")) {
            m_diag.Error(lineNo, "the # and ## operators are not supported");
            return;
        }
    }
    Define(line[2].text, std::move(macro));
}

// Integer expressions of #if, after `defined` and macro expansion.
class ConditionParser
{
public:
    // Recursive descent over the expanded tokens. Ternary calls Binary at level 0, each Binary
    // level parses operands of the next higher level, and level 10 reaches Unary.
    ConditionParser(const std::vector<PPToken> &t, Diagnostics &diag, int line) : m_t(t), m_diag(diag), m_line(line) {}

    // The whole token list must be consumed. Leftover tokens fail the parse even when the value is
    // well formed.
    bool Parse(long long &value)
    {
        value = Ternary(0);
        if (!m_failed && m_pos != m_t.size())
            Fail("unexpected \"" + m_t[m_pos].tok.text + "\" in #if expression");
        return !m_failed;
    }

private:
    bool Accept(const char *p)
    {
        if (m_pos < m_t.size() && m_t[m_pos].tok.Is(p)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Only the first failure is reported. Parsing continues afterwards, but Parse then returns
    // false and the value is ignored.
    void Fail(const std::string &message)
    {
        if (!m_failed)
            m_diag.Error(m_line, message);
        m_failed = true;
    }
    // The depth bound covers nesting through "?:", parentheses and unary operators. Binary adds at
    // most ten frames per depth step.
    long long Ternary(int depth)
    {
        if (depth > 100) {
            Fail("#if expression nested too deeply");
            return 0;
        }
        long long c = Binary(0, depth);
        if (Accept("?")) {
            long long a = Ternary(depth + 1);
            if (!Accept(":"))
                Fail("missing ':' in #if expression");
            long long b = Ternary(depth + 1);
            // Both branches are always parsed and evaluated, so an error in either fails the whole
            // condition.
            return c ? a : b;
        }
        return c;
    }
    // Unused table slots are null, which is why each entry is checked before comparing.
    // Punctuation that is not a binary operator, such as "?" or ")", yields -1 and ends the Binary
    // loop.
    static int Precedence(const std::string &op)
    {
        static const char *const levels[][4] = {{"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="},
                                                {"<", ">", "<=", ">="}, {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
        for (int level = 0; level < 10; ++level)
            for (const char *o : levels[level])
                if (o && op == o)
                    return level;
        return -1;
    }
    long long Binary(int level, int depth)
    {
        if (level == 10)
            return Unary(depth);
        long long left = Binary(level + 1, depth);
        // Operators of one level associate to the left. Example: `8 - 2 - 1` gives 5.
        while (m_pos < m_t.size() && m_t[m_pos].tok.kind == Tok::Punct && Precedence(m_t[m_pos].tok.text) == level) {
            const std::string op = m_t[m_pos++].tok.text;
            long long right = Binary(level + 1, depth);
            if ((op == "/" || op == "%") && right == 0) {
                Fail("division by zero in #if expression");
                return 0;
            }
            if (op == "||") left = left || right;
            else if (op == "&&") left = left && right;
            else if (op == "|") left |= right;
            else if (op == "^") left ^= right;
            else if (op == "&") left &= right;
            else if (op == "==") left = left == right;
            else if (op == "!=") left = left != right;
            else if (op == "<") left = left < right;
            else if (op == ">") left = left > right;
            else if (op == "<=") left = left <= right;
            else if (op == ">=") left = left >= right;
            else if (op == "<<") left = right >= 0 && right < 63 ? static_cast<long long>(static_cast<unsigned long long>(left) << right) : 0;
            else if (op == ">>") left = right >= 0 && right < 63 ? left >> right : 0;
            else if (op == "+") left = static_cast<long long>(static_cast<unsigned long long>(left) + static_cast<unsigned long long>(right));
            else if (op == "-") left = static_cast<long long>(static_cast<unsigned long long>(left) - static_cast<unsigned long long>(right));
            else if (op == "*") left = static_cast<long long>(static_cast<unsigned long long>(left) * static_cast<unsigned long long>(right));
            else if (op == "/") left = (left == INT64_MIN && right == -1) ? left : left / right;
            else if (op == "%") left = (right == -1) ? 0 : left % right;
        }
        return left;
    }
    long long Unary(int depth)
    {
        if (depth > 100) {
            Fail("#if expression nested too deeply");
            return 0;
        }
        if (Accept("!")) return !Unary(depth + 1);
        // Negation goes through unsigned subtraction, so negating INT64_MIN wraps back to
        // INT64_MIN.
        if (Accept("-")) return static_cast<long long>(0ull - static_cast<unsigned long long>(Unary(depth + 1)));
        if (Accept("+")) return Unary(depth + 1);
        if (Accept("~")) return ~Unary(depth + 1);
        if (Accept("(")) {
            long long v = Ternary(depth + 1);
            if (!Accept(")"))
                Fail("missing ')' in #if expression");
            return v;
        }
        if (m_pos >= m_t.size()) {
            Fail("incomplete #if expression");
            return 0;
        }
        const Token &t = m_t[m_pos++].tok;
        // Identifiers that are not macros, including any left over after expansion, count as 0.
        if (t.kind == Tok::Ident)
            return 0;   // names that are no macros count as 0
        if (t.kind == Tok::Int)
            return static_cast<long long>(strtoull(t.text.c_str(), nullptr, 0));
        Fail("\"" + t.text + "\" is not allowed in #if expression");
        return 0;
    }

    const std::vector<PPToken> &m_t;
    Diagnostics &m_diag;
    int m_line;
    size_t m_pos = 0;
    bool m_failed = false;
};

// `defined X` and `defined(X)` are replaced by Int tokens "1" or "0" before expansion, so their
// operand is never expanded. A malformed condition or a parse failure makes the condition false.
bool Preprocessor::EvaluateCondition(const std::vector<Token> &line, size_t start)
{
    const int lineNo = line[0].line;
    std::deque<PPToken> input;
    for (size_t i = start; i < line.size(); ++i) {
        if (line[i].IsIdent("defined")) {
            size_t j = i + 1;
            const bool paren = j < line.size() && line[j].Is("(");
            if (paren)
                ++j;
            // Without parentheses only the identifier is needed. With them, the identifier must be
            // followed by ")".
            if (j >= line.size() || line[j].kind != Tok::Ident || (paren && (j + 1 >= line.size() || !line[j + 1].Is(")")))) {
                m_diag.Error(lineNo, "malformed \"defined\" in #if");
                return false;
            }
            Token value = line[j];
            value.kind = Tok::Int;
            value.text = m_macros.count(line[j].text) ? "1" : "0";
            input.push_back(PPToken{value, {}});
            i = paren ? j + 1 : j;
            continue;
        }
        input.push_back(PPToken{line[i], {}});
    }
    if (input.empty()) {
        m_diag.Error(lineNo, "#if without an expression");
        return false;
    }
    std::vector<PPToken> expanded = Expand(std::move(input), 0);
    long long value = 0;
    ConditionParser parser(expanded, m_diag, lineNo);
    return parser.Parse(value) && value != 0;
}

} // namespace

// Predefined values are lexed with a throwaway Diagnostics, so lexing problems in them are not
// reported. Each becomes an object-like macro defined before Run, so a later #define of the same
// name is checked as a redefinition.
std::vector<Token> Preprocess(const std::vector<Token> &tokens, const std::vector<MacroDefinition> &predefined,
                              Diagnostics &diag)
{
    Preprocessor pp(diag);
    for (const MacroDefinition &d : predefined) {
        Diagnostics scratch;
        Macro macro;
        macro.body = Lex(d.value, scratch);
        macro.body.pop_back();   // the End token
        pp.Define(d.name, std::move(macro));
    }
    return pp.Run(tokens);
}

} // namespace cgc
