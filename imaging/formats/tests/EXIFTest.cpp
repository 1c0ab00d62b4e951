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
  TIOParamsVals ASource, ADest;
  ASource.EXIF_HasEXIF = true;
  ASource.EXIF_Make = "NIKON";
  // The setters and the plain fields are mixed on purpose. A numeric field set through its setter
  // also updates what hangs on it, and the checks after the copy look at those dependent values
  // too.
  ASource.SetEXIF_ExposureTime(0.008);
  ASource.SetEXIF_FNumber(5.6);
  // The fraction tells the two destinations apart: EXIF_XResolution has to keep 72.4, while the
  // whole-number DpiX has to come out as 72.
  ASource.SetEXIF_XResolution(72.4);
  ASource.SetEXIF_YResolution(96);
  ASource.EXIF_ResolutionUnit = 2;
  ASource.SetEXIF_Orientation(6);
  ASource.EXIF_GPSLatitudeRef = "N";
  ASource.EXIF_GPSLatitudeDegrees = 48;
  ASource.EXIF_XPTitle = "Größe";
  ASource.SetEXIF_ISOSpeedRatings(0, 200);
  // The two descriptions differ so that the check can tell which one was taken: the copy's
  // EXIF_ImageDescription must hold the TIFF_ImageDescription text.
  ASource.TIFF_ImageDescription = "from tag 270";
  ASource.EXIF_ImageDescription = "ignored";
  // A little-endian directory of 18 bytes: the entry count 1, one 12-byte entry (tag 0x0010, type
  // 3, count 1, value 7) and a zero offset for the next directory. The length is given because the
  // zero bytes would otherwise end the string at once.
  TBytesStream ANote(std::string("\x01\x00\x10\x00\x03\x00\x01\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00", 18));
  ASource.EXIF_MakerNote.ReadFromStream(ANote, 18, true);
  ASSERT_EQ(ASource.EXIF_MakerNote.EntryCount(), 1);

  ADest.SetEXIF_Flash(1);  // present before, unset in the source: gone afterwards
  CopyEXIF(ASource, ADest);
  EXPECT_TRUE(ADest.EXIF_HasEXIF);
  EXPECT_EQ(ADest.EXIF_Make, "NIKON");
  EXPECT_DOUBLE_EQ(ADest.EXIF_ExposureTime, 0.008);
  EXPECT_DOUBLE_EQ(ADest.EXIF_XResolution, 72.4);
  EXPECT_EQ(ADest.DpiX, 72);
  EXPECT_EQ(ADest.DpiY, 96);
  EXPECT_EQ(ADest.EXIF_Orientation, 6);
  EXPECT_EQ(ADest.TIFF_Orientation, 6);
  EXPECT_EQ(ADest.EXIF_GPSLatitudeRef, "N");
  EXPECT_DOUBLE_EQ(ADest.EXIF_GPSLatitudeDegrees, 48);
  EXPECT_EQ(ADest.EXIF_XPTitle, "Größe");
  EXPECT_EQ(ADest.GetEXIF_ISOSpeedRatings(0), 200);
  EXPECT_EQ(ADest.EXIF_ImageDescription, "from tag 270");
  EXPECT_EQ(ADest.EXIF_Tags, ASource.EXIF_Tags);
  EXPECT_EQ(ADest.EXIF_Flash, -1);
  EXPECT_EQ(ADest.EXIF_MakerNote.GetInteger(0x0010), 7);
}

namespace {

// Fills P in place and returns the same object. Orientation 6 matters to the thumbnail test, where
// width and height swap in storage, and the make is what later checks look for to see that the
// fields were loaded.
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
  for (bool AThumbnail : {false, true}) {
    SCOPED_TRACE(AThumbnail);
    TIOParamsVals AParams;
    WithFields(AParams);
    if (AThumbnail) {
      AParams.GetEXIF_Thumbnail().Allocate(40, 30, px24RGB);
      AParams.EXIF_Thumbnail()->Fill(100);
    }
    std::vector<uint8_t> ABlock = SaveEXIFToBuffer(AParams, true);
    // Six bytes of identifier and the eight of a TIFF header must be exceeded before the iterators
    // below may step past the identifier.
    ASSERT_GT(ABlock.size(), 14u);
    EXPECT_EQ(std::string(ABlock.begin(), ABlock.begin() + 6), std::string("Exif\0\0", 6));
    // One directory, or two with the thumbnail.
    TBytesStream ATiff(std::string(ABlock.begin() + 6, ABlock.end()));
    EXPECT_EQ(CountTIFFPages(ATiff), AThumbnail ? 2 : 1);
    std::vector<uint8_t> Bare = SaveEXIFToBuffer(AParams, false);
    // The flag decides only about the six-byte identifier in front, so both sizes must differ by
    // exactly that much.
    EXPECT_EQ(Bare.size() + 6, ABlock.size());

    TIOParamsVals ABack;
    ASSERT_TRUE(LoadEXIFFromAPP1(ABlock.data(), static_cast<int>(ABlock.size()), ABack));
    EXPECT_TRUE(ABack.EXIF_HasEXIF);
    EXPECT_EQ(ABack.EXIF_Make, "Tarnwick");
    EXPECT_DOUBLE_EQ(ABack.EXIF_FNumber, 4);
    EXPECT_EQ(ABack.EXIF_Orientation, 6);
    EXPECT_DOUBLE_EQ(ABack.EXIF_GPSLatitudeDegrees, 12);
    // A thumbnail object is expected in both rounds; a block without a thumbnail shows itself by
    // an empty bitmap, not by a null result.
    ASSERT_TRUE(ABack.EXIF_Thumbnail());
    if (AThumbnail) {
      // Held upright on both sides: stored turned back by the orientation
      // (30 x 40, like the stored image), read turned upright again.
      EXPECT_EQ(ABack.EXIF_Thumbnail()->Width(), 40);
      EXPECT_EQ(ABack.EXIF_Thumbnail()->Height(), 30);
    } else {
      EXPECT_TRUE(ABack.EXIF_Thumbnail()->IsEmpty());
    }
  }
}

