#pragma once
// What one render kernel call draws: the clipped destination area, the
// source origin, the row and column tables and the blending.

#include <cstdint>
#include <vector>

namespace vindral {

class TPxBitmap;

struct TPxRenderJob {
  TPxBitmap* Dest = nullptr;
  const std::vector<uint8_t*>* Rows = nullptr;  // the destination's rows
  int YStep = 16384, XStep = 16384;             // 14-bit source steps per destination pixel
  int FirstRow = 0, LastRow = -1, FirstCol = 0, LastCol = -1;
  int DstX = 0, DstY = 0, SrcX = 0, SrcY = 0;
  const int* Y = nullptr;  // source row of destination row FirstRow + i (nullptr: 1:1)
  const int* X = nullptr;  // source column of destination column FirstCol + i (nullptr: 1:1)
  uint8_t Operation = 0;
  bool ReuseRows = false;
  const uint8_t* ConstantAlpha = nullptr;  // source-width bytes of Transparency
  bool UseAlphaChannel = false;
  int Transparency = 255;
};

}  // namespace vindral
