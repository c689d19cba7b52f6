#pragma once
// TfrmEquipment: the equipment module's window, a child of the shell's main
// window. Categories and models in two drop-down lists, the chosen model's
// details, photo and units; the buttons open the dialogs and call the
// catalogue operations, then reload what changed.
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
namespace vn { class ScaledPicture; }

namespace eq {

class TfrmEquipment : public QWidget {
    Q_OBJECT
public:
    explicit TfrmEquipment(QWidget *parent = nullptr);

    QComboBox *cbxCategory = nullptr;
    QPushButton *btnAddCategory = nullptr, *btnEditCategory = nullptr, *btnDeleteCategory = nullptr;
    QComboBox *cbxEquipment = nullptr;
    QPushButton *btnAddEquipment = nullptr;
    QLineEdit *edtName = nullptr;
    QPlainTextEdit *mmoRemark = nullptr;
    vn::ScaledPicture *imgPhoto = nullptr;
    QPushButton *btnEditEquipment = nullptr, *btnDeleteEquipment = nullptr;
    QTreeWidget *lvwEqUnit = nullptr;
    QPushButton *btnAddUnit = nullptr, *btnEditUnit = nullptr, *btnDeleteUnit = nullptr;
    QPushButton *bbClose = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void loadCategories(const QString &select);
    void loadModels(const QString &select);
    void loadUnits();
    void categoryChanged();
    void modelChanged();
    void noModelState();
    qint64 categoryId() const;
    qint64 modelId() const;
    qint64 unitId() const;

    void btnAddCategoryClick();
    void btnEditCategoryClick();
    void btnDeleteCategoryClick();
    void btnAddEquipmentClick();
    void btnEditEquipmentClick();
    void btnDeleteEquipmentClick();
    void btnAddUnitClick();
    void btnEditUnitClick();
    void btnDeleteUnitClick();
};

} // namespace eq
