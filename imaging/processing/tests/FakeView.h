/*
 * Holds a list of layers and a selection in public members and answers the TPxView calls from
 * them, so a test can set up state directly and look at it afterwards. Edits reach the bitmap that
 * Current points to, while ImageChange and Update only leave their names in Log. Change callbacks
 * are kept by handle: they get false when layers are deleted or switched and true when the view is
 * destroyed. The stream methods come in pairs that must keep the same field order.
 */
#pragma once
// Test helper: a view with layers and a selection, as the processing
// component sees one, that logs the calls it gets.

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/PxView.h"

namespace vindral::testing {

class TFakeView : public TPxView {
 public:
  struct Layer {
    TPxLayerId Id{};
    std::unique_ptr<TPxBitmap> Bitmap = std::make_unique<TPxBitmap>();
    uint8_t Setting = 0;  // stands for the layer's settings (kept without pixels)
  };

  explicit TFakeView(bool Layered = true) : FLayered(Layered) { AddLayer(); }
  ~TFakeView() override {
    // Iterates over a copy, because a callback may remove its own registration and so erase the
    // map entry the loop stands on.
    auto Callbacks = FCallbacks;
    for (auto& [Handle, Callback] : Callbacks) Callback(true);
  }

  // Identifiers count up from 1 in the first byte and are not reused after a deletion. Neither
  // Current nor the callbacks are touched.
  int AddLayer() {
    Layer L;
    L.Id.fill(0);
    L.Id[0] = static_cast<uint8_t>(++FNextId);
    Layers.push_back(std::move(L));
    return static_cast<int>(Layers.size()) - 1;
  }
  void DeleteLayer(int Index) {
    Layers.erase(Layers.begin() + Index);
    // With three layers and Current 2, a deletion leaves two layers and moves Current to 1. At
    // least one layer must remain, since IEBitmap indexes with Current unchecked.
    if (Current >= static_cast<int>(Layers.size())) Current = static_cast<int>(Layers.size()) - 1;
    FireChange();
  }
  void SetCurrent(int Index) {
    Current = Index;
    FireChange();
  }
  void FireChange() {
    auto Callbacks = FCallbacks;
    for (auto& [Handle, Callback] : Callbacks) Callback(false);
  }
  // A selection of Bits per pixel; mask values are set by the caller.
  TPxMask& Select(int Bits) {
    // The mask takes the current layer's size, so allocate that bitmap first.
    TPxBitmap& B = *IEBitmap();
    Mask.AllocateBits(B.Width(), B.Height(), Bits);
    Selected = true;
    return Mask;
  }

  TPxBitmap* IEBitmap() override { return Layers[static_cast<size_t>(Current)].Bitmap.get(); }
  TColor Background() override { return FBackground; }
  void SetBackground(TColor Value) override { FBackground = Value; }
  // Runs the call at once on the caller's thread, so its effects are visible when this returns.
  void PostToViewThread(std::function<void()> Call) override { Call(); }
  void ImageChange() override { Log.push_back("ImageChange"); }
  void Update() override { Log.push_back("Update"); }
  int ViewDpiX() override { return 150; }
  int ViewDpiY() override { return 75; }
  int RegisterBitmapChangeEvent(std::function<void(bool)> Callback) override {
    FCallbacks[++FNextHandle] = std::move(Callback);
    return FNextHandle;
  }
  void RemoveBitmapChangeEvent(int Handle) override { FCallbacks.erase(Handle); }
  int CallbackCount() const { return static_cast<int>(FCallbacks.size()); }

  bool IsLayeredView() override { return FLayered; }
  TPxMask* SelectionMask() override { return &Mask; }
  bool HasSelection() override { return Selected; }
  void SaveSelectionToStream(TStream& Stream) override {
    // Only the bounding box is stored, 16 bytes; loading it back changes neither the mask's pixels
    // nor Selected.
    int32_t Box[4] = {Mask.X1, Mask.Y1, Mask.X2, Mask.Y2};
    Stream.WriteBuffer(Box, sizeof Box);
  }
  bool LoadSelectionFromStream(TStream& Stream) override {
    int32_t Box[4];
    Stream.ReadBuffer(Box, sizeof Box);
    Mask.X1 = Box[0];
    Mask.Y1 = Box[1];
    Mask.X2 = Box[2];
    Mask.Y2 = Box[3];
    return true;
  }
  int LayerCount() override { return static_cast<int>(Layers.size()); }
  int CurrentLayerIndex() override { return Current; }
  TPxBitmap* LayerBitmap(int Index) override {
    return Index >= 0 && Index < LayerCount() ? Layers[static_cast<size_t>(Index)].Bitmap.get() : nullptr;
  }
  bool LayerId(int Index, TPxLayerId& Id) override {
    if (Index < 0 || Index >= LayerCount()) return false;
    Id = Layers[static_cast<size_t>(Index)].Id;
    return true;
  }
  int IndexOfLayerId(const TPxLayerId& Id) override {
    for (int I = 0; I < LayerCount(); ++I)
      if (Layers[static_cast<size_t>(I)].Id == Id) return I;
    return -1;
  }
  // Record: length, identifier, setting, pixel flag, [raw image].
  void SaveLayerToStream(int Index, TStream& Stream, bool WithPixels) override {
    Layer& L = Layers[static_cast<size_t>(Index)];
    TMemoryStream Body;
    Body.WriteBuffer(&L.Setting, 1);
    const uint8_t Pixels = WithPixels ? 1 : 0;
    Body.WriteBuffer(&Pixels, 1);
    if (WithPixels) L.Bitmap->SaveRaw(Body);
    // The length counts itself and the identifier: 4 + 16 + 2 = 22 for a record without pixels.
    const int32_t Length = static_cast<int32_t>(20 + Body.Size());
    Stream.WriteBuffer(&Length, 4);
    Stream.WriteBuffer(L.Id.data(), 16);
    Body.SetPosition(0);
    Stream.CopyFrom(Body, Body.Size());
  }
  bool LoadLayerFromStream(int Index, TStream& Stream) override {
    Layer& L = Layers[static_cast<size_t>(Index)];
    uint8_t Header[20], Pixels;
    // Length and identifier are skipped, so the layer at Index keeps its own identifier. A record
    // without pixels leaves the bitmap as it is.
    Stream.ReadBuffer(Header, 20);
    Stream.ReadBuffer(&L.Setting, 1);
    Stream.ReadBuffer(&Pixels, 1);
    return !Pixels || L.Bitmap->LoadRaw(Stream);
  }

  TPxObjectStreams* ObjectStreams() override { return Objects; }

  std::vector<Layer> Layers;
  int Current = 0;
  TPxMask Mask;
  bool Selected = false;
  std::vector<std::string> Log;
  // Not owned; null until a test sets it.
  TPxObjectStreams* Objects = nullptr;

 private:
  bool FLayered;
  TColor FBackground = 0xFFFFFF;
  int FNextId = 0;
  int FNextHandle = 0;
  std::map<int, std::function<void(bool)>> FCallbacks;
};

}  // namespace vindral::testing
