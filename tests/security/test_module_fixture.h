#pragma once
// Shared set-up of the teSecurity tests: a fresh Firebird database, the
// module loaded through the generic loader (as every program file binds it),
// a private settings file for the cipher key, and a recording presenter that
// answers every message box.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

#include "bind/teDaHeader.h"
#include "bind/teScHeader.h"
#include "fbdb.h"
#include "modal.h"
#include "vn/messages.h"

class QWidget;

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace sctest {

class SecurityDb : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static vn::RecordingPresenter &messages();
    static vntest::TempDatabase &database();
    // Libraries bound while teSecurity.so was first loaded, in order.
    static QStringList loadOrder();

    // Runs SQL on the module's own connection (handle 0).
    static void exec(const QString &sql);
    static QVariant scalar(const QString &sql);
    static qint64 count(const QString &sql) { return scalar(sql).toLongLong(); }
    // EVENT texts of the rows with ID above `afterId`, in ID order.
    static QStringList eventsAfter(qint64 afterId);
    static qint64 lastEventId();

    // Adds a USERS row with the password enciphered by the module.
    static void addUser(const QString &userId, const QString &password, const QVariant &level,
                        const QVariant &disabled = 0);

    // Logs in through the real dialog with the given account (must succeed).
    static void loginAs(const QString &userId, const QString &password);

    // Runs `act` on the next modal window, then calls `open` (which shows it).
    template <class Open>
    static void withModal(std::function<void(QWidget *)> act, Open open)
    {
        vntest::onNextModal(std::move(act));
        open();
    }
};

// Types into a line edit and clicks a button of the given dialog; a missing
// control or a disabled button fails the test and stops the caller.
void setText(QWidget *dlg, const char *edit, const QString &text);
void click(QWidget *dlg, const char *button);
QString text(QWidget *dlg, const char *edit);

} // namespace sctest
