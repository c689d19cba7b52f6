// Two workstations adding equipment models with photos at the same moment
// against the Firebird server on loopback (scripts/fbserver.sh start): every
// photo must land on the row its own insert created. Without the server this
// test fails.
#include "fbdb.h"
#include "vn/loader.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The test creates a database on the server, commits one category and starts two model_writer
// processes that add 25 models each to it. A photo's size encodes the writer and model number that
// also form the name, so a photo on the wrong row shows up as a size mismatch. The rows are read
// once both writers have finished.
TEST(EquipmentServer, ModelsAddedAtOnceEachKeepTheirOwnPhoto)
{
    const vntest::ServerInfo server = vntest::fbServer();
    ASSERT_TRUE(server.ok) << server.error.toStdString();
    vntest::ServerDatabase database(server, QStringLiteral("eqphoto"));
    ASSERT_TRUE(database.ok()) << database.error().toStdString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("eqphoto_check"));
        db.setDatabaseName(database.location());
        db.setUserName(server.user);
        db.setPassword(server.password);
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        // Committed before the writers start: they check that their
        // category is there.
        ASSERT_TRUE(db.transaction());
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO EQUIPMENT_CATEGORY (NAME) VALUES ('Shared') RETURNING ID")));
        ASSERT_TRUE(q.next());
        const QString category = q.value(0).toString();
        // Ends the INSERT ... RETURNING query, whose result is still open, before the commit.
        q.finish();
        ASSERT_TRUE(db.commit()) << db.lastError().text().toStdString();

        constexpr int kWriters = 2, kModels = 25;
        std::vector<std::unique_ptr<QProcess>> writers;
        for (int w = 0; w < kWriters; ++w) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VANTREL_TEST_FB_PASSWORD"), server.password);
            p->setProcessEnvironment(env);
            // start() does not wait for the program to finish, so the second writer is launched
            // while the first may still be running.
            p->start(QDir(vn::programFolder()).filePath(QStringLiteral("model_writer")),
                     {database.location(), server.user, category, QString::number(w), QString::number(kModels)});
            writers.push_back(std::move(p));
        }
        for (auto &p : writers) {
            // The wait is up to 180 seconds per writer. Its output is attached to a wrong exit
            // code, as it lists the messages the writer was shown.
            ASSERT_TRUE(p->waitForFinished(180000)) << "model_writer did not finish";
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString()
                                        << p->readAllStandardError().toStdString();
        }
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT NAME, PHOTO FROM EQUIPMENT ORDER BY ID")));
        const QRegularExpression re(QStringLiteral("^W(\\d+)-(\\d+)$"));
        int rows = 0;
        while (q.next()) {
            ++rows;
            const QString name = q.value(0).toString();
            const auto m = re.match(name);
            ASSERT_TRUE(m.hasMatch()) << name.toStdString();
            const QImage photo = QImage::fromData(q.value(1).toByteArray());
            // The name W1-3, for example, requires a photo 19 wide and 17 high.
            EXPECT_EQ(photo.size(), QSize(16 + m.captured(2).toInt(), 16 + m.captured(1).toInt()))
                << name.toStdString() << " holds another model's photo";
        }
        EXPECT_EQ(rows, kWriters * kModels);
        db.close();
    }
    // Called after the block, because the connection can be removed properly once db and q no
    // longer exist.
    QSqlDatabase::removeDatabase(QStringLiteral("eqphoto_check"));
}

} // namespace
