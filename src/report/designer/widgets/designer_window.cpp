// The report designer window: menus, tool bars, the canvas and script pages,
// the data and property docks, open/save with the unsaved-changes question,
// and the preview with a chosen calibration history.
#include "designer_window.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>
#include <cstdio>
#include <QDockWidget>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QUndoStack>

#include "canvas_geometry.h"
#include "canvas_view.h"
#include "data_tree.h"
#include "dataset_editor.h"
#include "prepare_progress.h"
#include "preview_window.h"
#include "properties.h"
#include "property_editor.h"
#include "script_page.h"
#include "vn/chooser.h"
#include "vn/messages.h"
#include "vn/termination.h"
#include "vn/user_folders.h"

namespace vn::report::design {

namespace {

// Runs the designer's main window around one document, doc_, which the canvas, the script page,
// the data tree and the property editor share. Actions change it directly or through the canvas,
// and its undo stack and reset signal bring the title, the undo menu and the property panel up to
// date. Text still being typed sits in the editors, so commitEdits comes before undo, redo, save,
// preview and any question about unsaved changes. The history box and histories_ match by index
// and give the preview its variables. runReportDesigner blocks until closeEvent accepts the close
// and emits closed.
const QString kFilter = QStringLiteral("Report templates (*.vrt);;All files (*)");
const QString kFolderKind = QStringLiteral("Templates");

// A row makes both the entry in the Band menu and the starting height in addBand, which looks it
// up by kind and falls back to 8 mm for a kind without a row.
struct BandChoice {
    BandKind kind;
    double height;   // mm, of a new band
};
// The band menu, in the order the bands print.
const BandChoice kBands[] = {
    {BandKind::ReportTitle, 20}, {BandKind::PageHeader, 15}, {BandKind::MasterData, 6},  {BandKind::DetailData, 6},
    {BandKind::DataHeader, 8},   {BandKind::DataFooter, 8},  {BandKind::GroupHeader, 8}, {BandKind::GroupFooter, 8},
    {BandKind::Child, 6},        {BandKind::Summary, 15},    {BandKind::PageFooter, 10},
};

// Each row becomes one checkable action, shared by the Insert menu and the Objects tool bar.
struct ObjectChoice {
    ObjectKind kind;
    const char *name;   // object name of the palette action
};
const ObjectChoice kObjects[] = {
    {ObjectKind::Text, "actInsertText"}, {ObjectKind::Picture, "actInsertPicture"},   {ObjectKind::Line, "actInsertLine"},
    {ObjectKind::Rect, "actInsertRect"}, {ObjectKind::CheckBox, "actInsertCheckBox"}, {ObjectKind::Chart, "actInsertChart"},
};

void showError(const QString &text)
{
    vn::showMessage(text, vn::mkError, vn::mbOK);
}

// The menu owns the action it returns. An empty key leaves the action without a shortcut, and the
// object name is what a lookup by name finds, so it should stay unique in the window.
QAction *menuAction(QMenu *menu, const QString &text, const char *name, const QKeySequence &key = {})
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    return a;
}

} // namespace

// The order matters: the pages and docks exist before buildActions wires them up, buildActions
// creates the history box that loadHistories fills, and newReport comes last so that whatever it
// signals finds every widget in place. The parameter has been moved from, so only connection_ may
// be used in the body.
DesignerWindow::DesignerWindow(DesignerConnection connection, QWidget *parent)
    : QMainWindow(parent, Qt::Window), connection_(std::move(connection))
{
    setObjectName(QStringLiteral("frmReportDesigner"));
    // runReportDesigner keeps the window on the stack, so Qt must not delete it when it closes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1280, 860);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabPages"));
    view_ = new CanvasView(&doc_, tabs_);
    script_ = new ScriptPage(&doc_, tabs_);
    tabs_->addTab(view_, QStringLiteral("Page"));
    tabs_->addTab(script_, QStringLiteral("Script"));
    setCentralWidget(tabs_);
    // The script goes to the document when the page is left, so the canvas,
    // undo and a save see it.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { commitEdits(); });

    buildDocks();
    buildActions();
    loadHistories();

    connect(view_->canvas(), &DesignCanvas::selectionChanged, this, &DesignerWindow::selectionChanged);
    connect(view_->canvas(), &DesignCanvas::pointerMoved, this, [this](const QPointF &mm) {
        if (std::isnan(mm.x())) {   // the pointer left the page
            statusBar()->clearMessage();
            return;
        }
        statusBar()->showMessage(QStringLiteral("%1 mm, %2 mm").arg(mm.x(), 0, 'f', 1).arg(mm.y(), 0, 'f', 1));
    });
    connect(doc_.undoStack(), &QUndoStack::cleanChanged, this, &DesignerWindow::updateTitle);
    // A reset replaces the report, so the property panel goes to the page settings instead of
    // holding on to an object or band of the old one.
    connect(&doc_, &TemplateDocument::reset, this, [this] {
        updateTitle();
        props_->showPage();
    });
    doc_.newReport();
}

