/*
 * Saves slide projects to INI files and loads them back, checking the exact content, the defaults
 * for missing settings and the handling of damaged or incomplete files. The first test reads the
 * saved file with Python's configparser, so that a mistake shared by writer and reader would show.
 * Others write a project file by hand and look at what the load makes of it. The tests also pin
 * down how a save proceeds: it goes through show.tmp, keeps the previous file as show.bak and
 * leaves the old project in place when it fails.
 */
#include "player/designer/SlideProject.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

using testing::ReadFileBytes;
using testing::TestFolder;
using testing::WriteFileBytes;

// The content is no picture on purpose: without a check function a load just requires that the
// listed file exists.
std::string Picture(const std::string& Name) {
  const std::string Path = (TestFolder() / Name).string();
  WriteFileBytes(Path, "not looked at");
  return Path;
}

// The names show.tmp and show.bak used in the tests below are this path with another extension.
std::string ProjectPath() {
  return (TestFolder() / "show.vss").string();
}

std::string ReadWithConfigparser(const std::string& File) {
  const auto R =
      testing::RunProcess({"/usr/bin/python3", (testing::TestSourceFolder() / "read_ini.py").string(), File});
  // An ASSERT cannot be used here, as it returns without a value and this function has to return a
  // string.
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  return R.Output;
}

TEST(SlideProject, SavesEveryPictureAndSettingInOrder) {
  TSlideProject P;
  P.Images = {Picture("a.jpg"), Picture("b.jpg"), Picture("c.jpg")};
  P.TitleText = "Urlaub 2026";
  // The second line has blanks at both ends. In the file the info lines stand in quotes, since INI
  // readers commonly strip blanks around a value.
  P.Info = {"erste", "  mit Rand  "};
  ASSERT_TRUE(SaveProject(P, ProjectPath()));
  const std::string Dir = TestFolder().string();
  EXPECT_EQ(ReadWithConfigparser(ProjectPath()),
            "Images/Pic0=" + Dir + "/a.jpg\nImages/Pic1=" + Dir + "/b.jpg\nImages/Pic2=" + Dir +
                "/c.jpg\n"
                "Title/Use=0\nTitle/Size=42\nTitle/Color=128\nTitle/Shadow=1\nTitle/ShadowColor=0\n"
                "Title/Text=Urlaub 2026\n"
                "Preview/Use=1\nPreview/Size=80\nPreview/Border=0\nPreview/BorderColor=128\n"
                "Preview/Shadow=1\nPreview/Name=1\nPreview/Date=0\n"
                "Slideshow/Use=0\nSlideshow/Type=0\nSlideshow/Delay=500\nSlideshow/Time=0\n"
                "Slideshow/Border=0\nSlideshow/BorderColor=128\nSlideshow/Shadow=1\nSlideshow/Name=1\n"
                "Slideshow/Date=0\n"
                "Button/Set=0\n"
                "Background/Color=0\nBackground/Image=0\nBackground/Tiled=1\nBackground/Name=\n"
                "Settings/ImageSizeX=640\nSettings/ImageSizeY=600\nSettings/Quality=0\n"
                "Settings/Compression=75\nSettings/StartView=0\n"
                "Info/Line0=\"erste\"\nInfo/Line1=\"  mit Rand  \"\n");

  TSlideProject Back;
  Back.TitleUse = true;  // a load starts from the defaults, not from the old state
  const TLoadResult R = LoadProject(Back, ProjectPath());
  ASSERT_TRUE(R.Ok) << R.Error;
  EXPECT_EQ(Back.Images, P.Images);
  EXPECT_FALSE(Back.TitleUse);
  EXPECT_EQ(Back.TitleText, "Urlaub 2026");
  EXPECT_EQ(Back.Info, P.Info);
}

TEST(SlideProject, ChangedSettingsSurviveARoundTrip) {
  TSlideProject P;
  P.TitleUse = true;
  P.TitleSize = 72;
  P.TitleColor = 0x00FF8040;
  P.PreviewUse = false;
  P.SlideshowUse = true;
  P.SlideshowType = 122;
  P.SlideshowTime = -1;
  // 9 is the highest set index; the show build refuses 10.
  P.ButtonSet = 9;
  P.BackgroundImage = true;
  // The ö is two bytes in this UTF-8 source but the single byte F6 in the saved file, so both
  // directions of the conversion are tested.
  P.BackgroundName = "/bilder/Hintergrund ö.png";
  // Both sizes must be among the offered choices, otherwise the save would be refused.
  P.ImageSizeX = 1024;
  P.ImageSizeY = 480;
  P.Quality = true;
  P.Compression = 100;
  P.StartView = 2;
  ASSERT_TRUE(SaveProject(P, ProjectPath()));
  TSlideProject Back;
  ASSERT_TRUE(LoadProject(Back, ProjectPath()).Ok);
  EXPECT_EQ(Back.TitleSize, 72);
  EXPECT_EQ(Back.TitleColor, 0x00FF8040);
  EXPECT_FALSE(Back.PreviewUse);
  EXPECT_TRUE(Back.SlideshowUse);
  EXPECT_EQ(Back.SlideshowType, 122);
  EXPECT_EQ(Back.SlideshowTime, -1);
  EXPECT_EQ(Back.ButtonSet, 9);
  EXPECT_EQ(Back.BackgroundName, "/bilder/Hintergrund ö.png");
  EXPECT_EQ(Back.ImageSizeX, 1024);
  EXPECT_EQ(Back.ImageSizeY, 480);
  EXPECT_TRUE(Back.Quality);
  EXPECT_EQ(Back.Compression, 100);
  EXPECT_EQ(Back.StartView, 2);
  // The file itself is ANSI text.
  EXPECT_NE(ReadFileBytes(ProjectPath()).find("Hintergrund \xF6.png"), std::string::npos);
}

