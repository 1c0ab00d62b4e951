#pragma once
// The show data file (".vpf") the outside player reads: an 88-byte header
// with every setting, the title and info texts, the chosen button set's
// bytes, an index of the pictures, their names and, per picture, a thumbnail
// and the picture as zlib-compressed JPEG files. All numbers little-endian;
// offsets count from the file's first byte and are signed 32-bit.

#include <cstdint>
#include <functional>
#include <string>

#include "player/designer/SlideProject.h"

namespace vindral {

class TRasterIO;

// The header as the file holds it.
struct TShowHeader {
  int32_t ImageCount = 0;
  int32_t ImageSizeX = 0;
  int32_t ImageSizeY = 0;
  int32_t StartView = 0;
  bool TitleUse = false;
  int32_t TitleSize = 0;
  int32_t TitleColor = 0;
  bool TitleShadow = false;
  int32_t TitleShadowColor = 0;
  bool PreviewUse = false;
  int32_t PreviewSize = 0;
  bool PreviewBorder = false;
  int32_t PreviewBorderColor = 0;
  bool PreviewShadow = false;
  bool PreviewName = false;
  bool PreviewDate = false;
  bool SlideshowUse = false;
  int32_t SlideshowType = 0;
  int32_t SlideshowDelay = 0;
  int32_t SlideshowTime = 0;
  bool SlideshowBorder = false;
  int32_t SlideshowBorderColor = 0;
  bool SlideshowShadow = false;
  bool SlideshowName = false;
  bool SlideshowDate = false;
  int32_t BackgroundColor = 0;
  bool BackgroundImage = false;
  bool BackgroundTiled = false;
};
constexpr int ShowHeaderSize = 88;
constexpr int ShowIndexEntrySize = 16;

struct TShowIndexEntry {
  double PictureDate = 0;  // days since 30.12.1899, local time, 2-second steps
  int32_t ThumbOffset = 0;
  int32_t PictureOffset = 0;
};

TShowHeader ShowHeaderOf(const TSlideProject& Project);
// The 88 bytes of a header, gaps zero.
std::string EncodeShowHeader(const TShowHeader& Header);
std::string EncodeShowIndexEntry(const TShowIndexEntry& Entry);

// The size a picture of Width × Height gets: the thumbnail's longer side is
// PreviewSize (smaller pictures grow); a picture larger than MaxW × MaxH
// shrinks to fit, one that fits stays as it is.
void ThumbnailSize(int Width, int Height, int PreviewSize, int& NewWidth, int& NewHeight);
bool FitPictureSize(int Width, int Height, int MaxWidth, int MaxHeight, int& NewWidth, int& NewHeight);

// A picture's last-write time in the index: 0 when the file is not there.
double ShowPictureDate(const std::string& FileName);

// A sink of the show data that counts its offsets and refuses to grow
// beyond what a signed 32-bit offset reaches.
class TShowWriter {
 public:
  explicit TShowWriter(std::FILE* File) : FFile(File) {}
  bool Write(const void* Data, std::size_t Size);
  bool Write(const std::string& Bytes) { return Write(Bytes.data(), Bytes.size()); }
  int64_t Position() const { return FPosition; }
  bool Seek(int64_t Position);
  // For tests: the limit the offsets may reach (2^31 - 1 unless lowered).
  void SetLimit(int64_t Limit) { FLimit = Limit; }

 private:
  std::FILE* FFile;
  int64_t FPosition = 0;
  int64_t FEnd = 0;
  int64_t FLimit = 0x7FFFFFFF;
};

// A text: signed 16-bit length and the Windows-1252 bytes; false for a text
// longer than 32767 bytes.
bool WriteText(TShowWriter& Stream, const std::string& Text);
// The IO object's image as a JPEG with its current parameters, deflated at
// level 9, behind a signed 32-bit length.
bool WriteImageBlob(TShowWriter& Stream, TRasterIO& IO);

struct TShowBuildOptions {
  std::string ProgramFolder;  // where the button sets lie
  std::function<void(const std::string& Status)> OnStatus;
  int64_t SizeLimit = 0x7FFFFFFF;
};

// Writes the show data of Project (saved at ProjectPath) to ProjectPath
// with ".vpf". Nothing is left behind on failure: the data is written to a
// temporary file beside it and renamed at the end. On failure Error is
// "Kann Diashow nicht erstellen!".
bool BuildShowData(const TSlideProject& Project, const std::string& ProjectPath, const TShowBuildOptions& Options,
                   std::string* Error = nullptr);

// The button set file of index Set in Folder ("Granite.set"); empty when
// Set names no set.
std::string ButtonSetFile(const std::string& Folder, int Set);

}  // namespace vindral
