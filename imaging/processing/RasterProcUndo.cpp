// The undo and redo stacks of TRasterProc.

#include <cstring>

#include "imaging/processing/RasterProc.h"

namespace vindral {

namespace {

// The copy is judged by what it holds: size, format, storage state and, when the source has one,
// an alpha channel of the same size. A partial copy must not pass, since undo would write it over
// the image.
bool SnapshotComplete(TPxBitmap& Copy, TPxBitmap& Source) {
  if (Copy.Width() != Source.Width() || Copy.Height() != Source.Height() ||
      Copy.PixelFormat() != Source.PixelFormat() || Copy.StorageFailed())
    return false;
  if (Source.HasAlphaChannel()) {
    if (!Copy.HasAlphaChannel()) return false;
    TPxBitmap* A = Copy.GetAlphaChannel();
    if (!A || A->Width() != Source.Width() || A->Height() != Source.Height() || A->StorageFailed()) return false;
  }
  return true;
}

// The pixel bytes of one plane and where they lie: a plane whose temporary
// file could not be made is held in memory.
void AddPlaneSize(TPxBitmap& Plane, TRasterProc::TUndoStoreSize& Size) {
  if (Plane.IsEmpty()) return;
  // The cast comes before the multiplication, because a 32-bit product can overflow: 60000 bytes
  // by 40000 rows is 2,400,000,000.
  const int64_t Bytes = static_cast<int64_t>(Plane.RowLen()) * Plane.Height();
  if (Plane.Location() == pxFile && Plane.FileBuffer().Handle() >= 0)
    Size.File += Bytes;
  else
    Size.Memory += Bytes;
}

}  // namespace

// A limit of 0 or less turns saving off for both undo and redo.
bool TRasterProc::Undoable() const {
  return FUndoLimit > 0;
}

// Returns null when the source does not apply, for example a selection without a layered view, and
// throws when an image copy fails. Callers can therefore tell "nothing to save" from "could not
// save".
std::unique_ptr<TRasterProc::TUndoEntry> TRasterProc::MakeSnapshot(TPxUndoSource Source) {
  TPxView* View = FAttachedRaster;
  const bool Layered = View && View->IsLayeredView();
  auto Entry = std::make_unique<TUndoEntry>();
  Entry->Kind = Source;
  switch (Source) {
    case ieuImage: {
      if (!FWorkImage) return nullptr;
      auto Copy = std::make_unique<TPxBitmap>();
      // Threshold 0 and pxFile: the pixels go to a temporary file whenever
      // one can be made, to memory otherwise.
      Copy->SetMemoryThreshold(0);
      Copy->SetLocation(pxFile);
      // An empty image skips the copy and the check. The entry then holds an empty bitmap.
      if (!FWorkImage->IsEmpty()) {
        Copy->Assign(*FWorkImage);
        // Nothing is changed and nothing pushed when the copy could not be
        // stored whole: the operation that asked for it must not run.
        if (!SnapshotComplete(*Copy, *FWorkImage))
          throw EOutOfMemory("Not enough memory or temporary disk space for the undo copy");
      }
      Entry->Image = std::move(Copy);
      if (Layered) {
        // The index alone is not enough, since layers can be moved or deleted before the undo. The
        // identifier lets Restore find the same layer again.
        Entry->LayerIndex = View->CurrentLayerIndex();
        Entry->HasLayerId = View->LayerId(Entry->LayerIndex, Entry->LayerId);
      }
      return Entry;
    }
    case ieuSelection:
      if (!Layered) return nullptr;
      Entry->Stream = std::make_unique<TMemoryStream>();
      View->SaveSelectionToStream(*Entry->Stream);
      return Entry;
    case ieuObject:
      if (!View || !View->ObjectStreams()) return nullptr;
      Entry->Stream = std::make_unique<TMemoryStream>();
      View->ObjectStreams()->SaveObjectsToStream(*Entry->Stream);
      return Entry;
    case ieuLayer:
    case ieuFullLayer: {
      if (!Layered) return nullptr;
      Entry->Stream = std::make_unique<TMemoryStream>();
      const int Current = View->CurrentLayerIndex();
      // The layers are written one after another into one stream, and Restore walks them by their
      // length fields. The last argument is true just for the current layer of an ieuFullLayer
      // snapshot.
      for (int I = 0; I < View->LayerCount(); ++I)
        View->SaveLayerToStream(I, *Entry->Stream, Source == ieuFullLayer && I == Current);
      return Entry;
    }
    case ieuObjectsAndLayers:
      if (!Layered) return nullptr;
      Entry->Stream = std::make_unique<TMemoryStream>();
      // Restore makes the same test on ObjectStreams(), so that each saved form meets its own
      // loader.
      if (TPxObjectStreams* Objects = View->ObjectStreams())
        Objects->SaveLayersAndObjectsToStream(*Entry->Stream, -1);
      else
        View->SaveLayersToStream(*Entry->Stream, -2);
      return Entry;
    default:
      return nullptr;
  }
}

bool TRasterProc::PushSnapshot(TUndoStack& Stack, TPxUndoSource Source, const std::string* Caption) {
  // Made in full before the stack is touched: a failure leaves it as it was.
  std::unique_ptr<TUndoEntry> Entry = MakeSnapshot(Source);
  // The loop below drops the oldest entries until there is room for one more. If the limit was
  // lowered from 10 to 3 with 10 stored, 8 go and the new one makes 3. It needs a positive limit,
  // which the callers check through Undoable().
  if (!Entry) return false;
  while (!Stack.empty() && static_cast<int>(Stack.size()) >= FUndoLimit) Stack.erase(Stack.begin());
  if (Caption) Entry->Caption = *Caption;
  Stack.push_back(std::move(Entry));
  return true;
}

// An image snapshot needs a valid work image. The other sources come from the view, so they skip
// that check.
void TRasterProc::SaveUndo(TPxUndoSource Source) {
  if (!Undoable()) return;
  if (Source == ieuImage && !CheckBitmap(0)) return;
  PushSnapshot(FUndo, Source, nullptr);
  if (OnSaveUndo) OnSaveUndo(this, Source);
}

void TRasterProc::SaveUndoCaptioned(const std::string& Caption, TPxUndoSource Source) {
  if (!CheckBitmap(0)) return;
  // Shows whether SaveUndo pushed something, so that an older entry is never renamed. The new
  // entry is allocated before the oldest is dropped, so the two addresses differ even with a limit
  // of 1. The caption is set after OnSaveUndo has run, so its handler does not see it yet.
  const TUndoEntry* Before = FUndo.empty() ? nullptr : FUndo.back().get();
  SaveUndo(Source);
  if (!FUndo.empty() && FUndo.back().get() != Before) FUndo.back()->Caption = Caption;
}

void TRasterProc::SaveRedo(TPxUndoSource Source) {
  if (!Undoable()) return;
  if (Source == ieuImage && !CheckBitmap(0)) return;
  PushSnapshot(FRedo, Source, nullptr);
}

void TRasterProc::SaveRedoCaptioned(const std::string& Caption, TPxUndoSource Source) {
  if (!CheckBitmap(0) || !Undoable()) return;
  PushSnapshot(FRedo, Source, &Caption);
}

// Writes a snapshot back without consuming it, so the same entry can be restored again. What the
// entry needs, such as a view or a stream, is checked first, and a missing piece means no change.
void TRasterProc::Restore(TUndoEntry& Entry) {
  TPxView* View = FAttachedRaster;
  const bool Layered = View && View->IsLayeredView();
  switch (Entry.Kind) {
    case ieuImage: {
      if (!Entry.Image) return;
      if (Layered && Entry.LayerIndex >= 0) {
        // Back into the layer the copy came from, found by its identifier: a
        // layer that is gone takes nothing, and no other layer is overwritten.
        int Index = Entry.HasLayerId ? View->IndexOfLayerId(Entry.LayerId) : Entry.LayerIndex;
        TPxBitmap* Layer = View->LayerBitmap(Index);
        if (!Layer) return;
        Layer->Assign(*Entry.Image);
      } else {
        if (!FWorkImage) return;
        FWorkImage->Assign(*Entry.Image);
      }
      ImageChanged();
      return;
    }
    case ieuSelection:
      if (!Layered || !Entry.Stream) return;
      // The stream stands at its end after saving or an earlier restore, so it is rewound.
      Entry.Stream->SetPosition(0);
      View->LoadSelectionFromStream(*Entry.Stream);
      return;
    case ieuObject:
      if (!View || !View->ObjectStreams() || !Entry.Stream) return;
      Entry.Stream->SetPosition(0);
      View->ObjectStreams()->LoadObjectsFromStream(*Entry.Stream);
      return;
    case ieuLayer:
    case ieuFullLayer: {
      if (!Layered || !Entry.Stream) return;
      TMemoryStream& S = *Entry.Stream;
      const int64_t End = S.Size();
      int64_t Start = 0;
      // Each record starts with a 4-byte length, which includes the header, and a 16-byte layer
      // identifier. Records of 120 and 80 bytes are read at 0 and 120, and the loop ends at 200.
      while (Start + 20 <= End) {
        S.SetPosition(Start);
        uint8_t Header[20];
        S.ReadBuffer(Header, 20);
        int32_t Length;
        std::memcpy(&Length, Header, 4);
        // A length below 20 could keep Start from advancing, and one past the end would read
        // outside the record, so either stops the walk.
        if (Length < 20 || Start + Length > End) break;
        TPxLayerId Id;
        std::memcpy(Id.data(), Header + 4, 16);
        const int Index = View->IndexOfLayerId(Id);
        if (Index >= 0) {
          // The loader reads the record from its header on, so the position goes back to the
          // start.
          S.SetPosition(Start);
          View->LoadLayerFromStream(Index, S);
        }
        // Advances by the stored length, wherever the loader stopped, so records of deleted layers
        // are passed over too.
        Start += Length;
      }
      View->Update();
      return;
    }
    case ieuObjectsAndLayers:
      if (!Layered || !Entry.Stream) return;
      Entry.Stream->SetPosition(0);
      if (TPxObjectStreams* Objects = View->ObjectStreams())
        Objects->LoadLayersAndObjectsFromStream(*Entry.Stream);
      else
        View->LoadLayersFromStream(*Entry.Stream);
      return;
    default:
      return;
  }
}

// Position 0 is the newest entry: with 5 stored, Position 1 is FUndo[3].
void TRasterProc::UndoAt(int Position, bool SaveRedoFirst) {
  if (!CheckBitmap(0)) return;
  if (Position < 0 || Position >= GetUndoCount()) return;
  TUndoEntry& Entry = *FUndo[FUndo.size() - 1 - static_cast<size_t>(Position)];
  // Saves the present state of the same kind before it is overwritten. The push goes to FRedo, so
  // the reference into FUndo stays valid.
  if (SaveRedoFirst) SaveRedo(Entry.Kind);
  Restore(Entry);
}

// The entry stays on the stack, so a second call restores the same state. To step further back,
// call ClearNewestUndo in between.
void TRasterProc::Undo(bool SaveRedoFirst) {
  UndoAt(0, SaveRedoFirst);
}

// Counts from the newest entry, as UndoAt does, and also leaves the entry in place. No undo copy
// is made here.
void TRasterProc::RedoAt(int Position) {
  if (!CheckBitmap(0)) return;
  if (Position < 0 || Position >= GetRedoCount()) return;
  Restore(*FRedo[FRedo.size() - 1 - static_cast<size_t>(Position)]);
}

void TRasterProc::Redo() {
  RedoAt(0);
}

// A Position out of range leaves S unchanged.
void TRasterProc::GetUndoCaption(int Position, std::string& S) const {
  if (Position < 0 || Position >= GetUndoCount()) return;
  S = FUndo[FUndo.size() - 1 - static_cast<size_t>(Position)]->Caption;
}

void TRasterProc::GetRedoCaption(int Position, std::string& S) const {
  if (Position < 0 || Position >= GetRedoCount()) return;
  S = FRedo[FRedo.size() - 1 - static_cast<size_t>(Position)]->Caption;
}

// Index counts from the oldest entry, the reverse of Position in UndoAt: with 5 stored, Index 4 is
// the newest.
TPxUndoSource TRasterProc::UndoSourceAt(int Index) const {
  if (Index < 0 || Index >= GetUndoCount()) return ieuUnknown;
  return FUndo[static_cast<size_t>(Index)]->Kind;
}

// Adds up both stacks. Streams count as memory, while an image's pixels and its alpha channel are
// counted as separate planes, since each may lie in a file or in memory.
TRasterProc::TUndoStoreSize TRasterProc::UndoStoreSize() const {
  TUndoStoreSize Size;
  for (const TUndoStack* Stack : {&FUndo, &FRedo})
    for (const std::unique_ptr<TUndoEntry>& Entry : *Stack) {
      if (Entry->Stream) Size.Memory += Entry->Stream->Size();
      if (!Entry->Image) continue;
      AddPlaneSize(*Entry->Image, Size);
      if (Entry->Image->HasAlphaChannel()) AddPlaneSize(*Entry->Image->GetAlphaChannel(), Size);
    }
  return Size;
}

void TRasterProc::ClearUndoAt(int Position) {
  if (Position < 0 || Position >= GetUndoCount()) return;
  // Position counts from the newest: with 5 entries, Position 1 erases index 3.
  FUndo.erase(FUndo.end() - 1 - Position);
}

void TRasterProc::ClearNewestUndo() {
  // The test is needed because pop_back on an empty standard container is undefined.
  if (!FUndo.empty()) FUndo.pop_back();
}

void TRasterProc::ClearNewestRedo() {
  if (!FRedo.empty()) FRedo.pop_back();
}

// Empties the undo stack alone. The redo entries stay until ClearAllRedo.
void TRasterProc::ClearAllUndo() {
  FUndo.clear();
}

void TRasterProc::ClearAllRedo() {
  FRedo.clear();
}

}  // namespace vindral
