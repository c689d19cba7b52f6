#pragma once
// Drives modal dialogs from tests: schedule an action on the next modal
// widget, then run the code that opens it. The action finds controls by the
// object names the windows give them.
//
// A handler may fail any way it likes (an ASSERT_* that returns early, a
// missing control, an exception): the driver records the failure and closes
// the dialog afterwards, so the code that opened it returns at once instead
// of waiting for a person who never comes.
#include <QApplication>
#include <QDeadlineTimer>
#include <QWidget>
#include <functional>
#include <stdexcept>

namespace vntest {

// Thrown by the helpers below after they have recorded a test failure, so
// that the caller stops there. GoogleTest reports it for a test body; the
// modal driver catches it inside a handler.
class TestAbort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Records a failure with the given text and throws TestAbort.
[[noreturn]] void abortTest(const QString &why);

// Runs `act` on the next widget that becomes the active modal widget (polls
// the event loop; gives up after timeoutMs, recording a test failure). After
// `act` returns or fails, a dialog still open is rejected, and hidden if it
// refuses.
void onNextModal(std::function<void(QWidget *)> act, int timeoutMs = 5000);

// Closes a modal window the way the driver does after a handler: reject (or
// close), then hide when it is still visible. Returns whether it had to.
bool closeIfOpen(QWidget *w);

// Finds a descendant by object name and type; a missing one fails the test
// with its name and stops the caller (TestAbort). Never returns null.
template <class T>
T *child(QWidget *root, const QString &name)
{
    T *w = root ? root->findChild<T *>(name) : nullptr;
    if (!w)
        abortTest(QStringLiteral("no control \"%1\" of type %2 in %3")
                      .arg(name, QString::fromLatin1(T::staticMetaObject.className()),
                           root ? root->objectName() : QStringLiteral("(no window)")));
    return w;
}

// Clicks a button found by name; a missing or disabled button fails the test
// and stops the caller.
void click(QWidget *root, const QString &button);
// Types into a line edit found by name.
void setText(QWidget *root, const QString &edit, const QString &text);

// Processes events until cond() holds or the timeout passes; returns cond().
bool waitUntil(const std::function<bool()> &cond, int timeoutMs = 5000);

} // namespace vntest
