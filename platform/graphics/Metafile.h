#pragma once
// TMetafile: a Windows metafile (WMF, with or without the placeable header)
// or enhanced metafile (EMF), loaded into memory and played onto a canvas by
// our own record player. Every record's length, every count and every
// object index is checked against the data before it is used; a record that
// does not fit ends the playback, records the player does not know are
// skipped.

#include <QPainter>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Types.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TMetafile {
 public:
  TMetafile() = default;

  // Reads from the stream's position; raises EInvalidGraphic for data that
  // is no metafile (the metafile is then empty).
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const std::string& FileName);
  void LoadFromBytes(const uint8_t* Data, size_t Size);
  void Clear();

  bool Empty() const { return FData.empty(); }
  bool Enhanced() const { return FEnhanced; }
  // The picture's size in pixels at 96 pixels per inch.
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetWidth(int Value) { FWidth = Value; }
  void SetHeight(int Value) { FHeight = Value; }

  // Plays the records stretched into Dest, without antialiasing.
  void Draw(TCanvas& Canvas, const TRect& Dest) const;
  void Play(QPainter& Painter, const QRect& Dest) const;

 private:
  std::vector<uint8_t> FData;
  bool FEnhanced = false;
  int FWidth = 0, FHeight = 0;
  // Where the records start, and the picture's frame: the placeable bounds
  // in logical units (WMF) or the frame in reference-device pixels (EMF).
  size_t FRecords = 0;
  double FFrameLeft = 0, FFrameTop = 0, FFrameWidth = 0, FFrameHeight = 0;
  int FObjectCount = 0;
};

}  // namespace vindral
