#pragma once
// TVindral_ConvBWDlg, "Konvertieren in Schwarz/Weiß": a threshold (typed or
// automatic) or an ordered dither.

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vindral {

// The threshold the conversion takes from the dialog: -1 automatic (the
// mean luminance), else the typed number, 0 when it is none.
int BWThresholdValue(bool Auto, const QString& Text);

class TVindral_ConvBWDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TVindral_ConvBWDlg(QWidget* Parent = nullptr);

  // 0 "Schwelle", 1 "Gerastert".
  int Dithering() const;
  int Threshold() const;

  QGroupBox* radDithering;
  QRadioButton *radThreshold, *radOrdered;
  QGroupBox* grpThreshold;
  QLabel* lblThreshold;
  QLineEdit* edtThreshold;
  QPushButton* cmdThreshold;

 private:
  void UpdateEnabled();
};

}  // namespace vindral
