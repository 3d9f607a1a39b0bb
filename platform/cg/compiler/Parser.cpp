/*
 * Builds the syntax tree of a Cg program from the token vector by recursive descent. Parse creates
 * a Parser that reads top-level structs, globals and functions in turn. Each one goes into the
 * TranslationUnit's owning vectors and into its source-order list. A struct name becomes a type
 * once its definition closes, and is kept in a name map so later declarations, casts and
 * constructors recognise it. Parsing stops at the first error: Fail reports to Diagnostics and
 * throws ParseError, which Run catches to return false. Statement nesting and expression tree
 * height are both capped so later recursive passes stay within the stack.
 */
#include "Parser.h"

#include "Diagnostics.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace cgc {

// Returns true for every type keyword, including refused ones. Those yield an error type plus the
// reason in *unsupported, so callers still treat the word as a type and can report why it is
// refused.
bool LookUpTypeKeyword(const std::string &word, Type &type, std::string *unsupported)
{
    auto reject = [&](const std::string &why) {
        type = Type::Error();
        if (unsupported)
            *unsupported = why;
        return true;
    };
    if (word == "void") {
        type = Type();
        return true;
    }
    if (word == "sampler1D") { type = Type::Scalar(BaseType::Sampler1D); return true; }
    if (word == "sampler2D") { type = Type::Scalar(BaseType::Sampler2D); return true; }
    if (word == "sampler3D") { type = Type::Scalar(BaseType::Sampler3D); return true; }
    if (word == "samplerCUBE") { type = Type::Scalar(BaseType::SamplerCube); return true; }
    if (word == "sampler" || word == "samplerRECT" || word == "sampler2DARRAY" || word == "sampler1DARRAY")
        return reject("the type " + word + " is not supported");
    if (word == "double" || word == "string" || word == "unsigned")
        return reject("the type " + word + " is not supported");

    // half and fixed map to Float. The first prefix that matches decides: "float3x4" leaves dims
    // "3x4", a 3-by-4 float matrix, while "float5" or "floating" match "float" and return false,
    // staying plain identifiers.
    static const struct { const char *prefix; BaseType base; } kScalars[] = {
        {"float", BaseType::Float}, {"half", BaseType::Float}, {"fixed", BaseType::Float},
        {"int", BaseType::Int}, {"bool", BaseType::Bool}};
    for (const auto &s : kScalars) {
        const size_t n = strlen(s.prefix);
        if (word.compare(0, n, s.prefix) != 0)
            continue;
        const std::string dims = word.substr(n);
        // An explicit "1", as in float1, still means a scalar.
        if (dims.empty() || dims == "1") {
            type = Type::Scalar(s.base);
            return true;
        }
        if (dims.size() == 1 && dims[0] >= '2' && dims[0] <= '4') {
            type = Type::Vector(s.base, dims[0] - '0');
            return true;
        }
        if (dims.size() == 3 && dims[1] == 'x' && dims[0] >= '1' && dims[0] <= '4' && dims[2] >= '1' && dims[2] <= '4') {
            // Shapes such as float1x4 or int2x2 are recognised as keywords but refused with a
            // reason.
            if (dims[0] == '1' || dims[2] == '1')
                return reject("matrices with one row or one column (" + word + ") are not supported");
            if (s.base != BaseType::Float)
                return reject("matrices of " + std::string(s.prefix) + " (" + word + ") are not supported");
            type = Type::Matrix(s.base, dims[0] - '0', dims[2] - '0');
            return true;
        }
        return false;
    }
    return false;
}

namespace {

// Caps nested statements, assignments, prefix operators, casts and initializer lists, as counted
// by DepthGuard.
const int kMaxNesting = 200;
// Operator chains build trees without recursion in the parser; their height is limited so that
// the passes that walk them recursively stay within a thread's stack.
const int kMaxExpressionDepth = 256;

// Thrown by Fail to unwind the whole parse; it carries nothing because the message is already in
// Diagnostics.
struct ParseError {};

// These words cannot name variables, functions or members; PrimaryExpression also refuses them as
// names in expressions.
bool IsReservedWord(const std::string &w)
{
    static const char *const kWords[] = {
        "if", "else", "for", "while", "do", "return", "break", "continue", "discard", "struct", "uniform",
        "static", "const", "in", "out", "inout", "true", "false", "typedef", "extern", "register", "packed",
        "interface", "inline", "switch", "case", "default", "goto", "sizeof", "union", "enum", "class",
        "template", "this", "namespace", "using", "asm", "technique", "pass", "sampler_state", "volatile"};
    for (const char *k : kWords)
        if (w == k)
            return true;
    return false;
}

// Used once per token vector: the position only moves forward, and m_structs fills as struct
// definitions are read.
class Parser
{
public:
    Parser(const std::vector<Token> &tokens, TranslationUnit &unit, Diagnostics &diag)
        : m_t(tokens), m_unit(unit), m_diag(diag) {}