TEST(SlideProject, AGapInTheNumbersKeepsEveryPresentPictureInNumberOrder) {
  const std::string A = Picture("a.jpg");
  const std::string B = Picture("b.jpg");
  const std::string C = Picture("c.jpg");
  // Numbers are ordered by value, so 2 comes before 10 although 10 stands first in the file and
  // sorts first as text. The key pic2 counts in spite of its small p. PicX has no number and Pic01
  // has a leading zero; both are ignored, or B would appear more than once in the list.
  WriteFileBytes(ProjectPath(), "[Images]\r\nPic10=" + B + "\r\nPic0=" + A + "\r\npic2=" + C + "\r\nPicX=" + B +
                                    "\r\nPic01=" + B + "\r\n");
  TSlideProject P;
  ASSERT_TRUE(LoadProject(P, ProjectPath()).Ok);
  EXPECT_EQ(P.Images, (std::vector<std::string>{A, C, B}));
  // The next save numbers them without a gap.
  ASSERT_TRUE(SaveProject(P, ProjectPath()));
  TSlideProject Again;
  ASSERT_TRUE(LoadProject(Again, ProjectPath()).Ok);
  EXPECT_EQ(Again.Images, P.Images);
  // B was number 10 and is now the third picture, so it is saved as Pic2.
  EXPECT_NE(ReadFileBytes(ProjectPath()).find("Pic2=" + B), std::string::npos);
}

TEST(SlideProject, MissingSettingsOpenWithTheDefaults) {
  WriteFileBytes(ProjectPath(), "[Images]\r\nPic0=" + Picture("a.jpg") + "\r\n[Title]\r\nUse=1\r\n");
  TSlideProject P;
  // Both values are set away from their defaults, so a setting carried over from before the load
  // would be noticed.
  P.ImageSizeX = 1024;
  P.Compression = 50;
  ASSERT_TRUE(LoadProject(P, ProjectPath()).Ok);
  EXPECT_TRUE(P.TitleUse);
  EXPECT_EQ(P.ImageSizeX, 640);
  EXPECT_EQ(P.ImageSizeY, 600);
  EXPECT_FALSE(P.Quality);  // "Schnell"
  EXPECT_EQ(P.Compression, 75);
  EXPECT_EQ(P.StartView, 0);  // "Titel"
  EXPECT_EQ(P.TitleSize, 42);
  EXPECT_TRUE(P.Info.empty());
}

TEST(SlideProject, OpenFailures) {
  TSlideProject P;
  // No project file: no message.
  TLoadResult R = LoadProject(P, ProjectPath());
  EXPECT_FALSE(R.Ok);
  EXPECT_EQ(R.Error, "");
  // A listed picture is gone.
  const std::string Gone = (TestFolder() / "weg.jpg").string();
  // A listed file that does not exist fails the whole load, unlike a picture that exists but is
  // refused by the check function, which is merely left out.
  WriteFileBytes(ProjectPath(), "[Images]\r\nPic0=" + Gone + "\r\n");
  R = LoadProject(P, ProjectPath());
  EXPECT_FALSE(R.Ok);
  EXPECT_EQ(R.Error, "Bilddatei " + Gone + " existiert nicht!");
}

TEST(SlideProject, APictureThatCannotBeAddedIsLeftOutAndNamed) {
  const std::string A = Picture("a.jpg");
  const std::string Bad = Picture("kaputt.jpg");
  const std::string C = Picture("c.jpg");
  WriteFileBytes(ProjectPath(), "[Images]\r\nPic0=" + A + "\r\nPic1=" + Bad + "\r\nPic2=" + C + "\r\n");
  TSlideProject P;
  // The function is asked with the path of a picture and refuses it by returning false. The load
  // still succeeds, the remaining pictures keep their order, and the refused path is reported in
  // FailedImages.
  const TLoadResult R = LoadProject(P, ProjectPath(), [&](const std::string& F) { return F != Bad; });
  ASSERT_TRUE(R.Ok);
  EXPECT_EQ(P.Images, (std::vector<std::string>{A, C}));
  EXPECT_EQ(R.FailedImages, std::vector<std::string>{Bad});
}

