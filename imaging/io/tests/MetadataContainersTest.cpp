/*
 * Exercises containers for file markers, IPTC datasets and DICOM tags, along with a few colour and
 * palette helpers. The marker tests fill a list, sort it and read it back by index. The IPTC tests
 * go from list to bytes and back, both bare and inside a Photoshop resource, and also feed in
 * damaged bytes. Literals with zero bytes inside are given an explicit length, which has to change
 * along with the text.
 */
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

// Turns a marker's bytes into a string by length, not by terminator. A bad index gives null data
// and so an empty string.
std::string Text(const TPxMarkerList& List, int Index) {
  const uint8_t* AD = List.MarkerData(Index);
  return AD ? std::string(reinterpret_cast<const char*>(AD), List.MarkerLength(Index)) : std::string();
}

// The twelve name bytes put the sequence number at index 12, which is where the sorting tests read
// it back.
std::string ICCChunk(int Sequence) {
  std::string AS("ICC_PROFILE", 12);  // with its zero byte
  AS += static_cast<char>(Sequence);
  AS += static_cast<char>(2);
  AS += "profile bytes";
  return AS;
}

// The two 0xE1 markers show that content counts as well as code: the Exif block was added after
// the XMP one and still comes out first. The rest follow by rising code, with the 0xE2 chunks
// ordered by their sequence byte.
TEST(MarkerList, SortPutsEXIFFirstAndICCChunksInSequence) {
  TPxMarkerList AList;
  Add(AList, 0xED, "photoshop");
  Add(AList, 0xE1, "http://ns.adobe.com/xap/1.0/");
  Add(AList, 0xE1, std::string("Exif\0\0MM", 8));
  Add(AList, 0xE2, ICCChunk(2));
  Add(AList, 0xE2, ICCChunk(1));
  Add(AList, 0xFE, "comment");
  AList.SortMarkers();
  ASSERT_EQ(AList.Count(), 6);
  EXPECT_EQ(AList.MarkerType(0), 0xE1);
  EXPECT_TRUE(IsEXIFBlock(AList.MarkerData(0), AList.MarkerLength(0)));
  EXPECT_EQ(Text(AList, 1), "http://ns.adobe.com/xap/1.0/");
  EXPECT_EQ(AList.MarkerData(2)[12], 1);
  EXPECT_EQ(AList.MarkerData(3)[12], 2);
  EXPECT_EQ(AList.MarkerType(4), 0xED);
  EXPECT_EQ(AList.MarkerType(5), 0xFE);
}

// Forty markers in four codes are mixed here, because an unstable sort can leave a handful in
// order by chance. The number behind the eight characters of "comment " must keep rising.
TEST(MarkerList, MarkersWithTheSameCodeKeepTheirOrder) {
  TPxMarkerList AList;
  for (int AI = 0; AI < 20; ++AI) {
    Add(AList, 0xFE, "comment " + std::to_string(AI));
    Add(AList, static_cast<uint8_t>(0xE0 + AI % 3), "app " + std::to_string(AI));
  }
  AList.SortMarkers();
  int LastComment = -1;
  for (int AI = 0; AI < AList.Count(); ++AI) {
    if (AList.MarkerType(AI) != 0xFE) continue;
    const int AN = std::stoi(Text(AList, AI).substr(8));
    EXPECT_GT(AN, LastComment);
    LastComment = AN;
  }
  // ICC chunks come in sequence in the places they hold; another APP2
  // segment among them keeps its place.
  TPxMarkerList App2;
  // Chunks 3, 1 and 2 hold places 0, 2 and 3. After sorting, those places hold 1, 2 and 3, and the
  // FPXR segment is still at place 1.
  Add(App2, 0xE2, ICCChunk(3));
  Add(App2, 0xE2, "FPXR flashpix data");
  Add(App2, 0xE2, ICCChunk(1));
  Add(App2, 0xE2, ICCChunk(2));
  App2.SortMarkers();
  EXPECT_EQ(App2.MarkerData(0)[12], 1);
  EXPECT_EQ(Text(App2, 1), "FPXR flashpix data");
  EXPECT_EQ(App2.MarkerData(2)[12], 2);
  EXPECT_EQ(App2.MarkerData(3)[12], 3);
}

