/*
 * Gives a document without a window the view its components attach to. Calls on the attached view
 * go on to the layer model's own view, apart from a few handled here: an image change is reported
 * through the owner's OnImageChange, a new resolution is also given to the objects, and object
 * streams are read and written by the object model. Burning in is a pair of calls: BeginBurnIn
 * draws the objects into the current layer, and EndBurnIn restores it from the copy the first one
 * returned.
 */
#include "app/document/HeadlessView.h"

#include "imaging/io/PxViewLayers.h"

namespace vindral {

// The model's own view with the two things a document needs besides: the
// image-change notice and the object streams (object undo, layer files
// with objects).
class THeadlessView::TAttached : public TPxView, public TPxViewLayers, public TPxObjectStreams {
 public:
  // Both references lead into the owner's FModel, so the model must be built before this object
  // and outlive it. The layer interface is looked up on the model's view and dereferenced at once,
  // so that view has to provide one.
  explicit TAttached(THeadlessView& Owner)
      : FOwner(Owner), FView(Owner.FModel.AsView()), FLayers(*ViewLayersOf(&FView)) {}

  TPxBitmap* IEBitmap() override { return FView.IEBitmap(); }
  TBitmap* VclBitmap() override { return FView.VclBitmap(); }
  TColor Background() override { return FView.Background(); }
  void SetBackground(TColor Value) override { FView.SetBackground(Value); }
  bool HasParentWindow() override { return FView.HasParentWindow(); }
  void PostToViewThread(std::function<void()> Call) override { FView.PostToViewThread(std::move(Call)); }
  void IOMessage(int Message, int WParam) override { FView.IOMessage(Message, WParam); }
  void Repaint() override { FView.Repaint(); }
  // Not passed on to FView: the owner's callback alone hears of the change, and with no callback
  // set the notice is dropped.
  void ImageChange() override {
    if (FOwner.OnImageChange) FOwner.OnImageChange();
  }
  void Update() override { FView.Update(); }
  bool KeepsDPI() override { return FView.KeepsDPI(); }
  void SetViewDPI(int DpiX, int DpiY) override {
    FView.SetViewDPI(DpiX, DpiY);
    // Object sizes in centimetres follow the picture's resolution.
    FOwner.FObjects.SetDpi(DpiX > 0 ? DpiX : 96, DpiY > 0 ? DpiY : 96);
  }
  int ViewDpiX() override { return FView.ViewDpiX(); }
  int ViewDpiY() override { return FView.ViewDpiY(); }
  int RegisterBitmapChangeEvent(std::function<void(bool Destroying)> Callback) override {
    return FView.RegisterBitmapChangeEvent(std::move(Callback));
  }
  void RemoveBitmapChangeEvent(int Handle) override { FView.RemoveBitmapChangeEvent(Handle); }

  bool IsLayeredView() override { return FView.IsLayeredView(); }
  TPxMask* SelectionMask() override { return FView.SelectionMask(); }
  bool HasSelection() override { return FView.HasSelection(); }
  const std::vector<TPoint>& SelectionPolygon() override { return FView.SelectionPolygon(); }
  void SaveSelectionToStream(TStream& Stream) override { FView.SaveSelectionToStream(Stream); }
  bool LoadSelectionFromStream(TStream& Stream) override { return FView.LoadSelectionFromStream(Stream); }
  bool SelectionBaseIsClient() override { return FView.SelectionBaseIsClient(); }
  TPoint ClientToBitmap(TPoint Client) override { return FView.ClientToBitmap(Client); }
  int LayerCount() override { return FView.LayerCount(); }
  int CurrentLayerIndex() override { return FView.CurrentLayerIndex(); }
  TPxBitmap* LayerBitmap(int Index) override { return FView.LayerBitmap(Index); }
  bool LayerId(int Index, TPxLayerId& Id) override { return FView.LayerId(Index, Id); }
  int IndexOfLayerId(const TPxLayerId& Id) override { return FView.IndexOfLayerId(Id); }
  void SaveLayerToStream(int Index, TStream& Stream, bool WithPixels) override {
    FView.SaveLayerToStream(Index, Stream, WithPixels);
  }
  bool LoadLayerFromStream(int Index, TStream& Stream) override { return FView.LoadLayerFromStream(Index, Stream); }
  int FindLayerForRecord(TStream& Stream) override { return FView.FindLayerForRecord(Stream); }
  void SaveLayersToStream(TStream& Stream, int Index) override { FView.SaveLayersToStream(Stream, Index); }
  bool LoadLayersFromStream(TStream& Stream) override { return FView.LoadLayersFromStream(Stream); }
  TPxObjectStreams* ObjectStreams() override { return this; }

