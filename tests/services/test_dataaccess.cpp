// The data access contract against a real embedded Firebird database, through
// teDataAccess.so bound by its binding unit.
#include "bind/teDaHeader.h"
#include "fbdb.h"
#include "vn/dataset.h"
#include "vn/loader.h"
#include "vn/messages.h"
#include "vn/sql.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

using DataSetPtr = std::unique_ptr<vn::DataSet>;

// One temporary database and one connection serve the whole suite, while every test gets a fresh
// message recorder. Rows written by one test remain for the next, so tests work with names of
// their own or compare against a count taken at the start.
class DataAccess : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new vntest::TempDatabase();
        handle = db->connect();
    }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }
    // A fatal failure in SetUp skips the test body, so no test runs on a negative handle.
    void SetUp() override { ASSERT_GE(handle, 0) << "no connection to the test database"; }

    DataSetPtr query(const QString &sql, bool editable = false)
    {
        // Stays null if the call delivers no set, and the returned pointer is then empty; callers
        // check it before reading. Otherwise the unique_ptr takes over ownership. The last
        // argument, true, has errors shown, which is what fills errors().
        vn::DataSet *ds = nullptr;
        (editable ? teDaHeader.QueryRecordsEx : teDaHeader.QueryRecords)(handle, sql, &ds, true);
        return DataSetPtr(ds);
    }
    // Despite its name the call answers with the number of rows, and with a negative number when
    // the query fails. Tests use this to tell an empty table from a missing one.
    int count(const QString &sql) { return teDaHeader.QueryIfRecordExists(handle, sql, true); }
    // Zero changed rows are accepted, which lets tests use it for cleaning up where there may be
    // nothing to clean.
    void exec(const QString &sql) { ASSERT_GE(teDaHeader.UpdateRecords(handle, sql, true), 0) << sql.toStdString(); }
    int insert(const QString &table, const QStringList &f, const QStringList &v)
    {
        // Fields and values are paired by position and all values are passed as text; the result
        // is 1 for a stored row.
        return teDaHeader.InsertRecord(handle, table, f, v, true);
    }
    // Errors shown through the message seam during the test.
    QStringList errors() const
    {
        QStringList out;
        for (const auto &e : messages.entries())
            if (!e.plain && e.kind == vn::mkError)
                out << e.text;
        return out;
    }

    static vntest::TempDatabase *db;
    static int handle;
    // Has to be declared before the presenter guard, which takes its address. Members are
    // destroyed in reverse order, so the guard is gone before the recorder is.
    vn::RecordingPresenter messages;
    vn::ScopedPresenter scoped{&messages};
};
vntest::TempDatabase *DataAccess::db = nullptr;
// Below zero until the suite has connected, since 0 is already a valid handle.
int DataAccess::handle = -1;

TEST_F(DataAccess, FirstConnectionIsHandleZeroAndSharesTheLiveConnection)
{
    EXPECT_EQ(handle, 0);
    EXPECT_TRUE(teDaHeader.IsConnected(0));
    EXPECT_FALSE(teDaHeader.IsConnected(7));
    EXPECT_FALSE(teDaHeader.IsConnected(-1));
    QSqlDatabase conn = teDaHeader.GetConnection(0, true);
    ASSERT_TRUE(conn.isOpen());
    // A QSqlDatabase object is a reference to a named connection, so this query runs on the
    // library's own connection and not on a second one.
    QSqlQuery q(conn);
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM USER_LEVEL"));
    ASSERT_TRUE(q.next());
    EXPECT_GE(q.value(0).toInt(), 2);
    EXPECT_EQ(teDaHeader.GetDBPath(0), db->location());
}

