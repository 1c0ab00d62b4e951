#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/io/PxDICOMTags.h"
#include "imaging/io/PxIOHelpers.h"
#include "imaging/io/PxIPTCInfoList.h"
#include "imaging/io/PxMarkerList.h"

namespace vindral {
namespace {

void Add(TPxMarkerList& List, uint8_t Code, const std::string& Data) {
  List.AddMarker(Code, Data.data(), static_cast<int>(Data.size()));
}

std::string Text(const TPxMarkerList& List, int Index) {
  const uint8_t* d = List.MarkerData(Index);
  return d ? std::string(reinterpret_cast<const char*>(d), List.MarkerLength(Index)) : std::string();
}

std::string ICCChunk(int Sequence) {
  std::string s("ICC_PROFILE", 12);  // with its zero byte
  s += static_cast<char>(Sequence);
  s += static_cast<char>(2);
  s += "profile bytes";
  return s;
}

TEST(MarkerList, SortPutsEXIFFirstAndICCChunksInSequence) {
  TPxMarkerList list;
  Add(list, 0xED, "photoshop");
  Add(list, 0xE1, "http://ns.adobe.com/xap/1.0/");
  Add(list, 0xE1, std::string("Exif\0\0MM", 8));
  Add(list, 0xE2, ICCChunk(2));
  Add(list, 0xE2, ICCChunk(1));
  Add(list, 0xFE, "comment");
  list.SortMarkers();
  ASSERT_EQ(list.Count(), 6);
  EXPECT_EQ(list.MarkerType(0), 0xE1);
  EXPECT_TRUE(IsEXIFBlock(list.MarkerData(0), list.MarkerLength(0)));
  EXPECT_EQ(Text(list, 1), "http://ns.adobe.com/xap/1.0/");
  EXPECT_EQ(list.MarkerData(2)[12], 1);
  EXPECT_EQ(list.MarkerData(3)[12], 2);
  EXPECT_EQ(list.MarkerType(4), 0xED);
  EXPECT_EQ(list.MarkerType(5), 0xFE);
}

TEST(MarkerList, MarkersWithTheSameCodeKeepTheirOrder) {
  TPxMarkerList list;
  for (int i = 0; i < 20; ++i) {
    Add(list, 0xFE, "comment " + std::to_string(i));
    Add(list, static_cast<uint8_t>(0xE0 + i % 3), "app " + std::to_string(i));
  }
  list.SortMarkers();
  int lastComment = -1;
  for (int i = 0; i < list.Count(); ++i) {
    if (list.MarkerType(i) != 0xFE) continue;
    const int n = std::stoi(Text(list, i).substr(8));
    EXPECT_GT(n, lastComment);
    lastComment = n;
  }
  // ICC chunks come in sequence in the places they hold; another APP2
  // segment among them keeps its place.
  TPxMarkerList app2;
  Add(app2, 0xE2, ICCChunk(3));
  Add(app2, 0xE2, "FPXR flashpix data");
  Add(app2, 0xE2, ICCChunk(1));
  Add(app2, 0xE2, ICCChunk(2));
  app2.SortMarkers();
  EXPECT_EQ(app2.MarkerData(0)[12], 1);
  EXPECT_EQ(Text(app2, 1), "FPXR flashpix data");
  EXPECT_EQ(app2.MarkerData(2)[12], 2);
  EXPECT_EQ(app2.MarkerData(3)[12], 3);
}

TEST(MarkerList, IndexedAccessorsCheckTheirIndex) {
  TPxMarkerList list;
  Add(list, 0xE0, "JFIF");
  EXPECT_EQ(list.MarkerType(5), 0);
  EXPECT_EQ(list.MarkerData(-1), nullptr);
  EXPECT_EQ(list.MarkerLength(1), 0);
  list.SetMarker(3, 0xE1, "x", 1);
  list.DeleteMarker(7);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.IndexOf(0xE0), 0);
  EXPECT_EQ(list.IndexOf(0xE1), -1);
  list.SetMarker(0, 0xE1, "abc", 3);
  EXPECT_EQ(Text(list, 0), "abc");
  std::string big(70000, 'x');  // lengths are 16-bit
  list.AddMarker(0xFE, big.data(), static_cast<int>(big.size()));
  EXPECT_EQ(list.MarkerLength(1), 70000 - 65536);
  TPxMarkerList copy;
  copy.Assign(&list);
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Count(), 2);
}

TEST(IPTCInfoList, SavesBothFormsWithTheirSizes) {
  TPxIPTCInfoList list;
  EXPECT_TRUE(list.SaveToBuffer(false).empty());
  list.AddString(2, 0, "version");  // carried by the header
  list.AddString(2, 7, "");         // empty: not written
  list.AddString(2, 5, "Titel");
  std::vector<uint8_t> plain = list.SaveToBuffer(false);
  ASSERT_EQ(plain.size(), 18u);  // 7 + 5 + 5 and one padding byte
  EXPECT_EQ(plain[7], 0x1C);
  EXPECT_EQ(plain[17], 0);
  std::vector<uint8_t> photoshop = list.SaveToBuffer(true);
  ASSERT_EQ(photoshop.size(), 36u);
  EXPECT_EQ(std::memcmp(photoshop.data(), "Photoshop 3.0\0008BIM\004\004", 20), 0);
  EXPECT_EQ(photoshop[25], 10);  // the size of the datasets

  TPxIPTCInfoList back;
  ASSERT_TRUE(back.LoadFromBuffer(photoshop.data(), static_cast<int>(photoshop.size())));
  EXPECT_FALSE(back.UserChanged());
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.RecordOf(0), 2);
  EXPECT_EQ(back.DatasetOf(0), 5);
  EXPECT_EQ(back.StringOf(0), "Titel");
}

