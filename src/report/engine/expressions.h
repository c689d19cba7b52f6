#pragma once
// The report's expressions and its script. Every expression of the template
// (text fields in [brackets], group conditions, check boxes, chart series,
// data set parameters) is compiled here: a plain reference to a field, a
// variable, <Line>, [Page] or [TotalPages] is read directly, anything else
// is translated (<DataSet."FIELD"> and <Variable> become calls of host
// functions) and goes with the template script into one program that the
// ScriptHost runs on its own thread while the layout waits.
//
// This is where script evaluation meets data access: a field read by the
// script (the host function F) is fetched through DataSets from the script
// thread, and a data set's parameters are evaluated here when DataSets opens
// it. The data sets a script item reads are known when it compiles and are
// opened here, on the layout thread, before the item goes to the script thread.
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

#include "data_sets.h"
#include "script_host.h"
#include "template.h"

namespace vn::report {

// A compiled expression.
struct Expr {
    enum Kind { None, Field, Var, Script, PageNo, TotalPages, Line, Today };
    Kind kind = None;
    int n = 0;   // Field: the data set field slot; Var: the variable; Script: the script item
};

// A text split into literal parts and [expression] fields.
struct TextParts {
    QStringList literals;        // literals.size() == fields.size() + 1
    QList<Expr> fields;
    bool pageDependent = false;
};

// The first error met while a report is built; what fails after it follows
// from it.
struct BuildError {
    QString text;
    // Keeps `message` unless an error is kept already. False, so that a
    // failing step can return set(...).
    bool set(const QString &message)
    {
        if (text.isEmpty())
            text = message;
        return false;
    }
};

// What the script asked for a named band or object (SetVisible, SetText).
struct Override {
    int visible = -1;
    bool hasText = false;
    QString text;
};

// A data row's text script fields, evaluated with the band's other rows.
struct RowValues {
    std::vector<vnscript::Value> values;   // the row's text script fields, in the order asked for
    size_t count = 0;            // how many were evaluated; fewer on a failure ...
    QString error;               // ... with its message
};

class Expressions {
public:
    // `variables`: the report variables set by the program, by name
    // (case-insensitive); they replace the template's default values.
    // Errors go to `error`.
    Expressions(const ReportTemplate &t, const QMap<QString, QVariant> &variables, DataSets &data, BuildError &error);
    Expressions(const Expressions &) = delete;
    Expressions &operator=(const Expressions &) = delete;

    // ---- before start()
    // The report variable called `name` (case-insensitive), -1 when none.
    int variableIndex(const QString &name) const;
    // `source` compiled; `place` names it in errors.
    Expr compile(const QString &source, const QString &place);
    // A text with [expression] fields. False (an error) for a [ without ].
    bool parseText(const QString &text, const QString &place, TextParts &out);
    // A call of a script procedure (an event handler), as a Script
    // expression's id.
    int addCall(const QString &procedure, const QString &place);
    // The parameters of every data set's SQL: a <param> of the data set,
    // else the report variable of the same name.
    bool compileParameters();

    // Compiles the script with every expression added and runs its start
    // procedure.
    bool start();
    // The template's script compiled as start() compiles it, never run (see
    // checkScript in layout.h).
    bool check(int *line, int *column, QString *message);
    void stop() { host_.stop(); }
    // Before start(): what ends the template script when it says so.
    void setStopRequest(std::function<bool()> stopRequested) { host_.setStopRequest(std::move(stopRequested)); }
    // Before start(): the CPU seconds the script may use (0: no limit).
    void setScriptCpuLimit(double seconds) { host_.setCpuLimit(seconds); }
    // What the script showed (ShowMessage), as warnings.
    QStringList messages() const { return host_.messages(); }
    // No script text can call SetVisible, SetText or SetVariable.
    bool scriptIsPure() const { return scriptIsPure_; }

    // ---- after start()
    // The value of `e`; PageNo and TotalPages give nothing (they are filled
    // in on the pages). False with the error kept.
    bool eval(const Expr &e, vnscript::Value &out);
    // The values of data set `ds`'s SQL parameters (for DataSets).
    bool parameterValues(int ds, QMap<QString, QVariant> &values, QString *why);

    // The number of the data row being built, read by <Line>.
    int line() const { return line_; }
    void setLine(int line) { line_ = line; }

    // What SetVisible and SetText asked for `name` since clearOverrides().
    Override overrideOf(const QString &name) const;
    void clearOverrides() { overrides_.clear(); }

    // The script fields `ids` of a band about to be built, evaluated
    // together so that they cost one turn of the script thread: taken from
    // `row` when the data band's rows were evaluated at once
    // (evaluateRows), else evaluated now when there are several. eval()
    // then gives their values until clearPrepared(). False at once when a
    // turn of several fields failed; a single field that failed fails when
    // eval() reaches it.
    bool prepareFields(const std::vector<int> &ids, const RowValues *row);
    void clearPrepared();
    // Evaluates script fields `ids` for each of `rows` data rows in one turn
    // of the script thread, calling `atRow(r)` on the script thread before
    // row r (it puts the data set on that row; <Line> is set here). Keeps
    // each row's values, up to a failure.
    void evaluateRows(const std::vector<int> &ids, int rows, const std::function<void(int)> &atRow,
                      std::vector<RowValues> &out);

private:
    // `src` with its references turned into script code. False with the
    // problem when the text does not scan (an unterminated string or
    // comment, a character kept for the host).
    bool translate(const QString &src, QString &out, vnscript::CompileResult *problem, int depth = 0);
    void registerScriptFunctions();
    // A data set field for the script; throws vnscript::ScriptError when it
    // cannot be read.
    vnscript::Value fieldValue(int slot);
    // Opens, on this (the layout) thread, the data sets that script items
    // `ids` and the template script read, before the script thread runs
    // them. False with *why.
    bool openReads(const std::vector<int> &ids, QString *why);

    const ReportTemplate &t_;
    DataSets &data_;
    BuildError &error_;
    ScriptHost host_;
    std::vector<vnscript::Value> varValues_;
    std::vector<std::vector<std::pair<QString, Expr>>> params_;   // of each data set
    QHash<int, std::vector<int>> itemReads_;   // data sets read by each script item
    std::vector<int> scriptReads_;             // data sets read by the template script
    QHash<QString, Override> overrides_;
    QHash<int, vnscript::Value> pre_;   // script fields of the band being built, evaluated together
    int preFailed_ = 0;          // the script field whose evaluation failed (0: none) ...
    QString preError_;           // ... and why
    bool scriptIsPure_ = false;
    int line_ = 0;
};

} // namespace vn::report
