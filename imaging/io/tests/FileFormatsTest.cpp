/*
 * Checks how the list of file format entries is built, searched and changed, using fake codecs in
 * place of real ones. An entry exists for a built-in format while a codec for its type is
 * registered, so the tests steer the list through the codec table. Both the list and the table are
 * shared by the whole process, which is why registrations are scoped objects and the tests rebuild
 * or restore what they change. Lookups by extension, by type and by index are then compared with
 * the expected entries.
 */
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

// The order matters, not just the set: the list is compared with this array index by index. It is
// not numeric, for example 21 comes sixth and 16 comes before 13.
const int kBuiltInOrder[] = {1,  2,  3,  4,  5,  21, 6,  7,  8,  28, 9,  10, 11,
                             12, 16, 13, 14, 17, 18, 19, 20, 24, 25, 26, 27, 29};

// Stands a fake codec in for every built-in format, with a freshly built registry.
struct TAllFormats {
  // Destroying these puts back the codecs they displaced. The ids are distinct, so the order of
  // destruction makes no difference.
  std::vector<std::unique_ptr<TCodecRegistration>> Codecs;
  TAllFormats() {
    FreeFileFormats();
    for (int AId : kBuiltInOrder)
      Codecs.push_back(std::make_unique<TCodecRegistration>(std::make_shared<TFakeCodec>(AId)));
    // Registering a codec can itself bring in an entry, as the last test shows, so the list is
    // emptied again before the built-in entries are added.
    FreeFileFormats();
    RegisterBuiltInFormats();
  }
};

TEST(FileFormats, OnlyFormatsWithACodecHaveEntries) {
  std::vector<std::shared_ptr<TPxImageCodec>> Real;  // put back at the end
  for (int AId : kBuiltInOrder)
    if (auto ACodec = FindImageCodec(AId)) {
      // The shared pointer keeps the codec alive while the table no longer holds it.
      Real.push_back(ACodec);
      UnregisterImageCodec(AId);
    }
  FreeFileFormats();
  EXPECT_EQ(FileFormatCount(), 0);
  EXPECT_EQ(GetFileFormatInfoByExt("bmp"), nullptr);
  {
    // The loop above left no BMP codec, so this registration has no predecessor and its destructor
    // unregisters the type. The check after the block depends on that.
    TCodecRegistration Bmp(std::make_shared<TFakeCodec>(ioBMP, false));
    const TPxFileFormatInfo* AInfo = GetFileFormatInfoByExt(".bmp");
    ASSERT_NE(AInfo, nullptr);
    EXPECT_EQ(AInfo->FileType, ioBMP);
    EXPECT_TRUE(AInfo->BuiltIn);
    EXPECT_TRUE(static_cast<bool>(AInfo->ReadProc));
    EXPECT_FALSE(static_cast<bool>(AInfo->WriteProc));  // the codec cannot write
    EXPECT_EQ(AInfo->PreviewPages, ppBMP);
  }
  EXPECT_EQ(GetFileFormatInfo(ioBMP), nullptr);  // the codec is gone, so is its entry
  for (auto& ACodec : Real) RegisterImageCodec(ACodec);
}

TEST(FileFormats, BuiltInEntriesFollowTheFormatList) {
  TAllFormats All;
  ASSERT_EQ(FileFormatCount(), 26);  // the HD Photo entry too: its codec is there
  for (int AI = 0; AI < 26; ++AI) EXPECT_EQ(FileFormatAt(AI)->FileType, kBuiltInOrder[AI]);
  EXPECT_EQ(GetFileFormatInfo(ioCUR)->Description, "Windows Cursor");
  EXPECT_FALSE(static_cast<bool>(GetFileFormatInfo(ioCUR)->WriteProc));  // cursors are only read
  EXPECT_FALSE(static_cast<bool>(GetFileFormatInfo(ioPDF)->ReadProc));   // PDF is only written
  TBytesStream Bmp("BM");
  EXPECT_FALSE(GetFileFormatInfo(ioBMP)->TryProc(Bmp, ioBMP));  // built-in entries leave content to detection
}

TEST(FileFormats, ExtensionsLookUpWithoutCaseOrDot) {
  TAllFormats All;
  struct TCase {
    const char* Ext;
    int FileType;
  };
  // A type of 0 stands for "no entry found", because the loop maps a null result to 0.
  const TCase Cases[] = {{"jpg", ioJPEG}, {".JPG", ioJPEG}, {"Jpe", ioJPEG}, {"tga", ioTGA}, {"pix", ioTGA},
                         {"nef", ioRAW},  {"V2", ioDICOM},  {"wdp", ioHDP},  {"win", 0},     {"", 0}};
  for (const TCase& AC : Cases) {
    const TPxFileFormatInfo* AInfo = GetFileFormatInfoByExt(AC.Ext);
    EXPECT_EQ(AInfo ? AInfo->FileType : 0, AC.FileType) << AC.Ext;
  }
}

