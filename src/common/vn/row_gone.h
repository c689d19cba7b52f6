#pragma once
// What an edit says when its row is no longer there: another workstation
// deleted it after the window read it.
#include <QString>
#include "vn/export.h"

namespace vn {
// "<what> no longer exists: ...", without a final full stop or exclamation
// mark, so that the event and the message can each add their own.
VN_EXPORT QString rowGoneText(const QString &what);
} // namespace vn
