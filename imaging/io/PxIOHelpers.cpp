/*
 * Holds independent helpers for colour conversion, gray palettes and clipboard formats. The
 * palette functions work through the Qt colour table of the system bitmap. Apart from the
 * clipboard lookup, which remembers the ids it has given out, they keep no state between calls.
 */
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
  auto Channel = [](double AV) {
    int AI = static_cast<int>(AV);  // the fraction is dropped, towards zero
    // Clamping works on the truncated integer: Y 255 with Cr 255 gives 433.05 for red, then 433,
    // then 255.
    return static_cast<uint8_t>(AI < 0 ? 0 : AI > 255 ? 255 : AI);
  };
  TRGB Rgb;
  Rgb.r = Channel(Y + 1.402 * (Cr - 128));
  Rgb.g = Channel(Y - 0.34414 * (Cb - 128) - 0.71414 * (Cr - 128));
  Rgb.b = Channel(Y + 1.772 * (Cb - 128));
  return Rgb;
}

void SetBitmapGrayPalette(TBitmap& Bitmap) {
  QList<QRgb> ATable;
  ATable.reserve(256);
  for (int AI = 0; AI < 256; ++AI) ATable.push_back(qRgb(AI, AI, AI));
  Bitmap.SetColorTable(ATable);
}

bool IsBitmapGrayPalette(const TBitmap& Bitmap) {
  const QList<QRgb> ATable = Bitmap.ColorTable();
  // An empty table counts as gray, since the loop finds nothing that differs.
  for (int AI = 0; AI < ATable.size(); ++AI)
    if (qRed(ATable[AI]) != AI || qGreen(ATable[AI]) != AI || qBlue(ATable[AI]) != AI) return false;
  return true;
}

void CopyBitmapPaletteToPxBitmap(const TBitmap& Bitmap, TPxBitmap& PxBitmap) {
  if (Bitmap.PixelFormat() != pf8bit || PxBitmap.PixelFormat() != px8p) return;
  const QList<QRgb> ATable = Bitmap.ColorTable();
  // Stops at the shorter of the table and 256 entries; palette entries past a short table keep
  // their colours. TRGB takes blue first.
  for (int AI = 0; AI < ATable.size() && AI < 256; ++AI)
    PxBitmap.SetPaletteEntry(AI, TRGB{static_cast<uint8_t>(qBlue(ATable[AI])), static_cast<uint8_t>(qGreen(ATable[AI])),
                                      static_cast<uint8_t>(qRed(ATable[AI]))});
}

unsigned GetClipboardFormatByName(const std::string& Name) {
  // Registered clipboard formats get ids from $C000 on, one per name for
  // the life of the process, as the system hands them out.
  static std::mutex ALock;
  static std::map<std::string, unsigned> Ids;
  // The clipboard belongs to the GUI application object, so a process with a plain
  // QCoreApplication, or none, gets 0.
  if (Name.empty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  QClipboard* Clipboard = QGuiApplication::clipboard();
  const QMimeData* AData = Clipboard ? Clipboard->mimeData() : nullptr;
  if (!AData || !AData->hasFormat(QString::fromStdString(Name))) return 0;
  std::lock_guard<std::mutex> Guard(ALock);
  auto It = Ids.find(Name);
  // The first name gets 0xC000, the next 0xC001. Names are never removed, so the map's size is
  // always an unused number. The lock keeps two threads from giving out the same one.
  if (It == Ids.end()) It = Ids.emplace(Name, 0xC000u + static_cast<unsigned>(Ids.size())).first;
  return It->second;
}

}  // namespace vindral
