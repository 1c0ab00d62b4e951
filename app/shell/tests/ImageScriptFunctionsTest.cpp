// The image script functions through compiled scripts in the real main
// window and its unit "Vindral"; a unit "VinTest" beside it only lets the
// scripts report (ImageScriptTestUnit.h).

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTreeView>
#include <chrono>
#include <filesystem>

#include "ImageScriptTestUnit.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "app/browse/Browser.h"
#include "app/browse/BrowserHost.h"
#include "app/browse/PicListModel.h"
#include "app/script_ui/ImageFileDialog.h"
#include "app/script_ui/ScriptRun.h"
#include "app/script_ui/ScriptServices.h"
#include "app/shell/Child.h"
#include "app/shell/Main.h"
#include "app/shell/ShellRules.h"
#include "script/image_api/ImagingEnums.h"
#include "script/image_api/VindralUnit.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using testing::MakeImage;
using testing::MakeMain;
using testing::RunProcess;
using testing::Settle;
using testing::TBoxAnswers;
using testing::TestFolder;
using testing::ToolPath;
using testing::WriteFileBytes;

// Reports of the scripts: B(x) notes True/False, I(x) the number.
constexpr const char* kPrelude =
    "procedure B(x: Boolean); begin if x then Note('True') else Note('False'); end;\n"
    "procedure I(x: Integer); begin Note(IntToStr(x)); end;\n";

// Runs scripts in a TVindral_Main and collects what they report. SetUp connects the services
// before a window is made, WriteScript turns a body into a complete script file, and Run executes
// it and returns the lines passed to Note. A test makes its own window with MakeMain after SetUp,
// so the window finds the services in place.
class ImageScriptFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterScriptServices(ShellServices());
    TBrowserHost H;
    // The hooks look the main window up at each call, so they serve a window made after SetUp and
    // do nothing, or give nullptr, once there is none.
    H.MdiArea = [] { return TVindral_Main::Instance() ? TVindral_Main::Instance()->MdiArea() : nullptr; };
    H.OpenImageFile = [](const std::string& F) {
      if (TVindral_Main* M = TVindral_Main::Instance()) M->OpenImageFile(F);
    };
    H.SetProgress = [](int P) {
      if (TVindral_Main* M = TVindral_Main::Instance()) M->SetProgress(P);
    };
    // Hands over two entries of the shared services to be connected to the browser. The fixture's
    // OpenBrowser calls the first of them, so it depends on this step.
    RegisterBrowseServices(H, ShellServices().OpenBrowser, ShellServices().BrowserOpen);
    AttachUnitToScriptEditors(Unit);
  }
  // ShellServices() is one object shared by the tests of this program; assigning an empty one
  // keeps hooks from reaching into the next test.
  void TearDown() override {
    Unit.SetScript(nullptr);
    ShellServices() = TShellServices();
  }
  std::string WriteScript(const std::string& Name, const std::string& Body) {
    const fs::path P = TestFolder() / Name;
    WriteFileBytes(P, std::string(kPrelude) + "procedure Main;\n" + Body + "\n");
    return P.string();
  }
  // Runs Main (var section and body in Body) and gives its notes; a box
  // (a compile or run error) fails the test.
  std::vector<std::string> Run(TVindral_Main& M, const std::string& Body) {
    // Without this the notes of an earlier run in the same test would be part of the result.
    Notes.clear();
    // Has to exist before the script starts, since it collects the texts of message boxes for as
    // long as it lives.
    TBoxAnswers Boxes;
    // The editor keeps the text of a script it holds: every run its own file.
    M.RunScriptFile(WriteScript("test" + std::to_string(++FRuns) + ".vis", Body));
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join("\n").toStdString();
    return Notes;
  }
  // Opens the browser through the services and waits until it shows Folder. Gives nullptr when no
  // browser appears; after a timeout it still returns the browser, so callers check the pointer
  // and, where it matters, the number of pictures.
  TVindral_Browser* OpenBrowser(const fs::path& Folder) {
    ShellServices().OpenBrowser(Folder.string());
    TVindral_Browser* B = FindBrowser();
    if (!B) return nullptr;
    // Up to 300 * 20 ms, six seconds. The folder is compared as well because Loading() may still
    // be false before reading has begun.
    for (int I = 0; I < 300 && (B->Loading() || B->GetFolder() != Folder.string()); ++I) QTest::qWait(20);
    Settle(50);
    return B;
  }

  // Declared before Unit, which is given its address: members are destroyed in reverse order, so
  // the list outlives its user.
  std::vector<std::string> Notes;
  // Numbers the script files, test1.vis, test2.vis and so on, which lets one test run several
  // scripts in the same window.
  int FRuns = 0;
  testing::TImageScriptTestUnit Unit{&Notes};
};

