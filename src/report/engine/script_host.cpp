/*
 * Runs a template's script and all its expressions as one generated program on a thread of its
 * own, so script variables keep their values between evaluations. Items and host functions are
 * added first; start() then compiles the program, launches the thread and waits until its loop
 * asks for work. evaluateBatch() posts a list of item numbers and sleeps while the script thread
 * works through them. The two sides take turns under one mutex and condition variable, with
 * answered_, pending_, finished_ and quit_ telling whose turn it is.
 */
#include "script_host.h"

#include "script_values.h"

#include <QRegularExpression>
#include <algorithm>
#include <ctime>

namespace vn::report {

namespace {

// CPU seconds the calling thread has used.
double threadCpuSeconds()
{
    // The time a thread spends waiting is not counted, so the pauses between batches do not use up
    // the script's limit.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Statements between two looks at the clock and the stop request: cheap
// enough for every script, prompt enough for a cancel.
constexpr unsigned kWatchEvery = 256;

// An event handler of a template: the bare name of a script routine.
bool isBareName(const QString &s)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return name.match(s).hasMatch();
}

// Whether an expression's parentheses and brackets pair up without ever
// closing one that it did not open: it then stays inside the call that the
// program puts it in. Its host calls (made by the translation, never by
// template text) are scanned as plain names.
bool staysInside(const QString &expression)
{
    // Order matters, not just the count: "1) + (2" has equal numbers but drops to -1 at its first
    // parenthesis and is refused. Counting tokens instead of characters leaves out parentheses
    // inside string literals.
    std::string text = expression.toStdString();
    std::replace(text.begin(), text.end(), vnscript::kHostMark, 'H');
    std::vector<vnscript::ScriptToken> toks;
    if (!vnscript::scanTokens(text, "PascalScript", toks, nullptr))
        return true;   // the compile reports it at its place
    int depth = 0;
    for (const vnscript::ScriptToken &t : toks) {
        if (t.kind != vnscript::ScriptToken::Symbol)
            continue;
        if (t.text == "(" || t.text == "[")
            ++depth;
        else if ((t.text == ")" || t.text == "]") && --depth < 0)
            return false;
    }
    return depth == 0;
}

} // namespace

// Dialogs of a report script: messages are collected, every question is
// answered Cancel and no file dialog opens.
class ScriptHost::Ui : public vnscript::HostUi {
public:
    explicit Ui(QStringList *messages) : messages_(messages) {}
    void showMessage(const std::string &text) override { messages_->append(QString::fromStdString(text)); }
    int messageDlg(const std::string &text, int, int) override
    {
        messages_->append(QString::fromStdString(text));
        return 2;  // mrCancel
    }
    // The default comes back as if the user had accepted it, while inputQuery reports a cancel and
    // leaves the script's value untouched.
    std::string inputBox(const std::string &, const std::string &, const std::string &def) override { return def; }
    bool inputQuery(const std::string &, const std::string &, std::string &) override { return false; }
    bool fileDialog(bool, std::string &, const std::string &, const std::string &) override { return false; }

private:
    QStringList *messages_;
};

ScriptHost::ScriptHost() : ui_(std::make_unique<Ui>(&messages_))
{
    engine_.setUi(ui_.get());
    engine_.setSandbox(true);
    // Every include is answered with nothing, whatever its name, so no other file's text enters
    // the program this way.
    engine_.setIncludeHandler([](const std::string &) { return std::nullopt; });
}

ScriptHost::~ScriptHost()
{
    // The thread uses this object's members, so it must end before they are destroyed; destroying
    // a joinable std::thread would also terminate the process.
    stop();
}

int ScriptHost::addExpression(const QString &pascal, const QString &place)
{
    // The number returned counts from 1 and becomes the item's case label in the program, so items
    // must be added before the compile.
    items_.push_back({pascal, place, false});
    return int(items_.size());
}

int ScriptHost::addCall(const QString &procedure, const QString &place)
{
    // A call is run as a statement and does not pass through Put, so its slot in the results keeps
    // a default value.
    items_.push_back({procedure, place, true});
    return int(items_.size());
}

bool ScriptHost::itemsMatch(const QRegularExpression &pattern) const
{
    return std::any_of(items_.begin(), items_.end(), [&](const Item &i) { return i.text.contains(pattern); });
}

void ScriptHost::registerFunction(const std::string &declaration, HostFn fn)
{
    // Only stored here; compileProgram() hands it to the engine at each compile, after clearing
    // the engine.
    functions_.emplace_back(declaration, std::move(fn));
}

QString ScriptHost::placeOfLine(int line, int scriptLine) const
{
    if (line < generatedFirstLine_ || generatedFirstLine_ == 0)
        return QStringLiteral("template script, line %1").arg(scriptLine + line - 1);
    for (size_t i = 0; i < itemLine_.size(); ++i)
        if (itemLine_[i] == line)
            return items_[i].place;
    return QStringLiteral("template script");
}

void ScriptHost::watch(int line)
{
    if (++ticks_ < kWatchEvery)
        return;
    ticks_ = 0;
    // Both endings leave their reason in stopMessage_, which start() and evaluateBatch() report in
    // preference to the engine's own message. The thread is new at each start, so its CPU time
    // counts from zero and includes host functions called by the script.
    if (stopRequested_ && stopRequested_()) {
        stopMessage_ = QStringLiteral("the report was cancelled");
        engine_.terminate();
    } else if (cpuLimit_ > 0 && threadCpuSeconds() > cpuLimit_) {
        const QString where = line < generatedFirstLine_ ? QStringLiteral("line %1").arg(scriptLine_ + line - 1)
                                                         : placeOfLine(line, scriptLine_);
        stopMessage_ = QStringLiteral("the template script ran longer than %1 s at %2").arg(QString::number(cpuLimit_), where);
        engine_.terminate();
    }
}

bool ScriptHost::compileProgram(const QString &script, const QString &onStart, vnscript::CompileResult *c,
                                QString *refusal)
{
    // A handler goes into the program as it is written: only a name may.
    if (!onStart.trimmed().isEmpty() && !isBareName(onStart.trimmed())) {
        *refusal = QStringLiteral("report onStart: \"%1\" is not the name of a script procedure").arg(onStart.trimmed());
        return false;
    }
    for (const Item &it : items_) {
        if (it.call && !isBareName(it.text.trimmed())) {
            *refusal = QStringLiteral("%1: \"%2\" is not the name of a script procedure").arg(it.place, it.text.trimmed());
            return false;
        }
        // The text is placed between the parentheses of Put, so something like "1); Foo(2" would
        // close that call and add a statement of its own.
        if (!it.call && !staysInside(it.text)) {
            *refusal = QStringLiteral("%1: the expression's parentheses or brackets do not pair up").arg(it.place);
            return false;
        }
    }

    engine_.clear();
    engine_.setDialect("PascalScript");
    engine_.setLineHook([this](const std::string &, int line, int) { watch(line); });
    std::string why;
    auto reg = [&](const std::string &decl, HostFn fn) {
        if (!engine_.registerFunction(decl, std::move(fn), &why))
            *refusal = QStringLiteral("host function %1: %2").arg(QString::fromStdString(decl), QString::fromStdString(why));
    };
    const std::string next = hostName("Next"), put = hostName("Put"), err = hostName("Err"), id = hostName("Id");
    // Called at the top of each round of the loop. The first call finds an empty queue and so
    // tells start() that the script's opening part is done.
    reg("function " + next + "(var id: Integer): Boolean", [this](const std::string &, std::vector<vnscript::Value> &a) {
        std::unique_lock lock(m_);
        if (next_ >= queue_.size()) {
            // The batch is done: hand back to the layout and wait for the next.
            answered_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return pending_ || quit_; });
            // False ends the while loop, and with it the program, in the normal way.
            if (quit_)
                return vnscript::Value(false);
            pending_ = false;
        }
        current_ = next_++;
        // Runs on the script thread with the mutex held, so the callback must not call
        // evaluateBatch() or stop(), which take the same mutex.
        if (before_ && *before_)
            (*before_)(current_);
        a[0] = vnscript::Value(int32_t(queue_[current_]));
        return vnscript::Value(true);
    });
    reg("procedure " + put + "(v: Variant)", [this](const std::string &, std::vector<vnscript::Value> &a) {
        // The layout takes single values only: anything else is the
        // expression's error, reported with its place.
        if (const QString why = notSingleValue(a[0]); !why.isEmpty())
            throw vnscript::ScriptError(why.toStdString());
        // No lock is needed: the caller of evaluateBatch() sleeps and reads the results only after
        // Next or the end of the thread has signalled under the mutex.
        results_[current_] = a[0];
        return vnscript::Value();
    });
    reg("procedure " + err + "(msg: String)", [this](const std::string &, std::vector<vnscript::Value> &a) {
        // The first failure ends the batch.
        failed_ = true;
        failure_ = a[0].toString();
        // With the queue marked as used up, the following Next call reports the batch as answered
        // instead of taking another item.
        next_ = queue_.size();
        return vnscript::Value();
    });
    for (auto &f : functions_)
        reg(f.first, f.second);
    if (!refusal->isEmpty())
        return false;

    // The program: the template's declarations, then the dispatch loop.
    const QString qNext = QString::fromStdString(next), qPut = QString::fromStdString(put),
                  qErr = QString::fromStdString(err), qId = QString::fromStdString(id);
    QString prog = script;
    if (!prog.endsWith(QLatin1Char('\n')))
        prog += QLatin1Char('\n');
    generatedFirstLine_ = int(prog.count(QLatin1Char('\n'))) + 1;
    prog += QStringLiteral("var %1: Integer;\nbegin\n").arg(qId);
    int line = generatedFirstLine_ + 2;
    onStartLine_ = 0;
    if (!onStart.trimmed().isEmpty()) {
        prog += QStringLiteral("  %1;\n").arg(onStart.trimmed());
        onStartLine_ = line++;
    }
    prog += QStringLiteral("  while %1(%2) do\n  case %2 of\n").arg(qNext, qId);
    line += 2;
    itemLine_.clear();
    for (size_t i = 0; i < items_.size(); ++i) {
        const Item &it = items_[i];
        QString body = it.call ? QStringLiteral("%1;").arg(it.text.trimmed()) : QStringLiteral("%1(%2);").arg(qPut, it.text);
        // Each item must fill exactly one line, or the lines noted in itemLine_ would point errors
        // to the wrong items.
        body.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Each item has its own try, so an exception goes to Err and the loop survives for later
        // batches. The text and Err's name are filled in by one arg() call, so a "%1" inside an
        // expression is not taken for a placeholder.
        prog += QStringLiteral("    %1: try %2 except %3(ExceptionMessage); end;\n").arg(i + 1).arg(body, qErr);
        itemLine_.push_back(line++);
    }
    prog += QStringLiteral("  end;\nend.\n");

    *c = engine_.compile(prog.toStdString());
    return c->ok;
}

