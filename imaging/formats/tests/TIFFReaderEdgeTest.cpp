// The reader's directory rules on hand-made files: byte orders, broken and
// cyclic chains, refused pages, tag quirks and the layouts with their own
// conversion rules.
#include <zlib.h>

#include <cstring>

#include "imaging/formats/tests/TIFFTestSupport.h"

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
    uint32_t at = static_cast<uint32_t>(8 + FBlobs.size());
    FBlobs += Bytes;
    if (FBlobs.size() & 1) FBlobs += '\0';
    return at;
  }
  void NewPage() { FPages.emplace_back(); }
  // A tag given twice keeps the later value.
  void Tag(uint16_t T, uint16_t Type, std::vector<uint32_t> Values) {
    auto& tags = FPages.back();
    tags.erase(std::remove_if(tags.begin(), tags.end(), [&](const TTag& E) { return E.Tag == T; }), tags.end());
    tags.push_back({T, Type, Values, {}});
  }
  void Short(uint16_t T, std::vector<uint32_t> Values) { Tag(T, 3, std::move(Values)); }
  void Long(uint16_t T, std::vector<uint32_t> Values) { Tag(T, 4, std::move(Values)); }
  void Ascii(uint16_t T, const std::string& S) { FPages.back().push_back({T, 2, {}, S + std::string(1, '\0')}); }
  // Next-page links: by default each page links to the following one.
  std::vector<int64_t> NextOverride;  // per page: -1 default, else that raw offset (page index >= 1000: none)

  std::string Build() {
    std::string out = FLittle ? std::string("II*\0", 4) : std::string("MM\0*", 4);
    out += std::string(4, '\0');
    out += FBlobs;
    std::vector<uint32_t> dirPos;
    // Lay out each directory followed by its out-of-line values.
    std::vector<std::string> dirs;
    uint32_t pos = static_cast<uint32_t>(out.size());
    for (size_t p = 0; p < FPages.size(); ++p) {
      auto& tags = FPages[p];
      std::sort(tags.begin(), tags.end(), [](const TTag& A, const TTag& B) { return A.Tag < B.Tag; });
      uint32_t dirSize = static_cast<uint32_t>(2 + tags.size() * 12 + 4);
      uint32_t extra = pos + dirSize;
      std::string dir = U16(static_cast<uint16_t>(tags.size())), tail;
      for (const TTag& t : tags) {
        std::string value;
        uint32_t count;
        if (!t.Bytes.empty()) {
          value = t.Bytes;
          count = static_cast<uint32_t>(t.Bytes.size());
        } else if (t.Type == 5) {
          for (uint32_t v : t.Values) value += U32(v);
          count = static_cast<uint32_t>(t.Values.size() / 2);
        } else {
          for (uint32_t v : t.Values)
            value += t.Type == 3 ? U16(uint16_t(v)) : t.Type == 4 ? U32(v) : std::string(1, char(v));
          count = static_cast<uint32_t>(t.Values.size());
        }
        dir += U16(t.Tag) + U16(t.Type) + U32(count);
        if (value.size() <= 4) {
          dir += value + std::string(4 - value.size(), '\0');
        } else {
          dir += U32(extra + static_cast<uint32_t>(tail.size()));
          tail += value;
          if (tail.size() & 1) tail += '\0';
        }
      }
      dirPos.push_back(pos);
      dirs.push_back(dir);
      dirs.back() += std::string(4, '\0');  // next link, patched below
      dirs.back() += tail;
      pos += static_cast<uint32_t>(dirs.back().size());
    }
    for (size_t p = 0; p < dirs.size(); ++p) {
      int64_t next = p + 1 < dirs.size() ? dirPos[p + 1] : 0;
      if (p < NextOverride.size() && NextOverride[p] >= 0) next = NextOverride[p];
      size_t linkAt = 2 + FPages[p].size() * 12;
      dirs[p].replace(linkAt, 4, U32(static_cast<uint32_t>(next)));
      out += dirs[p];
    }
    out.replace(4, 4, U32(dirPos.empty() ? 0 : dirPos[0]));
    return out;
  }

  std::string U16(uint16_t V) const {
    return FLittle ? std::string{char(V & 255), char(V >> 8)} : std::string{char(V >> 8), char(V & 255)};
  }
  std::string U32(uint32_t V) const {
    std::string s = U16(uint16_t(V & 0xFFFF)) + U16(uint16_t(V >> 16));
    return FLittle ? s : U16(uint16_t(V >> 16)) + U16(uint16_t(V & 0xFFFF));
  }

 private:
  bool FLittle;
  std::string FBlobs;
  std::vector<std::vector<TTag>> FPages;
};

