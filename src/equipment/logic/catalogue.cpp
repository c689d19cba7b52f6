/*
 * Checks and writes the catalogue's changes, one row per operation. An add or edit first tests the
 * lengths, then opens a transaction for the parent check, the name check and the write, and
 * commits; deletions share one routine that asks the operator between two checks for dependent
 * rows. The transaction is ended before a message box or event follows, so that no lock waits on
 * the operator and no event is lost with a rollback. Photos are written after the commit, through
 * their own data set.
 */
#include "logic/catalogue.h"

#include "bind/db_transaction.h"
#include "field_limits.h"
#include "service_calls.h"
#include "text.h"
#include "vn/picture.h"
#include "vn/row_gone.h"
#include "vn/sql.h"

namespace eq {

namespace {

QString lit(qint64 id) { return vn::sqlQuote(QString::number(id)); }

// Success: type-1 event and information; failure: type-3 event and error.
bool report(bool ok, const QString &done, const QString &failed, const QString &name)
{
    // The wording comes in two halves: done is a whole sentence, failed a phrase that follows
    // "Error while", so "adding category '%1'" with the name Pumps reads "Error while adding
    // category 'Pumps'." The answer is ok itself, so callers can return the report directly.
    if (ok) {
        mt::newEvent(done.arg(name) + QLatin1Char('.'), kModule, 1);
        mt::showMsg(done.arg(name) + QLatin1Char('!'), vn::mkInformation);
    } else {
        mt::newEvent(QStringLiteral("Error while ") + failed.arg(name) + QLatin1Char('.'), kModule, 3);
        mt::showMsg(QStringLiteral("Error occurred while ") + failed.arg(name) + QLatin1Char('!'), vn::mkError);
    }
    return ok;
}

// A row another workstation deleted: a warning and an error event.
void reportGone(const QString &failed, const QString &gone, const QString &name)
{
    const QString text = vn::rowGoneText(gone.arg(name));
    mt::newEvent(QStringLiteral("Error while ") + failed.arg(name) + QStringLiteral(": ") + text + QLatin1Char('.'),
                 kModule, 3);
    mt::showMsg(text + QLatin1Char('!'), vn::mkWarning);
}

// An update of one row: 1 row changed is success; none means another
// workstation deleted the row after it was read, which is said as such.
bool reportEdit(int changed, const QString &done, const QString &failed, const QString &gone,
                const QString &name)
{
    // A count of 1 is reported as done, 0 as a row that is gone, and -1, which callers also set
    // when the commit fails, as an error.
    if (changed != 0)
        return report(changed == 1, done, failed, name);
    reportGone(failed, gone, name);
    return false;
}

// A delete refused while rows one level down refer to the row. The check
// is made before the question and again, with the row locked, in the
// transaction that deletes it, so that what was added while the question
// was open is seen.
Deletion removeRow(const QString &dependents, const QString &refusal, const QString &question,
                   const QString &table, qint64 id, const QString &done, const QString &failed,
                   const QString &gone, const QString &name)
{
    const int found = mt::db::countRows(dependents);
    // A negative count means the rows could not be counted. It refuses the deletion too, but
    // without the warning, which would claim dependents that were not seen.
    if (found != 0) {
        if (found > 0)
            mt::showMsg(refusal, vn::mkWarning);
        return Deletion::Refused;
    }
    if (!mt::confirmYesCancel(question.arg(name)))
        return Deletion::Cancelled;
    // The transaction opens only after the answer, so no lock is held while the question is open.
    vn::DbTransaction tx;
    // 1 means the row is locked and 0 that it is gone. A transaction that did not open counts as
    // -1 and ends in the failure report below.
    const int locked = tx.isOpen() ? vn::DbTransaction::lockRow(table, id) : -1;
    if (locked == 0) {
        tx.rollback();
        reportGone(failed, gone, name);
        return Deletion::Failed;
    }
    // Counted again under the lock: 2 rows added while the question was open give 2 here and
    // refuse the deletion, while a lock that was not obtained gives -1 and skips the delete.
    const int again = locked == 1 ? mt::db::countRows(dependents) : -1;
    if (again > 0) {
        tx.rollback();
        mt::showMsg(refusal, vn::mkWarning);
        return Deletion::Refused;
    }
    // The chain stops at the first step that fails, so the commit is tried only after exactly one
    // row was deleted.
    const bool ok = again == 0 && mt::db::deleteRows(table, QStringLiteral("ID = %1").arg(lit(id))) == 1 && tx.commit();
    // Comes before report, whose event would otherwise be written inside the failed transaction
    // and be lost with it.
    tx.rollback();
    report(ok, done, failed, name);
    return ok ? Deletion::Deleted : Deletion::Failed;
}

// Whether the parent row an insert goes under is still there; false, with
// the reason said, when it is gone or cannot be read. Not locked: two
// workstations adding under one parent at once must both succeed.
bool parentPresent(vn::DbTransaction &tx, const QString &table, qint64 id, const QString &failed,
                   const QString &parent, const QString &name)
{
    // 1 means the parent is there, 0 that it is gone, and -1 that it could not be read, which
    // includes a transaction that did not open. Callers need no isOpen() test of their own before
    // this check.
    const int found =
        tx.isOpen() ? mt::db::countRows(QStringLiteral("SELECT ID FROM %1 WHERE ID = %2").arg(table, lit(id))) : -1;
    if (found != 1)
        tx.rollback();   // before the event, which the rollback would take back
    if (found == 0) {
        const QString text = vn::rowGoneText(parent);
        mt::newEvent(QStringLiteral("Error while ") + failed.arg(name) + QStringLiteral(": ") + text + QLatin1Char('.'),
                     kModule, 3);
        mt::showMsg(text + QLatin1Char('!'), vn::mkWarning);
    } else if (found < 0) {
        report(false, QString(), failed, name);
    }
    return found == 1;
}

// Writes PHOTO of one EQUIPMENT row through an editable data set; an empty
// photo clears the column. Shows "Photo insert error!" when it fails.
void storePhoto(qint64 id, const QByteArray &photo)
{
    // Both callers run this after their own commit, so a photo that fails leaves the name and
    // remark stored and the operation still reported as done.
    auto ds = mt::db::queryEditable(QStringLiteral("SELECT ID, PHOTO FROM EQUIPMENT WHERE ID = %1").arg(lit(id)));
    bool ok = ds && !ds->eof();
    if (ok) {
        ok = photo.isEmpty() ? ds->setNull(QStringLiteral("PHOTO")) : ds->setValue(QStringLiteral("PHOTO"), photo);
        // Only a result of 0 counts as stored, and a field value that was refused skips the call.
        ok = ok && ds->applyUpdates() == 0;
    }
    if (!ok)
        mt::showMsg(QStringLiteral("Photo insert error!"), vn::mkError);
}

// A photo of exactly kMaxPictureBytes still passes. The limit is shown in whole megabytes, as the
// integer division drops any fraction.
bool photoFits(const QByteArray &photo)
{
    if (photo.size() <= vn::kMaxPictureBytes)
        return true;
    mt::showMsg(QStringLiteral("The photo is larger than %1 MB. Please choose a smaller picture.")
                    .arg(vn::kMaxPictureBytes / (1024 * 1024)),
                vn::mkWarning);
    return false;
}

// The order is fixed, because callers pick the values by index: serial number 0, remark 1,
// material number 2, order number 3, customer ID 4. unitFits measures the same list that addUnit
// and editUnit write, so the remark is checked in its stored form.
QStringList unitValues(const UnitInput &in, bool adding)
{
    return {in.serialNo, mt::storedRemark(in.remark, !adding), in.materialNo, in.orderNo,
            QString::number(in.customerId)};
}

} // namespace

namespace {

// The warning for a name another row holds; empty when it is free.
QString takenMessage(Level level, const QString &value, qint64 excludeId)
{
    // Category names differ by more than case and surrounding blanks.
    struct Rule { const char *table; const char *column; const char *message; bool caseless; };
    // Indexed by the numeric value of Level (Category 0, Model 1, Unit 2), so the rows must stay
    // in the order of the enum.
    static const Rule rules[] = {
        {"EQUIPMENT_CATEGORY", "NAME", "Category Name already exists!", true},
        {"EQUIPMENT", "NAME", "Equipment Name already exists!", false},
        {"EQUIPMENT_UNIT", "SERIAL_NO", "Serial Number already exists!", false},
    };
    const Rule &r = rules[int(level)];
    const QString column = QLatin1String(r.column);
    // For categories, case and surrounding blanks are ignored on both sides: " pumps" typed
    // against a stored "Pumps " compares PUMPS with PUMPS and is taken. The other levels compare
    // the text as given. One arg() call fills all three places in a single pass, so a %1 inside
    // the value is not replaced.
    QString sql = r.caseless ? QStringLiteral("SELECT ID FROM %1 WHERE UPPER(TRIM(%2)) = UPPER(%3)")
                                   .arg(QLatin1String(r.table), column, vn::sqlQuote(value.trimmed()))
                             : QStringLiteral("SELECT ID FROM %1 WHERE %2 = %3")
                                   .arg(QLatin1String(r.table), column, vn::sqlQuote(value));
    // Without this, an edit that keeps its name would find its own row and be refused. The
    // condition gets its own arg() call before it is appended, so percent signs in the name stay
    // untouched.
    if (excludeId != -1)
        sql += QStringLiteral(" AND ID <> %1").arg(lit(excludeId));
    return mt::db::countRows(sql) > 0 ? QString::fromLatin1(r.message) : QString();
}

// The name check inside a write's transaction: a taken name ends the
// transaction before the warning shows, so no lock waits on the operator.
bool nameIsFreeIn(vn::DbTransaction &tx, Level level, const QString &value, qint64 excludeId)
{
    const QString taken = takenMessage(level, value, excludeId);
    if (taken.isEmpty())
        return true;
    tx.rollback();
    mt::showMsg(taken, vn::mkWarning);
    return false;
}

} // namespace

bool nameIsFree(Level level, const QString &value, qint64 excludeId)
{
    // Runs outside a write's transaction; adds and edits repeat the check through nameIsFreeIn,
    // because another workstation can take the name in between.
    const QString taken = takenMessage(level, value, excludeId);
    if (!taken.isEmpty())
        mt::showMsg(taken, vn::mkWarning);
    return taken.isEmpty();
}

bool categoryFits(const QString &name)
{
    return mt::fieldsFit(QStringLiteral("EQUIPMENT_CATEGORY"), {{"NAME", QStringLiteral("Category Name"), name}});
}

bool modelFits(const ModelInput &in, bool adding)
{
    // The photo is looked at only when both texts fit, so the operator sees one warning at a time.
    // The remark is measured as it will be stored, not as the box shows it.
    return mt::fieldsFit(QStringLiteral("EQUIPMENT"),
                         {{"NAME", QStringLiteral("Name"), in.name},
                          {"REMARK", QStringLiteral("Remark"), mt::storedRemark(in.remark, !adding)}})
           && photoFits(in.photo);
}

bool unitFits(const UnitInput &in, bool adding)
{
    const QStringList v = unitValues(in, adding);
    return mt::fieldsFit(QStringLiteral("EQUIPMENT_UNIT"),
                         {{"SERIAL_NO", QStringLiteral("Serial Number"), v[0]},
                          {"REMARK", QStringLiteral("Remark"), v[1]},
                          {"MATERIAL_NO", QStringLiteral("Material Number"), v[2]},
                          {"ORDER_NO", QStringLiteral("Order Number"), v[3]}});
}

// Adds and edits run their name check and their write in one transaction,
// so that both see the same rows.
bool addCategory(const QString &typed)
{
    // Stored without the blanks around it.
    const QString name = typed.trimmed();
    if (name.isEmpty() || !categoryFits(name))
        return false;
    vn::DbTransaction tx;
    if (!tx.isOpen() || !nameIsFreeIn(tx, Level::Category, name, -1))
        return false;
    const bool ok = mt::db::insert(QStringLiteral("EQUIPMENT_CATEGORY"), {QStringLiteral("NAME")}, {name}) == 1
                    && tx.commit();
    tx.rollback();
    return report(ok, QStringLiteral("New Category '%1' added"), QStringLiteral("adding category '%1'"), name);
}

bool editCategory(qint64 id, const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty() || !categoryFits(name))
        return false;
    vn::DbTransaction tx;
    // Passing id leaves the row itself out of the check, so Pumps can be changed to PUMPS.
    if (!tx.isOpen() || !nameIsFreeIn(tx, Level::Category, name, id))
        return false;
    int changed = mt::db::update(QStringLiteral("UPDATE EQUIPMENT_CATEGORY SET NAME = %1 WHERE ID = %2")
                                     .arg(vn::sqlQuote(name), lit(id)));
    // A failed commit must not pass as an edit: 1 becomes -1, which reportEdit shows as an error.
    // 0 stays 0 and is shown as a row that is gone.
    if (changed == 1 && !tx.commit())
        changed = -1;
    tx.rollback();
    return reportEdit(changed, QStringLiteral("Category '%1' edited"), QStringLiteral("editing category '%1'"),
                      QStringLiteral("Category '%1'"), name);
}

