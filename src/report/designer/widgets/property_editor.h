#pragma once
// The property editor: the properties of the selected object or band (from
// the document's property tables), or of the page when nothing is selected,
// as a two-column table. An edited value goes to the document as one undo
// step; a refused value shows the reason and the cell goes back.
#include <QWidget>

#include "template_document.h"

class QTableWidget;
class QLabel;

namespace vn::report::design {

class PropertyEditor : public QWidget {
    Q_OBJECT
public:
    explicit PropertyEditor(TemplateDocument *doc, QWidget *parent = nullptr);

    void showObject(const ObjectRef &ref);
    void showBand(const BandPath &path);
    void showPage();
    // The table ("tblProperties"): column 0 the name, column 1 the value.
    QTableWidget *table() const { return table_; }

private:
    TemplateDocument *doc_;
    QTableWidget *table_ = nullptr;
    QLabel *title_ = nullptr;
};

} // namespace vn::report::design
