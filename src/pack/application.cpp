#include "pack/application.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <exception>
#include <new>

namespace vexmoor::pack {

namespace {

ApplicationIdentity &Identity() {
  static ApplicationIdentity identity;
  return identity;
}

} // namespace

void SetApplicationIdentity(ApplicationIdentity identity) {
  Identity() = std::move(identity);
  if (QCoreApplication::instance() != nullptr)
    QApplication::setWindowIcon(
        Identity().iconImage.empty() ? QIcon() : QIcon(QString::fromUtf8(Identity().iconImage)));
}

const ApplicationIdentity &CurrentApplicationIdentity() { return Identity(); }

bool LoadQtTranslations(const QLocale &locale) {
  QCoreApplication *app = QCoreApplication::instance();
  if (app == nullptr)
    return false;
  // One a process: loading again (tests make several windows) changes nothing.
  static QPointer<QTranslator> translator;
  if (translator != nullptr)
    return true;
  auto *loaded = new QTranslator(app);
  // qtbase_zh_CN.qm and the like; the locale's fallbacks (zh_Hans_CN, zh) are tried in turn.
  if (!loaded->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete loaded;
    return false;
  }
  QCoreApplication::installTranslator(loaded);
  translator = loaded;
  return true;
}

Application::Application(int &argc, char **argv, ApplicationIdentity identity)
    : QApplication(argc, argv) {
  SetApplicationIdentity(std::move(identity));
  LoadQtTranslations(QLocale::system());
}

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
