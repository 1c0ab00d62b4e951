/*
 * Implements the panel, radio group, image and timer controls on top of Qt widgets and QTimer. The
 * setters store a value and then bring the Qt side up to date, through repainting, new margins,
 * rearranged buttons or a restarted timer. Panel and image have small widgets that read the
 * control's properties while painting, so the control holds the state and the widget none. Radio
 * buttons are rebuilt from the item list whenever it changes. Handlers started by Qt signals or
 * events run through RunGuarded, whereas a Click caused by setting ItemIndex runs directly in the
 * setter.
 */
#include "script/image_api/VCLExtCtrls.h"

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <algorithm>

#include "script/image_api/VCLEventGuard.h"
#include "script/image_api/VCLGraphics.h"

namespace vindral::vcl {

namespace {

// Draws a panel's bevels and caption behind the controls it holds.
class TPanelWidget : public QWidget {
 public:
  explicit TPanelWidget(TCustomPanel* APanel) : FPanel(APanel) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    QRect R = rect();
    const QColor ALight = palette().color(QPalette::Light), ADark = palette().color(QPalette::Dark);
    // Draws BevelWidth nested frames and shrinks R by one pixel per side for each, so what follows
    // lies inside. bvSpace shrinks without drawing. A width of 2 turns 185 x 41 into 181 x 37.
    auto Bevel = [&](TCustomPanel::TPanelBevel B) {
      if (B == TCustomPanel::bvNone) return;
      for (int K = 0; K < FPanel->BevelWidth(); ++K) {
        if (B != TCustomPanel::bvSpace) {
          // Light from the top left makes the panel look raised; swapping the two colours makes it
          // look sunken.
          const QColor ATopLeft = B == TCustomPanel::bvRaised ? ALight : ADark;
          const QColor ABottomRight = B == TCustomPanel::bvRaised ? ADark : ALight;
          P.setPen(ATopLeft);
          P.drawLine(R.topLeft(), R.topRight());
          P.drawLine(R.topLeft(), R.bottomLeft());
          P.setPen(ABottomRight);
          P.drawLine(R.bottomLeft(), R.bottomRight());
          P.drawLine(R.topRight(), R.bottomRight());
        }
        R.adjust(1, 1, -1, -1);
      }
    };
    Bevel(FPanel->BevelOuter());
    R.adjust(FPanel->BorderWidth(), FPanel->BorderWidth(), -FPanel->BorderWidth(), -FPanel->BorderWidth());
    Bevel(FPanel->BevelInner());
    const TStdTypes::TAlignment A = FPanel->Alignment();
    const Qt::Alignment H = A == TStdTypes::taLeftJustify    ? Qt::AlignLeft
                            : A == TStdTypes::taRightJustify ? Qt::AlignRight
                                                             : Qt::AlignHCenter;
    P.setPen(palette().color(QPalette::WindowText));
    P.drawText(R, int(H | Qt::AlignVCenter), FPanel->Caption());
  }

 private:
  TCustomPanel* FPanel;
};

// Draws an image control's picture as its Center, Stretch and
// Proportional say.
class TImageWidget : public QWidget {
 public:
  explicit TImageWidget(TImage* AImage) : FImage(AImage) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const QImage& G = FImage->Picture()->Graphic();
    if (G.isNull()) return;
    QPainter P(this);
    P.setRenderHint(QPainter::SmoothPixmapTransform);
    P.drawImage(FImage->PictureRect(), G);
  }

 private:
  TImage* FImage;
};

// The items of a radio group: its buttons follow them.
class TRadioGroupStrings : public TStrings {
 public:
  // Each override lets the base class change the list first, because UpdateButtons reads the items
  // as they are then.
  explicit TRadioGroupStrings(TCustomRadioGroup* AOwner) : TStrings(AOwner), FGroup(AOwner) {}
  void Clear() override {
    TStrings::Clear();
    FGroup->UpdateButtons();
  }

 protected:
  void Put(int AIndex, const QString& S) override {
    TStrings::Put(AIndex, S);
    FGroup->UpdateButtons();
  }
  void InsertItem(int AIndex, const QString& S) override {
    TStrings::InsertItem(AIndex, S);
    FGroup->UpdateButtons();
  }
  void DeleteItem(int AIndex) override {
    TStrings::DeleteItem(AIndex);
    FGroup->UpdateButtons();
  }

 private:
  TCustomRadioGroup* FGroup;
};

}  // namespace

// ---- TCustomPanel ----

TCustomPanel::TCustomPanel(QObject* AOwner) : TCustomControl(AOwner) {
  auto* W = new TPanelWidget(this);
  SetWidget(W);
  SetWidth(185);
  SetHeight(41);
  ApplyColor(*W, QPalette::Window, FColor);
  // Qt fills the background with the Window colour before paintEvent, which itself draws only
  // bevels and caption.
  W->setAutoFillBackground(true);
}

