#pragma once
// The data tree: the report variables (the program's four and the
// template's own), the data sets with their fields (read from the database
// with the data set's query when the user refreshes) and the system values (Page, TotalPages,
// Date). Leaves drag out as kFieldMimeType; a double click on a data set
// asks for the data set editor.
#include <QHash>
#include <QTreeWidget>

#include "design_data.h"
#include "template_document.h"

namespace vn::report::design {

class DataTree : public QTreeWidget {
    Q_OBJECT
public:
    DataTree(TemplateDocument *doc, ReportData *data, QWidget *parent = nullptr);
    // Reads every data set's fields anew and rebuilds the tree; the only
    // place the tree runs a query.
    void refresh();
    // The text a leaf puts into a text object ("" for a folder).
    static QString itemText(const QTreeWidgetItem *item);

    // The folders ("Variables", "Data Sets", "System").
    QTreeWidgetItem *variablesFolder() const { return topLevelItem(0); }
    QTreeWidgetItem *datasetsFolder() const { return topLevelItem(1); }
    QTreeWidgetItem *systemFolder() const { return topLevelItem(2); }
    // How many times a data set's query was run.
    int queriesRun() const { return queriesRun_; }

signals:
    void editDatasetRequested(const QString &name);

protected:
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    QStringList mimeTypes() const override;

private:
    struct Fields {
        bool ok = false;
        QStringList names;
        QString error;
    };
    void rebuild();
    void documentChanged();
    QString shownState() const;
    const Fields &fieldsOf(const DataSetDef &ds);

    TemplateDocument *doc_;
    ReportData *data_;
    QHash<QString, Fields> cache_;   // by the data set's SQL
    QString shown_;                  // variables and data sets the tree was built from
    int queriesRun_ = 0;
};

} // namespace vn::report::design
