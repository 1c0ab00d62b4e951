// Fuzz target of the TIFF directory editor: any bytes are read as a TIFF,
// written back and read again.
#include <cstddef>
#include <cstdint>

#include "imaging/io/PxTIFFHandler.h"
#include "imaging/model/PxStreams.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TPxMemStream AIn(Data, static_cast<int64_t>(Size));
  TPxTIFFHandler Handler;
  if (!Handler.ReadStream(AIn)) return 0;
  TMemoryStream AOut;
  Handler.WriteStream(AOut, -1);
  AOut.SetPosition(0);
  TPxTIFFHandler Again;
  Again.ReadStream(AOut);
  if (Handler.PageCount() > 0) {
    Handler.SetTag(Handler.Page(0), 305, std::string("x"), 2);
    TMemoryStream One;
    Handler.WriteStream(One, 0);
  }
  return 0;
}
