#pragma once
// The GUI part of the core (vncoregui): message boxes, file dialogs and the
// MDI registration (vn/mdi.h). Programs with windows call installGuiDefaults
// once their QApplication exists; window-free programs do not link this part
// and so carry no Qt Widgets.
#include "vn/export.h"

namespace vn {
// Makes QMessageBox the default message presenter and QFileDialog the default
// file chooser of the process (seams installed by tests still take
// precedence).
VN_EXPORT void installGuiDefaults();
} // namespace vn
