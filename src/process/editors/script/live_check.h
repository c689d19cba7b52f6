#pragma once
// The editor's check while typing: the text is compiled by an engine of its
// own (with the host functions declared, never run), so a check never
// touches the executor's compiled script, runs nothing and changes nothing
// in the edited text.
#include <QString>
#include <memory>

namespace vnscript { class Engine; }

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
    LiveCheck();
    ~LiveCheck();
    // Compiles `text` in the engine language ("PascalScript", ...).
    LiveCheckResult check(const QString &text, const QString &language);
    // The engine holding the host declarations (for the reference lists).
    vnscript::Engine &engine() { return *engine_; }

private:
    std::unique_ptr<vnscript::Engine> engine_;
};

} // namespace vn::process
