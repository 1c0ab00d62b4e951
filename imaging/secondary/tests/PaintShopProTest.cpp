// Paint Shop Pro files written by a builder that follows the file layout
// (no Debian tool writes them), read through TPicture and TRasterIO.

#include <gtest/gtest.h>
#include <zlib.h>

#include "SecondaryTestSupport.h"
#include "imaging/io/RasterIO.h"
#include "imaging/secondary/PSPGraphic.h"
#include "imaging/secondary/WrapperRaster.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Builds Paint Shop Pro files in memory from a plain description and checks what the readers make
// of them. BuildPSP turns a TPSPFile and its layers into nested blocks with the help of
// TPSPWriter, and Pack compresses each channel. The tests keep the planes they put in and work out
// the expected pixels from them, not from another decoder. The bytes are then read through
// TPicture, TPSPGraphic or TRasterIO, which differ in how they report a refusal: the first two
// throw, the last one sets a state and a message.
struct TPSPLayer {
  uint8_t Type = 0;                            // 0 raster (version 3), 1 raster, 2 vector (later versions)
  std::vector<std::vector<uint8_t>> Channels;  // rows at the reader's stride
  std::vector<uint16_t> ChannelTypes;
};

// The fields go into the header as they are, with no check against the layers. That lets a test
// claim a huge size or an unsupported depth over almost no data.
struct TPSPFile {
  uint16_t Major = 5;
  int Width = 0, Height = 0, Depth = 24;
  bool Grey = false;
  uint16_t Compression = 0;  // 0 none, 1 run-length, 2 deflate
  // 28.35 * 2.54 = 72.009, which agrees with the 72 dpi the adapter test expects.
  double Resolution = 28.35;
  uint8_t Metric = 2;
  std::vector<uint32_t> Palette;  // 0x00RRGGBB
  // When set, the pixels come before their colours in the file, so a reader cannot count on a
  // palette while it reads the layers.
  bool PaletteAfterLayers = false;
  std::vector<TPSPLayer> Layers;
};

std::vector<uint8_t> Pack(const std::vector<uint8_t>& Plain, uint16_t Compression) {
  if (Compression == 0) return Plain;
  if (Compression == 2) {
    // compressBound gives the worst case. compress2 then puts the real length into ASize, and the
    // buffer is cut to it.
    uLongf ASize = compressBound(Plain.size());
    std::vector<uint8_t> AOut(ASize);
    compress2(AOut.data(), &ASize, Plain.data(), Plain.size(), 9);
    AOut.resize(ASize);
    return AOut;
  }
  std::vector<uint8_t> AOut;
  size_t AI = 0;
  while (AI < Plain.size()) {
    // Run-length data is a count byte and what it applies to: above 128 one value repeated count -
    // 128 times, otherwise that many bytes as they stand. Thus 5 5 5 5 7 8 becomes 132 5 2 7 8.
    // Runs stop at 127 because 128 + 127 = 255 is the most a byte holds.
    size_t ARun = 1;
    while (AI + ARun < Plain.size() && Plain[AI + ARun] == Plain[AI] && ARun < 127) ++ARun;
    if (ARun >= 3) {
      AOut.push_back(static_cast<uint8_t>(128 + ARun));
      AOut.push_back(Plain[AI]);
      AI += ARun;
    } else {
      const size_t ACount = std::min<size_t>(127, Plain.size() - AI);
      // Literals are at most two bytes long and may take the first byte of a following run. That
      // costs space but still unpacks to the same data. AN is at least 1 here, so the loop always
      // moves on.
      const size_t AN = std::min<size_t>(ACount, 2);
      AOut.push_back(static_cast<uint8_t>(AN));
      AOut.insert(AOut.end(), Plain.begin() + AI, Plain.begin() + AI + AN);
      AI += AN;
    }
  }
  return AOut;
}

