// The compiler: turns a script's text (and the units it includes) into a
// CompiledProgram for the VM. Parsing is the front ends' (parser.h); names
// are resolved by scope.h, types checked by types.h and code emitted by
// emitter.h, all in one walk over the tree. Routines are registered before
// any statement is compiled, so calls may precede definitions.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bytecode.h"
#include "lexer.h"
#include "vnscript/engine.h"

namespace vnscript {

struct CompileEnv {
    Dialect dialect = Dialect::Pascal;
    LexOptions lex;
    const std::vector<NativeInfo>* natives = nullptr;
    size_t libraryNatives = SIZE_MAX;  // natives below this index are the library's (compiled inline where it can)
    std::vector<std::string> classes;  // upper-case class names; NEWOBJ operand indexes this
    std::vector<std::pair<std::string, Value>> constants;  // upper-case name, value
    bool sandbox = false;  // untrusted text: `refused` names and units are compile errors
    // Library routines, classes and methods (as declared) with what they reach.
    const std::vector<std::pair<std::string, std::string>>* refused = nullptr;
    bool emitLines = true;  // emit the run-line points (positions are recorded either way)
    std::function<std::optional<std::string>(const std::string&)> include;
};

// Compiles a main text. On failure returns nullptr and fills err.
std::unique_ptr<CompiledProgram> compileProgram(std::string_view text, const CompileEnv& env, CompileResult& err);

// Signature of a host declaration (Pascal syntax); throws CompileError.
Signature parseSignature(std::string_view decl, const CompileEnv& env);

// Picks the dialect from a leading "#language NAME" line; returns false when
// there is none. Sets skip to the number of bytes the directive occupies.
bool languageDirective(std::string_view text, Dialect& d, size_t& skip);
bool dialectFromName(std::string_view name, Dialect& d);

}  // namespace vnscript
