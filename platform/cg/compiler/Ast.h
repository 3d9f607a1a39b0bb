// Syntax tree of a Cg program: types, expressions, statements and declarations. The parser
// builds it; the checker fills in every expression's type and resolves names and calls; the back
// ends print it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cgc {

struct StructDecl;
struct VarDecl;
struct FunctionDecl;

enum class BaseType : uint8_t { Void, Bool, Int, Float, Sampler1D, Sampler2D, Sampler3D, SamplerCube, Struct, Error };

// A value type. Scalars have rows = cols = 1; vectors rows = 1 and cols = 2..4; matrices
// rows and cols 2..4 in Cg's reading (rows x cols, row-major).
struct Type {
    BaseType base = BaseType::Void;
    uint8_t rows = 1;
    uint8_t cols = 1;
    bool matrix = false;
    StructDecl *structDecl = nullptr;

    static Type Scalar(BaseType b) { Type t; t.base = b; return t; }
    static Type Vector(BaseType b, int n)
    {
        Type t;
        t.base = b;
        t.cols = static_cast<uint8_t>(n);
        return t;
    }
    static Type Matrix(BaseType b, int r, int c)
    {
        Type t;
        t.base = b;
        t.rows = static_cast<uint8_t>(r);
        t.cols = static_cast<uint8_t>(c);
        t.matrix = true;
        return t;
    }
    static Type Error() { return Scalar(BaseType::Error); }

    bool IsError() const { return base == BaseType::Error; }
    bool IsVoid() const { return base == BaseType::Void; }
    bool IsStruct() const { return base == BaseType::Struct; }
    bool IsSampler() const { return base >= BaseType::Sampler1D && base <= BaseType::SamplerCube; }
    bool IsNumeric() const { return base == BaseType::Bool || base == BaseType::Int || base == BaseType::Float; }
    bool IsScalar() const { return IsNumeric() && !matrix && cols == 1; }
    bool IsVector() const { return IsNumeric() && !matrix && cols > 1; }
    bool IsMatrix() const { return IsNumeric() && matrix; }
    int Components() const { return rows * cols; }
    // Scalar or vector size; 0 for others.
    int VectorSize() const { return IsNumeric() && !matrix ? cols : 0; }

    bool operator==(const Type &o) const
    {
        return base == o.base && rows == o.rows && cols == o.cols && matrix == o.matrix && structDecl == o.structDecl;
    }
    bool operator!=(const Type &o) const { return !(*this == o); }
};

// The Cg spelling of a type, for messages.
std::string TypeName(const Type &t);

enum class Stage : uint8_t { Vertex, Fragment };

// ---- Expressions ----

enum class ExprKind : uint8_t {
    Literal, Name, Unary, Binary, Assign, Conditional, Call, Construct, Cast, Convert, Member, Swizzle, Index,
    InitList
};

enum class Op : uint8_t {
    // binary
    Add, Sub, Mul, Div, Mod, Less, Greater, LessEq, GreaterEq, Equal, NotEqual, And, Or,
    BitAnd, BitOr, BitXor, Shl, Shr,
    // unary
    Neg, Plus, Not, BitNot, PreInc, PreDec, PostInc, PostDec,
    // assignment
    Set, AddSet, SubSet, MulSet, DivSet, ModSet
};

const char *OpText(Op op);

struct Expr {
    explicit Expr(ExprKind k, int l) : kind(k), line(l) {}
    virtual ~Expr() = default;
    ExprKind kind;
    int line;
    Type type;          // set by the checker
    bool lvalue = false;
    int depth = 1;      // height of the tree below and including this node
};
using ExprPtr = std::unique_ptr<Expr>;

struct LiteralExpr : Expr {
    LiteralExpr(int l) : Expr(ExprKind::Literal, l) {}
    double value = 0;   // Bool: 0 or 1; Int: integral value
};

struct NameExpr : Expr {
    NameExpr(int l, std::string n) : Expr(ExprKind::Name, l), name(std::move(n)) {}
    std::string name;
    VarDecl *var = nullptr;   // resolved
};

struct UnaryExpr : Expr {
    UnaryExpr(int l, Op o, ExprPtr e) : Expr(ExprKind::Unary, l), op(o), operand(std::move(e)) {}
    Op op;
    ExprPtr operand;
};

struct BinaryExpr : Expr {
    BinaryExpr(int l, Op o, ExprPtr a, ExprPtr b) : Expr(ExprKind::Binary, l), op(o), left(std::move(a)), right(std::move(b)) {}
    Op op;
    ExprPtr left, right;
};

struct AssignExpr : Expr {
    AssignExpr(int l, Op o, ExprPtr a, ExprPtr b) : Expr(ExprKind::Assign, l), op(o), target(std::move(a)), value(std::move(b)) {}
    Op op;
    ExprPtr target, value;
};

struct ConditionalExpr : Expr {
    ConditionalExpr(int l, ExprPtr c, ExprPtr a, ExprPtr b)
        : Expr(ExprKind::Conditional, l), cond(std::move(c)), ifTrue(std::move(a)), ifFalse(std::move(b)) {}
    ExprPtr cond, ifTrue, ifFalse;
};

struct CallExpr : Expr {
    CallExpr(int l, std::string n) : Expr(ExprKind::Call, l), name(std::move(n)) {}
    std::string name;
    std::vector<ExprPtr> args;
    FunctionDecl *function = nullptr;   // a user function, or
    int intrinsic = -1;                 // an index into the intrinsic table
};

