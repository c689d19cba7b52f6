// The login session through the real dialog. The module counts presses of
// Login until a login succeeds and warns once about a new cipher key, so the
// tests of this program run in the order written: the first one starts from
// a freshly loaded module.
#include "guards.h"
#include "logic/cipher.h"
#include "logic/cipher_key.h"
#include "logic/password_hash.h"
#include "test_module_fixture.h"
#include "vn/ini.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QThread>

#include <algorithm>

using namespace sctest;

namespace {
class Login : public SecurityDb {
protected:
    static void SetUpTestSuite()
    {
        SecurityDb::SetUpTestSuite();
        addUser(QStringLiteral("alice"), QStringLiteral("Alice1"), 2);
        addUser(QStringLiteral("bob"), QStringLiteral("Bob2"), 3);
        addUser(QStringLiteral("dora"), QStringLiteral("Dora4"), 2, 1);        // disabled
        addUser(QStringLiteral("ed"), QStringLiteral("Ed5"), 2, QVariant());   // ACCOUNT_DISABLED null
        addUser(QStringLiteral("fay"), QStringLiteral("Fay6"), 2, 0);
        // Two rows of one user ID, as a database upgraded with duplicates
        // keeps them (its unique index left out).
        exec(QStringLiteral("DROP INDEX UX_USERS_USER_ID"));
        addUser(QStringLiteral("twin"), QStringLiteral("Twin7"), 2);
        addUser(QStringLiteral("twin"), QStringLiteral("Twin7"), 2);           // two matching rows
        addUser(QStringLiteral("nolevel"), QStringLiteral("None8"), QVariant());
        exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_PASSWORD, USER_LEVEL_ID) VALUES ('blank', '', 2)"));
    }
    static QVariant lastActive(const char *user)
    {
        return scalar(QStringLiteral("SELECT LAST_ACTIVE FROM USERS WHERE USER_ID = '%1'").arg(QLatin1String(user)));
    }
    static QVariant userOfEvent(const QString &event, qint64 after)
    {
        return scalar(QStringLiteral("SELECT USER_ID FROM EVENTLOG WHERE EVENT = '%1' AND ID > %2 ORDER BY ID")
                          .arg(event).arg(after));
    }
    // One login dialog: each (user, password) pair is typed and Login pressed,
    // in turn, while the dialog stays open; then Cancel if it is still open.
    static bool attempts(const QList<QPair<QString, QString>> &tries, QStringList *stillOpen = nullptr)
    {
        bool result = false;
        withModal(
            [&](QWidget *dlg) {
                for (const auto &t : tries) {
                    if (!dlg->isVisible())
                        break;
                    setText(dlg, "edtUserID", t.first);
                    setText(dlg, "edtPassword", t.second);
                    click(dlg, "bbLogin");
                    if (stillOpen)
                        *stillOpen << (dlg->isVisible() ? QStringLiteral("open") : QStringLiteral("closed"));
                }
                if (dlg->isVisible())
                    click(dlg, "bbCancel");
            },
            [&] { result = teScHeader.ShowLogin(0); });
        return result;
    }
};
} // namespace

