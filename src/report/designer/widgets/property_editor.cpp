// The property editor. Rows are built once per shown object, band or page
// (one editor widget per value) and refreshed in place when the document
// changes, so an edit never deletes the widget it came from.
#include "property_editor.h"
#include "series_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "properties.h"
#include "vn/messages.h"
#include "vn/named.h"

namespace vn::report::design {

namespace {

// The order here is the order of the page's rows. Every name except "paper" and "landscape" gets a
// number box in editorKind(), so a new name needs a branch in value() and commit() as well.
const QStringList kPageNames = {"paper", "landscape", "width", "height", "left", "top", "right", "bottom"};
const QStringList kPapers = {"A4", "Letter", "Legal", "A5", "Custom"};
// One letter per side, in the same order as the check boxes that makeEditor() creates. Both the
// reading and the writing of a frame pair letter and box by index, so the two orders must stay
// equal.
const QString kFrameSides = QStringLiteral("ltrb");

// What a row is called in the table.
QString label(const QString &name, bool page)
{
    static const QMap<QString, QString> pageLabels = {
        {"paper", "Paper"},        {"landscape", "Landscape"}, {"width", "Paper width"},
        {"height", "Paper height"}, {"left", "Left margin"},   {"top", "Top margin"},
        {"right", "Right margin"}, {"bottom", "Bottom margin"}};
    static const QMap<QString, QString> labels = {
        {"kind", "Type"},
        {"name", "Name"},
        {"x", "Left"},
        {"y", "Top"},
        {"width", "Width"},
        {"height", "Height"},
        {"visible", "Visible"},
        {"beforePrint", "Before print"},
        {"text", "Text"},
        {"font", "Font"},
        {"size", "Font size"},
        {"bold", "Bold"},
        {"italic", "Italic"},
        {"underline", "Underline"},
        {"align", "Alignment"},
        {"valign", "Vertical alignment"},
        {"wordWrap", "Word wrap"},
        {"canGrow", "Can grow"},
        {"canShrink", "Can shrink"},
        {"format", "Display format"},
        {"color", "Color"},
        {"fill", "Fill"},
        {"frame", "Frame"},
        {"frameWidth", "Frame width"},
        {"frameColor", "Frame color"},
        {"file", "Picture file"},
        {"field", "Data field"},
        {"keepAspect", "Keep aspect"},
        {"expression", "Expression"},
        {"type", "Chart type"},
        {"dataset", "Data set"},
        {"title", "Title"},
        {"legend", "Legend"},
        {"grid", "Grid"},
        {"series", "Series"},
        {"keepTogether", "Keep together"},
        {"startNewPage", "Start new page"},
        {"printIfEmpty", "Print if empty"},
        {"printOnFirstPage", "Print on first page"},
        {"condition", "Group condition"}};
    return (page ? pageLabels : labels).value(name, name);
}

// The text form of a color, for the cell and for commits from the color dialog. Opaque colors give
// #rrggbb, others #aarrggbb: red with alpha 128 becomes "#80ff0000". An invalid color gives an
// empty text, so the "none" placeholder of the fill row can show.
QString colorText(const QVariant &v)
{
    const QColor c = v.value<QColor>();
    if (!c.isValid())
        return QString();
    return c.alpha() == 255 ? c.name() : c.name(QColor::HexArgb);
}

// A line edit with a small button beside it.
QWidget *withButton(QWidget *parent, QLineEdit *edit, QToolButton **button)
{
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(edit, 1);
    *button = named(new QToolButton(w), "btnMore");
    (*button)->setText(QStringLiteral("\u2026"));
    l->addWidget(*button);
    return w;
}

} // namespace

// `doc` is kept as a plain pointer and read on each refresh, so it must outlive the editor.
PropertyEditor::PropertyEditor(TemplateDocument *doc, QWidget *parent) : QWidget(parent), doc_(doc)
{
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    title_ = named(new QLabel(this), "lblPropertyTarget");
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setContentsMargins(4, 2, 4, 2);
    l->addWidget(title_);
    table_ = named(new QTableWidget(0, 2, this), "tblProperties");
    table_->setHorizontalHeaderLabels({tr("Property"), tr("Value")});
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setVisible(false);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    // Values are edited in the cell widgets alone; the table's own item editing would bypass
    // commit().
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->addWidget(table_);
    // An ordinary change refreshes the rows in place. A reset goes back to the page, which exists
    // in any document, while the stored object or band may mean nothing in the new contents.
    connect(doc_, &TemplateDocument::changed, this, &PropertyEditor::documentChanged);
    connect(doc_, &TemplateDocument::reset, this, &PropertyEditor::showPage);
    showPage();
}

// Stores the reference, not a pointer to the object, so the object is looked up again at each use.
// If it does not exist, rebuild() falls back to the page.
void PropertyEditor::showObject(const ObjectRef &ref)
{
    target_ = Target::Object;
    object_ = ref;
    rebuild();
}

void PropertyEditor::showBand(const BandPath &path)
{
    target_ = Target::Band;
    band_ = path;
    rebuild();
}

void PropertyEditor::showPage()
{
    target_ = Target::Page;
    rebuild();
}

int PropertyEditor::rowOf(const QString &name) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].name == name)
            return int(i);
    return -1;
}

