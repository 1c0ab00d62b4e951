// SGI and Photoshop files from ImageMagick and netpbm; RLA, Autodesk and
// Dr. Halo files from builders that follow their layouts (no Debian tool
// writes them). ImageMagick's reading of CUT checks that builder; the RLA
// reader of Debian's ImageMagick 6.9.11 refuses every file of more than one
// row ("corrupt image"), so RLA pictures are checked against the pixels the
// builder wrote.

#include <gtest/gtest.h>

#include "SecondaryTestSupport.h"
#include "imaging/secondary/PSDGraphic.h"
#include "imaging/secondary/RLAGraphic.h"
#include "imaging/secondary/SGIGraphic.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using namespace testing;

RGBAImage DecodeUpright(const fs::path& File) {
  return DecodePNM(
      RunTool({"convert", File.string() + "[0]", "-auto-orient", "-colorspace", "sRGB", "-depth", "8", "pam:-"})
          .Output);
}

fs::path Source(const std::string& Name, const std::vector<std::string>& Extra) {
  const fs::path AFile = TestFolder() / Name;
  std::vector<std::string> AArgs = {"convert", "rose:", "-resize", "23x13!"};
  AArgs.insert(AArgs.end(), Extra.begin(), Extra.end());
  // ImageMagick knows no .pdd extension.
  AArgs.push_back((AFile.extension() == ".pdd" ? "psd:" : "") + AFile.string());
  RunTool(AArgs);
  return AFile;
}

// A test picture: colour (x, y) and a byte of "alpha".
uint8_t Sample(int X, int Y, int C) {
  return static_cast<uint8_t>((X * 37 + Y * 11 + C * 71) ^ (C * 5));
}

TEST(SGI, FilesOfImageMagickAndNetpbm) {
  VINDRAL_REQUIRE_TOOL("convert");
  VINDRAL_REQUIRE_TOOL("pnmtosgi");
  TKitScope AKit;
  std::vector<fs::path> AFiles = {
      Source("rgb.sgi", {"-compress", "RLE"}),
      Source("plain.sgi", {"-compress", "None"}),
      Source("rgba.sgi", {"-alpha", "on", "-compress", "RLE"}),
      Source("wide.sgi", {"-depth", "16", "-compress", "None"}),
      Source("widerle.sgi", {"-depth", "16", "-compress", "RLE"}),
  };
  const fs::path APgm = Source("grey.pgm", {"-colorspace", "Gray"});
  const fs::path APpm = Source("colour.ppm", {});
  for (const auto& [AArgs, AIn, AName] : std::vector<std::tuple<std::vector<std::string>, fs::path, std::string>>{
           {{"pnmtosgi", "-rle"}, APpm, "netpbm.rgb"},
           {{"pnmtosgi", "-verbatim"}, APpm, "verbatim.sgi"},
           {{"pnmtosgi", "-rle"}, APgm, "grey.bw"}}) {
    const fs::path AOut = TestFolder() / AName;
    WriteFileBytes(AOut, RunTool(AArgs, ReadFileBytes(AIn)).Output);
    AFiles.push_back(AOut);
  }
  for (const fs::path& AF : AFiles) {
    SCOPED_TRACE(AF.filename().string());
    const bool AWide = AF.filename().string().rfind("wide", 0) == 0;
    const int APeak = PeakDifference(LoadThroughPicture(AF), DecodeUpright(AF));
    EXPECT_GE(APeak, 0);
    EXPECT_LE(APeak, AWide ? 1 : 0);
  }
}

