// The reader's directory rules on hand-made files: byte orders, broken and
// cyclic chains, refused pages, tag quirks and the layouts with their own
// conversion rules.
#include <zlib.h>

#include <cstring>
#include <tuple>

#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/formats/tests/TIFFTestSupport.h"
#include "imaging/io/RasterIO.h"

using namespace vindral;

namespace {

// A one- or more-page TIFF built tag by tag. Values of more than 4 bytes are
// placed after the directory; Data blobs (strips) before it.
class TTiffBuilder {
 public:
  explicit TTiffBuilder(bool Little = true) : FLittle(Little) {}

  struct TTag {
    uint16_t Tag, Type;
    std::vector<uint32_t> Values;  // SHORT/LONG/BYTE values, or num/den pairs for RATIONAL
    std::string Bytes;             // ASCII / UNDEFINED data instead
  };

  // Appends a blob and returns its offset.
  uint32_t AddData(const std::string& Bytes) {
    uint32_t AAt = static_cast<uint32_t>(8 + FBlobs.size());
    FBlobs += Bytes;
    if (FBlobs.size() & 1) FBlobs += '\0';
    return AAt;
  }
  void NewPage() { FPages.emplace_back(); }
  // A tag given twice keeps the later value.
  void Tag(uint16_t T, uint16_t Type, std::vector<uint32_t> Values) {
    auto& ATags = FPages.back();
    ATags.erase(std::remove_if(ATags.begin(), ATags.end(), [&](const TTag& E) { return E.Tag == T; }), ATags.end());
    ATags.push_back({T, Type, Values, {}});
  }
  void Short(uint16_t T, std::vector<uint32_t> Values) { Tag(T, 3, std::move(Values)); }
  void Long(uint16_t T, std::vector<uint32_t> Values) { Tag(T, 4, std::move(Values)); }
  void Ascii(uint16_t T, const std::string& S) { FPages.back().push_back({T, 2, {}, S + std::string(1, '\0')}); }
  // Next-page links: by default each page links to the following one.
  std::vector<int64_t> NextOverride;  // per page: -1 default, else that raw offset (page index >= 1000: none)

  std::string Build() {
    std::string AOut = FLittle ? std::string("II*\0", 4) : std::string("MM\0*", 4);
    AOut += std::string(4, '\0');
    AOut += FBlobs;
    std::vector<uint32_t> DirPos;
    // Lay out each directory followed by its out-of-line values.
    std::vector<std::string> Dirs;
    uint32_t APos = static_cast<uint32_t>(AOut.size());
    for (size_t AP = 0; AP < FPages.size(); ++AP) {
      auto& ATags = FPages[AP];
      std::sort(ATags.begin(), ATags.end(), [](const TTag& A, const TTag& B) { return A.Tag < B.Tag; });
      uint32_t DirSize = static_cast<uint32_t>(2 + ATags.size() * 12 + 4);
      uint32_t AExtra = APos + DirSize;
      std::string ADir = U16(static_cast<uint16_t>(ATags.size())), Tail;
      for (const TTag& AT : ATags) {
        std::string AValue;
        uint32_t ACount;
        if (!AT.Bytes.empty()) {
          AValue = AT.Bytes;
          ACount = static_cast<uint32_t>(AT.Bytes.size());
        } else if (AT.Type == 5) {
          for (uint32_t AV : AT.Values) AValue += U32(AV);
          ACount = static_cast<uint32_t>(AT.Values.size() / 2);
        } else {
          for (uint32_t AV : AT.Values)
            AValue += AT.Type == 3 ? U16(uint16_t(AV)) : AT.Type == 4 ? U32(AV) : std::string(1, char(AV));
          ACount = static_cast<uint32_t>(AT.Values.size());
        }
        ADir += U16(AT.Tag) + U16(AT.Type) + U32(ACount);
        if (AValue.size() <= 4) {
          ADir += AValue + std::string(4 - AValue.size(), '\0');
        } else {
          ADir += U32(AExtra + static_cast<uint32_t>(Tail.size()));
          Tail += AValue;
          if (Tail.size() & 1) Tail += '\0';
        }
      }
      DirPos.push_back(APos);
      Dirs.push_back(ADir);
      Dirs.back() += std::string(4, '\0');  // next link, patched below
      Dirs.back() += Tail;
      APos += static_cast<uint32_t>(Dirs.back().size());
    }
    for (size_t AP = 0; AP < Dirs.size(); ++AP) {
      int64_t ANext = AP + 1 < Dirs.size() ? DirPos[AP + 1] : 0;
      if (AP < NextOverride.size() && NextOverride[AP] >= 0) ANext = NextOverride[AP];
      size_t LinkAt = 2 + FPages[AP].size() * 12;
      Dirs[AP].replace(LinkAt, 4, U32(static_cast<uint32_t>(ANext)));
      AOut += Dirs[AP];
    }
    AOut.replace(4, 4, U32(DirPos.empty() ? 0 : DirPos[0]));
    return AOut;
  }

