// Copying the EXIF fields of one parameter record into another.
#include <gtest/gtest.h>

#include "imaging/io/IOParamsVals.h"
#include "imaging/io/PxEXIF.h"
#include "platform/rtl/Streams.h"

using namespace vindral;

TEST(CopyEXIF, CopiesEveryFieldThroughItsSetter) {
  // Fields with a setter are filled through it, since the setters also update the DPI, the
  // orientation and the tag list. Plain fields are assigned directly.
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
  // The copied description comes from the TIFF field, so the two get different texts to show which
  // one was taken.
  source.TIFF_ImageDescription = "from tag 270";
  source.EXIF_ImageDescription = "ignored";
  // One directory of 2 + 12 + 4 bytes: one entry with tag 0x0010, type 3, count 1 and value 7,
  // then a zero link.
  TBytesStream note(std::string("\x01\x00\x10\x00\x03\x00\x01\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00", 18));
  source.EXIF_MakerNote.ReadFromStream(note, 18, true);
  ASSERT_EQ(source.EXIF_MakerNote.EntryCount(), 1);

  dest.SetEXIF_Flash(1);  // present before, unset in the source: gone afterwards
  CopyEXIF(source, dest);
  EXPECT_TRUE(dest.EXIF_HasEXIF);
  EXPECT_EQ(dest.EXIF_Make, "NIKON");
  EXPECT_DOUBLE_EQ(dest.EXIF_ExposureTime, 0.008);
  EXPECT_DOUBLE_EQ(dest.EXIF_XResolution, 72.4);
  // The setter in the target rounds 72.4 to 72; the EXIF field keeps the fraction.
  EXPECT_EQ(dest.DpiX, 72);
  EXPECT_EQ(dest.DpiY, 96);
  EXPECT_EQ(dest.EXIF_Orientation, 6);
  EXPECT_EQ(dest.TIFF_Orientation, 6);
  EXPECT_EQ(dest.EXIF_GPSLatitudeRef, "N");
  EXPECT_DOUBLE_EQ(dest.EXIF_GPSLatitudeDegrees, 48);
  EXPECT_EQ(dest.EXIF_XPTitle, "Größe");
  EXPECT_EQ(dest.GetEXIF_ISOSpeedRatings(0), 200);
  EXPECT_EQ(dest.EXIF_ImageDescription, "from tag 270");
  // The lists must match completely, so the tag of the earlier flash value has to be gone as well.
  EXPECT_EQ(dest.EXIF_Tags, source.EXIF_Tags);
  EXPECT_EQ(dest.EXIF_Flash, -1);
  EXPECT_EQ(dest.EXIF_MakerNote.GetInteger(0x0010), 7);
}
