/*
 * Translates a checked Cg program into GLSL 1.20 source text. Run first gives each uniform a
 * stage-prefixed name and reports identifiers containing "__". It then builds struct, uniform and
 * static global declarations, prints every reachable function, and ends with a main() wrapper.
 * That wrapper copies built-in varyings into the entry parameters, calls the entry function and
 * copies its results to built-in outputs. Helper functions that expressions need are gathered
 * while the code is printed and placed ahead of everything else. Cg matrices are held transposed,
 * so products are printed with their operands reversed.
 */
#include "GlslBackend.h"

#include "Diagnostics.h"
#include "Intrinsics.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace cgc {

namespace {

// GLSL keywords, reserved words and built-in functions, and main: user names that are one of
// them are renamed.
bool IsGlslReserved(const std::string &name)
{
    // Built once on first use and shared by every later lookup.
    static const std::set<std::string> kWords = {
        "attribute", "const", "uniform", "varying", "centroid", "break", "continue", "do", "for", "while", "if",
        "else", "in", "out", "inout", "float", "int", "void", "bool", "true", "false", "invariant", "discard",
        "return", "mat2", "mat3", "mat4", "mat2x2", "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2",
        "mat4x3", "mat4x4", "vec2", "vec3", "vec4", "ivec2", "ivec3", "ivec4", "bvec2", "bvec3", "bvec4",
        "sampler1D", "sampler2D", "sampler3D", "samplerCube", "sampler1DShadow", "sampler2DShadow", "struct",
        "asm", "class", "union", "enum", "typedef", "template", "this", "packed", "goto", "switch", "default",
        "inline", "noinline", "volatile", "public", "static", "extern", "external", "interface", "long", "short",
        "double", "half", "fixed", "unsigned", "lowp", "mediump", "highp", "precision", "input", "output",
        "hvec2", "hvec3", "hvec4", "dvec2", "dvec3", "dvec4", "fvec2", "fvec3", "fvec4", "sampler2DRect",
        "sampler3DRect", "sampler2DRectShadow", "sizeof", "cast", "namespace", "using", "case", "flat", "smooth",
        "noperspective", "layout", "uint", "uvec2", "uvec3", "uvec4", "patch", "sample", "subroutine", "common",
        "partition", "active", "filter", "superp", "buffer", "shared", "resource", "coherent", "readonly",
        "writeonly", "restrict", "precise", "main",
        "radians", "degrees", "sin", "cos", "tan", "asin", "acos", "atan", "pow", "exp", "log", "exp2", "log2",
        "sqrt", "inversesqrt", "abs", "sign", "floor", "ceil", "fract", "mod", "min", "max", "clamp", "mix",
        "step", "smoothstep", "length", "distance", "dot", "cross", "normalize", "ftransform", "faceforward",
        "reflect", "refract", "matrixCompMult", "outerProduct", "transpose", "lessThan", "lessThanEqual",
        "greaterThan", "greaterThanEqual", "equal", "notEqual", "any", "all", "not", "texture1D",
        "texture1DProj", "texture1DLod", "texture1DProjLod", "texture2D", "texture2DProj", "texture2DLod",
        "texture2DProjLod", "texture3D", "texture3DProj", "texture3DLod", "texture3DProjLod", "textureCube",
        "textureCubeLod", "shadow1D", "shadow2D", "shadow1DProj", "shadow2DProj", "shadow1DLod", "shadow2DLod",
        "shadow1DProjLod", "shadow2DProjLod", "dFdx", "dFdy", "fwidth", "noise1", "noise2", "noise3", "noise4",
        "texture", "round", "trunc", "determinant", "inverse", "sinh", "cosh", "tanh"};
    return kWords.count(name) != 0;
}

// User names keep their spelling unless GLSL reserves them or they begin with "cg" or "gl_";
// those become "cgx_" + name. Every name the back end makes itself begins with "cg" and a
// letter other than x ("cgv_", "cgf_", "cgh_", "cgp_", "cgr"), so nothing collides.
std::string Ident(const std::string &name)
{
    // For example, "color" stays as it is, "main" becomes "cgx_main", "cgTint" becomes
    // "cgx_cgTint" and "gl_Foo" becomes "cgx_gl_Foo".
    if (IsGlslReserved(name) || name.compare(0, 2, "cg") == 0 || name.compare(0, 3, "gl_") == 0)
        return "cgx_" + name;
    return name;
}

// Prints up to 9 significant digits. If the text has no '.', 'e' or 'n' (inf, nan), ".0" is added
// so GLSL reads a float: 2 gives "2.0", and 1e+20 is left as it is.
std::string FormatFloat(double v)
{
    char buffer[40];
    snprintf(buffer, sizeof(buffer), "%.9g", v);
    std::string s = buffer;
    if (s.find_first_of(".en") == std::string::npos)
        s += ".0";
    // Negative values and negative zero are wrapped, so -0.5 gives "(-0.5)" and "a - -0.5" can
    // never print as "a --0.5".
    if (v < 0 || (v == 0 && std::signbit(v)))
        s = "(" + s + ")";
    return s;
}

std::string FormatValue(double v, BaseType base)
{
    if (base == BaseType::Bool)
        return v != 0 ? "true" : "false";
    if (base == BaseType::Int) {
        const long long i = static_cast<long long>(v);
        return i < 0 ? "(" + std::to_string(i) + ")" : std::to_string(i);
    }
    return FormatFloat(v);
}

// Maps component indices 0 to 3 onto swizzle letters.
const char kComponents[] = "xyzw";

// A GLSL built-in variable, or an expression standing in for one, and how many float components it
// holds. Resize uses the count to fit it to a binding's width.
struct BuiltinVar {
    const char *name;
    int size;   // 1 to 4 float components
};

// Builds one GLSL program in a single pass. m_body collects the text of the functions and main(),
// m_helpers collects the deduplicated helper code, and m_indent sets the four-space indent that
// Line applies.
class Writer
{
public:
    Writer(const TranslationUnit &unit, const ProgramInterface &program, Diagnostics &diag)
        : m_unit(unit), m_program(program), m_diag(diag)
    {
    }

