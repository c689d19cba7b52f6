// bench_load_steps [--runs R]
// Builds procedures of 250 and 1,000 steps in a fresh embedded database,
// each step with 20 executions of 5 result lines in one history, and times
// (median of R runs, default 7) the Runtime Status list's reading of them:
//   set-based: loadStepStatus (one query whatever the size)
//   per-step:  loadStepStatusPerStep (a count, a test setup and a latest
//              execution query per step), the anchor
// and prints their ratio and the growth from 250 to 1,000 steps. Both must
// give the same rows; a difference is printed, never a failure.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bind/teDaHeader.h"
#include "bench_database.h"
#include "status/step_status.h"
#include "vn/messages.h"

using namespace vn::process;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql.left(300)));
        return false;
    }
    return true;
}

int scalar(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

struct Built {
    int calibration = -1, history = -1;
};

// A procedure of `steps` steps (index numbers 1.1 .. n.k, every third with
// a test setup, every tenth without script) and one history holding 20
// executions of 5 lines per step, about one in eight lines failing.
Built build(QSqlDatabase db, int steps)
{
    Built b;
    const QString name = QStringLiteral("Bench %1").arg(steps);
    if (!exec(db, QStringLiteral("INSERT INTO CALIBRATION (EQUIPMENT_ID, NAME) VALUES (1, '%1')").arg(name)))
        return b;
    b.calibration = scalar(db, QStringLiteral("SELECT ID FROM CALIBRATION WHERE NAME = '%1'").arg(name));
    exec(db, QStringLiteral("INSERT INTO CALIBRATION_HISTORY (EQUIPMENT_UNIT_ID, CALIBRATION_ID) VALUES (1, %1)").arg(b.calibration));
    b.history = scalar(db, QStringLiteral("SELECT MAX(ID) FROM CALIBRATION_HISTORY WHERE CALIBRATION_ID = %1").arg(b.calibration));
    const bool ok = exec(db, QStringLiteral(
        "EXECUTE BLOCK AS DECLARE i INTEGER = 0; DECLARE e INTEGER; DECLARE l INTEGER; DECLARE s INTEGER; BEGIN "
        "WHILE (i < %1) DO BEGIN "
        "  INSERT INTO CALIBRATION_STEP (CALIBRATION_ID, INDEX_NO, NAME, SCRIPT_FILE, TEST_SETUP_ID) VALUES (%2, "
        "    (:i / 10 + 1) || '.' || MOD(:i, 10), 'Step ' || :i, IIF(MOD(:i, 10) = 9, NULL, '/s/' || :i || '.vqp'), "
        "    IIF(MOD(:i, 3) = 0, 1, -1)) RETURNING ID INTO :s; "
        "  e = 0; WHILE (e < 20) DO BEGIN l = 0; WHILE (l < 5) DO BEGIN "
        "    INSERT INTO CALIBRATION_DATA (CALIBRATION_STEP_ID, CALIBRATION_HISTORY_ID, EXECUTION_ID, RESULT, FIELD1) "
        "    VALUES (:s, %3, 46000 + :e * 0.001, IIF(MOD(:i * 7 + :e * 3 + :l, 8) = 0, 0, 1), 'v'); "
        "    l = l + 1; END e = e + 1; END "
        "  i = i + 1; END END").arg(steps).arg(b.calibration).arg(b.history));
    if (!ok)
        b.calibration = -1;
    return b;
}

bool same(const StepStatusList &a, const StepStatusList &b)
{
    if (a.total != b.total || a.completed != b.completed || a.rows.size() != b.rows.size())
        return false;
    for (size_t i = 0; i < a.rows.size(); ++i)
        if (a.rows[i].stepId != b.rows[i].stepId || a.rows[i].status != b.rows[i].status
            || a.rows[i].testSetupName != b.rows[i].testSetupName)
            return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 7;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2)
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    QTemporaryDir tmp;
    qputenv("VANTREL_INI", tmp.filePath(QStringLiteral("vantrel.ini")).toLocal8Bit());
    vn::RecordingPresenter presenter;
    vn::setPresenter(&presenter);

    if (!openBenchDatabase(tmp.path()))
        return 1;
    QSqlDatabase db = teDaHeader.GetConnection(0, true);
    exec(db, QStringLiteral("INSERT INTO TEST_SETUP (ID, NAME) VALUES (1, 'Bench setup')"));

    struct Figure {
        int steps;
        double setMs, perStepMs;
    };
    std::vector<Figure> figures;
    for (int steps : {250, 1000}) {
        QElapsedTimer t;
        t.start();
        const Built b = build(db, steps);
        if (b.calibration < 0)
            return 1;
        db.commit();
        std::printf("%d steps: %d result lines built in %.1f s\n", steps, steps * 100, t.elapsed() / 1000.0);
        std::vector<double> setMs, perStepMs;
        StepStatusList setList, perStepList;
        for (int r = 0; r < runs; ++r) {
            t.restart();
            setList = loadStepStatus(b.calibration, b.history);
            setMs.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            perStepList = loadStepStatusPerStep(b.calibration, b.history);
            perStepMs.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("%d steps: set-based %.1f ms, per-step %.1f ms, per-step / set-based %.1f, same rows: %s "
                    "(completed %d, failed %ld)\n",
                    steps, median(setMs), median(perStepMs), median(perStepMs) / std::max(median(setMs), 1e-3),
                    same(setList, perStepList) ? "yes" : "NO", setList.completed,
                    long(std::count_if(setList.rows.begin(), setList.rows.end(),
                                       [](const StepStatusRow &r) { return r.status == QStringLiteral("Failed"); })));
        figures.push_back({steps, median(setMs), median(perStepMs)});
    }
    std::printf("growth 250 -> 1,000 steps (x4 data): set-based x%.2f, per-step x%.2f\n",
                figures[1].setMs / std::max(figures[0].setMs, 1e-3),
                figures[1].perStepMs / std::max(figures[0].perStepMs, 1e-3));
    teDaHeader.DisconnectDB(0, false);
    return 0;
}