  std::string U16(uint16_t V) const {
    return FLittle ? std::string{char(V & 255), char(V >> 8)} : std::string{char(V >> 8), char(V & 255)};
  }
  std::string U32(uint32_t V) const {
    std::string AS = U16(uint16_t(V & 0xFFFF)) + U16(uint16_t(V >> 16));
    return FLittle ? AS : U16(uint16_t(V >> 16)) + U16(uint16_t(V & 0xFFFF));
  }

 private:
  bool FLittle;
  std::string FBlobs;
  std::vector<std::vector<TTag>> FPages;
};

// A plain page: Width x Height, Samples x Bits, photometric, one strip.
void PlainPage(TTiffBuilder& B, int Width, int Height, int Samples, int Bits, int Photometric, const std::string& Strip,
               int Compression = 1) {
  uint32_t AAt = B.AddData(Strip);
  B.NewPage();
  B.Long(256, {uint32_t(Width)});
  B.Long(257, {uint32_t(Height)});
  std::vector<uint32_t> Bps(static_cast<size_t>(Samples), static_cast<uint32_t>(Bits));
  B.Short(258, Bps);
  B.Short(259, {uint32_t(Compression)});
  B.Short(262, {uint32_t(Photometric)});
  B.Long(273, {AAt});
  B.Short(277, {uint32_t(Samples)});
  B.Long(278, {uint32_t(Height)});
  B.Long(279, {uint32_t(Strip.size())});
}

struct TResult {
  std::unique_ptr<TPxBitmap> Bitmap = std::make_unique<TPxBitmap>();
  std::unique_ptr<TPxMask> Mask;
  TTIFFPage Page;
  int Pages = 0;
  bool Aborted = false;
};

TResult Read(const std::string& Bytes, TTIFFReadOptions Options = {}, bool ParamsOnly = false, bool NoAlpha = false,
             bool Thumbnail = false) {
  TResult AR;
  TBytesStream AS(Bytes);
  TProgressRec AProgress;
  AProgress.AbortFlag = &AR.Aborted;
  Options.Mode = {.ParamsOnly = ParamsOnly, .RelativeOffsets = true, .NoAlpha = NoAlpha, .ThumbnailMode = Thumbnail};
  TIFFReadPage(AR.Bitmap.get(), AS, AR.Pages, Options, AR.Page, AProgress, AR.Mask);
  return AR;
}

std::string Gray8(int W, int H) {
  std::string AS;
  for (int AI = 0; AI < W * H; ++AI) AS += char(AI * 7);
  return AS;
}

}  // namespace

