/*
 * Plays an instrument from a JSON definition: load() turns the definition into patterns, values
 * and an error queue, and handleLine() turns one received line into a Reply. Each command of the
 * line goes through handleCommand(), which adds answers, delays and flags to that shared Reply.
 * Settings, the error queue and the random generator keep their state between lines, so an answer
 * can depend on what was sent before. Nothing here waits or sends; delays and split sizes are only
 * noted in the Reply.
 */
#include "sim_instrument.h"

#include <QJsonArray>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace vnsim {

namespace {

// The pattern has to cover the whole command, so "VOLT" does not match "VOLT?". Case is ignored.
QRegularExpression anchored(const QString &pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::CaseInsensitiveOption);
}

bool matches(const QRegularExpression &re, const QString &text)
{
    return re.match(text).hasMatch();
}

// Reads an optional non-negative integer field.
bool readInt(const QJsonObject &o, const char *key, int &out, QString *error, int max = 3600000)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // An absent or null field leaves out as it was, so the member's initial value acts as the
    // default.
    if (v.isUndefined() || v.isNull())
        return true;
    // JSON has one number type, so fractions are refused by comparing with floor(): 250 passes,
    // 2.5 does not.
    if (!v.isDouble() || v.toDouble() < 0 || v.toDouble() > max || v.toDouble() != std::floor(v.toDouble())) {
        *error = QStringLiteral("\"%1\" must be a whole number from 0 to %2").arg(QLatin1String(key)).arg(max);
        return false;
    }
    out = v.toInt();
    return true;
}

// Unlike readInt, this treats the field as required. A malformed pattern is refused while loading,
// so matching later works with valid expressions only.
bool readPattern(const QJsonObject &o, const char *key, QRegularExpression &out, QString *error)
{
    const QString p = o.value(QLatin1String(key)).toString();
    if (p.isEmpty()) {
        *error = QStringLiteral("\"%1\" is missing").arg(QLatin1String(key));
        return false;
    }
    out = anchored(p);
    if (!out.isValid()) {
        *error = QStringLiteral("pattern \"%1\": %2").arg(p, out.errorString());
        return false;
    }
    return true;
}

} // namespace

// digits counts the places after the point: 1.5 with 3 digits gives +1.500E+00. to_chars ignores
// the locale, so the point is never a comma. With at most 15 places the longest result stays far
// below 64 characters.
QString formatScientific(double value, int digits)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                                   std::clamp(digits, 0, 15));
    QString s = QString::fromLatin1(buf, int(res.ptr - buf)).toUpper();
    if (!s.startsWith(QLatin1Char('-')))
        s.prepend(QLatin1Char('+'));
    return s;
}

