#pragma once
// Shared set-up of the shell tests: the shell's libraries bound in its
// order for the whole test program, a fresh temporary settings file per
// test (through VANTREL_INI), the recorded message presenter, and drivers
// for the login dialog of teSecurity.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "vn/messages.h"

namespace shelltest {

// Writes the settings file with the given lines (a [GENERAL] header is not
// added: the lines are written as given).
void writeFile(const QString &path, const QStringList &lines);
QString readFile(const QString &path);

// Schedules the answer to the next login dialog: types the user ID and
// password and presses "Login", or presses "Cancel" when cancel is set.
void answerLogin(const QString &user, const QString &password, bool cancel = false);

// Adds a user with the given level name to the database on handle 0.
void addUser(const QString &userId, const QString &password, const QString &levelName);

// Base fixture: temp folder with VANTREL_INI pointing at <dir>/vantrel.ini,
// a recording presenter, and clean shell globals; disconnects and logs out
// afterwards.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString iniPath() const;
    QString dir() const { return tmp_.path(); }

    QTemporaryDir tmp_;
    vn::RecordingPresenter messages;
    std::unique_ptr<vn::ScopedPresenter> scoped_;
};

} // namespace shelltest
