/*
 * Builds the text saying that a record was deleted elsewhere and nothing was saved.
 */
#include "vn/row_gone.h"

namespace vn {

QString rowGoneText(const QString &what)
{
    return what + QStringLiteral(" no longer exists: another workstation deleted it, and nothing was saved");
}

} // namespace vn