    bool Run(GlslProgram &out);

private:
    // ---- output ----
    void Line(const std::string &text) { m_body += std::string(m_indent * 4, ' ') + text + "\n"; }

    // ---- names and types ----
    std::string VarName(const VarDecl *v) const
    {
        // Entry parameters marked uniform stay parameters inside the entry function.
        auto it = m_uniformNames.find(v);
        // The map entry is used only when the variable's storage is Uniform. An entry-function
        // parameter in the map with any other storage keeps its own identifier, and main() passes
        // the uniform to it as an argument.
        return it != m_uniformNames.end() && v->storage == Storage::Uniform ? it->second : Ident(v->name);
    }
    std::string Helper(const std::string &name, const std::string &code)
    {
        // Deduplication is keyed by the code, not the name. Two cgh_fmod helpers for float and
        // vec3 differ in text, so both are emitted and become GLSL overloads of one name.
        if (!m_helperSeen.count(code)) {
            m_helperSeen.insert(code);
            m_helpers += code;
        }
        return name;
    }

    // ---- expressions ----
    std::string Expr(const cgc::Expr *e);
    std::string Statement(const cgc::Expr *e);
    std::string Convert(const std::string &text, const Type &from, const Type &to);
    std::string Intrinsic(const CallExpr *call);
    std::string ModHelper(const Type &t);

    // ---- statements and declarations ----
    void Stmt(const cgc::Stmt *s);
    void Body(const cgc::Stmt *s);   // a nested statement, always in braces
    std::string Declarator(const VarDecl *v);
    void Function(const FunctionDecl *fn);
    void EntryWrapper();
    std::string Signature(const FunctionDecl *fn);

    // ---- varyings ----
    BuiltinVar Builtin(const Semantic &s, bool output) const;
    std::string BindingPath(const VaryingBinding &b) const;
    Type BindingType(const VaryingBinding &b) const;

