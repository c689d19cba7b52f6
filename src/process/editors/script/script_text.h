#pragma once
// The script editor's text control (smoMain) on QScintilla: Courier New 13
// pixels in every style of the dialect's lexer, line numbers of five digits,
// one pixel of extra line spacing, the current line in #EEEEEE, the right
// margin at column 120, Ctrl+Tab inserting a tab while Tab itself does
// nothing, breakpoints in a gutter margin, a line-selection mode for step
// runs and an error underline with its message as tooltip. The completion
// list of the dialect's names opens after three typed characters or on
// Ctrl+Space; Enter takes from it only after the user moved into it. Also
// the read-only preview of a step's script.
#include <Qsci/qsciscintilla.h>
#include <QSet>

namespace vn::process {

class ScriptText : public QsciScintilla {
    Q_OBJECT
public:
    explicit ScriptText(QWidget *parent = nullptr);
    ~ScriptText() override;

    // Selects the whole line (1-based) in line-selection mode.
    void selectWholeLine(int line);
    void normalSelectionMode();
    // Places the caret at a 1-based line and column and shows it.
    void moveCaretTo(int line, int column);

    // Breakpoints by 1-based line; the gutter click toggles them.
    void toggleBreakpoint(int line);
    bool hasBreakpoint(int line) const;
    QList<int> breakpoints() const;

    // Error underline from the 1-based position to the end of its word (or
    // line); the message is shown as the tooltip there. Empty clears it.
    void markError(int line, int column, const QString &message);
    void clearError();
    bool hasErrorMark() const { return errorLine_ > 0; }
    // The range underlined, as document positions (for tests).
    int errorStart() const { return errorStart_; }
    int errorEnd() const { return errorEnd_; }
    QString errorMessage() const { return errorMessage_; }

    // Text and styling for a dialect: 0 Basic, 1 C++, 2 Pascal, -1 none.
    void setDialect(int index, const QStringList &completions);

signals:
    void breakpointsChanged();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool focusNextPrevChild(bool) override { return false; }
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void applyFonts();

    QsciLexer *lexers_[3] = {nullptr, nullptr, nullptr};
    int errorLine_ = 0;
    int errorStart_ = -1, errorEnd_ = -1;
    QString errorMessage_;
    QString hint_;
    bool movedInList_ = false;   // Up, Down, Page Up or Page Down since the list opened
};

} // namespace vn::process
