#pragma once
// A result set handed out by teDataAccess and freed by the caller. Read
// forward: eof(), next(), fields by column name. Data sets obtained with
// QueryRecordsEx are also editable: set values on the current row, then
// applyUpdates() writes the changed rows back to their table.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include "vn/export.h"

namespace vn {

class VN_EXPORT DataSet {
public:
    virtual ~DataSet();

    virtual bool eof() const = 0;
    virtual void next() = 0;
    virtual void first() = 0;              // back to the first row
    virtual int recordCount() const = 0;   // rows fetched so far
    virtual QStringList fieldNames() const = 0;
    virtual bool hasField(const QString &name) const = 0;

    // Field access by column name (case-insensitive). A name that does not
    // exist gives the empty/zero value and sets lastError().
    virtual bool isNull(const QString &name) const = 0;
    virtual QVariant value(const QString &name) const = 0;
    virtual qint64 asInteger(const QString &name) const = 0;
    virtual QString asString(const QString &name) const = 0;
    virtual double asFloat(const QString &name) const = 0;
    virtual QDateTime asDateTime(const QString &name) const = 0;
    virtual QByteArray asBlob(const QString &name) const = 0;

    // Editing (QueryRecordsEx only; read-only data sets refuse and return false).
    virtual bool editable() const = 0;
    virtual bool setValue(const QString &name, const QVariant &value) = 0;
    virtual bool setNull(const QString &name) = 0;
    // Writes every changed row; returns the number of rows that failed.
    virtual int applyUpdates() = 0;

    virtual QString lastError() const = 0;
};

} // namespace vn