TEST_F(DataAccess, InsertedRowsReadBackByColumnNameInEveryType)
{
    // Dates go in as day.month.year here and as year-month-day in the next insert; both forms must
    // reach a date column correctly.
    ASSERT_EQ(insert("CUSTOMER", {"COMPANY_NAME", "CREDIT_TERM", "CREDIT_LIMIT", "DATE_TIME_CREATED", "COUNTRY_ID"},
                     {"Typed Values Ltd", "30", "1234.50", "16.12.2026", "-1"}), 1);
    ASSERT_EQ(insert("CALIBRATION_HISTORY", {"EQUIPMENT_UNIT_ID", "CALIBRATION_ID", "CALIBRATION_DATE", "TEST_TYPE"},
                     {"3", "4", "2026-12-17", "1"}), 1);
    ASSERT_EQ(insert("CALIBRATION_DATA", {"CALIBRATION_STEP_ID", "CALIBRATION_HISTORY_ID", "EXECUTION_ID", "RESULT", "FIELD1", "FIELD40"},
                     {"1", "1", "46007.5234123456", "1", "Frequency", "last"}), 1);

    auto c = query("SELECT * FROM CUSTOMER WHERE COMPANY_NAME = " + vn::sqlQuote("Typed Values Ltd"));
    ASSERT_TRUE(c && !c->eof());
    EXPECT_EQ(c->asInteger("credit_term"), 30);           // names are case-insensitive
    EXPECT_DOUBLE_EQ(c->asFloat("CREDIT_LIMIT"), 1234.5);
    EXPECT_EQ(c->asDateTime("DATE_TIME_CREATED").date(), QDate(2026, 12, 16));
    EXPECT_EQ(c->asInteger("COUNTRY_ID"), -1);
    // A column left out of the insert is NULL. Read as text it gives an empty string, so isNull()
    // is needed to see the difference.
    EXPECT_TRUE(c->isNull("REMARK"));
    EXPECT_EQ(c->asString("REMARK"), QString());
    c->next();
    EXPECT_TRUE(c->eof());

    auto h = query("SELECT CALIBRATION_DATE, TEST_TYPE FROM CALIBRATION_HISTORY");
    ASSERT_TRUE(h && !h->eof());
    EXPECT_EQ(h->asString("CALIBRATION_DATE"), "2026-12-17");
    EXPECT_EQ(h->asString("TEST_TYPE"), "1");

    auto d = query("SELECT EXECUTION_ID, RESULT, FIELD1, FIELD40 FROM CALIBRATION_DATA");
    ASSERT_TRUE(d && !d->eof());
    EXPECT_DOUBLE_EQ(d->asFloat("EXECUTION_ID"), 46007.5234123456);   // the fraction is kept
    // The text form must carry all digits too. Formatting with the usual six significant digits
    // would give 46007.5.
    EXPECT_EQ(d->asString("EXECUTION_ID"), "46007.5234123456");
    EXPECT_EQ(d->asInteger("RESULT"), 1);
    EXPECT_EQ(d->asString("FIELD40"), "last");
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

TEST_F(DataAccess, InsertKeepsTheKeyedNewRowIdAndIsCommittedOnReturn)
{
    ASSERT_EQ(insert("EQUIPMENT_CATEGORY", {"NAME"}, {"Oscilloscopes"}), 1);
    // Read directly after its insert, because the next insert replaces the remembered ID.
    const qint64 first = teDaHeader.GetLastInsertID(handle);
    ASSERT_EQ(insert("EQUIPMENT_CATEGORY", {"NAME"}, {"Power Meters"}), 1);
    const qint64 second = teDaHeader.GetLastInsertID(handle);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);

    // A separate connection sees both rows at once: each insert committed.
    {
        // Opened through Qt under its own name, bypassing the library. An insert still waiting for
        // its commit would be invisible from here.
        QSqlDatabase other = QSqlDatabase::addDatabase("QIBASE", "independent");
        other.setDatabaseName(db->path());
        other.setUserName("SYSDBA");
        ASSERT_TRUE(other.open()) << other.lastError().text().toStdString();
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(QString("SELECT NAME FROM EQUIPMENT_CATEGORY WHERE ID = %1").arg(second)));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "Power Meters");
        ASSERT_TRUE(q.exec("SELECT MAX(ID) FROM EQUIPMENT_CATEGORY"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toLongLong(), second); // the greatest ID is the new row
    }
    // Placed after the inner block because Qt requires that no QSqlDatabase or QSqlQuery object
    // still uses a connection when it is removed.
    QSqlDatabase::removeDatabase("independent");

    // A failed insert leaves no stale ID behind.
    EXPECT_NE(insert("EQUIPMENT_CATEGORY", {"NO_SUCH_COLUMN"}, {"x"}), 1);
    // Keeping the ID of the previous insert would let a caller attach data to the wrong row after
    // a failure.
    EXPECT_EQ(teDaHeader.GetLastInsertID(handle), -1);
}

