// The main window with real keys: opening, the already-open question,
// drops, the command line, new images, settings across two starts and the
// Script menu.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "app/shell/Child.h"
#include "app/shell/Main.h"
#include "app/shell/NewDlg.h"
#include "app/shell/ShellServices.h"
#include "app/view/VUvidaZaDaze.h"
#include "foundation/controls/GammaPanel.h"
#include "foundation/controls/QHNumEdit.h"
#include "foundation/settings/SettingsStore.h"
#include "imaging/io/FileFormats.h"
#include "imaging/processing/RasterProc.h"

namespace vindral {
namespace {

using namespace ::vindral::testing;

// Chooses Files in the next open dialog.
void ChooseInOpenDialog(const std::vector<std::filesystem::path>& Files) {
  // The handler has to be in place before the key that opens the dialog is pressed, so callers
  // queue it first. It returns false for a dialog that is not a file dialog and touches nothing
  // there.
  OnNextDialog([Files](QDialog* D) {
    auto* F = qobject_cast<QFileDialog*>(D);
    if (!F) return false;
    EXPECT_EQ(F->windowTitle(), QStringLiteral("Bild laden"));
    QStringList Names;
    for (const auto& P : Files) Names << QStringLiteral("\"%1\"").arg(QString::fromStdString(P.string()));
    // The directory comes from the first path, so Files must not be empty. The names go in quoted
    // and joined by spaces, the form a file dialog takes for several files at once.
    F->setDirectory(QString::fromStdString(Files.front().parent_path().string()));
    F->selectFile(Names.join(' '));
    // QFileDialog declares accept() as protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(F, "accept");
    return true;
  });
}

// A key as the user types it: to the widget with the focus.
void Press(QWidget* Window, Qt::Key Key, Qt::KeyboardModifiers Modifiers) {
  // Qt reports a focus widget only while a window of the program is active, so activation is
  // waited for first. If no widget has the focus, the key goes to the window itself.
  Window->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(Window));
  QWidget* Target = QApplication::focusWidget();
  QTest::keyClick(Target ? Target : Window, Key, Modifiers);
}

// One recorded call of the RunScript service: the script, the function to start and the host's
// script parameters as they stood at the moment of the call.
struct TScriptRun {
  std::string Script, Function;
  std::vector<std::string> Arguments;
};

// Replaces the script runner with a recorder, so a test can compare what would have run without
// running it. A test that needs other behaviour assigns its own RunScript after SetUp, which
// replaces the recorder.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellServices().RunScript = [this](TScriptRunHost& H, const std::string& S, const std::string& F) {
      Runs.push_back({S, F, H.ScriptParams()});
    };
  }
  // The services outlive the fixture while their callbacks hold this or locals of a test.
  // Resetting them keeps a later test from calling into objects that are gone.
  void TearDown() override { ShellServices() = TShellServices(); }
  std::vector<TScriptRun> Runs;
};

