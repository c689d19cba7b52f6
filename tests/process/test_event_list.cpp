/*
 * Checks how EventListBinding writes events into a tree widget and results into a text box, how
 * many events it keeps, and that it lets go of both widgets once they are destroyed. The binding
 * is given plain pointers and the tests own the widgets, so a test can delete them while the
 * binding lives on.
 */
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

#include "events/event_list_binding.h"

using namespace vn::process;

TEST(EventListBinding, SetsUpTheViewAndInsertsNewestFirst)
{
    QTreeWidget view;
    view.resize(600, 300);
    QPlainTextEdit memo;
    EventListBinding sink(&view, &memo);
    ASSERT_EQ(view.columnCount(), 2);
    EXPECT_EQ(view.headerItem()->text(0), QStringLiteral("Date / Time"));
    EXPECT_EQ(view.headerItem()->text(1), QStringLiteral("Event"));
    EXPECT_EQ(view.columnWidth(0), 140);
    EXPECT_EQ(view.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectRows);

    // A fixed time makes the text predictable: one second after 03:04:05 must show as 03:04:06 in
    // the top row.
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5));
    sink.addEvent(QStringLiteral("first"), 1, t);
    sink.addEvent(QStringLiteral("second"), 3, t.addSecs(1));
    ASSERT_EQ(view.topLevelItemCount(), 2);
    EXPECT_EQ(view.topLevelItem(0)->text(1), QStringLiteral("second"));
    EXPECT_EQ(view.topLevelItem(0)->text(0), QStringLiteral("2026-01-02 03:04:06"));
    // The second argument of addEvent is kept as item data under Qt::UserRole, so it can be read
    // back without being shown as text.
    EXPECT_EQ(view.topLevelItem(0)->data(0, Qt::UserRole).toInt(), 3);
    EXPECT_FALSE(view.topLevelItem(0)->icon(0).isNull());
    EXPECT_EQ(view.topLevelItem(1)->text(1), QStringLiteral("first"));

    sink.addResult(QStringLiteral("1.5, OK, 3"));
    sink.addResult(QStringLiteral("2"));
    // Results are appended in call order, unlike events, which go in at the top.
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("1.5, OK, 3\n2"));
}

TEST(EventListBinding, CapDropsTheOldestBeyondFiveThousandAndOne)
{
    QTreeWidget view;
    // A null memo is accepted; this test adds events only.
    EventListBinding sink(&view, nullptr);
    const QDateTime t = QDateTime::currentDateTime();
    for (int i = 1; i <= 5001; ++i)
        sink.addEvent(QString::number(i), 1, t);
    ASSERT_EQ(view.topLevelItemCount(), 5001);
    EXPECT_EQ(view.topLevelItem(5000)->text(1), QStringLiteral("1"));

    // The 5002nd event pushes out "1", so the count stays at 5001 and "2" becomes the last row.
    sink.addEvent(QStringLiteral("5002"), 1, t);
    ASSERT_EQ(view.topLevelItemCount(), 5001);
    EXPECT_EQ(view.topLevelItem(0)->text(1), QStringLiteral("5002"));
    EXPECT_EQ(view.topLevelItem(5000)->text(1), QStringLiteral("2"));
}

TEST(EventListBinding, DestroyedViewsUnbind)
{
    auto view = std::make_unique<QTreeWidget>();
    auto memo = std::make_unique<QPlainTextEdit>();
    EventListBinding sink(view.get(), memo.get());
    EXPECT_TRUE(sink.bound());
    view.reset();
    memo.reset();
    EXPECT_FALSE(sink.bound());
    // Both calls must return without touching the deleted widgets.
    sink.addEvent(QStringLiteral("dropped"), 1, QDateTime::currentDateTime());
    sink.addResult(QStringLiteral("dropped"));
}