TEST(TIFFReaderEdges, ReadsBothByteOrdersAndRefusesOtherMarks) {
  for (bool ALittle : {true, false}) {
    TTiffBuilder AB(ALittle);
    PlainPage(AB, 4, 3, 1, 8, 1, Gray8(4, 3));
    AB.Tag(282, 5, {11811, 100});  // 118.11 per centimetre
    AB.Tag(283, 5, {72, 1});
    AB.Short(296, {3});
    TTIFFReadOptions AO;
    AO.NativePixelFormat = true;
    TResult AR = Read(AB.Build(), AO);
    ASSERT_FALSE(AR.Aborted) << ALittle;
    EXPECT_EQ(AR.Bitmap->PixelFormat(), px8g);
    EXPECT_EQ(AR.Bitmap->GetByte(3, 2), uint8_t(11 * 7));
    EXPECT_EQ(AR.Page.DpiX, 300);
    EXPECT_EQ(AR.Page.DpiY, 183);
    EXPECT_EQ(AR.Page.Vars.LittleEndian, ALittle);
  }
  std::string Bad = TTiffBuilder().Build();
  Bad[0] = 'X';
  TResult AR = Read(Bad);
  EXPECT_TRUE(AR.Aborted);
  EXPECT_EQ(AR.Pages, 0);
}

TEST(TIFFReaderEdges, EndsBrokenAndCyclicChains) {
  struct Case {
    const char* Name;
    std::vector<int64_t> Next;  // raw next offsets per page (-1 default)
    int Pages;
  } Cases[] = {
      {"three pages", {}, 3},
      {"second points to itself", {-1, -2}, 2},
      {"third points back to the first", {-1, -1, -3}, 3},
      {"link past the end", {-1, 0x7FFFFFF0}, 2},
      {"link into the header", {4}, 1},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    TTiffBuilder AB;
    for (int AP = 0; AP < 3; ++AP) PlainPage(AB, 2, 2, 1, 8, 1, Gray8(2, 2));
    std::string Probe = AB.Build();
    // Directory positions: read the chain of the plain file.
    std::vector<uint32_t> Dirs;
    {
      uint32_t Off = 0;
      std::memcpy(&Off, Probe.data() + 4, 4);
      while (Off) {
        Dirs.push_back(Off);
        uint16_t AN;
        std::memcpy(&AN, Probe.data() + Off, 2);
        std::memcpy(&Off, Probe.data() + Off + 2 + AN * 12, 4);
      }
    }
    AB.NextOverride.clear();
    for (int64_t AN : AC.Next) AB.NextOverride.push_back(AN == -2 ? Dirs[1] : AN == -3 ? Dirs[0] : AN);
    std::string AFile = AB.Build();
    TTIFFReadOptions AO;
    AO.ImageIndex = 5;
    TResult AR = Read(AFile, AO);
    EXPECT_EQ(AR.Pages, AC.Pages);
    EXPECT_TRUE(AR.Aborted);
    TBytesStream AS(AFile);
    EXPECT_EQ(CountTIFFPages(AS), AC.Pages);
  }
}

TEST(TIFFReaderEdges, RefusesPagesItCannotReadAndReadsTheQuirks) {
  {
    // Samples of differing depth are refused; equal ones are fine.
    TTiffBuilder AB;
    PlainPage(AB, 2, 2, 3, 8, 2, std::string(12, 'a'));
    AB.Short(258, {8, 8, 16});
    EXPECT_TRUE(Read(AB.Build()).Aborted);
    TTiffBuilder Ok;
    PlainPage(Ok, 2, 2, 3, 8, 2, std::string(12, 'a'));
    EXPECT_FALSE(Read(Ok.Build()).Aborted);
  }
  {
    // Zero width, and a thumbnail wider than 400.
    TTiffBuilder AB;
    PlainPage(AB, 0, 2, 1, 8, 1, "ab");
    EXPECT_TRUE(Read(AB.Build()).Aborted);
    TTiffBuilder Wide;
    PlainPage(Wide, 401, 1, 1, 8, 1, std::string(401, 'x'));
    EXPECT_TRUE(Read(Wide.Build(), {}, false, false, true).Aborted);
    EXPECT_FALSE(Read(Wide.Build()).Aborted);
  }
  {
    // LZW without a decoder; strips without offsets.
    TTiffBuilder AB;
    PlainPage(AB, 2, 2, 1, 8, 1, "abcd", 5);
    TTIFFReadOptions AO;
    AO.LZWDecoder = nullptr;
    EXPECT_TRUE(Read(AB.Build(), AO).Aborted);
    EXPECT_TRUE(Read(AB.Build(), AO, true).Aborted);
  }
  {
    // A striped page without StripByteCounts reads up to the end of the stream.
    TTiffBuilder AB;
    uint32_t AAt = AB.AddData(Gray8(3, 3));
    AB.NewPage();
    AB.Long(256, {3}), AB.Long(257, {3}), AB.Short(258, {8}), AB.Short(262, {1}), AB.Long(273, {AAt});
    TTIFFReadOptions AO;
    AO.NativePixelFormat = true;
    TResult AR = Read(AB.Build(), AO);
    EXPECT_FALSE(AR.Aborted);
    EXPECT_EQ(AR.Bitmap->GetByte(2, 2), uint8_t(8 * 7));
  }
  {
    // RowsPerStrip 0 counts as the whole image.
    TTiffBuilder AB;
    PlainPage(AB, 3, 3, 1, 8, 1, Gray8(3, 3));
    AB.Long(278, {0});
    TTIFFReadOptions AO;
    AO.NativePixelFormat = true;
    TResult AR = Read(AB.Build(), AO);
    EXPECT_FALSE(AR.Aborted);
    EXPECT_EQ(AR.Bitmap->GetByte(1, 2), uint8_t(7 * 7));
  }
}

