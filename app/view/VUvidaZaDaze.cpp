/*
 * A Qt scroll area that shows, zooms, scrolls and selects in a layered image. Image, view position
 * and selection live in FModel; operations change the model first, then ViewChanged, Update or
 * FireSelectionChange brings scroll bars, screen and listeners into line. Painting is lazy:
 * Invalidate marks the back buffer dirty, and the next unlocked paint renders it and copies it out
 * with the drag outlines on top. A mouse press picks a drag kind, moves update it and the release
 * carries it out. A view linked to a source draws that source's model instead, fitted into its own
 * area.
 */
#include "app/view/VUvidaZaDaze.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/view/LayersCodec.h"
#include "app/view/PxViewCursors.h"

namespace vindral {

namespace {
// The zoom steps of a click in zoom mode, as the zoom box lists them.
constexpr double kZoomSteps[] = {5, 10, 25, 33, 50, 100, 200, 300, 400, 600, 800, 1200, 1600, 2000, 2600, 3200};
// Movement below this many pixels keeps a click a click.
constexpr int kDragThreshold = 3;

// Returns the nearest table step strictly above or below Z, or Z itself past either end of the
// table. From 120, zooming in gives 200 and zooming out gives 100. The 0.01 margin makes a
// computed zoom such as 99.995 count as 100, so a step in goes on to 200 and does not seem to
// stand still.
double NextZoom(double Z, bool In) {
  if (In) {
    for (double S : kZoomSteps)
      if (S > Z + 0.01) return S;
    return Z;
  }
  // The index is a signed int because the loop ends by going below zero, which an unsigned size
  // could not do.
  for (int i = static_cast<int>(std::size(kZoomSteps)) - 1; i >= 0; --i)
    if (kZoomSteps[i] < Z - 0.01) return kZoomSteps[i];
  return Z;
}
}  // namespace

VUvidaZaDaze::VUvidaZaDaze(QWidget* Parent) : QAbstractScrollArea(Parent), FCalls(this) {
  RegisterViewCodecs();
  // Without tracking, Qt reports moves only while a button is down, and a polygon's open side
  // could not follow the mouse between clicks.
  viewport()->setMouseTracking(true);
  // paintEvent covers the viewport with the back buffer, so Qt need not erase it first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setFrameShape(QFrame::NoFrame);
  horizontalScrollBar()->setSingleStep(10);
  verticalScrollBar()->setSingleStep(10);
  FModel.SetClientSize(viewport()->width(), viewport()->height());
}

// Breaks the navigator links in both directions, so that no other view keeps a pointer to this
// one. The loop runs over a copy because each SetNavigatorSource(nullptr) erases an entry from
// FNavigators. The callbacks come last but still find the model alive, as members are destroyed
// after this body.
VUvidaZaDaze::~VUvidaZaDaze() {
  SetNavigatorSource(nullptr);
  for (VUvidaZaDaze* N : std::vector<VUvidaZaDaze*>(FNavigators)) N->SetNavigatorSource(nullptr);
  FireBitmapChange(true);
}

// ---- navigator --------------------------------------------------------------------

void VUvidaZaDaze::SetNavigatorSource(VUvidaZaDaze* Source) {
  // Leaving the old list before joining the new one also keeps a repeated call with the same
  // source from listing this view twice.
  if (FNavSource) std::erase(FNavSource->FNavigators, this);
  FNavSource = Source;
  if (Source) Source->FNavigators.push_back(this);
  Invalidate();
}

// Needs a non-null FNavSource. It works on the source's model directly, not through the source's
// widget methods, so the borrowed fit moves no scroll bars and fires no OnViewChange there.
template <typename Work>
void VUvidaZaDaze::WithSourceFitted(Work Job) {
  TPxViewModel& M = FNavSource->FModel;
  // The source's own view state is put back afterwards; only the fit is borrowed.
  const double Zoom = M.Zoom();
  const int VX = M.ViewX(), VY = M.ViewY(), CW = M.ClientWidth(), CH = M.ClientHeight();
  // Has to be read before the client size and zoom change, since Job wants what the source really
  // shows.
  const TRect Visible = M.VisibleBitmapRect();
  M.SetClientSize(FModel.ClientWidth(), FModel.ClientHeight());
  M.Fit();
  Job(M, Visible);
  // The scroll position goes back last, when client size and zoom are again those it was read
  // under.
  M.SetClientSize(CW, CH);
  M.SetZoom(Zoom);
  M.SetViewXY(VX, VY);
}

// Returns a null rectangle without a source or an image. The far corner is one client pixel before
// the start of bitmap pixel Right + 1, so a last pixel that is several client pixels wide lies
// wholly inside the frame.
QRect VUvidaZaDaze::NavigatorFrame() {
  QRect R;
  if (!FNavSource || FNavSource->FModel.ImageWidth() == 0) return R;
  WithSourceFitted([&](TPxViewModel& M, const TRect& V) {
    R = QRect(QPoint(M.XBmp2Scr(V.Left), M.YBmp2Scr(V.Top)),
              QPoint(M.XBmp2Scr(V.Right + 1) - 1, M.YBmp2Scr(V.Bottom + 1) - 1));
  });
  return R;
}

void VUvidaZaDaze::NavigateTo(QPoint Client) {
  // Client is where the frame's centre goes.
  int BX = 0, BY = 0;
  WithSourceFitted([&](TPxViewModel& M, const TRect&) {
    BX = M.XScr2Bmp(Client.x());
    BY = M.YScr2Bmp(Client.y());
  });
  TPxViewModel& S = FNavSource->FModel;
  // Takes the centre of the bitmap pixel at the source's own zoom, then backs off half a client
  // area. With BX 100, ZoomX() 2 and a client width of 400, CX is 201 and the view's X becomes 1.
  const int CX = static_cast<int>(std::lround((BX + 0.5) * S.ZoomX())),
            CY = static_cast<int>(std::lround((BY + 0.5) * S.ZoomY()));
  // Going through the source's widget method, unlike the borrowed fit above, updates its scroll
  // bars, tells its listeners and invalidates its navigators, this one included.
  FNavSource->SetViewXY(CX - S.ClientWidth() / 2, CY - S.ClientHeight() / 2);
}

// ---- TPxView --------------------------------------------------------------------

void VUvidaZaDaze::SetBackground(TColor Value) {
  FModel.SetBackground(Value);
  FRender.Background = Value;
  Invalidate();
}

void VUvidaZaDaze::IOMessage(int Message, int WParam) {
  (void)WParam;
  // A refresh only lays out and redraws; finished work also reaches OnImageChange by way of
  // ImageChange.
  if (Message == kIOMsgRefresh) Update();
  if (Message == kIOMsgFinishWork) ImageChange();
}

// Paints before returning instead of waiting for the event loop. While updates are locked, Update
// only notes the request, so the existing buffer may be what is shown.
void VUvidaZaDaze::Repaint() {
  Update();
  viewport()->repaint();
}

void VUvidaZaDaze::ImageChange() {
  Update();
  if (OnImageChange) OnImageChange(this);
}

int VUvidaZaDaze::RegisterBitmapChangeEvent(std::function<void(bool)> Callback) {
  // Handles count up from 1, and removing a callback does not free its number for the next one.
  const int Handle = FNextCallback++;
  FBitmapCallbacks[Handle] = std::move(Callback);
  return Handle;
}

void VUvidaZaDaze::RemoveBitmapChangeEvent(int Handle) {
  FBitmapCallbacks.erase(Handle);
}

void VUvidaZaDaze::FireBitmapChange(bool Destroying) {
  // A callback may unregister itself.
  auto Callbacks = FBitmapCallbacks;
  // Because this walks the copy, a callback that another one removes during the round is still
  // called in it.
  for (auto& [Handle, Callback] : Callbacks)
    if (Callback) Callback(Destroying);
}

// ---- selection and layers ---------------------------------------------------------

bool VUvidaZaDaze::LoadSelectionFromStream(TStream& Stream) {
  const bool Ok = FModel.LoadSelectionFromStream(Stream);
  if (Ok) FireSelectionChange();
  return Ok;
}

TPxBitmap* VUvidaZaDaze::LayerBitmap(int Index) {
  TPxLayer* L = FModel.Layer(Index);
  return L ? L->Bitmap() : nullptr;
}

bool VUvidaZaDaze::LayerId(int Index, TPxLayerId& Id) {
  TPxLayer* L = FModel.Layer(Index);
  if (!L) return false;
  Id = L->Id();
  return true;
}

void VUvidaZaDaze::SaveLayerToStream(int Index, TStream& Stream, bool WithPixels) {
  if (TPxLayer* L = FModel.Layer(Index)) L->SaveToStream(Stream, WithPixels);
}

bool VUvidaZaDaze::LoadLayerFromStream(int Index, TStream& Stream) {
  TPxLayer* L = FModel.Layer(Index);
  return L && L->LoadFromStream(Stream);
}

int VUvidaZaDaze::FindLayerForRecord(TStream& Stream) {
  int32_t Length;
  TPxLayerId Id;
  // Length is needed only for the call. A record that cannot be read gives -1 before any layer is
  // looked up.
  if (!PeekLayerRecord(Stream, Length, Id)) return -1;
  return FModel.IndexOfLayerId(Id);
}

bool VUvidaZaDaze::LoadLayersFromStream(TStream& Stream) {
  const bool Ok = FModel.LoadLayersFromStream(Stream);
  if (Ok) {
    // Listeners hear of the new layers before the redraw; a failed load fires nothing and returns
    // false.
    FireBitmapChange(false);
    Update();
  }
  return Ok;
}

void VUvidaZaDaze::RemoveAllLayers() {
  FModel.RemoveAllLayers();
  FireBitmapChange(false);
  Update();
}

// Unlike AddLayer, this does not call Update, so the caller has to bring the layout and screen up
// to date once its layers are filled.
int VUvidaZaDaze::AddViewLayer() {
  const int Index = FModel.AddLayer();
  FireBitmapChange(false);
  return Index;
}

void VUvidaZaDaze::CopyRecordToLayer(const TPxLayerRecord& Record, int Index) {
  FModel.CopyRecordToLayer(Record, Index);
  Update();
}

// Converts from client coordinates whatever FSelectionBase says, which ToBitmap does not.
TPoint VUvidaZaDaze::ClientToBitmap(TPoint Client) {
  return TPoint{XScr2Bmp(Client.X), YScr2Bmp(Client.Y)};
}

// Lays out in a fixed order: mask, client size, scroll bars, redraw, and then the automatic fit.
// While locked it only sets FUpdateDue, and UnlockUpdate makes up for it.
void VUvidaZaDaze::Update() {
  if (FUpdateLock > 0) {
    FUpdateDue = true;
    return;
  }
  FModel.SelectionMask();  // follows the image's size
  // Must come before SyncScrollBars, which takes its ranges and page steps from the model.
  FModel.SetClientSize(viewport()->width(), viewport()->height());
  SyncScrollBars();
  Invalidate();
  if (FAutoFit) {
    const double Old = FModel.Zoom();
    FModel.Fit();
    // OnViewChange fires only if the fit gave another zoom, so repeated updates of an unchanged
    // image stay silent.
    if (FModel.Zoom() != Old) ViewChanged(ievcZoom);
  }
}

// Locks nest, and the updates asked for meanwhile collapse into one: after two locks and three
// Update calls, the second unlock runs Update once. A surplus unlock leaves the count at zero.
void VUvidaZaDaze::UnlockUpdate() {
  FUpdateLock = std::max(FUpdateLock - 1, 0);
  if (FUpdateLock == 0 && FUpdateDue) {
    FUpdateDue = false;
    Update();
  }
}

// ---- layers -----------------------------------------------------------------------

int VUvidaZaDaze::AddLayer() {
  const int Index = FModel.AddLayer();
  FireBitmapChange(false);
  Update();
  return Index;
}

bool VUvidaZaDaze::RemoveLayer(int Index) {
  if (!FModel.RemoveLayer(Index)) return false;
  FireBitmapChange(false);
  Update();
  return true;
}

void VUvidaZaDaze::MoveLayer(int From, int To) {
  FModel.MoveLayer(From, To);
  Update();
}

void VUvidaZaDaze::SetCurrentLayer(int Index) {
  // Choosing the layer that is already current must not tell listeners that the bitmap changed.
  if (Index == FModel.CurrentLayerIndex()) return;
  FModel.SetCurrentLayerIndex(Index);
  FireBitmapChange(false);
  Update();
}

void VUvidaZaDaze::Clear() {
  // Read before ClearLayers, which drops the selection; afterwards there would be no telling
  // whether listeners need the event.
  const bool HadSelection = FModel.HasSelection();
  FModel.ClearLayers();
  // Ends a drag in progress, so that the coming button release does not select or zoom in the
  // cleared image.
  FDrag = dgNone;
  FireBitmapChange(false);
  Update();
  if (HadSelection) FireSelectionChange();
}

bool VUvidaZaDaze::MergeLayers(int Lower, int Upper) {
  if (!FModel.MergeLayers(Lower, Upper)) return false;
  FireBitmapChange(false);
  Update();
  return true;
}

// ---- zoom and scroll ----------------------------------------------------------------

void VUvidaZaDaze::ViewChanged(TPxViewChange Change) {
  // The scroll bars are brought into line before OnViewChange runs, so a handler that reads them
  // finds the new state.
  SyncScrollBars();
  Invalidate();
  if (OnViewChange) OnViewChange(this, Change);
}

void VUvidaZaDaze::SetZoom(double Percent) {
  FModel.SetZoom(Percent);
  ViewChanged(ievcZoom);
}

void VUvidaZaDaze::SetZoomAt(double Percent, int X, int Y) {
  FModel.SetZoomAt(Percent, X, Y);
  ViewChanged(ievcZoom);
}

void VUvidaZaDaze::Fit() {
  // The model has to know the present viewport size before it works out the fit.
  FModel.SetClientSize(viewport()->width(), viewport()->height());
  FModel.Fit();
  ViewChanged(ievcZoom);
}

void VUvidaZaDaze::SetAutoFit(bool Value) {
  FAutoFit = Value;
  if (Value) Fit();
}

void VUvidaZaDaze::SetViewXY(int X, int Y) {
  // The old position is compared with what the model holds afterwards, not with X and Y, so a call
  // that moves nothing fires no event and repaints nothing.
  const int OX = FModel.ViewX(), OY = FModel.ViewY();
  FModel.SetViewXY(X, Y);
  if (OX != FModel.ViewX() || OY != FModel.ViewY()) ViewChanged(ievcScroll);
}

void VUvidaZaDaze::SetScrollBarsShown(bool Value) {
  const Qt::ScrollBarPolicy P = Value ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  setHorizontalScrollBarPolicy(P);
  setVerticalScrollBarPolicy(P);
  // Showing or hiding the bars can change the viewport's size, which Update reads again.
  Update();
}

// Copies the model's scroll state into the bars. FSyncing makes scrollContentsBy ignore the
// signals this causes; otherwise a half-set bar would write its value back into the model.
void VUvidaZaDaze::SyncScrollBars() {
  FSyncing = true;
  QScrollBar* H = horizontalScrollBar();
  QScrollBar* V = verticalScrollBar();
  // The range goes before the value, because a scroll bar limits its value to its range. With an
  // old range of 0 to 100 and a new position of 250, setting the value first would stop at 100.
  H->setRange(0, FModel.MaxViewX());
  H->setPageStep(std::max(FModel.ClientWidth(), 1));
  H->setValue(FModel.ViewX());
  V->setRange(0, FModel.MaxViewY());
  V->setPageStep(std::max(FModel.ClientHeight(), 1));
  V->setValue(FModel.ViewY());
  FSyncing = false;
}

// Handles movement by the user. The deltas are ignored and both bars are read as absolute
// positions, so the model cannot drift from them.
void VUvidaZaDaze::scrollContentsBy(int, int) {
  if (FSyncing) return;
  SetViewXY(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void VUvidaZaDaze::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  FModel.SetClientSize(viewport()->width(), viewport()->height());
  if (FAutoFit) FModel.Fit();
  // Reported as a size change even when the automatic fit has altered the zoom as well.
  ViewChanged(ievcSize);
}

// ---- selection ------------------------------------------------------------------------

TPoint VUvidaZaDaze::ToBitmap(int X, int Y) {
  if (FSelectionBase == iesbBitmap) return TPoint{X, Y};
  return TPoint{XScr2Bmp(X), YScr2Bmp(Y)};
}

// The one place that announces a selection. It does not compare old and new, so selecting
// everything twice fires twice.
void VUvidaZaDaze::FireSelectionChange() {
  Invalidate();
  if (OnSelectionChange) OnSelectionChange(this);
}

void VUvidaZaDaze::Select(int X1, int Y1, int X2, int Y2, TPxSelectOp Op) {
  TPoint A = ToBitmap(X1, Y1), B = ToBitmap(X2, Y2);
  FModel.SelectRect(A.X, A.Y, B.X, B.Y, Op);
  FireSelectionChange();
}

void VUvidaZaDaze::SelectEllipse(int X1, int Y1, int X2, int Y2, TPxSelectOp Op) {
  TPoint A = ToBitmap(X1, Y1), B = ToBitmap(X2, Y2);
  FModel.SelectEllipse(A.X, A.Y, B.X, B.Y, Op);
  FireSelectionChange();
}

void VUvidaZaDaze::SelectAll() {
  FModel.SelectAll();
  FireSelectionChange();
}

void VUvidaZaDaze::InvertSelection() {
  FModel.InvertSelection();
  FireSelectionChange();
}

void VUvidaZaDaze::DeSelect() {
  FModel.Deselect();
  FireSelectionChange();
}

void VUvidaZaDaze::AddSelectionPoint(int X, int Y) {
  TPoint P = ToBitmap(X, Y);
  FModel.AddSelectionPoint(P.X, P.Y);
  // Pending points are not a selection yet, so no OnSelectionChange is fired until EndSelect.
  Invalidate();
}

void VUvidaZaDaze::EndSelect(TPxSelectOp Op) {
  FModel.EndSelection(Op);
  FireSelectionChange();
}

void VUvidaZaDaze::SelectionChanged() {
  // Painting straight into the mask bypasses the model, so it is told before listeners ask it
  // about the selection.
  FModel.SelectionMaskChanged();
  FireSelectionChange();
}

bool VUvidaZaDaze::SelectMagicWand(int X, int Y, TPxSelectOp Op) {
  const TPoint P = ToBitmap(X, Y);
  if (!FModel.SelectMagicWand(P.X, P.Y, FMagicWandTolerance, Op)) return false;
  FireSelectionChange();
  return true;
}

void VUvidaZaDaze::SetSelectionFilled(bool Value) {
  FRender.SelectionFilled = Value;
  Invalidate();
}

void VUvidaZaDaze::SetSelectionColors(TColor Color1, TColor Color2) {
  FRender.SelectionColor1 = Color1;
  FRender.SelectionColor2 = Color2;
  Invalidate();
}

// ---- mouse -----------------------------------------------------------------------------

void VUvidaZaDaze::SetMouseInteract(TPxMouseInteract Value) {
  FMouseInteract = Value;
  FDrag = dgNone;
  // An unfinished polygon of the old mode would otherwise join the next selection.
  FModel.CancelSelection();
  viewport()->update();
}

void VUvidaZaDaze::SetCursorNumber(int Number) {
  FCursorNumber = Number;
  viewport()->setCursor(ViewCursor(Number));
}

// Right and Bottom are exclusive, hence the minus one: with Left 10 and Right 110, an x of 200
// becomes 109. If no image is visible P is returned unchanged, as std::clamp must not be given an
// upper bound below the lower one.
QPoint VUvidaZaDaze::ClampToImage(QPoint P) {
  TRect R = FModel.VisibleClientRect();
  if (R.Width() <= 0 || R.Height() <= 0) return P;
  return QPoint(std::clamp(P.x(), R.Left, R.Right - 1), std::clamp(P.y(), R.Top, R.Bottom - 1));
}

// The scroll step equals the distance outside the client area, so pulling further scrolls faster.
// At a client width of 400, x = -5 gives -5 and x = 405 gives 6; the added 1 makes x = 400, the
// first pixel outside, already scroll.
void VUvidaZaDaze::DoAutoScroll(QPoint Client) {
  if (!FAutoScroll) return;
  int DX = 0, DY = 0;
  if (Client.x() < 0) DX = Client.x();
  if (Client.x() >= FModel.ClientWidth()) DX = Client.x() - FModel.ClientWidth() + 1;
  if (Client.y() < 0) DY = Client.y();
  if (Client.y() >= FModel.ClientHeight()) DY = Client.y() - FModel.ClientHeight() + 1;
  if (DX != 0 || DY != 0) SetViewXY(FModel.ViewX() + DX, FModel.ViewY() + DY);
}

bool VUvidaZaDaze::viewportEvent(QEvent* Event) {
  if (Event->type() == QEvent::Leave && OnMouseLeave) OnMouseLeave(this);
  return QAbstractScrollArea::viewportEvent(Event);
}

// Records the press for any button before OnMouseDown runs, so a handler can read the press
// points. Then the navigator takes the event, or the mode bits decide which drag begins.
void VUvidaZaDaze::mousePressEvent(QMouseEvent* Event) {
  const QPoint P = Event->position().toPoint();
  FPressRaw = P;
  FPress = ClampToImage(P);
  FCurrent = FPress;
  FPressBitmap = QPoint(XScr2Bmp(FPress.x()), YScr2Bmp(FPress.y()));
  FPressModifiers = FDragModifiers = Event->modifiers();
  FMoved = false;
  FScrollStart = QPoint(FModel.ViewX(), FModel.ViewY());
  if (OnMouseDown) OnMouseDown(this, Event->button(), Event->modifiers(), P.x(), P.y());
  if (FNavSource) {
    if (Event->button() != Qt::LeftButton) return;
    const QRect R = NavigatorFrame();
    // A press outside the frame centres it there; inside, the frame is held where it was grabbed.
    if (!R.contains(P)) NavigateTo(P);
    // The frame is read again because NavigateTo may have moved it, and not always to be centred
    // on P. With its centre at (50, 40) and a press at (60, 45) the grab is (10, 5), and a move to
    // (70, 45) asks for the centre (60, 40).
    FNavGrab = P - NavigatorFrame().center();
    FNavDragging = true;
    return;
  }
  const bool Left = Event->button() == Qt::LeftButton;
  const TPxMouseInteract M = FMouseInteract;
  const bool HasImage = FModel.ImageWidth() > 0;
  FDrag = dgNone;
  if (!HasImage) return;
  if (M & miSelectPolygon) {
    if (Left) {
      AddSelectionPoint(XScr2Bmp(FPress.x()), YScr2Bmp(FPress.y()));
      // Dragging draws freehand until the button comes up; clicks go on adding corners.
      FDrag = dgPolygon;
    } else if (FModel.PendingSelectionPoints() > 0) {
      // Any button but the left closes a polygon that has points; Shift held at this press adds it
      // to the selection instead of replacing it.
      FModel.EndSelection(FPressModifiers & Qt::ShiftModifier ? psoAdd : psoReplace);
      FireSelectionChange();
    }
    return;
  }
  if (!Left) {
    // Zooming out acts on the press. Zooming in waits for the left button's release, since that
    // press may still turn into a pan.
    if ((M & miZoom) && Event->button() == Qt::RightButton) SetZoomAt(NextZoom(Zoom(), false), P.x(), P.y());
    return;
  }
  if (M & miSelectMagicWand) {
    if (FModel.SelectMagicWand(FPressBitmap.x(), FPressBitmap.y(), FMagicWandTolerance,
                               FPressModifiers & Qt::ShiftModifier ? psoAdd : psoReplace))
      FireSelectionChange();
    // The wand is complete with the press, so no drag is started.
    return;
  }
  // Of several mode bits the first match in this chain wins. Zoom combined with scroll therefore
  // starts as dgZoomClick, and mouseMoveEvent turns it into a pan.
  if (M & miSelectLasso) {
    FDrag = dgLasso;
    FModel.CancelSelection();
    FModel.AddSelectionPoint(XScr2Bmp(FPress.x()), YScr2Bmp(FPress.y()));
  } else if (M & miSelectCircle)
    FDrag = dgEllipse;
  else if (M & miSelect)
    FDrag = dgRect;
  else if (M & miSelectZoom)
    FDrag = dgSelectZoom;
  else if (M & miZoom)
    FDrag = dgZoomClick;
  else if (M & miScroll)
    FDrag = dgScroll;
}

void VUvidaZaDaze::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint P = Event->position().toPoint();
  if (OnMouseMove) OnMouseMove(this, Event->modifiers(), P.x(), P.y());
  if (FNavSource) {
    if (FNavDragging) NavigateTo(P - FNavGrab);
    return;
  }
  if (FDrag == dgNone) {
    // The polygon's open side follows the mouse between clicks.
    if ((FMouseInteract & miSelectPolygon) && FModel.PendingSelectionPoints() > 0) {
      FCurrent = ClampToImage(P);
      viewport()->update();
    }
    return;
  }
  FDragModifiers = Event->modifiers();
  // Distance is |dx| + |dy|: a move of (2, 1) counts as a drag, (1, 1) does not. FMoved is not
  // taken back when the mouse returns to the press point.
  if ((P - FPressRaw).manhattanLength() >= kDragThreshold) FMoved = true;
  switch (FDrag) {
    case dgZoomClick:
      // Zoom with scroll: a drag pans instead of zooming.
      if (FMoved && (FMouseInteract & miScroll)) FDrag = dgScroll;
      if (FDrag != dgScroll) break;
      [[fallthrough]];
    case dgScroll:
      // Measured from the press, not from the last move, so errors do not add up. With a start
      // position of 100, a press at x = 50 and the mouse now at 30, the view goes to 120.
      SetViewXY(FScrollStart.x() - (P.x() - FPressRaw.x()), FScrollStart.y() - (P.y() - FPressRaw.y()));
      break;
    default:
      // Scrolling comes first because it changes which bitmap pixel lies under the mouse, and the
      // lines below convert to bitmap coordinates.
      DoAutoScroll(P);
      FCurrent = ClampToImage(P);
      // A polygon takes points from moves only once FMoved is set, so a slight tremor during a
      // click adds no stray corners.
      if (FDrag == dgLasso || (FDrag == dgPolygon && FMoved))
        FModel.AddSelectionPoint(XScr2Bmp(FCurrent.x()), YScr2Bmp(FCurrent.y()));
      viewport()->update();
      break;
  }
}

// Returns the drag's corners in bitmap pixels, sorted. For a circle pressed at (10, 10) with the
// mouse at (30, 18), the larger side is 20 and the result is (10, 10, 30, 30).
TRect VUvidaZaDaze::DragBitmapRect(bool Circle) {
  const int X1 = FPressBitmap.x(), Y1 = FPressBitmap.y();
  int X2 = XScr2Bmp(FCurrent.x()), Y2 = YScr2Bmp(FCurrent.y());
  if (Circle) {
    // The square of the larger side, toward the mouse.
    const int Side = std::max(std::abs(X2 - X1), std::abs(Y2 - Y1));
    X2 = X1 + (X2 >= X1 ? Side : -Side);
    Y2 = Y1 + (Y2 >= Y1 ? Side : -Side);
  }
  return TRect{std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)};
}

