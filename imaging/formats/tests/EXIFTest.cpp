// Copying the EXIF fields of one parameter record into another; EXIF blocks
// written and read back, camera files and TIFF-structured blocks.
#include <gtest/gtest.h>

#include "imaging/formats/EXIF.h"
#include "imaging/formats/tiff/TIFFFormat.h"
#include "imaging/formats/tiff/TIFFReader.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxStreams.h"
#include "platform/rtl/Streams.h"

using namespace vindral;

TEST(CopyEXIF, CopiesEveryFieldThroughItsSetter) {
  TIOParamsVals source, dest;
  source.EXIF_HasEXIF = true;
  source.EXIF_Make = "NIKON";
  source.SetEXIF_ExposureTime(0.008);
  source.SetEXIF_FNumber(5.6);
  source.SetEXIF_XResolution(72.4);
  source.SetEXIF_YResolution(96);
  source.EXIF_ResolutionUnit = 2;
  source.SetEXIF_Orientation(6);
  source.EXIF_GPSLatitudeRef = "N";
  source.EXIF_GPSLatitudeDegrees = 48;
  source.EXIF_XPTitle = "Größe";
  source.SetEXIF_ISOSpeedRatings(0, 200);
  source.TIFF_ImageDescription = "from tag 270";
  source.EXIF_ImageDescription = "ignored";
  TBytesStream note(std::string("\x01\x00\x10\x00\x03\x00\x01\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00", 18));
  source.EXIF_MakerNote.ReadFromStream(note, 18, true);
  ASSERT_EQ(source.EXIF_MakerNote.EntryCount(), 1);

  dest.SetEXIF_Flash(1);  // present before, unset in the source: gone afterwards
  CopyEXIF(source, dest);
  EXPECT_TRUE(dest.EXIF_HasEXIF);
  EXPECT_EQ(dest.EXIF_Make, "NIKON");
  EXPECT_DOUBLE_EQ(dest.EXIF_ExposureTime, 0.008);
  EXPECT_DOUBLE_EQ(dest.EXIF_XResolution, 72.4);
  EXPECT_EQ(dest.DpiX, 72);
  EXPECT_EQ(dest.DpiY, 96);
  EXPECT_EQ(dest.EXIF_Orientation, 6);
  EXPECT_EQ(dest.TIFF_Orientation, 6);
  EXPECT_EQ(dest.EXIF_GPSLatitudeRef, "N");
  EXPECT_DOUBLE_EQ(dest.EXIF_GPSLatitudeDegrees, 48);
  EXPECT_EQ(dest.EXIF_XPTitle, "Größe");
  EXPECT_EQ(dest.GetEXIF_ISOSpeedRatings(0), 200);
  EXPECT_EQ(dest.EXIF_ImageDescription, "from tag 270");
  EXPECT_EQ(dest.EXIF_Tags, source.EXIF_Tags);
  EXPECT_EQ(dest.EXIF_Flash, -1);
  EXPECT_EQ(dest.EXIF_MakerNote.GetInteger(0x0010), 7);
}

namespace {

TIOParamsVals& WithFields(TIOParamsVals& P) {
  P.EXIF_HasEXIF = true;
  P.EXIF_Make = "Tarnwick";
  P.SetEXIF_FNumber(4);
  P.SetEXIF_Orientation(6);
  P.EXIF_GPSVersionID = "2.2.0.0";
  P.EXIF_GPSLatitudeDegrees = 12;
  return P;
}

}  // namespace

