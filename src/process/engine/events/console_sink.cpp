#include "events/console_sink.h"
#include "library/text_values.h"

namespace vn::process {

void ConsoleEventSink::addEvent(const QString &message, int kind, const QDateTime &when)
{
    out_ << eventStamp(when) << " [" << kind << "] " << message << '\n';
    out_.flush();
}

void ConsoleEventSink::addResult(const QString &line)
{
    out_ << "RESULT " << line << '\n';
    out_.flush();
}

} // namespace vn::process
