#include "app/controls.h"

namespace vexmoor {

// Defined in this order, which is the order of creation.
pack::WindowHost MainWindow;
pack::Label AvNumberLabel;
pack::EditBox AvNumberEdit;
pack::Button AddButton;
pack::Button DeleteButton;
pack::Picture LogoPicture;
pack::ReportList VideoTable;

void DestroyControlWindows() {
  // The host owns the controls' widgets through Qt's parent, so each control
  // lets go of its widget before the host's goes.
  AvNumberLabel.Destroy();
  AvNumberEdit.Destroy();
  AddButton.Destroy();
  DeleteButton.Destroy();
  LogoPicture.Destroy();
  VideoTable.Destroy();
  MainWindow.Destroy();
  VideoTable.Clear();
}

} // namespace vexmoor
