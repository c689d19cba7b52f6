/*
 * Finds the folder for a kind of file: the one remembered in vantrel.ini while it still exists,
 * else one below the documents folder, which userFolder creates. rememberUserFolder stores the
 * folder of a chosen file, where the next userFolder call for that kind looks first.
 */
#include "vn/user_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "vn/ini.h"

namespace vn {

namespace {
const QString kSection = QStringLiteral("FOLDERS");

QString settingsPath() { return resolveSettingsFile(QStringLiteral("vantrel.ini")); }
} // namespace

QString documentsFolder(const QString &kind)
{
    // Replaces the whole base: with /srv/docs, kind "Reports" gives /srv/docs/Reports, without a
    // Vantrel level.
    QString base = qEnvironmentVariable("VANTREL_DOCUMENTS");
    if (base.isEmpty()) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        base = QDir(documents.isEmpty() ? QDir::homePath() : documents).filePath(QStringLiteral("Vantrel"));
    }
    return QDir(base).filePath(kind);
}

QString lastUserFolder(const QString &kind)
{
    IniFile ini(settingsPath());
    if (ini.load())
        if (const auto last = ini.value(kSection, kind); last && QFileInfo(*last).isDir())
            return *last;
    return {};
}

QString userFolder(const QString &kind)
{
    if (const QString last = lastUserFolder(kind); !last.isEmpty())
        return last;
    const QString folder = documentsFolder(kind);
    QDir().mkpath(folder);
    return folder;
}

void rememberUserFolder(const QString &kind, const QString &chosenFile)
{
    if (chosenFile.isEmpty())
        return;
    // Worked out from the path alone, so a file not yet saved will do.
    const QString folder = QFileInfo(chosenFile).absolutePath();
    IniFile ini(settingsPath());
    // A settings file that cannot be read is not rewritten (IniFile keeps
    // it as it is); the folder is then simply not remembered.
    if (!ini.load() && !ini.problem().isEmpty())
        return;
    // Already remembered, so the file is not rewritten.
    if (ini.value(kSection, kind) == folder)
        return;
    ini.setValue(kSection, kind, folder);
    ini.save();
}

} // namespace vn
