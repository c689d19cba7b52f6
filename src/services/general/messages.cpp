// ShowMsg and the alphanumeric check of teGeneral.
#include "vn/export.h"
#include "vn/messages.h"

#include <QString>

// A modal box of the given kind and button set through the process's message
// presenter; returns the pressed button's result code.
VN_ENTRY int ShowMsg(const QString &text, int kind, int buttons, int /*helpContext*/)
{
    if (kind < vn::mkWarning || kind > vn::mkConfirmation)
        kind = vn::mkInformation;
    if (buttons <= 0)
        buttons = vn::mbOK;
    return vn::showMessage(text, kind, buttons);
}

// True exactly when the text holds only letters and digits (an empty text
// holds nothing else, so it passes; callers check emptiness themselves).
VN_ENTRY bool CheckAlphaNum(const QString &text)
{
    for (QChar c : text)
        if (!c.isLetterOrNumber())
            return false;
    return true;
}

// Trace logging: the engine never passes a log name, so nothing is written.
VN_ENTRY void AddLog(const QString & /*text*/, const QString & /*logName*/) {}

VN_ENTRY int VerboseAmount() { return 0; }
