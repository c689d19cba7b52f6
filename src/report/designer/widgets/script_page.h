#pragma once
// The script page: the template script in a QScintilla editor with Pascal
// highlighting and line numbers. After a typing pause the text is checked
// (compiled, never run) and an error is shown with its line ("lblScriptCheck"
// and a marker in the margin); the text goes to the document as one undo
// step when the editor loses focus or before a save or preview (commit()).
#include <QWidget>
#include <future>

#include "design_data.h"
#include "template_document.h"

class QsciScintilla;
class QLabel;
class QTimer;

namespace vn::report::design {

class ScriptPage : public QWidget {
    Q_OBJECT
public:
    explicit ScriptPage(TemplateDocument *doc, QWidget *parent = nullptr);
    ~ScriptPage() override;
    // Writes the edited text to the document when it differs.
    bool commit();
    // Checks the text now and shows the result.
    ScriptCheck checkNow();
    QsciScintilla *editor() const { return editor_; }

    // The result shown now, and whether a check after a pause is still running.
    ScriptCheck lastCheck() const { return last_; }
    bool checkPending() const;

signals:
    // A check after a typing pause has shown its result.
    void checked();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void startCheck();
    void showCheck(const ScriptCheck &c);
    void loadFromDocument(bool always);

    TemplateDocument *doc_;
    QsciScintilla *editor_ = nullptr;
    QLabel *status_ = nullptr;
    QTimer *pause_ = nullptr;
    QString shown_;              // the document's script as last loaded or committed
    ScriptCheck last_;
    int errorMarker_ = -1;
    int errorIndicator_ = -1;
    // Checks after a pause run on a worker; only the newest text's result is shown.
    QObject results_;            // results come back through its event queue
    std::future<void> worker_;   // declared after results_, so it is waited for first
    quint64 generation_ = 0;
    bool running_ = false;
    bool again_ = false;
};

} // namespace vn::report::design
