/*
 * Runs one query for a name and turns each returned row into a record; a failed query gives an
 * empty list, just as a name without a match does.
 */
#include "data/test_setup_data.h"

#include <memory>

#include "data/query.h"
#include "vn/dataset.h"
#include "vn/sql.h"

namespace vn::process {

QList<TestSetupRecord> readTestSetupsByName(const QString &name)
{
    QList<TestSetupRecord> rows;
    auto ds = queryRecords(QStringLiteral("SELECT NAME, REMARK, DIAGRAM FROM TEST_SETUP WHERE NAME = ") + vn::sqlQuote(name));
    // Testing ds here covers the failed query too.
    for (; ds && !ds->eof(); ds->next())
        rows.append({ds->asString(QStringLiteral("NAME")), ds->asString(QStringLiteral("REMARK")),
                     ds->isNull(QStringLiteral("DIAGRAM")) ? QByteArray()
                                                          : ds->asBlob(QStringLiteral("DIAGRAM"))});
    return rows;
}

} // namespace vn::process