TEST(SlideProject, AWidthNotInTheListOpensWithoutChoiceAndCannotBeSaved) {
  // Neither value is a valid choice. The width makes the project unsavable, while a start view out
  // of range is turned into -1. The missing height gets its default of 600, which is in the list.
  WriteFileBytes(ProjectPath(), "[Settings]\r\nImageSizeX=700\r\nStartView=5\r\n");
  TSlideProject P;
  ASSERT_TRUE(LoadProject(P, ProjectPath()).Ok);
  EXPECT_FALSE(ImageSizeXChosen(P));
  EXPECT_TRUE(ImageSizeYChosen(P));
  EXPECT_EQ(P.StartView, -1);
  const std::string Before = ReadFileBytes(ProjectPath());
  std::string Error;
  EXPECT_FALSE(SaveProject(P, ProjectPath(), &Error));
  EXPECT_EQ(Error, "Fehler beim Speichern des Projektes!");
  // The refused save must not have touched the project file.
  EXPECT_EQ(ReadFileBytes(ProjectPath()), Before);
  EXPECT_FALSE(std::filesystem::exists(TestFolder() / "show.tmp"));
  // StartView is still -1 at this point, so it was the width alone that blocked the save.
  P.ImageSizeX = 800;
  EXPECT_TRUE(SaveProject(P, ProjectPath()));
}

TEST(SlideProject, ASecondSaveKeepsTheFirstAsBackup) {
  TSlideProject P;
  P.TitleText = "eins";
  ASSERT_TRUE(SaveProject(P, ProjectPath()));
  // The first save has no older file to keep, so no backup may appear.
  EXPECT_FALSE(std::filesystem::exists(TestFolder() / "show.bak"));
  const std::string First = ReadFileBytes(ProjectPath());
  P.TitleText = "zwei";
  ASSERT_TRUE(SaveProject(P, ProjectPath()));
  EXPECT_EQ(ReadFileBytes(TestFolder() / "show.bak"), First);
  EXPECT_NE(ReadFileBytes(ProjectPath()).find("Text=zwei"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(TestFolder() / "show.tmp"));
}

TEST(SlideProject, AStaleTemporaryFileNeverMergesIn) {
  // Leftovers of an earlier save sit under the name the next save writes to. If the writer added
  // to the file instead of starting afresh, the foreign section and the old pictures would end up
  // in the project.
  WriteFileBytes(TestFolder() / "show.tmp", "[Images]\r\nPic0=/alt.jpg\r\nPic1=/alt2.jpg\r\n[Fremd]\r\nX=1\r\n");
  TSlideProject P;
  ASSERT_TRUE(SaveProject(P, ProjectPath()));
  const std::string Text = ReadFileBytes(ProjectPath());
  EXPECT_EQ(Text.find("alt"), std::string::npos);
  EXPECT_EQ(Text.find("Fremd"), std::string::npos);
}

TEST(SlideProject, ASaveThatCannotRenameLeavesTheOldFile) {
  // The project path is a folder: the temporary file is written, the rename fails.
  std::filesystem::create_directory(ProjectPath());
  std::string Error;
  EXPECT_FALSE(SaveProject(TSlideProject{}, ProjectPath(), &Error));
  EXPECT_EQ(Error, "Fehler beim Speichern des Projektes!");
  // The temporary file is removed after a failed rename as well, not just after a successful save.
  EXPECT_FALSE(std::filesystem::exists(TestFolder() / "show.tmp"));
}

TEST(SlideProject, InfoTextJoinsAndSplitsLines) {
  struct Case {
    std::string Text;
    std::vector<std::string> Lines;
  } Cases[] = {
      {"", {}},
      {"eins", {"eins"}},
      {"eins\r\nzwei", {"eins", "zwei"}},
      {"eins\r\n\r\n drei ", {"eins", "", " drei "}},
  };
  // Each row is tested in both directions. An empty text means no lines at all, not one empty
  // line, while an empty line between two others is kept, and so are blanks.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(SplitInfoText(C.Text), C.Lines);
    TSlideProject P;
    P.Info = C.Lines;
    EXPECT_EQ(InfoText(P), C.Text);
  }
}

TEST(SlideProject, ChangeFileExtReplacesOnlyTheLastExtension) {
  // Only a dot after the last slash starts an extension: the one in /a.b/show belongs to the
  // folder, so .vss is appended there. In my.show.vss just the last part is replaced.
  EXPECT_EQ(ChangeFileExt("/a/show.txt", ".vss"), "/a/show.vss");
  EXPECT_EQ(ChangeFileExt("/a/show", ".vss"), "/a/show.vss");
  EXPECT_EQ(ChangeFileExt("/a.b/show", ".vss"), "/a.b/show.vss");
  EXPECT_EQ(ChangeFileExt("/a/my.show.vss", ".vpf"), "/a/my.show.vpf");
}

}  // namespace
}  // namespace vindral