TEST_F(MainWindow, CtrlOOpensTheFileAndASecondOpenAsksFirst) {
  VINDRAL_REQUIRE_TOOL("convert");
  const auto Photo = MakeImage("photo.jpg", 600, 400, 300);
  auto M = MakeMain();
  EXPECT_TRUE(M->windowTitle().startsWith(QStringLiteral("Der Vindral V")));
  ChooseInOpenDialog({Photo});
  Press(M.get(), Qt::Key_O, Qt::ControlModifier);
  Settle();
  ASSERT_EQ(M->CountImageWindows(), 1);
  TVindral_Child* First = M->ActiveDocument();
  ASSERT_NE(First, nullptr);
  // The caption is the canonical path, so the expected value is resolved the same way. A temporary
  // folder reached through a symbolic link would otherwise give a different text.
  EXPECT_EQ(First->Caption(), std::filesystem::canonical(Photo).string());
  // 600 pixels at 300 DPI are 600 / 300 * 2.54 = 5.08 cm, and 400 pixels are 3.387 cm, shown as
  // 3,39 with the German decimal comma.
  EXPECT_EQ(M->StatusText(2), QStringLiteral("Größe: 5,08 x 3,39 cm, 600 x 400 Pixel / DPI: 300"));
  EXPECT_FALSE(First->Modified());
  EXPECT_EQ(M->RecentFiles().Items().front(), First->Caption());

  {
    TBoxAnswers Answers({QMessageBox::No});
    ChooseInOpenDialog({Photo});
    Press(M.get(), Qt::Key_O, Qt::ControlModifier);
    // The question may come up only after the key press has returned, so it is awaited for up to
    // three seconds. The ASSERT below then guards the access to the first text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Answers.Texts().size() == 1; }, 3000));
    Settle();
    ASSERT_EQ(Answers.Texts().size(), 1);
    EXPECT_EQ(Answers.Texts()[0],
              QStringLiteral("Diese Datei wurde bereits von Ihnen geöffnet.\nWollen Sie eine weitere Instanz öffnen?"));
  }
  EXPECT_EQ(M->CountImageWindows(), 1);
  EXPECT_EQ(M->ActiveDocument(), First);
  {
    // The same file under another name is the same file.
    TBoxAnswers Answers({QMessageBox::Yes});
    // Makes the relative name below lead to the same photo. As text it differs from the first
    // window's caption, so the question appears only if the resolved files are compared.
    std::filesystem::current_path(Photo.parent_path());
    TVindral_Child* Second = M->OpenImageFile("./photo.jpg");
    EXPECT_NE(Second, First);
    EXPECT_NE(Second, nullptr);
    EXPECT_EQ(Answers.Texts().size(), 1);
  }
  EXPECT_EQ(M->CountImageWindows(), 2);
}

TEST_F(MainWindow, ANewImageWindowHoldsAPictureOfItsSize) {
  auto M = MakeMain();
  const struct {
    int Width, Height;
    // The last case asks for 0 x 0 and expects a picture of 1 x 1, because each side is raised to
    // at least one pixel. The pixel format must come through unchanged, for grey as well as for
    // colour.
    TPxPixelFormat Format;
  } Cases[] = {{30, 20, px24RGB}, {7, 3, px8g}, {0, 0, px24RGB}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Width) + " x " + std::to_string(C.Height));
    TVindral_Child* D = M->NewImageWindow(C.Width, C.Height, C.Format);
    ASSERT_NE(D, nullptr);
    TPxBitmap* B = D->View()->IEBitmap();
    EXPECT_EQ(B->Width(), std::max(C.Width, 1));
    EXPECT_EQ(B->Height(), std::max(C.Height, 1));
    EXPECT_EQ(B->PixelFormat(), C.Format);
    // Making the picture is no undoable step: a new window starts with an empty undo list.
    EXPECT_EQ(D->RasterProc().GetUndoCount(), 0);
  }
}

TEST_F(MainWindow, AFileNoReaderTakesIsRefused) {
  WriteFileBytes(TestFolder() / "show.vss", "[Show]\r\nA=1\r\n");
  auto M = MakeMain();
  TBoxAnswers Answers({QMessageBox::Ok});
  EXPECT_EQ(M->OpenImageFile((TestFolder() / "show.vss").string()), nullptr);
  Settle();
  // Comparing the whole list checks the wording and also that exactly one box appeared. The
  // refused file must leave no empty window behind either.
  EXPECT_EQ(Answers.Texts(), QStringList{QStringLiteral("Bildtyp wird nicht unterstützt!")});
  EXPECT_EQ(M->CountImageWindows(), 0);
}

