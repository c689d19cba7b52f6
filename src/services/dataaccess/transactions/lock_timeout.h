#pragma once
// The lock timeout of every transaction this process starts.
//
// Qt's Firebird driver starts its transactions with an empty parameter
// block, which Firebird reads as "wait for a locked row without limit": a
// row that another workstation holds would stop the program for as long as
// that workstation keeps it. This small library defines the client's
// isc_start_transaction in front of the client library's own (it is loaded
// into the global symbol scope before the driver), fills such an empty block
// with the same defaults plus a lock timeout, and hands the transaction to
// the client's isc_start_multiple. Blocks given explicitly pass unchanged.
extern "C" {

// Seconds a statement waits for a locked row before it fails with
// Firebird's lock time-out error; 0 waits without limit (Firebird's
// default). Applies to transactions started from now on.
__attribute__((visibility("default"))) void vn_set_lock_timeout(int seconds);

}