    const TranslationUnit &m_unit;
    const ProgramInterface &m_program;
    Diagnostics &m_diag;
    std::map<const VarDecl *, std::string> m_uniformNames;
    std::string m_helpers;
    std::set<std::string> m_helperSeen;
    std::string m_body;
    int m_indent = 0;
};

std::string Writer::Convert(const std::string &text, const Type &from, const Type &to)
{
    // Equal types need no conversion and return the text unchanged.
    if (from == to)
        return text;
    const std::string target = GlslTypeName(to);
    if (to.matrix && from.IsScalar()) {
        // Cg fills every element; a GLSL matrix constructor would fill the diagonal only.
        std::string columns;
        // One vecC column per Cg row, matching the transposed layout. An int to float2x2
        // conversion prints "cgh_smear_mat2(float(i))", which has the helper body "mat2(vec2(x),
        // vec2(x))".
        for (int r = 0; r < to.rows; ++r)
            columns += std::string(r ? ", " : "") + "vec" + std::to_string(to.cols) + "(x)";
        const std::string name = "cgh_smear_" + target;
        Helper(name, target + " " + name + "(float x) { return " + target + "(" + columns + "); }\n");
        return name + "(" + Convert(text, from, Type::Scalar(BaseType::Float)) + ")";
    }
    // Constructors convert the base type, widen scalars and drop trailing components.
    return target + "(" + text + ")";
}

// Gives the name of an overload for type t, emitting it once. Both % and fmod go through it.
std::string Writer::ModHelper(const Type &t)
{
    const std::string type = GlslTypeName(t);
    // The int form relies on GLSL integer division, so the result is the remainder of the
    // quotient.
    if (t.base == BaseType::Int)
        return Helper("cgh_fmod", type + " cgh_fmod(" + type + " a, " + type + " b) { return a - b * (a / b); }\n");
    // The remainder of a division truncated towards zero, as C's fmod.
    return Helper("cgh_fmod", type + " cgh_fmod(" + type + " a, " + type + " b) { " + type +
                                  " q = a / b; return a - b * (sign(q) * floor(abs(q))); }\n");
}

// Every text this makes is an operand by itself: operators come wrapped in parentheses, all
// else is a name, a literal, a call or a member access. Each subexpression is printed once.
std::string Writer::Expr(const cgc::Expr *e)
{
    switch (e->kind) {
    case ExprKind::Literal:
        return FormatValue(static_cast<const LiteralExpr *>(e)->value, e->type.base);
    case ExprKind::Name:
        return VarName(static_cast<const NameExpr *>(e)->var);
    case ExprKind::Unary: {
        const auto *u = static_cast<const UnaryExpr *>(e);
        const std::string x = Expr(u->operand.get());
        switch (u->op) {
        case Op::Neg: return "(-" + x + ")";
        case Op::Plus: return x;
        // GLSL's ! takes a scalar bool only, so bool vectors go through not().
        case Op::Not: return e->type.IsVector() ? "not(" + x + ")" : "(!" + x + ")";
        case Op::PreInc: return "(++" + x + ")";
        case Op::PreDec: return "(--" + x + ")";
        case Op::PostInc: return "(" + x + "++)";
        case Op::PostDec: return "(" + x + "--)";
        default: return x;
        }
    }
    case ExprKind::Binary: {
        const auto *b = static_cast<const BinaryExpr *>(e);
        const std::string l = Expr(b->left.get()), r = Expr(b->right.get());
        // Cg's * on two matrices multiplies element by element, while GLSL's * would form a matrix
        // product.
        if (b->op == Op::Mul && b->left->type.matrix && b->right->type.matrix)
            return "matrixCompMult(" + l + ", " + r + ")";
        if (b->op == Op::Mod) {
            const Type &t = e->type;
            return ModHelper(t) + "(" + Convert(l, b->left->type, t) + ", " + Convert(r, b->right->type, t) + ")";
        }
        // GLSL's relational operators take scalars only, and == on vectors yields a single bool,
        // so component-wise bool results use the vector functions. && and || keep their operator
        // form.
        if (b->left->type.IsVector() && e->type.base == BaseType::Bool && b->op != Op::And && b->op != Op::Or) {
            const char *fn = b->op == Op::Less ? "lessThan" : b->op == Op::Greater ? "greaterThan"
                           : b->op == Op::LessEq ? "lessThanEqual" : b->op == Op::GreaterEq ? "greaterThanEqual"
                           : b->op == Op::Equal ? "equal" : "notEqual";
            return std::string(fn) + "(" + l + ", " + r + ")";
        }
        return "(" + l + " " + OpText(b->op) + " " + r + ")";
    }
    case ExprKind::Assign: {
        const auto *a = static_cast<const AssignExpr *>(e);
        const std::string t = Expr(a->target.get()), v = Expr(a->value.get());
        // The same element-wise rule applies to *= between matrices.
        if (a->op == Op::MulSet && a->target->type.matrix && a->value->type.matrix)
            return "(" + t + " = matrixCompMult(" + t + ", " + v + "))";
        if (a->op == Op::ModSet) {
            const Type &tt = a->target->type;
            return "(" + t + " = " + ModHelper(tt) + "(" + t + ", " + Convert(v, a->value->type, tt) + "))";
        }
        return "(" + t + " " + OpText(a->op) + " " + v + ")";
    }
    case ExprKind::Conditional: {
        const auto *c = static_cast<const ConditionalExpr *>(e);
        // A bool-vector condition selects per component. It is converted to 0.0 or 1.0 per
        // component, and mix picks ifTrue where it is 1: bool3(true, false, true) takes x and z
        // from ifTrue. Both branches are evaluated.
        if (c->cond->type.IsVector()) {
            return "mix(" + Expr(c->ifFalse.get()) + ", " + Expr(c->ifTrue.get()) + ", " +
                   Convert(Expr(c->cond.get()), c->cond->type, e->type) + ")";
        }
        return "(" + Expr(c->cond.get()) + " ? " + Expr(c->ifTrue.get()) + " : " + Expr(c->ifFalse.get()) + ")";
    }
    case ExprKind::Call: {
        const auto *call = static_cast<const CallExpr *>(e);
        // Built-in Cg functions carry their table index and are printed by Intrinsic. User
        // functions are called by their Ident name.
        if (call->intrinsic >= 0)
            return Intrinsic(call);
        std::string s = Ident(call->name) + "(";
        for (size_t i = 0; i < call->args.size(); ++i)
            s += (i ? ", " : "") + Expr(call->args[i].get());
        return s + ")";
    }
    case ExprKind::Construct: {
        const auto *c = static_cast<const ConstructExpr *>(e);
        std::string s = GlslTypeName(c->target) + "(";
        for (size_t i = 0; i < c->args.size(); ++i)
            s += (i ? ", " : "") + Expr(c->args[i].get());
        return s + ")";
    }
    case ExprKind::Cast: {
        const auto *c = static_cast<const CastExpr *>(e);
        return Convert(Expr(c->operand.get()), c->operand->type, e->type);
    }
    case ExprKind::Convert: {
        const auto *c = static_cast<const ConvertExpr *>(e);
        if (c->operand->kind == ExprKind::Literal && e->type.IsScalar()) {
            // A literal takes the type it is converted to: 2 becomes 2.0 rather than float(2).
            std::vector<double> value;
            EvaluateConstant(e, value);
            return FormatValue(value[0], e->type.base);
        }
        return Convert(Expr(c->operand.get()), c->operand->type, e->type);
    }
    case ExprKind::Member: {
        const auto *m = static_cast<const MemberExpr *>(e);
        return Expr(m->object.get()) + "." + Ident(m->member);
    }
    case ExprKind::Swizzle: {
        const auto *s = static_cast<const SwizzleExpr *>(e);
        // A single-component swizzle of a scalar is the scalar itself. A wider one becomes a
        // constructor that repeats the value, so s.xxx prints "vec3(s)".
        if (s->object->type.IsScalar())   // GLSL has no swizzles of scalars
            return s->count == 1 ? Expr(s->object.get()) : Convert(Expr(s->object.get()), s->object->type, e->type);
        std::string letters;
        // comp holds component indices 0 to 3, printed as xyzw letters.
        for (int i = 0; i < s->count; ++i)
            letters += kComponents[s->comp[i]];
        return Expr(s->object.get()) + "." + letters;
    }
    case ExprKind::Index: {
        const auto *x = static_cast<const IndexExpr *>(e);
        return Expr(x->object.get()) + "[" + Expr(x->index.get()) + "]";
    }
    case ExprKind::InitList:
        break;
    }
    return "0";
}

std::string Writer::Intrinsic(const CallExpr *call)
{
    int count = 0;
    // Each argument is printed once, up front, and the cases below combine those texts.
    const IntrinsicInfo &info = Intrinsics(count)[call->intrinsic];
    const std::string name = info.name;
    std::vector<std::string> a;
    for (const auto &arg : call->args)
        a.push_back(Expr(arg.get()));
    auto join = [&](const std::string &fn) {
        std::string s = fn + "(";
        for (size_t i = 0; i < a.size(); ++i)
            s += (i ? ", " : "") + a[i];
        return s + ")";
    };
    const Type &t = call->type;
    switch (info.kind) {
    case IntrinsicKind::Mul:
        // A scalar operand makes mul an ordinary scaling, and two vectors make it a dot product.
        if (call->args[0]->type.IsScalar() || call->args[1]->type.IsScalar())
            return "(" + a[0] + " * " + a[1] + ")";
        if (call->args[0]->type.IsVector() && call->args[1]->type.IsVector())
            return join("dot");
        // With each matrix held as its transpose, every Cg product reads backwards in GLSL.
        return "(" + a[1] + " * " + a[0] + ")";
    case IntrinsicKind::AnyAll: {
        const Type &at = call->args[0]->type;
        // A scalar argument is just converted to bool. A vector one is converted to bvecN, since
        // GLSL any and all take bool vectors only.
        if (at.IsScalar())
            return Convert(a[0], at, Type::Scalar(BaseType::Bool));
        return name + "(" + Convert(a[0], at, Type::Vector(BaseType::Bool, at.cols)) + ")";
    }
    case IntrinsicKind::Lit:
        // Computes (1, max(n·l, 0), specular, 1), where specular is pow(n·h, m), or 0 when either
        // dot product is negative.
        return Helper("cgh_lit", "vec4 cgh_lit(float nl, float nh, float m) { return vec4(1.0, max(nl, 0.0), "
                                 "(nl < 0.0 || nh < 0.0) ? 0.0 : pow(nh, m), 1.0); }\n") +
               "(" + a[0] + ", " + a[1] + ", " + a[2] + ")";
    case IntrinsicKind::Texture: {
        // The w component of the coordinate carries the bias for tex2Dbias and the level for
        // tex2Dlod. The helpers split it from the xy lookup coordinate.
        if (name == "tex2Dbias")
            return Helper("cgh_tex2Dbias", "vec4 cgh_tex2Dbias(sampler2D s, vec4 c) { return texture2D(s, c.xy, c.w); }\n") +
                   "(" + a[0] + ", " + a[1] + ")";
        if (name == "tex2Dlod")
            return Helper("cgh_tex2Dlod", "vec4 cgh_tex2Dlod(sampler2D s, vec4 c) { return texture2DLod(s, c.xy, c.w); }\n") +
                   "(" + a[0] + ", " + a[1] + ")";
        static const std::map<std::string, std::string> kNames = {
            {"tex1D", "texture1D"}, {"tex1Dproj", "texture1DProj"}, {"tex2D", "texture2D"},
            {"tex2Dproj", "texture2DProj"}, {"tex3D", "texture3D"}, {"tex3Dproj", "texture3DProj"},
            {"texCUBE", "textureCube"}};
        // Every other texture function maps by name onto its GLSL 1.20 counterpart with the same
        // arguments.
        return join(kNames.at(name));
    }
    default:
        break;
    }
    if (name == "atan2") return join("atan");
    if (name == "frac") return join("fract");
    if (name == "lerp") return join("mix");
    if (name == "rsqrt") return join("inversesqrt");
    if (name == "ddx") return join("dFdx");
    if (name == "ddy") return join("dFdy");
    // Cg names with no same-named GLSL function are rewritten here. Anything else falls through to
    // a call of the same name.
    if (name == "saturate") return "clamp(" + a[0] + ", 0.0, 1.0)";
    // This rounds halves upward: 2.5 gives 3.0 and -2.5 gives -2.0.
    if (name == "round") return "floor(" + a[0] + " + 0.5)";
    // log10(x) = ln(x) / ln(10), and 1 / ln(10) ≈ 0.434294482.
    if (name == "log10") return "(log(" + a[0] + ") * 0.434294482)";
    if (name == "fmod") return ModHelper(t) + "(" + a[0] + ", " + a[1] + ")";
    return join(name);   // the same name in GLSL
}

// ---- statements ----

// An expression used as a statement, without the parentheses that wrap it as an operand.
std::string Writer::Statement(const cgc::Expr *e)
{
    std::string text = Expr(e);
    // Only assignments and unary operators are stripped, so "(a = b)" prints as "a = b". The size
    // check keeps very short texts as they are.
    if ((e->kind == ExprKind::Assign || e->kind == ExprKind::Unary) && text.size() > 2 && text[0] == '(' &&
        text.back() == ')')
        text = text.substr(1, text.size() - 2);
    return text;
}

std::string Writer::Declarator(const VarDecl *v)
{
    std::string s = Ident(v->name);
    if (v->init)
        s += " = " + Expr(v->init.get());
    return s;
}

void Writer::Body(const cgc::Stmt *s)
{
    // A block prints its own braces. Any other statement is wrapped, so an if or loop body is
    // always braced.
    if (s->kind == StmtKind::Block) {
        Stmt(s);
        return;
    }
    Line("{");
    ++m_indent;
    Stmt(s);
    --m_indent;
    Line("}");
}

void Writer::Stmt(const cgc::Stmt *s)
{
    switch (s->kind) {
    case StmtKind::Block:
        Line("{");
        ++m_indent;
        for (const auto &inner : static_cast<const BlockStmt *>(s)->body)
            Stmt(inner.get());
        --m_indent;
        Line("}");
        break;
    case StmtKind::Decl:
        // Each variable gets its own line with its own type.
        for (const auto &v : static_cast<const DeclStmt *>(s)->vars)
            Line(GlslTypeName(v->type) + " " + Declarator(v.get()) + ";");
        break;
    case StmtKind::Expr:
        Line(Statement(static_cast<const ExprStmt *>(s)->expr.get()) + ";");
        break;
    case StmtKind::If: {
        const auto *i = static_cast<const IfStmt *>(s);
        Line("if (" + Expr(i->cond.get()) + ")");
        Body(i->then.get());
        if (i->otherwise) {
            Line("else");
            Body(i->otherwise.get());
        }
        break;
    }
    case StmtKind::For: {
        const auto *l = static_cast<const LoopStmt *>(s);
        std::string init;
        if (l->init && l->init->kind == StmtKind::Decl) {
            const auto &vars = static_cast<const DeclStmt *>(l->init.get())->vars;
            // A for-loop declaration prints a single type, taken from its first variable, for all
            // its declarators.
            init = GlslTypeName(vars[0]->type) + " ";
            for (size_t i = 0; i < vars.size(); ++i)
                init += (i ? ", " : "") + Declarator(vars[i].get());
        } else if (l->init && l->init->kind == StmtKind::Expr) {
            init = Statement(static_cast<const ExprStmt *>(l->init.get())->expr.get());
        }
        // A missing condition or step leaves that slot empty, so a for with no condition loops
        // until it breaks.
        Line("for (" + init + "; " + (l->cond ? Expr(l->cond.get()) : std::string()) + "; " +
             (l->step ? Statement(l->step.get()) : std::string()) + ")");
        Body(l->body.get());
        break;
    }
    case StmtKind::While: {
        const auto *l = static_cast<const LoopStmt *>(s);
        Line("while (" + Expr(l->cond.get()) + ")");
        Body(l->body.get());
        break;
    }
    case StmtKind::DoWhile: {
        const auto *l = static_cast<const LoopStmt *>(s);
        Line("do");
        Body(l->body.get());
        Line("while (" + Expr(l->cond.get()) + ");");
        break;
    }
    case StmtKind::Return: {
        const auto *r = static_cast<const ReturnStmt *>(s);
        Line(r->value ? "return " + Expr(r->value.get()) + ";" : "return;");
        break;
    }
    case StmtKind::Break: Line("break;"); break;
    case StmtKind::Continue: Line("continue;"); break;
    case StmtKind::Discard: Line("discard;"); break;
    case StmtKind::Empty: break;
    }
}

std::string Writer::Signature(const FunctionDecl *fn)
{
    std::string s = GlslTypeName(fn->returnType) + " " + Ident(fn->name) + "(";
    for (size_t i = 0; i < fn->params.size(); ++i) {
        const VarDecl &p = *fn->params[i];
        // Cg in parameters print with no qualifier, which is GLSL's default.
        const char *dir = p.dir == ParamDir::Out ? "out " : p.dir == ParamDir::InOut ? "inout " : "";
        s += (i ? ", " : "") + std::string(dir) + GlslTypeName(p.type) + " " + Ident(p.name);
    }
    return s + ")";
}

void Writer::Function(const FunctionDecl *fn)
{
    // A function without a body becomes a prototype.
    if (!fn->body) {
        Line(Signature(fn) + ";");
        return;
    }
    Line(Signature(fn));
    Stmt(fn->body.get());
    Line("");
}

// ---- varyings ----

BuiltinVar Writer::Builtin(const Semantic &s, bool output) const
{
    // s.index selects among eight texture coordinate sets. Vertex inputs read gl_MultiTexCoordN,
    // and every other stage and direction uses gl_TexCoord[N].
    static const char *const kMultiTexCoord[] = {"gl_MultiTexCoord0", "gl_MultiTexCoord1", "gl_MultiTexCoord2",
                                                 "gl_MultiTexCoord3", "gl_MultiTexCoord4", "gl_MultiTexCoord5",
                                                 "gl_MultiTexCoord6", "gl_MultiTexCoord7"};
    static const char *const kTexCoord[] = {"gl_TexCoord[0]", "gl_TexCoord[1]", "gl_TexCoord[2]", "gl_TexCoord[3]",
                                            "gl_TexCoord[4]", "gl_TexCoord[5]", "gl_TexCoord[6]", "gl_TexCoord[7]"};
    const bool vertex = m_program.stage == Stage::Vertex;
    switch (s.kind) {
    case SemanticKind::Position:
        return output ? BuiltinVar{"gl_Position", 4} : BuiltinVar{"gl_Vertex", 4};
    case SemanticKind::Normal: return {"gl_Normal", 3};
    case SemanticKind::Color:
        // A nonzero color index selects the secondary color. A fragment program's color output
        // always goes to gl_FragColor.
        if (vertex && output)
            return {s.index ? "gl_FrontSecondaryColor" : "gl_FrontColor", 4};
        if (!vertex && output)
            return {"gl_FragColor", 4};
        return {s.index ? "gl_SecondaryColor" : "gl_Color", 4};
    case SemanticKind::BackColor: return {s.index ? "gl_BackSecondaryColor" : "gl_BackColor", 4};
    case SemanticKind::TexCoord:
        return vertex && !output ? BuiltinVar{kMultiTexCoord[s.index], 4} : BuiltinVar{kTexCoord[s.index], 4};
    case SemanticKind::Fog: return vertex && !output ? BuiltinVar{"gl_FogCoord", 1} : BuiltinVar{"gl_FogFragCoord", 1};
    case SemanticKind::PointSize: return {"gl_PointSize", 1};
    case SemanticKind::WPos: return {"gl_FragCoord", 4};
    // A face binding reads an expression rather than a variable, giving 1.0 for front faces and
    // -1.0 for back faces.
    case SemanticKind::Face: return {"(gl_FrontFacing ? 1.0 : -1.0)", 1};
    case SemanticKind::Depth: return {"gl_FragDepth", 1};
    }
    return {"0.0", 1};
}

std::string Writer::BindingPath(const VaryingBinding &b) const
{
    // A negative param means the entry's return value, held in cgr. Otherwise the path starts at
    // local cgp_N, and each field index then walks one struct member deeper.
    std::string path = b.param < 0 ? "cgr" : "cgp_" + std::to_string(b.param);
    const Type *t = b.param < 0 ? &m_program.entry->returnType : &m_program.entry->params[b.param]->type;
    for (int f : b.fields) {
        const StructField &field = t->structDecl->fields[f];
        path += "." + Ident(field.name);
        t = &field.type;
    }
    return path;
}

// Reads size components of a float builtin of builtinSize components, widening with (0, 0, 0, 1).
std::string Resize(const std::string &text, int from, int to)
{
    if (from == to)
        return text;
    if (to < from)
        return text + "." + std::string(kComponents, kComponents + to);
    std::string s = (to == 1 ? std::string("float") : "vec" + std::to_string(to)) + "(" + text;
    for (int i = from; i < to; ++i)
        s += i == 3 ? ", 1.0" : ", 0.0";
    return s + ")";
}

void Writer::EntryWrapper()
{
    // Steps run in a fixed order: global initialisers, parameter locals, input copies, the entry
    // call, then output copies.
    const FunctionDecl *entry = m_program.entry;
    Line("void main()");
    Line("{");
    ++m_indent;
    // Static globals whose initialisers are no GLSL constants get their values first.
    for (const auto &g : m_unit.globals) {
        std::vector<double> values;
        // A global gets a value here when it is referenced, has an initialiser, and is not a const
        // that folds to a constant. Const globals that fold were already declared with their value
        // by Run.
        if (g->storage == Storage::StaticGlobal && g->referenced && g->init &&
            !(g->isConst && EvaluateConstant(g->init.get(), values)))
            Line(Ident(g->name) + " = " + Expr(g->init.get()) + ";");
    }
    for (size_t i = 0; i < entry->params.size(); ++i) {
        const VarDecl &p = *entry->params[i];
        // Uniform parameters get no local, because the uniform's own name is passed in the call
        // below.
        if (!p.uniformParam)
            Line(GlslTypeName(p.type) + " cgp_" + std::to_string(i) + ";");
    }
    for (const VaryingBinding &b : m_program.inputs) {
        const BuiltinVar v = Builtin(b.semantic, false);
        const Type f = b.type.cols == 1 ? Type::Scalar(BaseType::Float) : Type::Vector(BaseType::Float, b.type.cols);
        // The built-in is fitted to the binding's width, then converted to its base type. An int2
        // vertex input on TEXCOORD0 prints "cgp_0 = ivec2(gl_MultiTexCoord0.xy);", assuming
        // parameter 0.
        Line(BindingPath(b) + " = " + Convert(Resize(v.name, v.size, b.type.cols), f, b.type) + ";");
    }
    std::string call = Ident(entry->name) + "(";
    for (size_t i = 0; i < entry->params.size(); ++i) {
        const VarDecl &p = *entry->params[i];
        call += i ? ", " : "";
        call += p.uniformParam ? m_uniformNames.at(&p) : "cgp_" + std::to_string(i);
    }
    call += ")";
    if (entry->returnType.IsVoid())
        Line(call + ";");
    else
        Line(GlslTypeName(entry->returnType) + " cgr = " + call + ";");
    for (const VaryingBinding &b : m_program.outputs) {
        const BuiltinVar v = Builtin(b.semantic, true);
        const Type f = b.type.cols == 1 ? Type::Scalar(BaseType::Float) : Type::Vector(BaseType::Float, b.type.cols);
        // Outputs are converted to float, then fitted to the built-in's width. A float3 fragment
        // return on COLOR prints "gl_FragColor = vec4(cgr, 1.0);".
        Line(std::string(v.name) + " = " + Resize(Convert(BindingPath(b), b.type, f), b.type.cols, v.size) + ";");
    }
    --m_indent;
    Line("}");
}

bool Writer::Run(GlslProgram &out)
{
    // The same Cg uniform in a vertex and a fragment program thus gets two distinct GLSL names.
    // out.uniformNames follows the order of m_program.uniforms.
    const std::string prefix = m_program.stage == Stage::Vertex ? "cgv_" : "cgf_";
    for (const UniformInfo &u : m_program.uniforms) {
        m_uniformNames[u.var] = prefix + u.name;
        out.uniformNames.push_back(prefix + u.name);
    }
    // Names with two underscores in a row are reserved in GLSL.
    auto checkName = [&](const std::string &name, int line) {
        // The error is reported, but generation goes on. Run then returns false at the error check
        // below.
        if (name.find("__") != std::string::npos)
            m_diag.Error(line, "identifiers with \"__\" are reserved (\"" + name + "\")");
    };
    for (const auto &s : m_unit.structs) {
        checkName(s->name, s->line);
        for (const StructField &f : s->fields)
            checkName(f.name, f.line);
    }
    for (const auto &g : m_unit.globals)
        checkName(g->name, g->line);
    for (const auto &fn : m_unit.functions) {
        checkName(fn->name, fn->line);
        for (const auto &p : fn->params)
            checkName(p->name, p->line);
    }

    // Declarations go in a fixed order: structs in their unit order, then uniforms, then
    // referenced static globals.
    std::string declarations;
    for (const auto &s : m_unit.structs) {
        declarations += "struct " + Ident(s->name) + "\n{\n";
        for (const StructField &f : s->fields)
            declarations += "    " + GlslTypeName(f.type) + " " + Ident(f.name) + ";\n";
        declarations += "};\n\n";
    }
    for (const UniformInfo &u : m_program.uniforms)
        declarations += "uniform " + GlslTypeName(u.type) + " " + m_uniformNames[u.var] + ";\n";
    for (const auto &g : m_unit.globals) {
        if (g->storage != Storage::StaticGlobal || !g->referenced)
            continue;
        std::vector<double> values;
        // A const global that folds to a constant is printed with its folded values, wrapped in a
        // constructor when it is not a scalar, e.g. "const vec3 k = vec3(1.0, 2.0, 3.0);". Any
        // other global is declared bare, and main() assigns it.
        if (g->isConst && g->init && EvaluateConstant(g->init.get(), values)) {
            std::string init;
            for (size_t i = 0; i < values.size(); ++i)
                init += (i ? ", " : "") + FormatValue(values[i], g->type.base);
            if (!g->type.IsScalar())
                init = GlslTypeName(g->type) + "(" + init + ")";
            declarations += "const " + GlslTypeName(g->type) + " " + Ident(g->name) + " = " + init + ";\n";
        } else {
            declarations += GlslTypeName(g->type) + " " + Ident(g->name) + ";\n";
        }
    }
    // Only functions marked reachable are printed. Bodiless ones become prototypes.
    for (const auto &fn : m_unit.functions)
        if (fn->reachable)
            Function(fn.get());
    // main() comes last, so every function it calls is already declared.
    EntryWrapper();
    // Errors from any earlier phase that used the same Diagnostics also stop here. In that case
    // out.code is left unset, but out.uniformNames is already filled.
    if (m_diag.HasErrors())
        return false;
    // The helpers use only built-in types, so they can precede the struct declarations that follow
    // them.
    out.code = "#version 120\n\n" + m_helpers + (m_helpers.empty() ? "" : "\n") + declarations +
               (declarations.empty() ? "" : "\n") + m_body;
    return true;
}

} // namespace

