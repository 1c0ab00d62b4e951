// The exception handler's windows: the path label, the exception dialog and
// the log viewer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

#include "foundation/controls/FileLbl.h"
#include "foundation/controls/KRX_ExceptionForm.h"
#include "foundation/controls/KRX_LogForm.h"
#include "foundation/crash/KRX_Debug.h"
#include "foundation/crash/KRX_System.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

namespace {

// A drive, four folders and a file name, so folders can be dropped from either end with a visible
// difference.
const QString kPath = "C:\\Programme\\Firma\\Langer Ordner\\Unterordner\\Datei.txt";

// Measures with the label's own font, so the widths below fit the expected texts whatever font the
// machine supplies.
int Width(const TFileLabel& label, const QString& text) {
  return QFontMetrics(label.font()).horizontalAdvance(text);
}

}  // namespace

// Each check derives the available width from the text it expects, sometimes with a pixel or two
// to spare, and asks FittedText what fits there.
TEST(FileLabel, ShortensPathsAtTheirSeparators) {
  TFileLabel label;
  label.SetFileName(kPath);
  EXPECT_EQ(label.FittedText(Width(label, kPath)), kPath);  // fits whole

  // Room for the drive, the dots, one folder and the file name.
  int room = Width(label, "C:\\...\\Unterordner\\Datei.txt") + 2;
  // Folders go from the drive side first, so the one next to the file name survives. With
  // drFromRight below they go from the file name's side, and "Programme" survives instead.
  EXPECT_EQ(label.FittedText(room), "C:\\...\\Unterordner\\Datei.txt");
  label.SetDirection(drFromRight);
  EXPECT_EQ(label.FittedText(Width(label, "C:\\Programme\\...\\Datei.txt") + 2), "C:\\Programme\\...\\Datei.txt");
  label.SetDirection(drFromLeft);

  // Narrower: the dots and the name, then the name alone.
  EXPECT_EQ(label.FittedText(Width(label, "...\\Datei.txt") + Width(label, "C:\\") - 1), "...\\Datei.txt");
  EXPECT_EQ(label.FittedText(Width(label, "Datei.txt")), "Datei.txt");

  // A too wide name without any separator is shown whole.
  label.SetFileName("EinSehrLangerNameOhneTrenner.txt");
  EXPECT_EQ(label.FittedText(10), "EinSehrLangerNameOhneTrenner.txt");

  // A separator of several characters splits at each complete occurrence;
  // a path without drive keeps no prefix.
  label.SetSeparator("::");
  // The single colon in "bb:c" does not split, so the parts are "a", "bb:c", "ddd" and "datei".
  // The first two give way to the dots.
  label.SetFileName("a::bb:c::ddd::datei");
  EXPECT_EQ(label.FittedText(Width(label, "...::ddd::datei") + 1), "...::ddd::datei");
  label.SetSeparator("/");
  label.SetFileName("/tmp/ordner/tief/vindral.log");
  label.SetDirection(drFromRight);
  // The leading slash is kept along with "tmp"; "ordner" and "tief", which stand nearest the name,
  // are dropped.
  EXPECT_EQ(label.FittedText(Width(label, "/tmp/.../vindral.log") + 1), "/tmp/.../vindral.log");
}

TEST(FileLabel, RefitsWhenResized) {
  TFileLabel label;
  // Qt holds back resize events for a hidden widget until it is shown, so the label must be
  // visible for the later resize to refit the text at once.
  label.show();
  label.resize(1000, 20);
  label.SetFileName(kPath);
  EXPECT_EQ(label.text(), kPath);
  label.resize(Width(label, "C:\\...\\Datei.txt") + 1, 20);
  EXPECT_EQ(label.text(), "C:\\...\\Datei.txt");
}

namespace {

// The dialog is created without a parent, so no Qt object would delete it; the unique_ptr takes
// that over. An exception_ptr lets a test pass either a ready-made exception or one it has caught.
std::unique_ptr<TfmKRXException> DialogFor(const std::exception_ptr& e) {
  return std::unique_ptr<TfmKRXException>(CreateExceptionDialog(nullptr, e));
}

}  // namespace

