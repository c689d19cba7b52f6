// The debugger's view of the engine (debug.h).
#include "vnscript/debug.h"

#include "engine_impl.h"

namespace vnscript {

// Renders the engine's live state and its library catalogue as names, values and Pascal text for a
// debugger. DebugAccess is the way in that the query functions share: it hands out the private
// implementation as const, so they read and never alter. Variables and the routine name come from
// debugFrame and stay empty unless a script is running; library entries need no run and become
// text through declaration and literal.
struct DebugAccess {
    static const Engine::Impl& impl(const Engine& e) { return *e.d; }
};

namespace {

const char* pascalType(ast::TK k) {
    switch (k) {
    case ast::TK::Integer: return "Integer";
    case ast::TK::Float: return "Extended";
    case ast::TK::Boolean: return "Boolean";
    case ast::TK::String: return "String";
    case ast::TK::Char: return "Char";
    case ast::TK::Object: return "TObject";
    case ast::TK::Array: return "Array";
    default: return "Variant";
    }
}

// Objects and arrays collapse to nil and [] whatever they hold. Quotes inside a string are doubled
// to keep it valid Pascal: It's becomes 'It''s'.
std::string literal(const Value& v) {
    if (v.isEmpty()) return "Unassigned";
    if (v.isNull()) return "Null";
    if (v.isObject()) return "nil";
    if (v.isArray()) return "[]";
    if (v.isString()) {
        std::string s = "'";
        for (char c : v.toString()) {
            s += c;
            if (c == '\'') s += '\'';
        }
        return s + "'";
    }
    return v.toString();
}

// A function with one defaulted parameter reads "function F(A: Integer = 5): Integer"; with no
// parameters the parentheses are dropped too.
std::string declaration(const Signature& sig) {
    std::string s = (sig.isFunction ? "function " : "procedure ") + sig.name;
    if (!sig.params.empty()) {
        s += '(';
        for (size_t i = 0; i < sig.params.size(); ++i) {
            const ParamInfo& p = sig.params[i];
            if (i) s += "; ";
            if (p.byRef) s += "var ";
            s += p.name + ": " + pascalType(p.type);
            if (p.hasDefault) s += " = " + literal(p.defaultValue);
        }
        s += ')';
    }
    if (sig.isFunction) s += std::string(": ") + pascalType(sig.result);
    return s;
}

}  // namespace

std::vector<DebugVariable> debugVariables(const Engine& engine) {
    const Engine::Impl& e = DebugAccess::impl(engine);
    std::vector<DebugVariable> out;
    const auto& f = e.debugFrame;
    if (!e.running || !f.program || !f.globals) return out;
    // Globals precede locals, and the last field tells them apart: false here, true for locals.
    for (const DebugSlot& g : f.program->debugGlobals)
        if (size_t(g.slot) < f.globals->size()) out.push_back({g.name, (*f.globals)[size_t(g.slot)], false});
    // Routine 0 counts as no routine, so only its globals are listed.
    if (f.fid > 0 && size_t(f.fid) < f.program->funcs.size() && f.locals)
        for (const DebugSlot& l : f.program->funcs[size_t(f.fid)].debugLocals)
            out.push_back({l.name, f.locals[l.slot], true});
    return out;
}

std::string debugRoutineName(const Engine& engine) {
    const Engine::Impl& e = DebugAccess::impl(engine);
    const auto& f = e.debugFrame;
    if (!e.running || !f.program || f.fid <= 0 || size_t(f.fid) >= f.program->funcs.size()) return {};
    return f.program->funcs[size_t(f.fid)].sig.name;
}

std::vector<LibraryEntry> libraryEntries(const Engine& engine) {
    const Engine::Impl& e = DebugAccess::impl(engine);
    std::vector<LibraryEntry> out;
    for (size_t i = 0; i < e.libraryNatives && i < e.natives.size(); ++i)
        out.push_back({LibraryEntry::Function, e.natives[i].sig.name, declaration(e.natives[i].sig)});
    for (const std::string& c : e.declaredClassNames)
        out.push_back({LibraryEntry::Class, c, "type " + c + " = class"});
    // Names and values lie in parallel vectors matched by index, so the shorter one ends the loop.
    for (size_t i = 0; i < e.declaredConstantNames.size() && i < e.constants.size(); ++i)
        out.push_back({LibraryEntry::Constant, e.declaredConstantNames[i],
                       "const " + e.declaredConstantNames[i] + " = " + literal(e.constants[i].second)});
    return out;
}

}  // namespace vnscript