class TPSPWriter {
 public:
  explicit TPSPWriter(uint16_t Major) : FMajor(Major) {}
  // Starts a block; EndBlock fills in its length.
  size_t Begin(uint16_t Id) {
    // The length of 4 keeps the closing zero byte, which is part of the block mark.
    W.Bytes(std::string("~BK\0", 4));
    W.LE16(Id);
    // Version 3 blocks have one more length field before the total. It stays 0; only the total is
    // filled in later.
    if (FMajor == 3) W.LE32(0);
    // The position of the length field is the handle that End needs, so each caller has to keep it
    // until its block is complete.
    const size_t AAt = W.Size();
    W.LE32(0);
    return AAt;
  }
  // The length counts what follows the field: with the field at 10 and 30 bytes written it is 30 -
  // 10 - 4 = 16. Inner blocks must be ended before outer ones, so that the outer length covers
  // them whole.
  void End(size_t At) { W.PatchLE32(At, static_cast<uint32_t>(W.Size() - At - 4)); }
  TByteWriter W;

 private:
  uint16_t FMajor;
};

std::string BuildPSP(const TPSPFile& F) {
  TPSPWriter P(F.Major);
  std::string ASig = "Paint Shop Pro Image File\n\x1a";
  // The text has 27 bytes; zeros fill the signature up to its fixed 32.
  ASig.resize(32, '\0');
  P.W.Bytes(ASig);
  P.W.LE16(F.Major), P.W.LE16(0);
  const bool A4 = F.Major > 3;
  size_t AB = P.Begin(0);
  // This length includes its own 4 bytes: 4 + 8 for the size, 8 + 1 for the resolution, 2 + 2 + 2
  // + 4 up to the palette count and 1 + 4 + 4 + 2 + 4 for the rest make 46. A field added below
  // must be added here too. Version 3 has no such length.
  if (A4) P.W.LE32(46);
  P.W.LE32(F.Width), P.W.LE32(F.Height);
  std::string ARes(8, '\0');
  std::memcpy(ARes.data(), &F.Resolution, 8);
  P.W.Bytes(ARes);
  P.W.U8(F.Metric), P.W.LE16(F.Compression), P.W.LE16(F.Depth), P.W.LE16(1), P.W.LE32(F.Palette.size());
  P.W.U8(F.Grey), P.W.LE32(0), P.W.LE32(0), P.W.LE16(F.Layers.size()), P.W.LE32(1);
  P.End(AB);
  auto APalette = [&] {
    if (F.Palette.empty()) return;
    const size_t AT = P.Begin(2);
    if (A4) P.W.LE32(8);
    P.W.LE32(F.Palette.size());
    // Written as blue, green, red and a zero: 0x112233 gives 33 22 11 00.
    for (uint32_t AC : F.Palette) P.W.U8(AC), P.W.U8(AC >> 8), P.W.U8(AC >> 16), P.W.U8(0);
    P.End(AT);
  };
  if (!F.PaletteAfterLayers) APalette();
  // Blocks nest three deep: this one holds the layers, each layer holds its channels.
  const size_t AStart = P.Begin(3);
  for (const TPSPLayer& AL : F.Layers) {
    const size_t ALayer = P.Begin(4);
    std::string AInfo(115, '\0');
    AInfo[0] = static_cast<char>(AL.Type);
    if (A4) {
      // 126 bytes: the length itself, a two-byte name length, the five letters and the layer data.
      // The type is the first byte of that data, the rest is zero.
      P.W.LE32(4 + 2 + 5 + 115), P.W.LE16(5), P.W.Bytes("Layer"), P.W.Bytes(AInfo);
      // Covers itself and the two 16-bit counts written after the branch, 4 + 2 + 2.
      P.W.LE32(8);
    } else {
      // Version 3 has a name field of fixed size in place of the counted one.
      std::string AName(256, '\0');
      P.W.Bytes(AName), P.W.Bytes(AInfo);
    }
    P.W.LE16(1), P.W.LE16(AL.Channels.size());
    for (size_t AC = 0; AC < AL.Channels.size(); ++AC) {
      const std::vector<uint8_t> APacked = Pack(AL.Channels[AC], F.Compression);
      const size_t AChannel = P.Begin(5);
      if (A4) P.W.LE32(16);
      // Packed size first, then plain size; 4 + 4 + 4 + 2 + 2 gives the 16 above.
      P.W.LE32(APacked.size()), P.W.LE32(AL.Channels[AC].size()), P.W.LE16(0), P.W.LE16(AL.ChannelTypes[AC]);
      P.W.Bytes(APacked);
      P.End(AChannel);
    }
    P.End(ALayer);
  }
  P.End(AStart);
  if (F.PaletteAfterLayers) APalette();
  return P.W.Data;
}

