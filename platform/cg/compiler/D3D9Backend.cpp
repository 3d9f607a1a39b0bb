/*
 * Translates a checked program tree into Direct3D 9 shader-model-3 assembly text, headed by vs_3_0
 * or ps_3_0. Run binds uniforms to c and s registers, then static globals and varying inputs to v,
 * vPos or vFace. It then walks the entry body through Block, Statement and Eval, and writes the
 * output registers last. Each Value records which registers and swizzle hold a result, and whether
 * it owns temps that the consumer must Release exactly once. Temps come from the m_tempUsed table,
 * literals are pooled into def'd registers placed after the uniforms, and user functions are
 * inlined at each call.
 */
#include "D3D9Backend.h"

#include "Diagnostics.h"
#include "Intrinsics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace cgc {

namespace {

// Indexed by component number 0..3 to print both swizzle letters and write-mask letters.
const char kLetters[] = "xyzw";
// Bounds the m_tempUsed table; AllocTemp reports an error once every entry is taken.
const int kTemps = 32;
// Written into "defi i0" and used as the count of every "rep i0", so a loop that never reaches a
// break stops after this many passes.
const int kLoopLimit = 255;   // iterations of one rep block

// A register: file letter and index. 'r' temp, 'c' constant, 'v' input, 'o' vertex output,
// 's' sampler; 'C' colour output oCn, 'D' oDepth, 'P' vPos, 'F' vFace.
struct Reg {
    char file = 'r';
    // Register number within its file; RegName ignores it for 'D', 'P' and 'F', which name single
    // registers.
    int index = 0;
};

// Special files print fixed names and the others print letter plus index, e.g. Reg{'c', 5} gives
// "c5" and Reg{'C', 1} gives "oC1".
std::string RegName(const Reg &r)
{
    switch (r.file) {
    case 'C': return "oC" + std::to_string(r.index);
    case 'D': return "oDepth";
    case 'P': return "vPos";
    case 'F': return "vFace";
    default: return std::string(1, r.file) + std::to_string(r.index);
    }
}

// A value or a storage place. Scalars and vectors live in regs[0] at the components swz[0..n-1];
// matrices in one register per row (identity swizzle); structs in fields.
struct Value {
    Type type;
    std::vector<Reg> regs;
    // swz[i] is the register component that holds the value's component i; Swizzle, Index and
    // Const rewrite it instead of emitting moves.
    uint8_t swz[4] = {0, 1, 2, 3};
    // Printed as a '-' prefix on every source operand, so Negate costs no instruction; Assign of
    // matrices carries it onto each row.
    bool neg = false;
    bool temp = false;          // regs are temps owned by this value
    // One entry per struct field, in the struct's declaration order, and each entry is a full
    // Value of its own.
    std::vector<Value> fields;
    // Callers clamp this with std::max(1, ...) wherever it is used as a component count.
    int Size() const { return type.VectorSize(); }
};

// A second handle on a value that does not own its temps: the value can be read several times
// and is released once, through its owner.
Value View(const Value &v)
{
    // Clearing temp on the copy makes Release of the view free nothing; the recursion below does
    // the same for nested fields.
    Value view = v;
    view.temp = false;
    for (Value &f : view.fields)
        f = View(f);
    return view;
}

// Emits instructions into m_body while tracking register use. Every operation that takes source
// Values releases them, so a source needed twice must be passed as a View.
class Generator
{
public:
    // m_vertex picks between vertex-only and pixel-only instruction forms throughout, such as slt
    // against cmp, dcl of samplers, and texld.
    Generator(const TranslationUnit &unit, const ProgramInterface &program, Diagnostics &diag)
        : m_unit(unit), m_program(program), m_diag(diag), m_vertex(program.stage == Stage::Vertex)
    {
    }
    // Returns false, and leaves out unchanged, whenever any diagnostic error was reported during
    // generation.
    bool Run(D3D9Program &out);

private:
    // ---- registers and constants ----
    Reg AllocTemp(int line);
    // Accepts any register and only clears temp slots, so it can be handed registers of constants,
    // inputs or outputs.
    void FreeTemp(const Reg &r);
    // Frees only registers the value owns, but descends into every field, since each field carries
    // its own ownership flag.
    void Release(const Value &v);
    Value NewTemp(const Type &type, int line);       // owned temps of a scalar or vector
    Value NewStorage(const Type &type, int line);    // variable storage (not owned)
    void FreeStorage(const Value &v);
    // Pools a literal and returns where it lives; no instruction is emitted.
    Value Const(const std::vector<double> &values, const Type &type);
    Value Scalar(double v) { return Const({v}, Type::Scalar(BaseType::Float)); }
    // Matrices become one pooled row vector per row; other types go straight to Const.
    Value FromConstant(const Type &type, const std::vector<double> &values);

    // ---- printing ----
    std::string Src(const Value &v, int n) const;             // components 0..n-1 at positions 0..n-1
    std::string SrcAt(const Value &v, const uint8_t *positions, int n) const;
    std::string SrcComp(const Value &v, int c) const;           // one component, replicated
    static std::string Mask(const uint8_t *positions, int n);
    // The order of Emit calls is the program order of the generated code.
    void Emit(const std::string &line) { m_body += "    " + line + "\n"; }

    // ---- operations on values ----
    Value Instr(const char *op, int n, std::initializer_list<const Value *> srcs, int line, bool sat = false);
    Value PerComponent(const char *op, const Value &a, const Value *b, int line);
    Value Negate(Value v) { v.neg = !v.neg; return v; }
    Value Dot(const Value &a, const Value &b, int n, int line);
    Value Compare(Op op, const Value &a, const Value &b, int n, int line);
    Value Binary(Op op, const Value &a, const Value &b, const Type &type, int line);
    Value Resize(Value v, const Type &to, int line);
    void Write(const Value &place, const uint8_t *positions, int n, const Value &v, int line);
    void Assign(const Value &place, const Value &v, int line);

    // ---- tree ----
    Value Eval(const Expr *e);
    Value EvalCall(const CallExpr *call);
    Value EvalIntrinsic(const CallExpr *call);
    Value Place(const Expr *e);    // the storage an lvalue names, with its write swizzle
    void Statement(const Stmt *s, bool last);
    void Block(const BlockStmt *b, bool last);
    void Condition(const Expr *cond, const char *ifOp, bool negate);
    Value Inline(const FunctionDecl *fn, const std::vector<Value> &args, int line);

    // Reports the error and returns a float scalar reading c0 so that generation can continue. The
    // text is then discarded, because Run returns false once errors exist.
    Value Fail(int line, const std::string &message)
    {
        m_diag.Error(line, message);
        Value v;
        v.type = Type::Scalar(BaseType::Float);
        v.regs.push_back(Reg{'c', 0});
        return v;
    }

