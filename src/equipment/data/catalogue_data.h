#pragma once
// Reading the equipment catalogue: categories, models, units and the
// customers that own units. Every list carries each row's ID.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "service_calls.h"

namespace eq::data {

using Named = mt::Named;

struct Model {
    qint64 id = -1;
    QString name;
    QString remark;    // as stored
    QByteArray photo;  // JPEG data; empty when the model has none
};

struct Unit {
    qint64 id = -1;
    QString serialNo, remark, materialNo, orderNo;
    qint64 customerId = -1;
    QString customerName;  // empty when the customer row does not exist
};

QList<Named> categories();                  // ordered by NAME
QList<Named> models(qint64 categoryId);     // ordered by NAME
std::optional<Model> model(qint64 id);
QList<Unit> units(qint64 modelId);          // in ID order
std::optional<Unit> unit(qint64 id);
QList<Named> customers();                   // COMPANY_NAME, ordered by it

} // namespace eq::data