void TCustomPanel::Changed() {
  // This sum must match the insets of TPanelWidget::paintEvent. With both bevels on, BevelWidth 2
  // and BorderWidth 3 it gives 2 + 3 + 2 = 7 pixels per side; bvSpace counts like a drawn bevel.
  if (QWidget* W = Widget()) {
    // The client area lies inside the bevels and the border.
    const int M = (FBevelOuter != bvNone ? FBevelWidth : 0) + FBorderWidth + (FBevelInner != bvNone ? FBevelWidth : 0);
    W->setContentsMargins(M, M, M, M);
    W->update();
    AlignControls();
  }
}

void TCustomPanel::SetAlignment(TStdTypes::TAlignment A) {
  FAlignment = A;
  Changed();
}

void TCustomPanel::SetBevelInner(TPanelBevel A) {
  FBevelInner = A;
  Changed();
}

void TCustomPanel::SetBevelOuter(TPanelBevel A) {
  FBevelOuter = A;
  Changed();
}

void TCustomPanel::SetBevelWidth(int V) {
  // Zero or less becomes 1; a bevel is removed with bvNone, not with its width.
  FBevelWidth = std::max(V, 1);
  Changed();
}

void TCustomPanel::SetBorderWidth(int V) {
  FBorderWidth = std::max(V, 0);
  Changed();
}

void TCustomPanel::SetCaption(const QString& S) {
  FCaption = S;
  Changed();
}

void TCustomPanel::SetColor(int C) {
  FColor = C;
  if (QWidget* W = Widget()) {
    ApplyColor(*W, QPalette::Window, C);
    W->setAutoFillBackground(true);
  }
}

// ---- TCustomRadioGroup ----

TCustomRadioGroup::TCustomRadioGroup(QObject* AOwner) : TCustomGroupBox(AOwner), FItems(new TRadioGroupStrings(this)) {}

void TCustomRadioGroup::SetColumns(int V) {
  // At least one column is needed, since ArrangeButtons divides by FColumns.
  FColumns = std::clamp(V, 1, 16);
  ArrangeButtons();
}

void TCustomRadioGroup::SetItemIndex(int V) {
  // An index beyond the items (a form description names it before them)
  // takes once they are there; meanwhile the last item is chosen.
  FPendingIndex = V >= FItems->Count() ? V : -1;
  // The pending index was taken from the raw value above, before this clamping. With two items, 5
  // is remembered and 1 is chosen; with no items, 0 is remembered and the index stays -1.
  if (V < -1) V = -1;
  if (V >= FItems->Count()) V = FItems->Count() - 1;
  if (V == FItemIndex) return;
  FItemIndex = V;
  // The toggled slot ignores changes while this is set, so one assignment leads to one Click, made
  // below.
  FUpdating = true;
  for (size_t K = 0; K < FButtons.size(); ++K) {
    // Qt refuses to uncheck the checked button of an auto-exclusive group, so exclusivity is
    // lifted for the moment; otherwise index -1 could not clear the choice.
    FButtons[K]->setAutoExclusive(false);
    FButtons[K]->setChecked(int(K) == V);
    FButtons[K]->setAutoExclusive(true);
  }
  FUpdating = false;
  Click();
}

void TCustomRadioGroup::UpdateButtons() {
  auto* G = qobject_cast<QGroupBox*>(Widget());
  if (!G) return;
  // All buttons are made anew because each slot captures its item number K, which an insertion or
  // deletion would shift.
  for (QRadioButton* B : FButtons) delete B;
  FButtons.clear();
  for (int K = 0; K < FItems->Count(); ++K) {
    auto* B = new QRadioButton(FItems->Strings(K), G);
    // Set before the signal is connected, so restoring the choice does not look like a click.
    B->setChecked(K == FItemIndex);
    QObject::connect(B, &QRadioButton::toggled, this, [this, K](bool AOn) {
      // The button being switched off emits toggled too; AOn filters that out.
      if (AOn && !FUpdating && K != FItemIndex) {
        FItemIndex = K;
        RunGuarded([this] { Click(); });
      }
    });
    B->show();
    FButtons.push_back(B);
  }
  // Deleting items pulls the index back without a Click: index 2 of three items becomes 1 when one
  // is removed, and an empty list gives -1.
  if (FItemIndex >= FItems->Count()) FItemIndex = FItems->Count() - 1;
  ArrangeButtons();
  if (FPendingIndex >= 0 && FPendingIndex < FItems->Count()) {
    const int AIndex = FPendingIndex;
    FPendingIndex = -1;
    SetItemIndex(AIndex);
  } else {
    // The slot stays silent here because the button switched on has K equal to FItemIndex.
    for (size_t K = 0; K < FButtons.size(); ++K) FButtons[K]->setChecked(int(K) == FItemIndex);
  }
}

