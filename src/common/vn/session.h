#pragma once
// The login session and a calibration run in progress, as every module sees
// them. The security library announces each log in and log out here;
// windows that stay open across sessions follow the announcement. The
// module that runs calibrations registers its run here, so that the shell
// can ask before a log out or an exit ends it.
#include <QObject>
#include <QString>
#include <functional>

#include "vn/export.h"

namespace vn {

class VN_EXPORT SessionNotice : public QObject {
    Q_OBJECT
public:
    static SessionNotice &instance();

    // Announces the session's user after a log in, or an empty name after a
    // log out.
    void announce(const QString &userId) { emit changed(userId); }

    // A run starts (with what stops it: the run ends at its next line) or
    // ends (an empty function).
    void setRun(std::function<void()> stop);
    bool runInProgress() const { return static_cast<bool>(stop_); }
    // Asks the run in progress to stop; false when none is running.
    bool stopRun();

signals:
    void changed(const QString &userId);
    // A run started (true) or ended (false).
    void runChanged(bool running);

private:
    std::function<void()> stop_;
};

inline SessionNotice &sessionNotice() { return SessionNotice::instance(); }

} // namespace vn
