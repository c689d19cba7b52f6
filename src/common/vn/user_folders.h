#pragma once
// Where the files users save (scripts, report templates, logs) go: the
// folder last used for that kind of file, kept in the settings file
// ([FOLDERS] <kind>), else the program's folder in the user's documents
// (<Documents>/Vantrel/<Kind>), made when first offered. Never the
// program's own (build or install) folder.
#include <QString>

#include "vn/export.h"

namespace vn {

// The folder a save dialog for `kind` ("Scripts", "Templates", "Logs")
// starts in.
VN_EXPORT QString userFolder(const QString &kind);
// The folder last used for `kind`; empty when none is remembered (an open
// dialog then starts where the program's own files are).
VN_EXPORT QString lastUserFolder(const QString &kind);
// Remembers the folder of a file the user chose for `kind`.
VN_EXPORT void rememberUserFolder(const QString &kind, const QString &chosenFile);
// <Documents>/Vantrel/<kind>; VANTREL_DOCUMENTS, when set, replaces
// <Documents>/Vantrel.
VN_EXPORT QString documentsFolder(const QString &kind);

} // namespace vn
