// The change password dialog: its checks in order, the update and its events.
#include "guards.h"
#include "logic/password_hash.h"
#include "test_module_fixture.h"

using namespace sctest;

namespace {
// Drives the change password dialog as the user carol. SetUpTestSuite creates her once, and SetUp
// puts the same starting password back before each test, so no test depends on what another
// stored. Inside a test, withModal opens the dialog through ShowChangePassword and hands it to a
// callback that fills the boxes and presses the buttons. Afterwards the messages, the USERS row
// and the events recorded since lastEventId show what the dialog did.
class ChangePassword : public SecurityDb {
protected:
    static void SetUpTestSuite()
    {
        SecurityDb::SetUpTestSuite();
        addUser(QStringLiteral("carol"), QStringLiteral("Carol123"), 1);
    }
    void SetUp() override
    {
        SecurityDb::SetUp();
        // An earlier test may have changed the password, so it is written back before loginAs
        // needs it.
        exec(QStringLiteral("UPDATE USERS SET USER_PASSWORD = '%1' WHERE USER_ID = 'carol'")
                 .arg(teScHeader.Encrypt(QStringLiteral("Carol123"))));
        if (teScHeader.GetSessionUserID() != QLatin1String("carol"))
            loginAs(QStringLiteral("carol"), QStringLiteral("Carol123"));
        // Cleared last, so that messages from the login are not mixed with those a test compares
        // as a whole list.
        messages().clear();
    }
    static QString stored()
    {
        return scalar(QStringLiteral("SELECT USER_PASSWORD FROM USERS WHERE USER_ID = 'carol'")).toString();
    }
};
} // namespace

TEST_F(ChangePassword, EachFailingCheckInOrder)
{
    // Several rows break more than one rule, and the expected message shows which check comes
    // first. New1 against new1 is also under eight characters, yet the mismatch is reported:
    // equality is checked before length, and case counts.
    struct Case {
        const char *cur, *nw, *confirm;
        // The doubled backslash in the last two rows makes the expected text hold a backslash
        // followed by n, two characters and not a line break.
        const char *message;
        const char *focus;
        // A bad character or a wrong current password clears all three boxes, a mismatch or a
        // short password clears the two new ones, and a blank box leaves the others as typed.
        const char *afterCur, *afterNew, *afterConfirm;   // box texts after the press
    } cases[] = {
        {"", "", "", "Current Password cannot be blank!", "edtCurPwd", "", "", ""},
        {"Carol123", "", "x", "New Password cannot be blank!", "edtNewPwd", "Carol123", "", "x"},
        {"Carol123", "New1", "", "Confirm Password cannot be blank!", "edtConfirmPwd", "Carol123", "New1", ""},
        {"Carol 123", "New1", "New1", "Password should only contain alpha-numerical characters!", "edtCurPwd", "", "", ""},
        {"Carol123", "New1", "New!", "Password should only contain alpha-numerical characters!", "edtCurPwd", "", "", ""},
        {"Carol123", "New1", "new1", "New Password and Confirm Password do not match!", "edtNewPwd", "Carol123", "", ""},
        {"Carol123", "New1", "New1", "Password must be at least 8 characters long!", "edtNewPwd", "Carol123", "", ""},
        {"Wrong1", "NewPass1", "NewPass1", "Authentication Failed!\\nPlease enter your Current Password correctly.",
         "edtCurPwd", "", "", ""},
        {"carol123", "NewPass1", "NewPass1", "Authentication Failed!\\nPlease enter your Current Password correctly.",
         "edtCurPwd", "", "", ""},
    };
    const QString before = stored();
    const qint64 firstEvent = lastEventId();
    // Counts the rows really run, so a callback that never ran or stopped early fails the test
    // instead of passing with nothing checked.
    int shown = 0;
    withModal(
        [&](QWidget *dlg) {
            for (const Case &c : cases) {
                SCOPED_TRACE(c.message);
                messages().clear();
                setText(dlg, "edtCurPwd", QString::fromLatin1(c.cur));
                setText(dlg, "edtNewPwd", QString::fromLatin1(c.nw));
                setText(dlg, "edtConfirmPwd", QString::fromLatin1(c.confirm));
                click(dlg, "bbChange");
                EXPECT_TRUE(dlg->isVisible());
                EXPECT_EQ(messages().texts(), QStringList{QString::fromLatin1(c.message)});
                // front() on an empty container is undefined, and the expectation above does not
                // stop the test when no message came.
                if (!messages().entries().empty()) {
                    EXPECT_EQ(messages().entries().front().kind, vn::mkWarning);
                }
                EXPECT_EQ(dlg->focusWidget()->objectName(), QLatin1String(c.focus));
                EXPECT_EQ(text(dlg, "edtCurPwd"), QLatin1String(c.afterCur));
                EXPECT_EQ(text(dlg, "edtNewPwd"), QLatin1String(c.afterNew));
                EXPECT_EQ(text(dlg, "edtConfirmPwd"), QLatin1String(c.afterConfirm));
                ++shown;
            }
            click(dlg, "bbCancel");
        },
        [] { teScHeader.ShowChangePassword(0); });
    EXPECT_EQ(shown, int(std::size(cases)));
    // A refusal may not touch the stored password or leave an event of its own: opening and
    // closing are all that is recorded.
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(eventsAfter(firstEvent),
              (QStringList{QStringLiteral("Change Password started."), QStringLiteral("Change Password closed.")}));
}

