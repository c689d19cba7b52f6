#pragma once
// The report designer window: the page canvas with rulers, the object
// palette and band menu, alignment commands, the data tree and property
// editor beside it, the script page, undo/redo, open/save and a preview of
// the template with a chosen calibration history. Shown modally by
// runReportDesigner.
#include <QMainWindow>
#include <QPointer>
#include <optional>

#include "design_data.h"
#include "preview_window.h"
#include "template_document.h"

class QComboBox;
class QTabWidget;

namespace vn::report::design {

class CanvasView;
class DataTree;
class PropertyEditor;
class ScriptPage;

class DesignerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DesignerWindow(DesignerConnection connection, QWidget *parent = nullptr);
    ~DesignerWindow() override;

    TemplateDocument *document() { return &doc_; }
    CanvasView *canvasView() const { return view_; }
    DataTree *dataTree() const { return tree_; }
    PropertyEditor *propertyEditor() const { return props_; }
    ScriptPage *scriptPage() const { return script_; }

    // A new empty report: A4 portrait, 10 mm margins, the program's report
    // variables declared (asks first when the open one has unsaved changes).
    bool newReport();
    PreviewWindow *previewWindow() const { return previewWindow_; }
    bool openFile(const QString &path, QString *error);
    bool saveFile(const QString &path, QString *error);
    // The preview of the template with history `historyId` (the first
    // history when -1). False with the reason (also shown).
    bool preview(int historyId = -1);

    // Shows the window modally and returns when it is closed.
    void exec();

    // The band a new nested band goes into: the selected band, or the band
    // of the selected objects; nullopt when nothing is selected.
    std::optional<BandPath> currentBand() const;
    // Adds a band of `kind`: page, title, data and summary bands to the top
    // level in printing order, nested kinds into the current band. False
    // (with the reason shown) when it does not fit there.
    bool addBand(BandKind kind);
    // The history chosen for the preview and the data set test runs.
    std::optional<HistoryChoice> currentHistory() const;
    ReportVariables currentVariables() const;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    bool confirmDiscard();
    void commitEdits();
    QString startFolder() const;
    QString saveRecoveryCopy();
    void updateTitle();
    void selectionChanged();
    void buildActions();
    void buildDocks();
    void loadHistories();
    void openAction();
    bool saveAction(bool as);
    void editDatasets(const QString &name);

    DesignerConnection connection_;
    TemplateDocument doc_;
    CanvasView *view_ = nullptr;
    DataTree *tree_ = nullptr;
    PropertyEditor *props_ = nullptr;
    ScriptPage *script_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    QComboBox *history_ = nullptr;
    QComboBox *zoom_ = nullptr;
    QList<HistoryChoice> histories_;
    QPointer<PreviewWindow> previewWindow_;
};

// Opens the designer on a new empty report, modally; returns when it is
// closed.
void runReportDesigner(DesignerConnection connection, QWidget *parent = nullptr);

} // namespace vn::report::design
