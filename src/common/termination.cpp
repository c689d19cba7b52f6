#include "vn/termination.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace vn {

namespace {

volatile std::sig_atomic_t g_signal = 0;
int g_wakeFd = -1;
std::atomic<void (*)()> g_hook{nullptr};
// Posted by the handler: the deadline starts.
struct Deadline {
    sem_t sem;
    Deadline() { sem_init(&sem, 0, 0); }
} g_deadline;

// Waits for the first signal, then gives the program kLeaveSeconds to end
// on its own. Its signal mask blocks both signals: the handler runs on the
// threads that take them.
void deadlineWatch()
{
    while (sem_wait(&g_deadline.sem) != 0) {
    }
    std::this_thread::sleep_for(std::chrono::seconds(kLeaveSeconds));
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(exitStatusOfSignal(int(g_signal)));
}

sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void handler(int signo)
{
    if (g_signal != 0) {
        // Asked twice: no more waiting for an orderly end. The signal is
        // blocked while this handler runs and is taken again on return.
        std::signal(signo, SIG_DFL);
        std::raise(signo);
        return;
    }
    g_signal = signo;
    sem_post(&g_deadline.sem);
    if (g_wakeFd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_wakeFd, &byte, 1);
    }
    if (void (*hook)() = g_hook.load())
        hook();
}

} // namespace

void holdTerminationSignals()
{
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void takeTerminationSignals(int wakeFd)
{
    g_wakeFd = wakeFd;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void setTerminationHook(void (*hook)())
{
    g_hook = hook;
}

void endWithinSecondsOfSignal()
{
    static const bool watching = [] {
        // Started with both signals blocked, so that it never takes them.
        const sigset_t set = terminationSet();
        sigset_t old;
        pthread_sigmask(SIG_BLOCK, &set, &old);
        std::thread(deadlineWatch).detach();
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return true;
    }();
    (void)watching;
}

int terminationSignal() noexcept
{
    return int(g_signal);
}



} // namespace vn
