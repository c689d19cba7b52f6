#pragma once
// Signatures of every entry point that a binding unit looks up. Entry points
// are extern "C" functions; texts cross them as QString (one Qt in the
// process), data sets as vn::DataSet objects created by teDataAccess and
// deleted by the caller, owner windows as WId.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <qwindowdefs.h>

class QApplication;
class QWidget;
namespace vn { class DataSet; }

namespace vn::entry {

// ---- teGeneral ----
using CheckAlphaNum = bool (*)(const QString &text);
using ShowMsg = int (*)(const QString &text, int kind, int buttons, int helpContext);
using SerializeArrayInt = QString (*)(const QList<int> &values, QChar separator);
using SerializeArrayStr = QString (*)(const QStringList &values, QChar separator);
using GetArrayInt = QList<int> (*)(const QString &text);
using GetArrayStr = QStringList (*)(const QString &text, QChar separator);
using RemoveArrayItemStr = void (*)(QStringList &values, int index);
using RemoveArrayItemInt = void (*)(QList<int> &values, int index);
using RemoveArrayItemDbl = void (*)(QList<double> &values, int index);
using GetInitSettingStr = QString (*)(const QString &section, const QString &key,
                                      const QString &fileName, const QString &defaultValue);
using GetInitSettingBool = bool (*)(const QString &section, const QString &key,
                                    const QString &fileName, bool defaultValue);
using SetInitSettingStr = void (*)(const QString &section, const QString &key,
                                   const QString &value, const QString &fileName);
using SetInitSettingBool = void (*)(const QString &section, const QString &key,
                                    bool value, const QString &fileName);
using AddLog = void (*)(const QString &text, const QString &logName);
using VerboseAmount = int (*)();

// ---- teDataAccess ----
using ConnectDB = int (*)(const QString &location, const QString &user,
                          const QString &password, WId owner, bool showErrors);
using IsConnected = bool (*)(int handle);
using QueryIfRecordExists = int (*)(int handle, const QString &sql, bool showErrors);
using QueryRecords = void (*)(int handle, const QString &sql, vn::DataSet **out, bool showErrors);
using QueryRecordsEx = void (*)(int handle, const QString &sql, vn::DataSet **out, bool showErrors);
// A plain SELECT in a read-only transaction; any other statement is refused
// unrun. Fails when it returns more than `maxRows` rows (0: no limit).
using QueryReadOnly = void (*)(int handle, const QString &sql, vn::DataSet **out, bool showErrors, int maxRows);
using InsertRecord = int (*)(int handle, const QString &table, const QStringList &fields,
                             const QStringList &values, bool showErrors);
using UpdateRecords = int (*)(int handle, const QString &sql, bool showErrors);
using GetConnection = QSqlDatabase (*)(int handle, bool flag);
// A connection of the calling thread (a worker's own, since a connection
// may only be used by the thread that opened it) to the database of
// `handle`, with its login; -1 when it cannot open. Its thread closes it
// with DisconnectDB.
using CloneConnection = int (*)(int handle, bool showErrors);
using DisconnectDB = void (*)(int handle, bool showErrors);
using DeleteRecords = int (*)(int handle, const QString &table, const QString &condition, bool showErrors);
using DeleteAllRecords = int (*)(int handle, const QString &table, bool showErrors);
using GetTableDataSet = vn::DataSet *(*)(int handle, const QString &table, bool showErrors);
using GetDBPath = QString (*)(int handle);
using GetSettingValue = void (*)(int handle, const QString &key, bool showErrors, QString *out);
using SetSettingValue = int (*)(int handle, const QString &key, const QString &value, bool showErrors);
// The ID that the last successful InsertRecord on this handle gave its row
// (from INSERT ... RETURNING ID); -1 when none.
using GetLastInsertID = qint64 (*)(int handle);
// One transaction around several calls on a handle: while it is open, every
// call on that handle runs inside it instead of committing on its own.
// Start fails when one is open already; Rollback of none does nothing.
using StartTransaction = bool (*)(int handle, bool showErrors);
using CommitTransaction = bool (*)(int handle, bool showErrors);
using RollbackTransaction = void (*)(int handle);

// ---- teSecurity ----
using ShowLogin = bool (*)(WId owner);
using Logout = void (*)();
using ShowChangePassword = void (*)(WId owner);
using NewEvent = bool (*)(const QString &event, const QString &module, int eventType);
using ShowEventLog = void (*)(WId owner);
using Encrypt = QString (*)(const QString &text);
using Decrypt = QString (*)(const QString &text);
using ShowPermission = void (*)(WId owner);
using CheckFeatureAccess = bool (*)(const QString &featureCode);
using GetSessionUserID = QString (*)();
// A salted Argon2id hash of a user password, to store in USERS.USER_PASSWORD;
// empty when it could not be made.
using HashPassword = QString (*)(const QString &plain);
// Why a new user password breaks the password policy (its minimum length);
// empty when it is acceptable.
using PasswordPolicyProblem = QString (*)(const QString &plain);

// ---- teUser ----
using ShowUserManager = void (*)(WId owner);

// ---- teLocale ----
using GetResStr = QString (*)(const QString &source);

// ---- window modules ----
// Opens the module's main window; filled by the module at initialisation.
using ShowModuleProc = void (*)();
// The shell's close notification; the module calls it when its main window
// closes, with the window and its close action.
using ModuleClosedProc = void (*)(QWidget *window, int closeAction);
using InitModuleDLL = void (*)(QApplication *app, ShowModuleProc *opener, ModuleClosedProc *closed);
using InitRuntimeDLL = void (*)(QApplication *app, ModuleClosedProc *closed);
using ShowModuleWindow = void (*)(QApplication *app);

} // namespace vn::entry
