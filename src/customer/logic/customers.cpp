/*
 * Reads, checks and writes customer records for the customer window, and tells the user and the
 * event log how each attempt ended. load turns a row into display text in a Customer; save takes
 * the same structure back, checks it before a transaction is opened, then tests the name and
 * writes inside one transaction. Deletion counts the customer's equipment units twice, once before
 * asking the user and once with the customer's row locked. When an open transaction fails, it is
 * rolled back before an event is recorded or a message box waits for an answer.
 */
#include "logic/customers.h"

#include "bind/db_transaction.h"
#include "field_limits.h"
#include "service_calls.h"
#include "text.h"
#include "vn/row_gone.h"
#include "vn/sql.h"

#include <QDate>

namespace cm {

namespace {
const QString kTable = QStringLiteral("CUSTOMER");

// The value written for a column: REMARK with CR LF after every line.
QString stored(const Customer &c, const char *column)
{
    const QString v = c.value(column);
    // The length check and both kinds of write go through here, so the text that is measured is
    // the text that is stored.
    return qstrcmp(column, "REMARK") == 0 ? mt::storedRemark(v, true) : v;
}

void event(const QString &text, int type) { mt::newEvent(text, kModule, type); }
} // namespace

QList<Named> customers()
{
    return mt::db::namedRows(QStringLiteral("SELECT ID, COMPANY_NAME FROM CUSTOMER ORDER BY COMPANY_NAME"),
                     QStringLiteral("COMPANY_NAME"));
}

QList<Named> countries()
{
    return mt::db::namedRows(QStringLiteral("SELECT ID, NAME FROM COUNTRY ORDER BY NAME"), QStringLiteral("NAME"));
}

std::optional<Customer> load(qint64 id)
{
    // A failed query and a missing row both end as nullopt; the caller cannot tell them apart.
    auto ds = mt::db::query(QStringLiteral("SELECT * FROM CUSTOMER WHERE ID = %1").arg(vn::sqlInt(id)));
    if (!ds || ds->eof())
        return std::nullopt;
    Customer c;
    for (const TextColumn &t : kTextColumns) {
        const QString col = QString::fromLatin1(t.column);
        c.text.insert(col, ds->asString(col));
    }
    // The loop above copied these columns as the database gives them. They are replaced by their
    // display form here, so the loop has to run first.
    c.text[QStringLiteral("REMARK")] = mt::shownRemark(c.value("REMARK"));
    c.text[QStringLiteral("CREDIT_TERM")] =
        ds->isNull(QStringLiteral("CREDIT_TERM")) ? QStringLiteral("0") : c.value("CREDIT_TERM");
    // Fixed notation with two decimals: 1500.5 is shown as "1500.50".
    c.text[QStringLiteral("CREDIT_LIMIT")] = QString::number(ds->asFloat(QStringLiteral("CREDIT_LIMIT")), 'f', 2);
    // -1 stands for no country. save writes that number as it is, so a row may hold null or -1,
    // and both load alike.
    c.countryId = ds->isNull(QStringLiteral("COUNTRY_ID")) ? -1 : ds->asInteger(QStringLiteral("COUNTRY_ID"));
    return c;
}

// currentId matters only when adding is false. Saved is returned only after the commit has
// succeeded.
Save save(bool adding, qint64 currentId, Customer &c)
{
    const QString name = c.value("COMPANY_NAME");
    if (name.isEmpty()) {
        mt::showMsg(QStringLiteral("Company Name cannot be blank!"), vn::mkWarning);
        return Save::BlankName;
    }
    if (!mt::emailAccepted(c.value("EMAIL1"))) {
        mt::showMsg(QStringLiteral("Invalid Email format!"), vn::mkWarning);
        return Save::BadEmail;
    }
    // The defaults go into the caller's Customer before the later checks, so they are there even
    // when the save is then turned down.
    if (c.value("CREDIT_TERM").isEmpty())
        c.text[QStringLiteral("CREDIT_TERM")] = QStringLiteral("0");
    if (c.value("CREDIT_LIMIT").isEmpty())
        c.text[QStringLiteral("CREDIT_LIMIT")] = QStringLiteral("0.00");
    // The stored form is measured, so the line ends added to the remark count towards its limit.
    QList<mt::FieldText> lengths;
    for (const TextColumn &t : kTextColumns)
        lengths.append({t.column, QString::fromLatin1(t.label), stored(c, t.column)});
    if (!mt::fieldsFit(kTable, lengths))
        return Save::TooLong;
    // The name check and the write in one transaction, so that both see the
    // same rows.
    vn::DbTransaction tx;
    if (!tx.isOpen())
        return Save::Failed;
    QString duplicate = QStringLiteral("SELECT ID FROM CUSTOMER WHERE COMPANY_NAME = %1").arg(vn::sqlQuote(name));
    // An update must not collide with its own row: saving customer 7 under an unchanged name would
    // find row 7 itself without " AND ID <> 7".
    if (!adding)
        duplicate += QStringLiteral(" AND ID <> %1").arg(vn::sqlInt(currentId));
    if (mt::db::countRows(duplicate) > 0) {
        tx.rollback();   // no lock held while the warning shows
        mt::showMsg(QStringLiteral("Company Name already exists!"), vn::mkWarning);
        return Save::Duplicate;
    }
    const QString country = QString::number(c.countryId);
    if (adding) {
        QStringList fields, values;
        // This list is separate from kTextColumns: a column added there is updated and checked,
        // but is not inserted until it is named here too. DATE_TIME_CREATED is written only here.
        for (const char *col : {"COMPANY_NAME", "ADDRESS_LINE1", "ADDRESS_LINE2", "ADDRESS_LINE3", "CITY",
                                "POSTAL_ZIP_CODE", "STATE_PROVINCE", "COUNTRY_ID", "EMAIL1", "WEBSITE", "PHONE1",
                                "FAX1", "MOBILE_PHONE", "CONTACT_PERSON", "CREDIT_TERM", "CREDIT_LIMIT", "REMARK",
                                "DATE_TIME_CREATED", "CUSTOMER_CODE"}) {
            fields << QString::fromLatin1(col);
            if (qstrcmp(col, "COUNTRY_ID") == 0)
                values << country;
            else if (qstrcmp(col, "DATE_TIME_CREATED") == 0)
                values << QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
            else
                values << stored(c, col);
        }
        // One inserted row and a successful commit are both needed; the commit is not tried when
        // the insert reports anything else.
        if (mt::db::insert(kTable, fields, values) == 1 && tx.commit()) {
            event(QStringLiteral("New Customer '%1' added.").arg(name), 1);
            mt::showMsg(QStringLiteral("New Customer '%1' added!").arg(name), vn::mkInformation);
            return Save::Saved;
        }
        tx.rollback();   // before the event, which the rollback would take back
        event(QStringLiteral("Error while adding Customer details."), 3);
        mt::showMsg(QStringLiteral("Error occurred while adding Customer details!"), vn::mkError);
        return Save::Failed;
    }
    // The creation date is left out, so an update cannot change it.
    QStringList columns{QStringLiteral("ID"), QStringLiteral("COUNTRY_ID")};
    for (const TextColumn &t : kTextColumns)
        columns << QString::fromLatin1(t.column);
    auto ds = mt::db::queryEditable(QStringLiteral("SELECT %1 FROM CUSTOMER WHERE ID = %2")
                                        .arg(columns.join(QStringLiteral(", ")), vn::sqlInt(currentId)));
    // An open result without a row means that the customer no longer exists. A query that gave no
    // result at all goes on to the general error at the end.
    if (ds && ds->eof()) {
        tx.rollback();
        const QString gone = vn::rowGoneText(QStringLiteral("Customer '%1'").arg(name));
        event(QStringLiteral("Error while updating Customer details: ") + gone + QLatin1Char('.'), 3);
        mt::showMsg(gone + QLatin1Char('!'), vn::mkWarning);
        return Save::Failed;
    }
    bool ok = ds && !ds->eof();
    if (ok) {
        ds->setValue(QStringLiteral("COUNTRY_ID"), country);
        for (const TextColumn &t : kTextColumns)
            ds->setValue(QString::fromLatin1(t.column), stored(c, t.column));
        // The commit is tried only when applyUpdates returns 0; any other outcome falls through to
        // the rollback below.
        ok = ds->applyUpdates() == 0 && tx.commit();
    }
    if (ok) {
        event(QStringLiteral("Customer details of '%1' updated.").arg(name), 1);
        mt::showMsg(QStringLiteral("Customer details of '%1' updated!").arg(name), vn::mkInformation);
        return Save::Saved;
    }
    tx.rollback();
    event(QStringLiteral("Error while updating Customer details."), 3);
    mt::showMsg(QStringLiteral("Error occurred while updating Customer details!"), vn::mkError);
    return Save::Failed;
}

Deletion deleteCustomer(qint64 id, const QString &name)
{
    // Units keep their owner's ID; deleting the owner would leave them
    // pointing nowhere, so the delete waits until no unit refers to it.
    const QString unitsSql = QStringLiteral("SELECT ID FROM EQUIPMENT_UNIT WHERE CUSTOMER_ID = %1").arg(vn::sqlInt(id));
    auto refuse = [] {
        mt::showMsg(QStringLiteral("There are Equipment Units of this Customer. Delete is not allowed!"), vn::mkWarning);
        return Deletion::Refused;
    };
    const int units = mt::db::countRows(unitsSql);
    // A count below zero is no usable answer, so the delete is refused without claiming that units
    // exist.
    if (units != 0)
        return units > 0 ? refuse() : Deletion::Refused;
    if (!mt::confirmYesCancel(QStringLiteral("Are you sure you want to delete this Customer '%1'?").arg(name)))
        return Deletion::Cancelled;
    // Checked again with the customer locked, in the transaction that
    // deletes it: a unit stored for this customer locks it as well.
    vn::DbTransaction tx;
    // 1 means that the row is locked and 0 that it is gone; -1 also covers a transaction that did
    // not open.
    const int locked = tx.isOpen() ? vn::DbTransaction::lockRow(kTable, id) : -1;
    // Ends the transaction before the message boxes below, so that nothing stays locked while the
    // user reads.
    if (locked != 1)
        tx.rollback();
    if (locked == 0) {
        const QString gone = vn::rowGoneText(QStringLiteral("Customer '%1'").arg(name));
        event(QStringLiteral("Error while deleting Customer: ") + gone + QLatin1Char('.'), 3);
        mt::showMsg(gone + QLatin1Char('!'), vn::mkWarning);
        return Deletion::Failed;
    }
    // Without a lock the count is not taken. The -1 is neither above 0 nor equal to 0, so it skips
    // both the refusal and the delete and reaches the common error at the end.
    const int again = locked == 1 ? mt::db::countRows(unitsSql) : -1;
    if (again > 0) {
        tx.rollback();
        return refuse();
    }
    // Any number of deleted rows other than one is treated as a failure and rolled back.
    if (again == 0 && mt::db::deleteRows(kTable, QStringLiteral("ID = %1").arg(vn::sqlInt(id))) == 1 && tx.commit()) {
        event(QStringLiteral("Customer '%1' deleted.").arg(name), 1);
        mt::showMsg(QStringLiteral("Customer '%1' has been deleted!").arg(name), vn::mkInformation);
        return Deletion::Deleted;
    }
    tx.rollback();
    event(QStringLiteral("Error while deleting Customer."), 3);
    mt::showMsg(QStringLiteral("Error occurred while deleting Customer!"), vn::mkError);
    return Deletion::Failed;
}

} // namespace cm
