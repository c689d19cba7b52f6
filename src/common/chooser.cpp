/*
 * Picks the file chooser the program asks: one set with setChooser wins over the default, and a
 * chooser that cancels every request serves while both pointers are null.
 */
#include "vn/chooser.h"

namespace vn {

FileChooser::~FileChooser() = default;

namespace {
// Without the GUI part there is nobody to ask: every request is cancelled.
class NoChooser : public FileChooser {
public:
    QString openFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString chooseFolder(QWidget *, const QString &, const QString &) override { return {}; }
};
NoChooser g_none;
FileChooser *g_default = nullptr;
FileChooser *g_chooser = nullptr;
} // namespace

FileChooser &chooser() { return g_chooser ? *g_chooser : g_default ? *g_default : g_none; }
void setChooser(FileChooser *c) { g_chooser = c; }
void setDefaultChooser(FileChooser *c) { g_default = c; }

QString QueuedChooser::next()
{
    // Every call counts, also one that finds the queue empty and is answered like a cancelled
    // dialog, with an empty string.
    ++asked_;
    if (paths_.empty())
        return {};
    QString p = paths_.front();
    paths_.pop_front();
    return p;
}

} // namespace vn
