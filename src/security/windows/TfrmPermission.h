#pragma once
#include <QDialog>
#include <QIcon>
#include <QList>

class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace sc {

// The permission manager: the feature tree, the levels permitted for the
// selected feature and all levels; Add, Remove and Apply to Subs.
class TfrmPermission : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPermission(QWidget *parent = nullptr);

    static bool CheckArrayItemExists(const QList<int> &list, int value);
    static constexpr int IdRole = Qt::UserRole;

private:
    void GetBranches(QTreeWidgetItem *node, const QString &path);
    void tvFeatureChange(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void RefreshPermitLevel();
    void FillPermitted(const QList<int> &ids);
    qint64 selectedFeature() const;   // -1 when none
    void bbAddClick();
    void bbRemoveClick();
    void bbInheritClick();
    // Records a permission change of the selected feature: what was done
    // and the user levels it concerned.
    void recordChange(const QString &what, const QList<int> &levels);

    QList<int> permitList_;   // the current permit list of the selected feature
    QIcon icons_[2];          // 0 collapsed, 1 expanded
    QLabel *lblFeatures, *lblPermitUsrLevel, *lblAllUsrLevel;
    QTreeWidget *tvFeature;
    QListWidget *lbPermitLevel, *lbAllLevel;
    QPushButton *bbAdd, *bbRemove, *bbInherit, *bbClose, *bbHelp;
};

} // namespace sc