TEST(MarkerList, IndexedAccessorsCheckTheirIndex) {
  TPxMarkerList AList;
  Add(AList, 0xE0, "JFIF");
  EXPECT_EQ(AList.MarkerType(5), 0);
  EXPECT_EQ(AList.MarkerData(-1), nullptr);
  EXPECT_EQ(AList.MarkerLength(1), 0);
  // Writing or deleting at an index that does not exist is ignored; it neither grows the list nor
  // throws.
  AList.SetMarker(3, 0xE1, "x", 1);
  AList.DeleteMarker(7);
  EXPECT_EQ(AList.Count(), 1);
  EXPECT_EQ(AList.IndexOf(0xE0), 0);
  EXPECT_EQ(AList.IndexOf(0xE1), -1);
  AList.SetMarker(0, 0xE1, "abc", 3);
  EXPECT_EQ(Text(AList, 0), "abc");
  std::string ABig(70000, 'x');  // lengths are 16-bit
  AList.AddMarker(0xFE, ABig.data(), static_cast<int>(ABig.size()));
  EXPECT_EQ(AList.MarkerLength(1), 70000 - 65536);
  TPxMarkerList ACopy;
  ACopy.Assign(&AList);
  // Assigning null keeps the two markers copied just before.
  ACopy.Assign(nullptr);
  EXPECT_EQ(ACopy.Count(), 2);
}

TEST(IPTCInfoList, SavesBothFormsWithTheirSizes) {
  TPxIPTCInfoList AList;
  EXPECT_TRUE(AList.SaveToBuffer(false).empty());
  AList.AddString(2, 0, "version");  // carried by the header
  AList.AddString(2, 7, "");         // empty: not written
  AList.AddString(2, 5, "Titel");
  std::vector<uint8_t> Plain = AList.SaveToBuffer(false);
  // The first 7 bytes are the record version, which this form writes by itself. The Titel dataset
  // follows with 5 bytes of header and 5 of text, and a zero makes the length even.
  ASSERT_EQ(Plain.size(), 18u);  // 7 + 5 + 5 and one padding byte
  EXPECT_EQ(Plain[7], 0x1C);
  EXPECT_EQ(Plain[17], 0);
  std::vector<uint8_t> Photoshop = AList.SaveToBuffer(true);
  // 14 bytes of signature with its zero, 4 for 8BIM, 2 for the resource number, 2 for an empty
  // name, 4 for the size and 10 of data make 36. The size is stored highest byte first, so its low
  // byte is at index 25.
  ASSERT_EQ(Photoshop.size(), 36u);
  EXPECT_EQ(std::memcmp(Photoshop.data(), "Photoshop 3.0\0008BIM\004\004", 20), 0);
  EXPECT_EQ(Photoshop[25], 10);  // the size of the datasets

  TPxIPTCInfoList ABack;
  ASSERT_TRUE(ABack.LoadFromBuffer(Photoshop.data(), static_cast<int>(Photoshop.size())));
  EXPECT_FALSE(ABack.UserChanged());
  ASSERT_EQ(ABack.Count(), 1);
  EXPECT_EQ(ABack.RecordOf(0), 2);
  EXPECT_EQ(ABack.DatasetOf(0), 5);
  EXPECT_EQ(ABack.StringOf(0), "Titel");
}

TEST(IPTCInfoList, LongDatasetsUseTheExtendedLength) {
  TPxIPTCInfoList AList;
  std::string Caption(40000, 'a');
  AList.AddString(2, 120, Caption);
  std::vector<uint8_t> AB = AList.SaveToBuffer(false);
  // The dataset starts at index 7, behind the record version, so its length field is at 10. 40000
  // does not fit in 15 bits; the high bit is set instead and the low part says that four length
  // bytes follow.
  EXPECT_EQ(AB[10], 0x80);
  EXPECT_EQ(AB[11], 0x04);
  TPxIPTCInfoList ABack;
  ASSERT_TRUE(ABack.LoadFromBuffer(AB.data(), static_cast<int>(AB.size())));
  ASSERT_EQ(ABack.Count(), 2);  // the record version the bare form starts with, and the caption
  EXPECT_EQ(ABack.DatasetOf(0), 0);
  EXPECT_EQ(ABack.DatasetOf(1), 120);
  EXPECT_EQ(ABack.DataOf(1).size(), 40000u);
}

TEST(IPTCInfoList, FindsTheIPTCResourceBehindOtherResources) {
  std::string AB("Photoshop 3.0", 14);
  // The resource in front has 12 bytes of header and a size of 0x10, so the reader must skip 16
  // data bytes to reach the next 8BIM.
  AB += std::string("8BIM\x03\xED\0\0\0\0\0\x10", 12) + std::string(16, '\x01');  // a resolution resource
  AB += std::string("8BIM\x04\x04\0\0\0\0\0\x0A", 12);
  AB += std::string("\x1C\x02\x05\0\x05Titel", 10);
  TPxIPTCInfoList AList;
  ASSERT_TRUE(AList.LoadFromBuffer(AB.data(), static_cast<int>(AB.size())));
  EXPECT_EQ(AList.StringOf(0), "Titel");
}

