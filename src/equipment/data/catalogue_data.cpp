/*
 * Reads categories, models, units and customers with SELECT statements and turns the rows into
 * plain value structs, without writing anything. Simple ID-and-name lists go through
 * mt::db::namedRows, while units share one SELECT and one row converter, so that the list and the
 * single lookup give the same fields. A failed query is not told apart from an empty one in the
 * unit list and the single lookups: the list is then empty and the lookups answer nullopt.
 */
#include "data/catalogue_data.h"

#include "service_calls.h"
#include "vn/sql.h"

namespace eq::data {

namespace {
Unit unitOf(const vn::DataSet &ds)
{
    Unit u;
    u.id = ds.asInteger(QStringLiteral("ID"));
    u.serialNo = ds.asString(QStringLiteral("SERIAL_NO"));
    u.remark = ds.asString(QStringLiteral("REMARK"));
    u.materialNo = ds.asString(QStringLiteral("MATERIAL_NO"));
    u.orderNo = ds.asString(QStringLiteral("ORDER_NO"));
    // NULL is tested first so that a unit without a customer gets -1, the same value a new Unit
    // starts with.
    u.customerId = ds.isNull(QStringLiteral("CUSTOMER_ID")) ? -1 : ds.asInteger(QStringLiteral("CUSTOMER_ID"));
    u.customerName = ds.asString(QStringLiteral("COMPANY_NAME"));
    return u;
}

// The LEFT JOIN keeps units whose customer row is missing. The trailing blank is needed because
// the WHERE clause is appended directly.
const QString kUnitSelect = QStringLiteral(
    "SELECT U.ID, U.SERIAL_NO, U.REMARK, U.MATERIAL_NO, U.ORDER_NO, U.CUSTOMER_ID, C.COMPANY_NAME "
    "FROM EQUIPMENT_UNIT U LEFT JOIN CUSTOMER C ON C.ID = U.CUSTOMER_ID ");
} // namespace

QList<Named> categories()
{
    return mt::db::namedRows(QStringLiteral("SELECT ID, NAME FROM EQUIPMENT_CATEGORY ORDER BY NAME"), QStringLiteral("NAME"));
}

QList<Named> models(qint64 categoryId)
{
    return mt::db::namedRows(QStringLiteral("SELECT ID, NAME FROM EQUIPMENT WHERE EQUIPMENT_CATEGORY_ID = %1 ORDER BY NAME")
                         .arg(vn::sqlQuote(QString::number(categoryId))),
                     QStringLiteral("NAME"));
}

std::optional<Model> model(qint64 id)
{
    auto ds = mt::db::query(QStringLiteral("SELECT ID, NAME, REMARK, PHOTO FROM EQUIPMENT WHERE ID = %1")
                                .arg(vn::sqlQuote(QString::number(id))));
    if (!ds || ds->eof())
        return std::nullopt;
    return Model{id, ds->asString(QStringLiteral("NAME")), ds->asString(QStringLiteral("REMARK")),
                 ds->asBlob(QStringLiteral("PHOTO"))};
}

QList<Unit> units(qint64 modelId)
{
    QList<Unit> out;
    auto ds = mt::db::query(kUnitSelect + QStringLiteral("WHERE U.EQUIPMENT_ID = %1 ORDER BY U.ID")
                                              .arg(vn::sqlQuote(QString::number(modelId))));
    // The data set starts on its first row, so a row is read before next() moves on.
    for (; ds && !ds->eof(); ds->next())
        out.append(unitOf(*ds));
    return out;
}

std::optional<Unit> unit(qint64 id)
{
    auto ds = mt::db::query(kUnitSelect + QStringLiteral("WHERE U.ID = %1").arg(vn::sqlQuote(QString::number(id))));
    if (!ds || ds->eof())
        return std::nullopt;
    return unitOf(*ds);
}

QList<Named> customers()
{
    return mt::db::namedRows(QStringLiteral("SELECT ID, COMPANY_NAME FROM CUSTOMER ORDER BY COMPANY_NAME"),
                     QStringLiteral("COMPANY_NAME"));
}

} // namespace eq::data
