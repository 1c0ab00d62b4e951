/*
 * Backs a script's off-screen image. A view owns the bitmap and a selection mask, while a
 * processing component and an I/O component work on that view through a raw pointer. Pixel calls
 * bypass both components and write into the bitmap's rows through a table of row addresses. That
 * table must match the bitmap's current storage, so the view's change notification rebuilds it,
 * and many operations that can replace the storage rebuild it again themselves. Loading parks the
 * old image until the new one has proved usable, and it records the file time that a later dated
 * save can put back.
 */
#include "script/image_api/VinImage.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>

#include "foundation/files/FileProperties.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/ImageUtils.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/model/PxMask.h"
#include "imaging/processing/PxColorFilters.h"
#include "script/engine/vsHostErrors.h"
#include "script/image_api/VinImageHost.h"

namespace vindral {

// ---- the view ------------------------------------------------------------------------------

TVinImageView::TVinImageView() {
  // The image starts as one 24-bit pixel, so pixel access already works before anything is loaded
  // or resized.
  FBitmap.Allocate(1, 1, px24RGB);
}

TVinImageView::~TVinImageView() {
  // The loop runs over a copy, because a callback may remove its own registration and would
  // otherwise change the list being walked.
  auto Callbacks = FCallbacks;
  for (auto& [Handle, Callback] : Callbacks) Callback(true);
}

// The selection is dropped before OnChange runs, so the listener does not see a mask sized for the
// previous image.
void TVinImageView::FireChange() {
  // A selection of another size than the image selects nothing sensible.
  if (FSelected && (FMask.Width() != FBitmap.Width() || FMask.Height() != FBitmap.Height())) Deselect();
  if (OnChange) OnChange();
}

void TVinImageView::ImageChange() {
  FireChange();
}

void TVinImageView::Update() {
  FireChange();
}

void TVinImageView::SetViewDPI(int DpiX, int DpiY) {
  FDpiX = DpiX;
  FDpiY = DpiY;
}

int TVinImageView::RegisterBitmapChangeEvent(std::function<void(bool Destroying)> Callback) {
  // The counter is raised before use, so the first handle is 1, and the number of a removed
  // callback is not handed out again.
  FCallbacks.emplace_back(++FNextHandle, std::move(Callback));
  return FNextHandle;
}

void TVinImageView::RemoveBitmapChangeEvent(int Handle) {
  std::erase_if(FCallbacks, [Handle](const auto& C) { return C.first == Handle; });
}

bool TVinImageView::HasSelection() {
  // Both parts are needed: the flag can be set while the mask holds no selected pixel.
  return FSelected && !FMask.IsEmpty();
}

void TVinImageView::Deselect() {
  FSelected = false;
  FMask.FreeBits();
}

void TVinImageView::SelectRect(int X1, int Y1, int X2, int Y2, bool Add) {
  const int W = FBitmap.Width(), H = FBitmap.Height();
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  // Both corners belong to the selection, as in a document's view, so that
  // a script selects the same pixels in either.
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min(X2, W - 1);
  Y2 = std::min(Y2, H - 1);
  // A rectangle wholly outside the image ends up reversed after the cut: with a width of 100,
  // columns 120 to 150 become 120 to 99. Replacing then clears the selection, while adding keeps
  // the existing one.
  if (X1 > X2 || Y1 > Y2) {
    if (!Add) Deselect();
    return;
  }
  // A fresh mask is needed when replacing, when nothing is selected yet, or when the old mask has
  // another size than the image. Otherwise the new rows are added to the mask as it stands.
  if (!Add || !FSelected || FMask.Width() != W || FMask.Height() != H) {
    FMask.AllocateBits(W, H, 1);
    FMask.Clear();
    FSelected = true;
  }
  for (int Y = Y1; Y <= Y2; ++Y) FMask.FillSpan(1, X1, X2, Y);
  FMask.SyncRect();
}

// ---- the image -----------------------------------------------------------------------------

TVinImage::TVinImage()
    : FView(std::make_unique<TVinImageView>()),
      FProc(std::make_unique<TRasterProc>()),
      FIO(std::make_unique<TRasterIO>()) {
  FProc->SetAttachedRaster(FView.get());
  FProc->SetAutoUndo(false);
  FIO->SetAttachedRaster(FView.get());
  FIO->Params().SetDefaultParams();
  FIO->Params().JPEG_Quality = 100;
  // The view allocated its first bitmap before this handler existed, so the table has to be built
  // once by hand below.
  FView->OnChange = [this] { RebuildRows(); };
  RebuildRows();
}

TVinImage::~TVinImage() {
  // The handler goes first so that a change reported during teardown cannot reach a half-destroyed
  // object. The two components go before the view because they hold a plain pointer to it.
  FView->OnChange = nullptr;
  FIO.reset();
  FProc.reset();
  FView.reset();
}

// An empty bitmap gives an empty table. The addresses hold only until the storage is replaced, so
// code that swaps the storage must end up here before the next pixel access.
void TVinImage::RebuildRows() {
  TPxBitmap& B = Bitmap();
  const int H = B.IsEmpty() ? 0 : B.Height();
  FRows.resize(size_t(H));
  for (int Y = 0; Y < H; ++Y) FRows[size_t(Y)] = B.GetScanline(Y);
  // Rows of a file-backed image are mapped in and out as they are used: their
  // addresses do not last, so each access asks the bitmap.
  FRowsValid = B.Location() == pxMemory || B.Location() == pxTBitmap;
}

const std::vector<uint8_t*>& TVinImage::Rows() {
  return FRows;
}

void TVinImage::CheckPixelAccess() {
  TPxBitmap& B = Bitmap();
  if (B.IsEmpty()) throw EHostError("Das Bild hat keine Pixel");
  if (B.PixelFormat() != px24RGB) throw EHostError("Pixelzugriff nur auf 24-Bit-Bildern möglich");
}

uint8_t* TVinImage::PixelAt(int X, int Y) {
  TPxBitmap& B = Bitmap();
  const int W = B.Width(), H = B.Height();
  // The full check with its messages runs only when this quick test fails, which keeps ordinary
  // pixel access cheap. It stands before the wrapping because a width or height of 0 cannot be a
  // divisor.
  if (W <= 0 || H <= 0 || B.PixelFormat() != px24RGB) CheckPixelAccess();
  // The image repeats in both directions: -1 is the last column or row.
  if (X < 0 || X >= W) {
    // The C++ remainder keeps the sign of the dividend, hence the correction. With a width of 10,
    // 23 becomes 3, -1 becomes 9 and -10 becomes 0.
    X %= W;
    if (X < 0) X += W;
  }
  if (Y < 0 || Y >= H) {
    Y %= H;
    if (Y < 0) Y += H;
  }
  // This notices only a changed height. New storage with the same number of rows must be announced
  // through the view or followed by RebuildRows.
  if (FRows.size() != size_t(H)) RebuildRows();
  uint8_t* Row = FRowsValid ? FRows[size_t(Y)] : B.GetScanline(Y);
  return Row + 3 * X;
}

// Blue is the low byte and red the third: red 255, green 128, blue 0 gives $00FF8000. This is the
// reverse of the Windows colour order that Resize and Rotate take.
int32_t TVinImage::GetPixel(int X, int Y) {
  const uint8_t* P = PixelAt(X, Y);
  return int32_t(P[0]) | (int32_t(P[1]) << 8) | (int32_t(P[2]) << 16);
}

// The top byte of the value is ignored. The bytes go straight into the row and the view is not
// notified, as with the other pixel setters.
void TVinImage::SetPixel(int X, int Y, int32_t RGB) {
  uint8_t* P = PixelAt(X, Y);
  P[0] = uint8_t(RGB);
  P[1] = uint8_t(RGB >> 8);
  P[2] = uint8_t(RGB >> 16);
}

void TVinImage::GetPixelRGB(int X, int Y, int32_t& R, int32_t& G, int32_t& B) {
  const uint8_t* P = PixelAt(X, Y);
  B = P[0];
  G = P[1];
  R = P[2];
}

void TVinImage::SetPixelRGB(int X, int Y, int32_t R, int32_t G, int32_t B) {
  uint8_t* P = PixelAt(X, Y);
  P[0] = uint8_t(B);
  P[1] = uint8_t(G);
  P[2] = uint8_t(R);
}

void TVinImage::GetPixelHSL(int X, int Y, double& H, double& S, double& L) {
  const uint8_t* P = PixelAt(X, Y);
  // The bytes are handed over in storage order, which is blue, green, red.
  ConvertRGBToHSL(TRGB{P[0], P[1], P[2]}, H, S, L);
}

void TVinImage::SetPixelHSL(int X, int Y, double H, double S, double L) {
  uint8_t* P = PixelAt(X, Y);
  TRGB C;
  ConvertHSLToRGB(C, H, S, L);
  P[0] = C.b;
  P[1] = C.g;
  P[2] = C.r;
}

namespace {

// min(255, round(c × factor)) with halves to even, kept as its low byte: a
// negative factor gives the product modulo 256, as the scripts rely on.
uint8_t MultiplyChannel(uint8_t C, double Factor) {
  // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. A channel of 10 times -1 gives
  // -10, whose low byte is 246.
  const double V = std::nearbyint(double(C) * Factor);
  if (!(V < 255)) return 255;  // also NaN
  return uint8_t(int64_t(V) & 0xFF);
}

}  // namespace

void TVinImage::MultiplyPixel(int X, int Y, double Rmul, double Gmul, double Bmul) {
  uint8_t* P = PixelAt(X, Y);
  P[0] = MultiplyChannel(P[0], Bmul);
  P[1] = MultiplyChannel(P[1], Gmul);
  P[2] = MultiplyChannel(P[2], Rmul);
}

void TVinImage::MultiplyPixelHSL(int X, int Y, double Hmul, double Smul, double Lmul) {
  uint8_t* P = PixelAt(X, Y);
  double H, S, L;
  ConvertRGBToHSL(TRGB{P[0], P[1], P[2]}, H, S, L);
  TRGB C;
  // Each product is capped at 1.0, hue included, so a hue of 0.8 times 1.5 becomes 1.0 and does
  // not wrap round to 0.2. There is no lower limit here.
  ConvertHSLToRGB(C, std::min(1.0, H * Hmul), std::min(1.0, S * Smul), std::min(1.0, L * Lmul));
  P[0] = C.b;
  P[1] = C.g;
  P[2] = C.r;
}

void TVinImage::Fill(int32_t RGB) {
  // The loop below does not go through PixelAt, so the format check and the table check are
  // repeated here. The colour has the byte order of SetPixel.
  CheckPixelAccess();
  if (FRows.size() != size_t(Height())) RebuildRows();
  const uint8_t B = uint8_t(RGB), G = uint8_t(RGB >> 8), R = uint8_t(RGB >> 16);
  const int W = Width(), H = Height();
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Row = FRowsValid ? FRows[size_t(Y)] : Bitmap().GetScanline(Y);
    for (int X = 0; X < W; ++X, Row += 3) {
      Row[0] = B;
      Row[1] = G;
      Row[2] = R;
    }
  }
}

