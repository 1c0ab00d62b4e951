#pragma once
// TVinImage: the native object behind a script's TVinImage, an off-screen
// image with a view, a processing component without undo and an I/O
// component of its own. Pixel access takes any coordinate (the image
// repeats in both directions) and addresses rows through a row table that
// follows every change of the bitmap's storage.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "imaging/io/RasterIO.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxView.h"
#include "imaging/processing/RasterProc.h"

namespace vindral {

class TVinWindowHost;

// The view a script image lives in: one image, a background colour, a
// resolution and a rectangle selection. Nothing of it is on screen.
class TVinImageView : public TPxView {
 public:
  TVinImageView();
  ~TVinImageView() override;

  TPxBitmap* IEBitmap() override { return &FBitmap; }
  TColor Background() override { return FBackground; }
  void SetBackground(TColor Value) override { FBackground = Value; }
  bool HasParentWindow() override { return false; }
  // A script image has no thread of its own to post to: the call runs now.
  void PostToViewThread(std::function<void()> Call) override { Call(); }
  void ImageChange() override;
  void Update() override;
  bool KeepsDPI() override { return true; }
  void SetViewDPI(int DpiX, int DpiY) override;
  int ViewDpiX() override { return FDpiX; }
  int ViewDpiY() override { return FDpiY; }
  int RegisterBitmapChangeEvent(std::function<void(bool Destroying)> Callback) override;
  void RemoveBitmapChangeEvent(int Handle) override;

  bool IsLayeredView() override { return true; }
  TPxMask* SelectionMask() override { return &FMask; }
  bool HasSelection() override;
  int LayerCount() override { return 1; }
  int CurrentLayerIndex() override { return 0; }
  TPxBitmap* LayerBitmap(int Index) override { return Index == 0 ? &FBitmap : nullptr; }

  // Selects the pixels X1..X2, Y1..Y2 (both corners included, in any
  // order, cut to the image), added to the selection or replacing it.
  void SelectRect(int X1, int Y1, int X2, int Y2, bool Add);
  void Deselect();
  // Called after every change of the image (size, storage, pixels).
  std::function<void()> OnChange;

 private:
  void FireChange();
  TPxBitmap FBitmap;
  TPxMask FMask;
  bool FSelected = false;
  TColor FBackground = 0;
  int FDpiX = 96, FDpiY = 96;
  int FNextHandle = 0;
  std::vector<std::pair<int, std::function<void(bool)>>> FCallbacks;
};

// The pixel format numbers scripts see: pfDevice 0 … pfCustom 8.
enum TVinPixelFormat : int {
  vpfDevice = 0,
  vpf1bit = 1,
  vpf4bit = 2,
  vpf8bit = 3,
  vpf15bit = 4,
  vpf16bit = 5,
  vpf24bit = 6,
  vpf32bit = 7,
  vpfCustom = 8
};

class TVinImage {
 public:
  TVinImage();
  ~TVinImage();
  TVinImage(const TVinImage&) = delete;
  TVinImage& operator=(const TVinImage&) = delete;

  TPxBitmap& Bitmap() { return *FView->IEBitmap(); }
  TVinImageView& View() { return *FView; }
  TRasterProc& Proc() { return *FProc; }
  TRasterIO& IO() { return *FIO; }
  const std::string& FileName() const { return FFileName; }
  double FileDate() const { return FFileDate; }

  // ---- files and parameters ----------------------------------------------------
  // False (and the image as it was) when the file cannot be read or holds
  // no picture.
  bool LoadFromFile(const std::string& FileName);
  bool SaveToFile(const std::string& FileName);
  // As SaveToFile, then the file gets the last-write time of the file last
  // loaded (when there was one).
  bool SaveToFileDate(const std::string& FileName);
  void SetDefaultParams();
  void GetFromWindow(TVinWindowHost* Host, int Window);
  void PutToWindow(TVinWindowHost* Host, int Window);
  void CopyToClipboard();
  void PasteFromClipboard();
  void PasteFromClipboardAtPoint(int X, int Y);
  // Right and bottom exclusive; no scaling.
  void CloneImage(TVinImage* Image, int X1, int Y1, int X2, int Y2);
  void Merge(TVinImage* Image, int Percent);

  // ---- pixels (24-bit images; any coordinate) ------------------------------
  int32_t GetPixel(int X, int Y);
  void SetPixel(int X, int Y, int32_t RGB);
  void GetPixelRGB(int X, int Y, int32_t& R, int32_t& G, int32_t& B);
  void SetPixelRGB(int X, int Y, int32_t R, int32_t G, int32_t B);
  void GetPixelHSL(int X, int Y, double& H, double& S, double& L);
  void SetPixelHSL(int X, int Y, double H, double S, double L);
  void MultiplyPixel(int X, int Y, double Rmul, double Gmul, double Bmul);
  void MultiplyPixelHSL(int X, int Y, double Hmul, double Smul, double Lmul);
  void Fill(int32_t RGB);

  // ---- processing ---------------------------------------------------------------
  void ApplyFilter3(const int32_t (&Values)[9], int32_t Divisor);
  void Blur(double Radius);
  int CalcNumColors();
  void Contrast(int Value);
  void ConvertToGray();
  void Flip(int Dir);
  void Negative();
  void HSL(int H, int S, int L);
  void HSV(int H, int S, int V);
  void RGB(int R, int G, int B);
  void GammaCorrect(double Gamma, bool R, bool G, bool B);
  void Resample(int Width, int Height, int Filter);
  void ResamplePercent(double Percent, int Filter);
  // Colours as Windows colour values ($00BBGGRR).
  void Resize(int Width, int Height, int32_t Color);
  void Rotate(double Angle, int32_t Color, bool AntiAlias);

  // ---- attributes and selection --------------------------------------------
  int Width() { return Bitmap().Width(); }
  int Height() { return Bitmap().Height(); }
  void SetWidth(int Value);
  void SetHeight(int Value);
  int PixelFormat();
  void SetPixelFormat(int Value);
  int DPIX() { return FView->ViewDpiX(); }
  int DPIY() { return FView->ViewDpiY(); }
  void SetDPIX(int Value);
  void SetDPIY(int Value);
  bool IsSelected() { return FView->HasSelection(); }
  bool GetSelection(int32_t& X1, int32_t& Y1, int32_t& X2, int32_t& Y2);
  void Select(int X1, int Y1, int X2, int Y2, bool Add);

  // The rows of the image in the row table (tests watch it follow changes).
  const std::vector<uint8_t*>& Rows();
  // Rebuilds the row table from the bitmap.
  void RebuildRows();

 private:
  // The pixel at X, Y after wrapping both into the image; raises for an
  // image that has no pixels or is not 24 bits per pixel.
  uint8_t* PixelAt(int X, int Y);
  void CheckPixelAccess();

  std::unique_ptr<TVinImageView> FView;
  std::unique_ptr<TRasterProc> FProc;
  std::unique_ptr<TRasterIO> FIO;
  std::vector<uint8_t*> FRows;
  // Whether FRows holds addresses that stay valid (the rows are in memory).
  bool FRowsValid = false;
  std::string FFileName;
  double FFileDate = 0;
  // The same time as the file system keeps it.
  timespec FFileTime{};
};

}  // namespace vindral
