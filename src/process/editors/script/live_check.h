#pragma once
// The editor's check while typing: the text is compiled by an engine of its
// own (with the host functions declared, never run), so a check never
// touches the executor's compiled script, runs nothing and changes nothing
// in the edited text. The check after a typing pause compiles on a worker
// thread, so a long script does not hold up typing.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace vn::process {

struct LiveCheckResult {
    bool ok = true;
    int line = 0;      // 1-based
    int column = 0;    // 1-based
    QString message;
    QString unit;      // "" for the edited text itself
};

class LiveCheck {
public:
    using Done = std::function<void(const LiveCheckResult &)>;

    explicit LiveCheck(Done done = {});
    ~LiveCheck();   // waits for a running check
    LiveCheck(const LiveCheck &) = delete;
    LiveCheck &operator=(const LiveCheck &) = delete;

    // Compiles `text` in the engine language ("PascalScript", ...) now.
    static LiveCheckResult check(const QString &text, const QString &language);
    // Compiles on the worker thread; `done` gets the result on this thread.
    // A request while a check runs replaces any waiting one, and only the
    // result of the latest text is delivered.
    void start(const QString &text, const QString &language);
    bool running() const { return running_; }

private:
    void launch(std::string text, std::string language);
    void finished(const LiveCheckResult &r);

    Done done_;
    QObject context_;   // results are delivered through its event queue
    std::thread worker_;
    bool running_ = false;
    bool pending_ = false;
    std::string pendingText_, pendingLanguage_;
};

} // namespace vn::process
