// The default message presenter of programs with windows: QMessageBox.
#include "gui/parts.h"
#include "vn/chooser.h"
#include "vn/gui.h"
#include "vn/messages.h"

#include <QApplication>
#include <QMessageBox>

namespace vn {

namespace {

// Ties one button bit of a message to the Qt button that shows it and the result a press gives.
// showMsg uses the table in both directions, so a new button needs only a new row here.
struct ButtonMap { int bit; QMessageBox::StandardButton qt; int result; };
const ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},       {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},          {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort}, {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};

bool haveGui()
{
    // The cast gives null both for no application object and for a plain QCoreApplication; a
    // QMessageBox needs a QApplication.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// Real message boxes while a GUI application exists; before or after it,
// standard error and the default button, as without the GUI part.
class MessageBoxPresenter : public MessagePresenter {
public:
    int showMsg(const QString &text, int kind, int buttons) override
    {
        if (!haveGui())
            return consolePresenter().showMsg(text, kind, buttons);
        QMessageBox box;
        box.setWindowTitle(QApplication::applicationDisplayName());
        // A backslash followed by the letter n, as two characters in the text, becomes a real line
        // break. plainMessage shows its text without this step.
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
        // A mask without a known bit still needs a way out of the box, so it gets OK, and pressing
        // that gives mrOk.
        if (!set)
            set = QMessageBox::Ok;
        box.setStandardButtons(set);
        const int pressed = box.exec();
        for (const auto &b : kButtons)
            if (pressed == b.qt)
                return b.result;
        // Closed with the window's close box: the Cancel/No/default answer.
        if (buttons & mbCancel) return mrCancel;
        // For Yes and No this gives mrNo, where defaultResult would answer mrYes: closing the box
        // must not count as consent.
        if (buttons & mbNo) return mrNo;
        return defaultResult(buttons);
    }
    void plainMessage(const QString &text, int icon) override
    {
        if (!haveGui())
            return consolePresenter().plainMessage(text, icon);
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

// haveGui is asked again for each message, so this object can be installed before the application
// object exists.
MessageBoxPresenter g_boxes;

} // namespace

// Sets only the defaults. A presenter or chooser set through setPresenter or setChooser keeps its
// priority, whichever call comes first.
void installGuiDefaults()
{
    setDefaultPresenter(&g_boxes);
    setDefaultChooser(&dialogChooser());
}

} // namespace vn
