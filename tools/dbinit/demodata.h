#pragma once
// The demo lab: customers, two equipment categories, models with photos,
// units, a signal generator procedure whose steps run the demo scripts of
// all three dialects, test setups with diagrams, an administrator and an
// operator account, and a few named settings.
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace vn::dbinit {

struct DemoOptions {
    QString scriptsDir;         // absolute folder of the demo step scripts
    QString adminPassword;      // clear text; stored as `hash` of it
    QString operatorPassword;
    // The system's password hashing. Without it the two accounts are stored
    // disabled and without a password, since no password can be checked.
    std::function<QString(const QString &)> hash;
};

// Fills a freshly created database. False with *error set.
bool fillDemo(QSqlDatabase &db, const DemoOptions &options, QString *error);

// The system's password hashing (HashPassword of teSecurity.so, bound
// through its binding unit) when that library is beside the program; empty
// otherwise.
std::function<QString(const QString &)> systemPasswordHash();

// A random password of letters and digits (what the login accepts).
QString generatePassword(int length = 12);

} // namespace vn::dbinit
