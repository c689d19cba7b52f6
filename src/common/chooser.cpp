#include "vn/chooser.h"

#include <QFileDialog>

namespace vn {

FileChooser::~FileChooser() = default;

namespace {
class DialogChooser : public FileChooser {
public:
    QString openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }
    QString saveFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    }
    QString chooseFolder(QWidget *parent, const QString &caption, const QString &dir) override
    {
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    }
};
DialogChooser g_dialogs;
FileChooser *g_chooser = nullptr;
} // namespace

FileChooser &chooser() { return g_chooser ? *g_chooser : g_dialogs; }
void setChooser(FileChooser *c) { g_chooser = c; }

QString QueuedChooser::next()
{
    ++asked_;
    if (paths_.empty())
        return {};
    QString p = paths_.front();
    paths_.pop_front();
    return p;
}

} // namespace vn