TEST(Photoshop, FilesOfImageMagick) {
  VINDRAL_REQUIRE_TOOL("convert");
  TKitScope AKit;
  struct {
    const char* Name;
    std::vector<std::string> Args;
    int Tolerance;
  } ACases[] = {
      {"rgb.psd", {}, 0},
      {"raw.psd", {"-compress", "None"}, 0},
      {"rgba.psd", {"-alpha", "on"}, 0},
      {"wide.psd", {"-depth", "16"}, 1},
      {"grey.psd", {"-colorspace", "Gray"}, 0},
      {"cmyk.psd", {"-colorspace", "CMYK"}, 1},
      {"bitmap.pdd", {"-monochrome", "-type", "Bilevel"}, 0},
      {"greyalpha.psd", {"-colorspace", "Gray", "-alpha", "on"}, 0},
      {"grey16.psd", {"-colorspace", "Gray", "-depth", "16"}, 1},
      {"cmykraw.psd", {"-colorspace", "CMYK", "-compress", "None"}, 1},
      {"rgba16.psd", {"-alpha", "on", "-depth", "16", "-compress", "None"}, 1},
  };
  for (const auto& AC : ACases) {
    SCOPED_TRACE(AC.Name);
    const fs::path AFile = Source(AC.Name, AC.Args);
    const int APeak = PeakDifference(LoadThroughPicture(AFile), DecodeUpright(AFile));
    EXPECT_GE(APeak, 0);
    EXPECT_LE(APeak, AC.Tolerance);
  }
  // ImageMagick's indexed files are short of their last pixels (its own
  // reader refuses them): an indexed file is built here.
  {
    const int W = 7, H = 3;
    TByteWriter AW;
    AW.Bytes("8BPS"), AW.BE16(1), AW.Zeros(6), AW.BE16(1), AW.BE32(H), AW.BE32(W), AW.BE16(8), AW.BE16(2);
    AW.BE32(768);
    for (int AC = 0; AC < 3; ++AC)
      for (int AI = 0; AI < 256; ++AI) AW.U8(static_cast<uint8_t>(AI * (AC + 1)));
    AW.BE32(0), AW.BE32(0), AW.BE16(0);
    for (int AI = 0; AI < W * H; ++AI) AW.U8(static_cast<uint8_t>(AI * 9));
    const fs::path AFile = TestFolder() / "indexed.psd";
    WriteFileBytes(AFile, AW.Data);
    const RGBAImage AOurs = LoadThroughPicture(AFile);
    for (int AI = 0; AI < W * H; ++AI)
      for (int AC = 0; AC < 3; ++AC)
        EXPECT_EQ(AOurs.At(AI % W, AI / W)[AC], static_cast<uint8_t>(AI * 9 * (AC + 1))) << AI;
  }
  // Five channels in RGB mode: the first four planes make an RGBA picture.
  {
    const int W = 5, H = 4;
    TByteWriter AW;
    AW.Bytes("8BPS"), AW.BE16(1), AW.Zeros(6), AW.BE16(5), AW.BE32(H), AW.BE32(W), AW.BE16(8), AW.BE16(3);
    AW.BE32(0), AW.BE32(0), AW.BE32(0), AW.BE16(0);
    for (int AC = 0; AC < 5; ++AC)
      for (int AI = 0; AI < W * H; ++AI) AW.U8(Sample(AI % W, AI / W, AC));
    const fs::path AFile = TestFolder() / "five.psd";
    WriteFileBytes(AFile, AW.Data);
    TLoaded ALoaded;
    ALoaded.Picture.LoadFromFile(AFile.string());
    ASSERT_TRUE(ALoaded.Bitmap());
    EXPECT_EQ(ALoaded.Bitmap()->PixelFormat(), pf32bit);
    const RGBAImage AOurs = ToRGBA(*ALoaded.Bitmap());
    for (int AI = 0; AI < W * H; ++AI)
      for (int AC = 0; AC < 3; ++AC) EXPECT_EQ(AOurs.At(AI % W, AI / W)[AC], Sample(AI % W, AI / W, AC)) << AI;
  }
  // A size past what memory holds is refused before anything is read.
  {
    TByteWriter AW;
    AW.Bytes("8BPS"), AW.BE16(1), AW.Zeros(6), AW.BE16(3), AW.BE32(0x7FFFFFFF), AW.BE32(0x7FFFFFFF);
    AW.BE16(8), AW.BE16(3), AW.BE32(0), AW.BE32(0), AW.BE32(0), AW.BE16(0), AW.Zeros(16);
    TBytesStream AHuge(AW.Data);
    EXPECT_THROW(TPSDGraphic().LoadFromStream(AHuge), EInvalidGraphic);
  }
  // Lab files load; their colours follow the reader's own simple formula.
  const fs::path ALab = Source("lab.psd", {"-colorspace", "Lab"});
  EXPECT_EQ(LoadThroughPicture(ALab).Width, 23);
  try {
    TPSDGraphic AG;
    TBytesStream AJunk(std::string(64, 'x'));
    AG.LoadFromStream(AJunk);
    FAIL();
  } catch (const EInvalidGraphic& AE) {
    EXPECT_STREQ(AE.what(), "Bild konnte nicht geladen werden. Ungültiges oder unerwartetes PSD or PDD Bildformat.");
  }
}

