#include "script_host.h"

#include <QRegularExpression>
#include <algorithm>

namespace vn::report {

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
    std::string inputBox(const std::string &, const std::string &, const std::string &def) override { return def; }
    bool inputQuery(const std::string &, const std::string &, std::string &) override { return false; }
    bool fileDialog(bool, std::string &, const std::string &, const std::string &) override { return false; }

private:
    QStringList *messages_;
};

ScriptHost::ScriptHost() : ui_(std::make_unique<Ui>(&messages_))
{
    engine_.setUi(ui_.get());
    engine_.setIncludeHandler([](const std::string &) { return std::nullopt; });
}

ScriptHost::~ScriptHost()
{
    stop();
}

int ScriptHost::addExpression(const QString &pascal, const QString &place)
{
    items_.push_back({pascal, place, false});
    return int(items_.size());
}

int ScriptHost::addCall(const QString &procedure, const QString &place)
{
    items_.push_back({procedure, place, true});
    return int(items_.size());
}

bool ScriptHost::itemsMatch(const QRegularExpression &pattern) const
{
    return std::any_of(items_.begin(), items_.end(), [&](const Item &i) { return i.text.contains(pattern); });
}

void ScriptHost::registerFunction(const std::string &declaration, HostFn fn)
{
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

bool ScriptHost::compileProgram(const QString &script, const QString &onStart, vnscript::CompileResult *c,
                                QString *refusal, qsizetype *refusalAt)
{
    *refusalAt = -1;
    // No file, process or network access: the engine's only file routines
    // are the string list's load and save, and units come from files.
    static const QRegularExpression banned(QStringLiteral("\\b(LoadFromFile|SaveToFile|uses)\\b|#include|\\bImports\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString all = script + QLatin1Char('\n') + [this] {
        QStringList t;
        for (const Item &i : items_)
            t << i.text;
        return t.join(QLatin1Char('\n'));
    }();
    const QRegularExpressionMatch bad = banned.match(all);
    if (bad.hasMatch()) {
        *refusal = QStringLiteral("the template script may not use \"%1\" (no file access from a report)").arg(bad.captured(0));
        *refusalAt = bad.capturedStart();
        return false;
    }

    engine_.clear();
    engine_.setDialect("PascalScript");
    // Without a stop request no hook: a statement then costs one flag test.
    if (stopRequested_)
        engine_.setLineHook([this](const std::string &, int, int) {
            if (stopRequested_())
                engine_.terminate();
        });
    else
        engine_.setLineHook({});
    std::string why;
    auto reg = [&](const std::string &decl, HostFn fn) {
        if (!engine_.registerFunction(decl, std::move(fn), &why))
            *refusal = QStringLiteral("host function %1: %2").arg(QString::fromStdString(decl), QString::fromStdString(why));
    };
    reg("function __Next(var id: Integer): Boolean", [this](const std::string &, std::vector<vnscript::Value> &a) {
        std::unique_lock lock(m_);
        if (next_ >= queue_.size()) {
            // The batch is done: hand back to the layout and wait for the next.
            answered_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return pending_ || quit_; });
            if (quit_)
                return vnscript::Value(false);
            pending_ = false;
        }
        current_ = next_++;
        if (before_ && *before_)
            (*before_)(current_);
        a[0] = vnscript::Value(int32_t(queue_[current_]));
        return vnscript::Value(true);
    });
    reg("procedure __Put(v: Variant)", [this](const std::string &, std::vector<vnscript::Value> &a) {
        results_[current_] = a[0];
        return vnscript::Value();
    });
    reg("procedure __Err(msg: String)", [this](const std::string &, std::vector<vnscript::Value> &a) {
        // The first failure ends the batch.
        failed_ = true;
        failure_ = a[0].toString();
        next_ = queue_.size();
        return vnscript::Value();
    });
    for (auto &f : functions_)
        reg(f.first, f.second);
    if (!refusal->isEmpty())
        return false;

    // The program: the template's declarations, then the dispatch loop.
    QString prog = script;
    if (!prog.endsWith(QLatin1Char('\n')))
        prog += QLatin1Char('\n');
    generatedFirstLine_ = int(prog.count(QLatin1Char('\n'))) + 1;
    prog += QStringLiteral("var __id: Integer;\nbegin\n");
    int line = generatedFirstLine_ + 2;
    onStartLine_ = 0;
    if (!onStart.trimmed().isEmpty()) {
        prog += QStringLiteral("  %1;\n").arg(onStart.trimmed());
        onStartLine_ = line++;
    }
    prog += QStringLiteral("  while __Next(__id) do\n  case __id of\n");
    line += 2;
    itemLine_.clear();
    for (size_t i = 0; i < items_.size(); ++i) {
        const Item &it = items_[i];
        QString body = it.call ? QStringLiteral("%1;").arg(it.text) : QStringLiteral("__Put(%1);").arg(it.text);
        body.replace(QLatin1Char('\n'), QLatin1Char(' '));
        prog += QStringLiteral("    %1: try %2 except __Err(ExceptionMessage); end;\n").arg(i + 1).arg(body);
        itemLine_.push_back(line++);
    }
    prog += QStringLiteral("  end;\nend.\n");

    *c = engine_.compile(prog.toStdString());
    return c->ok;
}

bool ScriptHost::check(const QString &script, const QString &onStart, int *line, int *column, QString *message)
{
    *line = *column = 0;
    vnscript::CompileResult c;
    QString refusal;
    qsizetype at = -1;
    if (compileProgram(script, onStart, &c, &refusal, &at))
        return true;
    if (!refusal.isEmpty()) {
        *message = refusal;
        if (at >= 0 && at <= script.size()) {
            *line = int(script.left(at).count(QLatin1Char('\n'))) + 1;
            const qsizetype lineStart = at > 0 ? script.lastIndexOf(QLatin1Char('\n'), at - 1) + 1 : 0;
            *column = int(at - lineStart) + 1;
        }
        return false;
    }
    *message = QString::fromStdString(c.message);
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
    qsizetype at = -1;
    if (!compileProgram(script, onStart, &c, &refusal, &at)) {
        *error = refusal.isEmpty()
                     ? QStringLiteral("%1: %2").arg(placeOfLine(c.line, scriptLine), QString::fromStdString(c.message))
                     : refusal;
        return false;
    }
    finished_ = answered_ = pending_ = quit_ = false;
    queue_.clear();
    next_ = current_ = 0;
    thread_ = std::thread([this] { threadMain(); });
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return answered_ || finished_; });
    if (!answered_) {
        *error = QStringLiteral("%1: %2").arg(placeOfLine(run_.line, scriptLine), QString::fromStdString(run_.message));
        return false;
    }
    return true;
}

void ScriptHost::threadMain()
{
    vnscript::RunResult r;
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
    before_ = &before;
    failed_ = false;
    answered_ = false;
    pending_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return answered_ || finished_; });
    before_ = nullptr;
    const int id = ids[std::min(current_, ids.size() - 1)];
    const QString place = id >= 1 && id <= int(items_.size()) ? items_[size_t(id - 1)].place : QString();
    if (!answered_ || failed_) {
        *error = !answered_ ? QStringLiteral("%1: the script stopped: %2").arg(place, QString::fromStdString(run_.message))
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
        quit_ = true;
        cv_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
}

} // namespace vn::report
