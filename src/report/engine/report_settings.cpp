/*
 * Reads one number from the settings file and turns it into a usable time limit: "abc", "-5" and
 * "inf" give the default, and 100000 becomes 86400.
 */
#include "report_settings.h"

#include <algorithm>
#include <cmath>

#include "vn/ini.h"

namespace vn::report {

double templateScriptSeconds(const QString &settingsFile)
{
    vn::IniFile ini(vn::resolveSettingsFile(settingsFile));
    ini.load();
    bool ok = false;
    const double s = ini.value(QStringLiteral("REPORT"), QStringLiteral("TEMPLATE_SCRIPT_SECONDS")).value_or(QString()).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(s) || s <= 0)
        return kDefaultTemplateScriptSeconds;
    return std::min(s, 86400.0);
}

} // namespace vn::report
