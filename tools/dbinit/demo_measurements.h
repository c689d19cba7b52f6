#pragma once
// The measurements of the demo certificate's calibration: the frequency
// setting and level response lines carry a measurement each, with a real
// budget (reference timebase, counter resolution, sensor calibration,
// cable loss, mismatch, repeatability from the readings) under the
// procedure's nonbinary rule, and the run's measuring equipment.
#include <QMap>
#include <QSqlDatabase>
#include <QString>

namespace vn::dbinit {

// The procedure's decision rule.
inline const QString kDemoDecisionRule = QStringLiteral("nonbinary");

// Inside the caller's transaction, after the result lines of `historyId`
// are stored (stepIds: index number -> step ID). False with *error set.
bool addDemoMeasurements(QSqlDatabase &db, int historyId, const QMap<QString, int> &stepIds, QString *error);

} // namespace vn::dbinit
