// Fuzz target of the maker-note reader: any bytes read as a note in both
// byte orders, written back and read again.
#include <cstddef>
#include <cstdint>

#include "imaging/io/PxTagsHandler.h"
#include "imaging/model/PxStreams.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  for (bool little : {true, false}) {
    TPxMemStream in(Data, static_cast<int64_t>(Size));
    // The note's position matters for offsets counted from the EXIF header.
    int64_t at = Size > 0 ? Data[0] % 16 : 0;
    in.SetPosition(at);
    TPxTagsHandler handler;
    handler.ReadFromStream(in, static_cast<int64_t>(Size) - at, little);
    for (int i = 0; i < handler.EntryCount(); ++i) handler.EntryData(i);
    handler.GetString(0x0004);
    TMemoryStream out;
    int written = handler.WriteToStream(out);
    if (written > 0) {
      out.SetPosition(0);
      TPxTagsHandler again;
      again.ReadFromStream(out, written, little);
    }
  }
  return 0;
}
