/*
 * Type-checks a parsed translation unit for one stage, vertex or fragment, and describes the entry
 * program's inputs, outputs and uniforms. Checker walks the top-level declarations in source
 * order. Globals go into a stack of scopes and functions into per-name overload lists, and each
 * expression is typed in place, with implicit conversions wrapped in ConvertExpr nodes. Once
 * everything type-checks, it finds the single entry definition, marks what the entry reaches
 * through calls and checks stage-only rules in those bodies. BuildInterface then turns the entry's
 * parameters and return value into varying bindings and uniforms with texture units.
 * EvaluateConstant folds constant expressions for index checks and uniform defaults, and every
 * phase stops once errors have been reported.
 */
#include "Sema.h"

#include "Diagnostics.h"
#include "Intrinsics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

namespace cgc {

namespace {

// Sizes the used[] table in BuildInterface, so explicit and automatic sampler units both fall in
// 0..15.
const int kMaxTextureUnits = 16;

// ---- conversions ----

// The cost of converting a value of one type to another implicitly: -1 impossible, 0 none,
// 1 a change of base type, 2 widening a scalar, 4 dropping vector components (plus 1 for a
// base change in both of the last).
int ConversionCost(const Type &from, const Type &to)
{
    // An operand already in error converts for free, so a single mistake does not cascade into
    // conversion errors higher up the tree.
    if (from.IsError() || to.IsError())
        return 0;
    if (from == to)
        return 0;
    // Structs, samplers and void convert only to the identical type, which the equality test above
    // already accepted.
    if (!from.IsNumeric() || !to.IsNumeric())
        return -1;
    const int base = from.base != to.base ? 1 : 0;
    // Matrices convert only to a matrix of the same shape or by broadcasting a scalar. A vector
    // never becomes a matrix and a matrix never becomes a vector.
    if (from.matrix || to.matrix) {
        if (from.matrix && to.matrix)
            return from.rows == to.rows && from.cols == to.cols ? base : -1;
        if (from.IsScalar())
            return 2 + base;
        return -1;
    }
    // Equal column counts include scalar to scalar, so int to float costs 1 and float3 to int3
    // costs 1.
    if (from.cols == to.cols)
        return base;
    // A scalar broadcast to a vector: int to float3 costs 2 + 1 = 3.
    if (from.cols == 1)
        return 2 + base;
    // Truncation keeps the leading components: float4 to float3 costs 4, and int4 to float2 costs
    // 5. Coerce warns on these costs.
    if (from.cols > to.cols)
        return 4 + base;
    // A vector never widens to more components, so float2 to float3 is impossible.
    return -1;
}

// Returns a copy with only the base type replaced, so shape, matrix flag and struct data are kept.
Type WithBase(Type t, BaseType b)
{
    t.base = b;
    return t;
}

// Float wins over everything, and otherwise the result is Int, so bool with bool gives Int here.
// Callers that want a bool result test for two bools first.
BaseType ArithmeticBase(BaseType a, BaseType b)
{
    if (a == BaseType::Float || b == BaseType::Float)
        return BaseType::Float;
    return BaseType::Int;
}

bool IsComparisonOp(Op op)
{
    return op == Op::Less || op == Op::Greater || op == Op::LessEq || op == Op::GreaterEq || op == Op::Equal ||
           op == Op::NotEqual;
}

// ---- semantics ----

bool ParseIndexed(const std::string &s, const char *prefix, int &index)
{
    // Succeeds when s starts with prefix followed by nothing, which gives index 0, or by one or
    // two decimal digits: "TEXCOORD" gives 0, "TEXCOORD12" gives 12, "TEXCOORD123" and "TEXCOORDx"
    // fail.
    const size_t n = strlen(prefix);
    if (s.compare(0, n, prefix) != 0)
        return false;
    const std::string rest = s.substr(n);
    if (rest.empty()) {
        index = 0;
        return true;
    }
    // With at most two digits and no sign, std::stoi cannot overflow or return a negative index.
    if (rest.size() > 2 || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    index = std::stoi(rest);
    return true;
}

bool ParseVaryingSemantic(const std::string &s, Semantic &out)
{
    // Maps the semantic names and their aliases to a kind and an index, and leaves out unchanged
    // when nothing matches.
    int i = 0;
    if (s == "POSITION" || s == "POSITION0" || s == "HPOS") { out = {SemanticKind::Position, 0}; return true; }
    if (s == "NORMAL" || s == "NORMAL0") { out = {SemanticKind::Normal, 0}; return true; }
    if (s == "COLOR" || s == "COLOR0" || s == "COL" || s == "COL0" || s == "DIFFUSE") { out = {SemanticKind::Color, 0}; return true; }
    if (s == "COLOR1" || s == "COL1" || s == "SPECULAR") { out = {SemanticKind::Color, 1}; return true; }
    if (s == "BCOL0") { out = {SemanticKind::BackColor, 0}; return true; }
    if (s == "BCOL1") { out = {SemanticKind::BackColor, 1}; return true; }
    if (s == "FOG" || s == "FOGC" || s == "FOGCOORD") { out = {SemanticKind::Fog, 0}; return true; }
    if (s == "PSIZE" || s == "PSIZ") { out = {SemanticKind::PointSize, 0}; return true; }
    if (s == "WPOS") { out = {SemanticKind::WPos, 0}; return true; }
    if (s == "FACE") { out = {SemanticKind::Face, 0}; return true; }
    if (s == "DEPTH" || s == "DEPR") { out = {SemanticKind::Depth, 0}; return true; }
    // The "TEX" short form needs something after the prefix, so a bare "TEX" is not TexCoord 0,
    // while a bare "TEXCOORD" is. Only indices 0..7 are accepted: "TEX7" is taken, while
    // "TEXCOORD8" and "TEX08" are rejected.
    if ((ParseIndexed(s, "TEXCOORD", i) || (s.size() > 3 && ParseIndexed(s, "TEX", i))) && i < 8) {
        out = {SemanticKind::TexCoord, i};
        return true;
    }
    return false;
}

// Checks a parsed semantic against the stage and the direction. s is passed by reference because a
// fragment-program POSITION input is rewritten to WPos, and that rewritten kind is what the
// binding stores.
bool SemanticAllowed(Stage stage, bool output, Semantic &s)
{
    switch (s.kind) {
    case SemanticKind::Position:
        if (stage == Stage::Fragment && !output) {
            s.kind = SemanticKind::WPos;   // a vertex output struct read by the fragment program
            return true;
        }
        return stage == Stage::Vertex;
    case SemanticKind::Normal: return stage == Stage::Vertex && !output;
    // Colours are allowed everywhere except as fragment outputs with an index other than 0, so a
    // fragment program may write COLOR0 but not COLOR1.
    case SemanticKind::Color: return !(stage == Stage::Fragment && output && s.index != 0);
    case SemanticKind::BackColor: return stage == Stage::Vertex && output;
    case SemanticKind::TexCoord: return !(stage == Stage::Fragment && output);
    case SemanticKind::Fog: return !(stage == Stage::Fragment && output);
    case SemanticKind::PointSize: return stage == Stage::Vertex && output;
    case SemanticKind::WPos: return stage == Stage::Fragment && !output;
    case SemanticKind::Face: return stage == Stage::Fragment && !output;
    case SemanticKind::Depth: return stage == Stage::Fragment && output;
    }
    // Reached only for a kind outside the cases above, which is then refused.
    return false;
}

bool ParseSamplerUnit(const std::string &s, int &unit)
{
    // Accepts "TEXUNITn" or "TEXn" with one or two digits. "TEXUNIT" would parse as unit 0 and is
    // excluded here, and "TEX" already fails the size test. The range against kMaxTextureUnits is
    // checked later, in BuildInterface.
    return (ParseIndexed(s, "TEXUNIT", unit) || (s.size() > 3 && ParseIndexed(s, "TEX", unit))) && s != "TEXUNIT" &&
           s != "TEX";
}

// ---- the checker ----

class Checker
{
public:
    // The scope pushed here is the program scope. It stays at m_scopes.front() for the checker's
    // lifetime, and Declare recognises it by m_scopes.size() == 1.
    Checker(TranslationUnit &unit, Stage stage, Diagnostics &diag) : m_unit(unit), m_stage(stage), m_diag(diag)
    {
        m_scopes.emplace_back();
    }

    bool Run(const std::string &entry, ProgramInterface &out);

private:
    // scopes
    void PushScope() { m_scopes.emplace_back(); }
    void PopScope() { m_scopes.pop_back(); }
    void Declare(VarDecl *var);
    VarDecl *LookUp(const std::string &name) const;

    // declarations
    void CheckGlobal(VarDecl *var);
    void CheckFunction(FunctionDecl *fn);
    // Compares parameter types only, so two declarations that differ only in parameter direction
    // or return type count as the same signature.
    static bool SameSignature(const FunctionDecl *a, const FunctionDecl *b);

    // statements
    void CheckStmt(Stmt *s);
    void CheckCondition(ExprPtr &e, const char *what);
    void CheckVarInit(VarDecl *var);

    // expressions
    void CheckExpr(ExprPtr &e);
    // Takes ownership of e and returns e itself when no conversion is needed. Otherwise it returns
    // a ConvertExpr that owns e and carries the target type, or e re-typed as Error when the
    // conversion is impossible.
    ExprPtr Coerce(ExprPtr e, const Type &to, const std::string &what);
    void CoerceInPlace(ExprPtr &e, const Type &to, const std::string &what) { e = Coerce(std::move(e), to, what); }
    // The walk down to the root variable reports its errors through m_diag. The shown callers
    // ignore the returned flag.
    bool RequireLValue(const Expr *e, const char *what);
    void CheckUnary(ExprPtr &e);
    void CheckBinary(ExprPtr &e);
    void CheckAssign(ExprPtr &e);
    void CheckConditional(ExprPtr &e);
    void CheckCall(ExprPtr &e);
    void CheckIntrinsic(CallExpr *call, int index);
    void CheckConstruct(ExprPtr &e);
    void CheckCast(ExprPtr &e);
    void CheckMember(ExprPtr &e);
    void CheckIndex(ExprPtr &e);
    // Returns null after reporting an error when the declared type is not numeric.
    ExprPtr ListToConstructor(InitListExpr *list, const Type &type);

    // after checking
    void MarkReachable(FunctionDecl *entry);
    void CheckStageRules(FunctionDecl *fn);
    void BuildInterface(FunctionDecl *entry, ProgramInterface &out);
    void AddVaryings(const Type &type, const std::string &semantic, const std::string &name, int param,
                     std::vector<int> &fields, bool output, int line, ProgramInterface &out);

    void Error(int line, const std::string &m) { m_diag.Error(line, m); }

    TranslationUnit &m_unit;
    Stage m_stage;
    Diagnostics &m_diag;
    // Innermost scope last. Each map holds declarations owned by the tree, not by the checker.
    std::vector<std::map<std::string, VarDecl *>> m_scopes;
    // Every declaration of each name, prototypes included, in the order CheckFunction met them.
    // Overload resolution and duplicate checks read these lists.
    std::map<std::string, std::vector<FunctionDecl *>> m_functions;
    // Set only while a function body is checked; return statements take the expected type from it.
    FunctionDecl *m_current = nullptr;
    // Loop nesting depth; break and continue are errors while it is zero.
    int m_loops = 0;
};

// Only the innermost scope is searched, so a local may shadow a global or an outer local. When a
// declaration is rejected, the first one keeps the name.
void Checker::Declare(VarDecl *var)
{
    auto &scope = m_scopes.back();
    if (scope.count(var->name)) {
        Error(var->line, "\"" + var->name + "\" redefined");
        return;
    }
    // At program scope a variable may not reuse the name of a function seen earlier. CheckFunction
    // handles the reverse order.
    if (m_scopes.size() == 1 && m_functions.count(var->name)) {
        Error(var->line, "\"" + var->name + "\" is already a function");
        return;
    }
    scope[var->name] = var;
}

VarDecl *Checker::LookUp(const std::string &name) const
{
    // Searches innermost first, so the nearest shadowing declaration wins.
    for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it) {
        auto found = it->find(name);
        if (found != it->end())
            return found->second;
    }
    return nullptr;
}

bool Checker::Run(const std::string &entryName, ProgramInterface &out)
{
    // Globals and functions are checked in source order, so a body can use only globals declared
    // above it. A call to a function defined further down is undefined unless a prototype comes
    // first.
    for (const TopDecl &d : m_unit.order) {
        // Stops once Diagnostics reports too many messages, rather than piling up more.
        if (m_diag.TooMany())
            return false;
        if (d.kind == DeclKind::Var)
            CheckGlobal(d.var);
        else if (d.kind == DeclKind::Function)
            CheckFunction(d.function);
    }
    // Reachability, stage rules and the interface all expect a fully typed tree, so they never run
    // after a type error.
    if (m_diag.HasErrors())
        return false;

    // The entry: exactly one definition of that name.
    FunctionDecl *entry = nullptr;
    // Only definitions with a body count, so a prototype plus its definition is fine, but two
    // overloads with bodies both count and are rejected as an overloaded entry.
    int definitions = 0;
    for (const auto &fn : m_unit.functions) {
        if (fn->name == entryName && fn->body) {
            entry = fn.get();
            ++definitions;
        }
    }
    if (!entry) {
        Error(1, "entry function \"" + entryName + "\" not found");
        return false;
    }
    if (definitions > 1) {
        Error(entry->line, "entry function \"" + entryName + "\" is overloaded");
        return false;
    }
    // Reachability comes first because the stage rules look only at reachable bodies. An unused
    // helper may use intrinsics of the other stage.
    MarkReachable(entry);
    for (const auto &fn : m_unit.functions)
        if (fn->reachable && fn->body)
            CheckStageRules(fn.get());
    if (m_diag.HasErrors())
        return false;
    BuildInterface(entry, out);
    return !m_diag.HasErrors();
}

void Checker::CheckGlobal(VarDecl *var)
{
    // Uniform globals accept only a sampler-unit semantic, and only on samplers. Static globals
    // accept no semantic, and a const static global needs an initialiser.
    if (var->storage == Storage::Uniform) {
        if (var->type.IsStruct())
            Error(var->line, "uniform structs are not supported (\"" + var->name + "\")");
        if (!var->semantic.empty()) {
            int unit;
            if (!var->type.IsSampler() || !ParseSamplerUnit(var->semantic, unit))
                Error(var->line, "semantic " + var->semantic + " is not supported on uniform \"" + var->name + "\"");
        }
    } else {
        if (var->type.IsSampler())
            Error(var->line, "samplers must be uniform (\"" + var->name + "\")");
        if (!var->semantic.empty())
            Error(var->line, "static variables take no semantic (\"" + var->name + "\")");
        if (var->isConst && !var->init)
            Error(var->line, "const variable \"" + var->name + "\" needs an initialiser");
    }
    // A sampler initialiser is reported without being checked. Declaring after the initialiser
    // means the initialiser cannot see the variable it initialises.
    if (var->init && var->type.IsSampler())
        Error(var->line, "samplers cannot be initialised");
    else
        CheckVarInit(var);
    Declare(var);
}

void Checker::CheckVarInit(VarDecl *var)
{
    if (!var->init)
        return;
    // An initialiser list is first rebuilt as a constructor of the declared type, then checked and
    // coerced like any other initialiser.
    if (var->init->kind == ExprKind::InitList) {
        var->init = ListToConstructor(static_cast<InitListExpr *>(var->init.get()), var->type);
        // ListToConstructor already reported the problem; the list node has been released and the
        // variable is left without an initialiser.
        if (!var->init)
            return;
    }
    CheckExpr(var->init);
    CoerceInPlace(var->init, var->type, "initialisation of \"" + var->name + "\"");
}

bool Checker::SameSignature(const FunctionDecl *a, const FunctionDecl *b)
{
    if (a->params.size() != b->params.size())
        return false;
    for (size_t i = 0; i < a->params.size(); ++i)
        if (a->params[i]->type != b->params[i]->type)
            return false;
    return true;
}

void Checker::CheckFunction(FunctionDecl *fn)
{
    // The name is compared with globals declared earlier; Declare catches a global declared after
    // the function.
    if (m_scopes.front().count(fn->name)) {
        Error(fn->line, "\"" + fn->name + "\" is already a variable");
        return;
    }
    if (FindIntrinsic(fn->name) >= 0)
        m_diag.Warning(fn->line, "function \"" + fn->name + "\" hides the built-in of that name");
    if (fn->returnType.IsSampler())
        Error(fn->line, "functions cannot return samplers");
    for (auto &p : fn->params)
        if (p->type.IsSampler() && p->dir != ParamDir::In)
            Error(p->line, "sampler parameter \"" + p->name + "\" cannot be out or inout");
    // Each earlier declaration with the same parameter types is compared with this one. A
    // prototype and a definition are linked through definition in whichever order they appear, so
    // MarkReachable can follow calls resolved to the prototype.
    for (FunctionDecl *other : m_functions[fn->name]) {
        if (!SameSignature(other, fn))
            continue;
        if (other->returnType != fn->returnType)
            Error(fn->line, "\"" + fn->name + "\" redeclared with another return type");
        if (other->body && fn->body)
            Error(fn->line, "function \"" + fn->name + "\" redefined");
        if (!other->body && fn->body)
            other->definition = fn;
        if (other->body && !fn->body)
            fn->definition = other;
    }
    // Recorded even after a reported conflict, so later calls still resolve against it.
    m_functions[fn->name].push_back(fn);
    if (!fn->body)
        return;

    // Parameters share one scope with the top-level statements of the body, which are checked here
    // directly rather than as a Block. A local that reuses a parameter name is therefore reported
    // as redefined.
    PushScope();
    m_current = fn;
    for (auto &p : fn->params)
        Declare(p.get());
    for (auto &s : fn->body->body) {
        CheckStmt(s.get());
        if (m_diag.TooMany())
            break;
    }
    m_current = nullptr;
    PopScope();
}

// Only scalars are accepted, and they are coerced to bool. A float condition gets a ConvertExpr,
// while a float2 condition is an error.
void Checker::CheckCondition(ExprPtr &e, const char *what)
{
    CheckExpr(e);
    if (e->type.IsError())
        return;
    if (!e->type.IsScalar()) {
        Error(e->line, std::string("the condition of ") + what + " must be a scalar, not " + TypeName(e->type));
        return;
    }
    CoerceInPlace(e, Type::Scalar(BaseType::Bool), what);
}

void Checker::CheckStmt(Stmt *s)
{
    switch (s->kind) {
    case StmtKind::Block: {
        PushScope();
        // A nested block gets its own scope, so its declarations vanish at the closing brace.
        for (auto &inner : static_cast<BlockStmt *>(s)->body)
            CheckStmt(inner.get());
        PopScope();
        break;
    }
    case StmtKind::Decl:
        // Each variable's initialiser is checked before the variable is declared. In float x = x;
        // the right-hand x is therefore an outer x, or undefined.
        for (auto &var : static_cast<DeclStmt *>(s)->vars) {
            if (var->type.IsSampler())
                Error(var->line, "samplers must be uniform (\"" + var->name + "\")");
            CheckVarInit(var.get());
            Declare(var.get());
        }
        break;
    case StmtKind::Expr:
        CheckExpr(static_cast<ExprStmt *>(s)->expr);
        break;
    case StmtKind::If: {
        auto *i = static_cast<IfStmt *>(s);
        CheckCondition(i->cond, "if");
        // Each branch gets a scope of its own, so a declaration used as a bare branch statement
        // does not leak out.
        PushScope();
        CheckStmt(i->then.get());
        PopScope();
        if (i->otherwise) {
            PushScope();
            CheckStmt(i->otherwise.get());
            PopScope();
        }
        break;
    }
    case StmtKind::For:
    case StmtKind::While:
    case StmtKind::DoWhile: {
        auto *l = static_cast<LoopStmt *>(s);
        // The outer scope holds the init declarations, visible to the condition, step and body.
        // The body gets an inner scope, and m_loops counts only while the body is checked.
        PushScope();
        if (l->init)
            CheckStmt(l->init.get());
        if (l->cond)
            CheckCondition(l->cond, s->kind == StmtKind::For ? "for" : "while");
        if (l->step)
            CheckExpr(l->step);
        ++m_loops;
        PushScope();
        CheckStmt(l->body.get());
        PopScope();
        --m_loops;
        PopScope();
        break;
    }
    case StmtKind::Return: {
        auto *r = static_cast<ReturnStmt *>(s);
        // m_current is always set here, because CheckStmt is reached only from CheckFunction while
        // a body is being checked.
        const Type &want = m_current->returnType;
        if (!r->value) {
            if (!want.IsVoid())
                Error(s->line, "function \"" + m_current->name + "\" must return a value");
        } else {
            CheckExpr(r->value);
            if (want.IsVoid())
                Error(s->line, "void function \"" + m_current->name + "\" returns a value");
            else
                CoerceInPlace(r->value, want, "return");
        }
        break;
    }
    case StmtKind::Break:
    case StmtKind::Continue:
        if (m_loops == 0)
            Error(s->line, s->kind == StmtKind::Break ? "break outside a loop" : "continue outside a loop");
        break;
    // Whether discard is allowed depends on the stage; CheckStageRules reports it, for reachable
    // functions only.
    case StmtKind::Discard:
    case StmtKind::Empty:
        break;
    }
}

ExprPtr Checker::Coerce(ExprPtr e, const Type &to, const std::string &what)
{
    // Already-failed operands and identical types pass through untouched, so no error is reported
    // twice.
    if (e->type.IsError() || to.IsError() || e->type == to)
        return e;
    const int cost = ConversionCost(e->type, to);
    if (cost < 0) {
        Error(e->line, "cannot convert " + TypeName(e->type) + " to " + TypeName(to) + " in " + what);
        // Re-typing the node as Error silences the checks of the enclosing expressions.
        e->type = Type::Error();
        return e;
    }
    // Truncation, such as float4 to float3, is allowed but warned about. Widening and base
    // changes, such as int to float3, convert silently.
    if (cost >= 4)
        m_diag.Warning(e->line, "implicit truncation of " + TypeName(e->type) + " to " + TypeName(to) + " in " + what);
    // The line is saved first because e is moved into the new node.
    const int line = e->line;
    auto c = std::make_unique<ConvertExpr>(line, std::move(e));
    c->type = to;
    return c;
}

bool Checker::RequireLValue(const Expr *e, const char *what)
{
    // Members, indices and swizzles are writable exactly when their root variable is. Assigning to
    // v.xy[0] walks down to v.
    switch (e->kind) {
    case ExprKind::Name: {
        const VarDecl *v = static_cast<const NameExpr *>(e)->var;
        // An unresolved name has already been reported by CheckExpr.
        if (!v)
            return false;
        if (v->storage == Storage::Uniform) {
            Error(e->line, std::string("cannot ") + what + " the uniform \"" + v->name + "\"");
            return false;
        }
        if (v->isConst) {
            Error(e->line, std::string("cannot ") + what + " the constant \"" + v->name + "\"");
            return false;
        }
        return true;
    }
    case ExprKind::Member:
        return RequireLValue(static_cast<const MemberExpr *>(e)->object.get(), what);
    case ExprKind::Index:
        return RequireLValue(static_cast<const IndexExpr *>(e)->object.get(), what);
    case ExprKind::Swizzle: {
        const auto *s = static_cast<const SwizzleExpr *>(e);
        // A repeated component, as in v.xx = ..., has no single destination per component, so such
        // a swizzle cannot be written.
        for (int i = 0; i < s->count; ++i)
            for (int j = i + 1; j < s->count; ++j)
                if (s->comp[i] == s->comp[j]) {
                    Error(e->line, std::string("cannot ") + what + " a swizzle that repeats a component");
                    return false;
                }
        return RequireLValue(s->object.get(), what);
    }
    default:
        // Operands already in error stay silent; a literal or call target gets the message.
        if (!e->type.IsError())
            Error(e->line, std::string("cannot ") + what + " this expression");
        return false;
    }
}

void Checker::CheckExpr(ExprPtr &e)
{
    // Each case sets e->type. CheckMember may replace e itself with a SwizzleExpr, which is why
    // the node is passed by reference.
    switch (e->kind) {
    case ExprKind::Literal:
        break;   // typed by the parser
    case ExprKind::Name: {
        auto *n = static_cast<NameExpr *>(e.get());
        // The resolved declaration is kept in the node; RequireLValue, MarkReachable and
        // EvaluateConstant rely on it.
        n->var = LookUp(n->name);
        if (!n->var) {
            // A name that exists only as a function or intrinsic gets a clearer message than
            // undefined.
            if (m_functions.count(n->name) || FindIntrinsic(n->name) >= 0)
                Error(e->line, "function \"" + n->name + "\" used as a value");
            else
                Error(e->line, "undefined variable \"" + n->name + "\"");
            e->type = Type::Error();
            break;
        }
        e->type = n->var->type;
        e->lvalue = true;
        break;
    }
    case ExprKind::Unary: CheckUnary(e); break;
    case ExprKind::Binary: CheckBinary(e); break;
    case ExprKind::Assign: CheckAssign(e); break;
    case ExprKind::Conditional: CheckConditional(e); break;
    case ExprKind::Call: CheckCall(e); break;
    case ExprKind::Construct: CheckConstruct(e); break;
    case ExprKind::Cast: CheckCast(e); break;
    case ExprKind::Member: CheckMember(e); break;
    case ExprKind::Index: CheckIndex(e); break;
    case ExprKind::InitList:
        Error(e->line, "initialiser lists are allowed in declarations only");
        e->type = Type::Error();
        break;
    case ExprKind::Convert:
    case ExprKind::Swizzle:
        break;   // made by the checker itself
    }
}

void Checker::CheckUnary(ExprPtr &e)
{
    auto *u = static_cast<UnaryExpr *>(e.get());
    CheckExpr(u->operand);
    const Type t = u->operand->type;
    if (t.IsError()) {
        e->type = t;
        return;
    }
    if (!t.IsNumeric()) {
        Error(e->line, std::string("operator ") + OpText(u->op) + " needs a numeric operand, not " + TypeName(t));
        e->type = Type::Error();
        return;
    }
    switch (u->op) {
    case Op::Neg:
    case Op::Plus:
        // Negating a bool promotes it to int of the same shape, so -true is an int.
        if (t.base == BaseType::Bool)
            CoerceInPlace(u->operand, WithBase(t, BaseType::Int), "negation");
        e->type = u->operand->type;
        break;
    case Op::Not:
        if (t.matrix) {
            Error(e->line, "operator ! does not apply to matrices");
            e->type = Type::Error();
            return;
        }
        // ! converts a numeric operand to bool of the same shape, so !float3 has type bool3.
        CoerceInPlace(u->operand, WithBase(t, BaseType::Bool), "operator !");
        e->type = u->operand->type;
        break;
    case Op::BitNot:
        Error(e->line, "bitwise operators are not supported");
        e->type = Type::Error();
        break;
    default:   // increments and decrements
        // Increments and decrements keep the operand's type. The operand must still be writable,
        // and the bool error does not stop that check.
        if (t.base == BaseType::Bool)
            Error(e->line, std::string("operator ") + OpText(u->op) + " does not apply to bool");
        RequireLValue(u->operand.get(), "modify");
        e->type = t;
        break;
    }
}

void Checker::CheckBinary(ExprPtr &e)
{
    auto *b = static_cast<BinaryExpr *>(e.get());
    CheckExpr(b->left);
    CheckExpr(b->right);
    const Type l = b->left->type, r = b->right->type;
    // Starting from Error means every early return below leaves the node marked failed.
    e->type = Type::Error();
    if (l.IsError() || r.IsError())
        return;
    const std::string opName = std::string("operator ") + OpText(b->op);
    if (b->op == Op::BitAnd || b->op == Op::BitOr || b->op == Op::BitXor || b->op == Op::Shl || b->op == Op::Shr) {
        Error(e->line, "bitwise operators are not supported");
        return;
    }
    if (!l.IsNumeric() || !r.IsNumeric()) {
        Error(e->line, opName + " cannot combine " + TypeName(l) + " and " + TypeName(r));
        return;
    }
    // && and || take scalars only and always produce bool.
    if (b->op == Op::And || b->op == Op::Or) {
        if (!l.IsScalar() || !r.IsScalar()) {
            Error(e->line, opName + " needs scalar operands");
            return;
        }
        CoerceInPlace(b->left, Type::Scalar(BaseType::Bool), opName);
        CoerceInPlace(b->right, Type::Scalar(BaseType::Bool), opName);
        e->type = Type::Scalar(BaseType::Bool);
        return;
    }
    // The common shape.
    Type shape;
    // Two matrices must match in shape, and a matrix combines with a scalar but never with a
    // vector. Comparisons of matrices are refused, and the result takes the matrix's shape.
    if (l.matrix || r.matrix) {
        if (l.matrix && r.matrix && (l.rows != r.rows || l.cols != r.cols)) {
            Error(e->line, opName + " cannot combine " + TypeName(l) + " and " + TypeName(r));
            return;
        }
        if ((l.matrix && r.IsVector()) || (r.matrix && l.IsVector())) {
            Error(e->line, opName + " cannot combine " + TypeName(l) + " and " + TypeName(r) +
                               " (use mul() for the matrix product)");
            return;
        }
        if (IsComparisonOp(b->op)) {
            Error(e->line, opName + " does not compare matrices");
            return;
        }
        shape = l.matrix ? l : r;
    } else if (l.cols == 1) {
        shape = r;
    } else if (r.cols == 1) {
        shape = l;
    } else {
        // Two vectors of different sizes work on the shorter one. For float4 + float2 the shape is
        // float2, and this warning is followed by Coerce's truncation warning on the float4.
        shape = l.cols <= r.cols ? l : r;
        if (l.cols != r.cols)
            m_diag.Warning(e->line, opName + " truncates " + TypeName(l.cols > r.cols ? l : r) + " to " +
                                        std::to_string(shape.cols) + " components");
    }
    if (IsComparisonOp(b->op)) {
        // Bools compare as bool only for == and !=. Ordering comparisons of bools compare them as
        // ints. Both operands, scalars included, take the full operand shape, so int2 < float
        // makes both sides float2 and gives bool2.
        BaseType base = (l.base == BaseType::Bool && r.base == BaseType::Bool) ? BaseType::Bool
                                                                               : ArithmeticBase(l.base, r.base);
        if (base == BaseType::Bool && b->op != Op::Equal && b->op != Op::NotEqual)
            base = BaseType::Int;
        const Type operand = WithBase(shape, base);
        CoerceInPlace(b->left, operand, opName);
        CoerceInPlace(b->right, operand, opName);
        e->type = WithBase(shape, BaseType::Bool);
        return;
    }
    // For float3 * 2 the right side becomes a float scalar, and the result is float3. Two bools
    // combine as int.
    const BaseType base = ArithmeticBase(l.base, r.base);
    // Scalars stay scalars next to vectors and matrices; only their base type changes.
    CoerceInPlace(b->left, l.IsScalar() ? Type::Scalar(base) : WithBase(shape, base), opName);
    CoerceInPlace(b->right, r.IsScalar() ? Type::Scalar(base) : WithBase(shape, base), opName);
    e->type = WithBase(shape, base);
}

void Checker::CheckAssign(ExprPtr &e)
{
    auto *a = static_cast<AssignExpr *>(e.get());
    CheckExpr(a->target);
    CheckExpr(a->value);
    const Type t = a->target->type;
    // The assignment has the target's type even when it fails, unless the target itself is in
    // error.
    e->type = t;
    if (t.IsError() || a->value->type.IsError())
        return;
    RequireLValue(a->target.get(), "assign to");
    const std::string opName = std::string("operator ") + OpText(a->op);
    // Plain assignment accepts any type except samplers and converts the value to the target's
    // type, truncating with a warning when needed.
    if (a->op == Op::Set) {
        if (t.IsSampler()) {
            Error(e->line, "samplers cannot be assigned");
            return;
        }
        CoerceInPlace(a->value, t, "assignment");
        return;
    }
    // Compound assignments need a numeric, non-bool target.
    if (!t.IsNumeric() || t.base == BaseType::Bool || !a->value->type.IsNumeric()) {
        Error(e->line, opName + " needs numeric operands, not " + TypeName(t) + " and " + TypeName(a->value->type));
        return;
    }
    // A scalar right side only changes its base: in float3 += 1 the 1 stays a scalar float. A
    // vector right side must convert to the whole target, so float3 += float4 truncates with a
    // warning.
    if (a->value->type.IsScalar())
        CoerceInPlace(a->value, Type::Scalar(t.base), opName);
    else
        CoerceInPlace(a->value, t, opName);
}

void Checker::CheckConditional(ExprPtr &e)
{
    auto *c = static_cast<ConditionalExpr *>(e.get());
    CheckExpr(c->cond);
    CheckExpr(c->ifTrue);
    CheckExpr(c->ifFalse);
    e->type = Type::Error();
    const Type ct = c->cond->type, a = c->ifTrue->type, b = c->ifFalse->type;
    if (ct.IsError() || a.IsError() || b.IsError())
        return;
    if (!ct.IsScalar() && !ct.IsVector()) {
        Error(e->line, "the condition of ?: must be a scalar or a vector, not " + TypeName(ct));
        return;
    }
    Type result;
    // Structs, samplers and matrices must match exactly on both sides.
    if (a.IsStruct() || b.IsStruct() || a.IsSampler() || b.IsSampler()) {
        if (a != b) {
            Error(e->line, "?: cannot choose between " + TypeName(a) + " and " + TypeName(b));
            return;
        }
        result = a;
    } else if (a.matrix || b.matrix) {
        if (a != b) {
            Error(e->line, "?: cannot choose between " + TypeName(a) + " and " + TypeName(b));
            return;
        }
        result = a;
    } else {
        // Other values follow the binary-operator rule: a scalar adopts the other side's shape,
        // and two vectors take the shorter. The base is bool only when both sides are bool.
        Type shape = a.cols == 1 ? b : b.cols == 1 ? a : (a.cols <= b.cols ? a : b);
        const BaseType base = (a.base == BaseType::Bool && b.base == BaseType::Bool) ? BaseType::Bool
                                                                                    : ArithmeticBase(a.base, b.base);
        result = WithBase(shape, base);
    }
    // The existing comment states the rule. For example, bool3 ? int3 : int3 gives float3, a
    // float2 value fails to convert, and a scalar value is broadcast.
    if (ct.IsVector()) {
        // A component-wise choice: both values become float vectors of the condition's size.
        if (!result.IsNumeric() || result.matrix) {
            Error(e->line, "a vector condition of ?: needs vector values");
            return;
        }
        result = Type::Vector(BaseType::Float, ct.cols);
        CoerceInPlace(c->cond, Type::Vector(BaseType::Bool, ct.cols), "?:");
    } else {
        CoerceInPlace(c->cond, Type::Scalar(BaseType::Bool), "?:");
    }
    CoerceInPlace(c->ifTrue, result, "?:");
    CoerceInPlace(c->ifFalse, result, "?:");
    e->type = result;
}

void Checker::CheckCall(ExprPtr &e)
{
    auto *call = static_cast<CallExpr *>(e.get());
    // Arguments are checked first. Any failed argument ends the call silently, so overload errors
    // never mention error types.
    for (auto &arg : call->args)
        CheckExpr(arg);
    e->type = Type::Error();
    for (auto &arg : call->args)
        if (arg->type.IsError())
            return;
    // A variable hides an intrinsic of the same name, but when a user function of that name also
    // exists, the function is used.
    if (LookUp(call->name) && !m_functions.count(call->name)) {
        Error(e->line, "\"" + call->name + "\" is not a function");
        return;
    }
    // Once a user function has the name, its overloads are the only candidates and an intrinsic of
    // that name is never considered.
    auto it = m_functions.find(call->name);
    if (it == m_functions.end()) {
        const int index = FindIntrinsic(call->name);
        if (index < 0) {
            Error(e->line, "undefined function \"" + call->name + "\"");
            return;
        }
        CheckIntrinsic(call, index);
        return;
    }
    // Overloads: the one whose conversions cost least; a tie is ambiguous.
    FunctionDecl *best = nullptr;
    int bestCost = 0;
    bool ambiguous = false;
    for (FunctionDecl *fn : it->second) {
        if (fn->params.size() != call->args.size())
            continue;
        int cost = 0;
        // The cost is the sum of the argument conversion costs. Out and inout parameters need the
        // exact type, and the loop stops at the first impossible argument.
        for (size_t i = 0; i < call->args.size() && cost >= 0; ++i) {
            const VarDecl &p = *fn->params[i];
            const int c = p.dir == ParamDir::In ? ConversionCost(call->args[i]->type, p.type)
                                                : (call->args[i]->type == p.type ? 0 : -1);
            cost = c < 0 ? -1 : cost + c;
        }
        if (cost < 0)
            continue;
        // Only the current best is compared, so a prototype followed by its definition counts once
        // and best stays the earlier declaration.
        if (best && SameSignature(best, fn))
            continue;   // a prototype and its definition
        // Given f(float) and f(float2), an int argument costs 1 and 3, so f(float) wins. Given
        // f(float2) and f(float3), a float costs 2 for each, so the call is ambiguous. A cheaper
        // candidate clears an earlier tie.
        if (!best || cost < bestCost) {
            best = fn;
            bestCost = cost;
            ambiguous = false;
        } else if (cost == bestCost) {
            ambiguous = true;
        }
    }
    std::string argTypes;
    for (auto &arg : call->args)
        argTypes += (argTypes.empty() ? "" : ", ") + TypeName(arg->type);
    if (!best) {
        Error(e->line, "no overload of \"" + call->name + "\" takes (" + argTypes + ")");
        return;
    }
    if (ambiguous) {
        Error(e->line, "call of \"" + call->name + "\" with (" + argTypes + ") is ambiguous");
        return;
    }
    // This may point to a prototype; MarkReachable follows its definition link.
    call->function = best;
    // In arguments are converted to the parameter type. Out and inout arguments are not converted,
    // because they already match exactly and must be writable.
    for (size_t i = 0; i < call->args.size(); ++i) {
        const VarDecl &p = *best->params[i];
        if (p.dir != ParamDir::In)
            RequireLValue(call->args[i].get(), "pass as out argument");
        else
            CoerceInPlace(call->args[i], p.type, "argument " + std::to_string(i + 1) + " of \"" + call->name + "\"");
    }
    e->type = best->returnType;
}

void Checker::CheckIntrinsic(CallExpr *call, int index)
{
    int count = 0;
    // Intrinsics(count) returns the whole table; index came from FindIntrinsic, and count is not
    // used here.
    const IntrinsicInfo &info = Intrinsics(count)[index];
    const std::string what = "\"" + call->name + "\"";
    if (static_cast<int>(call->args.size()) != info.arity) {
        Error(call->line, what + " takes " + std::to_string(info.arity) + " arguments");
        return;
    }
    // Set only once the arity matches, so CheckStageRules never sees a call that failed the arity
    // check.
    call->intrinsic = index;
    auto &args = call->args;
    const Type F = Type::Scalar(BaseType::Float);
    auto argName = [&](size_t i) { return "argument " + std::to_string(i + 1) + " of " + what; };
    auto requireNumeric = [&](bool allowMatrix) {
        for (size_t i = 0; i < args.size(); ++i) {
            const Type &t = args[i]->type;
            if (!t.IsNumeric() || (!allowMatrix && t.matrix)) {
                Error(call->line, argName(i) + " cannot be " + TypeName(t));
                return false;
            }
        }
        return true;
    };

    switch (info.kind) {
    case IntrinsicKind::Gen:
    case IntrinsicKind::Reduce:
    case IntrinsicKind::Refract: {
        if (!requireNumeric(false))
            return;
        // The shaped arguments fix a common size: the smallest vector among them, or float when
        // all are scalars. Refract shapes only its first two arguments and turns the rest into
        // float scalars. For a Gen call with (float3, float4, float), T is float3: the float4
        // truncates with a warning, the float is broadcast, and the result is float3.
        const size_t shaped = info.kind == IntrinsicKind::Refract ? 2 : args.size();
        int size = 0;
        for (size_t i = 0; i < shaped; ++i)
            if (args[i]->type.cols > 1)
                size = size == 0 ? args[i]->type.cols : std::min(size, static_cast<int>(args[i]->type.cols));
        const Type T = size > 1 ? Type::Vector(BaseType::Float, size) : F;
        for (size_t i = 0; i < args.size(); ++i)
            CoerceInPlace(args[i], i < shaped ? T : F, argName(i));
        // Reduce intrinsics give one float whatever the argument size.
        call->type = info.kind == IntrinsicKind::Reduce ? F : T;
        return;
    }
    case IntrinsicKind::Cross:
        if (!requireNumeric(false))
            return;
        // Both operands become float3, so a float4 truncates with a warning and a float2 fails.
        for (size_t i = 0; i < 2; ++i)
            CoerceInPlace(args[i], Type::Vector(BaseType::Float, 3), argName(i));
        call->type = Type::Vector(BaseType::Float, 3);
        return;
    case IntrinsicKind::Lit:
        if (!requireNumeric(false))
            return;
        // Three scalar arguments produce a float4.
        for (size_t i = 0; i < 3; ++i)
            CoerceInPlace(args[i], F, argName(i));
        call->type = Type::Vector(BaseType::Float, 4);
        return;
    case IntrinsicKind::AnyAll:
        if (!requireNumeric(false))
            return;
        call->type = Type::Scalar(BaseType::Bool);
        return;
    case IntrinsicKind::Transpose:
        // A matrix of r rows and c columns gives a float matrix of c rows and r columns.
        if (!args[0]->type.IsMatrix()) {
            Error(call->line, what + " needs a matrix");
            return;
        }
        call->type = Type::Matrix(BaseType::Float, args[0]->type.cols, args[0]->type.rows);
        return;
    case IntrinsicKind::Mul: {
        if (!requireNumeric(true))
            return;
        // Operands are converted to float in their own shape, and the shapes then decide the
        // product. A scalar scales the other operand. Two vectors give a float and need equal
        // sizes. A matrix times a vector needs cols == size and yields rows components, and a
        // vector times a matrix needs size == rows. Two matrices need a.cols == b.rows: 4x3 by 3x2
        // gives 4x2, but a result below two rows or columns is refused.
        const Type a = WithBase(args[0]->type, BaseType::Float), b = WithBase(args[1]->type, BaseType::Float);
        CoerceInPlace(args[0], a, argName(0));
        CoerceInPlace(args[1], b, argName(1));
        bool ok = true;
        if (a.IsScalar())
            call->type = b;
        else if (b.IsScalar())
            call->type = a;
        else if (a.IsVector() && b.IsVector()) {
            ok = a.cols == b.cols;
            call->type = F;
        } else if (a.matrix && b.IsVector()) {
            ok = a.cols == b.cols;
            call->type = Type::Vector(BaseType::Float, a.rows);
        } else if (a.IsVector() && b.matrix) {
            ok = a.cols == b.rows;
            call->type = Type::Vector(BaseType::Float, b.cols);
        } else {
            ok = a.cols == b.rows;
            if (ok && (a.rows < 2 || b.cols < 2))
                ok = false;
            call->type = Type::Matrix(BaseType::Float, a.rows, b.cols);
        }
        if (!ok) {
            Error(call->line, "mul() cannot multiply " + TypeName(args[0]->type) + " by " + TypeName(args[1]->type));
            call->type = Type::Error();
        }
        return;
    }
    case IntrinsicKind::Texture: {
        if (args[0]->type.base != info.sampler || args[0]->type.IsError()) {
            Error(call->line, argName(0) + " must be a " + TypeName(Type::Scalar(info.sampler)));
            return;
        }
        const Type &c = args[1]->type;
        // A fixed coordinate size comes from the table, and 0 marks the projective forms. A 2D
        // projective lookup keeps a float3 coordinate, needs float4 otherwise, and rejects a
        // float2.
        int size = info.coord;
        if (size == 0) {
            // The projective forms take the divisor as the last component.
            const int shortForm = info.sampler == BaseType::Sampler1D ? 2 : 3;
            size = c.VectorSize() == shortForm ? shortForm : 4;
        }
        const Type want = size == 1 ? F : Type::Vector(BaseType::Float, size);
        const int cost = ConversionCost(c, want);
        // Unlike Coerce, truncating coordinates, such as float4 for a float2 lookup, is an error
        // here rather than a warning.
        if (cost < 0 || cost >= 4 || !c.IsNumeric()) {
            Error(call->line, argName(1) + " must be " + TypeName(want) + ", not " + TypeName(c));
            return;
        }
        CoerceInPlace(args[1], want, argName(1));
        call->type = Type::Vector(BaseType::Float, 4);
        return;
    }
    }
}

ExprPtr Checker::ListToConstructor(InitListExpr *list, const Type &type)
{
    // Nested lists are flattened into one argument list, so float2x2 m = {{1, 2}, {3, 4}} becomes
    // a four-scalar constructor. CheckConstruct later checks the component count.
    auto c = std::make_unique<ConstructExpr>(list->line, type);
    std::function<bool(InitListExpr *)> flatten = [&](InitListExpr *l) {
        for (auto &item : l->items) {
            if (item->kind == ExprKind::InitList) {
                if (!flatten(static_cast<InitListExpr *>(item.get())))
                    return false;
            } else {
                // Items are moved out, leaving the original list empty; the caller then replaces
                // it with the result.
                c->args.push_back(std::move(item));
            }
        }
        return true;
    };
    if (!type.IsNumeric()) {
        Error(list->line, "initialiser lists can initialise numeric values only, not " + TypeName(type));
        return nullptr;
    }
    flatten(list);
    // A scalar initialised from one item, as in int i = {5};, gets the item itself, which
    // CheckVarInit then coerces.
    if (type.IsScalar() && c->args.size() == 1)
        return std::move(c->args[0]);
    return c;
}

void Checker::CheckConstruct(ExprPtr &e)
{
    // Arguments keep their own types; no ConvertExpr is inserted for them.
    auto *c = static_cast<ConstructExpr *>(e.get());
    for (auto &arg : c->args)
        CheckExpr(arg);
    e->type = Type::Error();
    const Type &t = c->target;
    if (!t.IsNumeric()) {
        Error(e->line, "cannot construct a value of type " + TypeName(t));
        return;
    }
    int components = 0;
    for (size_t i = 0; i < c->args.size(); ++i) {
        const Type &a = c->args[i]->type;
        if (a.IsError())
            return;
        // A matrix argument is allowed only as the sole argument of a matrix constructor.
        if (!a.IsNumeric() || (a.matrix && !(c->args.size() == 1 && t.matrix))) {
            Error(e->line, "argument " + std::to_string(i + 1) + " of the " + TypeName(t) + " constructor cannot be " +
                               TypeName(a));
            return;
        }
        components += a.Components();
    }
    // Copying a matrix needs the same shape; taking part of a matrix goes through a cast.
    if (c->args.size() == 1 && c->args[0]->type.matrix) {
        if (c->args[0]->type.rows != t.rows || c->args[0]->type.cols != t.cols) {
            Error(e->line, "cannot construct " + TypeName(t) + " from " + TypeName(c->args[0]->type) +
                               " (use a cast to take part of a matrix)");
            return;
        }
    } else if (t.IsScalar()) {
        if (c->args.size() != 1 || components != 1) {
            Error(e->line, "the " + TypeName(t) + " constructor takes one scalar");
            return;
        }
    } else if (!(c->args.size() == 1 && components == 1 && t.IsVector()) && components != t.Components()) {
        Error(e->line, "the " + TypeName(t) + " constructor needs " + std::to_string(t.Components()) +
                           " components, got " + std::to_string(components));
        return;
    }
    e->type = t;
}

void Checker::CheckCast(ExprPtr &e)
{
    auto *c = static_cast<CastExpr *>(e.get());
    CheckExpr(c->operand);
    const Type from = c->operand->type, to = c->target;
    e->type = Type::Error();
    if (from.IsError())
        return;
    bool ok = false;
    // Casts allow what implicit conversion warns about. A scalar goes to any numeric type, and a
    // vector to one with no more components: (float2)float4 passes, (float4)float2 fails. A matrix
    // goes to a matrix no larger in either dimension, but never between vector and matrix;
    // non-numeric types need the identical type.
    if (from.IsNumeric() && to.IsNumeric()) {
        if (from.IsScalar())
            ok = true;
        else if (!from.matrix && !to.matrix)
            ok = to.cols <= from.cols;
        else if (from.matrix && to.matrix)
            ok = to.rows <= from.rows && to.cols <= from.cols;
    } else {
        ok = from == to;
    }
    if (!ok) {
        Error(e->line, "cannot cast " + TypeName(from) + " to " + TypeName(to));
        return;
    }
    e->type = to;
}

void Checker::CheckMember(ExprPtr &e)
{
    auto *m = static_cast<MemberExpr *>(e.get());
    CheckExpr(m->object);
    const Type t = m->object->type;
    e->type = Type::Error();
    if (t.IsError())
        return;
    if (t.IsStruct()) {
        const auto &fields = t.structDecl->fields;
        // The field index is stored for later passes, and the first field with that name wins.
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].name == m->member) {
                m->field = static_cast<int>(i);
                e->type = fields[i].type;
                return;
            }
        }
        Error(e->line, "struct " + t.structDecl->name + " has no member \"" + m->member + "\"");
        return;
    }
    if (t.matrix) {
        Error(e->line, "matrix swizzles (." + m->member + ") are not supported");
        return;
    }
    if (!t.IsNumeric()) {
        Error(e->line, TypeName(t) + " has no member \"" + m->member + "\"");
        return;
    }
    // A swizzle: up to four of xyzw, or of rgba.
    auto s = std::make_unique<SwizzleExpr>(e->line, std::move(m->object));
    const std::string &name = m->member;
    static const char *const kSets[] = {"xyzw", "rgba"};
    // The set is chosen by the first letter, so mixing sets, as in .xg, fails, and components must
    // exist in the object. A float2 has no .z, and a scalar allows only .x or .r, repeated at most
    // four times, as in f.xxx.
    bool ok = name.size() >= 1 && name.size() <= 4;
    for (const char *set : kSets) {
        if (!ok || strchr(set, name[0]) == nullptr)
            continue;
        for (size_t i = 0; i < name.size(); ++i) {
            const char *p = strchr(set, name[i]);
            // strchr also matches the terminating NUL of the set, so a '\0' in the name is
            // rejected explicitly.
            if (!p || name[i] == '\0' || p - set >= t.cols) {
                ok = false;
                break;
            }
            s->comp[i] = static_cast<uint8_t>(p - set);
        }
        s->count = static_cast<uint8_t>(name.size());
        break;
    }
    // A count of zero means no set contained the first letter.
    if (!ok || s->count == 0) {
        Error(e->line, "invalid swizzle ." + name + " of " + TypeName(t));
        return;
    }
    s->type = s->count == 1 ? Type::Scalar(t.base) : Type::Vector(t.base, s->count);
    e = std::move(s);
}

