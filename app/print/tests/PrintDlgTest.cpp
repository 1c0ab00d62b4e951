// The print dialog driven through its controls: the folder source through
// the folder scanner, the grid printed to PDF, the information-list chain,
// the orientation step with nothing checked, and the settings kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "PdfPrinter.h"
#include "PdfProbe.h"
#include "PrivateCups.h"
#include "app/browse/Browser.h"
#include "app/browse/BrowserHost.h"
#include "app/browse/PicData.h"
#include "app/print/PrintDlg.h"
#include "app/print/PrintHost.h"
#include "app/print/Printer.h"
#include "foundation/settings/SettingsStore.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using namespace vindral::testing;
namespace fs = std::filesystem;

namespace {

// Five pictures, a text file and one more picture in a subfolder.
fs::path PictureFolder() {
  const fs::path Dir = TestFolder() / "bilder";
  // Creating the subfolder creates "bilder" above it as well.
  fs::create_directories(Dir / "unter");
  // "b.PNG" has its extension in capitals, so a scan that compares masks with regard to case would
  // find four pictures instead of five. "unter/f.png" may only turn up when subfolders are
  // included.
  for (const char* Name : {"a.png", "b.PNG", "c.png", "d.png", "e.png", "unter/f.png"}) {
    QImage Image(60, 40, QImage::Format_RGB32);
    Image.fill(Qt::darkGray);
    // An EXPECT, since the function returns a path and gtest's ASSERT macros need a void function.
    EXPECT_TRUE(Image.save(QString::fromStdString((Dir / Name).string()), "PNG"));
  }
  WriteFileBytes(Dir / "notizen.txt", "kein Bild");
  // A name without a dot, which no "*.ext" mask may accept.
  WriteFileBytes(Dir / "ohne", "kein Bild");
  return Dir;
}

// The order matters: changing the folder options while the box is checked unchecks it and drops
// its rows, so the box is set last. setChecked() does not emit clicked(), which is why the click
// handler is called by hand to run the scan.
void UseFolder(TVindral_PrintDlg& Dlg, const fs::path& Dir, bool Subfolders) {
  Dlg.edtDir->setText(QString::fromStdString(Dir.string()));
  Dlg.chkSubdirs->setChecked(Subfolders);
  Dlg.chkPrintDirectory->setChecked(true);
  Dlg.chkPrintDirectoryClick();
}

}  // namespace

// The mask list is the second field of the filter, between the first two bars, in capitals. Later
// entries such as the single PNG one are not added again.
TEST(PrintMasks, PictureFilesByTheOpenDialogsMaskList) {
  const std::string Masks = PictureMaskList("Alle Bilder|*.png;*.jpg;*.jpeg|PNG|*.png");
  EXPECT_EQ(Masks, "*.PNG;*.JPG;*.JPEG");
  // The false cases mark the limits: "jp" is only the beginning of a known extension, the dot in
  // "/a.png/ohne" belongs to the folder, and "/a/b." has an empty extension.
  struct Case {
    const char* Name;
    bool Picture;
  } Cases[] = {{"/a/b.png", true},  {"/a/b.JPG", true},     {"/a/b.jpeg", true}, {"/a/b.jp", false},
               {"/a/b.txt", false}, {"/a.png/ohne", false}, {"/a/b.", false},    {"/a/b", false}};
  for (const Case& C : Cases) EXPECT_EQ(IsPictureFile(C.Name, Masks), C.Picture) << C.Name;
  // Without a bar there is no mask field, and the list is empty rather than the whole text.
  EXPECT_EQ(PictureMaskList("ohne Trenner"), "");
}

