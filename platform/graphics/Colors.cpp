#include "platform/graphics/Colors.h"

#include <QColor>

#include <array>
#include <atomic>

namespace vindral {

namespace {

// The desktop's default colours of the Windows family, so that dialogs drawn
// from stored colour values look as they always did.
const TColor DefaultSystemColors[25] = {
    0xC8C8C8,  // scroll bar
    0x000000,  // desktop
    0xD1B499,  // active caption
    0xDBCDBF,  // inactive caption
    0xF0F0F0,  // menu
    0xFFFFFF,  // window
    0x646464,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0x000000,  // caption text
    0xB4B4B4,  // active border
    0xFCF7F4,  // inactive border
    0xABABAB,  // application work space
    0xD77800,  // highlight
    0xFFFFFF,  // highlighted text
    0xF0F0F0,  // button face
    0xA0A0A0,  // button shadow
    0x6D6D6D,  // gray text
    0x000000,  // button text
    0x000000,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x696969,  // 3D dark shadow
    0xE3E3E3,  // 3D light
    0x000000,  // tooltip text
    0xE1FFFF,  // tooltip background
};

// The desktop's default colours of the Windows family, so that dialogs drawn
// from stored colour values look as they always did.
std::array<std::atomic<TColor>, 25>& SystemColorTable() {
  static std::array<std::atomic<TColor>, 25> Table;
  static const bool Filled = [] {
    for (int I = 0; I < 25; ++I) Table[I].store(DefaultSystemColors[I]);
    return true;
  }();
  (void)Filled;
  return Table;
}

}  // namespace

TColor ColorToRGB(TColor Color) {
  if (IsSystemColor(Color)) {
    const int Index = Color & 0xFF;
    auto& Table = SystemColorTable();
    return Index < static_cast<int>(Table.size()) ? Table[Index].load() : 0;
  }
  if (Color == clNone || Color == clDefault) return 0;
  return Color & 0xFFFFFF;
}

void SetSystemColor(int Index, TColor Rgb) {
  auto& Table = SystemColorTable();
  if (Index >= 0 && Index < static_cast<int>(Table.size())) Table[Index].store(Rgb & 0xFFFFFF);
}

QColor ToQColor(TColor Color) {
  const TColor Rgb = ColorToRGB(Color);
  return QColor(Rgb & 0xFF, (Rgb >> 8) & 0xFF, (Rgb >> 16) & 0xFF);
}

TColor FromQColor(const QColor& Color) {
  return static_cast<TColor>((Color.blue() << 16) | (Color.green() << 8) | Color.red());
}

}  // namespace vindral