// An RLA file of W × H pixels: literal runs only, rows stored bottom first.
std::string BuildRLA(int W, int H, bool Matte, const char* Gamma = "2.2") {
  TByteWriter AW;
  AW.BE16(0), AW.BE16(W - 1), AW.BE16(0), AW.BE16(H - 1);  // window
  AW.BE16(0), AW.BE16(W - 1), AW.BE16(0), AW.BE16(H - 1);  // active window
  AW.BE16(0), AW.BE16(0);                                  // frame, storage type
  AW.BE16(3), AW.BE16(Matte ? 1 : 0), AW.BE16(0), AW.BE16(0xFFFE);
  std::string AHeader = AW.Data;
  AHeader.resize(740, '\0');
  std::memcpy(AHeader.data() + 28, Gamma, std::strlen(Gamma));
  std::memcpy(AHeader.data() + 580, "rgb", 3);
  AHeader[658] = 0, AHeader[659] = 8;  // channel bits
  AHeader[662] = 0, AHeader[663] = 8;  // matte bits
  TByteWriter AData;
  AData.Bytes(AHeader);
  const size_t ATable = AData.Size();
  AData.Zeros(size_t(H) * 4);
  const int AChannels = Matte ? 4 : 3;
  for (int AI = 0; AI < H; ++AI) {
    const uint32_t AOffset = static_cast<uint32_t>(AData.Size());
    for (int AB = 0; AB < 4; ++AB) AData.Data[ATable + AI * 4 + AB] = static_cast<char>(AOffset >> (24 - 8 * AB));
    const int AY = H - 1 - AI;  // bottom row first
    for (int AC = 0; AC < AChannels; ++AC) {
      TByteWriter ARun;
      for (int AX = 0; AX < W; AX += 100) {
        const int AN = std::min(100, W - AX);
        ARun.U8(static_cast<uint8_t>(-AN));
        for (int AK = 0; AK < AN; ++AK) ARun.U8(Sample(AX + AK, AY, AC));
      }
      AData.BE16(ARun.Size());
      AData.Bytes(ARun.Data);
    }
  }
  return AData.Data;
}

TEST(RLA, BuilderFilesShowTheirPixels) {
  TKitScope AKit;
  for (bool AMatte : {false, true}) {
    SCOPED_TRACE(AMatte);
    const fs::path AFile = TestFolder() / "built.rla";
    WriteFileBytes(AFile, BuildRLA(130, 7, AMatte, "1.0"));
    const RGBAImage AOurs = LoadThroughPicture(AFile);
    ASSERT_EQ(AOurs.Width, 130);
    for (int AY = 0; AY < 7; ++AY)
      for (int AX = 0; AX < 130; ++AX)
        for (int AC = 0; AC < 3; ++AC) ASSERT_EQ(AOurs.At(AX, AY)[AC], Sample(AX, AY, AC)) << AX << "," << AY;
  }
  // A gamma that is no number leaves the picture as stored.
  const fs::path AOdd = TestFolder() / "odd.rla";
  WriteFileBytes(AOdd, BuildRLA(5, 3, false, "abc"));
  EXPECT_EQ(LoadThroughPicture(AOdd).At(2, 1)[1], Sample(2, 1, 1));
  // A fourth colour channel without a matte is not read: the picture keeps
  // its red, green and blue.
  std::string AFour = BuildRLA(9, 4, false, "1.0");
  AFour[21] = 4;
  const fs::path AFourFile = TestFolder() / "four.rla";
  WriteFileBytes(AFourFile, AFour);
  const RGBAImage AFourPicture = LoadThroughPicture(AFourFile);
  for (int AY = 0; AY < 4; ++AY)
    for (int AX = 0; AX < 9; ++AX)
      for (int AC = 0; AC < 3; ++AC) ASSERT_EQ(AFourPicture.At(AX, AY)[AC], Sample(AX, AY, AC)) << AX << "," << AY;
  // A header that does not fit its data is refused.
  std::string ABad = BuildRLA(5, 3, false);
  ABad[10] = 0x7F;
  const fs::path ABadFile = TestFolder() / "bad.rla";
  WriteFileBytes(ABadFile, ABad);
  EXPECT_THROW(LoadThroughPicture(ABadFile), EInvalidGraphic);
}

