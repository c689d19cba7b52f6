#include "data/test_setup_data.h"

#include <memory>

#include "bind/teDaHeader.h"
#include "vn/dataset.h"
#include "vn/sql.h"

namespace vn::process {

QList<TestSetupRecord> readTestSetupsByName(const QString &name)
{
    QList<TestSetupRecord> rows;
    if (!teDaHeader.QueryRecords)
        return rows;
    vn::DataSet *raw = nullptr;
    teDaHeader.QueryRecords(0,
        QStringLiteral("SELECT NAME, REMARK, DIAGRAM FROM TEST_SETUP WHERE NAME = ") + vn::sqlQuote(name),
        &raw, true);
    std::unique_ptr<vn::DataSet> ds(raw);
    for (; ds && !ds->eof(); ds->next())
        rows.append({ds->asString(QStringLiteral("NAME")), ds->asString(QStringLiteral("REMARK")),
                     ds->isNull(QStringLiteral("DIAGRAM")) ? QByteArray()
                                                          : ds->asBlob(QStringLiteral("DIAGRAM"))});
    return rows;
}

} // namespace vn::process