    // Each TopLevel call consumes one declaration; after a ParseError the unit keeps whatever was
    // already appended.
    bool Run()
    {
        try {
            while (Peek().kind != Tok::End)
                TopLevel();
        } catch (const ParseError &) {
            return false;
        }
        return true;
    }

private:
    // ---- tokens ----
    const Token &Peek(size_t k = 0) const
    {
        // Lookahead beyond the end returns the last token, which Lex makes End, so any k stays
        // within the vector.
        const size_t i = m_pos + k;
        return i < m_t.size() ? m_t[i] : m_t.back();
    }
    const Token &Next()
    {
        const Token &t = Peek();
        // The position never passes the last token, so calls at End keep returning End.
        if (m_pos < m_t.size() - 1)
            ++m_pos;
        return t;
    }
    bool Accept(const char *punct)
    {
        if (Peek().Is(punct)) {
            Next();
            return true;
        }
        return false;
    }
    bool AcceptWord(const char *word)
    {
        if (Peek().IsIdent(word)) {
            Next();
            return true;
        }
        return false;
    }
    [[noreturn]] void Fail(const std::string &message, int line = 0)
    {
        // A line of 0 means the current token's line.
        m_diag.Error(line ? line : Peek().line, message);
        throw ParseError();
    }
    static std::string Describe(const Token &t)
    {
        if (t.kind == Tok::End)
            return "end of program";
        if (t.kind == Tok::String)
            return "a string (strings are not supported)";
        return "\"" + t.text + "\"";
    }
    [[noreturn]] void Unexpected(const char *expecting)
    {
        Fail("syntax error at " + Describe(Peek()) + ", expecting " + expecting);
    }
    void Expect(const char *punct)
    {
        if (!Accept(punct))
            Unexpected((std::string("\"") + punct + "\"").c_str());
    }
    std::string ExpectName(const char *what)
    {
        const Token &t = Peek();
        // Refuses reserved words and every type name, e.g. "float float;" or a variable named
        // after a defined struct.
        if (t.kind != Tok::Ident || IsReservedWord(t.text))
            Unexpected(what);
        Type dummy;
        if (LookUpTypeKeyword(t.text, dummy) || m_structs.count(t.text))
            Fail("the type name " + Describe(t) + " cannot be used as " + what);
        return Next().text;
    }
    // Records the node's height and refuses trees that grow too high.
    template <typename T> ExprPtr Checked(std::unique_ptr<T> node)
    {
        // The height is one more than the highest child's; literals and names are not passed
        // through here and contribute their own stored depth. A long chain such as "a + a + ... +
        // a" builds a left-leaning tree one level higher per operator, so it fails once the height
        // passes kMaxExpressionDepth.
        ExprPtr e = std::move(node);
        int d = 0;
        auto child = [&](const ExprPtr &c) {
            if (c && c->depth > d)
                d = c->depth;
        };
        switch (e->kind) {
        case ExprKind::Unary: child(static_cast<UnaryExpr *>(e.get())->operand); break;
        case ExprKind::Binary:
            child(static_cast<BinaryExpr *>(e.get())->left);
            child(static_cast<BinaryExpr *>(e.get())->right);
            break;
        case ExprKind::Assign:
            child(static_cast<AssignExpr *>(e.get())->target);
            child(static_cast<AssignExpr *>(e.get())->value);
            break;
        case ExprKind::Conditional:
            child(static_cast<ConditionalExpr *>(e.get())->cond);
            child(static_cast<ConditionalExpr *>(e.get())->ifTrue);
            child(static_cast<ConditionalExpr *>(e.get())->ifFalse);
            break;
        case ExprKind::Cast: child(static_cast<CastExpr *>(e.get())->operand); break;
        case ExprKind::Index:
            child(static_cast<IndexExpr *>(e.get())->object);
            child(static_cast<IndexExpr *>(e.get())->index);
            break;
        case ExprKind::Member: child(static_cast<MemberExpr *>(e.get())->object); break;
        case ExprKind::Call:
            for (const ExprPtr &a : static_cast<CallExpr *>(e.get())->args)
                child(a);
            break;
        case ExprKind::Construct:
            for (const ExprPtr &a : static_cast<ConstructExpr *>(e.get())->args)
                child(a);
            break;
        case ExprKind::InitList:
            for (const ExprPtr &a : static_cast<InitListExpr *>(e.get())->items)
                child(a);
            break;
        default:
            break;
        }
        e->depth = d + 1;
        if (e->depth > kMaxExpressionDepth)
            Fail("expression nested too deeply", e->line);
        return e;
    }

