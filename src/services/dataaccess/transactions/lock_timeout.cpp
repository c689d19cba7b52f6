#include "lock_timeout.h"

#include <ibase.h>

#include <atomic>
#include <cstdarg>
#include <vector>

namespace {

std::atomic<int> g_seconds{0};

// One database of a transaction, as isc_start_multiple reads it.
struct TransactionDatabase {
    isc_db_handle *database;
    int tpbLength;
    const char *tpb;
};

} // namespace

extern "C" {

void vn_set_lock_timeout(int seconds)
{
    g_seconds = seconds < 0 ? 0 : seconds;
}

// Same signature as the client library's, which it stands in front of.
__attribute__((visibility("default"))) ISC_STATUS isc_start_transaction(ISC_STATUS *status,
                                                                        isc_tr_handle *transaction,
                                                                        short count, ...)
{
    const int seconds = g_seconds;
    // Firebird's defaults for an empty block (read-write, concurrency,
    // wait), with the lock timeout added.
    const char withTimeout[] = {isc_tpb_version3,
                                isc_tpb_write,
                                isc_tpb_concurrency,
                                isc_tpb_wait,
                                isc_tpb_lock_timeout,
                                4,
                                char(seconds & 0xFF),
                                char((seconds >> 8) & 0xFF),
                                char((seconds >> 16) & 0xFF),
                                char((seconds >> 24) & 0xFF)};
    std::vector<TransactionDatabase> databases(count > 0 ? size_t(count) : 0);
    va_list args;
    va_start(args, count);
    for (TransactionDatabase &d : databases) {
        d.database = va_arg(args, isc_db_handle *);
        d.tpbLength = va_arg(args, int);
        d.tpb = va_arg(args, const char *);
        if (d.tpbLength == 0 && seconds > 0) {
            d.tpbLength = int(sizeof withTimeout);
            d.tpb = withTimeout;
        }
    }
    va_end(args);
    return isc_start_multiple(status, transaction, count, databases.data());
}

} // extern "C"
