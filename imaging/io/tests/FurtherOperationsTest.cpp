#include <gtest/gtest.h>

#include "imaging/io/FileFormats.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

TEST(FurtherOperations, CameraRawGoesToThePlugInThatTookTheExtension) {
  RemoveFileFormat(ioRAW);
  int ACalls = 0;
  auto APlugIn = std::make_unique<TPxFileFormatInfo>();
  APlugIn->FileType = ioPlugInFirst + 5;
  APlugIn->Extensions = "RAW";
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

}  // namespace
}  // namespace vindral
