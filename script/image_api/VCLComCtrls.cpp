/*
 * Puts progress bars and track bars on top of QProgressBar and QSlider. Range and position live in
 * the Qt widget, and the accessors go to it through Bar or Slider. Settings that Qt holds
 * differently, such as tick style and marks, are kept in fields, and UpdateTicks carries them over
 * after a change. Manual ticks have no Qt counterpart, so a slider subclass reads them back from
 * its track bar and paints them.
 */
#include "script/image_api/VCLComCtrls.h"

#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <algorithm>

#include "script/image_api/VCLEventGuard.h"

namespace vindral::vcl {

namespace {

// A slider that also draws the ticks set one by one.
class TTrackSlider : public QSlider {
 public:
  explicit TTrackSlider(TTrackBar* ABar) : FBar(ABar) {}

 protected:
  void paintEvent(QPaintEvent* AEvent) override {
    QSlider::paintEvent(AEvent);
    // Qt draws the automatic ticks itself. An empty range has no distance to spread ticks over.
    if (FBar->TickStyle() != TTrackBar::tsManual || maximum() <= minimum()) return;
    QPainter P(this);
    P.setPen(palette().color(QPalette::WindowText));
    QStyleOptionSlider O;
    initStyleOption(&O);
    const QRect AGroove = style()->subControlRect(QStyle::CC_Slider, &O, QStyle::SC_SliderGroove, this);
    const int AHandle = style()->pixelMetric(QStyle::PM_SliderLength, &O, this);
    auto Mark = [&](int V) {
      const bool AHorz = orientation() == Qt::Horizontal;
      // The middle of the handle travels the groove less one handle length, so a tick sits where
      // that middle stops. With a groove of 150, a handle of 10 and a range of 0 to 10, the value
      // 5 gives 70 of 140, plus 5, so 75.
      const int ASpan = (AHorz ? AGroove.width() : AGroove.height()) - AHandle;
      const int At = QStyle::sliderPositionFromValue(minimum(), maximum(), V, ASpan) + AHandle / 2;
      if (AHorz) {
        // Each side is left out only when the other one alone is asked for, so tmBoth draws both.
        if (FBar->TickMarks() != TTrackBar::tmTopLeft) P.drawLine(At, height() - 4, At, height() - 1);
        if (FBar->TickMarks() != TTrackBar::tmBottomRight) P.drawLine(At, 0, At, 3);
      } else {
        if (FBar->TickMarks() != TTrackBar::tmTopLeft) P.drawLine(width() - 4, At, width() - 1, At);
        if (FBar->TickMarks() != TTrackBar::tmBottomRight) P.drawLine(0, At, 3, At);
      }
    };
    // The two ends are marked even when SetTick was not called for them.
    Mark(minimum());
    Mark(maximum());
    for (int V : FBar->Ticks()) Mark(V);
  }