TEST(PrintDialog, FolderSourceThroughTheScannerPrintsFiveThriceOnFourPages) {
  // The scan takes its picture masks from this hook, so it has to be set before UseFolder() runs.
  // Each test that scans a folder sets its own.
  PrintHost().OpenDialogFilter = [] { return std::string("Alle Bilder|*.png;*.jpg|PNG|*.png"); };
  const fs::path Dir = PictureFolder();
  const fs::path Pdf = TestFolder() / "liste.pdf";
  // Declared before the dialog, which gets only the raw pointer, so that the device is destroyed
  // after it.
  auto Device = MakePdfPrinter(Pdf);
  TVindral_PrintDlg Dlg(nullptr, Device.get());
  UseFolder(Dlg, Dir, false);
  // Six pictures were written: the one in the subfolder is left out here, and the masks drop the
  // two text files.
  ASSERT_EQ(Dlg.Rows().size(), 5u);
  EXPECT_EQ(Dlg.vdtPrint->topLevelItemCount(), 5);
  for (const TPrintPicData& R : Dlg.Rows()) {
    EXPECT_EQ(R.Source, psFolder);
    EXPECT_EQ(R.PixelWidth, 60);
    EXPECT_FALSE(R.Thumbnail.isNull());
  }
  // Adds "unter/f.png" to the five. The count of six also shows that a second scan replaces the
  // rows of the first instead of adding to them.
  UseFolder(Dlg, Dir, true);
  EXPECT_EQ(Dlg.Rows().size(), 6u);
  // A change of the folder while checked unchecks the box and drops its rows.
  Dlg.chkSubdirs->click();
  EXPECT_FALSE(Dlg.chkPrintDirectory->isChecked());
  EXPECT_TRUE(Dlg.Rows().empty());
  UseFolder(Dlg, Dir, false);

  // click() is used instead of setChecked() because it emits clicked() as a user's click would.
  Dlg.chkPrintList->click();
  Dlg.edtPicCount->setValue(3);
  Dlg.cmbInfo[0]->setCurrentIndex(1);  // "Dateiname"
  Dlg.PageControl->setCurrentIndex(3);
  // Five pictures three times are 15 cells, and 15 / 4 rounded up is 4. The count is available
  // before any page has been built for printing.
  EXPECT_EQ(Dlg.CountPages(), 4);
  ASSERT_TRUE(Dlg.cmdPrintClick());
  EXPECT_EQ(PdfPageCount(Pdf), 4);
  const std::vector<std::string> Texts = PdfPageTexts(Pdf);
  ASSERT_EQ(Texts.size(), 4u);
  EXPECT_NE(Texts[0].find("a.png"), std::string::npos) << Texts[0];
  EXPECT_NE(Texts[3].find("e.png"), std::string::npos) << Texts[3];
  // The fourth page holds cells 13 to 15, all of them e.png. The last copy of d.png is cell 12, at
  // the end of the third page.
  EXPECT_EQ(Texts[3].find("d.png"), std::string::npos) << Texts[3];
  EXPECT_TRUE(Dlg.FailedPictures().empty());
}

TEST(PrintDialog, InfoListsEnableInAChainAndClearBehindAnEmptyOne) {
  TVindral_PrintDlg Dlg;
  EXPECT_TRUE(Dlg.cmbInfo[0]->isEnabled());
  // Each list is usable only once the one before it has a choice, so a fresh dialog offers the
  // first list alone.
  for (int I = 1; I < 5; ++I) EXPECT_FALSE(Dlg.cmbInfo[I]->isEnabled()) << I;
  // Filled from front to back, so each choice enables the list that the next round sets.
  for (int I = 0; I < 5; ++I) Dlg.cmbInfo[I]->setCurrentIndex(I + 1);
  for (int I = 0; I < 5; ++I) EXPECT_TRUE(Dlg.cmbInfo[I]->isEnabled()) << I;
  // Emptying the second list must reach the third, fourth and fifth: they are both disabled and
  // set back to the empty entry, so no hidden choice is left to print. The first list stands
  // before the gap and keeps its choice.
  Dlg.cmbInfo[1]->setCurrentIndex(0);
  for (int I = 2; I < 5; ++I) {
    EXPECT_FALSE(Dlg.cmbInfo[I]->isEnabled()) << I;
    EXPECT_EQ(Dlg.cmbInfo[I]->currentIndex(), 0) << I;
  }
  EXPECT_TRUE(Dlg.cmbInfo[0]->isEnabled());
  EXPECT_EQ(Dlg.cmbInfo[0]->currentIndex(), 1);
}

