#pragma once
// TfrmProcessLayout ("DUT Information"): the unit under calibration with its
// model's photo.
#include <QWidget>

class QLineEdit;
class QGroupBox;
namespace vn { class ScaledPicture; }

namespace vn::process {

class TfrmProcessLayout : public QWidget {
    Q_OBJECT
public:
    explicit TfrmProcessLayout(QWidget *parent = nullptr);

    // Fills the fields from the loaded unit; empty fields and no picture
    // when the unit cannot be read, no photo or a photo that is no picture.
    void RefreshInfo();

    QLineEdit *edtEquipment = nullptr;
    QLineEdit *edtSerialNo = nullptr;
    QLineEdit *edtCustomer = nullptr;
    QLineEdit *edtMaterialNo = nullptr;
    QLineEdit *edtOrderNo = nullptr;
    QGroupBox *pnlPhoto = nullptr;
    ScaledPicture *imgPhoto = nullptr;
};

} // namespace vn::process
