// The sample scripts of scripts/examples run as the program runs them (the
// function Main, the pictures coming from the browser functions, the
// parameters from ParamStr), and their outputs are checked with
// ImageMagick and by reading them back.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "VinScriptHarness.h"
#include "platform/testing/TestSupport.h"
#include "script/image_api/VinImage.h"

using namespace vindral;
using namespace vindral::testing;
namespace fs = std::filesystem;

namespace {

fs::path ExamplesFolder() {
  return fs::path(VINDRAL_TEST_SOURCE_DIR) / ".." / ".." / ".." / "scripts" / "examples";
}

// Three photos (one with camera data) and a damaged file in a folder.
fs::path PictureFolder() {
  // The sizes carry the expected results of the tests: 1200x900 and 640x480 both have the ratio
  // 4:3 and shrink to 400x300 at width 400, while c is narrower than that. Since c has one colour,
  // #336699, a single pixel tells whether it was placed or altered.
  const fs::path F = TestFolder() / "bilder";
  fs::create_directories(F);
  const struct {
    const char* Name;
    const char* Size;
    const char* Colour;
  } kPictures[] = {{"a.jpg", "1200x900", "radial-gradient:red-blue"},
                   {"b.png", "640x480", "gradient:yellow-green"},
                   {"c.jpg", "300x400", "xc:#336699"}};
  for (const auto& P : kPictures) {
    const ProcessResult R = RunProcess({ToolPath("convert"), "-size", P.Size, P.Colour, (F / P.Name).string()});
    EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  }
  // Without exiftool the folder is still usable, only a.jpg has no camera data; the one test that
  // reads the data requires the tool itself.
  if (!ToolPath("exiftool").empty()) {
    // Without -overwrite_original exiftool would leave a backup copy beside a.jpg, which
    // RunExample would then list as a further picture.
    const ProcessResult R = RunProcess({ToolPath("exiftool"), "-q", "-overwrite_original", "-Make=Tarnwick",
                                        "-Model=Kamera 7", "-DateTimeOriginal=2026:05:17 10:11:12", "-FNumber=5.6",
                                        "-ExposureTime=0.004", (F / "a.jpg").string()});
    EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  }
  // The name sorts behind the real pictures, so the damaged file is the last one a script meets.
  WriteFileBytes(F / "d.jpg", "kein JPEG");
  return F;
}

// Output holds the script's text followed by the program's messages. Status keeps status lines and
// progress positions (as "50%") in one list, in the order the script reported them.
struct TRun {
  std::string Output;
  std::vector<std::string> Status;
};

// Runs Main of the example with the browser listing Folder's pictures.
TRun RunExample(const std::string& Name, const fs::path& Folder, const std::vector<std::string>& Args) {
  std::vector<std::string> Pictures;
  for (const fs::directory_entry& E : fs::directory_iterator(Folder))
    if (E.is_regular_file()) Pictures.push_back(E.path().string());
  // directory_iterator gives no fixed order; sorting makes the browser deliver a, b, c, d on each
  // run.
  std::sort(Pictures.begin(), Pictures.end());
  // Number 0 is the program and 1 the script, so a test's own arguments start at ParamStr(2). With
  // {Out, "400"} there are four entries, ParamCount gives 3 and ParamStr(3) is "400".
  std::vector<std::string> Params = {"/usr/bin/vindral", (ExamplesFolder() / Name).string()};
  Params.insert(Params.end(), Args.begin(), Args.end());
  TRun Run;
  size_t Cursor = 0;
  TVindralFunctionTable T;
  T["ParamCount"] = [&](TProgramInfo& I) { Result(I, Variant(int32_t(Params.size()) - 1)); };
  T["ParamStr"] = [&](TProgramInfo& I) {
    const int N = Int(I, "Num");
    ResultStr(I, N >= 0 && size_t(N) < Params.size() ? Params[size_t(N)] : std::string());
  };
  T["Vin_WindowBrowserFirst"] = [&](TProgramInfo& I) {
    Cursor = 0;
    ResultStr(I, Pictures.empty() ? std::string() : Pictures[0]);
  };
  // Cursor stays on the last picture once the list is used up: with four pictures it stops at 3,
  // and further calls keep returning the empty string that ends the script's loop.
  T["Vin_WindowBrowserNext"] = [&](TProgramInfo& I) {
    ResultStr(I, Cursor + 1 < Pictures.size() ? Pictures[++Cursor] : std::string());
  };
  T["Vin_StatusInfo"] = [&](TProgramInfo& I) { Run.Status.push_back(Str(I, "Info")); };
  T["Vin_ProgressBar"] = [&](TProgramInfo& I) { Run.Status.push_back(std::to_string(Int(I, "Position")) + "%"); };
  TVinScript S;
  S.Vindral.SetFunctionTable(T);
  const std::string Text = ReadFileBytes(ExamplesFolder() / Name);
  EXPECT_FALSE(Text.empty()) << Name;
  TvsProgram P = TvsProgram::Compile(S.Script, Text);
  // A program with compile messages is not run; its messages still reach Output below, where the
  // comparison with the expected text shows them.
  if (P.Msgs().GetMsgCount() == 0) {
    P.BeginProgram();
    // An exception ends Main but not this function, so EndProgram still runs and the text written
    // up to then is kept.
    try {
      P.Call("Main");
    } catch (const std::exception&) {
    }
    P.EndProgram();
    Run.Output = P.ResultText();
  }
  // Messages are appended after a completed run too, so a test that expects an exact Output also
  // demands that there were none.
  Run.Output += P.MsgsText();
  Run.Output.erase(std::remove(Run.Output.begin(), Run.Output.end(), '\r'), Run.Output.end());
  return Run;
}

std::string Identify(const fs::path& P) {
  // Gives for example "JPEG 400 300". A missing or unreadable picture yields a text starting with
  // "fehlt: ", which matches no expected value and carries the reason.
  const ProcessResult R = RunProcess({ToolPath("identify"), "-format", "%m %w %h", P.string()});
  return R.ExitCode == 0 ? R.Output : "fehlt: " + R.Errors;
}

}  // namespace