    struct DepthGuard {
        // Counts nesting on entry; the destructor undoes it, also when Fail throws.
        DepthGuard(Parser &p) : parser(p)
        {
            if (++parser.m_depth > kMaxNesting)
                parser.Fail("program nested too deeply");
        }
        ~DepthGuard() { --parser.m_depth; }
        Parser &parser;
    };

    // ---- types ----
    bool IsTypeAt(size_t k) const
    {
        const Token &t = Peek(k);
        if (t.kind != Tok::Ident)
            return false;
        Type dummy;
        // Refused keywords count as types here so ParseType can report why they are refused.
        return t.text == "struct" || LookUpTypeKeyword(t.text, dummy) || m_structs.count(t.text) != 0;
    }
    Type ParseType()
    {
        const Token &t = Peek();
        // The "struct S" form: the name after struct must already be defined.
        if (t.IsIdent("struct")) {
            Next();
            const Token &name = Peek();
            auto it = m_structs.find(name.text);
            if (it == m_structs.end())
                Fail("unknown struct " + Describe(name));
            Next();
            Type type;
            type.base = BaseType::Struct;
            type.structDecl = it->second;
            return type;
        }
        Type type;
        std::string why;
        // An error type from LookUpTypeKeyword becomes a failure carrying its reason.
        if (LookUpTypeKeyword(t.text, type, &why)) {
            if (type.IsError())
                Fail(why);
            Next();
            return type;
        }
        auto it = m_structs.find(t.text);
        if (it == m_structs.end())
            Unexpected("a type");
        Next();
        type = Type();
        type.base = BaseType::Struct;
        type.structDecl = it->second;
        return type;
    }
    std::string ParseSemantic()
    {
        // Without ":" there is no semantic, returned as an empty string.
        if (!Accept(":"))
            return std::string();
        const Token &t = Peek();
        if (t.IsIdent("register"))
            Fail("register bindings are not supported");
        if (t.kind != Tok::Ident)
            Unexpected("a semantic");
        std::string s = Next().text;
        // Semantics are made case-insensitive by uppercasing: ": texcoord0" gives "TEXCOORD0".
        for (char &c : s)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return s;
    }
    void RejectArray()
    {
        if (Peek().Is("["))
            Fail("arrays are not supported");
    }

    // ---- declarations ----
    struct Qualifiers {
        bool isUniform = false, isStatic = false, isConst = false, in = false, out = false;
    };
    Qualifiers ParseQualifiers()
    {
        Qualifiers q;
        // Qualifiers may come in any order and may repeat; extern and inline are accepted and
        // ignored.
        for (;;) {
            if (AcceptWord("uniform")) q.isUniform = true;
            else if (AcceptWord("static")) q.isStatic = true;
            else if (AcceptWord("const")) q.isConst = true;
            else if (AcceptWord("extern") || AcceptWord("inline")) {}
            else if (AcceptWord("in")) q.in = true;
            else if (AcceptWord("out")) q.out = true;
            else if (AcceptWord("inout")) q.in = q.out = true;
            else if (Peek().IsIdent("typedef")) Fail("typedef is not supported");
            else if (Peek().IsIdent("packed") || Peek().IsIdent("interface")) Fail(Describe(Peek()) + " is not supported");
            else break;
        }
        return q;
    }

