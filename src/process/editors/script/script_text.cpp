#include "script/script_text.h"

#include <Qsci/qsciabstractapis.h>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexerpascal.h>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>

#include "script/basic_lexer.h"

namespace vn::process {

namespace {

constexpr int kLineNumberMargin = 0;
constexpr int kBreakpointMargin = 1;
constexpr int kBreakpointMarker = 1;
constexpr int kErrorIndicator = 8;

// Courier New of 13 pixels at the screen's resolution. The size is given
// in points: the control sizes its styles by point size, and a font sized
// in pixels has none (its text came out about 3 pixels high).
QFont editorFont(const QWidget *w)
{
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    const int dpi = w && w->logicalDpiY() > 0 ? w->logicalDpiY() : 96;
    f.setPointSizeF(13.0 * 72.0 / dpi);
    return f;
}

// The line-number margin: room for five digits and a little air.
const QString kLineNumberDigits = QStringLiteral("000000");

// Completion of names and call tips from a fixed list of declarations,
// answered at once (no background preparation).
class ScriptCompletions : public QsciAbstractAPIs {
public:
    ScriptCompletions(QsciLexer *lexer, const QStringList &declarations) : QsciAbstractAPIs(lexer)
    {
        for (const QString &d : declarations) {
            const QString name = d.section(QLatin1Char('('), 0, 0).section(QLatin1Char(':'), 0, 0).trimmed();
            if (!name.isEmpty())
                entries_.append({name, d});
        }
    }
    void updateAutoCompletionList(const QStringList &context, QStringList &list) override
    {
        const QString prefix = context.isEmpty() ? QString() : context.last();
        for (const auto &e : entries_)
            if (e.first.startsWith(prefix, Qt::CaseInsensitive) && !list.contains(e.first))
                list << e.first;
    }
    QStringList callTips(const QStringList &context, int, QsciScintilla::CallTipsStyle, QList<int> &) override
    {
        QStringList tips;
        const QString name = context.isEmpty() ? QString() : context.last();
        for (const auto &e : entries_)
            if (e.first.compare(name, Qt::CaseInsensitive) == 0)
                tips << e.second;
        return tips;
    }

private:
    QList<QPair<QString, QString>> entries_;
};

} // namespace

ScriptText::ScriptText(QWidget *parent) : QsciScintilla(parent)
{
    setObjectName(QStringLiteral("smoMain"));
    setUtf8(true);
    hint_ = QStringLiteral("Press Ctrl+Tab to indent");
    setToolTip(hint_);

    lexers_[0] = new BasicLexer(this);
    lexers_[1] = new QsciLexerCPP(this);
    lexers_[2] = new QsciLexerPascal(this);
    applyFonts();
    setFont(editorFont(this));

    setMarginType(kLineNumberMargin, NumberMargin);
    setMarginsFont(editorFont(this));
    setMarginWidth(kLineNumberMargin, kLineNumberDigits);
    setMarginsBackgroundColor(QColor(0xE4, 0xE8, 0xF0));
    setMarginsForegroundColor(QColor(0x50, 0x50, 0x60));
    setMarginType(kBreakpointMargin, SymbolMargin);
    setMarginWidth(kBreakpointMargin, 14);
    setMarginSensitivity(kBreakpointMargin, true);
    setMarginMarkerMask(kBreakpointMargin, 1 << kBreakpointMarker);
    markerDefine(Circle, kBreakpointMarker);
    setMarkerBackgroundColor(QColor(0xC0, 0x20, 0x20), kBreakpointMarker);
    setMarkerForegroundColor(QColor(0x80, 0x00, 0x00), kBreakpointMarker);
    connect(this, &QsciScintilla::marginClicked, this,
            [this](int margin, int line, Qt::KeyboardModifiers) {
                if (margin == kBreakpointMargin)
                    toggleBreakpoint(line + 1);
            });

    SendScintilla(SCI_SETEXTRADESCENT, 1);
    setCaretLineVisible(true);
    setCaretLineBackgroundColor(QColor(0xEE, 0xEE, 0xEE));
    setEdgeMode(EdgeLine);
    setEdgeColumn(120);
    setEdgeColor(QColor(0xC0, 0xC0, 0xC0));
    setTabWidth(4);
    setIndentationsUseTabs(true);

    indicatorDefine(SquiggleIndicator, kErrorIndicator);
    setIndicatorForegroundColor(QColor(0xE0, 0x00, 0x00), kErrorIndicator);

    // The list opens by itself after three typed characters of a known name
    // (the dialect's functions, not every word of the text), or on Ctrl+Space.
    setAutoCompletionThreshold(3);
    setAutoCompletionCaseSensitivity(false);
    setAutoCompletionSource(AcsAPIs);
    setCallTipsStyle(CallTipsNoContext);

    viewport()->installEventFilter(this);
}

ScriptText::~ScriptText()
{
    qApp->removeEventFilter(this);
}

void ScriptText::applyFonts()
{
    for (QsciLexer *l : lexers_) {
        l->setDefaultFont(editorFont(this));
        for (int style = 0; style < 128; ++style) {
            QFont f = l->defaultFont(style);
            QFont mine = editorFont(this);
            mine.setBold(f.bold());
            mine.setItalic(f.italic());
            l->setFont(mine, style);
        }
    }
}

void ScriptText::setDialect(int index, const QStringList &completions)
{
    if (index < 0 || index > 2) {
        setLexer(nullptr);
        setFont(editorFont(this));
    } else {
        QsciLexer *l = lexers_[index];
        if (!l->apis() && !completions.isEmpty())
            new ScriptCompletions(l, completions);
        setLexer(l);
    }
    // Setting a lexer resets the margin font and width and the caret line.
    setMarginsFont(editorFont(this));
    setMarginWidth(kLineNumberMargin, kLineNumberDigits);
    setCaretLineBackgroundColor(QColor(0xEE, 0xEE, 0xEE));
}

void ScriptText::selectWholeLine(int line)
{
    if (line < 1 || line > lines())
        return;
    const long from = SendScintilla(SCI_POSITIONFROMLINE, long(line - 1));
    const long to = SendScintilla(SCI_GETLINEENDPOSITION, long(line - 1));
    SendScintilla(SCI_SETSEL, from, to);
    SendScintilla(SCI_SETSELECTIONMODE, long(SC_SEL_LINES));
    ensureLineVisible(line - 1);
}

void ScriptText::normalSelectionMode()
{
    SendScintilla(SCI_SETSELECTIONMODE, long(SC_SEL_STREAM));
}

void ScriptText::moveCaretTo(int line, int column)
{
    if (line < 1)
        return;
    setCursorPosition(line - 1, std::max(column - 1, 0));
    ensureCursorVisible();
}

void ScriptText::toggleBreakpoint(int line)
{
    if (line < 1 || line > lines())
        return;
    if (hasBreakpoint(line))
        markerDelete(line - 1, kBreakpointMarker);
    else
        markerAdd(line - 1, kBreakpointMarker);
    emit breakpointsChanged();
}

bool ScriptText::hasBreakpoint(int line) const
{
    return line >= 1 && (const_cast<ScriptText *>(this)->markersAtLine(line - 1) & (1 << kBreakpointMarker));
}

QList<int> ScriptText::breakpoints() const
{
    QList<int> out;
    auto *self = const_cast<ScriptText *>(this);
    for (int l = self->markerFindNext(0, 1 << kBreakpointMarker); l >= 0;
         l = self->markerFindNext(l + 1, 1 << kBreakpointMarker))
        out << l + 1;
    return out;
}

void ScriptText::markError(int line, int column, const QString &message)
{
    clearError();
    if (line < 1 || line > lines())
        return;
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, long(line - 1));
    const long lineEnd = SendScintilla(SCI_GETLINEENDPOSITION, long(line - 1));
    long start = positionFromLineIndex(line - 1, std::max(column - 1, 0));
    start = std::clamp(start, lineStart, lineEnd);
    long end = SendScintilla(SCI_WORDENDPOSITION, start, 1L);
    if (end <= start)
        end = std::min(start + 1, lineEnd);
    if (end <= start && start > lineStart)
        start = end - 1;   // at the end of the line: underline its last character
    if (end <= start) {
        start = lineStart;
        end = lineEnd;
    }
    SendScintilla(SCI_SETINDICATORCURRENT, long(kErrorIndicator));
    SendScintilla(SCI_INDICATORFILLRANGE, start, end - start);
    errorLine_ = line;
    errorStart_ = int(start);
    errorEnd_ = int(end);
    errorMessage_ = message;
}

