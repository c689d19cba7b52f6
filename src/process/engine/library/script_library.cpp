/*
 * Implements the functions a calibration script calls: instrument traffic, operator prompts, and
 * the saving of readings and results. Instrument commands go through readAnswer() or SendCmd() to
 * the shared bus, and in simulation mode return before reaching it. Rows take their step, history
 * and execution values from the executor, so these must be set before a script runs. Insert
 * failures meet in saveExecutionRow() and saveFailed(), which mark the execution as not saved.
 * Routines that must stop the script call Terminate(), which takes effect at the next script line,
 * so they still return a value.
 */
#include "library/script_library.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <cmath>

#include "bind/teDaHeader.h"
#include "data/test_setup_data.h"
#include "executor/script_executor.h"
#include "gpib/gpib.h"
#include "library/measurement_routines.h"
#include "library/run_instruments.h"
#include "library/text_parsing.h"
#include "library/text_values.h"
#include "operator/operator_dialogs.h"
#include "services/service_calls.h"
#include "state/module_state.h"
#include "vn/messages.h"
#include "vn/sql.h"
#include "vn/termination.h"

namespace vn::process {

using vnscript::Value;

namespace {

constexpr int kReadWaitMs = 240000;   // ReadResponse's wait flag: four minutes
// The standard *OPC? query answers "1" once the instrument has finished its pending operations,
// which gives SendCmd() something to wait for.
const QString kOpcQuery = QStringLiteral(";*OPC?");
const QString kResetCommand = QStringLiteral("*RST;*CLS;");

QString joined(const QStringList &values) { return serializeTexts(values, QLatin1Char(',')); }

void recordFailure(const QString &event, const QString &module) { newEvent(event, module, 3); }

int insertRecord(const QString &table, const QStringList &fields, const QStringList &values)
{
    // An unbound database hook counts as zero rows inserted, which the callers treat like a failed
    // insert because they test for exactly 1.
    if (!teDaHeader.InsertRecord)
        return 0;
    return teDaHeader.InsertRecord(0, table, fields, values, true);
}

bool simulation() { return moduleState().SimulationMode; }

// A row or update of the running execution that did not reach the
// database: the execution cannot end normally, the event log records it and
// the operator sees it. The script goes on.
void saveFailed(const QString &what, const QString &shown, const QString &module)
{
    // Set before the connection is tested, so that the mark remains on both ways out, the
    // exception and the normal return.
    scriptExecutor().SaveFailed = true;
    // Nothing more can be stored or logged: the run ends here, with the cause.
    if (databaseLost()) {
        scriptExecutor().Terminate();
        // The exception leaves the library routine at once, whereas Terminate() alone would let it
        // run on until the next script line.
        throw vnscript::ScriptError(toScript(kDatabaseLost));
    }
    recordFailure(QStringLiteral("Error while ") + what + QStringLiteral(" '") + shown + QStringLiteral("'."), module);
    showMsg(QStringLiteral("Error occurred while ") + what + QStringLiteral(" '") + shown + QStringLiteral("'!"),
            vn::mkError, vn::mbOK);
}

// Latin-1 gives one byte per character; characters outside it cannot be sent to an instrument.
QByteArray busBytes(const QString &text) { return text.toLatin1(); }

bus::BusResult send(int pad, const QString &command)
{
    return gpibBus().Send(kGpibBoard, bus::Addr4882(pad), busBytes(command), bus::NLend);
}

// The rows of one execution are linked by this text, so each insert must use the same formatting
// of the start time.
QString executionIdText() { return floatText(scriptExecutor().ExecutionStart); }

// Sleeps, in short slices, until the time is up or a SIGINT/SIGTERM ends
// the program: a long wait never holds that stop back.
void waitInterruptibly(int milliseconds)
{
    constexpr int kSliceMs = 50;
    // The last slice is shortened to what is left: 120 ms sleeps 50, 50 and 20. Zero or a negative
    // time returns at once.
    for (int left = milliseconds; left > 0 && vn::terminationSignal() == 0; left -= kSliceMs)
        QThread::msleep(ulong(std::min(left, kSliceMs)));
}

} // namespace

void LogEvent(const QString &message, int kind)
{
    scriptExecutor().AddEvent(message, kind);
}

void LogResult(const QString &line)
{
    scriptExecutor().AddResult(line);
}

// Gives the text that is stored and shown for a script value. Empty and Null become an empty
// string, so a missing value still takes up its place in a result line.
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
            // A value without a text form becomes an empty cell instead of ending the script with
            // an error.
            return QString();
        }
    }
}

