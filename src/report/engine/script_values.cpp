/*
 * Turns Qt values into script values and script values into printed text. scriptValue() picks the
 * script type from the type stored in the QVariant, and valueText() applies an optional display
 * format on the way back. Both directions share one date convention, a double of days from
 * 1899-12-30 with the time of day as its fraction, so a change to one side needs the same change
 * on the other. No state is kept between calls.
 */
#include "script_values.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace vn::report {

using vnscript::Value;

Value scriptValue(const QVariant &v)
{
    // A typed but null variant, such as an SQL NULL in an integer column, would otherwise become 0
    // or an empty text below.
    if (v.isNull() || !v.isValid())
        return Value::null();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Value(int32_t(v.toInt()));
    // UInt is widened too, since 3000000000 does not fit into int32_t.
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
        return Value(int64_t(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Value(v.toDouble());
    case QMetaType::Bool:
        return Value(v.toBool());
    case QMetaType::QDate:
        return Value::date(double(QDate(1899, 12, 30).daysTo(v.toDate())));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // For example 1900-01-01 18:00 is 2 days plus 64800000 / 86400000, so 2.75.
        return Value::date(double(QDate(1899, 12, 30).daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0);
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return Value(std::string(b.constData(), size_t(b.size())));
    }
    default:
        return Value(v.toString().toStdString());
    }
}

QString notSingleValue(const Value &v)
{
    if (v.isArray())
        return QStringLiteral("the value is an array, not a single value");
    if (v.isObject())
        return QStringLiteral("the value is an object, not a single value");
    return {};
}

namespace {

// A date value (days since 1899-12-30, the fraction the time of day).
QDateTime dateTimeOf(double d)
{
    // floor() keeps the fraction positive before the epoch: -1.25 is day -2 plus 0.75, so
    // 1899-12-28 18:00.
    return QDateTime(QDate(1899, 12, 30).addDays(qint64(std::floor(d))), QTime(0, 0))
        .addMSecs(qint64(std::round((d - std::floor(d)) * 86400000.0)));
}

} // namespace

QString valueText(const Value &v, const QString &format)
{
    if (v.isNull() || v.isEmpty())
        return {};
    if (format.startsWith(QLatin1String("fixed:")) || format.startsWith(QLatin1String("sci:"))) {
        const bool sci = format.startsWith(QLatin1String("sci:"));
        // An unreadable N counts as 0, and "fixed:99" is held to 15.
        const int decimals = std::clamp(format.mid(sci ? 4 : 6).toInt(), 0, 15);
        bool ok = v.isNumeric();
        double d = 0;
        if (ok)
            d = v.toDouble();
        else
            d = QString::fromStdString(v.toString()).trimmed().toDouble(&ok);
        // Text that is not a number falls through and prints unchanged.
        if (ok)
            return QString::number(d, sci ? 'E' : 'f', decimals);
    } else if (format.startsWith(QLatin1String("date:")) && v.isNumeric()) {
        return dateTimeOf(v.toDouble()).toString(format.mid(5));
    } else if (v.type() == vnscript::Type::Date) {
        // A date without a format of its own prints as a date (with its time
        // of day when it has one), never as its day number.
        const double d = v.toDouble();
        return dateTimeOf(d).toString(d == std::floor(d) ? QStringLiteral("yyyy-MM-dd")
                                                         : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return QString::fromStdString(v.toString());
}

} // namespace vn::report
