/*
 * Converts pixels between RGB and CMYK, and between RGB and CIELab. The CMYK row functions first
 * try a pair of ICC profiles, loaded on first use and shared by the process, and fall back to
 * integer formulas when profiles are off, failed to load or cannot transform the row. The
 * single-pixel CMYK calls are rows of one, so both paths agree. The CIELab conversions use fixed
 * formulas and touch no shared state.
 */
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

// An array of unknown bound has no sizeof here, so its length comes as a separate constant.
extern const uint8_t CarriedCMYKProfileZ[];
extern const size_t CarriedCMYKProfileZSize;

bool UseCMYKProfiles = false;

namespace {

enum class ProfileState { NotLoaded, Loaded, Failed };

// The lock guards gState and the loading and freeing of both profiles. The two atomics mirror
// gState so that settled outcomes can be read without the lock.
std::mutex gProfileLock;
ProfileState gState = ProfileState::NotLoaded;
std::atomic<bool> gLoaded{false};
std::atomic<bool> gFailed{false};
std::unique_ptr<TPxICC> gCMYK, gSRGB;

bool Profiles() {
  // The switch is tested first, so nothing is loaded while profiles are off.
  return UseCMYKProfiles && (gLoaded.load(std::memory_order_acquire) || LoadCMYKProfiles());
}

}  // namespace

std::string CarriedCMYKProfileBytes() {
  std::string Out;
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) return Out;
  Z.next_in = const_cast<Bytef*>(CarriedCMYKProfileZ);
  Z.avail_in = static_cast<uInt>(CarriedCMYKProfileZSize);
  char Chunk[65536];
  int Result;
  do {
    Z.next_out = reinterpret_cast<Bytef*>(Chunk);
    Z.avail_out = sizeof Chunk;
    Result = inflate(&Z, Z_NO_FLUSH);
    if (Result != Z_OK && Result != Z_STREAM_END) {
      // Corrupt data, or input that ends before the stream does, yields an empty string instead of
      // a partial profile.
      Out.clear();
      break;
    }
    Out.append(Chunk, sizeof Chunk - Z.avail_out);
  } while (Result != Z_STREAM_END);
  inflateEnd(&Z);
  return Out;
}