// ---- files ---------------------------------------------------------------------------------

bool TVinImage::LoadFromFile(const std::string& FileName) {
  // A failed load leaves the image and its parameters as they were: the
  // old storage is parked (a move, not a copy) and comes back on failure.
  TPxBitmap Parked;
  Bitmap().MoveImageTo(Parked);
  // Reading a file can alter the I/O parameters too, so they are saved beside the parked bitmap.
  auto SavedParams = std::make_unique<TIOParamsVals>();
  SavedParams->Assign(FIO->Params());
  bool Ok = false;
  try {
    std::string DocName;
    LoadImageFile(*FIO, FileName, DocName);
    // Not throwing is not enough: a load that was aborted or left no pixels also counts as failed.
    Ok = !FIO->Aborting() && !Bitmap().IsEmpty();
  } catch (...) {
    Ok = false;
  }
  if (!Ok) {
    Parked.MoveImageTo(Bitmap());
    FIO->Params().Assign(*SavedParams);
    RebuildRows();
    return false;
  }
  // Name and times change only after a successful load, so a failed one leaves them describing the
  // image still held.
  FFileName = FileName;
  FFileDate = vindral::FileDate(FileName, 3);
  struct stat St {};
  FFileTime = stat(FileName.c_str(), &St) == 0 ? St.st_mtim : timespec{};
  RebuildRows();
  return true;
}

