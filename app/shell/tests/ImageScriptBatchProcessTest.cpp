// A script named on the program's command line, run by the real program on
// an X display: with the browser's folder before it, the script waits for
// the browser's pictures, writes each into a new folder, reports what it saw
// and ends the program with Vin_Quit. The program must exit 0 and leave the
// files behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "TestSupport.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using testing::MakeImage;
using testing::ReadFileBytes;
using testing::RunProcess;
using testing::TestFolder;
using testing::TestSourceFolder;
using testing::ToolPath;
using testing::WriteFileBytes;

// The browser reads its folder after the window shows: the script gives it
// up to ten seconds, processing the window messages meanwhile.
constexpr const char* kBatchScript =
    "procedure Main;\n"
    "var f, Dir: String; w, n: Integer; L: TStringList;\n"
    "begin\n"
    "  L := TStringList.Create;\n"
    "  if Vin_BatchRun then L.Add('batch') else L.Add('menu');\n"
    "  n := 0;\n"
    "  while (Vin_WindowBrowserCount < 5) and (n < 500) do begin Vin_WindowClose(0); Sleep(20); n := n + 1; end;\n"
    "  Dir := ParamStr(ParamCount); CreateDir(Dir);\n"
    "  L.Add(IntToStr(Vin_WindowBrowserCount) + ' ' + IntToStr(Vin_WindowBrowserCountChecked));\n"
    "  f := Vin_WindowBrowserFirst;\n"
    "  while f <> '' do begin\n"
    "    w := Vin_WindowLoad(f);\n"
    "    if Vin_WindowSaveAs(w, Dir + '/' + ChangeFileExt(ExtractFileName(f), '.bmp')) then "
    "L.Add(ExtractFileName(f));\n"
    "    Vin_WindowClose(w); f := Vin_WindowBrowserNext;\n"
    "  end;\n"
    "  Vin_StatusInfo('fertig');\n"
    "  L.SaveToFile(Dir + '.log'); L.Free;\n"
    "  Vin_Quit;\n"
    "end;\n";

TEST(ImageScriptBatchOnTheXDisplay, ACommandLineScriptWritesTheBrowsersPicturesAndQuits) {
  const char* Display = std::getenv("DISPLAY");
  if (!Display || !*Display) GTEST_SKIP() << "needs an X display (xvfb-run)";
  if (ToolPath("convert").empty() || ToolPath("timeout").empty()) GTEST_SKIP() << "needs ImageMagick and timeout";
  const fs::path Program = fs::read_symlink("/proc/self/exe").parent_path() / "vindral";
  ASSERT_TRUE(fs::exists(Program)) << Program;

  const fs::path Folder = TestFolder() / "Bilder";
  fs::create_directories(Folder);
  for (int I = 0; I < 5; ++I) MakeImage("Bilder/p" + std::to_string(I) + ".png", 20 + I, 10);
  const fs::path Script = TestFolder() / "batch.vis";
  WriteFileBytes(Script, kBatchScript);
  const fs::path Out = TestFolder() / "Ausgabe";

  const auto R = RunProcess({ToolPath("timeout"), "60", "env", "QT_QPA_PLATFORM=xcb", Program.string(), Folder.string(),
                             Script.string(), Out.string()});
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;

  std::vector<std::string> Files;
  if (fs::is_directory(Out))
    for (const auto& E : fs::directory_iterator(Out)) Files.push_back(E.path().filename().string());
  std::sort(Files.begin(), Files.end());
  EXPECT_EQ(Files, (std::vector<std::string>{"p0.bmp", "p1.bmp", "p2.bmp", "p3.bmp", "p4.bmp"}));
  // A fresh browser has no picture checked; the script's list ends its lines
  // as the program's files do.
  EXPECT_EQ(ReadFileBytes(TestFolder() / "Ausgabe.log"),
            "batch\r\n5 0\r\np0.png\r\np1.png\r\np2.png\r\np3.png\r\np4.png\r\n");
  const auto Id = RunProcess({ToolPath("identify"), "-format", "%m %w %h\n", (Out / "p3.bmp").string()});
  EXPECT_EQ(Id.Output, "BMP3 23 10\n");
}

// The sample script as its README starts it: the pictures' folder, the
// script, then the script's own parameters.
TEST(ImageScriptBatchOnTheXDisplay, TheBatchResizeExampleRunsFromTheCommandLine) {
  const char* Display = std::getenv("DISPLAY");
  if (!Display || !*Display) GTEST_SKIP() << "needs an X display (xvfb-run)";
  if (ToolPath("convert").empty() || ToolPath("timeout").empty()) GTEST_SKIP() << "needs ImageMagick and timeout";
  const fs::path Program = fs::read_symlink("/proc/self/exe").parent_path() / "vindral";
  const fs::path Example = TestSourceFolder() / ".." / ".." / ".." / "scripts" / "examples" / "batch_resize.vis";
  ASSERT_TRUE(fs::exists(Example)) << Example;

  const fs::path Folder = TestFolder() / "Fotos";
  fs::create_directories(Folder);
  for (const char* Name : {"a.png", "b.png"}) MakeImage(std::string("Fotos/") + Name, 300, 200);
  const auto Date = fs::last_write_time(Folder / "a.png") - std::chrono::hours(48);
  fs::last_write_time(Folder / "a.png", Date);
  const fs::path Out = TestFolder() / "klein";

  const auto R = RunProcess({ToolPath("timeout"), "60", "env", "QT_QPA_PLATFORM=xcb", Program.string(), Folder.string(),
                             Example.string(), Out.string(), "120"});
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  for (const char* Name : {"a.jpg", "b.jpg"}) {
    const auto Id = RunProcess({ToolPath("identify"), "-format", "%m %w %h", (Out / Name).string()});
    EXPECT_EQ(Id.Output, "JPEG 120 80") << Name;
  }
  EXPECT_EQ(fs::last_write_time(Out / "a.jpg"), Date);
}

}  // namespace
}  // namespace vindral
