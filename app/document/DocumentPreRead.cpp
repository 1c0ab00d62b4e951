#include "app/document/DocumentPreRead.h"

#include <cstdlib>

#include "imaging/io/ImageUtils.h"
#include "imaging/io/PxPreRead.h"

namespace vindral {

void PrepareDocumentIO(TRasterIO& IO) {
  IO.SetBackground(0xFFFFFF);
  IO.SetMsgLanguage(msGerman);
  IO.Params().JPEG_Quality = 100;
}

bool PreReadDocumentFile(const std::string& FileName) {
  // For measuring the program without it, and for a machine short of memory.
  if (const char* Off = std::getenv("VINDRAL_NO_PREREAD"); Off && *Off) return false;
  return StartPreRead(FileName, [](TRasterIO& IO) {
    PrepareDocumentIO(IO);
    SetImageLoadParams(IO.Params());
  });
}

}  // namespace vindral