int SelectEquipment(const QString &message, bool dut)
{
    TdmScriptExecutor &ex = scriptExecutor();
    // The unit under test is chosen once: while DutAddress is set, neither the bus is scanned nor
    // the operator asked.
    if (dut && ex.DutAddress != -1) {
        LogEvent(QStringLiteral("Equipment ") + QString::number(ex.DutAddress) + QStringLiteral(" selected"), 1);
        return ex.DutAddress;
    }
    int result = -1;
    const InstrumentList instruments = ListInstruments();
    const std::optional<int> chosen = operatorDialogs().selectEquipment(message, dut, instruments);
    if (chosen) {
        result = *chosen;
        // DutAddress has to be set before noteInstrument() is called below, because that function
        // compares against it to leave the unit under test out of the equipment rows.
        if (dut) {
            ex.DutAddress = result;
            ex.DutEquipmentId = ex.EquipmentId;
        }
        for (const InstrumentEntry &e : instruments)
            if (e.address == result)
                noteInstrument(result, identificationOfEntry(e.text));
    } else {
        // A cancelled dialog ends the script at its next line. Until then the caller gets -1, and
        // the event below is logged with that number as well.
        ex.Terminate();
    }
    LogEvent(QStringLiteral("Equipment ") + QString::number(result) + QStringLiteral(" selected"), 1);
    return result;
}

// Sends a command and confirms that it was completed. The completion query is appended to the
// command, and the answer is fetched with ReadResponse() and an empty command, which only
// receives. A bus error on sending or an answer that does not begin with "1" terminates the script
// and returns false.
bool SendCmd(int pad, const QString &command)
{
    LogEvent(QStringLiteral("Sending command '") + command + QStringLiteral("' to Equipment ") + QString::number(pad), 1);
    noteInstrument(pad);
    // For example, "VOLT 5" goes out as "VOLT 5;*OPC?" in a single message.
    const QString full = command + kOpcQuery;
    // The event and the equipment row above are written in simulation mode too; only the bus
    // traffic is skipped.
    if (simulation())
        return true;
    const bus::BusResult r = send(pad, full);
    if (r.failed()) {
        ReportGpibError(QStringLiteral("Send Error"), pad, r);
        scriptExecutor().Terminate();
        return false;
    }
    const QString answer = ReadResponse(pad, QString(), false);
    // Only the first character is tested, so a line end after the "1" does not matter. An empty
    // answer from a failed read counts as a failure.
    if (!answer.startsWith(QLatin1Char('1'))) {
        LogEvent(QStringLiteral("Command '") + full + QStringLiteral("' failed to send to Equipment ")
                     + QString::number(pad), 3);
        scriptExecutor().Terminate();
        return false;
    }
    return true;
}