    void TopLevel()
    {
        if (Accept(";"))
            return;
        const int line = Peek().line;
        // Three-token lookahead tells a definition "struct S {" from a variable "struct S v".
        if (Peek().IsIdent("struct") && Peek(1).kind == Tok::Ident && Peek(2).Is("{")) {
            StructDefinition();
            return;
        }
        Qualifiers q = ParseQualifiers();
        if (!IsTypeAt(0))
            Unexpected("a declaration");
        Type type = ParseType();
        const int nameLine = Peek().line;
        std::string name = ExpectName("a name");
        // A "(" after the name makes this a function, whose return type is already parsed.
        if (Peek().Is("(")) {
            if (q.isUniform || q.in || q.out)
                Fail("a function cannot be uniform, in or out", line);
            FunctionDefinition(type, name, nameLine);
            return;
        }
        if (q.in || q.out)
            Fail("in and out apply to parameters only", line);
        if (type.IsVoid())
            Fail("variable \"" + name + "\" declared void", nameLine);
        for (;;) {
            auto var = std::make_unique<VarDecl>();
            var->name = name;
            var->type = type;
            var->line = nameLine;
            var->isConst = q.isConst;
            // A global without static is a uniform even without the uniform keyword; const alone
            // keeps it a uniform with isConst set.
            var->storage = q.isStatic ? Storage::StaticGlobal : Storage::Uniform;
            if (q.isStatic && q.isUniform)
                Fail("a variable cannot be static and uniform", line);
            RejectArray();
            var->semantic = ParseSemantic();
            if (Accept("="))
                var->init = Initializer();
            // order keeps declarations in source order across kinds, holding raw pointers into the
            // unit's owning vectors.
            m_unit.order.push_back({DeclKind::Var, nullptr, var.get(), nullptr});
            m_unit.globals.push_back(std::move(var));
            if (!Accept(","))
                break;
            // Further declarators share the type and qualifiers: "uniform float a, b;" makes two
            // uniforms.
            name = ExpectName("a name");
        }
        Expect(";");
    }

    void StructDefinition()
    {
        // Consumes the struct keyword; TopLevel has already checked that a name and "{" follow.
        const int line = Next().line;   // struct
        auto decl = std::make_unique<StructDecl>();
        decl->line = line;
        decl->name = ExpectName("a struct name");
        // Checked before the body, so a second definition fails at once.
        if (m_structs.count(decl->name))
            Fail("struct \"" + decl->name + "\" redefined", line);
        Expect("{");
        while (!Accept("}")) {
            Qualifiers q = ParseQualifiers();
            if (q.isUniform || q.isStatic || q.in || q.out)
                Fail("struct members take no storage qualifiers");
            if (!IsTypeAt(0))
                Unexpected("a member declaration or \"}\"");
            Type type = ParseType();
            // void and samplers are refused as member types, so a member is a number, vector,
            // matrix or struct.
            if (type.IsVoid() || type.IsSampler())
                Fail("struct members must be numeric values or structs");
            for (;;) {
                StructField f;
                f.line = Peek().line;
                f.name = ExpectName("a member name");
                f.type = type;
                RejectArray();
                f.semantic = ParseSemantic();
                for (const StructField &other : decl->fields)
                    if (other.name == f.name)
                        Fail("member \"" + f.name + "\" declared twice", f.line);
                decl->fields.push_back(f);
                if (!Accept(","))
                    break;
            }
            Expect(";");
        }
        // Refuses "struct S { ... } s;" because the definition must end right after the brace.
        if (!Peek().Is(";"))
            Fail("declarations after a struct definition are not supported; end it with \";\"");
        Expect(";");
        if (decl->fields.empty())
            Fail("struct \"" + decl->name + "\" has no members", line);
        // The struct becomes a type only now, so a member cannot have the struct's own type. The
        // map's raw pointer stays valid after the move below because only the unique_ptr moves.
        m_structs[decl->name] = decl.get();
        m_unit.order.push_back({DeclKind::Struct, decl.get(), nullptr, nullptr});
        m_unit.structs.push_back(std::move(decl));
    }

