#pragma once
// The property editor: the properties of the selected object or band (from
// the document's property tables), or of the page when nothing is selected,
// as a two-column table. An edited value goes to the document as one undo
// step; a refused value shows the reason and the cell goes back.
#include <QWidget>
#include <vector>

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

    // The row of a property by its name in the document's tables ("x",
    // "align", "startNewPage"; for the page "paper", "landscape", "width",
    // "height", "left", "top", "right", "bottom"), -1 when not shown; the
    // name is also the row's Qt::UserRole. The editor of that row (nullptr
    // for a read-only row).
    int rowOf(const QString &name) const;
    // Hands a value typed but not yet entered (no Return, focus still in
    // the cell) to the document, as leaving the cell would.
    void commitPending();
    QWidget *editorOf(const QString &name) const;

private:
    enum class Target { Page, Object, Band };
    enum class Editor { ReadOnly, Bool, Number, Color, Choice, EditableChoice, Text, LongText, Frame, Series };
    struct Row {
        QString name;
        Editor kind;
        QWidget *editor;
    };

    void rebuild();
    void refreshValues();
    void documentChanged();
    bool targetValid() const;
    QStringList propertyNames() const;
    QVariant value(const QString &name) const;
    void commit(const QString &name, const QVariant &value);
    Editor editorKind(const QString &name) const;
    QStringList choices(const QString &name) const;
    QWidget *makeEditor(const QString &name, Editor kind);
    void setEditorValue(const Row &row, const QVariant &v);
    void editLongText(const QString &name);
    void editSeries(const QString &name);

    TemplateDocument *doc_;
    QTableWidget *table_ = nullptr;
    QLabel *title_ = nullptr;
    Target target_ = Target::Page;
    ObjectRef object_;
    BandPath band_;
    int shownKind_ = -1;        // object or band kind the rows were built for
    std::vector<Row> rows_;
    bool updating_ = false;     // editors being filled: their signals are not edits
    bool committing_ = false;   // inside an edit: a rebuild waits for the event loop
};

} // namespace vn::report::design
