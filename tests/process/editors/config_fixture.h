#pragma once
// The database editors' tests: the engine tests' database environment
// (one real Firebird database, the service libraries bound), a recording
// presenter and chooser per test, event log and login helpers.
#include "editor_fixture.h"
#include "engine_env.h"

class QWidget;

namespace configtest {

class ConfigTest : public editortest::EditorTest {
protected:
    void SetUp() override;
    void TearDown() override;   // logs out whoever a test logged in

    // A name no earlier test has used (the database is shared).
    static QString uniqueName(const QString &stem);
    static void exec(const QString &sql);
    static qint64 lastEventId();
    // "<type> <module>: <event>" of the event rows after `afterId`.
    static QStringList eventsAfter(qint64 afterId);
    // Logs `user` in through the real login dialog at a user level (1
    // Administrator, 2 Supervisor, 3 Technician, 4 Operator), creating the
    // account on first use with the password "<user>Pw1".
    void loginAtLevel(const QString &user, int level);
};

// Clicks a dialog's button when it is enabled; a test failure otherwise
// (and the dialog is then cancelled so the test goes on).
void clickIfEnabled(QWidget *dlg, const char *button);

} // namespace configtest
