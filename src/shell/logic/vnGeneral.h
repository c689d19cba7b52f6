#pragma once
// Shell-wide values held for the whole run: the settings file name, the
// running database location and login, and the shell's connection handle.
#include <QString>

namespace vn::shell {

struct ShellGlobals {
    // Bare name; teGeneral (or VANTREL_INI / --settings) resolves it.
    QString settingsFileName = QStringLiteral("vantrel.ini");
    QString dbLocation;
    QString dbUserName;
    QString dbPassword;   // clear text, in memory only
    int connectionHandle = 0;
    // Step counter of the module initialisation thread: starts at 1, only grows.
    int initStep = 1;
};

ShellGlobals &globals();

inline const QString kProductName = QStringLiteral("Vantrel");
inline const QString kAppTitle = QStringLiteral("Tessary Vantrel");
inline const QString kSection = QStringLiteral("GENERAL");

} // namespace vn::shell