TEST_F(DataAccess, HostileValuesStayOneLiteral)
{
    const QStringList hostile = {
        "O'Brien & Sons",
        "x'); DELETE FROM CUSTOMER; --",
        "'; DROP TABLE USERS; /*",
        "*/ OR 1=1 --",
        "''''",
        "a;b;c -- d",
        "back\\slash \" double",
        "Ünïcødé 温度 ±0.5 °C",
    };
    // Other tests also leave customers behind, so the final count is compared with this one and
    // not with a fixed number.
    const int before = count("SELECT ID FROM CUSTOMER");
    for (const QString &v : hostile) {
        SCOPED_TRACE(v.toStdString());
        ASSERT_EQ(insert("CUSTOMER", {"COMPANY_NAME", "REMARK"}, {v, v}), 1);
        const QString where = " WHERE COMPANY_NAME = " + vn::sqlQuote(v);
        EXPECT_EQ(count("SELECT ID FROM CUSTOMER" + where), 1);
        auto ds = query("SELECT REMARK FROM CUSTOMER" + where);
        ASSERT_TRUE(ds && !ds->eof());
        EXPECT_EQ(ds->asString("REMARK"), v);
        // The value occurs twice in this statement, once as new content and once in the condition.
        // Exactly one changed row shows that neither literal ended early.
        ASSERT_EQ(teDaHeader.UpdateRecords(handle, "UPDATE CUSTOMER SET CITY = " + vn::sqlQuote(v) + where, true), 1);
        ASSERT_EQ(teDaHeader.SetSettingValue(handle, "HOSTILE", v, true), 0);
        QString back;
        teDaHeader.GetSettingValue(handle, "HOSTILE", true, &back);
        EXPECT_EQ(back, v);
    }
    // One additional row per value. Had the embedded DELETE been executed, the count would fall
    // short.
    EXPECT_EQ(count("SELECT ID FROM CUSTOMER"), before + int(hostile.size()));
    // If the table had been dropped, the query would fail with a negative result instead of 0.
    EXPECT_EQ(count("SELECT ID FROM USERS"), 0);     // the table is still there
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

TEST_F(DataAccess, EmptyTextInANumberColumnIsStoredAsNull)
{
    ASSERT_EQ(insert("CALIBRATION_STEP", {"CALIBRATION_ID", "INDEX_NO", "TEST_SETUP_ID", "SCRIPT_FILE"},
                     {"900", "1.1", "", ""}), 1);
    auto ds = query("SELECT TEST_SETUP_ID, SCRIPT_FILE FROM CALIBRATION_STEP WHERE CALIBRATION_ID = 900");
    ASSERT_TRUE(ds && !ds->eof());
    // Empty text cannot be converted to a number, so the column gets NULL instead of an error. As
    // asString() gives empty text either way, isNull() is the check that matters.
    EXPECT_TRUE(ds->isNull("TEST_SETUP_ID"));
    EXPECT_EQ(ds->asString("TEST_SETUP_ID"), "");
    EXPECT_FALSE(ds->isNull("SCRIPT_FILE"));   // text columns keep the empty text
}

TEST_F(DataAccess, CountUpdateAndDeleteReportWhatHappened)
{
    for (const char *n : {"Del A", "Del B", "Del C"})
        ASSERT_EQ(insert("JOB_POSITION", {"NAME"}, {n}), 1);
    EXPECT_EQ(count("SELECT ID FROM JOB_POSITION WHERE NAME STARTING WITH 'Del '"), 3);
    EXPECT_EQ(count("SELECT ID FROM JOB_POSITION WHERE NAME = 'nothing'"), 0);
    // An update answers the rows it changed: a row deleted meanwhile is 0,
    // told apart from a failure (-1).
    struct Update { const char *sql; int changed; };
    // The order matters: after the first update no 'Del C' exists, so the second finds nothing.
    // The third assigns each name to itself and still reports 3, since matched rows count even if
    // their content stays the same.
    const Update updates[] = {
        {"UPDATE JOB_POSITION SET NAME = 'Del Z' WHERE NAME = 'Del C'", 1},
        {"UPDATE JOB_POSITION SET NAME = 'Del Y' WHERE NAME = 'Del C'", 0},
        {"UPDATE JOB_POSITION SET NAME = NAME WHERE NAME STARTING WITH 'Del '", 3},
        {"DELETE FROM JOB_POSITION WHERE NAME = 'gone already'", 0},
    };
    for (const Update &u : updates) {
        SCOPED_TRACE(u.sql);
        EXPECT_EQ(teDaHeader.UpdateRecords(handle, u.sql, true), u.changed);
    }
    EXPECT_EQ(count("SELECT ID FROM JOB_POSITION WHERE NAME = 'Del Z'"), 1);
    EXPECT_EQ(teDaHeader.DeleteRecords(handle, "JOB_POSITION", "NAME STARTING WITH 'Del '", true), 3);
    // Deleting again finds nothing and answers 0, which is no error and shows no message.
    EXPECT_EQ(teDaHeader.DeleteRecords(handle, "JOB_POSITION", "NAME STARTING WITH 'Del '", true), 0);
    EXPECT_TRUE(errors().isEmpty());
}

// Statements between StartTransaction and its end run in one transaction:
// a rollback takes back every one of them (an editable data set's write
// too), a commit keeps them; a second start or an end without a start is
// refused with a message.
TEST_F(DataAccess, TransactionsSpanCallsAndEndAsAskedOnce)
{
    ASSERT_EQ(insert("JOB_POSITION", {"NAME"}, {"Tx base"}), 1);
    struct Case { const char *what; bool commit; int rowsAfter; };
    const Case cases[] = {{"rolled back", false, 0}, {"committed", true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The committed round leaves its row in the table; starting each round without such rows
        // makes rowsAfter an absolute number.
        exec("DELETE FROM JOB_POSITION WHERE NAME STARTING WITH 'Tx row'");
        messages.clear();
        ASSERT_TRUE(teDaHeader.StartTransaction(handle, true));
        // The refusal adds the one error counted further down and leaves the running transaction
        // usable, as the statements after it show.
        EXPECT_FALSE(teDaHeader.StartTransaction(handle, true));
        EXPECT_EQ(insert("JOB_POSITION", {"NAME"}, {"Tx row"}), 1);
        // Finds the row inserted just before, although it is not committed yet, because both calls
        // share the transaction.
        EXPECT_EQ(teDaHeader.UpdateRecords(handle, "UPDATE JOB_POSITION SET NAME = 'Tx row 2' WHERE NAME = 'Tx row'", true), 1);
        auto ds = query("SELECT ID, NAME FROM JOB_POSITION WHERE NAME = 'Tx base'", true);
        ASSERT_TRUE(ds && !ds->eof());
        ds->setValue("NAME", QStringLiteral("Tx base changed"));
        // The result is the number of rows that could not be written, so 0 is success. The set
        // must not commit by itself, or the rollback round would still find the changed name.
        EXPECT_EQ(ds->applyUpdates(), 0);
        if (c.commit)
            EXPECT_TRUE(teDaHeader.CommitTransaction(handle, true));
        else
            teDaHeader.RollbackTransaction(handle);
        EXPECT_EQ(count("SELECT ID FROM JOB_POSITION WHERE NAME = 'Tx row 2'"), c.rowsAfter);
        EXPECT_EQ(count("SELECT ID FROM JOB_POSITION WHERE NAME = 'Tx base changed'"), c.rowsAfter);
        EXPECT_EQ(errors().size(), 1);   // the second start
        // The transaction has ended, so this commit is refused and adds the second error.
        EXPECT_FALSE(teDaHeader.CommitTransaction(handle, true));
        EXPECT_EQ(errors().size(), 2);
        teDaHeader.RollbackTransaction(handle);   // nothing open: nothing happens
        // After the commit this gives the base row its old name back; after the rollback it
        // matches nothing, which exec() accepts.
        exec("UPDATE JOB_POSITION SET NAME = 'Tx base' WHERE NAME = 'Tx base changed'");
    }
}

// A row another connection changed after the transaction began cannot be
// locked in it: the lock fails with the database's reason instead of acting
// on what the transaction saw.
TEST_F(DataAccess, LockingARowChangedElsewhereFailsInsteadOfActingOnAStaleView)
{
    ASSERT_EQ(insert("JOB_POSITION", {"NAME"}, {"Lock me"}), 1);
    // A second connection to the same database, so that two transactions can compete for one row.
    const int other = teDaHeader.ConnectDB(db->location(), QStringLiteral("SYSDBA"), QString(), 0, true);
    ASSERT_GT(other, handle);
    const QString lock = "SELECT ID FROM JOB_POSITION WHERE NAME = 'Lock me' WITH LOCK";
    ASSERT_TRUE(teDaHeader.StartTransaction(handle, true));
    EXPECT_EQ(count("SELECT ID FROM JOB_POSITION WHERE NAME = 'Lock me'"), 1);
    // The name stays the same, but Firebird still writes a new version of the row, and that is
    // enough to cause the conflict.
    EXPECT_EQ(teDaHeader.UpdateRecords(other, "UPDATE JOB_POSITION SET NAME = NAME WHERE NAME = 'Lock me'", true), 1);
    messages.clear();
    // The failure has to be told apart from 0: the row exists and is visible, yet cannot be
    // locked.
    EXPECT_EQ(count(lock), -1);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].contains("conflict", Qt::CaseInsensitive)) << errors()[0].toStdString();
    // The old transaction keeps its outdated view, so it is ended first; a new start would be
    // refused while it is open.
    teDaHeader.RollbackTransaction(handle);
    // Begun after the change, it locks the row.
    ASSERT_TRUE(teDaHeader.StartTransaction(handle, true));
    EXPECT_EQ(count(lock), 1);
    EXPECT_TRUE(teDaHeader.CommitTransaction(handle, true));
    teDaHeader.DisconnectDB(other, true);
}

