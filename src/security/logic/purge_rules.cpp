/*
 * Turns settings, dates and typed numbers into the conditions that pick event log rows for
 * deletion. Text is parsed and range-checked first, and the condition builders rely on that, since
 * they check nothing themselves.
 */
#include "logic/purge_rules.h"

#include "vn/sql.h"

namespace sc {

ExpirySetting parseExpiryMonths(const QString &stored)
{
    const QString t = stored.trimmed();
    if (t.isEmpty())
        return {ExpirySetting::NoPurge, 0};
    bool ok = false;
    const int m = t.toInt(&ok, 10);
    if (!ok)
        return {ExpirySetting::Invalid, 0};
    // Must come before the test for negatives, which would report -1 as invalid.
    if (m == -1)
        return {ExpirySetting::NoPurge, 0};
    if (m < 0)
        return {ExpirySetting::Invalid, 0};
    return {ExpirySetting::Purge, m};
}

// One month back from 31 March 2023 is 28 February 2023.
QDate expiryCutoff(const QDate &today, int months)
{
    // QDate::addMonths keeps the day, clamped to the target month's last day.
    const QDate d = today.addMonths(-months);
    if (!d.isValid() || d.year() < 1)
        return {};
    return d;
}

QString sqlDateText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString purgeDateText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy.MM.dd"));
}

QString expiryCondition(const QDate &cutoff)
{
    return QStringLiteral("DATE_TIME_CREATED < %1").arg(vn::sqlQuote(sqlDateText(cutoff)));
}

QString dateRangeCondition(const QDate &from, const QDate &to)
{
    // The end is exclusive and one day later: a range up to 2024-05-31 tests < 2024-06-01, which
    // takes in every time on the last day.
    return QStringLiteral("DATE_TIME_CREATED >= %1 AND DATE_TIME_CREATED < %2")
        .arg(vn::sqlQuote(sqlDateText(from)), vn::sqlQuote(sqlDateText(to.addDays(1))));
}

QString firstRecordsCondition(qint64 smallestId, qint64 count)
{
    // Counts ID values, not rows: from 100 with a count of 50 it selects 100 to 149, and gaps make
    // the rows fewer.
    return QStringLiteral("ID < %1").arg(vn::sqlInt(smallestId + count));
}

std::optional<qint64> parseFirstRecordCount(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok, 10);
    // Bounded so that smallest ID + count cannot overflow.
    if (!ok || n <= 0 || n > (qint64(1) << 53))
        return std::nullopt;
    return n;
}

} // namespace sc
