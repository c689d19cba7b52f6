#pragma once
// EXECUTION_ID: the start moment of an execution as a day count, unique per
// calibration history and step, so that the rows of two runs never merge.
#include <QString>

namespace vn::process {

// The value after `id` that the stored text of an EXECUTION_ID (15
// significant digits) can tell apart from it: the smallest step forward
// that still reads back as a different id.
double nextExecutionId(double id);

// The id for an execution that starts at the day count `start`: `start`
// itself (as its stored text reads back) when no other execution of the
// step in the history has it, otherwise the first free value after it,
// stepping with nextExecutionId. The id is reserved in the table
// EXECUTION_RESERVATION, whose unique key makes two workstations that start
// at the same moment take different ids; ids of rows saved before the table
// existed are skipped as well. With no history or step (-1) nothing is
// reserved. A database without the table gets the first value no saved row
// uses (not reserved). Where the table keeps execution records, the
// reserved row starts as RUNNING with its start time and user, and
// *unrecorded is set when that row could not be stored (the database
// failed): an execution without its record must not run.
double reserveExecutionId(double start, int historyId, int stepId, bool *unrecorded = nullptr);

// How an execution ended, as EXECUTION_RESERVATION.END_STATE holds it.
enum class ExecutionEnd {
    Ended,        // ran to its end, or was terminated by the operator or a host function
    SaveFailed,   // a result, reading or the optional modules were not stored
    Error,        // stopped on a run-time error
    Interrupted,  // SIGINT or SIGTERM ended it
};
QString endStateText(ExecutionEnd end);

// Whether the database keeps execution records (END_STATE exists).
bool executionRecordsKept();

// Records the end of an execution reserved by reserveExecutionId; false
// when it could not be stored (no record kept, or the database failed).
bool recordExecutionEnd(int historyId, int stepId, double executionId, ExecutionEnd end);

} // namespace vn::process