namespace {
// An instrument's answer and whether the bus reported a failure on the way
// (the answer is then whatever arrived, possibly nothing).
struct Answer {
    QString text;
    bool failed = false;
};

// The common path of ReadResponse() and takeReading(). A non-empty command is sent first; an empty
// one reads an answer that was already asked for. A failed send terminates the script, while a
// failed receive is reported and returned with the flag set, leaving the decision to the caller.
Answer readAnswer(int pad, const QString &command, bool wait)
{
    if (simulation())
        return {QStringLiteral("1"), false};
    if (!command.isEmpty()) {
        const bus::BusResult r = send(pad, command);
        // The pause lies between sending and receiving, so a slow instrument has its answer ready
        // before the read starts. A termination signal cuts it short.
        if (wait)
            waitInterruptibly(kReadWaitMs);
        if (r.failed()) {
            ReportGpibError(QStringLiteral("Send Error"), pad, r);
            scriptExecutor().Terminate();
            return {QString(), true};
        }
    }
    QByteArray buffer;
    const bus::BusResult r = gpibBus().Receive(kGpibBoard, bus::Addr4882(pad), buffer, kReadBufferSize, bus::STOPend);
    if (r.failed())
        ReportGpibError(QStringLiteral("Receive Error"), pad, r);
    // The byte count is held between 0 and the bytes really in the buffer: ibcntl 120 with 40
    // bytes received gives 40, and a negative count gives an empty text.
    const qsizetype count = std::clamp<qsizetype>(r.ibcntl, 0, std::min<qsizetype>(buffer.size(), kReadBufferSize));
    const QString response = QString::fromLatin1(buffer.left(count));
    LogEvent(QStringLiteral("Received response '") + response + QStringLiteral("' from Equipment ")
                 + QString::number(pad), 1);
    return {response, r.failed()};
}

struct Reading {
    double value = 0;
    bool failed = false;   // the bus failed: the value was not measured
};

// Turns one query into a number together with the information whether it was measured. In
// simulation mode the value is 0 and counts as read without failure, so averaging and saving run
// as usual.
Reading takeReading(int pad, const QString &query)
{
    const QString tail = QStringLiteral(" read from Equipment ") + QString::number(pad)
                         + QStringLiteral(" with command '") + query + QStringLiteral("'");
    if (simulation()) {
        LogEvent(QStringLiteral("Value 0") + tail, 1);
        return {};
    }
    const Answer answer = readAnswer(pad, query, false);
    const QString filtered = keepNumericChars(answer.text);
    double value = 0;
    // The plain conversion is tried first. ParseToFloat() is the fallback for texts with a unit,
    // and shows an error to the operator when it cannot read the text either.
    if (!textToFloat(filtered, value))
        value = ParseToFloat(filtered);
    LogEvent(QStringLiteral("Value ") + filtered + tail, 1);
    // Whatever arrived before a failure is no measurement: the value is 0.
    return {answer.failed ? 0.0 : value, answer.failed};
}
} // namespace

QString ReadResponse(int pad, const QString &command, bool wait)
{
    const Answer answer = readAnswer(pad, command, wait);
    // Only a query that consists of *IDN? alone counts, in any letter case: " *idn? " matches,
    // "*IDN?;*OPC?" does not.
    const bool identity = command.trimmed().compare(QStringLiteral("*IDN?"), Qt::CaseInsensitive) == 0;
    // An empty identification still records that the address was used, without changing a name
    // that is already known. Simulated and failed answers are passed on this way too.
    noteInstrument(pad, identity && !answer.failed && !simulation() ? answer.text : QString());
    return answer.text;
}

bool Reset(int pad)
{
    noteInstrument(pad);
    const QString done = QStringLiteral("Reset Equipment ") + QString::number(pad) + QStringLiteral(" done");
    if (simulation()) {
        LogEvent(done, 1);
        return true;
    }
    // SendCmd() returns true only after the instrument has answered the completion query, so
    // "done" is logged once the reset has finished.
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
    // The failure flag is dropped here: a script that calls this routine gets 0 for a failed read
    // and cannot tell it from a measured zero.
    return takeReading(pad, query).value;
}