TEST_F(MainWindow, ThreeDropsWithTheSecondMissingOpenOnlyTheFirst) {
  VINDRAL_REQUIRE_TOOL("convert");
  const auto A = MakeImage("a.png", 30, 20), C = MakeImage("c.png", 30, 20);
  // This path is only named and no file is written for it, so the second of the three drops is the
  // missing one.
  const auto B = TestFolder() / "b.png";
  auto M = MakeMain();
  TBoxAnswers Answers({QMessageBox::Ok});
  QMimeData Data;
  Data.setUrls({QUrl::fromLocalFile(QString::fromStdString(A.string())),
                QUrl::fromLocalFile(QString::fromStdString(B.string())),
                QUrl::fromLocalFile(QString::fromStdString(C.string()))});
  const QPoint At = M->rect().center();
  // A real drag enters the window before it drops, and Qt offers the drop only where the enter was
  // accepted. Both events are sent by hand here, so the acceptance is checked separately.
  QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(M.get(), &Enter);
  EXPECT_TRUE(Enter.isAccepted());
  QDropEvent Drop(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(M.get(), &Drop);
  Settle(100);
  // The missing file ends the whole drop: c.png exists but is not opened, and there is one
  // message. The command line behaves differently, where the files after a missing one are still
  // opened.
  EXPECT_EQ(Answers.Texts(), QStringList{QString::fromStdString("Die Datei " + B.string() + " existiert nicht!")});
  ASSERT_EQ(M->CountImageWindows(), 1);
  EXPECT_EQ(M->Documents()[0]->Caption(), std::filesystem::canonical(A).string());
}

TEST_F(MainWindow, CommandLineOpensImagesAndRunsScripts) {
  VINDRAL_REQUIRE_TOOL("convert");
  const std::string A = MakeImage("a.jpg", 40, 30).string(), B = MakeImage("b.jpg", 40, 30).string();
  const std::string X = (TestFolder() / "x.vis").string();
  WriteFileBytes(X, "procedure Main; begin end;");
  const std::string Missing = (TestFolder() / "gone.jpg").string();
  // The order of the arguments decides. With the script first, the image after it is a script
  // argument and no window opens; with the image first, the image opens and the script receives
  // only its own path. Switches such as /SCAN are left out of the script's arguments. A missing
  // image costs one message and the next one still opens.
  const struct {
    std::vector<std::string> Args;
    int Windows;
    std::vector<std::string> ScriptArgs;  // after the program path; empty: no run
    int Messages;
  } Cases[] = {
      {{A, B}, 2, {}, 0},       {{X, A}, 0, {X, A}, 0},
      {{A, X}, 1, {X}, 0},      {{"/SCAN", X, "/KRXDEBUG", B}, 0, {X, B}, 0},
      {{Missing, A}, 1, {}, 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args.front());
    // The recorder belongs to the fixture and is shared by all cases, so the runs of the case
    // before must go first.
    Runs.clear();
    // The answers are set up before the window because the message about a missing file can
    // already appear while it starts. Declared first, they are also destroyed last and cover the
    // window's end.
    TBoxAnswers Answers({QMessageBox::Ok});
    auto M = MakeMain(C.Args);
    Settle(100);
    EXPECT_EQ(M->CountImageWindows(), C.Windows);
    EXPECT_EQ(Answers.Texts().size(), C.Messages);
    if (C.Messages) {
      EXPECT_EQ(Answers.Texts()[0], QString::fromStdString("Datei " + Missing + " existiert nicht!"));
    }
    if (C.ScriptArgs.empty()) {
      EXPECT_TRUE(Runs.empty());
    } else {
      ASSERT_EQ(Runs.size(), 1u);
      EXPECT_EQ(Runs[0].Script, X);
      EXPECT_EQ(Runs[0].Function, "Main");
      // A script sees the program path in front of its own arguments, so for the case {X, A} the
      // full list is program path, X, A.
      std::vector<std::string> Expected{M->ProgramPath()};
      Expected.insert(Expected.end(), C.ScriptArgs.begin(), C.ScriptArgs.end());
      EXPECT_EQ(Runs[0].Arguments, Expected);
    }
    EXPECT_FALSE(M->BatchRun());
    // Clears the flag so that no document counts as unsaved when the window is destroyed at the
    // end of the case.
    for (TVindral_Child* D : M->Documents()) D->SetModified(false);
  }
}

TEST_F(MainWindow, NewImageInCentimetresAndItsSettingsComeBack) {
  auto M = MakeMain();
  OnNextDialog([](QDialog* D) {
    auto* N = qobject_cast<TVindral_New*>(D);
    if (!N) return false;
    // Resolution and unit are set before the sizes, because switching the unit converts the
    // numbers already in the fields. Width and height are then taken as centimetres.
    N->edtDPI->SetValue(300);
    N->cmbType->setCurrentIndex(1);
    N->edtWidth->SetValue(10);
    N->edtHeight->SetValue(5);
    N->GammaPanel->SetFirstColor(0x0000FF);
    QTest::keyClick(N, Qt::Key_Return);
    return true;
  });
  Press(M.get(), Qt::Key_N, Qt::ControlModifier);
  Settle();
  TVindral_Child* D = M->ActiveDocument();
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D->Caption(), "Neu 1");
  TPxBitmap* B = D->View()->IEBitmap();
  // 10 cm at 300 DPI are 10 / 2.54 * 300 = 1181.1 pixels, rounded to 1181; 5 cm are 590.55 and
  // round up to 591.
  EXPECT_EQ(B->Width(), 1181);
  EXPECT_EQ(B->Height(), 591);
  // The colour 0x0000FF is red: the lowest byte of a colour value is the red channel, so r is 255
  // and b is 0.
  EXPECT_EQ(B->GetRGB(5, 5).r, 255);
  EXPECT_EQ(B->GetRGB(5, 5).b, 0);
  EXPECT_EQ(D->View()->ViewDpiX(), 300);
  EXPECT_FALSE(D->Modified());
  EXPECT_FALSE(D->HasFileName());
  // Written after OK, read by the next dialog.
  TVindral_New Again;
  EXPECT_EQ(Again.cmbType->currentIndex(), 1);
  EXPECT_EQ(Again.DPI(), 300);
  EXPECT_DOUBLE_EQ(Again.edtWidth->Value(), 10);
  EXPECT_EQ(Again.Color(), 0x0000FF);
  int W = 0, H = 0;
  EXPECT_TRUE(Again.PixelSize(W, H));
  EXPECT_EQ(W, 1181);
}

