/*
 * Connects one database for the whole test binary and gives tests short ways to query it, log a
 * user in and run scripts. The global environment makes the database and the bindings before the
 * first test, and the helpers rely on both. rows() does the reading; scalar(), loginAtLevel() and
 * executionIds() build on it. ScriptTest::SetUp() inserts a calibration with a step and a history
 * and points the module's executor at them, run() executes a script there, and TearDown() detaches
 * the executor from the fixture.
 */
#include "engine_env.h"

#include <QDir>
#include <memory>

#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"
#include "bind/teScHeader.h"
#include "modal.h"
#include "state/module_state.h"
#include "vn/dataset.h"
#include "vn/loader.h"
#include "vn/sql.h"

namespace enginetest {

namespace {

// Both members are null until SetUp(). Its assertions stop at the first failure, so a failed
// connect leaves services null.
struct EngineEnvironment : ::testing::Environment {
    std::unique_ptr<vntest::TempDatabase> db;
    std::unique_ptr<vn::BindingOrder> services;
    void SetUp() override
    {
        db = std::make_unique<vntest::TempDatabase>(false);
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        ASSERT_EQ(db->connect(), 0);
        // teDataAccess is bound by connect(); the others as the module binds them.
        services = std::make_unique<vn::BindingOrder>(
            std::initializer_list<vn::LibraryBinding *>{&teGnHeader.binding, &teDaHeader.binding, &teScHeader.binding});
        ASSERT_NE(teGnHeader.ShowMsg, nullptr) << "teGeneral.so not bound";
        ASSERT_NE(teScHeader.NewEvent, nullptr) << "teSecurity.so not bound";
    }
    void TearDown() override
    {
        // The database goes first, while the service libraries are still bound.
        db.reset();
        services.reset();
    }
};

// GoogleTest owns the environment and deletes it, so g_env must not be deleted. Registration runs
// during static initialisation, ahead of the tests.
EngineEnvironment *g_env = static_cast<EngineEnvironment *>(
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment));

} // namespace

// Valid only once the environment is set up; before that db is null.
vntest::TempDatabase &database() { return *g_env->db; }

// A failed query gives a test failure and an empty list, a query without matches just the empty
// list.
QList<QStringList> rows(const QString &sql)
{
    QList<QStringList> out;
    vn::DataSet *raw = nullptr;
    teDaHeader.QueryRecords(0, sql, &raw, false);
    std::unique_ptr<vn::DataSet> ds(raw);
    if (!ds) {
        ADD_FAILURE() << "query failed: " << sql.toStdString();
        return out;
    }
    const QStringList names = ds->fieldNames();
    for (; !ds->eof(); ds->next()) {
        QStringList row;
        for (const QString &n : names)
            row << ds->asString(n);
        out << row;
    }
    return out;
}

// No row gives an empty string, but a COUNT(*) without matches still has a row and gives "0".
QString scalar(const QString &sql)
{
    const auto r = rows(sql);
    return r.isEmpty() || r.first().isEmpty() ? QString() : r.first().first();
}

// fields and values pair up by position.
int insertRow(const QString &table, const QStringList &fields, const QStringList &values)
{
    if (teDaHeader.InsertRecord(0, table, fields, values, false) != 1) {
        ADD_FAILURE() << "insert into " << table.toStdString() << " failed";
        return -1;
    }
    return int(teDaHeader.GetLastInsertID(0));
}

