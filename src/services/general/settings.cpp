// Settings-file entries of teGeneral. A bare file name resolves as
// vn::resolveSettingsFile says (VANTREL_INI for "vantrel.ini", the program's
// folder, else the user's configuration folder).
#include "vn/export.h"
#include "vn/ini.h"
#include "vn/messages.h"

namespace {
QString readValue(const QString &section, const QString &key, const QString &fileName,
                  const QString &defaultValue)
{
    vn::IniFile ini(vn::resolveSettingsFile(fileName));
    if (!ini.load())
        return defaultValue;
    return ini.value(section, key).value_or(defaultValue);
}

void writeValue(const QString &section, const QString &key, const QString &value,
                const QString &fileName)
{
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty())
        return;
    vn::IniFile ini(vn::resolveSettingsFile(fileName));
    ini.load(); // a missing file starts empty
    ini.setValue(section, key, value);
    // A file that is not a text settings file is never overwritten; the
    // user is told which file kept the setting from being stored, and why.
    if (!ini.save())
        vn::showPlainMessage(QStringLiteral("The setting %1 of section [%2] was not stored: %3.")
                                 .arg(key, section, ini.problem()),
                             vn::piWarning);
}

bool toBool(const QString &v, bool defaultValue)
{
    const QString t = v.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok ? n != 0 : defaultValue;
}
} // namespace

VN_ENTRY QString GetInitSettingStr(const QString &section, const QString &key,
                                   const QString &fileName, const QString &defaultValue)
{
    return readValue(section, key, fileName, defaultValue);
}

VN_ENTRY void SetInitSettingStr(const QString &section, const QString &key,
                                const QString &value, const QString &fileName)
{
    writeValue(section, key, value, fileName);
}

VN_ENTRY bool GetInitSettingBool(const QString &section, const QString &key,
                                 const QString &fileName, bool defaultValue)
{
    return toBool(readValue(section, key, fileName, QString()), defaultValue);
}

VN_ENTRY void SetInitSettingBool(const QString &section, const QString &key, bool value,
                                 const QString &fileName)
{
    writeValue(section, key, value ? QStringLiteral("1") : QStringLiteral("0"), fileName);
}
