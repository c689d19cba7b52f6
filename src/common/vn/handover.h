#pragma once
// The GUI-thread hand-over of a module library. A library that may do work
// on a thread of its own holds one static GuiHandOver: constructing it while
// the library loads registers the library's wake-up with the GUI thread, and
// the shell's message loop then carries out every piece of work that the
// library hands over, whichever library asked.
#include <QString>
#include <functional>
#include <memory>
#include "vn/export.h"

class QObject;

namespace vn {

class VN_EXPORT GuiHandOver {
public:
    explicit GuiHandOver(const QString &moduleName);
    ~GuiHandOver();
    GuiHandOver(const GuiHandOver &) = delete;
    GuiHandOver &operator=(const GuiHandOver &) = delete;

    // Runs `work` on the GUI thread and returns once it has run: at once on
    // the GUI thread itself, otherwise through the GUI thread's message loop.
    // Without an application object there is no loop: it runs at once.
    void run(const std::function<void()> &work);
    // Whether the wake-up is registered with the GUI thread.
    bool registered() const;
    QString moduleName() const { return name_; }

private:
    void ensureRegistered();
    QString name_;
    std::unique_ptr<QObject> waker_;
};

} // namespace vn