void Checker::CheckIndex(ExprPtr &e)
{
    auto *x = static_cast<IndexExpr *>(e.get());
    CheckExpr(x->object);
    CheckExpr(x->index);
    const Type t = x->object->type;
    e->type = Type::Error();
    if (t.IsError() || x->index->type.IsError())
        return;
    if (!t.IsVector() && !t.IsMatrix()) {
        Error(e->line, "cannot index " + TypeName(t) + " (arrays are not supported)");
        return;
    }
    if (!x->index->type.IsScalar()) {
        Error(e->line, "an index must be a scalar");
        return;
    }
    // The index becomes int before the constant test, so v[2.9] on a float3 folds to 2 and passes,
    // while v[3] is out of range. Indices that do not fold are not checked.
    CoerceInPlace(x->index, Type::Scalar(BaseType::Int), "index");
    std::vector<double> v;
    // A matrix is indexed by row and yields a vector of cols components.
    const int limit = t.matrix ? t.rows : t.cols;
    if (EvaluateConstant(x->index.get(), v) && (v[0] < 0 || v[0] >= limit)) {
        Error(e->line, "index " + std::to_string(static_cast<long long>(v[0])) + " is out of range for " + TypeName(t));
        return;
    }
    e->type = t.matrix ? Type::Vector(t.base, t.cols) : Type::Scalar(t.base);
}