 private:
  // Not owned: the bar owns this slider through SetWidget.
  TTrackBar* FBar;
};

// Null once Qt has freed the widget with its parent widget. The callers then do nothing or return
// the value the constructor sets up.
QProgressBar* Bar(const TProgressBar& B) {
  return qobject_cast<QProgressBar*>(B.Widget());
}

QSlider* Slider(const TTrackBar& B) {
  return qobject_cast<QSlider*>(B.Widget());
}

}  // namespace

TProgressBar::TProgressBar(QObject* AOwner) : TWinControl(AOwner) {
  auto* B = new QProgressBar;
  B->setRange(0, 100);
  // Without this a new QProgressBar reports -1, its value for not started.
  B->setValue(0);
  B->setTextVisible(false);
  SetWidget(B);
  SetWidth(150);
  SetHeight(16);
}

int TProgressBar::Max() const {
  return Bar(*this) ? Bar(*this)->maximum() : 100;
}

void TProgressBar::SetMax(int V) {
  if (QProgressBar* B = Bar(*this)) B->setMaximum(V);
}

int TProgressBar::Min() const {
  return Bar(*this) ? Bar(*this)->minimum() : 0;
}

void TProgressBar::SetMin(int V) {
  if (QProgressBar* B = Bar(*this)) B->setMinimum(V);
}

void TProgressBar::SetOrientation(TProgressBarOrientation A) {
  FOrientation = A;
  if (QProgressBar* B = Bar(*this)) B->setOrientation(A == pbVertical ? Qt::Vertical : Qt::Horizontal);
}

int TProgressBar::Position() const {
  return Bar(*this) ? Bar(*this)->value() : 0;
}

void TProgressBar::SetPosition(int V) {
  // QProgressBar ignores a value outside its range, so an overshoot has to be clamped to reach the
  // end. The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  if (QProgressBar* B = Bar(*this)) B->setValue(std::clamp(V, B->minimum(), std::max(B->minimum(), B->maximum())));
}

void TProgressBar::StepIt() {
  QProgressBar* B = Bar(*this);
  if (!B) return;
  int V = B->value() + FStep;
  const int ARange = B->maximum() - B->minimum();
  // With a range of 0 to 100 and a step of 10, 95 goes to 105 and wraps to 5. Landing exactly on
  // Max does not wrap. The test of ARange avoids a remainder by zero.
  if (V > B->maximum() && ARange > 0) V = B->minimum() + (V - B->maximum()) % ARange;
  // A negative step wraps the other way: 5 with a step of -10 goes to -5 and ends at 95.
  if (V < B->minimum() && ARange > 0) V = B->maximum() - (B->minimum() - V) % ARange;
  SetPosition(V);
}

void TProgressBar::StepBy(int ADelta) {
  SetPosition(Position() + ADelta);
}

TTrackBar::TTrackBar(QObject* AOwner) : TWinControl(AOwner) {
  // The slider only stores the pointer here; it reads the tick settings later, when it paints.
  auto* S = new TTrackSlider(this);
  S->setOrientation(Qt::Horizontal);
  S->setRange(0, 10);
  S->setPageStep(2);
  S->setSingleStep(1);
  SetWidget(S);
  SetWidth(150);
  SetHeight(45);
  UpdateTicks();
  // valueChanged comes for every change of the value, so OnChange also runs when SetPosition
  // changes it, not just when the user drags.
  QObject::connect(S, &QSlider::valueChanged, this, [this] {
    if (FOnChange) RunGuarded([this] { FOnChange(this); });
  });
}

void TTrackBar::UpdateTicks() {
  QSlider* S = Slider(*this);
  if (!S) return;
  if (FTickStyle != tsAuto) {
    // Covers tsManual as well: TTrackSlider paints those ticks, and Qt must not add its own.
    S->setTickPosition(QSlider::NoTicks);
  } else {
    S->setTickPosition(FTickMarks == tmBoth      ? QSlider::TicksBothSides
                       : FTickMarks == tmTopLeft ? QSlider::TicksAbove
                                                 : QSlider::TicksBelow);
    S->setTickInterval(FFrequency);
  }
  // Going from tsNone to tsManual changes nothing in Qt's own settings, so the repaint has to be
  // asked for.
  S->update();
}

void TTrackBar::SetFrequency(int V) {
  // At least 1, because Qt takes a tick interval of 0 as a request to choose one itself.
  FFrequency = std::max(V, 1);
  UpdateTicks();
}

int TTrackBar::LineSize() const {
  return Slider(*this) ? Slider(*this)->singleStep() : 1;
}

void TTrackBar::SetLineSize(int V) {
  if (QSlider* S = Slider(*this)) S->setSingleStep(V);
}

int TTrackBar::Max() const {
  return Slider(*this) ? Slider(*this)->maximum() : 10;
}

void TTrackBar::SetMax(int V) {
  if (QSlider* S = Slider(*this)) S->setMaximum(V);
}

int TTrackBar::Min() const {
  return Slider(*this) ? Slider(*this)->minimum() : 0;
}

void TTrackBar::SetMin(int V) {
  if (QSlider* S = Slider(*this)) S->setMinimum(V);
}

void TTrackBar::SetOrientation(TTrackBarOrientation A) {
  FOrientation = A;
  if (QSlider* S = Slider(*this)) S->setOrientation(A == trVertical ? Qt::Vertical : Qt::Horizontal);
}

int TTrackBar::PageSize() const {
  return Slider(*this) ? Slider(*this)->pageStep() : 2;
}

void TTrackBar::SetPageSize(int V) {
  if (QSlider* S = Slider(*this)) S->setPageStep(V);
}

int TTrackBar::Position() const {
  return Slider(*this) ? Slider(*this)->value() : 0;
}

void TTrackBar::SetPosition(int V) {
  if (QSlider* S = Slider(*this)) S->setValue(V);
}

void TTrackBar::SetTickMarks(TTickMark A) {
  FTickMarks = A;
  UpdateTicks();
}

void TTrackBar::SetTickStyle(TTickStyle A) {
  FTickStyle = A;
  UpdateTicks();
}

void TTrackBar::SetTick(int AValue) {
  // Checked against the range of this moment, so Min and Max have to be set before the ticks.
  if (AValue < Min() || AValue > Max()) return;
  // Each value is kept once, in the order of the calls. It is stored in any tick style but painted
  // only with tsManual.
  if (std::find(FTicks.begin(), FTicks.end(), AValue) == FTicks.end()) FTicks.push_back(AValue);
  if (QSlider* S = Slider(*this)) S->update();
}

}  // namespace vindral::vcl
