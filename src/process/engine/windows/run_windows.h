#pragma once
// The four run windows of the calibration module and its opener: one
// reference per window (empty while the window does not exist), the shell's
// close notification, and the placement of the windows inside the shell.
#include <QPointer>

#include "bind/entries.h"

class QWidget;

namespace vn::process {

class TfrmProcessMain;
class TfrmRuntimeStatus;
class TfrmProcessLayout;
class TfrmEvents;

struct RunWindows {
    QPointer<TfrmProcessMain> main;
    QPointer<TfrmRuntimeStatus> status;
    QPointer<TfrmProcessLayout> layout;
    QPointer<TfrmEvents> events;
    // The shell's close notification, copied at initialisation.
    vn::entry::ModuleClosedProc moduleClosed = nullptr;
};
RunWindows &runWindows();

// The module opener: creates (or raises) the control panel, Runtime Status,
// DUT Information and Events windows, places them, and binds the Events
// window to the executor.
void showProcessModule();

// Places the four windows: panel at the top left, Runtime Status to its
// right, DUT Information to the right of that, Events below DUT Information.
void placeRunWindows();

// The frame a run window moves with: its MDI sub-window, or itself.
QWidget *frameOf(QWidget *w);

} // namespace vn::process
