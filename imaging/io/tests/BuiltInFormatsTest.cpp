// The built-in format table: what a wrong or colliding row would break
// without any one format's tests noticing.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "imaging/io/BuiltInFormats.h"
#include "imaging/io/IOParamsTypes.h"

namespace vindral {
namespace {

std::set<std::string> Items(const char* List) {
  std::set<std::string> AOut;
  std::stringstream AIn(List);
  for (std::string AItem; std::getline(AIn, AItem, ';');)
    if (!AItem.empty()) AOut.insert(AItem);
  return AOut;
}

TEST(BuiltInFormats, EveryCodecIsTheFormatOfItsRowAndPromisesNoMore) {
  std::set<int> AIds;
  for (const TPxBuiltInFormat& ARow : BuiltInFormatTable()) {
    SCOPED_TRACE(ARow.FileType);
    EXPECT_TRUE(AIds.insert(ARow.FileType).second) << "two rows for one id";
    if (!ARow.Factory) continue;
    const std::unique_ptr<TPxImageCodec> ACodec = ARow.Factory();
    ASSERT_NE(ACodec, nullptr);
    EXPECT_EQ(ACodec->FileType(), ARow.FileType);
    // A codec that can do more than its row says is hidden by the registry.
    EXPECT_FALSE(ACodec->CanRead() && !ARow.CanRead);
    EXPECT_FALSE(ACodec->CanWrite() && !ARow.CanWrite);
    // A saver by extension or by stream needs a writer.
    if (*ARow.SaverExtensions || ARow.StreamSaver) EXPECT_TRUE(ACodec->CanWrite());
  }
}

TEST(BuiltInFormats, ExtensionsAndDetectionPlacesBelongToOneFormat) {
  std::map<std::string, int> AOpens, ASaves;
  std::map<int, int> APlaces;
  for (const TPxBuiltInFormat& ARow : BuiltInFormatTable()) {
    SCOPED_TRACE(ARow.FileType);
    for (const std::string& AExt : Items(ARow.Extensions))
      EXPECT_TRUE(AOpens.emplace(AExt, ARow.FileType).second) << AExt << " opens as two formats";
    for (const std::string& AExt : Items(ARow.SaverExtensions))
      EXPECT_TRUE(ASaves.emplace(AExt, ARow.FileType).second) << AExt << " saves as two formats";
    if (ARow.DetectOrder > 0) {
      EXPECT_TRUE(ARow.Probe || ARow.Factory) << "a place in the chain without a test";
      EXPECT_TRUE(APlaces.emplace(ARow.DetectOrder, ARow.FileType).second) << "two probes at one place";
    }
    // Lists are upper case, as the registry compares them.
    for (const char* AC = ARow.Extensions; *AC; ++AC) EXPECT_FALSE(*AC >= 'a' && *AC <= 'z') << ARow.Extensions;
    for (const char* AC = ARow.SaverExtensions; *AC; ++AC)
      EXPECT_FALSE(*AC >= 'a' && *AC <= 'z') << ARow.SaverExtensions;
  }
  // A file saved by extension opens again as the same format, except where
  // the format reads another extension list (Targa's "WIN").
  for (const auto& [ext, fileType] : ASaves)
    if (ext != "WIN") EXPECT_EQ(AOpens[ext], fileType) << ext;
}

TEST(BuiltInFormats, TheChainRunsInItsPlacesAndCameraRawComesLast) {
  const auto AChain = DetectionChain();
  ASSERT_FALSE(AChain.empty());
  for (size_t AI = 1; AI < AChain.size(); ++AI) EXPECT_LT(AChain[AI - 1]->DetectOrder, AChain[AI]->DetectOrder);
  // TIFF-structured camera files are TIFF files first: raw is tried only
  // after every other test and the plug-ins' recognisers.
  EXPECT_EQ(AChain.back()->FileType, ioRAW);
  EXPECT_GE(AChain.back()->DetectOrder, kDetectAfterRecognisers);
  EXPECT_EQ(FindBuiltInFormat(ioAVI), nullptr);  // no registry entry
  ASSERT_NE(BuiltInFormatRow(ioAVI), nullptr);
  EXPECT_NE(BuiltInFormatRow(ioAVI)->Factory, nullptr);
}

}  // namespace
}  // namespace vindral
