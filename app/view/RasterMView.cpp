/*
 * Lays out image slots in a grid, scrolls it vertically, tracks the selection and paints what is
 * in view. Layout works in content coordinates; the vertical scroll bar's value is the one offset
 * that turns them into viewport coordinates, in painting and hit testing alike. Changes to the
 * slot count, cell size or viewport size must go through Relayout, which recomputes the scroll
 * range. Each slot owns a copy of its image and caches a thumbnail, which is rendered through the
 * single view's model when first needed and set to null when it has to be rebuilt.
 */
#include "app/view/RasterMView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "app/view/PxViewModel.h"
#include "app/view/PxViewRender.h"

namespace vindral {

TRasterMView::TRasterMView(QWidget* Parent) : QAbstractScrollArea(Parent) {
  // Columns are fitted to the width, so there is nothing to scroll sideways; a single column wider
  // than the viewport is cut off.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  verticalScrollBar()->setSingleStep(20);
  setFocusPolicy(Qt::NoFocus);  // no keyboard navigation
}

TRasterMView::~TRasterMView() = default;

void TRasterMView::Clear() {
  FSlots.clear();
  // The anchor is a slot index and would point past the emptied list.
  FAnchor = -1;
  Relayout();
}

int TRasterMView::AppendImage() {
  FSlots.emplace_back();
  Relayout();
  return ImageCount() - 1;
}

// The slot stores the bare pointer and does not own it: Clear drops it without freeing the target.
void TRasterMView::SetImageLink(int Index, void* Link) {
  if (Index >= 0 && Index < ImageCount()) FSlots[static_cast<size_t>(Index)].Link = Link;
}
void* TRasterMView::ImageLink(int Index) const {
  return Index >= 0 && Index < ImageCount() ? FSlots[static_cast<size_t>(Index)].Link : nullptr;
}
void TRasterMView::SetImageCaption(int Index, const std::string& Caption) {
  if (Index < 0 || Index >= ImageCount()) return;
  FSlots[static_cast<size_t>(Index)].Caption = Caption;
  viewport()->update();
}
std::string TRasterMView::ImageCaption(int Index) const {
  return Index >= 0 && Index < ImageCount() ? FSlots[static_cast<size_t>(Index)].Caption : std::string();
}

void TRasterMView::SetImage(int Index, TPxBitmap& Image) {
  if (Index < 0 || Index >= ImageCount()) return;
  TSlot& S = FSlots[static_cast<size_t>(Index)];
  S.Image = std::make_unique<TPxBitmap>();
  S.Image->Assign(Image);
  // A null thumbnail marks the slot as stale, so the next paint renders the new image.
  S.Thumb = QImage();
  viewport()->update();
}

// The slot keeps ownership. The pointer survives AppendImage, but ends with Clear or the next
// SetImage on this slot.
TPxBitmap* TRasterMView::GetBitmap(int Index) {
  return Index >= 0 && Index < ImageCount() ? FSlots[static_cast<size_t>(Index)].Image.get() : nullptr;
}

// Renders the thumbnail now if the slot has none, so the next paint finds it ready.
void TRasterMView::ReleaseBitmap(int Index) {
  if (Index < 0 || Index >= ImageCount()) return;
  // Only gives back what GetBitmap lent: the slot keeps its image, so a later
  // cache write of the same folder still finds it.
  Thumb(FSlots[static_cast<size_t>(Index)]);
}

void TRasterMView::SetThumbSize(int Width, int Height) {
  FThumbWidth = std::max(Width, 1);
  FThumbHeight = std::max(Height, 1);
  // Cached thumbnails were fitted to the old box.
  for (TSlot& S : FSlots) S.Thumb = QImage();
  Relayout();
}
void TRasterMView::SetBorders(int Horizontal, int Vertical) {
  FHorizBorder = std::max(Horizontal, 0);
  FVertBorder = std::max(Vertical, 0);
  Relayout();
}
void TRasterMView::SetThumbnailFrame(int Value) {
  FFrame = std::max(Value, 0);
  Relayout();
}
void TRasterMView::SetSelectionWidth(int Value) {
  FSelectionWidth = std::max(Value, 0);
  viewport()->update();
}
void TRasterMView::SetSelectionColor(TColor Value) {
  FSelectionColor = Value;
  viewport()->update();
}

int TRasterMView::CaptionHeight() const {
  return fontMetrics().height() + 2;
}
int TRasterMView::CellWidth() const {
  return FThumbWidth + 2 * FFrame;
}
int TRasterMView::CellHeight() const {
  return FThumbHeight + 2 * FFrame + CaptionHeight();
}

// One border stands left of each column and one at the far right. With the default sizes and a
// viewport 400 wide, (400 - 10) / (100 + 10) gives 3 columns. The minimum of 1 keeps the divisions
// in SlotRect and Relayout valid.
int TRasterMView::ColumnCount() const {
  return std::max(1, (viewport()->width() - FHorizBorder) / (CellWidth() + FHorizBorder));
}

QRect TRasterMView::SlotRect(int Index) const {
  const int Cols = ColumnCount();
  const int Col = Index % Cols, Row = Index / Cols;
  return QRect(FHorizBorder + Col * (CellWidth() + FHorizBorder), FVertBorder + Row * (CellHeight() + FVertBorder),
               CellWidth(), CellHeight());
}

// Inverse of SlotRect. The division assigns a gap to the slot before it, so the final contains
// test is needed: with default sizes x = 115 gives column 0, whose cell ends at 109, and the
// result is -1.
int TRasterMView::SlotAt(QPoint Client) const {
  const QPoint P(Client.x(), Client.y() + ScrollY());
  const int Cols = ColumnCount();
  const int Col = (P.x() - FHorizBorder) / (CellWidth() + FHorizBorder);
  const int Row = (P.y() - FVertBorder) / (CellHeight() + FVertBorder);
  // Integer division rounds toward zero, so a point in the left or top border would otherwise
  // count as column or row 0.
  if (P.x() < FHorizBorder || P.y() < FVertBorder || Col >= Cols) return -1;
  const int Index = Row * Cols + Col;
  if (Index < 0 || Index >= ImageCount() || !SlotRect(Index).contains(P)) return -1;
  return Index;
}

int TRasterMView::ScrollY() const {
  return verticalScrollBar()->value();
}
void TRasterMView::SetScrollY(int Y) {
  verticalScrollBar()->setValue(Y);
  viewport()->update();
}

void TRasterMView::Relayout() {
  // Rounds up so a partly filled last row counts: 7 images in 3 columns give (7 + 2) / 3 = 3 rows.
  const int Rows = (ImageCount() + ColumnCount() - 1) / ColumnCount();
  const int Total = FVertBorder + Rows * (CellHeight() + FVertBorder);
  verticalScrollBar()->setRange(0, std::max(Total - viewport()->height(), 0));
  verticalScrollBar()->setPageStep(std::max(viewport()->height(), 1));
  viewport()->update();
}

void TRasterMView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  Relayout();
}

