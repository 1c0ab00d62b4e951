/*
 * Holds one ICC profile and converts pixels from it to the profile of another object through
 * Little CMS. Loading keeps the raw bytes, opens the profile and reads its texts; Transform then
 * builds or reuses a cached transform and runs the pixels through 16-bit buffers. Small integer
 * codes describe the pixel layouts, and the helper functions must agree on each code. FLock guards
 * the cached transform while it is used or freed.
 */
#include "imaging/model/PxICC.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>

#include "imaging/model/PxBitmap.h"

namespace vindral {

namespace {

// The formats describe the 16-bit buffers between Pack and Unpack, not the caller's pixels; codes
// that differ only in byte order or inversion therefore share one. A result of 0 marks an unknown
// code, which Prepare refuses.
cmsUInt32Number LcmsType(int Code) {
  switch (Code) {
    case 0:
    case 1:
    case 6:
    case 7:
      return TYPE_RGB_16;
    case 2:
    case 3:
      return TYPE_CMYK_16;
    case 4:
      return TYPE_Lab_16;
    case 5:
      return TYPE_GRAY_16;
    case 8:
      // PT_ANY keeps Little CMS from comparing the colour space with the profile, so this code
      // fits any three-channel profile.
      return COLORSPACE_SH(PT_ANY) | CHANNELS_SH(3) | BYTES_SH(2);
    default:
      return 0;
  }
}

// Counts the 16-bit values per pixel in the intermediate buffers, whereas PixelBytes gives the
// stride of the caller's pixels. A new code needs an entry in both.
int Channels(int Code) {
  return Code == 2 || Code == 3 ? 4 : Code == 5 ? 1 : 3;
}

int PixelBytes(int Code) {
  switch (Code) {
    case 2:
    case 3:
      return 4;
    case 5:
      return 1;
    case 6:
    case 7:
      return 6;
    default:
      return 3;
  }
}

// Widens the caller's pixels to the channel order and range that Little CMS expects. An unknown
// code leaves Dst unwritten.
void Pack(int Code, const uint8_t* Src, uint16_t* Dst, int Count) {
  for (int I = 0; I < Count; ++I) {
    switch (Code) {
      case 0:
      case 8:
        // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 128 becomes
        // 0x8080, and the full range is used.
        for (int C = 0; C < 3; ++C) Dst[C] = static_cast<uint16_t>(Src[C] * 257);
        Src += 3;
        break;
      case 1:
        Dst[0] = static_cast<uint16_t>(Src[2] * 257);
        Dst[1] = static_cast<uint16_t>(Src[1] * 257);
        Dst[2] = static_cast<uint16_t>(Src[0] * 257);
        Src += 3;
        break;
      case 2:
        // Code 2 stores its four channels inverted; code 3 has the same layout without the
        // inversion.
        for (int C = 0; C < 4; ++C) Dst[C] = static_cast<uint16_t>((255 - Src[C]) * 257);
        Src += 4;
        break;
      case 3:
        for (int C = 0; C < 4; ++C) Dst[C] = static_cast<uint16_t>(Src[C] * 257);
        Src += 4;
        break;
      case 4:
        // a* and b* are signed bytes; the 16-bit Lab encoding centres them on 128.
        Dst[0] = static_cast<uint16_t>(Src[0] * 257);
        Dst[1] = static_cast<uint16_t>((Src[1] ^ 0x80) * 257);
        Dst[2] = static_cast<uint16_t>((Src[2] ^ 0x80) * 257);
        Src += 3;
        break;
      case 5:
        Dst[0] = static_cast<uint16_t>(Src[0] * 257);
        Src += 1;
        break;
      case 6:
        // Code 6 is already 16-bit in the machine's byte order; code 7 holds the high byte first
        // and is assembled by hand.
        std::memcpy(Dst, Src, 6);
        Src += 6;
        break;
      case 7:
        for (int C = 0; C < 3; ++C) Dst[C] = static_cast<uint16_t>(Src[2 * C] << 8 | Src[2 * C + 1]);
        Src += 6;
        break;
      default:
        return;
    }
    Dst += Channels(Code);
  }
}

// Mirrors Pack code by code, so a change to one needs the matching change in the other. Eight-bit
// results take the high byte without rounding, which exactly undoes the multiplication by 257.
void Unpack(int Code, const uint16_t* Src, uint8_t* Dst, int Count) {
  for (int I = 0; I < Count; ++I) {
    switch (Code) {
      case 0:
      case 8:
        for (int C = 0; C < 3; ++C) Dst[C] = static_cast<uint8_t>(Src[C] >> 8);
        Dst += 3;
        break;
      case 1:
        Dst[0] = static_cast<uint8_t>(Src[2] >> 8);
        Dst[1] = static_cast<uint8_t>(Src[1] >> 8);
        Dst[2] = static_cast<uint8_t>(Src[0] >> 8);
        Dst += 3;
        break;
      case 2:
        for (int C = 0; C < 4; ++C) Dst[C] = static_cast<uint8_t>(255 - (Src[C] >> 8));
        Dst += 4;
        break;
      case 3:
        for (int C = 0; C < 4; ++C) Dst[C] = static_cast<uint8_t>(Src[C] >> 8);
        Dst += 4;
        break;
      case 4:
        Dst[0] = static_cast<uint8_t>(Src[0] >> 8);
        Dst[1] = static_cast<uint8_t>((Src[1] >> 8) ^ 0x80);
        Dst[2] = static_cast<uint8_t>((Src[2] >> 8) ^ 0x80);
        Dst += 3;
        break;
      case 5:
        Dst[0] = static_cast<uint8_t>(Src[0] >> 8);
        Dst += 1;
        break;
      case 6:
        std::memcpy(Dst, Src, 6);
        Dst += 6;
        break;
      case 7:
        for (int C = 0; C < 3; ++C) {
          Dst[2 * C] = static_cast<uint8_t>(Src[C] >> 8);
          Dst[2 * C + 1] = static_cast<uint8_t>(Src[C]);
        }
        Dst += 6;
        break;
      default:
        return;
    }
    Src += Channels(Code);
  }
}

uint32_t BigEndian32(const uint8_t* P) {
  // Each byte is widened before the shift, since a high first byte shifted as a signed int would
  // overflow.
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | uint32_t(P[3]);
}

// A zero-terminated Windows-1252 text inside [p, end) as UTF-8.
std::string TextAt(const uint8_t* P, const uint8_t* End) {
  std::string Out;
  for (; P < End && *P; ++P) {
    // The limit counts output bytes, and bytes from 0x80 up take two of them. A text that would go
    // on past it is dropped whole rather than cut.
    if (Out.size() >= 1000) return std::string();
    if (*P < 0x80) {
      Out += static_cast<char>(*P);
    } else {
      Out += static_cast<char>(0xC0 | (*P >> 6));
      Out += static_cast<char>(0x80 | (*P & 0x3F));
    }
  }
  return Out;
}

}  // namespace

// The former content goes first, so a null or empty buffer leaves the object empty. Buffer must
// not point into this object's own FRaw, which Clear empties.
void TPxICC::LoadFromBuffer(const void* Buffer, int64_t Size) {
  Clear();
  if (!Buffer || Size <= 0) return;
  auto* Bytes = static_cast<const uint8_t*>(Buffer);
  FRaw.assign(Bytes, Bytes + Size);
  Open();
}

void TPxICC::LoadSystemSRGB() {
  Clear();
  FProfile = cmsCreate_sRGBProfile();
  // The built-in profile has no raw bytes. This flag is what lets Assign recreate it in another
  // object.
  FSystemSrgb = FProfile != nullptr;
}

// A null source leaves the object as it is. The cached transform is not taken over; the first
// Transform builds a new one.
void TPxICC::Assign(const TPxICC* Source) {
  if (!Source || Source == this) return;
  if (Source->FSystemSrgb) {
    LoadSystemSRGB();
    return;
  }
  // The copy is made before Clear, so if it throws, the present profile is still intact.
  std::vector<uint8_t> Raw = Source->FRaw;
  Clear();
  FRaw = std::move(Raw);
  if (!FRaw.empty()) Open();
}

void TPxICC::Open() {
  if (FRaw.empty()) return;
  // Little CMS reports problems through a process-wide handler; a refused
  // profile simply stays closed.
  FProfile = cmsOpenProfileFromMem(FRaw.data(), static_cast<cmsUInt32Number>(FRaw.size()));
  // The texts come from the raw bytes alone, so they are read even if Little CMS refused the
  // profile.
  ReadTexts();
}

void TPxICC::ReadTexts() {
  FDescription.clear();
  FNotice.clear();
  const int64_t Size = static_cast<int64_t>(FRaw.size());
  // The tag table follows the 128-byte header: a four-byte count, then entries of 12 bytes from
  // 132 on. Anything this short has no entry.
  if (Size <= 132) return;
  const uint8_t* Data = FRaw.data();
  const uint8_t* End = Data + Size;
  uint32_t Count = std::min<uint32_t>(BigEndian32(Data + 128), 1000);
  for (uint32_t I = 0; I < Count; ++I) {
    // An entry holds signature, offset and length, four bytes each; the third one (I = 2) starts
    // at 156.
    int64_t Entry = 132 + 12 * static_cast<int64_t>(I);
    if (Entry + 12 > Size) break;
    const uint8_t* E = Data + Entry;
    int64_t Offset = BigEndian32(E + 4), Length = BigEndian32(E + 8);
    // The values are held in 64 bits, so the sum of two 32-bit numbers cannot wrap. A range
    // outside the profile ends the scan but keeps the texts found so far.
    if (Offset < 0 || Length < 0 || Offset > Size || Length > Size || Offset + Length > Size) break;
    const uint8_t* Tag = Data + Offset;
    const uint8_t* TagEnd = std::min(End, Tag + Length);
    // Eight bytes of type signature and reserved space precede the notice text. The description
    // has a four-byte character count as well, hence the 12 below. If a tag occurs twice, the
    // later one wins.
    if (std::memcmp(E, "cprt", 4) == 0 && Length < 1000 && Length > 8) FNotice = TextAt(Tag + 8, TagEnd);
    if (std::memcmp(E, "desc", 4) == 0 && Length < 1000 && Length > 12) FDescription = TextAt(Tag + 12, TagEnd);
  }
}

void TPxICC::Clear() {
  // The mutex is not recursive, so Clear and FreeTransform must not be called by code that already
  // holds it.
  std::lock_guard<std::mutex> Guard(FLock);
  if (FTransform) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(FTransform));
  FTransform = nullptr;
  if (FProfile) cmsCloseProfile(static_cast<cmsHPROFILE>(FProfile));
  FProfile = nullptr;
  FRaw.clear();
  FSystemSrgb = false;
  // Resets the key of the cached transform, so no old setting is left to match a later request.
  FInputFormat = FOutputFormat = FIntent = FLags = -1;
  FTargetProfile = nullptr;
  FApplied = false;
  FDescription.clear();
  FNotice.clear();
}

