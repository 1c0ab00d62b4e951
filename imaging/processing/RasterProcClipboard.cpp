// TRasterProc's clipboard operations over the platform's clipboard port:
// the whole image and the selection as a packed DIB ("image/bmp", the DIB
// behind a 14-byte file header) and as the raw bitmap ("RASTER RAW
// FORMAT"); pasting reads the raw bitmap, then PNG, then the DIB. Enhanced
// metafiles have no counterpart here.

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/model/PxHelpers.h"
#include "imaging/model/PxMask.h"
#include "imaging/processing/PxDIBExchange.h"
#include "imaging/processing/PxProcessingUnit.h"
#include "imaging/processing/RasterProc.h"
#include "platform/rtl/Clipboard.h"

namespace vindral {

namespace {

// Names both the block PutDIB writes and the one DecodeDib reads, so the two must agree that a
// 14-byte file header comes before the DIB.
const char* const kDibFormat = "image/bmp";

// The clipboard stays open for one operation and is closed on every path.
class TOpenClipboard {
 public:
  // Opening can fail, and the result is kept so that the destructor closes only what this object
  // opened.
  TOpenClipboard() : FOpen(Clipboard().Open()) {}
  ~TOpenClipboard() {
    if (FOpen) Clipboard().Close();
  }
  // A copy would close the clipboard a second time, so copying is ruled out.
  TOpenClipboard(const TOpenClipboard&) = delete;
  TOpenClipboard& operator=(const TOpenClipboard&) = delete;
  // Callers test this before any other clipboard call and give up when it is false.
  explicit operator bool() const { return FOpen; }

 private:
  bool FOpen;
};

// Builds the value byte by byte, so P needs no alignment and the host's byte order plays no part:
// 28 00 00 00 (hex) reads as 40.
uint32_t Le32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// The packed DIB as a BMP file: 14-byte file header, then the block.
bool PutDIB(HGLOBAL Block) {
  // P is valid only while the block is locked, so the header is read and the bytes are copied
  // before GlobalUnlock. The block stays the caller's to free.
  const auto* P = static_cast<const uint8_t*>(GlobalLock(Block));
  const size_t Size = GlobalSize(Block);
  if (!P || Size < 40) return false;
  const int Bits = P[14] | P[15] << 8;
  // Colour table bytes at 4 per entry: 2 entries for 1 bit, 256 for 8 bits, and no table for other
  // depths.
  const uint32_t Table = Bits == 1 ? 8 : Bits == 8 ? 1024 : 0;
  // DIB rows are padded to 32 bits: 10 pixels of 24 bits fill 30 bytes but take up 32.
  const int64_t RowLen = AlignedRowLength64(static_cast<int32_t>(Le32(P + 4)), Bits, 32);
  const int64_t Height = static_cast<int32_t>(Le32(P + 8));
  // Our blocks are 4 bytes longer than what they hold.
  const size_t Used = std::min<size_t>(Size, static_cast<size_t>(40 + Table + RowLen * std::max<int64_t>(Height, 0)));
  // The vector starts zeroed, so the reserved header bytes 6 to 9 need no write of their own.
  std::vector<uint8_t> File(14 + Used);
  File[0] = 'B';
  File[1] = 'M';
  auto Put = [&](int At, uint32_t V) {
    for (int I = 0; I < 4; ++I) File[static_cast<size_t>(At + I)] = static_cast<uint8_t>(V >> (8 * I));
  };
  Put(2, static_cast<uint32_t>(File.size()));
  // Offset of the first pixel from the start of the file: 54 without a table, 62 for 1 bit, 1078
  // for 8 bits.
  Put(10, 14 + 40 + Table);
  std::memcpy(File.data() + 14, P, Used);
  GlobalUnlock(Block);
  return Clipboard().SetData(kDibFormat, File.data(), File.size());
}

// The raw bitmap is an extra beside the DIB: the callers ignore this result, and a failure here
// does not make the copy fail.
bool PutRaw(TPxBitmap& Bitmap) {
  const int64_t Size = Bitmap.GetRawSize();
  if (Size <= 0) return false;
  std::vector<uint8_t> Block;
  try {
    Block.resize(static_cast<size_t>(Size));
  } catch (const std::bad_alloc&) {
    return false;  // the DIB alone is enough
  }
  Bitmap.SaveRaw(Block.data());
  return Clipboard().SetData(RasterRawClipboardFormatName, Block.data(), Block.size());
}

// The comparison is exact, including case; only PNG names are matched more loosely, in PngFormat.
bool HasFormat(const std::vector<std::string>& Formats, const std::string& Name) {
  return std::find(Formats.begin(), Formats.end(), Name) != Formats.end();
}

// A format named PNG in any case, or its MIME type.
std::string PngFormat(const std::vector<std::string>& Formats) {
  for (const std::string& F : Formats) {
    std::string Lower = F;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold.
    std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](unsigned char C) { return std::tolower(C); });
    // Returns the name as the clipboard spells it, not the lower-case copy, because GetData is
    // then asked for that very name.
    if (Lower == "png" || Lower == "image/png") return F;
  }
  return std::string();
}