bool ScriptHost::check(const QString &script, const QString &onStart, int *line, int *column, QString *message)
{
    *line = *column = 0;
    // Compiles without running. This replaces the program in the engine that start() uses, so it
    // must not be called while a script runs.
    vnscript::CompileResult c;
    QString refusal;
    if (compileProgram(script, onStart, &c, &refusal))
        return true;
    if (!refusal.isEmpty()) {
        *message = refusal;
        return false;
    }
    *message = QString::fromStdString(c.message);
    // Only errors in the script's own text carry a line and column; for the start procedure or an
    // item both stay 0 and the message names the place.
    if (c.line < generatedFirstLine_) {
        *line = c.line;
        *column = c.column;
    } else if (c.line == onStartLine_) {
        *message = QStringLiteral("start procedure \"%1\": %2").arg(onStart.trimmed(), *message);
    } else if (std::find(itemLine_.begin(), itemLine_.end(), c.line) != itemLine_.end()) {
        *message = QStringLiteral("%1: %2").arg(placeOfLine(c.line, 1), *message);
    } else {
        // Past the script's own text: it ended inside a declaration.
        *line = std::max(1, generatedFirstLine_ - 1);
    }
    return false;
}

bool ScriptHost::start(const QString &script, int scriptLine, const QString &onStart, QString *error)
{
    vnscript::CompileResult c;
    QString refusal;
    scriptLine_ = scriptLine;
    if (!compileProgram(script, onStart, &c, &refusal)) {
        *error = refusal.isEmpty()
                     ? QStringLiteral("%1: %2").arg(placeOfLine(c.line, scriptLine), QString::fromStdString(c.message))
                     : refusal;
        return false;
    }
    // The flags are reset before the thread exists, so no lock is needed yet. An earlier run must
    // have been ended with stop(), even after a failed start: assigning to a joinable std::thread
    // terminates the process.
    finished_ = answered_ = pending_ = quit_ = false;
    ticks_ = 0;
    stopMessage_.clear();
    queue_.clear();
    next_ = current_ = 0;
    thread_ = std::thread([this] { threadMain(); });
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return answered_ || finished_; });
    if (!answered_) {
        *error = !stopMessage_.isEmpty() ? stopMessage_
                                         : QStringLiteral("%1: %2").arg(placeOfLine(run_.line, scriptLine), QString::fromStdString(run_.message));
        return false;
    }
    return true;
}

