// The code generator: one walk over the syntax tree that emits bytecode
// with typed fast paths. What names mean comes from Scopes (scope.h) and
// which kinds mix from the type rules (types.h); this class decides the
// instructions. Every expression method returns the static kind of the
// value it left on the stack (Void: nothing was pushed).
//
// The class is split over three files: compiler.cpp (units, routines, the
// main program), emit_expr.cpp (expressions, calls, stores) and
// emit_stmt.cpp (statements, loops, exception blocks).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assembler.h"
#include "ast.h"
#include "compiler.h"
#include "scope.h"

namespace vnscript {

class Emitter : private Assembler {
public:
    Emitter(const CompileEnv& e, CompiledProgram& p) : Assembler(p, e.emitLines), env(e), names(e, p) {}

    void compileMain(std::string_view text);

private:
    struct LoopCtx {
        std::vector<int> breaks;     // forward jumps to the loop's end
        std::vector<int> continues;  // forward jumps to its next iteration
        size_t tryDepth = 0;         // try blocks open around the loop
    };
    struct TryCtx {
        bool isFinally;
        const ast::Node* finallyBody;
    };
    // A routine being compiled: its names and slots, and the loops, try
    // blocks and with-objects open at the current statement.
    struct FnCtx : RoutineScope {
        std::vector<LoopCtx> loops;
        std::vector<TryCtx> tries;
        std::vector<int> withSlots;
    };

    // A member or class name of an instruction; in a sandboxed compile the
    // library's file and dialog methods are refused here.
    int nameIndex(const std::string& upper) {
        names.checkAllowed(upper);
        return Assembler::nameIndex(upper);
    }

    // ---- units and routines (compiler.cpp)
    void enter(FnCtx* ctx);
    void compileUnit(std::string_view rawText, int unit, Dialect d);
    void compileRoutine(ast::Routine& r);

    // ---- expressions (emit_expr.cpp)
    ast::TK expr(const ast::Node& n);
    ast::TK loadSym(const Sym& s, ast::Pos pos);
    ast::TK identExpr(const ast::Node& n);
    ast::TK unaryExpr(const ast::Node& n);
    void setTest(int tmp, const ast::Node& set, ast::Pos pos);
    ast::TK binaryExpr(const ast::Node& n);
    ast::TK binaryStep(ast::Op op, const ast::Node& L, const ast::Node& R, ast::Pos pos, ast::TK lt);
    ast::TK callExpr(const ast::Node& n, bool wantValue);
    void pushConst(const Value& v, ast::TK as);
    bool intrinsic(const std::string& u, const ast::Node& n, bool wantValue, ast::TK& out);
    void stepVar(const ast::Node& target, ast::Op op, const ast::Node* amount, ast::Pos pos);
    ast::TK methodCall(const ast::Node& n, bool wantValue);
    ast::TK memberExpr(const ast::Node& n);
    static const ast::Node* flattenIndex(const ast::Node& n, std::vector<const ast::Node*>& idx);
    ast::TK indexExpr(const ast::Node& n);
    void storeTo(const ast::Node& target, ast::TK src, bool silentIfNotAssignable);
    void coerce(ast::TK dst, ast::TK src, ast::Pos pos);

    // ---- statements (emit_stmt.cpp)
    void compileStatement(const ast::Node& n);
    void statement(const ast::Node& n);
    void assign(const ast::Node& n);
    void assignNoLine(const ast::Node& n);
    bool appendInPlace(const ast::Node& target, const std::vector<std::pair<const ast::Node*, ast::Pos>>& operands,
                       ast::Op op);
    bool sameDesignator(const ast::Node& a, const ast::Node& b);
    bool callsScript(const ast::Node& root);
    void iterationBody(const ast::Node& body, ast::Pos loopPos);
    void loopBody(const ast::Node& body, int continueTarget, ast::Pos loopPos);
    void finishLoop(int exitJump);
    void leaveTries(size_t depth);
    void forTo(const ast::Node& n);
    void forStep(const ast::Node& n);
    void cFor(const ast::Node& n);
    void caseStmt(const ast::Node& n);
    void tryStmt(const ast::Node& n);

    const CompileEnv& env;
    Scopes names;
    FnCtx* fn = nullptr;
    std::unordered_map<std::string, int> includedUnits;
    std::vector<std::unique_ptr<ast::Program>> programs;
    std::vector<std::pair<int, const ast::Node*>> mainBodies;
    std::vector<Dialect> mainDialects;
    std::string currentRoutineName;
    bool currentIsFunction = false;
    int unitDepth = 0;
    int stmtDepth = 0;
};

}  // namespace vnscript
