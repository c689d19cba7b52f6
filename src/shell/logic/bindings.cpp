/*
 * Binds the shell's seven library units in a fixed order and reports how each one fared.
 * ShellApplication keeps the resulting binding set, while the status report reads the global units
 * directly and so does not need that set.
 */
#include "bindings.h"

#include "bind/teDaHeader.h"
#include "bind/teGnHeader.h"
#include "bind/teScHeader.h"
#include "bind/teUsHeader.h"
#include "bind/vnPsHeader.h"
#include "vn/loader.h"

namespace vn::shell {

namespace {
std::vector<vn::LibraryBinding *> units()
{
    // Keep this order the same as in bindShellLibraries, since the status list promises binding
    // order.
    return {&teUsHeader.binding, &teGnHeader.binding, &teScHeader.binding, &teDaHeader.binding,
            &vnPsHeader.binding, &vnEqHeader.binding, &vnCmHeader.binding};
}
} // namespace

std::unique_ptr<vn::BindingOrder> bindShellLibraries()
{
    return std::make_unique<vn::BindingOrder>(std::initializer_list<vn::LibraryBinding *>{
        &teUsHeader.binding, &teGnHeader.binding, &teScHeader.binding, &teDaHeader.binding, &vnPsHeader.binding,
        &vnEqHeader.binding, &vnCmHeader.binding});
}


ShellApplication::ShellApplication(int &argc, char **argv) : app_(argc, argv) {}

// app_ ends here, then libraries_ releases the libraries in reverse order.
ShellApplication::~ShellApplication() = default;

void ShellApplication::bindLibraries()
{
    // A repeated call keeps the existing set instead of binding again.
    if (!libraries_)
        libraries_ = bindShellLibraries();
}

std::vector<LibraryStatus> shellLibraryStatus()
{
    std::vector<LibraryStatus> out;
    // A unit that is not loaded gets an empty missing list; its load error tells the reason.
    for (vn::LibraryBinding *u : units())
        out.push_back({u->fileName(), u->loaded(), u->loadError(), u->loaded() ? u->missingEntries() : QStringList()});
    return out;
}

} // namespace vn::shell