TEST_F(Login, LifecycleWithAttemptsCountedUntilALogin)
{
    // Loading the module bound its services first, in its own order, before
    // the loader's call for it returned.
    EXPECT_EQ(loadOrder(), (QStringList{QStringLiteral("teDataAccess.so"), QStringLiteral("teLocaleEN.so"),
                                        QStringLiteral("teGeneral.so"), QStringLiteral("teSecurity.so")}));

    // Nobody logged in at load.
    EXPECT_EQ(teScHeader.GetSessionUserID(), QString());
    teScHeader.Logout();   // nobody: changes nothing
    EXPECT_EQ(teScHeader.GetSessionUserID(), QString());
    const qint64 start = lastEventId();
    teScHeader.ShowChangePassword(0);
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("You must be logged in to change your password!")});
    EXPECT_TRUE(eventsAfter(start).isEmpty());

    // Attempt 1 is refused by the letters-and-digits check (boxes emptied,
    // dialog open), attempt 2 fails, attempt 3 succeeds.
    messages().clear();
    QStringList state;
    bool boxesEmptied = false;
    withModal(
        [&](QWidget *dlg) {
            setText(dlg, "edtUserID", QStringLiteral("alice;--"));
            setText(dlg, "edtPassword", QStringLiteral("x"));
            click(dlg, "bbLogin");
            boxesEmptied = text(dlg, "edtUserID").isEmpty() && text(dlg, "edtPassword").isEmpty();
            state << (dlg->isVisible() ? QStringLiteral("open") : QStringLiteral("closed"));
            setText(dlg, "edtUserID", QStringLiteral("alice"));
            setText(dlg, "edtPassword", QStringLiteral("wrong"));
            click(dlg, "bbLogin");
            state << (dlg->isVisible() ? QStringLiteral("open") : QStringLiteral("closed"));
            EXPECT_EQ(text(dlg, "edtUserID"), QStringLiteral("alice"));
            EXPECT_EQ(text(dlg, "edtPassword"), QString());
            EXPECT_EQ(dlg->focusWidget()->objectName(), QStringLiteral("edtPassword"));
            setText(dlg, "edtPassword", QStringLiteral("Alice1"));
            click(dlg, "bbLogin");
        },
        [&] { EXPECT_TRUE(teScHeader.ShowLogin(0)); });
    EXPECT_TRUE(boxesEmptied);
    EXPECT_EQ(state, (QStringList{QStringLiteral("open"), QStringLiteral("open")}));
    EXPECT_EQ(messages().texts(),
              (QStringList{QStringLiteral("User ID and Password should only contain alpha-numerical characters!"),
                           QStringLiteral("Authentication Failed!")}));
    EXPECT_EQ(messages().entries().at(0).kind, vn::mkWarning);
    EXPECT_EQ(teScHeader.GetSessionUserID(), QStringLiteral("alice"));
    EXPECT_EQ(eventsAfter(start), (QStringList{QStringLiteral("User starts login."),
                                               QStringLiteral("Login failed for user: alice"),
                                               QStringLiteral("User logged in.")}));
    // The first event carries the user before the login, the second the new one.
    EXPECT_EQ(userOfEvent(QStringLiteral("User starts login."), start).toString(), QString());
    EXPECT_EQ(userOfEvent(QStringLiteral("User logged in."), start).toString(), QStringLiteral("alice"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COMPUTER FROM EVENTLOG WHERE ID > %1 ORDER BY ID").arg(start)).toString(),
              QHostInfo::localHostName());
    EXPECT_FALSE(lastActive("alice").isNull());

    const qint64 loggedIn = lastEventId();
    teScHeader.Logout();
    EXPECT_EQ(teScHeader.GetSessionUserID(), QString());
    EXPECT_TRUE(lastActive("alice").isNull());
    // The log out is recorded under the user who left.
    EXPECT_EQ(eventsAfter(loggedIn), QStringList{QStringLiteral("User logged out.")});
    EXPECT_EQ(userOfEvent(QStringLiteral("User logged out."), loggedIn).toString(), QStringLiteral("alice"));

    // The successful login started the count again: a later login gets its
    // three attempts, and the third failure closes the dialog with a word.
    const qint64 before = lastEventId();
    state.clear();
    messages().clear();
    const QString nope = QStringLiteral("nope");
    EXPECT_FALSE(attempts({{QStringLiteral("alice"), nope}, {QStringLiteral("alice"), nope},
                           {QStringLiteral("alice"), nope}, {QStringLiteral("alice"), nope}},
                          &state));
    EXPECT_EQ(state, (QStringList{QStringLiteral("open"), QStringLiteral("open"), QStringLiteral("closed")}));
    const QString failed = QStringLiteral("Authentication Failed!");
    EXPECT_EQ(messages().texts(),
              (QStringList{failed, failed, failed, QStringLiteral("Three failed attempts: the login is closed.")}));
    // Three failures in a row also locked the account (its own test below).
    const QString failedEvent = QStringLiteral("Login failed for user: alice");
    EXPECT_EQ(eventsAfter(before),
              (QStringList{QStringLiteral("User starts login."), failedEvent, failedEvent,
                           QStringLiteral("Account alice locked for 15 minutes after three failed logins."), failedEvent,
                           QStringLiteral("User tried to login 3 times.")}));
    EXPECT_EQ(teScHeader.GetSessionUserID(), QString());
    exec(QStringLiteral("UPDATE USERS SET LOCKED_UNTIL = NULL WHERE USER_ID = 'alice'"));
}

TEST_F(Login, LettersAndDigitsRejectionNeverClosesTheDialog)
{
    QStringList state;
    EXPECT_FALSE(attempts({{QStringLiteral("a b"), QStringLiteral("x")}, {QStringLiteral("ok"), QStringLiteral("p'q")}},
                          &state));
    EXPECT_EQ(state, (QStringList{QStringLiteral("open"), QStringLiteral("open")}));
}

