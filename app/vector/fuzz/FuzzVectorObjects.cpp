// Fuzz target of the object stream (object files, object undo): any bytes
// must load or be refused without a crash, a hang or an allocation the
// input does not pay for; what loaded must save and load back alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/vector/PxVectModel.h"
#include "platform/rtl/Streams.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TMemoryStream In;
  In.Write(Data, static_cast<int64_t>(Size));
  In.SetPosition(0);
  TPxVectModel Model;
  bool Loaded = false;
  try {
    Loaded = Model.LoadObjectsFromStream(In);
  } catch (const EVectStreamError&) {
    if (Model.ObjectsCount() != 0) abort();  // a failed load leaves the layer as it was
    return 0;
  }
  if (!Loaded) return 0;
  TMemoryStream Out;
  Model.SaveObjectsToStream(Out);
  Out.SetPosition(0);
  TPxVectModel Again;
  if (!Again.LoadObjectsFromStream(Out) || Again.ObjectsCount() != Model.ObjectsCount()) abort();
  return 0;
}