    void FunctionDefinition(const Type &returnType, const std::string &name, int line)
    {
        auto fn = std::make_unique<FunctionDecl>();
        fn->name = name;
        fn->returnType = returnType;
        fn->line = line;
        Expect("(");
        // "(void)" is an empty parameter list.
        if (Peek().IsIdent("void") && Peek(1).Is(")"))
            Next();
        if (!Accept(")")) {
            for (;;) {
                auto p = std::make_unique<VarDecl>();
                p->storage = Storage::Param;
                p->line = Peek().line;
                Qualifiers q = ParseQualifiers();
                if (q.isStatic)
                    Fail("parameters cannot be static");
                p->isConst = q.isConst;
                p->uniformParam = q.isUniform;
                // out alone gives Out, in with out gives InOut, and anything else, including no
                // qualifier, gives In.
                p->dir = q.out ? (q.in ? ParamDir::InOut : ParamDir::Out) : ParamDir::In;
                if (q.isUniform && q.out)
                    Fail("a uniform parameter cannot be out");
                if (!IsTypeAt(0))
                    Unexpected("a parameter type");
                p->type = ParseType();
                if (p->type.IsVoid())
                    Fail("parameter declared void");
                // The line is reset to the name's line, replacing the qualifier line set above.
                p->line = Peek().line;
                p->name = ExpectName("a parameter name");
                RejectArray();
                p->semantic = ParseSemantic();
                if (Peek().Is("="))
                    Fail("default parameter values are not supported");
                fn->params.push_back(std::move(p));
                if (Accept(")"))
                    break;
                Expect(",");
            }
        }
        fn->returnSemantic = ParseSemantic();
        // A ";" here makes a prototype with no body.
        if (!Accept(";")) {
            if (!Peek().Is("{"))
                Unexpected("\"{\" or \";\"");
            fn->body = Block();
        }
        m_unit.order.push_back({DeclKind::Function, nullptr, nullptr, fn.get()});
        m_unit.functions.push_back(std::move(fn));
    }

    ExprPtr Initializer()
    {
        if (Peek().Is("{"))
            return InitList();
        return Assignment();
    }
    ExprPtr InitList()
    {
        DepthGuard guard(*this);
        auto list = std::make_unique<InitListExpr>(Next().line);
        // Empty braces give an empty list, and a comma just before "}" is allowed, so "{1, 2,}"
        // has two items; items may themselves be lists.
        if (!Peek().Is("}")) {
            for (;;) {
                list->items.push_back(Initializer());
                if (!Accept(","))
                    break;
                if (Peek().Is("}"))
                    break;   // a trailing comma
            }
        }
        Expect("}");
        return Checked(std::move(list));
    }

    // ---- statements ----
    std::unique_ptr<BlockStmt> Block()
    {
        auto block = std::make_unique<BlockStmt>(Peek().line);
        Expect("{");
        while (!Accept("}")) {
            // Reaching End inside a block is reported as a missing "}".
            if (Peek().kind == Tok::End)
                Unexpected("\"}\"");
            block->body.push_back(Statement());
        }
        return block;
    }

    bool IsDeclarationStart() const
    {
        size_t k = 0;
        // Any leading const, static or uniform means a declaration.
        while (Peek(k).IsIdent("const") || Peek(k).IsIdent("static") || Peek(k).IsIdent("uniform"))
            ++k;
        if (k > 0)
            return true;
        // A type followed by a name; a type followed by "(" is a constructor call.
        return IsTypeAt(0) && !Peek(1).Is("(");
    }

    StmtPtr Declaration()
    {
        const int line = Peek().line;
        Qualifiers q = ParseQualifiers();
        // A static constant inside a function is a plain constant; other static locals would
        // keep their values between calls, which shaders cannot do.
        if (q.isStatic && !q.isConst)
            Fail("static local variables are not supported", line);
        if (q.isUniform || q.in || q.out)
            Fail("local variables take no uniform, in or out qualifier", line);
        Type type = ParseType();
        if (type.IsVoid())
            Fail("variable declared void", line);
        auto decl = std::make_unique<DeclStmt>(line);
        for (;;) {
            auto var = std::make_unique<VarDecl>();
            var->storage = Storage::Local;
            var->isConst = q.isConst;
            var->type = type;
            var->line = Peek().line;
            var->name = ExpectName("a variable name");
            RejectArray();
            if (Peek().Is(":"))
                Fail("local variables take no semantic");
            if (Accept("="))
                var->init = Initializer();
            decl->vars.push_back(std::move(var));
            // "float a = 1, b;" gives one DeclStmt holding two variables.
            if (!Accept(","))
                break;
        }
        Expect(";");
        return decl;
    }