void VUvidaZaDaze::FinishDrag(QMouseEvent* Event) {
  // FDrag is cleared before anything fires, so handlers and repaints see the drag as over.
  const TDrag Drag = FDrag;
  FDrag = dgNone;
  // Shift counts as it was at the press, while Ctrl for a circle is read at the release.
  const TPxSelectOp Op = FPressModifiers & Qt::ShiftModifier ? psoAdd : psoReplace;
  switch (Drag) {
    case dgZoomClick:
      if (!FMoved) SetZoomAt(NextZoom(Zoom(), true), FPressRaw.x(), FPressRaw.y());
      break;
    case dgRect:
    case dgEllipse: {
      if (!FMoved) {
        // A plain click without a drag clears the selection; with Shift held it leaves the
        // selection alone.
        if (Op == psoReplace) DeSelect();
        break;
      }
      const bool Circle = Drag == dgEllipse && (Event->modifiers() & Qt::ControlModifier);
      TRect R = DragBitmapRect(Circle);
      if (Drag == dgRect)
        FModel.SelectRect(R.Left, R.Top, R.Right, R.Bottom, Op);
      else
        FModel.SelectEllipse(R.Left, R.Top, R.Right, R.Bottom, Op);
      FireSelectionChange();
      break;
    }
    case dgLasso:
      FModel.EndSelection(Op);
      FireSelectionChange();
      break;
    case dgSelectZoom: {
      if (!FMoved) break;
      TRect R = DragBitmapRect(false);
      FModel.ZoomToRect(R.Left, R.Top, R.Right, R.Bottom);
      ViewChanged(ievcZoom);
      break;
    }
    // A pan has already done its work during the moves, and a polygon stays pending until another
    // button or a double click closes it.
    default:
      break;
  }
  viewport()->update();
}

