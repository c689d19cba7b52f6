#pragma once
// What the user manager's buttons check and write: the USERS row of one
// account (login name, password hash, level, account state, personal,
// contact and employment data, photo). Events are recorded with the module
// text "Security"; every outcome is shown with a message box.
#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "field_limits.h"
#include "service_calls.h"

namespace us {

inline const QString kModule = QStringLiteral("Security");

// The USERS text columns the window edits, with their fields' names.
using TextColumn = mt::TextColumn;
inline constexpr TextColumn kTextColumns[] = {
    {"FULLNAME", "Full Name"}, {"IDENTITY_CARD_NO", "Identity Card No."}, {"MARRITAL_STATUS", "Marrital Status"},
    {"BLOOD_TYPE", "Blood Type"}, {"RACE", "Race"}, {"RELIGION", "Religion"},
    {"ADDRESS_LINE1", "Address (line 1)"}, {"ADDRESS_LINE2", "Address (line 2)"},
    {"ADDRESS_LINE3", "Address (line 3)"}, {"CITY", "City"}, {"STATE_PROVINCE", "State / Province"},
    {"POSTAL_ZIP_CODE", "Postal / Zip Code"}, {"EMAIL", "Email"}, {"HOME_PHONE", "Home Phone"},
    {"MOBILE_PHONE", "Mobile Phone"}, {"EMPLOYEE_ID", "Employee ID"}, {"EPF_NO", "EPF No."},
    {"INCOME_TAX_NO", "Income Tax No."}, {"SOCSO_NO", "Socso No."},
};

// The reference columns: the ID of a lookup row, -1 for none.
inline constexpr const char *kIdColumns[] = {"USER_LEVEL_ID", "COUNTRY_ID", "SUPERIOR_ID", "SHIFT_ID",
                                             "JOB_POSITION_ID", "CARD_NO"};

struct UserRecord {
    qint64 rowId = -1;                 // USERS.ID; -1 for a user not stored yet
    QString userId;
    // A new password set with Set Password since the user was shown; empty
    // keeps the stored one (a user added without one gets none). Stored
    // passwords are hashes and are never read back.
    QString password;
    bool disabled = true;
    bool male = true;
    QHash<QString, QString> text;      // by column (kTextColumns)
    QHash<QString, qint64> ids;        // by column (kIdColumns); absent is -1
    QString salary = QStringLiteral("0.00");
    QString leaveTaken = QStringLiteral("0.00");
    QDate birthDate{1900, 1, 1};
    QDate joinedDate{1900, 1, 1};
    QByteArray photo;                  // JPEG data; empty: none

    QString value(const char *column) const { return text.value(QString::fromLatin1(column)); }
    qint64 id(const char *column) const { return ids.value(QString::fromLatin1(column), -1); }
};

using Named = mt::Named;
// NAME and ID of a lookup table (USER_LEVEL, COUNTRY, SHIFT, JOB_POSITION), by NAME.
QList<Named> lookup(const QString &table);
QStringList userIds();                          // every USER_ID, in order
QList<Named> superiors(qint64 exceptRowId);     // USER_ID of every other user, in order

// The user's row as the window shows it (without the password).
std::optional<UserRecord> load(const QString &userId);

enum class Save { BlankUserId, BadEmail, BadNumber, TooLong, Duplicate, NoCipher, Saved, Failed };
// Add (adding) or Update of the shown user: the checks in order, each with
// its warning, then the insert or the update of every column.
Save save(bool adding, const UserRecord &u);

enum class Deletion { Cancelled, Deleted, Failed };
Deletion deleteUser(const QString &userId);

// The set password dialog's checks on OK, in order; shows the warning of
// the first one that fails. The last is the password policy's minimum length.
enum class PasswordCheck { NewBlank, ConfirmBlank, TooLong, NotAlphaNum, Mismatch, TooShort, Accepted };
PasswordCheck checkNewPassword(const QString &newPwd, const QString &confirm);

} // namespace us