void TPxICC::SaveToStream(TStream& Stream, bool RawOnly) {
  if (!RawOnly) {
    // The length precedes the bytes in the machine's byte order. The built-in sRGB profile has no
    // raw bytes and is written as length 0, or as nothing with RawOnly.
    int32_t Length = static_cast<int32_t>(FRaw.size());
    Stream.WriteBuffer(&Length, 4);
  }
  if (!FRaw.empty()) Stream.WriteBuffer(FRaw.data(), static_cast<int64_t>(FRaw.size()));
}

// Drops only the cached transform; the profile stays open and the next Transform builds a new one.
// FApplied is set only if there was a transform to drop.
void TPxICC::FreeTransform() {
  std::lock_guard<std::mutex> Guard(FLock);
  if (FTransform) {
    cmsDeleteTransform(static_cast<cmsHTRANSFORM>(FTransform));
    FTransform = nullptr;
    FApplied = true;
  }
  FInputFormat = FOutputFormat = FIntent = FLags = -1;
  FTargetProfile = nullptr;
}

// Must run under FLock, which Transform takes. The cached transform is reused only if formats,
// intent, flags and target profile all match.
bool TPxICC::Prepare(TPxICC& Target, int InputFormat, int Flags, int Intent, int OutputFormat) {
  if (FTransform && FInputFormat == InputFormat && FOutputFormat == OutputFormat && FIntent == Intent &&
      FLags == Flags && FTargetProfile == Target.FProfile)
    return true;
  if (FTransform) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(FTransform));
  FTransform = nullptr;
  FInputFormat = InputFormat;
  FOutputFormat = OutputFormat;
  FIntent = Intent;
  FLags = Flags;
  // The key is stored before the transform exists. If building fails, FTransform stays null, and
  // since the test above looks at it first, the next call tries again.
  FTargetProfile = Target.FProfile;
  cmsUInt32Number In = LcmsType(InputFormat), Out = LcmsType(OutputFormat);
  if (!FProfile || !Target.FProfile || !In || !Out) return false;
  // Perceptual rendering in best quality; no pixel cache, so a transform is
  // only read while it converts.
  FTransform = cmsCreateTransform(static_cast<cmsHPROFILE>(FProfile), In, static_cast<cmsHPROFILE>(Target.FProfile),
                                  Out, INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC | cmsFLAGS_NOCACHE);
  return FTransform != nullptr;
}

