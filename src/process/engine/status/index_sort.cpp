/*
 * Compares captions as numbers where both read as numbers and as texts otherwise, and derives from
 * that a list order given as positions.
 */
#include "status/index_sort.h"

#include <QLocale>
#include <cmath>

namespace vn::process {

std::optional<double> indexNumber(const QString &text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // NaN is refused because it would compare as equal to every number; such captions are compared
    // as text.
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

// Captions "10", "2", "1" give 2, 1, 0. Equal keys such as "3.1" and "3.10" keep their incoming
// order, so callers can presort to settle ties.
std::vector<size_t> indexOrder(const std::vector<QString> &captions)
{
    struct Keyed {
        size_t at;
        std::optional<double> number;
    };
    std::vector<Keyed> keys;
    keys.reserve(captions.size());
    for (size_t i = 0; i < captions.size(); ++i)
        keys.push_back({i, indexNumber(captions[i])});
    stableSortBy<Keyed>(keys, [&captions](const Keyed &a, const Keyed &b) {
        if (a.number && b.number)
            return *a.number < *b.number ? -1 : (*a.number > *b.number ? 1 : 0);
        return compareText(captions[a.at], captions[b.at]);
    });
    std::vector<size_t> order;
    order.reserve(keys.size());
    for (const Keyed &k : keys)
        order.push_back(k.at);
    return order;
}

} // namespace vn::process
