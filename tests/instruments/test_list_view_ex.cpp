// The list view extension's column resize notifications.
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include "ListViewEx.h"

namespace {

TEST(ListViewEx, ColumnIndexRule)
{
    const QStringList captions{"Step", "Value", "Value", "State"};
    struct Case {
        const char *text;
        int position;
        int expected;
    };
    const Case cases[] = {
        {"Value", 2, 2},   // the caption at the item's position matches
        {"Value", 1, 1},
        {"Value", 3, 1},   // does not match there: the first column with it
        {"value", 1, -1},  // case-sensitive
        {"Step", 9, 0},    // position outside the columns
        {"Other", 0, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TListViewEx::columnIndexFor(QString::fromLatin1(c.text), c.position, captions), c.expected)
            << c.text << " at " << c.position;
}

// Sends a mouse event with the left button state to the header's viewport.
void mouse(QWidget *target, QEvent::Type type, QPoint pos)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

TEST(ListViewEx, DividerDragReportsBeginStepsAndEnd)
{
    TListViewEx view;
    view.setHeaderLabels({"Step", "Value", "Value"});
    for (int i = 0; i < 3; ++i)
        view.setColumnWidth(i, 100);
    view.resize(500, 200);
    view.show();
    QStringList log;
    auto record = [&log](const char *what) {
        return [&log, what](QObject *sender, int col, int width) {
            EXPECT_NE(sender, nullptr);
            log << QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(col).arg(width);
        };
    };
    view.OnBeginColumnResize = record("begin");
    view.OnColumnResize = record("resize");
    view.OnEndColumnResize = record("end");

    QWidget *vp = view.header()->viewport();
    const int y = vp->height() / 2;
    // The divider right of the second column (the first "Value").
    mouse(vp, QEvent::MouseButtonPress, {200, y});
    mouse(vp, QEvent::MouseMove, {220, y});
    mouse(vp, QEvent::MouseMove, {250, y});
    mouse(vp, QEvent::MouseButtonRelease, {250, y});
    EXPECT_EQ(log, (QStringList{"begin 1 100", "resize 1 120", "resize 1 150", "end 1 150"}));
    EXPECT_EQ(view.columnWidth(1), 150);

    // A width set by the program is no drag and is not reported.
    log.clear();
    view.setColumnWidth(2, 80);
    // The second "Value" column is reported with its own index.
    mouse(vp, QEvent::MouseButtonPress, {329, y});
    mouse(vp, QEvent::MouseMove, {299, y});
    mouse(vp, QEvent::MouseButtonRelease, {299, y});
    EXPECT_EQ(log, (QStringList{"begin 2 80", "resize 2 50", "end 2 50"}));

    // A click away from a divider starts nothing.
    log.clear();
    mouse(vp, QEvent::MouseButtonPress, {50, y});
    mouse(vp, QEvent::MouseButtonRelease, {50, y});
    EXPECT_TRUE(log.isEmpty());
}

} // namespace
