#include "vn/termination.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace vn {

namespace {

volatile std::sig_atomic_t g_signal = 0;
int g_wakeFd = -1;
std::atomic<void (*)()> g_hook{nullptr};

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

int terminationSignal() noexcept
{
    return int(g_signal);
}

void leaveWithin(int seconds)
{
    const int signo = int(g_signal);
    if (signo == 0)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    static bool armed = false;
    if (armed)
        return;
    armed = true;
    std::thread([seconds, signo] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(exitStatusOfSignal(signo));
    }).detach();
}

} // namespace vn
