// The image script functions through compiled scripts in the real main
// window: a unit "VinTest" declares them with their parameter lists and
// binds them to the main window's handler table (ImageScriptTestUnit.h).

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "ImageScriptTestUnit.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "app/browse/Browser.h"
#include "app/browse/BrowserHost.h"
#include "app/browse/PicListModel.h"
#include "app/script_ui/ScriptRun.h"
#include "app/script_ui/ScriptServices.h"
#include "app/shell/Child.h"
#include "app/shell/Main.h"
#include "app/shell/ShellRules.h"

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

class ImageScriptFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterScriptServices(ShellServices());
    TBrowserHost H;
    H.MdiArea = [] { return TVindral_Main::Instance() ? TVindral_Main::Instance()->MdiArea() : nullptr; };
    H.OpenImageFile = [](const std::string& F) {
      if (TVindral_Main* M = TVindral_Main::Instance()) M->OpenImageFile(F);
    };
    H.SetProgress = [](int P) {
      if (TVindral_Main* M = TVindral_Main::Instance()) M->SetProgress(P);
    };
    RegisterBrowseServices(H, ShellServices().OpenBrowser, ShellServices().BrowserOpen);
    auto Create = ShellServices().CreateScriptEdit;
    ShellServices().CreateScriptEdit = [this, Create](QWidget* Owner) {
      auto Port = Create(Owner);
      Unit.SetScript(&ScriptSessionOf(Port.get())->Run().Script());
      return Port;
    };
  }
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
    Notes.clear();
    TBoxAnswers Boxes;
    // The editor keeps the text of a script it holds: every run its own file.
    M.RunScriptFile(WriteScript("test" + std::to_string(++FRuns) + ".vis", Body));
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join("\n").toStdString();
    return Notes;
  }
  TVindral_Browser* OpenBrowser(const fs::path& Folder) {
    ShellServices().OpenBrowser(Folder.string());
    TVindral_Browser* B = FindBrowser();
    if (!B) return nullptr;
    for (int I = 0; I < 300 && (B->Loading() || B->GetFolder() != Folder.string()); ++I) QTest::qWait(20);
    Settle(50);
    return B;
  }

  std::vector<std::string> Notes;
  int FRuns = 0;
  testing::TImageScriptTestUnit Unit{&Notes};
};

using TNotes = std::vector<std::string>;

TEST_F(ImageScriptFunctions, TheTableHoldsEveryDeclaredFunction) {
  auto M = MakeMain();
  const TVindralFunctionTable& T = M->ImageScriptFunctions();
  for (const std::string& Name : Unit.Declared()) EXPECT_TRUE(T.count(Name)) << Name;
  EXPECT_EQ(T.size(), Unit.Declared().size());
}

TEST_F(ImageScriptFunctions, ParametersOfACommandLineRun) {
  const std::string Script = WriteScript("params.vis",
                                         "var n: Integer; begin\n"
                                         "  n := ParamCount; I(n);\n"
                                         "  Note(ParamStr(0)); Note(ParamStr(1)); Note(ParamStr(n));\n"
                                         "  Note('[' + ParamStr(n + 1) + ']'); Note('[' + ParamStr(-1) + ']');\n"
                                         "  B(Vin_BatchRun); Vin_BatchRun := False; B(Vin_BatchRun);\n"
                                         "end;");
  auto M = MakeMain({Script, "eins", "zwei"});
  EXPECT_EQ(Notes, (TNotes{"3", (TestFolder() / "vindral").string(), Script, "zwei", "[]", "[]", "True", "False"}));
  EXPECT_FALSE(M->BatchRun());
}

TEST_F(ImageScriptFunctions, TheEdgeCasesOfThePrograms) {
  if (ToolPath("convert").empty() || ToolPath("identify").empty()) GTEST_SKIP() << "needs ImageMagick";
  const std::string Png = MakeImage("info.png", 8, 6, 300).string();
  const std::string Saved = (TestFolder() / "saved.png").string();
  const std::string Unwritable = (TestFolder() / "no-such-folder" / "x.png").string();
  const struct {
    const char* What;
    std::string Body;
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
    auto M = MakeMain();
    EXPECT_EQ(Run(*M, C.Body), C.Expected);
  }
  // What identify says of the saved picture.
  const auto R = RunProcess({ToolPath("identify"), "-format", "%m %w %h", Saved});
  EXPECT_EQ(R.Output, "PNG 24 16");
}

TEST_F(ImageScriptFunctions, StatusProgressAndQuit) {
  auto M = MakeMain();
  Run(*M, "begin Vin_StatusInfo('Fertig: 3 Bilder'); Vin_ProgressBar(40); end;");
  EXPECT_EQ(M->StatusText(0).toStdString(), "Fertig: 3 Bilder");
  EXPECT_TRUE(M->isVisible());
  Run(*M, "begin Vin_Quit; Note('after'); end;");
  EXPECT_EQ(Notes, TNotes{"after"});
  EXPECT_FALSE(M->isVisible());
}

}  // namespace
}  // namespace vindral
