// TVinImage's files: loading (a file without a picture leaves the image as
// it was), saving in every writable format, the kept modification time of
// SaveToFileDate, and the row table following every change of storage.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "VinScriptHarness.h"
#include "platform/testing/TestSupport.h"
#include "script/image_api/VinImage.h"

using namespace vindral;
using namespace vindral::testing;
namespace fs = std::filesystem;

namespace {

// Makes a script string literal. Nothing is escaped, so the path must not contain an apostrophe.
std::string Q(const fs::path& P) {
  return "'" + P.string() + "'";
}

// A 3 × 2 picture with distinct pixels, written by ImageMagick.
fs::path MagickFixture(const std::string& Name) {
  // Five pixels are $102030 and only the bottom-right one, (2, 1), is $C08040. The forced depth
  // and TrueColor type keep ImageMagick from choosing a palette for a picture of two colours.
  const fs::path P = TestFolder() / Name;
  const ProcessResult R = RunProcess({ToolPath("convert"), "-size", "3x2", "xc:#102030", "-fill", "#C08040", "-draw",
                                      "point 2,1", "-depth", "8", "-type", "TrueColor", P.string()});
  // ASSERT_EQ would not compile here, as it returns without a value; a failed run is therefore
  // recorded and the path is returned all the same.
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  return P;
}

int64_t MTime(const fs::path& P) {
  struct stat St {};
  // -1 stands for a file that cannot be read. Fractions of a second are dropped, so times compare
  // in whole seconds.
  if (stat(P.c_str(), &St) != 0) return -1;
  return int64_t(St.st_mtim.tv_sec);
}

}  // namespace

TEST(VinImageFiles, LoadsWhatImageMagickWroteAndRemembersTheFile) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path P = MagickFixture("in.png");
  TVinScript S;
  // 1056816 is $102030 and 12615744 is $C08040, the pixel that (-1, -1) wraps to. Reading both
  // corners shows a picture loaded upside down or with red and blue swapped.
  EXPECT_EQ(
      S.Run("var Img: TVinImage;\nImg := TVinImage.Create;\n"
            "if Img.LoadFromFile(" +
            Q(P) +
            ") then PrintLn('ok');\n"
            "PrintLn(IntToStr(Img.Width) + 'x' + IntToStr(Img.Height) + ' ' + IntToStr(Img.GetPixel(0, 0)) + ' ' +"
            " IntToStr(Img.GetPixel(-1, -1)) + ' ' + IntToStr(Img.FileType) + ' ' + Img.FileTypeStr);\n"
            "Img.Free;\n"),
      "ok\n3x2 1056816 12615744 8 " +
          [] {
            // The wanted type name is asked from a second image set to type 8, so the test ties
            // the text to the number without fixing its wording.
            TVinImage V;
            V.IO().Params().FileType = 8;
            return V.IO().Params().GetFileTypeStr();
          }() +
          "\n");
}