// Takes several readings, stores a row for each one that was measured and returns their mean. The
// mean divides by the number asked for, while the list for the Type A contribution holds the
// finite, measured values. With three readings of 10, a failure and 20, the script gets 30 / 3 =
// 10 and the list is {10, 20}.
double ReadValue(int pad, const QString &query, int readings)
{
    TdmScriptExecutor &ex = scriptExecutor();
    // Also protects the division at the end: from here on readings is at least 1.
    if (readings <= 0) {
        showMsg(QStringLiteral("nReadings must be more than zero for ReadValueWithReadings()!"), vn::mkError, vn::mbOK);
        ex.Terminate();
        return 0;
    }
    static const QStringList fields = {
        QStringLiteral("CALIBRATION_STEP_ID"), QStringLiteral("CALIBRATION_HISTORY_ID"), QStringLiteral("READING_NO"),
        QStringLiteral("TOTAL_READINGS"), QStringLiteral("READING_VALUE"), QStringLiteral("EXECUTION_ID")};
    // Recorded once for the whole series, since takeReading() does not do it.
    noteInstrument(pad);
    double sum = 0;
    std::vector<double> read;   // the readings actually measured
    for (int i = 1; i <= readings; ++i) {
        const Reading reading = takeReading(pad, query);
        const double x = reading.value;
        sum += x;
        if (!reading.failed && std::isfinite(x))
            read.push_back(x);
        const QString which = QStringLiteral("Reading ") + QString::number(i) + QStringLiteral(" of ")
                              + QString::number(readings) + QStringLiteral(" from Equipment ") + QString::number(pad)
                              + QStringLiteral(" with command '") + query + QStringLiteral("'");
        if (reading.failed) {
            // Nothing was measured: the zero stands in the mean the script
            // gets, but no reading row claims it was read.
            const QString text = which + QStringLiteral(" failed; no reading was saved for it.");
            LogEvent(text, 3);
            recordFailure(text, QStringLiteral("Script Library"));
            continue;
        }
        // A number that is not finite has no value a numeric column can
        // hold: the reading is saved without one (null).
        const bool finite = std::isfinite(x);
        // The value was already added to the sum, so the mean returned to the script is not finite
        // either.
        if (!finite) {
            const QString text = which + QStringLiteral(" is not a finite number (") + floatText(x)
                                 + QStringLiteral("); it was saved without a value.");
            LogEvent(text, 3);
            newEvent(text, QStringLiteral("Script Library"), 1);
        }
        const QStringList values = {QString::number(ex.CalibrationStepId), QString::number(ex.CalibrationHistoryId),
                                    QString::number(i), QString::number(readings), finite ? floatText(x) : QString(),
                                    executionIdText()};
        // A row that cannot be saved ends the series. The execution is already marked by then, the
        // script gets this one reading in place of a mean, and nothing is handed to
        // noteReadings().
        if (!saveExecutionRow(QStringLiteral("CALIBRATION_DATA_READINGS"), fields, values,
                              QStringLiteral("saving Calibration data readings"), joined(values),
                              QStringLiteral("Script Library")))
            return x;
    }
    // Called for a single reading as well, so that an older series does not stay behind as the
    // basis of the next measurement.
    noteReadings(std::move(read));
    return sum / readings;
}

bool Instruction(const QString &message)
{
    // With an unchanged test setup the operator is not asked again, and the instruction counts as
    // confirmed.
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
    // "No" is a valid result of the check and lets the script go on with false. Cancel, or any
    // other way of closing the dialog, ends the script.
    if (answer != vn::mrNo)
        scriptExecutor().Terminate();
    return false;
}

// Shows the setups stored under a name and waits for the operator's confirmation. An unknown name
// and a refused dialog both terminate the script; the first also shows an error.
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

// The array starts at 0, so three pieces have the indexes 0 to 2. Pieces stay strings, and the
// script converts them itself where it needs numbers.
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
    // Waiting window events are handled once, before the sleep. The sleep itself handles none, so
    // the windows of this thread do not react until it is over.
    QCoreApplication::processEvents();
    waitInterruptibly(milliseconds);
}

bool SaveResult(const Value &values, bool pass)
{
    // The result line is shown once the row is stored: a line the operator
    // sees always has its row.
    QString shown;
    if (!StoreResultLine(values, pass, &shown))
        return false;
    LogResult(shown);
    return true;
}

