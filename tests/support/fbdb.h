#pragma once
// Real Firebird databases for tests.
//
// TempDatabase creates a fresh embedded database file from db/schema.sql and
// db/reference.sql (optionally with the demo lab) in a temporary folder, and
// removes it when destroyed. Create one per test suite (SetUpTestSuite) and
// share it among the suite's tests. A failure to create it is a test
// failure, never a skip.
#include <QString>
#include <QTemporaryDir>

namespace vntest {

class TempDatabase {
public:
    explicit TempDatabase(bool demo = false);
    ~TempDatabase();
    TempDatabase(const TempDatabase &) = delete;
    TempDatabase &operator=(const TempDatabase &) = delete;

    bool ok() const { return ok_; }
    QString error() const { return error_; }
    // The database file.
    QString path() const;
    // What ConnectDB is given (the file path: the embedded engine).
    QString location() const;
    // The folder holding the database; a settings file can go there.
    QString folder() const { return dir_.path(); }
    // Binds teDataAccess (teDaHeader) in the test process when it is not
    // bound yet, connects to this database and returns the handle (the
    // first connection of the process is handle 0); -1 with a test failure
    // when it cannot connect. Disconnected when the TempDatabase goes.
    int connect();

    // Demo accounts "admin" and "operator": passwords generated per
    // database. They are usable (enciphered) only when teSecurity.so was
    // present when the database was created; see demoAccountsEnabled().
    QString adminPassword() const { return adminPassword_; }
    QString operatorPassword() const { return operatorPassword_; }
    bool demoAccountsEnabled() const { return accountsEnabled_; }

private:
    QTemporaryDir dir_;
    bool ok_ = false;
    QString error_;
    QString adminPassword_, operatorPassword_;
    bool accountsEnabled_ = false;
    QList<int> handles_;
};

// The source tree's db/ folder.
QString sqlDir();
// The source tree's data/scripts/ folder.
QString demoScriptsDir();

// The Firebird server started by scripts/fbserver.sh, read from the file it
// writes into the build folder (<build>/fbserver.env, beside bin/) or from
// the file named by VANTREL_FBSERVER_ENV. Tests of the server location must
// fail, not skip, when ok is false.
struct ServerInfo {
    bool ok = false;
    QString error;      // why the server cannot be used
    QString host;       // e.g. "localhost/3051"
    QString user;
    QString password;
    QString dataDir;    // a folder the server may create databases in
    // "host:path" of a database file named `fileName` in dataDir.
    QString location(const QString &fileName) const;
};
ServerInfo fbServer();

// A fresh database from db/schema.sql and db/reference.sql on that server,
// named <prefix>_<uuid>.fdb in its data folder; the file is removed when the
// object goes. ok() false (with error()) when it could not be created.
class ServerDatabase {
public:
    explicit ServerDatabase(const ServerInfo &server, const QString &prefix);
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase &) = delete;
    ServerDatabase &operator=(const ServerDatabase &) = delete;

    bool ok() const { return ok_; }
    QString error() const { return error_; }
    // "host:path", as ConnectDB takes it.
    QString location() const { return location_; }

private:
    bool ok_ = false;
    QString error_, location_, filePath_;
};

} // namespace vntest
