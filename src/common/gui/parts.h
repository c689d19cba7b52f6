#pragma once
// The GUI part's file dialogs, put in place by installGuiDefaults.
namespace vn {
class FileChooser;
FileChooser &dialogChooser();
} // namespace vn
