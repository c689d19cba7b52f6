#pragma once
// Calls from the shell into its bound libraries. Every call checks its slot
// first, so nothing ever goes through an empty one: a missing teGeneral falls
// back to the core seams (settings file reader, message presenter); the other
// calls report "not available" through their results.
#include <QString>
#include <qwindowdefs.h>
#include "vn/schema.h"

namespace vn::shell::svc {

// Settings file, section "GENERAL", the shell's settings file name.
QString iniGet(const QString &key, const QString &defaultValue);
void iniSet(const QString &key, const QString &value);

int showMsg(const QString &text, int kind, int buttons);

// Data access on the shell's handles.
bool haveDataAccess();
int connectDB(const QString &location, const QString &user, const QString &password, WId owner);
bool isConnected(int handle);
void disconnectDB(int handle);
// The schema of the database behind a connection (vn::schema); `location`
// names it in the message.
vn::schema::Check checkSchema(int handle, const QString &location);
QString getSetting(const QString &key);                 // empty when unavailable
int setSetting(const QString &key, const QString &value); // 0 = stored

// Security.
bool haveLogin();
bool showLogin(WId owner);
void logout();
void newEvent(const QString &text, const QString &module, int type);
bool checkFeatureAccess(const QString &code);

// Text of the message shown when a library the shell cannot run without is
// missing.
QString missingLibraryText(const QString &fileName, const QString &what);

} // namespace vn::shell::svc