// ---- reachability and stage rules ----

template <typename F> void ForEachExpr(Expr *e, const F &f)
{
    // Visits in pre-order: each node before its children. Null children are skipped, and literals
    // and names have no children.
    if (!e)
        return;
    f(e);
    switch (e->kind) {
    case ExprKind::Unary: ForEachExpr(static_cast<UnaryExpr *>(e)->operand.get(), f); break;
    case ExprKind::Binary:
        ForEachExpr(static_cast<BinaryExpr *>(e)->left.get(), f);
        ForEachExpr(static_cast<BinaryExpr *>(e)->right.get(), f);
        break;
    case ExprKind::Assign:
        ForEachExpr(static_cast<AssignExpr *>(e)->target.get(), f);
        ForEachExpr(static_cast<AssignExpr *>(e)->value.get(), f);
        break;
    case ExprKind::Conditional: {
        auto *c = static_cast<ConditionalExpr *>(e);
        ForEachExpr(c->cond.get(), f);
        ForEachExpr(c->ifTrue.get(), f);
        ForEachExpr(c->ifFalse.get(), f);
        break;
    }
    case ExprKind::Call:
        for (auto &a : static_cast<CallExpr *>(e)->args)
            ForEachExpr(a.get(), f);
        break;
    case ExprKind::Construct:
        for (auto &a : static_cast<ConstructExpr *>(e)->args)
            ForEachExpr(a.get(), f);
        break;
    case ExprKind::Cast: ForEachExpr(static_cast<CastExpr *>(e)->operand.get(), f); break;
    case ExprKind::Convert: ForEachExpr(static_cast<ConvertExpr *>(e)->operand.get(), f); break;
    case ExprKind::Member: ForEachExpr(static_cast<MemberExpr *>(e)->object.get(), f); break;
    case ExprKind::Swizzle: ForEachExpr(static_cast<SwizzleExpr *>(e)->object.get(), f); break;
    case ExprKind::Index:
        ForEachExpr(static_cast<IndexExpr *>(e)->object.get(), f);
        ForEachExpr(static_cast<IndexExpr *>(e)->index.get(), f);
        break;
    case ExprKind::InitList:
        for (auto &a : static_cast<InitListExpr *>(e)->items)
            ForEachExpr(a.get(), f);
        break;
    default:
        break;
    }
}

