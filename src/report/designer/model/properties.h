#pragma once
// Named, typed access to the editable properties of bands and objects, so a
// property editor and the undo commands read and write them by name.
#include "template.h"

#include <QStringList>
#include <QVariant>

namespace vn::report::design {

// The name a person reads for a kind ("Master Data", "Check Box").
QString kindTitle(BandKind kind);
QString kindTitle(ObjectKind kind);

// Names of the properties an object of this kind shows (geometry first).
QStringList objectPropertyNames(ObjectKind kind);
QStringList bandPropertyNames(BandKind kind);

// The value of a property; invalid QVariant for an unknown name.
QVariant objectProperty(const ReportObject &o, const QString &name);
QVariant bandProperty(const Band &b, const QString &name);

// Sets a property. False with *error when the name is unknown for this kind
// or the value has the wrong type or is out of range; nothing changes then.
bool setObjectProperty(ReportObject &o, const QString &name, const QVariant &value, QString *error);
bool setBandProperty(Band &b, const QString &name, const QVariant &value, QString *error);

} // namespace vn::report::design