TEST(PrintDialog, NothingCheckedKeepsTheMarginsAndDisablesPrinting) {
  PrintHost().OpenDialogFilter = [] { return std::string("Alle Bilder|*.png|PNG|*.png"); };
  const fs::path Dir = PictureFolder();
  TVindral_PrintDlg Dlg;
  UseFolder(Dlg, Dir, false);
  for (int I = 0; I < Dlg.vdtPrint->topLevelItemCount(); ++I)
    Dlg.vdtPrint->topLevelItem(I)->setCheckState(0, Qt::Unchecked);
  // The check mark in the tree and the Checked flag of the row are two separate states; this shows
  // that the first is carried over to the second.
  for (const TPrintPicData& R : Dlg.Rows()) EXPECT_FALSE(R.Checked);
  EXPECT_FALSE(Dlg.chkIgnoreBorders->isChecked());
  // Working out the pages without any checked picture must leave the margins at 10 and not switch
  // to borderless printing.
  EXPECT_EQ(Dlg.PagePrinter().MarginLeft(), 10);
  EXPECT_EQ(Dlg.CountPages(), 0);
  Dlg.PageControl->setCurrentIndex(3);
  EXPECT_FALSE(Dlg.cmdPrint->isEnabled());
  // Calling the handler directly goes past the disabled button, so the handler itself has to
  // refuse when there is nothing to print.
  EXPECT_FALSE(Dlg.cmdPrintClick());
}

// The inner block closes and destroys the first dialog before the second one is created, so the
// values can only come from the settings store.
TEST(PrintDialog, SettingsAreReadBackAtTheNextStart) {
  {
    TVindral_PrintDlg Dlg;
    Dlg.chkSwap->setChecked(false);
    Dlg.edtSwapLevel->setValue(128);
    Dlg.edtSwapPath->setText("/tmp/auslagern");
    Dlg.resize(700, 600);
    Dlg.close();
  }
  // The fallback is 0, so a value that was never written shows up as a failure and not as 128.
  EXPECT_EQ(SettingsReadInteger("Vindral\\Print", "SwapLevel", 0), 128);
  TVindral_PrintDlg Again;
  EXPECT_FALSE(Again.chkSwap->isChecked());
  EXPECT_EQ(Again.edtSwapLevel->value(), 128);
  EXPECT_EQ(Again.edtSwapPath->text(), "/tmp/auslagern");
  EXPECT_EQ(Again.width(), 700);
}

