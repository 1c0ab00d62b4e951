// The image-side colour helpers, the whole-image copy, loading a picture for
// a document window, and DPI equalisation on a given bitmap.
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "imaging/io/CodecTable.h"
#include "imaging/io/ImageUtils.h"

namespace vindral {
namespace {

TEST(ImageUtils, PacksColours) {
  // In the packed integer red is the high byte: 0x112233 gives red 11, green 22 and blue 33.
  const TRGB A = IntToRGB(0x00112233);
  EXPECT_EQ(A.b, 0x33);
  EXPECT_EQ(A.g, 0x22);
  EXPECT_EQ(A.r, 0x11);
  EXPECT_EQ(RGBToInt(A), 0x00112233);
  // The top byte, 7F here, is dropped and comes back as zero.
  EXPECT_EQ(RGBToInt(IntToRGB(0x7F123456)), 0x00123456);
  // A TColor has the opposite order, with red in the lowest byte, so the two conversions must not
  // be exchanged.
  const TRGB C = ColorToTRGB(0x00A0B0C0);  // blue A0, green B0, red C0
  EXPECT_EQ(C.r, 0xC0);
  EXPECT_EQ(C.g, 0xB0);
  EXPECT_EQ(C.b, 0xA0);
}

TEST(ImageUtils, CopiesWholeImages) {
  TPxBitmap Src(4, 3, px8g);
  Src.Scanline(2)[3] = 99;
  // Starts with another size and format, so the copy must replace both as well as the pixels. The
  // marked pixel is the last one of the last row.
  TPxBitmap Dest(1, 1, px24RGB);
  CopyPxBitmap(Src, Dest);
  EXPECT_EQ(Dest.Width(), 4);
  EXPECT_EQ(Dest.Height(), 3);
  EXPECT_EQ(Dest.PixelFormat(), px8g);
  EXPECT_EQ(Dest.Scanline(2)[3], 99);
}

TEST(ImageUtils, LoadsPicturesWithTheDocumentWindowsRawSettings) {
  const std::string File = (testing::TestFolder() / "pic.bmp").string();
  TRasterIO Src;
  Src.WorkingBitmap()->Allocate(3, 2, px24RGB);
  Src.SaveToFile(File);
  TRasterIO IO;
  // Differs from the 0.6 expected below, which shows that LoadImageFile replaces the caller's RAW
  // settings.
  IO.Params().RAW_Gamma = 2.0;
  std::string Doc;
  LoadImageFile(IO, File, Doc);
  EXPECT_FALSE(IO.Aborting());
  EXPECT_EQ(Doc, File);
  EXPECT_EQ(IO.WorkingBitmap()->Width(), 3);
  EXPECT_DOUBLE_EQ(IO.Params().RAW_Gamma, 0.6);
  EXPECT_TRUE(IO.Params().RAW_UseAutoWB);

  // A video that cannot be read loads nothing, and is still named as a picture.
  const std::string Clip = (testing::TestFolder() / "clip.avi").string();
  testing::WriteFileBytes(Clip, "RIFF....AVI junk");
  TRasterIO Video;
  // A one pixel image is put in beforehand; its width is unchanged afterwards because the failed
  // load leaves the bitmap alone.
  Video.WorkingBitmap()->Allocate(1, 1, px24RGB);
  LoadImageFile(Video, Clip, Doc);
  EXPECT_EQ(Doc, (testing::TestFolder() / "clip.jpg").string());
  EXPECT_EQ(Video.WorkingBitmap()->Width(), 1);
}

TEST(ImageUtils, EqualizesTheDPIOfAGivenBitmap) {
  struct Case {
    int W, H, DpiX, DpiY;
    int ExpectW, ExpectH, ExpectDpi;
    bool Same;
  };
  // The longer side keeps its pixels and its DPI, and the other side is scaled to match. In the
  // first case the height becomes 50 * 100 / 200 = 25; in the second the width becomes 50 * 200 /
  // 100 = 100. Equal resolutions, or one that is 0, change nothing.
  const Case Cases[] = {
      {100, 50, 100, 200, 100, 25, 100, false},  // wider than high: the height follows
      {50, 100, 100, 200, 100, 100, 200, false},
      {10, 10, 72, 72, 10, 10, 72, true},
      {10, 10, 0, 72, 10, 10, 0, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.W * 1000 + C.DpiY);
    TPxBitmap B(C.W, C.H, px8g);
    TIOParamsVals P(nullptr);
    P.SetDpiX(C.DpiX);
    P.SetDpiY(C.DpiY);
    TPxBitmap* R = EqualizeBitmapDPI(&B, P, false);
    // The result is either the bitmap passed in or a new one. The caller owns just the new one, so
    // it must compare the pointers before deleting.
    EXPECT_EQ(R == &B, C.Same);
    EXPECT_EQ(R->Width(), C.ExpectW);
    EXPECT_EQ(R->Height(), C.ExpectH);
    if (!C.Same) {
      EXPECT_EQ(P.DpiX, C.ExpectDpi);
      EXPECT_EQ(P.DpiY, C.ExpectDpi);
      EXPECT_EQ(R->PixelFormat(), px8g);
      delete R;
    }
  }
  TPxBitmap Gray(4, 2, px8g);
  TIOParamsVals P(nullptr);
  P.SetDpiX(100);
  P.SetDpiY(200);
  // With true as the last argument the source itself is converted to 24 bits, and the result has
  // that format too. The height becomes 2 * 100 / 200 = 1.
  std::unique_ptr<TPxBitmap> R(EqualizeBitmapDPI(&Gray, P, true));
  EXPECT_EQ(Gray.PixelFormat(), px24RGB);
  EXPECT_EQ(R->PixelFormat(), px24RGB);
  EXPECT_EQ(R->Height(), 1);
}

}  // namespace
}  // namespace vindral

