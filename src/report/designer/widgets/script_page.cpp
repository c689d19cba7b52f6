// The script page. The check after a typing pause compiles on a worker
// thread (the report engine's compile step on a copy of the text and of the
// template's variables and data sets); a generation number drops results of
// text that has changed since.
#include "script_page.h"

#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "vn/messages.h"
#include "vn/named.h"

namespace vn::report::design {

namespace {
constexpr int kPauseMs = 600;
constexpr int kLineMargin = 0;
constexpr int kMarkerMargin = 1;
} // namespace

ScriptPage::ScriptPage(TemplateDocument *doc, QWidget *parent) : QWidget(parent), doc_(doc)
{
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    editor_ = named(new QsciScintilla(this), "edtScript");
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(10);
    auto *lexer = new QsciLexerPascal(editor_);
    lexer->setDefaultFont(mono);
    lexer->setFont(mono, -1);
    editor_->setLexer(lexer);
    editor_->setFont(mono);
    editor_->setMarginsFont(mono);
    editor_->setMarginType(kLineMargin, QsciScintilla::NumberMargin);
    editor_->setMarginLineNumbers(kLineMargin, true);
    editor_->setMarginWidth(kLineMargin, QStringLiteral("00000"));
    editor_->setMarginType(kMarkerMargin, QsciScintilla::SymbolMargin);
    editor_->setMarginWidth(kMarkerMargin, 14);
    errorMarker_ = editor_->markerDefine(QsciScintilla::RightTriangle);
    editor_->setMarkerBackgroundColor(QColor(0xc0, 0, 0), errorMarker_);
    editor_->setMarkerForegroundColor(QColor(0xc0, 0, 0), errorMarker_);
    // The mask holds one bit per marker number: the triangle shows in its own margin, and the zero
    // mask below keeps it out of the line numbers.
    editor_->setMarginMarkerMask(kMarkerMargin, 1 << errorMarker_);
    editor_->setMarginMarkerMask(kLineMargin, 0);
    errorIndicator_ = editor_->indicatorDefine(QsciScintilla::SquiggleIndicator);
    editor_->setIndicatorForegroundColor(QColor(0xc0, 0, 0), errorIndicator_);
    editor_->setAutoIndent(true);
    editor_->setIndentationsUseTabs(false);
    editor_->setTabWidth(2);
    editor_->setUtf8(true);
    editor_->installEventFilter(this);
    editor_->viewport()->installEventFilter(this);
    l->addWidget(editor_, 1);

    status_ = named(new QLabel(this), "lblScriptCheck");
    status_->setContentsMargins(4, 2, 4, 2);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(status_);

    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    pause_->setInterval(kPauseMs);
    connect(pause_, &QTimer::timeout, this, &ScriptPage::startCheck);
    connect(editor_, &QsciScintilla::textChanged, this, [this] {
        ++generation_;   // a result on its way is for older text
        pause_->start();
    });
    connect(doc_, &TemplateDocument::reset, this, [this] { loadFromDocument(true); });
    connect(doc_, &TemplateDocument::changed, this, [this] { loadFromDocument(false); });
    // Comes last because it starts pause_, which also schedules the first check.
    loadFromDocument(true);
}

// The worker's task uses this object and results_, so it must end before the members are
// destroyed. A result still queued then is dropped by Qt along with results_.
ScriptPage::~ScriptPage()
{
    if (worker_.valid())
        worker_.wait();
}

bool ScriptPage::checkPending() const
{
    return running_ || pause_->isActive();
}

// shown_ is the script last taken from or handed to the document; comparing with it, not with the
// editor, tells a script change from other changes. With always set, uncommitted text is replaced
// too.
void ScriptPage::loadFromDocument(bool always)
{
    const QString script = doc_->report().script;
    if (!always && script == shown_)
        return;   // another part of the template changed: the edited text stays
    shown_ = script;
    if (always)
        pause_->start();   // a newly opened template gets its check too
    if (editor_->text() == script)
        return;
    int line = 0, index = 0;
    editor_->getCursorPosition(&line, &index);
    const int top = editor_->firstVisibleLine();
    editor_->setText(script);
    // The new text may be shorter: with the cursor at index 40 and 10 new lines, last is 9 and the
    // cursor goes there.
    const int last = std::max(0, editor_->lines() - 1);
    line = std::min(line, last);
    editor_->setCursorPosition(line, std::min(index, editor_->lineLength(line)));
    editor_->setFirstVisibleLine(std::min(top, last));
}

// Returns true when the document took the text or already had it. A nested call, made while the
// first is still in setScript or the message box, does not try again. After a refusal the editor
// keeps the refused text and shown_ returns to the document's script, so changes elsewhere in the
// template do not overwrite the typing.
bool ScriptPage::commit()
{
    static bool inCommit = false;   // the refusal's message box takes the focus
    const QString text = editor_->text();
    if (inCommit || text == doc_->report().script) {
        shown_ = doc_->report().script;
        return text == shown_;
    }
    inCommit = true;
    shown_ = text;   // the change coming back is this text: no reload
    QString error;
    const bool ok = doc_->setScript(text, &error);
    if (!ok) {
        shown_ = doc_->report().script;
        vn::showMessage(tr("The script cannot be taken over: %1").arg(error), vn::mkError, vn::mbOK);
    }
    inCommit = false;
    return ok;
}

// Checks on the calling thread, uncommitted text included. Raising the generation keeps an older
// worker result from replacing this one; checked() is not emitted here.
ScriptCheck ScriptPage::checkNow()
{
    pause_->stop();
    ++generation_;
    const ScriptCheck c = checkTemplateScript(editor_->text(), scriptContext(doc_->report()));
    showCheck(c);
    return c;
}

// One worker check runs at a time. A request during a run only sets again_, and the arriving
// result then starts the next check with the text of that moment. The worker itself touches none
// of these flags; it just posts to results_.
void ScriptPage::startCheck()
{
    if (running_) {
        again_ = true;
        return;
    }
    running_ = true;
    const quint64 gen = generation_;
    if (worker_.valid())
        worker_.wait();   // finished: its result has arrived
    // The captures are evaluated here, before the task starts, so the task reads neither editor_
    // nor doc_.
    worker_ = std::async(std::launch::async,
                         [this, gen, text = editor_->text(), context = scriptContext(doc_->report())] {
                             const ScriptCheck r = checkTemplateScript(text, context);
                             QMetaObject::invokeMethod(
                                 &results_,
                                 [this, gen, r] {
                                     running_ = false;
                                     // If the run was for generation 5 and the pause after edit 6
                                     // is already over, this result is dropped unshown and a run
                                     // for 6 starts.
                                     if (again_) {
                                         again_ = false;
                                         startCheck();
                                         return;
                                     }
                                     if (gen != generation_)
                                         return;
                                     showCheck(r);
                                     emit checked();
                                 },
                                 Qt::QueuedConnection);
                         });
}

// Old marks go first, since an OK result or one without a line sets none. c.line counts from 1;
// zero or less means no place in the text.
void ScriptPage::showCheck(const ScriptCheck &c)
{
    last_ = c;
    editor_->markerDeleteAll(errorMarker_);
    const int lines = editor_->lines();
    editor_->clearIndicatorRange(0, 0, std::max(0, lines - 1), editor_->lineLength(std::max(0, lines - 1)),
                                 errorIndicator_);
    if (c.ok) {
        status_->setText(tr("Script OK"));
        status_->setStyleSheet(QStringLiteral("color: #207020;"));
        return;
    }
    status_->setStyleSheet(QStringLiteral("color: #c00000;"));
    if (c.line <= 0) {
        status_->setText(c.message);
        return;
    }
    status_->setText(tr("Line %1: %2").arg(c.line).arg(c.message));
    const int line = std::min(c.line, lines) - 1;
    editor_->markerAdd(line, errorMarker_);
    editor_->fillIndicatorRange(line, 0, line, editor_->lineLength(line), errorIndicator_);
}

// Losing focus commits the text; the event is still passed on.
bool ScriptPage::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::FocusOut && (watched == editor_ || watched == editor_->viewport()))
        commit();
    return QWidget::eventFilter(watched, e);
}

} // namespace vn::report::design
