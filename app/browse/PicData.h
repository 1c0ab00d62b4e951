#pragma once
// TPicData: the record the browser keeps for every picture of a folder.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/text/DateTime.h"
#include "imaging/model/PxBitmap.h"

namespace vindral {

inline constexpr int kThumbnailSize = 80;

struct TPicData {
  std::string FileName;  // without folder
  // Last-write time in local time, in the 2-second steps of DOS dates.
  TDateTime FileDate = 0;
  int64_t FileSize = 0;
  int32_t Width = 0, Height = 0, Dpi = 0;  // 0 until known
  std::string Project, Author, Source, Title, Content, Desc;
  int32_t ThumbIndex = -1;
  // At most 80 x 80; empty until made.
  std::unique_ptr<TPxBitmap> Thumbnail = std::make_unique<TPxBitmap>();
};

}  // namespace vindral
