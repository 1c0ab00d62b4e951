// Small files that declare huge pictures: every reader refuses them before
// it allocates, by file name and from a stream, and the pixel limit refuses
// pictures above it with its message.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "imaging/io/IOMessages.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/RasterIO.h"
#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

// Low byte first, and bits above 16 are dropped: 60000 is 0xEA60 and gives the bytes 60 EA.
std::string LE16(uint32_t V) {
  return std::string{char(V & 0xFF), char(V >> 8 & 0xFF)};
}
std::string LE32(uint32_t V) {
  return LE16(V & 0xFFFF) + LE16(V >> 16);
}
// PNG stores lengths, sizes and checksums with the high byte first, unlike the BMP, ICO, GIF and
// TIFF fields built here.
std::string BE32(uint32_t V) {
  return std::string{char(V >> 24), char(V >> 16 & 0xFF), char(V >> 8 & 0xFF), char(V & 0xFF)};
}

// Builds a complete, consistent BMP whose only oddity is its size: at 60000 x 60000 and 24 bits
// the header promises over 10 GB of pixels and 64 bytes follow.
std::string Bmp(uint32_t W, uint32_t H, int Bits) {
  std::string AInfo = LE32(40) + LE32(W) + LE32(H) + LE16(1) + LE16(uint32_t(Bits)) + LE32(0) + LE32(0) + LE32(2835) +
                      LE32(2835) + LE32(0) + LE32(0);
  // Palette entries take four bytes each, so 1 bit needs 8 bytes and 8 bits need 1024. The pixel
  // offset below must include them: 14 + 40 + 1024 = 1078 for the 8-bit case.
  std::string APalette = Bits <= 8 ? std::string(size_t(4) << Bits, '\x40') : std::string();
  std::string AData(64, '\x11');
  uint32_t AOffset = uint32_t(14 + AInfo.size() + APalette.size());
  return "BM" + LE32(AOffset + uint32_t(AData.size())) + LE32(0) + LE32(AOffset) + AInfo + APalette + AData;
}

std::string Ico(uint32_t W, uint32_t H) {
  // An icon holds the bitmap without its 14-byte file header, and the height in that bitmap counts
  // the colour rows and the mask rows together, hence twice H.
  std::string AImage = Bmp(W, H * 2, 32).substr(14);
  // The directory is 6 bytes plus one entry of 16, so the image starts at 22. The entry's width
  // and height bytes stay 0, which means 256; the huge size stands only in the bitmap header.
  return LE16(0) + LE16(1) + LE16(1) + std::string{0, 0, 0, 0} + LE16(1) + LE16(32) + LE32(uint32_t(AImage.size())) +
         LE32(22) + AImage;
}

// The length counts the data alone, while the checksum covers type and data. With a correct
// checksum a reader gets past the chunk and has to judge the declared size itself.
std::string PngChunk(const std::string& Type, const std::string& Data) {
  std::string ABody = Type + Data;
  return BE32(uint32_t(Data.size())) + ABody +
         BE32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(ABody.data()), uInt(ABody.size()))));
}

std::string Deflated(size_t Bytes) {
  std::string AIn(Bytes, '\0'), AOut(compressBound(uLong(Bytes)), '\0');
  // ALen goes in as the room available and comes back as the bytes written, so the buffer is cut
  // to it afterwards.
  uLongf ALen = uLongf(AOut.size());
  compress(reinterpret_cast<Bytef*>(AOut.data()), &ALen, reinterpret_cast<const Bytef*>(AIn.data()), uLong(AIn.size()));
  AOut.resize(ALen);
  return AOut;
}

