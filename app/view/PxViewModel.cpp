/*
 * Keeps the state of an image view that has no window: a stack of layers, one selection, and the
 * zoom and scroll that map bitmap pixels to client pixels. Layer 0 gives the size by which new
 * layers and the mapping are laid out. The selection is a mask plus the polygons it came from, and
 * both are dropped once the mask no longer fits the bitmap. Adding, removing, merging or loading
 * layers refits the mask and then calls BitmapChanged, which reaches the callbacks registered
 * through the object AsView returns. Loading a selection or a layer stack parses its data
 * completely before the model changes.
 */
#include "app/view/PxViewModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "imaging/io/PxViewLayers.h"
#include "imaging/processing/PxMagicWand.h"

namespace vindral {

namespace {

void PutLE32(uint8_t* P, uint32_t V) {
  // Shifting instead of copying memory makes the byte order the same on any machine: 258 (0x102)
  // is stored as 2, 1, 0, 0.
  for (int i = 0; i < 4; ++i) P[i] = static_cast<uint8_t>(V >> (8 * i));
}
int32_t GetLE32(const uint8_t* P) {
  // The bytes are widened to unsigned before the shift, because a byte of 128 or more shifted by
  // 24 would overflow a signed int.
  return static_cast<int32_t>(static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 |
                              static_cast<uint32_t>(P[2]) << 16 | static_cast<uint32_t>(P[3]) << 24);
}
void WriteInt(TStream& S, int32_t V) {
  uint8_t B[4];
  PutLE32(B, static_cast<uint32_t>(V));
  S.Write(B, 4);
}
// V is assigned only after all four bytes have arrived, so a short read leaves it untouched.
bool ReadInt(TStream& S, int32_t& V) {
  uint8_t B[4];
  if (S.Read(B, 4) != 4) return false;
  V = GetLE32(B);
  return true;
}

constexpr char kLayersMagic[12] = {'R', 'A', 'S', 'T', 'E', 'R', 'L', 'A', 'Y', 'E', 'R', 'S'};
constexpr char kSelectionMagic[5] = {'P', 'X', 'S', 'E', 'L'};
// Guards the double arithmetic of the mapping against 2.9999999 for 3.
constexpr double kEps = 1e-9;
// Lower bound for the zoom factor, 0.1 percent. The mapping divides by the zoom, so the zoom
// methods below never let it reach zero.
constexpr double kMinZoom = 0.001;

// Divides by 255 to the nearest integer for V of zero or more: 127 gives 0, 128 gives 1, and 255 *
// 255 gives exactly 255, so opaque stays opaque.
int Div255(int V) {
  return (V + 127) / 255;
}

}  // namespace

// ---- the model as a view without a window -----------------------------------------

class TPxViewModel::TModelView : public TPxView, public TPxViewLayers {
 public:
  // Keeps a plain reference: the model owns this object through FView, and whoever holds the view
  // must drop it before the model goes away.
  explicit TModelView(TPxViewModel& Model) : FModel(Model) {}

  TPxBitmap* IEBitmap() override { return FModel.Bitmap(); }
  TColor Background() override { return FModel.Background(); }
  void SetBackground(TColor Value) override { FModel.SetBackground(Value); }
  bool HasParentWindow() override { return false; }
  // No thread of its own runs calls: what a background request posts (the
  // image-change notice) has nothing to do here. Its data are in the model
  // by the time its end-of-work event fires.
  void PostToViewThread(std::function<void()> Call) override { (void)Call; }

  bool KeepsDPI() override { return true; }
  void SetViewDPI(int DpiX, int DpiY) override { FModel.SetDpi(DpiX, DpiY); }
  int ViewDpiX() override { return FModel.DpiX(); }
  int ViewDpiY() override { return FModel.DpiY(); }

  int RegisterBitmapChangeEvent(std::function<void(bool Destroying)> Callback) override {
    std::lock_guard<std::mutex> Guard(FLock);
    // Handles count up from 0 and are not reused after a removal, so a late second removal cannot
    // hit another component's callback. 0 is a valid handle.
    const int Handle = FNextHandle++;
    FCallbacks[Handle] = std::move(Callback);
    return Handle;
  }
  void RemoveBitmapChangeEvent(int Handle) override {
    std::lock_guard<std::mutex> Guard(FLock);
    FCallbacks.erase(Handle);
  }
  // A background request changes the layers on its own thread: the
  // callbacks are copied so that one may unregister while they run.
  void Fire(bool Destroying) {
    // The callbacks run after the lock is released, because std::mutex is not recursive and a
    // callback may register or remove one. Since the copy is what runs, a callback removed
    // meanwhile can still be called in this round.
    std::map<int, std::function<void(bool)>> ACallbacks;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      ACallbacks = FCallbacks;
    }
    for (auto& [Handle, Callback] : ACallbacks)
      if (Callback) Callback(Destroying);
  }

  bool IsLayeredView() override { return true; }
  TPxMask* SelectionMask() override { return &FModel.SelectionMask(); }
  bool HasSelection() override { return FModel.HasSelection(); }
  const std::vector<TPoint>& SelectionPolygon() override { return FModel.SelectionPolygon(); }
  void SaveSelectionToStream(TStream& Stream) override { FModel.SaveSelectionToStream(Stream); }
  bool LoadSelectionFromStream(TStream& Stream) override { return FModel.LoadSelectionFromStream(Stream); }

