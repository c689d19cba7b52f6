#pragma once
// The shell's binding units, bound in the shell's order once the
// application object exists (so that "not loaded!" messages can be shown).
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace vn { class BindingOrder; }

namespace vn::shell {

// teUser, teGeneral, teSecurity, teDataAccess, vnProcess, vnEquipment,
// vnCustomer; released in reverse order when the result is destroyed.
std::unique_ptr<vn::BindingOrder> bindShellLibraries();

struct LibraryStatus {
    QString fileName;
    bool loaded = false;
    QString loadError;        // the dynamic loader's reason when not loaded
    QStringList missingEntries;
};
// The shell's seven binding units, in binding order.
std::vector<LibraryStatus> shellLibraryStatus();

} // namespace vn::shell
