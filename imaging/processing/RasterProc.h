#pragma once
// TRasterProc: the processing component every image operation runs through.
// It works on one work image (its own, an outside bitmap, or the bitmap of an
// attached view), keeps the undo and redo stacks of captioned snapshots, and
// gives each operation the same frame: undo snapshot, pixel-format check and
// conversion, work area from the view's selection, copy back through the
// mask, change notification, progress 100 and the finish event.
//
// Image snapshots live in temporary files of the image model (exclusive,
// mode 0600, removed from the folder at once and closed with their entry),
// in memory when no file can be made. A snapshot that cannot be stored at all
// raises EOutOfMemory before the operation changes anything.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxKernels.h"
#include "imaging/model/PxMask.h"
#include "imaging/model/PxView.h"
#include "imaging/processing/PxColorFilters.h"
#include "platform/graphics/Types.h"
#include "platform/rtl/GlobalMemory.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TPxFtImage;

enum TPxUndoSource : uint8_t {
  ieuUnknown = 0,
  ieuImage = 1,
  ieuSelection = 2,
  ieuObject = 3,
  ieuLayer = 4,
  ieuFullLayer = 5,
  ieuObjectsAndLayers = 6,
};

// Options of the previews dialog, bits 0 to 3.
enum TPRPreviewsParamsItems : uint8_t {
  prppDefaultLockPreview = 0,
  prppShowResetButton = 1,
  prppHardReset = 2,
  prppResetSelectedTab = 3,
};
using TPRPreviewsParams = uint8_t;
constexpr TPRPreviewsParams PreviewsParam(TPRPreviewsParamsItems Item) {
  return static_cast<uint8_t>(1u << Item);
}

// A set of pixel formats, one bit per format value; empty accepts every format.
using TPxPixelFormatSet = uint16_t;
constexpr TPxPixelFormatSet PxFormats(std::initializer_list<TPxPixelFormat> Formats) {
  TPxPixelFormatSet Set = 0;
  for (TPxPixelFormat F : Formats) Set = static_cast<TPxPixelFormatSet>(Set | (1u << F));
  return Set;
}
constexpr bool InFormats(TPxPixelFormatSet Set, TPxPixelFormat F) {
  return (Set >> F) & 1u;
}

// The formats tried, in order, when an operation refuses the current one.
struct TPxAutoConvertRow {
  TPxPixelFormat Tries[6];
  int Count;
};
extern const TPxAutoConvertRow AutoConvertTable[kPixelFormatCount];
// The format an image of format Current is converted to for an operation
// that accepts Allowed; pxNull when none of them.
TPxPixelFormat AutoConvertTarget(TPxPixelFormat Current, TPxPixelFormatSet Allowed);

using TPxSaveUndoEvent = std::function<void(TObject* Sender, TPxUndoSource Source)>;

class TIPDialogParams;
class TPxPreviewsDialog;
using TPreviewsPageSet = uint16_t;
using TPxPreviewEvent = std::function<void(TObject* Sender, TPxPreviewsDialog& Dialog)>;

class TRasterProc : public TObject {
 public:
  // AutoUndo is on when the component has an owner.
  explicit TRasterProc(TObject* AOwner = nullptr);
  // Works on Bitmap (not owned), AutoUndo off.
  static std::unique_ptr<TRasterProc> CreateFromBitmap(TPxBitmap* Bitmap);
  ~TRasterProc() override;
  TRasterProc(const TRasterProc&) = delete;
  TRasterProc& operator=(const TRasterProc&) = delete;
  std::string ClassName() const override { return "TRasterProc"; }

  // ---- attachment ------------------------------------------------------------
  // nullptr while a view is attached is ignored; otherwise the component
  // works on Bitmap without owning it (nullptr: no work image at all).
  void SetAttachedBitmap(TPxBitmap* Bitmap);
  TPxView* AttachedRaster() const { return FAttachedRaster; }
  // nullptr gives the component a new empty own work image.
  void SetAttachedRaster(TPxView* Value);
  // The work image; nullptr only after SetAttachedBitmap(nullptr).
  TPxBitmap* IEBitmap() const { return FWorkImage; }
  // Called by the attached view when it replaces or loses its bitmap.
  void ViewBitmapChanged(bool Destroying);