// Writes one result row without showing it, so that SaveMeasurement() can hold the line back until
// its transaction is committed. The text in shown is set only on success, and the pointer must not
// be null.
bool StoreResultLine(const Value &values, bool pass, QString *shown)
{
    TdmScriptExecutor &ex = scriptExecutor();
    QStringList elements;
    QStringList notFinite;
    auto add = [&](const Value &v) {
        elements << valueText(v);
        // Runs after the element was appended, so the size is already its number counted from 1
        // and names the column it will be stored in. Only values of type Double are tested; a
        // string "NAN" passes as ordinary text.
        if (v.type() == vnscript::Type::Double && !std::isfinite(v.rawDouble()))
            notFinite << QStringLiteral("FIELD") + QString::number(elements.size()) + QStringLiteral(" = ")
                             + elements.last();
    };
    if (values.isArray()) {
        // The array's own bounds are used, but the columns are numbered from 1 regardless: an
        // array from 5 to 7 fills FIELD1 to FIELD3.
        for (int i = values.lowBound(); i <= values.highBound(); ++i)
            add(values.element(i));
    } else {
        // A single value stands for a one-element array.
        add(values);
    }
    if (!notFinite.isEmpty()) {
        // Saved as their text (NAN, INF, -INF) in the text columns, and said so.
        const QString text = QStringLiteral("Result values that are not finite numbers were saved as text: ")
                             + notFinite.join(QStringLiteral(", ")) + QStringLiteral(".");
        LogEvent(text, 3);
        newEvent(text, QStringLiteral("Calibration Executor"), 1);
    }
    // fields and row are matched by position, so the two lists must be extended together.
    QStringList fields = {QStringLiteral("CALIBRATION_STEP_ID"), QStringLiteral("CALIBRATION_HISTORY_ID"),
                          QStringLiteral("EXECUTION_ID"), QStringLiteral("RESULT")};
    QStringList row = {QString::number(ex.CalibrationStepId), QString::number(ex.CalibrationHistoryId),
                       executionIdText(), pass ? QStringLiteral("1") : QStringLiteral("0")};
    for (int i = 0; i < elements.size(); ++i) {
        fields << QStringLiteral("FIELD") + QString::number(i + 1);
        row << elements.at(i);
    }
    if (!saveExecutionRow(QStringLiteral("CALIBRATION_DATA"), fields, row, QStringLiteral("saving Calibration data"),
                          joined(elements), QStringLiteral("Calibration Executor")))
        return false;
    *shown = elements.join(QStringLiteral(", "));
    return true;
}

bool SaveOptionalModules(const QString &given)
{
    const int history = scriptExecutor().CalibrationHistoryId;
    // Without a history record there is nothing to update. This returns false without marking the
    // execution or telling the operator.
    if (history == -1)
        return false;
    // The update is SQL text, which cannot carry a NUL character: NULs are
    // left out, and that is recorded.
    QString text = given;
    if (text.contains(QChar(0))) {
        text.remove(QChar(0));
        const QString note = QStringLiteral("NUL characters were left out of the optional modules '") + text
                             + QStringLiteral("' before saving.");
        LogEvent(note, 3);
        newEvent(note, QStringLiteral("Calibration Executor"), 1);
    }
    // The text comes from the script and goes into the statement itself, so it has to pass through
    // sqlQuote(); a bare quote character would end the literal early.
    const QString sql = QStringLiteral("UPDATE CALIBRATION_HISTORY SET OPTIONAL_MODULES = ") + vn::sqlQuote(text)
                        + QStringLiteral(" WHERE ID = ") + vn::sqlInt(history);
    // Exactly one changed row counts as success. An unbound hook or a history ID that matches no
    // row ends up in saveFailed().
    if (teDaHeader.UpdateRecords && teDaHeader.UpdateRecords(0, sql, true) == 1)
        return true;
    saveFailed(QStringLiteral("updating Calibration optional modules"), text, QStringLiteral("Calibration Executor"));
    return false;
}

// The common way for readings and result lines into the database. A result of false means that the
// failure has already been recorded and shown, so callers need not report it again. When the
// database is lost, saveFailed() throws and this does not return.
bool saveExecutionRow(const QString &table, const QStringList &fields, const QStringList &values, const QString &what,
                      const QString &shown, const QString &module)
{
    if (insertRecord(table, fields, values) == 1)
        return true;
    saveFailed(what, shown, module);
    return false;
}

double ParseToFloat(const QString &input)
{
    if (const std::optional<double> v = parseUnitValue(input))
        return *v;
    // The script goes on with 0 after the message; the return value alone does not tell a failure
    // from a parsed zero.
    showMsg(QStringLiteral("Parsing string '") + input + QStringLiteral("' to float error!"), vn::mkError, vn::mbOK);
    return 0;
}

long double Log10(long double x)
{
    // Follows the standard library: 0 gives minus infinity and a negative number gives NaN, with
    // no message here. StoreResultLine() reports such values when they are saved.
    return std::log10(x);
}

long double Power(long double base, long double exponent)
{
    // A negative base with a fractional exponent gives NaN; a negative exponent is fine, so 2 and
    // -1 give 0.5.
    return std::pow(base, exponent);
}

} // namespace vn::process