TEST(NewImageDialog, SwitchingTheUnitConvertsBothSizes) {
  TVindral_New N;
  N.cmbType->setCurrentIndex(0);
  N.edtDPI->SetValue(300);
  N.edtWidth->SetValue(1181);
  N.edtHeight->SetValue(591);
  N.cmbType->setCurrentIndex(1);
  EXPECT_DOUBLE_EQ(N.edtWidth->Value(), 10);
  EXPECT_DOUBLE_EQ(N.edtHeight->Value(), 5);
  N.edtDPI->SetValue(72);
  // The sizes are entered again after the change of resolution, so the expected pixels don't
  // depend on what that change does to the fields.
  N.edtWidth->SetValue(10);
  N.edtHeight->SetValue(5.25);
  N.cmbType->setCurrentIndex(0);
  EXPECT_DOUBLE_EQ(N.edtWidth->Value(), 283);
  EXPECT_DOUBLE_EQ(N.edtHeight->Value(), 149);
}

TEST_F(MainWindow, SettingsWrittenAtClosingAreReadAtTheNextStart) {
  {
    // The first window lives in its own block, so it is closed and destroyed before the second one
    // reads the settings.
    auto M = MakeMain();
    M->setGeometry(50, 60, 900, 700);
    M->ToolSettings().BrushWidth = 42;
    M->SetAutoUndo(false);
    EXPECT_TRUE(M->windowTitle().endsWith(QStringLiteral("   (Automatisches Undo ist aus)")));
    M->close();
  }
  EXPECT_EQ(SettingsReadInteger("Vindral\\Main", "Width", 0), 900);
  EXPECT_EQ(SettingsReadInteger("Vindral\\Draw", "BrushWidth", 0), 42);
  // Plants values outside their ranges between the two starts. The next start must bring them back
  // as 3 and 0 instead of 99 and -5, while the valid brush width of 42 stays as it was.
  SettingsWriteInteger("Vindral\\Draw", "Peak", 99);
  SettingsWriteInteger("Vindral\\Draw", "Density", -5);
  auto M = MakeMain();
  EXPECT_EQ(M->ToolSettings().BrushWidth, 42);
  EXPECT_EQ(M->ToolSettings().Peak, 3);
  EXPECT_EQ(M->ToolSettings().Density, 0);
  EXPECT_FALSE(M->AutoUndo());
  EXPECT_TRUE(M->windowTitle().endsWith(QStringLiteral("   (Automatisches Undo ist aus)")));
  EXPECT_EQ(M->geometry().width(), 900);
}

// A script editor that answers the close question as told.
struct TFakeScriptEdit : TScriptEditPort {
  // Both pointers lead to locals of the test, which must outlive the editor because even its
  // destructor writes to the list. Refuse is read anew at each question, so the test can change
  // the answer after the editor has been handed over.
  std::vector<std::string>* Calls;
  bool* Refuse;
  TFakeScriptEdit(std::vector<std::string>* C, bool* R) : Calls(C), Refuse(R) {}
  ~TFakeScriptEdit() override { Calls->push_back("freed"); }
  void SetFileType(const std::string& Ext, const std::string& Description) override {
    Calls->push_back("type " + Ext + " " + Description);
  }
  bool QuerySave() override {
    Calls->push_back("query");
    return !*Refuse;
  }
  void SetClosing() override { Calls->push_back("closing"); }
};

