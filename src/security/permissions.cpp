/*
 * Reads and writes the permit lists that tie features to user levels, querying the database on
 * each call and caching nothing. A list is text in FEATURE.USER_LEVEL_IDS, turned into numbers by
 * getArrayInt and back by serializeArrayInt. The feature tree is kept as path text in
 * PARENT_HIERARCHY, which lets one UPDATE reach a whole branch. A failed read gives the same false
 * or empty answer as a missing row.
 */
#include "permissions.h"

#include "module.h"
#include "data/service_calls.h"
#include "logic/permission_rules.h"
#include "vn/sql.h"

namespace sc {

bool checkFeatureAccess(const QString &featureCode)
{
    const SessionState &s = session();
    if (s.userId.isEmpty()) {
        showMsg(res(QStringLiteral("You must be logged in to get the access to the features!")), vn::mkWarning);
        return false;
    }
    auto ds = db::query(QStringLiteral("SELECT USER_LEVEL_IDS FROM FEATURE WHERE FEATURE_CODE = %1 ORDER BY ID")
                            .arg(vn::sqlQuote(featureCode)));
    // An unknown feature code and a failed query both deny access.
    if (!ds || ds->eof())
        return false;
    // The list is fresh from the database, but the level is the one held in the session, so a
    // level changed there since login has no effect here.
    return levelGranted(getArrayInt(ds->asString(QStringLiteral("USER_LEVEL_IDS"))), s.userLevel);
}

QList<FeatureRow> featuresAt(const QString &path)
{
    // In SQL, = does not match null, so the top features need their own condition.
    const QString where = path.isEmpty() ? QStringLiteral("PARENT_HIERARCHY IS NULL")
                                         : QStringLiteral("PARENT_HIERARCHY = %1").arg(vn::sqlQuote(path));
    QList<FeatureRow> out;
    auto ds = db::query(QStringLiteral("SELECT ID, DISPLAY_NAME FROM FEATURE WHERE %1 ORDER BY ID").arg(where));
    for (; ds && !ds->eof(); ds->next())
        out.append({ds->asInteger(QStringLiteral("ID")), ds->asString(QStringLiteral("DISPLAY_NAME"))});
    return out;
}

QList<LevelRow> allUserLevels()
{
    QList<LevelRow> out;
    auto ds = db::query(QStringLiteral("SELECT ID, NAME FROM USER_LEVEL ORDER BY ID"));
    for (; ds && !ds->eof(); ds->next())
        out.append({static_cast<int>(ds->asInteger(QStringLiteral("ID"))), ds->asString(QStringLiteral("NAME"))});
    return out;
}

QList<int> permitList(qint64 featureId)
{
    auto ds = db::query(QStringLiteral("SELECT USER_LEVEL_IDS FROM FEATURE WHERE ID = %1").arg(vn::sqlInt(featureId)));
    if (!ds || ds->eof())
        return {};
    return getArrayInt(ds->asString(QStringLiteral("USER_LEVEL_IDS")));
}

QString userLevelName(int levelId)
{
    auto ds = db::query(QStringLiteral("SELECT NAME FROM USER_LEVEL WHERE ID = %1").arg(vn::sqlInt(levelId)));
    return ds && !ds->eof() ? ds->asString(QStringLiteral("NAME")) : QString();
}

bool storePermitList(qint64 featureId, const QList<int> &levels)
{
    // An ID without a row updates nothing and gives false.
    return db::update(QStringLiteral("UPDATE FEATURE SET USER_LEVEL_IDS = %1 WHERE ID = %2")
                          .arg(vn::sqlQuote(serializeArrayInt(levels)), vn::sqlInt(featureId)))
        == 1;
}

// Copies the list as stored, so an edited one must go through storePermitList first.
bool applyToSubFeatures(qint64 featureId)
{
    auto ds = db::query(QStringLiteral("SELECT PARENT_HIERARCHY, USER_LEVEL_IDS FROM FEATURE WHERE ID = %1")
                            .arg(vn::sqlInt(featureId)));
    if (!ds || ds->eof())
        return false;
    const QString path = childPath(ds->asString(QStringLiteral("PARENT_HIERARCHY")), featureId);
    // Null is passed on as null, not as quoted text.
    const QString ids = ds->isNull(QStringLiteral("USER_LEVEL_IDS"))
                            ? QStringLiteral("NULL")
                            : vn::sqlQuote(ds->asString(QStringLiteral("USER_LEVEL_IDS")));
    // Zero rows is a success here, because a feature may have none below it.
    return db::update(QStringLiteral("UPDATE FEATURE SET USER_LEVEL_IDS = %1 WHERE %2")
                          .arg(ids, descendantsCondition(path)))
        >= 0;
}

} // namespace sc