  int LayerCount() override { return FModel.LayerCount(); }
  int CurrentLayerIndex() override { return FModel.CurrentLayerIndex(); }
  TPxBitmap* LayerBitmap(int Index) override {
    TPxLayer* L = FModel.Layer(Index);
    return L ? L->Bitmap() : nullptr;
  }
  bool LayerId(int Index, TPxLayerId& Id) override {
    TPxLayer* L = FModel.Layer(Index);
    if (!L) return false;
    Id = L->Id();
    return true;
  }
  int IndexOfLayerId(const TPxLayerId& Id) override { return FModel.IndexOfLayerId(Id); }
  void SaveLayerToStream(int Index, TStream& Stream, bool WithPixels) override {
    // An index without a layer writes nothing at all, not even an empty record.
    if (TPxLayer* L = FModel.Layer(Index)) L->SaveToStream(Stream, WithPixels);
  }
  bool LoadLayerFromStream(int Index, TStream& Stream) override {
    TPxLayer* L = FModel.Layer(Index);
    return L && L->LoadFromStream(Stream);
  }
  int FindLayerForRecord(TStream& Stream) override {
    int32_t Length;
    TPxLayerId Id;
    // A record that cannot be read and an identifier no layer carries both give -1. Peeking leaves
    // the position alone, so the caller can load the record next.
    if (!PeekLayerRecord(Stream, Length, Id)) return -1;
    return FModel.IndexOfLayerId(Id);
  }
  void SaveLayersToStream(TStream& Stream, int Index) override { FModel.SaveLayersToStream(Stream, Index); }
  bool LoadLayersFromStream(TStream& Stream) override { return FModel.LoadLayersFromStream(Stream); }

  int ViewLayerCount() override { return FModel.LayerCount(); }
  void RemoveAllLayers() override { FModel.RemoveAllLayers(); }
  void ResetLayer(int Index) override { FModel.ResetLayer(Index); }
  int AddViewLayer() override { return FModel.AddLayer(); }
  TPxBitmap* ViewLayerBitmap(int Index) override { return LayerBitmap(Index); }
  void CopyRecordToLayer(const TPxLayerRecord& Record, int Index) override { FModel.CopyRecordToLayer(Record, Index); }
  void MergedImage(TPxBitmap& Dest) override { FModel.MergedImage(Dest); }
  TPxLayerList LayerRecords() override { return FModel.LayerRecords(); }

 private:
  TPxViewModel& FModel;
  std::mutex FLock;
  std::map<int, std::function<void(bool)>> FCallbacks;
  int FNextHandle = 0;
};

TPxViewModel::TPxViewModel() {
  // From here on at least one layer exists: RemoveLayer refuses the last one, clearing keeps layer
  // 0, and loading demands a count of at least 1. The clamps to LayerCount() - 1 and the direct
  // uses of FLayers[0] rely on this.
  FLayers.push_back(std::make_unique<TPxLayer>());
}

TPxViewModel::~TPxViewModel() {
  // Attached components let go of the layers before they are freed.
  if (FView) FView->Fire(true);
}

TPxView& TPxViewModel::AsView() {
  // Made on first request and then kept, so repeated calls return the same object and its
  // registrations last. Until then BitmapChanged has nobody to tell.
  if (!FView) FView = std::make_unique<TModelView>(*this);
  return *FView;
}

void TPxViewModel::BitmapChanged() {
  if (FView) FView->Fire(false);
}

// ---- layers -------------------------------------------------------------------

void TPxViewModel::SetCurrentLayerIndex(int Index) {
  // An index out of range is moved to the nearest layer rather than refused: 7 with three layers
  // becomes 2. The notice below goes out even when the index stays the same.
  FCurrent = std::clamp(Index, 0, LayerCount() - 1);
  FitMaskToImage();
  BitmapChanged();
}

TPxLayer* TPxViewModel::Layer(int Index) {
  if (Index < 0 || Index >= LayerCount()) return nullptr;
  return FLayers[static_cast<size_t>(Index)].get();
}

// Finds a layer by its address. The methods that reorder or erase layers remember the current one
// as a pointer and use this to get its new index.
int TPxViewModel::IndexOfLayer(const TPxLayer* L) const {
  for (int i = 0; i < LayerCount(); ++i)
    if (FLayers[static_cast<size_t>(i)].get() == L) return i;
  return -1;
}

int TPxViewModel::IndexOfLayerId(const TPxLayerId& Id) const {
  for (int i = 0; i < LayerCount(); ++i)
    if (FLayers[static_cast<size_t>(i)]->Id() == Id) return i;
  return -1;
}

int TPxViewModel::AddLayer() {
  auto L = std::make_unique<TPxLayer>();
  // With an empty layer 0 both sizes are 0, and the new layer then gets a 1 x 1 image instead of
  // none.
  const int W = std::max(ImageWidth(), 1), H = std::max(ImageHeight(), 1);
  L->Bitmap()->Allocate(W, H, px24RGB);
  L->Bitmap()->Fill(static_cast<double>(FBackground));
  FLayers.push_back(std::move(L));
  SetCurrentLayerIndex(LayerCount() - 1);
  return FCurrent;
}

bool TPxViewModel::RemoveLayer(int Index) {
  if (LayerCount() < 2 || Index < 0 || Index >= LayerCount()) return false;
  // The current layer is remembered by pointer because erasing shifts the indices: with layer 2
  // current, removing layer 0 makes it index 1. When the current layer itself goes, the one below
  // takes over, or the new layer 0 if the lowest was removed.
  TPxLayer* Keep = Index == FCurrent ? nullptr : CurrentLayer();
  FLayers.erase(FLayers.begin() + Index);
  SetCurrentLayerIndex(Keep ? IndexOfLayer(Keep) : std::max(Index - 1, 0));
  return true;
}