bool LoadCMYKProfiles() {
  if (gLoaded.load(std::memory_order_acquire)) return true;
  if (gFailed.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> Guard(gProfileLock);
  // Another thread may have finished loading while this one waited for the lock, so the state is
  // tested again.
  if (gState == ProfileState::Loaded) return true;
  if (gState == ProfileState::Failed) return false;
  auto Cmyk = std::make_unique<TPxICC>();
  std::string Bytes = CarriedCMYKProfileBytes();
  Cmyk->LoadFromBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  if (!Cmyk->IsValid()) {
    gState = ProfileState::Failed;
    gFailed.store(true, std::memory_order_release);
    return false;
  }
  auto Srgb = std::make_unique<TPxICC>();
  Srgb->LoadSystemSRGB();
  // One black pixel each way makes and caches both transforms.
  TCMYK Black{0, 0, 0, 0};
  TRGB Rgb{};
  bool Ok = Cmyk->Transform(*Srgb, 2, 1, &Rgb, &Black, 0, 0, 1);
  // The call stands before && Ok so that it runs even when the first transform failed. Both use
  // the same mode arguments as the row functions.
  Ok = Srgb->Transform(*Cmyk, 1, 1, &Black, &Rgb, 0, 0, 2) && Ok;
  if (!Ok) {
    gState = ProfileState::Failed;
    gFailed.store(true, std::memory_order_release);
    return false;
  }
  gCMYK = std::move(Cmyk);
  gSRGB = std::move(Srgb);
  gState = ProfileState::Loaded;
  // Set last, with release order: a thread that sees the flag through an acquire load also sees
  // both pointers filled.
  gLoaded.store(true, std::memory_order_release);
  return true;
}

TPxICC* CMYKProfile() {
  return gLoaded.load(std::memory_order_acquire) ? gCMYK.get() : nullptr;
}
TPxICC* SRGBProfile() {
  return gLoaded.load(std::memory_order_acquire) ? gSRGB.get() : nullptr;
}

void FreeCMYKProfiles() {
  std::lock_guard<std::mutex> Guard(gProfileLock);
  // A failed load stays failed, because only the Loaded state is reset here.
  if (gState != ProfileState::Loaded) return;
  gLoaded.store(false, std::memory_order_release);
  gCMYK.reset();
  gSRGB.reset();
  gState = ProfileState::NotLoaded;
}

TRGB CMYKToRGB(TCMYK Value) {
  TRGB Out;
  CMYKToRGBRow(&Value, &Out, 1);
  return Out;
}

TCMYK RGBToCMYK(TRGB Value) {
  TCMYK Out;
  RGBToCMYKRow(&Value, &Out, 1);
  return Out;
}

void CMYKToRGBRow(const TCMYK* Source, TRGB* Dest, int Count) {
  // A failed transform falls through, and the formulas then write the whole row.
  if (Profiles() && gCMYK->Transform(*gSRGB, 2, Count, Dest, Source, 0, 0, 1)) return;
  for (int I = 0; I < Count; ++I) {
    const TCMYK& C = Source[I];
    // Components are stored inverted, 255 meaning no ink, so each colour is a product with k. The
    // initialisers run blue, green, red.
    Dest[I] = TRGB{static_cast<uint8_t>(C.y * C.k / 255), static_cast<uint8_t>(C.m * C.k / 255),
                   static_cast<uint8_t>(C.c * C.k / 255)};
  }
}

void RGBToCMYKRow(const TRGB* Source, TCMYK* Dest, int Count) {
  if (Profiles() && gSRGB->Transform(*gCMYK, 1, Count, Dest, Source, 0, 0, 2)) return;
  for (int I = 0; I < Count; ++I) {
    const TRGB& P = Source[I];
    // K is the brightest channel, and at least 1 so that black does not divide by zero. Red 200,
    // green 100, blue 50 give K = 200 and 255, 127, 63; truncation brings them back as 200, 99,
    // 49.
    int K = std::max({int(P.r), int(P.g), int(P.b), 1});
    Dest[I] = TCMYK{static_cast<uint8_t>(P.r * 255 / K), static_cast<uint8_t>(P.g * 255 / K),
                    static_cast<uint8_t>(P.b * 255 / K), static_cast<uint8_t>(K)};
  }
}

namespace {

// The sRGB transfer curve, with a straight segment near black; Companded is its inverse.
inline double Linear(double V) {
  return V <= 0.04045 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4);
}
inline double Companded(double V) {
  return V <= 0.0031308 ? 12.92 * V : 1.055 * std::pow(V, 1 / 2.4) - 0.055;
}
inline double F(double T) {
  return T > 0.008856 ? std::cbrt(T) : 7.787 * T + 16.0 / 116;
}
inline double FInverse(double F) {
  double Cube = F * F * F;
  // Testing the cube, not F, puts the switch at the same 0.008856 as in the forward function.
  return Cube > 0.008856 ? Cube : (F - 16.0 / 116) / 7.787;
}
inline int RoundClamp(double V, int Lo, int Hi) {
  long R = std::lround(V);
  return static_cast<int>(R < Lo ? Lo : R > Hi ? Hi : R);
}

}  // namespace

TCIELab RGBToCIELab(TRGB Value) {
  double R = Linear(Value.r / 255.0), G = Linear(Value.g / 255.0), B = Linear(Value.b / 255.0);
  // X and Z are divided by the white point so that greys get equal Fx, Fy and Fz, and thus a and b
  // of 0. Grey 128 has L* of about 53.6, stored as 137, and converts back to 128.
  double X = (0.412453 * R + 0.35758 * G + 0.180423 * B) / 0.95047;
  double Y = 0.212671 * R + 0.71516 * G + 0.072169 * B;
  double Z = (0.019334 * R + 0.119193 * G + 0.950227 * B) / 1.088883;
  double Fx = F(X), Fy = F(Y), Fz = F(Z);
  double L = Y > 0.008856 ? 116 * Fy - 16 : 903.3 * Y;
  // One scale both ways (L* x 255 / 100), rounded, so white comes back white.
  return TCIELab{static_cast<uint8_t>(RoundClamp(L * 2.55, 0, 255)),
                 static_cast<int8_t>(RoundClamp((Fx - Fy) * 500, -128, 127)),
                 static_cast<int8_t>(RoundClamp((Fy - Fz) * 200, -128, 127))};
}

TRGB CIELabToRGB(TCIELab Value) {
  double L = Value.l * 100.0 / 255;
  double Fy = (L + 16) / 116, Fx = Fy + Value.a / 500.0, Fz = Fy - Value.b / 200.0;
  double X = FInverse(Fx) * 0.95047, Y = FInverse(Fy), Z = FInverse(Fz) * 1.08883;
  double R = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
  double G = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
  double B = 0.0557 * X - 0.2040 * Y + 1.0570 * Z;
  auto Channel = [](double V) {
    // Lab can hold colours outside sRGB, whose linear channels fall below 0 or above 1. With l =
    // 255, a = 100, b = 0, red comes to about 3.2 and ends as 255.
    return static_cast<uint8_t>(RoundClamp(Companded(std::clamp(V, 0.0, 1.0e3)) * 255, 0, 255));
  };
  return TRGB{Channel(B), Channel(G), Channel(R)};
}

}  // namespace vindral
