/*
 * Shows events in a two-column list, newest on top, and appends result lines to a text memo. Both
 * widgets are held through QPointer, which turns null when the widget is destroyed, so each call
 * checks its widget first and drops the entry if it is gone. The list is trimmed just before a new
 * row goes in, which keeps its length bounded during long runs.
 */
#include "events/event_list_binding.h"
#include "vn/columns.h"
#include "library/text_values.h"

#include <QApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTreeWidget>

namespace vn::process {

const std::array<QIcon, 3> &EventListBinding::icons()
{
    // Built on the first call and kept from then on; it asks the application style, so a
    // QApplication must exist by then.
    static const std::array<QIcon, 3> set = [] {
        QStyle *style = QApplication::style();
        return std::array<QIcon, 3>{style->standardIcon(QStyle::SP_MessageBoxInformation),
                                    style->standardIcon(QStyle::SP_MessageBoxWarning),
                                    style->standardIcon(QStyle::SP_MessageBoxCritical)};
    }();
    return set;
}

EventListBinding::EventListBinding(QTreeWidget *view, QPlainTextEdit *memo)
    : view_(view), memo_(memo)
{
    if (view) {
        view->setColumnCount(2);
        view->setHeaderLabels({QStringLiteral("Date / Time"), QStringLiteral("Event")});
        view->setRootIsDecorated(false);
        view->setIconSize(QSize(16, 16));
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setColumnWidth(0, 140);
        // The event column takes the width left over: a viewport of 640 gives 500, and one
        // narrower than 140 gives 0.
        view->setColumnWidth(1, std::max(0, view->viewport()->width() - 140));
    }
}

EventListBinding::~EventListBinding() = default;

QTreeWidget *EventListBinding::view() const { return view_.data(); }
QPlainTextEdit *EventListBinding::memo() const { return memo_.data(); }

void EventListBinding::addEvent(const QString &message, int kind, const QDateTime &when)
{
    QTreeWidget *view = view_.data();
    if (!view)
        return;
    // The last row is the oldest. With 5001 rows one is removed and the insert below brings the
    // count back to 5001. takeTopLevelItem passes ownership to the caller, hence the delete.
    if (view->topLevelItemCount() > kMaxEvents)
        delete view->takeTopLevelItem(view->topLevelItemCount() - 1);
    auto *item = new QTreeWidgetItem({eventStamp(when), message});
    // Kinds 1 to 3 map to icons 0 to 2; another kind is still listed, but without an icon.
    if (kind >= 1 && kind <= 3)
        item->setIcon(0, icons()[kind - 1]);
    item->setData(0, Qt::UserRole, kind);
    view->insertTopLevelItem(0, item);
    // The time stays whole, whatever the font.
    if (view->topLevelItemCount() == 1)
        vn::widenColumnToContents(view, 0);
}

void EventListBinding::addResult(const QString &line)
{
    if (QPlainTextEdit *memo = memo_.data())
        memo->appendPlainText(line);
}

} // namespace vn::process