// Calls onStmt on every statement and onExpr on every expression inside it. This includes
// declaration initialisers and a loop's init, condition and step.
template <typename S, typename E> void ForEachStmt(Stmt *s, const S &onStmt, const E &onExpr)
{
    if (!s)
        return;
    onStmt(s);
    switch (s->kind) {
    case StmtKind::Block:
        for (auto &inner : static_cast<BlockStmt *>(s)->body)
            ForEachStmt(inner.get(), onStmt, onExpr);
        break;
    case StmtKind::Decl:
        for (auto &v : static_cast<DeclStmt *>(s)->vars)
            ForEachExpr(v->init.get(), onExpr);
        break;
    case StmtKind::Expr: ForEachExpr(static_cast<ExprStmt *>(s)->expr.get(), onExpr); break;
    case StmtKind::If: {
        auto *i = static_cast<IfStmt *>(s);
        ForEachExpr(i->cond.get(), onExpr);
        ForEachStmt(i->then.get(), onStmt, onExpr);
        ForEachStmt(i->otherwise.get(), onStmt, onExpr);
        break;
    }
    case StmtKind::For:
    case StmtKind::While:
    case StmtKind::DoWhile: {
        auto *l = static_cast<LoopStmt *>(s);
        ForEachStmt(l->init.get(), onStmt, onExpr);
        ForEachExpr(l->cond.get(), onExpr);
        ForEachExpr(l->step.get(), onExpr);
        ForEachStmt(l->body.get(), onStmt, onExpr);
        break;
    }
    case StmtKind::Return: ForEachExpr(static_cast<ReturnStmt *>(s)->value.get(), onExpr); break;
    default:
        break;
    }
}

