// Rows per second written into CALIBRATION_DATA the way result lines are
// saved: one InsertRecord per row, each committed on return, through the
// real teDataAccess.so. The anchor is isql-fb inserting the same rows with a
// COMMIT after each, on the same embedded database file, in the same run.
// isql-fb's start-up (measured with an empty script) is taken off its time.
//
//   bench_dataaccess [rows]        (default 500)
#include "bind/teDaHeader.h"
#include "dbcreate.h"
#include "vn/loader.h"
#include "vn/sql.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const QStringList kFields = {"CALIBRATION_STEP_ID", "CALIBRATION_HISTORY_ID", "EXECUTION_ID", "RESULT",
                             "FIELD1", "FIELD2", "FIELD3", "FIELD4", "FIELD5", "FIELD6"};

QStringList rowValues(int i)
{
    return {QString::number(1 + i % 3), "1", QString::number(46007.5 + i * 1e-6, 'g', 15), "1",
            "Level " + QString::number(i % 10) + " dBm", QString::number(i % 10), QString::number(i % 10 + 0.013, 'f', 3),
            "-0.5", "0.5", "dB"};
}

// Seconds isql-fb takes to run the script on the database.
double runIsql(const QString &db, const QString &script)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start("isql-fb", {"-q", "-user", "SYSDBA", "-i", script, db});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "isql-fb failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString(argv[1]).toInt() : 500;
    QTemporaryDir dir;
    vn::dbinit::Target target;
    target.location = dir.filePath("bench.fdb");
    QString error;
    const QString sqlDir = QDir(vn::programFolder()).filePath("db");
    if (!vn::dbinit::createDatabase(target, sqlDir, &error)) {
        std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(error));
        return 1;
    }
    teDaHeader.binding.bind();
    if (!teDaHeader.ConnectDB) {
        std::fprintf(stderr, "teDataAccess.so not found beside the benchmark\n");
        return 1;
    }

    // isql-fb: the same statements, a commit after each.
    const QString script = dir.filePath("rows.sql"), empty = dir.filePath("empty.sql");
    {
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < rows; ++i) {
            QStringList lits;
            for (const QString &v : rowValues(i))
                lits << vn::sqlQuote(v);
            f.write(("INSERT INTO CALIBRATION_DATA (" + kFields.join(", ") + ") VALUES (" + lits.join(", ")
                     + ");\nCOMMIT;\n").toUtf8());
        }
        QFile e(empty);
        e.open(QIODevice::WriteOnly);
        e.write("COMMIT;\n");
    }

    double bestOurs = 1e99, bestIsql = 1e99, startup = 1e99;
    for (int round = 0; round < 2; ++round) {
        // The engine opens the file exclusively, so each side runs while the
        // other is disconnected.
        const int h = teDaHeader.ConnectDB(target.location, "SYSDBA", "", 0, true);
        if (h < 0)
            return 1;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rows; ++i)
            if (teDaHeader.InsertRecord(h, "CALIBRATION_DATA", kFields, rowValues(i), true) != 1)
                return 1;
        bestOurs = std::min(bestOurs, t.nsecsElapsed() / 1e9);
        teDaHeader.DisconnectDB(h, true);

        startup = std::min(startup, runIsql(target.location, empty));
        const double s = runIsql(target.location, script);
        if (s < 0)
            return 1;
        bestIsql = std::min(bestIsql, s - startup);
    }
    const double ours = rows / bestOurs, theirs = rows / bestIsql;
    std::printf("rows per run:            %d\n", rows);
    std::printf("InsertRecord:            %.0f rows/s (%.3f s)\n", ours, bestOurs);
    std::printf("isql-fb, commit each:    %.0f rows/s (%.3f s, start-up %.3f s taken off)\n", theirs, bestIsql, startup);
    std::printf("ratio InsertRecord/isql: %.2f (goal >= 0.8)\n", ours / theirs);
    return 0;
}
