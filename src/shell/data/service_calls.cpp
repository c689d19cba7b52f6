/*
 * Wraps the functions the shell calls in its service libraries, reached through the pointers in
 * teGnHeader, teDaHeader and teScHeader. Each wrapper tests its pointer before the call, because a
 * library or entry may be absent. Settings-file access and message boxes then fall back to the
 * shell's own vn:: code; the other calls return a refusal, an empty result or do nothing. The
 * database settings calls use the connection handle kept in globals().
 */
#include "service_calls.h"
#include "vnGeneral.h"

#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"
#include "bind/teScHeader.h"
#include "vn/ini.h"
#include "vn/messages.h"

namespace vn::shell::svc {

QString iniGet(const QString &key, const QString &defaultValue)
{
    const QString file = globals().settingsFileName;
    if (teGnHeader.GetInitSettingStr)
        return teGnHeader.GetInitSettingStr(kSection, key, file, defaultValue);
    vn::IniFile ini(vn::resolveSettingsFile(file));
    // The result of load() is not needed: if the key has no value, value_or() supplies the
    // default.
    ini.load();
    return ini.value(kSection, key).value_or(defaultValue);
}

void iniSet(const QString &key, const QString &value)
{
    const QString file = globals().settingsFileName;
    if (teGnHeader.SetInitSettingStr) {
        teGnHeader.SetInitSettingStr(kSection, key, value, file);
        return;
    }
    vn::IniFile ini(vn::resolveSettingsFile(file));
    // The file is read first because save() writes from this same object, which should hold the
    // existing entries as well as the new one.
    ini.load();
    ini.setValue(kSection, key, value);
    if (!ini.save())
        vn::showPlainMessage(QStringLiteral("The setting %1 was not stored: %2.").arg(key, ini.problem()),
                             vn::piWarning);
}

int showMsg(const QString &text, int kind, int buttons)
{
    if (teGnHeader.ShowMsg)
        return teGnHeader.ShowMsg(text, kind, buttons, 0);
    return vn::showMessage(text, kind, buttons);
}

bool haveDataAccess()
{
    // All three entries are required together, so a connection that can be opened can also be
    // tested and closed.
    return teDaHeader.ConnectDB && teDaHeader.IsConnected && teDaHeader.DisconnectDB;
}

int connectDB(const QString &location, const QString &user, const QString &password, WId owner)
{
    // -1 stands for a missing library entry, so callers must not take it for a usable handle.
    if (!teDaHeader.ConnectDB)
        return -1;
    return teDaHeader.ConnectDB(location, user, password, owner, true);
}

bool isConnected(int handle)
{
    // A missing entry reads as not connected, which also keeps getSetting() and setSetting() from
    // calling into the library.
    return teDaHeader.IsConnected && teDaHeader.IsConnected(handle);
}

void disconnectDB(int handle)
{
    if (teDaHeader.DisconnectDB)
        teDaHeader.DisconnectDB(handle, true);
}

vn::schema::Check checkSchema(int handle, const QString &location)
{
    // Only the message is filled in; the rest of the result keeps the defaults of Check.
    if (!teDaHeader.GetConnection) {
        vn::schema::Check c;
        c.message = QStringLiteral("teDataAccess.so does not give access to the connection, so the schema of %1 "
                                   "cannot be checked.")
                        .arg(location);
        return c;
    }
    return vn::schema::checkSchema(teDaHeader.GetConnection(handle, false), location);
}

// Returns empty text when there is no connection or no entry, which looks the same as a setting
// stored empty.
QString getSetting(const QString &key)
{
    QString out;
    if (teDaHeader.GetSettingValue && isConnected(globals().connectionHandle))
        teDaHeader.GetSettingValue(globals().connectionHandle, key, true, &out);
    return out;
}

int setSetting(const QString &key, const QString &value)
{
    // -1 means that nothing was handed to the library; otherwise the library's own result code is
    // returned.
    if (!teDaHeader.SetSettingValue || !isConnected(globals().connectionHandle))
        return -1;
    return teDaHeader.SetSettingValue(globals().connectionHandle, key, value, true);
}

bool haveLogin()
{
    return teScHeader.ShowLogin != nullptr;
}

bool showLogin(WId owner)
{
    // Without the login entry this returns false, the same as an unsuccessful login; haveLogin()
    // tells the two cases apart.
    return teScHeader.ShowLogin && teScHeader.ShowLogin(owner);
}

void logout()
{
    if (teScHeader.Logout)
        teScHeader.Logout();
}

void newEvent(const QString &text, const QString &module, int type)
{
    // Without the library the event is dropped silently, so callers cannot rely on it having been
    // recorded.
    if (teScHeader.NewEvent)
        teScHeader.NewEvent(text, module, type);
}

bool checkFeatureAccess(const QString &code)
{
    // Access is denied when the check itself is not available.
    return teScHeader.CheckFeatureAccess && teScHeader.CheckFeatureAccess(code);
}

// The second argument completes the sentence after "so", so it must be a clause such as "nobody
// can log in".
QString missingLibraryText(const QString &fileName, const QString &what)
{
    return QStringLiteral("%1 is not available, so %2. %3 cannot start.")
        .arg(fileName, what, kAppTitle);
}

} // namespace vn::shell::svc
