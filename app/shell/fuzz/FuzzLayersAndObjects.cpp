// Fuzz target of the layers-and-objects stream (ALL files, the undo of
// layers with objects): any bytes must load or be refused without a crash,
// a hang or an allocation the input does not pay for; what loaded must
// save and load back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/vector/PxVectModel.h"
#include "app/view/PxViewModel.h"
#include "platform/rtl/Streams.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TMemoryStream In;
  In.Write(Data, static_cast<int64_t>(Size));
  In.SetPosition(0);
  TPxViewModel Layers;
  TPxVectModel Objects;
  Objects.SetLayerHost(&Layers.AsView());
  try {
    if (!Objects.LoadLayersAndObjectsFromStream(In)) return 0;
  } catch (const EVectStreamError&) {
    return 0;
  }
  TMemoryStream Out;
  Objects.SaveLayersAndObjectsToStream(Out, kAllLayersWithPixels);
  Out.SetPosition(0);
  TPxViewModel Layers2;
  TPxVectModel Again;
  Again.SetLayerHost(&Layers2.AsView());
  if (!Again.LoadLayersAndObjectsFromStream(Out) || Again.ObjectsCount() != Objects.ObjectsCount() ||
      Layers2.LayerCount() != Layers.LayerCount())
    abort();
  return 0;
}
