// The user manager through teUser's own entry point: a user created here
// logs in with the password set here, an administrator disables an account
// that then cannot log in, the set password dialog's checks, photos and
// every field round-tripping, deletes, and pages hidden by feature codes.
#include "logic/password_hash.h"
#include "mt_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "bind/teUsHeader.h"
#include "gui/scaled_picture.h"

using namespace mttest;
using sctest::click;
using sctest::setText;

namespace {

// Each test works the real dialogs by object name and then checks the USERS table. The helpers
// nest: withManager keeps the manager open while its handler selects users, sets passwords and
// clicks.
class UserManager : public MaintDb {
protected:
    static void SetUpTestSuite()
    {
        // This function hides the base class's one of the same name, so GoogleTest calls only
        // this; the base setup has to be run by hand, and first.
        MaintDb::SetUpTestSuite();
        // The binding belongs to the whole process, so it is bound only when nothing has done so
        // before.
        if (!teUsHeader.binding.loaded()) {
            ASSERT_TRUE(teUsHeader.binding.bind()) << "teUser.so not loadable";
        }
        // withManager calls this entry point without a check of its own.
        ASSERT_TRUE(teUsHeader.ShowUserManager);
    }
    // Shows the user manager modally and lets `act` work it.
    static void withManager(std::function<void(QWidget *)> act)
    {
        // Shows that the handler really ran; without it a manager that never opened would let
        // every check inside the handler be skipped unnoticed.
        bool ran = false;
        withModal(
            [&](QWidget *dlg) {
                ran = true;
                act(dlg);
                // A handler may have closed the manager itself. Otherwise No is queued before the
                // click, because the question about unsaved changes comes up while the click is
                // still being handled. Changes a test wants kept must be stored with bbUpdate
                // first.
                if (dlg->isVisible()) {
                    messages().queueAnswer(vn::mrNo);
                    click(dlg, "bbClose");
                }
            },
            [] { teUsHeader.ShowUserManager(0); });
        EXPECT_TRUE(ran);
    }
    static void select(QWidget *dlg, const QString &userId)
    {
        auto *list = vntest::child<QListWidget>(dlg, QStringLiteral("lbExploreList"));
        auto found = list->findItems(userId, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << userId.toStdString();
        // Changing the current item is what makes the manager load that user, and it can bring up
        // the question about unsaved changes. The ASSERT above leaves only this helper, so the
        // caller goes on after a missing user.
        list->setCurrentItem(found.first());
    }
    static void setPassword(QWidget *dlg, const QString &password)
    {
        // Scheduled before the click on bbSetPwd, which does not return while the password dialog
        // is open; that also keeps the captured reference valid. In this dialog bbClose confirms
        // the entry. The database is changed only when the manager's bbUpdate is clicked
        // afterwards.
        vntest::onNextModal([&](QWidget *pwd) {
            setText(pwd, "edtNewPwd", password);
            setText(pwd, "edtConfirmPwd", password);
            click(pwd, "bbClose");
        });
        click(dlg, "bbSetPwd");
    }
    // One login attempt through the real dialog; true when it logged in.
    static bool tryLogin(const QString &userId, const QString &password)
    {
        bool loggedIn = false;
        withModal(
            [&](QWidget *dlg) {
                setText(dlg, "edtUserID", userId);
                setText(dlg, "edtPassword", password);
                click(dlg, "bbLogin");
                // A refused login leaves the dialog open, and Cancel is then needed to let
                // ShowLogin return.
                if (dlg->isVisible())
                    click(dlg, "bbCancel");
            },
            [&] { loggedIn = teScHeader.ShowLogin(0); });
        // The session's user is compared as well, so a session left over from someone else does
        // not count as a login. After a success that session stays in place, and the caller has to
        // log the administrator in again.
        return loggedIn && teScHeader.GetSessionUserID() == userId;
    }
    static QVariant userColumn(const char *column, const QString &userId)
    {
        // Reads the table itself, so a test sees what was stored and not what the dialog shows.
        return scalar(QStringLiteral("SELECT %1 FROM USERS WHERE USER_ID = '%2'").arg(QLatin1String(column), userId));
    }
};

TEST_F(UserManager, ANewUserLogsInWithThePasswordSetHere)
{
    // Taken before the manager opens, so that the event check at the end sees only what this test
    // caused.
    const qint64 firstEvent = lastEventId();
    withManager([&](QWidget *dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Employee"));
        // With nobody selected the box is ticked. It is cleared further down, since nina could not
        // log in with a disabled account.
        EXPECT_TRUE(vntest::child<QCheckBox>(dlg, QStringLiteral("cxDisabled"))->isChecked());
        click(dlg, "bbNewUser");
        // One button serves both jobs: after New User it adds a row, otherwise it updates the
        // selected one.
        EXPECT_EQ(vntest::child<QPushButton>(dlg, QStringLiteral("bbUpdate"))->text(), QStringLiteral("&Add"));
        typeText(dlg, "edtUserID", QStringLiteral("nina"));
        // Comes after the user ID, because bbSetPwd is disabled right after New User, as the
        // password dialog's test checks.
        setPassword(dlg, QStringLiteral("Nina2024"));
        vntest::child<QCheckBox>(dlg, QStringLiteral("cxDisabled"))->setChecked(false);
        choose(vntest::child<QComboBox>(dlg, QStringLiteral("cbUserLevel")), QStringLiteral("Technician"));
        typeText(dlg, "edtFullName", QStringLiteral("Nina Novák"));
        // Drops earlier messages so the comparison below covers this click alone.
        messages().clear();
        click(dlg, "bbUpdate");
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("New user 'nina' added!")});
        EXPECT_FALSE(vntest::child<QListWidget>(dlg, QStringLiteral("lbExploreList"))
                         ->findItems(QStringLiteral("nina"), Qt::MatchExactly).isEmpty());
        EXPECT_EQ(sctest::text(dlg, "edtUserID"), QString());   // ready for the next user
        EXPECT_FALSE(vntest::child<QPushButton>(dlg, QStringLiteral("bbUpdate"))->isEnabled());
        // Nothing is left unsaved: closing asks nothing.
        messages().clear();
        // Closed here rather than by withManager, so that the silence can be checked; withManager
        // then finds the dialog hidden and leaves it.
        click(dlg, "bbClose");
        EXPECT_TRUE(messages().texts().isEmpty());
    });
    EXPECT_EQ(userColumn("FULLNAME", QStringLiteral("nina")).toString(), QStringLiteral("Nina Novák"));
    // The level is stored as the ID of its USER_LEVEL row, looked up by name here so that the test
    // does not depend on the numbering.
    EXPECT_EQ(userColumn("USER_LEVEL_ID", QStringLiteral("nina")).toInt(),
              count(QStringLiteral("SELECT ID FROM USER_LEVEL WHERE NAME = 'Technician'")));
    // Stored only as its salted hash.
    const QString stored = userColumn("USER_PASSWORD", QStringLiteral("nina")).toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("Nina2024")));
    // The salt makes each hash of the same password different, so it is verified and not compared
    // with an expected string.
    EXPECT_TRUE(sc::verifyPasswordHash(stored, QStringLiteral("Nina2024")));
    const QString mod = QStringLiteral("Security");
    // The full list in order: an extra, missing or swapped event fails the test.
    EXPECT_EQ(eventRowsAfter(firstEvent), (QList<EventRow>{{"User Manager started.", mod, 1},
                                                           {"New user 'nina' added.", mod, 3},
                                                           {"User Manager closed.", mod, 1}}));

    // Differs from the real password only in the case of its first letter, so passwords must be
    // compared case-sensitively.
    EXPECT_FALSE(tryLogin(QStringLiteral("nina"), QStringLiteral("nina2024")));
    EXPECT_TRUE(tryLogin(QStringLiteral("nina"), QStringLiteral("Nina2024")));
    // The successful login made nina the session's user; the administrator is put back for the
    // tests that follow.
    loginAtLevel(QStringLiteral("mtadmin"), 1);
}