TEST_F(DataAccess, EditableDataSetWritesAndClearsBlobs)
{
    ASSERT_EQ(insert("EQUIPMENT", {"EQUIPMENT_CATEGORY_ID", "NAME"}, {"1", "Blob Model"}), 1);
    const qint64 id = teDaHeader.GetLastInsertID(handle);
    QByteArray bytes;
    // Since 7 is odd, i * 7 runs through all 256 byte values in each block of 256. Adding i / 256
    // shifts every block by one, so byte 0 is 0 while byte 256 is 1, and blocks that were swapped
    // or lost would be noticed.
    for (int i = 0; i < 300000; ++i)                 // every byte value, well past one segment
        bytes += char((i * 7 + i / 256) & 0xff);
    const QString sql = QString("SELECT ID, NAME, REMARK, PHOTO FROM EQUIPMENT WHERE ID = %1").arg(id);
    {
        // The ID column is part of the query because applyUpdates() needs it to find the row to
        // write.
        auto ds = query(sql, true);
        ASSERT_TRUE(ds && !ds->eof());
        ASSERT_TRUE(ds->editable());
        EXPECT_TRUE(ds->isNull("PHOTO"));
        ASSERT_TRUE(ds->setValue("PHOTO", bytes));
        ASSERT_TRUE(ds->setValue("remark", "it's edited; -- really"));
        EXPECT_EQ(ds->applyUpdates(), 0) << ds->lastError().toStdString();
    }
    {
        // Read through a new set, so the comparison is with the stored data and not with values
        // the edited set still holds.
        auto ds = query(sql);
        ASSERT_TRUE(ds && !ds->eof());
        EXPECT_EQ(ds->asBlob("PHOTO"), bytes);
        EXPECT_EQ(ds->asString("REMARK"), "it's edited; -- really");
        EXPECT_FALSE(ds->editable());
        // A set from the plain query refuses the edit at once by returning false.
        EXPECT_FALSE(ds->setValue("REMARK", "read-only"));
    }
    {
        auto ds = query(sql, true);
        // Clearing is a write of its own and is tested on a row that already has a photo, where a
        // skipped column would leave the old bytes.
        ASSERT_TRUE(ds->setNull("PHOTO"));
        EXPECT_EQ(ds->applyUpdates(), 0);
    }
    auto ds = query(sql);
    EXPECT_TRUE(ds->isNull("PHOTO"));
    EXPECT_TRUE(ds->asBlob("PHOTO").isEmpty());
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

TEST_F(DataAccess, ApplyUpdatesCountsFailedRowsAndKeepsTheGoodOnes)
{
    for (const char *n : {"Shift A", "Shift B", "Shift C"})
        ASSERT_EQ(insert("SHIFT", {"NAME"}, {n}), 1);
    auto ds = query("SELECT ID, NAME FROM SHIFT WHERE NAME STARTING WITH 'Shift ' ORDER BY NAME", true);
    ASSERT_TRUE(ds);
    ASSERT_EQ(ds->recordCount(), 3);
    // Steps to the second row to read its ID. ORDER BY fixes the sequence A, B, C that this and
    // the edits below depend on, and first() goes back before editing.
    const qint64 idOfB = [&] { ds->next(); return ds->asInteger("ID"); }();
    ds->first();
    ASSERT_TRUE(ds->setValue("NAME", "Shift A2"));
    ds->next();
    ASSERT_TRUE(ds->setValue("NAME", "Shift B2"));
    ds->next();
    ASSERT_TRUE(ds->setNull("NAME"));                   // NAME is NOT NULL: this row fails
    // Another workstation removes row B meanwhile.
    ASSERT_EQ(teDaHeader.DeleteRecords(handle, "SHIFT", QString("ID = %1").arg(idOfB), true), 1);
    // Row B is gone and row C violates NOT NULL, which makes two failures. Row A is written all
    // the same: one bad row does not undo the others.
    EXPECT_EQ(ds->applyUpdates(), 2);
    EXPECT_EQ(count("SELECT ID FROM SHIFT WHERE NAME = 'Shift A2'"), 1);
    EXPECT_EQ(count("SELECT ID FROM SHIFT WHERE NAME = 'Shift C'"), 1);
    ASSERT_EQ(errors().size(), 1);                       // one box listing the failures
    EXPECT_TRUE(errors()[0].contains("no longer exists")) << errors()[0].toStdString();
    EXPECT_TRUE(errors()[0].contains("NAME", Qt::CaseInsensitive)) << errors()[0].toStdString();

    // Without the ID column the set cannot say which row to write.
    auto noKey = query("SELECT NAME FROM SHIFT", true);
    ASSERT_TRUE(noKey && !noKey->eof());
    ASSERT_TRUE(noKey->setValue("NAME", "Nope"));
    // The edit itself is accepted, and the missing ID is found when writing; the row then counts
    // as failed and the table stays unchanged.
    EXPECT_EQ(noKey->applyUpdates(), 1);
    EXPECT_EQ(count("SELECT ID FROM SHIFT WHERE NAME = 'Nope'"), 0);
}

TEST_F(DataAccess, NamedSettingsAreStoredAndReadBack)
{
    // Starts with a value on purpose: reading a setting that does not exist must clear the
    // variable, not leave the caller's old text in it.
    QString v = "stale";
    teDaHeader.GetSettingValue(handle, "WALLPAPER", true, &v);
    EXPECT_EQ(v, "");
    EXPECT_EQ(teDaHeader.SetSettingValue(handle, "WALLPAPER", "/pictures/lab.jpg", true), 0);
    EXPECT_EQ(teDaHeader.SetSettingValue(handle, "WALLPAPER_STRETCH", "-1", true), 0);
    // Setting a name again replaces its value; the read that follows must give the second path.
    EXPECT_EQ(teDaHeader.SetSettingValue(handle, "WALLPAPER", "/pictures/other.jpg", true), 0);
    teDaHeader.GetSettingValue(handle, "WALLPAPER", true, &v);
    EXPECT_EQ(v, "/pictures/other.jpg");
    teDaHeader.GetSettingValue(handle, "WALLPAPER_STRETCH", true, &v);
    EXPECT_EQ(v, "-1");
    // Each of these characters takes two bytes in UTF-8, so 255 of them need 510 bytes. The full
    // length must survive, counted in characters.
    const QString banner(255, QChar(u'Ö'));
    EXPECT_EQ(teDaHeader.SetSettingValue(handle, "POLE_BANNER", banner, true), 0);
    teDaHeader.GetSettingValue(handle, "POLE_BANNER", true, &v);
    EXPECT_EQ(v, banner);
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(DataAccess, FailuresGiveAClearResultAndTheDatabaseText)
{
    // The function makes the failing call and answers whether its result signalled the failure,
    // since calls differ in how they do so. The last member is a part of the expected message,
    // compared without regard to case.
    struct Case { const char *what; std::function<bool()> failed; const char *inMessage; };
    const std::vector<Case> cases = {
        {"malformed SQL", [&] { return teDaHeader.UpdateRecords(handle, "UPDAT CUSTOMER SET", true) < 0; }, "Token unknown"},
        {"update on an unknown handle", [&] { return teDaHeader.UpdateRecords(5, "UPDATE CUSTOMER SET CITY = 'x'", true) < 0; },
         "not connected"},
        {"unknown table in a query", [&] { return count("SELECT * FROM NO_SUCH_TABLE") < 0; }, "NO_SUCH_TABLE"},
        {"unknown column in a query", [&] {
             auto ds = query("SELECT NO_SUCH_COL FROM CUSTOMER");  // an empty set, not nothing
             return ds && ds->eof() && ds->recordCount() == 0 && ds->lastError().contains("NO_SUCH_COL");
         }, "NO_SUCH_COL"},
        {"unknown column in an insert", [&] { return insert("CUSTOMER", {"COMPANY_NAME", "NOPE"}, {"a", "b"}) != 1; }, "NOPE"},
        {"unknown table in an insert", [&] { return insert("NOPE_TABLE", {"A"}, {"b"}) != 1; }, "NOPE_TABLE"},
        {"table name with SQL in it", [&] { return insert("CUSTOMER; DROP TABLE USERS", {"A"}, {"b"}) != 1; }, "not a table name"},
        {"mismatched lists", [&] { return insert("CUSTOMER", {"COMPANY_NAME", "CITY"}, {"only one"}) != 1; }, "2 fields for 1 values"},
        {"value of the wrong type", [&] { return insert("CUSTOMER", {"COMPANY_NAME", "CREDIT_TERM"}, {"x", "thirty"}) != 1; }, "conversion"},
        {"required column missing", [&] { return insert("CUSTOMER", {"CITY"}, {"Nowhere"}) != 1; }, "COMPANY_NAME"},
        {"unknown handle", [&] { return teDaHeader.QueryIfRecordExists(5, "SELECT ID FROM CUSTOMER", true) < 0; }, "not connected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        EXPECT_TRUE(c.failed());
        // One failure gives one message, so no layer reports the same error a second time.
        ASSERT_EQ(errors().size(), 1);
        EXPECT_TRUE(errors()[0].contains(c.inMessage, Qt::CaseInsensitive)) << errors()[0].toStdString();
    }
    // Without the flag the same failure shows nothing.
    messages.clear();
    // With the flag off the caller learns of the failure from the result alone.
    EXPECT_NE(teDaHeader.UpdateRecords(handle, "UPDAT CUSTOMER SET", false), 1);
    EXPECT_TRUE(messages.entries().empty());
    EXPECT_TRUE(teDaHeader.IsConnected(handle));    // and the connection survives all of it
}

TEST_F(DataAccess, MissingColumnOfADataSetGivesEmptyValueAndMessage)
{
    auto ds = query("SELECT ID, NAME FROM USER_LEVEL ORDER BY ID");
    ASSERT_TRUE(ds && !ds->eof());
    EXPECT_TRUE(ds->hasField("name"));
    EXPECT_FALSE(ds->hasField("NOPE"));
    EXPECT_EQ(ds->asString("NOPE"), "");
    // A number read from a missing column is 0, the same as a real zero, so the message and
    // lastError() are what reveal the mistake.
    EXPECT_EQ(ds->asInteger("NOPE"), 0);
    EXPECT_TRUE(ds->lastError().contains("NOPE"));
    // One from asString() and one from asInteger(). The two hasField() calls add none, so that is
    // the quiet way to ask for a column.
    EXPECT_EQ(errors().size(), 2);
    while (!ds->eof())
        ds->next();
    EXPECT_EQ(ds->asString("NAME"), "");            // past the end: empty, no crash
}

TEST_F(DataAccess, UnreachableDatabasesFailWithTheirReason)
{
    // The folder does not exist either, so the file cannot be opened or created there.
    const QString missing = QDir(db->folder()).filePath("absent/none.fdb");
    EXPECT_LT(teDaHeader.ConnectDB(missing, "SYSDBA", "", 0, true), 0);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].contains("none.fdb")) << errors()[0].toStdString();

    // Not a database at all.
    const QString junk = QDir(db->folder()).filePath("junk.fdb");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Large enough to be read as a database header, but with contents that are none.
    f.write(QByteArray(20000, 'x'));
    f.close();
    messages.clear();
    EXPECT_LT(teDaHeader.ConnectDB(junk, "SYSDBA", "", 0, true), 0);
    EXPECT_EQ(errors().size(), 1);

    // A server that does not answer.
    messages.clear();
    // Names a server on the local machine at port 1. The attempt must come back with a result and
    // one message.
    EXPECT_LT(teDaHeader.ConnectDB("127.0.0.1/1:/nowhere/x.fdb", "SYSDBA", "x", 0, true), 0);
    EXPECT_EQ(errors().size(), 1);
    messages.clear();
    EXPECT_LT(teDaHeader.ConnectDB("", "SYSDBA", "", 0, true), 0);
    EXPECT_EQ(errors().size(), 1);
    // None of the failed attempts may disturb the connection that was open before them.
    EXPECT_TRUE(teDaHeader.IsConnected(handle));
}

TEST_F(DataAccess, RelativePathResolvesAgainstTheSettingsFolderAndHandlesAreReused)
{
    // The relative name below is looked up in the folder of the settings file this variable names,
    // here the folder of the test database.
    qputenv("VANTREL_INI", QDir(db->folder()).filePath("vantrel.ini").toUtf8());
    const int second = teDaHeader.ConnectDB("vantrel.fdb", "", "", 0, true);
    // Removed right after connecting, because the variable applies to the whole process and would
    // affect later tests.
    qunsetenv("VANTREL_INI");
    ASSERT_GT(second, handle) << errors().join('\n').toStdString();
    // Finding the known level shows that the existing database was opened and not an empty one at
    // some other place.
    EXPECT_EQ(teDaHeader.QueryIfRecordExists(second, "SELECT ID FROM USER_LEVEL WHERE NAME = 'Administrator'", true), 1);
    teDaHeader.DisconnectDB(second, true);
    EXPECT_FALSE(teDaHeader.IsConnected(second));
    EXPECT_LT(teDaHeader.QueryIfRecordExists(second, "SELECT ID FROM USER_LEVEL", true), 0);
    EXPECT_TRUE(teDaHeader.IsConnected(handle));
    // The closed number is given to the next connection.
    const int again = teDaHeader.ConnectDB(db->location(), "SYSDBA", "", 0, true);
    // Handles are reused after closing, so code must not keep a number once it has disconnected
    // it: it may soon mean another connection.
    EXPECT_EQ(again, second);
    teDaHeader.DisconnectDB(again, true);
}

// A connection belongs to the thread that opened it: another thread is
// refused with the reason, and opens a copy of its own (same database and
// login) that it uses and closes; the original goes on working, and the
// copy's number is given out again. Read-only queries stop at a row limit.
// A report query that runs past the settings file's QUERY_SECONDS is
// cancelled by the database and fails with the reason; the connection goes
// on working, and a query within the time is untouched.
TEST_F(DataAccess, AReportQueryPastItsTimeIsCancelled)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("vantrel.ini");
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[REPORT]\nQUERY_SECONDS=1\n");
    }
    qputenv("VANTREL_INI", ini.toUtf8());
    // Messages are off, so the reason has to be read from lastError(). The final argument is the
    // row limit; with 0 the one-row query below still succeeds, so 0 does not mean that no rows
    // are allowed.
    const auto readOnly = [&](const QString &sql) {
        vn::DataSet *raw = nullptr;
        teDaHeader.QueryReadOnly(handle, sql, &raw, false, 0);
        return DataSetPtr(raw);
    };
    QElapsedTimer t;
    t.start();
    // A join of four copies without a condition grows with the fourth power of the row count: 200
    // rows would already give 1.6 billion combinations, far more than can be counted in one
    // second.
    const DataSetPtr endless = readOnly("SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, RDB$FIELDS D");
    const qint64 took = t.elapsed();
    const DataSetPtr quick = readOnly("SELECT COUNT(*) AS N FROM RDB$DATABASE");
    // Comes after both queries, so that the quick one also runs under the one-second limit.
    qunsetenv("VANTREL_INI");
    ASSERT_TRUE(endless);
    EXPECT_TRUE(endless->lastError().contains("the query ran longer than 1 s")) << endless->lastError().toStdString();
    // A wide margin above the limit of one second, so that a slow machine does not fail the test
    // while a query that was not cancelled does.
    EXPECT_LT(took, 30000);
    ASSERT_TRUE(quick);
    EXPECT_TRUE(quick->lastError().isEmpty()) << quick->lastError().toStdString();
    EXPECT_EQ(quick->asString("N"), "1");
}

