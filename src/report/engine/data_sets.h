#pragma once
// The report's data sets while a report is built: each one's table, the row
// it is on, and the fields that expressions read. A data set's query runs
// when a band, a chart or an expression first needs its rows, and runs once
// for each distinct SQL text. Where rows come from is ReportData's business;
// what a parameter's value is, the expressions' (setParameterValues).
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "template.h"

namespace vn::report {

struct DataTable {
    QStringList columns;          // upper case
    QList<QVariantList> rows;
    int column(const QString &name) const { return int(columns.indexOf(name.toUpper())); }
};

// Where the report's data sets get their rows.
class ReportData {
public:
    virtual ~ReportData() = default;
    // Runs a SELECT; false with *error (the database's text, or that it
    // returns more than `maxRows` rows when that is above 0).
    virtual bool query(const QString &sql, DataTable &out, QString *error, int maxRows = 0) = 0;
    // For a report prepared on another thread, called there: a source of
    // that thread's own in `own` when this one may only be used by the
    // thread that made it (a database connection), else `own` stays empty
    // and this one serves. False with *error when none can be had.
    virtual bool forThisThread(std::unique_ptr<ReportData> &own, QString *error)
    {
        Q_UNUSED(own);
        Q_UNUSED(error);
        return true;
    }
};

class DataSets {
public:
    // Fills `values` (by parameter name) for the SQL of data set `ds`; false
    // with *why.
    using ParameterValues = std::function<bool(int ds, QMap<QString, QVariant> &values, QString *why)>;

    // `data` may be null for a report that reads no data set.
    DataSets(const std::vector<DataSetDef> &defs, ReportData *data);
    // Where open() takes the parameters' values (none until it is set).
    void setParameterValues(ParameterValues values);
    // The most rows a query may return (0: no limit).
    void setRowLimit(int maxRows) { maxRows_ = maxRows; }

    // The data set called `name` (case-insensitive), -1 when there is none.
    int index(const QString &name) const;

    // Whether the caller is on the thread that builds the report (the one
    // that made this object): the only one that opens a data set, because
    // the database connection and the parameters' evaluation belong to it.
    bool onLayoutThread() const;
    // The data sets whose fields fieldSlot() gave out since the last call,
    // each once: what a text being compiled reads.
    std::vector<int> takeReads();
    // Opens those of `sets` that are not open and puts each on its first
    // row, as a field read would (on the layout thread, before a script
    // that reads them runs). False with *why.
    bool openForReading(const std::vector<int> &sets, QString *why);

    // Runs the query of data set `ds` with the parameters' current values,
    // or takes the table of the same SQL text run before. The row is left
    // as it was. False with *why naming the data set.
    bool open(int ds, QString *why);
    // Drops the table, so that the next open() binds the parameters anew
    // (a detail data set for the next master row).
    void close(int ds);
    // Of an opened data set.
    int rowCount(int ds) const { return int(sets_[size_t(ds)].table->rows.size()); }
    int row(int ds) const { return sets_[size_t(ds)].row; }
    void setRow(int ds, int row) { sets_[size_t(ds)].row = row; }

    // The number under which expressions read field `field` of data set
    // `ds` (one number for each data set and field).
    int fieldSlot(int ds, const QString &field);
    // "DataSet.FIELD" of a slot, for messages.
    QString fieldName(int slot) const;
    // The slot's field on its data set's current row; null before the first
    // and after the last row. A data set that is not open yet is opened
    // and put on its first row (one that no band walks gives its first
    // row). Throws vnscript::ScriptError when the data set cannot be opened
    // or has no such field, so that a script reading the field fails with
    // the reason. The script's field reads come here from the script thread,
    // which never opens a data set: the ones it reads are opened before it
    // runs (openForReading).
    QVariant field(int slot);

private:
    struct State {
        const DataSetDef *def = nullptr;
        std::shared_ptr<DataTable> table;
        int row = -1;
        bool opening = false;   // its parameters are being evaluated
    };
    struct Slot {
        int ds;
        QString field;
        const DataTable *table;   // where `column` was looked up
        int column;
    };

    ReportData *data_;
    ParameterValues parameterValues_;
    std::vector<State> sets_;
    std::vector<Slot> slots_;
    QHash<QString, int> slotIndex_;
    QHash<QString, std::shared_ptr<DataTable>> queryCache_;   // by bound SQL text
    std::vector<int> reads_;      // data sets read by the text being compiled
    int maxRows_ = 0;
    const QThread *layoutThread_;
};

} // namespace vn::report
