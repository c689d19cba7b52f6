#pragma once
// Shared set-up of the report tests: one demo database per test binary,
// connected as handle 0 through teDataAccess with the service libraries
// bound in the module's order; templates prepared from XML text; programs
// of the build (vantrel-report) and of poppler run as processes.
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "fbdb.h"
#include "layout.h"
#include "prepared.h"

namespace reporttest {

vntest::TempDatabase &database();
// First column of the first row of `sql` (through teDataAccess).
QString scalar(const QString &sql);
// Runs `sql` (insert/update) through teDataAccess; true when it worked.
bool exec(const QString &sql);

// The completed demo calibration that the certificate is made of.
int demoHistoryId();

// Loads `xml` and prepares it against the test database. False with *error.
bool prepareXml(const QByteArray &xml, vn::report::PreparedReport &out, QString *error,
                const vn::report::ReportVariables &vars = {}, const vn::report::PrepareControl &control = {});

struct Run {
    int exitCode = -1;
    QString out, err;
};
// A program of the build's bin folder, else the bare name (found on PATH).
QString programPath(const QString &program);
// Runs a program (a bare name is looked up in the build's bin folder first, then PATH).
Run runProgram(const QString &program, const QStringList &args, int timeoutMs = 120000);

// isql-fb on a database file that this process does not hold open (so that
// vantrel-report can open it with the embedded engine): the non-empty lines
// of the output, trimmed. Output on standard error fails the test.
QStringList isql(const QString &db, const QString &sql);

} // namespace reporttest
