// Fuzz target of the view's layers stream (the layers file and the layer
// undo records) and its selection stream: any bytes must load or be refused
// without a crash, a hang or an allocation the input does not pay for, and
// what loaded must save and load back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/view/PxViewModel.h"
#include "platform/rtl/Streams.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TMemoryStream In;
  In.Write(Data, static_cast<int64_t>(Size));

  TPxViewModel Model;
  In.Seek(0, soBeginning);
  if (Model.LoadLayersFromStream(In)) {
    TMemoryStream Out;
    Model.SaveLayersToStream(Out, kAllLayersWithPixels);
    Out.Seek(0, soBeginning);
    TPxViewModel Again;
    if (!Again.LoadLayersFromStream(Out) || Again.LayerCount() != Model.LayerCount()) abort();
    // Loaded again over itself, every record finds its layer by identifier
    // (twice where the input repeats one).
    In.Seek(0, soBeginning);
    const int Count = Model.LayerCount();
    if (!Model.LoadLayersFromStream(In) || Model.LayerCount() != Count) abort();
  }

  // A selection stream for an image of the size it names, and for none.
  In.Seek(0, soBeginning);
  TPxViewModel Selected;
  Selected.Bitmap()->Allocate(16, 16, px24RGB);
  if (Selected.LoadSelectionFromStream(In)) {
    TMemoryStream Out;
    Selected.SaveSelectionToStream(Out);
    Out.Seek(0, soBeginning);
    if (!Selected.LoadSelectionFromStream(Out)) abort();
  }
  In.Seek(0, soBeginning);
  Model.LoadSelectionFromStream(In);
  return 0;
}