  int ViewLayerCount() override { return FLayers.ViewLayerCount(); }
  void RemoveAllLayers() override { FLayers.RemoveAllLayers(); }
  void ResetLayer(int Index) override { FLayers.ResetLayer(Index); }
  int AddViewLayer() override { return FLayers.AddViewLayer(); }
  TPxBitmap* ViewLayerBitmap(int Index) override { return FLayers.ViewLayerBitmap(Index); }
  void CopyRecordToLayer(const TPxLayerRecord& Record, int Index) override { FLayers.CopyRecordToLayer(Record, Index); }
  void MergedImage(TPxBitmap& Dest) override { FLayers.MergedImage(Dest); }
  TPxLayerList LayerRecords() override { return FLayers.LayerRecords(); }

  // A damaged object stream leaves the objects as they were, as in the window.
  void SaveObjectsToStream(TStream& Stream) override { FOwner.FObjects.SaveObjectsToStream(Stream); }
  void LoadObjectsFromStream(TStream& Stream) override {
    // Only a stream error ends here, without the caller being told; any other exception goes on to
    // the caller.
    try {
      FOwner.FObjects.LoadObjectsFromStream(Stream);
    } catch (const EVectStreamError&) {
    }
  }
  void SaveLayersAndObjectsToStream(TStream& Stream, int Index) override {
    FOwner.FObjects.SaveLayersAndObjectsToStream(Stream, Index);
  }
  void LoadLayersAndObjectsFromStream(TStream& Stream) override {
    try {
      FOwner.FObjects.LoadLayersAndObjectsFromStream(Stream);
    } catch (const EVectStreamError&) {
    }
  }

 private:
  THeadlessView& FOwner;
  TPxView& FView;
  TPxViewLayers& FLayers;
};

// TAttached reads FModel in its constructor, which works because FAttached is declared last and so
// is built last.
THeadlessView::THeadlessView() : FAttached(std::make_unique<TAttached>(*this)) {
  FObjects.SetLayerHost(FAttached.get());
  FObjects.SetDpi(96, 96);
}

THeadlessView::~THeadlessView() {
  // FAttached is destroyed before FObjects, so without this the objects would be left with a
  // pointer to a view that is gone.
  FObjects.SetLayerHost(nullptr);
}

TPxView& THeadlessView::AttachView() {
  return *FAttached;
}

std::unique_ptr<TPxBitmap> BurnInObjects(TPxBitmap* Bitmap, const TPxVectModel& Objects, TPxVectRenderer& Renderer) {
  if (!Bitmap || Bitmap->IsEmpty() || Objects.ObjectsCount() == 0) return nullptr;
  auto Unburnt = std::make_unique<TPxBitmap>();
  // The copy has to be complete before the drawing, which changes Bitmap itself. The caller owns
  // the copy and needs it to take the objects out again.
  Unburnt->Assign(*Bitmap);
  Renderer.DrawObjectsToBitmap(*Bitmap, true, kNoObject);
  return Unburnt;
}

std::unique_ptr<TPxBitmap> THeadlessView::BeginBurnIn() {
  return BurnInObjects(FModel.Bitmap(), FObjects, FRenderer);
}

void THeadlessView::EndBurnIn(std::unique_ptr<TPxBitmap> Unburnt) {
  // Null means that nothing was burnt in. The copy goes to whatever layer is current now, so the
  // current layer must not change between the two calls.
  if (!Unburnt) return;
  if (TPxBitmap* B = FModel.Bitmap()) B->Assign(*Unburnt);
}

}  // namespace vindral
