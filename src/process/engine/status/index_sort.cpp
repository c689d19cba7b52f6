#include "status/index_sort.h"

#include <QLocale>
#include <cmath>

namespace vn::process {

std::optional<double> indexNumber(const QString &text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

int compareText(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

int compareIndexNo(const QString &a, const QString &b)
{
    const std::optional<double> x = indexNumber(a);
    const std::optional<double> y = indexNumber(b);
    if (x && y)
        return *x < *y ? -1 : (*x > *y ? 1 : 0);
    return compareText(a, b);
}

} // namespace vn::process
