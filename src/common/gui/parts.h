#pragma once
// The GUI part's default seams, put in place by installGuiDefaults.
namespace vn {
class FileChooser;
class MessagePresenter;
MessagePresenter &messageBoxPresenter();
FileChooser &dialogChooser();
} // namespace vn