using TNotes = std::vector<std::string>;

// The loop finds declarations without an implementation, and the equal sizes find entries that
// nobody declared. The fixed 54 makes a change to the declarations show up here as well, so it
// must be adjusted along with them.
TEST_F(ImageScriptFunctions, TheTableHoldsEveryDeclaredFunction) {
  auto M = MakeMain();
  const TVindralFunctionTable& T = M->ImageScriptFunctions();
  for (const TVindralFunctionDecl& D : VindralFunctionDecls()) EXPECT_TRUE(T.count(D.Name)) << D.Name;
  EXPECT_EQ(T.size(), VindralFunctionDecls().size());
  EXPECT_EQ(VindralFunctionDecls().size(), 54u);
}

// The program registers the imaging enumerations at start; their value
// names are constants for every script it compiles.
TEST_F(ImageScriptFunctions, TheImagingEnumerationsAreConstantsOfTheScripts) {
  RegisterImagingEnumTypes();
  auto M = MakeMain();
  // The scripts see plain numbers, so reordering the values of one of these enumerations breaks
  // this line as it would break scripts that store them.
  EXPECT_EQ(Run(*M, "begin I(rfLanczos3); I(pf24bit); I(ioTGA); I(jtRotate90); I(fdVertical); end;"),
            (TNotes{"5", "6", "11", "6", "1"}));
}

TEST_F(ImageScriptFunctions, ParametersOfACommandLineRun) {
  const std::string Script = WriteScript("params.vis",
                                         "var n: Integer; begin\n"
                                         "  n := ParamCount; I(n);\n"
                                         "  Note(ParamStr(0)); Note(ParamStr(1)); Note(ParamStr(n));\n"
                                         "  Note('[' + ParamStr(n + 1) + ']'); Note('[' + ParamStr(-1) + ']');\n"
                                         "  B(Vin_BatchRun); Vin_BatchRun := False; B(Vin_BatchRun);\n"
                                         "end;");
  // The script is started by the window itself from its arguments, not by Run, so Notes is filled
  // by the time MakeMain returns.
  auto M = MakeMain({Script, "eins", "zwei"});
  // The count is 3 because the script's own path is parameter 1, before eins and zwei; parameter 0
  // is the program. An index past the end or below zero gives an empty string and no error.
  EXPECT_EQ(Notes, (TNotes{"3", (TestFolder() / "vindral").string(), Script, "zwei", "[]", "[]", "True", "False"}));
  // The script's assignment to Vin_BatchRun reaches the window's own flag and not a copy of it.
  EXPECT_FALSE(M->BatchRun());
}

