// Placeholder: replaced by the designer window.
#include "designer_window.h"

#include <QCloseEvent>

#include "canvas_view.h"
#include "data_tree.h"
#include "property_editor.h"
#include "script_page.h"

namespace vn::report::design {
DesignerWindow::DesignerWindow(DesignerConnection connection, QWidget *parent)
    : QMainWindow(parent), connection_(std::move(connection))
{
    view_ = new CanvasView(&doc_, this);
    setCentralWidget(view_);
}
DesignerWindow::~DesignerWindow() = default;
void DesignerWindow::newReport() { doc_.newReport(); }
bool DesignerWindow::openFile(const QString &path, QString *error) { return doc_.open(path, error); }
bool DesignerWindow::saveFile(const QString &path, QString *error) { return doc_.save(path, error); }
bool DesignerWindow::preview(int) { return false; }
void DesignerWindow::exec() {}
void DesignerWindow::closeEvent(QCloseEvent *e) { e->accept(); }
void runReportDesigner(DesignerConnection, QWidget *) {}
} // namespace vn::report::design
