#pragma once
// Calls into the service libraries that the engine makes in several places,
// each guarded against an empty slot (a library that did not load was
// reported when binding; the engine then goes on without it).
#include <QString>
#include <QStringList>

namespace vn::process {

// ShowMsg of teGeneral (help context 0); the message seam directly when
// teGeneral is not bound.
int showMsg(const QString &text, int kind, int buttons);
// SerializeArrayStr of teGeneral.
QString serializeTexts(const QStringList &values, QChar separator);
// NewEvent of teSecurity; false when it is not bound.
bool newEvent(const QString &event, const QString &module, int eventType);
// The module's connection (handle 0) was open and is now lost: nothing more
// can be stored, and a run must stop at once.
bool databaseLost();
// The text a run stops with then.
inline const QString kDatabaseLost = QStringLiteral("connection to the database lost");

// Whether a feature is granted to the logged-in user (teSecurity); with
// nobody logged in the security module says so. Asked before an action runs.
bool featureGranted(const QString &featureCode);
// The same, asked quietly (nobody logged in is simply false), for enabling.
bool sessionGrants(const QString &featureCode);

} // namespace vn::process