// A picture of distinct values per pixel and channel.
std::vector<uint8_t> Plane(int Stride, int H, int Pattern) {
  std::vector<uint8_t> AP(size_t(Stride) * H);
  // The pattern shifts the whole plane, so that mixed-up channels show: patterns 1, 2 and 3 start
  // with 31, 62 and 93.
  for (size_t AI = 0; AI < AP.size(); ++AI) AP[AI] = static_cast<uint8_t>((AI * 7 + Pattern * 31) ^ (AI / 5));
  return AP;
}

TEST(PaintShopPro, RGBLayersOfEveryCompressionAndVersion) {
  TKitScope AKit;
  const int W = 13, H = 5;
  for (uint16_t AMajor : {3, 5}) {
    for (uint16_t ACompression : {0, 1, 2}) {
      SCOPED_TRACE(std::to_string(AMajor) + "/" + std::to_string(ACompression));
      TPSPFile F;
      F.Major = AMajor, F.Width = W, F.Height = H, F.Compression = ACompression;
      TPSPLayer AVector;
      AVector.Type = AMajor == 3 ? 1 : 2;  // skipped: not a raster layer
      AVector.Channels = {Plane(W, H, 9)};
      AVector.ChannelTypes = {1};
      TPSPLayer ALayer;
      ALayer.Type = AMajor == 3 ? 0 : 1;
      ALayer.Channels = {Plane(W, H, 1), Plane(W, H, 2), Plane(W, H, 3)};
      ALayer.ChannelTypes = {1, 2, 3};
      // The layer to be skipped comes first, so the reader has to step over its whole block,
      // channel included, to find the picture.
      F.Layers = {AVector, ALayer};
      const fs::path AFile = TestFolder() / "rgb.psp";
      WriteFileBytes(AFile, BuildPSP(F));
      TPicture APicture;
      APicture.LoadFromFile(AFile.string());
      TBitmap* AB = APicture.Graphic()->AsBitmap();
      ASSERT_EQ(AB->Width(), W);
      ASSERT_EQ(AB->PixelFormat(), pf24bit);
      for (int AY = 0; AY < H; ++AY)
        for (int AX = 0; AX < W; ++AX) {
          const uint8_t* AP = AB->ScanLine(AY) + AX * 3;
          // The planes have no padding between rows, unlike bitmap rows, which are therefore
          // fetched one by one with ScanLine.
          const size_t AI = size_t(AY) * W + AX;
          // A 24-bit bitmap stores blue, green, red, so the first channel, red, is at offset 2.
          ASSERT_EQ(AP[2], ALayer.Channels[0][AI]) << AX << "," << AY;
          ASSERT_EQ(AP[1], ALayer.Channels[1][AI]);
          ASSERT_EQ(AP[0], ALayer.Channels[2][AI]);
        }
    }
  }
}