DesignerWindow::~DesignerWindow() = default;

void DesignerWindow::buildDocks()
{
    tree_ = new DataTree(&doc_, connection_.data, this);
    tree_->setObjectName(QStringLiteral("treeData"));
    auto *dataDock = new QDockWidget(QStringLiteral("Data"), this);
    dataDock->setObjectName(QStringLiteral("dockData"));
    dataDock->setWidget(tree_);
    addDockWidget(Qt::LeftDockWidgetArea, dataDock);
    connect(tree_, &DataTree::editDatasetRequested, this, &DesignerWindow::editDatasets);

    props_ = new PropertyEditor(&doc_, this);
    props_->setObjectName(QStringLiteral("pnlProperties"));
    auto *propDock = new QDockWidget(QStringLiteral("Properties"), this);
    propDock->setObjectName(QStringLiteral("dockProperties"));
    propDock->setWidget(props_);
    addDockWidget(Qt::RightDockWidgetArea, propDock);
    resizeDocks({dataDock, propDock}, {260, 300}, Qt::Horizontal);
}

// Builds menus and tool bars in one pass, so that a tool bar button is the same action as its menu
// entry and shares its text, state and shortcut. The zoom and history boxes are made here too,
// hence loadHistories can only run afterwards.
void DesignerWindow::buildActions()
{
    DesignCanvas *canvas = view_->canvas();
    QUndoStack *stack = doc_.undoStack();

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction *actNew = menuAction(file, QStringLiteral("&New"), "actNew", QKeySequence::New);
    QAction *actOpen = menuAction(file, QStringLiteral("&Open..."), "actOpen", QKeySequence::Open);
    QAction *actSave = menuAction(file, QStringLiteral("&Save"), "actSave", QKeySequence::Save);
    QAction *actSaveAs = menuAction(file, QStringLiteral("Save &As..."), "actSaveAs", QKeySequence::SaveAs);
    file->addSeparator();
    QAction *actPreview = menuAction(file, QStringLiteral("Pre&view"), "actPreview", QKeySequence(Qt::CTRL | Qt::Key_P));
    file->addSeparator();
    QAction *actClose = menuAction(file, QStringLiteral("&Close"), "actClose", QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(actNew, &QAction::triggered, this, [this] { newReport(); });
    connect(actOpen, &QAction::triggered, this, &DesignerWindow::openAction);
    connect(actSave, &QAction::triggered, this, [this] { saveAction(false); });
    connect(actSaveAs, &QAction::triggered, this, [this] { saveAction(true); });
    // The lambda drops the checked flag that triggered carries. Connected directly, preview would
    // take false for history id 0, which counts as a given id and not as the one chosen in the
    // box.
    connect(actPreview, &QAction::triggered, this, [this] { preview(); });
    connect(actClose, &QAction::triggered, this, &QWidget::close);

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Undo and redo first hand typed script text and text typed in place to
    // the document, so a step never throws that typing away.
    QAction *undo = menuAction(edit, QStringLiteral("&Undo"), "actUndo", QKeySequence::Undo);
    QAction *redo = menuAction(edit, QStringLiteral("&Redo"), "actRedo", QKeySequence::Redo);
    const auto follow = [stack, undo, redo] {
        undo->setEnabled(stack->canUndo());
        redo->setEnabled(stack->canRedo());
        undo->setText(stack->canUndo() ? QStringLiteral("&Undo %1").arg(stack->undoText()) : QStringLiteral("&Undo"));
        redo->setText(stack->canRedo() ? QStringLiteral("&Redo %1").arg(stack->redoText()) : QStringLiteral("&Redo"));
    };
    connect(stack, &QUndoStack::indexChanged, this, follow);
    connect(stack, &QUndoStack::cleanChanged, this, follow);
    // The stack signals nothing until something changes, so the first state is set by hand.
    follow();
    connect(undo, &QAction::triggered, this, [this, stack] {
        // If the commit itself becomes a step, that is the step the undo then takes back.
        commitEdits();
        stack->undo();
    });
    connect(redo, &QAction::triggered, this, [this, stack] {
        // If the commit pushes a new step, the stack drops the steps that could be redone, and the
        // redo below has nothing to do.
        commitEdits();
        stack->redo();
    });
    // On the script page Ctrl+Z and Ctrl+Y belong to the editor's own typing
    // undo; the document's steps stay reachable through the menu.
    connect(tabs_, &QTabWidget::currentChanged, this, [this, undo, redo] {
        // An empty key sequence takes the shortcut off, so the key reaches the script editor. The
        // Page tab is the first one shown, with the shortcuts set when the actions were made.
        const bool page = tabs_->currentWidget() == view_;
        undo->setShortcut(page ? QKeySequence(QKeySequence::Undo) : QKeySequence());
        redo->setShortcut(page ? QKeySequence(QKeySequence::Redo) : QKeySequence());
    });
    edit->addSeparator();
    QAction *cut = menuAction(edit, QStringLiteral("Cu&t"), "actCut", QKeySequence::Cut);
    QAction *copy = menuAction(edit, QStringLiteral("&Copy"), "actCopy", QKeySequence::Copy);
    QAction *paste = menuAction(edit, QStringLiteral("&Paste"), "actPaste", QKeySequence::Paste);
    QAction *del = menuAction(edit, QStringLiteral("&Delete"), "actDelete", QKeySequence::Delete);
    QAction *all = menuAction(edit, QStringLiteral("Select &All"), "actSelectAll", QKeySequence::SelectAll);
    // Clipboard keys belong to the script editor while it has the focus, so
    // these act only on the page.
    for (QAction *a : {cut, copy, paste, del, all})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut with this context works only in widgets the action was added to and in their
    // children; being in the menu alone would not make the keys work on the page.
    view_->addActions({cut, copy, paste, del, all});
    connect(cut, &QAction::triggered, canvas, &DesignCanvas::cutSelection);
    connect(copy, &QAction::triggered, canvas, &DesignCanvas::copySelection);
    connect(paste, &QAction::triggered, canvas, &DesignCanvas::paste);
    // Selected objects go first, and the band is deleted only when no object is selected. The
    // selection is cleared afterwards because a band path is made of positions, and after a
    // deletion it could name another band or none.
    connect(del, &QAction::triggered, this, [this, canvas] {
        if (!canvas->selectedObjects().empty()) {
            canvas->deleteSelection();
            return;
        }
        if (const auto band = canvas->selectedBand()) {
            QString error;
            if (!doc_.deleteBand(*band, &error))
                showError(error);
            canvas->clearSelection();
        }
    });
    connect(all, &QAction::triggered, canvas, &DesignCanvas::selectAll);

    // Objects: a palette whose tool places one object on the next click.
    QMenu *insert = menuBar()->addMenu(QStringLiteral("&Insert"));
    QToolBar *palette = addToolBar(QStringLiteral("Objects"));
    palette->setObjectName(QStringLiteral("tbObjects"));
    palette->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *tools = new QActionGroup(this);
    // Unlike plain exclusive, this lets the checked action be switched off again, which is needed
    // for the state without a tool.
    tools->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const ObjectChoice &o : kObjects) {
        QAction *a = menuAction(insert, kindTitle(o.kind), o.name);
        a->setCheckable(true);
        tools->addAction(a);
        palette->addAction(a);
        const ObjectKind kind = o.kind;
        // Switching from one tool to another toggles both actions. Switching off clears the tool
        // only while it is still this kind, so the newly chosen tool survives whichever of the two
        // signals comes first.
        connect(a, &QAction::toggled, this, [this, kind](bool on) {
            if (on) {
                tabs_->setCurrentWidget(view_);
                view_->canvas()->setInsertTool(kind);
            } else if (view_->canvas()->insertTool() == kind) {
                view_->canvas()->setInsertTool(std::nullopt);
            }
        });
    }
    // The canvas clears its tool after one object; the palette follows.
    connect(view_->canvas(), &DesignCanvas::insertToolChanged, this, [this, tools] {
        // Unchecking calls the toggled handler above, but with no tool set its kind test fails, so
        // the two handlers do not call each other in circles.
        if (!view_->canvas()->insertTool() && tools->checkedAction())
            tools->checkedAction()->setChecked(false);
    });

    QMenu *bands = menuBar()->addMenu(QStringLiteral("&Band"));
    bands->setObjectName(QStringLiteral("mnuBands"));
    for (const BandChoice &b : kBands) {
        QAction *a = bands->addAction(kindTitle(b.kind));
        // The object name comes from the title with the spaces removed, so a title "Page Header"
        // gives actBandPageHeader. Changing a title therefore changes the name too.
        a->setObjectName(QStringLiteral("actBand") + kindTitle(b.kind).remove(QLatin1Char(' ')));
        const BandKind kind = b.kind;
        connect(a, &QAction::triggered, this, [this, kind] { addBand(kind); });
    }

    QMenu *arrange = menuBar()->addMenu(QStringLiteral("&Arrange"));
    QToolBar *align = addToolBar(QStringLiteral("Arrange"));
    align->setObjectName(QStringLiteral("tbArrange"));
    align->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const struct {
        const char *text, *name;
        Qt::Alignment edge;
    } edges[] = {
        {"Align Left", "actAlignLeft", Qt::AlignLeft},       {"Align Centre", "actAlignHCenter", Qt::AlignHCenter},
        {"Align Right", "actAlignRight", Qt::AlignRight},    {"Align Top", "actAlignTop", Qt::AlignTop},
        {"Align Middle", "actAlignVCenter", Qt::AlignVCenter}, {"Align Bottom", "actAlignBottom", Qt::AlignBottom},
    };
    for (const auto &e : edges) {
        QAction *a = menuAction(arrange, QLatin1String(e.text), e.name);
        align->addAction(a);
        // Copied, because the connection lives on after this method returns and the table is local
        // to it.
        const Qt::Alignment edge = e.edge;
        connect(a, &QAction::triggered, canvas, [canvas, edge] { canvas->alignSelection(edge); });
    }
    arrange->addSeparator();
    align->addSeparator();
    const struct {
        const char *text, *name;
        bool w, h;
    } sizes[] = {{"Same Width", "actSameWidth", true, false},
                 {"Same Height", "actSameHeight", false, true},
                 {"Same Size", "actSameSize", true, true}};
    for (const auto &s : sizes) {
        QAction *a = menuAction(arrange, QLatin1String(s.text), s.name);
        align->addAction(a);
        const bool w = s.w, h = s.h;
        connect(a, &QAction::triggered, canvas, [canvas, w, h] { canvas->sameSizeSelection(w, h); });
    }

    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction *snap = menuAction(view, QStringLiteral("&Snap to Grid"), "actSnap");
    snap->setCheckable(true);
    snap->setChecked(canvas->snapToGrid());
    // Passes the present spacing back in, so only the snapping changes.
    connect(snap, &QAction::toggled, canvas, [canvas](bool on) { canvas->setGrid(canvas->gridMm(), on); });
    QAction *zoomIn = menuAction(view, QStringLiteral("Zoom &In"), "actZoomIn", QKeySequence::ZoomIn);
    QAction *zoomOut = menuAction(view, QStringLiteral("Zoom &Out"), "actZoomOut", QKeySequence::ZoomOut);
    // The canvas keeps the zoom within its limits (the same as for Ctrl+wheel).
    connect(zoomIn, &QAction::triggered, canvas, [canvas] { canvas->setZoom(canvas->zoom() * 1.25); });
    connect(zoomOut, &QAction::triggered, canvas, [canvas] { canvas->setZoom(canvas->zoom() / 1.25); });

    QMenu *data = menuBar()->addMenu(QStringLiteral("&Data"));
    QAction *sets = menuAction(data, QStringLiteral("&Data Sets..."), "actDataSets");
    connect(sets, &QAction::triggered, this, [this] { editDatasets(QString()); });
    QAction *refresh = menuAction(data, QStringLiteral("&Refresh Fields"), "actRefreshData", QKeySequence::Refresh);
    connect(refresh, &QAction::triggered, this, [this] {
        tree_->refresh();
        loadHistories();
    });
    QAction *page = menuAction(data, QStringLiteral("&Page Settings"), "actPageSettings");
    // showPage is called directly, so the page settings come up even when there was no selection
    // to clear.
    connect(page, &QAction::triggered, this, [this] {
        view_->canvas()->clearSelection();
        props_->showPage();
    });

    // File tool bar with zoom, the preview history and the preview button.
    QToolBar *main = addToolBar(QStringLiteral("Report"));
    main->setObjectName(QStringLiteral("tbReport"));
    main->setToolButtonStyle(Qt::ToolButtonTextOnly);
    main->addActions({actNew, actOpen, actSave});
    main->addSeparator();
    main->addActions({undo, redo});
    main->addSeparator();
    zoom_ = new QComboBox(main);
    zoom_->setObjectName(QStringLiteral("cmbZoom"));
    // Static, so that the zoomChanged handler below can still use its size after this method has
    // returned. The items carry the factor as their data, 0.75 for 75%.
    static constexpr int kZooms[] = {50, 75, 100, 125, 150, 200, 300};
    for (int z : kZooms)
        zoom_->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    // Row 2 is 100%; this has to move along if the list of zooms changes.
    zoom_->setCurrentIndex(2);
    main->addWidget(new QLabel(QStringLiteral(" Zoom "), main));
    main->addWidget(zoom_);
    // activated comes only from a choice by the user, so the setCurrentIndex in the handler below
    // does not set the zoom a second time.
    connect(zoom_, &QComboBox::activated, this, [this, canvas](int i) { canvas->setZoom(zoom_->itemData(i).toDouble()); });
    connect(canvas, &DesignCanvas::zoomChanged, this, [this](double z) {
        // A zoom off the list (Ctrl+wheel) shows as one more entry, there
        // while it is the current zoom.
        const int listed = int(std::size(kZooms));
        // Entries past the fixed list are leftovers of an earlier zoom and go first. For 1.1,
        // findData then finds nothing, so "110%" is added as row 7 and selected; going on to 1.25
        // removes it and selects the listed 125%.
        while (zoom_->count() > listed)
            zoom_->removeItem(listed);
        int i = zoom_->findData(z);
        if (i < 0) {
            zoom_->addItem(QStringLiteral("%1%").arg(qRound(z * 100)), z);
            i = listed;
        }
        zoom_->setCurrentIndex(i);
    });
    main->addSeparator();
    main->addWidget(new QLabel(QStringLiteral(" History "), main));
    history_ = new QComboBox(main);
    history_->setObjectName(QStringLiteral("cmbHistory"));
    history_->setMinimumContentsLength(32);
    // The width follows the 32 characters set above and not the longest caption, so long history
    // names do not stretch the tool bar.
    history_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    history_->setToolTip(QStringLiteral("The calibration history the preview and the data set tests use"));
    main->addWidget(history_);
    main->addAction(actPreview);

    // The report bar on top, the object palette and arrange bar below it.
    insertToolBar(palette, main);
    insertToolBarBreak(palette);
}

