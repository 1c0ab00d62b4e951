#pragma once
// The pixel and storage types of every image, and the progress record every
// reader, writer and long-running routine takes.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/graphics/Colors.h"
#include "platform/rtl/SysUtils.h"

namespace vindral {

enum TPxPixelFormat : uint8_t {
  pxNull = 0,
  px1g = 1,      // 1 bit, most significant bit first; 1 white, 0 black
  px8p = 2,      // one byte indexing the palette
  px8g = 3,      // one byte of gray; the format of every alpha channel
  px16g = 4,     // one unsigned 16-bit word of gray
  px24RGB = 5,   // TRGB: blue, green, red
  px32f = 6,     // one 32-bit float of gray, 0.0 black to 1.0 white
  pxCMYK = 7,    // TCMYK, stored inverted (255 no ink)
  pxRGB48 = 8,   // TRGB48: red, green, blue words
  pxCIELab = 9,  // TCIELab: L, signed a, signed b
  px32RGB = 10,  // blue, green, red and a fourth byte
};
constexpr int kPixelFormatCount = 11;

// Bits per pixel and channels per pixel, indexed by the format's value.
constexpr int PixelFormatBits[kPixelFormatCount] = {0, 1, 8, 8, 16, 24, 32, 32, 48, 24, 32};
constexpr int PixelFormatChannels[kPixelFormatCount] = {0, 1, 1, 1, 1, 3, 1, 4, 3, 3, 4};

// The format's name as the code spells it ("px24RGB"); "?" outside the table.
const char* PixelFormatName(TPxPixelFormat Format);

enum TPxLocation : uint8_t { pxMemory = 0, pxFile = 1, pxTBitmap = 2 };

#pragma pack(push, 1)
struct TRGB {
  uint8_t b = 0, g = 0, r = 0;
  bool operator==(const TRGB&) const = default;
};
struct TRGB48 {
  uint16_t r = 0, g = 0, b = 0;
  bool operator==(const TRGB48&) const = default;
};
// Cyan, magenta, yellow, black, each stored inverted: 255 no ink, 0 full ink.
struct TCMYK {
  uint8_t c = 0, m = 0, y = 0, k = 0;
  bool operator==(const TCMYK&) const = default;
};
// L* scaled to 0..255 (L* x 255 / 100), a* and b* signed.
struct TCIELab {
  uint8_t l = 0;
  int8_t a = 0, b = 0;
  bool operator==(const TCIELab&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TRGB) == 3 && sizeof(TRGB48) == 6 && sizeof(TCMYK) == 4 && sizeof(TCIELab) == 3);

enum TResampleFilter : uint8_t {
  rfNone = 0,
  rfTriangle = 1,
  rfHermite = 2,
  rfBell = 3,
  rfBSpline = 4,
  rfLanczos3 = 5,
  rfMitchell = 6,
  rfNearest = 7,
  rfLinear = 8,
  rfFastLinear = 9,
  rfBilinear = 10,
  rfBicubic = 11,
  rfProjectBW = 12,
  rfProjectWB = 13,
};

// Access bits of a bitmap's rows held in a temporary file: read the bytes when
// a row is handed out, write them back when it is released.
using TPxAccess = uint8_t;
constexpr TPxAccess pxaRead = 1;
constexpr TPxAccess pxaWrite = 2;
constexpr TPxAccess pxaReadWrite = pxaRead | pxaWrite;

// (Sender, Percent) during long work.
using TPxProgressEvent = std::function<void(TObject* Sender, int Percent)>;
// End-of-work events of the I/O and processing components.
using TPxNotifyEvent = std::function<void(TObject* Sender)>;

// The language of the components' own messages.
enum TMsgLanguage : uint8_t { msSystem = 0, msEnglish = 1, msGerman = 2 };

// The record readers, writers and kernels report progress and failure
// through. After each row they report Trunc(done x PercentPerRow) when the
// callback is set and stop once the flag behind AbortFlag is True; on data
// they cannot handle they set that flag and return.
struct TProgressRec {
  TPxProgressEvent Callback;  // empty: no reports
  TObject* Sender = nullptr;
  double PercentPerRow = 0;
  bool* AbortFlag = nullptr;
  // Where a codec leaves the message of a refusal the user should read (an
  // image over the pixel limit); null when nobody asks.
  std::string* Message = nullptr;

  bool Aborting() const { return AbortFlag && *AbortFlag; }
  void SetAborting() const {
    if (AbortFlag) *AbortFlag = true;
  }
  // Sets the abort flag and keeps the first message given.
  void Refuse(const char* Text) const {
    SetAborting();
    if (Message && Message->empty()) *Message = Text;
  }
  // Keeps the first message given and leaves the abort flag alone: the
  // result is usable, but the user should hear what is missing.
  void Warn(const char* Text) const {
    if (Message && Message->empty()) *Message = Text;
  }
  // Reports Trunc(Done x PercentPerRow) when a callback is set.
  void Report(double Done) const {
    if (Callback) Callback(Sender, static_cast<int>(Done * PercentPerRow));
  }
};

}  // namespace vindral
