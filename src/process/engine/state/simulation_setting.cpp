/*
 * Sets the shared SimulationMode from the settings file, taking 0, false or no as off and 1, true
 * or yes as on, regardless of case and surrounding blanks. An unreadable file, a missing key or
 * another word changes nothing.
 */
#include "state/module_state.h"

#include "vn/ini.h"

namespace vn::process {

void applySimulationSetting()
{
    vn::IniFile ini(vn::resolveSettingsFile(QStringLiteral("vantrel.ini")));
    if (!ini.load())
        return;
    const std::optional<QString> value = ini.value(QStringLiteral("PROCESS"), QStringLiteral("SIMULATION"));
    if (!value)
        return;
    const QString v = value->trimmed().toLower();
    if (v == QStringLiteral("0") || v == QStringLiteral("false") || v == QStringLiteral("no"))
        moduleState().SimulationMode = false;
    else if (v == QStringLiteral("1") || v == QStringLiteral("true") || v == QStringLiteral("yes"))
        moduleState().SimulationMode = true;
}

} // namespace vn::process