// Fills the box so that row i stands for histories_[i]; currentHistory relies on that. Where there
// is nothing to choose, one row tells why and the box is disabled. Reloading starts from an empty
// box, so an earlier choice goes back to the first row.
void DesignerWindow::loadHistories()
{
    history_->clear();
    histories_.clear();
    if (!connection_.data) {
        history_->addItem(QStringLiteral("(no database)"));
        history_->setEnabled(false);
        return;
    }
    QString error;
    if (!listHistories(connection_.data, &histories_, &error)) {
        history_->addItem(QStringLiteral("(histories cannot be read)"));
        history_->setToolTip(error);
        history_->setEnabled(false);
        return;
    }
    // Set on each load, so that a refresh after a failed one can enable the box again.
    history_->setEnabled(!histories_.isEmpty());
    for (const HistoryChoice &h : histories_)
        history_->addItem(h.caption, h.historyId);
    if (histories_.isEmpty())
        history_->addItem(QStringLiteral("(no calibration history)"));
}

std::optional<HistoryChoice> DesignerWindow::currentHistory() const
{
    const int i = history_->currentIndex();
    // The row with a notice has index 0 while the list is empty, so the upper bound is what keeps
    // the notice from being taken for a history.
    if (i < 0 || i >= histories_.size())
        return std::nullopt;
    return histories_[i];
}

