#include "state/module_state.h"

#include "vn/ini.h"

namespace vn::process {

size_t scriptMemoryBudget()
{
    constexpr qulonglong kDefaultMb = 1024;
    constexpr qulonglong kMaxMb = qulonglong(1) << 20;   // 1 TB: anything larger is not a budget
    vn::IniFile ini(vn::resolveSettingsFile(QStringLiteral("vantrel.ini")));
    if (!ini.load())
        return size_t(kDefaultMb) << 20;
    const std::optional<QString> value = ini.value(QStringLiteral("PROCESS"), QStringLiteral("SCRIPT_MEMORY_MB"));
    bool ok = false;
    const qulonglong mb = value ? value->trimmed().toULongLong(&ok) : 0;
    // Missing, not a whole number, zero or absurd: the default.
    if (!ok || mb == 0 || mb > kMaxMb)
        return size_t(kDefaultMb) << 20;
    return size_t(mb) << 20;
}

} // namespace vn::process
