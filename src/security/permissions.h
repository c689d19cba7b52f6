#pragma once
// Feature access and the permit lists of the FEATURE table.
#include <QList>
#include <QString>
#include <optional>

namespace sc {

// True when the logged-in user's level is in the feature's list. Reads the
// database on every call; with nobody logged in warns and answers false.
bool checkFeatureAccess(const QString &featureCode);

struct FeatureRow {
    qint64 id = -1;
    QString displayName;
};
// Features whose PARENT_HIERARCHY is null (path empty) or equals path.
QList<FeatureRow> featuresAt(const QString &path);

struct LevelRow {
    int id = -1;
    QString name;
};
QList<LevelRow> allUserLevels();
// The stored permit list of a feature (null reads as empty).
QList<int> permitList(qint64 featureId);
// NAME of a user level; empty when the row is missing.
QString userLevelName(int levelId);
// Stores a permit list as the feature's USER_LEVEL_IDS; true when stored.
bool storePermitList(qint64 featureId, const QList<int> &levels);
// Copies the feature's USER_LEVEL_IDS to every feature below it in one
// update; true when the update ran.
bool applyToSubFeatures(qint64 featureId);

} // namespace sc
