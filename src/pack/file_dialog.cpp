/*
 * Runs a modal save dialog and turns its outcome into a UTF-8 path or an empty string.
 */
#include "pack/file_dialog.h"

#include "pack/widget_support.h"
#include "pack/window_host.h"

#include <QFileDialog>

namespace vexmoor::pack {

std::string AskSaveFileName(const WindowHost *owner, std::string_view caption,
                            const std::string &suggestedPath, std::string_view filter) {
  // Without an owner the dialog has no parent.
  QFileDialog dialog(owner != nullptr ? owner->widget() : nullptr, FromCp936(caption));
  dialog.setObjectName("SaveFileDialog");
  // Qt's own dialog: the same on every desktop, and drivable in tests.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(FromCp936(filter));
  // Added to a name without a suffix, whatever the filter says: "report" becomes "report.csv".
  dialog.setDefaultSuffix("csv");
  dialog.selectFile(QString::fromUtf8(suggestedPath));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return {};
  return dialog.selectedFiles().front().toUtf8().toStdString();
}

} // namespace vexmoor::pack
