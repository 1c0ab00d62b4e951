#include "platform/graphics/Colors.h"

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
  static std::array<std::atomic<TColor>, 25> table;
  static const bool filled = [] {
    for (int i = 0; i < 25; ++i) table[i].store(DefaultSystemColors[i]);
    return true;
  }();
  (void)filled;
  return table;
}

}  // namespace

TColor ColorToRGB(TColor color) {
  if (IsSystemColor(color)) {
    const int index = color & 0xFF;
    auto& table = SystemColorTable();
    return index < static_cast<int>(table.size()) ? table[index].load() : 0;
  }
  if (color == clNone || color == clDefault) return 0;
  return color & 0xFFFFFF;
}

void SetSystemColor(int index, TColor rgb) {
  auto& table = SystemColorTable();
  if (index >= 0 && index < static_cast<int>(table.size())) table[index].store(rgb & 0xFFFFFF);
}

}  // namespace vindral
