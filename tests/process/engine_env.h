#pragma once
// Shared set-up of the engine tests: one real Firebird database per test
// binary (connected as handle 0 through teDataAccess), the service
// libraries bound in the module's order, and helpers to run scripts through
// the module's executor and read rows back.
#include <QList>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "events/event_sink.h"
#include "executor/script_executor.h"
#include "fbdb.h"
#include "vn/messages.h"

namespace enginetest {

// The database of this test binary (created and connected before the first test).
vntest::TempDatabase &database();

// Rows of a query as lists of texts, one per selected column.
QList<QStringList> rows(const QString &sql);
QString scalar(const QString &sql);
// Inserts a row and returns its ID (-1 on failure, with a test failure).
int insertRow(const QString &table, const QStringList &fields, const QStringList &values);

// Logs `user` in through the real login dialog at a user level (1
// Administrator, 2 Supervisor, 3 Technician, 4 Operator), creating the
// account on first use with the password "<user>Pw1".
void loginAtLevel(const QString &user, int level);
// Logs out whoever is logged in.
void logout();

// An event sink that keeps what it receives.
struct RecordedEvents : vn::process::EventSink {
    std::vector<std::pair<int, QString>> events;   // kind, text (oldest first)
    QStringList results;
    void addEvent(const QString &message, int kind, const QDateTime &) override { events.emplace_back(kind, message); }
    void addResult(const QString &line) override { results << line; }
    QStringList texts() const;
    QStringList textsOfKind(int kind) const;
};

// A test with a recording presenter, a recording sink and a fresh run
// context on the module's executor (history and step of its own).
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `text` in `dialect`; true when it compiled.
    bool run(const QString &dialect, const QString &text, bool simulated = true);
    // Message texts shown so far (ShowMsg and plain boxes).
    QStringList messages() const { return presenter.texts(); }
    // The (single) execution id saved by this test's step, as text.
    QStringList executionIds(const QString &table) const;

    vn::RecordingPresenter presenter;
    RecordedEvents sink;
    vn::process::TdmScriptExecutor &ex = vn::process::scriptExecutor();
    int historyId = -1;
    int stepId = -1;
    int errorLine = 0, errorColumn = 0;

private:
    vn::ScopedPresenter *scoped_ = nullptr;
};

} // namespace enginetest
