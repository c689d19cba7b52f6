// What a debugger or an editor asks of the engine beyond running scripts:
// the variables of the statement about to run (while the line hook is
// called) and the engine's own library as declarations.
//
// Nothing here costs a running script anything: the VM only records where
// its current frame is when it calls the line hook, which it does only
// when a hook is installed.
#pragma once

#include <string>
#include <vector>

#include "vnscript/engine.h"

namespace vnscript {

struct DebugVariable {
    std::string name;  // as declared
    Value value;
    bool local = false;  // a parameter, Result or local of the running routine; else a global
};

// Called from inside the line hook: the script's global variables (in
// declaration order), then the parameters, Result and locals of the
// routine whose statement is about to run. Empty when no hook is running.
std::vector<DebugVariable> debugVariables(const Engine& engine);
// The running routine's name as declared ("" for the main program); empty
// outside the line hook.
std::string debugRoutineName(const Engine& engine);

struct LibraryEntry {
    enum Kind { Function, Class, Constant } kind = Function;
    std::string name;         // as registered
    std::string declaration;  // Pascal syntax: "function IntToStr(i: Integer): String",
                              // "type TStringList = class", "const Pi = 3.14159265358979"
};

// The engine's own library (not the host's registered functions):
// functions and procedures, then classes, then constants, each in
// registration order.
std::vector<LibraryEntry> libraryEntries(const Engine& engine);

}  // namespace vnscript