void TCustomRadioGroup::ArrangeButtons() {
  QWidget* G = Widget();
  if (!G || FButtons.empty()) return;
  const QRect R = G->contentsRect().adjusted(8, 0, -4, -4);
  // Rounds up, and the buttons then fill column by column. Five buttons in two columns need (5 + 2
  // - 1) / 2 = 3 rows, so button 4 lands in column 1, row 1.
  const int ARows = (int(FButtons.size()) + FColumns - 1) / FColumns;
  const int AColWidth = R.width() / FColumns;
  const int ARowHeight = std::max(R.height() / std::max(ARows, 1), 1);
  for (size_t K = 0; K < FButtons.size(); ++K) {
    const int C = int(K) / ARows, Row = int(K) % ARows;
    // A button is no taller than its size hint and is centred in its row: a hint of 20 in a row of
    // 30 leaves 5 pixels above.
    const int H = std::min(ARowHeight, FButtons[K]->sizeHint().height());
    FButtons[K]->setGeometry(R.left() + C * AColWidth, R.top() + Row * ARowHeight + (ARowHeight - H) / 2, AColWidth, H);
  }
}

bool TCustomRadioGroup::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == Widget() && AEvent->type() == QEvent::Resize) ArrangeButtons();
  return TCustomGroupBox::eventFilter(AWatched, AEvent);
}

// ---- TPicture, TImage ----

void TPicture::SetGraphic(const QImage& AImage) {
  FImage = AImage;
  if (OnChange) OnChange();
}

TImage::TImage(QObject* AOwner) : TGraphicControl(AOwner), FPicture(new TPicture(this)) {
  SetWidget(new TImageWidget(this));
  SetWidth(105);
  SetHeight(105);
  // Connected last, when picture and widget both exist for Changed to use.
  FPicture->OnChange = [this] { Changed(); };
}

// Without Stretch and Proportional the picture keeps its size at the top left. In a 105 x 105
// control a 200 x 100 picture becomes 105 x 52 with Proportional, and 105 x 105 with Stretch
// alone. A 50 x 25 picture stays as it is with Proportional alone, but grows to 105 x 52 when both
// are set.
QRect TImage::PictureRect() const {
  const QImage& G = FPicture->Graphic();
  const QRect C(0, 0, Width(), Height());
  QSize S = G.size();
  if (FStretch) {
    S = FProportional ? G.size().scaled(C.size(), Qt::KeepAspectRatio) : C.size();
  } else if (FProportional && (S.width() > C.width() || S.height() > C.height())) {
    // Proportional shrinks a picture too large, never enlarges one.
    S = G.size().scaled(C.size(), Qt::KeepAspectRatio);
  }
  QRect R(QPoint(0, 0), S);
  // A picture larger than the control gets a negative origin, so both sides are cut off evenly.
  if (FCenter) R.moveCenter(C.center());
  return R;
}

void TImage::Changed() {
  // An empty picture is left out, as it would shrink the control to nothing.
  if (FAutoSize && !FPicture->Graphic().isNull()) {
    SetWidth(FPicture->Width());
    SetHeight(FPicture->Height());
  }
  if (QWidget* W = Widget()) W->update();
}

void TImage::SetAutoSize(bool B) {
  FAutoSize = B;
  Changed();
}

void TImage::SetCenter(bool B) {
  FCenter = B;
  Changed();
}

void TImage::SetProportional(bool B) {
  FProportional = B;
  Changed();
}

void TImage::SetStretch(bool B) {
  FStretch = B;
  Changed();
}

void TImage::SetTransparent(bool B) {
  FTransparent = B;
  Changed();
}

// Watches the widget's mouse events and passes them on to the base class, so normal handling still
// takes place.
bool TImage::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == Widget()) {
    if (AEvent->type() == QEvent::MouseButtonRelease && Enabled())
      RunGuarded([this] { Click(); });
    else if (AEvent->type() == QEvent::MouseButtonDblClick && FOnDblClick)
      RunGuarded([this] { FOnDblClick(this); });
  }
  return TGraphicControl::eventFilter(AWatched, AEvent);
}

// ---- TTimer ----

TTimer::TTimer(QObject* AOwner) : TComponent(AOwner) {
  QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
    if (FOnTimer) RunGuarded([this] { FOnTimer(this); });
  });
}

// Stopping first makes a change begin a full new interval. An interval of zero must not reach
// QTimer, which would then fire on every pass of the event loop.
void TTimer::Update() {
  FTimer.stop();
  if (FEnabled && FInterval > 0 && FOnTimer) FTimer.start(FInterval);
}

void TTimer::SetEnabled(bool B) {
  if (B == FEnabled) return;
  FEnabled = B;
  Update();
}

void TTimer::SetInterval(int V) {
  // Assigning the same value returns early and so does not restart the running countdown.
  if (V == FInterval) return;
  FInterval = V;
  Update();
}

void TTimer::SetOnTimer(TNotifyEvent E) {
  FOnTimer = std::move(E);
  // Functions cannot be compared, so even the same handler starts the interval anew; an empty one
  // leaves the timer stopped.
  Update();
}

}  // namespace vindral::vcl
