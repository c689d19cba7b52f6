/*
 * Reads the database connection settings through svc::iniGet() and converts the password between
 * its clear and stored forms. readDbSettings() passes the stored text to unprotectPassword(), and
 * protectPassword() uses the same function to check its own result before returning it. Both
 * depend on cipher functions in teScHeader that may be absent, and report that as nullopt. The
 * wallpaper helpers at the end are independent of this.
 */
#include "database_settings.h"
#include "service_calls.h"

#include "bind/teScHeader.h"

#include <QRegularExpression>

namespace vn::shell {

namespace {
// The cipher works on 8-bit characters: the password travels as its UTF-8
// bytes, one character per byte, so any text survives the round trip.
QString toByteText(const QString &s) { return QString::fromLatin1(s.toUtf8()); }
// Reverses toByteText(): "é" travels as the two characters 0xC3 and 0xA9, and is joined to one
// again here.
QString fromByteText(const QString &s) { return QString::fromUtf8(s.toLatin1()); }
} // namespace

DbSettings readDbSettings(bool dialogDefaults)
{
    DbSettings s;
    s.serverName = svc::iniGet(QStringLiteral("SERVERNAME"), QString());
    s.dbPath = svc::iniGet(QStringLiteral("DBPATH"), dialogDefaults ? QString() : QStringLiteral("vantrel.gdb"));
    s.userName = svc::iniGet(QStringLiteral("DB_USERNAME"), dialogDefaults ? QString() : QStringLiteral("SYSDBA"));
    const QString stored = svc::iniGet(QStringLiteral("DB_PASSWORD"), QString());
    // An empty password is a valid result, so success is judged by the optional and not by its
    // text. On failure the password stays empty and passwordProblem carries the message.
    if (auto clear = unprotectPassword(stored))
        s.password = *clear;
    else
        s.passwordProblem = QStringLiteral(
            "The database password stored in the settings file cannot be read. "
            "Please enter it again in the System Settings.");
    return s;
}

QString databaseLocation(const QString &serverName, const QString &dbPath)
{
    return serverName.isEmpty() ? dbPath : serverName + QLatin1Char(':') + dbPath;
}

bool settingsDialogNeeded()
{
    // The non-empty default separates a missing key from one present but empty; only the latter
    // asks for the dialog.
    const QString path = svc::iniGet(QStringLiteral("DBPATH"), QStringLiteral("vantrel.gdb"));
    if (path.isEmpty())
        return true;
    return svc::iniGet(QStringLiteral("MACHINE_DBPATH"), QStringLiteral("machine.gdb")).isEmpty();
}

std::optional<QString> protectPassword(const QString &clear)
{
    // An empty password is stored as empty text, without marker or cipher.
    if (clear.isEmpty())
        return QString();
    if (!teScHeader.Encrypt || !teScHeader.Decrypt)
        return std::nullopt;
    const QString cipher = teScHeader.Encrypt(toByteText(clear));
    const QString out = kProtectedMarker + cipher;
    // Only a form that reads back as the same password is ever written.
    const auto back = unprotectPassword(out);
    // This also refuses passwords whose cipher text is too long for unprotectPassword().
    if (!back || *back != clear)
        return std::nullopt;
    return out;
}

std::optional<QString> unprotectPassword(const QString &stored)
{
    if (!stored.startsWith(kProtectedMarker))
        return stored;
    const QString cipher = stored.mid(kProtectedMarker.size());
    static const QRegularExpression hex(QStringLiteral("^(?:[0-9A-Fa-f]{2})*$"));
    // Cipher text must be whole pairs of hex digits, so "4F3" is refused. With the limit below
    // 256, the longest accepted text is 254 digits, or 127 pairs.
    if (!hex.match(cipher).hasMatch() || cipher.size() >= 256 || !teScHeader.Decrypt)
        return std::nullopt;
    return fromByteText(teScHeader.Decrypt(cipher));
}

} // namespace vn::shell

namespace vn::shell {

bool stretchAllowed(const QString &wallpaper)
{
    return !wallpaper.isEmpty() && wallpaper.right(3).toUpper() == QLatin1String("BMP");
}

bool stretchFlag(const QString &stored)
{
    const QString t = stored.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    // Only whole numbers count: "1.5" fails the conversion and leaves the flag unset.
    const int v = t.toInt(&ok);
    return ok && v != 0;
}

} // namespace vn::shell