TEST(ExceptionDialog, OpensWithDetailsHiddenAndTogglesThePane) {
  auto dialog = DialogFor(std::make_exception_ptr(std::runtime_error("Zeile eins\nZeile zwei")));
  EXPECT_FALSE(dialog->DetailsVisible());
  EXPECT_EQ(dialog->height(), TfmKRXException::kUpperHeight);
  EXPECT_EQ(dialog->width(), 441);
  EXPECT_EQ(dialog->DetailsButton->text(), "Details >>");
  dialog->ToggleDetails();
  EXPECT_TRUE(dialog->DetailsVisible());
  // Opening the pane adds its height below the upper part and leaves the latter as it was.
  EXPECT_EQ(dialog->height(), TfmKRXException::kUpperHeight + TfmKRXException::kDetailsHeight);
  EXPECT_EQ(dialog->DetailsButton->text(), "Details <<");
  EXPECT_EQ(dialog->MessageMemo->toPlainText(), "Zeile eins\nZeile zwei");
  // The label shows the exception's type followed by its base class in brackets, with a leading
  // space that belongs to the text.
  EXPECT_EQ(dialog->TypeLabel->text(), " std::runtime_error ( std::exception )");
  EXPECT_EQ(dialog->windowTitle(), "controls_tests");
  EXPECT_EQ(dialog->CloseButton->text(), "Schließen");
}

TEST(ExceptionDialog, ShowsTheFaultLocationWhenDebugInformationIsThere) {
  std::exception_ptr e;
  int line = 0;
  try {
    // The throw must stay on the very next line, because this value is compared with the line the
    // dialog reports. Taking it from __LINE__ keeps the test valid when code above it moves.
    line = __LINE__ + 1;
    throw std::out_of_range("außerhalb");
  } catch (...) {
    // Keeps the exception alive after the catch block has ended, so the dialog can still examine
    // it.
    e = std::current_exception();
  }
  auto dialog = DialogFor(e);
  // Stops the test here if no map is loaded, since the fields below would have no location to
  // show.
  ASSERT_TRUE(GetKRXDebugInterface()->GetMapFile().Loaded);
  // The dialog is never shown here, so isVisible() would be false for every child. isHidden()
  // tells whether the button itself was hidden.
  EXPECT_FALSE(dialog->DetailsButton->isHidden());
  EXPECT_EQ(dialog->UnitEdit->text(), "foundation/controls/tests/KRX_WindowsTest.cpp");
  EXPECT_EQ(dialog->LineEdit->text(), QString::number(line));
  // GoogleTest builds this class name from the suite and test names and puts the body into
  // TestBody, so renaming the test means changing this string too.
  EXPECT_EQ(dialog->ClassEdit->text(), "ExceptionDialog_ShowsTheFaultLocationWhenDebugInformationIsThere_Test");
  EXPECT_EQ(dialog->MethodEdit->text(), "TestBody");
  EXPECT_EQ(dialog->VersionEdit->text(), "1.0.0.0");
  EXPECT_TRUE(dialog->AddressEdit->text().startsWith("0x"));
}

TEST(ExceptionDialog, WithoutDebugInformationTheDetailsCannotBeOpenedAndTheLogButtonFollowsTheLog) {
  auto* debug = static_cast<TKRXDebug*>(GetKRXDebugInterface());
  // Puts a newly constructed map in place of the current one. This has to happen before the dialog
  // is built, because the dialog is expected to open without its Details button.
  debug->MapFile = std::make_unique<TKRXMapFile>();
  auto dialog = DialogFor(std::make_exception_ptr(std::runtime_error("x")));
  EXPECT_TRUE(dialog->DetailsButton->isHidden());
  EXPECT_FALSE(dialog->ShowLogButton->isEnabled());  // the log is off
  // The label still names the log file.
  EXPECT_TRUE(dialog->LogLabel->FileName().contains(QString::fromStdString(KRXApplication()->Log->FileName)));
  // The label's FileName is a whole sentence with the path inside it, not the bare path.
  EXPECT_TRUE(dialog->LogLabel->FileName().startsWith("Das Protokoll wurde unter /"));

  KRXApplication()->Log->SetActive(true);
  // A new dialog is built after the log was switched on; the first one is not asked again.
  auto second = DialogFor(std::make_exception_ptr(std::runtime_error("x")));
  EXPECT_TRUE(second->ShowLogButton->isEnabled());
}