  TColor Background() const;
  void SetBackground(TColor Value);
  int ViewDpiX() const;
  int ViewDpiY() const;

  bool AutoUndo() const { return FAutoUndo; }
  void SetAutoUndo(bool Value) { FAutoUndo = Value; }
  bool AutoConvertFormat() const { return FAutoConvertFormat; }
  void SetAutoConvertFormat(bool Value) { FAutoConvertFormat = Value; }
  int UndoLimit() const { return FUndoLimit; }
  void SetUndoLimit(int Value) { FUndoLimit = Value < 0 ? 0 : Value; }
  TMsgLanguage MsgLanguage() const { return FMsgLanguage; }
  void SetMsgLanguage(TMsgLanguage Value) { FMsgLanguage = Value; }
  TPRPreviewsParams PreviewsParams() const { return FPreviewsParams; }
  void SetPreviewsParams(TPRPreviewsParams Value) { FPreviewsParams = Value; }

  TPxProgressEvent OnProgress;
  TPxNotifyEvent OnFinishWork;
  TPxSaveUndoEvent OnSaveUndo;

  // ---- the frame of an operation ---------------------------------------------
  bool CheckBitmap(TPxPixelFormatSet AllowedFormats);
  bool CheckPixelFormat(TPxPixelFormatSet AllowedFormats);
  // X2, Y2 exclusive. True when the view has a non-empty selection.
  virtual bool GetSelectionArea(int& X1, int& Y1, int& X2, int& Y2, const TPoint*& PolySel, int& PolySelCount,
                                TPxMask*& Mask);
  bool BeginImageEdit(TPxPixelFormatSet AllowedFormats, int& X1, int& Y1, int& X2, int& Y2, const std::string& Caption,
                      TPxBitmap*& WorkBitmap, TPxMask*& Mask);
  void EndImageEdit(TPxBitmap* WorkBitmap, TPxMask* Mask);
  bool BeginImageRead(TPxPixelFormatSet AllowedFormats, int& X1, int& Y1, int& X2, int& Y2, TPxBitmap*& WorkBitmap,
                      TPxMask*& Mask);
  void EndImageRead(TPxBitmap* WorkBitmap, TPxMask* Mask);
  void ImageChanged();
  virtual void DoFinishWork();

  // ---- size (whole image, the selection plays no part) --------------------------
  void Resample(int NewWidth, int NewHeight, TResampleFilter Filter);
  // -1 for one side follows the other side's aspect; 0 keeps that side.
  void ResampleTo(TPxBitmap& Dest, int NewWidth, int NewHeight, TResampleFilter Filter);
  void ImageResize(int NewWidth, int NewHeight, TPxHorzAlign HorzAlign, TPxVertAlign VertAlign, int FillAlpha);

  // ---- undo and redo (position 0 = the newest entry) -----------------------------
  virtual bool CanUndo() const { return !FUndo.empty(); }
  virtual bool CanRedo() const { return !FRedo.empty(); }
  virtual int GetUndoCount() const { return static_cast<int>(FUndo.size()); }
  virtual int GetRedoCount() const { return static_cast<int>(FRedo.size()); }
  virtual void GetRedoCaption(int Position, std::string& S) const;
  virtual void GetUndoCaption(int Position, std::string& S) const;
  virtual void SaveUndo(TPxUndoSource Source = ieuImage);
  virtual void SaveUndoCaptioned(const std::string& Caption, TPxUndoSource Source = ieuImage);
  virtual void ClearNewestUndo();
  virtual void ClearAllUndo();
  virtual void Undo(bool SaveRedoFirst = false);
  virtual void UndoAt(int Position, bool SaveRedoFirst = false);
  virtual void SaveRedo(TPxUndoSource Source = ieuImage);
  virtual void SaveRedoCaptioned(const std::string& Caption, TPxUndoSource Source = ieuImage);
  virtual void ClearAllRedo();
  virtual void ClearNewestRedo();
  virtual void Redo();
  virtual void RedoAt(int Position);
  // Counted from the oldest entry (0); ieuUnknown out of range.
  TPxUndoSource UndoSourceAt(int Index) const;
  // What both stacks hold, in bytes: in the process's memory, and in
  // temporary files (image snapshots, whenever a file could be made).
  struct TUndoStoreSize {
    int64_t Memory = 0, File = 0;
  };
  TUndoStoreSize UndoStoreSize() const;
  void ClearUndoAt(int Position);

