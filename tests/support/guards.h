#pragma once
// Scoped guards for test state that outlives a test unless it is put back:
// whatever way the test ends (an ASSERT_* that returns early, an exception),
// the destructor restores it.
#include <QByteArray>
#include <functional>
#include <optional>

namespace vntest {

// Runs `undo` when the scope ends.
class OnScopeExit {
public:
    explicit OnScopeExit(std::function<void()> undo) : undo_(std::move(undo)) {}
    ~OnScopeExit()
    {
        if (undo_)
            undo_();
    }
    OnScopeExit(const OnScopeExit &) = delete;
    OnScopeExit &operator=(const OnScopeExit &) = delete;

private:
    std::function<void()> undo_;
};

// Gives an environment variable its present value back when the scope ends;
// the two-argument form also sets it (or, with no value, removes it) now.
class ScopedEnv {
public:
    explicit ScopedEnv(const char *name) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            previous_ = qgetenv(name);
    }
    ScopedEnv(const char *name, const std::optional<QByteArray> &value) : ScopedEnv(name) { set(value); }
    ~ScopedEnv() { set(previous_); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    void set(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    const char *name_;
    std::optional<QByteArray> previous_;
};

} // namespace vntest
