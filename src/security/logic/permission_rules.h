#pragma once
// Rules of the feature tree and of permit lists that need no database.
#include <QList>
#include <QString>
#include <optional>

namespace sc {

// PARENT_HIERARCHY of the children of a feature: the feature's own hierarchy
// (null/empty at the top level) followed by ';' and its ID.
QString childPath(const QString &parentHierarchy, qint64 featureId);

// The WHERE condition that selects every feature below the one whose children
// have childPath: hierarchy equal to the path, or starting with the path and
// ';'. (';1;5' selects ';1;5' and ';1;5;...', never the sibling ';1;55'.)
QString descendantsCondition(const QString &childPath);

// Whether a hierarchy text lies below childPath by the same rule.
bool isDescendantPath(const QString &hierarchy, const QString &childPath);

bool checkArrayItemExists(const QList<int> &list, int value);

// Add: every selected ID not yet present, appended in the given order.
QList<int> addLevels(QList<int> current, const QList<int> &selected);

// Whether a user level is granted by a permit list. A session without a level
// (null USER_LEVEL_ID) is granted nothing.
bool levelGranted(const QList<int> &permitted, std::optional<int> level);

} // namespace sc
