#pragma once
// What every program with windows sets up right after its application
// object exists: the standard icons (with a theme of our own choosing where
// the desktop has none), the toolkit's German texts for its standard
// dialogs, and the program's own picture.

#include <QIcon>

class QApplication;

namespace vindral {

// The icon theme the program falls back on where the desktop's lacks a name.
inline constexpr const char* kFallbackIconTheme = "breeze";

void InstallDesktopLook(QApplication& App);

// The standard icons alone: the fallback theme, and the desktop's icon
// folders where the platform names none.
void UseStandardIcons();

// Loads the toolkit's German texts (qtbase_de.qm) from the toolkit's
// translation folder; false when they are not installed.
bool InstallToolkitTranslations(QApplication& App);

// The picture of Vindral and its helper programs.
QIcon ApplicationIcon();

}  // namespace vindral
