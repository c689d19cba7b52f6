// The compiler's driver: picks the dialect, parses each unit (the main
// text and the units it includes, each once), declares their routines
// before compiling any code, and compiles the routines and then the main
// statements with the emitter. Also the host declaration signatures and
// the entry point compileProgram.
#include "compiler.h"

#include <algorithm>

#include "diag.h"
#include "emitter.h"
#include "parser.h"

namespace vnscript {

using namespace ast;

// Turns source text into a compiled program. compileProgram runs an Emitter, whose compileMain
// calls compileUnit on the main text; that parses it, recurses into the units it uses, registers
// and compiles its routines and queues its main statements. Only when all units are done are the
// queued statements compiled, behind a jump that skips the routines. The emitter's current
// function, unit and dialect are shared state, so each step that changes them must set them back.
// Errors travel as exceptions, pick up a unit name on the way out and end in the CompileResult.
std::unique_ptr<Program> parsePascal(std::vector<Token> toks, bool sandbox);
std::unique_ptr<Program> parseCpp(std::vector<Token> toks, bool anyCaseKeywords, bool sandbox);
std::unique_ptr<Program> parseBasic(std::vector<Token> toks, bool sandbox);

// Ignores case and leaves d untouched when the name is unknown, so a caller can preset a default.
bool dialectFromName(std::string_view name, Dialect& d) {
    std::string u = toUpper(name);
    if (u == "PASCALSCRIPT" || u == "PASCAL") { d = Dialect::Pascal; return true; }
    if (u == "C++SCRIPT" || u == "C++" || u == "CPPSCRIPT" || u == "JSCRIPT") { d = Dialect::Cpp; return true; }
    if (u == "BASICSCRIPT" || u == "BASIC") { d = Dialect::Basic; return true; }
    return false;
}

// Recognizes a directive only as the first thing after white space. skip is the offset of the line
// break that ends it, not the one after: for "#language C++Script" followed by a new line it is
// 19. With an unknown dialect name it returns false and changes neither d nor skip.
bool languageDirective(std::string_view text, Dialect& d, size_t& skip) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (text.substr(i, 9) != "#language") return false;
    size_t j = i + 9;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    size_t b = j;
    while (j < text.size() && text[j] != '\n' && text[j] != '\r' && text[j] != ' ' && text[j] != '\t') ++j;
    if (!dialectFromName(text.substr(b, j - b), d)) return false;
    while (j < text.size() && text[j] != '\n') ++j;
    skip = j;
    return true;
}

// Lexer and parser take the dialect from the same options, so they can't disagree.
std::unique_ptr<Program> parseProgram(std::string_view text, const LexOptions& opt) {
    auto toks = tokenize(text, opt);
    switch (opt.dialect) {
    case Dialect::Pascal: return parsePascal(std::move(toks), opt.sandbox);
    case Dialect::Cpp: return parseCpp(std::move(toks), opt.cppAnyCaseKeywords, opt.sandbox);
    case Dialect::Basic: return parseBasic(std::move(toks), opt.sandbox);
    }
    return nullptr;
}

// ------------------------------------------------------------ units and routines

void Emitter::enter(FnCtx* ctx) {
    fn = ctx;
    names.current = ctx;
}

void Emitter::compileMain(std::string_view text) {
    P.units.push_back("");
    // The order is fixed: slots 0 and 1 must match kGlobalExceptionMessage and
    // kGlobalExceptionClass, and names, initial values and declarations must line up.
    P.globalNames = {"EXCEPTIONMESSAGE", "EXCEPTIONCLASSNAME"};
    P.globalInit = {Value(std::string()), Value(std::string())};
    names.declareGlobal("ExceptionMessage", TK::String, 0);
    names.declareGlobal("ExceptionClassName", TK::String, 1);
    FuncInfo mainF;
    mainF.sig.name = "main";
    P.funcs.push_back(mainF);
    FnCtx mainCtx;
    mainCtx.fid = 0;
    mainCtx.isMain = true;
    enter(&mainCtx);
    P.funcs[0].entry = 0;
    // The main program's code starts at 0 and jumps over the routines.
    emit(OP_JMP);
    // Placeholder for the jump distance, filled in by patch once the routines are written. It sits
    // at offset 1 and jumps count from offset 2, so main code starting at 42 gives 40, and a
    // program without routines gives 0.
    int startJump = emitOperand(0);
    mainBodies.clear();
    compileUnit(text, 0, env.dialect);
    patch(startJump);
    enter(&mainCtx);
    unitIdx = 0;
    // Units are queued after the ones they use, so if the main text uses A and A uses B, the
    // statements run in the order B, A, main.
    for (auto& [unit, body] : mainBodies) {
        unitIdx = unit;
        // The bodies are compiled long after their units were parsed, so the dialect of each has
        // to be put back first.
        names.dialect = mainDialects[size_t(unit)];
        try {
            compileStatement(*body);
        } catch (CompileError& e) {
            // An error in the main text keeps an empty unit name, which is how the main text is
            // identified.
            if (e.unit.empty() && unit != 0) e.unit = P.units[size_t(unit)];
            throw;
        }
    }
    emit(OP_HALT);
    P.funcs[0].nslots = mainCtx.maxSlot;
}