    StmtPtr Statement()
    {
        DepthGuard guard(*this);
        const Token &t = Peek();
        const int line = t.line;
        if (t.Is("{"))
            return Block();
        if (Accept(";"))
            return std::make_unique<SimpleStmt>(StmtKind::Empty, line);
        if (AcceptWord("if")) {
            auto s = std::make_unique<IfStmt>(line);
            Expect("(");
            s->cond = Expression();
            Expect(")");
            s->then = Statement();
            // An else goes to the nearest if: in "if (a) if (b) x; else y;" the inner Statement
            // consumes the else.
            if (AcceptWord("else"))
                s->otherwise = Statement();
            return s;
        }
        if (AcceptWord("for")) {
            auto s = std::make_unique<LoopStmt>(StmtKind::For, line);
            Expect("(");
            // Each for clause is optional; a declaration init consumes its own ";", while an
            // expression init needs the Expect below.
            if (Peek().Is(";"))
                Next();
            else if (IsDeclarationStart())
                s->init = Declaration();
            else {
                s->init = std::make_unique<ExprStmt>(Peek().line, Expression());
                Expect(";");
            }
            if (!Peek().Is(";"))
                s->cond = Expression();
            Expect(";");
            if (!Peek().Is(")"))
                s->step = Expression();
            Expect(")");
            s->body = Statement();
            return s;
        }
        if (AcceptWord("while")) {
            auto s = std::make_unique<LoopStmt>(StmtKind::While, line);
            Expect("(");
            s->cond = Expression();
            Expect(")");
            s->body = Statement();
            return s;
        }
        if (AcceptWord("do")) {
            auto s = std::make_unique<LoopStmt>(StmtKind::DoWhile, line);
            s->body = Statement();
            if (!AcceptWord("while"))
                Unexpected("\"while\"");
            Expect("(");
            s->cond = Expression();
            Expect(")");
            Expect(";");
            return s;
        }
        if (AcceptWord("return")) {
            ExprPtr value;
            if (!Peek().Is(";"))
                value = Expression();
            Expect(";");
            return std::make_unique<ReturnStmt>(line, std::move(value));
        }
        if (AcceptWord("break")) {
            Expect(";");
            return std::make_unique<SimpleStmt>(StmtKind::Break, line);
        }
        if (AcceptWord("continue")) {
            Expect(";");
            return std::make_unique<SimpleStmt>(StmtKind::Continue, line);
        }
        if (AcceptWord("discard")) {
            Expect(";");
            return std::make_unique<SimpleStmt>(StmtKind::Discard, line);
        }
        if (t.IsIdent("switch") || t.IsIdent("goto"))
            Fail(Describe(t) + " is not supported");
        // Peek(2) is "{" only for a definition "struct S {"; "struct S v;" falls through to a
        // declaration.
        if (t.IsIdent("struct") && Peek(2).Is("{"))
            Fail("structs must be defined at program scope");
        if (IsDeclarationStart())
            return Declaration();
        ExprPtr e = Expression();
        Expect(";");
        return std::make_unique<ExprStmt>(line, std::move(e));
    }

    // ---- expressions ----
    ExprPtr Expression()
    {
        ExprPtr e = Assignment();
        // Commas are left to argument lists and declarators; a comma after a full expression is
        // refused.
        if (Peek().Is(","))
            Fail("the comma operator is not supported");
        return e;
    }

    ExprPtr Assignment()
    {
        DepthGuard guard(*this);
        ExprPtr left = ConditionalExpression();
        static const struct { const char *text; Op op; } kOps[] = {
            {"=", Op::Set}, {"+=", Op::AddSet}, {"-=", Op::SubSet}, {"*=", Op::MulSet}, {"/=", Op::DivSet},
            {"%=", Op::ModSet}};
        for (const auto &o : kOps) {
            if (Peek().Is(o.text)) {
                const int line = Next().line;
                // Recursing on the right makes assignment right-associative: "a = b = c" is a = (b
                // = c).
                ExprPtr right = Assignment();
                return Checked(std::make_unique<AssignExpr>(line, o.op, std::move(left), std::move(right)));
            }
        }
        if (Peek().Is("&=") || Peek().Is("|=") || Peek().Is("^=") || Peek().Is("<<=") || Peek().Is(">>="))
            Fail("bitwise operators are not supported");
        return left;
    }

