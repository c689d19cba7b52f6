#pragma once
// Splits an SQL file into statements: ';' ends a statement outside string
// literals, quoted names and comments. isql-only commands (COMMIT, SET ...)
// are dropped, since every statement is committed as it runs.
#include <QStringList>

namespace vn::dbinit {
QStringList splitSqlScript(const QString &text);
} // namespace vn::dbinit