void VUvidaZaDaze::mouseReleaseEvent(QMouseEvent* Event) {
  const QPoint P = Event->position().toPoint();
  FNavDragging = false;
  // Releasing another button does not end a drag of the left one.
  if (Event->button() == Qt::LeftButton && FDrag != dgNone) {
    // The release point ends the drag, wherever the last move was.
    if ((P - FPressRaw).manhattanLength() >= kDragThreshold) FMoved = true;
    if (FDrag != dgZoomClick && FDrag != dgScroll) {
      FCurrent = ClampToImage(P);
      if (FDrag == dgLasso || (FDrag == dgPolygon && FMoved))
        FModel.AddSelectionPoint(XScr2Bmp(FCurrent.x()), YScr2Bmp(FCurrent.y()));
    }
    FinishDrag(Event);
  }
  if (OnMouseUp) OnMouseUp(this, Event->button(), Event->modifiers(), P.x(), P.y());
}

void VUvidaZaDaze::mouseDoubleClickEvent(QMouseEvent* Event) {
  // A double click ends a polygon at its point (the second press of a
  // double click comes as this event, not as a press).
  if ((FMouseInteract & miSelectPolygon) && Event->button() == Qt::LeftButton && FModel.ImageWidth() > 0) {
    const QPoint P = ClampToImage(Event->position().toPoint());
    FModel.AddSelectionPoint(XScr2Bmp(P.x()), YScr2Bmp(P.y()));
    // The modifiers are those of the first click's press, since this path does not run
    // mousePressEvent. That click's release has already reset FDrag, so the second release adds no
    // further point.
    FModel.EndSelection(FPressModifiers & Qt::ShiftModifier ? psoAdd : psoReplace);
    FireSelectionChange();
    return;
  }
  // In other modes the second press counts as a normal one, so quick clicks in zoom mode each zoom
  // a step.
  mousePressEvent(Event);
}