std::string Png(uint32_t W, uint32_t H) {
  // Depth 8 and colour type 2 mean three bytes per pixel, so a row of 60000 needs 180001 bytes
  // with its filter byte. The 4096 bytes that Deflated unpacks to do not fill even one.
  std::string AHeader = BE32(W) + BE32(H) + std::string{8, 2, 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", AHeader) + PngChunk("IDAT", Deflated(4096)) +
         PngChunk("IEND", "");
}

std::string Gif(uint32_t W, uint32_t H) {
  // Codes of 3 bits, lowest bit first: 4C 01 reads as 4 (clear), 1 (a pixel) and 5 (end), so the
  // stream is well formed but yields a single pixel.
  std::string ALzw = {2, 2, 0x4C, 0x01, 0};  // clear, a few codes, end
  return std::string("GIF89a") + LE16(W) + LE16(H) + std::string{char(0x80), 0, 0} + std::string(6, '\0') + "," +
         LE16(0) + LE16(0) + LE16(W) + LE16(H) + std::string{0} + ALzw + ";";
}

std::string Wbmp(uint32_t W, uint32_t H) {
  // Seven bits per byte, with the high bit set on all but the last. 60000 = 3 * 16384 + 84 * 128 +
  // 96 becomes 83 D4 60. Three bytes hold values below 2097152.
  auto AMulti = [](uint32_t V) {
    std::string A;
    A += char(0x80 | (V >> 14 & 0x7F));
    A += char(0x80 | (V >> 7 & 0x7F));
    A += char(V & 0x7F);
    return A;
  };
  return std::string{0, 0} + AMulti(W) + AMulti(H) + std::string(64, '\x55');
}

// A JPEG made by our own writer, its frame header changed to W x H.
std::string Jpeg(uint32_t W, uint32_t H) {
  TRasterIO AIO;
  AIO.WorkingBitmap()->Allocate(16, 16, px24RGB);
  AIO.WorkingBitmap()->Fill(0x808080);
  TMemoryStream AStream;
  AIO.SaveToStream(AStream, ioJPEG);
  std::string AData(static_cast<const char*>(AStream.Memory()), size_t(AStream.Size()));
  // Behind the marker come two length bytes and the precision, so height is at 5 and 6 and width
  // at 7 and 8, high byte first. Without a marker the result is empty, which the test's first
  // assertion catches.
  size_t ASof = AData.find("\xFF\xC0");
  if (ASof == std::string::npos) return {};
  AData[ASof + 5] = char(H >> 8), AData[ASof + 6] = char(H & 0xFF);
  AData[ASof + 7] = char(W >> 8), AData[ASof + 8] = char(W & 0xFF);
  return AData;
}

// A little-endian TIFF of one page: gray 8 bits (or RGB), one strip (or
// one tile) at the end of the directory.
std::string Tiff(uint32_t W, uint32_t H, int Compression, uint32_t TileSize = 0, int Samples = 1) {
  // Deflate gets a real stream, so that the size and not broken data decides; the other
  // compressions get 64 plain bytes.
  std::string AData = Compression == 8 ? Deflated(4096) : std::string(64, '\x22');
  struct TEntry {
    uint16_t Tag, Type;
    uint32_t Count, Value;
  };
  std::vector<TEntry> AE = {{256, 4, 1, W},
                            {257, 4, 1, H},
                            {258, 3, 1, 8},
                            {259, 3, 1, uint32_t(Compression)},
                            {262, 3, 1, Samples == 3 ? 2u : 1u},
                            {277, 3, 1, uint32_t(Samples)}};
  // Header 8, entry count 2, twelve bytes per entry and 4 for the next-directory offset: 122 with
  // nine entries, 134 with ten. The factor must follow the number of entries pushed to AE.
  const uint32_t ADataAt = 8 + 2 + 12 * (TileSize ? 10 : 9) + 4;
  if (TileSize) {
    AE.push_back({322, 4, 1, TileSize});
    AE.push_back({323, 4, 1, TileSize});
    AE.push_back({324, 4, 1, ADataAt});
    AE.push_back({325, 4, 1, uint32_t(AData.size())});
  } else {
    AE.push_back({273, 4, 1, ADataAt});
    AE.push_back({278, 4, 1, H});
    AE.push_back({279, 4, 1, uint32_t(AData.size())});
  }
  std::string AOut = std::string("II*\0", 4) + LE32(8) + LE16(uint32_t(AE.size()));
  for (const TEntry& AT : AE)
    AOut += LE16(AT.Tag) + LE16(AT.Type) + LE32(AT.Count) + (AT.Type == 3 ? LE16(AT.Value) + LE16(0) : LE32(AT.Value));
  AOut += LE32(0);
  // The text already has this length when the entry count above is right. One entry too many would
  // be cut off here, one too few filled up with zeros.
  AOut.resize(ADataAt, '\0');
  return AOut + AData;
}

// A run-length PCX of three 8-bit planes whose 64 bytes of data claim a
// picture under the pixel limit but far beyond what they can fill.
std::string Pcx(uint32_t W, uint32_t H) {
  std::string AH(128, '\0');
  AH[0] = 10, AH[1] = 5, AH[2] = 1, AH[3] = 8;
  // PCX stores the last column and row, not the size: 30000 becomes 29999. The first column and
  // row stay 0.
  const std::string AMax = LE16(W - 1) + LE16(H - 1);
  AH.replace(8, 4, AMax);
  AH[65] = 3;
  AH.replace(66, 2, LE16(W));
  return AH + std::string(64, '\x22');
}

// Make is a plain function pointer, so the captureless lambdas below build their file when a test
// runs, not while the table is initialised.
struct TBombCase {
  const char* Name;  // file name, its extension chooses the reader
  std::string (*Make)();
  int FileType;
};

// 60000 x 60000 is 3.6 billion pixels, more than a signed 32-bit integer holds, while 20000 x
// 20000 still fits in one.
const TBombCase kBombs[] = {
    {"bmp24.bmp", [] { return Bmp(60000, 60000, 24); }, ioBMP},
    {"bmp8.bmp", [] { return Bmp(60000, 60000, 8); }, ioBMP},
    {"bmp1.bmp", [] { return Bmp(60000, 60000, 1); }, ioBMP},
    {"icon.ico", [] { return Ico(60000, 60000); }, ioICO},
    {"png.png", [] { return Png(60000, 60000); }, ioPNG},
    {"gif.gif", [] { return Gif(60000, 60000); }, ioGIF},
    {"ppm.ppm", [] { return std::string("P6\n60000 60000\n255\n") + std::string(64, '\x33'); }, ioPXM},
    {"pgm.pgm", [] { return std::string("P5\n60000 60000\n255\n") + std::string(64, '\x33'); }, ioPXM},
    {"pbm.pbm", [] { return std::string("P4\n60000 60000\n") + std::string(64, '\x33'); }, ioPXM},
    {"ppmtext.ppm", [] { return std::string("P3\n60000 60000\n255\n1 2 3\n"); }, ioPXM},
    {"wbmp.wbmp", [] { return Wbmp(60000, 60000); }, ioWBMP},
    {"pcx.pcx", [] { return Pcx(30000, 30000); }, ioPCX},
    {"jpeg.jpg", [] { return Jpeg(60000, 60000); }, ioJPEG},
    {"jpeg20000.jpg", [] { return Jpeg(20000, 20000); }, ioJPEG},
    {"tiff.tif", [] { return Tiff(60000, 60000, 1); }, ioTIFF},
    {"tiffrgb.tif", [] { return Tiff(60000, 60000, 1, 0, 3); }, ioTIFF},
    {"tiffdeflate.tif", [] { return Tiff(60000, 60000, 8); }, ioTIFF},
    {"tiffpackbits.tif", [] { return Tiff(60000, 60000, 32773); }, ioTIFF},
    {"tifflarge.tif", [] { return Tiff(100000, 100000, 1); }, ioTIFF},
    // Tiles far larger than the picture.
    {"tifftile.tif", [] { return Tiff(64, 64, 8, 1u << 30); }, ioTIFF},
    {"tifftilerows.tif", [] { return Tiff(64, 64, 1, 1u << 30); }, ioTIFF},
};

class SizeBomb : public ::testing::TestWithParam<TBombCase> {};

TEST_P(SizeBomb, IsRefusedByFileNameAndFromStream) {
  const TBombCase& AC = GetParam();
  const std::string AData = AC.Make();
  ASSERT_FALSE(AData.empty());
  // Shows that the file really is small next to its claim; the 8-bit BMP, for example, has 1142
  // bytes.
  ASSERT_LT(AData.size(), 5000u);
  const auto APath = testing::TestFolder() / AC.Name;
  testing::WriteFileBytes(APath, AData);
  {
    TRasterIO AIO;
    AIO.LoadFromFile(APath.string());
    EXPECT_TRUE(AIO.Aborting());
    // A refused load may leave some bitmap behind, but none above 16777216 pixels. The cast comes
    // before the multiplication so that the product cannot overflow 32 bits.
    EXPECT_LE(int64_t(AIO.WorkingBitmap()->Width()) * AIO.WorkingBitmap()->Height(), 4096 * 4096);
    // The program can say why: the picture is too large or its data too short.
    EXPECT_THAT(AIO.LastIOError(),
                ::testing::AnyOf(::testing::StrEq(kMsgTooManyPixels), ::testing::StrEq(kMsgTruncatedFile)));
  }
  {
    TRasterIO AIO;
    TMemoryStream AStream;
    AStream.Write(AData.data(), int64_t(AData.size()));
    AStream.SetPosition(0);
    AIO.LoadFromStream(AStream);
    EXPECT_TRUE(AIO.Aborting());
    // The first load has moved the position, so the stream is rewound before the reader is chosen
    // by type instead of by content.
    AStream.SetPosition(0);
    TRasterIO AByFormat;
    AByFormat.LoadFromStreamFormat(AStream, AC.FileType);
    EXPECT_TRUE(AByFormat.Aborting());
  }
}

INSTANTIATE_TEST_SUITE_P(EveryLandedReader, SizeBomb, ::testing::ValuesIn(kBombs),
                         [](const ::testing::TestParamInfo<TBombCase>& Info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must be unique: bmp24.bmp becomes bmp24_bmp.
                           std::string AName = Info.param.Name;
                           for (char& AC : AName)
                             if (!std::isalnum(static_cast<unsigned char>(AC))) AC = '_';
                           return AName;
                         });

TEST(PixelLimit, RefusesPicturesAboveItWithItsMessage) {
  struct Case {
    const char* Name;
    int FileType;
  };
  const Case Cases[] = {{"a.bmp", ioBMP},  {"a.png", ioPNG},  {"a.gif", ioGIF},   {"a.ppm", ioPXM},
                        {"a.jpg", ioJPEG}, {"a.tif", ioTIFF}, {"a.wbmp", ioWBMP}, {"a.ico", ioICO}};
  // The limit is a global that other tests share. The only assertion that can leave the loop early
  // stands before the limit is changed; the later checks are EXPECTs, so the restoring line is
  // reached.
  const int64_t ASaved = MaxImagePixels;
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    const auto APath = testing::TestFolder() / AC.Name;
    TRasterIO ASave;
    ASave.WorkingBitmap()->Allocate(64, 64, px24RGB);
    ASave.WorkingBitmap()->Fill(0x336699);
    ASave.SaveToFile(APath.string());
    ASSERT_FALSE(ASave.Aborting());
    // One below the 4096 pixels of the picture, so it must be refused; at exactly 4096 further
    // down it must load, which makes the limit inclusive.
    MaxImagePixels = 64 * 64 - 1;
    TRasterIO AIO;
    AIO.LoadFromFile(APath.string());
    EXPECT_TRUE(AIO.Aborting());
    EXPECT_EQ(AIO.LastIOError(), kMsgTooManyPixels);
    MaxImagePixels = 64 * 64;
    TRasterIO AAgain;
    AAgain.LoadFromFile(APath.string());
    EXPECT_FALSE(AAgain.Aborting());
    EXPECT_EQ(AAgain.WorkingBitmap()->Width(), 64);
    MaxImagePixels = ASaved;
  }
}

}  // namespace
}  // namespace vindral
