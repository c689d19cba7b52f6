// The user checks without the window, in their order: each refusal names
// its reason and stores nothing.
#include "mt_test_support.h"

#include "logic/users.h"
#include "vn/row_gone.h"

using namespace mttest;

namespace {

// Builds records for us::save; the checks are called directly, and their warnings are read back
// from messages().
class UserLogic : public MaintDb {
protected:
    static us::UserRecord user(const QString &id)
    {
        // A record that save() accepts as it stands. Its 7-character password would be TooShort
        // for checkNewPassword, but save() does not apply that rule.
        us::UserRecord u;
        u.userId = id;
        u.password = QStringLiteral("Secret1");
        return u;
    }
};

TEST_F(UserLogic, SaveRefusesBadInputAndStoresNothing)
{
    ASSERT_EQ(us::save(true, user(QStringLiteral("dupe"))), us::Save::Saved);
    // Spoils one column of an otherwise good record whose ID is not taken, so a refusal can only
    // come from that column.
    auto with = [](const char *column, const QString &value) {
        us::UserRecord u = user(QStringLiteral("fresh"));
        u.text.insert(QString::fromLatin1(column), value);
        return u;
    };
    us::UserRecord badSalary = user(QStringLiteral("fresh"));
    badSalary.salary = QStringLiteral("1.2.3");
    // An empty leave count is refused as not a number, rather than being read as zero.
    us::UserRecord badLeave = user(QStringLiteral("fresh"));
    badLeave.leaveTaken = QString();
    struct Case {
        us::UserRecord u;
        us::Save result;
        const char *warning;
    } cases[] = {
        {user(QString()), us::Save::BlankUserId, "User ID cannot be blank!"},
        {with("EMAIL", QStringLiteral("a@b")), us::Save::BadEmail, "Invalid Email format!"},
        {badSalary, us::Save::BadNumber, "Salary must be a number!"},
        {badLeave, us::Save::BadNumber, "Leave Taken must be a number!"},
        {with("FULLNAME", QString(256, QLatin1Char('f'))), us::Save::TooLong,
         "Full Name is too long: at most 255 characters are allowed!"},
        {with("BLOOD_TYPE", QStringLiteral("ABCD")), us::Save::TooLong,
         "Blood Type is too long: at most 3 characters are allowed!"},
        {user(QString(256, QLatin1Char('u'))), us::Save::TooLong, "User ID is too long: at most 255 characters are allowed!"},
        {user(QStringLiteral("dupe")), us::Save::Duplicate, "User ID already exists!\\nPlease use a different User ID"},
    };
    // Counted after "dupe" was stored, so any difference at the end comes from the refused
    // records.
    const qint64 users = count(QStringLiteral("SELECT COUNT(*) FROM USERS"));
    for (Case &c : cases) {
        SCOPED_TRACE(c.warning);
        messages().clear();
        EXPECT_EQ(us::save(true, c.u), c.result);
        // The whole list is compared: a refusal shows exactly one warning. The lengths tried are
        // one over the limit, 256 for 255 and 4 for 3.
        EXPECT_EQ(messages().texts(), QStringList{QString::fromLatin1(c.warning)});
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM USERS")), users);
    // Updating a user that another workstation deleted meanwhile fails loudly.
    messages().clear();
    // False means update. No user "gone" exists, so there is no row to change and save() must not
    // report success.
    EXPECT_EQ(us::save(false, user(QStringLiteral("gone"))), us::Save::Failed);
    EXPECT_EQ(messages().texts().last(), vn::rowGoneText(QStringLiteral("User 'gone'")) + QLatin1Char('!'));
    EXPECT_EQ(messages().entries().back().kind, vn::mkWarning);
}

TEST_F(UserLogic, PasswordChecksInOrder)
{
    // Rows break later rules too, which pins the order: "a b" against "a c" is also a mismatch and
    // too short, yet NotAlphaNum wins, and "ab1" against "aB1" is short but reported as Mismatch,
    // so case counts.
    struct Case { QString nw, confirm; us::PasswordCheck result; } cases[] = {
        {{}, {}, us::PasswordCheck::NewBlank},
        {QStringLiteral("a1"), {}, us::PasswordCheck::ConfirmBlank},
        {QString(256, QLatin1Char('a')), QString(256, QLatin1Char('a')), us::PasswordCheck::TooLong},
        {QStringLiteral("a b"), QStringLiteral("a c"), us::PasswordCheck::NotAlphaNum},
        {QStringLiteral("ab1"), QStringLiteral("aB1"), us::PasswordCheck::Mismatch},
        {QStringLiteral("Short12"), QStringLiteral("Short12"), us::PasswordCheck::TooShort},   // below 8
        {QStringLiteral("Good1234"), QStringLiteral("Good1234"), us::PasswordCheck::Accepted},
    };
    // Only the first 8 characters go into the failure text, to keep the 256-character row
    // readable.
    for (const Case &c : cases)
        EXPECT_EQ(us::checkNewPassword(c.nw, c.confirm), c.result) << c.nw.left(8).toStdString();
}

} // namespace
