/*
 * Compiles script text without running it, either at once through check or on a worker thread
 * through start. At most one worker compiles at a time; start parks the newest text meanwhile, and
 * finished then either launches that text or delivers the result. The flags and the parked text
 * have no lock, so start must be called on the thread that owns the object.
 */
#include "script/live_check.h"

#include "executor/script_executor.h"
#include "vnscript/engine.h"

namespace vn::process {

namespace {

LiveCheckResult compileWithDeclarations(const std::string &text, const std::string &language)
{
    // Each call builds its own engine, so a direct check and a running worker share none.
    vnscript::Engine engine;
    // Declared only: a check compiles and never runs, so no call arrives.
    for (const std::string &decl : TdmScriptExecutor::hostDeclarations())
        engine.registerFunction(decl, [](const std::string &, std::vector<vnscript::Value> &) { return vnscript::Value(); });
    engine.setDialect(language);
    const vnscript::CompileResult c = engine.compile(text);
    LiveCheckResult r;
    r.ok = c.ok;
    if (!c.ok) {
        r.line = c.line;
        r.column = c.column;
        r.message = fromScript(c.message);
        r.unit = fromScript(c.unit);
    }
    return r;
}

} // namespace

LiveCheck::LiveCheck(Done done) : done_(std::move(done)) {}

LiveCheck::~LiveCheck()
{
    // Destroying a std::thread that is still joinable would end the program. A result still queued
    // after the join is dropped together with context_.
    if (worker_.joinable())
        worker_.join();
}

LiveCheckResult LiveCheck::check(const QString &text, const QString &language)
{
    return compileWithDeclarations(toScript(text), language.toStdString());
}

void LiveCheck::start(const QString &text, const QString &language)
{
    if (running_) {
        // If B and then C arrive while A compiles, C overwrites B, and A's result is not
        // delivered.
        pending_ = true;
        pendingText_ = toScript(text);
        pendingLanguage_ = language.toStdString();
        return;
    }
    launch(toScript(text), language.toStdString());
}

void LiveCheck::launch(std::string text, std::string language)
{
    if (worker_.joinable())
        worker_.join();   // the previous check has delivered its result already
    running_ = true;
    worker_ = std::thread([this, text = std::move(text), language = std::move(language)] {
        const LiveCheckResult r = compileWithDeclarations(text, language);
        QMetaObject::invokeMethod(&context_, [this, r] { finished(r); }, Qt::QueuedConnection);
    });
}

void LiveCheck::finished(const LiveCheckResult &r)
{
    running_ = false;
    if (pending_) {
        pending_ = false;
        launch(std::move(pendingText_), std::move(pendingLanguage_));   // this result is stale
        return;
    }
    if (done_)
        done_(r);
}

} // namespace vn::process