void Checker::MarkReachable(FunctionDecl *entry)
{
    // Depth-first over the call graph; a function met again while still on the path recurses.
    enum { Unvisited, Active, Done };
    // map::operator[] value-initialises to 0, which is Unvisited, so functions not yet seen need
    // no entry.
    std::map<FunctionDecl *, int> state;
    std::function<void(FunctionDecl *)> visit = [&](FunctionDecl *fn) {
        state[fn] = Active;
        fn->reachable = true;
        ForEachStmt(
            fn->body.get(), [](Stmt *) {},
            [&](Expr *e) {
                // Every variable a reachable body names is marked referenced: locals, parameters
                // and globals.
                if (e->kind == ExprKind::Name) {
                    if (VarDecl *v = static_cast<NameExpr *>(e)->var)
                        v->referenced = true;
                }
                if (e->kind != ExprKind::Call)
                    return;
                auto *call = static_cast<CallExpr *>(e);
                FunctionDecl *target = call->function;
                // Calls that did not resolve to a user function are skipped.
                if (!target)
                    return;
                // A call resolved to a prototype marks the prototype reachable, then continues at
                // its definition. A prototype with no definition is an error only when a reachable
                // call uses it.
                if (!target->body) {
                    target->reachable = true;
                    target = target->definition;
                    if (!target) {
                        Error(call->line, "function \"" + call->name + "\" is declared but never defined");
                        return;
                    }
                }
                // Active means the target is still on the current path, which includes a function
                // calling itself.
                const int s = state[target];
                if (s == Active)
                    Error(call->line, "recursive call of \"" + call->name + "\" (recursion is not supported)");
                else if (s == Unvisited)
                    visit(target);
            });
        state[fn] = Done;
    };
    visit(entry);
    // Static globals are initialised before the entry runs: what their initialisers use counts too.
    // Backwards: an initialiser names only earlier globals, which are then still to come.
    for (auto it = m_unit.globals.rbegin(); it != m_unit.globals.rend(); ++it) {
        VarDecl *g = it->get();
        // Calls in initialisers are reported only for static globals that reachable code, or
        // another such global, uses.
        if (g->storage != Storage::StaticGlobal || !g->referenced || !g->init)
            continue;
        ForEachExpr(g->init.get(), [&](Expr *e) {
            if (e->kind == ExprKind::Name && static_cast<NameExpr *>(e)->var)
                static_cast<NameExpr *>(e)->var->referenced = true;
            if (e->kind == ExprKind::Call && static_cast<CallExpr *>(e)->function)
                Error(e->line, "static initialisers cannot call user functions");
        });
    }
}