TEST_F(UserManager, AccountsThatCannotLogIn)
{
    // addUser takes this 5-character password, which the password dialog would refuse as too
    // short.
    addUser(QStringLiteral("otto"), QStringLiteral("Otto1"), 4);
    // Kept to show later that updating other details does not touch the stored password.
    const QString cipher = userColumn("USER_PASSWORD", QStringLiteral("otto")).toString();
    // The administrator disables otto; the password stays what it was.
    withManager([&](QWidget *dlg) {
        select(dlg, QStringLiteral("otto"));
        // Confirms the account starts enabled, so the tick on the next line is a real change.
        EXPECT_FALSE(vntest::child<QCheckBox>(dlg, QStringLiteral("cxDisabled"))->isChecked());
        vntest::child<QCheckBox>(dlg, QStringLiteral("cxDisabled"))->setChecked(true);
        messages().clear();
        click(dlg, "bbUpdate");
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("User details of 'otto' updated!")});
        // A user added without Set Password gets an empty password.
        click(dlg, "bbNewUser");
        typeText(dlg, "edtUserID", QStringLiteral("nopass"));
        // Enabled on purpose: the missing password must be the only thing that keeps nopass out.
        vntest::child<QCheckBox>(dlg, QStringLiteral("cxDisabled"))->setChecked(false);
        click(dlg, "bbUpdate");
    });
    EXPECT_EQ(userColumn("ACCOUNT_DISABLED", QStringLiteral("otto")).toInt(), 1);
    EXPECT_EQ(userColumn("USER_PASSWORD", QStringLiteral("otto")).toString(), cipher);
    EXPECT_EQ(userColumn("ACCOUNT_DISABLED", QStringLiteral("nopass")).toInt(), 0);
    // toString() gives an empty string for NULL as well, so either form of "no password" passes.
    EXPECT_EQ(userColumn("USER_PASSWORD", QStringLiteral("nopass")).toString(), QString());
    // Otto's password is the right one, so only the disabled flag can refuse him. For nopass,
    // typing nothing equals what is stored and must still be refused, just like a wrong guess.
    struct Case { const char *user, *password; } cases[] = {{"otto", "Otto1"}, {"nopass", ""}, {"nopass", "x"}};
    for (const Case &c : cases) {
        messages().clear();
        EXPECT_FALSE(tryLogin(QString::fromLatin1(c.user), QString::fromLatin1(c.password))) << c.user;
        // A refusal has to tell the user something; the wording is not checked here.
        EXPECT_FALSE(messages().texts().isEmpty());
    }
    // With only the flag changed the same password works again, which proves that the flag was the
    // reason for the refusal.
    exec(QStringLiteral("UPDATE USERS SET ACCOUNT_DISABLED = 0 WHERE USER_ID = 'otto'"));
    EXPECT_TRUE(tryLogin(QStringLiteral("otto"), QStringLiteral("Otto1")));
    loginAtLevel(QStringLiteral("mtadmin"), 1);
}

