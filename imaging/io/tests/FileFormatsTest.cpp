#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FakeCodecs.h"
#include "imaging/io/FileFormats.h"
#include "imaging/io/IOParamsTypes.h"

namespace vindral {
namespace {

using testing::TCodecRegistration;
using testing::TFakeCodec;

const int kBuiltInOrder[] = {1,  2,  3,  4,  5,  21, 6,  7,  8,  28, 9,  10, 11,
                             12, 16, 13, 14, 17, 18, 19, 20, 24, 25, 26, 27, 29};

// Stands a fake codec in for every built-in format, with a freshly built registry.
struct TAllFormats {
  std::vector<std::unique_ptr<TCodecRegistration>> Codecs;
  TAllFormats() {
    FreeFileFormats();
    for (int id : kBuiltInOrder)
      Codecs.push_back(std::make_unique<TCodecRegistration>(std::make_shared<TFakeCodec>(id)));
    FreeFileFormats();
    RegisterBuiltInFormats();
  }
};

TEST(FileFormats, OnlyFormatsWithACodecHaveEntries) {
  std::vector<std::shared_ptr<TPxImageCodec>> real;  // put back at the end
  for (int id : kBuiltInOrder)
    if (auto codec = FindImageCodec(id)) {
      real.push_back(codec);
      UnregisterImageCodec(id);
    }
  FreeFileFormats();
  EXPECT_EQ(FileFormatCount(), 0);
  EXPECT_EQ(GetFileFormatInfoByExt("bmp"), nullptr);
  {
    TCodecRegistration bmp(std::make_shared<TFakeCodec>(ioBMP, false));
    const TPxFileFormatInfo* info = GetFileFormatInfoByExt(".bmp");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->FileType, ioBMP);
    EXPECT_TRUE(info->BuiltIn);
    EXPECT_TRUE(static_cast<bool>(info->ReadProc));
    EXPECT_FALSE(static_cast<bool>(info->WriteProc));  // the codec cannot write
    EXPECT_EQ(info->PreviewPages, ppBMP);
  }
  EXPECT_EQ(GetFileFormatInfo(ioBMP), nullptr);  // the codec is gone, so is its entry
  for (auto& codec : real) RegisterImageCodec(codec);
}

TEST(FileFormats, BuiltInEntriesFollowTheFormatList) {
  TAllFormats all;
  ASSERT_EQ(FileFormatCount(), 26);  // the HD Photo entry too: its codec is there
  for (int i = 0; i < 26; ++i) EXPECT_EQ(FileFormatAt(i)->FileType, kBuiltInOrder[i]);
  EXPECT_EQ(GetFileFormatInfo(ioCUR)->Description, "Windows Cursor");
  EXPECT_FALSE(static_cast<bool>(GetFileFormatInfo(ioCUR)->WriteProc));  // cursors are only read
  EXPECT_FALSE(static_cast<bool>(GetFileFormatInfo(ioPDF)->ReadProc));   // PDF is only written
  TBytesStream bmp("BM");
  EXPECT_FALSE(GetFileFormatInfo(ioBMP)->TryProc(bmp, ioBMP));  // built-in entries leave content to detection
}

TEST(FileFormats, ExtensionsLookUpWithoutCaseOrDot) {
  TAllFormats all;
  struct TCase {
    const char* Ext;
    int FileType;
  };
  const TCase cases[] = {{"jpg", ioJPEG}, {".JPG", ioJPEG}, {"Jpe", ioJPEG}, {"tga", ioTGA}, {"pix", ioTGA},
                         {"nef", ioRAW},  {"V2", ioDICOM},  {"wdp", ioHDP},  {"win", 0},     {"", 0}};
  for (const TCase& c : cases) {
    const TPxFileFormatInfo* info = GetFileFormatInfoByExt(c.Ext);
    EXPECT_EQ(info ? info->FileType : 0, c.FileType) << c.Ext;
  }
}

TEST(FileFormats, ExtensionCountsAndItems) {
  TAllFormats all;
  EXPECT_EQ(GetFileFormatExtCount(ioBMPRAW), 0);
  EXPECT_EQ(GetFileFormatExtCount(ioRAW), 13);
  EXPECT_EQ(GetFileFormatExtCount(ioTIFF), 6);
  EXPECT_EQ(GetFileFormatExt(ioTIFF, 5), "XIF");
  EXPECT_EQ(GetFileFormatExt(ioTIFF, 6), "");
  EXPECT_EQ(GetFileFormatExt(ioTIFF, 0), "TIF");
  EXPECT_EQ(GetFileFormatExt(4711, 0), "");

  // An empty item ends the count.
  auto odd = std::make_unique<TPxFileFormatInfo>();
  odd->FileType = 5000;
  odd->Extensions = "AAA;;BBB";
  AddFileFormat(std::move(odd));
  EXPECT_EQ(GetFileFormatExtCount(5000), 1);
}

TEST(FileFormats, RemovingAnEntryForgetsItsExtensions) {
  TAllFormats all;
  ASSERT_NE(GetFileFormatInfoByExt("nef"), nullptr);
  RemoveFileFormat(ioRAW);
  EXPECT_EQ(GetFileFormatInfoByExt("nef"), nullptr);
  RemoveFileFormat(ioRAW);  // nothing left to remove
  EXPECT_EQ(FileFormatCount(), 25);
}

TEST(FileFormats, TheFirstEntryWinsASharedExtension) {
  TAllFormats all;
  auto plugin = std::make_unique<TPxFileFormatInfo>();
  plugin->FileType = ioPlugInFirst;
  plugin->Extensions = "JPG;JXX";
  const int index = AddFileFormat(std::move(plugin));
  EXPECT_EQ(index, 26);
  EXPECT_EQ(GetFileFormatInfoByExt("jpg")->FileType, ioJPEG);
  EXPECT_EQ(GetFileFormatInfoByExt("jxx")->FileType, ioPlugInFirst);
}

TEST(FileFormats, TheGIFEntryFollowsTheLZWCoders) {
  TAllFormats all;
  const TGIFLZWDecoder decoder = DefaultGIFLZWDecoder;
  const TGIFLZWEncoder encoder = DefaultGIFLZWEncoder;
  DefaultGIFLZWDecoder = [](TStream&, int, int, uint8_t*, bool) {};
  DefaultGIFLZWEncoder = nullptr;
  UpdateGIFEntry();
  EXPECT_TRUE(static_cast<bool>(GetFileFormatInfo(ioGIF)->ReadProc));
  EXPECT_FALSE(static_cast<bool>(GetFileFormatInfo(ioGIF)->WriteProc));
  DefaultGIFLZWDecoder = decoder;
  DefaultGIFLZWEncoder = encoder;
  UpdateGIFEntry();
}

TEST(FileFormats, CodecsOfOtherFormatsBringTheirOwnEntryAndRecogniser) {
  auto codec = std::make_shared<TFakeCodec>();
  TCodecRegistration fake(codec);
  const TPxFileFormatInfo* info = GetFileFormatInfoByExt("fke");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->FileType, testing::kFakeFileType);
  EXPECT_EQ(info->Description, "Fake Bitmap");
  TBytesStream image(testing::FakeImageBytes(1, 1)), other("not an image");
  EXPECT_TRUE(info->TryProc(image, info->FileType));
  EXPECT_FALSE(info->TryProc(other, info->FileType));
}

}  // namespace
}  // namespace vindral
