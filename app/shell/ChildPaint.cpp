// The document window's paint tools: the tool switch, brush and tip, the
// mouse handlers that make strokes, the spray's clock, the clone stamp,
// the selection brush, the region fill, the move tool and pen pressure.
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTabletEvent>

#include "app/shell/Child.h"
#include "app/shell/Main.h"
#include "app/shell/ShellDialogs.h"
#include "app/shell/StampInfo.h"
#include "app/shell/ToolObjectHooks.h"
#include "app/shell/ToolRules.h"
#include "foundation/crash/KRX_Debug.h"

namespace vindral {

namespace {

// Any of these held makes the mouse handlers leave the tool alone: a press starts nothing, a move
// paints nothing and a release is no click. MoveKey adds Meta to them.
constexpr Qt::KeyboardModifiers kToolModifiers = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;

const char* const kNoCloneSource =
    "Sie müssen zuerst einen Quellbereich mit Hilfe eines Rechtsklicks aus diesem oder einem anderen Bild "
    "auswählen, bevor sie den Kopierpinsel benutzen können!";

// Red goes into the lowest byte, then green, then blue: r 255, g 128, b 0 gives 255 + 128 * 256 =
// 33023.
TColor ColorOfRGB(TRGB P) {
  return static_cast<TColor>(P.r | (P.g << 8) | (P.b << 16));
}

}  // namespace

// Collected afresh for every dab, so a change in the tool panel takes effect within a running
// stroke. The colour comes from FPaintColor and not from the panel, because the pressed button and
// the tool decide which of the two colours paints.
TPaintSettings TVindral_Child::CurrentPaintSettings() const {
  const TToolSettings& T = FMain->ToolSettings();
  TPaintSettings S;
  S.Tool = FTool;
  S.Method = T.Method;
  S.Density = T.Density;
  S.PaintColor = FPaintColor;
  S.ChangeR = T.ChangeR;
  S.ChangeG = T.ChangeG;
  S.ChangeB = T.ChangeB;
  S.ChangeA = T.ChangeA;
  S.MaskMode = FMaskMode;
  S.BackgroundLayer = HasBackgroundLayer() && FView->CurrentLayerIndex() == 0;
  return S;
}

// Choosing the current tool again changes nothing. A real change first ends what the old tool may
// have running (spray clock, stroke, move snapshot, key run). FTool must be set before
// UpdateBrush, which takes the width and the cursor from it.
void TVindral_Child::SetTool(int Tool) {
  if (Tool == FTool) return;
  FTool = Tool;
  FSprayTimer->Stop();
  FEngine.EndStroke();
  FMoveSnapshot.Clear();
  FKeyMoveRun = false;
  ApplyToolObjectInteraction(*this, Tool);
  FView->SetMouseInteract(ToolMouseInteract(Tool));
  FView->SetCursorNumber(ToolCursorNumber(Tool));
  if (Tool == tlMagicWand) FView->SetMagicWandTolerance(FMain->ToolSettings().MagicWandTolerance);
  if (IsBrushTool(Tool))
    UpdateBrush(true);
  else
    FBrushCursor->SetVisible(false);
  FView->SetSelectionFilled(Tool == tlSelectionBrush);
}

// The tool's width goes through the pressure queue, which may alter it. The tip is rebuilt only
// when the resulting size differs, so a new tip shape or density alone needs Force, as a press and
// a tool change give it.
void TVindral_Child::UpdateBrush(bool Force) {
  const TToolSettings& T = FMain->ToolSettings();
  const int Size = FPressure.TakeSize(ToolBrushWidth(T, FTool));
  if (!Force && Size == FBrushSize) return;
  FBrushSize = Size;
  FEngine.BuildBrushTip(FBrushSize, T.Peak, T.Density, FTool);
  if (IsBrushTool(FTool)) {
    FView->SetCursorNumber(ToolCursorNumber(FTool));
    FBrushCursor->SetSize(FBrushSize);
    // Only the lowest bit of Peak picks the cursor's shape: 2 gives 0, 3 gives 1.
    FBrushCursor->SetShape(T.Peak & 1 ? 1 : 0);
    FBrushCursor->SetVisible(true);
  }
}

// An existing selection stays as it is, so the selection brush goes on working on it. Otherwise a
// press at (10, 20) sets (10, 20), (11, 20) and (10, 21). DabAt uses the mask without a null test
// and relies on this having run.
void TVindral_Child::EnsureSelectionMask(int X, int Y) {
  if (FView->HasSelection()) return;
  FView->AddSelectionPoint(X, Y);
  FView->AddSelectionPoint(X + 1, Y);
  FView->AddSelectionPoint(X, Y + 1);
  FView->EndSelect();
}

void TVindral_Child::StrokeStart() {
  // The undo entry comes before the format conversion and the first dab, so it holds the layer as
  // it was before the stroke. The later dabs of the stroke save none.
  if (FMain->AutoUndo()) FDoc->Proc().SaveUndo(ieuImage);
  TPxBitmap* Layer = FView->IEBitmap();
  if (!Layer || Layer->IsEmpty()) return;
  if (Layer->PixelFormat() != px24RGB) Layer->SetPixelFormat(px24RGB);
  FEngine.BeginStroke(Layer->Width(), Layer->Height());
}

// Neither locks the view nor reports a change; PaintDab and PaintStroke do both around it. Without
// a layer, or a source for the clone stamp, it paints nothing.
void TVindral_Child::DabAt(int X, int Y) {
  if (FTool == tlSelectionBrush) {
    // For this tool FPaintColor is no colour but a flag from the mouse press: 1 for the left
    // button, 0 for the right. The dab changes the selection mask and leaves the layer's pixels
    // alone.
    FEngine.SelectionDab(*FView->SelectionMask(), X, Y, FPaintColor != 0 ? 1 : 0);
    return;
  }
  TPaintTarget Target;
  Target.Layer = FView->IEBitmap();
  if (!Target.Layer) return;
  if (Target.Layer->PixelFormat() != px24RGB && !Target.Layer->IsEmpty()) Target.Layer->SetPixelFormat(px24RGB);
  Target.Selection = FView->HasSelection() ? FView->SelectionMask() : nullptr;
  if (FTool == tlCloneStamp) {
    TStampInfo& Stamp = FMain->StampInfo();
    Target.Source = Stamp.SourceBitmap();
    if (!Target.Source) return;
    if (Target.Source->PixelFormat() != px24RGB && !Target.Source->IsEmpty()) Target.Source->SetPixelFormat(px24RGB);
    // The way from target to source. With the source at (100, 50) and the target at (300, 80) it
    // is (-200, -30), so the target point (310, 90) belongs to (110, 60).
    Target.SourceDX = Stamp.SourceX - Stamp.TargetX;
    Target.SourceDY = Stamp.SourceY - Stamp.TargetY;
  }
  FEngine.PaintDab(Target, CurrentPaintSettings(), X, Y);
}

void TVindral_Child::PaintDab(int X, int Y) {
  FView->LockPaint();
  // A failing dab must not leave the view locked. The error goes on to the caller, and no change
  // is reported for it.
  try {
    DabAt(X, Y);
  } catch (...) {
    FView->UnlockPaint();
    throw;
  }
  FView->UnlockPaint();
  if (FTool == tlSelectionBrush)
    FView->SelectionChanged();
  else
    RasterVectImageChange();
}

// All dabs of the segment share one lock and one change report, however many points
// StrokeDabPoints yields. Taking the lock for each dab would repaint the view again and again
// along a long segment.
void TVindral_Child::PaintStroke(int X1, int Y1, int X2, int Y2) {
  FView->LockPaint();
  try {
    for (const TPoint& P : StrokeDabPoints(X1, Y1, X2, Y2)) DabAt(P.X, P.Y);
  } catch (...) {
    FView->UnlockPaint();
    throw;
  }
  FView->UnlockPaint();
  if (FTool == tlSelectionBrush)
    FView->SelectionChanged();
  else
    RasterVectImageChange();
}

// Does nothing without a selection, so it cannot flood the whole layer by accident. It saves no
// undo entry itself; FillRegion does that before it calls here.
void TVindral_Child::FillSelectedPixels() {
  TPxBitmap* Layer = FView->IEBitmap();
  if (!Layer || Layer->IsEmpty() || !FView->HasSelection()) return;
  if (Layer->PixelFormat() != px24RGB) Layer->SetPixelFormat(px24RGB);
  FView->LockPaint();
  FEngine.FillSelectedPixels(*Layer, *FView->SelectionMask(), CurrentPaintSettings());
  FView->UnlockPaint();
  RasterVectImageChange();
}

// The region is found with the magic wand, which works by making a selection. The user's own
// selection is therefore set aside, used to limit the region, and put back. A click outside the
// layer returns before an undo entry is made.
void TVindral_Child::FillRegion(int X, int Y) {
  TPxBitmap* Layer = FView->IEBitmap();
  if (!Layer || Layer->IsEmpty() || X < 0 || Y < 0 || X >= Layer->Width() || Y >= Layer->Height()) return;
  if (FMain->AutoUndo()) FDoc->Proc().SaveUndo(ieuImage);
  const int OldTolerance = FView->MagicWandTolerance();
  FView->SetMagicWandTolerance(FMain->ToolSettings().FillTolerance);
  // The fill borrows the wand's tolerance. The destructor gives the old value back on every way
  // out, an exception included, so the magic wand tool keeps its own setting.
  struct TRestore {
    TNewRasterVect* View;
    int Tolerance;
    ~TRestore() { View->SetMagicWandTolerance(Tolerance); }
  } Restore{FView, OldTolerance};
  if (FView->HasSelection()) {
    TPxMask Kept;
    // A copy is needed, because DeSelect and the wand work on the view's own mask.
    Kept.Assign(FView->SelectionMask());
    FView->DeSelect();
    if (FView->SelectMagicWand(X, Y)) {
      TPxMask& Region = *FView->SelectionMask();
      // Keeps only pixels that lie in both masks: if the wand marks 500 pixels and 200 of them
      // were selected before, 200 are filled.
      for (int RY = 0; RY < Region.Height(); ++RY)
        for (int RX = 0; RX < Region.Width(); ++RX)
          if (Region.GetPixel(RX, RY) && !Kept.GetPixel(RX, RY)) Region.SetPixel(RX, RY, 0);
      Region.SyncRect();
      FillSelectedPixels();
    }
    // The old selection comes back even when the wand found nothing.
    FView->SelectionMask()->Assign(&Kept);
    FView->SelectionChanged();
  } else {
    if (FView->SelectMagicWand(X, Y)) FillSelectedPixels();
    FView->DeSelect();
  }
  FDoc->SetModified(true);
}

// Each call takes its snapshot from the layer as the last move left it, so the steps add up: three
// calls with DX 1 move it by 3. Dragging with the mouse differs, as it always shifts the one
// snapshot taken at the press.
void TVindral_Child::MoveLayerBy(int DX, int DY) {
  TPxBitmap* Layer = FView->IEBitmap();
  if (!Layer || Layer->IsEmpty()) return;
  // A run of key moves is one change to undo; an undo in between, a press
  // or another tool starts a new run.
  if (FMain->AutoUndo() && (!FKeyMoveRun || FDoc->Proc().GetUndoCount() != FKeyMoveUndoCount)) {
    FDoc->Proc().SaveUndo(ieuImage);
    // Read after saving, so it counts the new entry. If the count differs at the next key,
    // something else saved or undid in between, and the run gets a new entry.
    FKeyMoveUndoCount = FDoc->Proc().GetUndoCount();
  }
  FKeyMoveRun = true;
  if (Layer->PixelFormat() != px24RGB) Layer->SetPixelFormat(px24RGB);
  TLayerSnapshot Snapshot;
  Snapshot.Take(*Layer);
  Snapshot.PutShifted(*Layer, DX, DY, FMain->ToolSettings().SecondColor);
  FView->Update();
  RasterVectImageChange();
}

// True means the key is used up and the view never sees it; this holds only for arrow keys with
// the move tool. Ctrl+Left gives DX -1 * 10 = -10.
bool TVindral_Child::MoveKey(int Key, Qt::KeyboardModifiers Modifiers) {
  if (FTool != tlMove) return false;
  // The keypad flag is dropped here, so arrows that carry it count as plain ones.
  const Qt::KeyboardModifiers M = Modifiers & (kToolModifiers | Qt::MetaModifier);
  int Step = 0;
  if (M == Qt::NoModifier)
    Step = 1;
  else if (M == Qt::ControlModifier)
    Step = 10;
  int DX = 0, DY = 0;
  switch (Key) {
    case Qt::Key_Left:
      DX = -1;
      break;
    case Qt::Key_Right:
      DX = 1;
      break;
    case Qt::Key_Up:
      DY = -1;
      break;
    case Qt::Key_Down:
      DY = 1;
      break;
    default:
      return false;
  }
  // Other modifier combinations use the key up without moving anything.
  if (Step > 0) MoveLayerBy(DX * Step, DY * Step);
  return true;
}

// The window takes ownership. The old clock is stopped before it is replaced, and the new one must
// not be null, as its handler is set at once.
void TVindral_Child::SetSprayTimer(std::unique_ptr<TSprayTimer> Timer) {
  if (FSprayTimer) FSprayTimer->Stop();
  FSprayTimer = std::move(Timer);
  FSprayTimer->OnTimer = [this] { SprayTimerTimer(); };
}

// Repeats the dab at the last point while the pointer rests. The clock stands still during the dab
// and restarts after it, so a slow dab cannot make ticks pile up.
void TVindral_Child::SprayTimerTimer() {
  FSprayTimer->Stop();
  try {
    PaintDab(FLastPoint.x(), FLastPoint.y());
  } catch (...) {
    // A dab that fails once fails again: the clock stays off, so the error
    // is reported once rather than four times a second.
    if (GetKRXDebugInterface()->HandleException()) throw;
    return;
  }
  FSprayTimer->Start();
}

// Point, button and button state are recorded before the modifier test, because the release
// handler compares against them even when the press began no stroke. Coordinates arrive in client
// pixels and are turned into bitmap pixels here.
void TVindral_Child::RasterVectMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y) {
  const QPoint P(FView->XScr2Bmp(X), FView->YScr2Bmp(Y));
  FDownPoint = P;
  FDownButton = Button;
  FButtons |= Button;
  FKeyMoveRun = false;
  FPainting = false;
  UpdateBrush(true);
  const TToolSettings& T = FMain->ToolSettings();
  // The eraser paints the second colour with either button; the other tools do so only with the
  // right one.
  FPaintColor = Button == Qt::RightButton || FTool == tlEraser ? T.SecondColor : T.FirstColor;
  if (Modifiers & kToolModifiers) return;
  const bool LeftOrRight = Button == Qt::LeftButton || Button == Qt::RightButton;
  switch (FTool) {
    case tlBrush:
    case tlEraser:
      if (!LeftOrRight) return;
      StrokeStart();
      FPainting = true;
      PaintDab(P.x(), P.y());
      // The next mouse move draws its segment from here.
      FLastPoint = P;
      break;
    case tlSelectionBrush:
      if (!LeftOrRight) return;
      FPaintColor = Button == Qt::LeftButton ? 1 : 0;
      EnsureSelectionMask(P.x(), P.y());
      FPainting = true;
      PaintDab(P.x(), P.y());
      FLastPoint = P;
      break;
    case tlCloneStamp: {
      TStampInfo& Stamp = FMain->StampInfo();
      if (Button == Qt::RightButton) {
        // A right click only marks the source and starts no stroke, so FPainting stays false.
        Stamp.SetSource(FView, P.x(), P.y());
        return;
      }
      if (Button != Qt::LeftButton) return;
      if (!Stamp.SourceBitmap()) {
        MessageDlg(this, kNoCloneSource, TMsgKind::Warning);
        return;
      }
      // The target point is set only when this view is not yet the target. Later strokes in it
      // therefore keep the same offset to the source.
      if (Stamp.TargetView != FView) Stamp.SetTarget(FView, P.x(), P.y());
      StrokeStart();
      FPainting = true;
      PaintDab(P.x(), P.y());
      FLastPoint = P;
      break;
    }
    case tlSpray:
      if (!LeftOrRight) return;
      StrokeStart();
      FPainting = true;
      PaintDab(P.x(), P.y());
      FLastPoint = P;
      FSprayTimer->Start();
      break;
    case tlColorPick:
      if (TPxBitmap* B = FView->IEBitmap(); B && P.x() >= 0 && P.y() >= 0 && P.x() < B->Width() && P.y() < B->Height())
        FMain->PreviewColor(ColorOfRGB(B->GetPixelAsRGB(P.x(), P.y())));
      break;
    case tlMove:
      if (Button != Qt::LeftButton) return;
      // One entry covers the whole drag, since the moves that follow save none. It must precede
      // the conversion and the snapshot.
      if (FMain->AutoUndo()) FDoc->Proc().SaveUndo(ieuImage);
      if (TPxBitmap* Layer = FView->IEBitmap()) {
        if (!Layer->IsEmpty() && Layer->PixelFormat() != px24RGB) Layer->SetPixelFormat(px24RGB);
        FMoveSnapshot.Take(*Layer);
      }
      break;
    default:
      break;
  }
}

