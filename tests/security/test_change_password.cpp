// The change password dialog: its checks in order, the update and its events.
#include "test_module_fixture.h"

using namespace sctest;

namespace {
class ChangePassword : public SecurityDb {
protected:
    static void SetUpTestSuite()
    {
        SecurityDb::SetUpTestSuite();
        addUser(QStringLiteral("carol"), QStringLiteral("Carol1"), 1);
    }
    void SetUp() override
    {
        SecurityDb::SetUp();
        exec(QStringLiteral("UPDATE USERS SET USER_PASSWORD = '%1' WHERE USER_ID = 'carol'")
                 .arg(teScHeader.Encrypt(QStringLiteral("Carol1"))));
        if (teScHeader.GetSessionUserID() != QLatin1String("carol"))
            loginAs(QStringLiteral("carol"), QStringLiteral("Carol1"));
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
    struct Case {
        const char *cur, *nw, *confirm;
        const char *message;
        const char *focus;
        const char *afterCur, *afterNew, *afterConfirm;   // box texts after the press
    } cases[] = {
        {"", "", "", "Current Password cannot be blank!", "edtCurPwd", "", "", ""},
        {"Carol1", "", "x", "New Password cannot be blank!", "edtNewPwd", "Carol1", "", "x"},
        {"Carol1", "New1", "", "Confirm Password cannot be blank!", "edtConfirmPwd", "Carol1", "New1", ""},
        {"Carol 1", "New1", "New1", "Password should only contain alpha-numerical characters!", "edtCurPwd", "", "", ""},
        {"Carol1", "New1", "New!", "Password should only contain alpha-numerical characters!", "edtCurPwd", "", "", ""},
        {"Carol1", "New1", "new1", "New Password and Confirm Password do not match!", "edtNewPwd", "Carol1", "", ""},
        {"Wrong1", "New1", "New1", "Authentication Failed!\\nPlease enter your Current Password correctly.",
         "edtCurPwd", "", "", ""},
        {"carol1", "New1", "New1", "Authentication Failed!\\nPlease enter your Current Password correctly.",
         "edtCurPwd", "", "", ""},
    };
    const QString before = stored();
    const qint64 firstEvent = lastEventId();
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
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(eventsAfter(firstEvent),
              (QStringList{QStringLiteral("Change Password started."), QStringLiteral("Change Password closed.")}));
}

TEST_F(ChangePassword, NewPasswordIsStoredEncipheredAndEventsRecorded)
{
    const qint64 firstEvent = lastEventId();
    bool closed = false;
    withModal(
        [&](QWidget *dlg) {
            setText(dlg, "edtCurPwd", QStringLiteral("Carol1"));
            setText(dlg, "edtNewPwd", QStringLiteral("Fresh42"));
            setText(dlg, "edtConfirmPwd", QStringLiteral("Fresh42"));
            click(dlg, "bbChange");
            closed = !dlg->isVisible();
        },
        [] { teScHeader.ShowChangePassword(0); });
    EXPECT_TRUE(closed);
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Your password has been changed!")});
    EXPECT_EQ(messages().entries().front().kind, vn::mkInformation);
    EXPECT_EQ(stored(), teScHeader.Encrypt(QStringLiteral("Fresh42")));
    EXPECT_EQ(teScHeader.Decrypt(stored()), QStringLiteral("Fresh42"));
    EXPECT_EQ(eventsAfter(firstEvent),
              (QStringList{QStringLiteral("Change Password started."), QStringLiteral("User password changed."),
                           QStringLiteral("Change Password closed.")}));
}

TEST_F(ChangePassword, SamePasswordAgainIsAccepted)
{
    withModal(
        [&](QWidget *dlg) {
            setText(dlg, "edtCurPwd", QStringLiteral("Carol1"));
            setText(dlg, "edtNewPwd", QStringLiteral("Carol1"));
            setText(dlg, "edtConfirmPwd", QStringLiteral("Carol1"));
            click(dlg, "bbChange");
        },
        [] { teScHeader.ShowChangePassword(0); });
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Your password has been changed!")});
    EXPECT_EQ(stored(), teScHeader.Encrypt(QStringLiteral("Carol1")));
}
