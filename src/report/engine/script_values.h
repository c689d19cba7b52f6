#pragma once
// Values on their way through a report: a database field or a report
// variable set by the program becomes a script value, the one kind of value
// that expressions compute with, and a script value becomes the text that a
// text object prints, in the object's display format.
#include <QString>
#include <QVariant>

#include "vnscript/value.h"

namespace vn::report {

// `v` as a script value: null for a null or invalid value, numbers and
// booleans as such, dates and date-times as day numbers from 1899-12-30
// (the script's date type), a blob as a string of its bytes, anything else
// as its text.
vnscript::Value scriptValue(const QVariant &v);

// Why `v` is not one value that a report can print, compare or pass on
// (an array, an object); empty when it is. Every value that leaves the
// script for the layout is checked with this, so the conversions below
// never meet one.
QString notSingleValue(const vnscript::Value &v);

// `v` as printed with display format `format`: "fixed:N" and "sci:N" give N
// decimals (a number or a text that reads as one), "date:PATTERN" a day
// number as a date; a date value without a format as yyyy-MM-dd (with
// HH:mm:ss when it has a time of day); any other value prints as its text,
// null and empty as nothing.
QString valueText(const vnscript::Value &v, const QString &format);

} // namespace vn::report