namespace vindral {
namespace {

TEST(ImageUtils, TakesTheFirstFrameOfAVideo) {
  if (!FindImageCodec(ioAVI)) GTEST_SKIP() << "no AVI frame reader in this build";
  VINDRAL_REQUIRE_TOOL("ffmpeg");
  const std::string Clip = (testing::TestFolder() / "clip.avi").string();
  const std::string First = (testing::TestFolder() / "first.bmp").string();
  // FFV1 is lossless, so the decoded frame can be compared byte for byte with the reference that
  // ffmpeg extracts next.
  ASSERT_EQ(testing::RunProcess({testing::ToolPath("ffmpeg"), "-v", "error", "-f", "lavfi", "-i",
                                 "testsrc=size=32x24:rate=5", "-frames:v", "3", "-c:v", "ffv1", Clip})
                .ExitCode,
            0);
  ASSERT_EQ(testing::RunProcess(
                {testing::ToolPath("ffmpeg"), "-v", "error", "-i", Clip, "-frames:v", "1", "-pix_fmt", "bgr24", First})
                .ExitCode,
            0);
  TRasterIO IO, Expected;
  std::string Doc;
  LoadImageFile(IO, Clip, Doc);
  Expected.LoadFromFile(First);
  EXPECT_EQ(Doc, (testing::TestFolder() / "clip.jpg").string());
  ASSERT_FALSE(IO.Aborting());
  ASSERT_EQ(IO.WorkingBitmap()->Width(), 32);
  ASSERT_EQ(IO.WorkingBitmap()->Height(), 24);
  // A row is 32 pixels of 3 bytes, 96 in all, so any padding after it is not compared.
  for (int Y = 0; Y < 24; ++Y)
    ASSERT_EQ(std::memcmp(IO.WorkingBitmap()->Scanline(Y), Expected.WorkingBitmap()->Scanline(Y), 96), 0) << Y;
}

}  // namespace
}  // namespace vindral
