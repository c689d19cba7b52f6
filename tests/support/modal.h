#pragma once
// Drives modal dialogs from tests: schedule an action on the next modal
// widget, then run the code that opens it. The action finds controls by the
// object names the windows give them.
#include <QApplication>
#include <QDeadlineTimer>
#include <QWidget>
#include <functional>

namespace vntest {

// Runs `act` on the next widget that becomes the active modal widget (polls
// the event loop; gives up after timeoutMs, recording a test failure).
void onNextModal(std::function<void(QWidget *)> act, int timeoutMs = 5000);

// Finds a descendant by object name and type; fails the test when absent.
template <class T>
T *child(QWidget *root, const QString &name)
{
    return root ? root->findChild<T *>(name) : nullptr;
}

// Processes events until cond() holds or the timeout passes; returns cond().
bool waitUntil(const std::function<bool()> &cond, int timeoutMs = 5000);

} // namespace vntest
