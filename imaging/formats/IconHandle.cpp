/*
 * Turns a desktop icon into a bitmap with alpha by writing it as a small ICO file in memory and
 * reading that back, so its transparency goes through the ICO reader's mask handling. The theme
 * lookup by content type feeds the conversion, which writes the stream, rewinds it and copies the
 * returned mask into the alpha channel. Write errors are raised as exceptions and turned into
 * false by the wrapper; reader errors come back through the abort flag.
 */
#include "imaging/formats/IconHandle.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPixmap>

#include <memory>
#include <vector>

#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/ICOCodec.h"

namespace vindral {

void WriteIconToStream(TStream& Stream, const QImage& Icon) {
  if (Icon.isNull()) throw EInvalidGraphic("Invalid icon");
  const QImage AImage = Icon.convertToFormat(QImage::Format_ARGB32);
  // An ICO directory entry holds at most 256 pixels a side, so a larger image is cropped to its
  // top left part, not scaled.
  const int AW = std::min(AImage.width(), 256), AH = std::min(AImage.height(), 256);
  const int64_t ColourRow = static_cast<int64_t>(AW) * 4;
  // Mask rows are padded to 32 bits, so 48 pixels take 8 bytes; colour rows of 4 bytes a pixel
  // need no padding.
  const int64_t MaskRow = AlignedRowLength64(AW, 1, 32);
  std::vector<uint8_t> Colour(static_cast<size_t>(ColourRow * AH)), AMask(static_cast<size_t>(MaskRow * AH), 0);
  for (int AY = 0; AY < AH; ++AY) {
    const auto* Px = reinterpret_cast<const QRgb*>(AImage.constScanLine(AY));
    // DIB rows run bottom-up: image row 0 goes into the last row of both buffers.
    uint8_t* AC = Colour.data() + (AH - 1 - AY) * ColourRow;
    uint8_t* AM = AMask.data() + (AH - 1 - AY) * MaskRow;
    for (int AX = 0; AX < AW; ++AX) {
      AC[4 * AX] = static_cast<uint8_t>(qBlue(Px[AX]));
      AC[4 * AX + 1] = static_cast<uint8_t>(qGreen(Px[AX]));
      AC[4 * AX + 2] = static_cast<uint8_t>(qRed(Px[AX]));
      AC[4 * AX + 3] = static_cast<uint8_t>(qAlpha(Px[AX]));
      if (qAlpha(Px[AX]) == 0) AM[AX >> 3] |= static_cast<uint8_t>(0x80 >> (AX & 7));
    }
  }
  uint8_t AHeader[22 + 40] = {0, 0, 1, 0, 1, 0};
  uint8_t* AEntry = AHeader + 6;
  // A side of 256 does not fit the byte and is stored as 0, which ICO readers take as 256.
  AEntry[0] = static_cast<uint8_t>(AW & 255);
  AEntry[1] = static_cast<uint8_t>(AH & 255);
  AEntry[2] = 32;  // planes times bits of the colour image
  PutLE32(AEntry + 8, static_cast<uint32_t>(40 + Colour.size() + AMask.size()));
  PutLE32(AEntry + 12, 22);
  uint8_t* AInfo = AHeader + 22;
  PutLE32(AInfo, 40);
  PutLE32(AInfo + 4, static_cast<uint32_t>(AW));
  // The DIB height counts the colour rows and the mask rows together, hence twice the image
  // height.
  PutLE32(AInfo + 8, static_cast<uint32_t>(2 * AH));
  PutLE16(AInfo + 12, 1);
  PutLE16(AInfo + 14, 32);
  PutLE32(AInfo + 20, static_cast<uint32_t>(Colour.size()));
  Stream.WriteBuffer(AHeader, sizeof AHeader);
  Stream.WriteBuffer(Colour.data(), static_cast<int64_t>(Colour.size()));
  Stream.WriteBuffer(AMask.data(), static_cast<int64_t>(AMask.size()));
}

bool WriteIconToStreamSafe(TStream& Stream, const QImage& Icon) {
  try {
    WriteIconToStream(Stream, Icon);
    return true;
  } catch (...) {
    return false;
  }
}

bool IconToBitmap(const QImage& Icon, TPxBitmap& Bitmap) {
  TMemoryStream AStream;
  if (!WriteIconToStreamSafe(AStream, Icon)) {
    Bitmap.FreeImage(true);
    return false;
  }
  AStream.SetPosition(0);
  TIOParamsVals AParams;
  std::unique_ptr<TPxMask> AMask;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  ReadICOStream(AStream, &Bitmap, AParams, /*IgnoreMask=*/false, AMask, AProgress, /*ParamsOnly=*/false);
  if (AAbort) return false;
  // The reader returns no mask for a fully opaque icon, and the alpha channel is then left alone.
  if (AMask) Bitmap.GetAlphaChannel()->CopyFromTPxMask(AMask.get());
  return true;
}

bool FileIconToBitmap(const std::string& FileName, TPxBitmap& Bitmap, int Size) {
  // Theme icons need the running GUI application.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QMimeType AType = QMimeDatabase().mimeTypeForFile(QString::fromStdString(FileName));
  QIcon AIcon = QIcon::fromTheme(AType.iconName());
  if (AIcon.isNull()) AIcon = QIcon::fromTheme(AType.genericIconName());
  if (AIcon.isNull()) return false;
  return IconToBitmap(AIcon.pixmap(Size, Size).toImage(), Bitmap);
}

}  // namespace vindral
