#pragma once
// ScriptLibrary: the bodies of the host functions that calibration
// scripts call. They work against the module's executor (its run context,
// Terminate, AddEvent, AddResult), the module-wide flags, the instrument bus
// on board 0 and the database through teDataAccess on handle 0.
#include <QString>
#include <QStringList>

#include "vnscript/value.h"

namespace vn::process {

// Choose an instrument (the device under test when `dut`): its primary
// address, or -1 when the operator cancels (the script is then terminated).
int SelectEquipment(const QString &message, bool dut = false);
// Sends the command with ";*OPC?" appended and checks the answer begins "1".
bool SendCmd(int pad, const QString &command);
// Sends `command` (when not empty) and reads at most 100 bytes. With
// `wait` it sleeps four minutes between the two.
QString ReadResponse(int pad, const QString &command = QString(), bool wait = false);
bool Reset(int pad);
// The mean of `readings` readings, each saved in CALIBRATION_DATA_READINGS.
double ReadValue(int pad, const QString &query, int readings);
bool Instruction(const QString &message);
// Zero-based variant array of the pieces of `text`.
vnscript::Value Split(const QString &text, const QString &separator = QStringLiteral(","));
void Wait(int milliseconds);
bool ShowTestSetup(const QString &name);
bool ManualCheck(const QString &question);
// Saves one result line into CALIBRATION_DATA: FIELD1.. from the elements of
// a one-dimensional array. The RESULT line is shown once the row is stored.
bool SaveResult(const vnscript::Value &values, bool pass);
// SaveResult's insert without showing the line: for a caller whose
// transaction decides whether the row stays, which shows the line itself
// (LogResult(*shown)) after its commit.
bool StoreResultLine(const vnscript::Value &values, bool pass, QString *shown);
bool SaveOptionalModules(const QString &text);
double ParseToFloat(const QString &input);
long double Log10(long double x);
long double Power(long double base, long double exponent);

// Shared internals.
// Inserts one row of the running execution (committed when it returns).
// When it is not stored the execution is marked as failed to save (it
// cannot end normally), "Error while <what> '<shown>'." goes to the event
// log under `module` and "Error occurred while <what> '<shown>'!" is shown;
// false then, and the script goes on.
bool saveExecutionRow(const QString &table, const QStringList &fields, const QStringList &values, const QString &what,
                      const QString &shown, const QString &module);
void LogEvent(const QString &message, int kind);
void LogResult(const QString &line);
double TakeReading(int pad, const QString &query);
// A script value as the text it is saved as (numbers in the general format
// with a point, booleans "True"/"False", Empty and Null as the empty text).
QString valueText(const vnscript::Value &v);

} // namespace vn::process