TEST_F(ImageScriptFunctions, TheEdgeCasesOfThePrograms) {
  if (ToolPath("convert").empty() || ToolPath("identify").empty()) GTEST_SKIP() << "needs ImageMagick";
  // An 8 x 6 picture at 300 dpi, the numbers expected again from the file information and from the
  // parameters.
  const std::string Png = MakeImage("info.png", 8, 6, 300).string();
  const std::string Saved = (TestFolder() / "saved.png").string();
  // Its folder does not exist, so saving there must fail and the document must keep the name
  // Unbenannt.
  const std::string Unwritable = (TestFolder() / "no-such-folder" / "x.png").string();
  // Each entry holds a script body and the notes it must leave, in order. In the colour case a
  // component above 255 makes the packed value 0, while Vin_MultiplyPixel limits its results: 100
  // * 1.5 = 150, 5 * 0.5 = 2.5 becomes 2, and 200 * 2 = 400 becomes 255. Blue has the hue 2/3,
  // noted as 667 after scaling by 1000.
  const struct {
    const char* What;
    // A std::string and not a plain literal, because several bodies have the paths above joined
    // into them.
    std::string Body;
    // The walk over windows ends with 0 and starts again with First. In the format lists the valid
    // indices run from 0 to count - 1: with 35 open formats, 34 gives .avi while 35 and -1 give an
    // empty string. A failed Vin_GetFileInfo leaves its output variables alone, so w keeps -1.
    TNotes Expected;
  } Cases[] = {
      {"colours",
       "var r, g, b: Integer; h, s, l: Float; begin\n"
       "  I(Vin_EncodeRGB(255, 0, 0)); I(Vin_EncodeRGB(256, 0, 0));\n"
       "  Vin_DecodeRGB($FF0000, r, g, b); I(r); I(g); I(b);\n"
       "  Vin_RGBVal2HSL($FF0000, h, s, l); I(Round(h * 1000)); I(Round(s * 1000)); I(Round(l * 1000));\n"
       "  Vin_RGB2HSL(0, 0, 255, h, s, l); I(Round(h * 1000));\n"
       "  I(Vin_HSL2RGBVal(0, 1, 0.5)); Vin_HSL2RGB(1/3, 1, 0.5, r, g, b); I(r); I(g); I(b);\n"
       "  r := 100; g := 5; b := 200; Vin_MultiplyPixel(r, g, b, 1.5, 0.5, 2); I(r); I(g); I(b);\n"
       "end;",
       {"16711680", "0", "255", "0", "0", "0", "1000", "500", "667", "16711680", "0", "255", "0", "150", "2", "255"}},
      {"the first Next of the program's life continues from position 0",
       "var a, c: Integer; begin\n"
       "  a := Vin_WindowCreate(20, 10, 6); c := Vin_WindowCreate(30, 10, 6);\n"
       "  B(Vin_WindowNext = c); I(Vin_WindowNext); B(Vin_WindowFirst = a); B(Vin_WindowNext = c);\n"
       "  I(Vin_WindowCount); B(Vin_WindowActive = c);\n"
       "end;",
       {"True", "0", "True", "True", "2", "True"}},
      {"after a First without windows Next gives nothing",
       "var a: Integer; begin\n"
       "  I(Vin_WindowFirst); a := Vin_WindowCreate(20, 10, 6); I(Vin_WindowNext); B(Vin_WindowFirst = a);\n"
       "  I(Vin_WindowCreate(0, 10, 6)); I(Vin_WindowCreate(10, 10, 42)); I(Vin_WindowCount);\n"
       "end;",
       {"0", "0", "True", "0", "0", "1"}},
      {"saving a new document",
       "var a: Integer; begin\n"
       "  a := Vin_WindowCreate(24, 16, 6); Note(Vin_WindowFile(a));\n"
       "  B(Vin_WindowSave(a)); B(Vin_WindowSaveDate(a));\n"
       "  B(Vin_WindowSaveAs(a, '" +
           Unwritable +
           "')); Note(Vin_WindowFile(a));\n"
           "  B(Vin_WindowSaveAs(a, '" +
           Saved +
           "')); Note(Vin_WindowFile(a)); B(Vin_WindowSave(a));\n"
           "  B(Vin_WindowSave(0)); B(Vin_WindowSaveAs(12345, '" +
           Saved +
           "')); Note('[' + Vin_WindowFile(0) + ']');\n"
           "end;",
       {"Unbenannt", "False", "False", "False", "Unbenannt", "True", Saved, "True", "False", "False", "[]"}},
      {"formats",
       "var L: TStringList; begin\n"
       "  L := Vin_GetAvailableOpenFormats; I(L.Count); Note(L[0]); Note(L[L.Count - 1]); L.Free;\n"
       "  L := Vin_GetAvailableSaveFormats; I(L.Count); Note(L[0]); L.Free;\n"
       "  Note(Vin_GetOpenExtension(0)); Note('[' + Vin_GetOpenExtension(-1) + ']');\n"
       "  Note('[' + Vin_GetOpenExtension(35) + ']'); Note(Vin_GetOpenExtension(34));\n"
       "  Note(Vin_GetSaveExtension(3)); Note('[' + Vin_GetSaveExtension(13) + ']');\n"
       "end;",
       {"35", "TIFF Bitmap   (TIF)", "Video for Windows   (AVI)", "13", "JPEG Bitmap   (JPG)", ".tif", "[]", "[]",
        ".avi", ".png", "[]"}},
      {"file information",
       "var w, h, x, y: Integer; begin\n"
       "  B(Vin_GetFileInfo('" +
           Png +
           "', w, h, x, y)); I(w); I(h); I(x); I(y);\n"
           "  w := -1; B(Vin_GetFileInfo('" +
           Png +
           ".missing', w, h, x, y)); I(w);\n"
           "end;",
       {"True", "8", "6", "300", "300", "False", "-1"}},
      {"documents from files",
       "var a, x1, y1, x2, y2: Integer; begin\n"
       "  I(Vin_WindowLoad('" +
           Png +
           ".missing'));\n"
           "  a := Vin_WindowLoad('" +
           Png +
           "'); B(a <> 0); Note(Vin_WindowFile(a)); I(Vin_WindowCount);\n"
           "  B(Vin_WindowIsSelected(a)); B(Vin_WindowGetSelection(a, x1, y1, x2, y2));\n"
           "  Vin_WindowSelect(a, 0, 0, 3, 2, False); B(Vin_WindowIsSelected(a));\n"
           "  B(Vin_WindowGetSelection(a, x1, y1, x2, y2)); B((x1 = 0) and (y1 = 0) and (x2 >= x1) and (y2 >= y1));\n"
           "  Vin_WindowSetWidth(a, 300); Vin_WindowSetHeight(a, 200); I(Vin_WindowGetWidth(a)); "
           "I(Vin_WindowGetHeight(a));\n"
           "  Vin_WindowRefresh(a); Vin_WindowClose(a); I(Vin_WindowCount); Note('[' + Vin_WindowFile(a) + ']');\n"
           "end;",
       {"0", "True", Png, "1", "False", "False", "True", "True", "True", "300", "200", "0", "[]"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    // A new window for every case: the two documents that the second case leaves open would
    // otherwise be found by Vin_WindowFirst in the third, which expects 0.
    auto M = MakeMain();
    EXPECT_EQ(Run(*M, C.Body), C.Expected);
  }
  // The parameters of a document window, read and written whole; the next
  // save uses them.
  auto M = MakeMain();
  // The script reads the whole record, changes two fields and writes it back. Both calls answer
  // False for something that is not a document: handle 0, and Vin_WindowBrowser while no browser
  // is open.
  EXPECT_EQ(Run(*M, "var a: Integer; p: TIOParams; begin a := Vin_WindowLoad('" + Png +
                        "');\n"
                        "  B(Vin_GetIOParams(a, p)); I(p.Width); I(p.Height); I(p.DpiX); I(p.FileType);\n"
                        "  p.JPEG_Quality := 33; p.PNG_Compression := 1; B(Vin_SetIOParams(a, p));\n"
                        "  B(Vin_GetIOParams(0, p)); B(Vin_SetIOParams(Vin_WindowBrowser, p));\n"
                        "end;"),
            (TNotes{"True", "8", "6", "300", "8", "True", "False", "False"}));
  // Stops the test before front() is called on an empty list.
  ASSERT_EQ(M->Documents().size(), 1u);
  // Read from the document itself, which shows that the script's record was copied back and not
  // just changed on the script's side.
  EXPECT_EQ(M->Documents().front()->RasterIO().Params().JPEG_Quality, 33);
  EXPECT_EQ(M->Documents().front()->RasterIO().Params().PNG_Compression, 1);
  // What identify says of the saved picture.
  const auto R = RunProcess({ToolPath("identify"), "-format", "%m %w %h", Saved});
  // The file comes from the case that saves a new document, made with 24 x 16 pixels; the cases
  // must have run before this check.
  EXPECT_EQ(R.Output, "PNG 24 16");
}

TEST_F(ImageScriptFunctions, StatusProgressAndQuit) {
  auto M = MakeMain();
  // The script notes nothing, so the result is not used; Run still fails the test if a message box
  // appears.
  Run(*M, "begin Vin_StatusInfo('Fertig: 3 Bilder'); Vin_ProgressBar(40); end;");
  EXPECT_EQ(M->StatusText(0).toStdString(), "Fertig: 3 Bilder");
  EXPECT_TRUE(M->isVisible());
  Run(*M, "begin Vin_Quit; Note('after'); end;");
  // Vin_Quit closes the window but does not stop the script: the statement behind it still runs.
  EXPECT_EQ(Notes, TNotes{"after"});
  EXPECT_FALSE(M->isVisible());
}

// The image dialogs: the German file dialog with a preview; what the user
// picks comes back, a cancel gives '' or nil.
TEST_F(ImageScriptFunctions, TheImageDialogsWithPreview) {
  if (ToolPath("convert").empty()) GTEST_SKIP() << "needs ImageMagick";
  const fs::path Dir = TestFolder() / "Dialog";
  fs::create_directories(Dir);
  MakeImage("Dialog/b.png", 8, 6);
  MakeImage("Dialog/a.png", 12, 10);
  auto M = MakeMain();
  // Prepares the answer to the next dialog and returns at once; the dialog comes later, inside
  // Run. The handler keeps copies of the two pointers, so the strings they point to must outlive
  // that run. An empty Typed stands for a user who cancels.
  const auto Pick = [](const QString& Typed, std::string* Title, std::string* Info) {
    testing::OnNextDialog([=](QDialog* D) {
      auto* F = qobject_cast<TImageFileDialog*>(D);
      // A dialog of another class is not answered here.
      if (!F) return false;
      *Title = F->windowTitle().toStdString() + (F->acceptMode() == QFileDialog::AcceptSave ? " (save)" : "");
      // Previews a.png whatever name is typed, which is why the info below reads 12 x 10 although
      // b.png, 8 x 6, is the one picked.
      F->ShowPreview(F->directory().absoluteFilePath(QStringLiteral("a.png")));
      *Info = F->PreviewInfo()->text().toStdString();
      if (const char* Shots = std::getenv("VINDRAL_SCREENSHOTS"))
        F->grab().save(QString::fromStdString((fs::path(Shots) / "image-dialog.png").string()));
      // Leaves the dialog without accepting it; the three cancelled cases at the end go this way.
      if (Typed.isEmpty()) return false;
      if (auto* Edit = F->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) Edit->setText(Typed);
      // The dialog's own accept, as the OK button or Return would.
      QMetaObject::invokeMethod(F, "accept");
      return true;
    });
  };
  std::string Title, Info;
  const std::string D = Dir.string();
  Pick(QStringLiteral("b.png"), &Title, &Info);
  // Just the bare name is typed; the script receives it joined to the dialog's folder.
  EXPECT_EQ(Run(*M, "begin Note(Vin_OpenDialog('', '" + D + "', 'Bild wählen')); end;"), TNotes{D + "/b.png"});
  EXPECT_EQ(Title, "Bild wählen");
  EXPECT_EQ(Info, "12 x 10 Pixel");

  // Several names are typed in quotes. They go in as b, a and are expected back as a, b, so the
  // order of typing does not decide the order of the list.
  Pick(QStringLiteral("\"b.png\" \"a.png\""), &Title, &Info);
  EXPECT_EQ(Run(*M, "var L: TStringList; i: Integer; begin L := Vin_OpenDialogMulti('', '" + D +
                        "', 'Mehrere');\n"
                        "  for i := 0 to L.Count - 1 do Note(L[i]); L.Free; end;"),
            (TNotes{D + "/a.png", D + "/b.png"}));
  EXPECT_EQ(Title, "Mehrere");

  Pick(QStringLiteral("neu.png"), &Title, &Info);
  // The typed name replaces the suggested x.png, and neu.png need not exist yet, unlike the files
  // picked for opening.
  EXPECT_EQ(Run(*M, "begin Note(Vin_SaveDialog('x.png', '" + D + "', 'Speichern')); end;"), TNotes{D + "/neu.png"});
  // The suffix is added by Pick when the dialog is in save mode, so this also checks that it was
  // not an open dialog.
  EXPECT_EQ(Title, "Speichern (save)");

  // Cancelled: the empty string and nil.
  Pick(QString(), &Title, &Info);
  EXPECT_EQ(Run(*M, "begin Note('[' + Vin_OpenDialog('', '" + D + "', 'a') + ']'); end;"), TNotes{"[]"});
  Pick(QString(), &Title, &Info);
  // A cancelled multiple choice gives nil and not an empty list, so a script must test for nil
  // before it reads Count.
  EXPECT_EQ(Run(*M, "begin B(Vin_OpenDialogMulti('', '" + D + "', 'a') = nil); end;"), TNotes{"True"});
  Pick(QString(), &Title, &Info);
  EXPECT_EQ(Run(*M, "begin Note('[' + Vin_SaveDialog('', '" + D + "', 'a') + ']'); end;"), TNotes{"[]"});
}

// The rectangle asks for 90 x 64 pixels, from 10 to 100 across. A lossless cut can fall on the
// edges of the JPEG's blocks alone, so the result is 80 wide. The second call passes an operation
// number that is not accepted and must answer False.
TEST_F(ImageScriptFunctions, AJpegTransformOfAScriptTakesItsRectangle) {
  if (ToolPath("convert").empty() || ToolPath("identify").empty()) GTEST_SKIP() << "needs ImageMagick";
  const std::string Jpg = MakeImage("photo.jpg", 120, 72).string();
  const std::string Out = (TestFolder() / "cut.jpg").string();
  auto M = MakeMain();
  EXPECT_EQ(Run(*M,
                "var r: TRect; begin r.Left := 10; r.Top := 0; r.Right := 100; r.Bottom := 64;\n"
                "  B(Vin_JpegLosslessTransform('" +
                    Jpg + "', '" + Out +
                    "', 1, False, True, r, False));\n"
                    "  B(Vin_JpegLosslessTransform('" +
                    Jpg + "', '" + Out +
                    "', 9, False, True, r, False));\n"
                    "end;"),
            (TNotes{"True", "False"}));
  const auto R = RunProcess({ToolPath("identify"), "-format", "%m %w %h", Out});
  // Checked after both calls, so it also shows that the refused one left the first result in
  // place.
  EXPECT_EQ(R.Output, "JPEG 80 64");
}

TEST_F(ImageScriptFunctions, SavingALoadedDocumentWithAndWithoutItsDate) {
  if (ToolPath("convert").empty() || ToolPath("identify").empty()) GTEST_SKIP() << "needs ImageMagick";
  const fs::path Png = MakeImage("dated.png", 16, 12);
  // Thirty days back, far enough that a kept date and a new one cannot be confused in the
  // comparisons below.
  const auto Old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  fs::last_write_time(Png, Old);
  auto M = MakeMain();
  const std::string P = Png.string();
  EXPECT_EQ(Run(*M, "var a: Integer; begin a := Vin_WindowLoad('" + P + "'); B(Vin_WindowSaveDate(a)); end;"),
            TNotes{"True"});
  // The file's date in the two-second steps of the document's clock.
  EXPECT_LT(std::chrono::abs(fs::last_write_time(Png) - Old), std::chrono::seconds(2));
  // The document opened by the first script is still open and active in the same window, so a
  // second script can reach it without loading it again.
  EXPECT_EQ(Run(*M, "begin B(Vin_WindowSave(Vin_WindowActive)); end;"), TNotes{"True"});
  // A plain save gives the file the present time: at least a day newer than Old, where the save
  // before had kept Old.
  EXPECT_GT(fs::last_write_time(Png), Old + std::chrono::hours(24));
  EXPECT_EQ(RunProcess({ToolPath("identify"), "-format", "%m %w %h", P}).Output, "PNG 16 12");
}

// The folder "Bilder" of seven pictures (and the folder "Andere" of one).
class ImageScriptBrowser : public ImageScriptFunctions {
 protected:
  // Skips before the services are connected when the pictures cannot be made. Otherwise the base
  // class goes first, since it connects the services that OpenBrowser needs.
  void SetUp() override {
    if (ToolPath("convert").empty()) GTEST_SKIP() << "needs ImageMagick";
    ImageScriptFunctions::SetUp();
    Folder = TestFolder() / "Bilder";
    Other = TestFolder() / "Andere";
    fs::create_directories(Folder);
    fs::create_directories(Other);
    // The widths run from 20 to 26, so a picture can be told by its size after it has been
    // converted.
    for (int I = 0; I < 7; ++I) MakeImage("Bilder/p" + std::to_string(I) + ".png", 20 + I, 10);
    MakeImage("Andere/x.png", 10, 10);
  }
  // Checks and selects rows as the user would.
  static void Mark(TVindral_Browser& B, const std::vector<int>& Checked, const std::vector<int>& Selected) {
    // Adds check marks without removing earlier ones, whereas the selection is cleared first and
    // then set anew.
    for (int R : Checked) B.FPicModel->SetChecked(R, true);
    B.vdtPics->selectionModel()->clearSelection();
    for (int R : Selected)
      B.vdtPics->selectionModel()->select(B.FPicModel->index(R, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Joins the row's file name to Folder, so it is right just while the browser shows that folder
  // and not Other.
  std::string PathOfRow(TVindral_Browser& B, int Row) { return (Folder / B.Pictures().Item(Row)->FileName).string(); }
  fs::path Folder, Other;
};

// Notes the three counts first, then the full paths of the three walks with a dash between them.
// Each walk ends when its Next function gives an empty string.
constexpr const char* kWalks =
    "var f: String; begin\n"
    "  I(Vin_WindowBrowserCount); I(Vin_WindowBrowserCountChecked); I(Vin_WindowBrowserCountSelected);\n"
    "  f := Vin_WindowBrowserFirst; while f <> '' do begin Note(f); f := Vin_WindowBrowserNext; end; Note('-');\n"
    "  f := Vin_WindowBrowserFirstChecked; while f <> '' do begin Note(f); f := Vin_WindowBrowserNextChecked; end;\n"
    "  Note('-');\n"
    "  f := Vin_WindowBrowserFirstSelected; while f <> '' do begin Note(f); f := Vin_WindowBrowserNextSelected; end;\n"
    "end;";

TEST_F(ImageScriptBrowser, CountsAndWalksOfTheThreeKinds) {
  auto M = MakeMain();
  // Without a browser everything is empty.
  EXPECT_EQ(Run(*M,
                "begin I(Vin_WindowBrowser); B(Vin_WindowIsBrowser(0)); I(Vin_WindowBrowserCount);\n"
                "  Note('[' + Vin_WindowBrowserFirst + Vin_WindowBrowserNextChecked + ']'); Vin_WindowBrowserRefresh;\n"
                "end;"),
            (TNotes{"0", "False", "0", "[]"}));
  TVindral_Browser* Br = OpenBrowser(Folder);
  // The browser is dereferenced from here on, so a missing one must end the test.
  ASSERT_TRUE(Br);
  ASSERT_EQ(Br->Pictures().Count(), 7);
  // The checked and the selected rows have no row in common, so a walk that mixed up the two kinds
  // would give the wrong paths.
  Mark(*Br, {1, 3, 5}, {0, 6});
  // 17 notes in all: three counts, seven paths, a dash, three paths, a dash and two paths. The
  // paths are taken from the model row by row, so the test does not depend on how the browser
  // sorts.
  TNotes Expected = {"7", "3", "2"};
  for (int R = 0; R < 7; ++R) Expected.push_back(PathOfRow(*Br, R));
  Expected.push_back("-");
  for (int R : {1, 3, 5}) Expected.push_back(PathOfRow(*Br, R));
  Expected.push_back("-");
  for (int R : {0, 6}) Expected.push_back(PathOfRow(*Br, R));
  EXPECT_EQ(Run(*M, kWalks), Expected);

  // Only the browser open: no document window, none active, none to walk.
  EXPECT_EQ(Run(*M,
                "var w: Integer; begin w := Vin_WindowBrowser; B(w <> 0); B(Vin_WindowIsBrowser(w));\n"
                "  I(Vin_WindowFirst); I(Vin_WindowNext); I(Vin_WindowCount); I(Vin_WindowActive);\n"
                "  Note('[' + Vin_WindowFile(w) + ']'); B(Vin_WindowSave(w));\n"
                "end;"),
            (TNotes{"True", "True", "0", "0", "0", "0", "[]", "False"}));
  // With a document after the browser the iteration skips the browser.
  EXPECT_EQ(Run(*M,
                "var a: Integer; begin a := Vin_WindowCreate(10, 10, 6);\n"
                "  B(Vin_WindowFirst = a); I(Vin_WindowNext); B(Vin_WindowIsBrowser(a)); I(Vin_WindowCount);\n"
                "end;"),
            (TNotes{"True", "0", "False", "1"}));
}

TEST_F(ImageScriptBrowser, AFolderChangeClearsTheWalksAndRefreshFindsNewFiles) {
  auto M = MakeMain();
  TVindral_Browser* Br = OpenBrowser(Folder);
  ASSERT_TRUE(Br);
  Mark(*Br, {0, 1}, {2});
  // Besides checking the first names, this leaves all three walks standing in the middle of the
  // old folder, which is what the folder change has to clear.
  EXPECT_EQ(
      Run(*M,
          "begin Note(ExtractFileName(Vin_WindowBrowserFirst)); Note(ExtractFileName(Vin_WindowBrowserFirstChecked));\n"
          "  Note(ExtractFileName(Vin_WindowBrowserFirstSelected)); end;"),
      (TNotes{Br->Pictures().Item(0)->FileName, Br->Pictures().Item(0)->FileName, Br->Pictures().Item(2)->FileName}));
  Br->GoToFolder(Other.string());
  // The same wait as in OpenBrowser, needed because GoToFolder may return before the new folder
  // has been read.
  for (int I = 0; I < 300 && (Br->Loading() || Br->GetFolder() != Other.string()); ++I) QTest::qWait(20);
  // The plain and the checked walk both had row 1 still to come; after the change each gives an
  // empty string, and First starts again in the new folder.
  EXPECT_EQ(Run(*M,
                "begin Note('[' + Vin_WindowBrowserNext + Vin_WindowBrowserNextChecked + Vin_WindowBrowserNextSelected "
                "+ ']');\n"
                "  I(Vin_WindowBrowserCount); Note(Vin_WindowBrowserFirst); end;"),
            (TNotes{"[]", "1", (Other / "x.png").string()}));

  // Made while the browser already shows the folder: the count stays at 1 until the script
  // refreshes.
  MakeImage("Andere/y.png", 12, 12);
  // The second count follows the refresh directly in the same script, so Vin_WindowBrowserRefresh
  // must have read the folder by the time it returns.
  EXPECT_EQ(Run(*M,
                "var f: String; begin I(Vin_WindowBrowserCount); Vin_WindowBrowserRefresh; I(Vin_WindowBrowserCount);\n"
                "  f := Vin_WindowBrowserFirst; while f <> '' do begin Note(ExtractFileName(f)); f := "
                "Vin_WindowBrowserNext; end;\n"
                "end;"),
            (TNotes{"1", "2", "x.png", "y.png"}));
}

// A script on the command line, with the browser's folder before it:
// every checked picture becomes a PNG in a new folder, then the program
// ends. UserChecks stands for the clicks the user made before.
TEST_F(ImageScriptBrowser, ABatchRunProcessesTheCheckedPicturesAndQuits) {
  // Runs inside the script, where the folder may still be loading. Without the wait there could be
  // no rows to check, and the walk that follows would be empty.
  Unit.AddFunction("UserChecks", {}, "", [](TProgramInfo&) {
    TVindral_Browser* Br = nullptr;
    // Br is assigned first within the condition, so Loading() and GetFolder() are reached with a
    // browser that exists. The wait ends after six seconds at the latest.
    for (int I = 0; I < 300 && (!(Br = FindBrowser()) || Br->Loading() || Br->GetFolder().empty()); ++I)
      QTest::qWait(20);
    if (Br) Mark(*Br, {0, 2, 4}, {});
  });
  const fs::path Out = TestFolder() / "Ausgabe";
  // Leaves at once unless this is a batch run, so missing notes would also reveal a wrong
  // Vin_BatchRun. The walk closes each picture before it takes the next, and Vin_Quit comes last.
  const std::string Script =
      WriteScript("batch.vis",
                  "var f, Dir: String; w: Integer; begin\n"
                  "  if not Vin_BatchRun then exit;\n"
                  "  UserChecks; Dir := ParamStr(ParamCount); CreateDir(Dir);\n"
                  "  f := Vin_WindowBrowserFirstChecked;\n"
                  "  while f <> '' do begin\n"
                  "    w := Vin_WindowLoad(f);\n"
                  "    B(Vin_WindowSaveAs(w, Dir + '/' + ChangeFileExt(ExtractFileName(f), '.bmp')));\n"
                  "    Vin_WindowClose(w); f := Vin_WindowBrowserNextChecked;\n"
                  "  end;\n"
                  "  Vin_StatusInfo('fertig'); Vin_Quit;\n"
                  "end;");
  // Created before the window, since the script starts without a call to Run and its message boxes
  // have to be caught too.
  TBoxAnswers Boxes;
  // Made by hand: the window closes before it is ever exposed.
  TMainOptions O;
  // The order matters: the folder for the browser, then the script, then the script's own
  // parameter. The script finds its output folder as the last one, ParamStr(ParamCount).
  O.Arguments = {Folder.string(), Script, Out.string()};
  O.ProgramPath = (TestFolder() / "vindral").string();
  auto M = std::make_unique<TVindral_Main>(O);
  M->show();
  // Lets the events run in which the browser opens, the script works and the window closes.
  Settle(300);
  EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join("\n").toStdString();
  EXPECT_EQ(Notes, (TNotes{"True", "True", "True"}));
  EXPECT_FALSE(M->isVisible());
  std::vector<std::string> Files;
  for (const auto& E : fs::directory_iterator(Out)) Files.push_back(E.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(Files.begin(), Files.end());
  EXPECT_EQ(Files, (std::vector<std::string>{"p0.bmp", "p2.bmp", "p4.bmp"}));
  const auto R = RunProcess({ToolPath("identify"), "-format", "%m %w %h\n", (Out / "p4.bmp").string()});
  // p4 was made 20 + 4 = 24 pixels wide, so the size shows that the right picture reached this
  // file.
  EXPECT_EQ(R.Output, "BMP3 24 10\n");
}

}  // namespace
}  // namespace vindral
