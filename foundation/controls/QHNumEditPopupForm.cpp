/*
 * Builds a frameless window with a panel and a track bar that serves as display only. Neither the
 * window nor its children take focus or mouse input for the bar, so the thumb moves only when
 * other code sets its position. The thumb and channel rectangles come from the style, which lets
 * that code match pointer positions to what is drawn.
 */
#include "foundation/controls/QHNumEditPopupForm.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace vindral {

QRect TQHTrackBar::ThumbRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

QRect TQHTrackBar::ChannelRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
}

TQHNumEditPopupForm::TQHNumEditPopupForm(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      FPanel(new QFrame(this)),
      FTrackBar(new TQHTrackBar(Qt::Horizontal, FPanel)) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  FPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  FPanel->setLineWidth(1);
  FPanel->setAutoFillBackground(true);
  FTrackBar->setRange(0, 1000);
  FTrackBar->setTickInterval(50);
  FTrackBar->setTickPosition(QSlider::TicksAbove);
  FTrackBar->setFocusPolicy(Qt::NoFocus);
  // The edit drives the thumb; the track bar itself ignores the mouse.
  FTrackBar->setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(125, 35);
}

void TQHNumEditPopupForm::SetOrientation(Qt::Orientation Value) {
  FTrackBar->setOrientation(Value);
  FTrackBar->setTickPosition(QSlider::TicksAbove);  // above is left for a vertical bar
}

// The panel fills the window from its origin, so window coordinates also suit the track bar inside
// it. At 125 x 35 the bar gets 117 x 27.
void TQHNumEditPopupForm::resizeEvent(QResizeEvent*) {
  FPanel->setGeometry(rect());
  // A border of 4 pixels around the track bar.
  FTrackBar->setGeometry(rect().adjusted(4, 4, -4, -4));
}

}  // namespace vindral