// On a real display, driven by keys: the four pages, the preview following
// a change, page navigation and zoom. Screenshots go to the build tree's
// app/print/preview-shots.
TEST(PrintDialogOnScreen, FourPagesPreviewNavigationAndZoomByKeys) {
  // Keyboard focus and window activation depend on a window system, so the test is skipped on
  // platforms such as "offscreen".
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real display";
  PrintHost().OpenDialogFilter = [] { return std::string("Alle Bilder|*.png|PNG|*.png"); };
  const fs::path Dir = PictureFolder();
  const fs::path Pdf = TestFolder() / "schirm.pdf";
  auto Device = MakePdfPrinter(Pdf);
  TVindral_PrintDlg Dlg(nullptr, Device.get());
  Dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dlg));
  // The mnemonics reach only the active window.
  Dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Dlg));
  const QString Shots = QString(VINDRAL_BINARY_DIR) + "/app/print/preview-shots";
  QDir().mkpath(Shots);

  Dlg.edtDir->setFocus();
  QTest::keyClicks(Dlg.edtDir, QString::fromStdString(Dir.string()));
  Dlg.chkPrintDirectory->setFocus();
  // The space key makes the check box emit clicked(), so the scan starts through the dialog's own
  // connection and not through a direct call as in UseFolder().
  QTest::keyClick(Dlg.chkPrintDirectory, Qt::Key_Space);
  EXPECT_EQ(Dlg.Rows().size(), 5u);
  Dlg.chkPrintList->setFocus();
  QTest::keyClick(Dlg.chkPrintList, Qt::Key_Space);
  EXPECT_TRUE(Dlg.edtCol->isEnabled());
  Dlg.edtPicCount->setFocus();
  // The selected text is replaced by the key typed next; without the selection the 3 would be
  // added to the number already there.
  Dlg.edtPicCount->selectAll();
  QTest::keyClicks(Dlg.edtPicCount, "3");
  EXPECT_EQ(Dlg.edtPicCount->value(), 3);
  // Ctrl+Tab moves the tab widget on by one page. It is sent after the first three pages only,
  // because a fourth would wrap round to the first.
  for (int Page = 0; Page < 4; ++Page) {
    EXPECT_EQ(Dlg.PageControl->currentIndex(), Page);
    QApplication::processEvents();
    Dlg.grab().save(Shots + QString("/printdlg-page-%1.png").arg(Page + 1));
    if (Page < 3) QTest::keyClick(Dlg.PageControl, Qt::Key_Tab, Qt::ControlModifier);
  }
  ASSERT_EQ(Dlg.PageControl->currentIndex(), 3);
  EXPECT_EQ(Dlg.lblPageCount->text(), "Anzahl Seiten: 4");
  Dlg.cmdPreviewLayout->setFocus();
  QTest::keyClick(Dlg.cmdPreviewLayout, Qt::Key_Space);
  // The preview button builds the pages, after which the printer's own page count agrees with the
  // number shown in the label.
  EXPECT_FALSE(Dlg.NeedsRebuild());
  EXPECT_EQ(Dlg.PagePrinter().PageCount(), 4);
  // The preview opens on the first page, so there is nothing to go back to.
  EXPECT_FALSE(Dlg.cmdPrev->isEnabled());
  Dlg.grab().save(Shots + "/printdlg-layout-1.png");
  Dlg.cmdNext->setFocus();
  QTest::keyClick(Dlg.cmdNext, Qt::Key_Space);
  EXPECT_EQ(Dlg.PagePrinter().CurrentPage(), 2);
  Dlg.cmbPage->setFocus();
  Dlg.cmbPage->lineEdit()->selectAll();
  QTest::keyClicks(Dlg.cmbPage, "4");
  // The typed number takes effect with Return. Page 4 is the last one, so both buttons that lead
  // forward are disabled.
  QTest::keyClick(Dlg.cmbPage, Qt::Key_Return);
  EXPECT_EQ(Dlg.PagePrinter().CurrentPage(), 4);
  EXPECT_FALSE(Dlg.cmdNext->isEnabled());
  EXPECT_FALSE(Dlg.cmdLast->isEnabled());
  Dlg.cmbPage->lineEdit()->selectAll();
  QTest::keyClicks(Dlg.cmbPage, "x");
  QTest::keyClick(Dlg.cmbPage, Qt::Key_Return);
  EXPECT_EQ(Dlg.PagePrinter().CurrentPage(), 4);  // not a number: ignored
  // Looked up by its text, so the test does not depend on the place of the entry in the list.
  Dlg.cmbZoom->setCurrentIndex(Dlg.cmbZoom->findText("100%"));
  EXPECT_EQ(Dlg.PagePrinter().ZoomPercent(), 100u);
  QApplication::processEvents();
  Dlg.grab().save(Shots + "/printdlg-layout-4-100.png");
  Dlg.cmbZoom->setCurrentIndex(0);
  // The preview follows a change: one more copy means a new page count and
  // the empty page until the pages are built again.
  Dlg.edtPicCount->setValue(4);
  EXPECT_TRUE(Dlg.NeedsRebuild());
  // Five pictures four times are 20 cells, exactly five pages of four.
  EXPECT_EQ(Dlg.lblPageCount->text(), "Anzahl Seiten: 5");
  EXPECT_FALSE(Dlg.cmdNext->isEnabled());
  Dlg.cmdPreviewDetail->setFocus();
  QTest::keyClick(Dlg.cmdPreviewDetail, Qt::Key_Space);
  // The detail preview has to rebuild the outdated pages as well, not only the layout preview.
  EXPECT_EQ(Dlg.PagePrinter().PageCount(), 5);
  QApplication::processEvents();
  Dlg.grab().save(Shots + "/printdlg-detail-1.png");
}

