#pragma once
// Where the executor's events and result lines go. The Events window and the
// script editor bind a list view and a memo (EventListBinding); the headless
// runner prints them (ConsoleEventSink).
#include <QDateTime>
#include <QString>

namespace vn::process {

// Event kinds: 1 progress, 2 warning, 3 failure (shown with icon kind - 1).
enum EventKind { ekProgress = 1, ekWarning = 2, ekFailure = 3 };

class EventSink {
public:
    virtual ~EventSink() = default;
    // One event with its moment; kind 1 to 3.
    virtual void addEvent(const QString &message, int kind, const QDateTime &when) = 0;
    // One result line.
    virtual void addResult(const QString &line) = 0;
    // False once the bound views are gone; the executor then drops events.
    virtual bool bound() const { return true; }
};

} // namespace vn::process
