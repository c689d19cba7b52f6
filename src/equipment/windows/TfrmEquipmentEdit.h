/*
 * Declares a dialog that holds its photo as bytes in photo_, with imgPhoto only showing it, so the
 * photo is changed through setPhoto() and read back with input().
 */
#pragma once
// The equipment model dialog: name, remark and photo.
#include "windows/named_dialog.h"

class QPlainTextEdit;
class QPushButton;
namespace vn { class ScaledPicture; }

namespace eq {

class TfrmEquipmentEdit : public TNamedDialog {
    Q_OBJECT
public:
    explicit TfrmEquipmentEdit(QWidget *parent = nullptr);
    // Stays -1 while adding; an edit sets it before filling edtName.
    qint64 EquipmentId = -1;

    void setPhoto(const QByteArray &jpeg);
    ModelInput input() const;

    QPlainTextEdit *mmoRemark = nullptr;
    vn::ScaledPicture *imgPhoto = nullptr;
    QPushButton *btnBrowse = nullptr;
    QPushButton *btnClear = nullptr;

protected:
    qint64 editedId() const override { return EquipmentId; }
    bool inputFits() override;

private:
    void btnBrowseClick();
    QByteArray photo_;
};

} // namespace eq