TEST(TIFFReaderEdges, ConvertsTheSpecialLayouts) {
  TTIFFReadOptions ANative;
  ANative.NativePixelFormat = true;
  {
    // 4-bit gray: 0, 17, 34, ... 255.
    TTiffBuilder AB;
    PlainPage(AB, 16, 1, 1, 4, 1, "\x01\x23\x45\x67\x89\xAB\xCD\xEF");
    TResult AR = Read(AB.Build());
    for (int AX = 0; AX < 16; ++AX) EXPECT_EQ(AR.Bitmap->GetRGB(AX, 0).g, AX * 17);
  }
  {
    // WhiteIsZero 8-bit: inverted both natively and in 24 bits.
    TTiffBuilder AB;
    PlainPage(AB, 2, 1, 1, 8, 0, std::string("\x10\xF0", 2));
    TResult AN = Read(AB.Build(), ANative), AC = Read(AB.Build());
    EXPECT_EQ(AN.Bitmap->GetByte(0, 0), 0xEF);
    EXPECT_EQ(AC.Bitmap->GetRGB(1, 0).r, 0x0F);
  }
  {
    // 16-bit gray: shifted by 8, by 4 for the named scanner software.
    std::string Words("\x00\x10\x00\x0F", 4);  // 0x1000, 0x0F00
    TTiffBuilder AB;
    PlainPage(AB, 2, 1, 1, 16, 1, Words);
    EXPECT_EQ(Read(AB.Build()).Bitmap->GetRGB(0, 0).r, 0x10);
    TTiffBuilder AM;
    PlainPage(AM, 2, 1, 1, 16, 1, Words);
    AM.Ascii(305, "Look@Molli v1.1 scanner");
    EXPECT_EQ(Read(AM.Build()).Bitmap->GetRGB(0, 0).r, 0xFF);
    EXPECT_EQ(Read(AM.Build()).Bitmap->GetRGB(1, 0).r, 0xF0);
  }
  {
    // RGB photometric on a 1-bit Group 4 page reads as WhiteIsZero.
    TTiffBuilder AB;
    PlainPage(AB, 8, 1, 1, 1, 2, std::string("\x80\x08\x00\x80", 4), 4);  // one white row, EOFB
    TResult AR = Read(AB.Build());
    ASSERT_FALSE(AR.Aborted);
    EXPECT_EQ(AR.Page.Vars.PhotometricInterpretation, 0);
    EXPECT_EQ(AR.Bitmap->PixelFormat(), px1g);
    EXPECT_EQ(AR.Bitmap->GetScanline(0)[0], 0xFF);
  }
  {
    // A palette page with 2 samples: the second sample is 255 - alpha.
    TTiffBuilder AB;
    PlainPage(AB, 2, 1, 2, 8, 3, std::string("\x01\x00\x00\xC8", 4));
    std::vector<uint32_t> AMap(768, 0);
    AMap[1] = 65535;  // entry 1 red
    AB.Short(320, AMap);
    TResult AR = Read(AB.Build());
    ASSERT_TRUE(AR.Mask);
    EXPECT_EQ(AR.Bitmap->GetRGB(0, 0).r, 255);
    EXPECT_EQ(AR.Mask->GetPixel(0, 0), 255);
    EXPECT_EQ(AR.Mask->GetPixel(1, 0), 55);
  }
  {
    // RGBA with NoAlpha: the colours are right and no mask is made.
    TTiffBuilder AB;
    PlainPage(AB, 2, 1, 4, 8, 2, std::string("\x0A\x14\x1E\x80\x28\x32\x3C\xFF", 8));
    AB.Short(338, {2});
    TResult AR = Read(AB.Build(), {}, false, true);
    EXPECT_FALSE(AR.Mask);
    EXPECT_EQ(AR.Bitmap->GetRGB(1, 0), (TRGB{0x3C, 0x32, 0x28}));
  }
  {
    // Associated alpha is un-premultiplied, clamped at 255.
    TTiffBuilder AB;
    PlainPage(AB, 2, 1, 4, 8, 2, std::string("\x40\x40\xFF\x80\x00\x00\x00\x00", 8));
    AB.Short(338, {1});
    TResult AR = Read(AB.Build());
    ASSERT_TRUE(AR.Mask);
    EXPECT_EQ(AR.Bitmap->GetRGB(0, 0), (TRGB{255, 127, 127}));
    EXPECT_EQ(AR.Mask->GetPixel(0, 0), 0x80);
    EXPECT_EQ(AR.Mask->GetPixel(1, 0), 0);
  }
  {
    // YCbCr pages subsampled 2 x 2 and 2 x 1 are converted.
    TTiffBuilder AB;
    PlainPage(AB, 2, 2, 3, 8, 6, std::string("\x10\x20\x30\x40\x80\x80", 6));
    TResult AR = Read(AB.Build());
    EXPECT_EQ(AR.Bitmap->GetRGB(0, 0), (TRGB{0x10, 0x10, 0x10}));
    EXPECT_EQ(AR.Bitmap->GetRGB(1, 0), (TRGB{0x20, 0x20, 0x20}));
    EXPECT_EQ(AR.Bitmap->GetRGB(0, 1), (TRGB{0x30, 0x30, 0x30}));
    EXPECT_EQ(AR.Bitmap->GetRGB(1, 1), (TRGB{0x40, 0x40, 0x40}));
    // Layouts no rule converts are refused: 32-bit integers, a transparency
    // mask page, floats in a palette.
    for (auto [ABits, APhotometric, AFormat] : {std::tuple{32, 1, 1}, std::tuple{8, 4, 1}, std::tuple{32, 3, 3}}) {
      TTiffBuilder AU;
      PlainPage(AU, 2, 1, 1, ABits, APhotometric, std::string(8, '\x40'));
      AU.Short(339, {uint32_t(AFormat)});
      EXPECT_TRUE(Read(AU.Build()).Aborted) << ABits << " " << APhotometric;
    }
    // A Pillow-style float page: 0.5 is 128.
    TTiffBuilder AF;
    const float AHalf = 0.5f, AOne = 1.5f;
    std::string AFloats(8, '\0');
    std::memcpy(AFloats.data(), &AHalf, 4);
    std::memcpy(AFloats.data() + 4, &AOne, 4);
    PlainPage(AF, 2, 1, 1, 32, 1, AFloats);
    AF.Short(339, {3});
    TResult Fr = Read(AF.Build());
    EXPECT_FALSE(Fr.Aborted);
    EXPECT_EQ(Fr.Bitmap->GetRGB(0, 0), (TRGB{128, 128, 128}));
    EXPECT_EQ(Fr.Bitmap->GetRGB(1, 0), (TRGB{255, 255, 255}));
    TTiffBuilder AH;
    PlainPage(AH, 2, 1, 3, 8, 6, std::string("\xC8\x64\x80\x80", 4));
    AH.Short(530, {2, 1});
    TResult Hr = Read(AH.Build());
    EXPECT_EQ(Hr.Bitmap->GetRGB(0, 0), (TRGB{200, 200, 200}));
    EXPECT_EQ(Hr.Bitmap->GetRGB(1, 0), (TRGB{100, 100, 100}));
  }
}

