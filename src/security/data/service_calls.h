#pragma once
// The security module's one door to the service libraries it binds
// (teDataAccess, teLocale, teGeneral). Every call checks its slot first: an
// entry that is missing is reported once with a plain message and the call
// answers "failed" (no rows, no access), so nothing goes through an empty slot.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>
#include "vn/dataset.h"
#include "vn/messages.h"

namespace sc {

// ---- teGeneral / teLocale ----
// ShowMsg with help context 0; without teGeneral it uses the same seam directly.
int showMsg(const QString &text, int kind, int buttons = vn::mbOK);
// GetResStr; the source text itself without the localisation library.
QString res(const QString &source);
// CheckAlphaNum; false (rejected) when teGeneral is missing.
bool checkAlphaNum(const QString &text);
QList<int> getArrayInt(const QString &text);
QString serializeArrayInt(const QList<int> &values);

// ---- teDataAccess, always on connection 0 (the shell's connection) ----
namespace db {
int countRows(const QString &sql);                        // -1 when unavailable
std::unique_ptr<vn::DataSet> query(const QString &sql);   // null when unavailable
int update(const QString &sql);                           // rows changed; 0 none matched, <0 failed
int insert(const QString &table, const QStringList &fields, const QStringList &values);
int deleteRows(const QString &table, const QString &condition); // rows removed; <0 failed; empty condition: all
QString setting(const QString &key);
int setSetting(const QString &key, const QString &value); // 0 stored
QSqlDatabase connection();                                // invalid when unavailable
} // namespace db

} // namespace sc
