/*
 * Prints each prompt as a "MSG" line and answers it from queued lines instead of a person. Button
 * prompts go through answerButtons(), text and file prompts through answerText(), and the
 * equipment selection matches an address itself; these three take lines from the same AnswerQueue,
 * so the order of prompts decides which line answers which. What does not fit goes to mistake(),
 * which either lets the caller use its default or records the mistake and terminates the script.
 * The caller still has to return an answer then, so each has a fallback.
 */
#include "answers.h"

#include <QFile>

#include "events/console_sink.h"
#include "executor/script_executor.h"

namespace vn::run {

using vn::process::fromScript;
using vn::process::toScript;

namespace {

QString plainKind(int icon)
{
    switch (icon) {
    case vn::piError: return vn::kindName(vn::mkError);
    case vn::piWarning: return vn::kindName(vn::mkWarning);
    case vn::piInformation: return vn::kindName(vn::mkInformation);
    default: return QStringLiteral("message");
    }
}

// Turns a result code into its button bit, so that an answer can be tested against the mask of
// offered buttons. The 0 for an unlisted result matches no mask.
int buttonOfResult(int result)
{
    switch (result) {
    case vn::mrOk: return vn::mbOK;
    case vn::mrCancel: return vn::mbCancel;
    case vn::mrAbort: return vn::mbAbort;
    case vn::mrRetry: return vn::mbRetry;
    case vn::mrIgnore: return vn::mbIgnore;
    case vn::mrYes: return vn::mbYes;
    case vn::mrNo: return vn::mbNo;
    default: return 0;
    }
}

// Subtracting 1 and masking clears the lowest set bit: binary 0110 leaves 0100, so there is a
// choice, while 0100 leaves 0. A mask of 0 also counts as asking nothing.
bool asksSomething(int buttons)
{
    // More than one button bit set.
    return (buttons & (buttons - 1)) != 0;
}

} // namespace

bool AnswerQueue::load(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // Read to the end of the input, whatever it is: a pipe such as
    // <(printf ...) or /dev/stdin has nothing "available" before its writer
    // writes, which must not be taken for an empty file. The size is bounded
    // so that a device without an end (/dev/zero) cannot fill the memory.
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const qint64 n = f.read(buffer, sizeof buffer);
        if (n < 0) {
            if (error)
                *error = f.errorString();
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
        // Tested after each block, so the buffer exceeds the limit by at most one block before the
        // load fails. A file of exactly the limit is accepted.
        if (bytes.size() > kMaxAnswersBytes) {
            if (error)
                *error = QStringLiteral("larger than %1 bytes, the most an answers file may have").arg(kMaxAnswersBytes);
            return false;
        }
    }
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // An empty file splits into one empty string, which is dropped here too, so the queue starts
    // with no line. A blank line in the middle stays and is used up by a prompt like any other.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();   // the end of the last line, not an empty answer
    for (QString &line : lines)
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    setLines(lines);
    return true;
}

std::optional<QString> AnswerQueue::take()
{
    if (next_ >= lines_.size())
        return std::nullopt;
    // The increment makes next_ the one-based number of the line just returned, as lineNumber()
    // reports it: taking the first line leaves 1.
    return lines_.at(next_++);
}

HeadlessOperator::HeadlessOperator(AnswerQueue &answers, QTextStream &out, QTextStream &err, bool takeDefaults)
    : answers_(answers), out_(out), err_(err), takeDefaults_(takeDefaults)
{
}

void HeadlessOperator::print(const QString &kind, const QString &text)
{
    // Line breaks in the text would split the record, so it is reduced to a single line. The flush
    // shows the prompt to a reader of the output before the run goes on.
    out_ << "MSG " << kind << ' ' << vn::process::singleLine(text) << '\n';
    out_.flush();
}

bool HeadlessOperator::mistake(const std::optional<QString> &answer, const QString &what)
{
    err_ << "vantrel-run: ";
    if (answer)
        err_ << "answers line " << answers_.lineNumber() << ": '" << *answer << "' does not answer " << what;
    else
        err_ << "the answers file has no line left for " << what;
    err_ << (takeDefaults_ ? "; taking the default\n" : "; the run ends here\n");
    err_.flush();
    if (takeDefaults_)
        return true;
    // Stays set for the rest of this object's life, so that endedByMistake() can tell this end of
    // the run from others.
    mistake_ = true;
    vn::process::scriptExecutor().Terminate();
    return false;
}

int HeadlessOperator::answerButtons(int buttons)
{
    const int fallback = vn::defaultResult(buttons);
    if (!asksSomething(buttons))
        return fallback;
    const std::optional<QString> line = answers_.take();
    const int result = line ? vn::resultFromName(line->trimmed()) : vn::mrNone;
    // A known word is not enough, its button must be offered: "Yes" to a box with OK and Cancel
    // finds no matching bit and is handled as a mistake.
    if (result != vn::mrNone && (buttons & buttonOfResult(result)))
        return result;
    if (mistake(line, QStringLiteral("this message")))
        return fallback;
    // Answered as the operator who stops would answer.
    for (int refusal : {vn::mrCancel, vn::mrAbort, vn::mrNo})
        if (buttons & buttonOfResult(refusal))
            return refusal;
    // Reached when the box offers no button to refuse with, such as Retry and Ignore alone.
    return fallback;
}

std::optional<QString> HeadlessOperator::answerText(const QString &offered)
{
    const std::optional<QString> line = answers_.take();
    // Tested first and on the untrimmed line, so "=Cancel" enters the word Cancel, "=" enters an
    // empty text and spaces after the sign are kept. The bare words Cancel and OK below match in
    // any case and with spaces around them.
    if (line && line->startsWith(QLatin1Char('=')))
        return line->mid(1);
    if (line && line->trimmed().compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    if (line && line->trimmed().compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0)
        return offered;
    if (mistake(line, QStringLiteral("a text input")))
        return offered;
    return std::nullopt;
}

int HeadlessOperator::showMsg(const QString &text, int kind, int buttons)
{
    print(vn::kindName(kind), text);
    return answerButtons(buttons);
}

// Prints only: no answer is expected, so no line is taken from the queue.
void HeadlessOperator::plainMessage(const QString &text, int icon)
{
    print(plainKind(icon), text);
}

std::optional<int> HeadlessOperator::selectEquipment(const QString &message, bool dut,
                                                     const vn::process::InstrumentList &entries)
{
    QStringList listed;
    for (const auto &e : entries)
        listed << e.text.trimmed();
    print(QStringLiteral("select"), (dut ? QStringLiteral("Select DUT: ") : QString()) + message + QStringLiteral(" [")
                                         + listed.join(QStringLiteral("; ")) + QStringLiteral("]"));
    // The default for a mistake. With no entries it is nullopt, the same result as Cancel.
    const std::optional<int> first = entries.empty() ? std::nullopt : std::optional<int>(entries.front().address);
    const std::optional<QString> line = answers_.take();
    const QString a = line ? line->trimmed() : QString();
    if (line && a.compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    bool ok = false;
    const int pad = a.toInt(&ok);
    // The number must be one of the listed addresses: with 5 and 7 listed, "6" parses but falls
    // through to mistake(). So do other words and a missing line, whose empty string does not
    // parse.
    if (ok) {
        for (const auto &e : entries)
            if (e.address == pad)
                return pad;
    }
    if (mistake(line, QStringLiteral("the equipment selection (a listed primary address or Cancel)")))
        return first;
    return std::nullopt;
}

bool HeadlessOperator::showTestSetup(const QList<vn::process::TestSetupRecord> &rows)
{
    // The list must not be empty, since last() needs an element. Only this newest row is printed,
    // whatever the length of the list.
    const vn::process::TestSetupRecord &row = rows.last();
    print(QStringLiteral("testsetup"), row.name + (row.remark.isEmpty() ? QString() : QStringLiteral(": ") + row.remark));
    return answerButtons(vn::mbOK | vn::mbCancel) == vn::mrOk;
}

void HeadlessOperator::showMessage(const std::string &text)
{
    print(QStringLiteral("message"), fromScript(text));
}

int HeadlessOperator::messageDlg(const std::string &text, int dlgType, int buttons)
{
    // A type outside 0 to 3 is printed as a plain "message" and never reaches kindName().
    print(dlgType >= 0 && dlgType <= 3 ? vn::kindName(dlgType) : QStringLiteral("message"), fromScript(text));
    // A mask of 0 becomes OK alone, which asks nothing and so takes no line.
    return answerButtons(buttons ? buttons : vn::mbOK);
}

std::string HeadlessOperator::inputBox(const std::string &caption, const std::string &prompt,
                                       const std::string &defaultText)
{
    print(QStringLiteral("input"), fromScript(caption) + QStringLiteral(": ") + fromScript(prompt));
    const std::optional<QString> a = answerText(fromScript(defaultText));
    // A cancelled box returns the default text, so the script cannot tell Cancel from OK here;
    // inputQuery() reports the difference.
    return a ? toScript(*a) : defaultText;
}

bool HeadlessOperator::inputQuery(const std::string &caption, const std::string &prompt, std::string &value)
{
    print(QStringLiteral("input"), fromScript(caption) + QStringLiteral(": ") + fromScript(prompt));
    const std::optional<QString> a = answerText(fromScript(value));
    // On a cancel or an ended run the caller's value stays as it was.
    if (!a)
        return false;
    value = toScript(*a);
    return true;
}

bool HeadlessOperator::fileDialog(bool save, std::string &fileName, const std::string &, const std::string &)
{
    print(QStringLiteral("file"), (save ? QStringLiteral("Save ") : QStringLiteral("Open ")) + fromScript(fileName));
    // Answered like a text input: "=" followed by a path names the file, and OK keeps the name
    // passed in.
    const std::optional<QString> a = answerText(fromScript(fileName));
    if (!a)
        return false;
    fileName = toScript(*a);
    return true;
}

} // namespace vn::run
