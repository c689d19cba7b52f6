#pragma once
// The one generic loader behind every binding unit: loads a module library by
// bare file name from the program's folder and fills entry slots by name.
#include <QString>
#include <initializer_list>
#include <vector>
#include "vn/export.h"

namespace vn {

struct EntrySlot {
    const char *name;   // exported name, looked up with dlsym
    void **slot;        // where the address goes; stays null when missing
};

// Folder of the running program (/proc/self/exe), where modules live.
VN_EXPORT QString programFolder();

class VN_EXPORT LibraryBinding {
public:
    LibraryBinding(const char *fileName, std::initializer_list<EntrySlot> entries);
    ~LibraryBinding();
    LibraryBinding(const LibraryBinding &) = delete;
    LibraryBinding &operator=(const LibraryBinding &) = delete;

    // Loads the library and looks every entry up, in table order. A library
    // that cannot be loaded shows the plain message "<file> not loaded!"
    // with the loader's reason on the next line, and leaves every slot
    // empty. Returns whether the library loaded.
    bool bind();
    // Releases the handle (also when loading failed) and empties the slots.
    void unbind();

    bool loaded() const { return handle_ != nullptr; }
    QString fileName() const { return fileName_; }
    // Why the last bind() failed, in the dynamic loader's words (dlerror);
    // empty when the library is loaded or was never bound.
    QString loadError() const { return loadError_; }
    // Names of entries that the library did not export (slots left empty).
    QStringList missingEntries() const;

private:
    QString fileName_;
    std::vector<EntrySlot> entries_;
    void *handle_ = nullptr;
    QString loadError_;
};

// The binding units of one program file, bound in the given order when
// constructed and unbound in reverse order when destroyed. A module library
// holds one as a static object, so its bindings run while it is loaded.
class VN_EXPORT BindingOrder {
public:
    BindingOrder(std::initializer_list<LibraryBinding *> units);
    ~BindingOrder();
    BindingOrder(const BindingOrder &) = delete;
    BindingOrder &operator=(const BindingOrder &) = delete;
private:
    std::vector<LibraryBinding *> units_;
};

// Process-wide record of every binding attempt, in order: file name,
// whether it loaded and, when not, the loader's reason. Tests read it to
// check binding order.
struct BindRecord { QString fileName; bool loaded; QString error; };
VN_EXPORT std::vector<BindRecord> bindHistory();
VN_EXPORT void clearBindHistory();

// Guards a call through a binding slot: true when the slot is filled;
// otherwise tells the user once per entry (for the whole process) that
// `entry` of `library` is missing, so that `user` cannot use it.
VN_EXPORT bool entryAvailable(bool filled, const char *entry, const char *library, const QString &user);

} // namespace vn
