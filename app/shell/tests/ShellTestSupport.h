#pragma once
// What the window tests share: a main window in the test's own folder,
// answering the modal boxes the program shows, and small image files made
// by ImageMagick.

#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/Main.h"

namespace vindral::testing {

// A main window whose program folder is the test's folder (Scripts.ini is
// looked for there), shown, with its command line already handled.
std::unique_ptr<TVindral_Main> MakeMain(const std::vector<std::string>& Arguments = {});

// Answers the message boxes that come up, in order, while it lives, and
// keeps their texts; a box beyond the answers given is answered Cancel/No.
class TBoxAnswers {
 public:
  explicit TBoxAnswers(std::vector<QMessageBox::StandardButton> Answers = {});
  ~TBoxAnswers();
  const QStringList& Texts() const { return FTexts; }

 private:
  void Poll();
  std::vector<QMessageBox::StandardButton> FAnswers;
  QStringList FTexts;
  QObject* FTimer;
};

// Runs Handler on the next modal dialog of type T (a file dialog, the new
// image dialog) once it is shown.
void OnNextDialog(std::function<bool(QDialog*)> Handler);

// A JPEG or PNG made by ImageMagick ("convert -size WxH ..."), DPI
// resolution; returns its path.
std::filesystem::path MakeImage(const std::string& Name, int Width, int Height, int Dpi = 300,
                                const std::string& Color = "red");

// Lets queued calls and timers run for a moment.
void Settle(int Milliseconds = 50);

}  // namespace vindral::testing