// Gives an empty set of variables when no history is chosen or the connection has no function to
// supply them; otherwise that function is asked anew at each call.
ReportVariables DesignerWindow::currentVariables() const
{
    const auto h = currentHistory();
    if (!h || !connection_.variables)
        return {};
    return connection_.variables(*h);
}

void DesignerWindow::updateTitle()
{
    const QString name = doc_.fileName().isEmpty() ? QStringLiteral("New report") : QFileInfo(doc_.fileName()).fileName();
    setWindowTitle(QStringLiteral("Report Designer - %1%2").arg(name, doc_.isModified() ? QStringLiteral(" *") : QString()));
}

// One object wins over a band, and an empty selection shows the page. With several objects and no
// band selected no branch applies, and the panel keeps what it last showed.
void DesignerWindow::selectionChanged()
{
    DesignCanvas *c = view_->canvas();
    if (c->selectedObjects().size() == 1)
        props_->showObject(c->selectedObjects().front());
    else if (const auto band = c->selectedBand())
        props_->showBand(*band);
    else if (c->selectedObjects().empty())
        props_->showPage();
}

// The place where a nested band is to go: the band selected itself, else the band of the first
// selected object, else none.
std::optional<BandPath> DesignerWindow::currentBand() const
{
    const DesignCanvas *c = view_->canvas();
    if (const auto band = c->selectedBand())
        return band;
    if (!c->selectedObjects().empty())
        return c->selectedObjects().front().band;
    return std::nullopt;
}