void TPxViewModel::MoveLayer(int From, int To) {
  From = std::clamp(From, 0, LayerCount() - 1);
  To = std::clamp(To, 0, LayerCount() - 1);
  if (From == To) return;
  TPxLayer* Current = CurrentLayer();
  auto L = std::move(FLayers[static_cast<size_t>(From)]);
  // Erasing comes before inserting, so To is the index the layer has afterwards: moving 0 to 2 in
  // A, B, C gives B, C, A. To is at most the shortened size, which insert accepts as the end.
  FLayers.erase(FLayers.begin() + From);
  FLayers.insert(FLayers.begin() + To, std::move(L));
  FCurrent = IndexOfLayer(Current);
}

// Blends Upper onto Lower, then removes Upper. An invisible or empty upper layer contributes no
// pixels but is removed all the same. Nothing happens and False is returned when either index is
// invalid or both are the same.
bool TPxViewModel::MergeLayers(int Lower, int Upper) {
  TPxLayer* Lo = Layer(Lower);
  TPxLayer* Up = Layer(Upper);
  if (!Lo || !Up || Lo == Up) return false;
  TPxBitmap& D = *Lo->Bitmap();
  TPxBitmap& S = *Up->Bitmap();
  if (Up->Visible() && !S.IsEmpty() && !D.IsEmpty()) {
    // The loop below works on three bytes per pixel, so both images must be px24RGB. The lower one
    // is converted in place and keeps that format; the upper one goes through a temporary copy.
    if (D.PixelFormat() != px24RGB) D.SetPixelFormat(px24RGB);
    TPxBitmap Converted;
    TPxBitmap* Src = &S;
    if (S.PixelFormat() != px24RGB) {
      Converted.SetLocation(pxMemory);
      Converted.Assign(S);
      Converted.SetPixelFormat(px24RGB);
      Src = &Converted;
    }
    TPxBitmap* SA = S.HasAlphaChannel() ? S.GetAlphaChannel() : nullptr;
    TPxBitmap* DA = D.HasAlphaChannel() ? D.GetAlphaChannel() : nullptr;
    const int T = Up->Transparency();
    // Only the area the two images share from the top left corner is blended; lower pixels beyond
    // it stay as they are.
    const int W = std::min(D.Width(), Src->Width()), H = std::min(D.Height(), Src->Height());
    for (int y = 0; y < H; ++y) {
      const uint8_t* s = Src->GetScanline(y);
      const uint8_t* sa = SA ? SA->GetScanline(y) : nullptr;
      uint8_t* da = DA ? DA->GetScanline(y) : nullptr;
      uint8_t* d = D.GetScanline(y);
      if (!s || !d) continue;
      for (int x = 0; x < W; ++x) {
        // Opacity of the upper pixel is its alpha scaled by the layer's transparency: alpha 128
        // with transparency 128 gives 64. Without an alpha channel the transparency alone counts.
        const int a = Div255((sa ? sa[x] : 255) * T);
        for (int c = 0; c < 3; ++c) {
          uint8_t& dc = d[3 * x + c];
          // With source 200, opacity 128 and destination 100 this is (25600 + 12700) / 255,
          // rounded to 150. The weights add up to 255, so the result cannot leave the byte range.
          dc = static_cast<uint8_t>(Div255(s[3 * x + c] * a + dc * (255 - a)));
        }
        // The upper pixel covers part of what was still transparent: opacity 128 over alpha 100
        // gives 128 + 50 = 178. A lower layer without alpha is left without it.
        if (da) da[x] = static_cast<uint8_t>(a + Div255(da[x] * (255 - a)));
      }
    }
    if (DA) DA->SetFull(false);
  }
  // If the merged layer was current, the one it went into becomes current. Both pointers stay
  // valid across the erase, since the vector moves only the owning pointers and not the layers.
  TPxLayer* Current = CurrentLayer() == Up ? Lo : CurrentLayer();
  FLayers.erase(FLayers.begin() + Upper);
  FCurrent = IndexOfLayer(Current);
  FitMaskToImage();
  BitmapChanged();
  return true;
}

// Folds layer 1 into layer 0 until one is left, so the stack is blended from the bottom up. Each
// round removes one layer, which ends the loop.
void TPxViewModel::MergeAll() {
  while (LayerCount() > 1) MergeLayers(0, 1);
}

void TPxViewModel::ClearLayers() {
  // The bitmap object of layer 0 outlives the clear: processing and I/O hold it.
  FLayers.resize(1);
  TPxLayer& L = *FLayers[0];
  L.Bitmap()->FreeImage(true);
  L.SetVisible(true);
  L.SetTransparency(255);
  FCurrent = 0;
  Deselect();
  FitMaskToImage();
  ClampScroll();
  BitmapChanged();
}

// Unlike ClearLayers this keeps the image of layer 0, and the selection too as long as the mask
// still fits the bitmap.
void TPxViewModel::RemoveAllLayers() {
  FLayers.resize(1);
  ResetLayer(0);
  FCurrent = 0;
  FitMaskToImage();
  BitmapChanged();
}

// Restores visibility and full opacity only; the image and the identifier stay. An invalid index
// is ignored.
void TPxViewModel::ResetLayer(int Index) {
  if (TPxLayer* L = Layer(Index)) {
    L->SetVisible(true);
    L->SetTransparency(255);
  }
}