// A plain page: Width x Height, Samples x Bits, photometric, one strip.
void PlainPage(TTiffBuilder& B, int Width, int Height, int Samples, int Bits, int Photometric, const std::string& Strip,
               int Compression = 1) {
  uint32_t at = B.AddData(Strip);
  B.NewPage();
  B.Long(256, {uint32_t(Width)});
  B.Long(257, {uint32_t(Height)});
  std::vector<uint32_t> bps(static_cast<size_t>(Samples), static_cast<uint32_t>(Bits));
  B.Short(258, bps);
  B.Short(259, {uint32_t(Compression)});
  B.Short(262, {uint32_t(Photometric)});
  B.Long(273, {at});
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
  TResult r;
  TBytesStream s(Bytes);
  TProgressRec progress;
  progress.AbortFlag = &r.Aborted;
  Options.Mode = {.ParamsOnly = ParamsOnly, .RelativeOffsets = true, .NoAlpha = NoAlpha, .ThumbnailMode = Thumbnail};
  TIFFReadPage(r.Bitmap.get(), s, r.Pages, Options, r.Page, progress, r.Mask);
  return r;
}

std::string Gray8(int W, int H) {
  std::string s;
  for (int i = 0; i < W * H; ++i) s += char(i * 7);
  return s;
}

}  // namespace

TEST(TIFFReaderEdges, ReadsBothByteOrdersAndRefusesOtherMarks) {
  for (bool little : {true, false}) {
    TTiffBuilder b(little);
    PlainPage(b, 4, 3, 1, 8, 1, Gray8(4, 3));
    b.Tag(282, 5, {11811, 100});  // 118.11 per centimetre
    b.Tag(283, 5, {72, 1});
    b.Short(296, {3});
    TTIFFReadOptions o;
    o.NativePixelFormat = true;
    TResult r = Read(b.Build(), o);
    ASSERT_FALSE(r.Aborted) << little;
    EXPECT_EQ(r.Bitmap->PixelFormat(), px8g);
    EXPECT_EQ(r.Bitmap->GetByte(3, 2), uint8_t(11 * 7));
    EXPECT_EQ(r.Page.DpiX, 300);
    EXPECT_EQ(r.Page.DpiY, 183);
    EXPECT_EQ(r.Page.Vars.LittleEndian, little);
  }
  std::string bad = TTiffBuilder().Build();
  bad[0] = 'X';
  TResult r = Read(bad);
  EXPECT_TRUE(r.Aborted);
  EXPECT_EQ(r.Pages, 0);
}