void Checker::CheckStageRules(FunctionDecl *fn)
{
    int count = 0;
    const IntrinsicInfo *table = Intrinsics(count);
    const char *stageName = m_stage == Stage::Vertex ? "vertex" : "fragment";
    ForEachStmt(
        fn->body.get(),
        [&](Stmt *s) {
            // Reported per statement, so each reachable discard in a vertex program gets its own
            // error.
            if (s->kind == StmtKind::Discard && m_stage != Stage::Fragment)
                Error(s->line, "discard is allowed in fragment programs only");
        },
        [&](Expr *e) {
            if (e->kind != ExprKind::Call || static_cast<CallExpr *>(e)->intrinsic < 0)
                return;
            const IntrinsicInfo &info = table[static_cast<CallExpr *>(e)->intrinsic];
            if ((info.stage == StageOnly::Vertex && m_stage != Stage::Vertex) ||
                (info.stage == StageOnly::Fragment && m_stage != Stage::Fragment))
                Error(e->line, std::string("\"") + info.name + "\" is not available in " + stageName + " programs");
        });
}

// ---- the entry's interface ----

void Checker::AddVaryings(const Type &type, const std::string &semantic, const std::string &name, int param,
                          std::vector<int> &fields, bool output, int line, ProgramInterface &out)
{
    const char *direction = output ? "output" : "input";
    // A struct contributes one binding per member, recursively. fields holds the member indices
    // from the parameter down to the current member, and name is the dotted path used in messages.
    if (type.IsStruct()) {
        if (!semantic.empty()) {
            Error(line, "struct \"" + name + "\" takes its semantics on its members");
            return;
        }
        const auto &members = type.structDecl->fields;
        for (size_t i = 0; i < members.size(); ++i) {
            fields.push_back(static_cast<int>(i));
            AddVaryings(members[i].type, members[i].semantic, name + "." + members[i].name, param, fields, output,
                        members[i].line, out);
            fields.pop_back();
        }
        return;
    }
    if (type.IsSampler()) {
        Error(line, "sampler \"" + name + "\" must be uniform");
        return;
    }
    if (type.matrix) {
        Error(line, "matrix \"" + name + "\" cannot be a varying " + direction);
        return;
    }
    // Every non-struct varying needs a semantic; the checks below look at the parsed form.
    if (semantic.empty()) {
        Error(line, "varying " + std::string(direction) + " \"" + name + "\" needs a semantic");
        return;
    }
    Semantic s;
    if (!ParseVaryingSemantic(semantic, s)) {
        Error(line, "unknown semantic " + semantic + " on \"" + name + "\"");
        return;
    }
    if (!SemanticAllowed(m_stage, output, s)) {
        Error(line, "semantic " + semantic + " is not available as a " +
                        (m_stage == Stage::Vertex ? "vertex " : "fragment ") + direction + " (\"" + name + "\")");
        return;
    }
    // The binding stores the parsed semantic, possibly rewritten from Position to WPos, next to
    // the original text. param is the entry parameter index, or -1 for the return value.
    VaryingBinding b{s, semantic, type, param, fields};
    auto &list = output ? out.outputs : out.inputs;
    // Outputs are compared by parsed kind and index, so COLOR and COL0 collide. Inputs may repeat
    // a semantic.
    if (output) {
        for (const VaryingBinding &other : list) {
            if (other.semantic.kind == s.kind && other.semantic.index == s.index) {
                Error(line, "semantic " + semantic + " is written twice (\"" + name + "\")");
                return;
            }
        }
    }
    list.push_back(std::move(b));
}

