// bench_save_measurement [--saves N] [--runs R]
// One process, one fresh embedded database: times N saves (default 200) of
//   SaveResult:      one result line of nine fields, the anchor
//   SaveMeasurement: the same line with a budget of ten contributions
//                    (AddUncertainty ten times, then SaveMeasurement: the
//                    line, the measurement and its ten budget rows in one
//                    transaction)
// as the script routines do them, median of R runs (default 5), and prints
// the time per save and the ratio SaveMeasurement / SaveResult.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bind/teDaHeader.h"
#include "bench_database.h"
#include "executor/script_executor.h"
#include "library/measurement_routines.h"
#include "library/script_library.h"
#include "vn/messages.h"

using namespace vn::process;
using vnscript::Value;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

Value line()
{
    const char *cells[] = {"10 MHz", "10000000", "10000000.0021", "Hz", "9999999", "10000001", "0.23", "2.28", "Pass"};
    Value v = Value::array(0, 8);
    for (int i = 0; i < 9; ++i)
        v.setElement(i, Value(std::string(cells[i])));
    return v;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int saves = 200, runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--saves"))
            saves = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    }
    QTemporaryDir tmp;
    qputenv("VANTREL_INI", tmp.filePath(QStringLiteral("vantrel.ini")).toLocal8Bit());
    vn::RecordingPresenter presenter;
    vn::setPresenter(&presenter);

    if (!openBenchDatabase(tmp.path()))
        return 1;
    // A procedure with one step on the nonbinary rule, and a history.
    teDaHeader.InsertRecord(0, QStringLiteral("CALIBRATION"), {QStringLiteral("EQUIPMENT_ID"), QStringLiteral("NAME"),
                            QStringLiteral("DECISION_RULE")}, {QStringLiteral("1"), QStringLiteral("Bench"),
                            QStringLiteral("nonbinary")}, true);
    const int procedure = int(teDaHeader.GetLastInsertID(0));
    teDaHeader.InsertRecord(0, QStringLiteral("CALIBRATION_STEP"), {QStringLiteral("CALIBRATION_ID"),
                            QStringLiteral("INDEX_NO")}, {QString::number(procedure), QStringLiteral("1")}, true);
    const int step = int(teDaHeader.GetLastInsertID(0));
    teDaHeader.InsertRecord(0, QStringLiteral("CALIBRATION_HISTORY"), {QStringLiteral("EQUIPMENT_UNIT_ID"),
                            QStringLiteral("CALIBRATION_ID")}, {QStringLiteral("1"), QString::number(procedure)}, true);
    const int history = int(teDaHeader.GetLastInsertID(0));

    TdmScriptExecutor &ex = scriptExecutor();
    ex.CalibrationStepId = step;
    ex.CalibrationHistoryId = history;
    const Value resultLine = line();

    std::vector<double> resultMs, measurementMs;
    for (int r = 0; r < runs; ++r) {
        ex.ExecutionStart = 46000 + r;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < saves; ++i)
            SaveResult(resultLine, true);
        resultMs.push_back(t.nsecsElapsed() / 1e6 / saves);
        t.restart();
        for (int i = 0; i < saves; ++i) {
            for (int c = 0; c < 10; ++c)
                AddUncertainty(QStringLiteral("Contribution %1").arg(c), 0.01 * (c + 1),
                               c % 2 ? QStringLiteral("rectangular") : QStringLiteral("normal"), 1, c < 3 ? 10 + c : 0);
            SaveMeasurement(QStringLiteral("10 MHz"), Value(10000000.0), Value(10000000.0021), QStringLiteral("Hz"),
                            Value(9999999.0), Value(10000001.0));
        }
        measurementMs.push_back(t.nsecsElapsed() / 1e6 / saves);
    }
    std::printf("SaveResult %.3f ms per line, SaveMeasurement (10 contributions) %.3f ms per measurement, "
                "ratio %.2f (%d saves, median of %d runs)\n",
                median(resultMs), median(measurementMs), median(measurementMs) / std::max(median(resultMs), 1e-6),
                saves, runs);
    teDaHeader.DisconnectDB(0, false);
    return 0;
}
