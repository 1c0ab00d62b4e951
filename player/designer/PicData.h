#pragma once
// The record every entry of the picture list carries, and how a picture
// file becomes one.

#include <QImage>
#include <string>

namespace vindral {

struct TPicData {
  std::string FileName;
  std::string Description;
  QImage Thumbnail;  // at most 80 × 80
  int OriginalWidth = 0;
  int OriginalHeight = 0;
  int DisplayWidth = 0;
  int DisplayHeight = 0;
  bool Scale = false;  // "Skalieren" instead of "Normal"
  bool Full360 = false;
  std::string Info;
  bool Checked = true;
};

// Reads FileName with the image library and fills the entry; false (and
// the entry untouched) when the file cannot be read as a picture.
bool LoadPicData(const std::string& FileName, TPicData& Data);

}  // namespace vindral
