#pragma once
// Limits of the report engine that a laboratory sets in its settings file,
// section REPORT (the engine reads them itself, so that every way a report
// is made — the Report button, the designer's preview, vantrel-report —
// keeps them).
#include <QString>

namespace vn::report {

inline constexpr double kDefaultTemplateScriptSeconds = 10;

// TEMPLATE_SCRIPT_SECONDS of section REPORT of `settingsFile` (a bare name
// resolved by vn::resolveSettingsFile): the CPU seconds a template's script
// may use in one report. A missing, non-numeric, non-finite or non-positive
// value gives kDefaultTemplateScriptSeconds; at most one day.
double templateScriptSeconds(const QString &settingsFile = QStringLiteral("vantrel.ini"));

} // namespace vn::report
