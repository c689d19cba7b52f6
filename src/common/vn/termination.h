#pragma once
// SIGINT and SIGTERM in programs that hold a database connection.
//
// The Firebird client library installs handlers of its own for both: on the
// signal it shuts every connection down and lets the program go on, so a
// running script would keep driving the instruments while every save
// failed. A program takes the two signals over once it is connected, and
// ends its work in its own orderly way.
#include "vn/export.h"

namespace vn {

// Blocks SIGINT and SIGTERM in the calling thread; threads started later
// (the database client's) inherit the block. Call first thing in main, in a
// program that starts no other programs. A signal that arrives meanwhile
// waits for takeTerminationSignals.
VN_EXPORT void holdTerminationSignals();

// Installs the handler of SIGINT and SIGTERM, replacing what the database
// client installed, and unblocks both in the calling thread. The handler
// records the signal (terminationSignal) and, when wakeFd is not -1, writes
// one byte to it (the write end of a pipe whose read end an event loop
// watches). A second signal ends the program at once, with the signal's
// default action.
VN_EXPORT void takeTerminationSignals(int wakeFd = -1);

// A function the handler calls once, after it recorded the first signal:
// something that must not wait for the program's next look at
// terminationSignal (a database statement waiting for a locked row).
// It runs inside the signal handler and must be async-signal-safe. One
// hook at a time; nullptr removes it.
VN_EXPORT void setTerminationHook(void (*hook)());

// The first SIGINT or SIGTERM taken since takeTerminationSignals; 0 before.
// A running script ends at its next line once this is set.
VN_EXPORT int terminationSignal() noexcept;

// The conventional exit status of a program ended by the signal: 128 + signo.
inline int exitStatusOfSignal(int signo) { return 128 + signo; }

// Called after takeTerminationSignals by a program: once it takes SIGINT
// or SIGTERM it ends within kLeaveSeconds of the signal. Its own orderly
// end (the running script stops at its next line, every result stored so
// far is committed) comes first, but nothing after it, not even a database
// detach that never returns, keeps the process alive longer: it then ends
// with the signal's exit status, standard output and error flushed.
inline constexpr int kLeaveSeconds = 5;
VN_EXPORT void endWithinSecondsOfSignal();

} // namespace vn
