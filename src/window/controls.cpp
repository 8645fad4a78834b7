#include "window/controls.h"

namespace vexmoor {

// Defined in this order, which is the order of creation.
pack::WindowHost MainWindow;
pack::Label AvNumberLabel;
pack::EditBox AvNumberEdit;
pack::Button AddButton;
pack::Button DeleteButton;
pack::Picture LogoPicture;
VideoTableControl VideoTable;

void DestroyControlWindows() {
  // In creation order. The host's widget takes the controls' widgets with it
  // (they are its Qt children); the controls then only forget theirs.
  MainWindow.Destroy();
  AvNumberLabel.Destroy();
  AvNumberEdit.Destroy();
  AddButton.Destroy();
  DeleteButton.Destroy();
  LogoPicture.Destroy();
  VideoTable.Destroy();
  VideoTable.Clear();
  VideoTable.Attach(nullptr);
}

} // namespace vexmoor
