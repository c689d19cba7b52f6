#pragma once
// The one message-box seam of the system. ShowMsg (teGeneral) and the plain
// platform message box (binding failures, compile errors, bus error reports)
// both go through the presenter installed here. Programs with windows get
// message boxes from the GUI part of the core (vn/gui.h); without it messages
// go to standard error. Tests and headless tools install a RecordingPresenter.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>
#include "vn/export.h"

namespace vn {

// Dialog kinds of ShowMsg.
enum MsgKind { mkWarning = 0, mkError = 1, mkInformation = 2, mkConfirmation = 3 };
// Button set bits.
enum MsgButton { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32, mbIgnore = 64 };
// Result codes.
enum MsgResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

// Plain platform message box icons (not ShowMsg).
enum PlainIcon { piNone = 0, piInformation = 1, piWarning = 2, piError = 3 };

class VN_EXPORT MessagePresenter {
public:
    virtual ~MessagePresenter();
    // Modal ShowMsg box; returns the pressed button's result code.
    virtual int showMsg(const QString &text, int kind, int buttons) = 0;
    // The platform's plain box with one OK button.
    virtual void plainMessage(const QString &text, int icon) = 0;
};

// Current presenter (never null). Install with setPresenter; passing nullptr
// restores the default. The presenter is not owned.
VN_EXPORT MessagePresenter &presenter();
VN_EXPORT void setPresenter(MessagePresenter *p);
// The presenter used when none is installed (the GUI part's message boxes);
// nullptr: standard error.
VN_EXPORT void setDefaultPresenter(MessagePresenter *p);
// Standard error, answering the default button: what window-free programs get.
VN_EXPORT MessagePresenter &consolePresenter();

// Convenience wrappers through the presenter.
VN_EXPORT int showMessage(const QString &text, int kind, int buttons);
VN_EXPORT void showPlainMessage(const QString &text, int icon = piNone);

// Names of buttons and results ("OK", "Cancel", "Yes", ...), used by the
// recording presenter, the headless runner's answers file and its output.
VN_EXPORT QString resultName(int result);
VN_EXPORT int resultFromName(const QString &name); // mrNone if unknown
VN_EXPORT QString kindName(int kind);              // "warning", "error", ...
// The default button of a set: OK, else Yes, else the first set bit.
VN_EXPORT int defaultResult(int buttons);

// Records every message and answers from a queue; with the queue empty it
// answers the set's default button.
class VN_EXPORT RecordingPresenter : public MessagePresenter {
public:
    struct Entry {
        bool plain = false;
        QString text;
        int kind = 0;     // MsgKind for ShowMsg, PlainIcon for plain boxes
        int buttons = 0;  // 0 for plain boxes
        int answer = 0;
    };
    int showMsg(const QString &text, int kind, int buttons) override;
    void plainMessage(const QString &text, int icon) override;

    void queueAnswer(int result) { answers_.push_back(result); }
    const std::vector<Entry> &entries() const { return entries_; }
    QStringList texts() const;
    void clear() { entries_.clear(); answers_.clear(); }
    // Called for each entry as it is recorded (the headless runner prints).
    std::function<void(const Entry &)> onMessage;

private:
    std::vector<Entry> entries_;
    std::deque<int> answers_;
};

// Installs a presenter for the lifetime of the guard.
class VN_EXPORT ScopedPresenter {
public:
    explicit ScopedPresenter(MessagePresenter *p);
    ~ScopedPresenter();
private:
    MessagePresenter *previous_;
};

} // namespace vn