TEST_F(Login, AuthenticationCases)
{
    struct Case { const char *user, *password; bool ok; } cases[] = {
        {"dora", "Dora4", false},    // ACCOUNT_DISABLED = 1, right password
        {"ed", "Ed5", true},         // ACCOUNT_DISABLED null
        {"fay", "Fay6", true},       // ACCOUNT_DISABLED 0
        {"twin", "Twin7", false},    // two rows match
        {"fay", "fay6", false},      // passwords compare exactly
        {"blank", "", false},        // no password set: an empty one does not open it
        {"ghost", "Ghost1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        teScHeader.Logout();
        EXPECT_EQ(attempts({{QString::fromLatin1(c.user), QString::fromLatin1(c.password)}}), c.ok);
        EXPECT_EQ(teScHeader.GetSessionUserID(), c.ok ? QString::fromLatin1(c.user) : QString());
    }
    teScHeader.Logout();
}

TEST_F(Login, EventsCarryThePreviousAndTheNewUser)
{
    loginAs(QStringLiteral("alice"), QStringLiteral("Alice1"));
    const qint64 before = lastEventId();
    loginAs(QStringLiteral("bob"), QStringLiteral("Bob2"));
    EXPECT_EQ(userOfEvent(QStringLiteral("User starts login."), before).toString(), QStringLiteral("alice"));
    EXPECT_EQ(userOfEvent(QStringLiteral("User logged in."), before).toString(), QStringLiteral("bob"));
    teScHeader.Logout();
}

TEST_F(Login, CancelChangesNothing)
{
    loginAs(QStringLiteral("bob"), QStringLiteral("Bob2"));
    const QVariant stamp = lastActive("bob");
    ASSERT_FALSE(stamp.isNull());
    const bool granted = teScHeader.CheckFeatureAccess(QStringLiteral("PROCESS"));
    EXPECT_FALSE(attempts({}));
    EXPECT_EQ(teScHeader.GetSessionUserID(), QStringLiteral("bob"));
    EXPECT_EQ(lastActive("bob"), stamp);
    EXPECT_EQ(teScHeader.CheckFeatureAccess(QStringLiteral("PROCESS")), granted);   // same level kept
    teScHeader.Logout();
}

TEST_F(Login, NullUserLevelGrantsNothing)
{
    exec(QStringLiteral("INSERT INTO FEATURE (FEATURE_CODE, DISPLAY_NAME, USER_LEVEL_IDS) VALUES ('T_ANY', 'Any', '-1;0;1;2;3;4')"));
    loginAs(QStringLiteral("nolevel"), QStringLiteral("None8"));
    messages().clear();
    EXPECT_FALSE(teScHeader.CheckFeatureAccess(QStringLiteral("T_ANY")));
    EXPECT_TRUE(messages().entries().empty());
    teScHeader.Logout();
    loginAs(QStringLiteral("fay"), QStringLiteral("Fay6"));
    EXPECT_TRUE(teScHeader.CheckFeatureAccess(QStringLiteral("T_ANY")));
    teScHeader.Logout();
}

// A password stored by the cipher of earlier versions logs in once and is
// replaced at that login by its Argon2id hash, which later logins use.
TEST_F(Login, EncipheredPasswordIsRehashedAtItsFirstLogin)
{
    addUser(QStringLiteral("gina"), QStringLiteral("Gina2024"), 2);
    auto stored = [] { return scalar(QStringLiteral("SELECT USER_PASSWORD FROM USERS WHERE USER_ID = 'gina'")).toString(); };
    const QString enciphered = stored();
    ASSERT_EQ(enciphered, teScHeader.Encrypt(QStringLiteral("Gina2024")));

    loginAs(QStringLiteral("gina"), QStringLiteral("Gina2024"));
    teScHeader.Logout();
    const QString hash = stored();
    EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$"))) << hash.toStdString();
    EXPECT_TRUE(sc::verifyPasswordHash(hash, QStringLiteral("Gina2024")));
    EXPECT_FALSE(hash.contains(enciphered));

    // The hash lets the right password in, and only that one; a login does
    // not hash again.
    EXPECT_FALSE(attempts({{QStringLiteral("gina"), QStringLiteral("Gina2025")}}));
    loginAs(QStringLiteral("gina"), QStringLiteral("Gina2024"));
    teScHeader.Logout();
    EXPECT_EQ(stored(), hash);
    // Two accounts with the same password get different hashes (salted).
    addUser(QStringLiteral("gina2"), QStringLiteral("Gina2024"), 2);
    loginAs(QStringLiteral("gina2"), QStringLiteral("Gina2024"));
    teScHeader.Logout();
    EXPECT_NE(scalar(QStringLiteral("SELECT USER_PASSWORD FROM USERS WHERE USER_ID = 'gina2'")).toString(), hash);
}

// Three failed logins in a row lock the account for LOGIN_LOCKOUT_SECONDS,
// whatever is typed meanwhile; the lock is an event naming the account and
// ends by itself. A success in between starts the count again.
TEST_F(Login, ThreeFailuresLockTheAccountForTheSetTime)
{
    addUser(QStringLiteral("hal"), QStringLiteral("Hal90001"), 2);
    addUser(QStringLiteral("ivy"), QStringLiteral("Ivy90002"), 2);
    exec(QStringLiteral("UPDATE OR INSERT INTO SETTINGS (SETTING_KEY, SETTING_VALUE) "
                        "VALUES ('LOGIN_LOCKOUT_SECONDS', '5') MATCHING (SETTING_KEY)"));
    vntest::OnScopeExit defaults([] { exec(QStringLiteral("DELETE FROM SETTINGS WHERE SETTING_KEY = 'LOGIN_LOCKOUT_SECONDS'")); });
    const QString wrong = QStringLiteral("Wrong123");

    // Two failures, a success, two failures: no lock.
    EXPECT_FALSE(attempts({{QStringLiteral("ivy"), wrong}, {QStringLiteral("ivy"), wrong}}));
    loginAs(QStringLiteral("ivy"), QStringLiteral("Ivy90002"));
    teScHeader.Logout();
    EXPECT_FALSE(attempts({{QStringLiteral("ivy"), wrong}, {QStringLiteral("ivy"), wrong}}));
    loginAs(QStringLiteral("ivy"), QStringLiteral("Ivy90002"));
    teScHeader.Logout();

    const qint64 before = lastEventId();
    EXPECT_FALSE(attempts({{QStringLiteral("hal"), wrong}, {QStringLiteral("hal"), wrong}, {QStringLiteral("hal"), wrong}}));
    EXPECT_EQ(eventsAfter(before).filter(QStringLiteral("locked")),
              QStringList{QStringLiteral("Account hal locked for 5 seconds after three failed logins.")});
    QElapsedTimer locked;
    locked.start();

    // The right password is refused while the lock lasts, with a clear word.
    messages().clear();
    EXPECT_FALSE(attempts({{QStringLiteral("hal"), QStringLiteral("Hal90001")}}));
    EXPECT_TRUE(messages().texts().contains(
        QStringLiteral("This account is locked after three failed logins. Try again later.")))
        << messages().texts().join('|').toStdString();
    EXPECT_EQ(teScHeader.GetSessionUserID(), QString());
    ASSERT_LT(locked.elapsed(), 5000) << "the machine was too slow to see the lock";

    // After the set time it opens again.
    QThread::msleep(quint64(std::max<qint64>(0, 5300 - locked.elapsed())));
    loginAs(QStringLiteral("hal"), QStringLiteral("Hal90001"));
    teScHeader.Logout();
    EXPECT_EQ(count(QStringLiteral("SELECT COALESCE(FAILED_LOGINS, 0) FROM USERS WHERE USER_ID = 'hal'")), 0);
}

// The last test of the program: the warning is shown once per process.
TEST_F(Login, NewKeyBesidePasswordsOfAnotherKeyIsExplainedOnceBeforeTheLogin)
{
    // This process made the key: the test's settings file had none. A user
    // enciphered with another key stands for a database set up elsewhere.
    vn::IniFile ini(qEnvironmentVariable("VANTREL_INI"));
    ASSERT_TRUE(ini.load());
    const auto key = sc::parseCipherKey(ini.value(QStringLiteral("SECURITY"), QStringLiteral("KEY")).value_or(QString()));
    ASSERT_TRUE(key);
    exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_PASSWORD, USER_LEVEL_ID) VALUES ('carol', '%1', 2)")
             .arg(sc::encryptWithKey(QStringLiteral("Carol9"), std::uint16_t(*key ^ 0x5A5A))));
    vntest::OnScopeExit removeCarol([] { exec(QStringLiteral("DELETE FROM USERS WHERE USER_ID = 'carol'")); });

    messages().clear();
    QStringList shownBeforeDialog;
    withModal(
        [&](QWidget *dlg) {
            shownBeforeDialog = messages().texts();
            click(dlg, "bbCancel");
        },
        [] { EXPECT_FALSE(teScHeader.ShowLogin(0)); });
    ASSERT_EQ(shownBeforeDialog.size(), 1);
    EXPECT_EQ(messages().entries().at(0).kind, vn::mkWarning);
    for (const QString &part : {QStringLiteral("[SECURITY]"), qEnvironmentVariable("VANTREL_INI"),
                                QStringLiteral("another key")})
        EXPECT_TRUE(shownBeforeDialog[0].contains(part)) << part.toStdString();

    // Once: the next login says nothing of it.
    messages().clear();
    EXPECT_TRUE(attempts({{QStringLiteral("bob"), QStringLiteral("Bob2")}}));
    EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join('|').toStdString();
    teScHeader.Logout();
}