void TVindral_Child::RasterVectMouseMove(Qt::KeyboardModifiers Modifiers, int X, int Y) {
  // A moving pointer makes its own spray dabs, so the clock is stopped first and started again
  // only after a spray dab.
  FSprayTimer->Stop();
  FBrushCursor->MoveTo(X, Y);
  // Without Force the tip is rebuilt only when pen pressure or the panel has changed its size.
  UpdateBrush(false);
  MouseMoved(X, Y);
  if (Modifiers & kToolModifiers) return;
  const QPoint P(FView->XScr2Bmp(X), FView->YScr2Bmp(Y));
  const bool Left = FButtons & Qt::LeftButton, Right = FButtons & Qt::RightButton;
  // Only a press that began a stroke paints on: one made with a modifier
  // key began none (no undo entry, no stroke copy).
  if (IsBrushTool(FTool) && !FPainting) return;
  switch (FTool) {
    case tlBrush:
    case tlSelectionBrush:
    case tlEraser:
      if (!Left && !Right) return;
      PaintStroke(FLastPoint.x(), FLastPoint.y(), P.x(), P.y());
      FLastPoint = P;
      break;
    case tlCloneStamp:
      if (!Left || Right) return;
      PaintStroke(FLastPoint.x(), FLastPoint.y(), P.x(), P.y());
      FLastPoint = P;
      break;
    case tlSpray:
      if (!Left && !Right) return;
      PaintDab(P.x(), P.y());
      FLastPoint = P;
      FSprayTimer->Start();
      break;
    case tlMove:
      if (!Left || FMoveSnapshot.Empty()) return;
      if (TPxBitmap* Layer = FView->IEBitmap()) {
        // The shift is measured from the press, not from the last move: pressed at (100, 100) and
        // now at (130, 90) gives (30, -10). Dragging back to the start gives (0, 0) again.
        FMoveSnapshot.PutShifted(*Layer, P.x() - FDownPoint.x(), P.y() - FDownPoint.y(),
                                 FMain->ToolSettings().SecondColor);
        FView->Update();
        RasterVectImageChange();
      }
      break;
    case tlColorPick:
      if (TPxBitmap* B = FView->IEBitmap(); B && P.x() >= 0 && P.y() >= 0 && P.x() < B->Width() && P.y() < B->Height())
        FMain->PreviewColor(ColorOfRGB(B->GetPixelAsRGB(P.x(), P.y())));
      break;
    default:
      break;
  }
}