TEST(PaintShopPro, PalettedAndGreyLayers) {
  TKitScope AKit;
  struct {
    int Depth;
    bool Grey;
    int Width;
  } ACases[] = {{8, false, 7}, {4, false, 10}, {1, false, 11}, {8, true, 6}};
  for (const auto& AC : ACases) {
    SCOPED_TRACE(AC.Depth);
    const int H = 3;
    // Bytes per row as the reader takes them: 11 pixels of 1 bit need 2, and 10 pixels of 4 bits
    // get 10 / 2 + 1 = 6, one more than the pixels fill. A different stride would shift every row
    // after the first.
    const int AStride = AC.Depth == 1 ? (AC.Width + 7) / 8 : AC.Depth == 4 ? AC.Width / 2 + 1 : AC.Width;
    TPSPFile F;
    F.Width = AC.Width, F.Height = H, F.Depth = AC.Depth, F.Grey = AC.Grey, F.Compression = 1;
    const int AColours = 1 << AC.Depth;
    if (!AC.Grey)
      for (int AI = 0; AI < AColours; ++AI)
        F.Palette.push_back(uint32_t(AI * 3 & 255) << 16 | uint32_t(255 - AI) << 8 | 7);
    F.PaletteAfterLayers = true;
    TPSPLayer AL;
    AL.Type = 1;
    AL.Channels = {Plane(AStride, H, 4)};
    AL.ChannelTypes = {0};
    F.Layers = {AL};
    const fs::path AFile = TestFolder() / "indexed.psp";
    WriteFileBytes(AFile, BuildPSP(F));
    TPicture APicture;
    APicture.LoadFromFile(AFile.string());
    const RGBAImage AOurs = ToRGBA(*APicture.Graphic()->AsBitmap());
    ASSERT_EQ(AOurs.Width, AC.Width);
    for (int AY = 0; AY < H; ++AY)
      for (int AX = 0; AX < AC.Width; ++AX) {
        // Finds the byte that holds the pixel. At 4 bits pixel 3 is in byte 12 / 8 = 1 and, being
        // odd, in its low half; at 1 bit pixel 9 is in byte 1, bit 6.
        const uint8_t AByte = AL.Channels[0][size_t(AY) * AStride + AX * AC.Depth / 8];
        int AIndex = AByte;
        if (AC.Depth == 4) AIndex = AX % 2 ? AByte & 15 : AByte >> 4;
        if (AC.Depth == 1) AIndex = (AByte >> (7 - AX % 8)) & 1;
        // Grey layers have no palette; the value itself is repeated for red, green and blue, 0x80
        // giving 0x808080.
        const uint32_t AExpected = AC.Grey ? uint32_t(AIndex) * 0x010101 : F.Palette[AIndex];
        const uint8_t* AP = AOurs.At(AX, AY);
        ASSERT_EQ(uint32_t(AP[0] << 16 | AP[1] << 8 | AP[2]), AExpected) << AX << "," << AY;
      }
  }
}

TEST(PaintShopPro, RefusesOtherDataAndJPEGChannels) {
  TPSPGraphic AG;
  TBytesStream AJunk(std::string(100, 'j'));
  EXPECT_FALSE(TPSPGraphic::IsFormatStream(AJunk));
  try {
    AG.LoadFromStream(AJunk);
    FAIL();
  } catch (const EInvalidGraphic& AE) {
    EXPECT_STREQ(AE.what(), "Bild konnte nicht geladen werden. Ungültiges oder unerwartetes PSP Bildformat.");
  }
  TPSPFile F;
  F.Width = 4, F.Height = 4, F.Compression = 3;
  TBytesStream AJpeg(BuildPSP(F));
  // The signature is enough to be recognised; the compression is refused only on loading.
  EXPECT_TRUE(TPSPGraphic::IsFormatStream(AJpeg));
  EXPECT_THROW(AG.LoadFromStream(AJpeg), EInvalidGraphic);
  // Compression goes back to 0, so that the depth is the only thing left to refuse.
  F.Compression = 0, F.Depth = 16;
  TBytesStream ADepth(BuildPSP(F));
  try {
    AG.LoadFromStream(ADepth);
    FAIL();
  } catch (const EInvalidGraphic& AE) {
    EXPECT_STREQ(AE.what(), "Ungültiges Farbformat in PSP Bild.");
  }
  // A header claiming a huge picture over a few bytes of data.
  F.Depth = 24, F.Width = 60000, F.Height = 60000;
  TBytesStream AHuge(BuildPSP(F));
  EXPECT_THROW(AG.LoadFromStream(AHuge), EInvalidGraphic);
}