void TPxViewModel::CopyRecordToLayer(const TPxLayerRecord& Record, int Index) {
  TPxLayer* L = Layer(Index);
  if (!L || !Record.Bitmap) return;
  L->SetVisible(Record.Visible);
  L->SetTransparency(Record.Transparency);
  TPxBitmap& D = *L->Bitmap();
  TPxBitmap& S = *Record.Bitmap;
  // Layer 0 takes the size of its record, while the others are fitted to the size layer 0 has now.
  // Record 0 must therefore be copied before the rest.
  const int W = Index == 0 ? S.Width() : ImageWidth(), H = Index == 0 ? S.Height() : ImageHeight();
  if (Index == 0 || (Record.PosX == 0 && Record.PosY == 0 && S.Width() == W && S.Height() == H)) {
    // Layer 0 sets the size the others are laid out by.
    D.Assign(S);
  } else {
    TPxBitmap Src;
    Src.SetLocation(pxMemory);
    Src.Assign(S);
    if (Src.PixelFormat() != px24RGB) Src.SetPixelFormat(px24RGB);
    // The record is placed on a canvas of the image's size whose alpha starts at 0, so whatever it
    // does not cover stays transparent. A 20 x 10 record at (5, 5) without alpha becomes opaque in
    // columns 5 to 24 and rows 5 to 14.
    D.Allocate(W, H, px24RGB);
    D.Fill(0);
    D.GetAlphaChannel()->Fill(0);
    Src.CopyRectTo(D, 0, 0, Record.PosX, Record.PosY, Src.Width(), Src.Height());
    if (S.HasAlphaChannel())
      S.GetAlphaChannel()->CopyRectTo(*D.GetAlphaChannel(), 0, 0, Record.PosX, Record.PosY, S.Width(), S.Height());
    else
      D.GetAlphaChannel()->FillRect(Record.PosX, Record.PosY, Record.PosX + S.Width() - 1, Record.PosY + S.Height() - 1,
                                    255);
  }
  if (Index == FCurrent) FitMaskToImage();
}

void TPxViewModel::MergedImage(TPxBitmap& Dest) {
  // Merged on a copy of the layers: the view stays as it is.
  TPxViewModel Temp;
  {
    // The copy is made by saving and reloading the stack. Temp never had its view object made, so
    // merging in it notifies nobody. The block frees the stream before the merge begins.
    TMemoryStream Layers;
    SaveLayersToStream(Layers, kAllLayersWithPixels);
    Layers.Seek(0, soBeginning);
    Temp.LoadLayersFromStream(Layers);
  }
  Temp.MergeAll();
  Dest.SetLocation(pxMemory);
  Dest.Assign(*Temp.Layer(0)->Bitmap());
  const TPxPixelFormat First = FLayers[0]->Bitmap()->PixelFormat();
  // Merging turns the image into px24RGB, so the result is brought back to the format of layer 0.
  if (!Dest.IsEmpty() && First != pxNull && Dest.PixelFormat() != First) Dest.SetPixelFormat(First);
}

TPxLayerList TPxViewModel::LayerRecords() {
  TPxLayerList Records;
  for (int i = 0; i < LayerCount(); ++i) {
    TPxLayer& L = *FLayers[static_cast<size_t>(i)];
    TPxLayerRecord R;
    R.Bitmap->SetLocation(pxMemory);
    R.Bitmap->Assign(*L.Bitmap());
    R.Transparency = L.Transparency();
    R.Visible = L.Visible();
    R.Name = "Layer " + std::to_string(i);
    Records.push_back(std::move(R));
  }
  return Records;
}

// ---- selection ----------------------------------------------------------------

TPxMask& TPxViewModel::SelectionMask() {
  // Refitted on each access, so a caller gets a mask of the bitmap's present size even if the
  // image was changed directly. This can drop the selection.
  FitMaskToImage();
  return FMask;
}

void TPxViewModel::FitMaskToImage() {
  TPxBitmap* B = Bitmap();
  const int W = B->IsEmpty() ? 0 : B->Width(), H = B->IsEmpty() ? 0 : B->Height();
  // A mask of the right size is kept with its bits, whether it has 1 or 8 bits per pixel; an 8-bit
  // one can come from a loaded selection.
  if (FMask.Width() == W && FMask.Height() == H && (W == 0 || FMask.BitsPerPixel() != 0)) return;
  // A mask of another size selects nothing of this image.
  if (W > 0 && H > 0)
    FMask.AllocateBits(W, H, 1);
  else
    FMask.FreeBits();
  FHasSelection = false;
  FPolygon.clear();
}

// Common end of the rectangle, ellipse and point selections. Without an image or without points
// the present selection survives, even for psoReplace; any other Op adds to it.
void TPxViewModel::AppendPolygon(std::vector<TPoint> Points, TPxSelectOp Op) {
  TPxMask& M = SelectionMask();
  if (M.Width() == 0 || Points.empty()) return;
  if (Op == psoReplace || !FHasSelection) {
    // Also needed when nothing is selected: the fill below only adds to the mask, so leftover bits
    // would join the new selection.
    M.Clear();
    FPolygon.clear();
  }
  M.FillPolygon(1, Points.data(), static_cast<int>(Points.size()));
  // The separator goes only between polygons, never first or last: two rectangles are stored as 4
  // + 1 + 4 = 9 points.
  if (!FPolygon.empty()) FPolygon.push_back(TPoint{kPolygonSeparator, kPolygonSeparator});
  FPolygon.insert(FPolygon.end(), Points.begin(), Points.end());
  SelectionMaskChanged();
}

