// Fuzz target of the metafile player: any bytes must load or be refused,
// and a loaded metafile must play without a crash or a hang.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/graphics/Metafile.h"
#include "platform/rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static int Argc = 1;
  static char Name[] = "fuzz_metafile";
  static char* Argv[] = {Name, nullptr};
  static QGuiApplication* App = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QGuiApplication(Argc, Argv);
  }();
  (void)App;
  vindral::TMetafile Meta;
  try {
    Meta.LoadFromBytes(Data, Size);
  } catch (const vindral::EInvalidGraphic&) {
    return 0;
  }
  QImage Image(64, 48, QImage::Format_ARGB32);
  Image.fill(Qt::transparent);
  QPainter Painter(&Image);
  Meta.Play(Painter, Image.rect());
  return 0;
}