TEST(IPTCInfoList, LongDatasetsUseTheExtendedLength) {
  TPxIPTCInfoList list;
  std::string caption(40000, 'a');
  list.AddString(2, 120, caption);
  std::vector<uint8_t> b = list.SaveToBuffer(false);
  EXPECT_EQ(b[10], 0x80);
  EXPECT_EQ(b[11], 0x04);
  TPxIPTCInfoList back;
  ASSERT_TRUE(back.LoadFromBuffer(b.data(), static_cast<int>(b.size())));
  ASSERT_EQ(back.Count(), 2);  // the record version the bare form starts with, and the caption
  EXPECT_EQ(back.DatasetOf(0), 0);
  EXPECT_EQ(back.DatasetOf(1), 120);
  EXPECT_EQ(back.DataOf(1).size(), 40000u);
}

TEST(IPTCInfoList, FindsTheIPTCResourceBehindOtherResources) {
  std::string b("Photoshop 3.0", 14);
  b += std::string("8BIM\x03\xED\0\0\0\0\0\x10", 12) + std::string(16, '\x01');  // a resolution resource
  b += std::string("8BIM\x04\x04\0\0\0\0\0\x0A", 12);
  b += std::string("\x1C\x02\x05\0\x05Titel", 10);
  TPxIPTCInfoList list;
  ASSERT_TRUE(list.LoadFromBuffer(b.data(), static_cast<int>(b.size())));
  EXPECT_EQ(list.StringOf(0), "Titel");
}

TEST(IPTCInfoList, StopsQuietlyAtDamage) {
  struct TCase {
    std::string Bytes;
    int Datasets;
  };
  const TCase cases[] = {
      {std::string("\x1C\x02\x05\0\x05Tit", 8), 0},  // data runs past the end
      {std::string("\x1C\x02\x05\0\x02"
                   "Ab\x1C\x02\x06\0\x09xy",
                   14),
       1},                                                      // second one cut
      {std::string("\x1C\x02\x05\x80\x04\0\0", 7), 0},          // extended length cut
      {std::string("junk\x1C\x1C\x1C\x02\x05\0\x01Z", 12), 1},  // a run of tag bytes
      {std::string("Photoshop 3.0 without resource", 30), 0},
  };
  for (const TCase& c : cases) {
    TPxIPTCInfoList list;
    list.LoadFromBuffer(c.Bytes.data(), static_cast<int>(c.Bytes.size()));
    EXPECT_EQ(list.Count(), c.Datasets) << c.Bytes.size();
  }
  TPxIPTCInfoList list;
  EXPECT_FALSE(list.LoadFromBuffer("x", 0));
  EXPECT_TRUE(list.UserChanged());
}

TEST(DICOMTags, KeepsTwoCharacterVRsAndTerminatedCopies) {
  TPxDICOMTags tags;
  tags.AddTag(0x0010, 0x0010, "PNX", "Muster", 6);
  tags.AddTag(0x0028, 0x0010, "US", nullptr, -1);
  tags.AddTag(0x0008, 0x0060, "CS", "MR", 2);
  EXPECT_EQ(tags.Tag(0)->VRText(), "");
  EXPECT_EQ(tags.Tag(1)->DataLength, 0u);
  EXPECT_EQ(tags.Tag(1)->Bytes(), nullptr);
  TPxDICOMTags copy;
  copy.Assign(&tags);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.Tag(2)->VRText(), "CS");
  ASSERT_EQ(copy.Tag(2)->Data.size(), 3u);
  EXPECT_STREQ(reinterpret_cast<const char*>(copy.Tag(2)->Bytes()), "MR");
  EXPECT_EQ(copy.IndexOf(0x0028, 0x0010), 1);
  EXPECT_EQ(copy.Tag(3), nullptr);
}

TEST(IOHelpers, YCbCrKernelAndVersion) {
  EXPECT_EQ(YCbCrToTRGB(128, 128, 128), (TRGB{128, 128, 128}));
  EXPECT_EQ(YCbCrToTRGB(255, 128, 255), (TRGB{255, 164, 255}));  // red clamps, green 255 - 0.71414 x 127
  EXPECT_EQ(YCbCrToTRGB(0, 128, 0), (TRGB{0, 91, 0}));
  EXPECT_EQ(PxGetWindowsVersion(), 8);
}

TEST(IOHelpers, GrayPalettesOfSystemBitmaps) {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(2, 2);
  SetBitmapGrayPalette(b);
  EXPECT_TRUE(IsBitmapGrayPalette(b));
  QList<QRgb> table = b.ColorTable();
  table[5] = qRgb(5, 5, 6);
  b.SetColorTable(table);
  EXPECT_FALSE(IsBitmapGrayPalette(b));
  TPxBitmap px(2, 2, px8p);
  CopyBitmapPaletteToPxBitmap(b, px);
  EXPECT_EQ(px.GetPaletteEntry(5), (TRGB{6, 5, 5}));
  EXPECT_EQ(px.GetPaletteEntry(200), (TRGB{200, 200, 200}));
  EXPECT_EQ(GetClipboardFormatByName("RASTER RAW FORMAT"), 0u);  // no clipboard without a GUI application
}

}  // namespace
}  // namespace vindral
