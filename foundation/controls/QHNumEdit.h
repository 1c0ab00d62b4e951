#pragma once
// The number field of the dialogs (sizes, angles, percentages, counts): a
// value shown with a fixed number of decimals and an optional unit, kept
// within optional limits, stepped with its arrows or the cursor keys, typed
// as a formula when calculation is on, shown as a coloured gauge along its
// bottom that can be dragged, and set with a drop-down track bar.

#include <memory>

#include "foundation/controls/QHEdit.h"

namespace vindral {

class TCalcul;
class TQHNumEditGauge;
class TQHNumEditPopupForm;
class TQHNumEditDropButton;
class TQHUpDown;

enum TUpDownAction { udaNone, udaCursor, udaCtrlCursor };
enum TTrackBarOrientation { trHorizontal, trVertical };

class TQHCustomNumEdit : public TQHCustomEdit {
  Q_OBJECT

 public:
  explicit TQHCustomNumEdit(QWidget* Parent = nullptr);
  ~TQHCustomNumEdit() override;

  // Reading takes over the typed text first and gives the value as shown
  // (rounded to Precision). Writing limits the value and shows it; it fires
  // no OnChange.
  double Value();
  void SetValue(double Value);
  int AsInteger();
  void SetAsInteger(int Value) { SetValue(Value); }
  // The formatted value with its unit.
  QString ValueText() const;
  // SetValue that fires OnChange when the value changed.
  void SetValueAndNotify(double Value);
  void StepUp();
  void StepDown();

  double MinValue() const { return FMinValue; }
  void SetMinValue(double Value);
  double MaxValue() const { return FMaxValue; }
  void SetMaxValue(double Value);
  bool CheckMinValue() const { return FCheckMinValue; }
  void SetCheckMinValue(bool Value);
  bool CheckMaxValue() const { return FCheckMaxValue; }
  void SetCheckMaxValue(bool Value);
  // The gauge's range; when both are 0 the gauge uses MinValue and MaxValue.
  double GaugeMinValue() const { return FGaugeMinValue; }
  void SetGaugeMinValue(double Value);
  double GaugeMaxValue() const { return FGaugeMaxValue; }
  void SetGaugeMaxValue(double Value);
  double Increment() const { return FIncrement; }
  void SetIncrement(double Value) { FIncrement = Value; }
  // Decimals shown, -1 ... 6; -1 is the general format with 4 digits.
  int Precision() const { return FPrecision; }
  void SetPrecision(int Value);
  // Shown after the number, separated by a blank.
  QString ValueUnit() const { return FValueUnit; }
  void SetValueUnit(const QString& Value);
  // Typed text is a formula of the calculator.
  bool AllowCalculate() const { return FAllowCalculate; }
  void SetAllowCalculate(bool Value);
  // Off: pasting and cutting are refused.
  bool EditorEnabled() const { return FEditorEnabled; }
  void SetEditorEnabled(bool Value);
  TUpDownAction UpDownAction() const { return FUpDownAction; }
  void SetUpDownAction(TUpDownAction Value) { FUpDownAction = Value; }
  bool TrackBarEnabled() const { return FTrackBarEnabled; }
  void SetTrackBarEnabled(bool Value);
  TTrackBarOrientation TrackBarOrientation() const { return FTrackBarOrientation; }
  void SetTrackBarOrientation(TTrackBarOrientation Value);
  // The popup's length, 50 ... 300.
  int TrackBarWidth() const { return FTrackBarWidth; }
  void SetTrackBarWidth(int Value);
  int GaugeHeight() const { return FGaugeHeight; }
  void SetGaugeHeight(int Value);
  TColor GaugeBeginColor() const;
  void SetGaugeBeginColor(TColor Value);
  TColor GaugeEndColor() const;
  void SetGaugeEndColor(TColor Value);
  double IncrementGauge() const;
  void SetIncrementGauge(double Value);
  double GaugeAroundCenter() const;
  void SetGaugeAroundCenter(double Value);

  TQHNumEditGauge* Gauge() const { return FGauge; }
  TQHNumEditPopupForm* PopupForm() const { return FPopup; }
  TQHUpDown* UpDown() const { return FUpDown; }
  TQHNumEditDropButton* DropButton() const { return FDropButton; }
  QWidget* ButtonPanel() const { return FButtonPanel; }
  // The calculator while calculation is on (its variables persist).
  TCalcul* Calculator() const { return FCalcul.get(); }
  // The popup's other dimension.
  int PopupThickness() const { return FPopupThickness; }
  // True while the track-bar popup is open.
  bool DroppedDown() const;

  // The value last taken over, without reading the text.
  double StoredValue() const { return FValue; }
  // The range the gauge shows.
  void GaugeRange(double& Lo, double& Hi) const;

  // The decimal separator of shown and typed numbers (the locale's at start).
  static QChar DecimalSeparator();
  static void SetDecimalSeparator(QChar Value);

 signals:
  void ValueChanged(double Value);

 protected:
  void Change() override;
  bool KeyDown(QKeyEvent* Event) override;
  void EditStyleChanged() override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  QString FormatNumber(double Value) const;
  QString FormatValue(double Value) const;
  QString RemoveUnit(const QString& Text) const;
  bool ReadNumber(const QString& Text, double& Value) const;
  bool ConvertPlainly(const QString& Text, double& Value) const;
  double Limit(double Value) const;
  bool WithinLimits(double Value) const;
  double ShownValue(double Value) const;
  // The typed text becomes the value, or the previous value comes back.
  bool TakeOver();
  void Adopt(double Value, bool Notify);
  void ShowText(const QString& Text);
  void Step(bool Up);
  void Notify();
  void UpdateMinimumHeight();
  void LayoutParts();
  void UpdatePopup();
  void DropDown(QPoint GlobalPos);
  void TrackPopup(QPoint GlobalPos);
  void CloseUp();

  double FValue = 0;
  double FMinValue = 0;
  double FMaxValue = 0;
  bool FCheckMinValue = false;
  bool FCheckMaxValue = false;
  double FGaugeMinValue = 0;
  double FGaugeMaxValue = 0;
  double FIncrement = 1;
  int FPrecision = 2;
  QString FValueUnit;
  bool FAllowCalculate = false;
  bool FEditorEnabled = false;
  TUpDownAction FUpDownAction = udaCursor;
  bool FTrackBarEnabled = true;
  TTrackBarOrientation FTrackBarOrientation = trHorizontal;
  int FTrackBarWidth = 125;
  int FGaugeHeight = 3;
  int FPopupThickness = 35;
  QPoint FDownPoint;

  QWidget* FButtonPanel;
  TQHUpDown* FUpDown;
  TQHNumEditDropButton* FDropButton;
  TQHNumEditGauge* FGauge;
  TQHNumEditPopupForm* FPopup;
  std::unique_ptr<TCalcul> FCalcul;
  bool FShowingText = false;
  bool FTakingOver = false;
};

class TQHNumEdit : public TQHCustomNumEdit {
  Q_OBJECT

 public:
  using TQHCustomNumEdit::TQHCustomNumEdit;
};

}  // namespace vindral
