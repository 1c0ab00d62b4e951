#pragma once
// TToolPanel: the band "Stift" of the tool panel: width or tolerance,
// brush shape, density, blend method and the four channel buttons. It
// shows what the main window loads into it and reports what the user
// changes; the main window stores the settings.

#include <QWidget>
#include <functional>

#include "app/shell/ToolRules.h"

class QComboBox;
class QLabel;
class QToolButton;

namespace vindral {

class TQHNumEdit;

class TToolPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TToolPanel(QWidget* Parent = nullptr);

  // Shows the settings and enables by State. Nothing is reported meanwhile.
  void Load(const TToolSettings& S, const TPenBandState& State);
  bool Loading() const { return FLoading; }

  QLabel* lblWidth;
  TQHNumEdit* edtWidth;
  QLabel* lblPeak;
  QComboBox* cmbPeak;
  QLabel* lblDensity;
  TQHNumEdit* edtDensity;
  QLabel* lblMethod;
  QComboBox* cmbMethod;
  QToolButton *cmdRed, *cmdGreen, *cmdBlue, *cmdAlpha;

  std::function<void(int)> OnWidthChange, OnPeakChange, OnDensityChange, OnMethodChange;
  // Channel 0..3 = R, G, B, A and whether its button is down.
  std::function<void(int, bool)> OnChannelChange;

 private:
  bool FLoading = false;
};

// The texts of the method list, indexes 0..14.
const QStringList& MethodNames();

}  // namespace vindral
