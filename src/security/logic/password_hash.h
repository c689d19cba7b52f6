#pragma once
// Stored user passwords: salted, deliberately slow Argon2id hashes in
// libsodium's encoded form (the form carries its own salt and costs), and
// the rules of the login policy read from the named settings.
#include <QString>
#include <optional>

namespace sc {

// The Argon2id hash of a password with libsodium's interactive costs; a new
// random salt every time. Empty when it could not be made (out of memory).
QString hashPassword(const QString &plain);
// True when the stored text is one of our hashes (older values are the
// enciphered form of the password cipher).
bool isPasswordHash(const QString &stored);
// True when plain is the password the hash was made from.
bool verifyPasswordHash(const QString &stored, const QString &plain);
// True when the hash was made with other costs than hashPassword uses now.
bool hashNeedsRehash(const QString &stored);

// Named settings of the login policy and their defaults.
inline constexpr const char *kLockoutSecondsSetting = "LOGIN_LOCKOUT_SECONDS";
inline constexpr int kDefaultLockoutSeconds = 15 * 60;
inline constexpr const char *kMinPasswordLengthSetting = "PASSWORD_MIN_LENGTH";
inline constexpr int kDefaultMinPasswordLength = 8;
// Failed logins in a row that lock an account.
inline constexpr int kFailuresBeforeLockout = 3;

// A stored whole number of at least `minimum`; the default when the setting
// is missing, not a whole number or below the minimum.
int policyNumber(const QString &stored, int fallback, int minimum);
// The message for a password shorter than the policy's minimum; empty when
// it is long enough.
QString passwordPolicyProblem(const QString &password, int minLength);
// How long a lockout lasts, for messages: "15 minutes", "1 minute", "30 seconds".
QString lockoutDurationText(int seconds);

} // namespace sc