Deletion deleteCategory(qint64 id, const QString &name)
{
    return removeRow(QStringLiteral("SELECT ID FROM EQUIPMENT WHERE EQUIPMENT_CATEGORY_ID = %1").arg(lit(id)),
                     QStringLiteral("There are Equipments under this category. Delete is not allowed!"),
                     QStringLiteral("Are you sure to delete category '%1'?"), QStringLiteral("EQUIPMENT_CATEGORY"), id,
                     QStringLiteral("Category '%1' deleted"), QStringLiteral("deleting category '%1'"),
                     QStringLiteral("Category '%1'"), name);
}

bool addModel(qint64 categoryId, const ModelInput &in)
{
    if (in.name.isEmpty() || !modelFits(in, true))
        return false;
    const QString failed = QStringLiteral("adding equipment details '%1'");
    vn::DbTransaction tx;
    // The parent check comes first because it also catches a transaction that did not open.
    // Whichever check answers false has already rolled back and shown its message.
    if (!parentPresent(tx, QStringLiteral("EQUIPMENT_CATEGORY"), categoryId, failed, QStringLiteral("The category"), in.name)
        || !nameIsFreeIn(tx, Level::Model, in.name, -1))
        return false;
    const bool ok = mt::db::insert(QStringLiteral("EQUIPMENT"),
                                   {QStringLiteral("NAME"), QStringLiteral("REMARK"), QStringLiteral("EQUIPMENT_CATEGORY_ID")},
                                   {in.name, mt::storedRemark(in.remark, false), QString::number(categoryId)})
                    == 1;
    // The photo goes into the row this insert created (its ID from the
    // insert itself), never "the newest row", which another workstation
    // may have added meanwhile.
    const qint64 id = ok ? mt::db::lastInsertId() : -1;
    // The photo waits for this commit, so a photo that fails does not undo the new row.
    const bool stored = ok && tx.commit();
    tx.rollback();
    if (stored && !in.photo.isEmpty()) {
        if (id > 0)
            storePhoto(id, in.photo);
        else
            mt::showMsg(QStringLiteral("Photo insert error!"), vn::mkError);
    }
    return report(stored, QStringLiteral("New Equipment '%1' added"), failed, in.name);
}

