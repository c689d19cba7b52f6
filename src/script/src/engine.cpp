// Engine: the host-facing object.
#include <malloc.h>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine_impl.h"
#include "lexer.h"

namespace vnscript {

// ------------------------------------------------------------------ HeadlessUi

void HeadlessUi::showMessage(const std::string& text) { std::cout << text << '\n' << std::flush; }

// The table is walked from the top and the first bit present in the mask decides. With buttons =
// 12 (4 and 8 set) the entry {4, 1} is met before {8, 2}, so the result is 1.
int HeadlessUi::messageDlg(const std::string&, int, int buttons) {
    // The first button in display order answers.
    static const std::pair<int, int> order[] = {{1, 6}, {2, 7}, {4, 1}, {8, 2}, {16, 3}, {32, 4}, {64, 5}};
    for (auto [bit, result] : order)
        if (buttons & bit) return result;
    // Reached when the mask holds no bit from the table, for instance 0. The answer is then the
    // same as for bit 4.
    return 1;
}

// With nobody to ask, the caller's default is the answer. The two functions below report
// acceptance and leave the caller's string as it was passed in.
std::string HeadlessUi::inputBox(const std::string&, const std::string&, const std::string& def) { return def; }
bool HeadlessUi::inputQuery(const std::string&, const std::string&, std::string&) { return true; }
bool HeadlessUi::fileDialog(bool, std::string&, const std::string&, const std::string&) { return true; }

// ------------------------------------------------------------------ Impl

CompileEnv Engine::Impl::env() const {
    // The result mixes copies and references: classes, constants and lexer options are copied,
    // while natives, refused and the include lambda point back into this Impl. A CompileEnv must
    // therefore not outlive the engine that made it.
    CompileEnv e;
    e.dialect = dialect;
    e.lex = lex;
    e.natives = &natives;
    // While the constructor is still registering, libraryNatives is 0 and the current count stands
    // in for it. Later the fixed boundary between library and host functions is used.
    e.libraryNatives = libraryNatives ? libraryNatives : natives.size();
    e.classes = classNames;
    e.constants = constants;
    e.emitLines = lineEventsCompiled;
    e.sandbox = sandbox;
    e.refused = &sandboxRefused;
    // These two go on the copy and must follow the assignment of e.lex above, which would
    // otherwise overwrite them.
    e.lex.hostNames = true;
    e.lex.sandbox = sandbox;
    // The host's handler is asked first. If it returns nothing, the directories are tried in order
    // and the first file that opens wins. Both routes pass through decodeScriptBytes, so the
    // compiler gets UTF-16 units as UTF-8. An empty optional means that no source had the unit.
    e.include = [this](const std::string& unit) -> std::optional<std::string> {
        if (include)
            if (auto t = include(unit)) return decodeScriptBytes(*t);
        for (const auto& dir : includeDirs) {
            std::ifstream f(dir + "/" + unit, std::ios::binary);
            if (f) {
                std::stringstream ss;
                ss << f.rdbuf();
                return decodeScriptBytes(ss.str());
            }
        }
        return std::nullopt;
    };
    return e;
}

void Engine::Impl::addNative(const std::string& decl, NativeFn fn, const char* reaches) {
    NativeInfo n;
    // env() is built anew for each declaration, so it carries the class names and constants
    // registered up to now. A CompileError is not caught here, unlike in registerFunction.
    n.sig = parseSignature(decl, env());
    n.fn = std::move(fn);
    if (reaches) sandboxRefused.push_back({n.sig.name, reaches});
    natives.push_back(std::move(n));
}

void Engine::Impl::addClass(const std::string& name, ObjectFactory f, const char* reaches) {
    // One call adds one entry each to classNames, declaredClassNames and factories, so the same
    // position in the three lists describes the same class. Keep the pushes together.
    classNames.push_back(toUpper(name));
    if (reaches) sandboxRefused.push_back({name, reaches});
    declaredClassNames.push_back(name);
    factories.push_back(std::move(f));
}

void Engine::Impl::addConstant(const std::string& name, Value v) {
    // The upper-case name sits in constants and the spelling as declared goes to the same position
    // in declaredConstantNames.
    constants.push_back({toUpper(name), std::move(v)});
    declaredConstantNames.push_back(name);
}

// ------------------------------------------------------------------ Engine

Engine::Engine() : d(std::make_unique<Impl>()) {
    // Classes go first because env() hands the known class names to the parser when the library's
    // declarations are read.
    registerClasses(*d);
    registerLibrary(*d);
    // This count has to be taken after both registrations. clear() cuts the list back to it, and
    // registerFunction looks for duplicates only from there on, so a host function never
    // overwrites a library entry.
    d->libraryNatives = d->natives.size();
}

Engine::~Engine() = default;

bool Engine::setDialect(std::string_view name) {
    Dialect x;
    // An unknown name leaves the current dialect in place. A successful change affects later
    // compiles; a program that is already compiled stays as it is.
    if (!dialectFromName(name, x)) return false;
    d->dialect = x;
    return true;
}

std::string Engine::dialect() const {
    switch (d->dialect) {
    case Dialect::Pascal: return "PascalScript";
    case Dialect::Cpp: return "C++Script";
    case Dialect::Basic: return "BasicScript";
    }
    return "PascalScript";
}

// This takes effect at the next compile. compile() stores the flag in the program and execute()
// reads it from there, so switching it does not alter a program compiled earlier.
void Engine::setSandbox(bool on) { d->sandbox = on; }
bool Engine::sandbox() const { return d->sandbox; }

void Engine::clear() {
    if (d->running) return;  // the running script still needs its functions
    // Only host functions are cut off; classes and constants stay registered. The program is
    // dropped too, because it was compiled against the longer list.
    d->natives.resize(d->libraryNatives);
    d->program.reset();
    d->globals.clear();
}

bool Engine::registerFunction(std::string_view declaration, HostFunction callback, std::string* error) {
    // A push_back may move the whole vector and a replacement destroys the old callback, so the
    // list must not change while a script may be inside one of its functions.
    if (d->running) {
        if (error) *error = "A script is running";
        return false;
    }
    try {
        NativeInfo n;
        // Parsing comes before any change to the list: a bad declaration throws here and leaves
        // both the functions and the compiled program untouched.
        n.sig = parseSignature(declaration, d->env());
        n.fn = std::move(callback);
        // A later registration of the same name replaces the earlier one.
        for (size_t i = d->libraryNatives; i < d->natives.size(); ++i)
            if (d->natives[i].sig.upper == n.sig.upper) {
                // Replacing in place keeps the positions of the other functions. The program is
                // discarded because it was compiled against the old signature.
                d->natives[i] = std::move(n);
                d->program.reset();
                return true;
            }
        d->natives.push_back(std::move(n));
        d->program.reset();
        return true;
    } catch (CompileError& e) {
        if (error) *error = std::string(e.what()) + " at " + std::to_string(e.pos.line) + ":" + std::to_string(e.pos.col);
        return false;
    }
}

void Engine::setIncludeHandler(IncludeHandler handler) { d->include = std::move(handler); }
void Engine::setIncludeDirs(std::vector<std::string> dirs) { d->includeDirs = std::move(dirs); }
// The pointer is borrowed, so the host must keep its object alive while it is set. Null goes back
// to the built-in headless one, which keeps ui() valid to dereference.
void Engine::setUi(HostUi* ui) { d->ui = ui ? ui : &d->headless; }
HostUi& Engine::ui() { return *d->ui; }

CompileResult Engine::compile(std::string_view rawText) {
    CompileResult r;
    if (d->running) {
        r.message = "A script is running";
        r.line = r.column = 1;
        return r;
    }
    // Any line-break style: CR LF and lone CR become LF.
    std::string text;
    text.reserve(rawText.size());
    for (size_t i = 0; i < rawText.size(); ++i) {
        char c = rawText[i];
        if (c == '\r') {
            // The CR of a CR LF pair is dropped and its LF is copied on the next turn, so
            // "a\r\nb\rc" becomes "a\nb\nc" and line numbers count each break once.
            if (i + 1 < rawText.size() && rawText[i + 1] == '\n') continue;
            c = '\n';
        }
        text += c;
    }
    // The previous program is replaced whatever the outcome. A null result leaves nothing to run,
    // and execute() then reports NotCompiled.
    d->program = compileProgram(text, d->env(), r);
    if (d->program) d->program->sandboxed = d->sandbox;
    return r;
}

bool Engine::isCompiled() const { return d->program != nullptr; }

size_t heapInUse() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 m = mallinfo2();
    // glibc counts blocks served by mmap apart from the arenas, so both fields are needed to see
    // large allocations. The figure covers the whole process, not just the script.
    return m.uordblks + m.hblkhd;
#else
    return 0;
#endif
}

