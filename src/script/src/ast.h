// The one syntax tree that all three dialect parsers build.
//
// A parser turns a unit's text into a Program; the compiler (compiler.h)
// resolves names, checks types and emits bytecode from it. Node is a small
// generic record: its kind says which fields mean what (documented per kind
// below), which keeps the three front ends and the compiler decoupled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vnscript::ast {

struct Pos {
    int line = 0;
    int col = 0;
};

// Static types known at compile time.
enum class TK : uint8_t { Variant, Integer, Float, Boolean, String, Char, Object, Array, Void };

struct TypeRef {
    TK kind = TK::Variant;
    std::string className;                  // Object: class name as written
    std::vector<std::pair<int, int>> dims;  // Array: bounds; empty = open "array of T"
    TK elem = TK::Variant;                  // Array: declared element type (elements are variants)
    Pos pos;                                // where the type name stands
};

enum class NK : uint8_t {
    // ---- expressions
    IntLit,     // ival (int64; above 2^31-1 stays 64-bit)
    FloatLit,   // dval
    StrLit,     // text
    BoolLit,    // ival 0/1
    NilLit,
    Ident,      // text = name
    Call,       // kids[0] = callee (Ident or Member), kids[1..] = args; flag = had parentheses
    Index,      // kids[0] = base, kids[1..] = indexes
    Member,     // kids[0] = object, text = member name
    Binary,     // op, kids[0] left, kids[1] right
    Unary,      // op (Op::Neg or Op::Not), kids[0]
    SetLit,     // kids = elements (Range or expr)
    Range,      // kids[0]..kids[1]
    AddrOf,     // text = routine name
    New,        // text = class name, kids = args
    // ---- statements
    Block,      // kids = statements
    Assign,     // op = Op::None for '=', or Add/Sub/Mul/Div for '+=' ...; kids[0] target, kids[1] value
    ExprStmt,   // kids[0] = call expression (or bare identifier / member)
    StepStmt,   // x++ / x--: op Add/Sub, kids[0] target
    If,         // kids[0] cond, kids[1] then, kids[2] else (optional)
    Case,       // kids[0] selector, kids[1..] = CaseArm, elseBody = optional
    CaseArm,    // kids[0] = SetLit of labels, kids[1] = body
    ForTo,      // Pascal for: kids[0] counter (Ident), kids[1] from, kids[2] to, kids[3] body; flag = downto
    ForStep,    // Basic For: kids[0] counter, kids[1] from, kids[2] to, kids[3] step (or null), kids[4] body
    CFor,       // kids[0] init (Block), kids[1] cond, kids[2] step (Block), kids[3] body
    While,      // kids[0] cond, kids[1] body
    Repeat,     // kids[0] body, kids[1] cond; flag = true: until (stop when true), false: while
    Try,        // kids[0] body, kids[1] handler; flag = true: finally, false: except
    With,       // kids[0] object, kids[1] body
    Break,
    Continue,
    Exit,
    Return,     // kids[0] value (optional)
    Free,       // kids[0] object (obj.Free / delete obj)
    VarStmt,    // a declaration with initializer standing among statements: decl = VarDecl
    Empty,
};

enum class Op : uint8_t {
    None,
    // multiplicative
    Mul, Div, IntDiv, Mod, And, Shl, Shr,
    // additive
    Add, Sub, Or, Xor, Concat /* Basic & */,
    // relational
    Eq, Ne, Lt, Gt, Le, Ge, In, Is,
    // unary
    Neg, Not,
};

struct VarDecl;

struct Node {
    NK kind;
    Pos pos;
    Op op = Op::None;
    bool flag = false;
    int64_t ival = 0;
    double dval = 0;
    std::string text;
    std::vector<std::unique_ptr<Node>> kids;
    std::unique_ptr<Node> elseBody;   // Case
    std::shared_ptr<VarDecl> decl;    // VarStmt

    Node(NK k, Pos p) : kind(k), pos(p) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // A long operator chain is a deep left spine: it is taken apart in a
    // loop instead of by recursion, so that its length costs no stack.
    ~Node() {
        if (kids.empty()) return;
        std::vector<std::unique_ptr<Node>> todo;
        for (auto& k : kids)
            if (k) todo.push_back(std::move(k));
        while (!todo.empty()) {
            std::unique_ptr<Node> n = std::move(todo.back());
            todo.pop_back();
            for (auto& k : n->kids)
                if (k) todo.push_back(std::move(k));
        }
    }
};
using NodeP = std::unique_ptr<Node>;

// A chain a op b op c ... is a left spine of Binary nodes. Collects them
// from the root down (the first operator to apply is spine.back()) and
// returns the leftmost operand: a chain is walked in a loop, so that its
// length costs no native stack.
inline const Node* leftSpine(const Node& n, std::vector<const Node*>& spine) {
    const Node* p = &n;
    for (; p->kind == NK::Binary; p = p->kids[0].get()) spine.push_back(p);
    return p;
}

struct VarDecl {
    Pos pos;
    std::string name;
    TypeRef type;
    NodeP init;        // optional initializer (runs as an assignment where declared)
};

struct ConstDecl {
    Pos pos;
    std::string name;
    NodeP value;
};

struct Param {
    Pos pos;
    std::string name;
    TypeRef type;
    bool byRef = false;
    NodeP defaultValue;  // optional
};

struct Routine {
    Pos pos;
    std::string name;
    std::vector<Param> params;
    bool isFunction = false;
    TypeRef result;
    std::vector<std::shared_ptr<VarDecl>> vars;
    std::vector<ConstDecl> consts;
    std::vector<std::unique_ptr<Routine>> nested;  // Pascal only
    NodeP body;                                    // Block
};

// Top-level items in source order (declarations are visible to what follows).
struct Item {
    enum Kind { Var, Const, Routine } kind;
    std::shared_ptr<VarDecl> var;
    ConstDecl constant;
    std::unique_ptr<ast::Routine> routine;
};

struct Uses {
    Pos pos;
    std::string unit;
};

struct Program {
    std::vector<Uses> uses;
    std::vector<Item> items;
    NodeP main;  // Block
    bool implicitGlobals = false;  // Basic: undeclared names become global variants
};

}  // namespace vnscript::ast
