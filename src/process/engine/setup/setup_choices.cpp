/*
 * Keeps the state of a cascade of choices and turns the final choice into the identifiers a run
 * works with. A chosen category reads its models, a model reads its units and procedures, and a
 * unit reads its histories. Choices are stored as positions in the lists, so a position means
 * something only until its list is read again. open() comes first because it reads the categories,
 * and addHistory() or load() ends the sequence by filling the four public identifiers from the
 * chosen rows.
 */
#include "setup/setup_choices.h"

#include <QDate>

#include "bind/db_transaction.h"
#include "bind/teDaHeader.h"
#include "bind/teScHeader.h"
#include "data/query.h"
#include "executor/script_executor.h"
#include "library/script_library.h"
#include "library/text_parsing.h"
#include "services/service_calls.h"
#include "vn/messages.h"
#include "vn/row_gone.h"
#include "vn/sql.h"

namespace vn::process {

namespace {

// The statement must return columns called ID and NAME. A query that yields no record set gives an
// empty list, the same as one without rows.
QList<Choice> readChoices(const QString &sql)
{
    QList<Choice> out;
    auto ds = queryRecords(sql);
    for (; ds && !ds->eof(); ds->next())
        out.append({int(ds->asInteger(QStringLiteral("ID"))), ds->asString(QStringLiteral("NAME"))});
    return out;
}

bool inRange(int index, qsizetype size) { return index >= 0 && index < size; }

} // namespace

// An index outside the list gives -1, the same value the identifiers use for nothing chosen, so
// callers need no check of their own.
int SetupChoices::chosenId(const QList<Choice> &list, int index) const
{
    return inRange(index, list.size()) ? list[index].id : -1;
}

void SetupChoices::open()
{
    unitId = equipmentId = calibrationId = historyId = -1;
    categories_ = readChoices(QStringLiteral("SELECT ID, NAME FROM EQUIPMENT_CATEGORY ORDER BY NAME"));
    equipment_.clear();
    units_.clear();
    calibrations_.clear();
    histories_.clear();
    category_ = model_ = unit_ = calibration_ = history_ = -1;
}

void SetupChoices::chooseCategory(int index)
{
    category_ = inRange(index, categories_.size()) ? index : -1;
    model_ = -1;
    // Without a category the model list is emptied and no query runs.
    equipment_ = category_ < 0 ? QList<Choice>()
                               : readChoices(QStringLiteral("SELECT ID, NAME FROM EQUIPMENT WHERE EQUIPMENT_CATEGORY_ID = ")
                                             + vn::sqlInt(categories_[category_].id) + QStringLiteral(" ORDER BY NAME"));
}

// Reads the units and procedures of the model. The unit choice is dropped before the histories are
// refreshed, because the old position would otherwise pick a row from the new unit list, or lie
// outside it.
void SetupChoices::chooseEquipment(int index)
{
    model_ = inRange(index, equipment_.size()) ? index : -1;
    const int model = chosenId(equipment_, model_);
    units_.clear();
    unit_ = -1;
    if (model >= 0) {
        // The left join keeps units without a customer in the list, with an empty company name.
        auto ds = queryRecords(QStringLiteral(
            "SELECT U.ID, U.SERIAL_NO, C.COMPANY_NAME, U.MATERIAL_NO, U.ORDER_NO, U.REMARK FROM EQUIPMENT_UNIT U "
            "LEFT JOIN CUSTOMER C ON C.ID = U.CUSTOMER_ID WHERE U.EQUIPMENT_ID = %1 ORDER BY U.ID").arg(vn::sqlInt(model)));
        for (; ds && !ds->eof(); ds->next())
            units_.append({int(ds->asInteger(QStringLiteral("ID"))), ds->asString(QStringLiteral("SERIAL_NO")),
                           ds->asString(QStringLiteral("COMPANY_NAME")), ds->asString(QStringLiteral("MATERIAL_NO")),
                           ds->asString(QStringLiteral("ORDER_NO")), ds->asString(QStringLiteral("REMARK"))});
    }
    calibrations_ = model < 0 ? QList<Choice>()
                              : readChoices(QStringLiteral("SELECT ID, NAME FROM CALIBRATION WHERE EQUIPMENT_ID = ")
                                            + vn::sqlInt(model) + QStringLiteral(" ORDER BY NAME"));
    // The first procedure by name is preselected, so choosing a unit is then enough to enable New.
    calibration_ = calibrations_.isEmpty() ? -1 : 0;
    refreshHistories();
}

void SetupChoices::selectUnit(int index)
{
    unit_ = inRange(index, units_.size()) ? index : -1;
    refreshHistories();
}

// The list of histories does not depend on the procedure, but refreshing it clears the selected
// history. A history therefore has to be selected after the procedure, or loadEnabled() turns
// false again.
void SetupChoices::chooseCalibration(int index)
{
    calibration_ = inRange(index, calibrations_.size()) ? index : -1;
    refreshHistories();
}

void SetupChoices::selectHistory(int index)
{
    history_ = inRange(index, histories_.size()) ? index : -1;
}

// Without a unit this only empties the list and the selection, which is how chooseEquipment()
// clears the histories of the previous model.
void SetupChoices::refreshHistories()
{
    histories_.clear();
    history_ = -1;
    if (unit_ < 0)
        return;
    // Every history of the unit, whatever its procedure.
    auto ds = queryRecords(QStringLiteral("SELECT ID, CALIBRATION_DATE, PLACE, STAGE, CERTIFICATE_NO FROM CALIBRATION_HISTORY "
                                          "WHERE EQUIPMENT_UNIT_ID = %1 ORDER BY CALIBRATION_DATE, ID")
                               .arg(vn::sqlInt(units_[unit_].id)));
    for (; ds && !ds->eof(); ds->next()) {
        // A missing date is shown as empty text instead of being converted.
        const QString date = ds->isNull(QStringLiteral("CALIBRATION_DATE"))
                                 ? QString()
                                 : ds->asDateTime(QStringLiteral("CALIBRATION_DATE")).date().toString(QStringLiteral("yyyy-MM-dd"));
        histories_.append({int(ds->asInteger(QStringLiteral("ID"))), date, ds->asString(QStringLiteral("PLACE")),
                           ds->asString(QStringLiteral("STAGE")), ds->asString(QStringLiteral("CERTIFICATE_NO"))});
    }
}

bool SetupChoices::newEnabled() const
{
    return unit_ >= 0 && calibration_ >= 0;
}

bool SetupChoices::loadEnabled() const
{
    return unit_ >= 0 && history_ >= 0 && calibration_ >= 0;
}

// Checks the input, then looks up the unit and inserts the history in one transaction, and sets
// the identifiers only after the commit. A failure on the way leaves the previous identifiers as
// they were.
bool SetupChoices::addHistory(const NewCalibrationInput &input)
{
    if (input.testType != 1 && input.testType != 2) {
        vn::showPlainMessage(QStringLiteral("Please select the Test Type!"));
        return false;
    }
    // This also guards the list accesses below, since newEnabled() guarantees valid positions for
    // the unit and the procedure. No message is shown here.
    if (!newEnabled() || !teDaHeader.InsertRecord)
        return false;
    const QString user = teScHeader.GetSessionUserID ? teScHeader.GetSessionUserID() : QString();
    // The unit is checked in the transaction its history goes in: one
    // deleted elsewhere meanwhile gets no history.
    vn::DbTransaction tx;
    // 1 lets the insert go ahead and 0 means the unit is gone. With -1, when there is no
    // transaction or no look-up, the insert is skipped and the general error at the end is
    // reported.
    const int found = tx.isOpen() && teDaHeader.QueryIfRecordExists
                           ? teDaHeader.QueryIfRecordExists(0, QStringLiteral("SELECT ID FROM EQUIPMENT_UNIT WHERE ID = ")
                                                                   + vn::sqlInt(units_[unit_].id), true)
                           : -1;
    if (found == 0) {
        // Rolled back before the event is written, so the log entry survives, and before the
        // message, so no transaction stays open while the operator reads it.
        tx.rollback();
        const QString gone = vn::rowGoneText(QStringLiteral("Equipment Unit '%1'").arg(units_[unit_].serialNo));
        newEvent(QStringLiteral("Error while adding Calibration History: ") + gone + QLatin1Char('.'),
                 QStringLiteral("Process"), 3);
        showMsg(gone + QLatin1Char('!'), vn::mkWarning, vn::mbOK);
        return false;
    }
    const int result = found != 1 ? 0 : teDaHeader.InsertRecord(
        0, QStringLiteral("CALIBRATION_HISTORY"),
        {QStringLiteral("CALIBRATION_DATE"), QStringLiteral("PLACE"), QStringLiteral("EQUIPMENT_UNIT_ID"),
         QStringLiteral("CALIBRATION_ID"), QStringLiteral("REMARK"), QStringLiteral("USER_ID"), QStringLiteral("TEMPERATURE"),
         QStringLiteral("HUMIDITY"), QStringLiteral("CERTIFICATE_NO"), QStringLiteral("TEST_TYPE")},
        {QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), input.place, QString::number(units_[unit_].id),
         QString::number(calibrations_[calibration_].id), input.remark, user, input.temperature, input.humidity,
         input.certificateNo, QString::number(input.testType)},
        true);
    // The new row's own ID, as the insert returned it: the greatest ID may
    // belong to another workstation's insert.
    qint64 id = result == 1 && teDaHeader.GetLastInsertID ? teDaHeader.GetLastInsertID(0) : -1;
    // A failed commit is turned into the same -1 as a failed insert, so a single branch below
    // reports both.
    if (id >= 0 && !tx.commit())
        id = -1;
    tx.rollback();   // before the event, which the rollback would take back
    if (id < 0) {
        newEvent(QStringLiteral("Error while adding Calibration History."), QStringLiteral("Process"), 3);
        showMsg(QStringLiteral("Error occurred while adding Calibration History!"), vn::mkError, vn::mbOK);
        return false;
    }
    historyId = int(id);
    unitId = units_[unit_].id;
    equipmentId = chosenId(equipment_, model_);
    calibrationId = calibrations_[calibration_].id;
    newEvent(QStringLiteral("New Calibration History '") + QString::number(historyId) + QStringLiteral("' added."),
             QStringLiteral("Process"), 1);
    // A bench working through units of one model keeps the DUT's address;
    // a unit of another model is at another address, so the first DUT
    // selection of the new calibration asks.
    TdmScriptExecutor &ex = scriptExecutor();
    if (ex.DutEquipmentId != equipmentId)
        ex.DutAddress = -1;
    return true;
}

