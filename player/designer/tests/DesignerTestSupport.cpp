/*
 * Makes the test data for the designer's tests: picture files written through the program's own
 * raster code, PNG bytes made by Qt, and button sets packed block by block. MakeButtonSetBytes
 * builds on the other two byte makers, PngBytes giving the picture and SetBlock the packing.
 * Failures in MakePicture and RunTool are reported as test expectations, and the caller still gets
 * its result.
 */
#include "player/designer/tests/DesignerTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>

#include "imaging/io/RasterIO.h"
#include "platform/testing/TestSupport.h"

namespace vindral::designer_testing {

std::string MakePicture(const std::string& Name, int Width, int Height) {
  const std::string Path = (testing::TestFolder() / Name).string();
  TRasterIO IO;
  IO.WorkingBitmap()->Allocate(Width, Height, px24RGB);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      IO.WorkingBitmap()->SetRGB(
          X, Y, TRGB{static_cast<uint8_t>(X * 255 / Width), static_cast<uint8_t>(Y * 255 / Height), 90});
  IO.SaveToFile(Path);
  EXPECT_FALSE(IO.Aborting()) << Path;
  return Path;
}

std::string SetBlock(const std::string& Inflated) {
  // compressBound gives the largest size the packed data can take; compress2 then sets Size to the
  // real one, and the string is cut to it.
  uLongf Size = compressBound(Inflated.size());
  std::string Packed(Size, '\0');
  compress2(reinterpret_cast<Bytef*>(Packed.data()), &Size, reinterpret_cast<const Bytef*>(Inflated.data()),
            Inflated.size(), 9);
  Packed.resize(Size);
  std::string Block(4, '\0');
  // The length goes lowest byte first: 300 is stored as 2C 01 00 00.
  for (int I = 0; I < 4; ++I) Block[I] = static_cast<char>((Size >> (8 * I)) & 0xFF);
  return Block + Packed;
}

std::string PngBytes(int Width, int Height, unsigned Rgb) {
  QImage Image(Width, Height, QImage::Format_RGB32);
  Image.fill(Rgb);
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, "PNG");
  return Bytes.toStdString();
}

std::string MakeButtonSetBytes() {
  std::string Set;
  // Each button gives two blocks of equal size, a coloured picture and then a white one.
  for (int I = 0; I < 9; ++I) {
    Set += SetBlock(PngBytes(10 + I, 8, 0x203040u * (I + 1)));
    Set += SetBlock(PngBytes(10 + I, 8, 0xFFFFFFu));
  }
  return Set;
}

std::string RunTool(const std::vector<std::string>& Argv) {
  const auto R = testing::RunProcess(Argv);
  EXPECT_EQ(R.ExitCode, 0) << Argv[0] << " " << (Argv.size() > 1 ? Argv[1] : "") << ": " << R.Errors;
  return R.Output;
}

}  // namespace vindral::designer_testing
