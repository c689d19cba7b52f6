#pragma once
// The two windows the host functions show besides message boxes: the
// equipment selection dialog and the test setup run window. The module
// shows the real windows; the headless runner answers them from its answers
// file. Message boxes go through the ShowMsg seam, not through here.
#include <QList>
#include <optional>

#include "data/test_setup_data.h"
#include "gpib/gpib.h"

namespace vn::process {

class OperatorDialogs {
public:
    virtual ~OperatorDialogs() = default;
    // Lets the operator choose one of `entries` (caption and label "Select
    // DUT" when `dut`); the chosen primary address, or nullopt when cancelled.
    virtual std::optional<int> selectEquipment(const QString &message, bool dut,
                                               const InstrumentList &entries) = 0;
    // Shows the rows found for one test setup name (at least one); true
    // when the operator confirms with OK.
    virtual bool showTestSetup(const QList<TestSetupRecord> &rows) = 0;
};

// The windows TfrmSelectEq and TfrmShowTestSetup, modal.
class WindowOperatorDialogs : public OperatorDialogs {
public:
    std::optional<int> selectEquipment(const QString &message, bool dut, const InstrumentList &entries) override;
    bool showTestSetup(const QList<TestSetupRecord> &rows) override;
};

// The current dialogs (the windows unless replaced); not owned.
OperatorDialogs &operatorDialogs();
void setOperatorDialogs(OperatorDialogs *dialogs);

} // namespace vn::process