// For example, "0,1,B10" followed by CR and LF is first cut to "0,1,B10"; "0" is then dropped and
// the result is "1,B10,". An element such as "05" is dropped too, because only its first character
// counts. An empty answer proposes an empty text.
QString SetupChoices::proposedOptions(const QString &answer)
{
    // The instrument's line end is not part of the last option.
    QString text = answer;
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    QString proposed;
    if (text.isEmpty())
        return proposed;
    for (const QString &element : splitPieces(text, QStringLiteral(",")))
        if (!element.isEmpty() && !element.startsWith(QLatin1Char('0')))
            proposed += element + QLatin1Char(',');
    return proposed;
}

// Sets the identifiers first, then has the operator prepare and select the device, and finally
// offers its options for confirmation. Once loadEnabled() holds the result is true, even if no
// device was selected or the options were declined.
bool SetupChoices::load(const std::function<std::optional<QString>(const QString &)> &confirmOptions)
{
    if (!loadEnabled())
        return false;
    unitId = units_[unit_].id;
    equipmentId = chosenId(equipment_, model_);
    // The procedure is the one chosen in the list, not one read from the history, as the histories
    // shown may belong to any procedure of the unit.
    calibrationId = calibrations_[calibration_].id;
    historyId = histories_[history_].id;

    QString name;
    if (auto ds = queryRecords(QStringLiteral("SELECT NAME FROM EQUIPMENT WHERE ID = ") + vn::sqlInt(equipmentId));
        ds && !ds->eof())
        name = ds->asString(QStringLiteral("NAME"));
    vn::showPlainMessage(QStringLiteral("Please set the GPIB Address to 20 for the ") + name + QStringLiteral("."));

    TdmScriptExecutor &ex = scriptExecutor();
    // Forgetting the address makes the selection that follows ask for the device instead of
    // reusing the one from an earlier calibration.
    ex.DutAddress = -1;
    const int address = SelectEquipment(QStringLiteral("Please select the DUT:"), true);
    // Remembers which model the address belongs to; addHistory() compares against it to decide
    // whether the address can be kept.
    ex.DutEquipmentId = equipmentId;
    // Without a device there is nobody to ask.
    const QString answer = address >= 0 ? ReadResponse(address, QStringLiteral("*OPT?"), false) : QString();
    if (confirmOptions) {
        // The callback runs even without a device, with an empty proposal, so options can still be
        // typed in. A confirmed empty text is stored, whereas nullopt leaves the row untouched.
        if (const std::optional<QString> options = confirmOptions(proposedOptions(answer)); options && teDaHeader.UpdateRecords)
            teDaHeader.UpdateRecords(0, QStringLiteral("UPDATE CALIBRATION_HISTORY SET OPTIONS = ") + vn::sqlQuote(*options)
                                            + QStringLiteral(" WHERE ID = ") + vn::sqlInt(historyId), true);
    }
    return true;
}

} // namespace vn::process