// Finds the parent and the position for a new band, adds it and selects it on the Page tab. A kind
// the top level accepts goes there whatever is selected; any other needs a selection to start
// from. On a refusal the user gets a message and the document is left alone.
bool DesignerWindow::addBand(BandKind kind)
{
    double height = 8;
    for (const BandChoice &b : kBands)
        if (b.kind == kind)
            height = b.height;
    QString why;
    BandPath parent;
    // A null parent stands for the top level, so a refusal here means that the kind has to go
    // inside another band.
    const bool nested = !canNest(nullptr, kind, &why);
    if (nested) {
        const auto current = currentBand();
        if (!current) {
            showError(QStringLiteral("Select the data band the %1 band goes into first.").arg(kindTitle(kind)));
            return false;
        }
        parent = *current;
        // A band of a kind that also fits the top level nests only when a
        // data band is chosen; otherwise go up to the data band holding it.
        while (!parent.empty() && !canNest(doc_.band(parent), kind, &why))
            parent.pop_back();
        // The walk up cuts one position off the path at a time, {2, 0, 1}, {2, 0}, {2}, and stops
        // at the first band that takes the kind. An empty path means none did, and why holds the
        // last refusal.
        if (parent.empty()) {
            showError(QStringLiteral("A %1 band cannot go there: %2.").arg(kindTitle(kind), why));
            return false;
        }
    }
    const auto *list = nested ? &doc_.band(parent)->bands : &doc_.report().bands;
    const auto rank = nested ? nestedRank : topRank;
    // The new band goes before the first one of a higher rank and so after those of its own: among
    // ranks 0, 1, 1, 3 a band of rank 1 gets index 3.
    int index = 0;
    while (size_t(index) < list->size() && rank((*list)[size_t(index)]->kind) <= rank(kind))
        ++index;
    QString error;
    if (!doc_.addBand(parent, index, kind, height, &error)) {
        showError(QStringLiteral("A %1 band cannot go there: %2.").arg(kindTitle(kind), error));
        return false;
    }
    // A path is the parent's path plus the position in its list, so the index used for adding also
    // names the new band.
    BandPath added = parent;
    added.push_back(index);
    tabs_->setCurrentWidget(view_);
    view_->canvas()->selectBand(added);
    return true;
}

