#include "windows/TfrmEventLog.h"

#include "events.h"
#include "data/service_calls.h"
#include "windows/TfrmEventLogPurge.h"
#include "windows/TfrmEventLogSettings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

namespace sc {

namespace {
// Column of the event text, which takes the width the others leave.
constexpr int kEventColumn = 2;

// The rows as the database gives them, each cell's full text as its tooltip
// (the event text can be wider than the window).
class EventLogModel : public QSqlQueryModel {
public:
    using QSqlQueryModel::QSqlQueryModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::ToolTipRole)
            return QSqlQueryModel::data(index, Qt::DisplayRole).toString();
        return QSqlQueryModel::data(index, role);
    }
};

// Restores the cursor however the scope is left.
struct WaitCursor {
    explicit WaitCursor(bool letScreenUpdate)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (letScreenUpdate)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

TfrmEventLog::TfrmEventLog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmEventLog"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    securityEvent(res(QStringLiteral("Event Log started.")));
    setWindowTitle(res(QStringLiteral("Event Log")));

    dsEventLog = new EventLogModel(this);
    dsEventLog->setObjectName(QStringLiteral("dsEventLog"));
    dbgEventLog = new QTableView(this);
    dbgEventLog->setObjectName(QStringLiteral("dbgEventLog"));
    dbgEventLog->setModel(dsEventLog);
    dbgEventLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgEventLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgEventLog->verticalHeader()->setDefaultSectionSize(dbgEventLog->fontMetrics().height() + 6);
    // Every column as wide as its contents, the event text taking the rest.
    dbgEventLog->horizontalHeader()->setStretchLastSection(false);

    lblTotalRec = new QLabel(res(QStringLiteral("Total Records:")), this);
    lblTotalRec->setObjectName(QStringLiteral("lblTotalRec"));
    lblRecNo = new QLabel(this);
    lblRecNo->setObjectName(QStringLiteral("lblRecNo"));
    auto button = [this](const char *text, const char *name) {
        auto b = new QPushButton(res(QString::fromUtf8(text)), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    bbPurge = button("&Purge", "bbPurge");
    bbSetting = new QPushButton(QStringLiteral("&Setting"), this);   // as it stands
    bbSetting->setObjectName(QStringLiteral("bbSetting"));
    bbSetting->setAutoDefault(false);
    bbClose = button("&Close", "bbClose");
    bbClose->setToolTip(res(QStringLiteral("Close the Event Log")));
    bbHelp = button("&Help", "bbHelp");

    auto bottom = new QHBoxLayout;
    bottom->addWidget(lblTotalRec);
    bottom->addWidget(lblRecNo);
    bottom->addStretch();
    for (auto b : {bbPurge, bbSetting, bbClose, bbHelp})
        bottom->addWidget(b);
    auto layout = new QVBoxLayout(this);
    layout->addWidget(dbgEventLog);
    layout->addLayout(bottom);
    resize(900, 500);

    connect(bbPurge, &QPushButton::clicked, this, &TfrmEventLog::bbPurgeClick);
    connect(bbSetting, &QPushButton::clicked, this, &TfrmEventLog::bbSettingClick);
    connect(bbClose, &QPushButton::clicked, this, &QDialog::accept);

    Refresh();
}

TfrmEventLog::~TfrmEventLog() = default;

void TfrmEventLog::Refresh()
{
    WaitCursor wait(true);
    // QIBASE cannot report a result's size, so the model fetches the rows in
    // blocks as the grid scrolls; the first block comes straight from the
    // index on DATE_TIME_CREATED.
    dsEventLog->setQuery(QStringLiteral("SELECT ID, DATE_TIME_CREATED, EVENT, MODULE, EVENT_TYPE, USER_ID, COMPUTER "
                                        "FROM EVENTLOG ORDER BY DATE_TIME_CREATED"),
                         db::connection());
    const char *headers[] = {"ID", "Date Time", "Event", "Module", "Type", "User ID", "Computer Name"};
    for (int i = 0; i < 7; ++i)
        dsEventLog->setHeaderData(i, Qt::Horizontal, res(QString::fromLatin1(headers[i])));
    // Widths from the rows fetched so far (the first block), set once per
    // load so that scrolling through a long log stays cheap.
    QHeaderView *header = dbgEventLog->horizontalHeader();
    for (int i = 0; i < 7; ++i) {
        if (i == kEventColumn)
            continue;
        header->setSectionResizeMode(i, QHeaderView::Interactive);
        dbgEventLog->resizeColumnToContents(i);
    }
    header->setSectionResizeMode(kEventColumn, QHeaderView::Stretch);
    // The count comes from the row count the database keeps (one small
    // lookup), so it is shown with the first rows.
    const qint64 total = eventCount();
    lblRecNo->setText(total < 0 ? QString() : QString::number(total));
}

void TfrmEventLog::bbPurgeClick()
{
    {
        TfrmEventLogPurge dlg(this);
        dlg.exec();
    }
    Refresh();
}

void TfrmEventLog::bbSettingClick()
{
    {
        TfrmEventLogSettings dlg(this);
        dlg.exec();
    }
    Refresh();
}

} // namespace sc
