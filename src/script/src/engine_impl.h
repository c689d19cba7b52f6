// The engine's private state, shared by the VM, the library and the classes.
#pragma once

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bytecode.h"
#include "compiler.h"
#include "vnscript/engine.h"

namespace vnscript {

using ObjectFactory = std::function<HostObject*(std::vector<Value>& args)>;

struct Engine::Impl {
    Dialect dialect = Dialect::Pascal;
    LexOptions lex;
    std::vector<NativeInfo> natives;  // the library first, then host functions
    size_t libraryNatives = 0;
    std::vector<std::string> classNames;  // upper case
    std::vector<ObjectFactory> factories;
    std::vector<std::pair<std::string, Value>> constants;
    HeadlessUi headless;
    HostUi* ui = &headless;
    LineHook hook;
    IncludeHandler include;
    std::vector<std::string> includeDirs;
    std::unique_ptr<CompiledProgram> program;
    std::vector<Value> globals;  // of the last run
    bool running = false;
    bool lineEventsCompiled = true;
    bool terminateRequested = false;
    bool sandbox = false;          // compile untrusted text (Engine::setSandbox)
    bool runSandboxed = false;     // the running program was compiled so
    // Names (as declared) of the library's routines, classes and methods
    // that reach files, processes or dialogs: refused in a sandboxed compile.
    // Each with what it reaches ("file access", "dialogs").
    std::vector<std::pair<std::string, std::string>> sandboxRefused;
    // Tested once per statement: a hook is installed, termination is pending
    // or a memory budget is watched.
    bool lineEvents = false;
    // The memory budget of a run (bytes of heap grown since its start; 0:
    // none), checked every kMemoryCheckStatements statements.
    size_t memoryBudget = 0;
    size_t memoryAtStart = 0;
    unsigned statementsSinceCheck = 0;
    std::mt19937_64 rng{0x5eed};
    // Set by the VM while the line hook runs (debug.h), empty otherwise.
    struct DebugFrame {
        const CompiledProgram* program = nullptr;
        const std::vector<Value>* globals = nullptr;
        const Value* locals = nullptr;
        int fid = -1;
    } debugFrame;
    std::vector<std::string> declaredClassNames, declaredConstantNames;  // as registered

    void updateLineEvents() { lineEvents = bool(hook) || terminateRequested || memoryBudget != 0; }
    CompileEnv env() const;
    // `reaches`: what the routine or class reaches outside the script
    // ("file access", "dialogs"); such names are refused in a sandbox.
    void addNative(const std::string& decl, NativeFn fn, const char* reaches = nullptr);
    void addClass(const std::string& name, ObjectFactory f, const char* reaches = nullptr);
    void addConstant(const std::string& name, Value v);
};

// How often a run with a memory budget looks at the heap, in statements.
constexpr unsigned kMemoryCheckStatements = 256;
// The bytes the program's heap holds now (0 where the C library cannot tell).
size_t heapInUse();

// Registers the standard library, the dialog unit and the classes unit.
void registerLibrary(Engine::Impl& e);
void registerClasses(Engine::Impl& e);

// Runs the compiled program.
RunResult runProgram(Engine::Impl& e, CompiledProgram& p);

}  // namespace vnscript
