/*
 * Holds the one stop callback shared by the process; setRun signals only when runInProgress()
 * changes, and stopRun reports whether there was a callback.
 */
#include "vn/session.h"

namespace vn {

SessionNotice &SessionNotice::instance()
{
    static SessionNotice notice;
    return notice;
}

void SessionNotice::setRun(std::function<void()> stop)
{
    const bool was = runInProgress();
    stop_ = std::move(stop);
    if (was != runInProgress())
        emit runChanged(runInProgress());
}

bool SessionNotice::stopRun()
{
    if (!stop_)
        return false;
    stop_();
    return true;
}

} // namespace vn