QWidget *PropertyEditor::editorOf(const QString &name) const
{
    const int r = rowOf(name);
    return r < 0 ? nullptr : rows_[size_t(r)].editor;
}

// True when the target still exists and has the kind the rows were built for. The kind matters
// because the same reference can lead to a different object after an undo, and its property names
// would not match the rows. The page has neither concern.
bool PropertyEditor::targetValid() const
{
    switch (target_) {
    case Target::Object: {
        const ReportObject *o = doc_->object(object_);
        return o && int(o->kind) == shownKind_;
    }
    case Target::Band: {
        const Band *b = doc_->band(band_);
        return b && int(b->kind) == shownKind_;
    }
    default:
        return true;
    }
}

// Looks the target up without a null check, as value() does. Callers go through rebuild() or
// targetValid() first.
QStringList PropertyEditor::propertyNames() const
{
    switch (target_) {
    case Target::Object:
        return QStringList{QStringLiteral("kind")} + objectPropertyNames(doc_->object(object_)->kind);
    case Target::Band:
        return QStringList{QStringLiteral("kind")} + bandPropertyNames(doc_->band(band_)->kind);
    default:
        return kPageNames;
    }
}

// Reads one property from the document as it is now; the editors are filled from here and hold no
// values of their own beyond what is being typed. "kind" is answered here with a title for
// display.
QVariant PropertyEditor::value(const QString &name) const
{
    if (target_ == Target::Page) {
        const PageSettings &p = doc_->report().page;
        // Maps the four margin names to members, so the last return can read any of them. The
        // names handled before it must stay before it, since a name missing from the map would
        // give a null member pointer.
        static const QMap<QString, double PageSettings::*> margins = {
            {"left", &PageSettings::left}, {"top", &PageSettings::top},
            {"right", &PageSettings::right}, {"bottom", &PageSettings::bottom}};
        if (name == QLatin1String("paper"))
            return p.paper;
        if (name == QLatin1String("landscape"))
            return p.landscape;
        if (name == QLatin1String("width"))
            return p.size.width();
        if (name == QLatin1String("height"))
            return p.size.height();
        return p.*margins.value(name);
    }
    if (target_ == Target::Object) {
        const ReportObject *o = doc_->object(object_);
        return name == QLatin1String("kind") ? QVariant(kindTitle(o->kind)) : objectProperty(*o, name);
    }
    const Band *b = doc_->band(band_);
    return name == QLatin1String("kind") ? QVariant(kindTitle(b->kind)) : bandProperty(*b, name);
}

// Decides by name where a property needs a special editor, then by the type of its current value.
// An object's "x" held as a double gets a number box, and a string property without a rule of its
// own gets a plain text line.
PropertyEditor::Editor PropertyEditor::editorKind(const QString &name) const
{
    if (name == QLatin1String("kind"))
        return Editor::ReadOnly;
    if (target_ == Target::Page) {
        if (name == QLatin1String("paper"))
            return Editor::Choice;
        return name == QLatin1String("landscape") ? Editor::Bool : Editor::Number;
    }
    if (name == QLatin1String("text") && target_ == Target::Object)
        return Editor::LongText;
    if (name == QLatin1String("frame"))
        return Editor::Frame;
    if (name == QLatin1String("series"))
        return Editor::Series;
    if (name == QLatin1String("font") || name == QLatin1String("format"))
        return Editor::EditableChoice;
    if (name == QLatin1String("align") || name == QLatin1String("valign") || name == QLatin1String("type") ||
        name == QLatin1String("dataset"))
        return Editor::Choice;
    const QVariant v = value(name);
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return Editor::Bool;
    case QMetaType::Double:
    case QMetaType::Int:
        return Editor::Number;
    case QMetaType::QColor:
        return Editor::Color;
    default:
        return Editor::Text;
    }
}

