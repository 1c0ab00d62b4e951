#include <gtest/gtest.h>

#include <algorithm>

#include "FakeCodecs.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

bool Listed(const TIOParamsVals& P, int Tag) {
  return std::count(P.EXIF_Tags.begin(), P.EXIF_Tags.end(), Tag) == 1;
}

TEST(IOParamsVals, NewFreeStandingRecordHasTheDefaults) {
  TIOParamsVals p;
  EXPECT_EQ(p.DpiX, 0);  // no owner: the resolution is not set
  EXPECT_EQ(p.DpiY, 0);
  EXPECT_EQ(p.Width, 0);
  EXPECT_EQ(p.Height, 0);
  EXPECT_EQ(p.GIF_Version, "GIF89a");
  EXPECT_EQ(p.JPEG_Quality, 80);
  EXPECT_EQ(p.PS_Title, "No Title");
  EXPECT_EQ(p.EXIF_BrightnessValue, -1000);
  EXPECT_TRUE(p.EXIF_Tags.empty());
  EXPECT_EQ(p.TIFF_Orientation, 1);
  EXPECT_EQ(p.EXIF_Orientation, 0);
  EXPECT_EQ(p.ICO_Sizes[0], (TSize{64, 64}));
  EXPECT_EQ(p.ICO_BitCount[0], 8);
  EXPECT_EQ(p.ICO_Background, kPxWhite);
  EXPECT_TRUE(p.TGA_Compressed);
  EXPECT_DOUBLE_EQ(p.TGA_Gamma, 2.2);
  EXPECT_EQ(p.TGA_Date, TodayDate());
  EXPECT_EQ(p.ImagingAnnot(), nullptr);
  EXPECT_EQ(p.InputICCProfile(), nullptr);
}

TEST(IOParamsVals, RecordOfAComponentTakesTheDefaultResolution) {
  TRasterIO io;
  EXPECT_EQ(io.Params().DpiX, 300);
  EXPECT_EQ(io.Params().DpiY, 300);
  // The EXIF resolution is reset after the DPI were set.
  EXPECT_EQ(io.Params().EXIF_XResolution, 0);
}

TEST(IOParamsVals, TaggedEXIFSettersKeepTheTagListInStep) {
  TIOParamsVals p;
  p.SetEXIF_BrightnessValue(-1);  // only -1000 is unset
  EXPECT_TRUE(Listed(p, 37379));
  p.SetEXIF_ExposureTime(0.5);
  p.SetEXIF_ExposureTime(0.25);
  EXPECT_TRUE(Listed(p, 33434));  // listed once
  p.SetEXIF_ExposureTime(-1);
  EXPECT_FALSE(Listed(p, 33434));
  p.SetEXIF_ExifImageWidth(640);
  EXPECT_TRUE(Listed(p, 40962));
  p.SetEXIF_ExifImageWidth(0);
  EXPECT_FALSE(Listed(p, 40962));
  p.RemoveEXIFTag(12345);  // absent: nothing
  EXPECT_EQ(p.EXIF_Tags.size(), 1u);
}

TEST(IOParamsVals, ResolutionAndIndexSettersKeepFieldsInStep) {
  TIOParamsVals p;
  p.SetEXIF_XResolution(299.6);
  EXPECT_EQ(p.DpiX, 300);
  EXPECT_DOUBLE_EQ(p.EXIF_XResolution, 299.6);
  p.SetEXIF_YResolution(72.5);  // halves round to even
  EXPECT_EQ(p.DpiY, 72);
  p.SetDpiX(72);
  EXPECT_DOUBLE_EQ(p.EXIF_XResolution, 72.0);

  p.SetImageIndex(3);
  for (int v :
       {p.ImageIndex, p.TIFF_ImageIndex, p.DCX_ImageIndex, p.GIF_ImageIndex, p.ICO_ImageIndex, p.CUR_ImageIndex})
    EXPECT_EQ(v, 3);
  p.SetImageCount(7);
  for (int v : {p.ImageCount, p.TIFF_ImageCount, p.AVI_FrameCount, p.GIF_ImageCount, p.MEDIAFILE_FrameCount})
    EXPECT_EQ(v, 7);
  p.SetEXIF_Orientation(6);
  EXPECT_EQ(p.TIFF_Orientation, 6);
  p.SetGetThumbnail(true);
  EXPECT_TRUE(p.JPEG_GetExifThumbnail && p.RAW_GetExifThumbnail);
  p.SetJPEG_GetExifThumbnail(false);
  EXPECT_FALSE(p.GetThumbnail);
  EXPECT_TRUE(p.RAW_GetExifThumbnail);
}

