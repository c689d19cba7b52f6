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
// An error of the kind an attachment that is gone gives (the server
// stopped, the network broke, the database was shut down): Firebird's
// SQLCODE -902, which I/O errors of the database file share.
bool mayBeLost(const QSqlError &e);
// The message of a lost connection.
extern const QString kConnectionLost;
void report(bool show, const QString &text);
void report(bool show, const QSqlError &e);
} // namespace vn::da