// The values stored in the document, not the texts shown. For data sets the list starts with an
// empty string, which stands for no data set and is displayed as "(none)".
QStringList PropertyEditor::choices(const QString &name) const
{
    if (name == QLatin1String("paper"))
        return kPapers;
    if (name == QLatin1String("align"))
        return {"left", "center", "right"};
    if (name == QLatin1String("valign"))
        return {"top", "center", "bottom"};
    if (name == QLatin1String("type"))
        return {"line", "bar"};
    if (name == QLatin1String("dataset")) {
        QStringList n{QString()};
        for (const DataSetDef &d : doc_->report().datasets)
            n << d.name;
        return n;
    }
    if (name == QLatin1String("font"))
        return QFontDatabase::families();
    // These are suggestions: the box is editable, so another format can be typed and is passed to
    // the document as text.
    if (name == QLatin1String("format"))
        return {QString(), "fixed:2", "sci:3", "date:yyyy-MM-dd", "date:dd.MM.yyyy"};
    return {};
}

// Creates the widget without a value; refreshValues() fills it afterwards. The handlers capture
// `name` by value because the list it comes from is gone once rebuild() returns. A null result
// means the row has no widget, and rebuild() puts a plain table item there.
QWidget *PropertyEditor::makeEditor(const QString &name, Editor kind)
{
    QWidget *parent = table_->viewport();
    auto commitText = [this, name](const QString &t) { commit(name, t); };
    switch (kind) {
    case Editor::ReadOnly:
        return nullptr;
    case Editor::Bool: {
        auto *c = new QCheckBox(parent);
        connect(c, &QCheckBox::toggled, this, [this, name](bool on) { commit(name, on); });
        return c;
    }
    case Editor::Number: {
        auto *s = new QDoubleSpinBox(parent);
        // The font size is in points with steps of 0.5; the other numbers are in millimetres with
        // steps of 0.1.
        const bool points = name == QLatin1String("size");
        // Wider than the document allows: the document's check gives the reason.
        s->setRange(-10000, 10000);
        s->setDecimals(2);
        s->setSingleStep(points ? 0.5 : 0.1);
        s->setSuffix(points ? QStringLiteral(" pt") : QStringLiteral(" mm"));
        s->setKeyboardTracking(false);
        s->setFrame(false);
        // Without keyboard tracking this comes on Enter, on leaving the box
        // and on each step of the arrows or the wheel, not per key typed.
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, name, s](double v) {
            if (!s->isReadOnly())
                commit(name, v);
        });
        return s;
    }
    case Editor::Choice: {
        auto *c = new QComboBox(parent);
        // `activated` comes from a choice by the user, not from setCurrentIndex(), so refilling
        // the list does not commit. The item data is sent instead of the text: choosing "(none)"
        // commits an empty string.
        connect(c, &QComboBox::activated, this, [this, name, c](int i) { commit(name, c->itemData(i).toString()); });
        return c;
    }
    case Editor::EditableChoice: {
        auto *c = new QComboBox(parent);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(choices(name));
        connect(c, &QComboBox::activated, this, [commitText, c](int i) { commitText(c->itemText(i)); });
        // A typed value arrives here, a picked one through `activated`; both end in the same
        // commit.
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, [commitText, c] { commitText(c->currentText()); });
        return c;
    }
    case Editor::Text: {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        connect(e, &QLineEdit::editingFinished, this, [commitText, e] {
            if (!e->isReadOnly())
                commitText(e->text());
        });
        return e;
    }
    case Editor::Series: {
        auto *e = new QLineEdit;
        e->setFrame(false);
        // Series are changed in the dialog only. The read-only state also makes commitPending()
        // skip this row, whose text is just a summary.
        e->setReadOnly(true);
        QToolButton *more = nullptr;
        QWidget *w = withButton(parent, e, &more);
        more->setToolTip(tr("Edit the series of the chart"));
        connect(more, &QToolButton::clicked, this, [this, name] { editSeries(name); });
        return w;
    }
    case Editor::LongText:
    case Editor::Color: {
        auto *e = new QLineEdit;
        e->setFrame(false);
        QToolButton *more = nullptr;
        QWidget *w = withButton(parent, e, &more);
        // The read-only check keeps the one-line display of a multi-line text from being written
        // back as the text itself.
        connect(e, &QLineEdit::editingFinished, this, [commitText, e] {
            if (!e->isReadOnly())
                commitText(e->text());
        });
        if (kind == Editor::LongText) {
            more->setToolTip(tr("Edit the text on several lines"));
            connect(more, &QToolButton::clicked, this, [this, name] { editLongText(name); });
        } else {
            e->setPlaceholderText(name == QLatin1String("fill") ? tr("none") : QString());
            more->setToolTip(tr("Choose a color"));
            connect(more, &QToolButton::clicked, this, [this, name, commitText] {
                const QColor c = QColorDialog::getColor(value(name).value<QColor>(), this, label(name, false),
                                                        QColorDialog::ShowAlphaChannel);
                // A cancelled color dialog returns an invalid color. Committing it would clear the
                // property, so it is ignored.
                if (c.isValid())
                    commitText(colorText(c));
            });
        }
        return w;
    }
    case Editor::Frame: {
        auto *w = new QWidget(parent);
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(2, 0, 0, 0);
        static const QStringList sides = {"Left", "Top", "Right", "Bottom"};
        for (int i = 0; i < 4; ++i) {
            auto *c = new QCheckBox(sides[i].left(1), w);
            c->setObjectName(QStringLiteral("chkFrame") + sides[i]);
            c->setToolTip(tr("%1 side").arg(sides[i]));
            l->addWidget(c);
            // Any toggle commits the full set of sides, rebuilt from all four boxes: with Left and
            // Bottom checked the value is "lb". findChildren() lists the boxes in the order they
            // were created, which is the order of kFrameSides.
            connect(c, &QCheckBox::toggled, this, [this, name, w] {
                QString sidesOn;
                const auto boxes = w->findChildren<QCheckBox *>();
                for (int k = 0; k < 4; ++k)
                    if (boxes[k]->isChecked())
                        sidesOn += kFrameSides[k];
                commit(name, sidesOn);
            });
        }
        l->addStretch();
        return w;
    }
    }
    return nullptr;
}

