#pragma once
// What the fuzz targets of the picture readers share: the kit registered
// once, and the input loaded by a picture class found by its extension.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "imaging/secondary/GraphicKit.h"
#include "platform/graphics/Picture.h"
#include "platform/rtl/Streams.h"

namespace vindral {

inline int FuzzPicture(const char* Extension, const uint8_t* Data, size_t Size) {
  static const bool AReady = (InitializeGraphicKit(), true);
  (void)AReady;
  TGraphicClass AClass = TPicture::GraphicClassFor(Extension);
  if (!AClass || !AClass->Create) std::terminate();  // the extension must stay registered
  std::unique_ptr<TGraphic> AGraphic = AClass->Create();
  TBytesStream AStream(std::string(reinterpret_cast<const char*>(Data), Size));
  try {
    AGraphic->LoadFromStream(AStream);
    if (TBitmap* ABitmap = AGraphic->AsBitmap()) (void)ABitmap->Width();
  } catch (const std::exception&) {
    // Refusing bad input is the expected way out.
  }
  return 0;
}

}  // namespace vindral

#define VINDRAL_PICTURE_FUZZER(Extension)                                     \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) { \
    return vindral::FuzzPicture(Extension, AData, ASize);                     \
  }
