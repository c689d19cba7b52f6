// Placeholder: replaced by the data tree.
#include "data_tree.h"

#include <QMimeData>

namespace vn::report::design {
DataTree::DataTree(TemplateDocument *doc, ReportData *data, QWidget *parent) : QTreeWidget(parent), doc_(doc), data_(data) {}
void DataTree::refresh() {}
QString DataTree::itemText(const QTreeWidgetItem *) { return {}; }
QMimeData *DataTree::mimeData(const QList<QTreeWidgetItem *> &) const { return new QMimeData; }
QStringList DataTree::mimeTypes() const { return {}; }
} // namespace vn::report::design