RunResult Engine::execute() {
    RunResult r;
    if (!d->program) {
        r.status = RunResult::NotCompiled;
        r.message = "Script is not compiled";
        return r;
    }
    if (d->running) {
        r.status = RunResult::Error;
        r.message = "A script is already running";
        return r;
    }
    // Fresh state for every run: persisted locals start from their defaults.
    CompiledProgram prog = *d->program;
    // Set before the run so that a callback re-entering the engine is turned away by execute(),
    // compile(), clear() and registerFunction().
    d->running = true;
    d->runSandboxed = prog.sandboxed;
    d->terminateRequested = false;
    // The baseline is read after the program has been copied, so the copy does not count as growth
    // of the run.
    d->memoryAtStart = heapInUse();
    d->statementsSinceCheck = 0;
    d->updateLineEvents();
    try {
        r = runProgram(*d, prog);
    } catch (...) {
        // The same reset as on the normal path. Without it an exception would leave the engine
        // refusing all later work as if a script were still running.
        d->running = false;
        d->terminateRequested = false;
        d->updateLineEvents();
        throw;
    }
    d->running = false;
    d->terminateRequested = false;
    d->updateLineEvents();
    // A run that passed its budget gives its memory back at once.
    if (r.status == RunResult::Error && d->memoryBudget != 0 && r.message == memoryBudgetMessage(d->memoryBudget))
        std::vector<Value>().swap(d->globals);
    return r;
}

