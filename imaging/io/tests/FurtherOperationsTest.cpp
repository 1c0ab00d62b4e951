/*
 * Runs single TRasterIO operations from end to end: loading camera raw through a plug-in entry,
 * saving an icon, and loading a raw bitmap without a name. The icon test decodes the written bytes
 * itself instead of reading them back through the library.
 */
#include <gtest/gtest.h>

#include <string>

#include "imaging/io/FileFormats.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

TEST(FurtherOperations, CameraRawGoesToThePlugInThatTookTheExtension) {
  // The first entry with an extension wins, so the built-in one must go before the plug-in can own
  // RAW.
  RemoveFileFormat(ioRAW);
  int ACalls = 0;
  auto APlugIn = std::make_unique<TPxFileFormatInfo>();
  APlugIn->FileType = ioPlugInFirst + 5;
  APlugIn->Extensions = "RAW";
  // The lambda refers to a local counter, so the entry must be freed before the test returns. It
  // ignores the stream, hence the meaningless 64 bytes below.
  APlugIn->ReadProc = [&ACalls](TStream&, TPxBitmap& Bitmap, TIOParamsVals&, TProgressRec&, bool) {
    ++ACalls;
    Bitmap.Allocate(3, 2, px24RGB);
  };
  AddFileFormat(std::move(APlugIn));
  TRasterIO AIO;
  EXPECT_EQ(AIO.GetFileTypeOfExt("raw"), ioPlugInFirst + 5);
  TBytesStream AStream(std::string(64, 'r'));
  AIO.LoadFromStreamRAW(AStream);
  EXPECT_EQ(ACalls, 1);
  EXPECT_EQ(AIO.WorkingBitmap()->Width(), 3);
  // Back to the built-in entries for the other tests.
  FreeFileFormats();
  RegisterBuiltInFormats();
  EXPECT_EQ(AIO.GetFileTypeOfExt(".RAW"), ioRAW);
}

// The icon's directory: the count, then each entry's width; the bit count
// of the first image from its bitmap header.
TEST(FurtherOperations, IconSavingWritesTheListedSizes) {
  struct TCase {
    int Sizes;
    std::string Want;
  };
  // With 0 the default list stays: one 64 pixel image at 8 bits.
  for (const TCase& C : {TCase{0, "1:64 bits 8"}, TCase{3, "3:16 32 48 bits 8"}}) {
    TRasterIO AIO;
    AIO.WorkingBitmap()->Allocate(20, 10, px24RGB);
    AIO.WorkingBitmap()->Fill(0x336699);
    if (C.Sizes) {
      // Clearing every slot first removes the default 64, leaving just 16, 32 and 48.
      for (TSize& AS : AIO.Params().ICO_Sizes) AS = TSize{0, 0};
      for (int AI = 0; AI < C.Sizes; ++AI) AIO.Params().ICO_Sizes[AI] = TSize{16 * (AI + 1), 16 * (AI + 1)};
    }
    TBytesStream AOut;
    AIO.SaveToStreamICO(AOut);
    ASSERT_FALSE(AIO.Aborting());
    const std::string AB = AOut.Bytes();
    // 22 bytes are the 6 byte header plus one 16 byte directory entry.
    ASSERT_GE(AB.size(), 22u);
    // Reads a little-endian number by starting at its highest byte.
    auto AU = [&AB](size_t At, int Bytes) {
      uint32_t AV = 0;
      for (int AI = Bytes - 1; AI >= 0; --AI) AV = AV << 8 | uint8_t(AB[At + size_t(AI)]);
      return AV;
    };
    const uint32_t ACount = AU(4, 2);
    std::string AGot = std::to_string(ACount) + ":";
    for (uint32_t AI = 0; AI < ACount && 6 + 16 * size_t(AI + 1) <= AB.size(); ++AI)
      AGot += (AI ? " " : "") + std::to_string(AU(6 + 16 * AI, 1));
    // Bytes 12 to 15 of a directory entry hold the offset of its image; the bit count is at byte
    // 14 of the header found there.
    const uint32_t AFirst = AU(6 + 12, 4);
    ASSERT_LT(AFirst + 16, AB.size());
    EXPECT_EQ(AGot + " bits " + std::to_string(AU(AFirst + 14, 2)), C.Want);
  }
}

TEST(FurtherOperations, RawBitmapWithoutANameDoesNothing) {
  TRasterIO AIO;
  int AFinished = 0;
  AIO.OnFinishWork = [&](TObject*) { ++AFinished; };
  AIO.LoadFromFileRawBitmap("");
  // Not even the end-of-work event is raised.
  EXPECT_EQ(AFinished, 0);
}

}  // namespace
}  // namespace vindral
