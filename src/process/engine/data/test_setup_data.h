#pragma once
// Reads test setups by name for the run window (teDataAccess, handle 0).
#include <QByteArray>
#include <QList>
#include <QString>

namespace vn::process {

struct TestSetupRecord {
    QString name;
    QString remark;
    QByteArray diagram;   // JPEG data; empty for no diagram
};

// Every TEST_SETUP row whose NAME equals `name` (normally one, or none).
QList<TestSetupRecord> readTestSetupsByName(const QString &name);

} // namespace vn::process