TEST(TIFFReaderEdges, UndoesThePredictorOfEveryDeflateCode) {
  std::string ARaw("\x10\x20\x30\x05\x05\x05", 6);  // pixel 2 = pixel 1 + 5
  std::string APacked(64, '\0');
  uLongf ASize = APacked.size();
  compress(reinterpret_cast<Bytef*>(APacked.data()), &ASize, reinterpret_cast<const Bytef*>(ARaw.data()), ARaw.size());
  APacked.resize(ASize);
  for (int ACode : {8, 32946}) {
    TTiffBuilder AB;
    PlainPage(AB, 2, 1, 3, 8, 2, APacked, ACode);
    AB.Short(317, {2});
    TResult AR = Read(AB.Build());
    EXPECT_EQ(AR.Bitmap->GetRGB(1, 0), (TRGB{0x35, 0x25, 0x15})) << ACode;
  }
}

TEST(TIFFReaderEdges, ReadsOneTileAsTheImageAndPlacesTiledAlpha) {
  // 4 x 2 RGBA in tiles of 2 x 2: tile i holds the value 40 i + pixel.
  TTiffBuilder AB;
  std::vector<uint32_t> AOffsets;
  for (int AT = 0; AT < 2; ++AT) {
    std::string Tile;
    for (int AP = 0; AP < 4; ++AP) Tile += std::string{char(40 * AT + AP), char(1), char(2), char(100 + 40 * AT + AP)};
    AOffsets.push_back(AB.AddData(Tile));
  }
  AB.NewPage();
  AB.Long(256, {4}), AB.Long(257, {2}), AB.Short(258, {8, 8, 8, 8}), AB.Short(262, {2}), AB.Short(277, {4});
  AB.Short(338, {2}), AB.Long(322, {2}), AB.Long(323, {2}), AB.Long(324, AOffsets), AB.Long(325, {16, 16});
  std::string AFile = AB.Build();
  TResult All = Read(AFile);
  ASSERT_FALSE(All.Aborted);
  ASSERT_TRUE(All.Mask);
  EXPECT_EQ(All.Bitmap->GetRGB(3, 1).r, 43);
  EXPECT_EQ(All.Mask->GetPixel(3, 1), 143);
  EXPECT_EQ(All.Mask->GetPixel(2, 0), 140);
  TTIFFReadOptions One;
  One.GetTile = 1;
  TResult Tile = Read(AFile, One);
  EXPECT_EQ(Tile.Bitmap->Width(), 2);
  EXPECT_EQ(Tile.Bitmap->GetRGB(1, 1).r, 43);
}