TEST(VinImageFiles, AFileWithoutAPictureFailsAndKeepsTheImage) {
  const fs::path Text = TestFolder() / "notes.bmp";
  WriteFileBytes(Text, "Das ist kein Bild.\n");
  const fs::path Empty = TestFolder() / "empty.jpg";
  WriteFileBytes(Empty, "");
  const fs::path Cut = TestFolder() / "cut.png";
  // The length is given because the zero bytes would otherwise end the string early. The 20 bytes
  // are the PNG signature (8), a chunk length (4), the chunk name IHDR (4) and a width of 3 (4);
  // the height and the rest are cut off.
  WriteFileBytes(Cut, std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x03", 20));
  for (const fs::path& P : {Text, Empty, Cut, TestFolder() / "missing.png"}) {
    SCOPED_TRACE(P.filename().string());
    TVinImage V;
    // Size, pixels and a parameter are all set beforehand, so a load that changes the image before
    // it notices the bad file is caught.
    V.SetWidth(5);
    V.SetHeight(4);
    V.Fill(0x123456);
    V.IO().Params().JPEG_Quality = 77;
    EXPECT_FALSE(V.LoadFromFile(P.string()));
    EXPECT_EQ(V.Width(), 5);
    EXPECT_EQ(V.Height(), 4);
    // This reads the last pixel, (4, 3), so the fill has survived to the end of the storage.
    EXPECT_EQ(V.GetPixel(-1, -1), 0x123456);
    EXPECT_EQ(V.IO().Params().JPEG_Quality, 77);
    EXPECT_EQ(V.FileName(), "");
  }
}

TEST(VinImageFiles, EveryWritableFormatOpensInImageMagick) {
  VINDRAL_REQUIRE_TOOL("identify");
  const char* kExtensions[] = {".jpg", ".tif", ".pcx", ".png", ".bmp", ".tga",
                               ".ppm", ".pgm", ".pbm", ".jp2", ".j2k", ".pxm"};
  for (const char* Ext : kExtensions) {
    SCOPED_TRACE(Ext);
    const fs::path P = TestFolder() / (std::string("out") + Ext);
    TVinScript S;
    // A width of 17 makes rows end off the usual boundaries: 51 bytes of 24-bit pixels are padded
    // to 52 in a BMP, and 17 bits take 3 bytes in a PBM. The white pixel goes to (16, 8).
    EXPECT_EQ(S.Run("var Img: TVinImage;\nImg := TVinImage.Create; Img.Width := 17; Img.Height := 9;\n"
                    "Img.Fill($336699); Img.SetPixel(-1, -1, $FFFFFF);\n"
                    "if Img.SaveToFile(" +
                    Q(P) + ") then PrintLn('ok');\nImg.Free;\n"),
              "ok\n");
    // ImageMagick knows the portable pixmap under its other names only.
    if (std::string(Ext) == ".pxm") {
      TVinImage Back;
      EXPECT_TRUE(Back.LoadFromFile(P.string()));
      EXPECT_EQ(Back.Width(), 17);
      continue;
    }
    // Only the size is compared, since JPEG is lossy and a bitmap of one bit per pixel cannot hold
    // these colours.
    const ProcessResult R = RunProcess({ToolPath("identify"), "-format", "%w %h", P.string()});
    EXPECT_EQ(R.ExitCode, 0) << R.Errors;
    EXPECT_EQ(R.Output, "17 9");
  }
}

TEST(VinImageFiles, SaveWithoutANameWritesTheLoadedFileAgain) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path P = MagickFixture("again.bmp");
  TVinScript S;
  // The empty name stands for the name remembered by the load. Negative changes the pixels first,
  // so a save that wrote nothing would leave the old colour and show below.
  EXPECT_EQ(S.Run("var Img: TVinImage;\nImg := TVinImage.Create; Img.LoadFromFile(" + Q(P) +
                  ");\nImg.Negative; if Img.SaveToFile('') then PrintLn('ok');\nImg.Free;\n"),
            "ok\n");
  TVinImage Back;
  ASSERT_TRUE(Back.LoadFromFile(P.string()));
  // No byte borrows in this subtraction, so it inverts each channel: $102030 becomes $EFDFCF. BMP
  // is lossless, which allows an exact comparison.
  EXPECT_EQ(Back.GetPixel(0, 0), 0xFFFFFF - 0x102030);
  EXPECT_EQ(Back.IO().Params().FileType, 5);  // still a BMP
  // An image that never loaded a file has no name to fall back on, so the save reports failure.
  TVinImage Fresh;
  EXPECT_FALSE(Fresh.SaveToFile(""));
}

