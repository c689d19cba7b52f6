#pragma once
// Pictures of the demo lab, drawn at run time and stored as JPEG bytes.
#include <QByteArray>
#include <QColor>
#include <QString>

namespace vn::dbinit {
// A front-panel style photo of an instrument model.
QByteArray modelPhoto(const QString &model, const QString &kind, const QColor &panel);
// A wiring diagram: the unit under test, the reference instruments and cables.
QByteArray setupDiagram(const QString &title, const QStringList &instruments, const QString &note);
} // namespace vn::dbinit
