#pragma once
// Module-wide state of teSecurity: the login session of the process and the
// values fixed when the module loads. One copy per process, because the
// library is loaded once and shared by every program file that binds it.
#include <QString>
#include <cstdint>
#include <optional>

namespace sc {

struct SessionState {
    QString userId;                 // USERS.USER_ID as typed at login; empty: nobody
    std::optional<int> userLevel;   // USERS.USER_LEVEL_ID; none when logged out or null
    int loginAttemptCount = 0;      // presses of Login since the module loaded or the last login
    bool foreignKeyWarned = false;  // the warning about a new cipher key was shown
};

SessionState &session();
// The localised "Security", fetched once at load: the Module text of every
// event that the security module records itself.
const QString &securityModuleName();
// The installation's cipher key, read from the settings file at load.
std::uint16_t cipherKey();
// True when the settings file held no valid key, so this process made one.
bool cipherKeyMadeHere();
// The settings file the key was read from.
const QString &settingsFile();

} // namespace sc
