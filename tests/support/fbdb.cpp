/*
 * Creates throwaway Firebird databases through the vn::dbinit functions. TempDatabase makes a file
 * in its own temporary folder, can fill it with demo data, and connects through the data access
 * library, closing those handles at the end. ServerDatabase makes one on a running server instead,
 * whose address fbServer() reads from a settings file; that result has to be ok before it is of
 * use. Errors are kept as text; TempDatabase also reports them as test failures.
 */
#include "fbdb.h"

#include "bind/teDaHeader.h"
#include "dbcreate.h"
#include "demodata.h"
#include "vn/loader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTextStream>
#include <QUuid>
#include <gtest/gtest.h>

namespace vntest {

namespace {
QString sourceDir()
{
    const QString env = qEnvironmentVariable("VANTREL_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(VANTREL_SOURCE_DIR) : env;
}


int g_counter = 0;
} // namespace

QString sqlDir() { return QDir(sourceDir()).filePath(QStringLiteral("db")); }
QString demoScriptsDir() { return QDir(sourceDir()).filePath(QStringLiteral("data/scripts")); }

TempDatabase::TempDatabase(bool demo)
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("cannot create a temporary folder");
        ADD_FAILURE() << error_.toStdString();
        return;
    }
    vn::dbinit::Target t;
    t.location = path();
    ok_ = vn::dbinit::createDatabase(t, sqlDir(), &error_);
    if (ok_ && demo) {
        vn::dbinit::DemoOptions o;
        o.scriptsDir = demoScriptsDir();
        adminPassword_ = vn::dbinit::generatePassword();
        operatorPassword_ = vn::dbinit::generatePassword();
        o.adminPassword = adminPassword_;
        o.operatorPassword = operatorPassword_;
        o.hash = vn::dbinit::systemPasswordHash();
        accountsEnabled_ = bool(o.hash);
        // A fresh number for every demo database keeps the connection names apart; Qt would
        // replace an existing connection of the same name.
        const QString name = QStringLiteral("vntest_demo_%1").arg(++g_counter);
        {
            QSqlDatabase db = vn::dbinit::openDatabase(t, name, &error_);
            // The demo data is written only if the connection opened; either failure clears ok_
            // and is reported at the end.
            ok_ = db.isOpen() && vn::dbinit::fillDemo(db, o, &error_);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (!ok_)
        ADD_FAILURE() << "Creating the test database failed: " << error_.toStdString();
}

TempDatabase::~TempDatabase()
{
    // The function pointer is null if the library was never bound. The handles are closed here
    // because the folder with the file goes away after this body, when the members are destroyed.
    if (teDaHeader.DisconnectDB)
        for (int h : handles_)
            teDaHeader.DisconnectDB(h, false);
}

QString TempDatabase::path() const { return dir_.filePath(QStringLiteral("vantrel.fdb")); }
QString TempDatabase::location() const { return path(); }

int TempDatabase::connect()
{
    if (!ok_) {
        ADD_FAILURE() << "no test database: " << error_.toStdString();
        return -1;
    }
    if (!teDaHeader.binding.loaded())
        teDaHeader.binding.bind();
    if (!teDaHeader.ConnectDB) {
        ADD_FAILURE() << "teDataAccess.so could not be bound from " << vn::programFolder().toStdString();
        return -1;
    }
    const int h = teDaHeader.ConnectDB(location(), QStringLiteral("SYSDBA"), QString(), 0, false);
    // A negative handle means failure; only good ones are kept for the destructor to close.
    if (h < 0)
        ADD_FAILURE() << "ConnectDB failed for " << location().toStdString();
    else
        handles_ << h;
    return h;
}

QString ServerInfo::location(const QString &fileName) const
{
    return host + QLatin1Char(':') + QDir(dataDir).filePath(fileName);
}

ServerInfo fbServer()
{
    ServerInfo s;
    QString file = qEnvironmentVariable("VANTREL_FBSERVER_ENV");
    if (file.isEmpty())
        file = QDir(vn::programFolder()).filePath(QStringLiteral("../fbserver.env"));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        s.error = QStringLiteral("No Firebird server information in %1: start the server with "
                                 "scripts/fbserver.sh start (test.sh does).").arg(file);
        return s;
    }
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || line.startsWith(QLatin1Char('#')))
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // One pair of quotes is removed: "abc" has size 5, and mid(1, 3) gives abc. The size check
        // keeps a lone quote from counting as both ends.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (key == QLatin1String("FB_HOST"))
            s.host = value;
        else if (key == QLatin1String("FB_USER"))
            s.user = value;
        else if (key == QLatin1String("FB_PASSWORD"))
            s.password = value;
        else if (key == QLatin1String("FB_DATA_DIR"))
            s.dataDir = value;
    }
    // User and password may be missing; host and folder are needed to build a location.
    s.ok = !s.host.isEmpty() && !s.dataDir.isEmpty();
    if (!s.ok)
        s.error = QStringLiteral("%1 does not name the server (FB_HOST, FB_DATA_DIR).").arg(file);
    return s;
}

ServerDatabase::ServerDatabase(const ServerInfo &server, const QString &prefix)
{
    if (!server.ok) {
        error_ = server.error;
        return;
    }
    const QString file = QStringLiteral("%1_%2.fdb").arg(prefix, QUuid::createUuid().toString(QUuid::Id128));
    vn::dbinit::Target t;
    t.location = location_ = server.location(file);
    t.user = server.user;
    t.password = server.password;
    // The same file by its plain path, without the host, so that the destructor can delete it; the
    // server's folder must therefore be reachable from the test.
    filePath_ = QDir(server.dataDir).filePath(file);
    ok_ = vn::dbinit::createDatabase(t, sqlDir(), &error_);
}

ServerDatabase::~ServerDatabase()
{
    if (!filePath_.isEmpty())
        QFile::remove(filePath_);
}

} // namespace vntest