TEST(FileFormats, ExtensionCountsAndItems) {
  TAllFormats All;
  EXPECT_EQ(GetFileFormatExtCount(ioBMPRAW), 0);
  EXPECT_EQ(GetFileFormatExtCount(ioRAW), 13);
  EXPECT_EQ(GetFileFormatExtCount(ioTIFF), 6);
  EXPECT_EQ(GetFileFormatExt(ioTIFF, 5), "XIF");
  // Six extensions have the indexes 0 to 5, so 6 is the first one past the end and yields an empty
  // text.
  EXPECT_EQ(GetFileFormatExt(ioTIFF, 6), "");
  EXPECT_EQ(GetFileFormatExt(ioTIFF, 0), "TIF");
  EXPECT_EQ(GetFileFormatExt(4711, 0), "");

  // An empty item ends the count.
  auto Odd = std::make_unique<TPxFileFormatInfo>();
  Odd->FileType = 5000;
  // Counting stops at the gap between the two semicolons, so the result is 1 and BBB is not
  // reached.
  Odd->Extensions = "AAA;;BBB";
  AddFileFormat(std::move(Odd));
  EXPECT_EQ(GetFileFormatExtCount(5000), 1);
}

TEST(FileFormats, RemovingAnEntryForgetsItsExtensions) {
  TAllFormats All;
  ASSERT_NE(GetFileFormatInfoByExt("nef"), nullptr);
  RemoveFileFormat(ioRAW);
  EXPECT_EQ(GetFileFormatInfoByExt("nef"), nullptr);
  RemoveFileFormat(ioRAW);  // nothing left to remove
  EXPECT_EQ(FileFormatCount(), 25);
}

TEST(FileFormats, TheFirstEntryWinsASharedExtension) {
  TAllFormats All;
  auto Plugin = std::make_unique<TPxFileFormatInfo>();
  Plugin->FileType = ioPlugInFirst;
  Plugin->Extensions = "JPG;JXX";
  const int AIndex = AddFileFormat(std::move(Plugin));
  // The 26 built-in entries occupy 0 to 25, so an added entry lands behind them. That position is
  // why JPG still finds the JPEG entry, while JXX, which no earlier entry has, finds the plug-in.
  EXPECT_EQ(AIndex, 26);
  EXPECT_EQ(GetFileFormatInfoByExt("jpg")->FileType, ioJPEG);
  EXPECT_EQ(GetFileFormatInfoByExt("jxx")->FileType, ioPlugInFirst);
}

TEST(FileFormats, TheGIFEntryFollowsTheLZWCoders) {
  TAllFormats All;
  // The coders are globals, so they are saved here and put back below, followed by a second update
  // so that the entry matches them again.
  const TGIFLZWDecoder Decoder = DefaultGIFLZWDecoder;
  const TGIFLZWEncoder Encoder = DefaultGIFLZWEncoder;
  DefaultGIFLZWDecoder = [](TStream&, int, int, uint8_t*, bool) {};
  DefaultGIFLZWEncoder = nullptr;
  UpdateGIFEntry();
  EXPECT_TRUE(static_cast<bool>(GetFileFormatInfo(ioGIF)->ReadProc));
  // The fake GIF codec says it can write, so the missing writer is due to the null encoder.
  EXPECT_FALSE(static_cast<bool>(GetFileFormatInfo(ioGIF)->WriteProc));
  DefaultGIFLZWDecoder = Decoder;
  DefaultGIFLZWEncoder = Encoder;
  UpdateGIFEntry();
}

TEST(FileFormats, CodecsOfOtherFormatsBringTheirOwnEntryAndRecogniser) {
  auto ACodec = std::make_shared<TFakeCodec>();
  TCodecRegistration Fake(ACodec);
  const TPxFileFormatInfo* AInfo = GetFileFormatInfoByExt("fke");
  ASSERT_NE(AInfo, nullptr);
  EXPECT_EQ(AInfo->FileType, testing::kFakeFileType);
  EXPECT_EQ(AInfo->Description, "Fake Bitmap");
  TBytesStream AImage(testing::FakeImageBytes(1, 1)), AOther("not an image");
  // Unlike the built-in entries, whose TryProc declines even matching content, this one answers
  // from the stream itself.
  EXPECT_TRUE(AInfo->TryProc(AImage, AInfo->FileType));
  EXPECT_FALSE(AInfo->TryProc(AOther, AInfo->FileType));
}

}  // namespace
}  // namespace vindral
