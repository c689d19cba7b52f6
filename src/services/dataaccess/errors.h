#pragma once
// How teDataAccess reports its own failures: with the show-errors flag set,
// an error box through the message seam carrying the database's own text.
#include <QSqlError>
#include <QString>

namespace vn::da {
// The database's text of an error (falls back to the driver's); a row in
// use by another connection (lock timeout, update conflict) is explained in
// words first.
QString errorText(const QSqlError &e);
void report(bool show, const QString &text);
void report(bool show, const QSqlError &e);
} // namespace vn::da
