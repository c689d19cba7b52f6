/*
 * Writes events and results to a text stream as one-line records, flushing after each so that a
 * reader of the output sees it immediately.
 */
#include "events/console_sink.h"
#include "library/text_values.h"

namespace vn::process {

QString singleLine(const QString &text)
{
    // Existing backslashes stay as they are, so the result is for reading, not for converting
    // back.
    QString out = text;
    out.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    out.replace(QChar(0), QLatin1String("\\0"));
    return out;
}

void ConsoleEventSink::addEvent(const QString &message, int kind, const QDateTime &when)
{
    out_ << eventStamp(when) << " [" << kind << "] " << singleLine(message) << '\n';
    out_.flush();
}

void ConsoleEventSink::addResult(const QString &line)
{
    out_ << "RESULT " << singleLine(line) << '\n';
    out_.flush();
}

} // namespace vn::process
