// Metafile import: a WMF or EMF played into the working bitmap.

#include <QImage>
#include <QPainter>
#include <algorithm>

#include "imaging/io/IOMessages.h"
#include "imaging/io/PxIOThread.h"
#include "imaging/io/PxMetafileRender.h"
#include "imaging/io/RasterIO.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

// Longest side in pixels that MetafileTargetSize lets through; 0 or less switches the limit off.
int MetafileSizeLimit = 8000;

// A negative Width or Height means "work it out": both negative take the metafile's own size, one
// negative follows from the other by the aspect ratio. For a 400 x 200 metafile, Width -1 and
// Height 100 give 100 * 400 / 200 = 200. The limit applies to explicit sizes as well.
void MetafileTargetSize(const TMetafile& Metafile, int Width, int Height, int& OutWidth, int& OutHeight) {
  const int64_t AMW = Metafile.Width(), AMH = Metafile.Height();
  int64_t AW = Width, AH = Height;
  if (Width < 0 && Height < 0) {
    AW = AMW;
    AH = AMH;
  } else if (Width < 0) {
    // The product is formed in 64 bits, where two int sizes cannot overflow it. A metafile without
    // height gives 0 instead of a division by zero.
    AW = AMH > 0 ? AH * AMW / AMH : 0;
  } else if (Height < 0) {
    AH = AMW > 0 ? AW * AMH / AMW : 0;
  }
  const int64_t AL = MetafileSizeLimit;
  // The longer side becomes the limit and the shorter one is scaled first, while the old longer
  // side is still there to divide by: 16000 x 4000 becomes 8000 x 2000. A very thin picture can
  // round down to 0, which RenderMetafile refuses.
  if (AL > 0 && (AW > AL || AH > AL)) {
    if (AW < AH) {
      AW = AW * AL / AH;
      AH = AL;
    } else {
      AH = AH * AL / AW;
      AW = AL;
    }
  }
  OutWidth = static_cast<int>(std::clamp<int64_t>(AW, 0, INT32_MAX));
  OutHeight = static_cast<int>(std::clamp<int64_t>(AH, 0, INT32_MAX));
}

void SetMetafileParams(const TMetafile& Metafile, int Width, int Height, TIOParamsVals& Params) {
  Params.FileName.clear();
  Params.FileType = Metafile.Enhanced() ? ioEMF : ioWMF;
  Params.BitsPerSample = 8;
  Params.SamplesPerPixel = 3;
  Params.Width = Params.OriginalWidth = Width;
  Params.Height = Params.OriginalHeight = Height;
  Params.SetDpiX(DefaultDPIX);
  Params.SetDpiY(DefaultDPIY);
  Params.FreeColorMap();
}

// Params are filled before the bitmap is allocated, so they already describe the new picture when
// a failed allocation returns false.
bool RenderMetafile(const TMetafile& Metafile, int OutWidth, int OutHeight, bool WithAlpha, TColor Background,
                    TPxBitmap& Bitmap, TIOParamsVals& Params) {
  if (OutWidth <= 0 || OutHeight <= 0) return false;
  // One playback onto a transparent canvas: what was drawn has alpha 255,
  // whatever its colour, and the rest shows the background.
  QImage ACanvas(OutWidth, OutHeight, QImage::Format_ARGB32);
  if (ACanvas.isNull()) return false;
  ACanvas.fill(Qt::transparent);
  {
    // The painter lives in its own block so that painting has ended before the canvas is read.
    QPainter APainter(&ACanvas);
    Metafile.Play(APainter, QRect(0, 0, OutWidth, OutHeight));
  }
  SetMetafileParams(Metafile, OutWidth, OutHeight, Params);
  if (!Bitmap.Allocate(OutWidth, OutHeight, px24RGB)) return false;
  Bitmap.RemoveAlphaChannel(false, 0);
  const QColor ABack = ToQColor(Background);
  TPxBitmap* AAlpha = WithAlpha ? Bitmap.GetAlphaChannel() : nullptr;
  for (int AY = 0; AY < OutHeight; ++AY) {
    const auto* ASrc = reinterpret_cast<const QRgb*>(ACanvas.constScanLine(AY));
    uint8_t* ADst = Bitmap.Scanline(AY);
    uint8_t* AAlphaRow = AAlpha ? AAlpha->Scanline(AY) : nullptr;
    for (int AX = 0; AX < OutWidth; ++AX) {
      const QRgb AP = ASrc[AX];
      // Format_ARGB32 stores colours not multiplied by alpha, so the blend multiplies here. Alpha
      // 0 leaves exactly the background, 255 exactly the drawn colour. The target row is in the
      // order blue, green, red.
      const int AA = qAlpha(AP);
      // Drawing is without antialiasing, so alpha is 0 or 255; blend anyway.
      ADst[AX * 3] = static_cast<uint8_t>((qBlue(AP) * AA + ABack.blue() * (255 - AA)) / 255);
      ADst[AX * 3 + 1] = static_cast<uint8_t>((qGreen(AP) * AA + ABack.green() * (255 - AA)) / 255);
      ADst[AX * 3 + 2] = static_cast<uint8_t>((qRed(AP) * AA + ABack.red() * (255 - AA)) / 255);
      if (AAlphaRow) AAlphaRow[AX] = static_cast<uint8_t>(AA);
    }
  }
  if (AAlpha) AAlpha->SyncFull();
  return !Bitmap.StorageFailed();
}

// An empty metafile counts as an abort, while a requested size of 0 returns with the flag cleared
// and the working bitmap untouched. Negative sizes pass on to MetafileTargetSize.
void TRasterIO::ImportMetafile(const TMetafile& Metafile, int Width, int Height, bool WithAlpha) {
  SetAbortingFlag(false);
  if (Metafile.Width() == 0 || Metafile.Height() == 0) {
    SetAborting(true);
    return;
  }
  if (Width == 0 || Height == 0 || !PrepareBitmap()) return;
  FParams->ClearMetadata();
  int AW = 0, AH = 0;
  MetafileTargetSize(Metafile, Width, Height, AW, AH);
  if (!RenderMetafile(Metafile, AW, AH, WithAlpha, Background(), *FWorkingBitmap, *FParams)) {
    SetAborting(true);
    return;
  }
  UpdateViewDPI();
  Update();
}

void TRasterIO::ImportMetafile(const std::string& FileName, int Width, int Height, bool WithAlpha) {
  if (HandsOver()) {
    StartIOThread(TPxIOThread::rkMetafile,
                  [this, FileName, Width, Height, WithAlpha] { ImportMetafile(FileName, Width, Height, WithAlpha); });
    return;
  }
  RunRequest([&] {
    BeginRequest(true);
    TMetafile AMeta;
    AMeta.LoadFromFile(FileName);
    ImportMetafile(AMeta, Width, Height, WithAlpha);
    // Must follow the import, because SetMetafileParams clears the name.
    FParams->FileName = FileName;
  });
}

void TRasterIO::ImportMetafile(TStream& Stream, int Width, int Height, bool WithAlpha) {
  RunRequest([&] {
    BeginRequest(true);
    TMetafile AMeta;
    AMeta.LoadFromStream(Stream);
    ImportMetafile(AMeta, Width, Height, WithAlpha);
    FParams->FileName.clear();
  });
}

// Reports the metafile's own size without rendering it, so MetafileSizeLimit plays no part here.
void TRasterIO::ReadMetafileParams(TStream& Stream) {
  TMetafile AMeta;
  AMeta.LoadFromStream(Stream);
  SetMetafileParams(AMeta, AMeta.Width(), AMeta.Height(), *FParams);
}

}  // namespace vindral
