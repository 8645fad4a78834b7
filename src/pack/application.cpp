#include "pack/application.h"

#include <exception>
#include <new>

namespace vexmoor::pack {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc &) {
    // The handler of InstallOutOfMemoryHandler shows the box and ends the
    // process; without one nothing here can go on.
    if (const std::new_handler handler = std::get_new_handler())
      handler();
    std::terminate();
  }
}

} // namespace vexmoor::pack