void Checker::BuildInterface(FunctionDecl *entry, ProgramInterface &out)
{
    out.stage = m_stage;
    out.entry = entry;
    std::vector<int> fields;
    for (size_t i = 0; i < entry->params.size(); ++i) {
        VarDecl &p = *entry->params[i];
        if (p.uniformParam)
            continue;
        const int index = static_cast<int>(i);
        // An inout parameter produces both an input and an output binding. Uniform parameters are
        // handled in the uniform pass below.
        if (p.dir == ParamDir::In || p.dir == ParamDir::InOut)
            AddVaryings(p.type, p.semantic, p.name, index, fields, false, p.line, out);
        if (p.dir == ParamDir::Out || p.dir == ParamDir::InOut)
            AddVaryings(p.type, p.semantic, p.name, index, fields, true, p.line, out);
    }
    // The return value is an output with no parameter index, and its messages use the name
    // entry().
    if (!entry->returnType.IsVoid())
        AddVaryings(entry->returnType, entry->returnSemantic, entry->name + "()", -1, fields, true, entry->line, out);
    else if (!entry->returnSemantic.empty())
        Error(entry->line, "a void entry function takes no semantic");
    // A missing POSITION is only a warning.
    if (m_stage == Stage::Vertex &&
        std::none_of(out.outputs.begin(), out.outputs.end(),
                     [](const VaryingBinding &b) { return b.semantic.kind == SemanticKind::Position; }))
        m_diag.Warning(entry->line, "the vertex program writes no POSITION");

    // Uniforms: the program-scope ones, then the entry's uniform parameters.
    std::vector<VarDecl *> uniforms;
    // Every uniform global is listed, whether referenced or not, followed by the entry's uniform
    // parameters in order.
    for (auto &g : m_unit.globals)
        if (g->storage == Storage::Uniform)
            uniforms.push_back(g.get());
    for (auto &p : entry->params) {
        if (!p->uniformParam)
            continue;
        if (p->type.IsStruct()) {
            Error(p->line, "uniform structs are not supported (\"" + p->name + "\")");
            continue;
        }
        if (!p->semantic.empty()) {
            int unit;
            if (!p->type.IsSampler() || !ParseSamplerUnit(p->semantic, unit))
                Error(p->line, "semantic " + p->semantic + " is not supported on uniform \"" + p->name + "\"");
        }
        uniforms.push_back(p.get());
    }
    bool used[kMaxTextureUnits] = {};
    for (VarDecl *v : uniforms) {
        // A uniform parameter with the same name as a uniform global is reported here.
        for (const UniformInfo &u : out.uniforms)
            if (u.name == v->name)
                Error(v->line, "uniform \"" + v->name + "\" declared twice");
        UniformInfo u;
        u.var = v;
        u.name = v->name;
        u.type = v->type;
        u.entryParam = v->storage == Storage::Param;
        int unit;
        // A sampler with no semantic fails ParseSamplerUnit and waits for the automatic pass. A
        // sampler whose explicit unit is rejected keeps that unit, so the automatic pass leaves it
        // alone.
        if (v->type.IsSampler() && ParseSamplerUnit(v->semantic, unit)) {
            if (unit >= kMaxTextureUnits)
                Error(v->line, "texture unit " + std::to_string(unit) + " is out of range");
            else if (used[unit])
                Error(v->line, "texture unit " + std::to_string(unit) + " is bound twice");
            else
                used[unit] = true;
            u.samplerUnit = unit;
        }
        // Non-sampler initialisers must fold; their values become the uniform's defaults.
        if (v->init && !v->type.IsSampler() && !EvaluateConstant(v->init.get(), u.defaults))
            Error(v->line, "the initialiser of uniform \"" + v->name + "\" must be constant");
        out.uniforms.push_back(std::move(u));
    }
    // Samplers that already have a unit (samplerUnit >= 0) are skipped; the rest take the lowest
    // free units in order. With s0 : TEXUNIT2 and two samplers without a semantic, those get units
    // 0 and 1.
    for (UniformInfo &u : out.uniforms) {
        if (!u.type.IsSampler() || u.samplerUnit >= 0)
            continue;
        int unit = 0;
        while (unit < kMaxTextureUnits && used[unit])
            ++unit;
        if (unit == kMaxTextureUnits) {
            Error(u.var->line, "too many samplers");
            // One error is enough: once the units run out, every remaining sampler would fail too.
            break;
        }
        used[unit] = true;
        u.samplerUnit = unit;
    }
}

