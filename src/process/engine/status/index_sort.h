#pragma once
// The order of the Runtime Status list. Index numbers compare as numbers
// when both read as numbers (so 1, 2, 10 and 3.10 before 3.2), otherwise as
// case-insensitive texts (3.10.1 before 3.2.1); other columns compare as
// case-insensitive texts.
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace vn::process {

// The number an index number reads as, when it reads as one.
std::optional<double> indexNumber(const QString &text);
// < 0, 0, > 0 as a sorts before, with or after b.
int compareIndexNo(const QString &a, const QString &b);
int compareText(const QString &a, const QString &b);

// A stable merge sort that stays within its range whatever the comparison
// answers: the mixed numeric-or-text rule is not transitive over mixed
// captions ("2" < "10" < "1a" < "2"), which std::sort does not allow.
template <class T>
void stableSortBy(std::vector<T> &items, const std::function<int(const T &, const T &)> &compare)
{
    std::vector<T> buffer(items.size());
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, items.size());
            const size_t hi = std::min(lo + 2 * width, items.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buffer[k++] = compare(items[j], items[i]) < 0 ? items[j++] : items[i++];
            while (i < mid)
                buffer[k++] = items[i++];
            while (j < hi)
                buffer[k++] = items[j++];
        }
        items.swap(buffer);
    }
}

// The order of `captions` by index number, as positions into the list
// (stable); each caption is read as a number once.
std::vector<size_t> indexOrder(const std::vector<QString> &captions);

} // namespace vn::process