TEST(IPTCInfoList, StopsQuietlyAtDamage) {
  struct TCase {
    std::string Bytes;
    int Datasets;
  };
  // The second row's literal is split because the letters A and b would otherwise be taken as
  // further digits of the hex escape. In the row with three tag bytes, the last one starts the
  // dataset and the others are passed over.
  const TCase Cases[] = {
      {std::string("\x1C\x02\x05\0\x05Tit", 8), 0},  // data runs past the end
      {std::string("\x1C\x02\x05\0\x02"
                   "Ab\x1C\x02\x06\0\x09xy",
                   14),
       1},                                                      // second one cut
      {std::string("\x1C\x02\x05\x80\x04\0\0", 7), 0},          // extended length cut
      {std::string("junk\x1C\x1C\x1C\x02\x05\0\x01Z", 12), 1},  // a run of tag bytes
      {std::string("Photoshop 3.0 without resource", 30), 0},
  };
  for (const TCase& AC : Cases) {
    TPxIPTCInfoList AList;
    AList.LoadFromBuffer(AC.Bytes.data(), static_cast<int>(AC.Bytes.size()));
    EXPECT_EQ(AList.Count(), AC.Datasets) << AC.Bytes.size();
  }
  TPxIPTCInfoList AList;
  EXPECT_FALSE(AList.LoadFromBuffer("x", 0));
  // A load that took nothing leaves the changed flag true, unlike the successful load above, which
  // leaves it false.
  EXPECT_TRUE(AList.UserChanged());
}

TEST(DICOMTags, KeepsTwoCharacterVRsAndTerminatedCopies) {
  TPxDICOMTags ATags;
  // A VR of three characters is not cut to two; the tag is kept with an empty VR.
  ATags.AddTag(0x0010, 0x0010, "PNX", "Muster", 6);
  ATags.AddTag(0x0028, 0x0010, "US", nullptr, -1);
  ATags.AddTag(0x0008, 0x0060, "CS", "MR", 2);
  EXPECT_EQ(ATags.Tag(0)->VRText(), "");
  EXPECT_EQ(ATags.Tag(1)->DataLength, 0u);
  EXPECT_EQ(ATags.Tag(1)->Bytes(), nullptr);
  TPxDICOMTags ACopy;
  ACopy.Assign(&ATags);
  ASSERT_EQ(ACopy.Count(), 3);
  EXPECT_EQ(ACopy.Tag(2)->VRText(), "CS");
  // Two bytes were given and three are held: the extra zero lets the data be read as a C string,
  // while DataLength is the count to use for its size.
  ASSERT_EQ(ACopy.Tag(2)->Data.size(), 3u);
  EXPECT_STREQ(reinterpret_cast<const char*>(ACopy.Tag(2)->Bytes()), "MR");
  EXPECT_EQ(ACopy.IndexOf(0x0028, 0x0010), 1);
  EXPECT_EQ(ACopy.Tag(3), nullptr);
}

TEST(IOHelpers, YCbCrKernelAndVersion) {
  // 128 is the neutral value of both colour parts, so the brightness comes through unchanged in
  // all three channels.
  EXPECT_EQ(YCbCrToTRGB(128, 128, 128), (TRGB{128, 128, 128}));
  EXPECT_EQ(YCbCrToTRGB(255, 128, 255), (TRGB{255, 164, 255}));  // red clamps, green 255 - 0.71414 x 127
  EXPECT_EQ(YCbCrToTRGB(0, 128, 0), (TRGB{0, 91, 0}));
  EXPECT_EQ(PxGetWindowsVersion(), 8);
}

TEST(IOHelpers, GrayPalettesOfSystemBitmaps) {
  TBitmap AB;
  AB.SetPixelFormat(pf8bit);
  AB.SetSize(2, 2);
  SetBitmapGrayPalette(AB);
  EXPECT_TRUE(IsBitmapGrayPalette(AB));
  QList<QRgb> ATable = AB.ColorTable();
  // ATable is a copy, so the change takes effect with SetColorTable. A difference of one step in
  // one channel is enough to make the palette no longer gray.
  ATable[5] = qRgb(5, 5, 6);
  AB.SetColorTable(ATable);
  EXPECT_FALSE(IsBitmapGrayPalette(AB));
  TPxBitmap Px(2, 2, px8p);
  CopyBitmapPaletteToPxBitmap(AB, Px);
  // TRGB lists blue first, so red 5, green 5, blue 6 reads back as 6, 5, 5.
  EXPECT_EQ(Px.GetPaletteEntry(5), (TRGB{6, 5, 5}));
  EXPECT_EQ(Px.GetPaletteEntry(200), (TRGB{200, 200, 200}));
  EXPECT_EQ(GetClipboardFormatByName("RASTER RAW FORMAT"), 0u);  // no clipboard without a GUI application
}

}  // namespace
}  // namespace vindral
