#pragma once
// TdmScriptExecutor: the one host of the script engine in the calibration
// module. It compiles a step script in one of the three dialects, registers
// the host functions, runs the script while watching every line
// (pause, step mode, termination), collects events and result lines, and
// carries the run context that the host functions save results against.
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "data/execution_ids.h"
#include "vnscript/engine.h"

class QPlainTextEdit;
class QTreeWidget;

namespace vn::process {

class EventSink;
class EventListBinding;

// The run windows that the per-line callback drives: the control panel's
// Stop button, the Runtime Status LED and the script editor's line
// selection. Each window registers itself while it exists; every hook is
// optional.
class RunLineObserver {
public:
    virtual ~RunLineObserver() = default;
    virtual void enableStop() {}                 // control panel
    virtual void setLedBlinking(bool) {}         // Runtime Status LED
    virtual void setLedOff() {}
    virtual void selectScriptLine(int) {}        // script editor, line selection mode
    virtual void normalSelection() {}            // script editor, selection mode back to normal
    // Script editor: a breakpoint on this line of the main text stops the
    // run there as a line-by-line run stops at every line.
    virtual bool breakpointAt(int) { return false; }
};

class TdmScriptExecutor {
public:
    // The three dialect names the engine offers.
    static const QString kPascal, kCpp, kBasic;
    // The declarations of the host functions, in registration order.
    static const std::vector<std::string> &hostDeclarations();

    TdmScriptExecutor();
    ~TdmScriptExecutor();
    TdmScriptExecutor(const TdmScriptExecutor &) = delete;
    TdmScriptExecutor &operator=(const TdmScriptExecutor &) = delete;

    // ---- run context (written by the run loop before each step) ----
    bool TerminateRequested = false;
    int EquipmentId = -1;
    int EquipmentUnitId = -1;
    int CalibrationId = -1;
    int CalibrationStepId = -1;
    int CalibrationHistoryId = -1;
    int DutAddress = -1;
    int DutEquipmentId = -1;        // the equipment model DutAddress was chosen for
    double ExecutionStart = -1.0;   // days since 30 December 1899
    // Set by a host function whose result did not reach the database; the
    // execution then ends as SaveFailed however the script goes on.
    bool SaveFailed = false;
    bool StepMode = false;

    // The engine instance; its dialect defaults to "PascalScript".
    vnscript::Engine &fsScript() { return *engine_; }
    // Sets the dialect by name; false for a name the engine does not know.
    bool setDialect(const QString &name);
    QString dialect() const;

    // Binds where events and result lines go: the Events window's list view
    // and memo (either may be null), or any other sink (not owned). The last
    // call decides; nullptr drops events until the next Init.
    void Init(QTreeWidget *eventView, QPlainTextEdit *resultMemo);
    void Init(EventSink *sink);
    EventSink *sink() const;

    // Compiles with the current dialect. On failure shows the engine's
    // message with its position as a plain message and returns the position.
    bool Compile(const QString &text, int &errorLine, int &errorColumn, bool showSuccess);
    // Compiles and runs; true when the script compiled (and therefore ran),
    // also when it was terminated or stopped by a run-time error.
    bool Execute(const QString &text, int &errorLine, int &errorColumn, bool simulated, bool showSuccess);
    // The outcome of the last run (status, run-time error and its position).
    const vnscript::RunResult &lastRun() const { return lastRun_; }
    // How the last run ended, as recorded in its execution record.
    ExecutionEnd lastEnd() const { return lastEnd_; }
    bool isRunning() const { return running_; }

    // The script ends at its next line.
    void Terminate();
    void AddEvent(const QString &message, int kind);
    void AddResult(const QString &text);
    // End of an execution: returns the listed instruments to local operation.
    void Deinit();

    // The engine's callback for every host function.
    vnscript::Value CallMethod(const std::string &upperName, std::vector<vnscript::Value> &args);
    // Called before every executed line with "line:column".
    void fsScriptRunLine(const std::string &unitName, const QString &position);
    void RegisterFunctions();

    // Window hooks (not owned); a window removes itself when destroyed.
    void addObserver(RunLineObserver *o);
    void removeObserver(RunLineObserver *o);

private:
    bool refuseWhileRunning();
    template <class F> void notify(F f);

    std::unique_ptr<vnscript::Engine> engine_;
    std::unique_ptr<EventListBinding> ownedSink_;
    EventSink *sink_ = nullptr;
    std::vector<RunLineObserver *> observers_;
    vnscript::RunResult lastRun_;
    ExecutionEnd lastEnd_ = ExecutionEnd::Ended;
    bool running_ = false;
    bool compiling_ = false;
};

// The module's one executor, created on first use.
TdmScriptExecutor &scriptExecutor();

// Texts crossing between scripts (UTF-8 bytes) and the program.
inline QString fromScript(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string toScript(const QString &s) { return s.toUtf8().toStdString(); }

} // namespace vn::process
