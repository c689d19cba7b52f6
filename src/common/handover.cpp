#include "vn/handover.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace vn {

GuiHandOver::GuiHandOver(const QString &moduleName) : name_(moduleName)
{
    ensureRegistered();
}

GuiHandOver::~GuiHandOver() = default;

void GuiHandOver::ensureRegistered()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (waker_ || !app)
        return;
    // An object living on the GUI thread: work queued to it runs there when
    // the thread's message loop comes round.
    waker_ = std::make_unique<QObject>();
    waker_->setObjectName(name_ + QStringLiteral(" wake-up"));
    if (waker_->thread() != app->thread())
        waker_->moveToThread(app->thread());
}

bool GuiHandOver::registered() const
{
    return waker_ != nullptr;
}

void GuiHandOver::run(const std::function<void()> &work)
{
    ensureRegistered();
    if (!waker_ || QThread::currentThread() == waker_->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(waker_.get(), work, Qt::BlockingQueuedConnection);
}

} // namespace vn
