// Writes the starting files of the view streams' fuzz corpus into the folder
// given: view_fuzz_corpus app/view/fuzz/corpus/viewstreams
#include <cstdio>
#include <string>

#include "app/view/PxViewModel.h"
#include "platform/rtl/Streams.h"

using namespace vindral;

namespace {

// Builds one small two-layer model and writes it out in five forms, so that fuzzing starts from
// well-formed layers and selection streams. Each block fills a fresh memory stream that Save
// copies to a file; the model changes between blocks, so their order decides what a file holds.
void Save(const std::string& Folder, const std::string& Name, TMemoryStream& S) {
  FILE* F = std::fopen((Folder + "/" + Name).c_str(), "wb");
  if (!F) return;
  S.Seek(0, soBeginning);
  std::string Bytes(static_cast<size_t>(S.Size()), '\0');
  S.Read(Bytes.data(), S.Size());
  std::fwrite(Bytes.data(), 1, Bytes.size(), F);
  std::fclose(F);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string Folder = argv[1];
  TPxViewModel M;
  M.Bitmap()->Allocate(5, 4, px24RGB);
  M.Bitmap()->Fill(0x336699);
  M.AddLayer();
  M.Bitmap()->GetAlphaChannel()->Fill(128);
  M.Layer(1)->SetTransparency(200);
  {
    TMemoryStream S;
    M.SaveLayersToStream(S, kAllLayersWithPixels);
    Save(Folder, "two-layers-with-pixels.lyr", S);
  }
  {
    TMemoryStream S;
    // An index of -1 matches no layer, so the records hold settings alone.
    M.SaveLayersToStream(S, -1);
    Save(Folder, "two-layers-settings-only.lyr", S);
  }
  M.SetCurrentLayerIndex(0);
  M.Bitmap()->SetPixelFormat(px8g);
  {
    TMemoryStream S;
    M.SaveLayersToStream(S, 0);
    Save(Folder, "gray-layer-pixels.lyr", S);
  }
  M.SelectEllipse(0, 0, 3, 3, psoReplace);
  // Column 4 lies beside the ellipse's columns 0 to 3, so the selection gets a second part.
  M.SelectRect(4, 2, 4, 3, psoAdd);
  {
    TMemoryStream S;
    M.SaveSelectionToStream(S);
    Save(Folder, "ellipse-and-rect.sel", S);
  }
  M.Deselect();
  {
    TMemoryStream S;
    M.SaveSelectionToStream(S);
    Save(Folder, "no-selection.sel", S);
  }
  return 0;
}