TEST(ExampleScripts, BatchResizeShrinksEveryPictureAndKeepsItsDate) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path In = PictureFolder(), Out = TestFolder() / "klein";
  const TRun R = RunExample("batch_resize.vis", In, {Out.string(), "400"});
  EXPECT_EQ(R.Output, "3 Bilder verkleinert, 1 Fehler\n");
  EXPECT_EQ(Identify(Out / "a.jpg"), "JPEG 400 300");
  EXPECT_EQ(Identify(Out / "b.jpg"), "JPEG 400 300");
  EXPECT_EQ(Identify(Out / "c.jpg"), "JPEG 300 400");  // narrower already: kept
  EXPECT_EQ(fs::last_write_time(Out / "a.jpg"), fs::last_write_time(In / "a.jpg"));
  EXPECT_EQ(R.Status.back(), "d.jpg");
}

TEST(ExampleScripts, WatermarkWritesShadowedTextIntoTheCorner) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path In = PictureFolder(), Out = TestFolder() / "vermerk";
  const TRun R = RunExample("watermark.vis", In, {Out.string(), "Probe"});
  EXPECT_EQ(R.Output, "3 Bilder mit Vermerk\n");
  EXPECT_EQ(Identify(Out / "c.png"), "PNG 300 400");
  // The corner of the plain picture c changed, its top-left did not.
  TVinImage Marked, Plain;
  // PNG is lossless, so pixels the script left alone must equal the decoded JPEG source exactly.
  ASSERT_TRUE(Marked.LoadFromFile((Out / "c.png").string()));
  ASSERT_TRUE(Plain.LoadFromFile((In / "c.jpg").string()));
  int Changed = 0;
  // The region is the right half of the bottom 100 rows, 15000 pixels, of which more than 100 must
  // differ.
  for (int Y = 300; Y < 400; ++Y)
    for (int X = 150; X < 300; ++X) Changed += Marked.GetPixel(X, Y) != Plain.GetPixel(X, Y);
  EXPECT_GT(Changed, 100);
  for (int Y = 0; Y < 100; ++Y)
    for (int X = 0; X < 100; ++X) ASSERT_EQ(Marked.GetPixel(X, Y), Plain.GetPixel(X, Y));
}

TEST(ExampleScripts, ContactSheetPlacesFourThumbnailsPerRow) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path In = PictureFolder(), Sheet = TestFolder() / "bogen.png";
  const TRun R = RunExample("contact_sheet.vis", In, {Sheet.string()});
  EXPECT_EQ(R.Output, "Kontaktbogen mit 4 Bildern: " + Sheet.string() + "\n");
  EXPECT_EQ(Identify(Sheet), "PNG 640 176");
  TVinImage V;
  ASSERT_TRUE(V.LoadFromFile(Sheet.string()));
  // The blue picture c sits in the third cell; the damaged d leaves the fourth white.
  int32_t Red, Green, Blue;
  // Cells are 160 wide, so x = 400 is the middle of the third. The tolerance of 2 allows for JPEG
  // loss in c.jpg.
  V.GetPixelRGB(2 * 160 + 80, 80, Red, Green, Blue);
  EXPECT_NEAR(Red, 0x33, 2);
  EXPECT_NEAR(Green, 0x66, 2);
  EXPECT_NEAR(Blue, 0x99, 2);
  EXPECT_EQ(V.GetPixel(3 * 160 + 80, 80), 0xFFFFFF);
  EXPECT_EQ(R.Status.back(), "100%");
}

TEST(ExampleScripts, ExifReportListsTheCameraData) {
  VINDRAL_REQUIRE_TOOL("convert");
  VINDRAL_REQUIRE_TOOL("exiftool");
  const fs::path In = PictureFolder(), Report = TestFolder() / "exif.txt";
  const TRun R = RunExample("exif_report.vis", In, {Report.string()});
  EXPECT_EQ(R.Output, "Bericht: " + Report.string() + "\n");
  const std::string Text = ReadFileBytes(Report);
  // The file is read as raw bytes, so its line ends stay CR LF, and \xF6 is the single-byte code
  // of "ö".
  EXPECT_EQ(Text.substr(0, Text.find("\r\n")), "Datei;Breite;H\xF6he;Hersteller;Modell;Aufnahme;Blende;Belichtung");
  EXPECT_NE(Text.find("a.jpg;1200;900;Tarnwick;Kamera 7;2026:05:17 10:11:12;f/5.6;0.004\r\n"), std::string::npos)
      << Text;
  // Three filled fields and five empty ones: a picture without camera data keeps all eight
  // columns.
  EXPECT_NE(Text.find("c.jpg;300;400;;;;;\r\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("d.jpg;kein Bild\r\n"), std::string::npos) << Text;
}
