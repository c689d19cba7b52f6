/*
 * Forwards the maintenance windows' calls to function slots in three service headers. The slots
 * are tested through available() first, and a missing one turns into the function's own failure
 * value: false, null, 0, -1 or a refusal text. showMsg is the exception, as it falls back to
 * vn::showMessage without a report. In db, namedRows is built on query, whose data set belongs to
 * the caller.
 */
#include "service_calls.h"

#include "bind/teDaHeader.h"
#include "vn/loader.h"
#include "bind/teGnHeader.h"
#include "bind/teScHeader.h"
#include "vn/chooser.h"
#include "vn/picture.h"


namespace mt {

namespace {
constexpr int kHandle = 0;
constexpr bool kShowErrors = true;

template <class F>
bool available(F slot, const char *entry, const char *library)
{
    return vn::entryAvailable(slot != nullptr, entry, library, QStringLiteral("this window"));
}
// The entry name serves both as the slot member and, through #entry, as the text passed on for the
// report, so the two cannot drift apart.
#define MT_DA(entry) available(teDaHeader.entry, #entry, "teDataAccess.so")
#define MT_GN(entry) available(teGnHeader.entry, #entry, "teGeneral.so")
#define MT_SC(entry) available(teScHeader.entry, #entry, "teSecurity.so")

std::unique_ptr<vn::DataSet> runQuery(vn::entry::QueryRecords call, const QString &sql)
{
    // Starts as null, so a call that sets nothing yields an empty pointer, which callers must test
    // for.
    vn::DataSet *ds = nullptr;
    call(kHandle, sql, &ds, kShowErrors);
    return std::unique_ptr<vn::DataSet>(ds);
}
} // namespace

int showMsg(const QString &text, int kind, int buttons)
{
    if (teGnHeader.ShowMsg)
        return teGnHeader.ShowMsg(text, kind, buttons, 0);
    return vn::showMessage(text, kind, buttons);
}

bool confirmYesCancel(const QString &text)
{
    return showMsg(text, vn::mkConfirmation, vn::mbYes | vn::mbCancel) == vn::mrYes;
}

bool newEvent(const QString &text, const QString &module, int eventType)
{
    return MT_SC(NewEvent) && teScHeader.NewEvent(text, module, eventType);
}

bool featureAllowed(const QString &code)
{
    return MT_SC(CheckFeatureAccess) && teScHeader.CheckFeatureAccess(code);
}

bool checkAlphaNum(const QString &text)
{
    return MT_GN(CheckAlphaNum) && teGnHeader.CheckAlphaNum(text);
}

bool hashPassword(const QString &plain, QString *hash)
{
    // *hash stays untouched when the entry is missing, but is overwritten with the empty text when
    // hashing fails.
    if (!MT_SC(HashPassword))
        return false;
    *hash = teScHeader.HashPassword(plain);
    return !hash->isEmpty();
}

QString passwordPolicyProblem(const QString &plain)
{
    if (!MT_SC(PasswordPolicyProblem))
        return QStringLiteral("The password policy cannot be checked: teSecurity.so is not loaded.");
    return teScHeader.PasswordPolicyProblem(plain);
}

bool choosePicture(QWidget *parent, const QString &caption, QByteArray *jpeg)
{
    const QString path = vn::chooser().openFile(parent, caption, QString(),
                                                QStringLiteral("JPEG Image File (*.jpg);;JPEG Image File (*.jpeg)"));
    if (path.isEmpty())
        return false;
    const vn::PictureFile picture = vn::loadPictureFile(path);
    // *jpeg is written only after this test, so a refused or cancelled choice leaves the caller's
    // picture as it was.
    if (!picture.ok()) {
        showMsg(picture.error, vn::mkWarning);
        return false;
    }
    *jpeg = picture.jpeg;
    return true;
}

namespace db {

QList<Named> namedRows(const QString &sql, const QString &column)
{
    QList<Named> out;
    auto ds = query(sql);
    // ds is null when the query could not run; the list is then empty, just as it is when no row
    // matches.
    for (; ds && !ds->eof(); ds->next())
        out.append({ds->asInteger(QStringLiteral("ID")), ds->asString(column)});
    return out;
}

int countRows(const QString &sql)
{
    return MT_DA(QueryIfRecordExists) ? teDaHeader.QueryIfRecordExists(kHandle, sql, kShowErrors) : -1;
}

std::unique_ptr<vn::DataSet> query(const QString &sql)
{
    return MT_DA(QueryRecords) ? runQuery(teDaHeader.QueryRecords, sql) : nullptr;
}

std::unique_ptr<vn::DataSet> queryEditable(const QString &sql)
{
    return MT_DA(QueryRecordsEx) ? runQuery(teDaHeader.QueryRecordsEx, sql) : nullptr;
}

int insert(const QString &table, const QStringList &fields, const QStringList &values)
{
    // Answers 0 and not -1 without the entry: only 1 means stored here, while for update 0 means
    // that no row matched.
    return MT_DA(InsertRecord) ? teDaHeader.InsertRecord(kHandle, table, fields, values, kShowErrors) : 0;
}

qint64 lastInsertId()
{
    return MT_DA(GetLastInsertID) ? teDaHeader.GetLastInsertID(kHandle) : -1;
}

int update(const QString &sql)
{
    return MT_DA(UpdateRecords) ? teDaHeader.UpdateRecords(kHandle, sql, kShowErrors) : -1;
}

int deleteRows(const QString &table, const QString &condition)
{
    return MT_DA(DeleteRecords) ? teDaHeader.DeleteRecords(kHandle, table, condition, kShowErrors) : -1;
}

} // namespace db
} // namespace mt