void Engine::setMemoryBudget(size_t bytes) {
    d->memoryBudget = bytes;
    d->updateLineEvents();
}

size_t Engine::memoryBudget() const { return d->memoryBudget; }

// execute() recognises a budget stop by comparing messages, so the text must be produced here in
// both places. The shift rounds down to whole units of 1048576 bytes: 67108864 gives 64.
std::string memoryBudgetMessage(size_t bytes) {
    return "The script used more than its memory budget of " + std::to_string(bytes >> 20) + " MB and was ended";
}

bool Engine::isRunning() const { return d->running; }

void Engine::terminate() {
    // A request made while idle is ignored and cannot end the next run. During a run only a flag
    // is set, and lineEvents is refreshed so that the per-statement test notices it.
    if (!d->running) return;
    d->terminateRequested = true;
    d->updateLineEvents();
}

void Engine::setLineHook(LineHook hook) {
    // The hook is stored first, since updateLineEvents() derives the flag from it.
    d->hook = std::move(hook);
    d->updateLineEvents();
}

void Engine::setBasicCEscapes(bool on) { d->lex.basicCEscapes = on; }
void Engine::setCppAnyCaseKeywords(bool on) { d->lex.cppAnyCaseKeywords = on; }

void Engine::setLineEventsCompiled(bool on) { d->lineEventsCompiled = on; }

bool Engine::getGlobal(std::string_view name, Value& out) const {
    if (!d->program) return false;
    std::string u = toUpper(name);
    // A global has the same index in globalNames, globals and globalInit. Where globals has no
    // such entry, as before the first run, the initial value is returned.
    for (size_t i = 0; i < d->program->globalNames.size(); ++i)
        if (d->program->globalNames[i] == u) {
            out = i < d->globals.size() ? d->globals[i] : d->program->globalInit[i];
            return true;
        }
    return false;
}

// ------------------------------------------------------------------ scanning