bool TVinImage::SaveToFile(const std::string& FileName) {
  try {
    const std::string Name = FileName.empty() ? FFileName : FileName;
    if (Name.empty()) return false;
    FIO->SaveToFile(Name);
    // A save that ends aborted wrote no usable file: that is no success.
    if (FIO->Aborting()) return false;
    // Saving under another name forgets the loaded file's date, so a later SaveToFileDate sets no
    // time. Saving under the same name keeps it.
    if (Name != FFileName) {
      FFileName = Name;
      FFileDate = 0;
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool TVinImage::SaveToFileDate(const std::string& FileName) {
  try {
    const std::string Name = FileName.empty() ? FFileName : FileName;
    if (Name.empty()) return false;
    FIO->SaveToFile(Name);
    if (FIO->Aborting()) return false;
    if (FFileDate != 0) {
      // The time to the nanosecond, not rounded to the two seconds of a DOS
      // date: the copy must sort and compare as the original did.
      const timespec Times[2] = {{0, UTIME_OMIT}, FFileTime};
      // UTIME_OMIT leaves the access time alone. If the exact time cannot be set, the coarser date
      // is tried, and the save still counts as done.
      if (utimensat(AT_FDCWD, Name.c_str(), Times, 0) != 0) SetFileDate(Name, FFileDate, 3);
    }
    // Unlike SaveToFile, the date is kept under a new name, so several dated copies can carry the
    // same time.
    FFileName = Name;
    return true;
  } catch (...) {
    return false;
  }
}

void TVinImage::SetDefaultParams() {
  FIO->Params().SetDefaultParams();
  FIO->Params().JPEG_Quality = 100;
}

void TVinImage::GetFromWindow(TVinWindowHost* Host, int Window) {
  if (!Host) return;
  TPxBitmap* Source = Host->DocumentImage(Window);
  if (!Source) return;
  Bitmap().Assign(*Source);
  // The notification drops a selection that no longer fits the new size.
  FView->Update();
  RebuildRows();
}

void TVinImage::PutToWindow(TVinWindowHost* Host, int Window) {
  if (!Host || !Host->DocumentImage(Window)) return;
  Host->ReplaceDocumentImage(Window, Bitmap());
}

void TVinImage::CopyToClipboard() {
  FProc->CopyImageToClipboard(true);
}

void TVinImage::PasteFromClipboard() {
  FProc->PasteFromClipboard();
  RebuildRows();
}

void TVinImage::PasteFromClipboardAtPoint(int X, int Y) {
  FProc->PointPasteFromClip(X, Y, true);
  RebuildRows();
}

void TVinImage::CloneImage(TVinImage* Image, int X1, int Y1, int X2, int Y2) {
  // Copying an image onto itself at the same place changes nothing.
  if (!Image || Image == this) return;
  TPxBitmap& Source = Image->Bitmap();
  TPxBitmap& Dest = Bitmap();
  // The rectangle is cut to both images; no scaling.
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  // Right and bottom are exclusive. With a source 100 wide and a target 60 wide, columns 10 to 80
  // are cut to 10 to 60, and 50 columns are copied.
  X2 = std::min({X2, Source.Width(), Dest.Width()});
  Y2 = std::min({Y2, Source.Height(), Dest.Height()});
  // Corners given in reverse order are not swapped as in SelectRect; nothing is copied.
  if (X1 >= X2 || Y1 >= Y2) return;
  Source.CopyRectTo(Dest, X1, Y1, X1, Y1, X2 - X1, Y2 - Y1);
  RebuildRows();
}

void TVinImage::Merge(TVinImage* Image, int Percent) {
  if (!Image) return;
  FProc->Merge(Image->Bitmap(), Percent);
  RebuildRows();
}

// ---- processing ------------------------------------------------------------------------------

void TVinImage::ApplyFilter3(const int32_t (&Values)[9], int32_t Divisor) {
  TPxFilterKernel K;
  // The nine values are read row by row, so Values[5] lands in row 1, column 2.
  for (int I = 0; I < 9; ++I) K.Values[I / 3][I % 3] = Values[I];
  K.Divisor = Divisor;
  FProc->ApplyFilter(K);
}

void TVinImage::Blur(double Radius) {
  FProc->Blur(Radius);
  RebuildRows();
}

int TVinImage::CalcNumColors() {
  return FProc->CountImageColors();
}

void TVinImage::Contrast(int Value) {
  FProc->Contrast(double(Value));
}

void TVinImage::ConvertToGray() {
  FProc->ConvertToGray();
  RebuildRows();
}

void TVinImage::Flip(int Dir) {
  // Only 1 flips vertically; any other number flips horizontally.
  FProc->Flip(Dir == 1 ? fdVertical : fdHorizontal);
}

void TVinImage::Negative() {
  FProc->Negative();
}

void TVinImage::HSL(int H, int S, int L) {
  FProc->HSLvar(H, S, L);
}

void TVinImage::HSV(int H, int S, int V) {
  FProc->HSVvar(H, S, V);
}

void TVinImage::RGB(int R, int G, int B) {
  FProc->IntensityRGBall(R, G, B);
}

void TVinImage::GammaCorrect(double Gamma, bool R, bool G, bool B) {
  // The channels are passed as bits, red 1, green 2 and blue 4, so red and blue together give 5.
  const uint8_t Channels = uint8_t((R ? 1 : 0) | (G ? 2 : 0) | (B ? 4 : 0));
  FProc->GammaCorrect(Gamma, Channels);
}

namespace {

TResampleFilter FilterOf(int Filter) {
  // A number outside the enumeration's range falls back to rfNone instead of being cast to an
  // undefined filter.
  return Filter >= rfNone && Filter <= rfProjectWB ? TResampleFilter(Filter) : rfNone;
}

}  // namespace

void TVinImage::Resample(int Width, int Height, int Filter) {
  FProc->Resample(Width, Height, FilterOf(Filter));
  RebuildRows();
}

void TVinImage::ResamplePercent(double Percent, int Filter) {
  // Each side is rounded on its own, halves to even, so 5 by 7 pixels at 50 percent becomes 2 by
  // 4.
  const int W = int(std::nearbyint(Width() * Percent / 100));
  const int H = int(std::nearbyint(Height() * Percent / 100));
  FProc->Resample(W, H, FilterOf(Filter));
  RebuildRows();
}

void TVinImage::Resize(int Width, int Height, int32_t Color) {
  const TColor Old = FView->Background();
  // ImageResize takes no colour argument, so the colour is lent to the view as its background and
  // must be put back on every way out.
  FView->SetBackground(TColor(Color));
  try {
    FProc->ImageResize(Width, Height, ihaLeft, ivaTop, 255);
  } catch (...) {
    FView->SetBackground(Old);
    // The storage may already have been replaced when the exception came, so the table is rebuilt
    // before it is passed on.
    RebuildRows();
    throw;
  }
  FView->SetBackground(Old);
  RebuildRows();
}

void TVinImage::Rotate(double Angle, int32_t Color, bool AntiAlias) {
  const TColor Old = FView->Background();
  FView->SetBackground(TColor(Color));
  try {
    FProc->Rotate(Angle, AntiAlias, 0, FView->Background());
  } catch (...) {
    // As in Resize, the caller's background and the row table are restored before the exception
    // goes on.
    FView->SetBackground(Old);
    RebuildRows();
    throw;
  }
  FView->SetBackground(Old);
  RebuildRows();
}

// ---- attributes ------------------------------------------------------------------------------

void TVinImage::SetWidth(int Value) {
  // Negative sizes are treated as 0. The update that follows drops a selection made for the old
  // width.
  Bitmap().SetWidth(std::max(Value, 0));
  FView->Update();
  RebuildRows();
}

void TVinImage::SetHeight(int Value) {
  Bitmap().SetHeight(std::max(Value, 0));
  FView->Update();
  RebuildRows();
}

// Palette and grey 8-bit images report the same number, and formats without a case report
// vpfCustom.
int TVinImage::PixelFormat() {
  switch (Bitmap().PixelFormat()) {
    case px1g:
      return vpf1bit;
    case px8p:
    case px8g:
      return vpf8bit;
    case px24RGB:
      return vpf24bit;
    case px32RGB:
      return vpf32bit;
    default:
      return vpfCustom;
  }
}

void TVinImage::SetPixelFormat(int Value) {
  // The formats the library keeps; the device format is its 24-bit one.
  TPxPixelFormat F;
  // Reading the format back need not return what was set: vpf4bit reads as vpf8bit, and vpf16bit
  // as vpf24bit. Setting vpf8bit asks for the palette format even on a grey image. vpfCustom and
  // unknown numbers change nothing.
  switch (Value) {
    case vpf1bit:
      F = px1g;
      break;
    case vpf4bit:
    case vpf8bit:
      F = px8p;
      break;
    case vpfDevice:
    case vpf15bit:
    case vpf16bit:
    case vpf24bit:
      F = px24RGB;
      break;
    case vpf32bit:
      F = px32RGB;
      break;
    default:
      return;
  }
  Bitmap().SetPixelFormat(F);
  FView->Update();
  RebuildRows();
}

void TVinImage::SetDPIX(int Value) {
  // The view and the I/O parameters each hold a resolution, so both are set. The view takes both
  // axes at once, so the other one is passed back unchanged.
  FView->SetViewDPI(Value, FView->ViewDpiY());
  FIO->Params().SetDpiX(Value);
}

void TVinImage::SetDPIY(int Value) {
  FView->SetViewDPI(FView->ViewDpiX(), Value);
  FIO->Params().SetDpiY(Value);
}

bool TVinImage::GetSelection(int32_t& X1, int32_t& Y1, int32_t& X2, int32_t& Y2) {
  // Without a selection the four outputs stay untouched, so the caller must test the result before
  // using them.
  if (!FView->HasSelection()) return false;
  TPxMask& M = *FView->SelectionMask();
  X1 = M.X1;
  Y1 = M.Y1;
  X2 = M.X2;
  Y2 = M.Y2;
  return true;
}

void TVinImage::Select(int X1, int Y1, int X2, int Y2, bool Add) {
  FView->SelectRect(X1, Y1, X2, Y2, Add);
}

}  // namespace vindral
