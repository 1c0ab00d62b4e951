/*
 * Holds one open picture and keeps its file name, layer names, undo lists and modified flag in
 * step. The reader and writer FIO and the processor FProc attach to the same view, which is either
 * the document's own headless one or one lent by the caller. Image changes are reported to
 * ImageChanged or VectorialChanged, which set the modified flag and drop the redo list.
 * FImageEventsOff mutes both while a load or a new picture fills the raster. Save writes to the
 * current file name, so that has to be set first.
 */
#include "app/document/Document.h"

#include <QDateTime>
#include <algorithm>
#include <filesystem>

#include "app/document/DocumentPreRead.h"
#include "app/document/DocumentRules.h"
#include "app/document/HeadlessView.h"
#include "foundation/crash/KRX_Debug.h"
#include "foundation/files/FileProperties.h"
#include "imaging/io/FormatDetection.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/ImageUtils.h"
#include "imaging/io/PxPreRead.h"
#include "imaging/model/PxColorFill.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/model/PxSystemHelpers.h"
#include "imaging/processing/PxLightness.h"

namespace vindral {

namespace {

// The overload with an error code does not throw for a path that cannot be examined; such a path,
// like a folder, counts as no file.
bool FileExists(const std::string& FileName) {
  std::error_code Error;
  return !FileName.empty() && std::filesystem::is_regular_file(FileName, Error);
}

// Hands the exception in flight to the exception handler; True when it
// asks for the exception to go on.
bool HandOver() {
  return GetKRXDebugInterface()->HandleException();
}

// A load that is usable but not whole (a truncated file) says what is
// missing; empty when nothing is.
std::string IncompleteWarning(const TRasterIO& IO) {
  return IO.Aborting() ? std::string() : IO.LastIOError();
}

// Counts a load or save as running for as long as the scope lasts.
struct TBusyScope {
  int& Count;
  explicit TBusyScope(int& ACount) : Count(ACount) { ++Count; }
  ~TBusyScope() { --Count; }
  // A copy would count down a second time for one count up.
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;
};

}  // namespace

// Changes in the own view pass through ImageChanged or VectorialChanged first, so OnImageChange
// stays silent while events are off.
TDocument::TDocument() : FOwnView(std::make_unique<THeadlessView>()), FView(FOwnView.get()) {
  FOwnView->OnImageChange = [this] {
    if (ImageChanged(false) && OnImageChange) OnImageChange();
  };
  FOwnView->Objects().OnVectorialChanged = [this] {
    if (VectorialChanged(false) && OnImageChange) OnImageChange();
  };
  AttachComponents();
}

// No change handlers are set on a view from outside; whoever owns it has to report its changes to
// the document.
TDocument::TDocument(TDocumentView& View) : FView(&View) {
  AttachComponents();
}

TDocument::~TDocument() {
  // The components let go of the view before it goes.
  FIO.reset();
  FProc.reset();
  // Both handlers capture this document. They are cleared here because the own view is a member
  // and outlives this body.
  if (FOwnView) {
    FOwnView->OnImageChange = nullptr;
    FOwnView->Objects().OnVectorialChanged = nullptr;
  }
}

void TDocument::AttachComponents() {
  FProc = std::make_unique<TRasterProc>();
  FProc->SetAttachedRaster(&FView->AttachView());
  FProc->SetBackground(0xFFFFFF);
  FProc->SetMsgLanguage(msGerman);
  FProc->SetPreviewsParams(PreviewsParam(prppDefaultLockPreview));
  FProc->SetUndoLimit(99);
  FProc->SetAutoUndo(true);
  // The handler is looked up at each call, so an OnProgress set after construction is still
  // reached.
  FProc->OnProgress = [this](TObject*, int Percent) {
    if (OnProgress) OnProgress(Percent);
  };

  FIO = std::make_unique<TRasterIO>();
  FIO->SetAttachedRaster(&FView->AttachView());
  PrepareDocumentIO(*FIO);
  FIO->OnProgress = FProc->OnProgress;

  // Names are tied to the layer's address, not to its position.
  FLayerNames.emplace_back("Hintergrund", Model().Layer(0));
}

void TDocument::SetProgress(int Percent) {
  if (OnSetProgress) OnSetProgress(Percent);
}

void TDocument::StateChanged() {
  if (OnStateChange) OnStateChange();
}

void TDocument::SetFileName(const std::string& Value) {
  FFileName = Value;
  if (OnFileNameChange) OnFileNameChange(FFileName);
}

int TDocument::SelectSaveFilter(const std::string& FileName) {
  FSaveFilterIndex = vindral::SaveFilterIndex(FSaveFilterText, FileName, FSaveFilterIndex);
  return FSaveFilterIndex;
}

// ---- load, new, save ---------------------------------------------------------------

bool TDocument::Load(const std::string& FileName) {
  FModified = false;
  FLoadWarning.clear();
  // Leaves before events are muted, so a missing file does not touch the picture.
  if (!FileExists(FileName)) return false;
  bool Result = false;
  TBusyScope Busy(FBusy);
  // Filling the raster is no edit; with events on, it would set the modified flag and clear the
  // redo list.
  FImageEventsOff = true;
  try {
    std::string LoadedName;
    // When the read-ahead delivers, the picture is already in FIO and only the name has to be
    // filled in.
    if (!TakeReadAhead(FileName))
      LoadImageFile(*FIO, FileName, LoadedName);
    else
      LoadedName = FileName;
    FLoadWarning = IncompleteWarning(*FIO);
    // A file that no reader takes is no document.
    if (!FIO->Aborting() && Bitmap() && !Bitmap()->IsEmpty()) {
      const std::string DocName = CanonicalFileName(LoadedName);
      SetFileName(DocName);
      SelectSaveFilter(DocName);
      FModified = false;
      FProc->ClearAllUndo();
      FProc->ClearAllRedo();
      FHasFileName = true;
      // Kept for Save, which can put this date back on the file in mode 1.
      FOldFileDate = FileDate(FileName, 3);
      // A layers file brings layers of its own.
      NameLoadedLayers();
      Result = true;
    }
  } catch (...) {
    // Events must be on again before the exception leaves, or later edits would no longer set the
    // modified flag.
    FImageEventsOff = false;
    SetProgress(0);
    if (HandOver()) throw;
    return false;
  }
  SetProgress(0);
  FImageEventsOff = false;
  if (!Result) FLoadWarning.clear();
  StateChanged();
  return Result;
}

// True means that FIO already holds the picture. False means that nothing was taken and the caller
// has to read the file itself.
bool TDocument::TakeReadAhead(const std::string& FileName) {
  if (!PreReadPending()) return false;
  // A video's first frame goes its own way.
  if (PxUpperCase(ExtractFileExtLower(FileName, true)) == ".AVI") return false;
  SetImageLoadParams(FIO->Params());
  std::unique_ptr<TPxPreReadResult> Read = TakePreRead(FileName, *FIO);
  if (!Read) return false;
  FIO->TakeLoadedImage(*Read->Image, *Read->Params, Read->Error);
  return true;
}

// The old entries point to layers from before the load, so the list starts afresh. Three layers
// become "Hintergrund", "Ebene 1" and "Ebene 2"; the counter then stands at 2 and the next added
// layer is "Ebene 3".
void TDocument::NameLoadedLayers() {
  FLayerNames.clear();
  FLayerNames.emplace_back("Hintergrund", Model().Layer(0));
  FLayerCounter = 0;
  for (int I = 1; I < Model().LayerCount(); ++I)
    FLayerNames.emplace_back("Ebene " + std::to_string(++FLayerCounter), Model().Layer(I));
}

void TDocument::New(const std::string& Name, int Width, int Height, int DPI, TColor Color) {
  SetFileName(Name);
  FImageEventsOff = true;
  // A width or height of 0 or less becomes 1, so the bitmap is not empty.
  Bitmap()->Allocate(std::max(Width, 1), std::max(Height, 1), px24RGB);
  FView->AttachView().SetViewDPI(DPI, DPI);
  FIO->Params().SetDpiX(DPI);
  FIO->Params().SetDpiY(DPI);
  FProc->Fill(RGBOfColor(Color));
  ImageReplaced(false);
  StateChanged();
}

// Expects events to be off and turns them on again only after the view has been told, so that this
// notice does not count as an edit. The caller decides on the modified flag: New passes false,
// TakeBitmap true. The undo lists belong to the former picture and go. FHasFileName is cleared
// because the name set before has no file behind it yet.
void TDocument::ImageReplaced(bool Modified) {
  FView->AttachView().ImageChange();
  FImageEventsOff = false;
  FModified = Modified;
  FProc->ClearAllUndo();
  FProc->ClearAllRedo();
  FHasFileName = false;
}

bool TDocument::TakeBitmap(const std::string& Name, TPxBitmap& Source) {
  // Refused before anything is changed, so the current picture and name stay.
  if (Source.Width() <= 0 || Source.Height() <= 0) return false;
  SetFileName(Name);
  FImageEventsOff = true;
  Bitmap()->Assign(Source);
  ImageReplaced(true);
  return true;
}

bool TDocument::AddLayerFromFile(const std::string& FileName) {
  FLoadWarning.clear();
  // A missing file and an unknown format both give 0, and both leave before a layer is added.
  const int FileType = FileExists(FileName) ? FindFileFormat(FileName, true) : 0;
  if (FileType == 0) return false;
  TBusyScope Busy(FBusy);
  bool Result = false;
  try {
    FView->LockPaint();
    const int Index = FView->AddLayer();
    TPxLayer* Layer = Model().Layer(Index);
    // Starts fully transparent, so that an alpha channel still all zero after the load shows that
    // the file brought none.
    Layer->Bitmap()->GetAlphaChannel()->Fill(0);
    FImageEventsOff = true;
    // A layers file read through the view would replace the document's
    // layers: it goes into the new layer merged.
    std::unique_ptr<TRasterIO> Merging;
    if (FileType == ioLYR) {
      Merging = TRasterIO::CreateFromBitmap(Layer->Bitmap());
      Merging->SetMsgLanguage(msGerman);
      Merging->OnProgress = FIO->OnProgress;
    }
    TRasterIO& IO = Merging ? *Merging : *FIO;
    IO.LoadFromFile(FileName);
    FImageEventsOff = false;
    FLoadWarning = IncompleteWarning(IO);
    if (IO.Aborting()) {
      // The layer goes before a name or number was given to it, so neither has to be taken back.
      FView->RemoveLayer(Index);
    } else {
      // A file without transparency of its own covers the layers below.
      TPxBitmap* Alpha = Layer->Bitmap()->HasAlphaChannel() ? Layer->Bitmap()->GetAlphaChannel() : nullptr;
      if (Alpha && Alpha->IsAllZero()) Alpha->Fill(255);
      ++FLayerCounter;
      FLayerNames.emplace_back("Ebene " + std::to_string(FLayerCounter), Layer);
      Result = true;
    }
    FView->UnlockPaint();
    FView->Update();
  } catch (...) {
    FImageEventsOff = false;
    FView->UnlockPaint();
    SetProgress(0);
    if (HandOver()) throw;
    return false;
  }
  SetProgress(0);
  if (!Result) FLoadWarning.clear();
  return Result;
}

std::string TDocument::SaveWarning() {
  return Objects().ObjectsCount() > 0 ? "Vektortext wird beim Speichern in Rastertext umgewandelt!" : std::string();
}

void TDocument::Save(int Mode) {
  // A copy, so that the same file is meant to the end even if the OnSaved handler sets another
  // name.
  const std::string FileName = FFileName;
  TBusyScope Busy(FBusy);
  // Clears the progress on each way out, including the throw below.
  struct TDone {
    TDocument* D;
    ~TDone() { D->SetProgress(0); }
  } Done{this};
  TIOParamsVals& Params = FIO->Params();
  Params.EXIF_DateTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
  // The date is only written with an EXIF block.
  Params.EXIF_HasEXIF = true;
  const int DpiX = Model().DpiX(), DpiY = Model().DpiY();
  Params.SetDpiX(DpiX);
  Params.SetDpiY(DpiY);
  std::string Error;
  bool Failed = false;
  // The file gets the objects burnt in; view, objects and undo stay as they are.
  struct TBurnIn {
    // The destructor puts the unburnt picture back even when the save fails with an exception.
    TDocumentView* View;
    std::unique_ptr<TPxBitmap> Unburnt;
    ~TBurnIn() { View->EndBurnIn(std::move(Unburnt)); }
  } BurnIn{FView, FView->BeginBurnIn()};
  try {
    if (Model().LayerCount() > 1) {
      // The file gets the layers merged; the document keeps them.
      TMemoryStream Layers;
      // The copy goes through a memory stream into a second model. Merging there leaves the
      // document's own layers alone.
      Model().SaveLayersToStream(Layers, kAllLayersWithPixels);
      Layers.SetPosition(0);
      TPxViewModel Flat;
      if (!Flat.LoadLayersFromStream(Layers)) throw ESaveFailed("Ebenen");
      Flat.MergeAll();
      std::unique_ptr<TRasterIO> Writer = TRasterIO::CreateFromBitmap(Flat.Bitmap());
      Writer->SetMsgLanguage(msGerman);
      // The temporary writer starts without the document's settings, so it gets those of FIO, the
      // EXIF date included.
      Writer->Params().Assign(Params);
      Writer->Params().SetDpiX(DpiX);
      Writer->Params().SetDpiY(DpiY);
      Writer->OnProgress = FIO->OnProgress;
      Writer->SaveToFile(FileName);
      Failed = Writer->Aborting();
      Error = Writer->LastIOError();
    } else {
      FIO->SaveToFile(FileName);
      Failed = FIO->Aborting();
      Error = FIO->LastIOError();
    }
  } catch (const std::exception& E) {
    Failed = true;
    Error = E.what();
  }
  // An aborted write and an exception end in the same error. The lines below are reached only
  // after a good save, so a failed one leaves the modified flag as it was.
  if (Failed) {
    std::string Text = "Das Bild " + FileName + " konnte nicht gespeichert werden!";
    if (!Error.empty()) Text += "\n" + Error;
    throw ESaveFailed(Text);
  }
  if (OnSaved) OnSaved(FileName);
  FHasFileName = true;
  // An old date of 0 means that there is none to restore.
  if (Mode == 1 && FOldFileDate != 0) SetFileDate(FileName, FOldFileDate, 3);
  FModified = false;
  StateChanged();
}

// ---- edits and undo ------------------------------------------------------------------

bool TDocument::ImageChanged(bool KeepRedo) {
  // While events are off this also leaves the stored selections alone.
  if (!VectorialChanged(KeepRedo)) return false;
  // A stored selection of another size no longer fits the picture.
  if (FreeStoresOfOtherSize()) StateChanged();
  return true;
}

bool TDocument::VectorialChanged(bool KeepRedo) {
  if (FImageEventsOff) return false;
  FModified = true;
  // During an undo step the redo list has just received the current image; clearing it here would
  // lose that entry.
  if (!KeepRedo && !FUndoRunning) FProc->ClearAllRedo();
  return true;
}

bool TDocument::FreeStoresOfOtherSize() {
  TPxBitmap* B = Bitmap();
  // Without a bitmap the size counts as 0x0, which no stored selection with pixels matches.
  const int W = B ? B->Width() : 0, H = B ? B->Height() : 0;
  bool Freed = false;
  for (auto& Store : FSelectionStores)
    if (Store && (Store->Width() != W || Store->Height() != H)) {
      // The slot is emptied but stays in place, so the other selections keep their positions.
      Store.reset();
      Freed = true;
    }
  return Freed;
}

bool TDocument::Undo() {
  return Step(true);
}

bool TDocument::Redo() {
  return Step(false);
}

// The result tells whether the picture's size changed, not whether a step was made: it is also
// false when the list was empty.
bool TDocument::Step(bool Back) {
  if ((Back ? FProc->GetUndoCount() : FProc->GetRedoCount()) <= 0) return false;
  FUndoRunning = true;
  // Resets the flag on an exception too; left on, it would keep later edits from clearing the redo
  // list.
  struct TDone {
    bool& Running;
    ~TDone() { Running = false; }
  } Done{FUndoRunning};
  const int W = Bitmap()->Width(), H = Bitmap()->Height();
  // The other list keeps the image as it is now, then the entry goes.
  if (Back) {
    FProc->SaveRedo(ieuImage);
    FProc->Undo(false);
    FProc->ClearNewestUndo();
  } else {
    FProc->SaveUndo(ieuImage);
    FProc->Redo();
    FProc->ClearNewestRedo();
  }
  return Bitmap()->Width() != W || Bitmap()->Height() != H;
}

// Takes the map by value, as the picture's own lightness range is filled in here before the map is
// used.
void TDocument::RunLightness(TLightnessMap Map) {
  TPxBitmap* B = Bitmap();
  if (!B || B->IsEmpty()) return;
  if (B->PixelFormat() != px24RGB) B->SetPixelFormat(px24RGB);
  double LMin, LMax;
  LightnessRange(*B, LMin, LMax);
  Map.LMin = LMin;
  Map.LMax = LMax;
  // A zero span has nothing to stretch (and would divide by zero).
  if (!Map.Defined()) return;
  // Saved before the pixels are mapped, so that undo can bring them back.
  if (FProc->AutoUndo()) FProc->SaveUndo(ieuImage);
  FModified = true;
  StateChanged();
  if (Map.Changes()) {
    FView->LockPaint();
    const TPxMask* Mask = Model().HasSelection() ? &Model().SelectionMask() : nullptr;
    ApplyLightness(*B, Map, Mask, [this](int Percent) { SetProgress(Percent); });
    FView->UnlockPaint();
    SetProgress(0);
    FView->Update();
  }
  if (ImageChanged(false) && OnImageChange) OnImageChange();
}

void TDocument::AutoAdjust() {
  RunLightness(TLightnessMap{.Kind = TLightnessMap::AutoLevels});
}

void TDocument::SetLevelPoint(int X, int Y, bool Black) {
  TPxBitmap* B = Bitmap();
  // Points outside the picture are ignored; the row and pixel read below depend on it.
  if (!B || X < 0 || Y < 0 || X >= B->Width() || Y >= B->Height()) return;
  // Has to come before the read, which treats the row as TRGB values.
  if (B->PixelFormat() != px24RGB) B->SetPixelFormat(px24RGB);
  double H, S, L;
  ConvertRGBToHSL(reinterpret_cast<const TRGB*>(B->Scanline(Y))[X], H, S, L);
  TLightnessMap Map;
  Map.Kind = Black ? TLightnessMap::BlackPoint : TLightnessMap::WhitePoint;
  // The lightness of the clicked pixel becomes the new black or white point.
  Map.LClicked = L;
  RunLightness(Map);
}

bool TDocument::RemoveRedEyes() {
  // False means that nothing was done for want of a selection.
  if (!Model().HasSelection()) return false;
  FProc->RemoveRedEyes();
  SetProgress(0);
  return true;
}

// ---- layer names ---------------------------------------------------------------------

int TDocument::LayerNameIndex(const TPxLayer* Layer) const {
  // Compares addresses. A null or unknown layer gives -1, which LayerName turns into an empty
  // name.
  if (!Layer) return -1;
  for (size_t I = 0; I < FLayerNames.size(); ++I)
    if (FLayerNames[I].second == Layer) return static_cast<int>(I);
  return -1;
}

std::string TDocument::LayerName(const TPxLayer* Layer) const {
  const int I = LayerNameIndex(Layer);
  return I < 0 ? std::string() : FLayerNames[static_cast<size_t>(I)].first;
}

// The index counts the model's layers; the place in the name list may differ, so the lookup goes
// through the layer itself.
std::string TDocument::LayerNameAt(int Index) {
  if (Index < 0 || Index >= Model().LayerCount()) return {};
  return LayerName(Model().Layer(Index));
}

void TDocument::SetLayerName(const TPxLayer* Layer, const std::string& Name) {
  const int I = LayerNameIndex(Layer);
  // A layer without an entry is passed over; no new entry is made.
  if (I >= 0) FLayerNames[static_cast<size_t>(I)].first = Name;
}

}  // namespace vindral