// Must follow any direct change to the mask's bits. It brings the box and the selected flag in
// line with them and drops the polygon when no pixel is left.
void TPxViewModel::SelectionMaskChanged() {
  FMask.SyncRect();
  FHasSelection = !FMask.IsEmpty();
  if (!FHasSelection) FPolygon.clear();
}

void TPxViewModel::SelectRect(int X1, int Y1, int X2, int Y2, TPxSelectOp Op) {
  TPxMask& M = SelectionMask();
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  // Both corners belong to the selection, cut to the image.
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min(X2, M.Width() - 1);
  Y2 = std::min(Y2, M.Height() - 1);
  // Nothing of the rectangle lies on the image. Replacing then means selecting nothing, while
  // adding leaves the selection alone. With no image the mask's width is 0, so SelectAll also ends
  // here.
  if (X1 > X2 || Y1 > Y2) {
    if (Op == psoReplace) Deselect();
    return;
  }
  // The polygon runs along the outer pixel edges (right and bottom exclusive).
  AppendPolygon({{X1, Y1}, {X2 + 1, Y1}, {X2 + 1, Y2 + 1}, {X1, Y2 + 1}}, Op);
}

std::vector<TPoint> TPxViewModel::EllipsePolygon(int X1, int Y1, int X2, int Y2) {
  // The corners are inclusive pixels, hence the + 1: from 0 to 9 the centre is 5 and the radius 5,
  // so the outline runs from 0 to the exclusive edge 10, as in SelectRect.
  const double CX = (X1 + X2 + 1) / 2.0, CY = (Y1 + Y2 + 1) / 2.0;
  const double RX = (X2 - X1 + 1) / 2.0, RY = (Y2 - Y1 + 1) / 2.0;
  // About one point per pixel of the larger radius's circumference, within 16 and 720: radius 5
  // gives 31 points, and from a radius of 115 on it stays at 720.
  const int N = std::clamp(static_cast<int>(2 * M_PI * std::max(RX, RY)), 16, 720);
  std::vector<TPoint> P;
  P.reserve(static_cast<size_t>(N));
  for (int i = 0; i < N; ++i) {
    const double A = 2 * M_PI * i / N;
    P.push_back(TPoint{static_cast<int32_t>(std::lround(CX + RX * std::cos(A))),
                       static_cast<int32_t>(std::lround(CY + RY * std::sin(A)))});
  }
  return P;
}

void TPxViewModel::SelectEllipse(int X1, int Y1, int X2, int Y2, TPxSelectOp Op) {
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  if (SelectionMask().Width() == 0) return;
  AppendPolygon(EllipsePolygon(X1, Y1, X2, Y2), Op);
}

bool TPxViewModel::SelectMagicWand(int X, int Y, int Tolerance, TPxSelectOp Op) {
  TPxBitmap* Image = Bitmap();
  if (!Image || SelectionMask().Width() == 0) return false;
  // The outline is found before anything is cleared, so a click that yields no region returns
  // False with the old selection intact.
  std::vector<TPoint> Outline = MagicWandPolygon(*Image, X, Y, false, Tolerance);
  if (Outline.empty()) return false;
  TPxMask& M = SelectionMask();
  if (Op == psoReplace || !FHasSelection) {
    M.Clear();
    FPolygon.clear();
  }
  // The mask is the region itself, not its outline filled: islands of other
  // colours inside stay out, so a fill through the selection fills the
  // colour region alone. The outline is the selection's polygon.
  MagicWandMask(*Image, X, Y, false, Tolerance, M, 1);
  if (!FPolygon.empty()) FPolygon.push_back(TPoint{kPolygonSeparator, kPolygonSeparator});
  FPolygon.insert(FPolygon.end(), Outline.begin(), Outline.end());
  SelectionMaskChanged();
  return true;
}

void TPxViewModel::SelectAll() {
  SelectRect(0, 0, ImageWidth() - 1, ImageHeight() - 1, psoReplace);
}

void TPxViewModel::InvertSelection() {
  TPxMask& M = SelectionMask();
  if (M.Width() == 0) return;
  // The opposite of no selection is the whole image, which SelectAll also gives a polygon.
  if (!FHasSelection) {
    SelectAll();
    return;
  }
  // The mask's own Invert stops at an empty box; a full mask inverts to nothing.
  for (int y = 0; y < M.Height(); ++y) {
    uint8_t* Row = M.GetScanline(y);
    if (M.BitsPerPixel() == 8) {
      // Any nonzero value counts as selected and becomes 0, so intermediate values do not survive
      // inverting twice.
      for (int x = 0; x < M.Width(); ++x) Row[x] = Row[x] ? 0 : 255;
      continue;
    }
    for (int i = 0; i < M.RowLen(); ++i) Row[i] = static_cast<uint8_t>(~Row[i]);
    // Bits past the last pixel stay clear, so nothing outside counts.
    const int Tail = M.Width() & 7;
    // The leftmost pixel is the highest bit. For a width of 10, Tail is 2 and the mask 0xC0, which
    // keeps pixels 8 and 9 of byte 1; the next line clears the padding bytes from 2 on.
    if (Tail) Row[M.Width() >> 3] &= static_cast<uint8_t>(0xFF << (8 - Tail));
    for (int i = (M.Width() + 7) >> 3; i < M.RowLen(); ++i) Row[i] = 0;
  }
  // The polygon described the old region. After inverting, a selection therefore exists with an
  // empty polygon, and users of the polygon must expect that.
  FPolygon.clear();
  SelectionMaskChanged();
}

