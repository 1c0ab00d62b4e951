#pragma once
// TPxICC: one ICC colour profile (the raw bytes as found in a file, or the
// sRGB profile) and colour transforms of pixel rows from this profile to
// another, on Little CMS 2.
//
// Row formats of Transform (each pixel goes through four 16-bit channels,
// 8-bit values scaled by 257):
//   0 R, G, B bytes          1 B, G, R bytes            2 C, M, Y, K inverted (255 no ink)
//   3 C, M, Y, K bytes       4 L, a, b of a pxCIELab pixel (a, b signed)
//   5 gray byte              6 R, G, B words (little-endian)
//   7 R, G, B words (big-endian)                          8 three bytes of a 3-channel space
// The same codes serve as output formats. Source rows are never changed.
//
// A transform made once is only read afterwards, so one TPxICC may convert
// rows in several threads as long as the formats stay the same.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/model/PxTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TPxBitmap;

class TPxICC : public TObject {
 public:
  TPxICC() = default;
  ~TPxICC() override { Clear(); }
  TPxICC(const TPxICC&) = delete;
  TPxICC& operator=(const TPxICC&) = delete;
  std::string ClassName() const override { return "TPxICC"; }

  void LoadFromBuffer(const void* Buffer, int64_t Size);
  void LoadSystemSRGB();
  void Assign(const TPxICC* Source);
  void Clear();
  bool IsValid() const { return FProfile != nullptr; }
  // The raw bytes, preceded by their 4-byte length unless RawOnly.
  void SaveToStream(TStream& Stream, bool RawOnly);
  const std::vector<uint8_t>& Raw() const { return FRaw; }
  bool IsSystemSRGB() const { return FSystemSrgb; }
  const std::string& Description() const { return FDescription; }
  const std::string& Notice() const { return FNotice; }
  // Set when a transform was used and freed: the image no longer needs this profile.
  bool Applied() const { return FApplied; }
  void SetApplied(bool Value) { FApplied = Value; }

  bool HasTransform() const { return FTransform != nullptr; }
  void FreeTransform();
  // Converts Count pixels of Source (InputFormat) into Dest (OutputFormat)
  // from this profile to Target; True when a transform exists.
  bool Transform(TPxICC& Target, int InputFormat, int Count, void* Dest, const void* Source, int Flags, int Intent,
                 int OutputFormat);
  // Converts the whole image between px8g, px24RGB, pxCMYK, pxRGB48 and
  // pxCIELab from this profile to Target; False for other formats.
  bool ConvertBitmap(TPxBitmap& Bitmap, TPxPixelFormat TargetPixelFormat, TPxICC& Target);

 private:
  void Open();
  void ReadTexts();
  bool Prepare(TPxICC& Target, int InputFormat, int Flags, int Intent, int OutputFormat);

  std::vector<uint8_t> FRaw;
  bool FSystemSrgb = false;
  void* FProfile = nullptr;    // cmsHPROFILE
  void* FTransform = nullptr;  // cmsHTRANSFORM
  int FInputFormat = -1, FOutputFormat = -1, FIntent = -1, FLags = -1;
  const void* FTargetProfile = nullptr;
  bool FApplied = false;
  std::string FDescription, FNotice;
  std::mutex FLock;  // guards making and freeing the transform
};

}  // namespace vindral
