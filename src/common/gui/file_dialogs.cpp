// The default file chooser of programs with windows: QFileDialog.
#include "vn/chooser.h"
#include "gui/parts.h"

#include <QFileDialog>

namespace vn {

namespace {
// Each request runs a modal Qt dialog and returns once the user is done. A cancelled dialog gives
// an empty string, so callers handle it just like a refusal by NoChooser.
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
// Static storage keeps this object in place for the pointer that installGuiDefaults hands on;
// nobody may delete it.
DialogChooser g_dialogs;
} // namespace

FileChooser &dialogChooser() { return g_dialogs; }

} // namespace vn