TEST_F(UserManager, SetPasswordDialogChecksInOrderAndCancelKeepsThePassword)
{
    addUser(QStringLiteral("paula"), QStringLiteral("Paula123"), 4);
    const QString cipher = userColumn("USER_PASSWORD", QStringLiteral("paula")).toString();
    struct Case {
        // The last three fields are the state after a refusal: the edit that gets the focus and
        // the text left in both edits. A blank confirmation keeps the new password, "abc"; the
        // later refusals empty both edits. Several rows break more than one rule, such as "abc1"
        // with "abc!", which also differ, so the message shows which check comes first.
        const char *nw, *confirm, *message, *focus, *afterNew, *afterConfirm;
    } cases[] = {
        {"", "", "New Password cannot be blank!", "edtNewPwd", "", ""},
        {"abc", "", "Confirm Password cannot be blank!", "edtConfirmPwd", "abc", ""},
        {"ab c", "ab c", "Password should only contain alpha-numerical characters!", "edtNewPwd", "", ""},
        {"abc1", "abc!", "Password should only contain alpha-numerical characters!", "edtNewPwd", "", ""},
        {"Abc1", "abc1", "New Password and Confirm Password do not match!", "edtNewPwd", "", ""},
        {"Abc1234", "Abc1234", "Password must be at least 8 characters long!", "edtNewPwd", "", ""},
    };
    withManager([&](QWidget *dlg) {
        // Nobody selected, nobody to set a password for.
        auto *setPwd = vntest::child<QPushButton>(dlg, QStringLiteral("bbSetPwd"));
        EXPECT_FALSE(setPwd->isEnabled());
        select(dlg, QStringLiteral("paula"));
        EXPECT_TRUE(setPwd->isEnabled());
        // New User drops the selection, and the button goes off with it until a user is selected
        // again.
        click(dlg, "bbNewUser");
        EXPECT_FALSE(setPwd->isEnabled());
        select(dlg, QStringLiteral("paula"));
        vntest::onNextModal([&](QWidget *pwd) {
            EXPECT_EQ(pwd->windowTitle(), QStringLiteral("Password Dialog"));
            EXPECT_EQ(sctest::text(pwd, "edtNewPwd"), QString());   // the held password is not shown
            for (const Case &c : cases) {
                SCOPED_TRACE(c.message);
                messages().clear();
                setText(pwd, "edtNewPwd", QString::fromLatin1(c.nw));
                setText(pwd, "edtConfirmPwd", QString::fromLatin1(c.confirm));
                click(pwd, "bbClose");
                // A refusal must leave the dialog open, which also lets the loop try the next row
                // in the same dialog.
                EXPECT_TRUE(pwd->isVisible());
                EXPECT_EQ(messages().texts(), QStringList{QString::fromLatin1(c.message)});
                EXPECT_EQ(sctest::text(pwd, "edtNewPwd"), QLatin1String(c.afterNew));
                EXPECT_EQ(sctest::text(pwd, "edtConfirmPwd"), QLatin1String(c.afterConfirm));
                // The focus is compared only when the dialog has a focus widget to ask about.
                if (pwd->focusWidget()) {
                    EXPECT_EQ(pwd->focusWidget()->objectName(), QLatin1String(c.focus));
                }
            }
            // Leaves the password dialog without accepting anything; bbUpdate staying disabled
            // below shows that the manager holds no change.
            click(pwd, "BitBtn1");
        });
        click(dlg, "bbSetPwd");
        EXPECT_FALSE(vntest::child<QPushButton>(dlg, QStringLiteral("bbUpdate"))->isEnabled());
        // The same password as before is accepted (and stored as a hash).
        setPassword(dlg, QStringLiteral("Paula123"));
        EXPECT_TRUE(vntest::child<QPushButton>(dlg, QStringLiteral("bbUpdate"))->isEnabled());
        click(dlg, "bbUpdate");
    });
    const QString stored = userColumn("USER_PASSWORD", QStringLiteral("paula")).toString();
    // The stored text must differ although the password is the same, which shows that the row was
    // really written again.
    EXPECT_NE(stored, cipher);
    EXPECT_TRUE(sc::verifyPasswordHash(stored, QStringLiteral("Paula123")));
}