    ExprPtr ConditionalExpression()
    {
        ExprPtr cond = BinaryExpression(0);
        if (Peek().Is("?")) {
            const int line = Next().line;
            // Both branches are assignments, so "a ? b : c ? d : e" nests to the right.
            ExprPtr a = Assignment();
            Expect(":");
            ExprPtr b = Assignment();
            return Checked(std::make_unique<ConditionalExpr>(line, std::move(cond), std::move(a), std::move(b)));
        }
        return cond;
    }

    static bool BinaryOp(const Token &t, int level, Op &op)
    {
        if (t.kind != Tok::Punct)
            return false;
        // Level 0 binds loosest (||) and level 9 tightest (* / %), with level 10 reserved for
        // unary expressions. An operator matches only at its own level.
        static const struct { const char *text; int level; Op op; } kOps[] = {
            {"||", 0, Op::Or}, {"&&", 1, Op::And}, {"|", 2, Op::BitOr}, {"^", 3, Op::BitXor}, {"&", 4, Op::BitAnd},
            {"==", 5, Op::Equal}, {"!=", 5, Op::NotEqual}, {"<", 6, Op::Less}, {">", 6, Op::Greater},
            {"<=", 6, Op::LessEq}, {">=", 6, Op::GreaterEq}, {"<<", 7, Op::Shl}, {">>", 7, Op::Shr},
            {"+", 8, Op::Add}, {"-", 8, Op::Sub}, {"*", 9, Op::Mul}, {"/", 9, Op::Div}, {"%", 9, Op::Mod}};
        for (const auto &o : kOps) {
            if (o.level == level && t.text == o.text) {
                op = o.op;
                return true;
            }
        }
        return false;
    }

    ExprPtr BinaryExpression(int level)
    {
        if (level == 10)
            return UnaryExpression();
        ExprPtr left = BinaryExpression(level + 1);
        Op op;
        // The loop keeps one level left-associative: "a - b - c" builds (a - b) - c. Recursion
        // over levels stays eleven calls deep however long the chain is.
        while (BinaryOp(Peek(), level, op)) {
            const int line = Next().line;
            ExprPtr right = BinaryExpression(level + 1);
            left = Checked(std::make_unique<BinaryExpr>(line, op, std::move(left), std::move(right)));
        }
        return left;
    }

    ExprPtr UnaryExpression()
    {
        const Token &t = Peek();
        const int line = t.line;
        static const struct { const char *text; Op op; } kOps[] = {
            {"-", Op::Neg}, {"+", Op::Plus}, {"!", Op::Not}, {"~", Op::BitNot}, {"++", Op::PreInc}, {"--", Op::PreDec}};
        for (const auto &o : kOps) {
            // Prefix operators nest by recursion, so each passes a DepthGuard; "- - x" uses two.
            if (t.Is(o.text)) {
                Next();
                DepthGuard guard(*this);
                ExprPtr operand = UnaryExpression();
                return Checked(std::make_unique<UnaryExpr>(line, o.op, std::move(operand)));
            }
        }
        // A cast: "(" type ")" followed by an operand.
        if (t.Is("(") && IsTypeAt(1) && !Peek(1).IsIdent("struct") && Peek(2).Is(")")) {
            Next();
            Type type = ParseType();
            // Skips the ")" that the lookahead already saw.
            Next();
            DepthGuard guard(*this);
            ExprPtr operand = UnaryExpression();
            return Checked(std::make_unique<CastExpr>(line, type, std::move(operand)));
        }
        return PostfixExpression();
    }

