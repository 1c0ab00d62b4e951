#pragma once
// What the window tests share: a main window in the test's own folder and
// small image files made by ImageMagick; the boxes and dialogs are answered
// by DialogAnswers.

#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/document/tests/DialogAnswers.h"
#include "app/shell/Main.h"
#include "script/engine/vsCompUnits.h"

namespace vindral::testing {

// A main window whose program folder is the test's folder (Scripts.ini is
// looked for there), made in two steps as the program makes it, shown,
// whole, with its command line already handled.
std::unique_ptr<TVindral_Main> MakeMain(const std::vector<std::string>& Arguments = {});

// A JPEG or PNG made by ImageMagick ("convert -size WxH ..."), DPI
// resolution; returns its path.
std::filesystem::path MakeImage(const std::string& Name, int Width, int Height, int Dpi = 300,
                                const std::string& Color = "red");

// Lets queued calls and timers run for a moment.
void Settle(int Milliseconds = 50);

// Hands AUnit to the script component of every script editor the shell makes
// from now on, until the test resets the shell's services.
void AttachUnitToScriptEditors(TvsUnit& AUnit);

}  // namespace vindral::testing
