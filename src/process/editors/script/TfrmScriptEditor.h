#pragma once
// TfrmScriptEditor: the MDI child in which step scripts are written, saved,
// compiled and tried out through the module's one script executor. Files
// keep their encoding and line breaks byte for byte (script_file.h); the
// text is checked while typing (live_check.h); breakpoints and line-by-line
// runs show the script's variables.
#include <QMainWindow>
#include <QTimer>

#include "executor/script_executor.h"
#include "script/live_check.h"
#include "script/script_file.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QToolBar;
class QSplitter;
class QTreeWidget;

namespace vn::process {

class ScriptText;

class TfrmScriptEditor : public QMainWindow, public RunLineObserver {
    Q_OBJECT
public:
    static constexpr int kLiveCheckPauseMs = 600;

    explicit TfrmScriptEditor(QWidget *parent = nullptr);
    ~TfrmScriptEditor() override;

    // State.
    QString currentPath() const { return path_; }
    int dialect() const { return dialect_; }
    bool isModified() const { return modified_; }
    QString lastSearchText() const { return lastSearch_; }
    ScriptEncoding encoding() const { return encoding_; }

    // Commands (the actions call these).
    void actNewExecute();
    void actOpenExecute();
    bool actSaveExecute();     // true when the text was written
    bool actSaveAsExecute();   // true when the text was written
    void actCompileExecute();
    void runScript(bool simulated, bool lineByLine);
    void actFindExecute();
    void actFindNextExecute();
    // Runs the check now on this thread (tests, benchmarks).
    void liveCheckNow();
    // Starts the check on the worker thread (after a typing pause).
    void liveCheckInBackground();

    // RunLineObserver.
    void selectScriptLine(int line) override;
    void normalSelection() override;
    bool breakpointAt(int line) override;

    ScriptText *smoMain = nullptr;
    QTreeWidget *lvwMsg = nullptr;
    QTreeWidget *tvFunctions = nullptr;
    QTreeWidget *tvLibrary = nullptr;
    QTreeWidget *lvwVariables = nullptr;
    QSplitter *splReference = nullptr;   // the text | the reference panel
    QLabel *stbFile = nullptr, *stbDialect = nullptr, *stbInfo = nullptr;
    QAction *actNew = nullptr, *actOpen = nullptr, *actSave = nullptr, *actSaveAs = nullptr, *actClose = nullptr;
    QAction *actCompile = nullptr, *actRun = nullptr, *actRunSimulated = nullptr, *actRunLineByLine = nullptr,
            *actRunLineSimulated = nullptr, *actFind = nullptr, *actFindNext = nullptr, *actRestore = nullptr;
    QToolBar *tbSystem = nullptr;

    // The size the window opens with, also as a child of the main window.
    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QAction *command(const QString &name, const QString &caption, const QKeySequence &key, bool enabled);
    void buildReference();
    void sizeReferencePanel();
    void setDialect(int index);
    void enableCommands();
    // Unsaved-changes prompt; false when the operation must stop.
    bool confirmDiscard();
    bool writeTo(const QString &path);
    void searchForward(const QString &text);
    void textChanged();
    void updateVariables();
    void updateSystemBar();
    QStringList completionEntries() const;

    QString path_;
    int dialect_ = -1;
    bool modified_ = false;
    bool loading_ = false;
    bool firstShow_ = true;
    bool referenceSizedByUser_ = false;   // the reference panel's handle was moved
    QString lastSearch_;
    ScriptEncoding encoding_ = ScriptEncoding::Utf8;
    QPlainTextEdit *results_ = nullptr;   // the executor's result lines go here, unseen
    EventSink *sink_ = nullptr;
    void showCheck(const LiveCheckResult &r);
    LiveCheck liveCheck_{[this](const LiveCheckResult &r) { showCheck(r); }};
    QTimer liveTimer_;
};

} // namespace vn::process