// Through the private cupsd's queue: five pictures three times in the 2 x 2
// grid arrive as four pages.
TEST(CupsQueue, PrintDialogGridOfFivePicturesThriceGivesFourPages) {
  VINDRAL_START_PRIVATE_CUPS(Cups);
  PrintHost().OpenDialogFilter = [] { return std::string("Alle Bilder|*.png|PNG|*.png"); };
  const fs::path Dir = PictureFolder();
  // Declared before the dialog, which keeps using it through a pointer and so must be destroyed
  // first.
  TPrinter Device;
  Device.SetPrinterName(Cups->QueueName());
  // Stops here with the server's log if the queue cannot be used, because every later check would
  // fail for that reason alone.
  ASSERT_TRUE(Device.Available()) << Cups->ErrorLog();
  Device.SetResolution(300);
  TVindral_PrintDlg Dlg(nullptr, &Device);
  UseFolder(Dlg, Dir, false);
  ASSERT_EQ(Dlg.Rows().size(), 5u);
  Dlg.chkPrintList->click();
  Dlg.edtPicCount->setValue(3);
  Dlg.cmbInfo[0]->setCurrentIndex(1);
  ASSERT_TRUE(Dlg.cmdPrintClick());
  const fs::path Pdf = Cups->WaitForJobs(1);
  ASSERT_FALSE(Pdf.empty()) << Cups->ErrorLog();
  const ProcessResult Info = RunProcess({ToolPath("pdfinfo"), Pdf.string()});
  const std::size_t At = Info.Output.find("Pages:");
  ASSERT_NE(At, std::string::npos) << Info.Output;
  // "Pages:" has six characters, and std::stoi skips the blanks that follow it.
  EXPECT_EQ(std::stoi(Info.Output.substr(At + 6)), 4) << Info.Output;
  // The page count is checked for both kinds of queue, the text only where the job does not go
  // through cups-pdf.
  if (!Cups->UsesCupsPdf()) {
    const std::vector<std::string> Texts = PdfPageTexts(Pdf);
    ASSERT_EQ(Texts.size(), 4u);
    EXPECT_NE(Texts[0].find("a.png"), std::string::npos);
    EXPECT_NE(Texts[3].find("e.png"), std::string::npos);
  }
}

TEST(CupsQueue, PrintingToAFileKeepsTheChosenQueueForTheNextPrint) {
  VINDRAL_START_PRIVATE_CUPS(Cups);
  PrintHost().OpenDialogFilter = [] { return std::string("Alle Bilder|*.png|PNG|*.png"); };
  // A second queue that is not the default: the one the user chose.
  const ProcessResult Added =
      RunProcess({"/usr/sbin/lpadmin", "-h", Cups->Socket(), "-p", "Zweiter", "-E", "-v",
                  Cups->UsesCupsPdf() ? "cups-pdf:/Zweiter" : "pdfout:" + (Cups->OutputFolder() / "zweiter").string(),
                  "-m", "raw"});
  ASSERT_EQ(Added.ExitCode, 0) << Added.Errors;
  TPrinter Device;
  Device.SetPrinterName("Zweiter");
  // The name is read back before the dialog exists, so that the last check compares against a
  // queue that was really taken.
  ASSERT_EQ(Device.PrinterName(), "Zweiter") << Cups->ErrorLog();
  TVindral_PrintDlg Dlg(nullptr, &Device);
  UseFolder(Dlg, PictureFolder(), false);
  ASSERT_FALSE(Dlg.Rows().empty());
  const fs::path File = TestFolder() / "ausgabe.prn";
  Dlg.chkPrintToFile->setChecked(true);
  Dlg.edtPrintToFile->setText(QString::fromStdString(File.string()));
  ASSERT_TRUE(Dlg.cmdPrintClick());
  EXPECT_TRUE(fs::exists(File));
  // The file name belongs to this one print. If it stayed on the device the next print would go to
  // the file again, and if the queue were lost the next print would go to another printer.
  EXPECT_EQ(Device.OutputFileName(), "");
  EXPECT_EQ(Device.PrinterName(), "Zweiter");
}

