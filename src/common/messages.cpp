#include "vn/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace vn {

MessagePresenter::~MessagePresenter() = default;

namespace {

struct ButtonMap { int bit; QMessageBox::StandardButton qt; int result; };
const ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},       {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},          {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort}, {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};

bool haveGui()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// Shows real message boxes when a GUI application exists; without one
// (command-line tools that installed nothing) it writes to standard error
// and answers the default button.
class DefaultPresenter : public MessagePresenter {
public:
    int showMsg(const QString &text, int kind, int buttons) override
    {
        if (!haveGui()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(kindName(kind)), qPrintable(text));
            return defaultResult(buttons);
        }
        QMessageBox box;
        box.setWindowTitle(QApplication::applicationDisplayName());
        box.setText(QString(text).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
        switch (kind) {
        case mkWarning: box.setIcon(QMessageBox::Warning); break;
        case mkError: box.setIcon(QMessageBox::Critical); break;
        case mkInformation: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::Question); break;
        }
        QMessageBox::StandardButtons set;
        for (const auto &b : kButtons)
            if (buttons & b.bit)
                set |= b.qt;
        if (!set)
            set = QMessageBox::Ok;
        box.setStandardButtons(set);
        const int pressed = box.exec();
        for (const auto &b : kButtons)
            if (pressed == b.qt)
                return b.result;
        // Closed with the window's close box: the Cancel/No/default answer.
        if (buttons & mbCancel) return mrCancel;
        if (buttons & mbNo) return mrNo;
        return defaultResult(buttons);
    }
    void plainMessage(const QString &text, int icon) override
    {
        if (!haveGui()) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
            return;
        }
        QMessageBox box;
        box.setWindowTitle(QApplication::applicationDisplayName());
        box.setText(text);
        box.setIcon(icon == piError ? QMessageBox::Critical
                    : icon == piWarning ? QMessageBox::Warning
                    : icon == piInformation ? QMessageBox::Information
                                            : QMessageBox::NoIcon);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    }
};

DefaultPresenter g_default;
MessagePresenter *g_current = nullptr;

} // namespace

MessagePresenter &presenter() { return g_current ? *g_current : g_default; }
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

int defaultResult(int buttons)
{
    if (buttons & mbOK) return mrOk;
    if (buttons & mbYes) return mrYes;
    for (const auto &b : kButtons)
        if (buttons & b.bit)
            return b.result;
    return mrOk;
}

int RecordingPresenter::showMsg(const QString &text, int kind, int buttons)
{
    int answer = defaultResult(buttons);
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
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

ScopedPresenter::ScopedPresenter(MessagePresenter *p) : previous_(g_current) { g_current = p; }
ScopedPresenter::~ScopedPresenter() { g_current = previous_; }

} // namespace vn
