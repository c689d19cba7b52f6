#include "library/script_library.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <cmath>

#include "bind/teDaHeader.h"
#include "data/test_setup_data.h"
#include "executor/script_executor.h"
#include "gpib/gpib.h"
#include "library/text_parsing.h"
#include "library/text_values.h"
#include "operator/operator_dialogs.h"
#include "services/service_calls.h"
#include "state/module_state.h"
#include "vn/messages.h"
#include "vn/sql.h"

namespace vn::process {

using vnscript::Value;

namespace {

constexpr int kReadWaitMs = 240000;   // ReadResponse's wait flag: four minutes
const QString kOpcQuery = QStringLiteral(";*OPC?");
const QString kResetCommand = QStringLiteral("*RST;*CLS;");

QString joined(const QStringList &values) { return serializeTexts(values, QLatin1Char(',')); }

void recordFailure(const QString &event, const QString &module) { newEvent(event, module, 3); }

int insertRecord(const QString &table, const QStringList &fields, const QStringList &values)
{
    if (!teDaHeader.InsertRecord)
        return 0;
    return teDaHeader.InsertRecord(0, table, fields, values, true);
}

bool simulation() { return moduleState().SimulationMode; }

QByteArray busBytes(const QString &text) { return text.toLatin1(); }

bus::BusResult send(int pad, const QString &command)
{
    return gpibBus().Send(kGpibBoard, bus::Addr4882(pad), busBytes(command), bus::NLend);
}

QString executionIdText() { return floatText(scriptExecutor().ExecutionStart); }

} // namespace

void LogEvent(const QString &message, int kind)
{
    scriptExecutor().AddEvent(message, kind);
}

void LogResult(const QString &line)
{
    scriptExecutor().AddResult(line);
}

QString valueText(const Value &v)
{
    switch (v.type()) {
    case vnscript::Type::Empty:
    case vnscript::Type::Null:
        return QString();
    case vnscript::Type::Boolean:
        return v.rawBool() ? QStringLiteral("True") : QStringLiteral("False");
    case vnscript::Type::Integer:
        return QString::number(v.rawInt());
    case vnscript::Type::Int64:
        return QString::number(v.rawInt64());
    case vnscript::Type::Double:
        return floatText(v.rawDouble());
    case vnscript::Type::String:
        return fromScript(v.rawString());
    default:
        try {
            return fromScript(v.toString());
        } catch (const vnscript::ScriptError &) {
            return QString();
        }
    }
}

int SelectEquipment(const QString &message, bool dut)
{
    TdmScriptExecutor &ex = scriptExecutor();
    if (dut && ex.DutAddress != -1) {
        LogEvent(QStringLiteral("Equipment ") + QString::number(ex.DutAddress) + QStringLiteral(" selected"), 1);
        return ex.DutAddress;
    }
    int result = -1;
    const std::optional<int> chosen = operatorDialogs().selectEquipment(message, dut, ListInstruments());
    if (chosen) {
        result = *chosen;
        if (dut)
            ex.DutAddress = result;
    } else {
        ex.Terminate();
    }
    LogEvent(QStringLiteral("Equipment ") + QString::number(result) + QStringLiteral(" selected"), 1);
    return result;
}

bool SendCmd(int pad, const QString &command)
{
    LogEvent(QStringLiteral("Sending command '") + command + QStringLiteral("' to Equipment ") + QString::number(pad), 1);
    const QString full = command + kOpcQuery;
    if (simulation())
        return true;
    const bus::BusResult r = send(pad, full);
    if (r.failed()) {
        ReportGpibError(QStringLiteral("Send Error"), pad, r);
        scriptExecutor().Terminate();
        return false;
    }
    const QString answer = ReadResponse(pad, QString(), false);
    if (!answer.startsWith(QLatin1Char('1'))) {
        LogEvent(QStringLiteral("Command '") + full + QStringLiteral("' failed to send to Equipment ")
                     + QString::number(pad), 3);
        scriptExecutor().Terminate();
        return false;
    }
    return true;
}

QString ReadResponse(int pad, const QString &command, bool wait)
{
    if (simulation())
        return QStringLiteral("1");
    if (!command.isEmpty()) {
        const bus::BusResult r = send(pad, command);
        if (wait)
            QThread::msleep(kReadWaitMs);
        if (r.failed()) {
            ReportGpibError(QStringLiteral("Send Error"), pad, r);
            scriptExecutor().Terminate();
            return QString();
        }
    }
    QByteArray buffer;
    const bus::BusResult r = gpibBus().Receive(kGpibBoard, bus::Addr4882(pad), buffer, kReadBufferSize, bus::STOPend);
    if (r.failed())
        ReportGpibError(QStringLiteral("Receive Error"), pad, r);
    const qsizetype count = std::clamp<qsizetype>(r.ibcntl, 0, std::min<qsizetype>(buffer.size(), kReadBufferSize));
    const QString response = QString::fromLatin1(buffer.left(count));
    LogEvent(QStringLiteral("Received response '") + response + QStringLiteral("' from Equipment ")
                 + QString::number(pad), 1);
    return response;
}

bool Reset(int pad)
{
    const QString done = QStringLiteral("Reset Equipment ") + QString::number(pad) + QStringLiteral(" done");
    if (simulation()) {
        LogEvent(done, 1);
        return true;
    }
    if (SendCmd(pad, kResetCommand)) {
        LogEvent(done, 1);
        return true;
    }
    const QString failed = QStringLiteral("Reset failed for Equipment ") + QString::number(pad);
    LogEvent(failed, 3);
    showMsg(failed, vn::mkError, vn::mbOK);
    scriptExecutor().Terminate();
    return false;
}

double TakeReading(int pad, const QString &query)
{
    const QString tail = QStringLiteral(" read from Equipment ") + QString::number(pad)
                         + QStringLiteral(" with command '") + query + QStringLiteral("'");
    if (simulation()) {
        LogEvent(QStringLiteral("Value 0") + tail, 1);
        return 0;
    }
    const QString filtered = keepNumericChars(ReadResponse(pad, query, false));
    double value = 0;
    if (!textToFloat(filtered, value))
        value = ParseToFloat(filtered);
    LogEvent(QStringLiteral("Value ") + filtered + tail, 1);
    return value;
}

double ReadValue(int pad, const QString &query, int readings)
{
    TdmScriptExecutor &ex = scriptExecutor();
    if (readings <= 0) {
        showMsg(QStringLiteral("nReadings must be more than zero for ReadValueWithReadings()!"), vn::mkError, vn::mbOK);
        ex.Terminate();
        return 0;
    }
    static const QStringList fields = {
        QStringLiteral("CALIBRATION_STEP_ID"), QStringLiteral("CALIBRATION_HISTORY_ID"), QStringLiteral("READING_NO"),
        QStringLiteral("TOTAL_READINGS"), QStringLiteral("READING_VALUE"), QStringLiteral("EXECUTION_ID")};
    double sum = 0;
    for (int i = 1; i <= readings; ++i) {
        const double x = TakeReading(pad, query);
        sum += x;
        const QStringList values = {QString::number(ex.CalibrationStepId), QString::number(ex.CalibrationHistoryId),
                                    QString::number(i), QString::number(readings), floatText(x), executionIdText()};
        if (insertRecord(QStringLiteral("CALIBRATION_DATA_READINGS"), fields, values) != 1) {
            const QString j = joined(values);
            recordFailure(QStringLiteral("Error while saving Calibration data readings '") + j + QStringLiteral("'."),
                          QStringLiteral("Script Library"));
            showMsg(QStringLiteral("Error occurred while saving Calibration data readings '") + j + QStringLiteral("'!"),
                    vn::mkError, vn::mbOK);
            return x;
        }
    }
    return sum / readings;
}

bool Instruction(const QString &message)
{
    if (moduleState().SameTestSetup)
        return true;
    if (showMsg(message, vn::mkInformation, vn::mbOK | vn::mbCancel) == vn::mrOk)
        return true;
    scriptExecutor().Terminate();
    return false;
}

bool ManualCheck(const QString &question)
{
    const int answer = showMsg(question, vn::mkConfirmation, vn::mbYes | vn::mbNo | vn::mbCancel);
    if (answer == vn::mrYes)
        return true;
    if (answer != vn::mrNo)
        scriptExecutor().Terminate();
    return false;
}

bool ShowTestSetup(const QString &name)
{
    if (moduleState().SameTestSetup)
        return true;
    const QList<TestSetupRecord> rows = readTestSetupsByName(name);
    if (rows.isEmpty()) {
        scriptExecutor().Terminate();
        showMsg(QStringLiteral("Test Setup name '") + name + QStringLiteral("' does not exist!"), vn::mkError, vn::mbOK);
        return false;
    }
    if (operatorDialogs().showTestSetup(rows))
        return true;
    scriptExecutor().Terminate();
    return false;
}

Value Split(const QString &text, const QString &separator)
{
    const QStringList pieces = splitPieces(text, separator);
    Value array = Value::array(0, int(pieces.size()) - 1);
    for (int i = 0; i < pieces.size(); ++i)
        array.setElement(i, Value(toScript(pieces.at(i))));
    return array;
}

void Wait(int milliseconds)
{
    QCoreApplication::processEvents();
    if (milliseconds > 0)
        QThread::msleep(ulong(milliseconds));
}

bool SaveResult(const Value &values, bool pass)
{
    TdmScriptExecutor &ex = scriptExecutor();
    QStringList elements;
    if (values.isArray()) {
        for (int i = values.lowBound(); i <= values.highBound(); ++i)
            elements << valueText(values.element(i));
    } else {
        // A single value stands for a one-element array.
        elements << valueText(values);
    }
    QStringList fields = {QStringLiteral("CALIBRATION_STEP_ID"), QStringLiteral("CALIBRATION_HISTORY_ID"),
                          QStringLiteral("EXECUTION_ID"), QStringLiteral("RESULT")};
    QStringList row = {QString::number(ex.CalibrationStepId), QString::number(ex.CalibrationHistoryId),
                       executionIdText(), pass ? QStringLiteral("1") : QStringLiteral("0")};
    for (int i = 0; i < elements.size(); ++i) {
        fields << QStringLiteral("FIELD") + QString::number(i + 1);
        row << elements.at(i);
    }
    LogResult(elements.join(QStringLiteral(", ")));
    if (insertRecord(QStringLiteral("CALIBRATION_DATA"), fields, row) == 1)
        return true;
    const QString j = joined(elements);
    recordFailure(QStringLiteral("Error while saving Calibration data '") + j + QStringLiteral("'."),
                  QStringLiteral("Calibration Executor"));
    showMsg(QStringLiteral("Error occurred while saving Calibration data '") + j + QStringLiteral("'!"), vn::mkError,
            vn::mbOK);
    return false;
}

bool SaveOptionalModules(const QString &text)
{
    const int history = scriptExecutor().CalibrationHistoryId;
    if (history == -1)
        return false;
    const QString sql = QStringLiteral("UPDATE CALIBRATION_HISTORY SET OPTIONAL_MODULES = ") + vn::sqlQuote(text)
                        + QStringLiteral(" WHERE ID = ") + vn::sqlInt(history);
    if (teDaHeader.UpdateRecords && teDaHeader.UpdateRecords(0, sql, true) == 1)
        return true;
    recordFailure(QStringLiteral("Error while updating Calibration optional modules '") + text + QStringLiteral("'."),
                  QStringLiteral("Calibration Executor"));
    showMsg(QStringLiteral("Error occurred while updating Calibration optional modules '") + text + QStringLiteral("'!"),
            vn::mkError, vn::mbOK);
    return false;
}

double ParseToFloat(const QString &input)
{
    if (const std::optional<double> v = parseUnitValue(input))
        return *v;
    showMsg(QStringLiteral("Parsing string '") + input + QStringLiteral("' to float error!"), vn::mkError, vn::mbOK);
    return 0;
}

long double Log10(long double x)
{
    return std::log10(x);
}

long double Power(long double base, long double exponent)
{
    return std::pow(base, exponent);
}

} // namespace vn::process
