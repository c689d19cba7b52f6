#include "lock_wait.h"

#include "lock_timeout.h"
#include "vn/ini.h"
#include "vn/termination.h"

#include <QSqlDriver>
#include <QVariant>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <ibase.h>
#include <semaphore.h>

namespace vn::da {

namespace {

// The attachments of the open connections, by handle; 0: none. Read by the
// watcher thread while the GUI thread opens and closes connections.
std::array<std::atomic<isc_db_handle>, 16> g_attachments{};
// Statements running on each of them.
std::array<std::atomic<int>, 16> g_running{};
// A cancel asked for on each of them and not yet cleared. The watcher's
// test of g_running and its cancel, and a statement's end with the clearing
// of a cancel left over, happen under g_cancelMutex: a cancel that arrives as
// its statement ends never falls on the attachment's next statement.
std::array<bool, 16> g_cancelRaised{};
std::mutex g_cancelMutex;

isc_db_handle attachmentOf(const QSqlDriver *driver)
{
    isc_db_handle attachment = 0;
    const QVariant h = driver ? driver->handle() : QVariant();
    if (h.isValid() && h.metaType().sizeOf() == sizeof attachment)
        std::memcpy(&attachment, h.constData(), sizeof attachment);
    return attachment;
}

// The watcher: the signal handler may only post a semaphore; the thread it
// wakes asks the client to cancel what every attachment is doing. It ends
// when the library unloads.
class CancelWatcher {
public:
    CancelWatcher()
    {
        sem_init(&wake_, 0, 0);
        thread_ = std::thread([this] { run(); });
        vn::setTerminationHook(&CancelWatcher::onSignal);
    }
    ~CancelWatcher()
    {
        vn::setTerminationHook(nullptr);
        quit_ = true;
        sem_post(&wake_);
        thread_.join();
        sem_destroy(&wake_);
    }
    static CancelWatcher *instance;

private:
    static void onSignal()
    {
        if (instance)
            sem_post(&instance->wake_);   // async-signal-safe
    }
    void run()
    {
        for (;;) {
            while (sem_wait(&wake_) != 0) {
            }
            if (quit_)
                return;
            std::lock_guard lock(g_cancelMutex);
            for (size_t i = 0; i < g_attachments.size(); ++i) {
                isc_db_handle h = g_attachments[i].load();
                if (h == 0 || g_running[i].load() == 0)
                    continue;
                ISC_STATUS_ARRAY status;
                fb_cancel_operation(status, &h, fb_cancel_raise);
                g_cancelRaised[i] = true;
            }
        }
    }
    sem_t wake_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};
CancelWatcher *CancelWatcher::instance = nullptr;

} // namespace

void prepareLockWaits()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The library is loaded with this one (it is linked), but only into
        // this library's own scope; the driver, loaded later, looks in the
        // global one first. The handle stays open for the process's life.
        dlopen("libvnfbtransactions.so", RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
        vn_set_lock_timeout(vn::lockTimeoutSetting(vn::resolveSettingsFile(QStringLiteral("vantrel.ini"))));
        static CancelWatcher watcher;
        CancelWatcher::instance = &watcher;
    });
}

void watchAttachment(int handle, const QSqlDatabase &db)
{
    if (handle < 0 || size_t(handle) >= g_attachments.size())
        return;
    g_running[size_t(handle)] = 0;
    g_attachments[size_t(handle)] = attachmentOf(db.driver());
}

void forgetAttachment(int handle)
{
    if (handle >= 0 && size_t(handle) < g_attachments.size())
        g_attachments[size_t(handle)] = 0;
}

StatementInProgress::StatementInProgress(const QSqlDriver *driver)
{
    // A signal cancels what was running when it came, not what the program
    // does after it (the watcher may wake later than the signal, and a
    // program that ends still records how it ended).
    if (vn::terminationSignal() != 0)
        return;
    const isc_db_handle attachment = attachmentOf(driver);
    for (size_t i = 0; attachment != 0 && i < g_attachments.size(); ++i)
        if (g_attachments[i].load() == attachment) {
            slot_ = int(i);
            ++g_running[i];
            break;
        }
}

StatementInProgress::~StatementInProgress()
{
    if (slot_ < 0)
        return;
    std::lock_guard lock(g_cancelMutex);
    --g_running[size_t(slot_)];
    if (g_cancelRaised[size_t(slot_)] && g_running[size_t(slot_)].load() == 0) {
        // The statement is over: a cancel it did not take is dropped
        // (disabling cancels clears a pending one; enabling restores them).
        g_cancelRaised[size_t(slot_)] = false;
        isc_db_handle h = g_attachments[size_t(slot_)].load();
        ISC_STATUS_ARRAY status;
        if (h != 0) {
            fb_cancel_operation(status, &h, fb_cancel_disable);
            fb_cancel_operation(status, &h, fb_cancel_enable);
        }
    }
}

} // namespace vn::da
