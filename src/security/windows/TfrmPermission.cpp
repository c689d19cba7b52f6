/*
 * Edits which user levels may use each feature. Selecting a node in the feature tree loads its
 * permit list into permitList_ and shows it beside the list of all levels. Add and Remove change
 * that list, store it at once and then fill the view again through permitList(), so there is no OK
 * step and closing the dialog discards nothing. Tree nodes and list rows carry their ids under
 * IdRole, and the click handlers read those ids back instead of the displayed names. Changes that
 * were stored are also written as security events.
 */
#include "windows/TfrmPermission.h"

#include "events.h"
#include "permissions.h"
#include "data/service_calls.h"
#include "logic/permission_rules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sc {

TfrmPermission::TfrmPermission(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmPermission"));
    securityEvent(res(QStringLiteral("Permission started.")));
    setWindowTitle(res(QStringLiteral("Permission Manager")));
    icons_[0] = style()->standardIcon(QStyle::SP_DirClosedIcon);
    icons_[1] = style()->standardIcon(QStyle::SP_DirOpenIcon);

    auto label = [this](const char *text, const char *name) {
        auto l = new QLabel(res(QString::fromUtf8(text)), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lblFeatures = label("Features:", "lblFeatures");
    lblPermitUsrLevel = label("Permitted User Levels:", "lblPermitUsrLevel");
    lblAllUsrLevel = label("All User Levels:", "lblAllUsrLevel");
    tvFeature = new QTreeWidget(this);
    tvFeature->setObjectName(QStringLiteral("tvFeature"));
    tvFeature->setHeaderHidden(true);
    tvFeature->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvFeature->setMinimumSize(300, 360);
    auto list = [this](const char *name) {
        auto l = new QListWidget(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        return l;
    };
    lbPermitLevel = list("lbPermitLevel");
    lbAllLevel = list("lbAllLevel");
    auto button = [this](const QString &text, const char *name, const char *hint) {
        auto b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(res(QString::fromUtf8(hint)));
        // Push buttons in a QDialog are auto-default unless told otherwise; without this, Enter
        // could trigger Add or Remove, which store immediately.
        b->setAutoDefault(false);
        return b;
    };
    bbAdd = button(QString(), "bbAdd",
                   "Add the selected user levels into the list of Permitted User Levels for the selected Feature");
    bbAdd->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    bbRemove = button(QString(), "bbRemove",
                      "Remove the selected user levels from the list of Permitted User Levels for the selected Feature");
    bbRemove->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    bbInherit = button(res(QStringLiteral("&Apply to Subs")), "bbInherit", "Apply to All Sub-features of the selected Feature");
    bbClose = button(res(QStringLiteral("&Close")), "bbClose", "Close the Permission Manager");
    bbHelp = button(res(QStringLiteral("&Help")), "bbHelp", "");
    // Nothing is selected yet. The selection handlers below enable Add and Remove, and choosing a
    // feature enables Apply to Subs.
    bbAdd->setEnabled(false);
    bbRemove->setEnabled(false);
    bbInherit->setEnabled(false);

    auto middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(bbAdd);
    middle->addWidget(bbRemove);
    middle->addStretch();
    auto grid = new QGridLayout;
    grid->addWidget(lblFeatures, 0, 0);
    grid->addWidget(tvFeature, 1, 0);
    grid->addWidget(lblPermitUsrLevel, 0, 1);
    grid->addWidget(lbPermitLevel, 1, 1);
    grid->addLayout(middle, 1, 2);
    grid->addWidget(lblAllUsrLevel, 0, 3);
    grid->addWidget(lbAllLevel, 1, 3);
    auto buttons = new QHBoxLayout;
    buttons->addWidget(bbInherit);
    buttons->addStretch();
    buttons->addWidget(bbClose);
    buttons->addWidget(bbHelp);
    auto layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    for (const LevelRow &l : allUserLevels()) {
        auto item = new QListWidgetItem(l.name, lbAllLevel);
        item->setData(IdRole, l.id);
    }
    // An empty path yields the top-level features; GetBranches then fills in everything below each
    // one.
    for (const FeatureRow &f : featuresAt(QString())) {
        auto node = new QTreeWidgetItem(tvFeature, {f.displayName});
        node->setData(0, IdRole, f.id);
        node->setIcon(0, icons_[0]);
        GetBranches(node, childPath(QString(), f.id));
    }

    // Connected after the tree and lists are filled, so that building them runs none of these
    // handlers.
    connect(tvFeature, &QTreeWidget::currentItemChanged, this, &TfrmPermission::tvFeatureChange);
    // The icon follows the expanded state itself, so it is right both when the user opens a node
    // and when tvFeatureChange does.
    connect(tvFeature, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *n) { n->setIcon(0, icons_[1]); });
    connect(tvFeature, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *n) { n->setIcon(0, icons_[0]); });
    connect(lbAllLevel, &QListWidget::itemSelectionChanged, this,
            [this] { bbAdd->setEnabled(!lbAllLevel->selectedItems().isEmpty()); });
    connect(lbPermitLevel, &QListWidget::itemSelectionChanged, this,
            [this] { bbRemove->setEnabled(!lbPermitLevel->selectedItems().isEmpty()); });
    connect(bbAdd, &QPushButton::clicked, this, &TfrmPermission::bbAddClick);
    connect(bbRemove, &QPushButton::clicked, this, &TfrmPermission::bbRemoveClick);
    connect(bbInherit, &QPushButton::clicked, this, &TfrmPermission::bbInheritClick);
    connect(bbClose, &QPushButton::clicked, this, &QDialog::accept);
}

bool TfrmPermission::CheckArrayItemExists(const QList<int> &list, int value)
{
    return checkArrayItemExists(list, value);
}

// Adds the features found at path below node, depth first. Each child's own path is built from its
// parent's path and its id, and the recursion ends where featuresAt returns no rows.
void TfrmPermission::GetBranches(QTreeWidgetItem *node, const QString &path)
{
    for (const FeatureRow &f : featuresAt(path)) {
        auto child = new QTreeWidgetItem(node, {f.displayName});
        child->setData(0, IdRole, f.id);
        child->setIcon(0, icons_[0]);
        GetBranches(child, childPath(path, f.id));
    }
}

// Callers treat any negative result as "no feature", so real feature ids must not be negative.
qint64 TfrmPermission::selectedFeature() const
{
    const QTreeWidgetItem *n = tvFeature->currentItem();
    return n ? n->data(0, IdRole).toLongLong() : -1;
}

void TfrmPermission::tvFeatureChange(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    // The selected node opens; the node left closes unless it holds the new one.
    if (previous) {
        // Walks up from the new node looking for the old one. Going from A to its child C finds A,
        // so A stays open; going on from C to its sibling D does not find C, so C is closed.
        bool ancestor = false;
        for (auto p = current ? current->parent() : nullptr; p; p = p->parent())
            ancestor = ancestor || p == previous;
        if (!ancestor)
            previous->setExpanded(false);
    }
    if (!current)
        return;
    current->setExpanded(true);
    bbInherit->setEnabled(true);
    bbRemove->setEnabled(false);
    // permitList_ is the base that Add extends and that Apply to Subs reports, so it has to be
    // replaced whenever another feature is selected.
    permitList_ = permitList(current->data(0, IdRole).toLongLong());
    FillPermitted(permitList_);
}

// Rebuilds the rows in the order of ids. Each row keeps its level id, from which bbRemoveClick
// works out the new list.
void TfrmPermission::FillPermitted(const QList<int> &ids)
{
    lbPermitLevel->clear();
    for (int id : ids) {
        auto item = new QListWidgetItem(userLevelName(id), lbPermitLevel);
        item->setData(IdRole, id);
    }
    // The new rows are all unselected, so there is nothing to remove yet.
    bbRemove->setEnabled(false);
}

// Asks permitList() again instead of showing permitList_, so the rows do not simply repeat what
// the click handler computed.
void TfrmPermission::RefreshPermitLevel()
{
    FillPermitted(permitList(selectedFeature()));
}

void TfrmPermission::bbAddClick()
{
    // Add is enabled by a selection in the list of all levels alone, so it can be clicked before
    // any feature is chosen.
    const qint64 feature = selectedFeature();
    if (feature < 0)
        return;
    if (lbAllLevel->selectedItems().isEmpty()) {
        bbAdd->setEnabled(false);
        return;
    }
    // Collected by walking the rows because selectedItems() promises no order, and the order here
    // is the one handed to addLevels.
    QList<int> selected;
    for (int i = 0; i < lbAllLevel->count(); ++i)   // top to bottom
        if (lbAllLevel->item(i)->isSelected())
            selected.append(lbAllLevel->item(i)->data(IdRole).toInt());
    const QList<int> before = permitList_;
    permitList_ = addLevels(permitList_, selected);
    // The part beyond the old length counts as added, which relies on addLevels keeping the old
    // entries in front and appending new ones. With [1, 2] before and [1, 2, 5] after, added is
    // [5].
    QList<int> added = permitList_.mid(before.size());
    // If nothing new came in, nothing is stored or recorded; a change is recorded only after it
    // was stored.
    if (!added.isEmpty() && storePermitList(feature, permitList_))
        recordChange(QStringLiteral("levels added"), added);
    RefreshPermitLevel();
    lbAllLevel->clearSelection();
    bbAdd->setEnabled(false);
}

void TfrmPermission::bbRemoveClick()
{
    const qint64 feature = selectedFeature();
    if (feature < 0)
        return;
    if (lbPermitLevel->selectedItems().isEmpty()) {
        bbRemove->setEnabled(false);
        return;
    }
    // Splits the shown rows in one pass: with rows 1, 4, 7 and 4 selected, removed is [4] and kept
    // is [1, 7]. The kept rows, in their shown order, become the whole new permit list.
    QList<int> kept, removed;
    for (int i = 0; i < lbPermitLevel->count(); ++i)
        (lbPermitLevel->item(i)->isSelected() ? removed : kept).append(lbPermitLevel->item(i)->data(IdRole).toInt());
    permitList_ = kept;
    if (storePermitList(feature, permitList_))
        recordChange(QStringLiteral("levels removed"), removed);
    RefreshPermitLevel();
    lbPermitLevel->clearSelection();
    bbRemove->setEnabled(false);
}

void TfrmPermission::bbInheritClick()
{
    const QTreeWidgetItem *n = tvFeature->currentItem();
    if (!n)
        return;
    // res() receives the text with its %s still in place; the feature's name is put in afterwards,
    // on a copy, since replace() changes the string it is called on.
    const QString question =
        res(QStringLiteral("Are you sure you want to apply the permission setting of the Feature '%s' to all its "
                           "Sub-Features?"));
    if (showMsg(QString(question).replace(QLatin1String("%s"), n->text(0)), vn::mkConfirmation, vn::mbYes | vn::mbNo)
        == vn::mrNo)
        return;
    // Recorded under the parent feature's name, with the levels loaded for it, as one event for
    // the whole subtree.
    if (applyToSubFeatures(n->data(0, IdRole).toLongLong()))
        recordChange(QStringLiteral("applied to its sub-features, permitted levels"), permitList_);
}

void TfrmPermission::recordChange(const QString &what, const QList<int> &levels)
{
    const QTreeWidgetItem *n = tvFeature->currentItem();
    QStringList names;
    for (int id : levels)
        names << userLevelName(id);
    // A feature without permitted levels can still be applied to its sub-features; the event then
    // says "none" instead of ending in an empty list.
    const QString list = names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
    // The three texts go in through a single arg() call, so a "%2" inside a feature name is not
    // taken for a placeholder, as it would be with chained calls.
    securityEvent(QStringLiteral("Permission of '%1' changed: %2: %3.").arg(n ? n->text(0) : QString(), what, list));
}

} // namespace sc
