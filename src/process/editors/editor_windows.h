#pragma once
// Openers of the four configuration editor windows. Each window exists once:
// a second call restores it to its normal size and brings it to the front;
// closing the window frees it, and the next call creates a new one. The
// windows open as MDI children of the shell's main window when the shell
// has registered its MDI area, else as top-level windows.
class QWidget;

namespace vn::process {

QWidget *showScriptEditor();
QWidget *showCalibrationConfig();
QWidget *showTestSetup();
QWidget *showConsole();

} // namespace vn::process