TEST(Autodesk, BuilderFilesShowTheirPalette) {
  TKitScope AKit;
  const int W = 9, H = 4;
  TByteWriter AW;
  AW.LE16(0x9119), AW.LE16(W), AW.LE16(H), AW.LE16(0), AW.LE16(0), AW.U8(8), AW.U8(0), AW.LE32(W * H);
  AW.Zeros(16);
  for (int AI = 0; AI < 256; ++AI) AW.U8(AI % 64), AW.U8(63 - AI % 64), AW.U8(AI / 4);
  for (int AI = 0; AI < W * H; ++AI) AW.U8(AI * 7);
  const fs::path AFile = TestFolder() / "cell.cel";
  WriteFileBytes(AFile, AW.Data);
  TBytesStream AProbe(AW.Data);
  EXPECT_TRUE(TAutodeskGraphic::IsFormatStream(AProbe));
  const RGBAImage AOurs = LoadThroughPicture(AFile);
  for (int AI = 0; AI < W * H; ++AI) {
    const int AIndex = (AI * 7) & 255;
    const uint8_t* AP = AOurs.At(AI % W, AI / W);
    EXPECT_EQ(AP[0], (AIndex % 64) << 2);
    EXPECT_EQ(AP[1], (63 - AIndex % 64) << 2);
  }
}

// A Dr. Halo picture and its palette file of Count entries.
void BuildCUT(const fs::path& File, int W, int H, int Count) {
  TByteWriter AW;
  AW.LE16(W), AW.LE16(H), AW.LE16(0);
  for (int AY = 0; AY < H; ++AY) {
    TByteWriter ARow;
    // A run of the row's first value, then literals.
    ARow.U8(0x80 | 3), ARow.U8(Sample(0, AY, 0));
    ARow.U8(W - 3);
    for (int AX = 3; AX < W; ++AX) ARow.U8(Sample(AX, AY, 0));
    ARow.U8(0);
    AW.LE16(ARow.Size());
    AW.Bytes(ARow.Data);
  }
  WriteFileBytes(File, AW.Data);
  TByteWriter AP;
  AP.Bytes("AH"), AP.LE16(0), AP.LE16(0), AP.U8(10), AP.U8(0), AP.LE16(0), AP.LE16(0);
  AP.LE16(Count - 1), AP.LE16(255), AP.LE16(255), AP.LE16(255);
  AP.Bytes(std::string("Dr. Halo\0\0\0\0\0\0\0\0\0\0\0\0", 20));
  for (int AI = 0; AI < Count; ++AI) {
    if (AP.Size() % 512 > 506) AP.Zeros(512 - AP.Size() % 512);
    AP.LE16(AI), AP.LE16(255 - AI), AP.LE16((AI * 3) & 255);
  }
  AP.Zeros(512 - AP.Size() % 512);
  WriteFileBytes(fs::path(File).replace_extension(".pal"), AP.Data);
}

TEST(DrHalo, PictureWithItsPaletteFileMatchesImageMagick) {
  VINDRAL_REQUIRE_TOOL("convert");
  TKitScope AKit;
  const fs::path AFile = TestFolder() / "halo.cut";
  BuildCUT(AFile, 11, 6, 256);
  const RGBAImage AOurs = LoadThroughPicture(AFile);
  const uint8_t* AP = AOurs.At(5, 2);
  const int AIndex = Sample(5, 2, 0);
  EXPECT_EQ(AP[0], AIndex);
  EXPECT_EQ(AP[1], 255 - AIndex);
  EXPECT_EQ(AP[2], (AIndex * 3) & 255);
  EXPECT_EQ(PeakDifference(AOurs, DecodeUpright(AFile)), 0);
  // Without its palette file the picture shows grey.
  fs::remove(fs::path(AFile).replace_extension(".pal"));
  EXPECT_EQ(LoadThroughPicture(AFile).At(5, 2)[1], AIndex);
}

}  // namespace
}  // namespace vindral
