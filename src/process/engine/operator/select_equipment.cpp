// The equipment selection of SelectEquipment with the real dialog.
#include "operator/operator_dialogs.h"

#include <QLabel>

#include "libSelectEq.h"

namespace vn::process {

std::optional<int> WindowOperatorDialogs::selectEquipment(const QString &message, bool dut,
                                                          const InstrumentList &entries)
{
    // The texts and the list are filled in before exec, because exec blocks until the operator
    // closes the dialog.
    TfrmSelectEq dialog;
    dialog.lblMsg->setText(message);
    if (dut) {
        dialog.setWindowTitle(QStringLiteral("Select DUT"));
        dialog.Label2->setText(QStringLiteral("Select DUT"));
    }
    dialog.fillInstruments(entries);
    // OK with nothing selected gives a negative address and counts as cancelled; address 0 is a
    // valid choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedAddress() < 0)
        return std::nullopt;
    return dialog.selectedAddress();
}

} // namespace vn::process
