#pragma once
// Module-wide state of the calibration module, shared by the executor, the
// script library, the bus routines and (later) the run windows. One instance
// per program file that links the calibration code.
#include <QColor>
#include <QString>
#include <cstddef>

namespace vn::process {

// The Runtime Status window's header, as the bus error report drives it
// during a run (red "ERROR" while the report is shown, green "RUN"
// afterwards). The run window implements it; nothing is registered while it
// is closed.
class RunStatusHeader {
public:
    virtual ~RunStatusHeader() = default;
    virtual void setStatusHeader(const QString &caption, QColor colour) = 0;
};

struct ModuleState {
    bool SimulationMode = true;   // no bus traffic; host functions return fixed values
    bool PauseRequested = false;  // the operator asked to pause; cleared at the next line
    bool SameTestSetup = false;   // the step shares the previous step's test setup
    bool RunActive = false;       // a Start of the run windows (or the runner) is running steps
    RunStatusHeader *statusHeader = nullptr;
};

inline ModuleState &moduleState()
{
    static ModuleState state;
    return state;
}

// The settings file's [PROCESS] SIMULATION (0 or 1), when present, sets
// SimulationMode; without it the mode stays as it is (initially on).
void applySimulationSetting();

// The memory budget of a script run, in bytes: the settings file's
// [PROCESS] SCRIPT_MEMORY_MB (whole megabytes), 1024 MB when it is missing
// or not a usable number.
size_t scriptMemoryBudget();

} // namespace vn::process
