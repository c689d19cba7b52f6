/*
 * Builds and tests the ';'-separated paths of the feature tree, as SQL and in memory, and answers
 * questions about lists of permitted levels.
 */
#include "logic/permission_rules.h"

#include "vn/sql.h"

namespace sc {

QString childPath(const QString &parentHierarchy, qint64 featureId)
{
    // An empty parent with ID 5 gives ";5"; below that, ID 7 gives ";5;7".
    return parentHierarchy + QLatin1Char(';') + QString::number(featureId);
}

QString descendantsCondition(const QString &path)
{
    return QStringLiteral("(PARENT_HIERARCHY = %1 OR PARENT_HIERARCHY STARTING WITH %2)")
        .arg(vn::sqlQuote(path), vn::sqlQuote(path + QLatin1Char(';')));
}

bool isDescendantPath(const QString &hierarchy, const QString &path)
{
    return hierarchy == path || hierarchy.startsWith(path + QLatin1Char(';'));
}

bool checkArrayItemExists(const QList<int> &list, int value)
{
    return list.contains(value);
}

QList<int> addLevels(QList<int> current, const QList<int> &selected)
{
    // Each ID is checked against the growing list, so a duplicate within selected is added once
    // too.
    for (int id : selected)
        if (!checkArrayItemExists(current, id))
            current.append(id);
    return current;
}

bool levelGranted(const QList<int> &permitted, std::optional<int> level)
{
    return level && checkArrayItemExists(permitted, *level);
}

} // namespace sc