TEST(IOParamsVals, IndexedAccessorsStayInsideTheirArrays) {
  TIOParamsVals p;
  p.SetEXIF_WhitePoint(1, 0.3127);
  p.SetEXIF_WhitePoint(2, 9);  // outside: ignored
  p.SetEXIF_WhitePoint(-1, 9);
  EXPECT_DOUBLE_EQ(p.GetEXIF_WhitePoint(1), 0.3127);
  EXPECT_DOUBLE_EQ(p.GetEXIF_WhitePoint(2), -1);
  p.SetEXIF_ReferenceBlackWhite(5, 255);
  EXPECT_DOUBLE_EQ(p.GetEXIF_ReferenceBlackWhite(5), 255);
  EXPECT_DOUBLE_EQ(p.GetEXIF_ReferenceBlackWhite(6), -1);
  p.SetEXIF_ISOSpeedRatings(0, 200);
  EXPECT_EQ(p.GetEXIF_ISOSpeedRatings(0), 200);
  EXPECT_EQ(p.GetEXIF_ISOSpeedRatings(9), 0);
}

TEST(IOParamsVals, AssignCopiesEachPageIndexAsItStands) {
  TIOParamsVals source, copy;
  source.TIFF_ImageIndex = 5;
  source.GIF_ImageIndex = 2;
  source.CUR_ImageIndex = 0;
  copy.Assign(source);
  EXPECT_EQ(copy.TIFF_ImageIndex, 5);
  EXPECT_EQ(copy.GIF_ImageIndex, 2);
  EXPECT_EQ(copy.CUR_ImageIndex, 0);
}

TEST(IOParamsVals, AssignCopiesListsObjectsAndColourMap) {
  TIOParamsVals source, copy;
  source.ColorMap.resize(256);
  for (int i = 0; i < 256; ++i) source.ColorMap[i] = TRGB{uint8_t(i), uint8_t(255 - i), 7};
  source.GIF_Comments = {"eins", "zwei"};
  source.JPEG_MarkerList.AddMarker(0xFE, "hallo", 5);
  source.IPTC_Info.AddString(2, 5, "Titel");
  source.DICOM_Tags.AddTag(0x10, 0x10, "PN", "Muster", 6);
  source.GetImagingAnnot().Objects().push_back(std::make_unique<TPxImagingObject>());
  source.GetEXIF_Thumbnail().Allocate(4, 3, px24RGB);
  source.SetEXIF_FNumber(2.8);
  source.JPEG_WarningTot = 9;  // not copied
  source.SetTIFF_Orientation(8);
  source.EXIF_Orientation = 0;
  copy.Assign(source);
  EXPECT_EQ(copy.ColorMapCount(), 256);
  EXPECT_TRUE(copy.ColorMap == source.ColorMap);
  EXPECT_EQ(copy.GIF_Comments, source.GIF_Comments);
  EXPECT_EQ(copy.JPEG_MarkerList.MarkerLength(0), 5);
  EXPECT_EQ(copy.IPTC_Info.StringOf(0), "Titel");
  EXPECT_EQ(copy.DICOM_Tags.Count(), 1);
  ASSERT_NE(copy.ImagingAnnot(), nullptr);
  EXPECT_EQ(copy.ImagingAnnot()->Objects().size(), 1u);
  ASSERT_NE(copy.EXIF_Thumbnail(), nullptr);
  EXPECT_EQ(copy.EXIF_Thumbnail()->Width(), 4);
  EXPECT_TRUE(Listed(copy, 33437));
  EXPECT_EQ(copy.JPEG_WarningTot, 0);
  EXPECT_EQ(copy.EXIF_Orientation, 8);  // both orientations follow the TIFF one

  // Objects the source lacks are dropped, except the thumbnail.
  TIOParamsVals empty;
  copy.Assign(empty);
  EXPECT_EQ(copy.ImagingAnnot(), nullptr);
  EXPECT_NE(copy.EXIF_Thumbnail(), nullptr);
}

TEST(IOParamsVals, SetDefaultParamsResetsButKeepsTheWarningsAndMediaFrames) {
  TIOParamsVals p;
  p.CUR_YHotSpot = 12;
  p.JPEG_WarningTot = 3;
  p.MEDIAFILE_FrameCount = 40;
  p.ColorMap.resize(2);
  p.SetDefaultParams();
  EXPECT_EQ(p.CUR_YHotSpot, 0);
  EXPECT_EQ(p.JPEG_WarningTot, 3);
  EXPECT_EQ(p.MEDIAFILE_FrameCount, 40);
  EXPECT_EQ(p.ColorMapCount(), 0);
}