bool DecodeRaw(const std::vector<uint8_t>& Data, TPxBitmap& Into) {
  return !Data.empty() && Into.LoadRaw(Data.data(), static_cast<int64_t>(Data.size())) && !Into.IsEmpty();
}

bool DecodePng(const std::vector<uint8_t>& Data, TPxBitmap& Into) {
  QImage Image;
  // Naming the format keeps Qt from trying its other image readers on the data.
  if (!Image.loadFromData(reinterpret_cast<const uchar*>(Data.data()), static_cast<int>(Data.size()), "PNG"))
    return false;
  // Asked before the conversion below, since an ARGB32 image reports an alpha channel whether or
  // not the PNG had one.
  const bool Alpha = Image.hasAlphaChannel();
  Image = Image.convertToFormat(QImage::Format_ARGB32);
  if (!Into.Allocate(Image.width(), Image.height(), px24RGB)) return false;
  TPxBitmap* A = Alpha ? Into.GetAlphaChannel() : nullptr;
  for (int Y = 0; Y < Image.height(); ++Y) {
    const auto* In = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
    TRGB* Out = reinterpret_cast<TRGB*>(Into.GetScanline(Y));
    uint8_t* AOut = A ? A->GetScanline(Y) : nullptr;
    for (int X = 0; X < Image.width(); ++X) {
      // TRGB is filled blue first, then green and red. Alpha goes to its separate channel, and
      // only when the PNG had one.
      Out[X] = TRGB{uint8_t(qBlue(In[X])), uint8_t(qGreen(In[X])), uint8_t(qRed(In[X]))};
      if (AOut) AOut[X] = static_cast<uint8_t>(qAlpha(In[X]));
    }
  }
  if (A) {
    // Comes after the loop because the alpha rows must be filled first; the image then takes over
    // the channel's Full flag.
    A->SyncFull();
    Into.SetFull(A->Full());
  }
  return true;
}

bool DecodeDib(const std::vector<uint8_t>& Data, TPxBitmap& Into) {
  // 54 bytes are the least that can hold the file header and a 40-byte DIB header, so the reads
  // below stay inside the data.
  if (Data.size() < 14 + 40 || Data[0] != 'B' || Data[1] != 'M') return false;
  bool Converted = false;
  // Skips the file header and passes the remaining size along with the pointer. Success is judged
  // by Converted together with a non-empty image.
  CopyDIBToPxBitmap(Data.data() + 14, Into, nullptr, true, static_cast<int64_t>(Data.size() - 14), &Converted);
  return Converted && !Into.IsEmpty();
}

}  // namespace

bool TRasterProc::CopyImageToClipboard(bool AlsoRaw) {
  if (!CheckBitmap(0)) return false;
  TOpenClipboard Open;
  if (!Open) return false;
  // From here on the former clipboard contents are gone, even if building or placing the DIB
  // fails.
  Clipboard().Empty();
  HGLOBAL Dib = _CopyBitmaptoDIBEx(*FWorkImage, 0, 0, 0, 0, ViewDpiX(), ViewDpiY());
  if (!Dib) return false;
  const bool Put = PutDIB(Dib);
  // Freed whether or not the DIB was placed, as PutDIB hands over its own copy of the bytes.
  GlobalFree(Dib);
  if (!Put) return false;
  if (AlsoRaw) PutRaw(*FWorkImage);
  return true;
}

void TRasterProc::PasteFromClipboard() {
  if (!CheckBitmap(0)) return;
  TOpenClipboard Open;
  if (!Open) return;
  const std::vector<std::string> Formats = Clipboard().Formats();
  // Decoded into a picture of its own first: a bad block leaves the image.
  TPxBitmap Pasted;
  Pasted.SetLocation(pxMemory);
  std::vector<uint8_t> Data;
  bool Done = false;
  // A format that is present but does not decode leaves Done false, so the next one still gets its
  // turn.
  if (HasFormat(Formats, RasterRawClipboardFormatName) && Clipboard().GetData(RasterRawClipboardFormatName, Data))
    Done = DecodeRaw(Data, Pasted);
  const std::string Png = PngFormat(Formats);
  if (!Done && !Png.empty() && Clipboard().GetData(Png, Data)) Done = DecodePng(Data, Pasted);
  if (!Done && HasFormat(Formats, kDibFormat) && Clipboard().GetData(kDibFormat, Data)) Done = DecodeDib(Data, Pasted);
  if (!Done) return;
  // Saved only once something has decoded, so a failed paste adds no undo entry, and before
  // Assign, so the snapshot holds the old picture.
  if (FAutoUndo) SaveUndoCaptioned("PasteFromClipboard", ieuImage);
  FWorkImage->Assign(Pasted);
  ImageChanged();
}

