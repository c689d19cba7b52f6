#pragma once
// The calibration report of the control panel without its window: the
// template in use (after a Setup the one chosen for the loaded procedure:
// its REPORT_FILE, else a built-in certificate), the four report
// parameters, the database location parameter, and preparing the pages.
#include <QString>

#include "layout.h"
#include "prepared.h"
#include "template.h"

namespace vn::process {

struct ReportContext {
    int historyId = -1;       // LoadedHistoryId
    int unitId = -1;          // LoadedUnitId
    int calibrationId = -1;   // LoadedCalibrationId
};

// "DBPath": the database location of the settings file (section GENERAL,
// SERVERNAME default empty and DBPATH default "VANTREL.GDB") as a quoted
// text: 'server:path' with a server name, else 'path'.
QString reportDbPath(const QString &settingsFile = QStringLiteral("vantrel.ini"));
// The same quoting for a location given whole (a path or server:path).
QString quotedLocation(const QString &location);

// The row limit and memory budget of a report: section REPORT, MAX_ROWS
// (default 100000) and MAX_MEMORY_MB (default 512). A value that is not a
// whole number in range gives the default, and *problem says so.
vn::report::ReportLimits reportLimits(const QString &settingsFile = QStringLiteral("vantrel.ini"),
                                      QString *problem = nullptr);

// CalHistoryID, EqUnitID, CalID and DBPath.
vn::report::ReportVariables reportVariables(const ReportContext &context, const QString &dbPath);

class CalibrationReport {
public:
    CalibrationReport();

    const vn::report::ReportTemplate &current() const { return template_; }
    QString currentSource() const { return source_; }   // file name, or "" for the built-in one

    // Loads a template file. An empty name or a file that does not exist
    // leaves the current template silently; a file that cannot be read or
    // is not a valid template leaves it too, and is named in the event log
    // (and in *error). True when the file is now in use.
    bool loadTemplateFile(const QString &path, QString *error = nullptr);
    // After Setup: the template of procedure `calibrationId`, never the one
    // of an earlier procedure. Its REPORT_FILE when it names a template that
    // loads; else the built-in signal-generator certificate when each step
    // index number of the procedure is one of its sections; else the
    // built-in generic certificate. False with *error when the REPORT_FILE
    // names a file that is missing or not a template (named in the event
    // log; a built-in certificate is in use then).
    bool loadForCalibration(int calibrationId, QString *error = nullptr);
    // Back to the built-in signal-generator certificate.
    void useBuiltin();
    // The built-in generic certificate.
    void useGeneric();

    // Prepares the report for `context` (a fresh run every time), reading
    // through `data`, or the program's connection when it is null (on the
    // thread that opened it).
    bool prepare(const ReportContext &context, const QString &dbPath, vn::report::PreparedReport &out,
                 QString *error, const vn::report::PrepareControl &control = {},
                 vn::report::ReportData *data = nullptr) const;

private:
    vn::report::ReportTemplate template_;
    QString source_;
};

// The control panel's one report (module-wide state).
CalibrationReport &calibrationReport();

} // namespace vn::process
