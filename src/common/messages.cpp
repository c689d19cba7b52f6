/*
 * Sends messages to the presenter in force: the one set explicitly, else the default, else the
 * console. showMessage and showPlainMessage look it up on each call, so a change takes effect with
 * the next message. RecordingPresenter stores what it is given and replies from a prepared queue,
 * and ScopedPresenter swaps the current presenter for the length of a scope. Buttons come as a bit
 * mask, and an answer is a single result code.
 */
#include "vn/messages.h"

#include <cstdio>
#include <utility>

namespace vn {

MessagePresenter::~MessagePresenter() = default;

namespace {

// Without the GUI part (window-free programs) messages go to standard error
// and are answered with the default button.
class ConsolePresenter : public MessagePresenter {
public:
    int showMsg(const QString &text, int kind, int buttons) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(kindName(kind)), qPrintable(text));
        return defaultResult(buttons);
    }
    void plainMessage(const QString &text, int) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
};

ConsolePresenter g_console;
// Neither pointer owns its presenter: whoever sets one must keep the object alive until it is
// replaced. Null means the next choice applies.
MessagePresenter *g_default = nullptr;
MessagePresenter *g_current = nullptr;

} // namespace

MessagePresenter &presenter() { return g_current ? *g_current : g_default ? *g_default : g_console; }
MessagePresenter &consolePresenter() { return g_console; }
void setDefaultPresenter(MessagePresenter *p) { g_default = p; }
void setPresenter(MessagePresenter *p) { g_current = p; }

int showMessage(const QString &text, int kind, int buttons) { return presenter().showMsg(text, kind, buttons); }
void showPlainMessage(const QString &text, int icon) { presenter().plainMessage(text, icon); }

QString resultName(int result)
{
    switch (result) {
    case mrOk: return QStringLiteral("OK");
    case mrCancel: return QStringLiteral("Cancel");
    case mrAbort: return QStringLiteral("Abort");
    case mrRetry: return QStringLiteral("Retry");
    case mrIgnore: return QStringLiteral("Ignore");
    case mrYes: return QStringLiteral("Yes");
    case mrNo: return QStringLiteral("No");
    default: return QStringLiteral("None");
    }
}

// Searches through resultName, so both directions share one list of names. "yes" gives mrYes;
// "None" and unknown names give mrNone.
int resultFromName(const QString &name)
{
    for (int r : {mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo})
        if (name.compare(resultName(r), Qt::CaseInsensitive) == 0)
            return r;
    return mrNone;
}

QString kindName(int kind)
{
    switch (kind) {
    case mkWarning: return QStringLiteral("warning");
    case mkError: return QStringLiteral("error");
    case mkInformation: return QStringLiteral("information");
    case mkConfirmation: return QStringLiteral("confirmation");
    default: return QStringLiteral("message");
    }
}

// OK comes first, then Yes, then the others in table order: No with Cancel gives mrNo, Yes with
// Cancel gives mrYes. A mask without a known bit gives mrOk.
int defaultResult(int buttons)
{
    if (buttons & mbOK) return mrOk;
    if (buttons & mbYes) return mrYes;
    // The remaining bits in their order, each with its result.
    const std::pair<int, int> rest[] = {{mbNo, mrNo}, {mbCancel, mrCancel}, {mbAbort, mrAbort},
                                        {mbRetry, mrRetry}, {mbIgnore, mrIgnore}};
    for (const auto &[bit, result] : rest)
        if (buttons & bit)
            return result;
    return mrOk;
}

int RecordingPresenter::showMsg(const QString &text, int kind, int buttons)
{
    int answer = defaultResult(buttons);
    // Prepared answers are used up one per message and are not checked against the buttons
    // offered. Once the queue is empty, the default button answers.
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    // The entry is stored before onMessage runs, so the callback finds it, with its answer,
    // already recorded.
    entries_.push_back({false, text, kind, buttons, answer});
    if (onMessage)
        onMessage(entries_.back());
    return answer;
}

void RecordingPresenter::plainMessage(const QString &text, int icon)
{
    entries_.push_back({true, text, icon, 0, mrOk});
    if (onMessage)
        onMessage(entries_.back());
}

QStringList RecordingPresenter::texts() const
{
    QStringList out;
    for (const auto &e : entries_)
        out << e.text;
    return out;
}

// Scopes may nest, since each one remembers the presenter it replaced. They must end in reverse
// order, or an older presenter would be put back too early.
ScopedPresenter::ScopedPresenter(MessagePresenter *p) : previous_(g_current) { g_current = p; }
ScopedPresenter::~ScopedPresenter() { g_current = previous_; }

} // namespace vn
