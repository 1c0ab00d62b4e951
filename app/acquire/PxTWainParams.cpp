/*
 * Translates between TWAIN-style values in inches and dpi and the named options of a SANE device.
 * SetSelectedSource reads a device's capabilities, and LoadCapabilities turns them into ranges,
 * pixel types and the page size. The caller then adjusts those values, and SaneOptions writes them
 * out as an ordered list of name and text pairs. A source has to be selected first, directly or
 * through Device, since SaneOptions itself selects nothing and works from FCaps and FChoices.
 */
#include "app/acquire/PxTWainParams.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/acquire/SaneScanner.h"

namespace vindral {

const char* const PixelTypeNames[3] = {"Schwarz/Weiß", "Graustufen", "Farbig"};

namespace {

std::string Lower(std::string S) {
  for (char& C : S) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

// The scaling a SANE device can give: it scans coarser or finer.
constexpr double kMinScaling = 0.1, kMaxScaling = 10;

}  // namespace

// std::to_chars ignores the locale, so the decimal sign is a point everywhere. Trailing zeros are
// stripped only while a point is left: "25.4000" becomes "25.4" and "300.0000" becomes "300", not
// "3".
std::string SaneNumber(double Value) {
  char Buffer[64];
  const auto R = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value, std::chars_format::fixed, 4);
  std::string S(Buffer, R.ptr);
  // SANE's fixed-point values have 16 fraction bits; four decimals say enough.
  while (S.find('.') != std::string::npos && (S.back() == '0' || S.back() == '.')) {
    const bool Dot = S.back() == '.';
    S.pop_back();
    if (Dot) break;
  }
  return S;
}

void TPxDoubleList::SetCurrentValue(double Value) {
  // std::clamp needs its bounds in order, so a range given with its ends swapped is sorted here.
  FCurrent = std::clamp(Value, std::min(FMin, FMax), std::max(FMin, FMax));
}

void TPxDoubleList::Reset(double Min, double Max, double Current) {
  FMin = Min;
  FMax = Max;
  SetCurrentValue(Current);
}

int TPxIntegerList::IndexOf(int Value) const {
  const auto I = std::find(FItems.begin(), FItems.end(), Value);
  return I == FItems.end() ? -1 : static_cast<int>(I - FItems.begin());
}

void TPxIntegerList::SetCurrentValue(int Value) {
  if (IndexOf(Value) >= 0) FCurrent = Value;
}

void TPxIntegerList::Reset(std::vector<int> Items, int Current) {
  FItems = std::move(Items);
  // The first item is the fallback, because SetCurrentValue ignores a value that is not listed:
  // items 1, 2 with Current 0 give 1. An empty list gives 0.
  FCurrent = FItems.empty() ? 0 : FItems.front();
  SetCurrentValue(Current);
}

TPxTWainParams::TPxTWainParams(std::function<std::vector<std::string>()> Lister) : FLister(std::move(Lister)) {}

void TPxTWainParams::RefreshSources() {
  FSources = FLister ? FLister() : SaneDevices();
  // Set even when no device was found, so that SourceCount does not search again on each call.
  FListed = true;
  // A selection past the end of a shorter list is dropped; Device then tries the first source
  // again.
  if (FSelected >= static_cast<int>(FSources.size())) FSelected = -1;
}

int TPxTWainParams::SourceCount() {
  if (!FListed) RefreshSources();
  return static_cast<int>(FSources.size());
}

std::string TPxTWainParams::SourceName(int Index) {
  if (Index < 0 || Index >= SourceCount()) return {};
  return FSources[static_cast<size_t>(Index)];
}

std::string TPxTWainParams::Device() {
  // Without a selection the first source is taken. If its capabilities cannot be read, FSelected
  // stays -1 and SourceName returns an empty string.
  if (FSelected < 0 && SourceCount() > 0) SetSelectedSource(0);
  return SourceName(FSelected);
}

bool TPxTWainParams::SetSelectedSource(int Index) {
  if (Index < 0 || Index >= SourceCount()) return false;
  // Read into a local first, so that a device that fails leaves the old selection and its
  // capabilities untouched.
  TSaneCapabilities C = ReadSaneCapabilities(FSources[static_cast<size_t>(Index)]);
  if (!C.Ok) return false;
  FSelected = Index;
  FCaps = std::move(C);
  LoadCapabilities();
  return true;
}

void TPxTWainParams::SetAppIdentity(const TPxAppIdentity& Identity) {
  auto Cut = [](const std::string& S) { return S.substr(0, 32); };
  FIdentity = {Cut(Identity.Version), Cut(Identity.Manufacturer), Cut(Identity.ProductFamily),
               Cut(Identity.ProductName)};
}

// Puts the public values back to what the device reports, so resolution, scaling, pixel type and
// frame set earlier are lost with each successful selection.
void TPxTWainParams::LoadCapabilities() {
  const TSaneCapabilities& C = FCaps;
  // Resolution: a device without the option scans at one resolution SANE
  // does not tell; 75 dpi is assumed for the arithmetic.
  double Lo = C.MinResolution, Hi = C.MaxResolution, Cur = C.CurrentResolution;
  if (Hi <= 0) Lo = Hi = Cur = 75;
  XResolution.Reset(Lo, Hi, Cur);
  YResolution.Reset(Lo, Hi, Cur);
  XScaling.Reset(kMinScaling, kMaxScaling, 1);
  YScaling.Reset(kMinScaling, kMaxScaling, 1);

  // Which mode gives which pixel type: line art by name, else a gray mode
  // at depth 1 where the device offers that depth.
  FChoices.clear();
  auto HasDepth = [&](int D) { return std::find(C.Depths.begin(), C.Depths.end(), D) != C.Depths.end(); };
  // Returns the device's own spelling, as that text is later sent back as the "mode" option; only
  // the comparison ignores case. The device's order decides when several of its modes match.
  auto Find = [&](std::initializer_list<const char*> Names) -> std::string {
    for (const std::string& M : C.Modes)
      for (const char* N : Names)
        if (Lower(M) == N) return M;
    return {};
  };
  const std::string LineArt = Find({"lineart", "binary", "black & white", "halftone"});
  const std::string Gray = Find({"gray", "grayscale", "grey", "greyscale"});
  const std::string Color = Find({"color", "colour", "rgb"});
  // Depth 0 means that SaneOptions leaves the "depth" option out.
  const int Eight = HasDepth(8) ? 8 : 0;
  // A device with the modes Gray and Color and the depths 1 and 8 gets black and white as Gray at
  // 1, gray as Gray at 8 and colour as Color at 8.
  if (!LineArt.empty())
    FChoices.push_back({ptBW, LineArt, 0});
  else if (!Gray.empty() && HasDepth(1))
    FChoices.push_back({ptBW, Gray, 1});
  if (!Gray.empty()) FChoices.push_back({ptGray, Gray, Eight});
  if (!Color.empty()) FChoices.push_back({ptRGB, Color, Eight});
  // With no known mode one gray choice without mode or depth remains; it sends neither option and
  // keeps Types.front() below valid.
  if (FChoices.empty()) FChoices.push_back({ptGray, std::string(), 0});
  std::vector<int> Types;
  for (const TModeChoice& M : FChoices) Types.push_back(M.PixelType);
  int Current = Types.front();
  // One mode can serve two pixel types, so the depth decides: Gray at depth 1 is black and white,
  // at any other depth gray.
  const bool DepthOne = C.CurrentDepth == 1;
  for (const TModeChoice& M : FChoices)
    if (M.Mode == C.CurrentMode && (M.Depth == 0 || (M.Depth == 1) == DepthOne)) {
      Current = M.PixelType;
      break;
    }
  PixelType.Reset(Types, Current);

  if (C.AreaInMM) {
    // Millimetres to inches: 215.9 mm is 8.5 inches. The frame counts from the device's smallest
    // corner, which SaneOptions adds back.
    PhysicalWidth = (C.MaxX - C.MinX) / 25.4;
    PhysicalHeight = (C.MaxY - C.MinY) / 25.4;
  } else {
    PhysicalWidth = PhysicalHeight = 0;
  }
  AcquireFrame = {0, 0, PhysicalWidth, PhysicalHeight};
}

double SnapResolution(double Dpi, const std::vector<double>& Listed) {
  double Best = Dpi;
  // The first entry always replaces Dpi, so the result is a listed value; the list need not be
  // sorted. 250 between 200 and 300 gives 200.
  for (size_t I = 0; I < Listed.size(); ++I)
    if (I == 0 || std::abs(Listed[I] - Dpi) < std::abs(Best - Dpi) ||
        (std::abs(Listed[I] - Dpi) == std::abs(Best - Dpi) && Listed[I] < Best))
      Best = Listed[I];
  return Best;
}

double TPxTWainParams::EffectiveResolution() const {
  // Only the X values count. 300 dpi at scaling 1.5 asks for 450, which becomes 300 on a device
  // listing 300 and 600.
  const double R = XResolution.CurrentValue() * XScaling.CurrentValue();
  if (FCaps.MaxResolution <= 0) return R;
  // A device with a list of resolutions would round on its own; rounding
  // here keeps the preview's millimetres true to the pixels that come.
  return SnapResolution(std::clamp(R, FCaps.MinResolution, FCaps.MaxResolution), FCaps.Resolutions);
}

// The result must stay a sequence and not become a map, as "tl-x" and "tl-y" occur twice when an
// area is sent.
std::vector<std::pair<std::string, std::string>> TPxTWainParams::SaneOptions() const {
  std::vector<std::pair<std::string, std::string>> O;
  for (const TModeChoice& M : FChoices)
    if (M.PixelType == PixelType.CurrentValue()) {
      if (!M.Mode.empty()) O.emplace_back("mode", M.Mode);
      if (M.Depth > 0) O.emplace_back("depth", std::to_string(M.Depth));
      break;
    }
  if (FCaps.HasPreview) O.emplace_back("preview", Preview ? "yes" : "no");
  if (FCaps.MaxResolution > 0) O.emplace_back("resolution", SaneNumber(std::round(EffectiveResolution())));
  if (FCaps.AreaInMM) {
    // Inches from the smallest corner become device millimetres within its limits: 1 inch with Lo
    // = 5 gives 30.4.
    auto Mm = [](double Inches, double Lo, double Hi) { return SaneNumber(std::clamp(Inches * 25.4 + Lo, Lo, Hi)); };
    const TPxTWainFrame& F = AcquireFrame;
    // The corner first to its smallest, so that no step makes the area
    // empty on its way to the new one.
    O.emplace_back("tl-x", SaneNumber(FCaps.MinX));
    O.emplace_back("tl-y", SaneNumber(FCaps.MinY));
    O.emplace_back("br-x", Mm(F.Right, FCaps.MinX, FCaps.MaxX));
    O.emplace_back("br-y", Mm(F.Bottom, FCaps.MinY, FCaps.MaxY));
    O.emplace_back("tl-x", Mm(F.Left, FCaps.MinX, FCaps.MaxX));
    O.emplace_back("tl-y", Mm(F.Top, FCaps.MinY, FCaps.MaxY));
  }
  return O;
}

}  // namespace vindral
