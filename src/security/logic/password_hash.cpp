/*
 * Makes and checks password hashes through libsodium, and applies the number, length and wording
 * rules of the login policy. Each hash function first makes sure the library is initialised and
 * reports a failure through its return value: an empty hash, no match, or a rehash wanted.
 */
#include "logic/password_hash.h"

#include <sodium.h>

namespace sc {

namespace {
bool sodiumReady()
{
    // The static runs sodium_init once, on first use. It returns 1 when the library was already
    // initialised, hence >= 0 and not == 0.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
} // namespace

QString hashPassword(const QString &plain)
{
    if (!sodiumReady())
        return {};
    const QByteArray bytes = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()), kOps, kMem) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool isPasswordHash(const QString &stored)
{
    return stored.startsWith(QLatin1String(crypto_pwhash_STRPREFIX));
}

bool verifyPasswordHash(const QString &stored, const QString &plain)
{
    // An encoded hash needs room for its terminating NUL within crypto_pwhash_STRBYTES, so a text
    // of that length or more cannot be one.
    if (!sodiumReady() || !isPasswordHash(stored) || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray hash = stored.toLatin1();   // NUL-terminated copy
    const QByteArray bytes = plain.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0;
}

bool hashNeedsRehash(const QString &stored)
{
    if (!sodiumReady() || !isPasswordHash(stored) || stored.size() >= crypto_pwhash_STRBYTES)
        return true;
    // libsodium answers 0 for matching costs, 1 for other costs and -1 for a malformed hash; the
    // last two both ask for a new hash.
    return crypto_pwhash_str_needs_rehash(stored.toLatin1().constData(), kOps, kMem) != 0;
}

int policyNumber(const QString &stored, int fallback, int minimum)
{
    bool ok = false;
    const int v = stored.trimmed().toInt(&ok);
    // The minimum is tested on the stored number only; the fallback is returned as given. With a
    // minimum of 1, "0" gives the fallback and " 20 " gives 20.
    return ok && v >= minimum ? v : fallback;
}

QString passwordPolicyProblem(const QString &password, int minLength)
{
    if (password.size() >= minLength)
        return {};
    return QStringLiteral("Password must be at least %1 characters long!").arg(minLength);
}

QString lockoutDurationText(int seconds)
{
    // Only whole minutes are shown as minutes: 900 gives "15 minutes", 90 gives "90 seconds".
    if (seconds % 60 == 0)
        return seconds == 60 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(seconds / 60);
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

} // namespace sc
