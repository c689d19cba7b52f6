#pragma once
// Windows build their controls in code and give each the object name that
// tests and the modal driver find it by: `named(new QPushButton, "btnAdd")`.
#include <QObject>
#include <QString>

namespace vn {

template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace vn
