// The script engine's host interface.
//
// One Engine holds one script. Typical use by a host:
//
//   vnscript::Engine eng;
//   eng.setDialect("PascalScript");            // or "C++Script", "BasicScript"
//   eng.clear();                               // drops registered functions
//   eng.registerFunction("function SendCmd(pad: integer; strCmd: string): boolean",
//       [](const std::string& upperName, std::vector<vnscript::Value>& args) {
//           return vnscript::Value(true);      // args[0], args[1], defaults filled
//       });
//   eng.setLineHook([&](const std::string& unit, int line, int col) { ... });
//   auto c = eng.compile(text);                // c.ok, c.message, c.line, c.column, c.unit
//   if (c.ok) { auto r = eng.execute(); }      // r.status, r.message, r.line, r.column
//
// Everything runs on the calling thread. The line hook, host callbacks and the
// UI interface may call terminate(); the run then stops before its next
// statement (when called from the line hook: before the statement the hook
// was called for).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vnscript/value.h"

namespace vnscript {

// Dialogs and messages a script can show: ShowMessage, MessageDlg, InputBox,
// InputQuery and the Execute method of TOpenDialog/TSaveDialog. The GUI
// implements it with real dialogs; headless tools answer with defaults.
class HostUi {
public:
    virtual ~HostUi() = default;
    virtual void showMessage(const std::string& text) = 0;
    // dlgType: mtWarning 0, mtError 1, mtInformation 2, mtConfirmation 3, mtCustom 4.
    // buttons: set of mbYes 1, mbNo 2, mbOK 4, mbCancel 8, mbAbort 16, mbRetry 32, mbIgnore 64.
    // Returns mrOk 1, mrCancel 2, mrAbort 3, mrRetry 4, mrIgnore 5, mrYes 6, mrNo 7.
    virtual int messageDlg(const std::string& text, int dlgType, int buttons) = 0;
    virtual std::string inputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& defaultText) = 0;
    // Returns true on OK; value holds the default on entry and the answer on exit.
    virtual bool inputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
    // An open (save == false) or save file dialog. fileName holds the initial
    // name on entry and the chosen path on exit; filter is the dialog's Filter
    // text ("Text|*.txt|All|*.*"). Returns true when a file was chosen.
    virtual bool fileDialog(bool save, std::string& fileName, const std::string& filter,
                            const std::string& initialDir) = 0;
};

// Headless answers: ShowMessage writes text + newline to standard output;
// MessageDlg answers its first button (Yes before No before OK ... in the
// order of the bit values), InputBox/InputQuery the default text with OK,
// file dialogs keep their FileName and answer OK.
class HeadlessUi : public HostUi {
public:
    void showMessage(const std::string& text) override;
    int messageDlg(const std::string& text, int dlgType, int buttons) override;
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& defaultText) override;
    bool inputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool fileDialog(bool save, std::string& fileName, const std::string& filter,
                    const std::string& initialDir) override;
};

struct CompileResult {
    bool ok = false;
    std::string message;  // English, e.g. "';' expected", "Undeclared identifier: 'x'"
    int line = 0;         // 1-based; lines counted by LF
    int column = 0;       // 1-based; a tab is one column
    std::string unit;     // "" for the main text, else the included unit's name
    std::string position() const { return std::to_string(line) + ":" + std::to_string(column); }
};

struct RunResult {
    enum Status { Finished, Terminated, Error, NotCompiled };
    Status status = NotCompiled;
    std::string message;  // the error text for Error
    int line = 0;         // position of the last statement that ran (Error)
    int column = 0;
    std::string unit;
    bool ok() const { return status == Finished || status == Terminated; }
};

class Engine {
public:
    // Host function: receives the declared name in upper case and the
    // arguments in declaration order (0-based, defaults filled in). Values
    // written to args of `var` parameters are copied back to the script. The
    // result is ignored for procedures. May throw ScriptError.
    using HostFunction = std::function<Value(const std::string& upperName, std::vector<Value>& args)>;
    // Called before each statement (see dialects: assignments, calls, if,
    // case, try, exit/return, loop starts, each iteration's statements).
    using LineHook = std::function<void(const std::string& unit, int line, int column)>;
    // Supplies the text of an included unit (uses 'a.pas' / #include "a.cpp" /
    // Imports "a.vb"); std::nullopt when there is no such unit.
    using IncludeHandler = std::function<std::optional<std::string>(const std::string& unitName)>;

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // "PascalScript" (default), "C++Script" or "BasicScript" (case-insensitive).
    // Returns false for an unknown name and keeps the current dialect.
    bool setDialect(std::string_view name);
    std::string dialect() const;

    // Settings for scripts written for older engines: BasicScript strings
    // with the C escapes (\n, \r, \xHH) and C++Script keywords in any case.
    // Both off by default; they take effect at the next compile.
    void setBasicCEscapes(bool on);
    void setCppAnyCaseKeywords(bool on);

    // Untrusted programs (a document's script): at the next compile the
    // text may not use a unit (uses, #include, Imports) nor any library
    // routine, class or method that reaches files, processes or dialogs
    // (TStringList.LoadFromFile and SaveToFile, TOpenDialog, TSaveDialog,
    // MessageDlg, InputBox, InputQuery); each is refused as a compile error
    // at its line that names it. ShowMessage stays: it only hands a text to
    // the host's HostUi. Off by default.
    void setSandbox(bool on);
    bool sandbox() const;