TEST_F(MainWindow, TheScriptEditorIsAskedBeforeTheProgramCloses) {
  // Declared before the window, so both still exist when the window and its editor are destroyed.
  std::vector<std::string> Calls;
  bool Refuse = true;
  ShellServices().CreateScriptEdit = [&](QWidget*) { return std::make_unique<TFakeScriptEdit>(&Calls, &Refuse); };
  auto M = MakeMain();
  EXPECT_EQ(Calls, std::vector<std::string>{"type vis Vindral Image Script"});
  M->ToolSettings().BrushWidth = 77;
  EXPECT_FALSE(M->close());
  EXPECT_EQ(Calls.back(), "query");
  // Refused: nothing was written.
  EXPECT_EQ(SettingsReadInteger("Vindral\\Draw", "BrushWidth", 0), 0);
  Refuse = false;
  EXPECT_TRUE(M->close());
  // The refused close stops after its query. The second close asks again, announces the closing
  // and frees the editor, all before close() returns; the settings are written on this path too,
  // which is why the brush width reads 77 afterwards.
  EXPECT_EQ(Calls, (std::vector<std::string>{"type vis Vindral Image Script", "query", "query", "closing", "freed"}));
  EXPECT_EQ(SettingsReadInteger("Vindral\\Draw", "BrushWidth", 0), 77);
}

TEST_F(MainWindow, AScriptThatAsksForItClosesTheProgramAfterItsRun) {
  // The file has to exist before the window is made, since the Script menu takes its entries from
  // it. The new entry is the last one in the menu.
  WriteFileBytes(TestFolder() / "Scripts.ini", "[Install]\r\nEnde=@/end.vis\r\n");
  auto M = MakeMain();
  // Takes the place of the fixture's recorder. The script only raises the flag while it runs; the
  // window acts on it once the run has returned, so it is already hidden after trigger().
  ShellServices().RunScript = [&](TScriptRunHost&, const std::string&, const std::string&) {
    M->SetCloseAfterScript(true);
  };
  QAction* Entry = M->ScriptMenu()->actions().back();
  ASSERT_EQ(Entry->text(), QStringLiteral("Ende"));
  Entry->trigger();
  EXPECT_FALSE(M->isVisible());
}

TEST_F(MainWindow, NumericPadKeysInAToolBandEditZoomTheDocument) {
  auto M = MakeMain();
  TVindral_Child* D = M->CreateChild();
  D->show();
  D->NewDocument(200, 100, 72, 0);
  M->ActiveFormChanged();
  D->View()->SetZoom(100);
  TQHNumEdit* Edit = nullptr;
  // Edits in other windows, such as floating ones, are skipped, because the key test needs a
  // visible edit in the main window itself. With several matches the last one is used.
  for (auto* E : M->findChildren<TQHNumEdit*>())
    if (E->isVisible() && E->window() == M.get()) Edit = E;
  ASSERT_NE(Edit, nullptr);
  M->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(M.get()));
  Edit->setFocus();
  const QString Before = Edit->text();
  // Plus on the numeric pad goes to the document and not into the edit: the zoom doubles from 100
  // to 200 and the edit gives up the focus.
  QTest::keyClick(Edit, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_DOUBLE_EQ(D->View()->Zoom(), 200);
  EXPECT_FALSE(Edit->hasFocus());
  Edit->setFocus();
  // Without the keypad modifier, minus is an ordinary key. It must not zoom, and the edit's text
  // must stay as it was.
  QTest::keyClick(Edit, Qt::Key_Minus);
  EXPECT_EQ(Edit->text(), Before);
  EXPECT_DOUBLE_EQ(D->View()->Zoom(), 200);
  D->SetModified(false);
}