TEST(VinImageFiles, SaveToFileDateKeepsTheLoadedFilesTime) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path P = MagickFixture("dated.png");
  // An hour back, whole seconds (the date travels as a day fraction).
  const auto Past = fs::last_write_time(P) - std::chrono::hours(1);
  fs::last_write_time(P, std::chrono::time_point_cast<std::chrono::seconds>(Past));
  // The time is read back from the file after it was set, so the checks compare what the file
  // system really stored.
  const int64_t Was = MTime(P);
  const fs::path Copy = TestFolder() / "copy.png", Other = TestFolder() / "other.png";
  TVinScript S;
  // The order of the four saves matters. The first two must give the loaded time, to the file
  // itself and to a new name. The third saves under another name, so the fourth no longer has a
  // time to restore.
  EXPECT_EQ(
      S.Run("var Img: TVinImage;\nImg := TVinImage.Create; Img.LoadFromFile(" + Q(P) +
            ");\nImg.Negative;\n"
            "if Img.SaveToFileDate(" +
            Q(P) + ") then PrintLn('1');\nif Img.SaveToFileDate(" + Q(Copy) +
            ") then PrintLn('2');\n"
            "if Img.SaveToFile(" +
            Q(Other) + ") then PrintLn('3');\nif Img.SaveToFileDate(" + Q(Other) + ") then PrintLn('4');\nImg.Free;\n"),
      "1\n2\n3\n4\n");
  EXPECT_EQ(MTime(P), Was);
  EXPECT_EQ(MTime(Copy), Was);
  // After a SaveToFile under another name there is no loaded time to keep.
  EXPECT_GT(MTime(Other), Was + 1800);
}

TEST(VinImageFiles, TheRowTableFollowsEveryStorageChange) {
  EnsureGuiApplication();  // the clipboard
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path P = MagickFixture("rows.png");
  TVinImage Other;
  Other.SetWidth(2);
  Other.SetHeight(2);
  Other.Fill(0x00FF00);
  TVinImage V;
  // Run after each change. The table must have one entry per row, each pointing at that row's
  // present address; an old pointer would refer to storage that has been given up. An ASSERT in
  // here leaves only the lambda, so the later steps still run.
  const auto Check = [&V](const char* Step) {
    SCOPED_TRACE(Step);
    TPxBitmap& B = V.Bitmap();
    ASSERT_EQ(V.Rows().size(), size_t(B.Height()));
    for (int Y = 0; Y < B.Height(); ++Y) ASSERT_EQ(V.Rows()[size_t(Y)], B.GetScanline(Y)) << Y;
    // A write through the table lands in the bitmap.
    V.SetPixel(-1, -1, 0x0A0B0C);
    // The address of the bottom-right pixel, at three bytes each, so the bitmap has to be 24-bit
    // whenever Check runs. Blue comes first in memory: the bytes are $0C, $0B, $0A.
    const uint8_t* Last = B.GetScanline(B.Height() - 1) + 3 * (B.Width() - 1);
    EXPECT_EQ(Last[0] | (Last[1] << 8) | (Last[2] << 16), 0x0A0B0C);
  };
  ASSERT_TRUE(V.LoadFromFile(P.string()));
  Check("load");
  V.Resize(40, 30, 0);
  Check("resize");
  V.Resample(13, 7, 5);
  Check("resample");
  V.ResamplePercent(300, 7);
  Check("resample percent");
  V.Rotate(30, 0, true);
  Check("rotate");
  // The way back to 24 bits is needed before Check, whose SetPixel does not work on an 8-bit
  // image.
  V.SetPixelFormat(vpf8bit);
  V.SetPixelFormat(vpf24bit);
  Check("pixel format");
  V.SetHeight(3);
  V.SetWidth(50);
  Check("width and height");
  // Here the bitmap is replaced directly and not through a method of V; the table has to match
  // again once the view has been updated.
  V.Bitmap().Assign(Other.Bitmap());
  V.View().Update();
  Check("assign");
  V.ConvertToGray();
  Check("gray");
  // V holds the 2 × 2 bitmap assigned above, so a width of 33 can only come from the paste.
  Other.SetWidth(33);
  Other.CopyToClipboard();
  V.PasteFromClipboard();
  EXPECT_EQ(V.Width(), 33);
  Check("paste");
}
