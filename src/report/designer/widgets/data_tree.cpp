// The data tree. A data set's query runs only when the user asks for its
// fields (Refresh Fields): a template may come from anywhere, and opening it
// must not run its SQL. Field lists are kept per data set SQL, so a change
// of the template that leaves the data sets alone shows what was read
// before, and a query that fails shows the database's message under its
// data set.
#include "data_tree.h"

#include <QMimeData>
#include <QSet>

#include "designer_types.h"

namespace vn::report::design {

namespace {

enum ItemKind { Folder, VariableItem, DatasetItem, FieldItem, SystemItem, ErrorItem };
// Set by leaf() alone, so folders, data sets, hints and errors yield an empty text and cannot be
// dragged out.
constexpr int kTextRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
// Carried by data sets and also by their fields, so a double click on a field asks for the editor
// of its data set.
constexpr int kDatasetRole = Qt::UserRole + 2;

// Enabled but neither selectable nor draggable. The title doubles as the key under which rebuild()
// remembers whether the folder was open.
QTreeWidgetItem *folder(QTreeWidget *tree, const QString &title)
{
    auto *f = new QTreeWidgetItem(tree, {title});
    f->setData(0, kKindRole, Folder);
    f->setFlags(Qt::ItemIsEnabled);
    QFont bold = f->font(0);
    bold.setBold(true);
    f->setFont(0, bold);
    return f;
}

QTreeWidgetItem *leaf(QTreeWidgetItem *parent, const QString &caption, ItemKind kind, const QString &text)
{
    auto *i = new QTreeWidgetItem(parent, {caption});
    i->setData(0, kKindRole, kind);
    i->setData(0, kTextRole, text);
    i->setToolTip(0, text);
    i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    return i;
}

} // namespace

DataTree::DataTree(TemplateDocument *doc, ReportData *data, QWidget *parent)
    : QTreeWidget(parent), doc_(doc), data_(data)
{
    setObjectName(QStringLiteral("treeData"));
    setHeaderHidden(true);
    setColumnCount(1);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A reset rebuilds unconditionally, whereas an ordinary change goes through the comparison in
    // documentChanged().
    connect(doc_, &TemplateDocument::reset, this, &DataTree::rebuild);
    connect(doc_, &TemplateDocument::changed, this, &DataTree::documentChanged);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        const QString ds = item ? item->data(0, kDatasetRole).toString() : QString();
        if (!ds.isEmpty())
            emit editDatasetRequested(ds);
    });
    rebuild();
}

void DataTree::refresh()
{
    // fieldsOf() answers from the cache when it can, so without this the queries would not run
    // again. Data sets with identical SQL share one entry and cost one query.
    cache_.clear();
    for (const DataSetDef &ds : doc_->report().datasets)
        fieldsOf(ds);
    rebuild();
}

QString DataTree::itemText(const QTreeWidgetItem *item)
{
    return item ? item->data(0, kTextRole).toString() : QString();
}

QString DataTree::shownState() const
{
    QStringList parts;
    for (const Variable &v : doc_->report().variables)
        parts << v.name;
    // This marker part separates variables from data sets. Without it, variables A, B, C with no
    // data set would give the same string as variable A with data set B whose SQL is C.
    parts << QStringLiteral("\x1e");
    for (const DataSetDef &d : doc_->report().datasets)
        parts << d.name << d.sql;
    return parts.join(QChar(0x1f));
}

// Edits that touch neither variable names nor data set names or SQL leave the items, and with them
// the selection, alone.
void DataTree::documentChanged()
{
    if (shownState() != shown_)
        rebuild();
}

// Failures are cached like successes, so a broken query is not repeated until refresh() clears the
// cache. The returned reference is valid only until the cache changes.
const DataTree::Fields &DataTree::fieldsOf(const DataSetDef &ds)
{
    auto it = cache_.find(ds.sql);
    if (it != cache_.end())
        return it.value();
    Fields f;
    ++queriesRun_;
    f.ok = datasetFields(data_, ds, &f.names, &f.error);
    return cache_.insert(ds.sql, f).value();
}

