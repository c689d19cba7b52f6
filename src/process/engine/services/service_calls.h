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

} // namespace vn::process
