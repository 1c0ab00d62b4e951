/*
 * Pins down the rules of the parameter record that accompanies each load and save: its defaults,
 * the fields that setters keep in step, and what copying, resetting and clearing keep or drop.
 * Many fields can be written directly or through a setter, and just the setters update the related
 * fields, so the tests use direct writes to create states a setter would not leave. Later tests
 * cover the text that describes a file type, the EXIF thumbnail and the pixel limit read from the
 * user's settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "FakeCodecs.h"
#include "foundation/settings/SettingsStore.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

// Demands exactly one occurrence, so a tag listed twice counts as a failure just like a missing
// one.
bool Listed(const TIOParamsVals& P, int Tag) {
  return std::count(P.EXIF_Tags.begin(), P.EXIF_Tags.end(), Tag) == 1;
}

TEST(IOParamsVals, NewFreeStandingRecordHasTheDefaults) {
  TIOParamsVals AP;
  EXPECT_EQ(AP.DpiX, 0);  // no owner: the resolution is not set
  EXPECT_EQ(AP.DpiY, 0);
  EXPECT_EQ(AP.Width, 0);
  EXPECT_EQ(AP.Height, 0);
  EXPECT_EQ(AP.GIF_Version, "GIF89a");
  EXPECT_EQ(AP.JPEG_Quality, 80);
  EXPECT_EQ(AP.PS_Title, "No Title");
  EXPECT_EQ(AP.EXIF_BrightnessValue, -1000);
  EXPECT_TRUE(AP.EXIF_Tags.empty());
  EXPECT_EQ(AP.TIFF_Orientation, 1);
  EXPECT_EQ(AP.EXIF_Orientation, 0);
  EXPECT_EQ(AP.ICO_Sizes[0], (TSize{64, 64}));
  EXPECT_EQ(AP.ICO_BitCount[0], 8);
  EXPECT_EQ(AP.ICO_Background, kPxWhite);
  EXPECT_TRUE(AP.TGA_Compressed);
  EXPECT_DOUBLE_EQ(AP.TGA_Gamma, 2.2);
  EXPECT_EQ(AP.TGA_Date, TodayDate());
  // The plain getters report null while the object does not exist. The Get forms used in later
  // tests create it on demand.
  EXPECT_EQ(AP.ImagingAnnot(), nullptr);
  EXPECT_EQ(AP.InputICCProfile(), nullptr);
}

TEST(IOParamsVals, RecordOfAComponentTakesTheDefaultResolution) {
  TRasterIO Io;
  EXPECT_EQ(Io.Params().DpiX, 300);
  EXPECT_EQ(Io.Params().DpiY, 300);
  // The EXIF resolution is reset after the DPI were set.
  EXPECT_EQ(Io.Params().EXIF_XResolution, 0);
}

TEST(IOParamsVals, TaggedEXIFSettersKeepTheTagListInStep) {
  TIOParamsVals AP;
  AP.SetEXIF_BrightnessValue(-1);  // only -1000 is unset
  EXPECT_TRUE(Listed(AP, 37379));
  AP.SetEXIF_ExposureTime(0.5);
  AP.SetEXIF_ExposureTime(0.25);
  EXPECT_TRUE(Listed(AP, 33434));  // listed once
  // The value that means "unset" differs by field: -1 here, 0 for the image width below and -1000
  // for the brightness. Setting it takes the tag off the list.
  AP.SetEXIF_ExposureTime(-1);
  EXPECT_FALSE(Listed(AP, 33434));
  AP.SetEXIF_ExifImageWidth(640);
  EXPECT_TRUE(Listed(AP, 40962));
  AP.SetEXIF_ExifImageWidth(0);
  EXPECT_FALSE(Listed(AP, 40962));
  AP.RemoveEXIFTag(12345);  // absent: nothing
  // The other two tags were removed again, so just the brightness tag is left.
  EXPECT_EQ(AP.EXIF_Tags.size(), 1u);
}

TEST(IOParamsVals, ResolutionAndIndexSettersKeepFieldsInStep) {
  TIOParamsVals AP;
  // The whole-number DPI is rounded from the EXIF value, 299.6 to 300, while the EXIF field keeps
  // the exact number. In the other direction SetDpiX overwrites the EXIF value.
  AP.SetEXIF_XResolution(299.6);
  EXPECT_EQ(AP.DpiX, 300);
  EXPECT_DOUBLE_EQ(AP.EXIF_XResolution, 299.6);
  AP.SetEXIF_YResolution(72.5);  // halves round to even
  EXPECT_EQ(AP.DpiY, 72);
  AP.SetDpiX(72);
  EXPECT_DOUBLE_EQ(AP.EXIF_XResolution, 72.0);
  // A damaged resolution is held at a million dots per inch, not wrapped round.
  AP.SetEXIF_XResolution(3.8e9);
  EXPECT_EQ(AP.DpiX, 1000000);
  EXPECT_DOUBLE_EQ(AP.EXIF_XResolution, 3.8e9);
  // The limit applies on both sides and the sign is kept.
  AP.SetEXIF_YResolution(-1e300);
  EXPECT_EQ(AP.DpiY, -1000000);

  // One call sets the general index and the index of each format listed here, so a reader of any
  // of these formats sees the same page.
  AP.SetImageIndex(3);
  for (int AV :
       {AP.ImageIndex, AP.TIFF_ImageIndex, AP.DCX_ImageIndex, AP.GIF_ImageIndex, AP.ICO_ImageIndex, AP.CUR_ImageIndex})
    EXPECT_EQ(AV, 3);
  AP.SetImageCount(7);
  for (int AV : {AP.ImageCount, AP.TIFF_ImageCount, AP.AVI_FrameCount, AP.GIF_ImageCount, AP.MEDIAFILE_FrameCount})
    EXPECT_EQ(AV, 7);
  AP.SetEXIF_Orientation(6);
  EXPECT_EQ(AP.TIFF_Orientation, 6);
  AP.SetGetThumbnail(true);
  EXPECT_TRUE(AP.JPEG_GetExifThumbnail && AP.RAW_GetExifThumbnail);
  // The link is not symmetric. The general setter switches both formats, but clearing the JPEG
  // flag clears the general one and leaves the RAW flag set.
  AP.SetJPEG_GetExifThumbnail(false);
  EXPECT_FALSE(AP.GetThumbnail);
  EXPECT_TRUE(AP.RAW_GetExifThumbnail);
}

TEST(IOParamsVals, IndexedAccessorsStayInsideTheirArrays) {
  TIOParamsVals AP;
  AP.SetEXIF_WhitePoint(1, 0.3127);
  // A write outside the array is dropped without an error. A read outside it gives -1 for these
  // floating-point arrays and 0 for the ISO ratings.
  AP.SetEXIF_WhitePoint(2, 9);  // outside: ignored
  AP.SetEXIF_WhitePoint(-1, 9);
  EXPECT_DOUBLE_EQ(AP.GetEXIF_WhitePoint(1), 0.3127);
  EXPECT_DOUBLE_EQ(AP.GetEXIF_WhitePoint(2), -1);
  AP.SetEXIF_ReferenceBlackWhite(5, 255);
  EXPECT_DOUBLE_EQ(AP.GetEXIF_ReferenceBlackWhite(5), 255);
  EXPECT_DOUBLE_EQ(AP.GetEXIF_ReferenceBlackWhite(6), -1);
  AP.SetEXIF_ISOSpeedRatings(0, 200);
  EXPECT_EQ(AP.GetEXIF_ISOSpeedRatings(0), 200);
  EXPECT_EQ(AP.GetEXIF_ISOSpeedRatings(9), 0);
}

TEST(IOParamsVals, AssignCopiesEachPageIndexAsItStands) {
  TIOParamsVals ASource, ACopy;
  // The fields are written directly because SetImageIndex would make them all equal, and three
  // different values show that Assign does not level them.
  ASource.TIFF_ImageIndex = 5;
  ASource.GIF_ImageIndex = 2;
  ASource.CUR_ImageIndex = 0;
  ACopy.Assign(ASource);
  EXPECT_EQ(ACopy.TIFF_ImageIndex, 5);
  EXPECT_EQ(ACopy.GIF_ImageIndex, 2);
  EXPECT_EQ(ACopy.CUR_ImageIndex, 0);
}

TEST(IOParamsVals, AssignCopiesListsObjectsAndColourMap) {
  TIOParamsVals ASource, ACopy;
  ASource.ColorMap.resize(256);
  for (int AI = 0; AI < 256; ++AI) ASource.ColorMap[AI] = TRGB{uint8_t(AI), uint8_t(255 - AI), 7};
  ASource.GIF_Comments = {"eins", "zwei"};
  ASource.JPEG_MarkerList.AddMarker(0xFE, "hallo", 5);
  ASource.IPTC_Info.AddString(2, 5, "Titel");
  ASource.DICOM_Tags.AddTag(0x10, 0x10, "PN", "Muster", 6);
  ASource.GetImagingAnnot().Objects().push_back(std::make_unique<TPxImagingObject>());
  ASource.GetEXIF_Thumbnail().Allocate(4, 3, px24RGB);
  // The setter also lists tag 33437, which is looked for in the copy below.
  ASource.SetEXIF_FNumber(2.8);
  ASource.JPEG_WarningTot = 9;  // not copied
  ASource.SetTIFF_Orientation(8);
  // Written directly after the setter, so the source holds TIFF 8 and EXIF 0. The 8 expected in
  // the copy's EXIF field can therefore come just from the TIFF orientation.
  ASource.EXIF_Orientation = 0;
  ACopy.Assign(ASource);
  EXPECT_EQ(ACopy.ColorMapCount(), 256);
  EXPECT_TRUE(ACopy.ColorMap == ASource.ColorMap);
  EXPECT_EQ(ACopy.GIF_Comments, ASource.GIF_Comments);
  EXPECT_EQ(ACopy.JPEG_MarkerList.MarkerLength(0), 5);
  EXPECT_EQ(ACopy.IPTC_Info.StringOf(0), "Titel");
  EXPECT_EQ(ACopy.DICOM_Tags.Count(), 1);
  ASSERT_NE(ACopy.ImagingAnnot(), nullptr);
  EXPECT_EQ(ACopy.ImagingAnnot()->Objects().size(), 1u);
  ASSERT_NE(ACopy.EXIF_Thumbnail(), nullptr);
  EXPECT_EQ(ACopy.EXIF_Thumbnail()->Width(), 4);
  EXPECT_TRUE(Listed(ACopy, 33437));
  EXPECT_EQ(ACopy.JPEG_WarningTot, 0);
  EXPECT_EQ(ACopy.EXIF_Orientation, 8);  // both orientations follow the TIFF one

  // Objects the source lacks are dropped, except the thumbnail.
  TIOParamsVals Empty;
  // The copy still has its annotations and thumbnail from the first Assign, so this shows what
  // happens to existing objects when the source has none.
  ACopy.Assign(Empty);
  EXPECT_EQ(ACopy.ImagingAnnot(), nullptr);
  EXPECT_NE(ACopy.EXIF_Thumbnail(), nullptr);
}

TEST(IOParamsVals, SetDefaultParamsResetsButKeepsTheWarningsAndMediaFrames) {
  TIOParamsVals AP;
  AP.CUR_YHotSpot = 12;
  // The warning total and the media frame count survive the reset, so code that needs them at zero
  // must clear them itself.
  AP.JPEG_WarningTot = 3;
  AP.MEDIAFILE_FrameCount = 40;
  AP.ColorMap.resize(2);
  AP.SetDefaultParams();
  EXPECT_EQ(AP.CUR_YHotSpot, 0);
  EXPECT_EQ(AP.JPEG_WarningTot, 3);
  EXPECT_EQ(AP.MEDIAFILE_FrameCount, 40);
  EXPECT_EQ(AP.ColorMapCount(), 0);
}

TEST(IOParamsVals, ClearMetadataKeepsEncodingChoices) {
  TIOParamsVals AP;
  AP.JPEG_Quality = 50;
  // Called for its effect: it creates the profile, so that ClearMetadata has one to drop.
  AP.GetInputICCProfile();
  AP.XMP_Info = "<x/>";
  AP.TIFF_PageName = "Seite";
  AP.PXM_Comments = {"c"};
  AP.SetEXIF_Flash(1);
  const uint8_t AExif[] = {'E', 'x', 'i', 'f', 0, 0, 1};
  // 0xE1 is the APP1 marker of JPEG, which holds EXIF data when its content starts with "Exif" and
  // two zero bytes.
  AP.JPEG_MarkerList.AddMarker(0xE1, AExif, sizeof AExif);
  AP.ClearMetadata();
  EXPECT_EQ(AP.JPEG_Quality, 50);
  EXPECT_EQ(AP.InputICCProfile(), nullptr);
  EXPECT_EQ(AP.XMP_Info, "");
  EXPECT_EQ(AP.TIFF_PageName, "");
  EXPECT_TRUE(AP.PXM_Comments.empty());
  EXPECT_TRUE(AP.EXIF_Tags.empty());
  EXPECT_EQ(AP.EXIF_Flash, -1);
  EXPECT_EQ(AP.JPEG_MarkerList.Count(), 0);
}

TEST(IOParamsVals, ResetEXIFDeletesOnlyTheFirstEXIFMarker) {
  TIOParamsVals AP;
  const uint8_t AExif[] = {'E', 'x', 'i', 'f', 0, 0};
  const uint8_t Xmp[] = {'h', 't', 't', 'p', ':'};
  // XMP and EXIF share the marker number 0xE1, so they can be told apart just by their first
  // bytes. Of the three markers here the second is deleted; the XMP one and the later EXIF one
  // stay, which gives the count of 2.
  AP.JPEG_MarkerList.AddMarker(0xE1, Xmp, sizeof Xmp);
  AP.JPEG_MarkerList.AddMarker(0xE1, AExif, sizeof AExif);
  AP.JPEG_MarkerList.AddMarker(0xE1, AExif, sizeof AExif);
  // This also sets the EXIF resolution to 96, so the 0 expected after the reset is a real change.
  AP.SetDpiX(96);
  AP.SetTIFF_Orientation(3);
  AP.ResetEXIF();
  EXPECT_EQ(AP.JPEG_MarkerList.Count(), 2);
  EXPECT_EQ(AP.DpiX, 96);  // written directly: the DPI stay
  EXPECT_EQ(AP.EXIF_XResolution, 0);
  EXPECT_EQ(AP.TIFF_Orientation, 3);
  EXPECT_EQ(AP.EXIF_Orientation, 0);
}

TEST(IOParamsVals, CopyCompressionParamsCopiesOnlyEncodingChoices) {
  TIOParamsVals ASource, ACopy;
  ASource.JPEG_Quality = 33;
  ASource.TIFF_Compression = ioTIFF_LZW;
  ASource.PNG_Filter = ioPNG_FILTER_PAETH;
  ASource.PDF_Compression = 0;
  // The orientation counts as an encoding choice, and the copy's EXIF orientation follows it. The
  // width and the title describe the document and stay at their defaults.
  ASource.SetTIFF_Orientation(5);
  ASource.Width = 999;
  ASource.PS_Title = "Titel";
  ACopy.CopyCompressionParams(ASource);
  EXPECT_EQ(ACopy.JPEG_Quality, 33);
  EXPECT_EQ(ACopy.TIFF_Compression, ioTIFF_LZW);
  EXPECT_EQ(ACopy.PNG_Filter, ioPNG_FILTER_PAETH);
  EXPECT_EQ(ACopy.PDF_Compression, 0);
  EXPECT_EQ(ACopy.EXIF_Orientation, 5);
  EXPECT_EQ(ACopy.Width, 0);
  EXPECT_EQ(ACopy.PS_Title, "No Title");
}

TEST(IOParamsVals, FileTypeTextNamesFormatAndOptions) {
  // The format's name comes from its entry, which needs a codec, so fakes are registered for the
  // types used first.
  testing::TCodecRegistration APng(std::make_shared<testing::TFakeCodec>(ioPNG));
  testing::TCodecRegistration ARaw(std::make_shared<testing::TFakeCodec>(ioRAW, false));
  testing::TCodecRegistration ATiff(std::make_shared<testing::TFakeCodec>(ioTIFF));
  TIOParamsVals AP;
  EXPECT_EQ(AP.GetFileTypeStr(), "");
  AP.FileType = ioPNG;
  AP.PNG_Interlaced = true;
  EXPECT_EQ(AP.GetFileTypeStr(), "Portable Network Graphics (PNG) Interlaced");
  AP.FileType = ioRAW;
  // The camera name is always put in brackets for RAW, so an empty one leaves a bare pair.
  EXPECT_EQ(AP.GetFileTypeStr(), "Camera RAW (CRW) ()");
  AP.FileType = ioTIFF;
  AP.TIFF_Compression = ioTIFF_G4FAX;
  EXPECT_EQ(AP.GetFileTypeStr(), "TIFF Bitmap (TIF) Group 4 Fax");
  AP.TIFF_Compression = ioTIFF_UNKNOWN;
  // An unknown compression adds no word and no trailing space.
  EXPECT_EQ(AP.GetFileTypeStr(), "TIFF Bitmap (TIF)");
  AP.FileType = ioTGA;
  {
    // No entry without a codec: only the option word.
    std::shared_ptr<TPxImageCodec> ATga = FindImageCodec(ioTGA);
    // The pointer taken above keeps the codec alive until it is registered again. Meanwhile the
    // name part is empty, so the text begins with the space that separates name and option.
    UnregisterImageCodec(ioTGA);
    EXPECT_EQ(AP.GetFileTypeStr(), " Compressed");
    if (ATga) RegisterImageCodec(ATga);
  }
  EXPECT_EQ(AP.GetFileTypeStr(), "Targa Bitmap (TGA) Compressed");
}

// Each format's own words after its name, by the options a read left.
TEST(IOParamsVals, FileTypeTextHasEachFormatsOptionWords) {
  // No fakes are registered here, so the names rely on codecs already in the table. Several
  // formats appear twice, once with an option that adds a word and once with one that adds none.
  const struct {
    int FileType;
    std::function<void(TIOParamsVals&)> Set;
    const char* Text;
  } Cases[] = {
      {ioGIF, [](TIOParamsVals& P) { P.GIF_Interlaced = true; }, "CompuServe Bitmap (GIF) Interlaced"},
      {ioGIF, [](TIOParamsVals& P) { P.GIF_Interlaced = false; }, "CompuServe Bitmap (GIF)"},
      {ioJPEG, [](TIOParamsVals& P) { P.JPEG_ColorSpace = ioJPEG_CMYK; }, "JPEG Bitmap (JPG) CMYK"},
      {ioJPEG, [](TIOParamsVals& P) { P.JPEG_ColorSpace = ioJPEG_YCbCrK; }, "JPEG Bitmap (JPG) YCbCrK"},
      {ioPCX, [](TIOParamsVals& P) { P.PCX_Compression = ioPCX_UNCOMPRESSED; }, "PaintBrush (PCX) Uncompressed"},
      {ioPCX, [](TIOParamsVals& P) { P.PCX_Compression = ioPCX_RLE; }, "PaintBrush (PCX)"},
      {ioBMP, [](TIOParamsVals& P) { P.BMP_Version = ioBMP_BMOS2V2; }, "Windows Bitmap (BMP) OS/2 v.2"},
      {ioBMP, [](TIOParamsVals& P) { P.BMP_Version = ioBMP_BM3; }, "Windows Bitmap (BMP) ver.3"},
      {ioPNG, [](TIOParamsVals& P) { P.PNG_Interlaced = false; }, "Portable Network Graphics (PNG)"},
      {ioTGA, [](TIOParamsVals& P) { P.TGA_Compressed = false; }, "Targa Bitmap (TGA) Uncompressed"},
      {ioJP2, [](TIOParamsVals& P) { P.J2000_ColorSpace = 2; }, "JPEG2000 (JP2) YCbCr"},
      {ioJ2K, [](TIOParamsVals& P) { P.J2000_ColorSpace = 0; }, "JPEG2000 Code Stream (J2K) Gray level"},
      {ioJ2K, [](TIOParamsVals& P) { P.J2000_ColorSpace = 3; }, "JPEG2000 Code Stream (J2K)"},
      {ioRAW, [](TIOParamsVals& P) { P.RAW_Camera = "Canon EOS 5D"; }, "Camera RAW (CRW) (Canon EOS 5D)"},
      {ioTIFF, [](TIOParamsVals& P) { P.TIFF_Compression = ioTIFF_LZW; }, "TIFF Bitmap (TIF) LZW"},
      {ioPXM, [](TIOParamsVals&) {}, "Portable Pixmap, GrayMap, BitMap (PXM)"},
      {ioDCX, [](TIOParamsVals&) {}, "Multipage PCX (DCX)"},
  };
  for (const auto& AC : Cases) {
    SCOPED_TRACE(AC.Text);
    // A fresh record for each case keeps one format's options from leaking into the next.
    TIOParamsVals AP;
    AP.FileType = AC.FileType;
    AC.Set(AP);
    EXPECT_EQ(AP.GetFileTypeStr(), AC.Text);
  }
}

TEST(IOParamsVals, EXIFThumbnailIsA160PixelCopyOfTheOwnersImage) {
  // Declared before the component that works on it, so it is destroyed after it.
  TPxBitmap AImage(320, 200, px24RGB);
  auto Io = TRasterIO::CreateFromBitmap(&AImage);
  // The record reaches the image through the component that owns it. A width of 320 becomes 160,
  // and the height is halved with it, from 200 to 100.
  Io->Params().CreateEXIFThumbnail();
  ASSERT_NE(Io->Params().EXIF_Thumbnail(), nullptr);
  EXPECT_EQ(Io->Params().EXIF_Thumbnail()->Width(), 160);
  EXPECT_EQ(Io->Params().EXIF_Thumbnail()->Height(), 100);
  // The source keeps its size; the scaling is done on a copy.
  EXPECT_EQ(AImage.Width(), 320);
}

}  // namespace
}  // namespace vindral

namespace vindral {
namespace {

TEST(PixelLimitSetting, ComesFromTheUsersSettingsWithTheGigapixelDefault) {
  struct Case {
    const char* Stored;  // nullptr: no value
    int64_t Limit;
  };
  // The case without a value must come first, because later cases leave theirs in the store. Zero
  // falls back to the default, and -1 is taken as an unsigned 32-bit number, giving 4294967295.
  const Case Cases[] = {{nullptr, 1000000000}, {"4096", 4096}, {"0", 1000000000}, {"-1", 4294967295}};
  const int64_t ASaved = MaxImagePixels;
  SettingsCreateKey("Vindral\\Main");
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Stored ? AC.Stored : "none");
    if (AC.Stored) SettingsWriteInteger("Vindral\\Main", "MaxImagePixels", std::stoi(AC.Stored));
    // None of the cases expects 5, so a reader that left the limit alone would be noticed.
    MaxImagePixels = 5;
    ReadMaxImagePixelsSetting();
    EXPECT_EQ(MaxImagePixels, AC.Limit);
  }
  // The limit is a global that other tests also work under, so the saved value goes back.
  MaxImagePixels = ASaved;
}

}  // namespace
}  // namespace vindral
