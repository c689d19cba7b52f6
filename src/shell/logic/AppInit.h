#pragma once
// Single-instance marker, one per program file. The marker is a lock on a
// file in the user's runtime folder named after the program's full path;
// the system releases the lock when the process ends, however it ends, so a
// crash never blocks the next start. The holder removes the file when it
// ends normally, so no lock files pile up.
#include <QString>

namespace vn::shell {

// "APPLICATION-" + the program path with every '/' replaced by '_', in
// upper case.
QString markerName(const QString &programPath);

class InstanceMarker {
public:
    // Tries to take the marker of the given program file.
    explicit InstanceMarker(const QString &programPath);
    ~InstanceMarker();
    InstanceMarker(const InstanceMarker &) = delete;
    InstanceMarker &operator=(const InstanceMarker &) = delete;

    // True when this is the first instance (the marker was taken here).
    bool isFirst() const { return fd_ >= 0 || !problem_.isEmpty(); }
    QString lockFilePath() const { return path_; }
    // Why the marker could not be checked (empty when it was): the start
    // then goes on, as a marker problem must not keep the program from running.
    QString problem() const { return problem_; }

private:
    QString path_;
    QString problem_;
    int fd_ = -1;
};

} // namespace vn::shell
