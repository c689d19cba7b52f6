#pragma once
// The modal dialog in which the operator picks one instrument of the bus.
// The caller sets the message (and, for the device under test, the caption
// and Label2), fills the list from ListInstruments, runs exec() and on
// Accepted takes selectedAddress().
#include <QDialog>
#include "gpib/gpib.h"

class QComboBox;
class QLabel;
class QPushButton;

class TfrmSelectEq : public QDialog {
    Q_OBJECT
public:
    // Without a parent the dialog belongs to the main window (when the
    // shell has registered its MDI area) and is centred on it.
    explicit TfrmSelectEq(QWidget *parent = nullptr);

    // Empties the list and adds one item per entry, carrying its address.
    // Nothing is chosen afterwards.
    void fillInstruments(const vn::process::InstrumentList &entries);
    // The chosen item's primary address; -1 when none is chosen.
    int selectedAddress() const;

    QLabel *lblMsg = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *cbxEquipment = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void cbxEquipmentChange(int index);
};
