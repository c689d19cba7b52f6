#pragma once
// Whether two paths name one file: the same device and inode, so a
// symbolic or hard link, "..", or another spelling of the path counts as
// the same file. False when either does not exist.
#include <QString>

#include "vn/export.h"

namespace vn {

VN_EXPORT bool sameFile(const QString &a, const QString &b);

} // namespace vn