// Puts a document value into a row's widget. Setting a box or a number emits the same signals as a
// user's edit, so updating_ must be true here or commit() would write the values back.
void PropertyEditor::setEditorValue(const Row &row, const QVariant &v)
{
    switch (row.kind) {
    case Editor::ReadOnly:
        table_->item(rowOf(row.name), 1)->setText(v.toString());
        break;
    case Editor::Bool:
        static_cast<QCheckBox *>(row.editor)->setChecked(v.toBool());
        break;
    case Editor::Number: {
        auto *s = static_cast<QDoubleSpinBox *>(row.editor);
        // The box rounds to two decimals, so 12.3456 shows as 12.35. The document keeps 12.3456
        // until the user changes the number, because commit() ignores signals during a refresh.
        s->setValue(v.toDouble());
        // A custom paper's size is set here; a named paper has its own.
        const bool fixedSize = target_ == Target::Page && (row.name == QLatin1String("width") || row.name == QLatin1String("height")) &&
                               doc_->report().page.paper != QLatin1String("Custom");
        s->setReadOnly(fixedSize);
        s->setEnabled(!fixedSize);
        break;
    }
    case Editor::Choice: {
        auto *c = static_cast<QComboBox *>(row.editor);
        // The data sets may have changed since the list was filled.
        const QStringList offered = choices(row.name);
        bool same = c->count() == offered.size();
        for (int k = 0; same && k < c->count(); ++k)
            same = c->itemData(k).toString() == offered[k];
        if (!same) {
            c->clear();
            for (const QString &o : offered)
                c->addItem(o.isEmpty() ? tr("(none)") : o, o);
        }
        int i = c->findData(v.toString());
        if (i < 0) {   // a value the list does not offer (a data set since removed)
            c->addItem(v.toString(), v.toString());
            i = c->count() - 1;
        }
        c->setCurrentIndex(i);
        break;
    }
    case Editor::EditableChoice:
        static_cast<QComboBox *>(row.editor)->setEditText(v.toString());
        break;
    case Editor::Text:
        static_cast<QLineEdit *>(row.editor)->setText(v.toString());
        break;
    case Editor::LongText:
    case Editor::Color: {
        auto *e = row.editor->findChild<QLineEdit *>();
        if (row.kind == Editor::Color) {
            e->setText(colorText(v));
            break;
        }
        // Several lines are edited in the dialog; the cell shows them on one.
        const QString t = v.toString();
        // The text "A\nB" is shown as "A ¶ B". That form cannot be turned back reliably, so the
        // cell is read-only until the text fits on one line again; the tooltip shows the real
        // lines.
        const bool multi = t.contains(QLatin1Char('\n'));
        e->setReadOnly(multi);
        e->setText(multi ? QString(t).replace(QLatin1Char('\n'), QStringLiteral(" \u00b6 ")) : t);
        e->setToolTip(multi ? t : QString());
        break;
    }
    case Editor::Series: {
        // The first string of each series serves as its label, so two series labelled A and B show
        // as "A, B". A series with no strings adds an empty label.
        QStringList labels;
        for (const QVariant &one : v.toList())
            labels << one.toStringList().value(0);
        auto *e = row.editor->findChild<QLineEdit *>();
        e->setText(labels.isEmpty() ? tr("(none)") : labels.join(QStringLiteral(", ")));
        break;
    }
    case Editor::Frame: {
        const QString sides = v.toString().toLower();
        const auto boxes = row.editor->findChildren<QCheckBox *>();
        // Each box that changes emits `toggled` at once, while the others still have their old
        // state. Without updating_ these half-set combinations would be committed one after
        // another.
        for (int k = 0; k < 4; ++k)
            boxes[k]->setChecked(sides.contains(kFrameSides[k]));
        break;
    }
    }
}

