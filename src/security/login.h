#pragma once
// The login session and the password change, as logic the dialogs call.
#include <QString>

namespace sc {

// The password cipher with the installation's key: the database password of
// the settings file, and the older stored user passwords.
QString encrypt(const QString &text);
QString decrypt(const QString &cipher);

enum class LoginAttempt {
    Rejected,        // letters-and-digits check failed: boxes emptied, focus to User ID
    Failed,          // authentication failed: password emptied, focus to Password
    FailedAndClose,  // failed for the third time or later: the dialog closes as cancelled
    Accepted,        // exactly one enabled account matches: the dialog closes with OK
};
// One press of Login: counts the attempt, checks, shows the warnings and
// records the event of the third failure. A successful login starts the
// count again. The password is checked against its Argon2id hash; an older
// enciphered value is accepted once and replaced by a hash. Three failed
// logins in a row lock the account for LOGIN_LOCKOUT_SECONDS (an event names
// it); while locked, it is refused without a check.
LoginAttempt attemptLogin(const QString &userId, const QString &password);

// Once per process, before a login: when this process made the cipher key
// (the settings file had none) and the database holds passwords enciphered
// with another one, says so and how to mend it.
void warnOfForeignCipherKey();

// After the dialog closed with OK: sets the session, records "User logged in.",
// reads the user's level (null reads as none) and stamps LAST_ACTIVE.
void completeLogin(const QString &userId);

// PASSWORD_MIN_LENGTH of the named settings (default 8).
int minPasswordLength();

// Records "User logged out.", clears LAST_ACTIVE of the session's user and
// empties the session; nothing when nobody is logged in.
void logout();

enum class PasswordChange {
    CurrentBlank, NewBlank, ConfirmBlank,   // focus to that box
    NotAlphaNum,                            // all three emptied, focus to Current
    Mismatch,                               // New and Confirm emptied, focus to New
    TooShort,                               // below the policy's length: as Mismatch
    WrongCurrent,                           // all three emptied, focus to Current
    UpdateFailed,                           // the dialog stays open
    Changed,                                // the dialog closes with OK
};
// The checks of the Change button in order; shows the message of the first
// failing one and records the events of the update. The new password must
// be at least PASSWORD_MIN_LENGTH long and is stored as a hash.
PasswordChange changePassword(const QString &userId, const QString &current, const QString &newPwd,
                              const QString &confirm);

} // namespace sc