// A constructor: float4(a, b), or the converted form of an initialiser list.
struct ConstructExpr : Expr {
    ConstructExpr(int l, Type t) : Expr(ExprKind::Construct, l), target(t) {}
    Type target;
    std::vector<ExprPtr> args;
};

// An explicit cast written in the source: (float3)v.
struct CastExpr : Expr {
    CastExpr(int l, Type t, ExprPtr e) : Expr(ExprKind::Cast, l), target(t), operand(std::move(e)) {}
    Type target;
    ExprPtr operand;
};

// An implicit conversion the checker inserted; its type is the target.
struct ConvertExpr : Expr {
    ConvertExpr(int l, ExprPtr e) : Expr(ExprKind::Convert, l), operand(std::move(e)) {}
    ExprPtr operand;
};

struct MemberExpr : Expr {
    MemberExpr(int l, ExprPtr e, std::string m) : Expr(ExprKind::Member, l), object(std::move(e)), member(std::move(m)) {}
    ExprPtr object;
    std::string member;
    int field = -1;   // resolved struct field, or -1 when this is a swizzle (then rewritten)
};

struct SwizzleExpr : Expr {
    SwizzleExpr(int l, ExprPtr e) : Expr(ExprKind::Swizzle, l), object(std::move(e)) {}
    ExprPtr object;
    uint8_t count = 0;
    uint8_t comp[4] = {0, 0, 0, 0};
};

struct IndexExpr : Expr {
    IndexExpr(int l, ExprPtr e, ExprPtr i) : Expr(ExprKind::Index, l), object(std::move(e)), index(std::move(i)) {}
    ExprPtr object, index;
};

struct InitListExpr : Expr {
    InitListExpr(int l) : Expr(ExprKind::InitList, l) {}
    std::vector<ExprPtr> items;
};

// ---- Statements ----

enum class StmtKind : uint8_t { Block, Decl, Expr, If, For, While, DoWhile, Return, Break, Continue, Discard, Empty };

struct Stmt {
    Stmt(StmtKind k, int l) : kind(k), line(l) {}
    virtual ~Stmt() = default;
    StmtKind kind;
    int line;
};
using StmtPtr = std::unique_ptr<Stmt>;

struct BlockStmt : Stmt {
    BlockStmt(int l) : Stmt(StmtKind::Block, l) {}
    std::vector<StmtPtr> body;
};

struct DeclStmt : Stmt {
    DeclStmt(int l) : Stmt(StmtKind::Decl, l) {}
    std::vector<std::unique_ptr<VarDecl>> vars;
};

struct ExprStmt : Stmt {
    ExprStmt(int l, ExprPtr e) : Stmt(StmtKind::Expr, l), expr(std::move(e)) {}
    ExprPtr expr;
};

struct IfStmt : Stmt {
    IfStmt(int l) : Stmt(StmtKind::If, l) {}
    ExprPtr cond;
    StmtPtr then, otherwise;
};

struct LoopStmt : Stmt {   // For, While, DoWhile
    LoopStmt(StmtKind k, int l) : Stmt(k, l) {}
    StmtPtr init;          // For only: a Decl or Expr statement, or null
    ExprPtr cond;          // may be null for For
    ExprPtr step;          // For only, may be null
    StmtPtr body;
};

struct ReturnStmt : Stmt {
    ReturnStmt(int l, ExprPtr e) : Stmt(StmtKind::Return, l), value(std::move(e)) {}
    ExprPtr value;
};

struct SimpleStmt : Stmt {   // Break, Continue, Discard, Empty
    SimpleStmt(StmtKind k, int l) : Stmt(k, l) {}
};

// ---- Declarations ----

enum class Storage : uint8_t { Uniform, StaticGlobal, Local, Param };
enum class ParamDir : uint8_t { In, Out, InOut };

struct VarDecl {
    std::string name;
    Type type;
    Storage storage = Storage::Local;
    ParamDir dir = ParamDir::In;
    bool isConst = false;
    bool uniformParam = false;   // an entry-function parameter marked uniform
    std::string semantic;        // as written, upper-cased; empty when none
    ExprPtr init;
    int line = 0;
    bool referenced = false;     // read or written by code reachable from the entry
};

struct StructField {
    std::string name;
    Type type;
    std::string semantic;
    int line = 0;
};

struct StructDecl {
    std::string name;
    std::vector<StructField> fields;
    int line = 0;
};

struct FunctionDecl {
    std::string name;
    Type returnType;
    std::string returnSemantic;
    std::vector<std::unique_ptr<VarDecl>> params;
    std::unique_ptr<BlockStmt> body;   // null for a prototype
    FunctionDecl *definition = nullptr; // for prototypes: the matching definition, once seen
    int line = 0;
    bool reachable = false;
};

enum class DeclKind : uint8_t { Struct, Var, Function };

struct TopDecl {
    DeclKind kind;
    StructDecl *structDecl = nullptr;
    VarDecl *var = nullptr;
    FunctionDecl *function = nullptr;
};

// A whole program: owns every declaration, kept in source order.
struct TranslationUnit {
    std::vector<std::unique_ptr<StructDecl>> structs;
    std::vector<std::unique_ptr<VarDecl>> globals;
    std::vector<std::unique_ptr<FunctionDecl>> functions;
    std::vector<TopDecl> order;
};

} // namespace cgc
