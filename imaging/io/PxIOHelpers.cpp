#include "imaging/io/PxIOHelpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <map>
#include <mutex>

namespace vindral {

int PxGetWindowsVersion() {
  return 8;
}  // NT 6.1, the newest of the list

TRGB YCbCrToTRGB(int Y, int Cb, int Cr) {
  auto channel = [](double v) {
    int i = static_cast<int>(v);  // the fraction is dropped, towards zero
    return static_cast<uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
  };
  TRGB rgb;
  rgb.r = channel(Y + 1.402 * (Cr - 128));
  rgb.g = channel(Y - 0.34414 * (Cb - 128) - 0.71414 * (Cr - 128));
  rgb.b = channel(Y + 1.772 * (Cb - 128));
  return rgb;
}

void SetBitmapGrayPalette(TBitmap& Bitmap) {
  QList<QRgb> table;
  table.reserve(256);
  for (int i = 0; i < 256; ++i) table.push_back(qRgb(i, i, i));
  Bitmap.SetColorTable(table);
}

bool IsBitmapGrayPalette(const TBitmap& Bitmap) {
  const QList<QRgb> table = Bitmap.ColorTable();
  for (int i = 0; i < table.size(); ++i)
    if (qRed(table[i]) != i || qGreen(table[i]) != i || qBlue(table[i]) != i) return false;
  return true;
}

void CopyBitmapPaletteToPxBitmap(const TBitmap& Bitmap, TPxBitmap& PxBitmap) {
  if (Bitmap.PixelFormat() != pf8bit || PxBitmap.PixelFormat() != px8p) return;
  const QList<QRgb> table = Bitmap.ColorTable();
  for (int i = 0; i < table.size() && i < 256; ++i)
    PxBitmap.SetPaletteEntry(i, TRGB{static_cast<uint8_t>(qBlue(table[i])), static_cast<uint8_t>(qGreen(table[i])),
                                     static_cast<uint8_t>(qRed(table[i]))});
}

unsigned GetClipboardFormatByName(const std::string& Name) {
  // Registered clipboard formats get ids from $C000 on, one per name for
  // the life of the process, as the system hands them out.
  static std::mutex lock;
  static std::map<std::string, unsigned> ids;
  if (Name.empty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (!data || !data->hasFormat(QString::fromStdString(Name))) return 0;
  std::lock_guard<std::mutex> guard(lock);
  auto it = ids.find(Name);
  if (it == ids.end()) it = ids.emplace(Name, 0xC000u + static_cast<unsigned>(ids.size())).first;
  return it->second;
}

}  // namespace vindral