bool editModel(qint64 id, const ModelInput &in)
{
    if (in.name.isEmpty() || !modelFits(in, false))
        return false;
    vn::DbTransaction tx;
    if (!tx.isOpen() || !nameIsFreeIn(tx, Level::Model, in.name, id))
        return false;
    int changed = mt::db::update(QStringLiteral("UPDATE EQUIPMENT SET NAME = %1, REMARK = %2 WHERE ID = %3")
                                     .arg(vn::sqlQuote(in.name), vn::sqlQuote(mt::storedRemark(in.remark, true)),
                                          lit(id)));
    if (changed == 1 && !tx.commit())
        changed = -1;
    tx.rollback();
    // Runs for an empty photo too, because that is how an edit removes the stored one. A photo
    // that is to stay has to be passed in again.
    if (changed == 1)
        storePhoto(id, in.photo);
    return reportEdit(changed, QStringLiteral("Equipment '%1' edited"),
                      QStringLiteral("editing equipment details '%1'"), QStringLiteral("Equipment '%1'"), in.name);
}

Deletion deleteModel(qint64 id, const QString &name)
{
    // Units of the model block the deletion; without any, the photo goes with the row that holds
    // it.
    return removeRow(QStringLiteral("SELECT ID FROM EQUIPMENT_UNIT WHERE EQUIPMENT_ID = %1").arg(lit(id)),
                     QStringLiteral("There are Equipment Units under this equipment. Delete is not allowed!"),
                     QStringLiteral("Are you sure to delete equipment '%1'?"), QStringLiteral("EQUIPMENT"), id,
                     QStringLiteral("Equipment '%1' deleted"), QStringLiteral("deleting equipment '%1'"),
                     QStringLiteral("Equipment '%1'"), name);
}

