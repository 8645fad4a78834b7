#pragma once

#include <QApplication>

namespace vexmoor::pack {

/// The program's QApplication. A std::bad_alloc thrown while an event is
/// delivered (Qt's own allocations throw it, they do not call the new handler)
/// goes to the out-of-memory handler ("内存不足", then the end) instead of
/// unwinding through Qt, which cannot take it.
class Application final : public QApplication {
public:
  Application(int &argc, char **argv);
  Q_DISABLE_COPY_MOVE(Application)

  bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace vexmoor::pack