    ExprPtr PostfixExpression()
    {
        ExprPtr e = PrimaryExpression();
        for (;;) {
            const int line = Peek().line;
            if (Accept("[")) {
                ExprPtr index = Expression();
                Expect("]");
                e = Checked(std::make_unique<IndexExpr>(line, std::move(e), std::move(index)));
            } else if (Accept(".")) {
                if (Peek().kind != Tok::Ident)
                    Unexpected("a member name");
                // Any identifier is accepted as a member name here, swizzles such as ".xyz"
                // included.
                e = Checked(std::make_unique<MemberExpr>(line, std::move(e), Next().text));
            } else if (Accept("++")) {
                e = Checked(std::make_unique<UnaryExpr>(line, Op::PostInc, std::move(e)));
            } else if (Accept("--")) {
                e = Checked(std::make_unique<UnaryExpr>(line, Op::PostDec, std::move(e)));
            } else if (Peek().Is("(")) {
                // Only a plain name followed by "(" is a call, handled in PrimaryExpression;
                // "f(x)(y)" or "(f)(x)" land here.
                Fail("only named functions can be called");
            } else {
                return e;
            }
        }
    }

    void Arguments(std::vector<ExprPtr> &args)
    {
        Expect("(");
        if (Accept(")"))
            return;
        for (;;) {
            // Each argument is an assignment expression, so commas separate arguments instead of
            // reaching the comma check.
            args.push_back(Assignment());
            if (Accept(")"))
                return;
            Expect(",");
        }
    }

    ExprPtr PrimaryExpression()
    {
        const Token &t = Peek();
        const int line = t.line;
        if (t.kind == Tok::Int || t.kind == Tok::Float) {
            auto lit = std::make_unique<LiteralExpr>(line);
            errno = 0;
            if (t.kind == Tok::Int) {
                // Base 0 follows C rules, so "0x10" gives 16 and a leading 0 means octal. Values
                // above 2147483647, the largest 32-bit signed int, are refused; negative numbers
                // arrive as Neg applied to a literal.
                const unsigned long long v = strtoull(t.text.c_str(), nullptr, 0);
                if (errno == ERANGE || v > 0x7FFFFFFFull)
                    Fail("integer literal " + t.text + " is too large");
                lit->value = static_cast<double>(v);
                lit->type = Type::Scalar(BaseType::Int);
            } else {
                // 3.4e38 is about the largest finite 32-bit float, so "1e39" is refused.
                lit->value = strtod(t.text.c_str(), nullptr);
                if (!std::isfinite(lit->value) || std::fabs(lit->value) > 3.4e38)
                    Fail("float literal " + t.text + " is out of range");
                lit->type = Type::Scalar(BaseType::Float);
            }
            Next();
            return lit;
        }
        if (t.IsIdent("true") || t.IsIdent("false")) {
            auto lit = std::make_unique<LiteralExpr>(line);
            lit->value = t.IsIdent("true") ? 1 : 0;
            lit->type = Type::Scalar(BaseType::Bool);
            Next();
            return lit;
        }
        if (Accept("(")) {
            ExprPtr e = Expression();
            Expect(")");
            // Parentheses add no node; the inner expression is returned as it is.
            return e;
        }
        if (t.kind == Tok::Ident && IsTypeAt(0) && !t.IsIdent("struct")) {
            Type type = ParseType();
            // A type name inside an expression must start a constructor such as "float3(a, b, c)".
            if (!Peek().Is("("))
                Unexpected("\"(\" after a type name");
            auto c = std::make_unique<ConstructExpr>(line, type);
            Arguments(c->args);
            return Checked(std::move(c));
        }
        if (t.kind == Tok::Ident && !IsReservedWord(t.text)) {
            std::string name = Next().text;
            // The call is built by name only; whether it names a user function or a built-in is
            // not decided here.
            if (Peek().Is("(")) {
                auto call = std::make_unique<CallExpr>(line, name);
                Arguments(call->args);
                return Checked(std::move(call));
            }
            // Names and literals bypass Checked.
            return std::make_unique<NameExpr>(line, name);
        }
        Unexpected("an expression");
    }

    // The token vector must outlive the parser, since Peek and Next hand out references into it.
    const std::vector<Token> &m_t;
    TranslationUnit &m_unit;
    Diagnostics &m_diag;
    size_t m_pos = 0;
    int m_depth = 0;
    // Structs defined so far, by name; the pointers are owned by m_unit.structs.
    std::map<std::string, StructDecl *> m_structs;
};

} // namespace

bool Parse(const std::vector<Token> &tokens, TranslationUnit &unit, Diagnostics &diag)
{
    // An empty vector returns false without a diagnostic; output from Lex always holds at least
    // the End token.
    if (tokens.empty())
        return false;
    Parser parser(tokens, unit, diag);
    return parser.Run();
}

} // namespace cgc
