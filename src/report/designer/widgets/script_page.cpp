// Placeholder: replaced by the script page.
#include "script_page.h"

#include <Qsci/qsciscintilla.h>
#include <QVBoxLayout>

namespace vn::report::design {
ScriptPage::ScriptPage(TemplateDocument *doc, QWidget *parent) : QWidget(parent), doc_(doc)
{
    auto *l = new QVBoxLayout(this);
    editor_ = new QsciScintilla(this);
    l->addWidget(editor_);
}
bool ScriptPage::commit() { return true; }
ScriptCheck ScriptPage::checkNow() { return {}; }
} // namespace vn::report::design
