#pragma once
// The one place that turns a value into SQL text.
#include <QString>
#include "vn/export.h"

namespace vn {
// 'value' with every inner single quote doubled. Any text, however hostile,
// stays one string literal.
VN_EXPORT QString sqlQuote(const QString &value);
// A whole number written bare (record IDs from the program's own lists).
inline QString sqlInt(qint64 v) { return QString::number(v); }
} // namespace vn
