/*
 * Connects the shell to vnProcess.so, vnEquipment.so and vnCustomer.so through one global object
 * for each. Binding looks up a module's init function, whose signature takes the application and
 * the addresses of an opener and a close callback, so a module has to be bound and then
 * initialised before its opener can be used.
 */
#pragma once
// Binding units of the three window modules, bound only by the shell.
#include "bind/entries.h"
#include "vn/loader.h"

struct VnPsHeader {
    vn::entry::InitModuleDLL InitProcessDLL = nullptr;
    vn::entry::ShowModuleWindow ShowScriptEditor = nullptr;
    vn::entry::ShowModuleWindow ShowConsole = nullptr;
    vn::entry::ShowModuleWindow ShowTestSetup = nullptr;
    vn::entry::ShowModuleWindow ShowCalibrationConfig = nullptr;
    vn::entry::ShowModuleWindow ShowReportEditor = nullptr;
    // Neither this nor ModuleClosedProc is in the binding table, so bind() does not set them.
    // Their types match the pointer parameters of InitModuleDLL, through which the module fills in
    // its opener.
    vn::entry::ShowModuleProc ShowModuleProc = nullptr;
    vn::entry::ModuleClosedProc ModuleClosedProc = nullptr;
    vn::LibraryBinding binding{"vnProcess.so", {
        {"InitProcessDLL", reinterpret_cast<void **>(&InitProcessDLL)},
        {"ShowScriptEditor", reinterpret_cast<void **>(&ShowScriptEditor)},
        {"ShowConsole", reinterpret_cast<void **>(&ShowConsole)},
        {"ShowTestSetup", reinterpret_cast<void **>(&ShowTestSetup)},
        {"ShowCalibrationConfig", reinterpret_cast<void **>(&ShowCalibrationConfig)},
        {"ShowReportEditor", reinterpret_cast<void **>(&ShowReportEditor)},
    }};
};
inline VnPsHeader vnPsHeader;

struct VnEqHeader {
    vn::entry::InitModuleDLL InitEquipmentDLL = nullptr;
    vn::entry::ShowModuleProc ShowModuleProc = nullptr;
    vn::entry::ModuleClosedProc ModuleClosedProc = nullptr;
    // Only the init function is looked up by name here; the main window is reached through
    // ShowModuleProc.
    vn::LibraryBinding binding{"vnEquipment.so", {
        {"InitEquipmentDLL", reinterpret_cast<void **>(&InitEquipmentDLL)},
    }};
};
inline VnEqHeader vnEqHeader;

struct VnCmHeader {
    vn::entry::InitModuleDLL InitCustomerDLL = nullptr;
    vn::entry::ShowModuleProc ShowModuleProc = nullptr;
    vn::entry::ModuleClosedProc ModuleClosedProc = nullptr;
    vn::LibraryBinding binding{"vnCustomer.so", {
        {"InitCustomerDLL", reinterpret_cast<void **>(&InitCustomerDLL)},
    }};
};
inline VnCmHeader vnCmHeader;
