// Vin_JpegLosslessTransform on files against jpegtran of libjpeg-turbo:
// every transformation byte for byte on 4:2:0, 4:2:2, 4:4:4 and gray
// pictures, the cut on the 16-pixel grid, and the files it must not damage.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "app/script_ui/ImageScriptJpeg.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::RunProcess;
using testing::TestFolder;
using testing::ToolPath;
using testing::WriteFileBytes;

// A picture of 120 x 72 pixels (partial blocks at the right and bottom
// edges for every sampling) with colour in every block.
std::string PicturePpm() {
  // 120 is 7 * 16 + 8 and 72 is 4 * 16 + 8, so with 2x2 sampling the 16 x 16 units at the right
  // and bottom edges are only half filled.
  constexpr int W = 120, H = 72;
  std::string P = "P6\n120 72\n255\n";
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // The mask wraps values beyond a byte: X = 119, Y = 71 gives 309, stored as 53.
      P += static_cast<char>((X * 2 + Y) & 255);
      P += static_cast<char>((Y * 3) & 255);
      P += static_cast<char>(((X ^ Y) * 5) & 255);
    }
  return P;
}

// The PPM is written once and reused, while the JPEG is encoded anew on each call. A failing cjpeg
// is only recorded, and the path is returned all the same, so callers check for the tool first.
fs::path MakeFixture(const std::string& Name, const std::vector<std::string>& Options) {
  const fs::path Ppm = TestFolder() / "picture.ppm";
  if (!fs::exists(Ppm)) WriteFileBytes(Ppm, PicturePpm());
  const fs::path Out = TestFolder() / (Name + ".jpg");
  std::vector<std::string> Argv = {ToolPath("cjpeg")};
  Argv.insert(Argv.end(), Options.begin(), Options.end());
  Argv.insert(Argv.end(), {"-outfile", Out.string(), Ppm.string()});
  EXPECT_EQ(RunProcess(Argv).ExitCode, 0);
  return Out;
}

// Gives the reference bytes. "-copy all" carries the extra markers over, so the comparison covers
// them too, and the ".expected.jpg" ending keeps the reference apart from a target of the same
// name in the folder.
std::string Jpegtran(const fs::path& Source, const std::vector<std::string>& Options, const std::string& Name) {
  const fs::path Out = TestFolder() / (Name + ".expected.jpg");
  std::vector<std::string> Argv = {ToolPath("jpegtran"), "-copy", "all"};
  Argv.insert(Argv.end(), Options.begin(), Options.end());
  Argv.insert(Argv.end(), {"-outfile", Out.string(), Source.string()});
  const auto R = RunProcess(Argv);
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  return ReadFileBytes(Out);
}

struct TFixture {
  const char* Name;
  std::vector<std::string> Options;
};

// The sampling sets the size of the units that can be moved without decoding: 16 x 16 pixels for
// 2x2, 16 x 8 for 2x1, 8 x 8 for 1x1 and for gray.
const TFixture kFixtures[] = {
    {"s420", {"-sample", "2x2"}},
    {"s422", {"-sample", "2x1"}},
    {"s444", {"-sample", "1x1"}},
    {"gray", {"-grayscale"}},
};

TEST(JpegLosslessTransform, EveryTransformEqualsJpegtran) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  VINDRAL_REQUIRE_TOOL("jpegtran");
  const struct {
    int Transform;
    bool Gray, Cut;
    // The jpegtran switches that must give the same file. "-trim" drops partial units that would
    // otherwise land on the left or top edge: a horizontal flip at 2x2 goes from 120 to 112
    // columns, at 1x1 it keeps all 120. Transposing goes without it, since right and bottom edges
    // only change places.
    std::vector<std::string> Options;
  } Cases[] = {
      {0, false, false, {}},
      // Left 10, Top 0, Right 100, Bottom 64: columns 16-95, rows 0-63.
      {1, false, true, {"-crop", "80x64+16+0"}},
      {2, false, false, {"-flip", "horizontal", "-trim"}},
      {3, false, false, {"-flip", "vertical", "-trim"}},
      {4, false, false, {"-transpose"}},
      {5, false, false, {"-transverse", "-trim"}},
      {6, false, false, {"-rotate", "90", "-trim"}},
      {7, false, false, {"-rotate", "180", "-trim"}},
      {8, false, false, {"-rotate", "270", "-trim"}},
      {6, true, false, {"-rotate", "90", "-trim", "-grayscale"}},
      {0, true, false, {"-grayscale"}},
  };
  for (const TFixture& F : kFixtures) {
    const fs::path Source = MakeFixture(F.Name, F.Options);
    for (const auto& C : Cases) {
      // The "g" keeps transforms 0 and 6 from sharing a file name with their gray variants.
      const std::string Name = std::string(F.Name) + "-" + std::to_string(C.Transform) + (C.Gray ? "g" : "");
      SCOPED_TRACE(Name);
      TJpegLosslessJob Job;
      Job.Source = Source.string();
      Job.Target = (TestFolder() / (Name + ".jpg")).string();
      Job.Transform = C.Transform;
      Job.GrayScale = C.Gray;
      Job.Cut = C.Cut;
      // The rectangle is set for every case, though only the one with Cut expects a crop; the
      // others thus also check that it is ignored while Cut is false.
      Job.Left = 10, Job.Top = 0, Job.Right = 100, Job.Bottom = 64;
      ASSERT_TRUE(JpegLosslessTransformFiles(Job));
      EXPECT_TRUE(ReadFileBytes(Job.Target) == Jpegtran(Source, C.Options, Name));
    }
  }
}

