// Fuzz target of the TIFF directory editor: any bytes are read as a TIFF,
// written back and read again.
#include <cstddef>
#include <cstdint>

#include "imaging/io/PxTIFFHandler.h"
#include "imaging/model/PxStreams.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TPxMemStream in(Data, static_cast<int64_t>(Size));
  TPxTIFFHandler handler;
  if (!handler.ReadStream(in)) return 0;
  TMemoryStream out;
  handler.WriteStream(out, -1);
  out.SetPosition(0);
  TPxTIFFHandler again;
  again.ReadStream(out);
  if (handler.PageCount() > 0) {
    handler.SetTag(handler.Page(0), 305, std::string("x"), 2);
    TMemoryStream one;
    handler.WriteStream(one, 0);
  }
  return 0;
}
