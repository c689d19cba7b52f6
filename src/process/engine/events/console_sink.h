#pragma once
// Prints events as "<date time> [<kind>] <text>" and result lines as
// "RESULT <text>", one per line, flushed at once.
#include <QTextStream>

#include "events/event_sink.h"

namespace vn::process {

class ConsoleEventSink : public EventSink {
public:
    explicit ConsoleEventSink(QTextStream &out) : out_(out) {}
    void addEvent(const QString &message, int kind, const QDateTime &when) override;
    void addResult(const QString &line) override;
private:
    QTextStream &out_;
};

} // namespace vn::process
