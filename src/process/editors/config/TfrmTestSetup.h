#pragma once
// The test setup manager (TfrmTestSetup) and its add/edit dialog
// (TfrmTestSetupEdit): named wiring descriptions with a remark and a JPEG
// diagram, which calibration steps point to.
#include <QByteArray>
#include <QWidget>

#include "config/config_dialogs.h"

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace vn { class ScaledPicture; }

namespace vn::process {

using vn::ScaledPicture;

class TfrmTestSetupEdit : public ClosingDialog {
    Q_OBJECT
public:
    explicit TfrmTestSetupEdit(int testSetupId, QWidget *parent = nullptr);
    void setConfirmCaption(const QString &caption);
    // The diagram as it will be stored (JPEG data), empty for none.
    QByteArray diagram() const { return diagram_; }
    void setDiagram(const QByteArray &jpeg);
    // Loads a picture file; false (with a message, the picture unchanged)
    // when the file is no picture.
    bool loadDiagramFile(const QString &path);

    int TestSetupId = -1;
    QLineEdit *edtName = nullptr;
    QPlainTextEdit *mmoRemark = nullptr;
    QGroupBox *pnlDiagram = nullptr;
    ScaledPicture *imgPhoto = nullptr;
    QPushButton *btnBrowse = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void edtNameChange();
    QByteArray diagram_;
};

class TfrmTestSetup : public QWidget {
    Q_OBJECT
public:
    static const QString kModule;   // "Test Setup"

    explicit TfrmTestSetup(QWidget *parent = nullptr);

    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    // Reloads the list and selects the row with this ID (-1: none).
    void reload(int selectId);
    int selectedId() const;

    QTreeWidget *lvwTest = nullptr;
    QLineEdit *edtName = nullptr;
    QPlainTextEdit *mmoRemark = nullptr;
    QGroupBox *pnlDiagram = nullptr;
    ScaledPicture *imgPhoto = nullptr;
    QPushButton *btnAdd = nullptr, *btnEdit = nullptr, *btnDelete = nullptr, *btnClose = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void selectionChanged();
    // Writes the dialog's diagram into the row; reports a failure.
    void storeDiagram(int id, const QByteArray &jpeg);
    bool shown_ = false;
};

} // namespace vn::process