// YCbCr pages take their own luma coefficients and coding range: BT.709
// in studio range here, decoded by libtiff (tiff2rgba) for comparison, and
// both subsamplings we convert ourselves.
TEST(TIFFReaderEdges, DecodesYCbCrByItsCoefficientsAndReferenceRange) {
  VINDRAL_REQUIRE_TOOL("tiff2rgba");
  struct Case {
    const char* Name;
    uint32_t SubX, SubY;
  };
  const Case Cases[] = {{"ycbcr11.tif", 1, 1}, {"ycbcr21.tif", 2, 1}, {"ycbcr22.tif", 2, 2}};
  const int AW = 8, AH = 2;
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    // Samples in the order of the subsampling: per block its Y values, then Cb and Cr.
    std::string AStrip;
    const uint32_t ABlocks = AW / AC.SubX * (AH / AC.SubY);
    for (uint32_t AI = 0; AI < ABlocks; ++AI) {
      for (uint32_t AK = 0; AK < AC.SubX * AC.SubY; ++AK) AStrip += char(20 + (AI * 29 + AK * 11) % 210);
      AStrip += char(40 + AI * 23 % 180);
      AStrip += char(200 - AI * 31 % 170);
    }
    TTiffBuilder AB;
    PlainPage(AB, AW, AH, 3, 8, 6, AStrip);
    AB.Short(530, {AC.SubX, AC.SubY});
    AB.Tag(529, 5, {2126, 10000, 7152, 10000, 722, 10000});
    AB.Tag(532, 5, {16, 1, 235, 1, 128, 1, 240, 1, 128, 1, 240, 1});
    const std::string AIn = tifftest::Path(AC.Name), AOut = tifftest::Path(std::string("rgba-") + AC.Name);
    vindral::testing::WriteFileBytes(AIn, AB.Build());
    ASSERT_TRUE(tifftest::RunTool({"tiff2rgba", "-c", "none", AIn, AOut}));
    tifftest::TDecoded AOurs = tifftest::ReadOurs(AIn, 0, false), ATheirs = tifftest::ReadOurs(AOut, 0, false);
    ASSERT_FALSE(AOurs.Aborted);
    ASSERT_EQ(AOurs.Bitmap->Width(), AW);
    EXPECT_LE(tifftest::MaxDifference(tifftest::PlainSamples(*AOurs.Bitmap).Bytes,
                                      tifftest::PlainSamples(*ATheirs.Bitmap).Bytes),
              2);
  }
}