// ---- constants ----

bool ConvertValues(const Type &from, const Type &to, std::vector<double> &v)
{
    // Reshapes a folded constant's values, then converts their base. A scalar is broadcast, and a
    // matrix keeps its top-left block through row-major indices: float3x3 to float2x2 takes values
    // 0, 1, 3 and 4. Anything else keeps the leading components and fails when there are too few.
    // Ints truncate toward zero and bools become 0 or 1: float3 (1.5, -2.7, 0) to int2 gives (1,
    // -2).
    std::vector<double> out;
    if (from.IsScalar() && to.Components() > 1) {
        out.assign(to.Components(), v[0]);
    } else if (from.matrix && to.matrix) {
        for (int r = 0; r < to.rows; ++r)
            for (int c = 0; c < to.cols; ++c)
                out.push_back(v[r * from.cols + c]);
    } else {
        if (static_cast<int>(v.size()) < to.Components())
            return false;
        out.assign(v.begin(), v.begin() + to.Components());
    }
    for (double &x : out) {
        if (to.base == BaseType::Int)
            x = std::trunc(x);
        else if (to.base == BaseType::Bool)
            x = x != 0 ? 1 : 0;
    }
    v.swap(out);
    return true;
}

} // namespace

bool EvaluateConstant(const Expr *e, std::vector<double> &values)
{
    // Values are flattened row-major. Only literals, const static globals, conversions, casts,
    // constructors, swizzles, unary - + !, and binary + - * / fold. Anything else, a const local
    // included, returns false.
    values.clear();
    if (!e || !e->type.IsNumeric())
        return false;
    switch (e->kind) {
    case ExprKind::Literal:
        values.push_back(static_cast<const LiteralExpr *>(e)->value);
        return true;
    case ExprKind::Name: {
        const VarDecl *v = static_cast<const NameExpr *>(e)->var;
        // A const static global folds through its own initialiser, recursively.
        return v && v->isConst && v->storage == Storage::StaticGlobal && EvaluateConstant(v->init.get(), values);
    }
    case ExprKind::Convert:
    case ExprKind::Cast: {
        const Expr *operand = e->kind == ExprKind::Convert ? static_cast<const ConvertExpr *>(e)->operand.get()
                                                           : static_cast<const CastExpr *>(e)->operand.get();
        return EvaluateConstant(operand, values) && ConvertValues(operand->type, e->type, values);
    }
    case ExprKind::Construct: {
        const auto *c = static_cast<const ConstructExpr *>(e);
        for (const auto &a : c->args) {
            std::vector<double> part;
            if (!EvaluateConstant(a.get(), part))
                return false;
            values.insert(values.end(), part.begin(), part.end());
        }
        // A single value fills a vector or matrix constructor, so float3(2) gives 2, 2, 2.
        // Converting to its own type then cuts the list to size and applies the base, so int2(1.9,
        // 2.5) gives 1, 2.
        if (values.size() == 1 && e->type.Components() > 1)
            values.assign(e->type.Components(), values[0]);
        return ConvertValues(e->type, e->type, values);
    }
    case ExprKind::Swizzle: {
        const auto *s = static_cast<const SwizzleExpr *>(e);
        std::vector<double> v;
        if (!EvaluateConstant(s->object.get(), v))
            return false;
        for (int i = 0; i < s->count; ++i)
            values.push_back(v[s->object->type.IsScalar() ? 0 : s->comp[i]]);
        return true;
    }
    case ExprKind::Unary: {
        const auto *u = static_cast<const UnaryExpr *>(e);
        if (!EvaluateConstant(u->operand.get(), values))
            return false;
        for (double &x : values) {
            // Increments and decrements fail the fold.
            if (u->op == Op::Neg) x = -x;
            else if (u->op == Op::Not) x = x != 0 ? 0 : 1;
            else if (u->op != Op::Plus) return false;
        }
        return true;
    }
    case ExprKind::Binary: {
        const auto *b = static_cast<const BinaryExpr *>(e);
        std::vector<double> l, r;
        if (!EvaluateConstant(b->left.get(), l) || !EvaluateConstant(b->right.get(), r))
            return false;
        // Operands are elementwise, with a one-value side broadcast, as in a matrix times a
        // scalar.
        const size_t n = std::max(l.size(), r.size());
        for (size_t i = 0; i < n; ++i) {
            const double x = l[l.size() == 1 ? 0 : i], y = r[r.size() == 1 ? 0 : i];
            double z;
            switch (b->op) {
            case Op::Add: z = x + y; break;
            case Op::Sub: z = x - y; break;
            case Op::Mul: z = x * y; break;
            case Op::Div:
                // Division by zero stops folding instead of producing an infinity.
                if (y == 0)
                    return false;
                // Int division truncates toward zero: 7/2 gives 3 and -7/2 gives -3.
                z = e->type.base == BaseType::Int ? std::trunc(x / y) : x / y;
                break;
            default: return false;
            }
            values.push_back(z);
        }
        return true;
    }
    default:
        return false;
    }
}

bool Check(TranslationUnit &unit, Stage stage, const std::string &entry, ProgramInterface &out, Diagnostics &diag)
{
    // A fresh Checker per call. It returns true only when no errors are recorded after all phases,
    // and fills out only when every phase has run.
    Checker checker(unit, stage, diag);
    return checker.Run(entry, out);
}

} // namespace cgc
