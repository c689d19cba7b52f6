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
// uses (not reserved).
double reserveExecutionId(double start, int historyId, int stepId);

} // namespace vn::process