TEST(Adapter, PaintShopProRefusalCarriesItsMessage) {
  RegisterAdapterFormats();
  TPSPFile F;
  F.Width = 60000, F.Height = 60000, F.Depth = 24;
  const fs::path AFile = TestFolder() / "huge.psp";
  WriteFileBytes(AFile, BuildPSP(F));
  TRasterIO AIO;
  AIO.LoadFromFile(AFile.string());
  // Unlike TPicture, TRasterIO does not let the exception out; the caller learns of the failure
  // from Aborting and LastIOError.
  EXPECT_TRUE(AIO.Aborting());
  EXPECT_EQ(AIO.LastIOError(), "Bild konnte nicht geladen werden. Ungültiges oder unerwartetes PSP Bildformat.");
}

TEST(Adapter, PaintShopProReportsEightBitsThreeSamplesAnd72Dpi) {
  RegisterAdapterFormats();
  TPSPFile F;
  F.Width = 6, F.Height = 4, F.Depth = 8, F.Compression = 2;
  for (int AI = 0; AI < 256; ++AI) F.Palette.push_back(uint32_t(AI) * 0x010203);
  TPSPLayer AL;
  AL.Type = 1, AL.Channels = {Plane(6, 4, 5)}, AL.ChannelTypes = {0};
  F.Layers = {AL};
  const fs::path AFile = TestFolder() / "through.psp";
  WriteFileBytes(AFile, BuildPSP(F));
  TRasterIO AIO;
  AIO.LoadFromFile(AFile.string());
  ASSERT_FALSE(AIO.Aborting());
  // The file holds one 8-bit index per pixel, yet three samples are reported, as for the colours
  // behind the indices.
  EXPECT_EQ(AIO.Params().BitsPerSample, 8);
  EXPECT_EQ(AIO.Params().SamplesPerPixel, 3);
  EXPECT_EQ(AIO.Params().DpiX, 72);
  EXPECT_EQ(AIO.Params().DpiY, 72);
  EXPECT_EQ(AIO.Params().Width, 6);
  EXPECT_EQ(AIO.WorkingBitmap()->Height(), 4);
  // Asking for the parameters only fills them and leaves the picture alone.
  TRasterIO AParamsOnly;
  AParamsOnly.ParamsFromFile(AFile.string());
  EXPECT_FALSE(AParamsOnly.Aborting());
  EXPECT_EQ(AParamsOnly.Params().Width, 6);
  EXPECT_EQ(AParamsOnly.Params().Height, 4);
  EXPECT_EQ(AParamsOnly.Params().BitsPerSample, 8);
  EXPECT_EQ(AParamsOnly.Params().SamplesPerPixel, 3);
  EXPECT_EQ(AParamsOnly.Params().DpiX, 72);
  // No bitmap and an empty bitmap both count as no picture loaded.
  EXPECT_EQ(AParamsOnly.WorkingBitmap() ? AParamsOnly.WorkingBitmap()->Width() : 0, 0);
  // Named by content only (another extension), it is not taken for PSP.
  const fs::path AOther = TestFolder() / "through.dat";
  // copy_file throws if the target already exists, so the test needs a folder without this file
  // from an earlier run.
  fs::copy_file(AFile, AOther);
  EXPECT_FALSE(NeverDetected(*std::make_unique<TBytesStream>(ReadFileBytes(AFile)), ioPSP));
}

}  // namespace
}  // namespace vindral