// Replaces all rows for the current target, falling back to the page when the object or band is
// not there. It records the kind in shownKind_, which targetValid() compares against later.
void PropertyEditor::rebuild()
{
    // During a commit the signal of an editor is still being handled, and replacing the rows would
    // remove that very widget. The rebuild waits for the event loop and then uses whatever target
    // is set by that time.
    if (committing_) {
        QTimer::singleShot(0, this, &PropertyEditor::rebuild);
        return;
    }
    if (target_ == Target::Object && doc_->object(object_))
        shownKind_ = int(doc_->object(object_)->kind);
    else if (target_ == Target::Band && doc_->band(band_))
        shownKind_ = int(doc_->band(band_)->kind);
    else
        target_ = Target::Page;

    const bool page = target_ == Target::Page;
    // Removing an editor that has the focus may make it emit editingFinished. With updating_ set,
    // that text is not committed to the new target.
    updating_ = true;
    table_->clearContents();
    // The rows hold raw pointers to the cell widgets, so they are dropped together with the
    // table's contents.
    rows_.clear();
    const QStringList names = propertyNames();
    table_->setRowCount(int(names.size()));
    for (int r = 0; r < names.size(); ++r) {
        const QString &name = names[r];
        auto *item = new QTableWidgetItem(label(name, page));
        // The raw property name is kept beside the translated-looking label, so the row can be
        // identified without its display text.
        item->setData(Qt::UserRole, name);
        item->setToolTip(name);
        item->setFlags(Qt::ItemIsEnabled);
        table_->setItem(r, 0, item);
        const Editor kind = editorKind(name);
        QWidget *editor = makeEditor(name, kind);
        if (editor) {
            editor->setObjectName(QStringLiteral("prop_") + name);
            editor->setToolTip(name);
            table_->setCellWidget(r, 1, editor);
        } else {
            auto *v = new QTableWidgetItem;
            v->setFlags(Qt::ItemIsEnabled);
            table_->setItem(r, 1, v);
        }
        // Rows are appended in table order, so an index in rows_ is also the table row; rowOf()
        // and the read-only cells depend on this.
        rows_.push_back({name, kind, editor});
    }
    updating_ = false;
    refreshValues();
}

// Needs a valid target, as value() does. The rows stay the same and only their contents change,
// which keeps the focused widget alive.
void PropertyEditor::refreshValues()
{
    if (target_ == Target::Page) {
        title_->setText(tr("Page"));
    } else {
        const QString kind = value(QStringLiteral("kind")).toString();
        const QString name = value(QStringLiteral("name")).toString();
        title_->setText(name.isEmpty() ? kind : QStringLiteral("%1 (%2)").arg(name, kind));
    }
    updating_ = true;
    for (const Row &row : rows_)
        setEditorValue(row, value(row.name));
    updating_ = false;
}

void PropertyEditor::documentChanged()
{
    // The shown object may be gone (undo of its insertion) or another kind
    // may now sit at its place: then the rows are built anew.
    if (targetValid() && (target_ != Target::Page || !rows_.empty()))
        refreshValues();
    else
        rebuild();
}

