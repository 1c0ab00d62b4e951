#include "foundation/controls/DesktopLook.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

// The resource of a static library must be registered by name, from
// outside any namespace.
static void InitControlsResources() {
  Q_INIT_RESOURCE(ControlsResources);
}

namespace vindral {

bool InstallToolkitTranslations(QApplication& App) {
  // The user interface is German whatever the desktop's language is, so the
  // toolkit's own dialogs (file, colour, font, message boxes) speak German
  // too.
  auto* Translator = new QTranslator(&App);
  const QString Folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  bool Loaded = Translator->load(QStringLiteral("qtbase_de"), Folder);
  if (!Loaded) Loaded = Translator->load(QStringLiteral("qtbase_de"), QStringLiteral("/usr/share/qt6/translations"));
  if (!Loaded) {
    delete Translator;
    return false;
  }
  QApplication::installTranslator(Translator);
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  return true;
}

QIcon ApplicationIcon() {
  InitControlsResources();
  return QIcon(QStringLiteral(":/vindral/vindral.svg"));
}

void UseStandardIcons() {
  QIcon::setFallbackThemeName(QString::fromLatin1(kFallbackIconTheme));
  // Without a desktop (a bare X server, the test platform) the toolkit knows
  // neither a theme nor the icon folders; the standard names must still find
  // their pictures.
  QStringList Paths = QIcon::themeSearchPaths();
  const QStringList Folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                        QStandardPaths::LocateDirectory);
  for (const QString& F : Folders)
    if (!Paths.contains(F)) Paths.append(F);
  if (!Paths.contains(QStringLiteral("/usr/share/icons"))) Paths.append(QStringLiteral("/usr/share/icons"));
  QIcon::setThemeSearchPaths(Paths);
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
    QIcon::setThemeName(QString::fromLatin1(kFallbackIconTheme));
}

void InstallDesktopLook(QApplication& App) {
  UseStandardIcons();
  InstallToolkitTranslations(App);
  QApplication::setWindowIcon(ApplicationIcon());
}

}  // namespace vindral