bool scanTokens(std::string_view text, std::string_view dialect, std::vector<ScriptToken>& out,
                CompileResult* problem) {
    out.clear();
    LexOptions o;
    if (!dialectFromName(dialect, o.dialect)) o.dialect = Dialect::Pascal;
    o.lenient = true;
    try {
        for (Token& t : tokenize(text, o)) {
            if (t.kind == Tok::End) break;
            if (t.kind == Tok::Newline) continue;
            // The throw lands in the handler below, so this character is reported with its
            // position like any other scanning error.
            if (t.kind == Tok::Sym && t.text.size() == 1 && t.text[0] == kHostMark)
                throw CompileError(std::string("'") + kHostMark + "' may not appear in a script", t.pos);
            ScriptToken s;
            switch (t.kind) {
            case Tok::Ident: s.kind = ScriptToken::Identifier; break;
            case Tok::Int:
            case Tok::Float: s.kind = ScriptToken::Number; break;
            case Tok::Str: s.kind = ScriptToken::String; break;
            case Tok::Directive: s.kind = ScriptToken::Directive; break;
            default: s.kind = ScriptToken::Symbol; break;
            }
            s.offset = t.offset;
            // Both values are offsets into the source, so a token from 4 to 9 has length 5.
            s.length = t.end - t.offset;
            s.text = std::move(t.text);
            out.push_back(std::move(s));
        }
    } catch (CompileError& e) {
        if (problem) {
            problem->ok = false;
            problem->message = e.what();
            problem->line = e.pos.line;
            problem->column = e.pos.col;
        }
        // The result is all or nothing: tokens collected before the error are dropped.
        out.clear();
        return false;
    }
    if (problem) *problem = CompileResult{true, {}, 0, 0, {}};
    return true;
}

// ------------------------------------------------------------------ files

std::string dialectForFileName(std::string_view fileName) {
    // Only the part from the last dot counts, so "a.b.vqc" is C++Script. The comparison is
    // case-sensitive, and an unknown or absent extension gives an empty string.
    auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string_view ext = fileName.substr(dot);
    if (ext == ".vqp") return "PascalScript";
    if (ext == ".vqc") return "C++Script";
    if (ext == ".vqb") return "BasicScript";
    return {};
}

std::string decodeScriptBytes(std::string_view b) {
    // Only a UTF-16 byte order mark triggers conversion, and its first byte tells the order. All
    // other input is returned byte for byte.
    if (b.size() >= 2 && ((uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xFE) || (uint8_t(b[0]) == 0xFE && uint8_t(b[1]) == 0xFF))) {
        bool le = uint8_t(b[0]) == 0xFF;
        std::string out;
        auto unit = [&](size_t i) -> uint32_t {
            uint8_t x = uint8_t(b[i]), y = uint8_t(b[i + 1]);
            return le ? (uint32_t(y) << 8 | x) : (uint32_t(x) << 8 | y);
        };
        // Starts behind the mark and takes two bytes at a time; an odd last byte is ignored.
        for (size_t i = 2; i + 1 < b.size(); i += 2) {
            uint32_t c = unit(i);
            if (c >= 0xD800 && c <= 0xDBFF && i + 3 < b.size()) {
                uint32_t c2 = unit(i + 2);
                if (c2 >= 0xDC00 && c2 <= 0xDFFF) {
                    // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    // The extra step of i skips the second half. A half without its partner is
                    // encoded on its own as three bytes.
                    c = 0x10000 + ((c - 0xD800) << 10) + (c2 - 0xDC00);
                    i += 2;
                }
            }
            // Each branch writes one more UTF-8 byte than the one before. U+20AC takes the third
            // and becomes E2 82 AC.
            if (c < 0x80) out += char(c);
            else if (c < 0x800) { out += char(0xC0 | (c >> 6)); out += char(0x80 | (c & 0x3F)); }
            else if (c < 0x10000) { out += char(0xE0 | (c >> 12)); out += char(0x80 | ((c >> 6) & 0x3F)); out += char(0x80 | (c & 0x3F)); }
            else { out += char(0xF0 | (c >> 18)); out += char(0x80 | ((c >> 12) & 0x3F)); out += char(0x80 | ((c >> 6) & 0x3F)); out += char(0x80 | (c & 0x3F)); }
        }
        return out;
    }
    return std::string(b);
}

}  // namespace vnscript
