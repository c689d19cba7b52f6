// The built-in certificate's section data sets read the latest execution of
// their step only, in ID order, also when the rows were stored in another
// order than their IDs.
#include <gtest/gtest.h>

#include "certificate.h"
#include "dataaccess_source.h"
#include "layout.h"
#include "report_env.h"

using namespace vn::report;
using reporttest::exec;
using reporttest::scalar;

namespace {

// Rows added to the demo history for the test, removed again at the end.
class AddedRows {
public:
    ~AddedRows()
    {
        if (!ids_.isEmpty())
            exec(QStringLiteral("DELETE FROM CALIBRATION_DATA WHERE ID IN (%1)").arg(ids_.join(QLatin1Char(','))));
    }
    bool add(int id, int step, int history, const QString &execution, const QString &field1)
    {
        ids_ << QString::number(id);
        return exec(QStringLiteral("INSERT INTO CALIBRATION_DATA (ID, CALIBRATION_STEP_ID, CALIBRATION_HISTORY_ID, EXECUTION_ID, "
                                   "RESULT, FIELD1, FIELD2) VALUES (%1, %2, %3, %4, 1, '%5', 'row %1')")
                        .arg(id).arg(step).arg(history).arg(execution, field1));
    }

private:
    QStringList ids_;
};

// The IDs the certificate's data set `name` reads for the demo history.
QStringList datasetIds(const ReportTemplate &t, const QString &name, int history, int calibration)
{
    for (const DataSetDef &d : t.datasets) {
        if (d.name != name)
            continue;
        QString sql, error;
        EXPECT_TRUE(bindParameters(d.sql, {{"CalHistoryID", history}, {"CalID", calibration}}, &sql, &error)) << error.toStdString();
        DataTable table;
        DataAccessSource data(0);
        EXPECT_TRUE(data.query(sql, table, &error)) << name.toStdString() << ": " << error.toStdString();
        QStringList ids;
        for (const QVariantList &row : table.rows)
            ids << row[table.column(QStringLiteral("ID"))].toString();
        return ids;
    }
    ADD_FAILURE() << "no data set " << name.toStdString();
    return {};
}

} // namespace

TEST(CertificateData, SectionsReadTheLatestExecutionInIdOrder)
{
    ReportTemplate t;
    QString error;
    ASSERT_TRUE(loadBuiltinCertificate(t, &error)) << error.toStdString();
    const int history = reporttest::demoHistoryId();
    ASSERT_GT(history, 0);
    const int calibration = scalar(QStringLiteral("SELECT CALIBRATION_ID FROM CALIBRATION_HISTORY WHERE ID = %1").arg(history)).toInt();
    struct Case { const char *dataset, *step, *field1; };
    // A whole step, and a step's rows with FIELD1 = '1' only.
    const Case cases[] = {{"S_3_2_1", "3.2.1", nullptr}, {"S_3_2_5_1_7", "3.2.5.1", "1"}};
    int nextId = 990000;
    for (const Case &c : cases) {
        const QString step = scalar(QStringLiteral("SELECT ID FROM CALIBRATION_STEP WHERE CALIBRATION_ID = %1 AND INDEX_NO = '%2'")
                                        .arg(calibration).arg(QLatin1String(c.step)));
        ASSERT_FALSE(step.isEmpty()) << c.step;
        const double latest = scalar(QStringLiteral("SELECT COALESCE(MAX(EXECUTION_ID), 0) FROM CALIBRATION_DATA "
                                                    "WHERE CALIBRATION_HISTORY_ID = %1 AND CALIBRATION_STEP_ID = %2")
                                         .arg(history).arg(step)).toDouble();
        AddedRows rows;
        // A new latest execution stored with its IDs out of order, and rows
        // of an older execution with higher IDs that must not be read.
        const int order[] = {5, 3, 1, 6, 4, 2};
        QStringList expected;
        for (int k : order) {
            const QString field1 = c.field1 && k % 2 == 0 ? QStringLiteral("2") : QStringLiteral("1");
            ASSERT_TRUE(rows.add(nextId + k, step.toInt(), history, QString::number(latest + 1), field1));
        }
        for (int k = 1; k <= 6; ++k)
            if (!c.field1 || k % 2 == 1)
                expected << QString::number(nextId + k);
        ASSERT_TRUE(rows.add(nextId + 10, step.toInt(), history, QString::number(latest), QStringLiteral("1")));
        EXPECT_EQ(datasetIds(t, QLatin1String(c.dataset), history, calibration).join(QLatin1Char(',')).toStdString(),
                  expected.join(QLatin1Char(',')).toStdString()) << c.dataset;
        nextId += 100;
    }
}
