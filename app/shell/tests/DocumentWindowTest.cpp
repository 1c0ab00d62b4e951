// The document window: saving with date and resolution, keeping the old
// date, failed saves, the close questions and the busy guard.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMdiArea>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "app/document/Document.h"
#include "app/shell/Child.h"
#include "app/shell/LayerBand.h"
#include "app/shell/Main.h"
#include "app/shell/ShellRules.h"
#include "app/view/PxViewModel.h"
#include "imaging/io/IOMessages.h"

namespace vindral {
namespace {

using namespace ::vindral::testing;
namespace fs = std::filesystem;

// Shortcuts need an active window, so the window is activated and waited for before the key goes
// to the focused widget, or to the window itself if nothing has the focus. The wait is checked
// with EXPECT, so after a failure the key is still sent and the test carries on.
void Press(QWidget* Window, Qt::Key Key, Qt::KeyboardModifiers Modifiers) {
  Window->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(Window));
  QWidget* Target = QApplication::focusWidget();
  QTest::keyClick(Target ? Target : Window, Key, Modifiers);
}

// The order of a directory iterator is unspecified, so the names are sorted to be comparable with
// a fixed list.
std::vector<std::string> FolderNames(const fs::path& Dir) {
  std::vector<std::string> Names;
  for (const auto& E : fs::directory_iterator(Dir)) Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Marks the document changed as an edit would.
void Edit(TVindral_Child* D) {
  D->View()->IEBitmap()->SetRGB(0, 0, TRGB{1, 2, 3});
  D->View()->ImageChange();
}

// The edit comes first so that the cleared changed mark can be put down to the key press. The
// saved file is then read by outside tools, which makes the check independent of this program's
// own readers.
TEST(DocumentWindow, CtrlSWritesTheDateAndTheResolution) {
  VINDRAL_REQUIRE_TOOL("convert");
  VINDRAL_REQUIRE_TOOL("exiftool");
  VINDRAL_REQUIRE_TOOL("identify");
  const auto Photo = MakeImage("photo.jpg", 64, 48, 150);
  auto M = MakeMain();
  TVindral_Child* D = M->OpenImageFile(Photo.string());
  ASSERT_NE(D, nullptr);
  Edit(D);
  EXPECT_TRUE(D->Modified());
  Press(M.get(), Qt::Key_S, Qt::ControlModifier);
  Settle();
  EXPECT_FALSE(D->Modified());
  const std::string Today = QDate::currentDate().toString(QStringLiteral("yyyy:MM:dd")).toStdString();
  // exiftool's name of the EXIF tag DateTime (0x0132).
  const ProcessResult Exif = RunProcess({ToolPath("exiftool"), "-s3", "-EXIF:ModifyDate", Photo.string()});
  // The first ten characters are the date, as in yyyy:MM:dd. The time of day after them is left
  // out because it cannot be foreseen.
  EXPECT_EQ(Exif.Output.substr(0, 10), Today) << Exif.Output;
  const ProcessResult Res = RunProcess({ToolPath("identify"), "-format", "%x %y %U", Photo.string()});
  EXPECT_EQ(Res.Output, "150 150 PixelsPerInch");
}

// The file is made 400 days old, so a kept date and a new one cannot be confused. The same
// document is then saved plainly, which shows that the date was kept by this command and not by
// saving as such.
TEST(DocumentWindow, CtrlShiftSKeepsTheFilesDate) {
  VINDRAL_REQUIRE_TOOL("convert");
  const auto Photo = MakeImage("old.jpg", 32, 32);
  // On an even second: the file date helpers count in two-second steps.
  auto Old = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  // The clock's epoch is up to the library, so the count may be negative. An odd negative count
  // leaves -1, which also counts as true, and taking off one second makes either kind even.
  if (Old.time_since_epoch().count() % 2) Old -= std::chrono::seconds(1);
  fs::last_write_time(Photo, Old);
  // The date is read back instead of using Old, since the file system may store it less finely
  // than it was given.
  const auto Before = fs::last_write_time(Photo);
  auto M = MakeMain();
  TVindral_Child* D = M->OpenImageFile(Photo.string());
  ASSERT_NE(D, nullptr);
  // A disabled action would ignore its shortcut, and the key press below would then do nothing.
  ASSERT_TRUE(M->actFileSaveDate->isEnabled());
  Edit(D);
  Press(M.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  Settle();
  EXPECT_FALSE(D->Modified());
  const auto After = fs::last_write_time(Photo);
  EXPECT_LT(std::chrono::abs(After - Before), std::chrono::seconds(1));
  // A plain save gives the time of writing.
  Edit(D);
  D->SaveDocument(0);
  EXPECT_GT(fs::last_write_time(Photo) - Before, std::chrono::hours(24));
}

// Both rows fail for different reasons but must end alike: the exception reaches the caller, the
// bytes on disk are untouched and the document still counts as changed. The same failure is then
// met through the close question.
TEST(DocumentWindow, AFailedSaveKeepsTheOldFileAndTheEdit) {
  auto M = MakeMain();
  const fs::path Dir = TestFolder() / "out";
  fs::create_directory(Dir);
  const struct {
    const char* Name;
    int Width;
  } Cases[] = {
      // Wider than a JPEG can be: the writer gives up half-way.
      {"wide.jpg", 70000},
      // No writer for the extension.
      {"picture.xyz", 20},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const fs::path Target = Dir / C.Name;
    // Known contents are put under the target name first, so that a half-written or emptied file
    // would show.
    WriteFileBytes(Target, "the old file");
    TVindral_Child* D = M->CreateChild();
    D->show();
    D->NewDocument(C.Width, 2, 72, 0xFFFFFF);
    // The caption doubles as the file name, so SaveDocument writes to the target without a dialog.
    D->SetCaption(Target.string());
    Edit(D);
    EXPECT_THROW(D->SaveDocument(0), ESaveFailed);
    EXPECT_EQ(ReadFileBytes(Target), "the old file");
    EXPECT_TRUE(D->Modified());
    // The close question offers saving again (the untitled image through
    // the save dialog, which asks before replacing); a failed save keeps
    // the window.
    TBoxAnswers Answers({QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Ok});
    // The callback holds Target by reference, so it has to run during the close call below, while
    // this round of the loop lasts.
    OnNextDialog([&](QDialog* Dialog) {
      auto* F = qobject_cast<QFileDialog*>(Dialog);
      if (!F) return false;
      F->selectFile(QString::fromStdString(Target.string()));
      // accept is protected in QFileDialog, so it is called by name through the meta-object.
      QMetaObject::invokeMethod(F, "accept");
      return true;
    });
    EXPECT_FALSE(D->close());
    Settle();
    // This has to be an ASSERT, because the next check reads the third text and would run past the
    // end of a shorter list.
    ASSERT_EQ(Answers.Texts().size(), 3);
    EXPECT_TRUE(Answers.Texts()[2].contains(QString::fromStdString(Target.string())))
        << Answers.Texts()[2].toStdString();
    // A close that was called off must also take back the closing state, otherwise the window
    // would stay open while still marked as going away.
    EXPECT_FALSE(D->Closing());
    // Clearing the mark lets the window close without a question, for which no answer is left.
    D->SetModified(false);
    D->close();
  }
  // The folder holds just the two targets, so the failed saves left no partial or temporary file
  // beside them.
  EXPECT_EQ(FolderNames(Dir), (std::vector<std::string>{"picture.xyz", "wide.jpg"}));
}

// The steps build on each other: Cancel and a cancelled save dialog both keep the first document,
// which is then still there, changed, when the main window is closed with a second one beside it.
TEST(DocumentWindow, ClosingAChangedDocumentAsks) {
  auto M = MakeMain();
  TVindral_Child* D = M->CreateChild();
  D->show();
  D->NewDocument(20, 20, 72, 0);
  Edit(D);
  const QString Question = QStringLiteral("Bild Neu 1 wurde geändert. Speichern?");
  {
    TBoxAnswers Answers({QMessageBox::Cancel});
    M->actFileClose->trigger();
    Settle();
    EXPECT_EQ(Answers.Texts(), QStringList{Question});
    EXPECT_EQ(M->CountImageWindows(), 1);
  }
  {
    // Yes on an untitled image opens the save dialog; cancelling it keeps the window.
    TBoxAnswers Answers({QMessageBox::Yes});
    bool Proposed = false;
    OnNextDialog([&](QDialog* Dialog) {
      auto* F = qobject_cast<QFileDialog*>(Dialog);
      // An untitled image has to be proposed under its window name with the extension jpg.
      Proposed = F && !F->selectedFiles().isEmpty() && F->selectedFiles()[0].endsWith(QStringLiteral("Neu 1.jpg"));
      return false;
    });
    EXPECT_FALSE(D->close());
    Settle();
    EXPECT_TRUE(Proposed);
    EXPECT_TRUE(D->Modified());
  }
  // Closing the main window asks for each changed document.
  TVindral_Child* E = M->CreateChild();
  E->show();
  E->NewDocument(20, 20, 72, 0);
  Edit(E);
  {
    // No lets one document go and Cancel then stops the main window. The document already given up
    // stays closed, so one of the two windows is left.
    TBoxAnswers Answers({QMessageBox::No, QMessageBox::Cancel});
    EXPECT_FALSE(M->close());
    Settle();
    EXPECT_EQ(Answers.Texts().size(), 2);
    EXPECT_EQ(M->CountImageWindows(), 1);
  }
  {
    // One changed document remains, so a single question is asked before the main window closes.
    TBoxAnswers Answers({QMessageBox::No});
    EXPECT_TRUE(M->close());
    Settle();
    EXPECT_EQ(Answers.Texts().size(), 1);
  }
}

// Each click on the close box of a changed document asks, also the one after
// "Abbrechen" when the pointer did not move: the message box took the
// pointer's hover from the title bar.
TEST(DocumentWindow, EveryCloseBoxClickAsks) {
  auto M = MakeMain();
  TVindral_Child* D = M->CreateChild();
  D->show();
  D->NewDocument(20, 20, 72, 0);
  Edit(D);
  // The click needs the window's own title bar, so the window is put into its normal state with a
  // fixed size.
  D->showNormal();
  D->resize(300, 240);
  Settle();
  // Where the close box lies depends on the style. The option is filled in with the window's
  // flags, state and width, and the style is then asked for the rectangle, so no position is
  // written down here.
  QStyleOptionTitleBar Option;
  Option.initFrom(D);
  Option.titleBarFlags = D->windowFlags();
  Option.subControls = QStyle::SC_All;
  Option.titleBarState = D->windowState() | (D->isActiveWindow() ? Qt::WindowActive : Qt::WindowNoState);
  Option.rect = QRect(0, 0, D->width(), D->style()->pixelMetric(QStyle::PM_TitleBarHeight, &Option, D));
  const QRect Box = D->style()->subControlRect(QStyle::CC_TitleBar, &Option, QStyle::SC_TitleBarCloseButton, D);
  ASSERT_TRUE(Box.isValid());
  // There is one Cancel for every click of the loop, so the document stays open and changed for
  // the next round.
  TBoxAnswers Answers({QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel});
  for (int Click = 1; Click <= 3; ++Click) {
    // The pointer stays on the box: the question is answered without it.
    QTest::mouseMove(D, Box.center());
    QTest::mouseClick(D, Qt::LeftButton, Qt::NoModifier, Box.center());
    Settle(100);
    // The count has to rise by one with each click. A click that was swallowed would leave it
    // behind at once, and the message names that click.
    EXPECT_EQ(Answers.Texts().size(), static_cast<size_t>(Click)) << "click " << Click;
  }
  EXPECT_EQ(M->CountImageWindows(), 1);
}

TEST(DocumentWindow, ABusyDocumentRefusesToClose) {
  auto M = MakeMain();
  TVindral_Child* D = M->CreateChild();
  D->show();
  D->NewDocument(1500, 1500, 72, 0x00FF00);
  D->SetCaption((TestFolder() / "busy.bmp").string());
  // It starts as true so that the test also fails if the close request never arrives.
  bool ClosedWhileSaving = true;
  // The save's progress runs the message loop, where this close arrives.
  QTimer::singleShot(0, D, [&] { ClosedWhileSaving = D->close(); });
  D->SaveDocument(0);
  Settle();
  EXPECT_FALSE(ClosedWhileSaving);
  EXPECT_EQ(M->CountImageWindows(), 1);
  EXPECT_TRUE(fs::exists(TestFolder() / "busy.bmp"));
  // Once the save is over the same call succeeds. The document is saved, so no question comes and
  // no answer is prepared.
  EXPECT_TRUE(D->close());
}

// Blue covers red completely at the same size, so a merged file must be blue at any point. Saving
// merges for the file alone: the document keeps its two layers.
TEST(DocumentWindow, LayersAreSavedMergedAndStay) {
  VINDRAL_REQUIRE_TOOL("convert");
  const auto Base = MakeImage("base.jpg", 40, 30, 72, "red");
  const auto Top = MakeImage("top.png", 40, 30, 72, "blue");
  auto M = MakeMain();
  TVindral_Child* D = M->OpenImageFile(Base.string());
  ASSERT_NE(D, nullptr);
  const std::string Caption = D->Caption();
  ASSERT_TRUE(D->AddLayerFromFile(Top.string()));
  // The added file does not become the document's file.
  EXPECT_EQ(D->Caption(), Caption);
  EXPECT_EQ(D->View()->LayerCount(), 2);
  EXPECT_EQ(D->LayerNameAt(1), "Ebene 1");
  EXPECT_TRUE(D->Modified());
  D->SaveDocument(0);
  EXPECT_EQ(D->View()->LayerCount(), 2);
  EXPECT_FALSE(D->Modified());
  // The expression prints 1 if the pixel at 5,5 is strongly blue and hardly red. Limits are used
  // instead of exact values because JPEG changes colours slightly.
  const ProcessResult R =
      RunProcess({ToolPath("convert"), Base.string(), "-format", "%[fx:p{5,5}.b > 0.8 && p{5,5}.r < 0.2]", "info:"});
  EXPECT_EQ(R.Output, "1") << R.Output << R.Errors;
  EXPECT_EQ(ReadFileBytes(Top).empty(), false);
  // A file no reader knows is not added.
  WriteFileBytes(TestFolder() / "show.vss", "[Show]");
  TBoxAnswers Answers({QMessageBox::Ok});
  M->AddFileAsLayer((TestFolder() / "show.vss").string());
  Settle();
  EXPECT_EQ(Answers.Texts(), QStringList{QStringLiteral("Bildtyp wird nicht unterstützt!")});
  EXPECT_EQ(D->View()->LayerCount(), 2);
}

// The window keeps nothing of the document: what it shows and reports is
// the document's, and the main window's undo goes through the document.
TEST(DocumentWindow, IsAWindowOverItsDocument) {
  VINDRAL_REQUIRE_TOOL("convert");
  const auto Photo = MakeImage("shown.png", 10, 8, 72, "gray");
  auto M = MakeMain();
  TVindral_Child* D = M->OpenImageFile(Photo.string());
  ASSERT_NE(D, nullptr);
  TDocument& Doc = D->Document();
  EXPECT_EQ(D->windowTitle().toStdString(), Doc.FileName());
  // Addresses are compared, not contents: the view must work on the document's own model and
  // objects, since a copy would drift apart with the first edit.
  EXPECT_EQ(&Doc.Model(), &D->View()->Model());
  EXPECT_EQ(&Doc.Objects(), &D->View()->Objects());
  EXPECT_TRUE(Doc.HasFileName());
  EXPECT_FALSE(Doc.Modified());

  Edit(D);
  EXPECT_TRUE(Doc.Modified());
  // A raster operation leaves an undo step, which the main window's undo and redo then move
  // between the document's two lists.
  D->RasterProc().Negative();
  ASSERT_TRUE(Doc.CanUndo());
  EXPECT_TRUE(M->actEditUndo->isEnabled());
  M->EditUndo();
  EXPECT_TRUE(Doc.CanRedo());
  EXPECT_TRUE(M->actEditRedo->isEnabled());
  M->EditRedo();
  // The one step undone has been redone, so nothing is left to redo.
  EXPECT_FALSE(Doc.CanRedo());

  // A name the document is given is the window's title.
  Doc.SetFileName((TestFolder() / "renamed.png").string());
  EXPECT_EQ(D->Caption(), (TestFolder() / "renamed.png").string());
  EXPECT_EQ(D->windowTitle().toStdString(), D->Caption());
  D->SetModified(false);
}

// Half the file is cut away. The picture still opens at its full width of 60, with one warning and
// without counting as changed.
TEST(DocumentWindow, ATruncatedFileOpensWithAWarning) {
  VINDRAL_REQUIRE_TOOL("convert");
  const QString Warning = QString::fromUtf8(kMsgTruncatedFile);
  for (const char* Name : {"cut.bmp", "cut.ppm"}) {
    SCOPED_TRACE(Name);
    const auto File = MakeImage(Name, 60, 40);
    std::string Bytes = ReadFileBytes(File);
    WriteFileBytes(File, Bytes.substr(0, Bytes.size() / 2));
    auto M = MakeMain();
    {
      TBoxAnswers Answers({QMessageBox::Ok});
      TVindral_Child* D = M->OpenImageFile(File.string());
      Settle();
      ASSERT_NE(D, nullptr);
      EXPECT_EQ(Answers.Texts(), QStringList{Warning});
      EXPECT_EQ(D->View()->IEBitmap()->Width(), 60);
      EXPECT_FALSE(D->Modified());
    }
    // Added as a layer, the same.
    TBoxAnswers Answers({QMessageBox::Ok});
    // The warning does not stop the adding: the call still reports success.
    EXPECT_TRUE(M->ActiveDocument()->AddLayerFromFile(File.string()));
    Settle();
    EXPECT_EQ(Answers.Texts(), QStringList{Warning});
    M->ActiveDocument()->SetModified(false);
  }
}

TEST(DocumentWindow, AVideoOpensAsItsFirstFrameNamedAsAPicture) {
  VINDRAL_REQUIRE_TOOL("ffmpeg");
  const fs::path Clip = TestFolder() / "clip.avi";
  // ffmpeg makes a clip of three frames, 32 x 24, from its test pattern. The rest makes no sense
  // without it, so a failure ends the test here.
  ASSERT_EQ(RunProcess({ToolPath("ffmpeg"), "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=5",
                        "-frames:v", "3", "-c:v", "ffv1", Clip.string()})
                .ExitCode,
            0);
  auto M = MakeMain();
  TVindral_Child* D = M->OpenImageFile(Clip.string());
  Settle();
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D->View()->IEBitmap()->Width(), 32);
  // The document is named clip.jpg instead of clip.avi. Since saving goes to the document's name,
  // a still picture does not replace the video.
  EXPECT_EQ(D->Caption(), CanonicalFileName((TestFolder() / "clip.jpg").string()));
  D->SetModified(false);
}

// A new model already has its background layer, so two more make three. Opening the file brings
// all three, while adding it to another document brings one.
TEST(DocumentWindow, ALayersFileBringsItsLayersAndIsAddedMerged) {
  TPxViewModel Model;
  Model.Layer(0)->Bitmap()->Allocate(30, 20, px24RGB);
  Model.AddLayer();
  Model.AddLayer();
  TMemoryStream Stream;
  Model.SaveLayersToStream(Stream, kAllLayersWithPixels);
  std::string Bytes(static_cast<size_t>(Stream.Size()), '\0');
  // Writing leaves the position at the end of the stream, so it has to go back to the start before
  // the bytes can be read.
  Stream.SetPosition(0);
  Stream.Read(Bytes.data(), Stream.Size());
  const fs::path File = TestFolder() / "three.lyr";
  WriteFileBytes(File, Bytes);

  auto M = MakeMain();
  TVindral_Child* D = M->OpenImageFile(File.string());
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D->View()->LayerCount(), 3);
  EXPECT_EQ(D->LayerNameAt(0), "Hintergrund");
  EXPECT_EQ(D->LayerNameAt(2), "Ebene 2");
  // The counter stands at the number of the last named layer. The background has no number, so
  // three layers give 2.
  EXPECT_EQ(D->LayerCounter(), 2);
  QTreeWidget* Tree = M->LayerBand()->Tree();
  ASSERT_EQ(Tree->topLevelItemCount(), 3);
  // The tree lists the layers from the top down, so its first item is the layer with the highest
  // index.
  EXPECT_EQ(Tree->topLevelItem(0)->text(0), QStringLiteral("Ebene 2"));

  // Added to another document it is one more layer, merged.
  TVindral_Child* E = M->CreateChild();
  E->show();
  E->NewDocument(30, 20, 72, 0xFFFFFF);
  M->ActiveFormChanged();
  // The pointer is kept to show that adding puts a layer on top and does not rebuild the layers
  // already there.
  TPxLayer* Background = E->View()->Layer(0);
  ASSERT_TRUE(E->AddLayerFromFile(File.string()));
  EXPECT_EQ(E->View()->LayerCount(), 2);
  EXPECT_EQ(E->View()->Layer(0), Background);
  // The number comes from the receiving document's own counter, not from the names in the file.
  EXPECT_EQ(E->LayerNameAt(1), "Ebene 1");
  EXPECT_EQ(E->View()->Layer(1)->Bitmap()->Width(), 30);
  E->SetModified(false);
  D->SetModified(false);
}

// Plus and minus go to the next zoom step, as from 1500 to 2000 or from 100 to 50, and the
// asterisk returns to 100. At 5 the minus key changes nothing, as that is the lower end.
TEST(DocumentWindow, NumericPadKeysZoom) {
  auto M = MakeMain();
  TVindral_Child* D = M->CreateChild();
  D->show();
  D->NewDocument(200, 100, 72, 0);
  D->View()->SetZoom(1500);
  QTest::keyClick(D, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_DOUBLE_EQ(D->View()->Zoom(), 2000);
  QTest::keyClick(D, Qt::Key_Asterisk, Qt::KeypadModifier);
  EXPECT_DOUBLE_EQ(D->View()->Zoom(), 100);
  QTest::keyClick(D, Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_DOUBLE_EQ(D->View()->Zoom(), 50);
  D->View()->SetZoom(5);
  QTest::keyClick(D, Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_DOUBLE_EQ(D->View()->Zoom(), 5);
  D->SetModified(false);
}

}  // namespace
}  // namespace vindral