TEST(TIFFReaderEdges, EndsBrokenAndCyclicChains) {
  struct Case {
    const char* Name;
    std::vector<int64_t> Next;  // raw next offsets per page (-1 default)
    int Pages;
  } cases[] = {
      {"three pages", {}, 3},
      {"second points to itself", {-1, -2}, 2},
      {"third points back to the first", {-1, -1, -3}, 3},
      {"link past the end", {-1, 0x7FFFFFF0}, 2},
      {"link into the header", {4}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTiffBuilder b;
    for (int p = 0; p < 3; ++p) PlainPage(b, 2, 2, 1, 8, 1, Gray8(2, 2));
    std::string probe = b.Build();
    // Directory positions: read the chain of the plain file.
    std::vector<uint32_t> dirs;
    {
      uint32_t off = 0;
      std::memcpy(&off, probe.data() + 4, 4);
      while (off) {
        dirs.push_back(off);
        uint16_t n;
        std::memcpy(&n, probe.data() + off, 2);
        std::memcpy(&off, probe.data() + off + 2 + n * 12, 4);
      }
    }
    b.NextOverride.clear();
    for (int64_t n : c.Next) b.NextOverride.push_back(n == -2 ? dirs[1] : n == -3 ? dirs[0] : n);
    std::string file = b.Build();
    TTIFFReadOptions o;
    o.ImageIndex = 5;
    TResult r = Read(file, o);
    EXPECT_EQ(r.Pages, c.Pages);
    EXPECT_TRUE(r.Aborted);
    TBytesStream s(file);
    EXPECT_EQ(CountTIFFPages(s), c.Pages);
  }
}

TEST(TIFFReaderEdges, RefusesPagesItCannotReadAndReadsTheQuirks) {
  {
    // Samples of differing depth are refused; equal ones are fine.
    TTiffBuilder b;
    PlainPage(b, 2, 2, 3, 8, 2, std::string(12, 'a'));
    b.Short(258, {8, 8, 16});
    EXPECT_TRUE(Read(b.Build()).Aborted);
    TTiffBuilder ok;
    PlainPage(ok, 2, 2, 3, 8, 2, std::string(12, 'a'));
    EXPECT_FALSE(Read(ok.Build()).Aborted);
  }
  {
    // Zero width, and a thumbnail wider than 400.
    TTiffBuilder b;
    PlainPage(b, 0, 2, 1, 8, 1, "ab");
    EXPECT_TRUE(Read(b.Build()).Aborted);
    TTiffBuilder wide;
    PlainPage(wide, 401, 1, 1, 8, 1, std::string(401, 'x'));
    EXPECT_TRUE(Read(wide.Build(), {}, false, false, true).Aborted);
    EXPECT_FALSE(Read(wide.Build()).Aborted);
  }
  {
    // LZW without a decoder; strips without offsets.
    TTiffBuilder b;
    PlainPage(b, 2, 2, 1, 8, 1, "abcd", 5);
    TTIFFReadOptions o;
    o.LZWDecoder = nullptr;
    EXPECT_TRUE(Read(b.Build(), o).Aborted);
    EXPECT_TRUE(Read(b.Build(), o, true).Aborted);
  }
  {
    // A striped page without StripByteCounts reads up to the end of the stream.
    TTiffBuilder b;
    uint32_t at = b.AddData(Gray8(3, 3));
    b.NewPage();
    b.Long(256, {3}), b.Long(257, {3}), b.Short(258, {8}), b.Short(262, {1}), b.Long(273, {at});
    TTIFFReadOptions o;
    o.NativePixelFormat = true;
    TResult r = Read(b.Build(), o);
    EXPECT_FALSE(r.Aborted);
    EXPECT_EQ(r.Bitmap->GetByte(2, 2), uint8_t(8 * 7));
  }
  {
    // RowsPerStrip 0 counts as the whole image.
    TTiffBuilder b;
    PlainPage(b, 3, 3, 1, 8, 1, Gray8(3, 3));
    b.Long(278, {0});
    TTIFFReadOptions o;
    o.NativePixelFormat = true;
    TResult r = Read(b.Build(), o);
    EXPECT_FALSE(r.Aborted);
    EXPECT_EQ(r.Bitmap->GetByte(1, 2), uint8_t(7 * 7));
  }
}

TEST(TIFFReaderEdges, ConvertsTheSpecialLayouts) {
  TTIFFReadOptions native;
  native.NativePixelFormat = true;
  {
    // 4-bit gray: 0, 17, 34, ... 255.
    TTiffBuilder b;
    PlainPage(b, 16, 1, 1, 4, 1, "\x01\x23\x45\x67\x89\xAB\xCD\xEF");
    TResult r = Read(b.Build());
    for (int x = 0; x < 16; ++x) EXPECT_EQ(r.Bitmap->GetRGB(x, 0).g, x * 17);
  }
  {
    // WhiteIsZero 8-bit: inverted both natively and in 24 bits.
    TTiffBuilder b;
    PlainPage(b, 2, 1, 1, 8, 0, std::string("\x10\xF0", 2));
    TResult n = Read(b.Build(), native), c = Read(b.Build());
    EXPECT_EQ(n.Bitmap->GetByte(0, 0), 0xEF);
    EXPECT_EQ(c.Bitmap->GetRGB(1, 0).r, 0x0F);
  }
  {
    // 16-bit gray: shifted by 8, by 4 for the named scanner software.
    std::string words("\x00\x10\x00\x0F", 4);  // 0x1000, 0x0F00
    TTiffBuilder b;
    PlainPage(b, 2, 1, 1, 16, 1, words);
    EXPECT_EQ(Read(b.Build()).Bitmap->GetRGB(0, 0).r, 0x10);
    TTiffBuilder m;
    PlainPage(m, 2, 1, 1, 16, 1, words);
    m.Ascii(305, "Look@Molli v1.1 scanner");
    EXPECT_EQ(Read(m.Build()).Bitmap->GetRGB(0, 0).r, 0xFF);
    EXPECT_EQ(Read(m.Build()).Bitmap->GetRGB(1, 0).r, 0xF0);
  }
  {
    // RGB photometric on a 1-bit Group 4 page reads as WhiteIsZero.
    TTiffBuilder b;
    PlainPage(b, 8, 1, 1, 1, 2, std::string("\x80\x08\x00\x80", 4), 4);  // one white row, EOFB
    TResult r = Read(b.Build());
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(r.Page.Vars.PhotometricInterpretation, 0);
    EXPECT_EQ(r.Bitmap->PixelFormat(), px1g);
    EXPECT_EQ(r.Bitmap->GetScanline(0)[0], 0xFF);
  }
  {
    // A palette page with 2 samples: the second sample is 255 - alpha.
    TTiffBuilder b;
    PlainPage(b, 2, 1, 2, 8, 3, std::string("\x01\x00\x00\xC8", 4));
    std::vector<uint32_t> map(768, 0);
    map[1] = 65535;  // entry 1 red
    b.Short(320, map);
    TResult r = Read(b.Build());
    ASSERT_TRUE(r.Mask);
    EXPECT_EQ(r.Bitmap->GetRGB(0, 0).r, 255);
    EXPECT_EQ(r.Mask->GetPixel(0, 0), 255);
    EXPECT_EQ(r.Mask->GetPixel(1, 0), 55);
  }
  {
    // RGBA with NoAlpha: the colours are right and no mask is made.
    TTiffBuilder b;
    PlainPage(b, 2, 1, 4, 8, 2, std::string("\x0A\x14\x1E\x80\x28\x32\x3C\xFF", 8));
    b.Short(338, {2});
    TResult r = Read(b.Build(), {}, false, true);
    EXPECT_FALSE(r.Mask);
    EXPECT_EQ(r.Bitmap->GetRGB(1, 0), (TRGB{0x3C, 0x32, 0x28}));
  }
  {
    // Associated alpha is un-premultiplied, clamped at 255.
    TTiffBuilder b;
    PlainPage(b, 2, 1, 4, 8, 2, std::string("\x40\x40\xFF\x80\x00\x00\x00\x00", 8));
    b.Short(338, {1});
    TResult r = Read(b.Build());
    ASSERT_TRUE(r.Mask);
    EXPECT_EQ(r.Bitmap->GetRGB(0, 0), (TRGB{255, 127, 127}));
    EXPECT_EQ(r.Mask->GetPixel(0, 0), 0x80);
    EXPECT_EQ(r.Mask->GetPixel(1, 0), 0);
  }
  {
    // A YCbCr page subsampled 2 x 2 stays blank; 2 x 1 is converted.
    TTiffBuilder b;
    PlainPage(b, 2, 2, 3, 8, 6, std::string(6, '\x80'));
    TResult r = Read(b.Build());
    EXPECT_EQ(r.Bitmap->GetRGB(0, 0), (TRGB{0, 0, 0}));
    TTiffBuilder h;
    PlainPage(h, 2, 1, 3, 8, 6, std::string("\xC8\x64\x80\x80", 4));
    h.Short(530, {2, 1});
    TResult hr = Read(h.Build());
    EXPECT_EQ(hr.Bitmap->GetRGB(0, 0), (TRGB{200, 200, 200}));
    EXPECT_EQ(hr.Bitmap->GetRGB(1, 0), (TRGB{100, 100, 100}));
  }
}

TEST(TIFFReaderEdges, UndoesThePredictorOfEveryDeflateCode) {
  std::string raw("\x10\x20\x30\x05\x05\x05", 6);  // pixel 2 = pixel 1 + 5
  std::string packed(64, '\0');
  uLongf size = packed.size();
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  packed.resize(size);
  for (int code : {8, 32946}) {
    TTiffBuilder b;
    PlainPage(b, 2, 1, 3, 8, 2, packed, code);
    b.Short(317, {2});
    TResult r = Read(b.Build());
    EXPECT_EQ(r.Bitmap->GetRGB(1, 0), (TRGB{0x35, 0x25, 0x15})) << code;
  }
}

TEST(TIFFReaderEdges, ReadsOneTileAsTheImageAndPlacesTiledAlpha) {
  // 4 x 2 RGBA in tiles of 2 x 2: tile i holds the value 40 i + pixel.
  TTiffBuilder b;
  std::vector<uint32_t> offsets;
  for (int t = 0; t < 2; ++t) {
    std::string tile;
    for (int p = 0; p < 4; ++p) tile += std::string{char(40 * t + p), char(1), char(2), char(100 + 40 * t + p)};
    offsets.push_back(b.AddData(tile));
  }
  b.NewPage();
  b.Long(256, {4}), b.Long(257, {2}), b.Short(258, {8, 8, 8, 8}), b.Short(262, {2}), b.Short(277, {4});
  b.Short(338, {2}), b.Long(322, {2}), b.Long(323, {2}), b.Long(324, offsets), b.Long(325, {16, 16});
  std::string file = b.Build();
  TResult all = Read(file);
  ASSERT_FALSE(all.Aborted);
  ASSERT_TRUE(all.Mask);
  EXPECT_EQ(all.Bitmap->GetRGB(3, 1).r, 43);
  EXPECT_EQ(all.Mask->GetPixel(3, 1), 143);
  EXPECT_EQ(all.Mask->GetPixel(2, 0), 140);
  TTIFFReadOptions one;
  one.GetTile = 1;
  TResult tile = Read(file, one);
  EXPECT_EQ(tile.Bitmap->Width(), 2);
  EXPECT_EQ(tile.Bitmap->GetRGB(1, 1).r, 43);
}