  // ---- operations ------------------------------------------------------------
  void Negative();
  void Flip(TFlipDir Direction);
  void CropSel(bool AlphaOnly);
  void Clear();
  // X2, Y2 inclusive.
  void Crop(int X1, int Y1, int X2, int Y2);
  void CropToRect(const TRect& Rect);
  void CropTransparentBorder();
  // Background -1: the Background property. AntialiasMode 1 bilinear, 2 and
  // above bicubic.
  void Rotate(double Angle, bool Antialias = true, uint8_t AntialiasMode = 0, TColor Background = -1);
  void ConvertTo(int NColors, bool UseThreshold);
  void ConvertToPalette(int NColors, TRGB* Palette, bool UseThreshold);
  void ConvertToBWOrdered();
  void ConvertToBWThreshold(int Threshold);

  // ---- measuring and the frequency domain --------------------------------------
  // The work image becomes the inverse transform, or the spectrum; no undo.
  void RebuildFromSpectrum(TPxFtImage& FtImage);
  void DisplaySpectrum(TPxFtImage& FtImage);
  // Degrees to turn the image by (counter-clockwise positive) so that its
  // text lines run level; the image stays as it is. 0 when nothing can be
  // measured.
  double DetectSkewAngle(int ResampleWidth, int AngleRange, double Precision, bool EdgeDetect);
  // ---- colour and filter operations (RasterProcColour.cpp) ------------------------
  void ApplyFilter(const TPxFilterKernel& Filter);
  void HSLvar(int OffHue, int OffSat, int OffLum);
  void HSVvar(int OffHue, int OffSat, int OffVal);
  void ConvertToGray();
  void Merge(TPxBitmap& Bitmap, int Percent);
  void MergeTBitmap(TBitmap& Bitmap, int Percent);
  void Contrast(double Value);
  void IntensityRGBall(int DeltaRed, int DeltaGreen, int DeltaBlue);
  // Measured on a px24RGB copy; the image itself is never converted.
  void GetHistogram(TPxHistogram& Hist);
  int CountImageColors();
  void SplitToHSVImages(TPxBitmap& HueBitmap, TPxBitmap& SatBitmap, TPxBitmap& ValBitmap);
  void SplitToRGBImages(TPxBitmap& RedBitmap, TPxBitmap& GreenBitmap, TPxBitmap& BlueBitmap);
  void Fill(TRGB Color);
  void GammaCorrect(double Gamma, uint8_t Channels);
  void Blur(double Radius);
  void RemoveRedEyes();
  // The previews dialog on a copy of the selected area (PxPreviewsDialog.h).
  bool ShowPreviewsDialog(TPreviewsPageSet Pages, bool Resizable, int Width, int Height, int Left, int Top);
  TPxPreviewEvent OnPreview;
  TIPDialogParams& IPDialogParams();
  std::vector<std::string>& AppliedSteps() { return FAppliedSteps; }
  const std::string& FilterFolder() const { return FFilterFolder; }
  void SetFilterFolder(const std::string& Value) { FFilterFolder = Value; }

