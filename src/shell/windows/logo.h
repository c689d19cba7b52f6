#pragma once
// The program's logo and icon, drawn in code (the desktop icon is the same
// design as an SVG file installed with the program).
#include <QIcon>
#include <QPixmap>

namespace vn::shell {

QPixmap logoPixmap(int size);
QIcon appIcon();

} // namespace vn::shell