// Also discards points collected for a selection that has not been ended yet.
void TPxViewModel::Deselect() {
  if (FMask.Width() > 0) FMask.Clear();
  FHasSelection = false;
  FPolygon.clear();
  FPending.clear();
}

void TPxViewModel::AddSelectionPoint(int X, int Y) {
  // Only a repeat of the last point is skipped, as when the mouse rests; returning to an earlier
  // point is kept.
  if (!FPending.empty() && FPending.back() == TPoint{X, Y}) return;
  FPending.push_back(TPoint{X, Y});
}

void TPxViewModel::EndSelection(TPxSelectOp Op) {
  // The collected points are used up here in any case, even when AppendPolygon finds no image to
  // select on.
  std::vector<TPoint> P = std::move(FPending);
  FPending.clear();
  if (P.empty()) return;
  AppendPolygon(std::move(P), Op);
}

// Layout: 5 bytes of magic, version 1, the selected flag, then Int32 values for width, height,
// bits per pixel, the four box edges and the byte count, followed by the rows, the point count and
// 8 bytes per point. LoadSelectionFromStream reads the same order, so both must change together.
void TPxViewModel::SaveSelectionToStream(TStream& Stream) {
  TPxMask& M = SelectionMask();
  Stream.Write(kSelectionMagic, sizeof kSelectionMagic);
  const uint8_t Head[2] = {1, static_cast<uint8_t>(FHasSelection ? 1 : 0)};
  Stream.Write(Head, 2);
  WriteInt(Stream, M.Width());
  WriteInt(Stream, M.Height());
  WriteInt(Stream, M.BitsPerPixel());
  for (int32_t V : {M.X1, M.Y1, M.X2, M.Y2}) WriteInt(Stream, V);
  const int64_t Bytes = static_cast<int64_t>(M.RowLen()) * M.Height();
  WriteInt(Stream, static_cast<int32_t>(Bytes));
  if (Bytes > 0) Stream.Write(M.Bits(), Bytes);
  WriteInt(Stream, static_cast<int32_t>(FPolygon.size()));
  for (const TPoint& P : FPolygon) {
    WriteInt(Stream, P.X);
    WriteInt(Stream, P.Y);
  }
}

bool TPxViewModel::LoadSelectionFromStream(TStream& Stream) {
  const int64_t Start = Stream.Position();
  // Each refusal goes through here, so the caller finds the stream where it was and can try
  // another reader.
  auto Fail = [&] {
    Stream.Seek(Start, soBeginning);
    return false;
  };
  char Magic[sizeof kSelectionMagic];
  uint8_t Head[2];
  if (Stream.Read(Magic, sizeof Magic) != sizeof Magic || std::memcmp(Magic, kSelectionMagic, sizeof Magic) != 0 ||
      Stream.Read(Head, 2) != 2 || Head[0] != 1)
    return Fail();
  int32_t W, H, Bpp, Box[4], Bytes;
  if (!ReadInt(Stream, W) || !ReadInt(Stream, H) || !ReadInt(Stream, Bpp)) return Fail();
  for (int32_t& V : Box)
    if (!ReadInt(Stream, V)) return Fail();
  if (!ReadInt(Stream, Bytes)) return Fail();
  const bool NoBits = W == 0 && H == 0;
  if (W < 0 || H < 0 || Bytes < 0 || (!NoBits && (W == 0 || H == 0 || (Bpp != 1 && Bpp != 8)))) return Fail();
  // The rows must be in the stream before a mask of that size is made.
  const int64_t Need = NoBits ? 0 : ((static_cast<int64_t>(W) * Bpp + 31) / 32) * 4 * H;
  if (Bytes != Need || Need > Stream.Size() - Stream.Position()) return Fail();
  TPxMask Loaded;
  if (!NoBits) {
    Loaded.AllocateBits(W, H, Bpp);
    if (static_cast<int64_t>(Loaded.RowLen()) * Loaded.Height() != Need || Stream.Read(Loaded.Bits(), Need) != Need)
      return Fail();
  }
  int32_t Count;
  // A point takes 8 bytes, so the count is checked against the rest of the stream before the
  // vector is sized by it.
  if (!ReadInt(Stream, Count) || Count < 0 || static_cast<int64_t>(Count) * 8 > Stream.Size() - Stream.Position())
    return Fail();
  std::vector<TPoint> Polygon(static_cast<size_t>(Count));
  for (TPoint& P : Polygon)
    if (!ReadInt(Stream, P.X) || !ReadInt(Stream, P.Y)) return Fail();
  // The box is recomputed from the bits rather than trusted.
  Loaded.SyncRect();
  TPxBitmap* B = Bitmap();
  const int IW = B->IsEmpty() ? 0 : B->Width(), IH = B->IsEmpty() ? 0 : B->Height();
  // A stored selection fits only a bitmap of exactly its size. A stream that says nothing was
  // selected is accepted at any size and simply deselects.
  if (Head[1] && (W != IW || H != IH)) return Fail();
  if (!Head[1] || Loaded.IsEmpty()) {
    Deselect();
    return true;
  }
  FMask.Assign(&Loaded);
  FPolygon = std::move(Polygon);
  FHasSelection = true;
  return true;
}