TEST(EXIFBlock, WrittenAndReadBackWithAndWithoutThumbnail) {
  for (bool thumbnail : {false, true}) {
    SCOPED_TRACE(thumbnail);
    TIOParamsVals params;
    WithFields(params);
    if (thumbnail) {
      params.GetEXIF_Thumbnail().Allocate(40, 30, px24RGB);
      params.EXIF_Thumbnail()->Fill(100);
    }
    std::vector<uint8_t> block = SaveEXIFToBuffer(params, true);
    ASSERT_GT(block.size(), 14u);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 6), std::string("Exif\0\0", 6));
    // One directory, or two with the thumbnail.
    TBytesStream tiff(std::string(block.begin() + 6, block.end()));
    EXPECT_EQ(CountTIFFPages(tiff), thumbnail ? 2 : 1);
    std::vector<uint8_t> bare = SaveEXIFToBuffer(params, false);
    EXPECT_EQ(bare.size() + 6, block.size());

    TIOParamsVals back;
    ASSERT_TRUE(LoadEXIFFromAPP1(block.data(), static_cast<int>(block.size()), back));
    EXPECT_TRUE(back.EXIF_HasEXIF);
    EXPECT_EQ(back.EXIF_Make, "Tarnwick");
    EXPECT_DOUBLE_EQ(back.EXIF_FNumber, 4);
    EXPECT_EQ(back.EXIF_Orientation, 6);
    EXPECT_DOUBLE_EQ(back.EXIF_GPSLatitudeDegrees, 12);
    ASSERT_TRUE(back.EXIF_Thumbnail());
    if (thumbnail) {
      // Held upright on both sides: stored turned back by the orientation
      // (30 x 40, like the stored image), read turned upright again.
      EXPECT_EQ(back.EXIF_Thumbnail()->Width(), 40);
      EXPECT_EQ(back.EXIF_Thumbnail()->Height(), 30);
    } else {
      EXPECT_TRUE(back.EXIF_Thumbnail()->IsEmpty());
    }
  }
}

TEST(EXIFBlock, OtherSegmentsAreNotEXIFAndBrokenThumbnailsStayEmpty) {
  TIOParamsVals params;
  params.EXIF_Make = "unchanged";
  const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 33);
  EXPECT_FALSE(LoadEXIFFromAPP1(reinterpret_cast<const uint8_t*>(xmp.data()), static_cast<int>(xmp.size()), params));
  EXPECT_FALSE(LoadEXIFFromAPP1(reinterpret_cast<const uint8_t*>("Exi"), 3, params));
  EXPECT_EQ(params.EXIF_Make, "unchanged");

  // The thumbnail's JPEG data cut short: the fields stay loaded.
  TIOParamsVals source;
  WithFields(source);
  source.GetEXIF_Thumbnail().Allocate(40, 30, px24RGB);
  std::vector<uint8_t> block = SaveEXIFToBuffer(source, true);
  TBytesStream tiff(std::string(block.begin() + 6, block.end()));
  ASSERT_EQ(CountTIFFPages(tiff), 2);
  std::vector<uint8_t> cut(block.begin(), block.end() - 200);
  TIOParamsVals back;
  ASSERT_TRUE(LoadEXIFFromAPP1(cut.data(), static_cast<int>(cut.size()), back));
  EXPECT_EQ(back.EXIF_Make, "Tarnwick");
}

TEST(EXIFBlock, CameraFilesGiveTheSmallerImageAsThumbnail) {
  // A TIFF-structured camera file: a large first page and a small second one.
  TIOParamsVals params;
  WithFields(params);
  TPxBitmap big(120, 80, px24RGB), small(24, 16, px24RGB);
  big.Fill(50);
  small.Fill(70);
  TMemoryStream tiff;
  bool aborting = false;
  TProgressRec progress;
  progress.AbortFlag = &aborting;
  params.SetImageIndex(0);
  WriteTIFFStream(tiff, false, &big, params, progress);
  TIOParamsVals second;
  second.SetImageIndex(1);
  tiff.SetPosition(0);
  WriteTIFFStream(tiff, true, &small, second, progress);
  ASSERT_FALSE(aborting);
  TBytesStream camera(std::string(static_cast<const char*>(tiff.Memory()), static_cast<size_t>(tiff.Size())));
  TIOParamsVals back;
  EXPECT_EQ(LoadEXIFFromRawStream(camera, back), 1);
  EXPECT_EQ(camera.Position(), 0);
  EXPECT_EQ(back.EXIF_Make, "Tarnwick");
  ASSERT_TRUE(back.EXIF_Thumbnail());
  EXPECT_EQ(back.EXIF_Thumbnail()->Width(), 24);

  TIOParamsVals block;
  camera.SetPosition(0);
  EXPECT_EQ(LoadEXIFFromTIFFStream(camera, block), 1);
  EXPECT_EQ(block.EXIF_Make, "Tarnwick");
  EXPECT_EQ(block.Width, 120);
}
