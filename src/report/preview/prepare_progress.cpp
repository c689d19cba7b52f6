#include "prepare_progress.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

#include "vn/termination.h"

namespace vn::report {

namespace {
// How long a preparation runs before the dialog shows: a quick report
// does not flash a dialog.
constexpr int kShowAfterMs = 300;
} // namespace

PrepareOutcome prepareWithProgress(QWidget *parent, ReportData *data, const PrepareJob &job, PreparedReport &out,
                                   QString *error)
{
    std::atomic<bool> cancel{false};
    PrepareControl control;
    control.stopRequested = [&cancel] { return cancel.load() || vn::terminationSignal() != 0; };
    PreparedReport result;
    QString why;
    bool ok = false;
    std::atomic<bool> done{false};   // set before QThread::finished is sent

    std::unique_ptr<QThread> worker(QThread::create([&] {
        // Made, used and closed on the worker: a connection belongs to its thread.
        std::unique_ptr<ReportData> own;
        if (data && !data->forThisThread(own, &why)) {
            done = true;
            return;
        }
        ok = job(own ? own.get() : data, result, &why, control);
        own.reset();
        done = true;
    }));
    worker->setObjectName(QStringLiteral("report preparation"));

    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // A moment without user input (nothing can be clicked twice), then the
    // dialog, modal, with the rest of the program responsive behind it.
    QTimer::singleShot(kShowAfterMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!done.load()) {
        QProgressDialog dialog(QStringLiteral("Preparing the report..."), QStringLiteral("Cancel"), 0, 0, parent);
        dialog.setWindowTitle(QStringLiteral("Report"));
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setMinimumDuration(0);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
            cancel = true;
            dialog.setLabelText(QStringLiteral("Cancelling..."));
        });
        dialog.show();
        if (!done.load())
            loop.exec();
        dialog.hide();
    }
    worker->wait();
    if (cancel.load() || vn::terminationSignal() != 0)
        return PrepareOutcome::Cancelled;
    if (!ok) {
        if (error)
            *error = why;
        return PrepareOutcome::Failed;
    }
    out = std::move(result);
    return PrepareOutcome::Prepared;
}

} // namespace vn::report
