/*
 * Drives the puzzle designer, from its plain rule functions up to the whole window. The rule tests
 * call functions that need no widget; the others create a TfrmMain, act on it through its
 * accessors and read back the project, the preview or the enabled actions. Modal dialogs block the
 * call that opens them, so a timer is queued first, and its callback finds the active dialog,
 * fills it in and closes it. Modified is often cleared halfway, so that the next check sees only
 * the step under test. Further tests load the shared library as a host would and build a finished
 * puzzle on disk.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "foundation/controls/GammaPanel.h"
#include "puzzler/ColorButton.h"
#include "puzzler/DesignerRules.h"
#include "puzzler/FrmEdit.h"
#include "puzzler/Gradpan.h"
#include "puzzler/PuzzleDesigner.h"
#include "puzzler/PuzzlePicList.h"
#include "puzzler/SelectColor.h"

namespace vindral::puzzler {
namespace {

// An index equal to the count is the first one past the end, where PicAt must return null.
const TPicData* PicAtOutside(const TfrmMain& Designer) {
  return Designer.PicAt(Designer.PictureCount());
}

// The file lives in the caller's temporary folder and disappears with it, so Dir has to outlive
// every use of the returned path.
QString Picture(const QTemporaryDir& Dir, const QString& Name, int W, int H) {
  QImage Image(W, H, QImage::Format_RGB32);
  Image.fill(Qt::darkCyan);
  const QString Path = Dir.filePath(Name);
  EXPECT_TRUE(Image.save(Path, "PNG"));
  return Path;
}

TEST(PuzzleDesignerRules, OnlyOnePictureIsTaken) {
  // Of several pictures the first is taken, and only while the list is empty; an empty result
  // means that nothing is added.
  EXPECT_EQ(PictureToAdd(0, {"a", "b", "c"}), "a");
  EXPECT_EQ(PictureToAdd(1, {"a"}), "");
  EXPECT_EQ(PictureToAdd(0, {}), "");
}

TEST(PuzzleDesignerRules, DescriptionDialogStartsFromTheSelection) {
  struct Case {
    QStringList Paths, Descriptions;
    QString Name, Description;
  };
  // Name and description are judged separately. Two different paths give "<Verschiedene>" but keep
  // a description they share, while differing descriptions leave the text blank even for the same
  // path.
  const Case Cases[] = {
      {{"/a"}, {"eins"}, "/a", "eins"},
      {{"/a", "/a"}, {"eins", "eins"}, "/a", "eins"},
      {{"/a", "/b"}, {"eins", "eins"}, "<Verschiedene>", "eins"},
      {{"/a", "/a"}, {"eins", "zwei"}, "/a", ""},
      {{}, {}, "", ""},
  };
  for (const Case& C : Cases) {
    const TDescriptionStart Start = DescriptionStart(C.Paths, C.Descriptions);
    EXPECT_EQ(Start.Name, C.Name) << C.Paths.join(',').toStdString();
    EXPECT_EQ(Start.Description, C.Description) << C.Paths.join(',').toStdString();
  }
}

TEST(PuzzleDesignerRules, LogoLongerSideBecomes200) {
  struct Case {
    QSize In, Out;
  };
  // The shape is kept and nothing is enlarged: 400 x 100 is halved to 200 x 50, while 50 x 20
  // stays as it is.
  const Case Cases[] = {{{400, 100}, {200, 50}},
                        {{100, 400}, {50, 200}},
                        {{200, 200}, {200, 200}},
                        {{300, 300}, {200, 200}},
                        {{50, 20}, {50, 20}}};
  for (const Case& C : Cases) EXPECT_EQ(LogoSize(C.In), C.Out) << C.In.width() << "x" << C.In.height();
}

TEST(PuzzleDesignerRules, ActionsCaptionAndFileName) {
  // Building needs both a picture and a file name; the first two calls lack one of them each.
  // Saving depends on the change flag and is possible even with an empty, nameless project.
  EXPECT_FALSE(DesignerActions(1, "", false).Build);
  EXPECT_FALSE(DesignerActions(0, "/p.pzs", false).Build);
  EXPECT_TRUE(DesignerActions(1, "/p.pzs", false).Build);
  EXPECT_TRUE(DesignerActions(0, "", true).Save);
  EXPECT_EQ(DesignerCaption(""), "Puzzle erstellen - [Unbenannt]");
  EXPECT_EQ(DesignerCaption("/a/b.pzs"), "Puzzle erstellen - [/a/b.pzs]");
  // A foreign extension is replaced and a lacking one is added.
  EXPECT_EQ(ProjectFileName("/a/b.txt"), "/a/b.pzs");
  EXPECT_EQ(ProjectFileName("/a/b"), "/a/b.pzs");
  EXPECT_EQ(BackgroundTypeNames().size(), 11);
}

TEST(PuzzleDesigner, AddsOnlyTheFirstOfThreeAndNothingToAFullList) {
  QTemporaryDir Dir;
  TfrmMain Designer;
  EXPECT_EQ(Designer.Pages()->count(), 4);
  EXPECT_EQ(Designer.Pages()->tabText(3), "Texte / Logo");
  // All three files are written to disk here, because b.png is used again below once the list has
  // been emptied.
  Designer.AddImages({Picture(Dir, "a.png", 30, 20), Picture(Dir, "b.png", 10, 10), Picture(Dir, "c.png", 5, 5)});
  EXPECT_EQ(Designer.PictureCount(), 1);
  EXPECT_EQ(Designer.Project().Images.front().FileName, Dir.filePath("a.png"));
  EXPECT_TRUE(Designer.Modified());
  // Cleared so that the refused second picture can be shown to leave the project unmodified.
  Designer.SetModified(false);
  Designer.AddImages({Dir.filePath("b.png")});
  EXPECT_EQ(Designer.PictureCount(), 1);
  EXPECT_FALSE(Designer.Modified());
  // Removing the picture makes room for another.
  Designer.PictureList()->selectAll();
  Designer.DeleteSelectedImages();
  EXPECT_EQ(Designer.PictureCount(), 0);
  Designer.AddImages({Dir.filePath("b.png")});
  ASSERT_EQ(Designer.PictureCount(), 1);
  EXPECT_EQ(Designer.Project().Images.front().FileName, Dir.filePath("b.png"));
}

TEST(PuzzleDesigner, NewProjectShowsTheTealToWhiteGradientOfTypeFour) {
  TfrmMain Designer;
  // Moves away from type 4 first, so that the reset has something to restore.
  Designer.BackgroundType()->setCurrentIndex(0);
  Designer.ResetProject();
  EXPECT_EQ(Designer.BackgroundType()->currentIndex(), 4);
  EXPECT_EQ(Designer.Preview()->BackGroundEffect(), bdDown);
  EXPECT_EQ(Designer.Preview()->ColorStart(), 0x808000);
  EXPECT_EQ(Designer.Preview()->ColorEnd(), 0xFFFFFF);
  EXPECT_EQ(Designer.Color1Button()->Color(), 0x808000);
  EXPECT_FALSE(Designer.Modified());
  EXPECT_FALSE(Designer.SaveAction()->isEnabled());
  const QImage Shown = Designer.Preview()->grab().toImage();
  // bdDown runs from Farbe 2 (white) at the top to Farbe 1 (teal) at the bottom.
  EXPECT_GT(qRed(Shown.pixel(50, 3)), 240);
  // Teal has red 0 and green and blue 128. The sample rows lie a little inside the edges, so the
  // limits leave some room around the exact colours.
  EXPECT_LT(qRed(Shown.pixel(50, 77)), 20);
  EXPECT_GT(qBlue(Shown.pixel(50, 77)), 120);
}

TEST(PuzzleDesigner, TypeFollowsIntoThePreviewAndTypingEnablesSave) {
  TfrmMain Designer;
  // The list position is the TDirection value; position 7 is bdHorzIn.
  Designer.BackgroundType()->setCurrentIndex(7);
  EXPECT_EQ(Designer.Preview()->BackGroundEffect(), bdHorzIn);
  // Choosing a type counts as a change, so the flag is cleared to let the typed letter alone
  // enable saving.
  Designer.SetModified(false);
  QTest::keyClicks(Designer.DedicationEdit(), "x");
  EXPECT_TRUE(Designer.SaveAction()->isEnabled());
}

TEST(PuzzleDesigner, LargeLogoIsReducedTo200) {
  QTemporaryDir Dir;
  TfrmMain Designer;
  Designer.LoadLogo(Picture(Dir, "logo.png", 400, 100));
  EXPECT_EQ(Designer.LogoPicture().size(), QSize(200, 50));
  // The project keeps the path of the original file; just the picture held in memory is reduced.
  EXPECT_EQ(Designer.Project().Logo, Dir.filePath("logo.png"));
}

TEST(PuzzleDesigner, SaveAndOpenKeepTheProject) {
  QTemporaryDir Dir;
  TfrmMain Designer;
  Designer.AddImages({Picture(Dir, "a.png", 30, 20)});
  Designer.BackgroundType()->setCurrentIndex(9);
  ASSERT_TRUE(Designer.SaveProjectAs(Dir.filePath("p.pzs")));
  EXPECT_FALSE(Designer.Modified());
  // Saving gives the project its file name, which building needs besides a picture.
  EXPECT_TRUE(Designer.BuildAction()->isEnabled());
  // A second window has no memory of the first, so everything it shows must come from the file.
  TfrmMain Other;
  ASSERT_TRUE(Other.OpenProject(Dir.filePath("p.pzs")));
  EXPECT_EQ(Other.PictureCount(), 1);
  EXPECT_EQ(Other.Preview()->BackGroundEffect(), bdVertIn);
  EXPECT_EQ(Other.windowTitle(), "Puzzle erstellen - [" + Dir.filePath("p.pzs") + "]");
  EXPECT_FALSE(Other.Modified());
}

// Opening starts from the defaults: a value the file cannot give (a hand-made
// project with indices out of range) leaves the default, not what the
// previously open project had.
TEST(PuzzleDesigner, OpeningForgetsThePreviousProject) {
  QTemporaryDir Dir;
  TfrmMain Designer;
  Designer.AddImages({Picture(Dir, "a.png", 30, 20)});
  Designer.BackgroundType()->setCurrentIndex(9);
  // Puts values into the open project that must not show through once the next file is opened.
  TPuzzleProject Changed = Designer.Project();
  Changed.Magnetic = 1;
  Changed.Rotate = 0;
  Changed.ShowPic = 0;
  Designer.SetProject(Changed);
  const QString HandMade = Dir.filePath("b.pzs");
  QFile File(HandMade);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  // The background types run from 0 to 10, so 42 has no meaning; the three puzzle values are out
  // of range as well. The picture is valid, so the open itself succeeds.
  File.write("[Images]\r\nPic0=" + Dir.filePath("a.png").toLocal8Bit() +
             "\r\n[Background]\r\nType=42\r\n[Puzzle]\r\nMagnetic=5\r\nRotate=-3\r\nShowPic=9\r\n");
  File.close();
  ASSERT_TRUE(Designer.OpenProject(HandMade));
  const TPuzzleProject Opened = Designer.Project();
  // Comparing with a freshly constructed project keeps the test right if a default is changed.
  const TPuzzleProject Defaults;
  EXPECT_EQ(Opened.Magnetic, Defaults.Magnetic);
  EXPECT_EQ(Opened.Rotate, Defaults.Rotate);
  EXPECT_EQ(Opened.ShowPic, Defaults.ShowPic);
  EXPECT_EQ(Opened.Type, Defaults.Type);
  EXPECT_EQ(Designer.Preview()->BackGroundEffect(), bdDown);
  EXPECT_EQ(Designer.PictureCount(), 1);
}

// A listed picture that is no picture fails the open with the project error
// and leaves an empty, nameless project.
TEST(PuzzleDesigner, OpeningWithAnUnreadablePictureFails) {
  QTemporaryDir Dir;
  QFile NoPicture(Dir.filePath("kein.png"));
  ASSERT_TRUE(NoPicture.open(QIODevice::WriteOnly));
  NoPicture.write("kein Bild");
  NoPicture.close();
  const QString Path = Dir.filePath("p.pzs");
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  // The first picture is good and the second is not. The expected count of 0 shows that the good
  // one is dropped too.
  File.write("[Images]\r\nPic0=" + Picture(Dir, "a.png", 30, 20).toLocal8Bit() +
             "\r\nPic1=" + Dir.filePath("kein.png").toLocal8Bit() + "\r\n");
  File.close();
  TfrmMain Designer;
  QString Shown;
  // Must be queued before OpenProject, which does not return while its message box is open. The
  // box's own event loop runs the timer, and accept lets the call go on.
  QTimer::singleShot(50, [&] {
    if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      Shown = Box->text();
      Box->accept();
    }
  });
  EXPECT_FALSE(Designer.OpenProject(Path));
  EXPECT_EQ(Shown, QString::fromUtf8("Fehler beim Öffnen des Projektes!"));
  EXPECT_EQ(Designer.PictureCount(), 0);
  EXPECT_TRUE(Designer.ProjectName().isEmpty());
  EXPECT_FALSE(Designer.Modified());
}

// The colour is picked from the drawing-colour panel's ramp as well as typed:
// a pick shows its parts in the edits, an edit recolours the panel.
TEST(PuzzleDesigner, ColourDialogPicksFromThePanelAndTheEdits) {
  TfrmSelectColor Dialog;
  Dialog.SetSelectedColor(0x102030);
  auto* Panel = Dialog.findChild<TGammaPanel*>();
  ASSERT_NE(Panel, nullptr);
  EXPECT_FALSE(Panel->UseSecondColor());
  EXPECT_EQ(Panel->FirstColor(), 0x102030);
  // TColor has red in its lowest byte, so 0x3366CC splits into red CC, green 66 and blue 33.
  Panel->SetFirstColor(0x3366CC);
  // The boxes are found in the order red, green, blue; another order in the dialog would break the
  // index checks below.
  const auto Edits = Dialog.findChildren<QSpinBox*>();
  ASSERT_EQ(Edits.size(), 3);
  EXPECT_EQ(Edits[0]->value(), 0xCC);
  EXPECT_EQ(Edits[1]->value(), 0x66);
  EXPECT_EQ(Edits[2]->value(), 0x33);
  EXPECT_EQ(Dialog.SelectedColor(), 0x3366CC);
  // 10 is 0x0A and replaces the red byte only, which turns 0x3366CC into 0x33660A.
  Edits[0]->setValue(10);
  EXPECT_EQ(Panel->FirstColor(), 0x33660A);
  EXPECT_EQ(Dialog.SelectedColor(), 0x33660A);
}

// The list's entries are the slideshow list's: a thumbnail reduced without a
// filter to a longer side of 80, the original size in "Größe", the full
// path in "Name"; a file that is no picture is reported and not added.
TEST(PuzzleDesigner, PictureListTakesTheSlideshowEntries) {
  QTemporaryDir Dir;
  TfrmMain Designer;
  QFile NoPicture(Dir.filePath("kein.png"));
  ASSERT_TRUE(NoPicture.open(QIODevice::WriteOnly));
  NoPicture.write("kein Bild");
  NoPicture.close();
  QString Shown;
  // Queued first because AddImages waits inside the message box until this callback has accepted
  // it.
  QTimer::singleShot(50, [&] {
    if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      Shown = Box->text();
      Box->accept();
    }
  });
  Designer.AddImages({Dir.filePath("kein.png")});
  EXPECT_EQ(Shown, "Bilddatei " + Dir.filePath("kein.png") + " kann nicht geladen werden!");
  EXPECT_EQ(Designer.PictureCount(), 0);
  EXPECT_FALSE(Designer.Modified());

  Designer.AddImages({Picture(Dir, "breit.png", 160, 40)});
  ASSERT_EQ(Designer.PictureCount(), 1);
  const TPicData* P = Designer.PicAt(0);
  ASSERT_NE(P, nullptr);
  // The longer side of 160 shrinks to 80, so the factor is 2 and the height of 40 becomes 20.
  EXPECT_EQ(P->Thumbnail.size(), QSize(80, 20));
  EXPECT_EQ(P->OriginalWidth, 160);
  EXPECT_EQ(P->OriginalHeight, 40);
  EXPECT_EQ(PuzzleSizeText(*P), "160 x 40");
  QTreeWidget* List = Designer.PictureList();
  EXPECT_EQ(List->columnCount(), 3);
  EXPECT_EQ(List->headerItem()->text(2), QString::fromUtf8("Größe"));
  EXPECT_EQ(List->topLevelItem(0)->text(1), Dir.filePath("breit.png"));
  EXPECT_EQ(List->topLevelItem(0)->checkState(0), Qt::Checked);
  // Counting characters instead of measuring pixels keeps the expected widths independent of the
  // installed fonts.
  const auto Measure = [](const QString& S) { return int(S.size()); };
  // 92 is the thumbnail's width of 80 plus 12. Below, 12 is the 8 characters of "160 x 40" plus 4.
  EXPECT_EQ(PuzzleCellWidth(*P, 0, Measure), 92);
  EXPECT_EQ(PuzzleCellWidth(*P, 2, Measure), 12);
  EXPECT_EQ(PicAtOutside(Designer), nullptr);
}

// "Bildbeschreibung bearbeiten" is the designer's TfrmEdit: OK only after a
// change, at most 100 characters, and OK gives each selected entry the text.
TEST(PuzzleDesigner, DescriptionDialogGivesTheSelectionItsText) {
  TDescriptionStart Start{"/a/b.png", "alt"};
  TfrmEdit Edit(nullptr, Start);
  EXPECT_EQ(Edit.objectName(), "frmEdit");
  EXPECT_EQ(Edit.windowTitle(), "Bildbeschreibung bearbeiten");
  EXPECT_EQ(Edit.DescriptionEdit()->text(), "alt");
  EXPECT_EQ(Edit.DescriptionEdit()->maxLength(), 100);
  EXPECT_FALSE(Edit.OkButton()->isEnabled());
  // In Qt, setText emits textChanged but not textEdited, so the button has to react to the former
  // for this to pass.
  Edit.DescriptionEdit()->setText("neu");
  EXPECT_TRUE(Edit.OkButton()->isEnabled());

  QTemporaryDir Dir;
  TfrmMain Designer;
  Designer.AddImages({Picture(Dir, "a.png", 30, 20)});
  Designer.SetModified(false);
  // The dialog works on the selected entries, so the selection must be made before the button is
  // clicked.
  Designer.PictureList()->selectAll();
  // The click below returns only after the dialog is closed, so the dialog is filled in from this
  // timer. The ASSERT inside leaves the callback, not the test.
  QTimer::singleShot(50, [&] {
    auto* Dialog = qobject_cast<TfrmEdit*>(QApplication::activeModalWidget());
    ASSERT_NE(Dialog, nullptr);
    Dialog->DescriptionEdit()->setText("Am See");
    Dialog->accept();
  });
  // The button is looked up by its visible text, so renaming it in the window breaks this test.
  QPushButton* EditButton = nullptr;
  for (QPushButton* B : Designer.findChildren<QPushButton*>())
    if (B->text() == "Bildbeschreibung bearbeiten") EditButton = B;
  ASSERT_NE(EditButton, nullptr);
  EditButton->click();
  EXPECT_EQ(Designer.Project().Images.front().Description, "Am See");
  EXPECT_TRUE(Designer.Modified());
}

// The host's way in: load, call, unload, twice; each call starts untitled.
TEST(PuzzleDesigner, StartDLLThroughDlopenTwice) {
  const std::string Library = std::string(VINDRAL_BINARY_DIR) + "/bin/libPuzzler.so";
  // Under the sanitizers the library stays mapped after its dlclose: the
  // image library's format registry and plug-in list inside it, made never
  // to be destroyed, are lost at each unload, and with the library gone
  // LeakSanitizer could not even name them.
#if defined(__SANITIZE_ADDRESS__)
  constexpr int KeepMapped = RTLD_NODELETE;
#else
  constexpr int KeepMapped = 0;
#endif
  QWidget Owner;
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    // RTLD_NOW resolves every function at load time, so an unresolved one fails here with a
    // dlerror text and not in the middle of a call. RTLD_LOCAL keeps the library's symbols out of
    // later lookups.
    void* Handle = dlopen(Library.c_str(), RTLD_NOW | RTLD_LOCAL | KeepMapped);
    ASSERT_NE(Handle, nullptr) << dlerror();
    // dlsym knows nothing of types; this cast has to match the exported function's real signature.
    auto Start = reinterpret_cast<void (*)(QWidget*)>(dlsym(Handle, "StartDLL"));
    ASSERT_NE(Start, nullptr);
    QString Title;
    bool Empty = false;
    QTimer::singleShot(50, [&] {
      QWidget* Modal = QApplication::activeModalWidget();
      ASSERT_NE(Modal, nullptr);
      Title = Modal->windowTitle();
      // Empty turns true when the window contains at least one line edit.
      Empty = Modal->findChild<QLineEdit*>() != nullptr;
      Modal->close();
    });
    // Returns once the callback has closed the window, so Title and Empty are filled in by the
    // time they are checked.
    Start(&Owner);
    EXPECT_EQ(Title, "Puzzle erstellen - [Unbenannt]");
    EXPECT_TRUE(Empty);
    // The window must be gone before dlclose: its code lies in the library, and a leftover child
    // would be destroyed by Owner after the unload.
    EXPECT_TRUE(Owner.findChildren<QWidget*>().isEmpty());
    dlclose(Handle);
  }
}

}  // namespace
}  // namespace vindral::puzzler

namespace vindral::puzzler {
namespace {

// "Farbe 1" and "Farbe 2" through the colour dialog, as a user picks them.
TEST(PuzzleDesigner, GradientPreviewFollowsTheColourButtons) {
  TfrmMain Designer;
  Designer.show();
  // Brings the page with the index 2 to the front before the colour buttons are clicked.
  Designer.Pages()->setCurrentIndex(2);
  struct Case {
    TColorButton* Button;
    int Red, Green, Blue;
  };
  const Case Cases[] = {{Designer.Color1Button(), 200, 10, 20}, {Designer.Color2Button(), 0, 0, 250}};
  for (const Case& C : Cases) {
    // C is captured by reference. That holds because the mouse click below does not return before
    // the dialog is accepted, so the callback runs within the same round.
    QTimer::singleShot(50, [&] {
      auto* Dialog = qobject_cast<TfrmSelectColor*>(QApplication::activeModalWidget());
      ASSERT_NE(Dialog, nullptr);
      EXPECT_EQ(Dialog->windowTitle(), QString::fromUtf8("Farbe wählen"));
      const auto Edits = Dialog->findChildren<QSpinBox*>();
      ASSERT_EQ(Edits.size(), 3);
      Edits[0]->setValue(C.Red);
      Edits[1]->setValue(C.Green);
      Edits[2]->setValue(C.Blue);
      Dialog->accept();
    });
    QTest::mouseClick(C.Button, Qt::LeftButton);
  }
  // The parts are packed with red lowest: 200, 10 and 20 give 0x140AC8.
  const TColor Start = 200 | (10 << 8) | (20 << 16);
  const TColor End = 250 << 16;
  EXPECT_EQ(Designer.Color1Button()->Color(), Start);
  EXPECT_EQ(Designer.Preview()->ColorStart(), Start);
  EXPECT_EQ(Designer.Preview()->ColorEnd(), End);
  EXPECT_TRUE(Designer.Modified());
  const QImage Shown = Designer.Preview()->grab().toImage();
  EXPECT_GT(qBlue(Shown.pixel(50, 3)), 230);  // bdDown: Farbe 2 at the top
  // Near the bottom the colour is almost Farbe 1, whose red is 200; the limit of 180 allows for
  // the rows still missing to the edge.
  EXPECT_GT(qRed(Shown.pixel(50, 77)), 180);
  // The screenshots are optional and nothing is asserted about them. They come after all checks,
  // so the added picture cannot influence the results.
  const QString Folder = qEnvironmentVariable("VINDRAL_SCREENSHOT_DIR");
  if (!Folder.isEmpty()) {
    QTemporaryDir Dir;
    Designer.AddImage(Picture(Dir, "bild.png", 300, 200), "Eine Beschreibung");
    for (int Page = 0; Page < 4; ++Page) {
      Designer.Pages()->setCurrentIndex(Page);
      Designer.grab().save(Folder + "/puzzle_page" + QString::number(Page) + ".png");
    }
  }
}

}  // namespace
}  // namespace vindral::puzzler

namespace vindral::puzzler {
namespace {

TEST(PuzzleDesigner, BuildLeavesDataAndProgramBesideTheProject) {
  QTemporaryDir Dir;
  // One folder serves both as program folder and as project folder, so the player file and the
  // results lie side by side.
  QFile Player(Dir.filePath("Puzzler.bin"));
  ASSERT_TRUE(Player.open(QIODevice::WriteOnly));
  Player.write("PLAYER");
  // Closing writes the player's bytes to disk before the build reads them.
  Player.close();
  TfrmMain Designer;
  Designer.SetProgramFolder(Dir.path());
  Designer.AddImages({Picture(Dir, "a.png", 30, 20)});
  // The project needs a file name before the build, as the names p.pzf and p.exe are formed from
  // it.
  ASSERT_TRUE(Designer.SaveProjectAs(Dir.filePath("p.pzs")));
  ASSERT_TRUE(Designer.BuildPuzzle(true));
  QFile Data(Dir.filePath("p.pzf"));
  QFile Program(Dir.filePath("p.exe"));
  ASSERT_TRUE(Data.open(QIODevice::ReadOnly));
  ASSERT_TRUE(Program.open(QIODevice::ReadOnly));
  // The program must be the player's bytes followed by the whole data file, with nothing between
  // or after them.
  EXPECT_EQ(Program.readAll(), "PLAYER" + Data.readAll());
}

}  // namespace
}  // namespace vindral::puzzler
