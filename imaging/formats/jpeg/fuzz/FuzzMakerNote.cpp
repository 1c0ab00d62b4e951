// Fuzz target of the maker-note reader: any bytes read as a note in both
// byte orders, written back and read again.
#include <cstddef>
#include <cstdint>

#include "imaging/io/PxTagsHandler.h"
#include "imaging/model/PxStreams.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  for (bool ALittle : {true, false}) {
    TPxMemStream AIn(Data, static_cast<int64_t>(Size));
    // The note's position matters for offsets counted from the EXIF header.
    int64_t AAt = Size > 0 ? Data[0] % 16 : 0;
    AIn.SetPosition(AAt);
    TPxTagsHandler Handler;
    Handler.ReadFromStream(AIn, static_cast<int64_t>(Size) - AAt, ALittle);
    for (int AI = 0; AI < Handler.EntryCount(); ++AI) Handler.EntryData(AI);
    Handler.GetString(0x0004);
    TMemoryStream AOut;
    int AWritten = Handler.WriteToStream(AOut);
    if (AWritten > 0) {
      AOut.SetPosition(0);
      TPxTagsHandler Again;
      Again.ReadFromStream(AOut, AWritten, ALittle);
    }
  }
  return 0;
}