QString DesignerWindow::startFolder() const
{
    // Beside the open template, else the folder last used for templates,
    // else the program's folder in the user's documents.
    if (!doc_.fileName().isEmpty() && !doc_.fileName().startsWith(QLatin1Char(':')))
        return QFileInfo(doc_.fileName()).absolutePath();
    // Also reached for a path starting with a colon: that is a Qt resource, with no folder on disk
    // to start from.
    return vn::userFolder(kFolderKind);
}

// Text typed into the in-place editor, a property cell or the script page
// reaches the document only when the editor is left; a save, a close, an
// undo or a preview takes it first, so it is neither lost nor left out.
void DesignerWindow::commitEdits()
{
    view_->canvas()->finishTextEdit();
    props_->commitPending();
    script_->commit();
}

// True means that the caller may drop the document. The commit comes first, as typed text may be
// the only change there is. Cancel gives false, and so does a Yes whose save fails or is called
// off in the file dialog, so the work stays open.
bool DesignerWindow::confirmDiscard()
{
    commitEdits();
    if (!doc_.isModified())
        return true;
    const QString name = doc_.fileName().isEmpty() ? QStringLiteral("the new report") : QFileInfo(doc_.fileName()).fileName();
    const int answer = vn::showMessage(QStringLiteral("Save the changes to %1?").arg(name), vn::mkConfirmation,
                                       vn::mbYes | vn::mbNo | vn::mbCancel);
    if (answer == vn::mrYes)
        return saveAction(false);
    return answer == vn::mrNo;
}