// Call once on a fresh object: the lists are appended to and not cleared first. On failure the
// members read so far stay filled, so the object should be dropped, as main does.
bool SimInstrument::load(const QJsonObject &def, QString *error)
{
    QString why;
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    static const QRegularExpression nameForm(QStringLiteral("^[A-Za-z0-9_.-]{1,40}$"));
    name_ = def.value(QLatin1String("name")).toString();
    if (!nameForm.match(name_).hasMatch())
        return fail(QStringLiteral("\"name\" must be 1-40 letters, digits, '_', '.' or '-'"));
    identity_ = def.value(QLatin1String("identity")).toString();
    if (identity_.isEmpty())
        return fail(QStringLiteral("\"identity\" is missing"));
    if (!readInt(def, "port", port_, &why, 65535) || !readInt(def, "reply_delay_ms", replyDelayMs_, &why))
        return fail(why);
    if (def.contains(QLatin1String("address"))) {
        // readInt lets 0 through, hence the second test.
        if (!readInt(def, "address", address_, &why, 30) || address_ < 1)
            return fail(QStringLiteral("\"address\" must be a primary address from 1 to 30"));
    }
    // Without a seed the generator starts from 1, so runs repeat the same noise for the same
    // commands.
    rng_.seed(std::uint64_t(def.value(QLatin1String("seed")).toDouble(1)));

    for (const QJsonValue &v : def.value(QLatin1String("options")).toArray()) {
        const QString o = v.toString();
        options_ << (o.isEmpty() ? QStringLiteral("0") : o);   // empty slot
    }
    for (const QJsonValue &v : def.value(QLatin1String("errors")).toArray())
        initialErrors_ << v.toString();
    errors_.assign(initialErrors_.begin(), initialErrors_.end());

    for (const QJsonValue &v : def.value(QLatin1String("dialogues")).toArray()) {
        const QJsonObject o = v.toObject();
        Dialogue d;
        if (!readPattern(o, "command", d.pattern, &why) || !readInt(o, "delay_ms", d.delayMs, &why)
            || !readInt(o, "split_bytes", d.splitBytes, &why) || !readInt(o, "split_gap_ms", d.splitGapMs, &why)
            || !readInt(o, "repeat", d.repeat, &why, 16 * 1024 * 1024))
            return fail(QStringLiteral("dialogue: ") + why);
        // A repeat of 0 would erase the reply text, so it counts as 1.
        d.repeat = std::max(d.repeat, 1);
        // Keeps an empty reply apart from none: "" still adds an answer, while a dialogue without
        // the field accepts the command silently.
        d.hasReply = o.value(QLatin1String("reply")).isString();
        d.reply = o.value(QLatin1String("reply")).toString();
        d.noAnswer = o.value(QLatin1String("no_answer")).toBool(false);
        d.terminate = o.value(QLatin1String("terminate")).toBool(true);
        dialogues_.push_back(std::move(d));
    }
    for (const QJsonValue &v : def.value(QLatin1String("readings")).toArray()) {
        const QJsonObject o = v.toObject();
        Reading r;
        if (!readPattern(o, "command", r.pattern, &why) || !readInt(o, "digits", r.digits, &why, 15)
            || !readInt(o, "delay_ms", r.delayMs, &why))
            return fail(QStringLiteral("reading: ") + why);
        if (!o.value(QLatin1String("nominal")).isDouble())
            return fail(QStringLiteral("reading: \"nominal\" must be a number"));
        r.nominal = o.value(QLatin1String("nominal")).toDouble();
        // Only the size of the noise matters, so a negative figure is taken as positive.
        r.noise = std::fabs(o.value(QLatin1String("noise")).toDouble(0));
        readings_.push_back(std::move(r));
    }
    for (const QJsonValue &v : def.value(QLatin1String("settings")).toArray()) {
        const QJsonObject o = v.toObject();
        Setting s;
        const QString header = o.value(QLatin1String("header")).toString();
        if (header.isEmpty())
            return fail(QStringLiteral("setting: \"header\" is missing"));
        // captured(1) is read as the argument, so the header pattern may group only with (?:...);
        // a capturing group in it would shift the numbering. Header VOLT(?:AGE)? matches ":VOLT 5
        // V" and captures "5 V".
        s.set = anchored(QStringLiteral(":?(?:%1)\\s+(.+)").arg(header));
        s.query = anchored(QStringLiteral(":?(?:%1)\\?").arg(header));
        if (!s.set.isValid())
            return fail(QStringLiteral("setting: header \"%1\": %2").arg(header, s.set.errorString()));
        if (!readInt(o, "digits", s.digits, &why, 15))
            return fail(QStringLiteral("setting: ") + why);
        // initial is what *RST goes back to.
        s.initial = s.value = o.value(QLatin1String("value")).toDouble(0);
        // Without a number here the limit stays unset and applySetting does not check that side.
        if (o.value(QLatin1String("min")).isDouble())
            s.min = o.value(QLatin1String("min")).toDouble();
        if (o.value(QLatin1String("max")).isDouble())
            s.max = o.value(QLatin1String("max")).toDouble();
        const QJsonObject units = o.value(QLatin1String("units")).toObject();
        // Keys are raised to upper case because applySetting does the same with the suffix; units
        // that differ only in case therefore share one entry.
        for (auto it = units.begin(); it != units.end(); ++it)
            s.units[it.key().toUpper()] = it.value().toDouble(1);
        settings_.push_back(std::move(s));
    }
    return true;
}

void SimInstrument::pushError(const QString &e)
{
    // When the queue is full the new error is dropped and the older ones stay.
    if (errors_.size() < 20)
        errors_.push_back(e);
}

// Leaves the value untouched unless the whole argument is accepted. handleCommand ignores the
// result, because a client learns of a refusal by reading the error queue.
bool SimInstrument::applySetting(Setting &s, const QString &arg)
{
    const QByteArray text = arg.trimmed().toLatin1();
    const char *begin = text.constData();
    const char *end = begin + text.size();
    // from_chars does not accept a leading '+'.
    if (begin != end && *begin == '+')
        ++begin;
    double v = 0;
    const auto res = std::from_chars(begin, end, v);
    if (res.ec != std::errc()) {
        pushError(QStringLiteral("-104,\"Data type error\""));
        return false;
    }
    // Whatever follows the number is the unit. With MV defined as 0.001, "250 mV" parses as 250,
    // leaves MV and stores 0.25.
    const QString suffix = QString::fromLatin1(res.ptr, int(end - res.ptr)).trimmed().toUpper();
    if (!suffix.isEmpty()) {
        const auto u = s.units.find(suffix);
        if (u == s.units.end()) {
            pushError(QStringLiteral("-131,\"Invalid suffix\""));
            return false;
        }
        v *= u->second;
    }
    // Compared after the unit is applied, so the limits are in the setting's base unit; both ends
    // are allowed.
    if ((s.min && v < *s.min) || (s.max && v > *s.max)) {
        pushError(QStringLiteral("-222,\"Data out of range\""));
        return false;
    }
    s.value = v;
    return true;
}

