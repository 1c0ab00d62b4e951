#include "imaging/model/PxColorSpaces.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "imaging/model/PxICC.h"

namespace vindral {

extern const uint8_t CarriedCMYKProfileZ[];
extern const size_t CarriedCMYKProfileZSize;

bool UseCMYKProfiles = false;

namespace {

enum class ProfileState { NotLoaded, Loaded, Failed };

std::mutex gProfileLock;
ProfileState gState = ProfileState::NotLoaded;
std::atomic<bool> gLoaded{false};
std::atomic<bool> gFailed{false};
std::unique_ptr<TPxICC> gCMYK, gSRGB;

bool Profiles() { return UseCMYKProfiles && (gLoaded.load(std::memory_order_acquire) || LoadCMYKProfiles()); }

}  // namespace

std::string CarriedCMYKProfileBytes() {
  std::string out;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return out;
  z.next_in = const_cast<Bytef*>(CarriedCMYKProfileZ);
  z.avail_in = static_cast<uInt>(CarriedCMYKProfileZSize);
  char chunk[65536];
  int result;
  do {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    result = inflate(&z, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) {
      out.clear();
      break;
    }
    out.append(chunk, sizeof chunk - z.avail_out);
  } while (result != Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

bool LoadCMYKProfiles() {
  if (gLoaded.load(std::memory_order_acquire)) return true;
  if (gFailed.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> guard(gProfileLock);
  if (gState == ProfileState::Loaded) return true;
  if (gState == ProfileState::Failed) return false;
  auto cmyk = std::make_unique<TPxICC>();
  std::string bytes = CarriedCMYKProfileBytes();
  cmyk->LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (!cmyk->IsValid()) {
    gState = ProfileState::Failed;
    gFailed.store(true, std::memory_order_release);
    return false;
  }
  auto srgb = std::make_unique<TPxICC>();
  srgb->LoadSystemSRGB();
  // One black pixel each way makes and caches both transforms.
  TCMYK black{0, 0, 0, 0};
  TRGB rgb{};
  bool ok = cmyk->Transform(*srgb, 2, 1, &rgb, &black, 0, 0, 1);
  ok = srgb->Transform(*cmyk, 1, 1, &black, &rgb, 0, 0, 2) && ok;
  if (!ok) {
    gState = ProfileState::Failed;
    gFailed.store(true, std::memory_order_release);
    return false;
  }
  gCMYK = std::move(cmyk);
  gSRGB = std::move(srgb);
  gState = ProfileState::Loaded;
  gLoaded.store(true, std::memory_order_release);
  return true;
}

TPxICC* CMYKProfile() { return gLoaded.load(std::memory_order_acquire) ? gCMYK.get() : nullptr; }
TPxICC* SRGBProfile() { return gLoaded.load(std::memory_order_acquire) ? gSRGB.get() : nullptr; }

void FreeCMYKProfiles() {
  std::lock_guard<std::mutex> guard(gProfileLock);
  if (gState != ProfileState::Loaded) return;
  gLoaded.store(false, std::memory_order_release);
  gCMYK.reset();
  gSRGB.reset();
  gState = ProfileState::NotLoaded;
}

TRGB CMYKToRGB(TCMYK Value) {
  TRGB out;
  CMYKToRGBRow(&Value, &out, 1);
  return out;
}

TCMYK RGBToCMYK(TRGB Value) {
  TCMYK out;
  RGBToCMYKRow(&Value, &out, 1);
  return out;
}

void CMYKToRGBRow(const TCMYK* Source, TRGB* Dest, int Count) {
  if (Profiles() && gCMYK->Transform(*gSRGB, 2, Count, Dest, Source, 0, 0, 1)) return;
  for (int i = 0; i < Count; ++i) {
    const TCMYK& c = Source[i];
    Dest[i] = TRGB{static_cast<uint8_t>(c.y * c.k / 255), static_cast<uint8_t>(c.m * c.k / 255),
                   static_cast<uint8_t>(c.c * c.k / 255)};
  }
}

void RGBToCMYKRow(const TRGB* Source, TCMYK* Dest, int Count) {
  if (Profiles() && gSRGB->Transform(*gCMYK, 1, Count, Dest, Source, 0, 0, 2)) return;
  for (int i = 0; i < Count; ++i) {
    const TRGB& p = Source[i];
    int k = std::max({int(p.r), int(p.g), int(p.b), 1});
    Dest[i] = TCMYK{static_cast<uint8_t>(p.r * 255 / k), static_cast<uint8_t>(p.g * 255 / k),
                    static_cast<uint8_t>(p.b * 255 / k), static_cast<uint8_t>(k)};
  }
}

namespace {

inline double Linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
inline double Companded(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }
inline double F(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; }
inline double FInverse(double f) {
  double cube = f * f * f;
  return cube > 0.008856 ? cube : (f - 16.0 / 116) / 7.787;
}
inline int RoundClamp(double v, int lo, int hi) {
  long r = std::lround(v);
  return static_cast<int>(r < lo ? lo : r > hi ? hi : r);
}

}  // namespace

TCIELab RGBToCIELab(TRGB Value) {
  double r = Linear(Value.r / 255.0), g = Linear(Value.g / 255.0), b = Linear(Value.b / 255.0);
  double x = (0.412453 * r + 0.35758 * g + 0.180423 * b) / 0.95047;
  double y = 0.212671 * r + 0.71516 * g + 0.072169 * b;
  double z = (0.019334 * r + 0.119193 * g + 0.950227 * b) / 1.088883;
  double fx = F(x), fy = F(y), fz = F(z);
  double l = y > 0.008856 ? 116 * fy - 16 : 903.3 * y;
  // One scale both ways (L* x 255 / 100), rounded, so white comes back white.
  return TCIELab{static_cast<uint8_t>(RoundClamp(l * 2.55, 0, 255)),
                 static_cast<int8_t>(RoundClamp((fx - fy) * 500, -128, 127)),
                 static_cast<int8_t>(RoundClamp((fy - fz) * 200, -128, 127))};
}

TRGB CIELabToRGB(TCIELab Value) {
  double l = Value.l * 100.0 / 255;
  double fy = (l + 16) / 116, fx = fy + Value.a / 500.0, fz = fy - Value.b / 200.0;
  double x = FInverse(fx) * 0.95047, y = FInverse(fy), z = FInverse(fz) * 1.08883;
  double r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
  double g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
  double b = 0.0557 * x - 0.2040 * y + 1.0570 * z;
  auto channel = [](double v) {
    return static_cast<uint8_t>(RoundClamp(Companded(std::clamp(v, 0.0, 1.0e3)) * 255, 0, 255));
  };
  return TRGB{channel(b), channel(g), channel(r)};
}

}  // namespace vindral
