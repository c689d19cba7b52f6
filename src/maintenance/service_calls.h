#pragma once
// The maintenance modules' door to the service libraries they bind
// (teDataAccess, teGeneral, teSecurity). Every call checks its slot: an
// entry that is missing is reported once with a plain message and the call
// answers "failed", so nothing goes through an empty slot. Database calls
// always use connection 0 (the shell's) with the show-errors flag set.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include "vn/dataset.h"
#include "vn/messages.h"

class QWidget;

namespace mt {

// ShowMsg with help context 0; the message seam directly without teGeneral.
int showMsg(const QString &text, int kind, int buttons = vn::mbOK);
// Shows a confirmation with Yes and Cancel; true when Yes was pressed.
bool confirmYesCancel(const QString &text);
// NewEvent; false when it did not store the row.
bool newEvent(const QString &text, const QString &module, int eventType);
// CheckFeatureAccess; refused when teSecurity is missing.
bool featureAllowed(const QString &code);
// CheckAlphaNum; rejected when teGeneral is missing.
bool checkAlphaNum(const QString &text);
// HashPassword of teSecurity: false when the hash cannot be made (the
// library or the entry missing, out of memory).
bool hashPassword(const QString &plain, QString *hash);
// PasswordPolicyProblem of teSecurity; without it every password is refused.
QString passwordPolicyProblem(const QString &plain);

// Asks the chooser seam for a JPEG picture file and checks it (a picture,
// not too large). True with the data when one was chosen and accepted;
// false when cancelled or refused (the reason shown as a warning).
bool choosePicture(QWidget *parent, const QString &caption, QByteArray *jpeg);

// A row of a list: its ID and the text shown.
struct Named {
    qint64 id = -1;
    QString name;
};

namespace db {
// ID and one text column of every row a query returns.
QList<Named> namedRows(const QString &sql, const QString &column);
int countRows(const QString &sql);                           // -1 when it failed
std::unique_ptr<vn::DataSet> query(const QString &sql);      // null when unavailable
std::unique_ptr<vn::DataSet> queryEditable(const QString &sql);
int insert(const QString &table, const QStringList &fields, const QStringList &values); // 1 stored
qint64 lastInsertId();                                        // of the last insert; -1 none
int update(const QString &sql);                               // rows changed; 0 none matched, <0 failed
int deleteRows(const QString &table, const QString &condition); // rows removed; <0 failed
} // namespace db

} // namespace mt
