/*
 * Edits one script at a time, checks it while it is typed, and compiles or runs it through the
 * shared script executor. New and Open replace the text, set the dialect and enable the commands;
 * until then the editor is disabled. The modified_ flag guards against losing edits: New, Open and
 * closing first go through confirmDiscard, which may save. Edits also restart a timer that starts
 * a background check after a pause. The window registers as the executor's observer and lends it
 * the message list, and its destructor takes both back.
 */
#include "script/TfrmScriptEditor.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

#include "script/message_sort.h"
#include "script/script_dialects.h"
#include "script/script_dialogs.h"
#include "script/script_text.h"
#include "services/service_calls.h"
#include "vn/chooser.h"
#include "vn/messages.h"
#include "vn/user_folders.h"
#include "vnscript/debug.h"

namespace vn::process {

namespace {

// Open and Save As share this key, so each starts in the folder the other used last.
const QString kFolderKind = QStringLiteral("Scripts");

// Removes one leading keyword in any letter case, so "Function Abs(X)" becomes "Abs(X)". A
// declaration that starts with neither keyword comes back trimmed but otherwise whole.
QString withoutKeyword(const std::string &decl)
{
    QString s = fromScript(decl).trimmed();
    for (const QString &k : {QStringLiteral("function "), QStringLiteral("procedure ")})
        if (s.startsWith(k, Qt::CaseInsensitive))
            return s.mid(k.size()).trimmed();
    return s;
}

// Turns a script value into one short line for the variables list. Empty, null, string, object and
// array are handled first, because each has its own form; what remains goes through the general
// text conversion.
QString displayValue(const vnscript::Value &v, int depth = 0)
{
    if (v.isEmpty())
        return QStringLiteral("Unassigned");
    if (v.isNull())
        return QStringLiteral("Null");
    if (v.isString())
        return QLatin1Char('\'') + fromScript(v.toString()) + QLatin1Char('\'');
    if (v.isObject())
        return QStringLiteral("(object)");
    if (v.isArray()) {
        // Only a one-dimensional array at the outer level is written out. An array inside it shows
        // as "(array)", which limits the recursion to one level.
        if (depth > 0 || v.arrayDims() != 1)
            return QStringLiteral("(array)");
        QStringList items;
        // At most 20 elements are listed. Bounds 0 to 24 hold 25 elements, so 20 are shown and
        // "..." follows; bounds 1 to 20 hold exactly 20 and get no dots.
        const int lo = v.lowBound(), hi = v.highBound();
        for (int i = lo; i <= hi && items.size() < 20; ++i)
            items << displayValue(v.element(i), depth + 1);
        if (hi - lo + 1 > 20)
            items << QStringLiteral("...");
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // A value whose conversion throws gets a placeholder, so one such variable does not stop the
    // list from being filled.
    try {
        return fromScript(v.toString());
    } catch (...) {
        return QStringLiteral("(value)");
    }
}

} // namespace

TfrmScriptEditor::TfrmScriptEditor(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmScriptEditor"));
    setWindowTitle(QStringLiteral("Script Editor"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(sizeHint());

    // ---- commands: their shortcuts work only while this window has the focus
    QStyle *st = style();
    // The last argument is the initial enabled state. Commands that need a script start disabled
    // and are switched on by enableCommands after New or Open.
    actNew = command(QStringLiteral("actNew"), QStringLiteral("New"), QKeySequence(QStringLiteral("Ctrl+N")), true);
    actOpen = command(QStringLiteral("actOpen"), QStringLiteral("Open"), QKeySequence(QStringLiteral("Ctrl+O")), true);
    actSave = command(QStringLiteral("actSave"), QStringLiteral("Save"), QKeySequence(QStringLiteral("Ctrl+S")), false);
    actSaveAs = command(QStringLiteral("actSaveAs"), QStringLiteral("Save As"), QKeySequence(QStringLiteral("Ctrl+G")), false);
    actClose = command(QStringLiteral("actClose"), QStringLiteral("Close"), QKeySequence(), true);
    actCompile = command(QStringLiteral("actCompile"), QStringLiteral("Compile"), QKeySequence(QStringLiteral("Ctrl+F9")), false);
    actRun = command(QStringLiteral("actRun"), QStringLiteral("Run"), QKeySequence(QStringLiteral("F9")), false);
    actRunSimulated = command(QStringLiteral("actRunSimulated"), QStringLiteral("Run Simulated"),
                              QKeySequence(QStringLiteral("Shift+F9")), false);
    actRunLineByLine = command(QStringLiteral("actRunLineByLine"), QStringLiteral("Run Line by Line"),
                               QKeySequence(QStringLiteral("F8")), false);
    actRunLineSimulated = command(QStringLiteral("actRunLineSimulated"), QStringLiteral("Run Line Simulated"),
                                  QKeySequence(QStringLiteral("Shift+F8")), false);
    actFind = command(QStringLiteral("actFind"), QStringLiteral("Find"), QKeySequence(QStringLiteral("Ctrl+F")), true);
    actFindNext = command(QStringLiteral("actFindNext"), QStringLiteral("Find Next"), QKeySequence(QStringLiteral("F3")), true);
    actRestore = command(QStringLiteral("actRestore"), QStringLiteral("Restore"), QKeySequence(), true);
    actNew->setIcon(st->standardIcon(QStyle::SP_FileIcon));
    actOpen->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
    actSave->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    actSaveAs->setIcon(st->standardIcon(QStyle::SP_DriveFDIcon));
    actClose->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
    actCompile->setIcon(st->standardIcon(QStyle::SP_DialogApplyButton));
    actRun->setIcon(st->standardIcon(QStyle::SP_MediaPlay));
    actRunSimulated->setIcon(st->standardIcon(QStyle::SP_MediaSeekForward));
    actRunLineByLine->setIcon(st->standardIcon(QStyle::SP_MediaSkipForward));
    actRunLineSimulated->setIcon(st->standardIcon(QStyle::SP_ArrowForward));
    actRestore->setIcon(st->standardIcon(QStyle::SP_TitleBarNormalButton));

    connect(actNew, &QAction::triggered, this, &TfrmScriptEditor::actNewExecute);
    connect(actOpen, &QAction::triggered, this, &TfrmScriptEditor::actOpenExecute);
    connect(actSave, &QAction::triggered, this, &TfrmScriptEditor::actSaveExecute);
    connect(actSaveAs, &QAction::triggered, this, &TfrmScriptEditor::actSaveAsExecute);
    connect(actClose, &QAction::triggered, this, &QWidget::close);
    connect(actCompile, &QAction::triggered, this, &TfrmScriptEditor::actCompileExecute);
    connect(actRun, &QAction::triggered, this, [this] { runScript(false, false); });
    connect(actRunSimulated, &QAction::triggered, this, [this] { runScript(true, false); });
    connect(actRunLineByLine, &QAction::triggered, this, [this] { runScript(false, true); });
    connect(actRunLineSimulated, &QAction::triggered, this, [this] { runScript(true, true); });
    connect(actFind, &QAction::triggered, this, &TfrmScriptEditor::actFindExecute);
    connect(actFindNext, &QAction::triggered, this, &TfrmScriptEditor::actFindNextExecute);
    // As an MDI child the window is restored through its frame, since the maximized state belongs
    // to the frame and not to the editor inside it.
    connect(actRestore, &QAction::triggered, this, [this] {
        QWidget *frame = parentWidget() ? parentWidget() : this;
        frame->showNormal();
    });

    // ---- menus and tool bars
    QMenu *script = menuBar()->addMenu(QStringLiteral("Script"));
    script->setObjectName(QStringLiteral("mnuScript"));
    script->addActions({actNew, actOpen, actSave, actSaveAs, actClose});
    QMenu *execute = menuBar()->addMenu(QStringLiteral("Execute"));
    execute->setObjectName(QStringLiteral("mnuExecute"));
    execute->addActions({actCompile, actRun, actRunSimulated, actRunLineByLine, actRunLineSimulated});
    QToolBar *icons = addToolBar(QStringLiteral("Commands"));
    icons->setObjectName(QStringLiteral("tbCommands"));
    icons->addActions({actNew, actOpen, actSave, actSaveAs});
    icons->addSeparator();
    icons->addActions({actCompile, actRun, actRunSimulated, actRunLineByLine, actRunLineSimulated});
    icons->addSeparator();
    icons->addAction(actClose);
    tbSystem = addToolBar(QStringLiteral("System"));
    tbSystem->setObjectName(QStringLiteral("tbSystem"));
    tbSystem->addAction(actRestore);
    tbSystem->setVisible(false);

    // ---- text, reference panel, variables, messages
    smoMain = new ScriptText(this);
    smoMain->setEnabled(false);
    connect(smoMain, &QsciScintilla::textChanged, this, &TfrmScriptEditor::textChanged);

    tvFunctions = new QTreeWidget(this);
    tvFunctions->setObjectName(QStringLiteral("tvFunctions"));
    tvFunctions->setHeaderHidden(true);
    tvLibrary = new QTreeWidget(this);
    tvLibrary->setObjectName(QStringLiteral("tvLibrary"));
    tvLibrary->setHeaderHidden(true);
    lvwVariables = new QTreeWidget(this);
    lvwVariables->setObjectName(QStringLiteral("lvwVariables"));
    lvwVariables->setHeaderLabels({QStringLiteral("Variable"), QStringLiteral("Value"), QStringLiteral("Scope")});
    lvwVariables->setRootIsDecorated(false);
    buildReference();

    auto *right = new QSplitter(Qt::Vertical, this);
    right->addWidget(tvFunctions);
    right->addWidget(tvLibrary);
    right->addWidget(lvwVariables);
    splReference = new QSplitter(Qt::Horizontal, this);
    splReference->setObjectName(QStringLiteral("splReference"));
    splReference->addWidget(smoMain);
    splReference->addWidget(right);
    splReference->setStretchFactor(0, 3);
    splReference->setStretchFactor(1, 1);
    // Until the user moves the handle, the panel follows the window's size
    // (an MDI child gets its final size only after it is shown).
    splReference->installEventFilter(this);
    connect(splReference, &QSplitter::splitterMoved, this, [this] { referenceSizedByUser_ = true; });

    lvwMsg = new QTreeWidget(this);
    lvwMsg->setObjectName(QStringLiteral("lvwMsg"));
    lvwMsg->setRootIsDecorated(false);
    lvwMsg->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *clearAll = new QAction(QStringLiteral("Clear All"), lvwMsg);
    clearAll->setObjectName(QStringLiteral("actClearAll"));
    connect(clearAll, &QAction::triggered, lvwMsg, &QTreeWidget::clear);
    lvwMsg->addAction(clearAll);
    // This box stays hidden in the window; it exists to be handed to the executor together with
    // the message list.
    results_ = new QPlainTextEdit(this);
    results_->setObjectName(QStringLiteral("mmoResults"));
    results_->setVisible(false);

    auto *outer = new QSplitter(Qt::Vertical, this);
    outer->addWidget(splReference);
    outer->addWidget(lvwMsg);
    outer->setStretchFactor(0, 4);
    outer->setStretchFactor(1, 1);
    setCentralWidget(outer);

    stbFile = new QLabel(this);
    stbFile->setObjectName(QStringLiteral("stbFile"));
    stbDialect = new QLabel(this);
    stbDialect->setObjectName(QStringLiteral("stbDialect"));
    stbInfo = new QLabel(this);
    stbInfo->setObjectName(QStringLiteral("stbInfo"));
    statusBar()->addWidget(stbFile, 3);
    statusBar()->addWidget(stbDialect, 1);
    statusBar()->addWidget(stbInfo, 1);

    // ---- the executor writes its events here from now on
    TdmScriptExecutor &ex = scriptExecutor();
    ex.Init(lvwMsg, results_);
    // The sink is remembered so that the destructor can tell whether the executor still writes to
    // this window.
    sink_ = ex.sink();
    ex.addObserver(this);
    // sectionClicked is emitted only while the header is clickable. The tree's own sorting stays
    // off because sortMessageList does the ordering, and rows keep the order in which they arrive
    // until a header is clicked.
    lvwMsg->header()->setSectionsClickable(true);
    lvwMsg->setSortingEnabled(false);
    connect(lvwMsg->header(), &QHeaderView::sectionClicked, this, [this](int column) { sortMessageList(*lvwMsg, column); });

    // Single shot plus a restart on each edit means the check runs once, after typing has paused,
    // and not once per key.
    liveTimer_.setSingleShot(true);
    liveTimer_.setInterval(kLiveCheckPauseMs);
    connect(&liveTimer_, &QTimer::timeout, this, &TfrmScriptEditor::liveCheckInBackground);
}

TfrmScriptEditor::~TfrmScriptEditor()
{
    // The observer must be removed before the window is gone, or the executor would keep a
    // dangling pointer. The sink is cleared only if it is still this window's own, so one
    // installed later by someone else stays in place. The cast picks the EventSink overload of
    // Init.
    TdmScriptExecutor &ex = scriptExecutor();
    ex.removeObserver(this);
    // The executor no longer writes into this window's message list.
    if (sink_ && ex.sink() == sink_)
        ex.Init(static_cast<EventSink *>(nullptr));
}

QAction *TfrmScriptEditor::command(const QString &name, const QString &caption, const QKeySequence &key, bool enabled)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    a->setShortcut(key);
    // The shortcut works while the focus is in this window or one of its children, so the same
    // keys can serve other windows. That context needs the action to be added to the window
    // itself, which addAction does below.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    a->setEnabled(enabled);
    addAction(a);
    return a;
}

void TfrmScriptEditor::buildReference()
{
    auto *root = new QTreeWidgetItem(tvFunctions, {QStringLiteral("Functions")});
    QStringList decls;
    for (const std::string &d : TdmScriptExecutor::hostDeclarations())
        decls << fromScript(d);
    // Host routines are sorted by their declaration text. Library entries further down keep the
    // order in which the library lists them.
    decls.sort();
    for (const QString &d : decls)
        (new QTreeWidgetItem(root, {d}))->setToolTip(0, d);

    // The order of these names must match the numeric values of the entry kinds, because the kind
    // is used directly as the index into groupItems. A new kind needs a new group here and a
    // larger array.
    const char *groups[] = {"Functions", "Classes", "Constants"};
    QTreeWidgetItem *groupItems[3];
    for (int i = 0; i < 3; ++i)
        groupItems[i] = new QTreeWidgetItem(tvLibrary, {QString::fromLatin1(groups[i])});
    for (const vnscript::LibraryEntry &e : vnscript::libraryEntries(scriptExecutor().fsScript())) {
        const QString d = fromScript(e.declaration);
        (new QTreeWidgetItem(groupItems[int(e.kind)], {d}))->setToolTip(0, d);
    }
    tvLibrary->expandToDepth(1);
}

QSize TfrmScriptEditor::sizeHint() const
{
    return {1100, 760};
}

// The reference panel opens as wide as its longest declaration, but leaves
// the text at least 55% of the width; the tooltips show what is cut off.
void TfrmScriptEditor::sizeReferencePanel()
{
    int needed = 0;
    for (QTreeWidget *tree : {tvFunctions, tvLibrary}) {
        const QFontMetrics fm(tree->font());
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            // Each ancestor adds one indentation step: a top-level item counts 1 and a declaration
            // under it 2, so the width includes the space to the left of the text.
            int depth = 1;   // the root decoration
            for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
                ++depth;
            needed = std::max(needed, 2 * tree->frameWidth() + tree->indentation() * depth +
                                          fm.horizontalAdvance((*it)->text(0)));
        }
    }
    needed += style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16;   // item padding
    // Tested again here because the call was queued, and the user may have moved the handle in the
    // meantime.
    if (referenceSizedByUser_)
        return;
    const int total = splReference->width() - splReference->handleWidth();
    // With 1000 pixels to share, the panel may take 450; a needed width of 600 is cut to 450 and
    // the text gets 550. With only 400, the limit is 180, and the inner min lowers the 240 floor
    // to 180 as well. std::clamp requires a lower bound that does not exceed the upper one.
    const int most = total * 45 / 100;
    const int panel = std::clamp(needed, std::min(240, most), most);
    splReference->setSizes({total - panel, panel});
}

QStringList TfrmScriptEditor::completionEntries() const
{
    QStringList out;
    for (const std::string &d : TdmScriptExecutor::hostDeclarations())
        out << withoutKeyword(d);
    // Functions are offered with their parameters but without the keyword, other entries by name
    // only.
    for (const vnscript::LibraryEntry &e : vnscript::libraryEntries(scriptExecutor().fsScript()))
        out << (e.kind == vnscript::LibraryEntry::Function ? withoutKeyword(e.declaration) : fromScript(e.name));
    return out;
}

void TfrmScriptEditor::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // The frame is known only once the window is shown, since the opener creates it without a
    // parent and places it afterwards. The filter is installed a single time to follow the frame's
    // state changes.
    if (firstShow_) {
        firstShow_ = false;
        tvFunctions->expandItem(tvFunctions->topLevelItem(0));
        if (QWidget *frame = parentWidget())
            frame->installEventFilter(this);
    }
    updateSystemBar();
}

bool TfrmScriptEditor::eventFilter(QObject *watched, QEvent *e)
{
    // A filter runs before the splitter has handled its own resize. Queuing the call sets the
    // panel width after that, so the splitter's own layout does not override it.
    if (watched == splReference && e->type() == QEvent::Resize && !referenceSizedByUser_)
        QMetaObject::invokeMethod(this, &TfrmScriptEditor::sizeReferencePanel, Qt::QueuedConnection);
    if (watched == parentWidget() && e->type() == QEvent::WindowStateChange)
        updateSystemBar();
    // Both events are only watched, so they go on to the base class and reach their target.
    return QMainWindow::eventFilter(watched, e);
}

void TfrmScriptEditor::updateSystemBar()
{
    // The bar with Restore is visible only while the frame is maximized. The frame is the MDI
    // subwindow if there is one, otherwise this window.
    const QWidget *frame = qobject_cast<QMdiSubWindow *>(parentWidget()) ? parentWidget() : this;
    tbSystem->setVisible(frame->isMaximized());
}

// ---------------------------------------------------------------- state

void TfrmScriptEditor::setDialect(int index)
{
    // The index points into scriptDialects(), and a negative one means no dialect. The status text
    // and the executor's language change only for a valid index.
    dialect_ = index;
    smoMain->setDialect(index, completionEntries());
    if (index >= 0) {
        const ScriptDialect &d = scriptDialects()[size_t(index)];
        stbDialect->setText(d.name);
        scriptExecutor().setDialect(d.language);
    }
}

void TfrmScriptEditor::enableCommands()
{
    // Called once a text has been loaded or started. Nothing in this class disables these commands
    // again, so repeated calls change nothing.
    for (QAction *a : {actSave, actSaveAs, actCompile, actRun, actRunSimulated, actRunLineByLine, actRunLineSimulated})
        a->setEnabled(true);
    smoMain->setEnabled(true);
}

void TfrmScriptEditor::textChanged()
{
    // Setting the text from New or Open also emits this signal. The loading_ flag keeps a freshly
    // loaded script from counting as modified.
    if (loading_)
        return;
    modified_ = true;
    liveTimer_.start();
}

bool TfrmScriptEditor::confirmDiscard()
{
    // A true result means the current text may be replaced or the window closed. No drops the
    // edits, Yes depends on the save succeeding, and any other answer keeps everything as it is.
    if (!modified_)
        return true;
    const int answer = showMsg(QStringLiteral("Changes have been made to the existing script. Do you want to save first?"),
                               vn::mkConfirmation, vn::mbYes | vn::mbNo | vn::mbCancel);
    if (answer == vn::mrNo)
        return true;
    if (answer == vn::mrYes)
        return actSaveExecute();   // nothing written (Save As cancelled or failed): keep the text
    return false;
}

// ---------------------------------------------------------------- commands

void TfrmScriptEditor::actNewExecute()
{
    // Both questions come before the first change, so cancelling either one leaves the current
    // script, path and dialect untouched.
    if (!confirmDiscard())
        return;
    TfrmNewScript dlg(this);
    if (dlg.exec() != QDialog::Accepted || dlg.chosenDialect() < 0)
        return;
    loading_ = true;
    smoMain->setText(QString());
    smoMain->setEolMode(QsciScintilla::EolWindows);
    // Without emptying the undo history, Undo could bring the previous script back into the new
    // one.
    smoMain->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    loading_ = false;
    smoMain->clearError();
    encoding_ = ScriptEncoding::Utf8;
    setDialect(dlg.chosenDialect());
    // With no path, the first Save goes to Save As instead of overwriting the file that was open
    // before.
    path_.clear();
    stbFile->clear();
    modified_ = false;
    enableCommands();
}

void TfrmScriptEditor::actOpenExecute()
{
    if (!confirmDiscard())
        return;
    const QString last = vn::lastUserFolder(kFolderKind);
    const QString file = vn::chooser().openFile(this, QStringLiteral("Open"), last.isEmpty() ? scriptsFolder() : last,
                                                scriptOpenFilter());
    vn::rememberUserFolder(kFolderKind, file);
    if (file.isEmpty())
        return;
    // Read first: a file that cannot be read leaves the current text as it is.
    ScriptFileText script;
    QString error;
    if (!readScriptFile(file, script, error)) {
        showMsg(error, vn::mkError, vn::mbOK);
        return;
    }
    loading_ = true;
    smoMain->setText(script.text);
    // Lines typed from now on get the same kind of break as the file; anything other than LF or CR
    // falls to the Windows form.
    smoMain->setEolMode(script.lineBreak == LineBreak::Lf   ? QsciScintilla::EolUnix
                        : script.lineBreak == LineBreak::Cr ? QsciScintilla::EolMac
                                                            : QsciScintilla::EolWindows);
    smoMain->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    smoMain->setCursorPosition(0, 0);
    loading_ = false;
    smoMain->clearError();
    // Kept for writeTo, so saving writes the file back in the encoding it was read in.
    encoding_ = script.encoding;
    // A path that matches no dialect leaves the previous setting in force.
    const int d = dialectIndexForPath(file);
    if (d >= 0)
        setDialect(d);
    path_ = QFileInfo(file).absoluteFilePath();
    stbFile->setText(path_);
    modified_ = false;
    enableCommands();
    // textChanged returned early while loading_ was set, so the check of the opened text has to be
    // started here.
    liveTimer_.start();
}

bool TfrmScriptEditor::writeTo(const QString &path)
{
    QString error;
    // The error is shown here, so callers only need to stop on false and must leave path_ and
    // modified_ alone in that case.
    if (!writeScriptFile(path, smoMain->text(), encoding_, error)) {
        showMsg(error, vn::mkError, vn::mbOK);
        return false;
    }
    return true;
}

bool TfrmScriptEditor::actSaveExecute()
{
    // The result matters to confirmDiscard: true is returned only after the text has been written,
    // whether directly or through Save As.
    if (path_.isEmpty())
        return actSaveAsExecute();
    if (!writeTo(path_))
        return false;
    showMsg(QStringLiteral("Script '%1' saved!").arg(path_), vn::mkInformation, vn::mbOK);
    modified_ = false;
    return true;
}

bool TfrmScriptEditor::actSaveAsExecute()
{
    QString file = vn::chooser().saveFile(this, QStringLiteral("Save As"), vn::userFolder(kFolderKind),
                                          scriptDialectFilter(dialect_));
    if (file.isEmpty())
        return false;
    vn::rememberUserFolder(kFolderKind, file);
    // A name typed without extension receives the dialect's.
    if (dialect_ >= 0 && QFileInfo(file).suffix().isEmpty())
        file += scriptDialects()[size_t(dialect_)].extension;
    // The question is asked after the extension was added, because the final name can differ from
    // the one picked in the dialog. Typing "test" may lead to an existing file that the dialog
    // never saw.
    if (QFileInfo::exists(file)
        && showMsg(QStringLiteral("Are you sure to replace the existing file '%1'?").arg(file), vn::mkConfirmation,
                   vn::mbYes | vn::mbCancel)
               != vn::mrYes)
        return false;
    if (!writeTo(file))
        return false;
    // The path changes only after a successful write, so a failed Save As leaves the editor tied
    // to its earlier file.
    path_ = QFileInfo(file).absoluteFilePath();
    stbFile->setText(path_);
    showMsg(QStringLiteral("Script '%1' saved!").arg(path_), vn::mkInformation, vn::mbOK);
    modified_ = false;
    return true;
}

void TfrmScriptEditor::actCompileExecute()
{
    TdmScriptExecutor &ex = scriptExecutor();
    if (dialect_ >= 0)
        ex.setDialect(scriptDialects()[size_t(dialect_)].language);   // a calibration run may have changed it
    // Compile reports the error position through these two variables, and on failure the caret is
    // moved there.
    int line = 0, column = 0;
    if (!ex.Compile(smoMain->text(), line, column, true))
        smoMain->moveCaretTo(line, column);
}

void TfrmScriptEditor::runScript(bool simulated, bool lineByLine)
{
    TdmScriptExecutor &ex = scriptExecutor();
    // The executor is shared, so the language is set again before each run and not just when the
    // dialect is chosen.
    if (dialect_ >= 0)
        ex.setDialect(scriptDialects()[size_t(dialect_)].language);
    ex.StepMode = lineByLine;
    int line = 0, column = 0;
    const bool ran = ex.Execute(smoMain->text(), line, column, simulated, true);
    // Step mode belongs to this one run. Left on, it would carry over to the next user of the
    // shared executor.
    ex.StepMode = false;
    // Stepping selects whole lines through selectScriptLine. Normal selection is restored first,
    // so that the caret move after a failed run starts from the usual mode.
    smoMain->normalSelectionMode();
    if (!ran)
        smoMain->moveCaretTo(line, column);
}

void TfrmScriptEditor::searchForward(const QString &text)
{
    int line = 0, index = 0;
    smoMain->getCursorPosition(&line, &index);
    // A plain search that ignores case, accepts parts of words and runs forward from the caret
    // without wrapping. A hit is left selected with the caret at its end, so Find Next continues
    // behind it.
    if (!smoMain->findFirst(text, false, false, false, false, true, line, index, true))
        vn::showPlainMessage(QStringLiteral("String not found!"));
}

void TfrmScriptEditor::actFindExecute()
{
    TFrmFind dlg(lastSearch_, this);
    if (dlg.exec() != QDialog::Accepted || dlg.text().isEmpty())
        return;
    // Stored only after a confirmed, non-empty entry; a cancelled dialog keeps the earlier text
    // for Find Next.
    lastSearch_ = dlg.text();
    searchForward(lastSearch_);
}

void TfrmScriptEditor::actFindNextExecute()
{
    if (!lastSearch_.isEmpty())
        searchForward(lastSearch_);
}

// ---------------------------------------------------------------- checks and runs

void TfrmScriptEditor::liveCheckNow()
{
    // The pending timer is stopped because this call checks the same text at once and shows the
    // result before it returns.
    liveTimer_.stop();
    if (dialect_ < 0 || !smoMain->isEnabled())
        return;
    showCheck(LiveCheck::check(smoMain->text(), scriptDialects()[size_t(dialect_)].language));
}

void TfrmScriptEditor::liveCheckInBackground()
{
    // The timer can fire when no dialect is set, and the index must be valid before it is used on
    // scriptDialects().
    if (dialect_ < 0 || !smoMain->isEnabled())
        return;
    liveCheck_.start(smoMain->text(), scriptDialects()[size_t(dialect_)].language);
}

void TfrmScriptEditor::showCheck(const LiveCheckResult &r)
{
    if (r.ok)
        smoMain->clearError();
    else if (r.unit.isEmpty())
        smoMain->markError(r.line, r.column, r.message);
    else
        smoMain->markError(1, 1, QStringLiteral("%1 (in '%2')").arg(r.message, r.unit));
}

void TfrmScriptEditor::selectScriptLine(int line)
{
    // Marking a line also refreshes the variables, so the list shows the values as they stand at
    // that line.
    smoMain->selectWholeLine(line);
    updateVariables();
}

void TfrmScriptEditor::normalSelection()
{
    smoMain->normalSelectionMode();
}

bool TfrmScriptEditor::breakpointAt(int line)
{
    return smoMain->hasBreakpoint(line);
}

void TfrmScriptEditor::updateVariables()
{
    // The list is rebuilt from the engine on each call. Local variables carry the name of the
    // current routine as their scope, and the others read "global".
    lvwVariables->clear();
    const vnscript::Engine &engine = scriptExecutor().fsScript();
    const QString routine = fromScript(vnscript::debugRoutineName(engine));
    for (const vnscript::DebugVariable &v : vnscript::debugVariables(engine)) {
        auto *item = new QTreeWidgetItem(lvwVariables, {fromScript(v.name), displayValue(v.value),
                                                        v.local ? routine : QStringLiteral("global")});
        // The tooltip repeats the value in full, since a long one can be cut off by the column.
        item->setToolTip(1, item->text(1));
    }
}

void TfrmScriptEditor::closeEvent(QCloseEvent *e)
{
    // This test comes before the save question: an accepted close deletes the window, and the run
    // would then return into a destroyed object.
    if (scriptExecutor().isRunning()) {
        // The run is inside this window's own command; it ends first.
        showMsg(QStringLiteral("A script is running. Wait until it ends or stop it before closing the Script Editor."),
                vn::mkWarning, vn::mbOK);
        e->ignore();
        return;
    }
    // Ignoring the event keeps the window open, and with it the text, after Cancel or a save that
    // did not succeed.
    if (!confirmDiscard()) {
        e->ignore();
        return;
    }
    e->accept();
}

} // namespace vn::process