void ScriptText::clearError()
{
    SendScintilla(SCI_SETINDICATORCURRENT, long(kErrorIndicator));
    SendScintilla(SCI_INDICATORCLEARRANGE, 0L, long(length()));
    errorLine_ = 0;
    errorStart_ = errorEnd_ = -1;
    errorMessage_.clear();
}

bool ScriptText::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == viewport() && e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        const long pos = SendScintilla(SCI_POSITIONFROMPOINTCLOSE, long(help->pos().x()), long(help->pos().y()));
        if (errorLine_ > 0 && pos >= errorStart_ && pos <= errorEnd_)
            QToolTip::showText(help->globalPos(), errorMessage_, this);
        else
            QToolTip::showText(help->globalPos(), hint_, this);
        return true;
    }
    // While the editor has the focus, Ctrl+Tab is its own (no window cycling).
    if (watched == this && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab && k->modifiers() == Qt::ControlModifier) {
            if (!isReadOnly() && isEnabled())
                SendScintilla(SCI_REPLACESEL, "\t");
            return true;
        }
    }
    return QsciScintilla::eventFilter(watched, e);
}

bool ScriptText::event(QEvent *e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab && k->modifiers() == Qt::ControlModifier) {
            e->accept();
            return true;
        }
    }
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QsciScintilla::event(e);
}

void ScriptText::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Tab && e->modifiers() == Qt::ControlModifier) {
        if (!isReadOnly())
            SendScintilla(SCI_REPLACESEL, "\t");
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
        e->accept();   // Tab is no editor command and does not move the focus
        return;
    }
    if (e->key() == Qt::Key_Space && e->modifiers() == Qt::ControlModifier) {
        if (!isReadOnly())
            autoCompleteFromAPIs();
        e->accept();
        return;
    }
    // Enter takes a name from the completion list only once the user has
    // moved into it; otherwise the list closes and Enter breaks the line.
    if (!isListActive()) {
        movedInList_ = false;
    } else if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down || e->key() == Qt::Key_PageUp
               || e->key() == Qt::Key_PageDown) {
        movedInList_ = true;
    } else if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !movedInList_) {
        cancelList();
    }
    QsciScintilla::keyPressEvent(e);
}

void ScriptText::focusInEvent(QFocusEvent *e)
{
    qApp->installEventFilter(this);
    QsciScintilla::focusInEvent(e);
}

void ScriptText::focusOutEvent(QFocusEvent *e)
{
    qApp->removeEventFilter(this);
    QsciScintilla::focusOutEvent(e);
}

} // namespace vn::process
