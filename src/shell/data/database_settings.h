#pragma once
// The database settings of the settings file as the shell reads and writes
// them, and the protected form of DB_PASSWORD.
#include <QString>
#include <optional>

namespace vn::shell {

// Prefix that marks a protected DB_PASSWORD value. A value without it is an
// older password in the clear, still accepted and replaced at the next save.
inline const QString kProtectedMarker = QStringLiteral("{vnx}");
// Longest password the protected form carries unchanged.
constexpr int kMaxPasswordLength = 120;

struct DbSettings {
    QString serverName;
    QString dbPath;
    QString userName;
    QString password;         // clear text
    QString passwordProblem;  // non-empty when a protected value could not be read
};

// Reads SERVERNAME, DBPATH, DB_USERNAME and DB_PASSWORD with the start-up
// defaults (empty, "vantrel.gdb", "SYSDBA", empty) or, with dialogDefaults,
// with empty defaults as the settings dialog fills its fields.
DbSettings readDbSettings(bool dialogDefaults = false);

// "server:path" when a server name is given, else the path alone.
QString databaseLocation(const QString &serverName, const QString &dbPath);

// True when DBPATH, or MACHINE_DBPATH when DBPATH is not empty, is present
// with an empty value: the settings dialog comes before the first attempt.
bool settingsDialogNeeded();

// Protected form of a clear password (marker + cipher text); nullopt when
// the cipher of teSecurity is not available.
std::optional<QString> protectPassword(const QString &clear);
// The clear text of a stored value: protected values are deciphered, values
// without the marker are taken as written. nullopt when a protected value
// cannot be read (bad cipher text, or no cipher available).
std::optional<QString> unprotectPassword(const QString &stored);

} // namespace vn::shell

namespace vn::shell {
// "Stretch to Fit" applies only to bitmap files: the wallpaper text's last
// three characters, in upper case, are "BMP".
bool stretchAllowed(const QString &wallpaper);
// The stored WALLPAPER_STRETCH text as a flag: "-1" (or any non-zero whole
// number, or "true") is set; empty, "0" and anything else are not.
bool stretchFlag(const QString &stored);
} // namespace vn::shell
