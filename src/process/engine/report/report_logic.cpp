/*
 * Keeps the template of the calibration report and turns it into pages. Setup calls
 * loadForCalibration, which reads the procedure's file name and step numbers from the database,
 * lets chooseCertificate decide and stores the winner in template_ and source_. A later prepare
 * combines that template with the ids and the database location. Settings are read through the
 * host's service where it is present, otherwise straight from the file. The report object is
 * shared by the whole module, so a template stays in use until the next load.
 */
#include "report/report_logic.h"

#include "report/template_choice.h"

#include <QFileInfo>
#include <memory>

#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"
#include "certificate.h"
#include "dataaccess_source.h"
#include "services/service_calls.h"
#include "vn/dataset.h"
#include "vn/ini.h"
#include "vn/sql.h"

namespace vn::process {

namespace {
const QString kModule = QStringLiteral("vnProcess");

QString iniString(const QString &file, const QString &key, const QString &def,
                  const QString &section = QStringLiteral("GENERAL"))
{
    // The service pointer may be unset, and then the settings file is read directly; a key that is
    // missing there gives def.
    if (teGnHeader.GetInitSettingStr)
        return teGnHeader.GetInitSettingStr(section, key, file, def);
    vn::IniFile ini(vn::resolveSettingsFile(file));
    ini.load();
    return ini.value(section, key).value_or(def);
}

// A whole number of section REPORT within [lo, hi]; `def` when it is not
// set, and when it is not such a number (said in *problem).
qint64 reportSetting(const QString &file, const QString &key, qint64 def, qint64 lo, qint64 hi, QStringList &problems)
{
    // The default passed here is an empty text, so a key that is not set returns def quietly,
    // while a set but unusable value also adds a problem.
    const QString text = iniString(file, key, QString(), QStringLiteral("REPORT")).trimmed();
    if (text.isEmpty())
        return def;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (ok && v >= lo && v <= hi)
        return v;
    problems << QStringLiteral("REPORT %1 \"%2\" is not a whole number from %3 to %4; %5 is used")
                    .arg(key, text).arg(lo).arg(hi).arg(def);
    return def;
}
} // namespace

vn::report::ReportLimits reportLimits(const QString &settingsFile, QString *problem)
{
    const vn::report::ReportLimits defaults;
    const qint64 mb = 1024 * 1024;
    QStringList problems;
    vn::report::ReportLimits l;
    // The upper bound of 100000000 fits an int, so the cast loses nothing. MAX_ROWS=0 lies below
    // 1, so the default is used and a problem is noted.
    l.maxRows = int(reportSetting(settingsFile, QStringLiteral("MAX_ROWS"), defaults.maxRows, 1, 100000000, problems));
    // The setting counts megabytes while the limit counts bytes: the default is divided by mb for
    // the range check, and the result is multiplied back in 64 bits. A setting of 16 gives
    // 16777216 bytes.
    l.maxBytes = mb * reportSetting(settingsFile, QStringLiteral("MAX_MEMORY_MB"), defaults.maxBytes / mb, 16, 65536, problems);
    // Written even when nothing is wrong, so the caller can test for an empty text.
    if (problem)
        *problem = problems.join(QStringLiteral("; "));
    return l;
}

QString quotedLocation(const QString &location)
{
    return QLatin1Char('\'') + location + QLatin1Char('\'');
}

QString reportDbPath(const QString &settingsFile)
{
    const QString server = iniString(settingsFile, QStringLiteral("SERVERNAME"), QString());
    // The colon is added only with a server name: server "lab" and path "cal.gdb" give
    // 'lab:cal.gdb', no server gives 'cal.gdb'.
    QString location = server.isEmpty() ? QString() : server + QLatin1Char(':');
    location += iniString(settingsFile, QStringLiteral("DBPATH"), QStringLiteral("VANTREL.GDB"));
    return quotedLocation(location);
}

vn::report::ReportVariables reportVariables(const ReportContext &c, const QString &dbPath)
{
    return {{QStringLiteral("CalHistoryID"), c.historyId},
            {QStringLiteral("EqUnitID"), c.unitId},
            {QStringLiteral("CalID"), c.calibrationId},
            {QStringLiteral("DBPath"), dbPath}};
}

CalibrationReport::CalibrationReport()
{
    // A report can thus be prepared before any Setup has chosen a template.
    useBuiltin();
}

void CalibrationReport::useBuiltin()
{
    QString error;
    // Loaded into a local first, so a failure leaves template_ and source_ as they were and still
    // matching each other. An empty source_ marks a built-in template.
    vn::report::ReportTemplate t;
    if (vn::report::loadBuiltinCertificate(t, &error)) {
        template_ = std::move(t);
        source_.clear();
    } else {
        newEvent(QStringLiteral("The built-in report template cannot be loaded: ") + error, kModule, 3);
    }
}

void CalibrationReport::useGeneric()
{
    QString error;
    vn::report::ReportTemplate t;
    if (vn::report::loadGenericCertificate(t, &error)) {
        template_ = std::move(t);
        source_.clear();
    } else {
        newEvent(QStringLiteral("The built-in generic report template cannot be loaded: ") + error, kModule, 3);
    }
}

bool CalibrationReport::loadTemplateFile(const QString &path, QString *error)
{
    // This early return writes neither the event log nor *error; only a file that exists but does
    // not load is reported.
    if (path.trimmed().isEmpty() || !QFileInfo::exists(path))
        return false;
    vn::report::ReportTemplate t;
    QString why;
    if (!vn::report::loadTemplateFile(path, t, &why)) {
        newEvent(QStringLiteral("Report template '%1' not loaded, the previous template stays in use: %2").arg(path, why),
                 kModule, 3);
        if (error)
            *error = why;
        return false;
    }
    template_ = std::move(t);
    source_ = path;
    return true;
}

namespace {
// The step index numbers the built-in signal-generator certificate prints.
const QStringList &signalGeneratorSections()
{
    static const QStringList sections = [] {
        // Worked out once, on the first call, and kept for the life of the program. If the
        // certificate cannot be loaded the list is empty, and a procedure with steps then gets the
        // generic certificate.
        vn::report::ReportTemplate t;
        QString ignored;
        return vn::report::loadBuiltinCertificate(t, &ignored) ? vn::report::sectionIndexNumbers(t) : QStringList();
    }();
    return sections;
}

std::unique_ptr<vn::DataSet> query(const QString &sql)
{
    // QueryRecords hands the data set back through the raw pointer and the unique_ptr takes
    // ownership. The pointer stays null when no data set is delivered, so callers test it before
    // use.
    vn::DataSet *raw = nullptr;
    teDaHeader.QueryRecords(0, sql, &raw, true);
    return std::unique_ptr<vn::DataSet>(raw);
}
} // namespace

bool CalibrationReport::loadForCalibration(int calibrationId, QString *error)
{
    // Without a database service the template in use stays untouched.
    if (!teDaHeader.QueryRecords)
        return false;
    const QString id = vn::sqlQuote(QString::number(calibrationId));
    QString reportFile;
    if (auto ds = query(QStringLiteral("SELECT REPORT_FILE FROM CALIBRATION WHERE ID = ") + id); ds && !ds->eof())
        reportFile = ds->asString(QStringLiteral("REPORT_FILE")).trimmed();
    QStringList indexNumbers;
    if (auto ds = query(QStringLiteral("SELECT INDEX_NO FROM CALIBRATION_STEP WHERE CALIBRATION_ID = ") + id))
        for (; !ds->eof(); ds->next())
            indexNumbers << ds->asString(QStringLiteral("INDEX_NO"));

    // Whether the file is usable is known only after loading it, so it goes into a local and
    // reaches template_ only if it is chosen. The reason for a failure is kept in why for the log
    // entry below.
    vn::report::ReportTemplate own;
    QString why;
    bool fileUsable = false;
    if (!reportFile.isEmpty()) {
        if (!QFileInfo::exists(reportFile))
            why = QStringLiteral("the file does not exist");
        else
            fileUsable = vn::report::loadTemplateFile(reportFile, own, &why);
    }
    switch (chooseCertificate(fileUsable, indexNumbers, signalGeneratorSections())) {
    case CertificateChoice::ReportFile:
        template_ = std::move(own);
        source_ = reportFile;
        return true;
    case CertificateChoice::SignalGenerator:
        useBuiltin();
        break;
    case CertificateChoice::Generic:
        useGeneric();
        break;
    }
    // A procedure that names no file is a normal case, so the built-in certificate counts as
    // success.
    if (reportFile.isEmpty())
        return true;
    // template_ has been replaced by now, so its name is that of the certificate used instead.
    newEvent(QStringLiteral("Report template '%1' of procedure %2 not used, the built-in certificate '%3' is used instead: %4")
                 .arg(reportFile).arg(calibrationId).arg(template_.name, why),
             kModule, 3);
    if (error)
        *error = why;
    return false;
}

bool CalibrationReport::prepare(const ReportContext &context, const QString &dbPath, vn::report::PreparedReport &out,
                                QString *error, const vn::report::PrepareControl &control,
                                vn::report::ReportData *data) const
{
    // Used only when the caller passes no data source of its own.
    vn::report::DataAccessSource program(0);
    return vn::report::prepareReport(template_, reportVariables(context, dbPath), data ? data : &program, out, error,
                                     control);
}

CalibrationReport &calibrationReport()
{
    static CalibrationReport report;
    return report;
}

} // namespace vn::process
