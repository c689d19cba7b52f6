#pragma once
// The demo lab's certificate procedure: a signal generator performance test
// whose steps carry the index numbers of the built-in certificate's
// sections, and one completed calibration of a unit with its results, so
// that the Report button shows a full certificate at once.
#include <QDir>
#include <QSqlDatabase>
#include <QString>

namespace vn::dbinit {

// Inside the caller's transaction. False with *error set.
bool fillCertificateDemo(QSqlDatabase &db, const QDir &scripts, int equipmentId, int unitId, QString *error);

} // namespace vn::dbinit