// One 2 x 2 block, Y values then Cb and Cr, as the smallest YCbCr page is
// stored; libtiff's own decode (tiff2rgba) is the reference.
TEST(TIFFReaderEdges, DecodesTheSmallestSubsampledYCbCrPage) {
  VINDRAL_REQUIRE_TOOL("tiff2rgba");
  TTiffBuilder AB;
  PlainPage(AB, 2, 2, 3, 8, 6, std::string{char(60), char(110), char(160), char(210), char(90), char(170)});
  AB.Short(530, {2, 2});
  const std::string AIn = tifftest::Path("ycbcr-2x2.tif"), AOut = tifftest::Path("rgba-ycbcr-2x2.tif");
  vindral::testing::WriteFileBytes(AIn, AB.Build());
  ASSERT_TRUE(tifftest::RunTool({"tiff2rgba", "-c", "none", AIn, AOut}));
  tifftest::TDecoded AOurs = tifftest::ReadOurs(AIn, 0, false), ATheirs = tifftest::ReadOurs(AOut, 0, false);
  ASSERT_FALSE(AOurs.Aborted);
  ASSERT_EQ(AOurs.Bitmap->Width(), 2);
  ASSERT_EQ(AOurs.Bitmap->Height(), 2);
  EXPECT_LE(tifftest::MaxDifference(tifftest::PlainSamples(*AOurs.Bitmap).Bytes,
                                    tifftest::PlainSamples(*ATheirs.Bitmap).Bytes),
            2);
}