void TRasterProc::PointPasteFromClip(int X, int Y, bool UseAlpha) {
  if (!CheckBitmap(0)) return;
  TOpenClipboard Open;
  if (!Open) return;
  // A view whose selections are given in client coordinates takes the
  // paste point the same way.
  if (FAttachedRaster && FAttachedRaster->IsLayeredView() && FAttachedRaster->SelectionBaseIsClient()) {
    const TPoint At = FAttachedRaster->ClientToBitmap(TPoint{X, Y});
    X = At.X;
    Y = At.Y;
  }
  const std::vector<std::string> Formats = Clipboard().Formats();
  // Built after the conversion above, so the caption shows bitmap coordinates even when the caller
  // gave client ones.
  const std::string Caption = "PointPasteFromClip " + std::to_string(X) + ", " + std::to_string(Y);
  TPxBitmap Pasted;
  Pasted.SetLocation(pxMemory);
  std::vector<uint8_t> Data;
  if (HasFormat(Formats, RasterRawClipboardFormatName) && Clipboard().GetData(RasterRawClipboardFormatName, Data) &&
      DecodeRaw(Data, Pasted)) {
    if (FAutoUndo) SaveUndoCaptioned(Caption, ieuImage);
    TPxMask Mask;
    // The mask has the size of the target image, not of the pasted picture. Its box marks the
    // paste area with inclusive corners: X = 10 and a width of 5 give X2 = 14. The box may reach
    // past the image when the paste point lies near or beyond an edge.
    Mask.AllocateBits(FWorkImage->Width(), FWorkImage->Height(), 1);
    Mask.Fill(255);
    Mask.X1 = X;
    Mask.Y1 = Y;
    Mask.X2 = X + Pasted.Width() - 1;
    Mask.Y2 = Y + Pasted.Height() - 1;
    if (UseAlpha && Pasted.HasAlphaChannel()) {
      // Transparent pasted pixels are taken out of the mask, also where the
      // picture starts left of or above the image.
      TPxBitmap& Alpha = *Pasted.GetAlphaChannel();
      for (int AY = 0; AY < Alpha.Height(); ++AY) {
        const uint8_t* A = Alpha.GetScanline(AY);
        for (int AX = 0; A && AX < Alpha.Width(); ++AX) {
          // Moves the alpha pixel into image coordinates. With X = -3, columns 0 to 2 fall outside
          // and are skipped, and column 3 lands on image column 0.
          const int MX = X + AX, MY = Y + AY;
          if (A[AX] == 0 && MX >= 0 && MY >= 0 && MX < Mask.Width() && MY < Mask.Height()) Mask.SetPixel(MX, MY, 0);
        }
      }
    }
    // Pasted is the source here and the work image receives the pixels through the mask.
    Pasted.PasteSelection(*FWorkImage, Mask);
    ImageChanged();
    return;
  }
  if (HasFormat(Formats, kDibFormat) && Clipboard().GetData(kDibFormat, Data) && DecodeDib(Data, Pasted)) {
    if (FAutoUndo) SaveUndoCaptioned(Caption, ieuImage);
    // The pasted picture is converted to the image's format, not the reverse, so pasting a DIB
    // leaves the work image's format as it was.
    if (Pasted.PixelFormat() != FWorkImage->PixelFormat()) Pasted.SetPixelFormat(FWorkImage->PixelFormat());
    Pasted.CopyRectTo(*FWorkImage, 0, 0, X, Y, Pasted.Width(), Pasted.Height());
    ImageChanged();
  }
}

// ---- the selection ------------------------------------------------------------------------

HGLOBAL SelectionToDIB(TPxBitmap& Bitmap, int DpiX, int DpiY, TColor Background, TPxMask& Mask) {
  // An empty mask gives nullptr, which callers must check; any other block returned is theirs to
  // free.
  if (Mask.IsEmpty()) return nullptr;
  // The mask's corners are inclusive, hence the + 1: X1 = 10 and X2 = 14 make a box 5 wide.
  TPxBitmap Box(Mask.X2 - Mask.X1 + 1, Mask.Y2 - Mask.Y1 + 1, Bitmap.PixelFormat());
  if (Box.IsEmpty()) return nullptr;
  // In a paletted format the copied pixels are indexes, so the box needs the same palette to show
  // the same colours.
  Bitmap.CopyPaletteTo(&Box);
  Box.Fill(static_cast<double>(Background));
  // The box starts at 0, 0 while the source is addressed in whole-image coordinates; the two flags
  // tell CopyBitmap which is which.
  Mask.CopyBitmap(Box, Bitmap, /*DestIsRect=*/true, /*SourceIsRect=*/false, /*CopyAlpha=*/false);
  return _CopyBitmaptoDIBEx(Box, 0, 0, 0, 0, DpiX, DpiY);
}

