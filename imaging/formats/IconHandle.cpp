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
  const QImage image = Icon.convertToFormat(QImage::Format_ARGB32);
  const int w = std::min(image.width(), 256), h = std::min(image.height(), 256);
  const int64_t colourRow = static_cast<int64_t>(w) * 4;
  const int64_t maskRow = AlignedRowLength64(w, 1, 32);
  std::vector<uint8_t> colour(static_cast<size_t>(colourRow * h)), mask(static_cast<size_t>(maskRow * h), 0);
  for (int y = 0; y < h; ++y) {
    const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    uint8_t* c = colour.data() + (h - 1 - y) * colourRow;
    uint8_t* m = mask.data() + (h - 1 - y) * maskRow;
    for (int x = 0; x < w; ++x) {
      c[4 * x] = static_cast<uint8_t>(qBlue(px[x]));
      c[4 * x + 1] = static_cast<uint8_t>(qGreen(px[x]));
      c[4 * x + 2] = static_cast<uint8_t>(qRed(px[x]));
      c[4 * x + 3] = static_cast<uint8_t>(qAlpha(px[x]));
      if (qAlpha(px[x]) == 0) m[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  uint8_t header[22 + 40] = {0, 0, 1, 0, 1, 0};
  uint8_t* entry = header + 6;
  entry[0] = static_cast<uint8_t>(w & 255);
  entry[1] = static_cast<uint8_t>(h & 255);
  entry[2] = 32;  // planes times bits of the colour image
  PutLE32(entry + 8, static_cast<uint32_t>(40 + colour.size() + mask.size()));
  PutLE32(entry + 12, 22);
  uint8_t* info = header + 22;
  PutLE32(info, 40);
  PutLE32(info + 4, static_cast<uint32_t>(w));
  PutLE32(info + 8, static_cast<uint32_t>(2 * h));
  PutLE16(info + 12, 1);
  PutLE16(info + 14, 32);
  PutLE32(info + 20, static_cast<uint32_t>(colour.size()));
  Stream.WriteBuffer(header, sizeof header);
  Stream.WriteBuffer(colour.data(), static_cast<int64_t>(colour.size()));
  Stream.WriteBuffer(mask.data(), static_cast<int64_t>(mask.size()));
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
  TMemoryStream stream;
  if (!WriteIconToStreamSafe(stream, Icon)) {
    Bitmap.FreeImage(true);
    return false;
  }
  stream.SetPosition(0);
  TIOParamsVals params;
  std::unique_ptr<TPxMask> mask;
  bool abort = false;
  TProgressRec progress;
  progress.AbortFlag = &abort;
  ReadICOStream(stream, &Bitmap, params, false, mask, progress, false);
  if (abort) return false;
  if (mask) Bitmap.GetAlphaChannel()->CopyFromTPxMask(mask.get());
  return true;
}

bool FileIconToBitmap(const std::string& FileName, TPxBitmap& Bitmap, int Size) {
  // Theme icons need the running GUI application.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(FileName));
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull()) return false;
  return IconToBitmap(icon.pixmap(Size, Size).toImage(), Bitmap);
}

}  // namespace vindral