// The level counts only when the account is created: a later call for the same user with another
// level logs in at the stored one.
void loginAtLevel(const QString &user, int level)
{
    // The cipher key goes beside the test database, not beside the program.
    if (qEnvironmentVariableIsEmpty("VANTREL_INI"))
        qputenv("VANTREL_INI", QDir(database().folder()).filePath(QStringLiteral("vantrel.ini")).toLocal8Bit());
    const QString password = user + QStringLiteral("Pw1");
    if (scalar(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USER_ID = ") + vn::sqlQuote(user)) == QLatin1String("0"))
        insertRow(QStringLiteral("USERS"),
                  {QStringLiteral("USER_ID"), QStringLiteral("USER_PASSWORD"), QStringLiteral("USER_LEVEL_ID"),
                   QStringLiteral("ACCOUNT_DISABLED")},
                  {user, teScHeader.Encrypt(password), QString::number(level), QStringLiteral("0")});
    vntest::onNextModal([&](QWidget *dlg) {
        vntest::setText(dlg, QStringLiteral("edtUserID"), user);
        vntest::setText(dlg, QStringLiteral("edtPassword"), password);
        vntest::click(dlg, QStringLiteral("bbLogin"));
    });
    // These assertions leave only this function, so a caller goes on after a failed login.
    ASSERT_TRUE(teScHeader.ShowLogin(0));
    ASSERT_EQ(teScHeader.GetSessionUserID(), user);
}

void logout()
{
    if (teScHeader.Logout && !teScHeader.GetSessionUserID().isEmpty())
        teScHeader.Logout();
}

QStringList RecordedEvents::texts() const
{
    QStringList out;
    for (const auto &e : events)
        out << e.second;
    return out;
}

QStringList RecordedEvents::textsOfKind(int kind) const
{
    QStringList out;
    for (const auto &e : events)
        if (e.first == kind)
            out << e.second;
    return out;
}

void ScriptTest::SetUp()
{
    ASSERT_TRUE(database().ok());
    scoped_ = new vn::ScopedPresenter(&presenter);
    const int calibration = insertRow(QStringLiteral("CALIBRATION"), {QStringLiteral("EQUIPMENT_ID"), QStringLiteral("NAME")},
                                      {QStringLiteral("1"), QStringLiteral("Procedure")});
    stepId = insertRow(QStringLiteral("CALIBRATION_STEP"),
                       {QStringLiteral("CALIBRATION_ID"), QStringLiteral("INDEX_NO"), QStringLiteral("NAME")},
                       {QString::number(calibration), QStringLiteral("1"), QStringLiteral("Step")});
    historyId = insertRow(QStringLiteral("CALIBRATION_HISTORY"),
                          {QStringLiteral("EQUIPMENT_UNIT_ID"), QStringLiteral("CALIBRATION_ID")},
                          {QStringLiteral("1"), QString::number(calibration)});
    ex.Init(&sink);
    // The executor outlives the test, so each value is set anew instead of relying on what an
    // earlier test left.
    ex.EquipmentId = 1;
    ex.EquipmentUnitId = 1;
    ex.CalibrationId = calibration;
    ex.CalibrationStepId = stepId;
    ex.CalibrationHistoryId = historyId;
    ex.DutAddress = -1;
    ex.StepMode = false;
    vn::process::moduleState().PauseRequested = false;
    vn::process::moduleState().SameTestSetup = false;
}

void ScriptTest::TearDown()
{
    // The sink is a member of the fixture and dies with it, so the executor must let go of it
    // here. The cast gives the null pointer a definite type.
    ex.Init(static_cast<vn::process::EventSink *>(nullptr));
    ex.StepMode = false;
    vn::process::moduleState().SimulationMode = true;
    delete scoped_;
}

// A refused dialect is a non-fatal failure, so the script is still executed. The error position is
// reset first to keep an earlier run's out.
bool ScriptTest::run(const QString &dialect, const QString &text, bool simulated)
{
    EXPECT_TRUE(ex.setDialect(dialect)) << dialect.toStdString();
    errorLine = errorColumn = 0;
    return ex.Execute(text, errorLine, errorColumn, simulated, false);
}

// DISTINCT folds the many rows of one run into one ID, and the filter keeps to this test's own
// history.
QStringList ScriptTest::executionIds(const QString &table) const
{
    QStringList ids;
    for (const QStringList &r : rows(QStringLiteral("SELECT DISTINCT EXECUTION_ID FROM ") + table
                                     + QStringLiteral(" WHERE CALIBRATION_HISTORY_ID = ") + QString::number(historyId)))
        ids << r.first();
    return ids;
}

} // namespace enginetest