bool TPxICC::Transform(TPxICC& Target, int InputFormat, int Count, void* Dest, const void* Source, int Flags,
                       int Intent, int OutputFormat) {
  std::lock_guard<std::mutex> Guard(FLock);
  if (!Prepare(Target, InputFormat, Flags, Intent, OutputFormat)) return false;
  // The transform is already prepared here, so a call with Count 0 tells whether the conversion is
  // possible without touching pixels.
  if (Count <= 0 || !Dest || !Source) return true;
  constexpr int KChunk = 4096;
  // Four values per pixel cover the widest layout, CMYK. Both arrays together take 64 KiB of
  // stack.
  uint16_t In[KChunk * 4], Out[KChunk * 4];
  auto* Src = static_cast<const uint8_t*>(Source);
  auto* Dst = static_cast<uint8_t*>(Dest);
  for (int Done = 0; Done < Count; Done += KChunk) {
    // A Count of 10000 goes in pieces of 4096, 4096 and 1808 pixels. Each piece is fully read
    // before it is written, so Dest may equal Source as long as an output pixel is not larger than
    // an input pixel.
    int N = std::min(KChunk, Count - Done);
    Pack(InputFormat, Src + static_cast<ptrdiff_t>(Done) * PixelBytes(InputFormat), In, N);
    cmsDoTransform(static_cast<cmsHTRANSFORM>(FTransform), In, Out, static_cast<cmsUInt32Number>(N));
    Unpack(OutputFormat, Out, Dst + static_cast<ptrdiff_t>(Done) * PixelBytes(OutputFormat), N);
  }
  return true;
}

