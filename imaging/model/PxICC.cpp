#include "imaging/model/PxICC.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>

#include "imaging/model/PxBitmap.h"

namespace vindral {

namespace {

cmsUInt32Number LcmsType(int Code) {
  switch (Code) {
    case 0:
    case 1:
    case 6:
    case 7: return TYPE_RGB_16;
    case 2:
    case 3: return TYPE_CMYK_16;
    case 4: return TYPE_Lab_16;
    case 5: return TYPE_GRAY_16;
    case 8: return COLORSPACE_SH(PT_ANY) | CHANNELS_SH(3) | BYTES_SH(2);
    default: return 0;
  }
}

int Channels(int Code) { return Code == 2 || Code == 3 ? 4 : Code == 5 ? 1 : 3; }

int PixelBytes(int Code) {
  switch (Code) {
    case 2:
    case 3: return 4;
    case 5: return 1;
    case 6:
    case 7: return 6;
    default: return 3;
  }
}

void Pack(int Code, const uint8_t* src, uint16_t* dst, int count) {
  for (int i = 0; i < count; ++i) {
    switch (Code) {
      case 0:
      case 8:
        for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint16_t>(src[c] * 257);
        src += 3;
        break;
      case 1:
        dst[0] = static_cast<uint16_t>(src[2] * 257);
        dst[1] = static_cast<uint16_t>(src[1] * 257);
        dst[2] = static_cast<uint16_t>(src[0] * 257);
        src += 3;
        break;
      case 2:
        for (int c = 0; c < 4; ++c) dst[c] = static_cast<uint16_t>((255 - src[c]) * 257);
        src += 4;
        break;
      case 3:
        for (int c = 0; c < 4; ++c) dst[c] = static_cast<uint16_t>(src[c] * 257);
        src += 4;
        break;
      case 4:
        // a* and b* are signed bytes; the 16-bit Lab encoding centres them on 128.
        dst[0] = static_cast<uint16_t>(src[0] * 257);
        dst[1] = static_cast<uint16_t>((src[1] ^ 0x80) * 257);
        dst[2] = static_cast<uint16_t>((src[2] ^ 0x80) * 257);
        src += 3;
        break;
      case 5:
        dst[0] = static_cast<uint16_t>(src[0] * 257);
        src += 1;
        break;
      case 6:
        std::memcpy(dst, src, 6);
        src += 6;
        break;
      case 7:
        for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint16_t>(src[2 * c] << 8 | src[2 * c + 1]);
        src += 6;
        break;
      default: return;
    }
    dst += Channels(Code);
  }
}

void Unpack(int Code, const uint16_t* src, uint8_t* dst, int count) {
  for (int i = 0; i < count; ++i) {
    switch (Code) {
      case 0:
      case 8:
        for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>(src[c] >> 8);
        dst += 3;
        break;
      case 1:
        dst[0] = static_cast<uint8_t>(src[2] >> 8);
        dst[1] = static_cast<uint8_t>(src[1] >> 8);
        dst[2] = static_cast<uint8_t>(src[0] >> 8);
        dst += 3;
        break;
      case 2:
        for (int c = 0; c < 4; ++c) dst[c] = static_cast<uint8_t>(255 - (src[c] >> 8));
        dst += 4;
        break;
      case 3:
        for (int c = 0; c < 4; ++c) dst[c] = static_cast<uint8_t>(src[c] >> 8);
        dst += 4;
        break;
      case 4:
        dst[0] = static_cast<uint8_t>(src[0] >> 8);
        dst[1] = static_cast<uint8_t>((src[1] >> 8) ^ 0x80);
        dst[2] = static_cast<uint8_t>((src[2] >> 8) ^ 0x80);
        dst += 3;
        break;
      case 5:
        dst[0] = static_cast<uint8_t>(src[0] >> 8);
        dst += 1;
        break;
      case 6:
        std::memcpy(dst, src, 6);
        dst += 6;
        break;
      case 7:
        for (int c = 0; c < 3; ++c) {
          dst[2 * c] = static_cast<uint8_t>(src[c] >> 8);
          dst[2 * c + 1] = static_cast<uint8_t>(src[c]);
        }
        dst += 6;
        break;
      default: return;
    }
    src += Channels(Code);
  }
}

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// A zero-terminated Windows-1252 text inside [p, end) as UTF-8.
std::string TextAt(const uint8_t* p, const uint8_t* end) {
  std::string out;
  for (; p < end && *p; ++p) {
    if (out.size() >= 1000) return std::string();
    if (*p < 0x80) {
      out += static_cast<char>(*p);
    } else {
      out += static_cast<char>(0xC0 | (*p >> 6));
      out += static_cast<char>(0x80 | (*p & 0x3F));
    }
  }
  return out;
}

}  // namespace

void TPxICC::LoadFromBuffer(const void* Buffer, int64_t Size) {
  Clear();
  if (!Buffer || Size <= 0) return;
  auto* bytes = static_cast<const uint8_t*>(Buffer);
  Raw_.assign(bytes, bytes + Size);
  Open();
}

void TPxICC::LoadSystemSRGB() {
  Clear();
  Profile_ = cmsCreate_sRGBProfile();
  SystemSRGB_ = Profile_ != nullptr;
}

void TPxICC::Assign(const TPxICC* Source) {
  if (!Source || Source == this) return;
  if (Source->SystemSRGB_) {
    LoadSystemSRGB();
    return;
  }
  std::vector<uint8_t> raw = Source->Raw_;
  Clear();
  Raw_ = std::move(raw);
  if (!Raw_.empty()) Open();
}

void TPxICC::Open() {
  if (Raw_.empty()) return;
  // Little CMS reports problems through a process-wide handler; a refused
  // profile simply stays closed.
  Profile_ = cmsOpenProfileFromMem(Raw_.data(), static_cast<cmsUInt32Number>(Raw_.size()));
  ReadTexts();
}

void TPxICC::ReadTexts() {
  Description_.clear();
  Notice_.clear();
  const int64_t size = static_cast<int64_t>(Raw_.size());
  if (size <= 132) return;
  const uint8_t* data = Raw_.data();
  const uint8_t* end = data + size;
  uint32_t count = std::min<uint32_t>(BigEndian32(data + 128), 1000);
  for (uint32_t i = 0; i < count; ++i) {
    int64_t entry = 132 + 12 * static_cast<int64_t>(i);
    if (entry + 12 > size) break;
    const uint8_t* e = data + entry;
    int64_t offset = BigEndian32(e + 4), length = BigEndian32(e + 8);
    if (offset < 0 || length < 0 || offset > size || length > size || offset + length > size) break;
    const uint8_t* tag = data + offset;
    const uint8_t* tagEnd = std::min(end, tag + length);
    if (std::memcmp(e, "cprt", 4) == 0 && length < 1000 && length > 8) Notice_ = TextAt(tag + 8, tagEnd);
    if (std::memcmp(e, "desc", 4) == 0 && length < 1000 && length > 12) Description_ = TextAt(tag + 12, tagEnd);
  }
}

void TPxICC::Clear() {
  std::lock_guard<std::mutex> guard(Lock_);
  if (Transform_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(Transform_));
  Transform_ = nullptr;
  if (Profile_) cmsCloseProfile(static_cast<cmsHPROFILE>(Profile_));
  Profile_ = nullptr;
  Raw_.clear();
  SystemSRGB_ = false;
  InputFormat_ = OutputFormat_ = Intent_ = Flags_ = -1;
  TargetProfile_ = nullptr;
  Applied_ = false;
  Description_.clear();
  Notice_.clear();
}

void TPxICC::SaveToStream(TStream& Stream, bool RawOnly) {
  if (!RawOnly) {
    int32_t length = static_cast<int32_t>(Raw_.size());
    Stream.WriteBuffer(&length, 4);
  }
  if (!Raw_.empty()) Stream.WriteBuffer(Raw_.data(), static_cast<int64_t>(Raw_.size()));
}

void TPxICC::FreeTransform() {
  std::lock_guard<std::mutex> guard(Lock_);
  if (Transform_) {
    cmsDeleteTransform(static_cast<cmsHTRANSFORM>(Transform_));
    Transform_ = nullptr;
    Applied_ = true;
  }
  InputFormat_ = OutputFormat_ = Intent_ = Flags_ = -1;
  TargetProfile_ = nullptr;
}

bool TPxICC::Prepare(TPxICC& Target, int InputFormat, int Flags, int Intent, int OutputFormat) {
  if (Transform_ && InputFormat_ == InputFormat && OutputFormat_ == OutputFormat && Intent_ == Intent &&
      Flags_ == Flags && TargetProfile_ == Target.Profile_)
    return true;
  if (Transform_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(Transform_));
  Transform_ = nullptr;
  InputFormat_ = InputFormat;
  OutputFormat_ = OutputFormat;
  Intent_ = Intent;
  Flags_ = Flags;
  TargetProfile_ = Target.Profile_;
  cmsUInt32Number in = LcmsType(InputFormat), out = LcmsType(OutputFormat);
  if (!Profile_ || !Target.Profile_ || !in || !out) return false;
  // Perceptual rendering in best quality; no pixel cache, so a transform is
  // only read while it converts.
  Transform_ = cmsCreateTransform(static_cast<cmsHPROFILE>(Profile_), in, static_cast<cmsHPROFILE>(Target.Profile_),
                                  out, INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC | cmsFLAGS_NOCACHE);
  return Transform_ != nullptr;
}

bool TPxICC::Transform(TPxICC& Target, int InputFormat, int Count, void* Dest, const void* Source, int Flags,
                       int Intent, int OutputFormat) {
  std::lock_guard<std::mutex> guard(Lock_);
  if (!Prepare(Target, InputFormat, Flags, Intent, OutputFormat)) return false;
  if (Count <= 0 || !Dest || !Source) return true;
  constexpr int kChunk = 4096;
  uint16_t in[kChunk * 4], out[kChunk * 4];
  auto* src = static_cast<const uint8_t*>(Source);
  auto* dst = static_cast<uint8_t*>(Dest);
  for (int done = 0; done < Count; done += kChunk) {
    int n = std::min(kChunk, Count - done);
    Pack(InputFormat, src + static_cast<ptrdiff_t>(done) * PixelBytes(InputFormat), in, n);
    cmsDoTransform(static_cast<cmsHTRANSFORM>(Transform_), in, out, static_cast<cmsUInt32Number>(n));
    Unpack(OutputFormat, out, dst + static_cast<ptrdiff_t>(done) * PixelBytes(OutputFormat), n);
  }
  return true;
}

bool TPxICC::ConvertBitmap(TPxBitmap& Bitmap, TPxPixelFormat TargetPixelFormat, TPxICC& Target) {
  auto code = [](TPxPixelFormat f) {
    switch (f) {
      case px8g: return 5;
      case px24RGB: return 1;
      case pxCMYK: return 2;
      case pxRGB48: return 6;
      case pxCIELab: return 4;
      default: return -1;
    }
  };
  int in = code(Bitmap.PixelFormat()), out = code(TargetPixelFormat);
  if (in < 0 || out < 0 || Bitmap.IsEmpty()) return false;
  TPxBitmap converted;
  if (!converted.Allocate(Bitmap.Width(), Bitmap.Height(), TargetPixelFormat)) return false;
  bool ok = true;
  for (int y = 0; y < Bitmap.Height() && ok; ++y) {
    const uint8_t* src = Bitmap.LockScanline(y);
    uint8_t* dst = converted.GetScanline(y);
    if (src && dst) ok = Transform(Target, in, Bitmap.Width(), dst, src, 0, 0, out);
    Bitmap.UnlockScanline(y);
  }
  FreeTransform();
  if (!ok) return false;
  Bitmap.AssignImage(converted);
  return true;
}

}  // namespace vindral