TEST_F(UserManager, EveryFieldAndThePhotoRoundTrip)
{
    addUser(QStringLiteral("rita"), QStringLiteral("Rita1"), 2);
    const QByteArray photo = jpegOf(Qt::magenta, 90, 120);
    // The file choice is queued before bbLoadPhoto is clicked, because the click asks for a file
    // name straight away.
    files().queue(writeFile(QStringLiteral("rita.jpg"), photo));
    // Apostrophe, double quotes, Greek and Chinese in one value: it survives only if the text is
    // never pasted into SQL unescaped nor squeezed through an 8-bit character set.
    const QString quoted = QStringLiteral("O'Hara \"Ρίτα\" 李");
    withManager([&](QWidget *dlg) {
        select(dlg, QStringLiteral("rita"));
        typeText(dlg, "edtFullName", quoted);
        typeText(dlg, "edtAddress2", QStringLiteral("Straße 5, ' --"));
        typeText(dlg, "edtEmail", QStringLiteral("rita@lab.example"));
        // Stored as the number 1234.5, which a double holds exactly, and shown with two decimals
        // as 1234.50 when the user is loaded again.
        typeText(dlg, "edtSalary", QStringLiteral("1234.5"));
        choose(vntest::child<QComboBox>(dlg, QStringLiteral("cbBloodType")), QStringLiteral("AB-"));
        choose(vntest::child<QComboBox>(dlg, QStringLiteral("cbCountry")), QStringLiteral("Germany"));
        choose(vntest::child<QComboBox>(dlg, QStringLiteral("cbSuperior")), QStringLiteral("mtadmin"));
        vntest::child<QRadioButton>(dlg, QStringLiteral("rbSexFemale"))->setChecked(true);
        vntest::child<QDateEdit>(dlg, QStringLiteral("dtpBirthDate"))->setDate(QDate(1990, 2, 28));
        click(dlg, "bbLoadPhoto");
        EXPECT_TRUE(vntest::child<vn::ScaledPicture>(dlg, QStringLiteral("iPhoto"))->hasImage());
        messages().clear();
        click(dlg, "bbUpdate");
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("User details of 'rita' updated!")});
    });
    // Compared byte for byte: the file's own JPEG data is stored, not a picture encoded anew.
    EXPECT_EQ(userColumn("PHOTO", QStringLiteral("rita")).toByteArray(), photo);
    EXPECT_EQ(userColumn("SEX", QStringLiteral("rita")).toInt(), 0);
    EXPECT_EQ(userColumn("BIRTH_DATE", QStringLiteral("rita")).toDate(), QDate(1990, 2, 28));
    EXPECT_EQ(userColumn("SALARY", QStringLiteral("rita")).toDouble(), 1234.5);
    // The box shows a user ID, but the column holds the numeric ID of that user's row.
    EXPECT_EQ(userColumn("SUPERIOR_ID", QStringLiteral("rita")).toInt(),
              count(QStringLiteral("SELECT ID FROM USERS WHERE USER_ID = 'mtadmin'")));
    // Shown again exactly; Clear then Update empties the photo.
    withManager([&](QWidget *dlg) {
        select(dlg, QStringLiteral("rita"));
        EXPECT_EQ(sctest::text(dlg, "edtFullName"), quoted);
        EXPECT_EQ(sctest::text(dlg, "edtAddress2"), QStringLiteral("Straße 5, ' --"));
        EXPECT_EQ(sctest::text(dlg, "edtSalary"), QStringLiteral("1234.50"));
        EXPECT_EQ(vntest::child<QComboBox>(dlg, QStringLiteral("cbBloodType"))->currentText(), QStringLiteral("AB-"));
        EXPECT_EQ(vntest::child<QComboBox>(dlg, QStringLiteral("cbSuperior"))->currentText(), QStringLiteral("mtadmin"));
        EXPECT_TRUE(vntest::child<QRadioButton>(dlg, QStringLiteral("rbSexFemale"))->isChecked());
        EXPECT_EQ(vntest::child<QDateEdit>(dlg, QStringLiteral("dtpBirthDate"))->date(), QDate(1990, 2, 28));
        EXPECT_TRUE(vntest::child<vn::ScaledPicture>(dlg, QStringLiteral("iPhoto"))->hasImage());
        click(dlg, "bbClearPhoto");
        click(dlg, "bbUpdate");
    });
    // Clearing must leave NULL, not an empty value. The check below shows that this second update
    // kept the other fields.
    EXPECT_TRUE(userColumn("PHOTO", QStringLiteral("rita")).isNull());
    EXPECT_EQ(userColumn("FULLNAME", QStringLiteral("rita")).toString(), quoted);
}