void SimInstrument::handleCommand(const QString &cmd, QStringList &answers, Reply &reply)
{
    // Dialogues come first, so a definition can replace any built-in command, *IDN? included. The
    // first match ends the search, even when it gives no answer, so their order in the definition
    // matters.
    for (const Dialogue &d : dialogues_) {
        if (!matches(d.pattern, cmd))
            continue;
        // Delays add up over the commands of a line, on top of the general reply delay.
        reply.delayMs += d.delayMs;
        if (d.splitBytes > 0) {
            // The last dialogue with a split size sets it for the whole reply.
            reply.splitBytes = d.splitBytes;
            reply.splitGapMs = d.splitGapMs;
        }
        if (d.noAnswer) {
            reply.unanswered = true;
        } else if (d.hasReply) {
            answers << d.reply.repeated(d.repeat);
            // One dialogue that suppresses the terminator does so for the whole line; a later one
            // cannot restore it.
            reply.lineFeed = reply.lineFeed && d.terminate;
        }
        return;
    }
    const QString c = cmd.toUpper();
    if (c == QLatin1String("*IDN?")) {
        answers << identity_;
    } else if (c == QLatin1String("*OPT?")) {
        answers << (options_.isEmpty() ? QStringLiteral("0") : options_.join(QLatin1Char(',')));
    } else if (c == QLatin1String("*OPC?")) {
        answers << QStringLiteral("1");
    } else if (c == QLatin1String("*TST?") || c == QLatin1String("*ESR?") || c == QLatin1String("*STB?")) {
        answers << QStringLiteral("0");
    } else if (c == QLatin1String("*OPC") || c == QLatin1String("*WAI")) {
    } else if (c == QLatin1String("*RST")) {
        // Restores settings only; queued errors stay until *CLS or until they are read.
        for (Setting &s : settings_)
            s.value = s.initial;
    } else if (c == QLatin1String("*CLS")) {
        errors_.clear();
    } else if (matches(anchored(QStringLiteral(":?SYST(?:EM)?:ERR(?:OR)?(?::NEXT)?\\?")), c)) {
        if (errors_.empty()) {
            answers << QStringLiteral("+0,\"No error\"");
        } else {
            // Each query takes away the oldest error, so a client can read until it gets "No
            // error".
            answers << errors_.front();
            errors_.pop_front();
        }
    } else if (c == QLatin1String("SIM:QUIT")) {
        reply.quit = true;
    } else {
        for (const Reading &r : readings_) {
            if (!matches(r.pattern, cmd))
                continue;
            std::normal_distribution<double> noise(0.0, 1.0);
            // noise is the standard deviation. Nominal 10 with noise 0.1 and a draw of -0.5 gives
            // 9.95. With noise 0 the generator is not advanced.
            const double value = r.nominal + (r.noise > 0 ? r.noise * noise(rng_) : 0.0);
            answers << formatScientific(value, r.digits);
            reply.delayMs += r.delayMs;
            return;
        }
        // The set pattern needs a blank and an argument, so a bare header without '?' matches
        // neither form and ends as an undefined header.
        for (Setting &s : settings_) {
            if (matches(s.query, cmd)) {
                answers << formatScientific(s.value, s.digits);
                return;
            }
            if (auto m = s.set.match(cmd); m.hasMatch()) {
                applySetting(s, m.captured(1));
                return;
            }
        }
        pushError(QStringLiteral("-113,\"Undefined header\""));
    }
}

Reply SimInstrument::handleLine(const QByteArray &line)
{
    Reply reply;
    reply.delayMs = replyDelayMs_;
    QStringList answers;
    for (const QByteArray &part : line.split(';')) {
        const QString cmd = QString::fromLatin1(part).trimmed();
        if (cmd.isEmpty())
            continue;
        handleCommand(cmd, answers, reply);
        // Quitting drops the answers gathered so far and the rest of the line.
        if (reply.quit)
            return reply;
    }
    // One command marked as unanswered silences the entire line, including answers from its
    // neighbours. A line of plain settings has nothing to send either.
    if (reply.unanswered || answers.isEmpty()) {
        reply.answer = false;
        return reply;
    }
    // The answers of one line travel as one message: "*OPC?;*ESR?" gives "1;0" and, unless
    // suppressed, a line feed.
    reply.bytes = answers.join(QLatin1Char(';')).toLatin1();
    if (reply.lineFeed)
        reply.bytes.append('\n');
    reply.answer = true;
    return reply;
}

} // namespace vnsim