TEST_F(MainWindow, ScanCommandsColourBandAndStatusPanelsFollowTheirRules) {
  for (const bool Scanner : {false, true}) {
    SCOPED_TRACE(Scanner);
    // Captured by value, because the service stays installed after the loop variable is gone and
    // is used again for the window made below the loop.
    ShellServices().HasScanSource = [Scanner] { return Scanner; };
    auto M = MakeMain();
    EXPECT_EQ(M->actFileImportScan->isEnabled(), Scanner);
    EXPECT_EQ(M->actFileTwainAcquire->isEnabled(), Scanner);
    auto* Twain = M->findChild<QMenu*>(QStringLiteral("mnuTwain"));
    ASSERT_NE(Twain, nullptr);
    EXPECT_EQ(Twain->isEnabled(), Scanner);
  }
  auto M = MakeMain();
  auto* Colors = M->findChild<TGammaPanel*>();
  ASSERT_NE(Colors, nullptr);
  EXPECT_FALSE(Colors->isEnabled());
  TVindral_Child* D = M->CreateChild();
  D->show();
  D->NewDocument(20, 20, 72, 0);
  M->ActiveFormChanged();
  EXPECT_TRUE(Colors->isEnabled());
  M->resize(1000, 700);
  Settle();
  auto* First = M->findChild<QLabel*>(QStringLiteral("StatusPanel1"));
  auto* Second = M->findChild<QLabel*>(QStringLiteral("StatusPanel2"));
  ASSERT_TRUE(First && Second);
  // The first panel takes the width the others leave, so it follows the bar when the window is
  // resized. Settle() lets the new layout take effect before measuring.
  EXPECT_EQ(First->width(), M->statusBar()->width() - Second->width() - 400);
  D->SetModified(false);
}

TEST_F(MainWindow, ScriptMenuRunsEachEntrysOwnLine) {
  // Two entries share the caption Demo on purpose. The line starting with a dash becomes a
  // separator, and the second Demo names no function after a bar, so it starts Main.
  WriteFileBytes(TestFolder() / "Scripts.ini",
                 "[Install]\r\nDemo=@/Scripts/demo.vis|Start\r\n-Linie=\r\nDemo=@/other.vis\r\n");
  auto M = MakeMain();
  std::vector<QAction*> Entries;
  bool AfterSep = false;
  int Separators = 0;
  for (QAction* A : M->ScriptMenu()->actions()) {
    // Entries read from the file come after this separator; what stands before it belongs to the
    // fixed part of the menu and is not counted.
    if (A->objectName() == QStringLiteral("itmScriptSep1")) {
      AfterSep = true;
      continue;
    }
    if (!AfterSep) continue;
    if (A->isSeparator())
      ++Separators;
    else
      Entries.push_back(A);
  }
  ASSERT_EQ(Entries.size(), 2u);
  EXPECT_EQ(Separators, 1);
  EXPECT_EQ(Entries[0]->text(), QStringLiteral("Demo"));
  EXPECT_EQ(Entries[0]->statusTip(), QStringLiteral("Script Demo ausführen"));
  const std::string Folder = TestFolder().string();
  // The second entry is triggered first. If the entries were looked up by their caption, both
  // would run the same line; here each must give its own path, with @ replaced by the test folder.
  Entries[1]->trigger();
  Entries[0]->trigger();
  ASSERT_EQ(Runs.size(), 2u);
  EXPECT_EQ(Runs[0].Script, Folder + "/other.vis");
  EXPECT_EQ(Runs[0].Function, "Main");
  EXPECT_EQ(Runs[1].Script, Folder + "/Scripts/demo.vis");
  EXPECT_EQ(Runs[1].Function, "Start");
  EXPECT_EQ(Runs[1].Arguments, (std::vector<std::string>{M->ProgramPath(), Folder + "/Scripts/demo.vis"}));
  EXPECT_FALSE(M->BatchRun());
}

}  // namespace
}  // namespace vindral

namespace vindral {
namespace {

// Camera RAW (20) is built in; only a plug-in that reports RAW replaces it.
TEST_F(MainWindow, CameraRawStaysUnlessAPlugInTakesItOver) {
  ASSERT_NE(GetFileFormatInfo(20), nullptr);
  {
    auto M = ::vindral::testing::MakeMain();
    EXPECT_NE(GetFileFormatInfo(20), nullptr) << "no plug-in loaded";
  }
  std::vector<std::string> Asked;
  // Raw is the plug-in's answer whether it handles camera RAW. Only the library ending in
  // rawlib.so says so, which is enough to take format 20 out of the table.
  ShellServices().AddIOPlugin = [&](const std::string& Library, bool& Raw) {
    Asked.push_back(Library);
    Raw = Library.ends_with("rawlib.so");
    return Raw;
  };
  auto M = ::vindral::testing::MakeMain();
  EXPECT_EQ(Asked.size(), 3u);
  EXPECT_EQ(GetFileFormatInfo(20), nullptr);
}

}  // namespace
}  // namespace vindral