void TRasterMView::scrollContentsBy(int, int) {
  viewport()->update();
}

void TRasterMView::SelectImage(int Index) {
  if (Index < 0 || Index >= ImageCount()) return;
  // Only multiple selection together with adding mode keeps the earlier selection.
  if (!(FMultiSelect && FAddingMode))
    for (TSlot& S : FSlots) S.Selected = false;
  FSlots[static_cast<size_t>(Index)].Selected = true;
  FAnchor = Index;
  viewport()->update();
  if (OnImageSelect) OnImageSelect(this, Index);
}

// Unlike SelectImage, this leaves the anchor alone and does not call OnImageSelect.
void TRasterMView::DeselectImage(int Index) {
  if (Index < 0 || Index >= ImageCount()) return;
  FSlots[static_cast<size_t>(Index)].Selected = false;
  viewport()->update();
}

void TRasterMView::DeselectAll() {
  for (TSlot& S : FSlots) S.Selected = false;
  viewport()->update();
}

bool TRasterMView::IsSelected(int Index) const {
  return Index >= 0 && Index < ImageCount() && FSlots[static_cast<size_t>(Index)].Selected;
}

std::vector<int> TRasterMView::SelectedImages() const {
  std::vector<int> R;
  for (int i = 0; i < ImageCount(); ++i)
    if (FSlots[static_cast<size_t>(i)].Selected) R.push_back(i);
  return R;
}

void TRasterMView::CenterImage(int Index) {
  if (Index < 0 || Index >= ImageCount()) return;
  const QRect R = SlotRect(Index);
  // The scroll bar clamps the value, so slots near either end may stay off centre.
  SetScrollY(R.center().y() - viewport()->height() / 2);
}

void TRasterMView::mousePressEvent(QMouseEvent* Event) {
  const int Index = SlotAt(Event->position().toPoint());
  if (Index < 0) return;
  const Qt::KeyboardModifiers M = Event->modifiers();
  if (FMultiSelect && (M & Qt::ControlModifier)) {
    TSlot& S = FSlots[static_cast<size_t>(Index)];
    // Ctrl toggles, so OnImageSelect also fires when the click deselected the slot; handlers can
    // ask IsSelected.
    S.Selected = !S.Selected;
    FAnchor = Index;
    viewport()->update();
    if (OnImageSelect) OnImageSelect(this, Index);
  } else if (FMultiSelect && (M & Qt::ShiftModifier) && FAnchor >= 0) {
    // The range replaces the selection and the anchor stays put, so another Shift click spans from
    // the same slot: anchor 5 and a click on 2 select 2 to 5.
    for (TSlot& S : FSlots) S.Selected = false;
    for (int i = std::min(FAnchor, Index); i <= std::max(FAnchor, Index); ++i)
      FSlots[static_cast<size_t>(i)].Selected = true;
    viewport()->update();
    if (OnImageSelect) OnImageSelect(this, Index);
  } else {
    SelectImage(Index);
  }
}