    // Removes the compiled script and every registered function. The
    // standard library, the dialog and classes units, the UI, the line hook
    // and the include handler stay. Ignored while a script runs.
    void clear();

    // Registers a host function from a Pascal declaration such as
    // "function ReadResponse(pad: integer; strCmd: string = ''; bNoReadResponse: boolean = false): string".
    // Returns false (and sets *error) when the declaration cannot be parsed
    // or a script is running. A name made by hostName() is the host's own:
    // see there.
    bool registerFunction(std::string_view declaration, HostFunction callback, std::string* error = nullptr);

    void setIncludeHandler(IncludeHandler handler);
    // Convenience: resolve included units as files in these folders (after the handler).
    void setIncludeDirs(std::vector<std::string> dirs);
    // The UI for dialogs; nullptr restores the built-in HeadlessUi. Not owned.
    void setUi(HostUi* ui);
    HostUi& ui();

    // Compiles text in the current dialect (or the one named by a leading
    // "#language NAME" line). Replaces any previously compiled script.
    CompileResult compile(std::string_view text);
    bool isCompiled() const;

    // Runs the compiled script from its start; returns when it ends, is
    // terminated or fails. Global variables start fresh on every run.
    RunResult execute();
    bool isRunning() const;

    // Makes the running script end before its next statement. Called while no
    // script runs, the request is dropped when the next execute() starts.
    void terminate();

    // The memory budget of every run: when the program's heap has grown by
    // more than `bytes` since the run started, the run ends with the error
    // memoryBudgetMessage (a try block does not catch it) and its variables
    // are released. 0 (the default) sets no budget. Checked every few
    // hundred statements, so a run may pass the budget by what those
    // statements allocate (each string is capped at 256 MB).
    void setMemoryBudget(size_t bytes);
    size_t memoryBudget() const;

    // Installs the run-line hook (empty function removes it). With no hook
    // the cost per statement is a single flag test.
    void setLineHook(LineHook hook);

    // Diagnostics and benchmarks only: compile without the per-statement
    // run-line points (no hook calls, terminate() cannot stop a loop). On by
    // default; takes effect at the next compile.
    void setLineEventsCompiled(bool on);

    // Reads/writes a global variable of the compiled script by name (for
    // hosts and tests). Returns false when there is no such variable.
    bool getGlobal(std::string_view name, Value& out) const;

    struct Impl;

private:
    friend struct DebugAccess;  // debug.h: variables of the running frame, library list
    std::unique_ptr<Impl> d;
};

// The host's own names. An identifier that starts with kHostMark is one;
// only the engine's compile reads it as an identifier: scanTokens() refuses
// the mark, so a host that builds its program from untrusted pieces passed
// through scanTokens() (as it must, to find its own references in them)
// knows that only the text it wrote itself names its functions. hostName
// spells such a name for a declaration and for the host's own code.
inline constexpr char kHostMark = '`';
inline std::string hostName(std::string_view name) { return kHostMark + std::string(name); }

// One token of a script text, for hosts that rewrite parts of a text before
// compiling it (scanTokens).
struct ScriptToken {
    enum Kind { Identifier, Number, String, Symbol, Directive };
    Kind kind = Symbol;
    size_t offset = 0, length = 0;  // bytes of the text
    std::string text;               // identifier, symbol or directive as written; a string's contents
};

// Splits text into the tokens of a dialect the way the compiler does:
// blanks and comments are skipped, strings are one token, so a comment
// never hides a string's end and a quote in a comment starts nothing. A
// character that starts no token of the dialect is a one-character Symbol
// (the compiler reports it later), except kHostMark, which is refused. False
// with the problem (message, 1-based line and column) on a lexical error:
// an unterminated string or comment, kHostMark, too large a text.
bool scanTokens(std::string_view text, std::string_view dialect, std::vector<ScriptToken>& out,
                CompileResult* problem);

// The run-time error of a run that passed its memory budget of `bytes`.
std::string memoryBudgetMessage(size_t bytes);

// Dialect named by a file extension: ".vqp" PascalScript, ".vqc" C++Script,
// ".vqb" BasicScript (compared exactly, lower case); "" for any other.
std::string dialectForFileName(std::string_view fileName);

// Turns the bytes of a script file into the engine's text: UTF-16 with a
// byte-order mark (FF FE little-endian, FE FF big-endian) becomes UTF-8; any
// other bytes pass through unchanged (8-bit text).
std::string decodeScriptBytes(std::string_view bytes);

// Largest script text the engine accepts (bytes).
inline constexpr size_t kMaxScriptBytes = 8u * 1024u * 1024u;

// Reads the bytes of a regular file of at most maxBytes: a FIFO, a device
// or a folder is refused without waiting on it (reading it could block for
// ever or never end). False with the reason in `error` otherwise. The one
// rule for every script file the programs read.
bool readRegularFile(const std::string& path, size_t maxBytes, std::string& bytes, std::string& error);

// Reads a script file into the engine's text (decodeScriptBytes) through
// readRegularFile with kMaxScriptBytes.
bool readScriptFile(const std::string& path, std::string& text, std::string& error);

}  // namespace vnscript
