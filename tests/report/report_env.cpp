/*
 * Gives the report tests one demo database, created and connected at the first call that needs it
 * and then kept in a function-local static for the rest of the process. The helpers that run SQL
 * or prepare a template call env() first, because they reach the database through connection
 * handle 0, which is set up there. The process helpers work without that connection: they start a
 * program, wait for it and hand back its output as text.
 */
#include "report_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <memory>

#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"
#include "bind/teScHeader.h"
#include "dataaccess_source.h"
#include "vn/dataset.h"
#include "vn/loader.h"

namespace reporttest {

namespace {
// Members are destroyed in reverse order, so services goes before the database.
struct Env {
    std::unique_ptr<vntest::TempDatabase> db;
    std::unique_ptr<vn::BindingOrder> services;
};
Env &env()
{
    static Env e;
    if (!e.db) {
        e.db = std::make_unique<vntest::TempDatabase>(true);
        // A function that returns a reference cannot use ASSERT, so a failed set-up is reported
        // here and the tests go on.
        EXPECT_TRUE(e.db->ok()) << e.db->error().toStdString();
        EXPECT_EQ(e.db->connect(), 0);
        e.services = std::make_unique<vn::BindingOrder>(
            std::initializer_list<vn::LibraryBinding *>{&teGnHeader.binding, &teDaHeader.binding, &teScHeader.binding});
    }
    return e;
}
} // namespace

vntest::TempDatabase &database()
{
    return *env().db;
}

QString scalar(const QString &sql)
{
    env();
    vn::DataSet *raw = nullptr;
    teDaHeader.QueryRecords(0, sql, &raw, false);
    // The caller owns the data set that comes back through the raw pointer.
    std::unique_ptr<vn::DataSet> ds(raw);
    EXPECT_TRUE(ds && ds->lastError().isEmpty()) << sql.toStdString() << ": " << (ds ? ds->lastError().toStdString() : "");
    // Failure, no row and no column give the same empty string, which a caller's toInt() turns
    // into 0.
    if (!ds || ds->eof() || ds->fieldNames().isEmpty())
        return {};
    return ds->asString(ds->fieldNames().first());
}

bool exec(const QString &sql)
{
    env();
    return teDaHeader.UpdateRecords(0, sql, false) >= 0;   // ran; DDL changes no rows
}

int demoHistoryId()
{
    return scalar(QStringLiteral("SELECT ID FROM CALIBRATION_HISTORY WHERE CERTIFICATE_NO = 'VC-2024-0815'")).toInt();
}

bool prepareXml(const QByteArray &xml, vn::report::PreparedReport &out, QString *error, const vn::report::ReportVariables &vars,
                const vn::report::PrepareControl &control)
{
    env();
    vn::report::ReportTemplate t;
    if (!vn::report::loadTemplate(xml, QString(), t, error))
        return false;
    vn::report::DataAccessSource data(0);
    return vn::report::prepareReport(t, vars, &data, out, error, control);
}

QString programPath(const QString &program)
{
    QString bin = qEnvironmentVariable("VANTREL_BIN_DIR");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    const QString local = QDir(bin).filePath(program);
    // Tools that are not part of the build, such as pdftotext, take the second way.
    return QFileInfo::exists(local) ? local : program;
}

Run runProgram(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess p;
    p.start(programPath(program), args);
    Run r;
    if (!p.waitForStarted(20000)) {
        ADD_FAILURE() << program.toStdString() << " did not start: " << p.errorString().toStdString();
        return r;
    }
    if (!p.waitForFinished(timeoutMs))
        ADD_FAILURE() << program.toStdString() << " did not finish";
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QStringList isql(const QString &db, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-q"), db});
    EXPECT_TRUE(p.waitForStarted(10000));
    // Only a newline and EXIT follow `sql`, so it must end its last statement with a semicolon
    // itself.
    p.write((QStringLiteral("SET HEADING OFF;\n") + sql + QStringLiteral("\nEXIT;\n")).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.trimmed().isEmpty()) << err.toStdString();
    QStringList lines;
    for (const QString &l : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            lines << l.trimmed();
    return lines;
}

} // namespace reporttest
