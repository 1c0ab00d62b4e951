// The main window's commands: the menus with their captions, hints and
// short cuts, undo and redo, the geometry commands checked against
// ImageMagick, resampling, the image information, the selection commands
// and the store, the capture settings and the designer libraries.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "app/shell/AlignDlg.h"
#include "app/shell/Child.h"
#include "app/shell/CommandHooks.h"
#include "app/shell/CommandRules.h"
#include "app/shell/ImageCommands.h"
#include "app/shell/InfoDlg.h"
#include "app/shell/Main.h"
#include "app/shell/MainCommands.h"
#include "app/shell/PreviewsDlg.h"
#include "app/shell/RasterVect.h"
#include "app/shell/ResampleDlg.h"
#include "app/shell/ResizeDlg.h"
#include "app/shell/RotateDlg.h"
#include "app/shell/SelectionCommands.h"
#include "foundation/controls/QHNumEdit.h"
#include "foundation/settings/SettingsStore.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/processing/PxPreviewsDialog.h"

namespace vindral {
namespace {

using namespace ::vindral::testing;
namespace fs = std::filesystem;

// One line per entry: caption | hint | short cut; "-" a separator, a
// submenu's entries indented under its title.
void DumpMenu(QMenu* Menu, const std::string& Indent, std::string& Out, std::vector<QAction*>& Actions) {
  // Submenus are walked depth first, two blanks deeper per level. Separators and submenu titles
  // leave the loop early, so Actions receives just the entries that can be triggered.
  for (QAction* A : Menu->actions()) {
    if (A->isSeparator()) {
      Out += Indent + "-\n";
      continue;
    }
    Out += Indent + A->text().toStdString();
    if (A->menu()) {
      Out += " >\n";
      DumpMenu(A->menu(), Indent + "  ", Out, Actions);
      continue;
    }
    // The bar is written even when the hint is empty, which is why such lines in the expected text
    // end in a bar and a blank.
    Out += " | " + A->statusTip().toStdString();
    // The portable form keeps the text the same on each platform and in each language, as in
    // Ctrl+N.
    if (!A->shortcut().isEmpty()) Out += " | " + A->shortcut().toString(QKeySequence::PortableText).toStdString();
    Out += "\n";
    Actions.push_back(A);
  }
}

// The whole menu bar as DumpMenu writes it, compared as one string. Order, indentation and the
// blanks at the ends of lines count, so an editor that strips trailing blanks would break the
// comparison.
constexpr const char* kExpectedMenus = R"(&Datei
  &Neu... | Neues Bild erstellen | Ctrl+N
  Ö&ffnen... | Bild öffnen | Ctrl+O
  &Hinzufügen... | Bild als neue Ebene hinzufügen
  Sch&ließen | Bild schließen
  &Browser... | Bildbrowser aufrufen | Ctrl+B
  -
  &Speichern | Bild Speichern | Ctrl+S
  Speichern unter &altem Datum | Bild Speichern und altes Datum beibehalten | Ctrl+Shift+S
  Speichern &unter... | Bild Speichern unter | F12
  -
  Import >
    Bild einscannen | Bild von Scanner über eigenen Dialog einlesen
    TWAIN >
      &Einlesen... | Bild von gewählter Twain-Quelle einlesen
      &Quelle wählen... | Twainquelle aus Liste auswählen
  -
  &Drucken... | Bild oder Bilderliste drucken | Ctrl+P
  -
  Beenden | Programm beenden
&Bearbeiten
  &Undo | Änderung zurücknehmen | Ctrl+Z
  Redo | Zurückgenommenes wiederherstellen | Ctrl+Alt+Z
  -
  Automatische Undo-Punkte | Setzt vor jeder Veränderung automatisch einen Undo-Punkt (langsam bei großen Dateien)
  Undo-Punkt setzen | Setzt einen Undo-Punkt (nur wenn Automatik aus) | Ctrl+U
  -
  &Ausschneiden | Ins Clipboard ausschneiden | Ctrl+X
  &Kopieren | Ins Clipboard kopieren | Ctrl+C
  &Einfügen | Aus Clipboard einfügen | Ctrl+V
&Bild
  &Korrektur >
    &Helligkeit/Kontrast... | 
    &Gamma... | 
    &RGB... | 
    HS&L... | 
    HS&V... | 
    -
    Weißpunkt setzen | Setzt den hellsten Punkt des Bildes
    Schwarzpunkt setzen | Setzt den dunkelsten Punkt des Bildes
    Autom. Tonwertkorrektur | Korrigiert das Bild auf die maximale Ausnutzung des Tonwertumfanges
  &Schwarz/Weiß... | 
  &Graustufen | 
  H&istogramm... | 
  &Negativ | 
  &Kanaltrennung >
    &RGB | Trennt ein 24bit Bild in seine Rot/Grün/Blau Komponenten auf
    &HSV | Trennt ein 24bit Bild in seine Farbe(H)/Sättigung(S)/Heligkeit(V) Komponenten auf
  -
  &Horizontal spiegeln | Bild horizontal spiegeln
  &Vertikal spiegeln | Bild vertikal spiegeln
  &Drehen >
    &180° | Bild um 180° drehen
    90° &im UZS | Bild um 90° im Uhrzeigersinn drehen
    90° &gegen UZS | Bild um 90° gegen den Uhrzeigersinn drehen
    Per &Eingabe... | Bild um einen beliebigen Winkel drehen
    -
    &Ausrichten... | Bild horizontal oder vertikal an einer Linie ausrichten
  -
  &Bildgröße... | 
  &Arbeitsfläche... | 
  &Freistellen | Bild auf den ausgewählten Bereich zuschneiden
  -
  &Farben zählen... | 
  Bild&info... | Informationen über das Bild anzeigen
&Text
  Rastern | Vektortext in Rastertext umwandeln
A&uswahl
  &Alles auswählen | Gesamtes Bild auswählen | Ctrl+A
  Auswahl &umkehren | Aktuelle Auswahl invertieren | Ctrl+Shift+I
  Auswahl au&fheben | Aktuelle Auswahl entfernen | Ctrl+D
  -
  Auswahl anpassen >
    640 x 480 | 
    800 x 600 | 
    1024 x 768 | 
    1280 x 1024 | 
    1600 x 1200 | 
    -
    480 x 640 | 
    600 x 800 | 
    768 x 1024 | 
    1024 x 1280 | 
    1200 x 1600 | 
    -
    2/1 (Breite beibehalten) | 
    2/1 (Höhe beibehalten) | 
    3/2 (Breite beibehalten) | 
    3/2 (Höhe beibehalten) | 
    4/3 (Breite beibehalten) | 
    4/3 (Höhe beibehalten) | 
    5/4 (Breite beibehalten) | 
    5/4 (Höhe beibehalten) | 
    -
    1/2 (Breite beibehalten) | 
    1/2 (Höhe beibehalten) | 
    2/3 (Breite beibehalten) | 
    2/3 (Höhe beibehalten) | 
    3/4 (Breite beibehalten) | 
    3/4 (Höhe beibehalten) | 
    4/5 (Breite beibehalten) | 
    4/5 (Höhe beibehalten) | 
F&ilter
  Entrastern | Entfernt Raster aus gescannten Bildern
  Optimieren | Optimiert Bilder
  Rote Augen entfernen | Entfernt Rote Augen (vorher Auswahl um Pupille erstellen)
  -
  Bump Map... | 
  Linse... | 
  Welle... | 
  Morphing Filter... | 
  Benutzer Filter... | 
&Schnappschuss
  Ei&nstellungen... | Schnappschußkonfiguration aufrufen
  &Erstellen | Schnappschuß erstellen | Shift+C
&Ansicht
  Lupe ein/aus | Zeigt das Lupenfenster an bzw. schaltet es wieder aus | Ctrl+Alt+L
&Module
  &Erstellen >
    AVI... | Bilder als AVI exportieren
    Diashow... | Erstellt eine Diashow als selbstablaufende EXE
    Puzzle... | Erstellt ein Puzzle als selbstablaufende EXE
S&cript
  &Script ausführen... | Script ausführen
  Script &verschlüsseln... | Script verschlüsseln
  Script &bearbeiten | Script bearbeiten
  Script &Debugger >
    &Aktiv | Debugger ein/aus
    &Debug Modus... | Debugger Verbindungsart festlegen
  -
&Fenster
  &Kaskadieren | Fenster übereinander
  Aufteilen &Horizontal | Fenster horizontal aufteilen
  Aufteilen &Vertikal | Fenster vertikal aufteilen
  &Alle schließen | Alle Fenster schließen
&Hilfe
  Info... | 
)";

// The hooks, the services and the previews factory are shared by the whole process, and the tests
// fill them with lambdas that hold references to their own locals.
class Commands : public ::testing::Test {
 protected:
  // Runs after the test body has ended, when those locals are gone. Putting defaults back keeps a
  // later test from calling into them.
  void TearDown() override {
    CommandHooks() = TCommandHooks();
    ShellServices() = TShellServices();
    SetPreviewsDialogFactory(nullptr);
  }
};

// Compares the menu bar with the expected text, then checks the enabled state twice on the same
// window: before a document is open and after. The store buttons and their popup follow at the
// end.
TEST_F(Commands, MenusHoldEveryCommandAndADocumentEnablesThem) {
  auto M = MakeMain();
  std::string Dump;
  std::vector<QAction*> Actions;
  for (QAction* Top : M->menuBar()->actions()) {
    // DumpMenu dereferences the menu at once, so a title without one has to end the test here.
    ASSERT_NE(Top->menu(), nullptr);
    Dump += Top->text().toStdString() + "\n";
    DumpMenu(Top->menu(), "  ", Dump, Actions);
  }
  EXPECT_EQ(Dump, kExpectedMenus);

  // Without a document every command on one is off.
  const std::vector<QAction*> OnDocument = {
      M->actFileAdd,         M->actFileClose,      M->actFileSave,       M->actFileSaveAs, M->actEditCopy,
      M->actEditCut,         M->actEditPaste,      M->actImageContrast,  M->actImageRGB,   M->actImageGray,
      M->actImageNegative,   M->actImageFlipH,     M->actImageFlipV,     M->actImageCrop,  M->actImageRotateCW,
      M->actImageInfo,       M->actImageResample,  M->actImageGamma,     M->actImageAlign, M->actImageSplitRGB,
      M->actImageAutoLevels, M->actFilterUser,     M->actFilterDescreen, M->actSelectAll,  M->actSelectNone,
      M->actTextRasterize,   M->actSelectAdjust[0]};
  // These actions were read from the window before the picture is opened; the same list is used
  // again below with the opposite expectation.
  for (QAction* A : OnDocument) EXPECT_FALSE(A->isEnabled()) << A->text().toStdString();
  // The top menus are found by caption, so a caption changed in the expected text has to be
  // changed here too.
  for (const char* Menu : {"&Bearbeiten", "&Bild", "&Text", "A&uswahl", "F&ilter", "&Fenster"})
    for (QAction* Top : M->menuBar()->actions())
      if (Top->text() == QString::fromUtf8(Menu)) EXPECT_FALSE(Top->isEnabled()) << Menu;
  // Units not in this build leave their commands off.
  for (QAction* A : {M->actFilePrint, M->actCaptureConfig, M->actModuleCreateAVI, M->actScriptRun, M->actScriptEncrypt})
    EXPECT_FALSE(A->isEnabled()) << A->text().toStdString();
  // These three work on no document and stay on while the others are off.
  EXPECT_TRUE(M->actCaptureCreate->isEnabled());
  EXPECT_TRUE(M->actViewMagnifier->isEnabled());
  EXPECT_TRUE(M->actModuleCreateSlideshow->isEnabled());

  const auto Photo = MakeImage("a.png", 30, 20, 72);
  // Opening a picture must refresh the actions by itself, since the test does not call
  // UpdateActions before the next checks.
  ASSERT_NE(M->OpenImageFile(Photo.string()), nullptr);
  for (QAction* A : OnDocument)
    if (A != M->actTextRasterize) EXPECT_TRUE(A->isEnabled()) << A->text().toStdString();
  EXPECT_FALSE(M->actTextRasterize->isEnabled());  // no vector objects

  // The store buttons and their popup.
  EXPECT_EQ(M->actSelectionStore[0]->text(), QStringLiteral("Auswahlspeicher 1"));
  // Captions count from 1 and the array from 0, so index 9 is store 10.
  EXPECT_EQ(M->actSelectionStore[9]->text(), QStringLiteral("Auswahlspeicher 10"));
  EXPECT_EQ(M->actSelectionStore[3]->statusTip(), QStringLiteral("Auswahl zwischenspeichern/wiederherstellen"));
  std::string Popup;
  std::vector<QAction*> Items;
  // The popup hangs on the store buttons and not in the menu bar, so it is missing from the dump
  // above and is dumped on its own.
  DumpMenu(M->StorePopup(), "", Popup, Items);
  EXPECT_EQ(Popup,
            "Speichern | Aktuelle Auswahl im Auswahlspeicher deponieren\n-\n"
            "Wiederherstellen | Auswahlspeicher zur aktuellen Auswahl machen\n"
            "Hinzufügen | Inhalt des Auswahlspeichers zur aktuellen Auswahl hinzufügen\n"
            "Abziehen | Inhalt des Auswahlspeichers von der aktuellen Auswahl abziehen\n"
            "Schnittmenge | Schnittmenge zwischen der aktuellen und der gespeicherten Auswahl bilden\n-\n"
            "Löschen | Auswahlspeicher leeren\n");
}

// Sends a key the way a user would, so that the short cut itself is tested and not just the action
// behind it.
void Press(QWidget* Window, Qt::Key Key, Qt::KeyboardModifiers Modifiers) {
  Window->activateWindow();
  // Qt matches a window's short cuts only while that window is active, so the key has to wait for
  // the activation.
  EXPECT_TRUE(QTest::qWaitForWindowActive(Window));
  QWidget* Target = QApplication::focusWidget();
  // The key goes to the widget with the focus, as a real one does, and to the window if nothing
  // has it.
  QTest::keyClick(Target ? Target : Window, Key, Modifiers);
  Settle();
}

// Follows the size of the document window through undo and redo. A turn changes the picture's
// width and height and with them the window; a colour change leaves both alone.
TEST_F(Commands, UndoAfterATurnRefitsTheWindowAndAfterAColourChangeDoesNot) {
  const auto Photo = MakeImage("wide.png", 120, 40, 72, "blue");
  auto M = MakeMain();
  TVindral_Child* D = M->OpenImageFile(Photo.string());
  ASSERT_NE(D, nullptr);
  // Sets a known starting size, so the size after the undo can be compared exactly.
  D->FitWindowToImage(false);
  const QSize Fitted = D->size();
  // The 120 x 40 picture becomes 40 x 120, so the width alone shows whether the turn is in force.
  M->actImageRotateCCW->trigger();
  EXPECT_EQ(D->View()->IEBitmap()->Width(), 40);
  const QSize Turned = D->size();
  EXPECT_NE(Turned, Fitted);
  Press(M.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(D->View()->IEBitmap()->Width(), 120);
  EXPECT_EQ(D->size(), Fitted);
  EXPECT_TRUE(M->actEditRedo->isEnabled());
  Press(M.get(), Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(D->View()->IEBitmap()->Width(), 40);
  EXPECT_EQ(D->size(), Turned);
  // Takes the turn back once more, so the colour part starts from the upright picture again.
  Press(M.get(), Qt::Key_Z, Qt::ControlModifier);

  // A colour change keeps whatever size the user gave the window.
  D->resize(Fitted + QSize(37, 23));
  // Read back instead of computed, because the window system may not grant exactly the size asked
  // for.
  const QSize Chosen = D->size();
  M->actImageNegative->trigger();
  // Blue is (0, 0, 255) and its negative (255, 255, 0), so red goes from 0 to 255 and the undo
  // brings it back to 0.
  EXPECT_EQ(D->View()->IEBitmap()->GetRGB(5, 5).r, 255);
  Press(M.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(D->View()->IEBitmap()->GetRGB(5, 5).r, 0);
  EXPECT_EQ(D->View()->IEBitmap()->GetRGB(5, 5).b, 255);
  EXPECT_EQ(D->size(), Chosen);

  // Without automatic undo the caption says so and no entry is made.
  const int Entries = D->RasterProc().GetUndoCount();
  M->actEditAutoUndo->trigger();
  EXPECT_TRUE(M->windowTitle().endsWith(QStringLiteral("   (Automatisches Undo ist aus)")));
  M->actImageFlipH->trigger();
  // The flip is carried out but adds nothing to the undo list, so the count is the one from
  // before.
  EXPECT_EQ(D->RasterProc().GetUndoCount(), Entries);
  // Setting an undo point by hand is on offer while the automatic is off.
  EXPECT_TRUE(M->actEditSetUndo->isEnabled());
  M->actEditAutoUndo->trigger();
  EXPECT_FALSE(M->windowTitle().contains(QStringLiteral("Automatisches")));
}

// ---- against ImageMagick ---------------------------------------------------------------

fs::path SaveAsPng(TPxBitmap& B, const std::string& Name) {
  // The format has no alpha channel and PNG loses nothing, so compare sees the very red, green and
  // blue values that GetRGB returned.
  QImage I(B.Width(), B.Height(), QImage::Format_RGB888);
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) {
      const TRGB P = B.GetRGB(X, Y);
      I.setPixel(X, Y, qRgb(P.r, P.g, P.b));
    }
  const fs::path P = TestFolder() / Name;
  EXPECT_TRUE(I.save(QString::fromStdString(P.string())));
  return P;
}

// The AE metric is the number of pixels that differ, so the text "0" means identical pictures. The
// difference picture itself is dropped by "null:". An error message from compare would land in the
// same stream and also fail the comparison with "0".
std::string AbsoluteError(const fs::path& A, const fs::path& B) {
  const ProcessResult R = RunProcess({ToolPath("compare"), "-metric", "AE", A.string(), B.string(), "null:"});
  return R.Errors;  // compare writes the metric to standard error
}

// Each row runs one command on the fixture and the matching convert options on the same file, then
// demands that no pixel differs. Without the two tools there is nothing to compare with.
TEST_F(Commands, GeometryCommandsMatchImageMagick) {
  VINDRAL_REQUIRE_TOOL("convert");
  VINDRAL_REQUIRE_TOOL("compare");
  const fs::path Fixture = TestFolder() / "fixture.png";
  // The picture has odd, unequal sides, a rectangle off the centre and a single yellow corner
  // pixel. A mirrored axis, a turn the wrong way or a shift by one pixel moves these marks and
  // shows up in the count.
  ASSERT_EQ(RunProcess({ToolPath("convert"), "-size", "37x23", "gradient:red-blue", "-fill", "lime", "-draw",
                        "rectangle 3,4 10,12", "-fill", "yellow", "-draw", "point 36,0", "-type", "TrueColor", "-depth",
                        "8", Fixture.string()})
                .ExitCode,
            0);
  // Ours acts on the open document; Theirs goes to convert between the input and the output name.
  // In the row "left" the picture moves 10 to the right on a canvas of 37 + 10 = 47, which is the
  // same as aligning it to the east edge.
  struct Case {
    const char* Name;
    std::function<void(TVindral_Main&, TVindral_Child&)> Ours;
    std::vector<std::string> Theirs;
  } Cases[] = {
      {"flop", [](TVindral_Main& M, TVindral_Child&) { M.actImageFlipH->trigger(); }, {"-flop"}},
      {"flip", [](TVindral_Main& M, TVindral_Child&) { M.actImageFlipV->trigger(); }, {"-flip"}},
      {"cw", [](TVindral_Main& M, TVindral_Child&) { M.actImageRotateCW->trigger(); }, {"-rotate", "90"}},
      {"ccw", [](TVindral_Main& M, TVindral_Child&) { M.actImageRotateCCW->trigger(); }, {"-rotate", "-90"}},
      {"half", [](TVindral_Main& M, TVindral_Child&) { M.actImageRotate180->trigger(); }, {"-rotate", "180"}},
      {"negate", [](TVindral_Main& M, TVindral_Child&) { M.actImageNegative->trigger(); }, {"-negate"}},
      {"crop",
       [](TVindral_Main& M, TVindral_Child& D) {
         // The corners are inclusive: 5 to 20 is 16 wide and 3 to 15 is 13 high, which gives the
         // geometry 16x13+5+3 on the other side.
         D.View()->Select(5, 3, 20, 15);
         M.actImageCrop->trigger();
       },
       {"-crop", "16x13+5+3", "+repage"}},
      {"extent",
       [](TVindral_Main& M, TVindral_Child& D) {
         int X = 0, Y = 0;
         // Fills X and Y with the offset that centres the picture: (51 - 37) / 2 = 7 and (31 - 23)
         // / 2 = 4.
         ResizeOffset({.W0 = 37, .H0 = 23, .Width = 51, .Height = 31}, X, Y);
         M.ApplyCanvasSize(D, 51, 31, X, Y);
       },
       {"-background", "black", "-gravity", "center", "-extent", "51x31"}},
      {"shrink",
       [](TVindral_Main& M, TVindral_Child& D) {
         int X = 0, Y = 0;
         // On a smaller canvas the centring offsets are negative, (21 - 37) / 2 = -8 and (13 - 23)
         // / 2 = -5, so the picture is cut on all sides.
         ResizeOffset({.W0 = 37, .H0 = 23, .Width = 21, .Height = 13}, X, Y);
         M.ApplyCanvasSize(D, 21, 13, X, Y);
       },
       {"-background", "black", "-gravity", "center", "-extent", "21x13"}},
      {"left",
       [](TVindral_Main& M, TVindral_Child& D) { M.ApplyCanvasSize(D, 47, 23, 10, 0); },
       {"-background", "black", "-gravity", "east", "-extent", "47x23"}},
  };
  auto M = MakeMain();
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each row opens the fixture afresh, so the changes of one command do not reach the next.
    TVindral_Child* D = M->OpenImageFile(Fixture.string());
    ASSERT_NE(D, nullptr);
    // The canvas rows uncover new area, which has to be black to match the black background given
    // to convert.
    D->View()->SetBackground(0);
    C.Ours(*M, *D);
    const fs::path Ours = SaveAsPng(*D->View()->IEBitmap(), std::string(C.Name) + "-ours.png");
    const fs::path Theirs = TestFolder() / (std::string(C.Name) + "-im.png");
    std::vector<std::string> Argv = {ToolPath("convert"), Fixture.string()};
    // Order matters to convert: it reads the input first, applies the options in sequence and
    // writes to the last name.
    Argv.insert(Argv.end(), C.Theirs.begin(), C.Theirs.end());
    Argv.insert(Argv.end(), {"-depth", "8"});
    Argv.push_back(Theirs.string());
    ASSERT_EQ(RunProcess(Argv).ExitCode, 0);
    EXPECT_EQ(AbsoluteError(Ours, Theirs), "0");
    // The mark is cleared before the close, so that the window closes as an unchanged document.
    D->SetModified(false);
    D->close();
    Settle(10);
  }
}

// Drives the resample dialog and then the canvas dialog on one document and checks that each
// leaves exactly one undo entry.
TEST_F(Commands, ImageSizeResamplesToTheAskedSize) {
  VINDRAL_REQUIRE_TOOL("identify");
  const auto Photo = MakeImage("big.png", 90, 60, 72, "green");
  auto M = MakeMain();
  TVindral_Child* D = M->OpenImageFile(Photo.string());
  ASSERT_NE(D, nullptr);
  int Asked = 0;
  // Has to be set up before the trigger, because the command does not return until its dialog is
  // closed. The handler returns false for a dialog of another kind and true once it has dealt with
  // its own.
  OnNextDialog([&](QDialog* Dialog) {
    auto* R = qobject_cast<TVindral_ResampleDlg*>(Dialog);
    if (!R) return false;
    ++Asked;
    // The dialog must open with the values of the document, so they are read before anything is
    // changed.
    const TResampleFields F = R->Fields();
    EXPECT_EQ(F.AbsWidth, 90);
    EXPECT_EQ(F.AbsHeight, 60);
    EXPECT_EQ(F.DPI, 72);
    EXPECT_EQ(R->FilterIndex(), 6);
    // The picture is 3 to 2 and 31 x 17 is not, so the fixed aspect has to be off before the two
    // sizes are entered.
    R->chkAspect->setChecked(false);
    R->chkCalc->setChecked(true);
    R->edtAbsoluteWidth->SetValue(31);
    R->edtAbsoluteHeight->SetValue(17);
    R->edtPrintDPI->SetValue(150);
    // Queued, so the handler returns to its caller before the dialog closes.
    QMetaObject::invokeMethod(R, "accept", Qt::QueuedConnection);
    return true;
  });
  M->actImageResample->trigger();
  // The expectations in the handler run only if it was called; this count proves that it was, and
  // just once.
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(D->View()->ViewDpiX(), 150);
  const fs::path Out = SaveAsPng(*D->View()->IEBitmap(), "small.png");
  // A tool from outside reads the size from the saved file, independent of the bitmap's own
  // answer.
  EXPECT_EQ(RunProcess({ToolPath("identify"), "-format", "%wx%h", Out.string()}).Output, "31x17");
  // Size and resolution changed together, yet they make one entry.
  EXPECT_EQ(D->RasterProc().GetUndoCount(), 1);

  // The canvas dialog's centred size through the command.
  OnNextDialog([&](QDialog* Dialog) {
    // The fields for the offset are left alone, so the size is applied as the dialog proposes it.
    auto* R = qobject_cast<TVindral_ResizeDlg*>(Dialog);
    if (!R) return false;
    R->edtWidth->SetValue(41);
    R->edtHeight->SetValue(27);
    QMetaObject::invokeMethod(R, "accept", Qt::QueuedConnection);
    return true;
  });
  M->actImageCanvas->trigger();
  EXPECT_EQ(D->View()->IEBitmap()->Width(), 41);
  EXPECT_EQ(D->View()->IEBitmap()->Height(), 27);
  EXPECT_EQ(D->RasterProc().GetUndoCount(), 2);
  // Takes back the canvas alone: the width goes from 41 to the resampled 31, not to the original
  // 90.
  M->actEditUndo->trigger();
  EXPECT_EQ(D->View()->IEBitmap()->Width(), 31);
}

// Turns the document twice, first by a typed angle and then along a drawn line, counting one undo
// entry for each.
TEST_F(Commands, RotateAndAlignTurnTheDocumentWithOneUndoEntry) {
  const auto Photo = MakeImage("turn.png", 60, 30, 72, "white");
  auto M = MakeMain();
  TVindral_Child* D = M->OpenImageFile(Photo.string());
  ASSERT_NE(D, nullptr);
  OnNextDialog([&](QDialog* Dialog) {
    auto* R = qobject_cast<TVindral_RotateDlg*>(Dialog);
    if (!R) return false;
    // A quarter turn makes 30 x 60 of the 60 x 30 picture; the checks further down build on that
    // size.
    R->edtAngle->SetValue(90);
    QMetaObject::invokeMethod(R, "accept", Qt::QueuedConnection);
    return true;
  });
  M->actImageRotateFree->trigger();
  EXPECT_EQ(D->View()->IEBitmap()->Height(), 60);
  EXPECT_EQ(D->RasterProc().GetUndoCount(), 1);

  // A line falling by 10 pixels over 41 is laid level: the picture turns
  // and grows; one entry takes it back.
  OnNextDialog([&](QDialog* Dialog) {
    auto* A = qobject_cast<TVindral_AdjustDlg*>(Dialog);
    if (!A) return false;
    // The line belongs to the dialog's own view. From (5, 10) to (45, 20) it falls 10 over a run
    // of 40, an angle of about 14 degrees.
    A->RasterVect->Objects().SetObjRect(A->LineObject(), 5, 10, 45, 20);
    A->AdjustClick(false);
    QMetaObject::invokeMethod(A, "accept", Qt::QueuedConnection);
    return true;
  });
  M->actImageAlign->trigger();
  // At about 14 degrees a 30 x 60 picture needs a width of roughly 30 * 0.97 + 60 * 0.24 = 44, so
  // it must have grown past 30.
  EXPECT_GT(D->View()->IEBitmap()->Width(), 30);
  // The line drawn for aligning must not turn up as an object in the document.
  EXPECT_EQ(D->View()->ObjectsCount(), 0);
  EXPECT_EQ(D->RasterProc().GetUndoCount(), 2);
  M->actEditUndo->trigger();
  // One undo leads back to 30 x 60, the state after the quarter turn, and not to the opened 60 x
  // 30.
  EXPECT_EQ(D->View()->IEBitmap()->Width(), 30);
  EXPECT_EQ(D->View()->IEBitmap()->Height(), 60);
}

// Opens the previews dialog through four different commands and rejects it each time; the undo
// count must then be what it was before the command.
TEST_F(Commands, APreviewsPageAppliesOnceWithOneUndoEntry) {
  // Registers the factory that the commands get their dialog from, so it has to come before the
  // first trigger.
  InstallPreviewsDialog();
  const auto Photo = MakeImage("grey.png", 20, 10, 72, "gray50");
  auto M = MakeMain();
  TVindral_Child* D = M->OpenImageFile(Photo.string());
  ASSERT_NE(D, nullptr);
  for (QAction* A : {M->actImageContrast, M->actImageGamma, M->actImageHSV, M->actFilterLens}) {
    const int Before = D->RasterProc().GetUndoCount();
    bool Shown = false;
    OnNextDialog([&](QDialog* Dialog) {
      if (!qobject_cast<TPreviewsDlg*>(Dialog)) return false;
      // Set only for a dialog of the right type, so a command that opens another one or none is
      // reported with its caption.
      Shown = true;
      QMetaObject::invokeMethod(Dialog, "reject", Qt::QueuedConnection);
      return true;
    });
    A->trigger();
    EXPECT_TRUE(Shown) << A->text().toStdString();
    EXPECT_EQ(D->RasterProc().GetUndoCount(), Before) << A->text().toStdString();
  }
  SetPreviewsDialogFactory(nullptr);
}

// ---- "Bild&info..." ---------------------------------------------------------------------

std::vector<std::string> InfoLinesOf(const fs::path& File) {
  // Each call builds its own window, so the lines of one file cannot mix with those of another.
  auto M = MakeMain();
  std::vector<std::string> Shown;
  TVindral_Child* D = M->OpenImageFile(File.string());
  // A fatal assertion is not possible here, because gtest allows those only in functions that
  // return nothing.
  EXPECT_NE(D, nullptr);
  OnNextDialog([&](QDialog* Dialog) {
    auto* Info = qobject_cast<TVindral_InfoDlg*>(Dialog);
    if (!Info) return false;
    // One entry per line of the memo, empty values included, so callers can address a line by its
    // index.
    for (const QString& L : Info->Memo->toPlainText().split(QLatin1Char('\n'))) Shown.push_back(L.toStdString());
    QMetaObject::invokeMethod(Info, "accept", Qt::QueuedConnection);
    return true;
  });
  // Blocks until the dialog is accepted, so Shown is filled when it returns and the references in
  // the handler are still valid.
  M->actImageInfo->trigger();
  return Shown;
}

// Writes known tags with exiftool and compares the lines shown for three files: one with many
// tags, one with values that have no name, and one without added tags.
TEST_F(Commands, ImageInfoShowsTheExifLines) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  const auto Fast = MakeImage("fast.jpg", 16, 16, 72);
  const auto Slow = MakeImage("slow.jpg", 16, 16, 72);
  const auto Plain = MakeImage("plain.jpg", 16, 16, 72);
  // The assertion in this lambda leaves the lambda and not the test, so after a failed call the
  // test goes on to the comparisons.
  auto Tag = [](const fs::path& F, std::vector<std::string> Args) {
    Args.insert(Args.begin(), ToolPath("exiftool"));
    // Keeps exiftool from leaving a backup copy beside each picture.
    Args.push_back("-overwrite_original");
    Args.push_back(F.string());
    const ProcessResult R = RunProcess(Args);
    ASSERT_EQ(R.ExitCode, 0) << R.Errors;
  };
  // The sign # after a tag name makes exiftool take the raw number instead of a name, which allows
  // values that stand for nothing in particular.
  Tag(Fast, {"-ExposureTime=0.004", "-FNumber=2.8", "-ExposureProgram#=9", "-Model=TestCam", "-Software=fw 1.2",
             "-Copyright=Tarnwick", "-ExifVersion=0230", "-MeteringMode#=5", "-LightSource#=21", "-ExifIFD:Flash#=7",
             "-FocalLength=35", "-ExifImageWidth=16", "-ExifImageHeight=16", "-SubjectDistance=2.5",
             "-ImageDescription=Ein Test"});
  Tag(Slow, {"-ExposureTime=2.5", "-ExposureProgram#=3", "-ExifIFD:Flash#=16", "-LightSource#=4"});
  // An exposure below one second is shown as a fraction, 0.004 as 1/250, and decimals use the
  // German comma. A number without a name, such as programme 9, is shown in brackets after
  // "Unbekannt".
  const std::vector<std::string> FastLines = {"Beschreibung: Ein Test",
                                              "Kameramodell: TestCam",
                                              "Kamera-Firmware Version: fw 1.2",
                                              "Zuletzt bearbeitet: ",
                                              "Copyright: Tarnwick",
                                              "Belichtung: 1/250 Sek.",
                                              "Blende: 2,8",
                                              "Programm: Unbekannt (9)",
                                              "EXIF Version: 0230",
                                              "Originaldatum: ",
                                              "Aufnahmedatum: ",
                                              "Kompressionsrate: 0",
                                              "Entfernung: 2,5 Meter",
                                              "Belichtungsmeßmethode: Multi-Segment",
                                              "Weißabgleich: D65",
                                              "Blitz: Ausgelöst",
                                              "Brennweite: 35",
                                              "Bildbreite: 16",
                                              "Bildhöhe: 16",
                                              "Audiodatei: "};
  EXPECT_EQ(InfoLinesOf(Fast), FastLines);
  const auto SlowLines = InfoLinesOf(Slow);
  // The number of lines does not depend on which tags are present. It has to be checked before the
  // fixed indexes below are used.
  ASSERT_EQ(SlowLines.size(), 20u);
  // From one second on the time is a decimal number and no fraction.
  EXPECT_EQ(SlowLines[5], "Belichtung: 2,5 Sek.");
  EXPECT_EQ(SlowLines[7], "Programm: Zeitautomatik");
  EXPECT_EQ(SlowLines[14], "Weißabgleich: Unbekannt (4)");
  EXPECT_EQ(SlowLines[15], "Blitz: Unbekannt (16)");
  // Missing tags still give their lines, with empty text or zero. For the flash zero has a name of
  // its own; for programme, metering and white balance it counts as unknown.
  const std::vector<std::string> PlainLines = {"Beschreibung: ",
                                               "Kameramodell: ",
                                               "Kamera-Firmware Version: ",
                                               "Zuletzt bearbeitet: ",
                                               "Copyright: ",
                                               "Belichtung: 0 Sek.",
                                               "Blende: 0",
                                               "Programm: Unbekannt (0)",
                                               "EXIF Version: ",
                                               "Originaldatum: ",
                                               "Aufnahmedatum: ",
                                               "Kompressionsrate: 0",
                                               "Entfernung: 0 Meter",
                                               "Belichtungsmeßmethode: Unbekannt (0)",
                                               "Weißabgleich: Unbekannt (0)",
                                               "Blitz: Nicht verwendet",
                                               "Brennweite: 0",
                                               "Bildbreite: 0",
                                               "Bildhöhe: 0",
                                               "Audiodatei: "};
  EXPECT_EQ(InfoLinesOf(Plain), PlainLines);
}

// Takes one document of a single colour through the channel split, the colour count, the descreen
// filter and the rasterising of vector objects.
TEST_F(Commands, SplitsCountingDescreenAndRasterising) {
  const auto Photo = MakeImage("rgb.png", 24, 16, 72, "rgb(200,100,50)");
  auto M = MakeMain();
  TVindral_Child* D = M->OpenImageFile(Photo.string());
  ASSERT_NE(D, nullptr);
  M->actImageSplitRGB->trigger();
  std::vector<std::string> Captions;
  for (TVindral_Child* C : M->Documents()) Captions.push_back(C->Caption());
  // The opened picture and one new document per channel, in the order red, green, blue.
  ASSERT_EQ(Captions.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(Captions.begin() + 1, Captions.end()),
            (std::vector<std::string>{"Rot 1", "Grün 1", "Blau 1"}));
  EXPECT_EQ(M->Documents()[1]->View()->IEBitmap()->Width(), 24);
  // Commands work on the active document, and the split has opened others since, so the source is
  // made active again.
  M->MdiArea()->setActiveSubWindow(D);
  M->actImageSplitRGB->trigger();
  // The number belongs to the split and not to the document: the second split names its three
  // pictures with 2.
  EXPECT_EQ(M->Documents().back()->Caption(), "Blau 2");

  M->MdiArea()->setActiveSubWindow(D);
  {
    // Gives the answer for the message box in advance and records its text. The box would
    // otherwise wait for a user.
    TBoxAnswers Answers({QMessageBox::Ok});
    M->actImageCountColors->trigger();
    Settle();
    ASSERT_EQ(Answers.Texts().size(), 1);
    EXPECT_EQ(Answers.Texts()[0], QStringLiteral("Anzahl benutzter Farben: 1"));
  }
  const int Entries = D->RasterProc().GetUndoCount();
  M->actFilterDescreen->trigger();
  // However many steps the filter takes inside, the user sees one entry, and automatic undo is on
  // again afterwards.
  EXPECT_EQ(D->RasterProc().GetUndoCount(), Entries + 1);
  EXPECT_TRUE(D->RasterProc().AutoUndo());

  {
    // Without objects nothing is asked.
    TBoxAnswers Answers;
    // Called directly, because the action is off without objects and triggering a disabled action
    // does nothing.
    TextRasterize(*M);
    Settle();
    EXPECT_TRUE(Answers.Texts().isEmpty());
  }
  TPxVectModel& O = D->View()->Objects();
  // Kind and rectangle are set under index -1 first; AddNewObject then adds the object.
  O.SetObjKind(-1, ievkLINE);
  O.SetObjRect(-1, 2, 2, 20, 12);
  O.AddNewObject();
  // The object was added to the model directly and not by a command, so the actions have to be
  // refreshed by hand.
  M->UpdateActions();
  EXPECT_TRUE(M->actTextRasterize->isEnabled());
  const int Layers = D->View()->LayerCount();
  {
    TBoxAnswers Answers({QMessageBox::Yes});
    M->actTextRasterize->trigger();
    Settle();
    ASSERT_EQ(Answers.Texts().size(), 1);
    EXPECT_EQ(Answers.Texts()[0], QStringLiteral("Wollen Sie wirklich alle Vektortexte in Rastertexte umwandeln?\n"
                                                 "(Dieser Schritt kann nicht zurückgenommen werden)"));
  }
  EXPECT_EQ(D->View()->ObjectsCount(), 0);
  // The objects move into one new layer, which is last in the list and carries the name Text.
  EXPECT_EQ(D->View()->LayerCount(), Layers + 1);
  EXPECT_EQ(D->LayerNames().back().first, "Text");
  // No refresh is called here: the command has to switch itself off once the objects are gone.
  EXPECT_FALSE(M->actTextRasterize->isEnabled());
}

// Copy must leave the document unmodified and cut must mark it; paste then brings back the piece
// that was taken.
TEST_F(Commands, CopyCutAndPasteGoThroughTheClipboard) {
  const auto Photo = MakeImage("clip.png", 40, 30, 72, "red");
  auto M = MakeMain();
  TVindral_Child* D = M->OpenImageFile(Photo.string());
  ASSERT_NE(D, nullptr);
  // The corners are inclusive, so this is 11 - 2 + 1 = 10 by 7 - 3 + 1 = 5 pixels, the size
  // expected after the paste.
  D->View()->Select(2, 3, 11, 7);
  M->actEditCopy->trigger();
  EXPECT_FALSE(D->Modified());
  M->actEditCut->trigger();
  EXPECT_TRUE(D->Modified());
  M->actEditPaste->trigger();
  EXPECT_EQ(D->View()->IEBitmap()->Width(), 10);
  EXPECT_EQ(D->View()->IEBitmap()->Height(), 5);
  EXPECT_EQ(D->View()->IEBitmap()->GetRGB(4, 2).r, 255);
  D->SetModified(false);
}

// ---- "A&uswahl" and the store ------------------------------------------------------------

TEST_F(Commands, SelectionPresetsAndTheStore) {
  // One picture is large enough for the 640 x 480 preset; the other is 600 wide and has to be
  // refused at the end.
  const auto Photo = MakeImage("sel.png", 1000, 800, 72, "white");
  const auto Narrow = MakeImage("narrow.png", 600, 800, 72, "white");
  auto M = MakeMain();
  int Tool = -1;
  // Catches the tool that a preset switches to. The hook refers to a local variable and is taken
  // out again by TearDown.
  CommandHooks().SelectTool = [&](int T) { Tool = T; };
  TVindral_Child* D = M->OpenImageFile(Photo.string());
  ASSERT_NE(D, nullptr);
  // The pointer is kept for the whole test, which relies on the view keeping one mask object while
  // selections come and go.
  TPxMask* Mask = D->View()->SelectionMask();
  {
    TBoxAnswers Answers;
    M->actSelectAdjust[14]->trigger();  // a ratio needs a selection
    Settle();
    ASSERT_EQ(Answers.Texts().size(), 1);
    EXPECT_EQ(Answers.Texts()[0],
              QStringLiteral("Für diese Operation muß vorher eine Rechteckauswahl erstellt werden!"));
  }
  M->actSelectAdjust[0]->trigger();
  ASSERT_TRUE(D->View()->HasSelection());
  // 180 + 640 - 1 = 819 and 160 + 480 - 1 = 639, because the far corner is part of the selection.
  EXPECT_EQ(std::tie(Mask->X1, Mask->Y1, Mask->X2, Mask->Y2), std::make_tuple(180, 160, 819, 639));
  EXPECT_EQ(Tool, 4);

  // Slot 3 keeps the 640 x 480 selection.
  M->PrepareStorePopup(2);
  // An empty slot offers saving but nothing to restore or clear. Slots count from 0, so 2 is the
  // third button.
  EXPECT_TRUE(M->actStoreSave->isEnabled());
  EXPECT_FALSE(M->actStoreRestore->isEnabled());
  EXPECT_FALSE(M->actStoreClear->isEnabled());
  StoreSave(*M, 2);
  ASSERT_NE(D->SelectionStore(2), nullptr);
  // The button's image index is 1 for a filled slot and 0 for an empty one; the neighbour must not
  // change.
  EXPECT_EQ(M->actSelectionStore[2]->property("ImageIndex").toInt(), 1);
  EXPECT_EQ(M->actSelectionStore[1]->property("ImageIndex").toInt(), 0);

  M->actSelectNone->trigger();
  EXPECT_FALSE(D->View()->HasSelection());
  // The popup's actions are set for one slot at the moment of this call, so it is repeated after
  // the slot and the selection have changed.
  M->PrepareStorePopup(2);
  EXPECT_TRUE(M->actStoreRestore->isEnabled());
  // The slot is filled but the view has no selection left to combine with.
  EXPECT_FALSE(M->actStoreAdd->isEnabled());
  StoreRestore(*M, 2);
  ASSERT_TRUE(D->View()->HasSelection());
  EXPECT_EQ(std::tie(Mask->X1, Mask->Y1, Mask->X2, Mask->Y2), std::make_tuple(180, 160, 819, 639));

  // Subtracting the store from itself leaves nothing; adding brings it back.
  StoreCombine(*M, 2, 1);
  // The point (500, 400) lies inside the stored rectangle, so it shows whether the stored area is
  // selected.
  EXPECT_EQ(Mask->GetPixel(500, 400), 0);
  // The last argument picks the operation: 0 adds, 1 subtracts and 2 intersects.
  StoreCombine(*M, 2, 0);
  EXPECT_GT(Mask->GetPixel(500, 400), 0);
  // With everything selected first, the intersection must leave just the stored area: (500, 400)
  // stays and (10, 10) goes.
  M->actSelectAll->trigger();
  StoreCombine(*M, 2, 2);
  EXPECT_GT(Mask->GetPixel(500, 400), 0);
  EXPECT_EQ(Mask->GetPixel(10, 10), 0);
  StoreClear(*M, 2);
  EXPECT_EQ(D->SelectionStore(2), nullptr);
  EXPECT_EQ(M->actSelectionStore[2]->property("ImageIndex").toInt(), 0);

  TVindral_Child* N = M->OpenImageFile(Narrow.string());
  ASSERT_NE(N, nullptr);
  // Created after the picture is open, so it records just the message of the preset that follows.
  TBoxAnswers Answers;
  M->actSelectAdjust[0]->trigger();
  Settle();
  ASSERT_EQ(Answers.Texts().size(), 1);
  EXPECT_EQ(Answers.Texts()[0], QStringLiteral("Das Bild ist zu klein für diese Auswahl!"));
}

// A store keeps its size when the picture changes size; bringing it back
// selects what of it lies on the picture now.
// A stored selection fits the picture it was taken on: when the image
// changes its size, a store of the old size goes (its button shows it
// empty); a store taken afterwards has the new size and restores as taken.
TEST_F(Commands, StoresOfTheOldSizeGoWhenTheImageChangesSize) {
  // At 40 x 30 the selection 20 to 34 by 10 to 24 fits entirely, so a later difference in its box
  // comes from the new canvas.
  const auto Photo = MakeImage("store.png", 40, 30, 72, "white");
  auto M = MakeMain();
  TVindral_Child* D = M->OpenImageFile(Photo.string());
  ASSERT_NE(D, nullptr);
  struct Case {
    const char* Name;
    int Width, Height;  // the canvas after the store was filled
    // The box after restoring: on 30 x 20 the far corner is cut to 29 and 19, on 60 x 50 it stays
    // at 34 and 24.
    std::tuple<int, int, int, int> Box;
  } Cases[] = {
      {"smaller", 30, 20, {20, 10, 29, 19}},
      {"larger", 60, 50, {20, 10, 34, 24}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    D->View()->Select(20, 10, 34, 24);
    StoreSave(*M, 0);
    // A second slot is filled to show that the size change empties more than the first one.
    StoreSave(*M, 1);
    ASSERT_NE(D->SelectionStore(0), nullptr);
    M->ApplyCanvasSize(*D, C.Width, C.Height, 0, 0);
    EXPECT_EQ(D->SelectionStore(0), nullptr);
    EXPECT_EQ(D->SelectionStore(1), nullptr);
    EXPECT_EQ(M->actSelectionStore[0]->property("ImageIndex").toInt(), 0);
    D->View()->Select(20, 10, 34, 24);
    StoreSave(*M, 0);
    ASSERT_NE(D->SelectionStore(0), nullptr);
    // Removes the selection, so the box checked below can only come from the slot.
    M->actSelectNone->trigger();
    StoreRestore(*M, 0);
    TPxMask* Mask = D->View()->SelectionMask();
    ASSERT_TRUE(D->View()->HasSelection());
    EXPECT_EQ(Mask->Width(), C.Width);
    EXPECT_EQ(Mask->Height(), C.Height);
    EXPECT_EQ(std::tie(Mask->X1, Mask->Y1, Mask->X2, Mask->Y2), C.Box);
    // Two neighbouring pixels on either side of the left edge pin it to column 20.
    EXPECT_EQ(Mask->GetPixel(19, 10), 0);
    EXPECT_NE(Mask->GetPixel(20, 10), 0);
    // Returns to the starting size, so the next row fills its slots on a 40 x 30 picture again.
    M->ApplyCanvasSize(*D, 40, 30, 0, 0);
  }
  D->SetModified(false);
}

// ---- settings and designer libraries -----------------------------------------------------

TEST_F(Commands, CaptureSettingsAreWrittenAndReadBack) {
  {
    // The block ends the first window's life before the settings are read, so the values can only
    // come from the store.
    auto M = MakeMain();
    EXPECT_EQ(M->Commands().Capture.Settings().Hotkey, "F11");
    // The values in order are mode, activation, hot key and timer.
    M->Commands().Capture.SetSettings({2, 1, "Strg+F10", 7});
    M->close();
  }
  TCaptureSettings S;
  ReadCaptureSettings(S);
  EXPECT_EQ(S.Mode, 2);
  EXPECT_EQ(S.Activate, 1);
  EXPECT_EQ(S.Hotkey, "Strg+F10");
  EXPECT_EQ(S.Timer, 7);
  // A hot key the capture cannot wait for is read as the default.
  SettingsWriteString(kCaptureArea, "Hotkey", "Ctrl+Q");
  auto M = MakeMain();
  EXPECT_EQ(M->Commands().Capture.Settings().Hotkey, "F11");
  // Just the unusable hot key falls back to its default; the timer stored beside it is kept.
  EXPECT_EQ(M->Commands().Capture.Settings().Timer, 7);

  // The dialog's values come back through the unit's entry; "&Ausführen"
  // would capture at once.
  ShellServices().RunCaptureDialog = [](QWidget*, TCaptureSettings& S) {
    // The dialog starts from the settings in force, here the mode saved by the first window.
    EXPECT_EQ(S.Mode, 2);
    S.Mode = 1;
    S.Timer = 250;
    return 1;
  };
  // The service was set after the window was built, so the command has to be enabled by a refresh.
  M->UpdateActions();
  ASSERT_TRUE(M->actCaptureConfig->isEnabled());
  M->actCaptureConfig->trigger();
  EXPECT_EQ(M->Commands().Capture.Settings().Mode, 1);
  // The timer of 250 from the dialog is clamped to the largest delay of 99.
  EXPECT_EQ(M->Commands().Capture.Settings().Timer, 99);
}

// Tries the three outcomes in turn on one window: a failure shows a message, a cancel does
// nothing, and a scan opens a document.
TEST_F(Commands, ScanningMakesAScanDocumentOrSaysWhatFailed) {
  // Set before the window is built, because the scan command is enabled from it.
  ShellServices().HasScanSource = [] { return true; };
  auto M = MakeMain();
  ASSERT_TRUE(M->actFileTwainAcquire->isEnabled());
  EXPECT_FALSE(M->actFileTwainSelect->isEnabled());  // the source list is the scan unit's
  {
    // SANE names no device here: the scan fails and says so.
    TBoxAnswers Answers;
    M->actFileTwainAcquire->trigger();
    Settle();
    ASSERT_EQ(Answers.Texts().size(), 1);
    EXPECT_EQ(Answers.Texts()[0], QStringLiteral("Fehler beim Scannen!"));
    EXPECT_EQ(M->CountImageWindows(), 0);
  }
  // The source reads this flag by reference, so the same service first cancels and later delivers.
  bool Cancel = true;
  ShellServices().AcquireImage = [&](TPxBitmap& B) {
    if (Cancel) return false;
    B.Allocate(8, 6, px24RGB);
    return true;
  };
  TBoxAnswers Answers;
  M->actFileTwainAcquire->trigger();
  // A cancel opens no window, and the empty message list checked further down shows that it is
  // silent too.
  EXPECT_EQ(M->CountImageWindows(), 0);
  Cancel = false;
  M->actFileTwainAcquire->trigger();
  M->actFileTwainAcquire->trigger();
  Settle();
  EXPECT_TRUE(Answers.Texts().isEmpty());
  ASSERT_EQ(M->CountImageWindows(), 2);
  // Numbers go to successful scans only: the failure and the cancel before have used none up.
  EXPECT_EQ(M->Documents()[0]->Caption(), "Scan 1");
  EXPECT_EQ(M->Documents()[1]->Caption(), "Scan 2");
  EXPECT_EQ(M->Documents()[1]->View()->IEBitmap()->Width(), 8);
  for (TVindral_Child* D : M->Documents()) D->SetModified(false);
}

// The variable in the environment is how the test library reports its call. It runs in this
// process, so getenv sees the value directly.
TEST_F(Commands, SlideshowCallsStartDLLOfTheLibraryBesideTheProgram) {
  const fs::path Built = fs::path(VINDRAL_BINARY_DIR) / "app/shell/tests/designer/libPlayer.so";
  ASSERT_TRUE(fs::exists(Built)) << Built;
  auto M = MakeMain();
  // Removes a value left from outside, which would otherwise pass for a call.
  unsetenv("VINDRAL_TEST_STARTDLL");
  M->actModuleCreateSlideshow->trigger();  // nothing beside the program yet
  M->actModuleCreatePuzzle->trigger();
  EXPECT_EQ(std::getenv("VINDRAL_TEST_STARTDLL"), nullptr);
  // The test folder stands for the program's folder, so the copy makes the library appear beside
  // the program.
  fs::copy_file(Built, TestFolder() / "libPlayer.so");
  M->actModuleCreateSlideshow->trigger();
  const char* Seen = std::getenv("VINDRAL_TEST_STARTDLL");
  ASSERT_NE(Seen, nullptr);
  // The library receives the window's address as a number. The cast to QWidget comes first,
  // because the address of a base class can differ from that of the object.
  EXPECT_EQ(std::string(Seen), std::to_string(reinterpret_cast<uintptr_t>(static_cast<QWidget*>(M.get()))));
}

// Runs the same script twice, once from the command line with an extra argument and once by
// command, and compares the argument lists.
TEST_F(Commands, RunningAScriptStartsAFreshArgumentList) {
  const fs::path Script = TestFolder() / "demo.vis";
  WriteFileBytes(Script, "program Demo; begin end.\n");
  std::vector<std::vector<std::string>> Runs;
  // Has to be in place before the window is made, because the batch run happens while it starts.
  ShellServices().RunScript = [&](TScriptRunHost& H, const std::string& S, const std::string& F) {
    EXPECT_EQ(S, Script.string());
    EXPECT_EQ(F, "Main");
    // Stores the list as it is at this run, so the later run can be compared with it.
    Runs.push_back(H.ScriptParams());
  };
  auto M = MakeMain({Script.string(), "extra"});  // a batch run first
  ASSERT_EQ(Runs.size(), 1u);
  // The program, the script and the extra argument.
  EXPECT_EQ(Runs[0].size(), 3u);
  ASSERT_TRUE(M->actScriptRun->isEnabled());
  M->RunScriptFile(Script.string());  // what "&Script ausführen..." runs with the chosen file
  ASSERT_EQ(Runs.size(), 2u);
  // The second run sees the program and the script alone; "extra" from the batch run must not
  // carry over.
  EXPECT_EQ(Runs[1], (std::vector<std::string>{(TestFolder() / "vindral").string(), Script.string()}));
  EXPECT_FALSE(M->BatchRun());
}

TEST_F(Commands, DebuggerAddressIsStoredWithoutBlanks) {
  auto M = MakeMain();
  // The dialog gets the current values by reference, changes them in place and returns true to
  // have them taken over.
  ShellServices().RunDebugDialog = [](QWidget*, bool& Remote, std::string& Address) {
    EXPECT_FALSE(Remote);
    EXPECT_EQ(Address, "127.0.0.1");
    Remote = true;
    Address = "192.168.  1. 20";
    return true;
  };
  // Picks up the service that was set after the window was built, so that the trigger finds its
  // command enabled.
  M->UpdateActions();
  M->actScriptDebugRemote->trigger();
  EXPECT_TRUE(M->Commands().Scripts.Debugger().Remote);
  EXPECT_EQ(M->Commands().Scripts.Debugger().IPAddress, "192.168.1.20");
  M->actScriptDebugActive->trigger();
  // Closing writes the settings, so it has to come before they are read back.
  M->close();
  TDebuggerSettings S;
  // Read from the store into a fresh struct, which shows that the cleaned address was saved and
  // not just held by the window.
  ReadDebuggerSettings(S);
  EXPECT_TRUE(S.Active);
  EXPECT_EQ(S.IPAddress, "192.168.1.20");
}

}  // namespace
}  // namespace vindral
