#pragma once
// The small floating window of the numeric edit that holds its drop-down
// track bar. It stays on top and never takes the focus from the edit.

#include <QFrame>
#include <QSlider>
#include <QWidget>

namespace vindral {

class TQHTrackBar : public QSlider {
  Q_OBJECT

 public:
  using QSlider::QSlider;
  // The thumb and the channel in the track bar's own coordinates.
  QRect ThumbRect() const;
  QRect ChannelRect() const;
};

class TQHNumEditPopupForm : public QWidget {
  Q_OBJECT

 public:
  // Owner is the numeric edit; the popup is its own window.
  explicit TQHNumEditPopupForm(QWidget* Owner);

  QFrame* Panel() const { return FPanel; }
  TQHTrackBar* TrackBar() const { return FTrackBar; }
  void SetOrientation(Qt::Orientation Value);

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  QFrame* FPanel;
  TQHTrackBar* FTrackBar;
};

}  // namespace vindral