// The selection consists of positions in the old report, so it is cleared before that report is
// replaced.
bool DesignerWindow::newReport()
{
    if (!confirmDiscard())
        return false;
    view_->canvas()->clearSelection();
    doc_.newReport();
    return true;
}

// Asks nothing about unsaved changes; the caller does that first, as openAction does. The
// selection is cleared only after a successful open, so a failed one leaves it alone.
bool DesignerWindow::openFile(const QString &path, QString *error)
{
    if (!doc_.open(path, error))
        return false;
    view_->canvas()->clearSelection();
    return true;
}

bool DesignerWindow::saveFile(const QString &path, QString *error)
{
    commitEdits();
    if (!doc_.save(path, error))
        return false;
    // Called directly because the file name can change while the clean state does not, as in Save
    // As of an unchanged report, and then the undo stack gives no signal.
    updateTitle();
    return true;
}

// The question about unsaved changes comes before the file dialog. The folder is remembered once a
// file is chosen, even if opening it then fails.
void DesignerWindow::openAction()
{
    if (!confirmDiscard())
        return;
    const QString path = vn::chooser().openFile(this, QStringLiteral("Open Report Template"), startFolder(), kFilter);
    if (path.isEmpty())
        return;
    vn::rememberUserFolder(kFolderKind, path);
    QString error;
    if (!openFile(path, &error))
        showError(QStringLiteral("The template was not opened: %1").arg(error));
}

// False means that nothing was saved, whether the user cancelled the dialog or the write failed;
// confirmDiscard relies on this to keep the document open.
bool DesignerWindow::saveAction(bool as)
{
    QString path = doc_.fileName();
    // A template opened from the program's resources has no file to write.
    if (as || path.isEmpty() || path.startsWith(QLatin1Char(':'))) {
        path = vn::chooser().saveFile(this, QStringLiteral("Save Report Template"),
                                      path.isEmpty() || path.startsWith(QLatin1Char(':')) ? startFolder() : path, kFilter);
        if (path.isEmpty())
            return false;
        vn::rememberUserFolder(kFolderKind, path);
        // Only a name without any suffix gets one: "labels" becomes "labels.vrt", while
        // "labels.txt" stays as typed.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".vrt");
    }
    QString error;
    if (!saveFile(path, &error)) {
        showError(QStringLiteral("The template was not saved: %1").arg(error));
        return false;
    }
    return true;
}

// The editor works on the shared document and gets the variables of the history chosen at this
// moment. exec blocks until it is closed, so it can live on the stack.
void DesignerWindow::editDatasets(const QString &name)
{
    // The data tree follows the document's data sets by itself.
    DataSetEditor editor(&doc_, connection_.data, currentVariables(), this, name);
    editor.exec();
}

