#include "ListViewEx.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>

TListViewEx::TListViewEx(QWidget *parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // Report style: every column keeps the width the user gives it, and
    // the header reports each step of a drag as it happens.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->viewport()->installEventFilter(this);
    connect(header(), &QHeaderView::sectionResized, this, &TListViewEx::sectionResized);
}

int TListViewEx::columnIndexFor(const QString &headerText, int position, const QStringList &captions)
{
    if (position >= 0 && position < captions.size() && captions[position] == headerText)
        return position;
    return int(captions.indexOf(headerText));
}

int TListViewEx::columnOf(int section) const
{
    QStringList captions;
    for (int i = 0; i < columnCount(); ++i)
        captions << headerItem()->text(i);
    return columnIndexFor(headerItem()->text(section).left(128), section, captions);
}

int TListViewEx::dividerAt(const QPoint &pos) const
{
    // As the header itself decides: near the left edge of the section under
    // the cursor is the divider of the visible section before it, near its
    // right edge its own divider.
    const QHeaderView *h = header();
    const int visual = h->visualIndexAt(pos.x());
    if (visual < 0)
        return -1;
    const int section = h->logicalIndex(visual);
    const int grip = h->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, h);
    const int left = h->sectionViewportPosition(section);
    if (pos.x() < left + grip) {
        for (int v = visual - 1; v >= 0; --v)
            if (!h->isSectionHidden(h->logicalIndex(v)))
                return h->logicalIndex(v);
        return -1;
    }
    if (pos.x() > left + h->sectionSize(section) - grip)
        return section;
    return -1;
}

bool TListViewEx::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == header()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton) {
                dragging_ = dividerAt(me->position().toPoint());
                if (dragging_ >= 0)
                    DoBeginColumnResize(columnOf(dragging_), header()->sectionSize(dragging_));
            }
        } else if (event->type() == QEvent::MouseButtonRelease && dragging_ >= 0) {
            // The last move has already set the width; the release ends the drag.
            const int section = dragging_;
            dragging_ = -1;
            DoEndColumnResize(columnOf(section), header()->sectionSize(section));
        }
    }
    return QTreeWidget::eventFilter(watched, event);
}

void TListViewEx::sectionResized(int section, int, int newSize)
{
    if (dragging_ >= 0 && section == dragging_)
        DoColumnResize(columnOf(section), newSize);
}

void TListViewEx::DoBeginColumnResize(int columnIndex, int columnWidth)
{
    if (OnBeginColumnResize)
        OnBeginColumnResize(this, columnIndex, columnWidth);
}

void TListViewEx::DoEndColumnResize(int columnIndex, int columnWidth)
{
    if (OnEndColumnResize)
        OnEndColumnResize(this, columnIndex, columnWidth);
}

void TListViewEx::DoColumnResize(int columnIndex, int columnWidth)
{
    if (OnColumnResize)
        OnColumnResize(this, columnIndex, columnWidth);
}