void VUvidaZaDaze::wheelEvent(QWheelEvent* Event) {
  if (FMouseInteract & miZoom) {
    const QPoint P = Event->position().toPoint();
    SetZoomAt(NextZoom(Zoom(), Event->angleDelta().y() > 0), P.x(), P.y());
    Event->accept();
    return;
  }
  // The base class moves the scroll bars, which leads back to scrollContentsBy.
  QAbstractScrollArea::wheelEvent(Event);
}

// ---- painting -------------------------------------------------------------------------

void VUvidaZaDaze::SetBackgroundStyle(TPxBackgroundStyle Value) {
  FRender.Style = Value;
  Invalidate();
}

void VUvidaZaDaze::SetShowAlpha(bool Value) {
  FRender.ShowAlpha = Value;
  Invalidate();
}

// Drops a transition frame and marks the buffer dirty even under a paint lock; only the screen
// update is held back. It passes on to the navigators and theirs, so the links must not form a
// circle.
void VUvidaZaDaze::Invalidate() {
  FDirty = true;
  FTransitionFrame = QImage();
  if (FPaintLock == 0) viewport()->update();
  for (VUvidaZaDaze* N : FNavigators) N->Invalidate();
}

// The last unlock renders everything anew and paints before returning. The count stops at zero, so
// a call without a matching lock also repaints.
void VUvidaZaDaze::UnlockPaint() {
  FPaintLock = std::max(FPaintLock - 1, 0);
  if (FPaintLock == 0) {
    FDirty = true;
    viewport()->repaint();
    // What was painted meanwhile shows in the navigators too.
    for (VUvidaZaDaze* N : FNavigators) N->Invalidate();
  }
}

