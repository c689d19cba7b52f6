#pragma once
// Binds a report-style list view and a result memo as an event sink: the
// newest event first, at most kMaxEvents + 1 rows, "Date / Time" and
// "Event" columns, one icon per event kind.
#include <QIcon>
#include <QPointer>
#include <array>

#include "events/event_sink.h"

class QPlainTextEdit;
class QTreeWidget;

namespace vn::process {

class EventListBinding : public EventSink {
public:
    // More than this many rows: the oldest is removed before each insert.
    static constexpr int kMaxEvents = 5000;

    // Sets up the view (two columns, icons, read-only, whole-row selection).
    // Either pointer may be null; a destroyed widget unbinds itself.
    EventListBinding(QTreeWidget *view, QPlainTextEdit *memo);
    ~EventListBinding() override;

    void addEvent(const QString &message, int kind, const QDateTime &when) override;
    void addResult(const QString &line) override;
    bool bound() const override { return !view_.isNull() || !memo_.isNull(); }

    QTreeWidget *view() const;
    QPlainTextEdit *memo() const;

    // The three 16 x 16 icons: progress, warning, failure.
    static const std::array<QIcon, 3> &icons();

private:
    QPointer<QTreeWidget> view_;
    QPointer<QPlainTextEdit> memo_;
};

} // namespace vn::process
