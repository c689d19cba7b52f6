#pragma once
// The script page: the template script in a QScintilla editor with Pascal
// highlighting and line numbers. After a typing pause the text is checked
// (compiled, never run) and an error is shown with its line ("lblScriptCheck"
// and a marker in the margin); the text goes to the document as one undo
// step when the editor loses focus or before a save or preview (commit()).
#include <QWidget>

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
    // Writes the edited text to the document when it differs.
    bool commit();
    // Checks the text now and shows the result.
    ScriptCheck checkNow();
    QsciScintilla *editor() const { return editor_; }

private:
    TemplateDocument *doc_;
    QsciScintilla *editor_ = nullptr;
    QLabel *status_ = nullptr;
    QTimer *pause_ = nullptr;
};

} // namespace vn::report::design