void VUvidaZaDaze::PaintBackgroundTo(TBitmap& Target) {
  // A temporary model with the target's size and a copy of the options leave this view's own state
  // untouched.
  TPxViewModel Empty;
  Empty.SetClientSize(Target.Width(), Target.Height());
  TPxRenderOptions O = FRender;
  O.Background = FModel.Background();
  // Without an image the chessboard has nothing to lie behind: the whole
  // canvas gets it.
  if (O.Style == iebsChessboard) {
    Empty.Bitmap()->Allocate(std::max(Target.Width(), 1), std::max(Target.Height(), 1), px24RGB);
    Empty.SetClientSize(Target.Width(), Target.Height());
  }
  PaintViewBackground(Empty, Target, O);
}

void VUvidaZaDaze::ShowTransitionFrame(const TBitmap& Frame) {
  // A deep copy, so the caller may reuse or free Frame while the view still shows it.
  FTransitionFrame = Frame.Image().copy();
  viewport()->repaint();
}

// Keeps the buffer at least 1 by 1 pixel. New size or format means its content no longer fits the
// view, hence FDirty.
void VUvidaZaDaze::EnsureBackBuffer() {
  const int W = std::max(viewport()->width(), 1), H = std::max(viewport()->height(), 1);
  if (FBackBuffer.Width() != W || FBackBuffer.Height() != H || FBackBuffer.PixelFormat() != pf24bit) {
    FBackBuffer.SetPixelFormat(pf24bit);
    FBackBuffer.SetSize(W, H);
    FDirty = true;
  }
}

