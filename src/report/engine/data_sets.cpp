#include "data_sets.h"

#include "query_params.h"
#include "vnscript/value.h"

namespace vn::report {

DataSets::DataSets(const std::vector<DataSetDef> &defs, ReportData *data) : data_(data)
{
    for (const DataSetDef &d : defs)
        sets_.push_back(State{&d, nullptr, -1});
}

void DataSets::setParameterValues(ParameterValues values)
{
    parameterValues_ = std::move(values);
}

int DataSets::index(const QString &name) const
{
    for (size_t i = 0; i < sets_.size(); ++i)
        if (sets_[i].def->name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool DataSets::open(int i, QString *why)
{
    State &d = sets_[size_t(i)];
    QMap<QString, QVariant> values;
    if (parameterValues_ && !parameterValues_(i, values, why))
        return false;
    QString sql, err;
    if (!bindParameters(d.def->sql, values, &sql, &err)) {
        *why = QStringLiteral("data set \"%1\" (line %2): %3").arg(d.def->name).arg(d.def->line).arg(err);
        return false;
    }
    auto cached = queryCache_.find(sql);
    if (cached != queryCache_.end()) {
        d.table = cached.value();
        return true;
    }
    auto table = std::make_shared<DataTable>();
    if (!data_) {
        *why = QStringLiteral("data set \"%1\" (line %2): the report has no database").arg(d.def->name).arg(d.def->line);
        return false;
    }
    if (!data_->query(sql, *table, &err)) {
        *why = QStringLiteral("data set \"%1\" (line %2): the query failed: %3").arg(d.def->name).arg(d.def->line).arg(err);
        return false;
    }
    d.table = table;
    queryCache_.insert(sql, table);
    return true;
}

void DataSets::close(int ds)
{
    sets_[size_t(ds)].table.reset();
}

int DataSets::fieldSlot(int ds, const QString &field)
{
    const QString key = QString::number(ds) + QLatin1Char('.') + field.toUpper();
    auto it = slotIndex_.find(key);
    if (it != slotIndex_.end())
        return it.value();
    slots_.push_back({ds, field.toUpper(), nullptr, -1});
    slotIndex_.insert(key, int(slots_.size() - 1));
    return int(slots_.size() - 1);
}

QString DataSets::fieldName(int slot) const
{
    const Slot &s = slots_[size_t(slot)];
    return sets_[size_t(s.ds)].def->name + QLatin1Char('.') + s.field;
}

QVariant DataSets::field(int slot)
{
    if (slot < 0 || slot >= int(slots_.size()))
        throw vnscript::ScriptError("bad field reference");
    Slot &s = slots_[size_t(slot)];
    State &d = sets_[size_t(s.ds)];
    if (!d.table) {
        // A data set that no band walks gives its first row.
        QString why;
        if (!open(s.ds, &why))
            throw vnscript::ScriptError(why.toStdString());
        d.row = d.table->rows.isEmpty() ? -1 : 0;
    }
    if (s.table != d.table.get()) {
        s.table = d.table.get();
        s.column = d.table->column(s.field);
    }
    if (s.column < 0)
        throw vnscript::ScriptError(QStringLiteral("data set \"%1\" has no field \"%2\"").arg(d.def->name, s.field).toStdString());
    if (d.row < 0 || d.row >= d.table->rows.size())
        return QVariant();
    return d.table->rows[d.row][s.column];
}

} // namespace vn::report