// Writes a value that is typed but not yet committed, for callers that need the document up to
// date while the focus is still in a cell.
void PropertyEditor::commitPending()
{
    // Typing happens in one cell at a time; a commit refreshes every cell,
    // so the first typed value found is the only one.
    const std::vector<Row> rows = rows_;
    for (const Row &row : rows) {
        if (!row.editor)
            continue;
        if (auto *spin = qobject_cast<QDoubleSpinBox *>(row.editor)) {
            const double before = spin->value();
            spin->interpretText();   // emits valueChanged when the typed number differs
            if (spin->value() != before)
                return;
            continue;
        }
        // Three cases are told apart here: an editable combo box gives its line edit, a plain line
        // edit is itself, and a wrapper is searched for one. Check boxes and fixed lists yield
        // none and are skipped, as they commit at once.
        auto *combo = qobject_cast<QComboBox *>(row.editor);
        QLineEdit *edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(row.editor);
        if (!edit && !combo)
            edit = row.editor->findChild<QLineEdit *>();
        // setText() clears the modified flag, so after a refresh the flag marks text the user has
        // typed since.
        if (edit && edit->isModified() && !edit->isReadOnly()) {
            edit->setModified(false);
            commit(row.name, edit->text());
            return;
        }
    }
}

// The single way from the editors into the document. It drops signals caused by a refresh and
// edits whose object or band has gone or changed kind, for instance while a dialog was open.
void PropertyEditor::commit(const QString &name, const QVariant &v)
{
    if (updating_ || !targetValid())
        return;
    // While this is set, a rebuild triggered by the document's change signal is postponed instead
    // of removing the editor that is committing.
    committing_ = true;
    QString error;
    bool ok = true;
    switch (target_) {
    case Target::Object:
        ok = doc_->setObjectValue(object_, name, v, &error);
        break;
    case Target::Band:
        ok = doc_->setBandValue(band_, name, v, &error);
        break;
    case Target::Page: {
        // The settings are copied, one member is changed, and the whole is handed to setPage(), so
        // a refused value leaves the document's page as it was.
        PageSettings p = doc_->report().page;
        if (name == QLatin1String("paper"))
            p.paper = v.toString();
        else if (name == QLatin1String("landscape"))
            p.landscape = v.toBool();
        else if (name == QLatin1String("width"))
            p.size.setWidth(v.toDouble());
        else if (name == QLatin1String("height"))
            p.size.setHeight(v.toDouble());
        else if (name == QLatin1String("left"))
            p.left = v.toDouble();
        else if (name == QLatin1String("top"))
            p.top = v.toDouble();
        else if (name == QLatin1String("right"))
            p.right = v.toDouble();
        else if (name == QLatin1String("bottom"))
            p.bottom = v.toDouble();
        ok = doc_->setPage(p, &error);
        break;
    }
    }
    // The cells show the document's values: the new one, or the old one
    // back after a refusal.
    refreshValues();
    // Cleared before the message is shown. The message runs an event loop, and a postponed rebuild
    // would otherwise keep rescheduling itself until it is closed.
    committing_ = false;
    if (!ok)
        vn::showMessage(tr("The value of \"%1\" was not accepted: %2").arg(label(name, target_ == Target::Page), error),
                        vn::mkError, vn::mbOK);
}

// Line breaks come back as '\n', the character setEditorValue() looks for. The new text passes
// through commit(), so a refusal is reported as for a typed value; Cancel leaves the document
// alone.
void PropertyEditor::editLongText(const QString &name)
{
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dlgText"));
    dlg.setWindowTitle(label(name, false));
    auto *l = new QVBoxLayout(&dlg);
    auto *edit = named(new QPlainTextEdit(&dlg), "edtText");
    edit->setPlainText(value(name).toString());
    l->addWidget(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    l->addWidget(buttons);
    dlg.resize(420, 240);
    if (dlg.exec() == QDialog::Accepted)
        commit(name, edit->toPlainText());
}

void PropertyEditor::editSeries(const QString &name)
{
    // The dialog starts from the current list and returns a complete one, which replaces the whole
    // property in one commit.
    SeriesDialog dlg(value(name).toList(), this);
    if (dlg.exec() == QDialog::Accepted)
        commit(name, dlg.series());
}

} // namespace vn::report::design
