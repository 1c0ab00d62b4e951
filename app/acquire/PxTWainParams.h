#pragma once
// The scanner parameters in TWAIN's terms, over SANE: the sources are the
// SANE devices, their capabilities come from the device's options, and a
// scan is the list of options that SANE is given.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/acquire/SaneCapabilities.h"

namespace vindral {

// TWAIN's pixel types as far as the dialogs use them.
enum TPxPixelType : int { ptBW = 0, ptGray = 1, ptRGB = 2 };

// "Schwarz/Weiß", "Graustufen", "Farbig" for the pixel types 0, 1, 2.
extern const char* const PixelTypeNames[3];

class TPxDoubleList {
 public:
  double Min() const { return FMin; }
  double Max() const { return FMax; }
  double CurrentValue() const { return FCurrent; }
  // Limited to the range.
  void SetCurrentValue(double Value);
  void Reset(double Min, double Max, double Current);

 private:
  double FMin = 0, FMax = 0, FCurrent = 0;
};

class TPxIntegerList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  int Item(int Index) const { return FItems.at(static_cast<size_t>(Index)); }
  int IndexOf(int Value) const;
  int CurrentValue() const { return FCurrent; }
  // Only a listed value is taken.
  void SetCurrentValue(int Value);
  void Reset(std::vector<int> Items, int Current);

 private:
  std::vector<int> FItems;
  int FCurrent = 0;
};

struct TPxTWainFrame {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;  // inches
};

struct TPxAppIdentity {
  std::string Version, Manufacturer, ProductFamily, ProductName;
};

class TPxTWainParams {
 public:
  // The device list comes from Lister (SANE's own list when empty); it is
  // read on the first question about the sources.
  explicit TPxTWainParams(std::function<std::vector<std::string>()> Lister = {});

  int SourceCount();
  std::string SourceName(int Index);
  int SelectedSource() const { return FSelected; }
  // Selects a source and reads its capabilities; False for a bad index or a
  // device that cannot be opened (the selection stays).
  bool SetSelectedSource(int Index);
  // Reads the source list again.
  void RefreshSources();

  TPxDoubleList XResolution, YResolution, XScaling, YScaling;
  TPxIntegerList PixelType;
  double PhysicalWidth = 0, PhysicalHeight = 0;  // inches
  TPxTWainFrame AcquireFrame;
  bool ProgressIndicators = true, BufferedTransfer = false, VisibleDialog = false;
  // Sets the identity, each field cut to 32 characters as TWAIN keeps them.
  void SetAppIdentity(const TPxAppIdentity& Identity);
  const TPxAppIdentity& AppIdentity() const { return FIdentity; }
  // A low-resolution look at the page: the device's preview mode where it has one.
  bool Preview = false;

  const TSaneCapabilities& Capabilities() const { return FCaps; }
  // The device the next scan goes to; empty with no source.
  std::string Device();
  // The SANE options of a scan with the current values, in the order they
  // must be set (the mode first, as it changes what the others allow).
  std::vector<std::pair<std::string, std::string>> SaneOptions() const;
  // The resolution SANE is given: X resolution x X scaling within the
  // device's limits, as the device scales by scanning finer or coarser.
  double EffectiveResolution() const;

 private:
  void LoadCapabilities();
  std::function<std::vector<std::string>()> FLister;
  std::vector<std::string> FSources;
  bool FListed = false;
  int FSelected = -1;
  TSaneCapabilities FCaps;
  TPxAppIdentity FIdentity;
  // The SANE mode and depth of each offered pixel type.
  struct TModeChoice {
    int PixelType;
    std::string Mode;
    int Depth;
  };
  std::vector<TModeChoice> FChoices;
};

// The listed resolution nearest to Dpi (the lower of two as near); Dpi
// itself when the device gives a range instead of a list.
double SnapResolution(double Dpi, const std::vector<double>& Listed);

// Text of a number for SANE's option parser, which reads the C locale.
std::string SaneNumber(double Value);

}  // namespace vindral
