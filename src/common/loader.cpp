/*
 * Loads shared libraries from the program's own folder and fills slots with the addresses of their
 * symbols. A BindingOrder binds its units in list order and unbinds them in reverse. A failed load
 * leaves the unit's slots null, is noted in a shared history and is shown to the user.
 * entryAvailable reports a missing entry once instead of at each use.
 */
#include "vn/loader.h"
#include "vn/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <dlfcn.h>
#include <mutex>

namespace vn {

namespace {
// A function-local static is built on first use, so a binding made during static initialisation
// already finds it ready.
std::vector<BindRecord> &history()
{
    static std::vector<BindRecord> h;
    return h;
}
std::mutex &historyLock()
{
    static std::mutex m;
    return m;
}
} // namespace

QString programFolder()
{
    // The link leads to the running executable, so the result does not depend on the working
    // directory.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

LibraryBinding::LibraryBinding(const char *fileName, std::initializer_list<EntrySlot> entries)
    : fileName_(QString::fromUtf8(fileName)), entries_(entries)
{
}

LibraryBinding::~LibraryBinding()
{
    unbind();
}

// Calling this again while the library is loaded does nothing and adds no history record.
bool LibraryBinding::bind()
{
    if (handle_)
        return true;
    const QString path = QDir(programFolder()).filePath(fileName_);
    // RTLD_NOW: every symbol the library needs resolves now, so a broken
    // library fails here rather than in the middle of a call.
    handle_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    // The loader's own words: a missing file, a missing dependency or an
    // unresolved symbol each read differently.
    const char *why = handle_ ? nullptr : dlerror();
    // The text is copied at once because dlerror's buffer may be overwritten by the next loader
    // call.
    loadError_ = why ? QString::fromLocal8Bit(why) : QString();
    if (!handle_ && loadError_.isEmpty())
        loadError_ = QStringLiteral("the dynamic loader gave no reason");
    {
        std::lock_guard<std::mutex> g(historyLock());
        history().push_back({fileName_, handle_ != nullptr, loadError_});
    }
    if (!handle_) {
        for (auto &e : entries_)
            *e.slot = nullptr;
        showPlainMessage(fileName_ + QStringLiteral(" not loaded!\n") + loadError_, piError);
        return false;
    }
    // A symbol the library lacks leaves its slot null, yet bind still returns true; missingEntries
    // lists such names.
    for (auto &e : entries_)
        *e.slot = dlsym(handle_, e.name);
    return true;
}

void LibraryBinding::unbind()
{
    // Slots are cleared before the library goes, so none keeps an address in unloaded code.
    for (auto &e : entries_)
        *e.slot = nullptr;
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

QStringList LibraryBinding::missingEntries() const
{
    QStringList out;
    for (const auto &e : entries_)
        if (!*e.slot)
            out << QString::fromUtf8(e.name);
    return out;
}

BindingOrder::BindingOrder(std::initializer_list<LibraryBinding *> units) : units_(units)
{
    // A unit that fails to load does not stop the ones after it.
    for (LibraryBinding *u : units_)
        u->bind();
}

BindingOrder::~BindingOrder()
{
    for (auto it = units_.rbegin(); it != units_.rend(); ++it)
        (*it)->unbind();
}

std::vector<BindRecord> bindHistory()
{
    std::lock_guard<std::mutex> g(historyLock());
    return history();
}

void clearBindHistory()
{
    std::lock_guard<std::mutex> g(historyLock());
    history().clear();
}

bool entryAvailable(bool filled, const char *entry, const char *library, const QString &user)
{
    if (filled)
        return true;
    static std::mutex lock;
    static QSet<QString> told;
    const QString name = QString::fromLatin1(entry);
    {
        // The lock covers just the set of names and is released before the message is shown,
        // because a message box can stay open for long.
        std::lock_guard<std::mutex> guard(lock);
        if (told.contains(name))
            return false;
        told.insert(name);
    }
    showPlainMessage(QStringLiteral("%1 of %2 is not available; %3 cannot use it.")
                         .arg(name, QString::fromLatin1(library), user),
                     piError);
    return false;
}

} // namespace vn
