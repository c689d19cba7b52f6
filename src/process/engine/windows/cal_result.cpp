/*
 * Shows the result lines one step saved in its latest execution. The constructor builds an empty
 * grid with a proxy between the SQL model and the view; open() then turns the step's captions into
 * a column list, adds the measurement columns when there are measurements, and runs the query. The
 * number of captions decides both the SELECT list and where the measurement columns start, so the
 * two must stay in step. A double click goes through the proxy to find the row's measurement and
 * show its budget.
 */
#include "windows/cal_result.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

#include "bind/teDaHeader.h"
#include "data/measurement_budget.h"
#include "data/query.h"
#include "status/field_captions.h"
#include "vn/sql.h"
#include "windows/measurement_budget_window.h"
#include "windows/measurement_grid.h"

namespace vn::process {

namespace {
constexpr int kTableFields = 40;     // FIELD1..FIELD40 in CALIBRATION_DATA
constexpr int kDefaultFields = 10;   // shown when the step names no caption
} // namespace

TfrmCalResult::TfrmCalResult(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCalResult"));
    setWindowTitle(QStringLiteral("Calibration Result"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont f = lblTitle->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    lblTitle->setFont(f);
    dbgCalData = new QTableView(this);
    dbgCalData->setObjectName(QStringLiteral("dbgCalData"));
    dbgCalData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgCalData->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgCalData->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    dbgCalData->setShowGrid(true);
    model = new QSqlQueryModel(this);
    measurements = new MeasurementGridProxy(this);
    // The view sees only the proxy, which keeps the model's rows and columns one to one, so a
    // clicked row number is valid in both.
    measurements->setSourceModel(model);
    dbgCalData->setModel(measurements);
    connect(dbgCalData, &QTableView::doubleClicked, this, [this](const QModelIndex &i) { openBudget(i.row()); });
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    auto *box = new QVBoxLayout(this);
    box->addWidget(lblTitle);
    box->addWidget(dbgCalData, 1);
    box->addLayout(buttons);
    resize(720, 360);
}

QStringList TfrmCalResult::columnTitles(const QString &fieldDescriptions)
{
    QStringList titles = splitFieldCaptions(fieldDescriptions);
    if (titles.isEmpty())
        for (int i = 1; i <= kDefaultFields; ++i)
            titles << QStringLiteral("FIELD%1").arg(i);
    // The cap keeps open() from selecting a field the table lacks: 45 captions give 40 titles,
    // ending at FIELD40.
    return titles.mid(0, kTableFields);
}

void TfrmCalResult::open(int stepId, int historyId)
{
    QString descriptions;
    if (auto ds = queryRecords(QStringLiteral("SELECT FIELD_DESCRIPTIONS FROM CALIBRATION_STEP WHERE ID = ")
                               + vn::sqlInt(stepId)))
        for (; !ds->eof(); ds->next())
            descriptions = ds->asString(QStringLiteral("FIELD_DESCRIPTIONS"));
    // Only the number of titles reaches the SQL; their text is used for the headers. A step that
    // is not found leaves the descriptions empty and gets the default titles.
    const QStringList titles = columnTitles(descriptions);
    QString columns = QStringLiteral("D.RESULT");
    for (int i = 1; i <= titles.size(); ++i)
        columns += QStringLiteral(", D.FIELD%1").arg(i);
    // The column names carry no alias because this condition serves two queries, the measurement
    // probe and the MAX subquery, each over its own table.
    const QString where = QStringLiteral("CALIBRATION_STEP_ID = %1 AND CALIBRATION_HISTORY_ID = %2")
                              .arg(vn::sqlInt(stepId), vn::sqlInt(historyId));
    // The measurement columns follow when the step saved measurements.
    const auto measured = queryRecords(QStringLiteral("SELECT FIRST 1 ID FROM MEASUREMENT WHERE ") + where);
    const bool withMeasurements = measured && !measured->eof();
    if (withMeasurements)
        columns += QStringLiteral(", ") + measurementSelectItems();
    // With no saved lines MAX gives NULL, the comparison matches nothing and the grid comes up
    // empty.
    const QString sql = QStringLiteral("SELECT %1 FROM CALIBRATION_DATA D%2 WHERE D.CALIBRATION_STEP_ID = %3 AND "
                                       "D.CALIBRATION_HISTORY_ID = %4 AND D.EXECUTION_ID = "
                                       "(SELECT MAX(EXECUTION_ID) FROM CALIBRATION_DATA WHERE %5) ORDER BY D.ID")
                            .arg(columns, withMeasurements ? measurementJoin() : QString(), vn::sqlInt(stepId),
                                 vn::sqlInt(historyId), where);
    if (!teDaHeader.GetConnection)
        return;
    model->setQuery(sql, teDaHeader.GetConnection(0, false));
    // Header texts go in after setQuery, since the model refuses one for a column it does not have
    // yet.
    model->setHeaderData(0, Qt::Horizontal, QStringLiteral("Result"));
    for (int i = 0; i < titles.size(); ++i)
        model->setHeaderData(i + 1, Qt::Horizontal, titles[i]);
    // Show every column first, so that one hidden by an earlier open() does not stay hidden when
    // the layout differs.
    for (int c = 0; c < model->columnCount(); ++c)
        dbgCalData->setColumnHidden(c, false);
    // Column 0 is RESULT and the fields follow, so three captions put MEASURED at 4, k at 7 and
    // the ID at 8.
    const int first = withMeasurements ? int(titles.size()) + 1 : -1;
    measurements->setFirstColumn(first);
    if (withMeasurements) {
        const QStringList extra = {QStringLiteral("Measured"), QStringLiteral("U (k)"), QStringLiteral("Statement")};
        for (int i = 0; i < extra.size(); ++i)
            model->setHeaderData(first + i, Qt::Horizontal, extra[i]);
        dbgCalData->setColumnHidden(first + 3, true);   // k, shown with U
        dbgCalData->setColumnHidden(first + 4, true);   // the measurement's ID
    }
}

bool TfrmCalResult::openBudget(int row)
{
    const int id = measurements->measurementId(row);
    if (id < 0)
        return false;
    const std::optional<MeasurementBudget> budget = readMeasurementBudget(id);
    if (!budget)
        return false;
    // The dialog is modal and exec() returns only once it is closed, so the budget outlives its
    // use here.
    TfrmMeasurementBudget window(*budget, this);
    window.exec();
    return true;
}

} // namespace vn::process
