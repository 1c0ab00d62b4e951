// Writes the starting files of the layers-and-objects fuzz corpus into the
// folder given: small streams of one and two layers with a few objects.
#include <string>

#include "app/vector/PxVectModel.h"
#include "app/view/PxViewModel.h"
#include "platform/rtl/Streams.h"

using namespace vindral;

int main(int Argc, char** Argv) {
  if (Argc < 2) return 2;
  const std::string Dir = Argv[1];
  for (int Layers = 1; Layers <= 2; ++Layers) {
    TPxViewModel View;
    View.Bitmap()->Allocate(6, 4, px24RGB);
    if (Layers == 2) View.AddLayer();
    TPxVectModel Objects;
    Objects.SetLayerHost(&View.AsView());
    for (int K : {ievkBOX, ievkTEXT, ievkPOLYLINE, ievkMEMO}) {
      const int H = Objects.AddNewObject();
      Objects.SetObjKind(H, static_cast<TPxVKind>(K));
      Objects.SetObjRect(H, 0, 0, 5, 3);
      Objects.SetObjText(H, "ab");
      if (K == ievkPOLYLINE) Objects.AddPolylinePoint(H, 1, 1), Objects.AddPolylinePoint(H, 4, 2);
      if (Layers == 1) break;
    }
    TFileStream Out(Dir + "/start" + std::to_string(Layers) + ".all", fmCreate);
    Objects.SaveLayersAndObjectsToStream(Out, kAllLayersWithPixels);
  }
  return 0;
}
