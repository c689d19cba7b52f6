#include "script/live_check.h"

#include "executor/script_executor.h"
#include "vnscript/engine.h"

namespace vn::process {

LiveCheck::LiveCheck() : engine_(std::make_unique<vnscript::Engine>())
{
    // Declared only: a check compiles and never runs, so no call arrives.
    for (const std::string &decl : TdmScriptExecutor::hostDeclarations())
        engine_->registerFunction(decl, [](const std::string &, std::vector<vnscript::Value> &) {
            return vnscript::Value();
        });
}

LiveCheck::~LiveCheck() = default;

LiveCheckResult LiveCheck::check(const QString &text, const QString &language)
{
    LiveCheckResult r;
    engine_->setDialect(language.toStdString());
    const vnscript::CompileResult c = engine_->compile(toScript(text));
    r.ok = c.ok;
    if (!c.ok) {
        r.line = c.line;
        r.column = c.column;
        r.message = fromScript(c.message);
        r.unit = fromScript(c.unit);
    }
    return r;
}

} // namespace vn::process
