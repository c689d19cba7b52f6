#pragma once
// Splits an SQL file into statements: ';' ends a statement outside string
// literals, quoted names and comments. "SET TERM x" makes x the terminator
// from then on, as isql does, so trigger bodies can hold ';'. isql-only
// commands (COMMIT, SET ...) are dropped, since every statement is committed
// as it runs.
#include <QStringList>

namespace vn::dbinit {
QStringList splitSqlScript(const QString &text);
} // namespace vn::dbinit