void Emitter::compileUnit(std::string_view rawText, int unit, Dialect d) {
    // The main text counts as level 1, so units can nest 15 deep below it.
    if (++unitDepth > 16) compileError("Units nested too deeply", {1, 1});
    std::string text(rawText);
    size_t skip = 0;
    // Overwrites the directive with spaces but keeps the line breaks, so the lines and columns in
    // later messages still fit the source. A directive replaces the dialect the caller passed in.
    if (languageDirective(text, d, skip))
        for (size_t i = 0; i < skip; ++i)
            if (text[i] != '\n') text[i] = ' ';
    LexOptions lo = env.lex;
    lo.dialect = d;
    auto prog = parseProgram(text, lo);
    // Kept alive here because mainBodies stores bare pointers into the tree and uses them after
    // this call has returned.
    programs.push_back(std::move(prog));
    Program& pr = *programs.back();
    int savedUnit = unitIdx;
    Dialect savedDialect = names.dialect;
    bool savedImplicit = names.implicitGlobals;
    for (auto& u : pr.uses) {
        unitIdx = unit;
        std::string upper = toUpper(u.unit);
        if (includedUnits.count(upper)) continue;  // each unit once
        // Marked before the unit is compiled, so units that use each other don't recurse forever.
        // The key is upper case: Lib.pas and LIB.PAS are one unit.
        includedUnits[upper] = 1;
        std::optional<std::string> t;
        if (env.include) t = env.include(u.unit);
        if (!t) compileError("Unit not found: '" + u.unit + "'", u.pos);
        P.units.push_back(u.unit);
        int ui = int(P.units.size() - 1);
        mainDialects.resize(P.units.size(), d);
        Dialect ud = d;
        // The extension with its dot, or empty if the name has none. A known one selects the
        // dialect, otherwise the unit inherits that of its user; a directive in the unit's own
        // text overrides both.
        std::string ext = toUpper(u.unit.substr(u.unit.find_last_of('.') == std::string::npos ? u.unit.size() : u.unit.find_last_of('.')));
        if (ext == ".PAS" || ext == ".VQP") ud = Dialect::Pascal;
        else if (ext == ".CPP" || ext == ".VQC" || ext == ".C" || ext == ".H") ud = Dialect::Cpp;
        else if (ext == ".VB" || ext == ".VQB" || ext == ".BAS") ud = Dialect::Basic;
        mainDialects[size_t(ui)] = ud;
        try {
            compileUnit(*t, ui, ud);
        } catch (CompileError& e) {
            // The innermost unit names itself first, and the units around it leave a name that is
            // already set.
            if (e.unit.empty()) e.unit = u.unit;
            throw;
        }
    }
    unitIdx = unit;
    names.dialect = d;
    mainDialects.resize(std::max(P.units.size(), size_t(unit + 1)), d);
    // Stores the dialect after any directive was applied, replacing the guess made from the
    // extension.
    mainDialects[size_t(unit)] = d;
    names.implicitGlobals = pr.implicitGlobals;
    // Routines first, so that calls may precede definitions.
    for (auto& it : pr.items)
        if (it.kind == Item::Routine) names.registerRoutine(*it.routine, -1, names.globals);
    // Source order matters here: a routine body sees only the variables and constants declared
    // before it, while routines were all registered above.
    for (auto& it : pr.items) {
        switch (it.kind) {
        case Item::Var: names.declareVar(*it.var, true); break;
        case Item::Const: names.declareConst(it.constant, names.globals); break;
        case Item::Routine: compileRoutine(*it.routine); break;
        }
    }
    // Basic: Dim statements at the top level declare globals in order; the
    // main statements run after the units included before them.
    mainBodies.push_back({unit, pr.main.get()});
    names.dialect = savedDialect;
    unitIdx = savedUnit;
    names.implicitGlobals = savedImplicit || pr.implicitGlobals;
    --unitDepth;
}

