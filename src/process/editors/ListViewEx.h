#pragma once
// A report-style list view that tells its owner when the user drags a
// column divider: when the drag begins, at every step of it, and when it
// ends, with the column's index and width.
#include <QStringList>
#include <QTreeWidget>
#include <functional>

// (sender, columnIndex, columnWidth); columnWidth -1 when unknown.
using TColumnResizeEvent = std::function<void(QObject *sender, int columnIndex, int columnWidth)>;

class TListViewEx : public QTreeWidget {
    Q_OBJECT
public:
    explicit TListViewEx(QWidget *parent = nullptr);

    TColumnResizeEvent OnBeginColumnResize;
    TColumnResizeEvent OnEndColumnResize;
    TColumnResizeEvent OnColumnResize;

    // The column a header item stands for: the column at the item's
    // position when its caption equals the header text (case-sensitive),
    // else the first column with that caption, else -1.
    static int columnIndexFor(const QString &headerText, int position, const QStringList &captions);

protected:
    // Notification operations, in this order: begin, end, resize in
    // progress. Each raises its event when one is assigned.
    virtual void DoBeginColumnResize(int columnIndex, int columnWidth);
    virtual void DoEndColumnResize(int columnIndex, int columnWidth);
    virtual void DoColumnResize(int columnIndex, int columnWidth);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int dividerAt(const QPoint &pos) const;   // logical section left of the divider, or -1
    int columnOf(int section) const;
    void sectionResized(int section, int oldSize, int newSize);

    int dragging_ = -1;   // section whose divider is being dragged
};