    const TranslationUnit &m_unit;
    const ProgramInterface &m_program;
    Diagnostics &m_diag;
    bool m_vertex;
    std::string m_body;
    // Declaration lines collected separately, because they must precede every instruction in the
    // final text.
    std::string m_decls;
    bool m_tempUsed[kTemps] = {};
    // First register after the uniforms; it is set in Run before any literal is pooled, since
    // Const bakes it into each register index it returns.
    int m_constBase = 0;
    std::vector<std::vector<double>> m_constRegs;   // literal registers from m_constBase
    std::vector<bool> m_constVector;                // registers holding one vector literal
    // Current storage of each declaration; inlined parameters and block-scoped locals are added
    // and later erased, while uniforms and globals stay bound.
    std::map<const VarDecl *, Value> m_vars;
    std::vector<Value *> m_returnSlots;              // the result storage of the functions being inlined
    // Depth of enclosing loops; the Loop case rejects nesting beyond four.
    int m_loopDepth = 0;
    // Depth of enclosing if and loop bodies within the current function; Return needs zero, and
    // Inline saves and zeroes it around each callee.
    int m_flowDepth = 0;
};

// ---- registers ----

Reg Generator::AllocTemp(int line)
{
    // First-fit scan, so the lowest free register is returned and a freed register is reused by
    // the very next allocation.
    for (int i = 0; i < kTemps; ++i)
        if (!m_tempUsed[i]) {
            m_tempUsed[i] = true;
            return Reg{'r', i};
        }
    // On exhaustion r0 is handed out again so generation can go on; the error makes Run discard
    // the output.
    m_diag.Error(line, "the program needs more than 32 temporary registers");
    return Reg{'r', 0};
}

void Generator::FreeTemp(const Reg &r)
{
    if (r.file == 'r' && r.index >= 0 && r.index < kTemps)
        m_tempUsed[r.index] = false;
}

void Generator::Release(const Value &v)
{
    // Only registers of an owning value are freed; values read from variables, constants or inputs
    // pass through untouched.
    if (v.temp)
        for (const Reg &r : v.regs)
            FreeTemp(r);
    for (const Value &f : v.fields)
        Release(f);
}

Value Generator::NewTemp(const Type &type, int line)
{
    // Storage is allocated first, then marked owned, at the top level and on its immediate fields,
    // so Release frees it after use.
    Value v = NewStorage(type, line);
    v.temp = true;
    for (Value &f : v.fields)
        f.temp = true;
    return v;
}

Value Generator::NewStorage(const Type &type, int line)
{
    Value v;
    v.type = type;
    // Structs recurse per field, matrices take one temp per row, scalars and vectors take one
    // temp; any other type is reported and gets no registers.
    if (type.IsStruct()) {
        for (const StructField &f : type.structDecl->fields)
            v.fields.push_back(NewStorage(f.type, line));
    } else if (type.IsMatrix()) {
        for (int r = 0; r < type.rows; ++r)
            v.regs.push_back(AllocTemp(line));
    } else if (type.IsNumeric()) {
        v.regs.push_back(AllocTemp(line));
    } else {
        m_diag.Error(line, "variables of type " + TypeName(type) + " are not supported by the Direct3D 9 profiles");
    }
    return v;
}

// Frees regardless of the temp flag; this is how variable storage is returned, since Values read
// from m_vars never own it.
void Generator::FreeStorage(const Value &v)
{
    for (const Reg &r : v.regs)
        FreeTemp(r);
    for (const Value &f : v.fields)
        FreeStorage(f);
}

// Literals live in def'd registers after the uniforms: scalars share registers, vectors get one
// of their own.
Value Generator::Const(const std::vector<double> &values, const Type &type)
{
    Value v;
    v.type = type;
    // Scalars search every shared scalar register for an equal value and reuse its component, so a
    // repeated literal 0.5 costs one slot.
    if (values.size() == 1) {
        for (size_t r = 0; r < m_constRegs.size(); ++r)
            for (size_t c = 0; !m_constVector[r] && c < m_constRegs[r].size(); ++c)
                if (m_constRegs[r][c] == values[0]) {
                    v.regs.push_back(Reg{'c', m_constBase + static_cast<int>(r)});
                    v.swz[0] = static_cast<uint8_t>(c);
                    return v;
                }
        // Otherwise the first scalar register with fewer than four entries takes it. Example:
        // after 1, 0.5, 2 and 3 fill c(base).xyzw, the literal 4 opens c(base+1).x.
        size_t r = 0;
        while (r < m_constRegs.size() && (m_constVector[r] || m_constRegs[r].size() >= 4))
            ++r;
        if (r == m_constRegs.size()) {
            m_constRegs.push_back({});
            m_constVector.push_back(false);
        }
        m_constRegs[r].push_back(values[0]);
        v.regs.push_back(Reg{'c', m_constBase + static_cast<int>(r)});
        v.swz[0] = static_cast<uint8_t>(m_constRegs[r].size() - 1);
        return v;
    }
    // Vectors are padded with zeros and matched whole against vector registers only, so float2(1,
    // 2) and float4(1, 2, 0, 0) share a register; swz stays identity.
    std::vector<double> full(values);
    full.resize(4, 0.0);
    for (size_t r = 0; r < m_constRegs.size(); ++r)
        if (m_constVector[r] && m_constRegs[r] == full) {
            v.regs.push_back(Reg{'c', m_constBase + static_cast<int>(r)});
            return v;
        }
    m_constRegs.push_back(full);
    m_constVector.push_back(true);
    v.regs.push_back(Reg{'c', m_constBase + static_cast<int>(m_constRegs.size()) - 1});
    return v;
}

Value Generator::FromConstant(const Type &type, const std::vector<double> &values)
{
    if (type.IsMatrix()) {
        Value v;
        v.type = type;
        for (int r = 0; r < type.rows; ++r) {
            // Values are sliced row by row with cols per row. Example: a float2x2 of 1, 2, 3, 4
            // pools the rows (1, 2, 0, 0) and (3, 4, 0, 0).
            std::vector<double> row(values.begin() + r * type.cols, values.begin() + (r + 1) * type.cols);
            while (row.size() < 4)
                row.push_back(0);
            v.regs.push_back(Const(row, Type::Vector(BaseType::Float, 4)).regs[0]);
        }
        return v;
    }
    return Const(values, type);
}

// ---- printing ----

std::string Generator::Src(const Value &v, int n) const
{
    // Identity positions: component i of v lands in register position i.
    uint8_t positions[4] = {0, 1, 2, 3};
    return SrcAt(v, positions, n);
}

// The operand that brings component i of v to the register position positions[i]; positions not
// written repeat a neighbour, so that one-component reads print as replicate swizzles.
std::string Generator::SrcAt(const Value &v, const uint8_t *positions, int n) const
{
    // A value with no registers, such as the empty Value of a void argument, prints as c0.
    if (v.regs.empty())
        return "c0";
    const std::string text = (v.neg ? "-" : "") + RegName(v.regs[0]);
    // Sampler operands take no swizzle or sign.
    if (v.regs[0].file == 's')
        return text;
    // The clamp repeats the last component, so a scalar read into several positions broadcasts.
    const int size = std::max(1, v.Size());
    char swz[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i)
        swz[positions[i]] = kLetters[v.swz[std::min(i, size - 1)]];
    // Unset positions take the first letter that was set, then carry the last seen letter
    // rightwards. Example: positions {1, 3} with letters x and z give "xxzz".
    char fill = 0;
    for (int p = 0; p < 4 && !fill; ++p)
        fill = swz[p];
    for (int p = 0; p < 4; ++p) {
        if (swz[p])
            fill = swz[p];
        else
            swz[p] = fill;
    }
    const std::string letters(swz, swz + 4);
    // The identity swizzle is omitted, and four equal letters collapse to one, e.g. "yyyy" prints
    // as ".y".
    if (letters == "xyzw")
        return text;
    if (letters[1] == letters[0] && letters[2] == letters[0] && letters[3] == letters[0])
        return text + "." + letters[0];
    return text + "." + letters;
}

// One letter, which the hardware replicates; the clamp broadcasts scalars, so SrcComp(scalar, 2)
// still reads that scalar's component.
std::string Generator::SrcComp(const Value &v, int c) const
{
    const int size = std::max(1, v.Size());
    return (v.neg ? "-" : "") + RegName(v.regs[0]) + "." + kLetters[v.swz[std::min(c, size - 1)]];
}

// Letters are printed in register order whatever the order of positions, e.g. {2, 0} gives ".xz";
// the full mask prints as nothing.
std::string Generator::Mask(const uint8_t *positions, int n)
{
    bool set[4] = {};
    for (int i = 0; i < n; ++i)
        set[positions[i]] = true;
    std::string m;
    for (int p = 0; p < 4; ++p)
        if (set[p])
            m += kLetters[p];
    return m == "xyzw" ? "" : "." + m;
}

// ---- operations ----

Value Generator::Instr(const char *op, int n, std::initializer_list<const Value *> srcs, int line, bool sat)
{
    // The result is allocated before the sources are released, so it never shares a register with
    // an owned source.
    Value result = NewTemp(n == 1 ? Type::Scalar(BaseType::Float) : Type::Vector(BaseType::Float, n), line);
    const uint8_t positions[4] = {0, 1, 2, 3};
    // The _sat suffix clamps the written result to [0, 1]; saturate is built from a mov with it.
    std::string text = std::string(op) + (sat ? "_sat " : " ") + RegName(result.regs[0]) + Mask(positions, n);
    for (const Value *s : srcs)
        text += ", " + Src(*s, n);
    Emit(text);
    // Releasing after Emit lets the next allocation reuse the source registers.
    for (const Value *s : srcs)
        Release(*s);
    return result;
}

// Instructions that take one component at a time (rcp, rsq, exp, log, pow).
Value Generator::PerComponent(const char *op, const Value &a, const Value *b, int line)
{
    // The count comes from the wider operand; a scalar operand is broadcast by SrcComp. One
    // instruction is emitted per component, each writing result.x, .y and so on in turn.
    const int n = std::max(a.Size(), b ? b->Size() : 1);
    Value result = NewTemp(n == 1 ? Type::Scalar(BaseType::Float) : Type::Vector(BaseType::Float, n), line);
    for (int i = 0; i < n; ++i) {
        std::string text = std::string(op) + " " + RegName(result.regs[0]) + "." + kLetters[i] + ", " + SrcComp(a, i);
        if (b)
            text += ", " + SrcComp(*b, i);
        Emit(text);
    }
    Release(a);
    if (b)
        Release(*b);
    return result;
}

Value Generator::Dot(const Value &a, const Value &b, int n, int line)
{
    Value result = NewTemp(Type::Scalar(BaseType::Float), line);
    // Three or four components use dp3 or dp4 directly into result.x.
    if (n == 3 || n == 4) {
        Emit(std::string(n == 3 ? "dp3 " : "dp4 ") + RegName(result.regs[0]) + ".x, " + Src(a, n) + ", " + Src(b, n));
        Release(a);
        Release(b);
        return result;
    }
    const std::string d = RegName(result.regs[0]) + ".x";
    // Other sizes chain mul and mad into result.x. Example n = 2: "mul r.x, a.x, b.x" then "mad
    // r.x, a.y, b.y, r.x".
    Emit("mul " + d + ", " + SrcComp(a, 0) + ", " + SrcComp(b, 0));
    for (int i = 1; i < n; ++i)
        Emit("mad " + d + ", " + SrcComp(a, i) + ", " + SrcComp(b, i) + ", " + d);
    Release(a);
    Release(b);
    return result;
}

// Comparisons give 0 or 1 per component: slt/sge in vertex shaders, cmp on the difference in
// pixel shaders.
Value Generator::Compare(Op op, const Value &a, const Value &b, int n, int line)
{
    // Swapping operands reduces every ordering test to the two base cases Less and GreaterEq.
    if (op == Op::Greater)
        return Compare(Op::Less, b, a, n, line);
    if (op == Op::LessEq)
        return Compare(Op::GreaterEq, b, a, n, line);
    // (a >= b) * (b >= a) is 1 exactly when the operands are equal. The Views let both comparisons
    // read a and b, and their owners are released once. NotEqual is 1 - eq.
    if (op == Op::Equal || op == Op::NotEqual) {
        Value ge = Compare(Op::GreaterEq, View(a), View(b), n, line);
        Value le = Compare(Op::GreaterEq, View(b), View(a), n, line);
        Release(a);
        Release(b);
        Value eq = Instr("mul", n, {&ge, &le}, line);
        if (op == Op::Equal)
            return eq;
        Value one = Scalar(1);
        Value negated = Negate(eq);
        Value ne = Instr("add", n, {&negated, &one}, line);
        return ne;
    }
    const bool less = op == Op::Less;
    // Vertex programs have slt and sge, which give 0 or 1 per component directly.
    if (m_vertex)
        return Instr(less ? "slt" : "sge", n, {&a, &b}, line);
    // cmp d, s0, s1, s2 takes s1 where s0 >= 0 and s2 otherwise, with s0 = a - b. Example Less
    // with a = 1 and b = 2: the difference is -1, so the result is 1.
    Value nb = Negate(b);
    Value diff = Instr("add", n, {&a, &nb}, line);
    Value zero = Scalar(0), one = Scalar(1);
    return less ? Instr("cmp", n, {&diff, &zero, &one}, line) : Instr("cmp", n, {&diff, &one, &zero}, line);
}

Value Generator::Binary(Op op, const Value &a, const Value &b, const Type &type, int line)
{
    // Sizes of 0 are raised to 1; a scalar operand is broadcast by SrcAt's clamp.
    const int n = std::max(std::max(a.Size(), b.Size()), 1);
    if (a.type.IsMatrix() || b.type.IsMatrix())
        return Fail(line, "matrix arithmetic other than mul() is not supported by the Direct3D 9 profiles");
    switch (op) {
    case Op::Add: return Instr("add", n, {&a, &b}, line);
    case Op::Sub: {
        Value nb = Negate(b);
        return Instr("add", n, {&a, &nb}, line);
    }
    case Op::Mul: return Instr("mul", n, {&a, &b}, line);
    case Op::Div: {
        // Division is a multiply by the per-component reciprocal of b.
        Value inverse = PerComponent("rcp", b, nullptr, line);
        return Instr("mul", n, {&a, &inverse}, line);
    }
    case Op::Less: case Op::Greater: case Op::LessEq: case Op::GreaterEq: case Op::Equal: case Op::NotEqual:
        return Compare(op, a, b, n, line);
    // Logical and/or on 0/1 operands: mul gives 1 only if both are 1, and max gives 1 if either
    // is.
    case Op::And: return Instr("mul", n, {&a, &b}, line);
    case Op::Or: return Instr("max", n, {&a, &b}, line);
    // Mod and any other operator are rejected after their operands are released.
    default:
        (void)type;
        Release(a);
        Release(b);
        return Fail(line, std::string("operator ") + OpText(op) + " is not supported by the Direct3D 9 profiles");
    }
}

// Implicit conversions and casts between float-held types of other sizes.
Value Generator::Resize(Value v, const Type &to, int line)
{
    if (to.IsScalar() || to.IsVector()) {
        if (!(v.type.IsScalar() || v.type.IsVector()))
            return Fail(line, "conversion from " + TypeName(v.type) + " to " + TypeName(to) + " is not supported");
        // Conversion to bool tests each component against zero, giving 0 or 1.
        if (to.base == BaseType::Bool && v.type.base != BaseType::Bool) {
            Value zero = Scalar(0);
            Value b = Compare(Op::NotEqual, v, zero, to.VectorSize(), line);
            b.type = to;
            return b;
        }
        // The View lets frc read v while the add still consumes v. Example: 2.75 gives 2.75 - 0.75
        // = 2.
        if (to.base == BaseType::Int && v.type.base == BaseType::Float) {
            // x - frc(x): exact for the non-negative values that ints hold here.
            Value view = View(v);
            Value f = Instr("frc", std::max(1, to.VectorSize()), {&view}, line);
            Value nf = Negate(f);
            Value t = Instr("add", std::max(1, to.VectorSize()), {&v, &nf}, line);
            t.type = to;
            return t;
        }
        // A scalar widens by repeating its one swizzle component, with no instruction: a scalar at
        // c3.y read as a float3 prints c3.yyy.
        if (v.Size() == 1 && to.VectorSize() > 1)
            v.swz[1] = v.swz[2] = v.swz[3] = v.swz[0];
        v.type = to;
        return v;
    }
    // Narrowing a matrix drops its trailing row registers; the registers kept still carry all
    // their columns.
    if (to.IsMatrix() && v.type.IsMatrix() && to.rows <= v.type.rows && to.cols <= v.type.cols) {
        v.regs.resize(to.rows);
        v.type = to;
        return v;
    }
    // Identical non-numeric types, such as a struct converted to the same struct, pass through
    // unchanged.
    if (to == v.type)
        return v;
    return Fail(line, "conversion from " + TypeName(v.type) + " to " + TypeName(to) + " is not supported");
}

// Writes n components of v into the register of place at the given positions.
void Generator::Write(const Value &place, const uint8_t *positions, int n, const Value &v, int line)
{
    (void)line;
    // One mov with the write mask of the positions and the source swizzle aligned to them.
    // Example: positions {3, 0} into r2 from a float2 at c4 prints "mov r2.xw, c4.yyyx".
    Emit("mov " + RegName(place.regs[0]) + Mask(positions, n) + ", " + SrcAt(v, positions, n));
}

void Generator::Assign(const Value &place, const Value &v, int line)
{
    // Structs are assigned field by field, recursively; a differing field count is reported and
    // nothing is written.
    if (place.type.IsStruct()) {
        if (place.fields.size() != v.fields.size()) {
            m_diag.Error(line, "struct assignment between different types");
            return;
        }
        for (size_t i = 0; i < place.fields.size(); ++i)
            Assign(place.fields[i], v.fields[i], line);
        return;
    }
    if (place.type.IsMatrix()) {
        // Each row is a whole-register mov, over the shorter of the two row lists.
        for (size_t r = 0; r < place.regs.size() && r < v.regs.size(); ++r)
            Emit("mov " + RegName(place.regs[r]) + ", " + (v.neg ? "-" : "") + RegName(v.regs[r]));
        return;
    }
    // Inputs, uniforms and literals live in read-only files, so writing to them is reported
    // instead of emitted.
    for (const Reg &r : place.regs)
        if (r.file == 'v' || r.file == 'c' || r.file == 'P' || r.file == 'F') {
            m_diag.Error(line, "the Direct3D 9 profiles cannot assign to an input or uniform");
            return;
        }
    // The place's swizzle serves as the write positions, so assigning to v.zx writes v's z and x
    // from the value's first two components.
    Write(place, place.swz, std::max(1, place.Size()), v, line);
}

// ---- expressions ----

Value Generator::Eval(const Expr *e)
{
    // Any numeric expression that folds to a full set of components becomes pooled literals, with
    // no instructions emitted.
    if (e->type.IsNumeric()) {
        std::vector<double> values;
        if (EvaluateConstant(e, values) && static_cast<int>(values.size()) == e->type.Components())
            return FromConstant(e->type, values);
    }
    switch (e->kind) {
    case ExprKind::Literal: {
        const auto *l = static_cast<const LiteralExpr *>(e);
        // Reached only when the folding above did not apply; the literal becomes a pooled scalar.
        return Scalar(l->value);
    }
    case ExprKind::Name: {
        const auto *n = static_cast<const NameExpr *>(e);
        auto it = m_vars.find(n->var);
        if (it == m_vars.end())
            return Fail(e->line, "\"" + n->name + "\" has no storage in the Direct3D 9 profiles");
        // The variable's storage is read without ownership, so consumers of the expression never
        // free the variable.
        Value v = it->second;
        v.temp = false;
        return v;
    }
    case ExprKind::Unary: {
        const auto *u = static_cast<const UnaryExpr *>(e);
        switch (u->op) {
        // Negation only flips the sign flag of whatever Eval returned.
        case Op::Neg: return Negate(Eval(u->operand.get()));
        case Op::Plus: return Eval(u->operand.get());
        case Op::Not: {
            // !x is computed as 1 - x on 0/1 values.
            Value one = Scalar(1);
            Value x = Negate(Eval(u->operand.get()));
            Value r = Instr("add", std::max(1, x.Size()), {&x, &one}, e->line);
            r.type = e->type;
            return r;
        }
        case Op::PreInc: case Op::PreDec: case Op::PostInc: case Op::PostDec: {
            const Value place = Place(u->operand.get());
            Value current = place;
            current.temp = false;
            Value old;
            const bool post = u->op == Op::PostInc || u->op == Op::PostDec;
            // Post forms copy the old value into a fresh temp before the update. Example: i++ with
            // i = 3 stores 4 and yields a temp holding 3; ++i yields the variable itself.
            if (post) {
                old = NewTemp(e->type, e->line);
                Assign(old, current, e->line);
            }
            Value step = Scalar(u->op == Op::PreInc || u->op == Op::PostInc ? 1 : -1);
            Value sum = Instr("add", std::max(1, current.Size()), {&current, &step}, e->line);
            Assign(place, sum, e->line);
            Release(sum);
            return post ? old : current;
        }
        default:
            return Fail(e->line, std::string("operator ") + OpText(u->op) + " is not supported by the Direct3D 9 profiles");
        }
    }
    case ExprKind::Binary: {
        const auto *b = static_cast<const BinaryExpr *>(e);
        // Left is evaluated before right, so its instructions come first. The type is restamped
        // because Instr always builds float types.
        Value l = Eval(b->left.get());
        Value r = Eval(b->right.get());
        Value v = Binary(b->op, l, r, e->type, e->line);
        v.type = e->type;
        return v;
    }
    case ExprKind::Assign: {
        const auto *a = static_cast<const AssignExpr *>(e);
        const Value place = Place(a->target.get());
        Value value = Eval(a->value.get());
        if (a->op != Op::Set) {
            static const std::map<Op, Op> kBinary = {{Op::AddSet, Op::Add}, {Op::SubSet, Op::Sub},
                                                     {Op::MulSet, Op::Mul}, {Op::DivSet, Op::Div},
                                                     {Op::ModSet, Op::Mod}};
            // The current value is read without ownership, so Binary's release of it cannot free
            // the variable's storage.
            Value current = place;
            current.temp = false;
            value = Binary(kBinary.at(a->op), current, value, place.type, e->line);
        }
        Assign(place, value, e->line);
        Release(value);
        // The result is the place without ownership, so a = b = c reads the value just stored.
        Value result = place;
        result.temp = false;
        return result;
    }
    case ExprKind::Conditional: {
        const auto *c = static_cast<const ConditionalExpr *>(e);
        if (!e->type.IsScalar() && !e->type.IsVector())
            return Fail(e->line, "?: is supported on scalars and vectors only");
        // Both branches are evaluated unconditionally. lrp d, c, a, b gives c*a + (1 - c)*b, so a
        // 0/1 condition selects ifTrue when it is 1.
        Value cond = Eval(c->cond.get());
        Value a = Eval(c->ifTrue.get());
        Value b = Eval(c->ifFalse.get());
        Value r = Instr("lrp", std::max(1, e->type.VectorSize()), {&cond, &a, &b}, e->line);
        r.type = e->type;
        return r;
    }
    case ExprKind::Call: return EvalCall(static_cast<const CallExpr *>(e));
    case ExprKind::Construct: {
        const auto *c = static_cast<const ConstructExpr *>(e);
        if (c->target.IsStruct())
            return Fail(e->line, "struct constructors are not supported by the Direct3D 9 profiles");
        // Components are written row-major into a fresh temp, and at counts how many are already
        // filled.
        Value result = NewTemp(c->target, e->line);
        const int cols = c->target.IsMatrix() ? c->target.cols : std::max(1, c->target.VectorSize());
        int at = 0;   // component index, row-major
        for (const ExprPtr &arg : c->args) {
            Value v = Eval(arg.get());
            std::vector<Value> parts;
            // A matrix argument is split into row vectors that share its registers and sign.
            if (v.type.IsMatrix()) {
                for (const Reg &r : v.regs) {
                    Value row;
                    row.type = Type::Vector(BaseType::Float, v.type.cols);
                    row.regs.push_back(r);
                    row.neg = v.neg;
                    parts.push_back(row);
                }
            } else {
                parts.push_back(v);
            }
            for (Value &part : parts) {
                const int n = std::max(1, part.Size());
                // Each part is cut into chunks that never cross a row. Example for float2x2(float3
                // p, 1): p.xy fills row 0, p.z goes to row 1 x, and 1 goes to row 1 y.
                for (int i = 0; i < n;) {
                    const int row = at / cols, col = at % cols;
                    const int take = std::min(n - i, cols - col);
                    Value chunk = part;
                    for (int k = 0; k < take; ++k)
                        chunk.swz[k] = part.swz[std::min(i + k, std::max(1, part.Size()) - 1)];
                    chunk.type = take == 1 ? Type::Scalar(BaseType::Float) : Type::Vector(BaseType::Float, take);
                    uint8_t positions[4];
                    for (int k = 0; k < take; ++k)
                        positions[k] = static_cast<uint8_t>(col + k);
                    Value target;
                    // Matrices write the row register of the chunk, and vectors their single
                    // register.
                    target.regs.push_back(result.regs[c->target.IsMatrix() ? row : 0]);
                    Write(target, positions, take, chunk, e->line);
                    i += take;
                    at += take;
                }
            }
            // Each argument is released once all its components are copied.
            Release(v);
        }
        return result;
    }
    case ExprKind::Cast: {
        const auto *c = static_cast<const CastExpr *>(e);
        // Explicit casts and implicit conversions share Resize; a Convert node targets the
        // expression's own type.
        return Resize(Eval(c->operand.get()), c->target, e->line);
    }
    case ExprKind::Convert: {
        const auto *c = static_cast<const ConvertExpr *>(e);
        return Resize(Eval(c->operand.get()), e->type, e->line);
    }
    case ExprKind::Member: {
        const auto *m = static_cast<const MemberExpr *>(e);
        Value object = Eval(m->object.get());
        if (m->field < 0 || m->field >= static_cast<int>(object.fields.size()))
            return Fail(e->line, "member \"" + m->member + "\" has no storage");
        Value field = object.fields[m->field];
        // Fields other than the one selected are released, and the chosen field keeps its own
        // ownership flag.
        for (size_t i = 0; i < object.fields.size(); ++i)
            if (static_cast<int>(i) != m->field)
                Release(object.fields[i]);
        return field;
    }
    case ExprKind::Swizzle: {
        const auto *s = static_cast<const SwizzleExpr *>(e);
        Value object = Eval(s->object.get());
        if (object.type.IsMatrix())
            return Fail(e->line, "matrix swizzles are not supported");
        Value v = object;
        const int size = std::max(1, object.Size());
        for (int i = 0; i < s->count; ++i)
            v.swz[i] = object.swz[std::min<int>(s->comp[i], size - 1)];
        v.type = e->type;
        return v;
    }
    case ExprKind::Index: {
        const auto *x = static_cast<const IndexExpr *>(e);
        std::vector<double> index;
        // The index must fold to a single constant; any other index expression is rejected.
        if (!EvaluateConstant(x->index.get(), index) || index.size() != 1)
            return Fail(e->line, "the Direct3D 9 profiles index vectors and matrices by constants only");
        Value object = Eval(x->object.get());
        const int i = static_cast<int>(index[0]);
        // A matrix row keeps its own register; if the matrix owned its temps, the other rows are
        // freed now.
        if (object.type.IsMatrix()) {
            if (i < 0 || i >= object.type.rows)
                return Fail(e->line, "matrix row index out of range");
            Value row;
            row.type = e->type;
            row.regs.push_back(object.regs[i]);
            row.neg = object.neg;
            row.temp = object.temp;
            for (size_t r = 0; r < object.regs.size(); ++r)
                if (static_cast<int>(r) != i && object.temp)
                    FreeTemp(object.regs[r]);
            return row;
        }
        if (i < 0 || i >= std::max(1, object.Size()))
            return Fail(e->line, "vector index out of range");
        Value v = object;
        // A vector element is a rewrite of swizzle component 0, with no instruction emitted.
        v.swz[0] = object.swz[i];
        v.type = e->type;
        return v;
    }
    case ExprKind::InitList:
        return Fail(e->line, "initialiser lists are not supported here by the Direct3D 9 profiles");
    }
    return Fail(e->line, "unsupported expression");
}

Value Generator::Place(const Expr *e)
{
    switch (e->kind) {
    case ExprKind::Name:
    case ExprKind::Member: {
        // Names and members are their own storage; ownership is cleared so the caller never frees
        // it.
        Value v = Eval(e);
        v.temp = false;
        return v;
    }
    case ExprKind::Swizzle: {
        const auto *s = static_cast<const SwizzleExpr *>(e);
        // Composes with the object's place swizzle, so s.zy.x writes s.y.
        Value object = Place(s->object.get());
        Value v = object;
        for (int i = 0; i < s->count; ++i)
            v.swz[i] = object.swz[s->comp[i]];
        v.type = e->type;
        return v;
    }
    case ExprKind::Index: {
        // Eval of an index returns the object's register with a rewritten swizzle or a row
        // register, which is exactly the storage to write.
        Value v = Eval(e);
        v.temp = false;
        return v;
    }
    default:
        return Fail(e->line, "this expression cannot be assigned to");
    }
}

Value Generator::EvalCall(const CallExpr *call)
{
    // Calls with an intrinsic number take the separate intrinsic path.
    if (call->intrinsic >= 0)
        return EvalIntrinsic(call);
    const FunctionDecl *fn = call->function;
    // A call bound to a prototype is resolved to its definition's body.
    if (fn && !fn->body && fn->definition)
        fn = fn->definition;
    if (!fn || !fn->body)
        return Fail(call->line, "call of \"" + call->name + "\" without a definition");
    std::vector<Value> args;
    for (const ExprPtr &a : call->args)
        args.push_back(a->type.IsVoid() ? Value() : Eval(a.get()));
    return Inline(fn, args, call->line);
}

// A user function's body is generated in place: its parameters get storage of their own, out
// and inout parameters are copied back to the arguments afterwards.
Value Generator::Inline(const FunctionDecl *fn, const std::vector<Value> &args, int line)
{
    std::vector<Value> params;
    for (size_t i = 0; i < fn->params.size(); ++i) {
        const VarDecl *p = fn->params[i].get();
        Value storage;
        // Sampler parameters alias the argument's s register. Others get fresh storage,
        // initialised from the argument unless the parameter is out-only.
        if (p->type.IsSampler()) {
            storage = args[i];
        } else {
            storage = NewStorage(p->type, line);
            if (p->dir != ParamDir::Out)
                Assign(storage, args[i], line);
        }
        // Binding the parameter lets Name lookups in the body find its storage.
        m_vars[p] = storage;
        params.push_back(storage);
    }
    Value result;
    // The result temp's address is pushed so that a Return in the body writes into it; the pointer
    // is popped before result goes out of scope.
    if (!fn->returnType.IsVoid())
        result = NewTemp(fn->returnType, line);
    m_returnSlots.push_back(&result);
    // Zeroing lets a callee called inside an if still end in a return; the caller's depth is
    // restored afterwards.
    const int flowDepth = m_flowDepth;
    m_flowDepth = 0;
    Block(fn->body.get(), true);
    m_flowDepth = flowDepth;
    m_returnSlots.pop_back();
    for (size_t i = 0; i < fn->params.size(); ++i) {
        const VarDecl *p = fn->params[i].get();
        // Out and inout parameters are copied back into the argument Values, which for variable
        // arguments are the variables' own storage.
        if (p->dir != ParamDir::In)
            Assign(args[i], params[i], line);
        // Parameter storage is freed and the arguments released; sampler parameters hold no temps
        // and are skipped.
        if (!p->type.IsSampler()) {
            FreeStorage(params[i]);
            Release(args[i]);
        }
        m_vars.erase(p);
    }
    return result;
}

Value Generator::EvalIntrinsic(const CallExpr *call)
{
    int count = 0;
    // The count written by Intrinsics is not used; call->intrinsic indexes the table directly.
    const IntrinsicInfo &info = Intrinsics(count)[call->intrinsic];
    const std::string name = info.name;
    const int line = call->line;
    const int n = std::max(1, call->type.VectorSize());
    // Each call of arg evaluates and emits again, so every argument is fetched exactly once below.
    auto arg = [&](int i) { return Eval(call->args[i].get()); };
    // Stamps the call's type on a result, since Instr and PerComponent build float types.
    auto typed = [&](Value v) { v.type = call->type; return v; };

    // Texture reads exist only in pixel programs. Projective names select texldp, tex2Dbias
    // selects texldb, and all others texld, passing every coordinate component.
    if (info.kind == IntrinsicKind::Texture) {
        if (m_vertex)
            return Fail(line, name + "() is not supported in Direct3D 9 vertex programs");
        Value sampler = arg(0);
        Value coord = arg(1);
        const char *op = name.find("proj") != std::string::npos ? "texldp" : name == "tex2Dbias" ? "texldb" : "texld";
        Value result = NewTemp(Type::Vector(BaseType::Float, 4), line);
        Emit(std::string(op) + " " + RegName(result.regs[0]) + ", " + Src(coord, std::max(1, coord.Size())) + ", " +
             RegName(sampler.regs[0]));
        Release(coord);
        return result;
    }
    if (name == "mul") {
        Value a = arg(0), b = arg(1);
        // matrix * vector dots each row with the vector and moves the scalar into result component
        // r. Example: a float3x3 times a float3 gives three dp3 and mov pairs into .x, .y, .z.
        if (a.type.IsMatrix() && b.type.IsVector()) {
            Value result = NewTemp(call->type, line);
            for (int r = 0; r < a.type.rows; ++r) {
                Value row;
                row.type = Type::Vector(BaseType::Float, a.type.cols);
                row.regs.push_back(a.regs[r]);
                Value d = Dot(row, View(b), a.type.cols, line);
                Emit("mov " + RegName(result.regs[0]) + "." + kLetters[r] + ", " + SrcComp(d, 0));
                Release(d);
            }
            Release(a);
            Release(b);
            return result;
        }
        // vector * matrix sums the rows weighted by the vector: mul with a.x, then mad with a.y
        // and so on, writing only the matrix's column count.
        if (a.type.IsVector() && b.type.IsMatrix()) {
            Value result = NewTemp(call->type, line);
            const std::string mask = b.type.cols == 4 ? "" : std::string(".") + std::string("xyzw").substr(0, b.type.cols);
            for (int r = 0; r < b.type.rows; ++r) {
                Value row;
                row.type = Type::Vector(BaseType::Float, b.type.cols);
                row.regs.push_back(b.regs[r]);
                if (r == 0)
                    Emit("mul " + RegName(result.regs[0]) + mask + ", " + Src(row, b.type.cols) + ", " + SrcComp(a, 0));
                else
                    Emit("mad " + RegName(result.regs[0]) + mask + ", " + Src(row, b.type.cols) + ", " + SrcComp(a, r) +
                         ", " + RegName(result.regs[0]) + mask);
            }
            Release(a);
            Release(b);
            return result;
        }
        if (a.type.IsMatrix() || b.type.IsMatrix()) {
            Release(a);
            Release(b);
            return Fail(line, "mul() of two matrices is not supported by the Direct3D 9 profiles");
        }
        // Two vectors give a dot product; other mixes multiply per component, broadcasting a
        // scalar.
        if (a.type.IsVector() && b.type.IsVector())
            return typed(Dot(a, b, a.Size(), line));
        return typed(Instr("mul", n, {&a, &b}, line));
    }
    if (name == "dot") {
        Value a = arg(0), b = arg(1);
        return typed(Dot(a, b, std::max(1, a.Size()), line));
    }
    if (name == "length" || name == "distance") {
        Value a = arg(0);
        // distance first forms a - b, then measures it like length.
        if (name == "distance") {
            Value b = Negate(arg(1));
            a = Instr("add", std::max(1, a.Size()), {&a, &b}, line);
        }
        // length is rcp(rsq(dot(a, a))); the Views read a twice, and a is released once.
        Value squared = Dot(View(a), View(a), std::max(1, a.Size()), line);
        Release(a);
        Value inverse = PerComponent("rsq", squared, nullptr, line);
        return typed(PerComponent("rcp", inverse, nullptr, line));
    }
    if (name == "normalize") {
        Value a = arg(0);
        // Three components use nrm; other sizes multiply a by rsq(dot(a, a)).
        if (a.Size() == 3)
            return typed(Instr("nrm", 3, {&a}, line));
        Value squared = Dot(View(a), View(a), std::max(1, a.Size()), line);
        Value inverse = PerComponent("rsq", squared, nullptr, line);
        return typed(Instr("mul", n, {&a, &inverse}, line));
    }
    if (name == "cross") {
        Value a = arg(0), b = arg(1);
        // crs computes the three-component cross product.
        return typed(Instr("crs", 3, {&a, &b}, line));
    }
    struct Simple {
        const char *name, *op;
        bool sat;
    };
    // One-to-one mappings onto a single instruction; saturate is mov with the _sat clamp.
    static const Simple kSimple[] = {{"abs", "abs", false}, {"max", "max", false}, {"min", "min", false},
                                     {"frac", "frc", false}, {"saturate", "mov", true}, {"lerp", "lrp", false}};
    for (const Simple &s : kSimple) {
        if (name != s.name)
            continue;
        std::vector<Value> args;
        for (size_t i = 0; i < call->args.size(); ++i)
            args.push_back(arg(static_cast<int>(i)));
        if (name == "lerp") {
            // lerp(a, b, t) = t * b + (1 - t) * a: lrp takes t first.
            return typed(Instr("lrp", n, {&args[2], &args[1], &args[0]}, line));
        }
        // One or two arguments are passed in order; lerp was handled above.
        if (args.size() == 1)
            return typed(Instr(s.op, n, {&args[0]}, line, s.sat));
        return typed(Instr(s.op, n, {&args[0], &args[1]}, line, s.sat));
    }
    if (name == "clamp") {
        Value x = arg(0), lo = arg(1), hi = arg(2);
        // clamp is min(max(x, lo), hi).
        Value t = Instr("max", n, {&x, &lo}, line);
        return typed(Instr("min", n, {&t, &hi}, line));
    }
    if (name == "rsqrt")
        return typed(PerComponent("rsq", arg(0), nullptr, line));
    if (name == "sqrt") {
        // sqrt is the reciprocal of the reciprocal square root.
        Value inverse = PerComponent("rsq", arg(0), nullptr, line);
        return typed(PerComponent("rcp", inverse, nullptr, line));
    }
    // exp2 and log2 map straight onto the base-2 exp and log instructions.
    if (name == "exp2")
        return typed(PerComponent("exp", arg(0), nullptr, line));
    if (name == "log2")
        return typed(PerComponent("log", arg(0), nullptr, line));
    if (name == "exp" || name == "log" || name == "log10") {
        // k is the base-conversion factor: exp(x) is computed as exp2(x * k), and log or log10 as
        // log2(x) * k.
        const double k = name == "exp" ? 1.4426950408889634 : name == "log" ? 0.6931471805599453 : 0.3010299956639812;
        Value x = arg(0);
        Value scale = Scalar(k);
        if (name == "exp") {
            Value scaled = Instr("mul", n, {&x, &scale}, line);
            return typed(PerComponent("exp", scaled, nullptr, line));
        }
        Value l = PerComponent("log", x, nullptr, line);
        return typed(Instr("mul", n, {&l, &scale}, line));
    }
    if (name == "pow") {
        Value x = arg(0), y = arg(1);
        return typed(PerComponent("pow", x, &y, line));
    }
    if (name == "floor" || name == "ceil") {
        Value x = arg(0);
        // The View lets frc read x while the final add consumes it. Example: floor(-1.25) = -1.25
        // - 0.75 = -2, and ceil(1.25) = 1.25 + frc(-1.25) = 2.
        Value x2 = View(x);
        if (name == "floor") {
            Value f = Negate(Instr("frc", n, {&x2}, line));
            return typed(Instr("add", n, {&x, &f}, line));
        }
        // ceil(x) = x + frc(-x)
        Value nx = Negate(x2);
        Value f = Instr("frc", n, {&nx}, line);
        return typed(Instr("add", n, {&x, &f}, line));
    }
    if (name == "step") {
        Value edge = arg(0), x = arg(1);
        // step(edge, x) is 1 where x >= edge and 0 elsewhere.
        return typed(Compare(Op::GreaterEq, x, edge, n, line));
    }
    if (name == "radians" || name == "degrees") {
        Value x = arg(0);
        // The factor that converts degrees to radians, or radians to degrees.
        Value k = Scalar(name == "radians" ? 0.017453292519943295 : 57.29577951308232);
        return typed(Instr("mul", n, {&x, &k}, line));
    }
    if (name == "round") {
        // floor(x + 0.5)
        Value x = arg(0);
        Value half = Scalar(0.5);
        // Example: 2.5 becomes 3 and floors to 3; -2.5 becomes -2 and stays -2.
        Value shifted = Instr("add", n, {&x, &half}, line);
        Value view = View(shifted);
        Value f = Negate(Instr("frc", n, {&view}, line));
        return typed(Instr("add", n, {&shifted, &f}, line));
    }
    if (name == "sign") {
        // (0 < x) - (x < 0)
        Value x = arg(0);
        Value zero = Scalar(0);
        // Example x = -3: positive is 0, negative is -1, and the sum is -1; x is read twice
        // through Views and released once.
        Value positive = Compare(Op::Less, zero, View(x), n, line);
        Value negative = Negate(Compare(Op::Less, View(x), zero, n, line));
        Release(x);
        return typed(Instr("add", n, {&positive, &negative}, line));
    }
    if (name == "smoothstep") {
        // t = saturate((x - a) / (b - a)); t * t * (3 - 2 t)
        Value a = arg(0), b = arg(1), x = arg(2);
        // na is a View so a - b and x - a both read a, which is released once. Example a = 0, b =
        // 2, x = 1: t = 0.5, w = 2, result 0.5.
        Value na = Negate(View(a));
        Value range = Instr("add", n, {&b, &na}, line);
        Value offset = Instr("add", n, {&x, &na}, line);
        Release(a);
        offset = Binary(Op::Div, offset, range, call->type, line);
        Value t = Instr("mov", n, {&offset}, line, true);
        Value minusTwo = Scalar(-2), three = Scalar(3);
        Value tv = View(t);
        Value w = Instr("mad", n, {&tv, &minusTwo, &three}, line);
        Value tv2 = View(t);
        Value t2 = Instr("mul", n, {&tv2, &tv2}, line);
        Release(t);
        return typed(Instr("mul", n, {&t2, &w}, line));
    }
    if (name == "sin" || name == "cos") {
        Value x = arg(0);
        // sincos writes cos into .x and sin into .y of a scratch register, one input component at
        // a time, and the wanted half is moved into result component i.
        Value result = NewTemp(call->type, line);
        const Reg scratch = AllocTemp(line);
        for (int i = 0; i < n; ++i) {
            Emit("sincos " + RegName(scratch) + ".xy, " + SrcComp(x, i));
            Emit("mov " + RegName(result.regs[0]) + "." + kLetters[i] + ", " + RegName(scratch) + "." +
                 (name == "cos" ? 'x' : 'y'));
        }
        FreeTemp(scratch);
        Release(x);
        return result;
    }
    if (name == "reflect") {
        // i - 2 * dot(n, i) * n
        Value i = arg(0), nn = arg(1);
        // d = dot(n, i) is scaled by -2 and then fed to mad, giving i + (-2 * d) * n.
        Value d = Dot(View(nn), View(i), n, line);
        Value two = Scalar(-2);
        Value d2 = Instr("mul", 1, {&d, &two}, line);
        return typed(Instr("mad", n, {&d2, &nn, &i}, line));
    }
    if (name == "any" || name == "all") {
        Value x = arg(0);
        const int size = std::max(1, x.Size());
        Value zero = Scalar(0);
        // Each component is first reduced to 0/1, then folded with max for any or mul for all.
        // Example: (0, 2, 0) gives 1 for any and 0 for all.
        Value nz = Compare(Op::NotEqual, x, zero, size, line);
        Value acc = NewTemp(Type::Scalar(BaseType::Float), line);
        Emit("mov " + RegName(acc.regs[0]) + ".x, " + SrcComp(nz, 0));
        for (int k = 1; k < size; ++k)
            Emit(std::string(name == "any" ? "max " : "mul ") + RegName(acc.regs[0]) + ".x, " + RegName(acc.regs[0]) +
                 ".x, " + SrcComp(nz, k));
        Release(nz);
        return typed(acc);
    }
    // Every intrinsic not matched above is reported.
    return Fail(line, name + "() is not supported by the Direct3D 9 profiles");
}

// ---- statements ----

// Opens an if block (or a loop break) on a scalar condition: ifOp is "if" or "break"; negate
// turns the test around.
void Generator::Condition(const Expr *cond, const char *ifOp, bool negate)
{
    // Maps comparison operators to the suffixes of if_ and break_, and each suffix to its
    // opposite.
    static const std::map<Op, const char *> kTests = {{Op::Less, "lt"},     {Op::Greater, "gt"}, {Op::LessEq, "le"},
                                                      {Op::GreaterEq, "ge"}, {Op::Equal, "eq"},   {Op::NotEqual, "ne"}};
    static const std::map<std::string, std::string> kNegated = {{"lt", "ge"}, {"gt", "le"}, {"le", "gt"},
                                                                {"ge", "lt"}, {"eq", "ne"}, {"ne", "eq"}};
    if (cond->kind == ExprKind::Binary) {
        const auto *b = static_cast<const BinaryExpr *>(cond);
        auto it = kTests.find(b->op);
        // Two scalar operands compare directly, e.g. if (a < b) emits "if_lt a, b". In a loop a
        // negated test, such as break_ge for i < n, leaves once the condition fails.
        if (it != kTests.end() && b->left->type.IsScalar() && b->right->type.IsScalar()) {
            Value l = Eval(b->left.get());
            Value r = Eval(b->right.get());
            std::string test = it->second;
            if (negate)
                test = kNegated.at(test);
            Emit(std::string(ifOp) + "_" + test + " " + SrcComp(l, 0) + ", " + SrcComp(r, 0));
            Release(l);
            Release(r);
            return;
        }
    }
    // Other conditions are tested against zero: if_ne v, 0, or break_eq when negated.
    Value v = Eval(cond);
    Value zero = Scalar(0);
    Emit(std::string(ifOp) + (negate ? "_eq " : "_ne ") + SrcComp(v, 0) + ", " + SrcComp(zero, 0));
    Release(v);
}

void Generator::Block(const BlockStmt *b, bool last)
{
    std::vector<const VarDecl *> declared;
    for (size_t i = 0; i < b->body.size(); ++i) {
        const Stmt *s = b->body[i].get();
        if (s->kind == StmtKind::Decl)
            for (const auto &v : static_cast<const DeclStmt *>(s)->vars)
                declared.push_back(v.get());
        // Only the final statement of a block can be "last", and only if the block itself is.
        Statement(s, last && i + 1 == b->body.size());
    }
    // Locals are freed at block end, so their storage is scoped to the block and reusable
    // afterwards.
    for (const VarDecl *v : declared) {
        auto it = m_vars.find(v);
        if (it != m_vars.end()) {
            FreeStorage(it->second);
            m_vars.erase(it);
        }
    }
}

void Generator::Statement(const Stmt *s, bool last)
{
    switch (s->kind) {
    case StmtKind::Block: Block(static_cast<const BlockStmt *>(s), last); return;
    case StmtKind::Decl:
        for (const auto &v : static_cast<const DeclStmt *>(s)->vars) {
            std::vector<double> values;
            // Foldable const numeric locals become pooled literals with no storage.
            if (v->isConst && v->init && v->type.IsNumeric() && EvaluateConstant(v->init.get(), values)) {
                m_vars[v.get()] = FromConstant(v->type, values);
                continue;
            }
            Value storage = NewStorage(v->type, v->line);
            if (v->init) {
                if (v->init->kind == ExprKind::InitList) {
                    m_diag.Error(v->line, "initialiser lists of variables are not supported by the Direct3D 9 profiles");
                } else {
                    Value init = Eval(v->init.get());
                    Assign(storage, init, v->line);
                    Release(init);
                }
            }
            // The binding is made after the initialiser is evaluated, so the initialiser cannot
            // name the variable itself.
            m_vars[v.get()] = storage;
        }
        return;
    case StmtKind::Expr: {
        const auto *e = static_cast<const ExprStmt *>(s);
        // The result of an expression statement is released at once.
        if (e->expr)
            Release(Eval(e->expr.get()));
        return;
    }
    case StmtKind::If: {
        const auto *i = static_cast<const IfStmt *>(s);
        Condition(i->cond.get(), "if", false);
        // The branches count as inside flow, so a return there is rejected.
        ++m_flowDepth;
        Statement(i->then.get(), false);
        if (i->otherwise) {
            Emit("else");
            Statement(i->otherwise.get(), false);
        }
        --m_flowDepth;
        Emit("endif");
        return;
    }
    case StmtKind::For:
    case StmtKind::While:
    case StmtKind::DoWhile: {
        const auto *l = static_cast<const LoopStmt *>(s);
        std::vector<const VarDecl *> declared;
        // The loop's init runs before the nesting check. Its declared variables are freed when the
        // loop ends.
        if (l->init) {
            if (l->init->kind == StmtKind::Decl)
                for (const auto &v : static_cast<const DeclStmt *>(l->init.get())->vars)
                    declared.push_back(v.get());
            Statement(l->init.get(), false);
        }
        if (m_loopDepth >= 4) {
            m_diag.Error(s->line, "loops nest at most four deep in the Direct3D 9 profiles");
            return;
        }
        ++m_loopDepth;
        ++m_flowDepth;
        // Every loop kind becomes "rep i0". Example: for (i = 0; i < n; ++i) gives init, rep i0,
        // break_ge i, n, body, step, endrep; do-while tests at the bottom instead.
        Emit("rep i0");
        if (l->cond && s->kind != StmtKind::DoWhile)
            Condition(l->cond.get(), "break", true);
        Statement(l->body.get(), false);
        if (l->step)
            Release(Eval(l->step.get()));
        if (l->cond && s->kind == StmtKind::DoWhile)
            Condition(l->cond.get(), "break", true);
        Emit("endrep");
        --m_flowDepth;
        --m_loopDepth;
        for (const VarDecl *v : declared) {
            auto it = m_vars.find(v);
            if (it != m_vars.end()) {
                FreeStorage(it->second);
                m_vars.erase(it);
            }
        }
        return;
    }
    case StmtKind::Return: {
        const auto *r = static_cast<const ReturnStmt *>(s);
        // A return must be the final statement at flow depth zero, so no jump is needed. Its value
        // goes into the innermost return slot.
        if (!last || m_flowDepth > 0) {
            m_diag.Error(s->line, "the Direct3D 9 profiles support return only as the last statement of a function");
            return;
        }
        if (r->value && !m_returnSlots.empty()) {
            Value v = Eval(r->value.get());
            Assign(*m_returnSlots.back(), v, s->line);
            Release(v);
        }
        return;
    }
    case StmtKind::Break:
        if (m_loopDepth == 0)
            m_diag.Error(s->line, "break outside a loop");
        // Break is emitted even after the error, since that error discards the output anyway.
        Emit("break");
        return;
    case StmtKind::Continue:
        m_diag.Error(s->line, "continue is not supported by the Direct3D 9 profiles");
        return;
    case StmtKind::Discard: {
        if (m_vertex) {
            m_diag.Error(s->line, "discard in a vertex program");
            return;
        }
        // texkill discards the pixel when any of x, y, z of its register is negative. Filling the
        // register with -1 makes the discard unconditional.
        Value minus = Scalar(-1);
        const Reg r = AllocTemp(s->line);
        Emit("mov " + RegName(r) + ", " + SrcComp(minus, 0));
        Emit("texkill " + RegName(r));
        FreeTemp(r);
        return;
    }
    case StmtKind::Empty: return;
    }
}

// ---- the program ----

// A value of the type without registers: struct members nested as fields.
Value Shape(const Type &type)
{
    // Registers are attached later by the input bindings that reach each leaf.
    Value v;
    v.type = type;
    if (type.IsStruct())
        for (const StructField &f : type.structDecl->fields)
            v.fields.push_back(Shape(f.type));
    return v;
}

// dcl usage names for the supported semantics; an empty result makes the callers report the
// semantic.
std::string UsageOf(const Semantic &s)
{
    switch (s.kind) {
    case SemanticKind::Position: return "position";
    case SemanticKind::Normal: return "normal";
    case SemanticKind::Color: return "color" + std::to_string(s.index);
    case SemanticKind::TexCoord: return "texcoord" + std::to_string(s.index);
    case SemanticKind::Fog: return "fog";
    case SemanticKind::PointSize: return "psize";
    default: return "";
    }
}

bool Generator::Run(D3D9Program &out)
{
    const FunctionDecl *entry = m_program.entry;
    // Uniforms: constant registers from c0 in interface order, samplers on their units.
    int next = 0;
    // Numeric uniforms take consecutive c registers, one per matrix row. Example: a float4x4 then
    // a float3 take c0..c3 and c4, and literals start at c5.
    for (const UniformInfo &u : m_program.uniforms) {
        Value v;
        v.type = u.type;
        if (u.type.IsSampler()) {
            // Samplers sit on their unit's s register, with negative units clamped to 0. Only
            // referenced samplers of pixel programs are declared.
            const int unit = std::max(0, u.samplerUnit);
            v.regs.push_back(Reg{'s', unit});
            out.uniformRegisters.push_back("s" + std::to_string(unit));
            static const char *kDcl[] = {"1d", "2d", "volume", "cube"};
            if (u.var->referenced && !m_vertex)
                m_decls += std::string("    dcl_") + kDcl[static_cast<int>(u.type.base) - static_cast<int>(BaseType::Sampler1D)] +
                           " s" + std::to_string(unit) + "\n";
        } else if (u.type.IsNumeric()) {
            const int rows = u.type.IsMatrix() ? u.type.rows : 1;
            for (int r = 0; r < rows; ++r)
                v.regs.push_back(Reg{'c', next + r});
            out.uniformRegisters.push_back("c" + std::to_string(next));
            next += rows;
        } else {
            m_diag.Error(u.var->line, "uniform \"" + u.name + "\" of type " + TypeName(u.type) +
                                          " is not supported by the Direct3D 9 profiles");
            // An empty entry keeps uniformRegisters aligned one-to-one with m_program.uniforms.
            out.uniformRegisters.push_back("");
        }
        m_vars[u.var] = v;
    }
    m_constBase = next;

    // Static globals: constants in def'd registers, the others in temps set at the start.
    for (const auto &g : m_unit.globals) {
        // Only referenced static globals are placed; const numeric ones fold to pooled literals.
        if (g->storage != Storage::StaticGlobal || !g->referenced)
            continue;
        std::vector<double> values;
        if (g->init && g->type.IsNumeric() && g->isConst && EvaluateConstant(g->init.get(), values)) {
            m_vars[g.get()] = FromConstant(g->type, values);
            continue;
        }
        Value storage = NewStorage(g->type, g->line);
        m_vars[g.get()] = storage;
        // Initialisers are emitted here, before the entry body, so they run first.
        if (g->init && g->init->kind != ExprKind::InitList) {
            Value init = Eval(g->init.get());
            Assign(storage, init, g->line);
            Release(init);
        }
    }

    // Varying inputs: one input register per binding (vPos and vFace for the pixel position
    // and face), parameters and their struct members reading them in place.
    std::vector<Value> params(entry->params.size());
    for (size_t i = 0; i < entry->params.size(); ++i) {
        const VarDecl &p = *entry->params[i];
        if (p.uniformParam)
            continue;
        // In parameters get register-less shapes filled by the bindings below; out parameters get
        // temps to write into.
        params[i] = p.dir == ParamDir::In ? Shape(p.type) : NewStorage(p.type, p.line);
        if (p.dir == ParamDir::InOut)
            m_diag.Error(p.line, "inout varying parameters are not supported by the Direct3D 9 profiles");
    }
    int inputRegister = 0;
    for (const VaryingBinding &b : m_program.inputs) {
        // Each binding walks to its parameter or nested struct field and gives that leaf one
        // register.
        Value *slot = &params[b.param];
        for (int f : b.fields)
            slot = &slot->fields[f];
        slot->type = b.type;
        Reg reg{'v', inputRegister};
        // The pixel position and face use vPos and vFace and do not consume a v index.
        if (!m_vertex && (b.semantic.kind == SemanticKind::WPos || b.semantic.kind == SemanticKind::Position)) {
            reg = Reg{'P', 0};
            m_decls += "    dcl vPos.xy\n";
        } else if (!m_vertex && b.semantic.kind == SemanticKind::Face) {
            reg = Reg{'F', 0};
            m_decls += "    dcl vFace\n";
        } else {
            const std::string usage = UsageOf(b.semantic);
            if (usage.empty()) {
                m_diag.Error(entry->line, "input semantic " + b.text + " is not supported by the Direct3D 9 profiles");
                continue;
            }
            m_decls += "    dcl_" + usage + " v" + std::to_string(inputRegister) + "\n";
            // Only declared v registers advance the counter, so the v registers are numbered
            // without gaps.
            ++inputRegister;
        }
        slot->regs.assign(1, reg);
    }
    for (size_t i = 0; i < entry->params.size(); ++i)
        if (!entry->params[i]->uniformParam)
            m_vars[entry->params[i].get()] = params[i];

    Value result;
    if (!entry->returnType.IsVoid())
        result = NewStorage(entry->returnType, entry->line);
    m_returnSlots.push_back(&result);
    // The entry body runs with its result storage as the return slot, so Return fills it.
    Block(entry->body.get(), true);
    m_returnSlots.pop_back();

    // Outputs: vertex outputs in o registers with their usage, pixel colours in oCn, depth in
    // oDepth. Missing components are (0, 0, 0, 1).
    int outputRegister = 0;
    for (const VaryingBinding &b : m_program.outputs) {
        // A negative param names the return value, and other values name an out parameter.
        const Value *slot = b.param < 0 ? &result : &params[b.param];
        for (int f : b.fields)
            slot = &slot->fields[f];
        Reg reg;
        if (m_vertex) {
            const std::string usage = UsageOf(b.semantic);
            if (usage.empty()) {
                m_diag.Error(entry->line, "output semantic " + b.text + " is not supported by the Direct3D 9 profiles");
                continue;
            }
            reg = Reg{'o', outputRegister++};
            // Fog and point size are scalar outputs, declared with an .x mask.
            const bool scalar = b.semantic.kind == SemanticKind::Fog || b.semantic.kind == SemanticKind::PointSize;
            m_decls += "    dcl_" + usage + " " + RegName(reg) + (scalar ? ".x" : "") + "\n";
        } else if (b.semantic.kind == SemanticKind::Color) {
            reg = Reg{'C', b.semantic.index};
        } else if (b.semantic.kind == SemanticKind::Depth) {
            // Depth is written straight from component 0 of its value.
            Emit("mov oDepth, " + SrcComp(*slot, 0));
            continue;
        } else {
            m_diag.Error(entry->line, "output semantic " + b.text + " is not supported in Direct3D 9 pixel programs");
            continue;
        }
        const int size = std::max(1, b.type.VectorSize());
        const bool scalarOut = m_vertex && (b.semantic.kind == SemanticKind::Fog || b.semantic.kind == SemanticKind::PointSize);
        // Short outputs first receive the (0, 0, 0, 1) default, and the value then overwrites its
        // leading components. Example: a float2 texcoord ends as (u, v, 0, 1).
        if (size < 4 && !scalarOut) {
            Value fill = Const({0, 0, 0, 1}, Type::Vector(BaseType::Float, 4));
            Emit("mov " + RegName(reg) + ", " + Src(fill, 4));
        }
        Value place;
        place.type = b.type;
        place.regs.push_back(reg);
        const uint8_t positions[4] = {0, 1, 2, 3};
        Write(place, positions, scalarOut ? 1 : size, *slot, entry->line);
    }

    // Uniforms plus pooled literals must fit in the profile's constant registers.
    const int constantLimit = m_vertex ? 256 : 224;
    if (m_constBase + static_cast<int>(m_constRegs.size()) > constantLimit)
        m_diag.Error(entry->line, "the program needs more than " + std::to_string(constantLimit) + " constant registers");
    if (m_diag.HasErrors())
        return false;
    std::string code = m_vertex ? "vs_3_0\n" : "ps_3_0\n";
    char line[160];
    // Each pooled register is padded to four values and written as a def line, printed with %.9g.
    for (size_t r = 0; r < m_constRegs.size(); ++r) {
        std::vector<double> v = m_constRegs[r];
        v.resize(4, 0.0);
        snprintf(line, sizeof(line), "    def c%d, %.9g, %.9g, %.9g, %.9g\n", m_constBase + static_cast<int>(r), v[0],
                 v[1], v[2], v[3]);
        code += line;
    }
    // The loop counter is defined only when some loop was emitted.
    if (m_body.find("rep i0") != std::string::npos)
        code += "    defi i0, " + std::to_string(kLoopLimit) + ", 0, 0, 0\n";
    // The declarations must precede the body, so they are placed between the header and the code.
    code += m_decls + m_body;
    out.code = code;
    return true;
}

} // namespace

// A fresh Generator per call, so no register or literal state carries over between programs.
bool GenerateD3D9(const TranslationUnit &unit, const ProgramInterface &program, D3D9Program &out, Diagnostics &diag)
{
    Generator generator(unit, program, diag);
    return generator.Run(out);
}

} // namespace cgc