TEST(ExceptionDialog, RendersWithItsDetails) {
  auto dialog = DialogFor(std::make_exception_ptr(std::runtime_error("Die Datei ist beschädigt.")));
  dialog->ToggleDetails();
  QImage image = dialog->grab().toImage();
  // The toggled height is the upper part plus the details, so the two constants must add up to
  // 344. The image is measured in device pixels, so the size holds at a display scale of 1.
  EXPECT_EQ(image.size(), QSize(441, 344));
  if (const char* folder = std::getenv("VINDRAL_SCREENSHOTS")) image.save(QString(folder) + "/exception.png");
}

TEST(ExceptionDialog, EscapeClicksClose) {
  auto dialog = DialogFor(std::make_exception_ptr(std::runtime_error("x")));
  dialog->show();
  // Sent straight to the dialog, so the test needs neither an active window nor the focus.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(dialog.get(), &escape);
  // QDialog on its own answers Escape with Rejected, so Accepted shows that the key took the way
  // of the Close button.
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST(LogViewer, ShowsACopyOfTheLinesAndEmptiesWhenHidden) {
  TfrmKRXLog viewer;
  EXPECT_EQ(viewer.windowTitle(), "controls_tests - Log");
  EXPECT_EQ(viewer.size(), QSize(509, 535));
  // The second entry holds a Windows line break and leading spaces. It must become two lines in
  // the memo, without the carriage return and with its indentation kept.
  std::vector<std::string> lines = {"eins", "zwei\r\n   drei"};
  viewer.ShowLines(lines);
  EXPECT_TRUE(viewer.isVisible());
  EXPECT_EQ(viewer.Memo->toPlainText(), "eins\nzwei\n   drei");
  lines.push_back("vier");  // a copy: later lines do not appear
  EXPECT_EQ(viewer.Memo->toPlainText(), "eins\nzwei\n   drei");
  viewer.CloseButton->click();
  EXPECT_FALSE(viewer.isVisible());
  EXPECT_TRUE(viewer.Memo->toPlainText().isEmpty());
  // The same viewer is used again after closing. It now copies three entries, so the text ends
  // with the one added in the meantime.
  viewer.ShowLines(lines);
  EXPECT_TRUE(viewer.Memo->toPlainText().endsWith("vier"));
}

// Runs a separate program and judges it by its exit code, its output and the log it leaves behind.
// The exception must be shown and logged, and the program must carry on afterwards.
TEST(VindralApplication, ExceptionsEscapingEventHandlersReachTheHandler) {
  auto result = vindral::testing::RunProcess({std::string(VINDRAL_BINARY_DIR) + "/bin/krx_gui_fault_program"});
  EXPECT_EQ(result.ExitCode, 0) << result.Errors;
  EXPECT_NE(result.Output.find("active 1\n"), std::string::npos);  // the hook is on in every run
  EXPECT_NE(result.Output.find("shown im Ereignis | "), std::string::npos) << result.Output;
  // This text must not appear in the output at all, unlike the strings around it.
  EXPECT_EQ(result.Output.find("Operation abgebrochen"), std::string::npos);
  EXPECT_NE(result.Output.find("still running\n"), std::string::npos);
  std::string log =
      vindral::testing::ReadFileBytes(vindral::testing::TestFolder() / "tmp" / "krx_gui_fault_program.log");
  EXPECT_NE(log.find("Nachricht       : im Ereignis"), std::string::npos);
  size_t blocks = 0;
  // Moving one character past each hit lets the search find the next one; without that step it
  // would return the same position for ever. One block means the exception was logged exactly
  // once.
  for (size_t at = 0; (at = log.find("[ EXCEPT ]", at)) != std::string::npos; ++at) ++blocks;
  EXPECT_EQ(blocks, 1u);
}
