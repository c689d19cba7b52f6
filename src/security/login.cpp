#include "login.h"

#include "events.h"
#include "module.h"
#include "data/service_calls.h"
#include "logic/cipher.h"
#include "vn/session.h"
#include "logic/password_hash.h"
#include "vn/sql.h"

#include <algorithm>
#include <vector>

namespace sc {

QString encrypt(const QString &text) { return encryptWithKey(text, cipherKey()); }
QString decrypt(const QString &cipher) { return decryptWithKey(cipher, cipherKey()); }

namespace {
QString userCondition(const QString &userId)
{
    return QStringLiteral("USER_ID = %1").arg(vn::sqlQuote(userId));
}

const QString kEnabled = QStringLiteral("(ACCOUNT_DISABLED IS NULL OR ACCOUNT_DISABLED <> 1)");

int lockoutSeconds()
{
    return policyNumber(db::setting(QString::fromLatin1(kLockoutSecondsSetting)), kDefaultLockoutSeconds, 1);
}

// One USERS row under a user ID. At login a disabled account is refused
// exactly like a wrong password, and its failures count nowhere.
struct Account {
    qint64 id = 0;
    QString stored;      // USER_PASSWORD: a hash, or an older enciphered value
    bool locked = false; // LOCKED_UNTIL lies ahead of the database's clock
};

// The rows under a user ID: the enabled ones for a login, all of them for
// the password change of the logged-in user.
std::vector<Account> accountsOf(const QString &userId, bool enabledOnly)
{
    std::vector<Account> out;
    auto ds = db::query(QStringLiteral("SELECT ID, USER_PASSWORD, "
                                       "CASE WHEN LOCKED_UNTIL > CURRENT_TIMESTAMP THEN 1 ELSE 0 END AS LOCKED "
                                       "FROM USERS WHERE %1%2")
                            .arg(userCondition(userId), enabledOnly ? QStringLiteral(" AND ") + kEnabled : QString()));
    for (; ds && !ds->eof(); ds->next())
        out.push_back({ds->asInteger(QStringLiteral("ID")), ds->asString(QStringLiteral("USER_PASSWORD")),
                       ds->asInteger(QStringLiteral("LOCKED")) == 1});
    return out;
}

enum class PasswordMatch { No, Hash, Enciphered };

// Compares a typed password with a stored value. An account without a
// password (empty value) matches nothing; an older enciphered value matches
// its cipher text, which the caller then replaces with a hash.
PasswordMatch matchPassword(const QString &stored, const QString &typed)
{
    if (stored.isEmpty() || typed.isEmpty())
        return PasswordMatch::No;
    if (isPasswordHash(stored))
        return verifyPasswordHash(stored, typed) ? PasswordMatch::Hash : PasswordMatch::No;
    const QString cipher = encrypt(typed);
    return !cipher.isEmpty() && cipher == stored ? PasswordMatch::Enciphered : PasswordMatch::No;
}

// Replaces the stored value of one row with a fresh hash, unless another
// workstation changed it meanwhile.
void storeHash(qint64 id, const QString &previous, const QString &plain)
{
    const QString hash = hashPassword(plain);
    if (hash.isEmpty())
        return;
    db::update(QStringLiteral("UPDATE USERS SET USER_PASSWORD = %1 WHERE ID = %2 AND USER_PASSWORD = %3")
                   .arg(vn::sqlQuote(hash), vn::sqlInt(id), vn::sqlQuote(previous)));
}

// Counts a failed login on the account; the third in a row locks it for the
// policy's time (and starts the count again for after the lock). The lock is
// recorded as an event that names the account.
void recordFailure(const Account &a, const QString &userId)
{
    const int seconds = lockoutSeconds();
    db::update(QStringLiteral("UPDATE USERS SET "
                              "LOCKED_UNTIL = CASE WHEN COALESCE(FAILED_LOGINS, 0) + 1 >= %1 "
                              "THEN DATEADD(%2 SECOND TO CURRENT_TIMESTAMP) ELSE LOCKED_UNTIL END, "
                              "FAILED_LOGINS = CASE WHEN COALESCE(FAILED_LOGINS, 0) + 1 >= %1 "
                              "THEN 0 ELSE COALESCE(FAILED_LOGINS, 0) + 1 END WHERE ID = %3")
                   .arg(QString::number(kFailuresBeforeLockout), QString::number(seconds), vn::sqlInt(a.id)));
    const int nowLocked = db::countRows(
        QStringLiteral("SELECT ID FROM USERS WHERE ID = %1 AND LOCKED_UNTIL > CURRENT_TIMESTAMP").arg(vn::sqlInt(a.id)));
    if (nowLocked == 1)
        securityEvent(res(QStringLiteral("Account %1 locked for %2 after three failed logins."))
                          .arg(userId, lockoutDurationText(seconds)));
}
} // namespace

int minPasswordLength()
{
    return policyNumber(db::setting(QString::fromLatin1(kMinPasswordLengthSetting)), kDefaultMinPasswordLength, 1);
}

LoginAttempt attemptLogin(const QString &userId, const QString &password)
{
    SessionState &s = session();
    ++s.loginAttemptCount;
    if (!checkAlphaNum(userId) || !checkAlphaNum(password)) {
        showMsg(res(QStringLiteral("User ID and Password should only contain alpha-numerical characters!")),
                vn::mkWarning);
        return LoginAttempt::Rejected;
    }
    std::vector<Account> accounts = userId.isEmpty() ? std::vector<Account>{} : accountsOf(userId, true);
    const bool locked = std::any_of(accounts.begin(), accounts.end(), [](const Account &a) { return a.locked; });
    if (locked) {
        // A locked account is not even checked: guessing on must not help.
        showMsg(res(QStringLiteral("This account is locked after three failed logins. Try again later.")),
                vn::mkWarning);
    } else {
        // Exactly one enabled account must match: two rows that both match
        // are refused like a wrong password.
        const Account *match = nullptr;
        PasswordMatch how = PasswordMatch::No;
        int matches = 0;
        for (const Account &a : accounts) {
            const PasswordMatch m = matchPassword(a.stored, password);
            if (m != PasswordMatch::No) {
                ++matches;
                match = &a;
                how = m;
            }
        }
        if (matches == 1) {
            // A later login in the same process gets its three attempts again.
            s.loginAttemptCount = 0;
            db::update(QStringLiteral("UPDATE USERS SET FAILED_LOGINS = 0, LOCKED_UNTIL = NULL WHERE ID = %1 "
                                      "AND (FAILED_LOGINS <> 0 OR LOCKED_UNTIL IS NOT NULL)")
                           .arg(vn::sqlInt(match->id)));
            if (how == PasswordMatch::Enciphered || hashNeedsRehash(match->stored))
                storeHash(match->id, match->stored, password);
            return LoginAttempt::Accepted;
        }
        for (const Account &a : accounts)
            recordFailure(a, userId);
        showMsg(res(QStringLiteral("Authentication Failed!")), vn::mkWarning);
    }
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
    // password may hold (only letters and digits are accepted). Hashes do
    // not depend on the key.
    bool foreign = false;
    if (auto ds = db::query(QStringLiteral("SELECT USER_PASSWORD FROM USERS WHERE USER_PASSWORD <> '' "
                                           "AND USER_PASSWORD NOT STARTING WITH '$'"))) {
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
    const QString tooShort = passwordPolicyProblem(newPwd, minPasswordLength());
    if (!tooShort.isEmpty()) {
        showMsg(res(tooShort), vn::mkWarning);
        return PasswordChange::TooShort;
    }
    // The current password must match exactly one row of the user, as at
    // login; the new one replaces that row's value (a hash either way).
    const Account *row = nullptr;
    int matches = 0;
    const std::vector<Account> rows = accountsOf(userId, false);
    for (const Account &a : rows)
        if (matchPassword(a.stored, current) != PasswordMatch::No) {
            ++matches;
            row = &a;
        }
    if (matches != 1) {
        warn("Authentication Failed!\\nPlease enter your Current Password correctly.");
        return PasswordChange::WrongCurrent;
    }
    const QString hash = hashPassword(newPwd);
    const int changed = hash.isEmpty() ? -1
                                       : db::update(QStringLiteral("UPDATE USERS SET USER_PASSWORD = %1 WHERE ID = %2 "
                                                                   "AND USER_PASSWORD = %3")
                                                        .arg(vn::sqlQuote(hash), vn::sqlInt(row->id),
                                                             vn::sqlQuote(row->stored)));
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