void VUvidaZaDaze::RenderBackBuffer() {
  // Model() gives callers direct access to the background colour, so it is fetched again for each
  // render.
  FRender.Background = FModel.Background();
  if (FNavSource) {
    WithSourceFitted([&](TPxViewModel& M, const TRect&) {
      TPxRenderOptions O = FRender;
      O.ShowSelection = false;
      RenderView(M, FBackBuffer, O);
    });
    // The visible part of the source, a red frame of two pixels.
    const QRect R = NavigatorFrame();
    QPainter P(&FBackBuffer.Image());
    P.setPen(QPen(QColor(255, 0, 0), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    P.setBrush(Qt::NoBrush);
    // A two-pixel pen is centred on its line, so moving the left and top lines in by one makes
    // them cover the first two pixels of R.
    P.drawRect(QRectF(R).adjusted(1, 1, 0, 0));
    return;
  }
  RenderView(FModel, FBackBuffer, FRender);
}

void VUvidaZaDaze::RedrawBackBuffer() {
  RenderBackBuffer();
  // Cleared before the event, so a handler that calls Invalidate gets another render, and one that
  // calls Snapshot does not start this one over.
  FDirty = false;
  // After the whole render, what a subclass drew (objects, grips) included.
  if (OnBackBufferDrawn) OnBackBufferDrawn(this);
}

// Renders even under a paint lock. Rubber bands and a transition frame are missing from the
// result, because they are drawn on the screen only.
QImage VUvidaZaDaze::Snapshot() {
  EnsureBackBuffer();
  if (FDirty) RedrawBackBuffer();
  return FBackBuffer.Image().copy();
}

void VUvidaZaDaze::CopyBackBufferToScreen(QPainter& Painter) {
  Painter.drawImage(0, 0, FBackBuffer.Image());
  // Rubber bands of a drag in progress, drawn over the buffer only.
  QPen Pen(Qt::white, 1, Qt::DashLine);
  Painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  Painter.setPen(Pen);
  Painter.setBrush(Qt::NoBrush);
  if (FDrag == dgRect || FDrag == dgEllipse || FDrag == dgSelectZoom) {
    // The anchor is converted from the bitmap each time, so it moves with the image during
    // auto-scroll. A drag up or to the left gives negative sizes, which normalized() turns round.
    QRect R = QRect(QPoint(XBmp2Scr(FPressBitmap.x()), YBmp2Scr(FPressBitmap.y())), FCurrent).normalized();
    if (FDrag == dgEllipse && (FDragModifiers & Qt::ControlModifier)) {
      // The band shows the circle the release will select.
      const TRect B = DragBitmapRect(true);
      R = QRect(QPoint(XBmp2Scr(B.Left), YBmp2Scr(B.Top)),
                QPoint(XBmp2Scr(B.Right + 1) - 1, YBmp2Scr(B.Bottom + 1) - 1));
    }
    if (FDrag == dgEllipse)
      Painter.drawEllipse(R);
    else
      Painter.drawRect(R);
  }
  if (FModel.PendingSelectionPoints() > 0 && (FMouseInteract & (miSelectPolygon | miSelectLasso))) {
    // The pending points are bitmap pixels; the line runs through their centres.
    QPolygon Poly;
    for (const TPoint& P : FModel.PendingSelection())
      Poly << QPoint((XBmp2Scr(P.X) + XBmp2Scr(P.X + 1)) / 2, (YBmp2Scr(P.Y) + YBmp2Scr(P.Y + 1)) / 2);
    // Only a polygon gets the extra side to the mouse; a lasso already ends at its last recorded
    // point.
    if (FMouseInteract & miSelectPolygon) Poly << FCurrent;
    Painter.drawPolyline(Poly);
  }
}

void VUvidaZaDaze::paintEvent(QPaintEvent* Event) {
  (void)Event;
  // Comes first, as a resized buffer sets FDirty. Under a paint lock the old content is copied and
  // FDirty stays set for a later render.
  EnsureBackBuffer();
  if (FDirty && FPaintLock == 0) RedrawBackBuffer();
  QPainter Painter(viewport());
  CopyBackBufferToScreen(Painter);
  if (!FTransitionFrame.isNull()) {
    // The copy step may leave the painter in its rubber bands' XOR mode.
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    Painter.drawImage(0, 0, FTransitionFrame);
  }
}

}  // namespace vindral