std::string GlslTypeName(const Type &t)
{
    switch (t.base) {
    case BaseType::Void: return "void";
    case BaseType::Sampler1D: return "sampler1D";
    case BaseType::Sampler2D: return "sampler2D";
    case BaseType::Sampler3D: return "sampler3D";
    case BaseType::SamplerCube: return "samplerCube";
    case BaseType::Struct: return Ident(t.structDecl->name);
    // Error types print as float so output can still be assembled.
    case BaseType::Error: return "float";
    default: break;
    }
    // For example, float2x3 prints as "mat2x3", and float3x3 prints as "mat3".
    if (t.matrix) {
        // Held transposed: Cg floatRxC (R rows) is GLSL matRxC (R columns of C rows).
        return t.rows == t.cols ? "mat" + std::to_string(t.rows)
                                : "mat" + std::to_string(t.rows) + "x" + std::to_string(t.cols);
    }
    const char *prefix = t.base == BaseType::Bool ? "bvec" : t.base == BaseType::Int ? "ivec" : "vec";
    if (t.cols == 1)
        return t.base == BaseType::Bool ? "bool" : t.base == BaseType::Int ? "int" : "float";
    return prefix + std::to_string(t.cols);
}

bool GenerateGlsl(const TranslationUnit &unit, const ProgramInterface &program, GlslProgram &out, Diagnostics &diag)
{
    // A fresh Writer per call, so no names or helpers carry over between programs.
    Writer writer(unit, program, diag);
    return writer.Run(out);
}

} // namespace cgc
