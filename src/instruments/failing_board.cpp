/*
 * Answers each bus call with ENEB; the calls defined here first reset their output, so a caller
 * finds an empty buffer or list, or descriptor -1, instead of old values.
 */
#include "instruments/failing_board.h"

namespace vn::instruments {

FailingBoard::FailingBoard(QString description, QStringList problems)
    : description_(std::move(description)), problems_(std::move(problems))
{
}

BusResult FailingBoard::Receive(int, Addr4882, QByteArray &buffer, long, int)
{
    buffer.clear();
    return fail();
}

BusResult FailingBoard::FindLstn(int, const std::vector<Addr4882> &, std::vector<Addr4882> &results, int)
{
    results.clear();
    return fail();
}

BusResult FailingBoard::ibdev(int, int, int, int, int, int, int *ud)
{
    if (ud)
        *ud = -1;
    return fail();
}

} // namespace vn::instruments