bool TPxICC::ConvertBitmap(TPxBitmap& Bitmap, TPxPixelFormat TargetPixelFormat, TPxICC& Target) {
  auto Code = [](TPxPixelFormat F) {
    switch (F) {
      case px8g:
        return 5;
      case px24RGB:
        // Code 1 is the reversed order, because 24-bit pixels lie in memory as blue, green, red.
        return 1;
      case pxCMYK:
        return 2;
      case pxRGB48:
        return 6;
      case pxCIELab:
        return 4;
      default:
        return -1;
    }
  };
  int In = Code(Bitmap.PixelFormat()), Out = Code(TargetPixelFormat);
  if (In < 0 || Out < 0 || Bitmap.IsEmpty()) return false;
  // Rows go into a separate bitmap, so a failure on the way leaves the pixels of Bitmap
  // unreplaced.
  TPxBitmap Converted;
  if (!Converted.Allocate(Bitmap.Width(), Bitmap.Height(), TargetPixelFormat)) return false;
  bool Ok = true;
  // Ok is tested at the loop head, so a row whose conversion failed is still unlocked before the
  // loop ends.
  for (int Y = 0; Y < Bitmap.Height() && Ok; ++Y) {
    const uint8_t* Src = Bitmap.LockScanline(Y);
    uint8_t* Dst = Converted.GetScanline(Y);
    if (Src && Dst) Ok = Transform(Target, In, Bitmap.Width(), Dst, Src, 0, 0, Out);
    Bitmap.UnlockScanline(Y);
  }
  // Runs on failure too, so the transform made for this bitmap does not outlive the call.
  FreeTransform();
  if (!Ok) return false;
  Bitmap.AssignImage(Converted);
  return true;
}

}  // namespace vindral