TEST(IOParamsVals, ClearMetadataKeepsEncodingChoices) {
  TIOParamsVals p;
  p.JPEG_Quality = 50;
  p.GetInputICCProfile();
  p.XMP_Info = "<x/>";
  p.TIFF_PageName = "Seite";
  p.PXM_Comments = {"c"};
  p.SetEXIF_Flash(1);
  const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 1};
  p.JPEG_MarkerList.AddMarker(0xE1, exif, sizeof exif);
  p.ClearMetadata();
  EXPECT_EQ(p.JPEG_Quality, 50);
  EXPECT_EQ(p.InputICCProfile(), nullptr);
  EXPECT_EQ(p.XMP_Info, "");
  EXPECT_EQ(p.TIFF_PageName, "");
  EXPECT_TRUE(p.PXM_Comments.empty());
  EXPECT_TRUE(p.EXIF_Tags.empty());
  EXPECT_EQ(p.EXIF_Flash, -1);
  EXPECT_EQ(p.JPEG_MarkerList.Count(), 0);
}

TEST(IOParamsVals, ResetEXIFDeletesOnlyTheFirstEXIFMarker) {
  TIOParamsVals p;
  const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0};
  const uint8_t xmp[] = {'h', 't', 't', 'p', ':'};
  p.JPEG_MarkerList.AddMarker(0xE1, xmp, sizeof xmp);
  p.JPEG_MarkerList.AddMarker(0xE1, exif, sizeof exif);
  p.JPEG_MarkerList.AddMarker(0xE1, exif, sizeof exif);
  p.SetDpiX(96);
  p.SetTIFF_Orientation(3);
  p.ResetEXIF();
  EXPECT_EQ(p.JPEG_MarkerList.Count(), 2);
  EXPECT_EQ(p.DpiX, 96);  // written directly: the DPI stay
  EXPECT_EQ(p.EXIF_XResolution, 0);
  EXPECT_EQ(p.TIFF_Orientation, 3);
  EXPECT_EQ(p.EXIF_Orientation, 0);
}

TEST(IOParamsVals, CopyCompressionParamsCopiesOnlyEncodingChoices) {
  TIOParamsVals source, copy;
  source.JPEG_Quality = 33;
  source.TIFF_Compression = ioTIFF_LZW;
  source.PNG_Filter = ioPNG_FILTER_PAETH;
  source.PDF_Compression = 0;
  source.SetTIFF_Orientation(5);
  source.Width = 999;
  source.PS_Title = "Titel";
  copy.CopyCompressionParams(source);
  EXPECT_EQ(copy.JPEG_Quality, 33);
  EXPECT_EQ(copy.TIFF_Compression, ioTIFF_LZW);
  EXPECT_EQ(copy.PNG_Filter, ioPNG_FILTER_PAETH);
  EXPECT_EQ(copy.PDF_Compression, 0);
  EXPECT_EQ(copy.EXIF_Orientation, 5);
  EXPECT_EQ(copy.Width, 0);
  EXPECT_EQ(copy.PS_Title, "No Title");
}

TEST(IOParamsVals, FileTypeTextNamesFormatAndOptions) {
  testing::TCodecRegistration png(std::make_shared<testing::TFakeCodec>(ioPNG));
  testing::TCodecRegistration raw(std::make_shared<testing::TFakeCodec>(ioRAW, false));
  testing::TCodecRegistration tiff(std::make_shared<testing::TFakeCodec>(ioTIFF));
  TIOParamsVals p;
  EXPECT_EQ(p.GetFileTypeStr(), "");
  p.FileType = ioPNG;
  p.PNG_Interlaced = true;
  EXPECT_EQ(p.GetFileTypeStr(), "Portable Network Graphics (PNG) Interlaced");
  p.FileType = ioRAW;
  EXPECT_EQ(p.GetFileTypeStr(), "Camera RAW (CRW) ()");
  p.FileType = ioTIFF;
  p.TIFF_Compression = ioTIFF_G4FAX;
  EXPECT_EQ(p.GetFileTypeStr(), "TIFF Bitmap (TIF) Group 4 Fax");
  p.TIFF_Compression = ioTIFF_UNKNOWN;
  EXPECT_EQ(p.GetFileTypeStr(), "TIFF Bitmap (TIF)");
  p.FileType = ioTGA;  // no entry without a codec: only the option word
  EXPECT_EQ(p.GetFileTypeStr(), " Compressed");
}

TEST(IOParamsVals, EXIFThumbnailIsA160PixelCopyOfTheOwnersImage) {
  TPxBitmap image(320, 200, px24RGB);
  auto io = TRasterIO::CreateFromBitmap(&image);
  io->Params().CreateEXIFThumbnail();
  ASSERT_NE(io->Params().EXIF_Thumbnail(), nullptr);
  EXPECT_EQ(io->Params().EXIF_Thumbnail()->Width(), 160);
  EXPECT_EQ(io->Params().EXIF_Thumbnail()->Height(), 100);
  EXPECT_EQ(image.Width(), 320);
}

}  // namespace
}  // namespace vindral