TEST(EXIFBlock, OtherSegmentsAreNotEXIFAndBrokenThumbnailsStayEmpty) {
  TIOParamsVals AParams;
  AParams.EXIF_Make = "unchanged";
  // The explicit length 33 counts 28 characters of the name, its zero byte and the four of the
  // tag.
  const std::string Xmp = std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 33);
  EXPECT_FALSE(LoadEXIFFromAPP1(reinterpret_cast<const uint8_t*>(Xmp.data()), static_cast<int>(Xmp.size()), AParams));
  // Three bytes cannot hold the six-byte identifier, so the length has to decide before the
  // comparison.
  EXPECT_FALSE(LoadEXIFFromAPP1(reinterpret_cast<const uint8_t*>("Exi"), 3, AParams));
  EXPECT_EQ(AParams.EXIF_Make, "unchanged");

  // The thumbnail's JPEG data cut short: the fields stay loaded.
  TIOParamsVals ASource;
  WithFields(ASource);
  ASource.GetEXIF_Thumbnail().Allocate(40, 30, px24RGB);
  std::vector<uint8_t> ABlock = SaveEXIFToBuffer(ASource, true);
  TBytesStream ATiff(std::string(ABlock.begin() + 6, ABlock.end()));
  // Makes sure that a thumbnail directory was written at all; without it the cut below would test
  // something else.
  ASSERT_EQ(CountTIFFPages(ATiff), 2);
  std::vector<uint8_t> ACut(ABlock.begin(), ABlock.end() - 200);
  TIOParamsVals ABack;
  ASSERT_TRUE(LoadEXIFFromAPP1(ACut.data(), static_cast<int>(ACut.size()), ABack));
  EXPECT_EQ(ABack.EXIF_Make, "Tarnwick");
}

TEST(EXIFBlock, CameraFilesGiveTheSmallerImageAsThumbnail) {
  // A TIFF-structured camera file: a large first page and a small second one.
  TIOParamsVals AParams;
  WithFields(AParams);
  TPxBitmap ABig(120, 80, px24RGB), Small(24, 16, px24RGB);
  ABig.Fill(50);
  Small.Fill(70);
  TMemoryStream ATiff;
  bool AAborting = false;
  TProgressRec AProgress;
  // The record keeps the address of AAborting, so the flag has to outlive both writes. One check
  // after the second write covers both.
  AProgress.AbortFlag = &AAborting;
  AParams.SetImageIndex(0);
  WriteTIFFStream(ATiff, false, &ABig, AParams, AProgress);
  TIOParamsVals ASecond;
  ASecond.SetImageIndex(1);
  // The second page is added to the stream just written, which is handed over from its start.
  ATiff.SetPosition(0);
  WriteTIFFStream(ATiff, true, &Small, ASecond, AProgress);
  ASSERT_FALSE(AAborting);
  TBytesStream Camera(std::string(static_cast<const char*>(ATiff.Memory()), static_cast<size_t>(ATiff.Size())));
  TIOParamsVals ABack;
  EXPECT_EQ(LoadEXIFFromRawStream(Camera, ABack), 1);
  // The raw loader has to put the stream back where it found it.
  EXPECT_EQ(Camera.Position(), 0);
  EXPECT_EQ(ABack.EXIF_Make, "Tarnwick");
  ASSERT_TRUE(ABack.EXIF_Thumbnail());
  EXPECT_EQ(ABack.EXIF_Thumbnail()->Width(), 24);

  TIOParamsVals ABlock;
  // Rewound explicitly, so that this half does not depend on the position check above having held.
  Camera.SetPosition(0);
  EXPECT_EQ(LoadEXIFFromTIFFStream(Camera, ABlock), 1);
  EXPECT_EQ(ABlock.EXIF_Make, "Tarnwick");
  // The size comes from the large first page, not from the 24-pixel second one.
  EXPECT_EQ(ABlock.Width, 120);
}