// A routine's nested routines are compiled before its body, each to its
// own entry; the body follows them.
void Emitter::compileRoutine(Routine& r) {
    int fid = names.routineId(r);
    FnCtx ctx;
    ctx.fid = fid;
    // At the top level fn is the main context, which doesn't count as an enclosing routine, so the
    // parent is null.
    ctx.parent = fn->isMain ? nullptr : fn;
    ctx.hasNested = !r.nested.empty();
    FnCtx* saved = fn;
    enter(&ctx);
    names.declareRoutineLocals(r);
    for (auto& n : r.nested) compileRoutine(*n);
    FuncInfo* f = &P.funcs[size_t(fid)];
    // label() also stops the first instruction of the body from being fused with the last one
    // before it, which would move the entry point.
    f->entry = label();
    // Set after the nested routines, because each of those calls overwrites the name and clears it
    // at the end.
    currentRoutineName = toUpper(r.name);
    currentIsFunction = f->sig.isFunction;
    compileStatement(*r.body);
    emit(OP_RET);
    // Looked up again, since a pointer into P.funcs is no longer valid if the vector has grown
    // while the body was compiled.
    f = &P.funcs[size_t(fid)];
    // Known only now, as compiling the body can still raise the highest slot in use.
    f->nslots = ctx.maxSlot;
    f->persist = std::move(ctx.persistInit);
    enter(saved);
    currentRoutineName.clear();
}

// ------------------------------------------------------------ entry points

Signature parseSignature(std::string_view decl, const CompileEnv& env) {
    auto r = parseHostDeclaration(decl);
    Signature sig;
    sig.name = r->name;
    sig.upper = toUpper(r->name);
    sig.isFunction = r->isFunction;
    sig.result = r->isFunction ? r->result.kind : TK::Void;
    if (sig.result == TK::Object) sig.result = TK::Variant;
    for (auto& p : r->params) {
        ParamInfo pi;
        pi.name = p.name;
        // An unknown type name is a class: the argument is any object.
        pi.type = p.type.kind == TK::Object || p.type.kind == TK::Array ? TK::Variant : p.type.kind;
        pi.byRef = p.byRef;
        if (p.defaultValue) {
            pi.hasDefault = true;
            const Node& d = *p.defaultValue;
            // Whole numbers that fit are stored as 32-bit values: 2147483647 stays 32-bit,
            // 2147483648 becomes 64-bit.
            if (d.kind == NK::IntLit) pi.defaultValue = d.ival >= INT32_MIN && d.ival <= INT32_MAX ? Value(int32_t(d.ival)) : Value(int64_t(d.ival));
            else if (d.kind == NK::FloatLit) pi.defaultValue = Value(d.dval);
            else if (d.kind == NK::StrLit) pi.defaultValue = Value(d.text);
            else if (d.kind == NK::NilLit) pi.defaultValue = Value::nil();
            else if (d.kind == NK::Ident) {
                // The name is compared in upper case, so the keys of env.constants must be upper
                // case to be found.
                std::string u = toUpper(d.text);
                bool found = false;
                for (auto& [n, v] : env.constants)
                    if (n == u) { pi.defaultValue = v; found = true; break; }
                if (!found) throw CompileError("Undeclared identifier: '" + d.text + "'", d.pos);
            } else {
                throw CompileError("Constant expression expected", d.pos);
            }
        }
        sig.params.push_back(std::move(pi));
    }
    return sig;
}

// Returns null on failure, with message and position in res, and drops the partly built program.
// On success the caller owns the result.
std::unique_ptr<CompiledProgram> compileProgram(std::string_view text, const CompileEnv& env, CompileResult& res) {
    auto prog = std::make_unique<CompiledProgram>();
    try {
        Emitter c(env, *prog);
        c.compileMain(text);
    } catch (CompileError& e) {
        res.ok = false;
        res.message = e.what();
        res.line = e.pos.line;
        res.column = e.pos.col;
        res.unit = e.unit;
        return nullptr;
    } catch (ScriptError& e) {
        res.ok = false;
        res.message = e.what();
        // A ScriptError is reported at the start of the text, as no position is taken from it.
        res.line = 1;
        res.column = 1;
        return nullptr;
    }
    res.ok = true;
    res.message.clear();
    return prog;
}

}  // namespace vnscript