namespace vindral {
namespace {

using namespace ::vindral::testing;

// Has no script recorder, unlike the fixture above. It only drops the services, whose callbacks
// refer to locals of the tests.
class StartupOrder : public ::testing::Test {
 protected:
  void TearDown() override { ShellServices() = TShellServices(); }
};

// The first-frame figure comes from the paint that shows the picture: not
// from a paint of the empty view, and only once.
TEST_F(StartupOrder, ThePicturePaintIsReportedByThePaintThatShowsIt) {
  auto M = MakeMain();
  TVindral_Child* D = M->CreateChild();
  int Painted = 0;
  // Set before the window is shown, so a report from the paint of the still empty view would be
  // counted.
  D->View()->OnPicturePainted = [&] { ++Painted; };
  D->show();
  Settle();
  EXPECT_EQ(Painted, 0);
  D->NewDocument(40, 30, 72, 0xFF);
  Settle();
  EXPECT_EQ(Painted, 1);
  D->View()->viewport()->repaint();
  EXPECT_EQ(Painted, 1);
  // The callback is cleared after its one report, which is why the repaint before this line left
  // the count at 1.
  EXPECT_FALSE(D->View()->OnPicturePainted);
  D->SetModified(false);
}

// The scanner library is asked after the command line's files are open,
// unless a scan switch or a script needs the answer first.
TEST_F(StartupOrder, TheScannerIsAskedAfterTheFilesUnlessTheCommandLineNeedsIt) {
  const std::filesystem::path Photo = MakeImage("order.png", 30, 20);
  struct TCase {
    std::vector<std::string> Arguments;
    bool AskedBeforeTheFile;
  } Cases[] = {{{Photo.string()}, false}, {{"/scan", Photo.string()}, true}, {{"/SCAN", Photo.string()}, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Arguments.front());
    std::vector<std::string> Order;
    ShellServices().HasScanSource = [&] {
      // Instance() is checked for null because the question can come before a main window is
      // available. That counts as before the file, just like a window without documents.
      TVindral_Main* Main = TVindral_Main::Instance();
      Order.push_back(Main && Main->CountImageWindows() > 0 ? "scanner after" : "scanner before");
      return false;
    };
    auto M = MakeMain(C.Arguments);
    Settle(300);
    ASSERT_EQ(M->CountImageWindows(), 1);
    ASSERT_EQ(Order.size(), 1u);
    EXPECT_EQ(Order[0], C.AskedBeforeTheFile ? "scanner before" : "scanner after");
    EXPECT_FALSE(M->actFileImportScan->isEnabled());
  }
}

// The script editor is made once the first frame is out, or when a command
// asks for it earlier; a window closed before then has nothing to ask.
TEST_F(StartupOrder, TheScriptEditorIsMadeAfterTheFirstFrameOrOnFirstUse) {
  int Made = 0;
  ShellServices().CreateScriptEdit = [&](QWidget*) -> std::unique_ptr<TScriptEditPort> {
    ++Made;
    return nullptr;
  };
  {
    // Built directly and not through MakeMain(), because after MakeMain() the editor has already
    // been asked for, as the count at the end shows. Here nothing has been painted yet, so the
    // count is still 0.
    TMainOptions O;
    O.ProgramPath = (TestFolder() / "vindral").string();
    TVindral_Main M(O);
    EXPECT_EQ(Made, 0);
    EXPECT_TRUE(M.actScriptEdit->isEnabled());
    // The service returns no editor, yet the second call doesn't ask again: the window remembers
    // that it asked, not whether it got one.
    M.ScriptEdit();
    M.ScriptEdit();
    EXPECT_EQ(Made, 1);
  }
  auto M = MakeMain();
  EXPECT_EQ(Made, 2);
}

}  // namespace
}  // namespace vindral
