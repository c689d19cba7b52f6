#include "modal.h"

#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace vntest {

void onNextModal(std::function<void(QWidget *)> act, int timeoutMs)
{
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    auto seen = std::make_shared<QPointer<QWidget>>(QApplication::activeModalWidget());
    auto timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, deadline, seen]() {
        QWidget *w = QApplication::activeModalWidget();
        if (w && w != seen->data() && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(w);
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
