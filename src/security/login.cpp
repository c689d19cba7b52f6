#include "login.h"

#include "events.h"
#include "module.h"
#include "data/service_calls.h"
#include "logic/cipher.h"
#include "vn/session.h"
#include "vn/sql.h"

namespace sc {

QString encrypt(const QString &text) { return encryptWithKey(text, cipherKey()); }
QString decrypt(const QString &cipher) { return decryptWithKey(cipher, cipherKey()); }

namespace {
QString userCondition(const QString &userId)
{
    return QStringLiteral("USER_ID = %1").arg(vn::sqlQuote(userId));
}
} // namespace

LoginAttempt attemptLogin(const QString &userId, const QString &password)
{
    SessionState &s = session();
    ++s.loginAttemptCount;
    if (!checkAlphaNum(userId) || !checkAlphaNum(password)) {
        showMsg(res(QStringLiteral("User ID and Password should only contain alpha-numerical characters!")),
                vn::mkWarning);
        return LoginAttempt::Rejected;
    }
    // An account without a password (USER_PASSWORD empty) cannot be entered
    // with an empty cipher text: neither an empty password nor one whose
    // length is a multiple of 256 (which the cipher turns into nothing).
    const QString cipher = encrypt(password);
    int matches = 0;
    if (!userId.isEmpty() && !cipher.isEmpty())
        matches = db::countRows(QStringLiteral("SELECT ID FROM USERS WHERE %1 AND USER_PASSWORD = %2 "
                                               "AND (ACCOUNT_DISABLED IS NULL OR ACCOUNT_DISABLED <> 1)")
                                    .arg(userCondition(userId), vn::sqlQuote(cipher)));
    if (matches == 1) {
        // A later login in the same process gets its three attempts again.
        s.loginAttemptCount = 0;
        return LoginAttempt::Accepted;
    }
    showMsg(res(QStringLiteral("Authentication Failed!")), vn::mkWarning);
    // The session still names the previous user (or nobody): the event
    // names the account that was tried.
    securityEvent(res(QStringLiteral("Login failed for user:")) + QLatin1Char(' ') + userId);
    if (s.loginAttemptCount >= 3) {
        securityEvent(res(QStringLiteral("User tried to login 3 times.")));
        showMsg(res(QStringLiteral("Three failed attempts: the login is closed.")), vn::mkWarning);
        return LoginAttempt::FailedAndClose;
    }
    return LoginAttempt::Failed;
}

void warnOfForeignCipherKey()
{
    SessionState &s = session();
    if (s.foreignKeyWarned || !cipherKeyMadeHere())
        return;
    // Passwords enciphered with another key decipher to characters that no
    // password may hold (only letters and digits are accepted).
    bool foreign = false;
    if (auto ds = db::query(QStringLiteral("SELECT USER_PASSWORD FROM USERS WHERE USER_PASSWORD <> ''"))) {
        for (; !ds->eof() && !foreign; ds->next())
            foreign = !checkAlphaNum(decrypt(ds->asString(QStringLiteral("USER_PASSWORD"))));
    }
    if (!foreign)
        return;
    s.foreignKeyWarned = true;
    showMsg(QStringLiteral("The settings file %1 had no password key, so a new one was made for it. The passwords "
                           "stored in this database were enciphered with another key: nobody can log in with this "
                           "one. Copy the [SECURITY] section from the settings file of a workstation that works "
                           "with this database, then start the program again.")
                .arg(settingsFile()),
            vn::mkWarning);
}

void completeLogin(const QString &userId)
{
    SessionState &s = session();
    s.userId = userId;
    securityEvent(res(QStringLiteral("User logged in.")));
    s.userLevel.reset();
    if (auto ds = db::query(QStringLiteral("SELECT USER_LEVEL_ID FROM USERS WHERE %1").arg(userCondition(userId))))
        if (!ds->eof() && !ds->isNull(QStringLiteral("USER_LEVEL_ID")))
            s.userLevel = static_cast<int>(ds->asInteger(QStringLiteral("USER_LEVEL_ID")));
    db::update(QStringLiteral("UPDATE USERS SET LAST_ACTIVE = CURRENT_TIMESTAMP WHERE %1").arg(userCondition(userId)));
    vn::sessionNotice().announce(userId);
}

void logout()
{
    SessionState &s = session();
    if (s.userId.isEmpty())
        return;
    // Recorded while the session still names its user.
    securityEvent(res(QStringLiteral("User logged out.")));
    db::update(QStringLiteral("UPDATE USERS SET LAST_ACTIVE = NULL WHERE %1").arg(userCondition(s.userId)));
    s.userId.clear();
    s.userLevel.reset();
    vn::sessionNotice().announce(QString());
}

PasswordChange changePassword(const QString &userId, const QString &current, const QString &newPwd,
                              const QString &confirm)
{
    auto warn = [](const char *text) { showMsg(res(QString::fromUtf8(text)), vn::mkWarning); };
    if (current.isEmpty()) {
        warn("Current Password cannot be blank!");
        return PasswordChange::CurrentBlank;
    }
    if (newPwd.isEmpty()) {
        warn("New Password cannot be blank!");
        return PasswordChange::NewBlank;
    }
    if (confirm.isEmpty()) {
        warn("Confirm Password cannot be blank!");
        return PasswordChange::ConfirmBlank;
    }
    if (!checkAlphaNum(current) || !checkAlphaNum(newPwd) || !checkAlphaNum(confirm)) {
        warn("Password should only contain alpha-numerical characters!");
        return PasswordChange::NotAlphaNum;
    }
    if (newPwd != confirm) {
        warn("New Password and Confirm Password do not match!");
        return PasswordChange::Mismatch;
    }
    const int matches = db::countRows(QStringLiteral("SELECT ID FROM USERS WHERE %1 AND USER_PASSWORD = %2")
                                          .arg(userCondition(userId), vn::sqlQuote(encrypt(current))));
    if (matches != 1) {
        warn("Authentication Failed!\\nPlease enter your Current Password correctly.");
        return PasswordChange::WrongCurrent;
    }
    const int changed = db::update(QStringLiteral("UPDATE USERS SET USER_PASSWORD = %1 WHERE %2")
                                       .arg(vn::sqlQuote(encrypt(newPwd)), userCondition(userId)));
    if (changed == 1) {
        showMsg(res(QStringLiteral("Your password has been changed!")), vn::mkInformation);
        securityEvent(res(QStringLiteral("User password changed.")));
        return PasswordChange::Changed;
    }
    securityEvent(res(QStringLiteral("User password update failed.")), 3);
    showMsg(res(QStringLiteral("Update Failed!")), vn::mkError);
    return PasswordChange::UpdateFailed;
}

} // namespace sc