bool addUnit(qint64 modelId, const UnitInput &in)
{
    if (in.serialNo.isEmpty() || !unitFits(in, true))
        return false;
    const QString failed = QStringLiteral("adding equipment unit details '%1'");
    vn::DbTransaction tx;
    // The unit goes under its model and, when it has one, its customer.
    if (!parentPresent(tx, QStringLiteral("EQUIPMENT"), modelId, failed, QStringLiteral("The equipment"),
                    in.serialNo)
        || (in.customerId > 0
            && !parentPresent(tx, QStringLiteral("CUSTOMER"), in.customerId, failed, QStringLiteral("The customer"),
                           in.serialNo))
        || !nameIsFreeIn(tx, Level::Unit, in.serialNo, -1))
        return false;
    const QStringList v = unitValues(in, true);
    // EQUIPMENT_ID stands third among the columns but is not part of unitValues, so the model ID
    // is put between v[1] and v[2].
    const bool ok = mt::db::insert(QStringLiteral("EQUIPMENT_UNIT"),
                                   {QStringLiteral("SERIAL_NO"), QStringLiteral("REMARK"), QStringLiteral("EQUIPMENT_ID"),
                                    QStringLiteral("MATERIAL_NO"), QStringLiteral("ORDER_NO"), QStringLiteral("CUSTOMER_ID")},
                                   {v[0], v[1], QString::number(modelId), v[2], v[3], v[4]})
                        == 1
                    && tx.commit();
    tx.rollback();
    return report(ok, QStringLiteral("New Equipment Unit '%1' added"), failed, in.serialNo);
}