void TVindral_Child::RasterVectMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y) {
  // Every release ends the stroke, whichever button or modifier it comes with, so this cleaning up
  // stands before all the tests.
  FPainting = false;
  FMoveSnapshot.Clear();
  FEngine.EndStroke();
  FSprayTimer->Stop();
  FButtons &= ~Button;
  const QPoint P(FView->XScr2Bmp(X), FView->YScr2Bmp(Y));
  // Only a press and release of the same button on the same bitmap pixel is a click: down at (40,
  // 40) and up at (41, 40) does nothing more.
  if (P != FDownPoint || Button != FDownButton || (Modifiers & kToolModifiers)) return;
  TPxBitmap* B = FView->IEBitmap();
  const bool Inside = B && P.x() >= 0 && P.y() >= 0 && P.x() < B->Width() && P.y() < B->Height();
  switch (FTool) {
    case tlColorPick:
      if (!Inside) return;
      // The left button replaces the first colour and the right one the second; the other colour
      // is passed back unchanged.
      if (Button == Qt::LeftButton)
        FMain->SetToolColors(ColorOfRGB(B->GetPixelAsRGB(P.x(), P.y())), FMain->ToolSettings().SecondColor);
      else if (Button == Qt::RightButton)
        FMain->SetToolColors(FMain->ToolSettings().FirstColor, ColorOfRGB(B->GetPixelAsRGB(P.x(), P.y())));
      break;
    case tlFill:
      FillRegion(P.x(), P.y());
      break;
    case tlText:
      // This call gets the client coordinates, unlike its neighbours, which get bitmap pixels.
      TextToolClick(*this, Button, X, Y);
      break;
    case tlWhitePoint:
      SetLevelPoint(P.x(), P.y(), false);
      break;
    case tlBlackPoint:
      SetLevelPoint(P.x(), P.y(), true);
      break;
    default:
      break;
  }
}

void TVindral_Child::RasterVectMouseLeave() {
  FMain->SetStatusText(1, QString());
  FBrushCursor->MoveTo(kNoPoint, kNoPoint);
}

void TVindral_Child::RsRulerTopMouseMove() {
  FBrushCursor->MoveTo(kNoPoint, kNoPoint);
}

void TVindral_Child::FormDeactivate() {
  FBrushCursor->SetVisible(false);
  FMain->SetStatusText(1, QString());
  FMain->SetStatusText(2, QString());
}

bool TVindral_Child::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::TabletPress:
    case QEvent::TabletMove:
      // The pen's pressure scales the next brush; the mouse events Qt makes
      // of the pen's moves do the painting.
      FPressure.Add(static_cast<QTabletEvent*>(Event)->pressure());
      return false;
    case QEvent::KeyPress:
      // Arrow keys move the layer only when the view itself receives them; other watched widgets
      // keep theirs.
      if (Watched == FView) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        if (MoveKey(Key->key(), Key->modifiers())) return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace vindral
