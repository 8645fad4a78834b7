#pragma once

#include <QApplication>
#include <QLocale>

#include <string>

namespace vexmoor::pack {

/// The texts of the edit box's right-click menu, code page 936. An empty one
/// takes Qt's own text for it, in the language of the loaded translation.
struct EditMenuTexts {
  std::string cut;
  std::string copy;
  std::string paste;
  std::string selectAll;
};

/// What assistive technologies call the title bar's buttons, code page 936.
struct TitleButtonNames {
  std::string close;
  std::string maximize;
  std::string minimize;
};

/// What the pack needs to know of the program it serves. Texts are code page
/// 936; images are paths in UTF-8 (files or Qt resources). Empty fields leave the pack's
/// neutral defaults: no icon, no logo, the system's font, Qt's menu texts.
struct ApplicationIdentity {
  std::string name;              ///< the title of the pack's own windows (the progress window)
  std::string iconImage;         ///< the icon of every window the pack makes
  std::string logoImage;         ///< the picture of the progress window
  std::string defaultFontFamily; ///< used when a FontSpec names no family
  EditMenuTexts editMenu;
  TitleButtonNames titleButtons;
};

/// Sets the program's identity for every window made from now on; sets the
/// application's window icon too when the application exists.
void SetApplicationIdentity(ApplicationIdentity identity);
const ApplicationIdentity &CurrentApplicationIdentity();

/// Loads Qt's own translations (qtbase) for `locale`, so that Qt's dialogs
/// and standard menus speak its language; once a process. Returns false when
/// there is none for it (or the application does not exist yet).
bool LoadQtTranslations(const QLocale &locale);

/// The program's QApplication: sets the identity and loads Qt's translations
/// for the system's locale.
/// A std::bad_alloc thrown while an event is delivered (Qt's own allocations
/// throw it, they do not call the new handler) goes to the out-of-memory
/// handler instead of unwinding through Qt, which cannot take it.
class Application final : public QApplication {
public:
  Application(int &argc, char **argv, ApplicationIdentity identity = {});
  Q_DISABLE_COPY_MOVE(Application)

  bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace vexmoor::pack
