/*
 * Builds show data files from small projects and checks them from outside: a Python script takes
 * the file apart, and the identify tool reports format and size of the pictures it extracts.
 * Further tests compare repeated builds byte for byte, break one condition at a time to see that
 * no show file is left, and check the size, index and date functions directly. The build tests
 * share a fixture that supplies the paths and a program folder with one button set, and each adds
 * its own pictures and settings before the build.
 */
#include "player/designer/ShowData.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>

#include "platform/testing/TestSupport.h"
#include "player/designer/tests/DesignerTestSupport.h"

namespace vindral {
namespace {

using designer_testing::MakeButtonSetBytes;
using designer_testing::MakePicture;
using designer_testing::RunTool;
using testing::ReadFileBytes;
using testing::TestFolder;
using testing::TestSourceFolder;
using testing::WriteFileBytes;

// A show that can be built once it has pictures. The constructor writes a single button set, which
// serves the project's default set index; the failure test relies on set 3 not being there.
struct TShow {
  TSlideProject Project;
  std::string Path = (TestFolder() / "show.vss").string();
  TShowBuildOptions Options;
  TShow() {
    Options.ProgramFolder = (TestFolder() / "program").string();
    std::filesystem::create_directories(Options.ProgramFolder);
    WriteFileBytes(Options.ProgramFolder + "/Aqua.set", MakeButtonSetBytes());
  }
  std::string DataPath() const { return ChangeFileExt(Path, ".vpf"); }
};

// What the independent checker found; the JPEGs land in OutDir.
QJsonObject Check(const std::string& File, const std::string& OutDir) {
  std::filesystem::create_directories(OutDir);
  // Output that is not valid JSON gives an empty object here, so a caller should check for that
  // before reading single values.
  const std::string Json = RunTool({"/usr/bin/python3", (TestSourceFolder() / "check_vpf.py").string(), File, OutDir});
  return QJsonDocument::fromJson(QByteArray::fromStdString(Json)).object();
}

// Gives for example "JPEG 80x60 JPEG": the format, the size and the interlace type, where the
// second JPEG stands for a progressive file and a baseline one would say None.
std::string Identify(const std::string& File) {
  return RunTool({testing::ToolPath("identify"), "-format", "%m %wx%h %[interlace]", File});
}

TEST(ShowData, TheCheckerWalksATwoPictureShow) {
  VINDRAL_REQUIRE_TOOL("identify");
  TShow S;
  // One square and one small PNG picture: the thumbnail of the second is enlarged from 40x30 to
  // 80x60, while the picture itself keeps its size and is still stored as JPEG.
  S.Project.Images = {MakePicture("quadrat.jpg", 100, 100), MakePicture("klein.png", 40, 30)};
  S.Project.TitleText = "Grüße";
  S.Project.TitleUse = true;
  S.Project.SlideshowType = 17;
  S.Project.BackgroundColor = -1;
  std::vector<std::string> Statuses;
  S.Options.OnStatus = [&](const std::string& T) { Statuses.push_back(T); };
  std::string Error;
  ASSERT_TRUE(BuildShowData(S.Project, S.Path, S.Options, &Error)) << Error;

  const std::string Out = (TestFolder() / "out").string();
  const QJsonObject R = Check(S.DataPath(), Out);
  ASSERT_FALSE(R.isEmpty());
  const QJsonObject H = R["header"].toObject();
  // The test leaves the picture size limits and the delay alone, so 640, 600 and 500 are the
  // project's defaults.
  EXPECT_EQ(H["ImageCount"].toInt(), 2);
  EXPECT_EQ(H["ImageSizeX"].toInt(), 640);
  EXPECT_EQ(H["ImageSizeY"].toInt(), 600);
  EXPECT_TRUE(H["TitleUse"].toBool());
  EXPECT_TRUE(H["PreviewUse"].toBool());
  EXPECT_EQ(H["SlideshowType"].toInt(), 17);
  EXPECT_EQ(H["SlideshowDelay"].toInt(), 500);
  EXPECT_EQ(H["BackgroundColor"].toInt(), -1);
  EXPECT_TRUE(H["BackgroundTiled"].toBool());
  EXPECT_EQ(R["title"].toString().toStdString(), "Grüße");
  EXPECT_EQ(R["info_bytes"].toString().toStdString(), "0000");
  EXPECT_EQ(R["set_size"].toInt(), static_cast<int>(MakeButtonSetBytes().size()));
  EXPECT_EQ(R["names"].toArray(), (QJsonArray{"quadrat.jpg", "klein.png"}));
  // The first thumbnail follows the second name.
  EXPECT_EQ(R["index"].toArray()[0].toArray()[0].toInt(), R["after_names"].toInt());
  // Dates count in days. A file that cannot be found gives 0.0, so a large value shows that a real
  // file date was read.
  EXPECT_GT(R["dates"].toArray()[0].toDouble(), 40000.0);

  struct Case {
    const char* File;
    const char* Expected;
  } Cases[] = {
      {"thumb0.jpg", "JPEG 80x80 JPEG"},
      {"thumb1.jpg", "JPEG 80x60 JPEG"},
      {"pic0.jpg", "JPEG 100x100 JPEG"},
      {"pic1.jpg", "JPEG 40x30 JPEG"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.File);
    EXPECT_EQ(Identify(Out + "/" + C.File), C.Expected);
  }
  EXPECT_EQ(Statuses.front(), "Schreibe Konfigurationsdaten...");
  EXPECT_NE(std::find(Statuses.begin(), Statuses.end(), "Erstelle Thumbnail für Bild 2..."), Statuses.end());
  // The last status is an empty text, sent after all the progress messages.
  EXPECT_EQ(Statuses.back(), "");
  // Nothing of the temporary file stays beside the show.
  for (const auto& E : std::filesystem::directory_iterator(TestFolder()))
    EXPECT_EQ(E.path().string().find(".tmp"), std::string::npos) << E.path();
}

TEST(ShowData, LargePicturesShrinkToTheMaximumSize) {
  VINDRAL_REQUIRE_TOOL("identify");
  TShow S;
  // Against limits of 800x600 the first picture shrinks to exactly that size. The second is bound
  // by its height: 3000 * 600 / 4000 gives a width of 450. The third fits already and keeps its
  // size.
  S.Project.Images = {MakePicture("quer.jpg", 4000, 3000), MakePicture("hoch.jpg", 3000, 4000),
                      MakePicture("passt.jpg", 640, 480)};
  S.Project.ImageSizeX = 800;
  S.Project.ImageSizeY = 600;
  S.Project.Quality = true;
  // The lines are joined with CR LF and no break after the last one, and the blanks at their ends
  // survive.
  S.Project.Info = {"eine Zeile", " und noch eine "};
  S.Project.BackgroundImage = true;
  // The background is converted to JPEG too, but at 64x48 it is neither enlarged nor shrunk.
  S.Project.BackgroundName = MakePicture("grund.png", 64, 48);
  ASSERT_TRUE(BuildShowData(S.Project, S.Path, S.Options));
  const std::string Out = (TestFolder() / "out").string();
  const QJsonObject R = Check(S.DataPath(), Out);
  EXPECT_EQ(R["info"].toString().toStdString(), "eine Zeile\r\n und noch eine ");
  struct Case {
    const char* File;
    const char* Expected;
  } Cases[] = {
      {"pic0.jpg", "JPEG 800x600 JPEG"}, {"pic1.jpg", "JPEG 450x600 JPEG"}, {"pic2.jpg", "JPEG 640x480 JPEG"},
      {"thumb0.jpg", "JPEG 80x60 JPEG"}, {"thumb1.jpg", "JPEG 60x80 JPEG"}, {"back.jpg", "JPEG 64x48 JPEG"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.File);
    EXPECT_EQ(Identify(Out + "/" + C.File), C.Expected);
  }
}

TEST(ShowData, TwoBuildsGiveTheSameHeader) {
  TShow S;
  S.Project.Images = {MakePicture("a.jpg", 20, 10)};
  S.Project.StartView = 2;
  ASSERT_TRUE(BuildShowData(S.Project, S.Path, S.Options));
  const std::string First = ReadFileBytes(S.DataPath());
  ASSERT_TRUE(BuildShowData(S.Project, S.Path, S.Options));
  const std::string Second = ReadFileBytes(S.DataPath());
  // substr would quietly return fewer bytes for a shorter file, and the comparisons below would
  // then prove less than they claim.
  ASSERT_GE(First.size(), 88u);
  EXPECT_EQ(First.substr(0, 88), Second.substr(0, 88));
  EXPECT_EQ(First, Second);
  // The header takes the first 88 bytes of the file and follows from the project alone, without
  // the path or the build options.
  EXPECT_EQ(EncodeShowHeader(ShowHeaderOf(S.Project)), First.substr(0, 88));
}

TEST(ShowData, AFailedBuildLeavesNoShow) {
  struct Case {
    const char* Name;
    // Lambdas without captures convert to a plain function pointer. Each one spoils a single
    // condition of a show that could otherwise be built, so the row's name is the cause of the
    // failure.
    void (*Break)(TShow&);
  } Cases[] = {
      {"missing picture", [](TShow& S) { S.Project.Images.push_back((TestFolder() / "weg.jpg").string()); }},
      {"picture that is no picture",
       [](TShow& S) {
         WriteFileBytes(TestFolder() / "text.jpg", "kein Bild");
         S.Project.Images.push_back((TestFolder() / "text.jpg").string());
       }},
      {"missing button set", [](TShow& S) { S.Project.ButtonSet = 3; }},
      {"set index out of range", [](TShow& S) { S.Project.ButtonSet = 10; }},
      {"width without choice", [](TShow& S) { S.Project.ImageSizeX = 700; }},
      {"title too long", [](TShow& S) { S.Project.TitleText = std::string(40000, 'x'); }},
      {"show beyond the offset range", [](TShow& S) { S.Options.SizeLimit = 2000; }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TShow S;
    S.Project.Images = {MakePicture("a.jpg", 64, 64)};
    // An older show of the project goes too: it is not this project's.
    WriteFileBytes(S.DataPath(), "alt");
    C.Break(S);
    std::string Error;
    EXPECT_FALSE(BuildShowData(S.Project, S.Path, S.Options, &Error));
    // All these causes give the same message; the caller cannot tell them apart by it.
    EXPECT_EQ(Error, "Kann Diashow nicht erstellen!");
    for (const auto& E : std::filesystem::directory_iterator(TestFolder()))
      EXPECT_EQ(E.path().string().find(".vpf"), std::string::npos) << E.path();
  }
}

TEST(ShowData, SizeRules) {
  struct Case {
    // The longer side becomes the preview size, even if the picture is smaller than that. The
    // other side is cut to a whole number but never falls below 1: 3x7 at 300 gives 3 * 300 / 7 =
    // 128.57, so 128, and 1000x1 at 80 gives 0.08, raised to 1.
    int W, H, Preview, TW, TH;
  } Thumbs[] = {{100, 100, 80, 80, 80},   {40, 30, 80, 80, 60}, {30, 40, 80, 60, 80},
                {4000, 3000, 80, 80, 60}, {1000, 1, 80, 80, 1}, {3, 7, 300, 128, 300}};
  for (const Case& C : Thumbs) {
    SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H));
    int W, H;
    ThumbnailSize(C.W, C.H, C.Preview, W, H);
    EXPECT_EQ(W, C.TW);
    EXPECT_EQ(H, C.TH);
  }
  struct Fit {
    // Pictures are only ever shrunk, and a picture exactly at the limits counts as unchanged.
    // 801x10 in 800x600 gives a height of 10 * 800 / 801 = 9.99, cut to 9.
    int W, H, MW, MH, NW, NH;
    bool Changed;
  } Fits[] = {{4000, 3000, 800, 600, 800, 600, true}, {3000, 4000, 800, 600, 450, 600, true},
              {640, 480, 800, 600, 640, 480, false},  {800, 600, 800, 600, 800, 600, false},
              {801, 10, 800, 600, 800, 9, true},      {1024, 1024, 640, 480, 480, 480, true}};
  for (const Fit& C : Fits) {
    SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H));
    int W, H;
    EXPECT_EQ(FitPictureSize(C.W, C.H, C.MW, C.MH, W, H), C.Changed);
    EXPECT_EQ(W, C.NW);
    EXPECT_EQ(H, C.NH);
  }
}

TEST(ShowData, IndexEntriesAndDates) {
  // The first eight bytes hold the date as a double. The two numbers follow in little-endian
  // order, so 0x01020304 is stored as 04 03 02 01 and -2 as FE FF FF FF.
  const std::string E = EncodeShowIndexEntry({45000.5, 0x01020304, -2});
  EXPECT_EQ(E.size(), 16u);
  EXPECT_EQ(E.substr(8), std::string("\x04\x03\x02\x01\xFE\xFF\xFF\xFF", 8));
  EXPECT_EQ(ShowPictureDate((TestFolder() / "nichts.jpg").string()), 0.0);
  const std::string P = MakePicture("d.jpg", 4, 4);
  const double D = ShowPictureDate(P);
  // The fraction of a day times 86400 gives the seconds since midnight. They must be even, as the
  // date is kept in steps of two seconds; rounding first removes the small error of the
  // floating-point day count.
  const double Seconds = (D - std::floor(D)) * 86400.0;
  EXPECT_NEAR(std::fmod(std::round(Seconds), 2.0), 0.0, 1e-9);
}

}  // namespace
}  // namespace vindral
