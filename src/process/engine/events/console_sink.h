#pragma once
// Prints events as "<date time> [<kind>] <text>" and result lines as
// "RESULT <text>", one per line, flushed at once. Line breaks inside a text
// (instrument answers end in a line feed) are written as \n and \r so that
// every record stays on one line.
#include <QTextStream>

#include "events/event_sink.h"

namespace vn::process {

// The text with CR, LF and NUL written as the two characters \r, \n and \0.
QString singleLine(const QString &text);

class ConsoleEventSink : public EventSink {
public:
    explicit ConsoleEventSink(QTextStream &out) : out_(out) {}
    void addEvent(const QString &message, int kind, const QDateTime &when) override;
    void addResult(const QString &line) override;
private:
    QTextStream &out_;
};

} // namespace vn::process