// Each layer gets a record, but pixels go along only for the layer Index names, or for all with
// kAllLayersWithPixels. The header holds the magic, the version at byte 12, the count at 13 and
// the current index at 17.
void TPxViewModel::SaveLayersToStream(TStream& Stream, int Index) {
  uint8_t Head[kLayersStreamHeaderSize] = {};
  std::memcpy(Head, kLayersMagic, 12);
  Head[12] = 1;
  PutLE32(Head + 13, static_cast<uint32_t>(LayerCount()));
  PutLE32(Head + 17, static_cast<uint32_t>(FCurrent));
  Stream.Write(Head, sizeof Head);
  for (int i = 0; i < LayerCount(); ++i)
    FLayers[static_cast<size_t>(i)]->SaveToStream(Stream, Index == kAllLayersWithPixels || Index == i);
}

bool TPxViewModel::LoadLayersFromStream(TStream& Stream) {
  const int64_t Start = Stream.Position();
  auto Fail = [&] {
    Stream.Seek(Start, soBeginning);
    return false;
  };
  uint8_t Head[kLayersStreamHeaderSize];
  if (Stream.Read(Head, sizeof Head) != kLayersStreamHeaderSize || std::memcmp(Head, kLayersMagic, 12) != 0 ||
      Head[12] != 1)
    return Fail();
  const int32_t Count = GetLE32(Head + 13), Current = GetLE32(Head + 17);
  // Every record takes at least its fixed fields: a count the remaining
  // bytes cannot hold is refused before any layer is made.
  if (Count < 1 || static_cast<int64_t>(Count) * kLayerRecordMinSize > Stream.Size() - Stream.Position()) return Fail();
  std::vector<std::unique_ptr<TPxLayer>> Loaded;
  Loaded.reserve(static_cast<size_t>(Count));
  for (int32_t i = 0; i < Count; ++i) {
    auto L = std::make_unique<TPxLayer>();
    if (!L->LoadFromStream(Stream)) return Fail();
    Loaded.push_back(std::move(L));
  }
  // Only now that the whole stream is good do the view's layers change.
  for (auto& L : Loaded) {
    // A layer already in the view is reused with its bitmap object, so components holding that
    // bitmap keep a valid pointer. Only the record's properties and image are carried over.
    const int Index = IndexOfLayerId(L->Id());
    if (Index < 0) continue;
    std::unique_ptr<TPxLayer> Kept = std::move(FLayers[static_cast<size_t>(Index)]);
    // The slot keeps a placeholder, so a second record of the same identifier gets a fresh layer.
    FLayers[static_cast<size_t>(Index)] = std::make_unique<TPxLayer>();
    Kept->SetVisible(L->Visible());
    Kept->SetTransparency(L->Transparency());
    // A record saved without pixels has an empty image here, and the layer then keeps the image it
    // has.
    if (!L->Bitmap()->IsEmpty()) Kept->Bitmap()->Assign(L->Bitmap());
    L = std::move(Kept);
  }
  // Layers of the view that no record named are destroyed by this assignment.
  FLayers = std::move(Loaded);
  // The index comes from the stream and is not checked earlier, so it is clamped to the layers
  // just loaded.
  FCurrent = std::clamp(Current, 0, LayerCount() - 1);
  Deselect();
  FitMaskToImage();
  ClampScroll();
  BitmapChanged();
  return true;
}

// ---- zoom, scroll and mapping -------------------------------------------------

int TPxViewModel::ImageWidth() {
  TPxBitmap* B = FLayers[0]->Bitmap();
  return B->IsEmpty() ? 0 : B->Width();
}
int TPxViewModel::ImageHeight() {
  TPxBitmap* B = FLayers[0]->Bitmap();
  return B->IsEmpty() ? 0 : B->Height();
}

void TPxViewModel::SetClientSize(int Width, int Height) {
  FClientWidth = std::max(Width, 0);
  FClientHeight = std::max(Height, 0);
  // A larger window shrinks the scroll range, so a position that was valid before may now lie past
  // its end.
  ClampScroll();
}

int TPxViewModel::ExtentX() {
  const int W = ImageWidth();
  // Rounds the zoomed width to the nearest pixel with halves going down: 5 pixels at 0.5 give 2.
  // An image that exists never shrinks below one pixel.
  return W == 0 ? 0 : std::max(1, static_cast<int>(std::ceil(W * FZoomX - 0.5 - kEps)));
}
int TPxViewModel::ExtentY() {
  const int H = ImageHeight();
  return H == 0 ? 0 : std::max(1, static_cast<int>(std::ceil(H * FZoomY - 0.5 - kEps)));
}
int TPxViewModel::MaxViewX() {
  return std::max(ExtentX() - FClientWidth, 0);
}
int TPxViewModel::MaxViewY() {
  return std::max(ExtentY() - FClientHeight, 0);
}
int TPxViewModel::OffsetX() {
  // Centring applies only while the image is smaller than the window: extent 40 in a width of 100
  // gives 30. Once it is larger the offset is 0 and MaxViewX opens the scroll range instead.
  return FCenter ? std::max((FClientWidth - ExtentX()) / 2, 0) : 0;
}
int TPxViewModel::OffsetY() {
  return FCenter ? std::max((FClientHeight - ExtentY()) / 2, 0) : 0;
}
int TPxViewModel::BaseX() {
  // Client position of the image's left edge: positive when centred, negative when scrolled. Both
  // directions of the mapping use it, so they stay consistent.
  return OffsetX() - FViewX;
}
int TPxViewModel::BaseY() {
  return OffsetY() - FViewY;
}

