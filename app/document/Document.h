#pragma once
// TDocument: one image being edited, apart from any window. It owns the
// processing component with the undo list and the I/O component, both
// attached to the view that shows it (a window's, or a view of its own
// without a window), and keeps the file name, the modified, has-file and
// busy states, the save dialog's filter choice, the layer names and the ten
// stored selections. Load, save and the edits below report to the host
// (the window, a script, a test) only through the events at the end.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/document/DocumentView.h"
#include "foundation/text/DateTime.h"
#include "imaging/io/RasterIO.h"
#include "imaging/processing/RasterProc.h"

namespace vindral {

class THeadlessView;
struct TLightnessMap;

// A save that did not write the file; the message names the file.
class ESaveFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDocument {
 public:
  // A document with a view of its own, no window.
  TDocument();
  // A document shown by View, which outlives it.
  explicit TDocument(TDocumentView& View);
  ~TDocument();
  TDocument(const TDocument&) = delete;
  TDocument& operator=(const TDocument&) = delete;

  TDocumentView& View() { return *FView; }
  TPxViewModel& Model() { return FView->Model(); }
  TPxVectModel& Objects() { return FView->Objects(); }
  // The current layer's image.
  TPxBitmap* Bitmap() { return Model().Bitmap(); }
  TRasterProc& Proc() { return *FProc; }
  TRasterIO& IO() { return *FIO; }

  // ---- file and state ------------------------------------------------------------
  // The path the document is saved under (the window's caption).
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value);
  // The file name is a file that was loaded or saved.
  bool HasFileName() const { return FHasFileName; }
  // Last-write date of the loaded file, 0 when none.
  TDateTime OldFileDate() const { return FOldFileDate; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  // Inside a load or save, which may run the host's message loop.
  bool Busy() const { return FBusy > 0; }

  // The save dialog's filter text ("Name|*.ext|...") and its index (1-based)
  // for a file name's extension; the index stays when no entry holds it.
  const std::string& SaveFilterText() const { return FSaveFilterText; }
  void SetSaveFilterText(const std::string& Value) { FSaveFilterText = Value; }
  int SelectSaveFilter(const std::string& FileName);
  int SaveFilterIndex() const { return FSaveFilterIndex; }

  // ---- load, new, save -----------------------------------------------------------
  // Reads the file with the reader its extension chooses (a video gives its
  // first frame, named as a picture of its own). False for a missing file or
  // one no reader takes; LoadWarning then says what a usable but damaged
  // file lacked. Exceptions go to the exception handler.
  bool Load(const std::string& FileName);
  const std::string& LoadWarning() const { return FLoadWarning; }
  // A blank 24-bit image filled with Color, named Name, no file.
  void New(const std::string& Name, int Width, int Height, int DPI, TColor Color);
  // A copy of Bitmap named Name, modified, no file; False when it is empty.
  bool TakeBitmap(const std::string& Name, TPxBitmap& Bitmap);
  // A new top layer read from the file, named "Ebene n". False unless the
  // file exists and a reader recognises it.
  bool AddLayerFromFile(const std::string& FileName);
  // Writes the image under FileName: the objects burnt in and the layers
  // merged into a copy, so image, objects, layers and undo stay as they
  // are; the EXIF date and the resolution set. Mode 1 gives the file the
  // loaded file's date. Raises ESaveFailed (the file as it was, the
  // document modified) when the writer fails.
  void Save(int Mode);
  // What the host shows before Save: the objects become part of the
  // picture in the file. Empty without objects.
  std::string SaveWarning();

  // ---- edits and undo -------------------------------------------------------------
  // The view reported an image change: the document is modified and, unless
  // KeepRedo (an undo or redo running), the redo entries go. False while
  // the document itself is replacing the image (load, new).
  // Every stored selection of another size than the image is freed with
  // it (OnStateChange tells the host when one went).
  bool ImageChanged(bool KeepRedo);
  // The objects over the image were moved, resized, added or removed: the
  // same as an image change, the stored selections untouched.
  bool VectorialChanged(bool KeepRedo);
  bool CanUndo() const { return FProc->CanUndo(); }
  bool CanRedo() const { return FProc->CanRedo(); }
  // One step back or forward, the other list keeping the image as it was.
  // True when the image changed its size.
  bool Undo();
  bool Redo();
  bool UndoRunning() const { return FUndoRunning; }
  // Automatic levels: the lightness is stretched to span 0..1.
  void AutoAdjust();
  // The pixel's lightness becomes the black (Black) or the white point; a
  // pixel outside the image changes nothing.
  void SetLevelPoint(int X, int Y, bool Black);
  // Needs a selection round the pupil: False without one.
  bool RemoveRedEyes();

  // ---- layers and selection stores ---------------------------------------------------
  std::vector<std::pair<std::string, TPxLayer*>>& LayerNames() { return FLayerNames; }
  int LayerCounter() const { return FLayerCounter; }
  void SetLayerCounter(int Value) { FLayerCounter = Value; }
  int LayerNameIndex(const TPxLayer* Layer) const;
  std::string LayerName(const TPxLayer* Layer) const;
  std::string LayerNameAt(int Index);
  void SetLayerName(const TPxLayer* Layer, const std::string& Name);
  // Forgets every name; the document is closing.
  void ClearLayerNames() { FLayerNames.clear(); }
  // The ten stored selections ("Auswahlspeicher 1" to "10"); nullptr when empty.
  std::unique_ptr<TPxMask>& SelectionStore(int Slot) { return FSelectionStores[Slot]; }

  // ---- events ---------------------------------------------------------------------
  // Progress of the components' work (the host may let its message loop run).
  std::function<void(int Percent)> OnProgress;
  // Only shows a percentage: rows of the document's own edits, 0 at the end.
  std::function<void(int Percent)> OnSetProgress;
  // The image changed and the document took note of it.
  std::function<void()> OnImageChange;
  // Modified, undo or file state changed otherwise (load, save, new, edits).
  std::function<void()> OnStateChange;
  std::function<void(const std::string& FileName)> OnFileNameChange;
  // The file was written (the recent-files list takes it).
  std::function<void(const std::string& FileName)> OnSaved;

 private:
  void AttachComponents();
  void SetProgress(int Percent);
  void StateChanged();
  // After New or TakeBitmap replaced the image (image events off): the view
  // hears of it, the undo lists go, no file.
  void ImageReplaced(bool Modified);
  // One undo (Back) or redo step; True when the size changed.
  bool Step(bool Back);
  // The picture read ahead for this file, taken into the component in
  // place of a read; False when there is none that fits.
  bool TakeReadAhead(const std::string& FileName);
  // Names the layers after a load: "Hintergrund", "Ebene 1", ...
  void NameLoadedLayers();
  void RunLightness(TLightnessMap Map);
  // True when a stored selection had another size than the image and went.
  bool FreeStoresOfOtherSize();

  std::unique_ptr<THeadlessView> FOwnView;
  TDocumentView* FView;
  std::unique_ptr<TRasterProc> FProc;
  std::unique_ptr<TRasterIO> FIO;
  std::string FFileName, FLoadWarning, FSaveFilterText;
  bool FModified = false, FHasFileName = false, FImageEventsOff = false, FUndoRunning = false;
  int FBusy = 0;
  TDateTime FOldFileDate = 0;
  int FSaveFilterIndex = 1;
  std::vector<std::pair<std::string, TPxLayer*>> FLayerNames;
  int FLayerCounter = 0;
  std::unique_ptr<TPxMask> FSelectionStores[10];
};

}  // namespace vindral
