#pragma once
// Settings file with Windows INI semantics: sections and keys compared
// without regard to case, values kept as written, other lines (comments,
// unknown sections, malformed lines) preserved when the file is rewritten.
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
    bool load();                       // false when missing/unreadable (empty then)
    bool save() const;                 // writes atomically, creating folders
    std::optional<QString> value(const QString &section, const QString &key) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    QStringList keys(const QString &section) const;  // in file order
    QString path() const { return path_; }
private:
    QString path_;
    QStringList lines_;
};

} // namespace vn
