#pragma once
// Runs a template's expressions and event handlers in the PascalScript
// engine. The template script (its declarations) and one case arm per
// expression are compiled into one program whose main loop asks the host for
// the next expression to evaluate; that program runs on its own thread while
// the layout waits, so exactly one of the two runs at any time.
//
// A template is untrusted: the engine compiles it sandboxed (no file,
// process, unit or dialog access), the host's own functions have host names
// (vnscript::hostName) that template text cannot spell, an event handler is
// a bare routine name, and the script's CPU time is limited.
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vnscript/engine.h"

namespace vn::report {

class ScriptHost {
public:
    using HostFn = vnscript::Engine::HostFunction;

    ScriptHost();
    ~ScriptHost();
    ScriptHost(const ScriptHost &) = delete;
    ScriptHost &operator=(const ScriptHost &) = delete;

    // Before start(): an expression (Pascal) or a call of a script procedure,
    // and where it comes from (named in errors). Returns its id.
    // A call names a script procedure by its bare name, nothing else.
    int addExpression(const QString &pascal, const QString &place);
    int addCall(const QString &procedure, const QString &place);
    // Whether `pattern` matches the text of an added expression or call.
    bool itemsMatch(const QRegularExpression &pattern) const;
    // Before start(): asked while the script runs (every few hundred
    // statements, on the script thread); true terminates the script (the
    // report is being cancelled).
    void setStopRequest(std::function<bool()> stopRequested) { stopRequested_ = std::move(stopRequested); }
    // Before start(): the CPU seconds the script may use in all (0: no
    // limit); past them it is terminated and the report fails with "the
    // template script ran longer than N s at line L".
    void setCpuLimit(double seconds) { cpuLimit_ = seconds; }
    // A host name (vnscript::hostName) for a function of the report's own,
    // such as a field reader that translated references call.
    static std::string hostName(const char *name) { return vnscript::hostName(name); }
    // Before start(): a host function available to the script (named by
    // hostName() when template text may not call it).
    void registerFunction(const std::string &declaration, HostFn fn);

    // Compiles the template script with the expressions and runs it up to the
    // main loop, calling `onStart` first when it is not empty. `scriptLine` is
    // the line of the script's first line in the template file.
    bool start(const QString &script, int scriptLine, const QString &onStart, QString *error);
    // Compiles the same program as start() (same refusals) and runs nothing.
    // False with the problem: `line` and `column` 1-based within `script`,
    // line 0 when it is not on a line of the script (an expression, the
    // start procedure).
    bool check(const QString &script, const QString &onStart, int *line, int *column, QString *message);
    // Evaluates expression (or calls procedure) `id`. False with *error
    // naming its place on a run-time error.
    bool evaluate(int id, vnscript::Value &out, QString *error);
    // Evaluates several in one turn of the script thread (results in the
    // order of `ids`). False with *error naming the first that failed.
    bool evaluateBatch(const std::vector<int> &ids, std::vector<vnscript::Value> &out, QString *error);
    // The same, calling `before(k)` on the script thread before item k runs
    // (the caller waits meanwhile, so `before` may set what item k reads).
    // On a failure `out` holds the results of the items before the one that
    // failed and *done their number; else *done is ids.size().
    bool evaluateBatch(const std::vector<int> &ids, std::vector<vnscript::Value> &out, QString *error,
                       const std::function<void(size_t)> &before, size_t *done);
    // Ends the script thread (also done by the destructor).
    void stop();

    // Texts that the script showed (ShowMessage), as warnings.
    QStringList messages() const { return messages_; }

private:
    struct Item { QString text; QString place; bool call; };
    class Ui;
    void threadMain();
    QString placeOfLine(int line, int scriptLine) const;
    // Builds and compiles the program of start(). False with *refusal for a
    // handler that is not a bare routine name or a host function that does
    // not register, else with the compiler's result in *c.
    bool compileProgram(const QString &script, const QString &onStart, vnscript::CompileResult *c, QString *refusal);
    // On the script thread, before statements: ends the script when the
    // report is cancelled or its CPU time is spent (stopMessage_ says which).
    void watch(int line);

    vnscript::Engine engine_;
    std::unique_ptr<Ui> ui_;
    std::vector<Item> items_;
    std::vector<int> itemLine_;   // program line of each item's arm
    int generatedFirstLine_ = 0;
    int onStartLine_ = 0;         // program line of the start procedure's call (0: none)
    std::vector<std::pair<std::string, HostFn>> functions_;
    QStringList messages_;
    std::function<bool()> stopRequested_;
    double cpuLimit_ = 0;
    int scriptLine_ = 1;        // of start(): the script's first line in the file
    unsigned ticks_ = 0;        // statements since the last look at the clock
    QString stopMessage_;       // why watch() terminated the script (script thread, then read after it ends)

    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<int> queue_;          // ids of the current batch
    size_t next_ = 0, current_ = 0;
    bool pending_ = false, answered_ = false, quit_ = false, finished_ = false;
    std::vector<vnscript::Value> results_;
    const std::function<void(size_t)> *before_ = nullptr;   // of the current batch
    bool failed_ = false;
    std::string failure_;
    vnscript::RunResult run_;
};

} // namespace vn::report
