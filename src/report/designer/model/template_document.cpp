/*
 * Holds one report template in memory and changes it through undoable steps. An edit is first
 * checked against the current template, often on a probe copy, and then pushed to stack_ as a
 * command; the push itself runs the command, so the change happens there. Bands are addressed by
 * index paths and objects by a path plus an index, so these addresses and the pointers looked up
 * from them hold only until the next structural change. Loading replaces template, history and
 * original bytes together, and saving an unmodified document returns those bytes untouched.
 */
#include "template_document.h"
#include "design_data.h"

#include "commands.h"
#include "properties.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <functional>

namespace vn::report::design {

namespace {

// Lets a method report and return false in one statement. A null error is allowed here, unlike in
// the property setters, which is why those are given a local string.
bool fail(QString *error, const QString &m)
{
    if (error)
        *error = m;
    return false;
}

// Band holds its nested bands by unique_ptr and cannot be copied, so a deep copy is made field by
// field. A field added to Band must be added here too, or copied bands silently lose it.
std::unique_ptr<Band> cloneBand(const Band &b)
{
    auto c = std::make_unique<Band>();
    c->kind = b.kind;
    c->name = b.name;
    c->line = b.line;
    c->height = b.height;
    c->canGrow = b.canGrow;
    c->canShrink = b.canShrink;
    c->keepTogether = b.keepTogether;
    c->startNewPage = b.startNewPage;
    c->visible = b.visible;
    c->printIfEmpty = b.printIfEmpty;
    c->printOnFirstPage = b.printOnFirstPage;
    c->dataset = b.dataset;
    c->condition = b.condition;
    c->beforePrint = b.beforePrint;
    c->objects = b.objects;
    for (const auto &n : b.bands)
        c->bands.push_back(cloneBand(*n));
    c->extra = b.extra;
    return c;
}

// Visits a band before its nested bands, in template order. paste relies on this for the order of
// the objects it collects.
void forEachBand(const std::vector<std::unique_ptr<Band>> &bands, const std::function<void(const Band &)> &f)
{
    for (const auto &b : bands) {
        f(*b);
        forEachBand(b->bands, f);
    }
}

// Levels of bands in a band's subtree, itself included.
int treeDepth(const Band &b)
{
    // A band with nothing nested stays at 0 here and so counts as 1 level; a band holding a band
    // that holds another counts as 3.
    int deepest = 0;
    for (const auto &n : b.bands)
        deepest = std::max(deepest, treeDepth(*n));
    return 1 + deepest;
}

// Returns true when the nesting is refused, with the error already set, so callers just return
// false. The number of steps in the parent's path is the parent's own depth: a parent path of 2
// steps and a subtree of 3 levels reach depth 5, which must not exceed kMaxBandDepth.
bool tooDeep(const BandPath &parent, int levels, QString *error)
{
    if (int(parent.size()) + levels <= kMaxBandDepth)
        return false;
    fail(error, QStringLiteral("bands cannot be nested more than %1 deep").arg(kMaxBandDepth));
    return true;
}

// Bases for generated names, so they have no spaces: "CheckBox" here, where kindTitle shows "Check
// Box".
QString objectBaseName(ObjectKind k)
{
    switch (k) {
    case ObjectKind::Text: return QStringLiteral("Text");
    case ObjectKind::Picture: return QStringLiteral("Picture");
    case ObjectKind::Line: return QStringLiteral("Line");
    case ObjectKind::Rect: return QStringLiteral("Rect");
    case ObjectKind::CheckBox: return QStringLiteral("CheckBox");
    case ObjectKind::Chart: return QStringLiteral("Chart");
    }
    return QStringLiteral("Object");
}

} // namespace

// Names are kept in lower case because uniqueness ignores case; look them up with toLower(). Bands
// and objects share this one set. Unnamed items add an empty string, which matches no generated
// name.
QSet<QString> usedNames(const ReportTemplate &t)
{
    QSet<QString> used;
    forEachBand(t.bands, [&](const Band &b) {
        used.insert(b.name.toLower());
        for (const ReportObject &o : b.objects)
            used.insert(o.name.toLower());
    });
    return used;
}

// Takes the lowest free number and records the result in `used`, so several calls with the same
// set never repeat a name. With text1 and text3 taken, base "Text" gives Text2 and then Text4.
QString freshName(QSet<QString> &used, const QString &base)
{
    for (int i = 1;; ++i) {
        const QString n = base + QString::number(i);
        if (!used.contains(n.toLower())) {
            used.insert(n.toLower());
            return n;
        }
    }
}

// Starts with a complete new report, so t_ is usable at once. The signals sent from here reach
// nobody, as nothing can be connected yet.
TemplateDocument::TemplateDocument(QObject *parent) : QObject(parent)
{
    newReport();
}

void TemplateDocument::adopt(ReportTemplate &&t, const QByteArray &original, const QString &fileName)
{
    // The old commands hold paths and values of the template being replaced, so they must go
    // before the new one moves in; undoing one of them afterwards would edit the wrong report.
    stack_.clear();
    t_ = std::move(t);
    original_ = original;
    fileName_ = fileName;
    stack_.setClean();
    // Sent last, when template, bytes, file name and history already agree, since directly
    // connected slots run inside the emit and may read the document.
    emit reset();
    emit changed();
}

void TemplateDocument::newReport()
{
    ReportTemplate t;
    t.page.paper = QStringLiteral("A4");
    t.page.size = paperSize(t.page.paper);
    t.page.left = t.page.top = t.page.right = t.page.bottom = 10;
    // The program sets these before every report; declaring them lets the
    // template's texts and data sets use them from the start.
    for (const QString &name : programVariableNames()) {
        Variable v;
        v.name = name;
        // The three id variables start with the text "0"; DBPath keeps the default value of a
        // Variable.
        if (name != QLatin1String("DBPath"))
            v.value = QStringLiteral("0");
        t.variables.push_back(v);
    }
    // The empty byte array means there is no original, so saveData writes this report out even
    // while it is unmodified.
    adopt(std::move(t), QByteArray(), QString());
}

bool TemplateDocument::openData(const QByteArray &xml, const QString &fileName, QString *error)
{
    // Read into a local template: if loading fails, the open document and its undo history stay as
    // they were.
    ReportTemplate t;
    QString why;
    if (!loadTemplate(xml, fileName, t, &why))
        return fail(error, why);
    adopt(std::move(t), xml, fileName);
    return true;
}

bool TemplateDocument::open(const QString &path, QString *error)
{
    QByteArray bytes;
    QString why;
    if (!readTemplateFile(path, bytes, &why))
        return fail(error, why);
    return openData(bytes, path, error);
}

QByteArray TemplateDocument::saveData() const
{
    // Returning the bytes as read keeps the file identical when nothing was edited, including
    // formatting that a rewrite by saveTemplate could change.
    if (!isModified() && !original_.isEmpty())
        return original_;
    return saveTemplate(t_);
}

bool TemplateDocument::save(const QString &path, QString *error)
{
    const QByteArray bytes = saveData();
    // A file the program could not open again would lose the work in it:
    // what is written is read back first, and refused with the reason.
    if (bytes != original_) {
        // Skipped when the bytes equal original_, since those were already read by openData or
        // checked by an earlier save.
        ReportTemplate check;
        QString why;
        if (!loadTemplate(bytes, path, check, &why))
            return fail(error, QStringLiteral("the template was not written, it would not open again: %1").arg(why));
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // or short write leaves the existing file intact.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return fail(error, QStringLiteral("%1: cannot write the template: %2").arg(path, f.errorString()));
    // From here on an unmodified document saves as exactly these bytes. The state is updated only
    // after the commit, so a failed save leaves the document modified.
    original_ = bytes;
    fileName_ = path;
    // Relative picture files now resolve beside the saved file.
    t_.fileName = path;
    t_.baseDir = QFileInfo(path).absolutePath();
    // Marks the current step as the saved one without clearing the stack, so edits made before the
    // save can still be undone.
    stack_.setClean();
    return true;
}

// An empty path means the top level of the report, not a missing band; nullptr is returned only
// when the path leads nowhere.
std::vector<std::unique_ptr<Band>> *TemplateDocument::bandListAt(const BandPath &parent)
{
    if (parent.empty())
        return &t_.bands;
    Band *b = bandAt(parent);
    return b ? &b->bands : nullptr;
}

// Shares the path walk with the const version. The cast is valid because this method is not const,
// so the band belongs to a document that may be changed.
Band *TemplateDocument::bandAt(const BandPath &path)
{
    return const_cast<Band *>(std::as_const(*this).band(path));
}

// Follows one index per level: {1, 0} is the first band nested in the second top-level band. An
// index out of range gives nullptr, and so does an empty path, because the top level is a list and
// not a band.
const Band *TemplateDocument::band(const BandPath &path) const
{
    const std::vector<std::unique_ptr<Band>> *list = &t_.bands;
    const Band *b = nullptr;
    for (int i : path) {
        if (i < 0 || size_t(i) >= list->size())
            return nullptr;
        b = (*list)[size_t(i)].get();
        list = &b->bands;
    }
    return b;
}

// Returns nullptr for a bad path or index. An ObjectRef with index -1, as setBandValue builds for
// a band, gives nullptr as well.
const ReportObject *TemplateDocument::object(const ObjectRef &ref) const
{
    const Band *b = band(ref.band);
    if (!b || ref.index < 0 || size_t(ref.index) >= b->objects.size())
        return nullptr;
    return &b->objects[size_t(ref.index)];
}

// Decides by kind alone; a null parent stands for the top level. `why` is written without a null
// check when the answer is no.
bool canNest(const Band *parent, BandKind kind, QString *why)
{
    const QString name = bandKindName(kind);
    if (!parent) {
        switch (kind) {
        case BandKind::ReportTitle: case BandKind::PageHeader: case BandKind::PageFooter:
        case BandKind::MasterData: case BandKind::Summary:
            return true;
        default:
            *why = QStringLiteral("a %1 band belongs inside a data band").arg(name);
            return false;
        }
    }
    const bool dataParent = parent->kind == BandKind::MasterData || parent->kind == BandKind::DetailData;
    // Comes before the data band rules because a child band may hang under a band of any kind,
    // though not at the top level, which was handled above.
    if (kind == BandKind::Child)
        return true;
    if (dataParent) {
        switch (kind) {
        case BandKind::DetailData: case BandKind::MasterData: case BandKind::DataHeader: case BandKind::DataFooter:
        case BandKind::GroupHeader: case BandKind::GroupFooter:
            return true;
        default:
            break;
        }
    }
    *why = dataParent ? QStringLiteral("a %1 band cannot be nested in a data band").arg(name)
                      : QStringLiteral("only a child band can be nested in a %1 band").arg(bandKindName(parent->kind));
    return false;
}

bool TemplateDocument::addBand(const BandPath &parent, int index, BandKind kind, double height, QString *error)
{
    auto *list = bandListAt(parent);
    if (!list)
        return fail(error, QStringLiteral("no such band"));
    // An index outside the list, such as -1, means "at the end". An index equal to the size is
    // valid and also appends.
    if (index < 0 || size_t(index) > list->size())
        index = int(list->size());
    // The negated form refuses NaN as well as heights outside 0 to 2000.
    if (!(height >= 0 && height <= 2000))
        return fail(error, QStringLiteral("band height %1 mm is out of range").arg(height));
    QString why;
    if (!canNest(parent.empty() ? nullptr : band(parent), kind, &why))
        return fail(error, why);
    if (tooDeep(parent, 1, error))
        return false;
    auto b = std::make_unique<Band>();
    b->kind = kind;
    b->height = height;
    QString base = bandKindName(kind);
    // Writes to the first character, so it depends on bandKindName giving a non-empty name.
    base[0] = base[0].toUpper();
    QSet<QString> used = usedNames(t_);
    b->name = freshName(used, base);
    // setBandValue refuses a blank condition, so a new group header starts with an empty string
    // literal as its expression.
    if (kind == BandKind::GroupHeader)
        b->condition = QStringLiteral("''");  // a group header needs one; the user sets the real one
    stack_.push(new BandPlaceCommand(this, parent, index, std::move(b), true, QStringLiteral("Add band")));
    return true;
}

bool TemplateDocument::deleteBand(const BandPath &path, QString *error)
{
    if (path.empty() || !band(path))
        return fail(error, QStringLiteral("no such band"));
    // The last step of the path is the band's index in its parent's list; the steps before it lead
    // to the parent.
    BandPath parent(path.begin(), path.end() - 1);
    stack_.push(new BandPlaceCommand(this, parent, path.back(), nullptr, false, QStringLiteral("Delete band")));
    return true;
}

bool TemplateDocument::addObject(const BandPath &bandPath, ObjectKind kind, const QRectF &geometry, QString *error)
{
    const Band *b = band(bandPath);
    if (!b)
        return fail(error, QStringLiteral("no such band"));
    // A line may have a negative width or height, which makes it run left or up from its start
    // point; the other kinds must have a size of zero or more.
    if (kind != ObjectKind::Line && (geometry.width() < 0 || geometry.height() < 0))
        return fail(error, QStringLiteral("object size must not be negative"));
    ReportObject o;
    o.kind = kind;
    QSet<QString> used = usedNames(t_);
    o.name = freshName(used, objectBaseName(kind));
    o.x = geometry.x();
    o.y = geometry.y();
    o.width = geometry.width();
    o.height = geometry.height();
    if (kind == ObjectKind::Text)
        o.size = 10;  // the designer's default font size
    // The object count is the index one past the last object, so the new one is appended.
    stack_.push(new ObjectPlaceCommand(this, {bandPath, int(b->objects.size())}, o, true, QStringLiteral("Add object")));
    return true;
}

bool TemplateDocument::moveObject(const ObjectRef &ref, const QPointF &topLeft, QString *error)
{
    const ReportObject *o = object(ref);
    if (!o)
        return fail(error, QStringLiteral("no such object"));
    // The command gets the full geometry before and after, though only the position differs, so
    // undo restores the exact old values.
    const QRectF before(o->x, o->y, o->width, o->height);
    QRectF after = before;
    after.moveTopLeft(topLeft);
    stack_.push(new GeometryCommand(this, ref, before, after, QStringLiteral("Move")));
    return true;
}

bool TemplateDocument::moveObjectToBand(const ObjectRef &ref, const BandPath &bandPath, const QPointF &topLeft,
                                        QString *error)
{
    const ReportObject *o = object(ref);
    const Band *target = band(bandPath);
    if (!o || !target)
        return fail(error, QStringLiteral("no such object or band"));
    // Moving within a band must not go through remove and add: the target index below is counted
    // before the removal and would be one too high once the object had left the same band.
    if (bandPath == ref.band)
        return moveObject(ref, topLeft, error);
    ReportObject moved = *o;
    moved.x = topLeft.x();
    moved.y = topLeft.y();
    // The two steps are children of one command, which owns them, runs them in order and undoes
    // them in reverse, so the user sees a single step. Nothing changes until the push.
    auto *macro = new QUndoCommand(QStringLiteral("Move to band"));
    new ObjectPlaceCommand(this, ref, *o, false, QString(), macro);
    new ObjectPlaceCommand(this, {bandPath, int(target->objects.size())}, moved, true, QString(), macro);
    stack_.push(macro);
    return true;
}

bool TemplateDocument::resizeObject(const ObjectRef &ref, const QSizeF &size, QString *error)
{
    const ReportObject *o = object(ref);
    if (!o)
        return fail(error, QStringLiteral("no such object"));
    if (o->kind != ObjectKind::Line && (size.width() < 0 || size.height() < 0))
        return fail(error, QStringLiteral("object size must not be negative"));
    const QRectF before(o->x, o->y, o->width, o->height);
    // The top left corner stays in place, so the object grows or shrinks at its right and bottom
    // edges.
    stack_.push(new GeometryCommand(this, ref, before, QRectF(before.topLeft(), size), QStringLiteral("Resize")));
    return true;
}

namespace {

QRectF geometryOf(const ReportObject &o)
{
    return QRectF(o.x, o.y, o.width, o.height);
}

} // namespace

// The first object is the anchor and does not move; the order of `refs` therefore matters. All
// references are checked before any command is made, so the lookups below cannot give null. With
// fewer than two objects there is nothing to align, and success is returned without an undo step.
bool TemplateDocument::alignObjects(const std::vector<ObjectRef> &refs, Qt::Alignment edge, QString *error)
{
    for (const ObjectRef &r : refs)
        if (!object(r))
            return fail(error, QStringLiteral("no such object"));
    if (refs.size() < 2)
        return true;
    const QRectF anchor = geometryOf(*object(refs[0]));
    auto *macro = new QUndoCommand(QStringLiteral("Align"));
    for (size_t i = 1; i < refs.size(); ++i) {
        const QRectF before = geometryOf(*object(refs[i]));
        QRectF after = before;
        // The comparisons are for equality, so `edge` must be a single flag; a combination such as
        // left with top ends in the error branch. For centring, an anchor at x 10 with width 40
        // has its centre at 30, and an object 20 wide gets its left edge at 20.
        if (edge == Qt::AlignLeft)
            after.moveLeft(anchor.left());
        else if (edge == Qt::AlignRight)
            after.moveRight(anchor.right());
        else if (edge == Qt::AlignHCenter)
            after.moveLeft(anchor.center().x() - before.width() / 2);
        else if (edge == Qt::AlignTop)
            after.moveTop(anchor.top());
        else if (edge == Qt::AlignBottom)
            after.moveBottom(anchor.bottom());
        else if (edge == Qt::AlignVCenter)
            after.moveTop(anchor.center().y() - before.height() / 2);
        else {
            // The macro was never pushed, so it is still owned here; deleting it also deletes the
            // child commands already added.
            delete macro;
            return fail(error, QStringLiteral("align needs one edge or centre"));
        }
        new GeometryCommand(this, refs[i], before, after, QStringLiteral("Align"), macro);
    }
    stack_.push(macro);
    return true;
}

// The first object gives the size and the others keep their top left corners. With neither
// dimension chosen there is nothing to do, and no undo step is made.
bool TemplateDocument::sameSize(const std::vector<ObjectRef> &refs, bool width, bool height, QString *error)
{
    for (const ObjectRef &r : refs)
        if (!object(r))
            return fail(error, QStringLiteral("no such object"));
    if (refs.size() < 2 || (!width && !height))
        return true;
    const QRectF anchor = geometryOf(*object(refs[0]));
    auto *macro = new QUndoCommand(QStringLiteral("Same size"));
    for (size_t i = 1; i < refs.size(); ++i) {
        const QRectF before = geometryOf(*object(refs[i]));
        // A dimension that was not asked for keeps its own value: with an anchor of 40 x 10 and
        // width only, an object of 25 x 8 becomes 40 x 8.
        const QSizeF size(width ? anchor.width() : before.width(), height ? anchor.height() : before.height());
        new GeometryCommand(this, refs[i], before, QRectF(before.topLeft(), size), QStringLiteral("Same size"), macro);
    }
    stack_.push(macro);
    return true;
}

// An empty name is never taken, so several items may stay unnamed. The item's current name is
// still in the set when this runs, so it has to be let through before the lookup.
bool TemplateDocument::nameTaken(const QString &name, const QString &current) const
{
    // Scripts find bands and objects by name (SetVisible, SetText), so a
    // name may be used once; renaming to the same name in another case is fine.
    if (name.isEmpty() || name.compare(current, Qt::CaseInsensitive) == 0)
        return false;
    return usedNames(t_).contains(name.toLower());
}

bool TemplateDocument::setObjectValue(const ObjectRef &ref, const QString &property, const QVariant &value,
                                      QString *error)
{
    const ReportObject *o = object(ref);
    if (!o)
        return fail(error, QStringLiteral("no such object"));
    // The value is tried on a copy, which carries out the checks for type, range and kind. What
    // remains below are the checks that need the whole document.
    ReportObject probe = *o;
    QString why;
    if (!setObjectProperty(probe, property, value, &why))
        return fail(error, why);
    if (property == QLatin1String("dataset") && !probe.dataset.isEmpty() && !t_.findDataset(probe.dataset))
        return fail(error, QStringLiteral("data set \"%1\" is not declared").arg(probe.dataset));
    if (property == QLatin1String("name") && nameTaken(probe.name, o->name))
        return fail(error, QStringLiteral("the name \"%1\" is already used in this report").arg(probe.name));
    // `after` is read back from the probe, so it is the value as stored and not as passed. Setting
    // the format " fixed:2 " where "fixed:2" already stands compares equal and adds no undo step.
    const QVariant before = objectProperty(*o, property), after = objectProperty(probe, property);
    if (before == after)
        return true;
    stack_.push(new ValueCommand(this, ref, false, property, before, after));
    return true;
}

bool TemplateDocument::setBandValue(const BandPath &path, const QString &property, const QVariant &value,
                                    QString *error)
{
    const Band *b = band(path);
    if (!b)
        return fail(error, QStringLiteral("no such band"));
    // A band cannot be copied, so the probe is an empty one of the same kind. Only the property
    // being set may be read from it; its other fields are defaults.
    Band probe;
    probe.kind = b->kind;
    QString why;
    if (!setBandProperty(probe, property, value, &why))
        return fail(error, why);
    if (property == QLatin1String("dataset") && !probe.dataset.isEmpty() && !t_.findDataset(probe.dataset))
        return fail(error, QStringLiteral("data set \"%1\" is not declared").arg(probe.dataset));
    // Only a group header has this property, and setBandProperty has already refused it for other
    // kinds, so the message fits.
    if (property == QLatin1String("condition") && probe.condition.trimmed().isEmpty())
        return fail(error, QStringLiteral("a group header needs a condition"));
    if (property == QLatin1String("name") && nameTaken(probe.name, b->name))
        return fail(error, QStringLiteral("the name \"%1\" is already used in this report").arg(probe.name));
    const QVariant before = bandProperty(*b, property), after = bandProperty(probe, property);
    if (before == after)
        return true;
    // The index -1 and the flag true tell the command that the reference means the band itself.
    stack_.push(new ValueCommand(this, {path, -1}, true, property, before, after));
    return true;
}

// Takes the list by value because it is sorted and stripped of duplicates here.
bool TemplateDocument::deleteObjects(std::vector<ObjectRef> refs, QString *error)
{
    for (const ObjectRef &r : refs)
        if (!object(r))
            return fail(error, QStringLiteral("no such object"));
    // Later objects first, so the earlier indexes stay right.
    std::sort(refs.begin(), refs.end(), [](const ObjectRef &a, const ObjectRef &b) {
        // Groups by band, highest index first. Deleting objects 1 and 3 of a band removes 3 first,
        // so 1 still names the right object; undo runs the other way round and puts 1 back before
        // 3.
        return a.band != b.band ? a.band < b.band : a.index > b.index;
    });
    // Needs the sort above, which brings equal references together. Without it, an object selected
    // twice would be removed twice, and the second removal would hit a neighbour.
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
    if (refs.empty())
        return true;
    auto *macro = new QUndoCommand(QStringLiteral("Delete"));
    // The objects are looked up while the template is still unchanged, since the removals run only
    // at the push.
    for (const ObjectRef &r : refs)
        new ObjectPlaceCommand(this, r, *object(r), false, QString(), macro);
    stack_.push(macro);
    return true;
}

template <class T>
bool TemplateDocument::replacePart(T ReportTemplate::*member, T value, const QString &text, QString *error)
{
    // Try the whole template with the new part through the reader, then put
    // the old part back: the reader's checks are the only ones.
    std::swap(t_.*member, value);
    const QByteArray candidate = saveTemplate(t_);
    // After this second swap t_ is as before and `value` holds the new part again, ready for the
    // command.
    std::swap(t_.*member, value);
    ReportTemplate probe;
    QString why;
    if (!loadTemplate(candidate, QStringLiteral("template"), probe, &why)) {
        // The reader is given "template" as its file name, so a message starting "template:12: "
        // has that part cut off; the line belongs to the trial text, which the user never sees.
        static const QRegularExpression where(QStringLiteral("^template:\\d+: "));
        return fail(error, why.remove(where));
    }
    // Compares the whole templates as written, so a new part that saves to the same text counts as
    // unchanged.
    if (candidate == saveTemplate(t_))
        return true;   // the same as now: no step
    stack_.push(new PartCommand<T>(this, member, std::move(value), text));
    return true;
}

bool TemplateDocument::setPage(const PageSettings &page, QString *error)
{
    PageSettings p = page;
    // For a named paper the size comes from the name and whatever size was passed is replaced.
    // "Custom" and names without a known size keep the size given.
    if (p.paper != QLatin1String("Custom") && paperSize(p.paper).isValid())
        p.size = paperSize(p.paper);
    return replacePart(&ReportTemplate::page, p, QStringLiteral("Page settings"), error);
}

bool TemplateDocument::setVariables(const std::vector<Variable> &variables, QString *error)
{
    return replacePart(&ReportTemplate::variables, variables, QStringLiteral("Variables"), error);
}

// The trial covers the whole template, so the new list is read together with the bands and objects
// that refer to data sets by name.
bool TemplateDocument::setDatasets(const std::vector<DataSetDef> &datasets, QString *error)
{
    return replacePart(&ReportTemplate::datasets, datasets, QStringLiteral("Data sets"), error);
}

// checkTemplateScript is not called on this path; the script is judged only by reading the
// template back.
bool TemplateDocument::setScript(const QString &script, QString *error)
{
    return replacePart(&ReportTemplate::script, script, QStringLiteral("Script"), error);
}

QByteArray TemplateDocument::copyObjects(const std::vector<ObjectRef> &refs, QString *error) const
{
    // The clipboard format is an ordinary template with one band around the objects, so it can be
    // written and read with the same functions as a file.
    ReportTemplate clip;
    clip.datasets = t_.datasets;  // charts name theirs; the reader checks it is declared
    auto holder = std::make_unique<Band>();
    holder->kind = BandKind::Child;
    for (const ObjectRef &r : refs) {
        const ReportObject *o = object(r);
        if (!o) {
            fail(error, QStringLiteral("no such object"));
            // Empty data means failure. One bad reference refuses the whole copy, not just that
            // object.
            return QByteArray();
        }
        holder->objects.push_back(*o);
    }
    clip.name = QStringLiteral("clipboard:objects");
    clip.bands.push_back(std::move(holder));
    return saveTemplate(clip);
}

QByteArray TemplateDocument::copyBand(const BandPath &path, QString *error) const
{
    const Band *b = band(path);
    if (!b) {
        fail(error, QStringLiteral("no such band"));
        return QByteArray();
    }
    ReportTemplate clip;
    // pasteBand accepts only clips with this name, so copied objects cannot be pasted as a band.
    // The reverse works: paste ignores the name and takes the objects out of a copied band.
    clip.name = QStringLiteral("clipboard:band");
    clip.datasets = t_.datasets;
    clip.bands.push_back(cloneBand(*b));
    return saveTemplate(clip);
}

bool TemplateDocument::pasteBand(const QByteArray &clipData, const BandPath &parent, int index, QString *error)
{
    auto *list = bandListAt(parent);
    if (!list)
        return fail(error, QStringLiteral("no such band"));
    ReportTemplate clip;
    QString why;
    if (!loadTemplate(clipData, QString(), clip, &why) || clip.name != QLatin1String("clipboard:band")
        || clip.bands.size() != 1)
        return fail(error, QStringLiteral("the clipboard holds no band"));
    if (!canNest(parent.empty() ? nullptr : band(parent), clip.bands[0]->kind, &why))
        return fail(error, why);
    // Counts the whole pasted subtree, not just its top band: one with two further levels inside
    // needs three levels below the parent.
    if (tooDeep(parent, treeDepth(*clip.bands[0]), error))
        return false;
    // Data sets it names must exist here too; names are made fresh.
    QString missing;
    QSet<QString> used = usedNames(t_);
    // A std::function because the lambda calls itself for nested bands. It changes only the local
    // clip, so a refusal after it has run leaves the document untouched.
    std::function<void(Band &)> adapt = [&](Band &b) {
        // Only the first undeclared data set is remembered, for the one error message.
        if (missing.isEmpty() && !b.dataset.isEmpty() && !t_.findDataset(b.dataset))
            missing = b.dataset;
        QString base = bandKindName(b.kind);
        base[0] = base[0].toUpper();
        b.name = freshName(used, base);
        b.line = 0;
        for (ReportObject &o : b.objects) {
            if (missing.isEmpty() && o.kind == ObjectKind::Chart && !o.dataset.isEmpty() && !t_.findDataset(o.dataset))
                missing = o.dataset;
            // Objects without a name stay without one, while bands always receive a fresh name.
            if (!o.name.isEmpty())
                o.name = freshName(used, objectBaseName(o.kind));
            o.line = 0;
        }
        for (auto &n : b.bands)
            adapt(*n);
    };
    adapt(*clip.bands[0]);
    if (!missing.isEmpty())
        return fail(error, QStringLiteral("the band uses data set \"%1\", which this report does not declare").arg(missing));
    if (index < 0 || size_t(index) > list->size())
        index = int(list->size());
    stack_.push(new BandPlaceCommand(this, parent, index, std::move(clip.bands[0]), true, QStringLiteral("Paste band")));
    return true;
}

bool TemplateDocument::paste(const QByteArray &clipData, const BandPath &bandPath, const QPointF &offset,
                             QString *error)
{
    const Band *target = band(bandPath);
    if (!target)
        return fail(error, QStringLiteral("no such band"));
    ReportTemplate clip;
    QString why;
    if (!loadTemplate(clipData, QString(), clip, &why))
        return fail(error, QStringLiteral("the clipboard holds no report objects (%1)").arg(why));
    std::vector<ReportObject> objects;
    // Objects of nested bands are flattened into one list; the bands around them are dropped.
    forEachBand(clip.bands, [&](const Band &b) { objects.insert(objects.end(), b.objects.begin(), b.objects.end()); });
    if (objects.empty())
        return fail(error, QStringLiteral("the clipboard holds no report objects"));
    for (const ReportObject &o : objects)
        if (o.kind == ObjectKind::Chart && !o.dataset.isEmpty() && !t_.findDataset(o.dataset))
            return fail(error, QStringLiteral("a pasted chart uses data set \"%1\", which this report does not declare")
                                   .arg(o.dataset));
    auto *macro = new QUndoCommand(QStringLiteral("Paste"));
    int index = int(target->objects.size());
    // Fresh names, unique against the document and the other pasted objects.
    QSet<QString> used = usedNames(t_);
    // Works on a copy of each object. The same offset is added to all, so their arrangement
    // relative to one another is kept.
    for (ReportObject o : objects) {
        o.x += offset.x();
        o.y += offset.y();
        o.line = 0;
        if (!o.name.isEmpty())
            o.name = freshName(used, objectBaseName(o.kind));
        // The commands run in order and each adds one object, so the indexes count up from the
        // current size: with 3 objects present, two pasted ones go to 3 and 4.
        new ObjectPlaceCommand(this, {bandPath, index++}, o, true, QString(), macro);
    }
    stack_.push(macro);
    return true;
}

} // namespace vn::report::design