// A negative id means the history chosen in the box; any other id is first selected there. True
// means that the report was prepared and its window shown.
bool DesignerWindow::preview(int historyId)
{
    commitEdits();
    if (historyId >= 0) {
        for (int i = 0; i < histories_.size(); ++i)
            if (histories_[i].historyId == historyId)
                history_->setCurrentIndex(i);
    }
    const auto h = currentHistory();
    // An id that matched no row left the box on another history, so the ids are compared here;
    // otherwise the preview would show a history nobody asked for.
    if (!connection_.data || !h || (historyId >= 0 && h->historyId != historyId)) {
        showError(historyId >= 0 ? QStringLiteral("There is no calibration history %1 to preview with.").arg(historyId)
                                 : QStringLiteral("There is no calibration history to preview with."));
        return false;
    }
    // Prepared on a worker with Cancel; the progress dialog is modal, so the
    // document stays as it is meanwhile and whatever happens it is kept.
    PreparedReport prepared;
    QString error;
    const ReportTemplate &t = doc_.report();
    // Fetched here, before the work starts. The lambda below holds this, the limits and the
    // template by reference, so prepareWithProgress must not return while the worker still runs.
    const ReportVariables variables = currentVariables();
    const ReportLimits limits = connection_.limits;
    const PrepareOutcome outcome = prepareWithProgress(
        this, connection_.data,
        [&t, &variables, &limits](ReportData *data, PreparedReport &out, QString *why, const PrepareControl &control) {
            // The control arrives const, so the connection's limits go into a copy that keeps its
            // other settings.
            PrepareControl limited = control;
            limited.limits = limits;
            return prepareReport(t, variables, data, out, why, limited);
        },
        prepared, &error);
    // The user chose this, so no message follows; a failure below does get one.
    if (outcome == PrepareOutcome::Cancelled)
        return false;
    if (outcome == PrepareOutcome::Failed) {
        showError(QStringLiteral("The report cannot be prepared: %1").arg(error));
        return false;
    }
    // An open preview is reused and gets the new report. Since closing deletes the window, this
    // test needs previewWindow_ to read null after that.
    if (!previewWindow_) {
        // A window of its own above the designer, which stays modal for the
        // rest of the program.
        previewWindow_ = new PreviewWindow(this);
        previewWindow_->setWindowFlag(Qt::Window, true);
        previewWindow_->setAttribute(Qt::WA_DeleteOnClose, true);
        previewWindow_->resize(1000, 800);
    }
    previewWindow_->setWindowTitle(QStringLiteral("Preview - %1").arg(h->caption));
    previewWindow_->setReport(prepared);
    previewWindow_->show();
    previewWindow_->raise();
    previewWindow_->activateWindow();
    return true;
}

// Returns the path written, or an empty string when any step failed. The document keeps its file
// name and its modified state.
QString DesignerWindow::saveRecoveryCopy()
{
    // Nobody is there to answer a question (the session is ending): the
    // unsaved template goes to a file of its own, the original stays as it was.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        + QStringLiteral("/recovered-reports");
    const QString base = doc_.fileName().isEmpty() ? QStringLiteral("new-report")
                                                   : QFileInfo(doc_.fileName()).completeBaseName();
    // The time in the name, down to the second, keeps copies from earlier runs from being
    // overwritten.
    const QString path = QStringLiteral("%1/%2-%3.vrt")
                             .arg(folder, base, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QSaveFile f(path);
    const QByteArray bytes = saveTemplate(doc_.report());
    // The order counts: the folder has to exist before the file is opened. QSaveFile puts the file
    // in place only at commit, so a failed write leaves no half-written copy behind.
    if (!QDir().mkpath(folder) || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return QString();
    return path;
}

void DesignerWindow::closeEvent(QCloseEvent *e)
{
    commitEdits();
    // When the session ends, the window closes even if the copy could not be kept, and stderr
    // tells which it was. An unmodified document takes the other branch, where confirmDiscard
    // returns true without asking.
    if (vn::terminationSignal() != 0 && doc_.isModified()) {
        const QString kept = saveRecoveryCopy();
        std::fprintf(stderr, "Report designer: unsaved changes %s\n",
                     kept.isEmpty() ? "could not be kept" : qPrintable(QStringLiteral("kept in ") + kept));
    } else if (!confirmDiscard()) {
        // The window stays open and closed is not emitted, so the loop in exec goes on waiting.
        e->ignore();
        return;
    }
    if (previewWindow_)
        previewWindow_->close();
    e->accept();
    emit closed();
}

// Shows the window and handles events until closed is emitted. The signal is connected before the
// window is shown, and the modality is set before show because it has no effect on a window
// already visible.
void DesignerWindow::exec()
{
    QEventLoop loop;
    connect(this, &DesignerWindow::closed, &loop, &QEventLoop::quit);
    setWindowModality(Qt::ApplicationModal);
    show();
    loop.exec();
}

void runReportDesigner(DesignerConnection connection, QWidget *parent)
{
    // Lives for the length of this call; exec returns only once a close has been accepted, and
    // then the window and its document go.
    DesignerWindow w(std::move(connection), parent);
    w.exec();
}

} // namespace vn::report::design
