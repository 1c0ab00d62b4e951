#pragma once
// Making a picture's thumbnail from its file, and the thumbnail's JPEG form
// in the cache. Safe to call on several threads at once.

#include <memory>
#include <string>

#include "imaging/model/PxBitmap.h"

namespace vindral {

// The size of the thumbnail of a Width x Height picture: the longer side
// becomes 80 when it is longer, the other follows; never enlarged.
void ThumbnailSize(int Width, int Height, int& ThumbWidth, int& ThumbHeight);

struct TThumbnailResult {
  bool Loaded = false;  // false: the readers rejected the file (0 x 0)
  int32_t Width = 0, Height = 0, Dpi = 0;
  std::unique_ptr<TPxBitmap> Thumbnail = std::make_unique<TPxBitmap>();
};

struct TThumbnailOptions {
  // A JPEG is decoded at the smallest DCT scale that still covers the
  // thumbnail; the sizes reported are the file's own.
  bool ReducedJPEG = true;
};

TThumbnailResult BuildThumbnail(const std::string& Path, const TThumbnailOptions& Options = {});

// The thumbnail as the cache stores it: JPEG, quality 25, fast integer
// DCT, standard Huffman tables, no smoothing, baseline. "" for an empty one.
std::string ThumbnailToJPEG(TPxBitmap& Thumbnail);
// False when Bytes is no readable JPEG.
bool ThumbnailFromJPEG(const std::string& Bytes, TPxBitmap& Thumbnail);

}  // namespace vindral
