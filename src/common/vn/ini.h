#pragma once
// Settings file with Windows INI semantics: sections and keys compared
// without regard to case, values kept as written, comments and unknown
// sections preserved when the file is rewritten.
//
// Only a text settings file is ever rewritten: valid UTF-8 without NUL
// bytes, at most kMaxSettingsBytes, every line a section, a key, a comment
// or blank. Any other file (a database, a picture, a binary named by
// mistake) is left byte-identical and problem() says why. Writes go to a
// temporary file in the same folder that replaces the original by rename,
// with mode 0600 (the file holds the cipher key and the database password).
#include <QString>
#include <QStringList>
#include <optional>
#include "vn/export.h"

namespace vn {

// Resolves a settings file name. VANTREL_INI, when set, names the file used
// for the default name "vantrel.ini". A path with a folder is used as given.
// A bare name resolves to the program's folder when that folder holds the
// file or is writable, else to $XDG_CONFIG_HOME/vantrel/.
VN_EXPORT QString resolveSettingsFile(const QString &name);

class VN_EXPORT IniFile {
public:
    explicit IniFile(const QString &path);
    // False when missing, unreadable or not a text settings file (empty
    // then; problem() says why unless the file is simply missing).
    bool load();
    // Writes atomically, creating folders; refuses (false, problem() says
    // why) when the file on disk is not a text settings file.
    bool save();
    // Why the last load or save did not use the file; empty when it did.
    QString problem() const { return problem_; }
    std::optional<QString> value(const QString &section, const QString &key) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    QStringList keys(const QString &section) const;  // in file order
    QString path() const { return path_; }
private:
    QString path_;
    QStringList lines_;
    QString problem_;
};

inline constexpr qint64 kMaxSettingsBytes = 1024 * 1024;

// LOCK_TIMEOUT in section [DATABASE] of a settings file: the seconds a
// statement waits for a row that another connection holds before it fails.
// 0 waits without limit; missing or not a whole number of 0 or more: the
// default.
inline constexpr int kDefaultLockTimeoutSeconds = 10;
VN_EXPORT int lockTimeoutSetting(const QString &settingsFile);

// QUERY_SECONDS in section [REPORT]: the seconds one query of a report (or
// of the report designer) may run before it is cancelled. 0: no limit;
// missing or not a whole number of 0 or more: the default.
inline constexpr int kDefaultReportQuerySeconds = 60;
VN_EXPORT int reportQuerySecondsSetting(const QString &settingsFile);

// Why the bytes are not a text settings file; empty when they are.
VN_EXPORT QString settingsTextProblem(const QByteArray &bytes);

} // namespace vn