bool editUnit(qint64 unitId, const UnitInput &in)
{
    if (in.serialNo.isEmpty() || !unitFits(in, false))
        return false;
    const QString failed = QStringLiteral("editing equipment unit details '%1'");
    vn::DbTransaction tx;
    // The customer check also covers a transaction that did not open, but it runs only for a
    // customer ID above 0, so isOpen() is tested as well. The model is not checked, because an
    // edit does not move the unit to another one.
    if ((in.customerId > 0
         && !parentPresent(tx, QStringLiteral("CUSTOMER"), in.customerId, failed, QStringLiteral("The customer"),
                        in.serialNo))
        || !tx.isOpen() || !nameIsFreeIn(tx, Level::Unit, in.serialNo, unitId))
        return false;
    const QStringList v = unitValues(in, false);
    int changed = mt::db::update(QStringLiteral("UPDATE EQUIPMENT_UNIT SET SERIAL_NO = %1, REMARK = %2, "
                                                "MATERIAL_NO = %3, ORDER_NO = %4, CUSTOMER_ID = %5 WHERE ID = %6")
                                     .arg(vn::sqlQuote(v[0]), vn::sqlQuote(v[1]), vn::sqlQuote(v[2]),
                                          vn::sqlQuote(v[3]), vn::sqlQuote(v[4]), lit(unitId)));
    // As in editCategory, only one changed row together with a successful commit counts as an
    // edit.
    if (changed == 1 && !tx.commit())
        changed = -1;
    tx.rollback();
    return reportEdit(changed, QStringLiteral("Equipment Unit '%1' edited"), failed,
                      QStringLiteral("Equipment Unit '%1'"), in.serialNo);
}

Deletion deleteUnit(qint64 id, const QString &serialNo)
{
    // Calibration records are the level below units, so a single one in CALIBRATION_HISTORY is
    // enough to refuse the deletion.
    return removeRow(QStringLiteral("SELECT ID FROM CALIBRATION_HISTORY WHERE EQUIPMENT_UNIT_ID = %1").arg(lit(id)),
                     QStringLiteral("There are Calibration records under this equipment unit. Delete is not allowed!"),
                     QStringLiteral("Are you sure to delete equipment unit '%1'?"), QStringLiteral("EQUIPMENT_UNIT"),
                     id, QStringLiteral("Equipment Unit '%1' deleted"), QStringLiteral("deleting equipment unit '%1'"),
                     QStringLiteral("Equipment Unit '%1'"), serialNo);
}

} // namespace eq