void FillSelection(TPxBitmap& Bitmap, TPxMask& Mask, TColor Value) {
  if (Mask.IsEmpty()) return;
  const int W = Mask.X2 - Mask.X1 + 1, H = Mask.Y2 - Mask.Y1 + 1;
  TPxBitmap Box(W, H, Bitmap.PixelFormat());
  if (Box.IsEmpty()) return;
  Bitmap.CopyPaletteTo(&Box);
  Bitmap.CopyRectTo(Box, Mask.X1, Mask.Y1, 0, 0, W, H);
  Box.Fill(static_cast<double>(Value));
  // The reverse direction of SelectionToDIB: the box, by now one solid colour, is the source, and
  // the whole image is the destination.
  Mask.CopyBitmap(Bitmap, Box, /*DestIsRect=*/false, /*SourceIsRect=*/true, /*CopyAlpha=*/false);
}

namespace {

// Steps 3 to 6 of the selection copy: true when the DIB was placed.
bool CopySelectionToClipboard(TRasterProc& Proc, TPxBitmap& Image, int X1, int Y1, int X2, int Y2, TPxMask* Mask,
                              bool AlsoRaw) {
  TOpenClipboard Open;
  if (!Open) return false;
  Clipboard().Empty();
  // An empty mask counts as no mask, and the rectangle is copied instead.
  const bool Masked = Mask && !Mask->IsEmpty();
  HGLOBAL Dib = Masked ? SelectionToDIB(Image, Proc.ViewDpiX(), Proc.ViewDpiY(), Proc.Background(), *Mask)
                       : _CopyBitmaptoDIBEx(Image, X1, Y1, X2, Y2, Proc.ViewDpiX(), Proc.ViewDpiY());
  if (!Dib) return false;
  const bool Put = PutDIB(Dib);
  GlobalFree(Dib);
  if (!Put) return false;
  if (AlsoRaw) {
    TPxBitmap Part;
    Part.SetLocation(pxMemory);
    if (Masked) {
      Image.CopySelection(Part, *Mask);
    } else if (Part.Allocate(X2 - X1, Y2 - Y1, Image.PixelFormat())) {
      Image.CopyPaletteTo(&Part);
      Image.CopyRectTo(Part, X1, Y1, 0, 0, X2 - X1, Y2 - Y1);
    }
    if (!Part.IsEmpty()) PutRaw(Part);
  }
  return true;
}

}  // namespace

bool TRasterProc::SelCopyToClip(bool AlsoRaw) {
  if (!CheckBitmap(0)) return false;
  int X1, Y1, X2, Y2, Count;
  const TPoint* Poly;
  TPxMask* Mask;
  // Without a selection the whole image is copied. The clipboard is not open yet at this point, so
  // CopyImageToClipboard can open it itself.
  if (!GetSelectionArea(X1, Y1, X2, Y2, Poly, Count, Mask)) return CopyImageToClipboard(AlsoRaw);
  return CopySelectionToClipboard(*this, *FWorkImage, X1, Y1, X2, Y2, Mask, AlsoRaw);
}

bool TRasterProc::SelCutToClip(bool AlsoRaw) {
  if (!CheckBitmap(0)) return false;
  int X1, Y1, X2, Y2, Count;
  const TPoint* Poly;
  TPxMask* Mask;
  // Unlike copying, cutting without a selection does nothing and does not fall back to the whole
  // image.
  if (!GetSelectionArea(X1, Y1, X2, Y2, Poly, Count, Mask)) return false;
  if (FAutoUndo) SaveUndoCaptioned("SelCutToClip", ieuImage);
  // The pixels are cleared only after the DIB is on the clipboard, so a failed copy leaves the
  // selected area as it was.
  if (!CopySelectionToClipboard(*this, *FWorkImage, X1, Y1, X2, Y2, Mask, AlsoRaw)) return false;
  // Must choose the same way as the copy did, so that the area cleared is the area copied.
  // FillRect gets X2 - 1 and Y2 - 1 because the selection's far corner is exclusive.
  if (!Mask || Mask->IsEmpty())
    FWorkImage->FillRect(X1, Y1, X2 - 1, Y2 - 1, static_cast<double>(Background()));
  else
    FillSelection(*FWorkImage, *Mask, Background());
  ImageChanged();
  return true;
}

}  // namespace vindral
