// Load-time set-up of teSecurity: its service libraries are bound first, in
// the module's order (data access, localisation, general), then the values
// that depend on them are fixed. Everything here is defined in this one file
// so that the order of initialisation is the order of definition.
#include "module.h"

#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"
#include "bind/teLcHeader.h"
#include "logic/cipher_key.h"
#include "vn/ini.h"
#include "vn/loader.h"
#include "vn/messages.h"

namespace sc {

namespace {

const vn::BindingOrder g_bindings{&teDaHeader.binding, &teLcHeader.binding, &teGnHeader.binding};

const QString g_settingsFile = vn::resolveSettingsFile(QStringLiteral("vantrel.ini"));
bool g_keyMadeHere = false;

std::uint16_t readKey()
{
    const CipherKeyResult r = loadCipherKey(g_settingsFile);
    g_keyMadeHere = !r.fromFile;
    if (!r.problem.isEmpty())
        vn::showPlainMessage(QStringLiteral("Password cipher key: %1. Passwords stored now will not be "
                                            "readable after the program is restarted.")
                                 .arg(r.problem),
                             vn::piWarning);
    return r.key;
}

SessionState g_session;
const QString g_moduleName = teLcHeader.res(QStringLiteral("Security"));
const std::uint16_t g_key = readKey();

} // namespace

SessionState &session() { return g_session; }
const QString &securityModuleName() { return g_moduleName; }
std::uint16_t cipherKey() { return g_key; }
bool cipherKeyMadeHere() { return g_keyMadeHere; }
const QString &settingsFile() { return g_settingsFile; }

} // namespace sc