TEST_F(DataAccess, ConnectionsBelongToTheirThreadAndAWorkerOpensItsOwn)
{
    const QString rows = "SELECT COUNT(*) AS N FROM USER_LEVEL";
    const int expected = count("SELECT ID FROM USER_LEVEL");
    ASSERT_GE(expected, 2);
    // Produces the numbers 1 to 20 without any table data, which is certain to exceed the limit of
    // 5 used below.
    const QString twenty = "WITH RECURSIVE R AS (SELECT 1 AS I FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM R WHERE I < 20) SELECT I FROM R";
    // Carries the worker's findings back to the main thread, where they are checked. The initial
    // values are those of a failure, so a step that was not reached does not pass for a success.
    struct Seen {
        QString foreign, foreignQuery, limited;
        int copy = -1, copyCount = -1, limitedRows = 0;
        bool copyClosed = false;
    };
    const auto onWorker = [&] {
        Seen s;
        std::unique_ptr<QThread> t(QThread::create([&] {
            vn::DataSet *raw = nullptr;
            teDaHeader.QueryReadOnly(handle, rows, &raw, false, 0);
            DataSetPtr ds(raw);
            s.foreign = ds ? ds->lastError() : QString("no data set");
            teDaHeader.QueryRecords(handle, rows, &raw, false);
            // The set of the previous call is deleted here. raw may be reused for the next call
            // because ownership has already moved to ds.
            ds.reset(raw);
            s.foreignQuery = ds ? ds->lastError() : QString("no data set");
            // The foreign handle is refused for queries but accepted as the model for a copy. The
            // copy is opened by this thread and so belongs to it.
            s.copy = teDaHeader.CloneConnection(handle, false);
            // Ends the worker early; the check that the copy's handle is greater than the original
            // then reports it.
            if (s.copy < 0)
                return;
            teDaHeader.QueryReadOnly(s.copy, rows, &raw, false, 0);
            ds.reset(raw);
            if (ds && ds->lastError().isEmpty() && !ds->eof())
                s.copyCount = ds->asString("N").toInt();
            teDaHeader.QueryReadOnly(s.copy, twenty, &raw, false, 5);
            ds.reset(raw);
            s.limited = ds ? ds->lastError() : QString("no data set");
            s.limitedRows = ds ? ds->recordCount() : -1;
            // Closed by the thread that opened it, before the thread ends.
            teDaHeader.DisconnectDB(s.copy, false);
            s.copyClosed = !teDaHeader.IsConnected(s.copy);
        }));
        t->start();
        // The worker writes to s by reference, so the function waits for it before s is returned.
        EXPECT_TRUE(t->wait(60000));
        return s;
    };
    const Seen first = onWorker();
    EXPECT_TRUE(first.foreign.contains("belongs to another thread")) << first.foreign.toStdString();
    EXPECT_TRUE(first.foreignQuery.contains("belongs to another thread")) << first.foreignQuery.toStdString();
    ASSERT_GT(first.copy, handle);
    EXPECT_EQ(first.copyCount, expected);
    EXPECT_TRUE(first.limited.contains("more than 5 rows")) << first.limited.toStdString();
    // Exceeding the limit fails the whole query. The first five rows are not handed out, so a
    // cut-off result cannot be mistaken for a full one.
    EXPECT_EQ(first.limitedRows, 0);
    EXPECT_TRUE(first.copyClosed);
    // The original connection is untouched; a second worker gets the number again.
    EXPECT_EQ(count("SELECT ID FROM USER_LEVEL"), expected);
    const Seen second = onWorker();
    // Getting the same number again shows that the first worker's connection was really released.
    EXPECT_EQ(second.copy, first.copy);
    EXPECT_EQ(second.copyCount, expected);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

} // namespace

TEST(DataAccessShutdown, ProcessEndsCleanlyWhenTheLibraryOutlivesTheApplication)
{
    // The probe gets a database of its own, which keeps it independent of the suite's open
    // connection.
    vntest::TempDatabase probeDb;
    ASSERT_TRUE(probeDb.ok()) << probeDb.error().toStdString();
    QProcess probe;
    // Runs as a separate process because the behaviour in question appears while a process is
    // ending, which a test cannot observe from inside itself.
    probe.start(QDir(vn::programFolder()).filePath("dataaccess_exit_probe"), {probeDb.path()});
    ASSERT_TRUE(probe.waitForFinished(60000));
    // Checked apart from the exit code, because after a crash the code has no meaning.
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << "the probe crashed at exit";
    // The code tells how far the probe came: 2 for wrong arguments, 3 if the library could not be
    // bound, 4 if the connection failed.
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
}
