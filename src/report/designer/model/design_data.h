#pragma once
// What the designer asks of the database, without widgets: the calibration
// histories to preview with, the fields of a data set, a test run of a data
// set, and the check of a template script (compiled, never run).
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "layout.h"
#include "template.h"

namespace vn::report::design {

// One calibration history the preview can be rendered with.
struct HistoryChoice {
    int historyId = -1;
    int unitId = -1;
    int calibrationId = -1;
    QString caption;   // shown in the chooser
};

// Where the designer reads: the data source of data sets and the preview
// (nullptr: no database, data sets cannot be listed or tested), and the
// report variables the program would set for a history (the same values as
// the control panel's Report action).
struct DesignerConnection {
    ReportData *data = nullptr;
    std::function<ReportVariables(const HistoryChoice &)> variables;
    ReportLimits limits;   // of the preview
};

// The report variables the program sets before every report.
QStringList programVariableNames();   // CalHistoryID, EqUnitID, CalID, DBPath
// The system values a text can show ("Page", "TotalPages", "Date").
QStringList systemValueNames();

// Calibration histories, newest first.
bool listHistories(ReportData *data, QList<HistoryChoice> *out, QString *error);

// The fields of a data set: its SQL run with every parameter NULL, so only
// the column names come back. False with the database's message.
bool datasetFields(ReportData *data, const DataSetDef &ds, QStringList *fields, QString *error);

// A test run of a data set: its parameters bound from `values` (a parameter
// named like a value, or a <param> whose expression is <Name>), the others
// NULL; at most `maxRows` rows. False with the database's message.
bool testDataset(ReportData *data, const DataSetDef &ds, const ReportVariables &values, int maxRows, DataTable *out,
                 QString *error);

// The template script compiled as the report engine compiles it, without
// running it. `line` and `column` are 1-based within the script text.
struct ScriptCheck {
    bool ok = true;
    int line = 0;
    int column = 0;
    QString message;
};
// What a check needs of the template besides its script: the variables
// and data sets its <Name> and <DataSet."FIELD"> references name, and the
// start procedure the report calls first.
struct ScriptContext {
    std::vector<Variable> variables;
    std::vector<DataSetDef> datasets;
    QString onStart;
};
ScriptContext scriptContext(const ReportTemplate &t);
ScriptCheck checkTemplateScript(const QString &script, const ScriptContext &context = {});

} // namespace vn::report::design
