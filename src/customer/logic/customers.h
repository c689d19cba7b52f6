#pragma once
// What the customer window's buttons check and write. Events are recorded
// with the module text "Security"; every outcome is shown with a message box.
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "field_limits.h"
#include "service_calls.h"

namespace cm {

inline const QString kModule = QStringLiteral("Security");

// The CUSTOMER text columns the window edits, with the names of their
// fields as the window shows them.
using TextColumn = mt::TextColumn;
inline constexpr TextColumn kTextColumns[] = {
    {"COMPANY_NAME", "Company Name"},   {"ADDRESS_LINE1", "Address (line 1)"},
    {"ADDRESS_LINE2", "Address (line 2)"}, {"ADDRESS_LINE3", "Address (line 3)"},
    {"CITY", "City"},                   {"POSTAL_ZIP_CODE", "Postal / Zip Code"},
    {"STATE_PROVINCE", "State / Province"}, {"EMAIL1", "Email"},
    {"WEBSITE", "Website"},             {"PHONE1", "Phone"},
    {"FAX1", "Fax"},                    {"MOBILE_PHONE", "Mobile Phone"},
    {"CONTACT_PERSON", "Contact Person"}, {"CREDIT_TERM", "Credit Term"},
    {"CREDIT_LIMIT", "Credit Limit"},   {"REMARK", "Remark"},
    {"CUSTOMER_CODE", "Code"},
};

struct Customer {
    QHash<QString, QString> text;  // by column; REMARK as the multi-line box shows it
    qint64 countryId = -1;
    QString value(const char *column) const { return text.value(QString::fromLatin1(column)); }
};

using Named = mt::Named;
QList<Named> customers();   // COMPANY_NAME, ordered by it
QList<Named> countries();   // NAME, ordered by it
// One customer as the window shows it: a null column is an empty field,
// Credit Term "0" and Credit Limit "0.00" (always two decimals).
std::optional<Customer> load(qint64 id);

enum class Save { BlankName, BadEmail, TooLong, Duplicate, Saved, Failed };
// Update or Add: the checks in order (each shows its warning), then the
// insert (adding) or the update of row `currentId`. Empty Credit Term and
// Credit Limit become "0" and "0.00" in `c` before anything is stored.
Save save(bool adding, qint64 currentId, Customer &c);

enum class Deletion { Refused, Cancelled, Deleted, Failed };
// Refused while equipment units belong to the customer.
Deletion deleteCustomer(qint64 id, const QString &name);

} // namespace cm
