#pragma once
// The data tree: the report variables (the program's four and the
// template's own), the data sets with their fields (read from the database
// with the data set's query) and the system values (Page, TotalPages,
// Date). Leaves drag out as kFieldMimeType; a double click on a data set
// asks for the data set editor.
#include <QTreeWidget>

#include "design_data.h"
#include "template_document.h"

namespace vn::report::design {

class DataTree : public QTreeWidget {
    Q_OBJECT
public:
    DataTree(TemplateDocument *doc, ReportData *data, QWidget *parent = nullptr);
    // Rebuilds the tree (data sets queried anew).
    void refresh();
    // The text a leaf puts into a text object ("" for a folder).
    static QString itemText(const QTreeWidgetItem *item);

signals:
    void editDatasetRequested(const QString &name);

protected:
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    QStringList mimeTypes() const override;

private:
    TemplateDocument *doc_;
    ReportData *data_;
};

} // namespace vn::report::design