// A queue whose description names its trays: the dialog offers them with
// the queue's default chosen, and the tray picked travels with the job.
TEST(CupsQueue, TheQueuesTraysAreOfferedAndThePickedOneTravelsWithTheJob) {
  VINDRAL_START_PRIVATE_CUPS(Cups);
  // The trays are added to an existing printer description, so that the rest of it is valid
  // without being written out here.
  std::ifstream Base("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd", std::ios::binary);
  if (!Base) GTEST_SKIP() << "cups-pdf's description is not installed";
  std::ostringstream Text;
  // In each choice the word before the slash is the value sent with the job and the text after it
  // is what the user sees. The default is the second choice, so a dialog that simply picks the
  // first entry is noticed.
  Text << Base.rdbuf()
       << "\n*OpenUI *InputSlot/Papierzufuhr: PickOne\n*OrderDependency: 20 AnySetup *InputSlot\n"
          "*DefaultInputSlot: Upper\n*InputSlot Auto/Automatische Wahl: \"\"\n*InputSlot Upper/Fach 1: \"\"\n"
          "*InputSlot Lower/Fach 2: \"\"\n*CloseUI: *InputSlot\n";
  const fs::path Ppd = TestFolder() / "faecher.ppd";
  // The temporary stream is closed at the end of this statement, so the file is complete when
  // lpadmin reads it.
  std::ofstream(Ppd, std::ios::binary) << Text.str();
  const ProcessResult Added =
      RunProcess({"/usr/sbin/lpadmin", "-h", Cups->Socket(), "-p", "Faecher", "-E", "-v",
                  Cups->UsesCupsPdf() ? "cups-pdf:/" + Cups->QueueName() : "pdfout:" + Cups->OutputFolder().string(),
                  "-P", Ppd.string()});
  ASSERT_EQ(Added.ExitCode, 0) << Added.Errors << Cups->ErrorLog();
  PrintHost().OpenDialogFilter = [] { return std::string("Alle Bilder|*.png|PNG|*.png"); };
  TPrinter Device;
  Device.SetPrinterName("Faecher");
  ASSERT_EQ(Device.PrinterName(), "Faecher") << Cups->ErrorLog();
  TVindral_PrintDlg Dlg(nullptr, &Device);
  QStringList Shown;
  for (int I = 0; I < Dlg.cmbPaperSource->count(); ++I) Shown << Dlg.cmbPaperSource->itemText(I);
  // The choices appear under their readable names and in the order of the description.
  EXPECT_EQ(Shown, QStringList({"Automatische Wahl", "Fach 1", "Fach 2"}));
  EXPECT_EQ(Dlg.cmbPaperSource->currentText(), "Fach 1");
  EXPECT_TRUE(Dlg.cmbPaperSource->isEnabled());
  Dlg.cmbPaperSource->setCurrentIndex(2);
  // setCurrentIndex() does not emit activated(), which Qt sends only for a choice made by the
  // user, so the signal is sent by hand. Entry 2 is "Fach 2", whose value is "Lower".
  emit Dlg.cmbPaperSource->activated(2);
  EXPECT_EQ(Device.InputSlot(), "Lower");
  EXPECT_EQ(CupsJobOptionsOf(QPrinter::DuplexAuto, QPrinter::Color, Device.InputSlot()).InputSlot, "Lower");
  UseFolder(Dlg, PictureFolder(), false);
  ASSERT_FALSE(Dlg.Rows().empty());
  // Taken before printing, because the wait at the end asks for a total number of jobs, not for
  // new ones.
  const size_t Before = Cups->Jobs().size();
  // A stopped queue holds the job with its attributes in the spool, where
  // the tray can be read before the job is printed and forgotten.
  ASSERT_EQ(RunProcess({"/usr/sbin/cupsdisable", "-h", Cups->Socket(), "Faecher"}).ExitCode, 0);
  ASSERT_TRUE(Dlg.cmdPrintClick());
  bool Found = false;
  // The job may reach the spool a little after the click returns, so the folder is read up to 50
  // times with 100 ms between, about five seconds in all.
  for (int Try = 0; Try < 50 && !Found; ++Try) {
    for (const auto& E : fs::directory_iterator(TestFolder() / "cups" / "spool"))
      if (E.path().filename().string().rfind("c", 0) == 0) {
        std::ifstream In(E.path(), std::ios::binary);
        const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        // The file is binary, but text values are stored in it byte for byte, so a plain search
        // finds the tray.
        Found = Found || Bytes.find("Lower") != std::string::npos;
      }
    if (!Found) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(Found) << "no job in the spool names the tray: " << Cups->Lpstat({"-o"});
  // The queue has to run again before the wait below, or the held job would never be printed.
  ASSERT_EQ(RunProcess({"/usr/sbin/cupsenable", "-h", Cups->Socket(), "Faecher"}).ExitCode, 0);
  EXPECT_FALSE(Cups->WaitForJobs(Before + 1).empty()) << Cups->ErrorLog();
  // A queue without trays offers only its own default again.
  Device.SetPrinterName(Cups->QueueName());
  TVindral_PrintDlg Plain(nullptr, &Device);
  EXPECT_EQ(Plain.cmbPaperSource->count(), 1);
  EXPECT_EQ(Plain.cmbPaperSource->currentText(), "Automatisch");
  // The tray picked for the other queue must be gone by now, or "Lower" would be sent to a queue
  // that does not know it.
  EXPECT_EQ(Device.InputSlot(), "");
}

// The browser source: its pictures in list order, with the descriptions
// typed in the browser printed in the information lines.
TEST(PrintDialog, BrowserSourceCarriesItsDescriptionsIntoTheInformationLines) {
  const fs::path Dir = PictureFolder();
  QMdiArea Area;
  Area.resize(900, 700);
  Area.show();
  TBrowserHost Host;
  // The browser opens as a child window of this area. The other two hooks are set to do nothing.
  Host.MdiArea = [&Area] { return &Area; };
  Host.OpenImageFile = [](const std::string&) {};
  Host.SetProgress = [](int) {};
  std::function<void(const std::string&)> OpenBrowser;
  std::function<bool()> BrowserOpen;
  // Fills in the two functions declared above; calling them earlier would throw, since an empty
  // std::function cannot be called.
  RegisterBrowseServices(Host, OpenBrowser, BrowserOpen);
  OpenBrowser(Dir.string());
  TVindral_Browser* B = FindBrowser();
  ASSERT_NE(B, nullptr);
  // qWait() keeps the event loop running so that loading can go on. The picture count is tested
  // too, because not loading may also mean not yet started. It gives up after 300 rounds of 20 ms,
  // about six seconds.
  for (int I = 0; I < 300 && (B->Loading() || B->Pictures().Count() < 5); ++I) QTest::qWait(20);
  int N = 0;
  for (TPicData* P = B->FirstPicture(0); P; P = B->NextPicture(0), ++N) {
    // The file name goes into the title, so each printed page can be matched to its picture.
    P->Title = "Titel " + P->FileName;
    P->Author = "Anna";
  }
  ASSERT_EQ(N, 5);

  const fs::path Pdf = TestFolder() / "browser.pdf";
  auto Device = MakePdfPrinter(Pdf);
  {
    TVindral_PrintDlg Dlg(nullptr, Device.get());
    // The dialog does not look for a browser itself but is told which sources exist. The sources
    // not named here stay off, which is why the box for loaded pictures is disabled.
    Dlg.SetSources({.BrowserOpen = BrowserOpen()});
    ASSERT_TRUE(Dlg.chkPrintBrowser->isEnabled());
    EXPECT_FALSE(Dlg.chkPrintLoaded->isEnabled());
    Dlg.chkPrintBrowser->click();
    ASSERT_EQ(Dlg.Rows().size(), 5u);
    EXPECT_EQ(Dlg.Rows()[0].Source, psBrowser);
    EXPECT_EQ(Dlg.Rows()[0].PixelWidth, 60);
    Dlg.cmbInfo[0]->setCurrentIndex(15);  // "Titel (Browser)"
    Dlg.cmbInfo[1]->setCurrentIndex(13);  // "Autor (Browser)"
    Dlg.chkInfoTitles->click();
    ASSERT_TRUE(Dlg.cmdPrintClick());
    // Unchecking the source takes its rows away again.
    Dlg.chkPrintBrowser->click();
    EXPECT_TRUE(Dlg.Rows().empty());
  }
  const std::vector<std::string> Texts = PdfPageTexts(Pdf);
  ASSERT_EQ(Texts.size(), 5u);
  // The first "Titel:" is the label that chkInfoTitles adds; the second belongs to the title set
  // above.
  EXPECT_NE(Texts[0].find("Titel: Titel a.png"), std::string::npos) << Texts[0];
  EXPECT_NE(Texts[0].find("Autor: Anna"), std::string::npos) << Texts[0];
  EXPECT_NE(Texts[4].find("Titel: Titel e.png"), std::string::npos) << Texts[4];
  // Closed while Area still exists, since the host's hook refers to it.
  Area.closeAllSubWindows();
}

TEST(PrintDialog, IgnoringTheBordersSetsEveryMarginToZeroAndBack) {
  const fs::path Pdf = TestFolder() / "rand.pdf";
  auto Device = MakePdfPrinter(Pdf);  // 18 pt unprintable on every side
  TVindral_PrintDlg Dlg(nullptr, Device.get());
  // 20 differs from the starting value of 10, so the last check can tell a restored entry from a
  // default.
  Dlg.edtLeft->setValue(20);
  Dlg.chkIgnoreBorders->click();
  EXPECT_TRUE(Dlg.PagePrinter().IgnoreGutter());
  for (double M : {Dlg.PagePrinter().MarginLeft(), Dlg.PagePrinter().MarginTop(), Dlg.PagePrinter().MarginRight(),
                   Dlg.PagePrinter().MarginBottom()})
    EXPECT_EQ(M, 0);
  // The field is locked while the borders are ignored, but its value is kept and comes back with
  // the second click.
  EXPECT_FALSE(Dlg.edtLeft->isEnabled());
  Dlg.chkIgnoreBorders->click();
  EXPECT_FALSE(Dlg.PagePrinter().IgnoreGutter());
  EXPECT_DOUBLE_EQ(Dlg.PagePrinter().MarginLeft(), 20);
  EXPECT_TRUE(Dlg.edtLeft->isEnabled());
}

TEST(PrintDialog, HeaderClickSortsByNameAscendingThenDescending) {
  PrintHost().OpenDialogFilter = [] { return std::string("Alle Bilder|*.png|PNG|*.png"); };
  const fs::path Dir = PictureFolder();
  TVindral_PrintDlg Dlg;
  UseFolder(Dlg, Dir, false);
  auto Names = [&] {
    std::string S;
    // The first letter identifies each picture, so the order of the rows fits in a short string.
    for (const TPrintPicData& R : Dlg.Rows()) S += fs::path(R.Name).filename().string().substr(0, 1);
    return S;
  };
  // Emitting the signal stands for a click on the column head. The first click on a column sorts
  // upwards, another on the same column turns the order round.
  emit Dlg.vdtPrint->header()->sectionClicked(3);
  EXPECT_EQ(Names(), "abcde");  // b.PNG among them: without case
  emit Dlg.vdtPrint->header()->sectionClicked(3);
  EXPECT_EQ(Names(), "edcba");
  // A different column starts upwards again and does not take over the descending order.
  emit Dlg.vdtPrint->header()->sectionClicked(1);
  EXPECT_EQ(Names(), "abcde");
  emit Dlg.vdtPrint->header()->sectionClicked(0);  // the thumbnail column sorts nothing
  EXPECT_EQ(Names(), "abcde");
}

// Printing to a file with no name asks for one; cancelling that question
// prints nothing rather than a file in the current folder.
TEST(PrintDialog, PrintToFileWithoutANameAsksAndACancelPrintsNothing) {
  PrintHost().OpenDialogFilter = [] { return std::string("Alle Bilder|*.png|PNG|*.png"); };
  const fs::path Dir = PictureFolder();
  // An empty folder is made the current one, so that a file written under any relative name would
  // be found there.
  const fs::path Here = TestFolder() / "hier";
  fs::create_directories(Here);
  // The current folder belongs to the whole process, so it is remembered and set back at the end
  // for the tests that follow.
  const QString OldCurrent = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(Here.string()));
  auto Device = MakePdfPrinter(TestFolder() / "unbenutzt.pdf");
  TVindral_PrintDlg Dlg(nullptr, Device.get());
  UseFolder(Dlg, Dir, false);
  ASSERT_FALSE(Dlg.Rows().empty());
  Dlg.chkPrintToFile->setChecked(true);
  Dlg.edtPrintToFile->clear();
  bool Asked = false;
  QTimer Closer;
  // cmdPrintClick() does not return while the question is open, so it has to be closed from within
  // its event loop. The timer looks every 50 ms for a modal window, notes whether its title is the
  // expected one and closes it. A later window with another title would set Asked back to false.
  QObject::connect(&Closer, &QTimer::timeout, [&Asked] {
    if (QWidget* W = QApplication::activeModalWidget()) {
      Asked = W->windowTitle() == "Druckdatei angeben";
      W->close();
    }
  });
  Closer.start(50);
  EXPECT_FALSE(Dlg.cmdPrintClick());
  // Stopped as soon as the click returns, so that it cannot close anything else.
  Closer.stop();
  EXPECT_TRUE(Asked);
  EXPECT_FALSE(fs::exists(Here / "Vindral.prn"));
  // Covers every other name the dialog might have made up, beyond the one checked above.
  EXPECT_TRUE(fs::is_empty(Here));
  QDir::setCurrent(OldCurrent);
}