// CIELab pages are shown as libtiff shows them (tiff2rgba is the reference):
// ImageMagick's files (D65) in libtiff's layouts, strips and tiles, and one
// without its white point.
TEST(TIFFReaderEdges, DecodesCIELabAsLibtiffDoes) {
  VINDRAL_REQUIRE_TOOL("tiff2rgba");
  VINDRAL_REQUIRE_TOOL("tiffcp");
  VINDRAL_REQUIRE_TOOL("tiffset");
  VINDRAL_REQUIRE_TOOL("convert");
  const std::string ARose = tifftest::Path("lab-rose.tif"), ARamp = tifftest::Path("lab-ramp.tif");
  ASSERT_TRUE(tifftest::RunTool({"convert", "rose:", "-crop", "61x43+3+2", "+repage", "-colorspace", "Lab", "-depth",
                                 "8", "-compress", "none", ARose}));
  // Saturated hues, darks and near-whites: where the models part most.
  ASSERT_TRUE(tifftest::RunTool(
      {"convert",  "-size",       "64x48", "xc:",    "-channel", "R",         "-fx",  "i/w",
       "-channel", "G",           "-fx",   "j/h",    "-channel", "B",         "-fx",  "(1-i/w)*(j%5)/4",
       "+channel", "-colorspace", "Lab",   "-depth", "8",        "-compress", "none", ARamp}));
  // Without a white point the page is relative to D50.
  const std::string AD50 = tifftest::Path("lab-rose-d50.tif");
  ASSERT_TRUE(tifftest::RunTool({"tiffcp", "-c", "none", ARose, AD50}));
  ASSERT_TRUE(tifftest::RunTool({"tiffset", "-u", "318", AD50}));
  struct Case {
    const char* Name;
    const std::string* Source;
    std::vector<std::string> Tiffcp;  // empty: ImageMagick's file as it is
  };
  const Case Cases[] = {
      {"rose", &ARose, {}},
      {"ramp", &ARamp, {}},
      {"ramp-lzw-strips", &ARamp, {"-c", "lzw", "-r", "5"}},
      {"rose-d50", &AD50, {}},
      {"ramp-tiles", &ARamp, {"-c", "none", "-t", "-w", "16", "-l", "16"}},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(AC.Name);
    std::string AIn = *AC.Source;
    if (!AC.Tiffcp.empty()) {
      AIn = tifftest::Path(std::string("lab-") + AC.Name + ".tif");
      std::vector<std::string> AArgv = {"tiffcp"};
      AArgv.insert(AArgv.end(), AC.Tiffcp.begin(), AC.Tiffcp.end());
      AArgv.insert(AArgv.end(), {*AC.Source, AIn});
      ASSERT_TRUE(tifftest::RunTool(AArgv));
    }
    const std::string AOut = tifftest::Path(std::string("lab-rgba-") + AC.Name + ".tif");
    ASSERT_TRUE(tifftest::RunTool({"tiff2rgba", "-c", "none", AIn, AOut}));
    tifftest::TDecoded AOurs = tifftest::ReadOurs(AIn, 0, false), ATheirs = tifftest::ReadOurs(AOut, 0, false);
    ASSERT_FALSE(AOurs.Aborted);
    ASSERT_EQ(AOurs.Bitmap->Width(), ATheirs.Bitmap->Width());
    EXPECT_LE(tifftest::MaxDifference(tifftest::PlainSamples(*AOurs.Bitmap).Bytes,
                                      tifftest::PlainSamples(*ATheirs.Bitmap).Bytes),
              1);
  }
}

// A float gray page read and saved again as TIFF keeps its picture and
// reads back.
TEST(TIFFReaderEdges, FloatGraySavedAsTIFFKeepsItsPicture) {
  VINDRAL_REQUIRE_TOOL("convert");
  const std::string AIn = tifftest::Path("float-gray.tif"), AOut = tifftest::Path("float-gray-again.tif");
  vindral::testing::RunPython(
      "import sys\nfrom PIL import Image\n"
      "im = Image.new('F', (16, 4))\n"
      "for x in range(16):\n"
      "    for y in range(4): im.putpixel((x, y), x / 15.0)\n"
      "im.save(sys.argv[1])\n",
      {AIn});
  for (bool ANative : {false, true}) {
    SCOPED_TRACE(ANative);
    vindral::TRasterIO AIO;
    AIO.Params().IsNativePixelFormat = ANative;
    AIO.LoadFromFile(AIn);
    ASSERT_FALSE(AIO.Aborting());
    AIO.SaveToFile(AOut);
    ASSERT_FALSE(AIO.Aborting());
    vindral::TRasterIO AAgain;
    AAgain.LoadFromFile(AOut);
    ASSERT_FALSE(AAgain.Aborting());
    ASSERT_EQ(AAgain.WorkingBitmap()->Width(), 16);
    EXPECT_EQ(AAgain.WorkingBitmap()->GetPixelAsRGB(0, 0).r, 0);
    EXPECT_NEAR(AAgain.WorkingBitmap()->GetPixelAsRGB(15, 2).r, 255, 1);
    EXPECT_NEAR(AAgain.WorkingBitmap()->GetPixelAsRGB(8, 1).g, 136, 1);
    // ImageMagick reads the saved file with the same picture.
    const std::vector<uint8_t> AMagick = tifftest::MagickSamples(AOut, 0, "gray", 8);
    ASSERT_EQ(AMagick.size(), 64u);
    EXPECT_NEAR(AMagick[15], 255, 1);
    EXPECT_NEAR(AMagick[8], 136, 1);
  }
}