TEST_F(UserManager, DeleteAsksFirstAndUnsavedChangesAreOfferedOnLeaving)
{
    addUser(QStringLiteral("sam"), QStringLiteral("Sam1"), 4);
    addUser(QStringLiteral("tom"), QStringLiteral("Tom1"), 4);
    withManager([&](QWidget *dlg) {
        auto *total = vntest::child<QLabel>(dlg, QStringLiteral("lblTotalUser"));
        // Read before anything is deleted, as the base for the check on the label after tom has
        // gone.
        const int before = total->text().toInt();
        select(dlg, QStringLiteral("sam"));
        messages().clear();
        // Answers are queued before the click because the question is asked and answered inside
        // it. Cancel must keep the row and leave sam selected for the edit that follows.
        messages().queueAnswer(vn::mrCancel);
        click(dlg, "bbDelete");
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Are you sure you want to delete this user 'sam'?")});
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USER_ID = 'sam'")), 1);
        // Leaving sam with a change and answering Yes stores it on sam.
        typeText(dlg, "edtCity", QStringLiteral("Gent"));
        messages().clear();
        messages().queueAnswer(vn::mrYes);
        select(dlg, QStringLiteral("tom"));
        // Only the first message is compared, since storing the change may add its own message
        // after the question. value() gives an empty string when there is none, so the check fails
        // without a crash.
        EXPECT_EQ(messages().texts().value(0),
                  QStringLiteral("You did not save the changes to the previous user details.\\n"
                                 "Do you want to update the changes?"));
        // Checked while the manager is still open: the change is stored on leaving sam, not on
        // closing. Tom's city must stay NULL, so the edit did not slip over to the newly selected
        // user.
        EXPECT_EQ(userColumn("CITY", QStringLiteral("sam")).toString(), QStringLiteral("Gent"));
        EXPECT_TRUE(userColumn("CITY", QStringLiteral("tom")).isNull());
        messages().clear();
        messages().queueAnswer(vn::mrYes);
        click(dlg, "bbDelete");
        // Message 0 is the question and message 1 the result.
        EXPECT_EQ(messages().texts().value(1), QStringLiteral("User 'tom' has been deleted!"));
        EXPECT_EQ(total->text().toInt(), before - 1);
    });
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USER_ID = 'tom'")), 0);
}

TEST_F(UserManager, PagesFollowTheirFeatureCodes)
{
    // Only level 2 may see the page now, while the session runs at level 1. This is done before
    // the manager opens, so that the page is already off when it appears.
    exec(QStringLiteral("UPDATE FEATURE SET USER_LEVEL_IDS = '2' WHERE FEATURE_CODE = 'USER_MANAGER_EMPLOYMENT'"));
    withManager([&](QWidget *dlg) {
        auto *pages = vntest::child<QTabWidget>(dlg, QStringLiteral("pcUserDetails"));
        EXPECT_TRUE(pages->isTabVisible(0));
        EXPECT_TRUE(pages->isTabVisible(1));
        EXPECT_FALSE(pages->isTabVisible(2));
    });
    // Gives level 1 the page again, because the change is in the database and would reach any
    // later test that uses it.
    exec(QStringLiteral("UPDATE FEATURE SET USER_LEVEL_IDS = '1' WHERE FEATURE_CODE = 'USER_MANAGER_EMPLOYMENT'"));
}

} // namespace
