/*
 * Polls the event loop with a timer until a new modal widget appears, then runs the test's handler
 * on it and makes sure it ends up closed. Control passes from the timer's slot to runHandler and
 * closeIfOpen while the dialog's own exec() is still running, so the handler must be scheduled
 * before that exec() starts.
 */
#include "modal.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace vntest {

void abortTest(const QString &why)
{
    // Recorded before the throw because runHandler swallows TestAbort without a word; a throw
    // alone would lose the failure.
    ADD_FAILURE() << why.toStdString();
    throw TestAbort(why.toStdString());
}

namespace {
// Runs the handler; whatever way it ends, the failure is on record and the
// dialog is closed, so the exec() that showed it returns.
void runHandler(QWidget *w, const std::function<void(QWidget *)> &act)
{
    QPointer<QWidget> guard(w);
    try {
        act(w);
    } catch (const TestAbort &) {
        // Already recorded.
    } catch (const std::exception &e) {
        ADD_FAILURE() << "modal handler threw: " << e.what();
    } catch (...) {
        ADD_FAILURE() << "modal handler threw";
    }
    // The name is read before closing, since closing may delete the widget and clear the guard.
    const QString name = guard ? guard->objectName() : QString();
    if (guard && closeIfOpen(guard.data()))
        ADD_FAILURE() << name.toStdString() << " was still open after its handler; the driver closed it";
}
} // namespace

bool closeIfOpen(QWidget *w)
{
    QPointer<QWidget> guard(w);
    if (!guard || !guard->isVisible())
        return false;
    if (auto *dlg = qobject_cast<QDialog *>(guard.data()))
        dlg->reject();
    else
        guard->close();
    // A window that refuses to close is hidden: that ends a dialog's exec().
    if (guard && guard->isVisible())
        guard->hide();
    return true;
}

void onNextModal(std::function<void(QWidget *)> act, int timeoutMs)
{
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    // A modal window already open now is not the next one; the poll skips it, so handlers can be
    // nested.
    auto seen = std::make_shared<QPointer<QWidget>>(QApplication::activeModalWidget());
    auto timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, deadline, seen]() {
        QWidget *w = QApplication::activeModalWidget();
        if (w && w != seen->data() && w->isVisible()) {
            // Stopped before the handler runs, because a handler that opens another dialog spins
            // the event loop and the timer would fire again.
            timer->stop();
            timer->deleteLater();
            runHandler(w, act);
            return;
        }
        if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog appeared";
        }
    });
    timer->start();
}

void click(QWidget *root, const QString &button)
{
    auto *b = child<QAbstractButton>(root, button);
    // Checked here because Qt's click() does nothing on a disabled button, and the test would
    // carry on unaware.
    if (!b->isEnabled())
        abortTest(QStringLiteral("button \"%1\" is disabled").arg(button));
    b->click();
}

void setText(QWidget *root, const QString &edit, const QString &text)
{
    child<QLineEdit>(root, edit)->setText(text);
}

bool waitUntil(const std::function<bool()> &cond, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace vntest