// Selection happens on the press; the release is taken so it goes no further.
void TRasterMView::mouseReleaseEvent(QMouseEvent* Event) {
  Event->accept();
}

const QImage& TRasterMView::Thumb(TSlot& Slot) {
  if (!Slot.Thumb.isNull() || !Slot.Image || Slot.Image->IsEmpty()) return Slot.Thumb;
  // The image fitted into the thumbnail box over a chessboard, drawn by the
  // same renderer as the single view.
  TPxViewModel Model;
  Model.Layer(0)->Bitmap()->Assign(*Slot.Image);
  const int W = Slot.Image->Width(), H = Slot.Image->Height();
  // The cap of 1.0 keeps small images at their own size. A 400 x 200 image in an 80 x 80 box gets
  // min(1, 0.2, 0.4) = 0.2, thus 80 x 40.
  const double Z = std::min({1.0, static_cast<double>(FThumbWidth) / W, static_cast<double>(FThumbHeight) / H});
  // Very flat or narrow images would round to 0: 1000 x 2 at 0.08 gives a height of 0.16, raised
  // to 1.
  const int TW = std::max(1, static_cast<int>(W * Z + 0.5)), TH = std::max(1, static_cast<int>(H * Z + 0.5));
  // The client size comes first because SetZoom works around the centre of the client area.
  Model.SetClientSize(TW, TH);
  Model.SetZoom(Z * 100);
  Model.SetViewXY(0, 0);
  TBitmap Buffer;
  Buffer.SetPixelFormat(pf24bit);
  Buffer.SetSize(TW, TH);
  TPxRenderOptions O;
  O.Style = iebsChessboard;
  RenderView(Model, Buffer, O);
  // A deep copy, since the buffer ends with this call.
  Slot.Thumb = Buffer.Image().copy();
  return Slot.Thumb;
}

void TRasterMView::paintEvent(QPaintEvent* Event) {
  (void)Event;
  QPainter P(viewport());
  P.fillRect(viewport()->rect(), palette().base());
  const int Top = ScrollY();
  const QRect Visible(0, Top, viewport()->width(), viewport()->height());
  for (int i = 0; i < ImageCount(); ++i) {
    const QRect Content = SlotRect(i);
    // Skipping slots out of view also puts off rendering their thumbnails until they are scrolled
    // in.
    if (!Content.intersects(Visible)) continue;
    TSlot& S = FSlots[static_cast<size_t>(i)];
    const QRect R = Content.translated(0, -Top);
    const QRect Cell(R.left() + FFrame, R.top() + FFrame, FThumbWidth, FThumbHeight);
    P.fillRect(R, palette().window());
    const QImage& T = Thumb(S);
    if (!T.isNull())
      P.drawImage(Cell.left() + (FThumbWidth - T.width()) / 2, Cell.top() + (FThumbHeight - T.height()) / 2, T);
    P.setPen(palette().text().color());
    P.drawText(QRect(R.left(), Cell.bottom() + FFrame, R.width(), CaptionHeight()),
               Qt::AlignCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(QString::fromStdString(S.Caption), Qt::ElideRight, R.width() - 2));
    if (S.Selected && FSelectionWidth > 0) {
      QPen Pen(ToQColor(FSelectionColor), FSelectionWidth);
      Pen.setJoinStyle(Qt::MiterJoin);
      P.setPen(Pen);
      P.setBrush(Qt::NoBrush);
      const int Half = FSelectionWidth / 2;
      // The pen straddles the outline, so the rectangle shrinks until the frame lies inside the
      // slot. Width 3 insets left and top by 1 and right and bottom by 2; width 2 insets all sides
      // by 1, as an even pen covers one pixel less on the far side.
      P.drawRect(
          R.adjusted(Half, Half, -Half - 1 + (FSelectionWidth & 1 ? 0 : 1), -Half - 1 + (FSelectionWidth & 1 ? 0 : 1)));
    }
    // The painter still carries the pen and brush set above, so a handler should set its own.
    if (OnImageDraw) OnImageDraw(this, i, P, R);
  }
}

}  // namespace vindral
