/*
 * Expands one row list twice under different macros: first into declarations of the codec
 * factories, then into a constant array. The lookups scan that array and hand out pointers into
 * it, which stay valid for the whole run. The detection chain is a filtered, sorted view of the
 * same rows, made on its first use.
 */
#include "imaging/io/BuiltInFormats.h"

#include <algorithm>
#include <vector>

#include "imaging/io/FileFormats.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/IOParamsTypes.h"

namespace vindral {

// The factories, defined in each codec's own file under imaging/formats/.
#define PX_FORMAT(Id, Factory, ...) std::unique_ptr<TPxImageCodec> Factory();
// These rows have no factory to declare; the table below gives them a null one.
#define PX_APP_FORMAT(...)
#include "imaging/io/BuiltInFormats.inc"
#undef PX_FORMAT
#undef PX_APP_FORMAT

namespace {

constexpr uint16_t kNoPages = 0;
constexpr bool kRead = true, kNoRead = false, kWrite = true, kNoWrite = false;
constexpr bool kStreamSaver = true, kNoStreamSaver = false;

constexpr TPxBuiltInFormat kFormats[] = {
#define PX_FORMAT(Id, Factory, ...) {Id, Factory, __VA_ARGS__},
#define PX_APP_FORMAT(Id, ...) {Id, nullptr, __VA_ARGS__},
#include "imaging/io/BuiltInFormats.inc"
#undef PX_FORMAT
#undef PX_APP_FORMAT
};

}  // namespace

std::span<const TPxBuiltInFormat> BuiltInFormatTable() {
  return kFormats;
}

const TPxBuiltInFormat* BuiltInFormatRow(int FileType) {
  for (const TPxBuiltInFormat& ARow : kFormats)
    if (ARow.FileType == FileType) return &ARow;
  return nullptr;
}

bool FormatHas(int FileType, uint16_t Traits) {
  const TPxBuiltInFormat* ARow = BuiltInFormatRow(FileType);
  // One shared bit is enough: asking for ftLoadCounts | ftMediaCounts (2 | 8 = 10) accepts a row
  // that has only ftMediaCounts.
  return ARow && (ARow->Traits & Traits) != 0;
}

const TPxBuiltInFormat* FindBuiltInFormat(int FileType) {
  const TPxBuiltInFormat* ARow = BuiltInFormatRow(FileType);
  return ARow && ARow->Description ? ARow : nullptr;
}

std::span<const TPxBuiltInFormat* const> DetectionChain() {
  static const std::vector<const TPxBuiltInFormat*> AChain = [] {
    std::vector<const TPxBuiltInFormat*> AOut;
    for (const TPxBuiltInFormat& ARow : kFormats)
      if (ARow.DetectOrder > 0 && (ARow.Probe || ARow.Factory)) AOut.push_back(&ARow);
    // Stable, so rows with the same DetectOrder keep their table order.
    std::stable_sort(AOut.begin(), AOut.end(), [](const TPxBuiltInFormat* A, const TPxBuiltInFormat* B) {
      return A->DetectOrder < B->DetectOrder;
    });
    return AOut;
  }();
  return AChain;
}

}  // namespace vindral