// Deletes and recreates all items, so item pointers taken earlier, including those from the folder
// accessors, are dead afterwards. It only looks fields up in the cache and so runs no query.
void DataTree::rebuild()
{
    // Keep open what the user opened.
    QSet<QString> open;
    // Open items are remembered by text, as "Data Sets" or "Data Sets/Orders", because the items
    // themselves do not survive clear(). A renamed data set therefore comes back closed.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *f = topLevelItem(i);
        if (f->isExpanded())
            open << f->text(0);
        for (int k = 0; k < f->childCount(); ++k)
            if (f->child(k)->isExpanded())
                open << f->text(0) + QLatin1Char('/') + f->child(k)->text(0);
    }
    // Must be read before clear(): an empty tree means the first build, in which all folders start
    // open.
    const bool first = topLevelItemCount() == 0;
    clear();
    shown_ = shownState();
    const ReportTemplate &t = doc_->report();

    // The folder accessors go by index 0, 1 and 2, so the three folders must be created in this
    // order.
    QTreeWidgetItem *vars = folder(this, tr("Variables"));
    // Program variables come first, and a template variable that differs from a listed name only
    // in case adds no second leaf.
    QStringList names = programVariableNames();
    for (const Variable &v : t.variables)
        if (!names.contains(v.name, Qt::CaseInsensitive))
            names << v.name;
    for (const QString &n : names)
        leaf(vars, n, VariableItem, variableText(n));

    QTreeWidgetItem *sets = folder(this, tr("Data Sets"));
    for (const DataSetDef &ds : t.datasets) {
        auto *item = new QTreeWidgetItem(sets, {ds.name});
        item->setData(0, kKindRole, DatasetItem);
        item->setData(0, kDatasetRole, ds.name);
        item->setToolTip(0, ds.sql.trimmed());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // A direct lookup rather than fieldsOf(), which would run the query on a miss.
        const auto known = cache_.constFind(ds.sql);
        if (known == cache_.constEnd()) {
            auto *hint = new QTreeWidgetItem(item, {tr("(Refresh Fields reads the fields)")});
            hint->setData(0, kKindRole, ErrorItem);
            hint->setData(0, kDatasetRole, ds.name);
            hint->setFlags(Qt::NoItemFlags);
            continue;
        }
        const Fields &f = known.value();
        if (!f.ok) {
            // Only the first line of the message fits the tree; the tooltip has all of it.
            auto *e = new QTreeWidgetItem(item, {f.error.section(QLatin1Char('\n'), 0, 0)});
            e->setData(0, kKindRole, ErrorItem);
            e->setData(0, kDatasetRole, ds.name);
            e->setToolTip(0, f.error);
            e->setFlags(Qt::NoItemFlags);
            continue;
        }
        for (const QString &field : f.names) {
            QTreeWidgetItem *l = leaf(item, field, FieldItem, fieldText(ds.name, field));
            l->setData(0, kDatasetRole, ds.name);
        }
    }

    QTreeWidgetItem *system = folder(this, tr("System"));
    for (const QString &n : systemValueNames())
        leaf(system, n, SystemItem, systemValueText(n));

    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *f = topLevelItem(i);
        f->setExpanded(first || open.contains(f->text(0)));
        for (int k = 0; k < f->childCount(); ++k)
            f->child(k)->setExpanded(open.contains(f->text(0) + QLatin1Char('/') + f->child(k)->text(0)));
    }
}

// Returns the first item that has a text, offered both as kFieldMimeType in UTF-8 and as plain
// text; the caller owns the result. A null result means that no drag starts.
QMimeData *DataTree::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    for (const QTreeWidgetItem *i : items) {
        const QString text = itemText(i);
        if (text.isEmpty())
            continue;
        auto *m = new QMimeData;
        m->setData(QString::fromLatin1(kFieldMimeType), text.toUtf8());
        m->setText(text);
        return m;
    }
    return nullptr;
}

// Must name the same formats that mimeData() fills in.
QStringList DataTree::mimeTypes() const
{
    return {QString::fromLatin1(kFieldMimeType), QStringLiteral("text/plain")};
}

} // namespace vn::report::design