void ScriptHost::threadMain()
{
    vnscript::RunResult r;
    // An exception leaving a thread's function would end the whole process, so it is turned into a
    // run error for the waiting side.
    try {
        r = engine_.execute();
    } catch (const std::exception &e) {
        r.status = vnscript::RunResult::Error;
        r.message = e.what();
    }
    std::lock_guard lock(m_);
    run_ = r;
    finished_ = true;
    cv_.notify_all();
}

bool ScriptHost::evaluate(int id, vnscript::Value &out, QString *error)
{
    std::vector<vnscript::Value> values;
    if (!evaluateBatch({id}, values, error))
        return false;
    out = std::move(values[0]);
    return true;
}

bool ScriptHost::evaluateBatch(const std::vector<int> &ids, std::vector<vnscript::Value> &out, QString *error)
{
    size_t done = 0;
    return evaluateBatch(ids, out, error, {}, &done);
}

bool ScriptHost::evaluateBatch(const std::vector<int> &ids, std::vector<vnscript::Value> &out, QString *error,
                               const std::function<void(size_t)> &before, size_t *done)
{
    *done = 0;
    if (ids.empty()) {
        out.clear();
        return true;
    }
    std::unique_lock lock(m_);
    if (finished_ || !thread_.joinable()) {
        *error = QStringLiteral("the template script is not running");
        return false;
    }
    queue_ = ids;
    next_ = current_ = 0;
    results_.assign(ids.size(), vnscript::Value());
    // The pointer stays good because this call does not return before the batch is over; it is
    // cleared right after the wait.
    before_ = &before;
    failed_ = false;
    answered_ = false;
    pending_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return answered_ || finished_; });
    before_ = nullptr;
    const int id = ids[std::min(current_, ids.size() - 1)];
    const QString place = id >= 1 && id <= int(items_.size()) ? items_[size_t(id - 1)].place : QString();
    // current_ still points at the item in work when the batch broke off. For ids {4, 7, 9} with a
    // failure in 7 it is 1, so the error names item 7, *done is 1 and only the value of item 4 is
    // returned.
    if (!answered_ || failed_) {
        *error = !answered_ ? (!stopMessage_.isEmpty() ? stopMessage_
                                                       : QStringLiteral("%1: the script stopped: %2").arg(place, QString::fromStdString(run_.message)))
                            : QStringLiteral("%1: %2").arg(place, QString::fromStdString(failure_));
        *done = std::min(current_, ids.size());
        results_.resize(*done);
        out = std::move(results_);
        results_.clear();
        return false;
    }
    *done = ids.size();
    out = std::move(results_);
    results_.clear();
    return true;
}

void ScriptHost::stop()
{
    {
        std::lock_guard lock(m_);
        // Wakes a script waiting in Next, which then ends its loop. A script still busy is not
        // interrupted by this flag, so join() waits until it gets there. A second call finds
        // nothing to join.
        quit_ = true;
        cv_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
}

} // namespace vn::report