  // ---- clipboard (RasterProcClipboard.cpp, over the platform clipboard port) ------
  bool CopyImageToClipboard(bool AlsoRaw);
  void PasteFromClipboard();
  void PointPasteFromClip(int X, int Y, bool UseAlpha);
  bool SelCopyToClip(bool AlsoRaw);
  bool SelCutToClip(bool AlsoRaw);

 private:
  struct TUndoEntry {
    TPxUndoSource Kind = ieuUnknown;
    std::string Caption;
    // ieuImage: the copy, and the layer it came from (by index and identifier).
    std::unique_ptr<TPxBitmap> Image;
    int LayerIndex = -1;
    bool HasLayerId = false;
    TPxLayerId LayerId{};
    // Every other kind.
    std::unique_ptr<TMemoryStream> Stream;
  };
  using TUndoStack = std::vector<std::unique_ptr<TUndoEntry>>;

  void DetachView();
  void UseOwnImage();
  // Re-reads a followed system bitmap.
  void SyncFollowed();
  bool Undoable() const;
  // The snapshot of Source's kind, or nullptr when the view does not fit.
  std::unique_ptr<TUndoEntry> MakeSnapshot(TPxUndoSource Source);
  // True when an entry was pushed.
  bool PushSnapshot(TUndoStack& Stack, TPxUndoSource Source, const std::string* Caption);
  void Restore(TUndoEntry& Entry);
  TProgressRec Progress();

  bool FAutoUndo = false;
  TPxView* FAttachedRaster = nullptr;
  int FViewRegistration = -1;
  TColor FBackground = 0;
  TMsgLanguage FMsgLanguage = msSystem;
  TPRPreviewsParams FPreviewsParams = PreviewsParam(prppShowResetButton) | PreviewsParam(prppHardReset);
  TPxBitmap* FWorkImage = nullptr;
  std::unique_ptr<TPxBitmap> FOwnImage;  // the work image when the component owns it
  bool FAutoConvertFormat = true;
  TUndoStack FUndo;
  int FUndoLimit = 1;
  TUndoStack FRedo;
  TBitmap* FFollowedBitmap = nullptr;  // not owned
  std::unique_ptr<TIPDialogParams> FDialogParams;
  std::vector<std::string> FAppliedSteps;
  std::string FFilterFolder;
};

// Small shared helpers (the others live in imaging/model/PxHelpers.h).
// Truncation, minus 1 when the fraction is negative.
int FloorToInt(double X);
// Resolves system colours; blue in the low byte, then green, red, Alpha.
uint32_t ColorToARGB(TColor Color, uint8_t Alpha);
inline double MaxOfDoubles(double A, double B) {
  return A > B ? A : B;
}
inline void ExchangeInts(int& A, int& B) {
  const int T = A;
  A = B;
  B = T;
}
// Swaps so that X1 <= X2 and Y1 <= Y2.
inline void OrderCorners(int& X1, int& Y1, int& X2, int& Y2) {
  if (X1 > X2) ExchangeInts(X1, X2);
  if (Y1 > Y2) ExchangeInts(Y1, Y2);
}
// px24RGB: every pixel whose alpha is 0 becomes Color (an image without an
// alpha channel gets an opaque one and keeps its pixels).
void FillTransparentWithColor(TPxBitmap& Bitmap, TRGB Color);

// Scales Source into Dest (its size set by the caller); the alpha channel too.
void ResampleBitmap(TPxBitmap& Source, TPxBitmap& Dest, TResampleFilter Filter, TObject* Sender,
                    const TPxProgressEvent& OnProgress);

// A packed DIB of the selection's box: Background, with the selected pixels
// copied in through the mask (an 8-bit mask blends).
HGLOBAL SelectionToDIB(TPxBitmap& Bitmap, int DpiX, int DpiY, TColor Background, TPxMask& Mask);
// The selected pixels move toward Value by the mask's level.
void FillSelection(TPxBitmap& Bitmap, TPxMask& Mask, TColor Value);

}  // namespace vindral
