/*
 * Wraps function pointers from the bound library tables as plain functions. Calls made through
 * SC_DA or SC_GN test the pointer first and give -1, null, false or an empty value when it is
 * absent; showMsg tests its own slot and res goes straight to teLcHeader. The db functions add the
 * shared connection handle, so callers pass only SQL, tables, fields or keys.
 */
#include "data/service_calls.h"

#include "bind/teDaHeader.h"
#include "vn/loader.h"
#include "bind/teGnHeader.h"
#include "bind/teLcHeader.h"


namespace sc {

namespace {
constexpr int kHandle = 0;
constexpr bool kShowErrors = true;

// A template because each slot has its own function type; only whether it is null is passed on,
// along with the names for the report.
template <class F>
bool available(F slot, const char *entry, const char *library)
{
    return vn::entryAvailable(slot != nullptr, entry, library, QStringLiteral("the security module"));
}
// Stringizing the member name keeps the tested slot and the reported name the same.
#define SC_DA(entry) available(teDaHeader.entry, #entry, "teDataAccess.so")
#define SC_GN(entry) available(teGnHeader.entry, #entry, "teGeneral.so")
} // namespace

int showMsg(const QString &text, int kind, int buttons)
{
    // Tested directly instead of through SC_GN: a missing entry has a working substitute here, so
    // there is nothing to report.
    if (teGnHeader.ShowMsg)
        return teGnHeader.ShowMsg(text, kind, buttons, 0);
    return vn::showMessage(text, kind, buttons);
}

QString res(const QString &source)
{
    return teLcHeader.res(source);
}

bool checkAlphaNum(const QString &text)
{
    return SC_GN(CheckAlphaNum) && teGnHeader.CheckAlphaNum(text);
}

QList<int> getArrayInt(const QString &text)
{
    return SC_GN(GetArrayInt) ? teGnHeader.GetArrayInt(text) : QList<int>{};
}

QString serializeArrayInt(const QList<int> &values)
{
    return SC_GN(SerializeArrayInt) ? teGnHeader.SerializeArrayInt(values, QLatin1Char(';')) : QString();
}

namespace db {

int countRows(const QString &sql)
{
    return SC_DA(QueryIfRecordExists) ? teDaHeader.QueryIfRecordExists(kHandle, sql, kShowErrors) : -1;
}

std::unique_ptr<vn::DataSet> query(const QString &sql)
{
    if (!SC_DA(QueryRecords))
        return nullptr;
    // Starts null so that a query which leaves it unset also yields null. Callers must therefore
    // test the result even when the library is present. The unique_ptr takes ownership of whatever
    // was set.
    vn::DataSet *ds = nullptr;
    teDaHeader.QueryRecords(kHandle, sql, &ds, kShowErrors);
    return std::unique_ptr<vn::DataSet>(ds);
}

int update(const QString &sql)
{
    return SC_DA(UpdateRecords) ? teDaHeader.UpdateRecords(kHandle, sql, kShowErrors) : -1;
}

int insert(const QString &table, const QStringList &fields, const QStringList &values)
{
    return SC_DA(InsertRecord) ? teDaHeader.InsertRecord(kHandle, table, fields, values, kShowErrors) : -1;
}

int deleteRows(const QString &table, const QString &condition)
{
    return SC_DA(DeleteRecords) ? teDaHeader.DeleteRecords(kHandle, table, condition, kShowErrors) : -1;
}

QString setting(const QString &key)
{
    // Stays empty when the entry is missing, so callers cannot tell that case from a setting
    // stored as empty text.
    QString value;
    if (SC_DA(GetSettingValue))
        teDaHeader.GetSettingValue(kHandle, key, kShowErrors, &value);
    return value;
}

int setSetting(const QString &key, const QString &value)
{
    return SC_DA(SetSettingValue) ? teDaHeader.SetSettingValue(kHandle, key, value, kShowErrors) : -1;
}

QSqlDatabase connection()
{
    return SC_DA(GetConnection) ? teDaHeader.GetConnection(kHandle, true) : QSqlDatabase();
}

} // namespace db
} // namespace sc
