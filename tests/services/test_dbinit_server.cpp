// Creating a database on the Firebird server (loopback, scripts/fbserver.sh):
// a creation that fails half way leaves a database the schema check calls
// unfinished, and which the upgrade will not pass off as complete; a
// finished one is current. Without the server these tests fail.
#include "dbcreate.h"
#include "fbdb.h"
#include "upgrade.h"
#include "vn/schema.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Opens its own connection under a fixed name, so two calls must not overlap. The result is copied
// out before the connection goes. A failed open is recorded as a test failure, but the function
// still returns a Check.
vn::schema::Check checkAt(const vn::dbinit::Target &t)
{
    vn::schema::Check c;
    {
        // The inner block ends the life of `db` before removeDatabase runs; Qt warns and leaves
        // queries broken if a connection is removed while a handle to it still exists.
        QString error;
        QSqlDatabase db = vn::dbinit::openDatabase(t, QStringLiteral("server_check"), &error);
        EXPECT_TRUE(db.isOpen()) << error.toStdString();
        c = vn::schema::checkSchema(db, t.location);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("server_check"));
    return c;
}

TEST(ServerDbInit, UnfinishedCreationIsRecognisedAndFinishedOneIsCurrent)
{
    const vntest::ServerInfo server = vntest::fbServer();
    ASSERT_TRUE(server.ok) << server.error.toStdString();
    QTemporaryDir dir;
    // Reference rows that fail half way through.
    const QString badSql = dir.filePath(QStringLiteral("sql"));
    ASSERT_TRUE(QDir().mkpath(badSql));
    ASSERT_TRUE(QFile::copy(QDir(vntest::sqlDir()).filePath(QStringLiteral("schema.sql")),
                            QDir(badSql).filePath(QStringLiteral("schema.sql"))));
    QFile bad(QDir(badSql).filePath(QStringLiteral("reference.sql")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The first statement can succeed and the second names a table that does not exist, so the
    // failure comes after the schema and one row are in.
    bad.write("INSERT INTO USER_LEVEL (NAME) VALUES ('Administrator');\nINSERT INTO NO_SUCH_TABLE (X) VALUES (1);\n");
    bad.close();

    const struct {
        const char *name;
        QString sqlDir;
        bool completes;
    } cases[] = {{"fails half way", badSql, false}, {"completes", vntest::sqlDir(), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh UUID for each case keeps it clear of files that other runs left on the server.
        const QString file = QStringLiteral("dbinit_%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128));
        vn::dbinit::Target t;
        t.location = server.location(file);
        t.user = server.user;
        t.password = server.password;
        QString error;
        EXPECT_EQ(vn::dbinit::createDatabase(t, c.sqlDir, &error), c.completes) << error.toStdString();
        const vn::schema::Check check = checkAt(t);
        if (c.completes) {
            EXPECT_EQ(check.state, vn::schema::State::Current) << check.message.toStdString();
        } else {
            EXPECT_TRUE(error.contains(QStringLiteral("stays incomplete"))) << error.toStdString();
            EXPECT_EQ(check.state, vn::schema::State::Incomplete);
            EXPECT_TRUE(check.message.contains(QStringLiteral("never finished"))) << check.message.toStdString();
            vn::dbinit::UpgradeResult result;
            // The upgrade gets the complete SQL folder, so its refusal comes from the state of the
            // database and not from the broken script.
            EXPECT_FALSE(vn::dbinit::upgradeDatabase(t, vntest::sqlDir(), &result, &error));
            EXPECT_TRUE(error.contains(QStringLiteral("create it again"))) << error.toStdString();
            EXPECT_EQ(checkAt(t).state, vn::schema::State::Incomplete);
        }
        // The loop uses only EXPECT checks, which do not return, so this removal is reached even
        // when a case fails.
        QFile::remove(QDir(server.dataDir).filePath(file));
    }
}

} // namespace
