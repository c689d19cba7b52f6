/*
 * Runs the data sets' queries on demand and serves single field values from their current rows. An
 * expression gets a slot from fieldSlot() when it is compiled and reads it through field() when
 * evaluated; a data set still closed is then opened, which evaluates its parameters, binds them
 * into the SQL and fetches the table or finds it in the cache. Opening is confined to the layout
 * thread, so the data sets a script reads go through openForReading() before it runs.
 */
#include "data_sets.h"

#include "query_params.h"
#include "vnscript/value.h"

#include <algorithm>

namespace vn::report {

namespace {
QString readsItself(const DataSetDef &d)
{
    return QStringLiteral("data set \"%1\" (line %2): its parameters read the data set itself").arg(d.name).arg(d.line);
}
} // namespace

DataSets::DataSets(const std::vector<DataSetDef> &defs, ReportData *data)
    : data_(data), layoutThread_(QThread::currentThread())
{
    // Each State points into `defs`, so that vector must outlive this object and keep its elements
    // in place. A data set's number is its position there.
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

bool DataSets::onLayoutThread() const
{
    return QThread::currentThread() == layoutThread_;
}

std::vector<int> DataSets::takeReads()
{
    std::vector<int> out;
    out.swap(reads_);
    return out;
}

bool DataSets::openForReading(const std::vector<int> &sets, QString *why)
{
    for (const int ds : sets) {
        State &d = sets_[size_t(ds)];
        // One being opened is read by its own parameters' evaluation: it
        // is left for field() to refuse if that evaluation reads it.
        if (d.table || d.opening)
            continue;
        if (!open(ds, why))
            return false;
        // Row -1 makes field() give null for an empty table.
        d.row = d.table->rows.isEmpty() ? -1 : 0;
    }
    return true;
}

bool DataSets::open(int i, QString *why)
{
    State &d = sets_[size_t(i)];
    Q_ASSERT(onLayoutThread());
    if (!onLayoutThread()) {
        *why = QStringLiteral("data set \"%1\" (line %2): opened off the report's thread").arg(d.def->name).arg(d.def->line);
        return false;
    }
    if (d.opening) {
        *why = readsItself(*d.def);
        return false;
    }
    QMap<QString, QVariant> values;
    // Marks the data set while its parameters are evaluated: if they read it, directly or through
    // another data set, the read is refused instead of recursing without end. Cleared before the
    // result is looked at, so a failure does not leave it marked.
    d.opening = true;
    const bool valued = !parameterValues_ || parameterValues_(i, values, why);
    d.opening = false;
    if (!valued)
        return false;
    QString sql, err;
    if (!bindParameters(d.def->sql, values, &sql, &err)) {
        *why = QStringLiteral("data set \"%1\" (line %2): %3").arg(d.def->name).arg(d.def->line).arg(err);
        return false;
    }
    // Looked up by the bound text: two master rows giving the same parameter values share one
    // table.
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
    if (!data_->query(sql, *table, &err, maxRows_)) {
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
    // Noted before the lookup, so a text that uses a slot handed out earlier still reports its
    // data set.
    if (std::find(reads_.begin(), reads_.end(), ds) == reads_.end())
        reads_.push_back(ds);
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
        // A data set that no band walks gives its first row. The script
        // thread finds it opened already; opening it from there would use
        // the connection off its thread and wait on the script itself for
        // the parameters.
        if (!onLayoutThread())
            throw vnscript::ScriptError(QStringLiteral("data set \"%1\" is read before it is open").arg(d.def->name).toStdString());
        QString why;
        if (d.opening)
            why = readsItself(*d.def);
        else
            openForReading({s.ds}, &why);
        if (!d.table)
            throw vnscript::ScriptError(why.toStdString());
    }
    // The column is looked up again just when the data set has another table than last time.
    // queryCache_ keeps the tables alive, so a new one cannot turn up at an old address.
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