void TPxViewModel::ClampScroll() {
  FViewX = std::clamp(FViewX, 0, MaxViewX());
  FViewY = std::clamp(FViewY, 0, MaxViewY());
}

void TPxViewModel::SetViewXY(int X, int Y) {
  FViewX = X;
  FViewY = Y;
  ClampScroll();
}

int TPxViewModel::XBmp2Scr(int X) {
  // The first client pixel whose centre lies at or past the left edge of bitmap pixel X. At zoom
  // 3, pixel 2 starts at ceil(6 - 0.5) = 6, before the base is added.
  return static_cast<int>(std::ceil(X * FZoomX - 0.5 - kEps)) + BaseX();
}
int TPxViewModel::YBmp2Scr(int Y) {
  return static_cast<int>(std::ceil(Y * FZoomY - 0.5 - kEps)) + BaseY();
}
int TPxViewModel::XScr2Bmp(int X) {
  // Takes the bitmap pixel under the centre of the client pixel: at zoom 3 and base 0, client 5
  // gives 5.5 / 3, so 1, and client 6 gives 2. The result is not limited to the image.
  return static_cast<int>(std::floor((X - BaseX() + 0.5) / FZoomX + kEps));
}
int TPxViewModel::YScr2Bmp(int Y) {
  return static_cast<int>(std::floor((Y - BaseY() + 0.5) / FZoomY + kEps));
}

void TPxViewModel::SetZoomAt(double Percent, int X, int Y) {
  const double Z = std::max(Percent / 100.0, kMinZoom);
  // The bitmap point under (X, Y), in bitmap units with fractions.
  const double BX = (X - BaseX() + 0.5) / FZoomX, BY = (Y - BaseY() + 0.5) / FZoomY;
  FZoomX = FZoomY = Z;
  // The offsets depend on the zoom, so they are read after it is set, whereas the point above had
  // to be taken with the old zoom.
  const int OX = OffsetX(), OY = OffsetY();
  // Solves the mapping for the scroll position that keeps the point under X. From zoom 1 to 2 at X
  // = 100, unscrolled and without offset, BX is 100.5 and the view moves to 201 - 100 = 101. Near
  // the image's edge the clamp below wins and the point shifts.
  FViewX = static_cast<int>(std::lround(BX * Z - 0.5)) + OX - X;
  FViewY = static_cast<int>(std::lround(BY * Z - 0.5)) + OY - Y;
  ClampScroll();
}

void TPxViewModel::SetZoom(double Percent) {
  SetZoomAt(Percent, FClientWidth / 2, FClientHeight / 2);
}

void TPxViewModel::Fit() {
  const int W = ImageWidth(), H = ImageHeight();
  if (W == 0 || H == 0 || FClientWidth == 0 || FClientHeight == 0) return;
  // The smaller ratio keeps the whole image visible: 200 x 100 in a 400 x 300 window gives min(2,
  // 3) = 2.
  const double Z = std::min(static_cast<double>(FClientWidth) / W, static_cast<double>(FClientHeight) / H);
  FZoomX = FZoomY = std::max(Z, kMinZoom);
  FViewX = FViewY = 0;
  ClampScroll();
}

void TPxViewModel::ZoomToRect(int X1, int Y1, int X2, int Y2) {
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  if (FClientWidth == 0 || FClientHeight == 0) return;
  const double Z =
      std::min(static_cast<double>(FClientWidth) / (X2 - X1 + 1), static_cast<double>(FClientHeight) / (Y2 - Y1 + 1));
  FZoomX = FZoomY = std::max(Z, kMinZoom);
  // The rectangle's centre goes to the client centre.
  const double CX = (X1 + X2 + 1) / 2.0 * Z, CY = (Y1 + Y2 + 1) / 2.0 * Z;
  // For the rectangle from (100, 100) to (199, 199) in a 400 x 300 window the zoom is 3, the
  // centre 450, and the view goes to 450 - 200 = 250 and 450 - 150 = 300.
  FViewX = static_cast<int>(std::lround(CX)) - FClientWidth / 2;
  FViewY = static_cast<int>(std::lround(CY)) - FClientHeight / 2;
  ClampScroll();
}

TRect TPxViewModel::VisibleClientRect() {
  const int L = std::max(BaseX(), 0), T = std::max(BaseY(), 0);
  const int R = std::min(BaseX() + ExtentX(), FClientWidth), B = std::min(BaseY() + ExtentY(), FClientHeight);
  // Right and bottom are exclusive. The maximum turns a missing overlap into an empty rectangle
  // instead of a negative one.
  return TRect{L, T, std::max(R, L), std::max(B, T)};
}

TRect TPxViewModel::VisibleBitmapRect() {
  TRect C = VisibleClientRect();
  // Unlike the client rectangle the result has inclusive corners, so -1 for right and bottom means
  // that nothing is visible.
  if (C.Width() <= 0 || C.Height() <= 0) return TRect{0, 0, -1, -1};
  // The cap matters at tiny zooms: a 100 pixel wide image at 0.001 still takes one client pixel,
  // whose centre maps to 500, and that is cut to 99.
  return TRect{XScr2Bmp(C.Left), YScr2Bmp(C.Top), std::min(XScr2Bmp(C.Right - 1), ImageWidth() - 1),
               std::min(YScr2Bmp(C.Bottom - 1), ImageHeight() - 1)};
}

}  // namespace vindral
