// Name resolution: what each name of a script means while it compiles.
//
// A compile has one global table (the script's variables, constants and
// routines, from every unit) and one RoutineScope per routine being
// compiled (parameters, Result, locals, constants, nested routines); behind
// them come the host's functions, classes and constants. Lookups start in
// the innermost routine and go outwards. Declaring a name allocates where
// its value lives (a global slot with its initial value, or a frame slot)
// and checks it against the names already declared. The emitter asks this
// unit what a name is and emits the code; nothing here emits code.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "ast.h"
#include "bytecode.h"
#include "compiler.h"

namespace vnscript {

// What a name resolves to.
struct Sym {
    enum K { Local, Global, Up, Const, Func, Native, Class } k;
    int slot = 0;   // Local/Up: frame slot; Global: global slot; Class: class index
    int fid = 0;    // Local/Up: the routine owning the slot; Func: routine; Native: native index
    ast::TypeRef type;
    Value cval;     // Const
};

using SymbolTable = std::unordered_map<std::string, Sym>;  // upper-case name -> symbol

// The names and frame slots of one routine being compiled (or of the main
// program, whose declared variables are globals instead).
struct RoutineScope {
    int fid = 0;
    RoutineScope* parent = nullptr;  // enclosing routine (Pascal nesting); nullptr under main
    SymbolTable scope;
    int nextSlot = 0;  // slots in use: parameters, Result, locals, then temporaries
    int maxSlot = 0;
    bool isMain = false;
    bool hasNested = false;          // nested routines may write this routine's locals
    std::vector<Value> persistInit;  // initial values of the declared locals (FuncInfo::persist)

    // A new frame slot; the emitter gives temporaries back by lowering nextSlot.
    int newTemp();
};

class Scopes {
public:
    Scopes(const CompileEnv& env, CompiledProgram& program) : env(env), P(program) {}

    // Lookups resolve against this routine and the ones enclosing it.
    RoutineScope* current = nullptr;
    SymbolTable globals;
    // Set per unit while it compiles: Basic's Dim rules and implicit globals.
    Dialect dialect = Dialect::Pascal;
    bool implicitGlobals = false;
    // The node being compiled: where a name refused in a sandboxed compile
    // is reported (the emitter keeps it up to date).
    ast::Pos at;

    // The symbol of a name, or nullptr. A local of an enclosing routine
    // comes back as Up. The pointer is valid until the next lookup or
    // declaration.
    const Sym* lookup(const std::string& name);
    // lookup() for a variable; in Basic an unknown name becomes a global
    // variant (implicit declaration).
    const Sym* resolveVar(const ast::Node& id, bool forWrite);
    // A class name of a declared type must be a registered class.
    void checkType(ast::TypeRef& t, ast::Pos pos);

    void declareGlobal(const std::string& name, ast::TK k, int slot);
    // A variable of the main program (global) or of the current routine.
    void declareVar(ast::VarDecl& v, bool global);
    bool declaredHere(const ast::VarDecl& v);
    void declareConst(const ast::ConstDecl& c, SymbolTable& table);
    // Adds a routine's FuncInfo (with its signature) and its name, so that
    // calls compiled before its body find it.
    void registerRoutine(ast::Routine& r, int parent, SymbolTable& table);
    int routineId(const ast::Routine& r) const { return routineIds.at(&r); }
    // Parameters, Result, constants, variables and nested routine names of
    // r into the current scope (r's own), in that order.
    void declareRoutineLocals(ast::Routine& r);

    // Value of a constant expression (literals, constants, operators, sets).
    Value constValue(const ast::Node& n);
    Signature signatureOf(const ast::Routine& r);

    // In a sandboxed compile, a compile error at `at` when the library's
    // routine, class or method `name` reaches files, processes or dialogs.
    void checkAllowed(const std::string& name);

private:
    const std::unordered_map<std::string, int>& nativeIndex();

    const CompileEnv& env;
    CompiledProgram& P;
    std::unordered_map<std::string, int> nativeIdx;
    std::unordered_map<const ast::Routine*, int> routineIds;
    Sym tmpSym;  // what lookup() returns for names that are not in a table
};

}  // namespace vnscript
