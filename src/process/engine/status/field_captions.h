#pragma once
// The captions of a step's result columns, read from its FIELD_DESCRIPTIONS
// the way a comma-delimited list with double-quote quoting is read: blanks,
// line breaks and commas all separate captions; a caption with blanks is
// written in double quotes ("" inside stands for one quote); a comma at the
// very end adds an empty caption.
#include <QStringList>

namespace vn::process {

QStringList splitFieldCaptions(const QString &text);

} // namespace vn::process