TEST_F(ChangePassword, NewPasswordIsStoredHashedAndEventsRecorded)
{
    const qint64 firstEvent = lastEventId();
    bool closed = false;
    withModal(
        [&](QWidget *dlg) {
            setText(dlg, "edtCurPwd", QStringLiteral("Carol123"));
            setText(dlg, "edtNewPwd", QStringLiteral("Fresh4242"));
            setText(dlg, "edtConfirmPwd", QStringLiteral("Fresh4242"));
            click(dlg, "bbChange");
            closed = !dlg->isVisible();
        },
        [] { teScHeader.ShowChangePassword(0); });
    EXPECT_TRUE(closed);
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Your password has been changed!")});
    EXPECT_EQ(messages().entries().front().kind, vn::mkInformation);
    EXPECT_TRUE(stored().startsWith(QStringLiteral("$argon2id$"))) << stored().toStdString();
    // An Argon2 hash carries a random salt, so its text cannot be predicted; the stored value is
    // checked by verifying passwords against it.
    EXPECT_TRUE(sc::verifyPasswordHash(stored(), QStringLiteral("Fresh4242")));
    EXPECT_FALSE(sc::verifyPasswordHash(stored(), QStringLiteral("Carol123")));
    EXPECT_EQ(eventsAfter(firstEvent),
              (QStringList{QStringLiteral("Change Password started."), QStringLiteral("User password changed."),
                           QStringLiteral("Change Password closed.")}));
}

// No rule demands that the new password differ from the current one.
TEST_F(ChangePassword, SamePasswordAgainIsAccepted)
{
    withModal(
        [&](QWidget *dlg) {
            setText(dlg, "edtCurPwd", QStringLiteral("Carol123"));
            setText(dlg, "edtNewPwd", QStringLiteral("Carol123"));
            setText(dlg, "edtConfirmPwd", QStringLiteral("Carol123"));
            click(dlg, "bbChange");
        },
        [] { teScHeader.ShowChangePassword(0); });
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Your password has been changed!")});
    EXPECT_TRUE(sc::verifyPasswordHash(stored(), QStringLiteral("Carol123")));
}

// The minimum length is the named setting PASSWORD_MIN_LENGTH.
TEST_F(ChangePassword, MinimumLengthIsASetting)
{
    exec(QStringLiteral("UPDATE OR INSERT INTO SETTINGS (SETTING_KEY, SETTING_VALUE) "
                        "VALUES ('PASSWORD_MIN_LENGTH', '12') MATCHING (SETTING_KEY)"));
    // The row is removed however the test ends, because the test of the failing checks relies on a
    // minimum of 8.
    vntest::OnScopeExit defaults([] { exec(QStringLiteral("DELETE FROM SETTINGS WHERE SETTING_KEY = 'PASSWORD_MIN_LENGTH'")); });
    const QString before = stored();
    QStringList shown;
    withModal(
        [&](QWidget *dlg) {
            // Eleven12345 has 11 characters and is refused, Twelve123456 has exactly 12 and
            // passes, so the limit itself is allowed.
            for (const char *pwd : {"Eleven12345", "Twelve123456"}) {
                messages().clear();
                setText(dlg, "edtCurPwd", QStringLiteral("Carol123"));
                setText(dlg, "edtNewPwd", QString::fromLatin1(pwd));
                setText(dlg, "edtConfirmPwd", QString::fromLatin1(pwd));
                click(dlg, "bbChange");
                shown << messages().texts();
                // An accepted password closes the dialog, which must not be typed into again.
                if (!dlg->isVisible())
                    break;
            }
            if (dlg->isVisible())
                click(dlg, "bbCancel");
        },
        [] { teScHeader.ShowChangePassword(0); });
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Password must be at least 12 characters long!"),
                                  QStringLiteral("Your password has been changed!")}));
    EXPECT_NE(stored(), before);
    EXPECT_TRUE(sc::verifyPasswordHash(stored(), QStringLiteral("Twelve123456")));
}