TEST(JpegLosslessTransform, ACutWithATransformIsTwoPasses) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  VINDRAL_REQUIRE_TOOL("jpegtran");
  const fs::path Source = MakeFixture("s420", {"-sample", "2x2"});
  // Left 24 rounds (halves to even) to 32, Right 100 to 96, Top 8 to 0, Bottom 40 to 32.
  const fs::path Cut = TestFolder() / "cut.jpg";
  // The rounded right and bottom edges are exclusive: 96 - 32 gives 64 columns and 32 - 0 gives 32
  // rows. The result is stored as a file because the second jpegtran call needs it as its source.
  WriteFileBytes(Cut, Jpegtran(Source, {"-crop", "64x32+32+0"}, "cut"));
  const std::string Expected = Jpegtran(Cut, {"-rotate", "90", "-trim"}, "cut-rotated");
  TJpegLosslessJob Job;
  Job.Source = Source.string();
  Job.Target = (TestFolder() / "two-passes.jpg").string();
  Job.Transform = 6;
  Job.Cut = true;
  Job.Left = 24, Job.Top = 8, Job.Right = 100, Job.Bottom = 40;
  ASSERT_TRUE(JpegLosslessTransformFiles(Job));
  EXPECT_TRUE(ReadFileBytes(Job.Target) == Expected);
}

TEST(JpegLosslessTransform, FailuresLeaveEveryFileAsItWas) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  const std::string Good = ReadFileBytes(MakeFixture("good", {}));
  const fs::path Broken = TestFolder() / "broken.jpg";
  // Keeps the start of a real JPEG, so the failure comes after reading has begun and not at the
  // signature.
  const std::string BrokenBytes = Good.substr(0, 300) + std::string(40, '\xFF');
  WriteFileBytes(Broken, BrokenBytes);
  const fs::path Kept = TestFolder() / "kept.jpg";
  WriteFileBytes(Kept, "keep me");
  const fs::path GoodFile = TestFolder() / "good.jpg";

  // The first case names one file as source and target, so writing before the source has been read
  // completely would destroy it. The last two lie just outside the accepted transforms 0 to 8.
  const struct {
    const char* What;
    fs::path Source, Target;
    int Transform;
  } Cases[] = {
      {"same file, broken", Broken, Broken, 6},
      {"broken source, other target", Broken, Kept, 2},
      {"missing source", TestFolder() / "missing.jpg", Kept, 2},
      {"transform out of range", GoodFile, Kept, 9},
      {"negative transform", GoodFile, Kept, -1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TJpegLosslessJob Job;
    Job.Source = C.Source.string();
    Job.Target = C.Target.string();
    Job.Transform = C.Transform;
    EXPECT_FALSE(JpegLosslessTransformFiles(Job));
  }
  // Checked after all cases, as they share these files: damage done by any one of them shows here.
  EXPECT_TRUE(ReadFileBytes(Broken) == BrokenBytes);
  EXPECT_EQ(ReadFileBytes(Kept), "keep me");
  EXPECT_TRUE(ReadFileBytes(GoodFile) == Good);
  // No temporary file is left beside the targets.
  int Files = 0;
  // The three are broken.jpg, kept.jpg and good.jpg; the PPM has another extension, and
  // missing.jpg must not have been created.
  for (const auto& E : fs::directory_iterator(TestFolder())) Files += E.path().extension() == ".jpg" ? 1 : 0;
  EXPECT_EQ(Files, 3);

  // The same file transformed in place on success.
  TJpegLosslessJob Job;
  Job.Source = Job.Target = GoodFile.string();
  // Half a turn changes the picture data, so differing bytes prove that the file was really
  // rewritten.
  Job.Transform = 7;
  EXPECT_TRUE(JpegLosslessTransformFiles(Job));
  EXPECT_FALSE(ReadFileBytes(GoodFile) == Good);
}

TEST(JpegLosslessTransform, RetainDateKeepsTheSourcesModificationTime) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  const fs::path Source = MakeFixture("dated", {});
  // 400 days back, the date cannot be mistaken for that of a file written during the test.
  const auto Old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400) + std::chrono::milliseconds(1234);
  // Must follow MakeFixture, since cjpeg gives the file a fresh date.
  fs::last_write_time(Source, Old);
  for (const bool Retain : {true, false}) {
    SCOPED_TRACE(Retain);
    TJpegLosslessJob Job;
    Job.Source = Source.string();
    Job.Target = (TestFolder() / (Retain ? "kept-date.jpg" : "new-date.jpg")).string();
    Job.Transform = 2;
    Job.RetainDate = Retain;
    ASSERT_TRUE(JpegLosslessTransformFiles(Job));
    // A target written now is about 400 days younger than Old, so the margin of one day leaves
    // room for coarse file times.
    if (Retain)
      EXPECT_EQ(fs::last_write_time(Job.Target), Old);
    else
      EXPECT_GT(fs::last_write_time(Job.Target), Old + std::chrono::hours(24));
  }
  // In place the date survives as well.
  TJpegLosslessJob Job;
  // The loop only read the source, so it still carries Old here. Writing in place replaces the
  // very file that holds the date, which therefore has to be read beforehand.
  Job.Source = Job.Target = Source.string();
  Job.Transform = 6;
  Job.RetainDate = true;
  ASSERT_TRUE(JpegLosslessTransformFiles(Job));
  EXPECT_EQ(fs::last_write_time(Source), Old);
}

}  // namespace
}  // namespace vindral
