#pragma once
// The data set that teDataAccess hands out. The query's rows are read in full
// when it runs (so no transaction stays open while the caller holds the set)
// and are then read forward by column name.
//
// Editable data sets (QueryRecordsEx) write changed rows back with applyUpdates.
// Rule: the query must read one table (the first name after FROM is the table
// written to) and its columns must include that table's key column ID; each
// changed row becomes "UPDATE <table> SET ... WHERE ID = <id>". Only columns of
// that table can be written; a row whose update fails, or that no longer
// exists, counts as failed and keeps its changes.
#include "vn/dataset.h"

#include <QHash>
#include <QSqlQuery>
#include <QVector>

namespace vn::da {

class SqlDataSet : public vn::DataSet {
public:
    // Reads every row of an executed, active query.
    SqlDataSet(QSqlQuery &query, bool editable, const QString &connectionName,
               const QString &table, bool showErrors);
    // An empty set standing for a query that failed (already reported), so
    // that a caller reading it finds end-of-data rather than nothing.
    SqlDataSet(const QString &error, bool showErrors);
    // A read-only set of rows read elsewhere.
    SqlDataSet(const QStringList &names, const QVector<bool> &isBlob, QVector<QVector<QVariant>> rows,
               bool showErrors);

    bool eof() const override { return current_ >= rows_.size(); }
    void next() override { if (current_ < rows_.size()) ++current_; }
    void first() override { current_ = 0; }
    int recordCount() const override { return int(rows_.size()); }
    QStringList fieldNames() const override { return names_; }
    bool hasField(const QString &name) const override { return index_.contains(name.toUpper()); }

    bool isNull(const QString &name) const override;
    QVariant value(const QString &name) const override;
    qint64 asInteger(const QString &name) const override;
    QString asString(const QString &name) const override;
    double asFloat(const QString &name) const override;
    QDateTime asDateTime(const QString &name) const override;
    QByteArray asBlob(const QString &name) const override;

    bool editable() const override { return editable_; }
    bool setValue(const QString &name, const QVariant &value) override;
    bool setNull(const QString &name) override;
    int applyUpdates() override;

    QString lastError() const override { return lastError_; }

private:
    struct Row {
        QVector<QVariant> values;
        QVector<bool> changed;
    };
    // Column index of a name, or -1 (sets lastError, and reports when asked).
    int column(const QString &name) const;
    bool applyRow(Row &row);

    QStringList names_;
    QHash<QString, int> index_;   // upper-case name -> column
    QVector<bool> isBlob_;
    QVector<Row> rows_;
    qsizetype current_ = 0;
    bool editable_ = false;
    bool showErrors_ = false;
    QString connection_;
    QString table_;
    int keyColumn_ = -1;
    mutable QString lastError_;
};

// The table an editable query writes to: the first name after FROM.
QString tableOfQuery(const QString &sql);
// A value written as an SQL literal for an UPDATE (text through vn::sqlQuote).
QString literal(const QVariant &v);

} // namespace vn::da
