/*
 * Reads, checks, stores and deletes rows of the USERS table for a user management window,
 * reporting each outcome through messages and, for changes, event log entries. save() is the entry
 * for writing: it hashes a new password, runs check(), then hands over to add() inside a
 * transaction or to update() on the existing row. load() fills a UserRecord with NULL columns
 * replaced by displayable defaults. Apart from the photo step after an insert, rows are addressed
 * by User ID through userCondition(). Results come back as enum values, so callers need not read
 * the message texts.
 */
#include "logic/users.h"

#include "bind/db_transaction.h"
#include "field_limits.h"
#include "service_calls.h"
#include "text.h"
#include "vn/picture.h"
#include "vn/row_gone.h"
#include "vn/sql.h"

namespace us {

namespace {
const QString kTable = QStringLiteral("USERS");
// The longest password the dialog accepts (the length of every edit box).
constexpr int kMaxPassword = 255;

// Quoting keeps an apostrophe in a User ID inside the literal instead of ending it.
QString userCondition(const QString &userId)
{
    return QStringLiteral("USER_ID = %1").arg(vn::sqlQuote(userId));
}

void warn(const QString &text) { mt::showMsg(text, vn::mkWarning); }

bool isNumber(const QString &text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

// A NULL or invalid date becomes 1 January 1900, so a loaded record holds a valid date in both
// date fields.
QDate dateOr1900(const vn::DataSet &ds, const QString &column)
{
    const QDate d = ds.isNull(column) ? QDate() : ds.asDateTime(column).date();
    return d.isValid() ? d : QDate(1900, 1, 1);
}

// Writes PHOTO of one USERS row; an empty photo clears it. False on failure.
bool storePhoto(vn::DataSet &ds, const QByteArray &photo)
{
    return photo.isEmpty() ? ds.setNull(QStringLiteral("PHOTO")) : ds.setValue(QStringLiteral("PHOTO"), photo);
}

// Names each column that update() and storePhoto() set, plus the row's ID; a new column written
// there must be added here too. Callers test the result both for null (the query failed) and for
// eof (no such row).
std::unique_ptr<vn::DataSet> editableRow(const QString &condition)
{
    QStringList columns{QStringLiteral("ID"), QStringLiteral("USER_PASSWORD"), QStringLiteral("ACCOUNT_DISABLED"),
                        QStringLiteral("SEX"), QStringLiteral("BIRTH_DATE"), QStringLiteral("JOINED_DATE"),
                        QStringLiteral("SALARY"), QStringLiteral("LEAVE_TAKEN"), QStringLiteral("PHOTO")};
    for (const TextColumn &t : kTextColumns)
        columns << QString::fromLatin1(t.column);
    for (const char *c : kIdColumns)
        columns << QString::fromLatin1(c);
    return mt::db::queryEditable(
        QStringLiteral("SELECT %1 FROM USERS WHERE %2").arg(columns.join(QStringLiteral(", ")), condition));
}

// The checks shared by Add and Update, in the window's order.
Save check(bool adding, const UserRecord &u, const QString &cipher)
{
    if (u.userId.isEmpty()) {
        warn(QStringLiteral("User ID cannot be blank!"));
        return Save::BlankUserId;
    }
    if (!mt::emailAccepted(u.value("EMAIL"))) {
        warn(QStringLiteral("Invalid Email format!"));
        return Save::BadEmail;
    }
    for (const auto &[label, value] : {std::pair{"Salary", u.salary}, std::pair{"Leave Taken", u.leaveTaken}})
        if (!isNumber(value)) {
            warn(QStringLiteral("%1 must be a number!").arg(QString::fromLatin1(label)));
            return Save::BadNumber;
        }
    // The password is measured by its hash, which is what gets stored, not by what was typed. It
    // is empty when an update keeps the old password.
    QList<mt::FieldText> lengths{{"USER_ID", QStringLiteral("User ID"), u.userId},
                                 {"USER_PASSWORD", QStringLiteral("Password"), cipher}};
    for (const TextColumn &t : kTextColumns)
        lengths.append({t.column, QString::fromLatin1(t.label), u.value(t.column)});
    if (!mt::fieldsFit(kTable, lengths))
        return Save::TooLong;
    if (u.photo.size() > vn::kMaxPictureBytes) {
        warn(QStringLiteral("The photo is larger than %1 MB. Please choose a smaller picture.")
                 .arg(vn::kMaxPictureBytes / (1024 * 1024)));
        return Save::TooLong;
    }
    // Only an add can collide; in an update the row with this User ID is the very one to be
    // changed. The query comes last, after the checks that need no lookup of existing rows.
    if (adding && mt::db::countRows(QStringLiteral("SELECT ID FROM USERS WHERE %1").arg(userCondition(u.userId))) > 0) {
        warn(QStringLiteral("User ID already exists!\\nPlease use a different User ID"));
        return Save::Duplicate;
    }
    // Here Saved means only that no check objected; nothing has been written yet.
    return Save::Saved;
}

// Inserts the row and commits the caller's transaction, then attaches the photo in a second step.
// Expects a record that has passed check().
Save add(vn::DbTransaction &tx, const UserRecord &u, const QString &cipher)
{
    // The insert passes each value as text, so a birth date of 1 January 1900 goes in as
    // 01.01.1900.
    const QString dateFormat = QStringLiteral("dd.MM.yyyy");
    const QStringList fields{
        "USER_ID", "USER_PASSWORD", "FULLNAME", "EMAIL", "IDENTITY_CARD_NO", "USER_LEVEL_ID", "BIRTH_DATE",
        "MARRITAL_STATUS", "BLOOD_TYPE", "RACE", "RELIGION", "SEX", "ADDRESS_LINE1", "ADDRESS_LINE2",
        "ADDRESS_LINE3", "CITY", "POSTAL_ZIP_CODE", "STATE_PROVINCE", "COUNTRY_ID", "HOME_PHONE", "MOBILE_PHONE",
        "EMPLOYEE_ID", "SUPERIOR_ID", "SALARY", "LEAVE_TAKEN", "SHIFT_ID", "JOINED_DATE", "JOB_POSITION_ID",
        "EPF_NO", "INCOME_TAX_NO", "SOCSO_NO", "CARD_NO", "ACCOUNT_DISABLED"};
    QStringList values;
    // Values are built by walking the field list, so both lists keep the same order and length
    // when a field is added.
    for (const QString &f : fields) {
        const QByteArray c = f.toLatin1();
        // The order of tests matters: USER_ID also ends in _ID and would be taken for a numeric
        // reference if it reached the suffix rule. SUPERIOR_ID goes through u.id() by that rule,
        // CARD_NO by name, while IDENTITY_CARD_NO matches neither and is stored as text.
        if (f == QLatin1String("USER_ID")) values << u.userId;
        else if (f == QLatin1String("USER_PASSWORD")) values << cipher;
        else if (f == QLatin1String("BIRTH_DATE")) values << u.birthDate.toString(dateFormat);
        else if (f == QLatin1String("JOINED_DATE")) values << u.joinedDate.toString(dateFormat);
        else if (f == QLatin1String("SEX")) values << (u.male ? QStringLiteral("1") : QStringLiteral("0"));
        else if (f == QLatin1String("SALARY")) values << u.salary;
        else if (f == QLatin1String("LEAVE_TAKEN")) values << u.leaveTaken;
        else if (f == QLatin1String("ACCOUNT_DISABLED")) values << (u.disabled ? QStringLiteral("1") : QStringLiteral("0"));
        else if (f.endsWith(QLatin1String("_ID")) || f == QLatin1String("CARD_NO")) values << QString::number(u.id(c.constData()));
        else values << u.value(c.constData());
    }
    // Anything but exactly one inserted row skips the commit and goes to the rollback.
    if (mt::db::insert(kTable, fields, values) != 1 || !tx.commit()) {
        tx.rollback();   // before the event, which the rollback would take back
        mt::newEvent(QStringLiteral("Error while adding user details."), kModule, 3);
        mt::showMsg(QStringLiteral("Error occurred while adding user details!"), vn::mkError);
        return Save::Failed;
    }
    // A photo chosen before Add is stored with the new row (by the ID the
    // insert gave it) rather than silently dropped.
    const qint64 id = mt::db::lastInsertId();
    // The user row is already committed, so a failure here costs only the photo: the error is
    // shown and the user still counts as added. Without a usable ID no row is fetched, which ends
    // in the same message.
    if (!u.photo.isEmpty()) {
        auto ds = id > 0 ? editableRow(QStringLiteral("ID = %1").arg(vn::sqlInt(id))) : nullptr;
        if (!ds || ds->eof() || !storePhoto(*ds, u.photo) || ds->applyUpdates() != 0)
            mt::showMsg(QStringLiteral("Photo insert error!"), vn::mkError);
    }
    mt::newEvent(QStringLiteral("New user '%1' added.").arg(u.userId), kModule, 3);
    mt::showMsg(QStringLiteral("New user '%1' added!").arg(u.userId), vn::mkInformation);
    return Save::Saved;
}

Save update(const UserRecord &u, const QString &cipher)
{
    auto ds = editableRow(userCondition(u.userId));
    // A row deleted in the meantime is told apart from a failed query: here the query worked but
    // found nothing, and the user gets a warning that says so.
    if (ds && ds->eof()) {
        const QString gone = vn::rowGoneText(QStringLiteral("User '%1'").arg(u.userId));
        mt::newEvent(QStringLiteral("Error while updating user details: ") + gone + QLatin1Char('.'), kModule, 3);
        mt::showMsg(gone + QLatin1Char('!'), vn::mkWarning);
        return Save::Failed;
    }
    bool ok = ds && !ds->eof();
    if (ok) {
        // The call stands before "&& ok" so that each column is set even after one has failed.
        // applyUpdates has it the other way round and is skipped after any failure, so no
        // half-filled row is written.
        for (const TextColumn &t : kTextColumns)
            ok = ds->setValue(QString::fromLatin1(t.column), u.value(t.column)) && ok;
        for (const char *c : kIdColumns)
            ok = ds->setValue(QString::fromLatin1(c), QString::number(u.id(c))) && ok;
        ok = ds->setValue(QStringLiteral("ACCOUNT_DISABLED"), u.disabled ? 1 : 0) && ok;
        ok = ds->setValue(QStringLiteral("SEX"), u.male ? 1 : 0) && ok;
        ok = ds->setValue(QStringLiteral("BIRTH_DATE"), u.birthDate) && ok;
        ok = ds->setValue(QStringLiteral("JOINED_DATE"), u.joinedDate) && ok;
        ok = ds->setValue(QStringLiteral("SALARY"), u.salary.toDouble()) && ok;
        ok = ds->setValue(QStringLiteral("LEAVE_TAKEN"), u.leaveTaken.toDouble()) && ok;
        // Without a new password the hash is empty, and writing it would wipe out the stored one.
        if (!u.password.isEmpty())
            ok = ds->setValue(QStringLiteral("USER_PASSWORD"), cipher) && ok;
        // An empty photo sets the column to NULL, so a caller that wants to keep the picture must
        // pass back the one load() returned.
        ok = storePhoto(*ds, u.photo) && ok;
        ok = ok && ds->applyUpdates() == 0;
    }
    if (!ok) {
        mt::newEvent(QStringLiteral("Error while updating user details."), kModule, 3);
        mt::showMsg(QStringLiteral("Error occurred while updating user details!"), vn::mkError);
        return Save::Failed;
    }
    mt::newEvent(QStringLiteral("User details of '%1' updated.").arg(u.userId), kModule, 1);
    mt::showMsg(QStringLiteral("User details of '%1' updated!").arg(u.userId), vn::mkInformation);
    return Save::Saved;
}
} // namespace

// The table name goes into the statement as given; it must name a table with ID and NAME columns.
QList<Named> lookup(const QString &table)
{
    return mt::db::namedRows(QStringLiteral("SELECT ID, NAME FROM %1 ORDER BY NAME").arg(table), QStringLiteral("NAME"));
}

QStringList userIds()
{
    QStringList out;
    // Excluding row -1 excludes nobody, as add() likewise counts only IDs above 0 as real.
    for (const Named &n : superiors(-1))
        out << n.name;
    return out;
}

// Leaves out one row, so that a user is not offered as their own superior. The name of each entry
// is the User ID.
QList<Named> superiors(qint64 exceptRowId)
{
    return mt::db::namedRows(QStringLiteral("SELECT ID, USER_ID FROM USERS WHERE ID <> %1 ORDER BY USER_ID")
                         .arg(vn::sqlInt(exceptRowId)),
                     QStringLiteral("USER_ID"));
}

// Gives nullopt both when the query fails and when no such user exists. The password field is not
// filled, so saving the record without a new password keeps the stored one.
std::optional<UserRecord> load(const QString &userId)
{
    auto ds = mt::db::query(QStringLiteral("SELECT * FROM USERS WHERE %1").arg(userCondition(userId)));
    if (!ds || ds->eof())
        return std::nullopt;
    UserRecord u;
    u.rowId = ds->asInteger(QStringLiteral("ID"));
    u.userId = ds->asString(QStringLiteral("USER_ID"));
    // Only a stored 1 disables the account; NULL counts as enabled.
    u.disabled = !ds->isNull(QStringLiteral("ACCOUNT_DISABLED")) && ds->asInteger(QStringLiteral("ACCOUNT_DISABLED")) == 1;
    // Only a stored 0 means female; anything else shows as male.
    u.male = ds->isNull(QStringLiteral("SEX")) || ds->asInteger(QStringLiteral("SEX")) != 0;
    for (const TextColumn &t : kTextColumns)
        u.text.insert(QString::fromLatin1(t.column), ds->asString(QString::fromLatin1(t.column)));
    // A NULL reference becomes -1, which cannot be confused with a real ID.
    for (const char *c : kIdColumns) {
        const QString col = QString::fromLatin1(c);
        u.ids.insert(col, ds->isNull(col) ? -1 : ds->asInteger(col));
    }
    // Amounts are shown with two decimals and a point, so 1234.5 becomes "1234.50", a form that
    // isNumber() accepts when the record is saved unchanged.
    for (auto [column, target] : {std::pair{"SALARY", &u.salary}, std::pair{"LEAVE_TAKEN", &u.leaveTaken}}) {
        const QString col = QString::fromLatin1(column);
        *target = ds->isNull(col) ? QStringLiteral("0.00") : QString::number(ds->asFloat(col), 'f', 2);
    }
    u.birthDate = dateOr1900(*ds, QStringLiteral("BIRTH_DATE"));
    u.joinedDate = dateOr1900(*ds, QStringLiteral("JOINED_DATE"));
    u.photo = ds->asBlob(QStringLiteral("PHOTO"));
    return u;
}

Save save(bool adding, const UserRecord &u)
{
    // A new password is stored only as its hash; when it cannot be hashed
    // nothing is stored. Without a new one an update keeps the stored value.
    QString hash;
    if (!u.password.isEmpty() && !mt::hashPassword(u.password, &hash)) {
        mt::showMsg(QStringLiteral("The password cannot be hashed; nothing was stored."), vn::mkError);
        return Save::NoCipher;
    }
    const QString &cipher = hash;
    // An update writes a single row through one applyUpdates call and opens no transaction here.
    if (!adding) {
        const Save checked = check(false, u, cipher);
        return checked != Save::Saved ? checked : update(u, cipher);
    }
    // An add runs its checks (the User ID among them) and its insert in one
    // transaction, so that both see the same rows.
    vn::DbTransaction tx;
    if (!tx.isOpen())
        return Save::Failed;
    const Save checked = check(true, u, cipher);
    return checked != Save::Saved ? checked : add(tx, u, cipher);
}

// Asks first and changes nothing on a refusal. Only a count of exactly one deleted row is a
// success; a user already removed by somebody else gives 0 and ends as Failed.
Deletion deleteUser(const QString &userId)
{
    if (!mt::confirmYesCancel(QStringLiteral("Are you sure you want to delete this user '%1'?").arg(userId)))
        return Deletion::Cancelled;
    if (mt::db::deleteRows(kTable, userCondition(userId)) == 1) {
        mt::newEvent(QStringLiteral("User '%1' deleted.").arg(userId), kModule, 1);
        mt::showMsg(QStringLiteral("User '%1' has been deleted!").arg(userId), vn::mkInformation);
        return Deletion::Deleted;
    }
    mt::newEvent(QStringLiteral("Error while deleting user."), kModule, 3);
    mt::showMsg(QStringLiteral("Error occurred while deleting user!"), vn::mkError);
    return Deletion::Failed;
}

// Judges a new password without storing it; the first failed test decides both the message and the
// result.
PasswordCheck checkNewPassword(const QString &newPwd, const QString &confirm)
{
    if (newPwd.isEmpty()) {
        warn(QStringLiteral("New Password cannot be blank!"));
        return PasswordCheck::NewBlank;
    }
    if (confirm.isEmpty()) {
        warn(QStringLiteral("Confirm Password cannot be blank!"));
        return PasswordCheck::ConfirmBlank;
    }
    // 255 characters still pass, 256 do not.
    if (newPwd.size() > kMaxPassword || confirm.size() > kMaxPassword) {
        warn(QStringLiteral("Password is too long: at most %1 characters are allowed!").arg(kMaxPassword));
        return PasswordCheck::TooLong;
    }
    // Tested before the comparison, so a forbidden character in only one of the two is reported as
    // such and not as a mismatch.
    if (!mt::checkAlphaNum(newPwd) || !mt::checkAlphaNum(confirm)) {
        warn(QStringLiteral("Password should only contain alpha-numerical characters!"));
        return PasswordCheck::NotAlphaNum;
    }
    if (newPwd != confirm) {
        warn(QStringLiteral("New Password and Confirm Password do not match!"));
        return PasswordCheck::Mismatch;
    }
    // The policy supplies the text of the warning; whatever it objects to, the result is TooShort.
    if (const QString problem = mt::passwordPolicyProblem(newPwd); !problem.isEmpty()) {
        warn(problem);
        return PasswordCheck::TooShort;
    }
    return PasswordCheck::Accepted;
}

} // namespace us
