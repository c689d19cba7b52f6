#pragma once
// The shell's binding units, bound in the shell's order once the
// application object exists (so that "not loaded!" messages can be shown).
#include <QApplication>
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

// The shell's application object and its libraries in the one safe order:
// the libraries are bound once the application exists (their "not loaded!"
// messages need it) and released only after it has ended, because what the
// application runs as it ends (the exit routines of Qt SQL and of the data
// access library) is code inside those libraries. The member order makes it
// so: the bindings are declared first and therefore destroyed last.
class ShellApplication {
public:
    ShellApplication(int &argc, char **argv);
    ~ShellApplication();
    ShellApplication(const ShellApplication &) = delete;
    ShellApplication &operator=(const ShellApplication &) = delete;

    // Binds the shell's libraries in its order (once).
    void bindLibraries();
    QApplication &app() { return app_; }

private:
    std::unique_ptr<vn::BindingOrder> libraries_;
    QApplication app_;
};

} // namespace vn::shell
