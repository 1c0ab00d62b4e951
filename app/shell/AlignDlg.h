#pragma once
// TVindral_AdjustDlg, "Bild ausrichten": the user lays a line along an edge
// that should be level or upright, and the dialog turns its copy of the
// image until the line is; every try can be taken back. OK hands the turned
// copy to the caller, "Automatisch (nur bei Text)" (result 4) asks the
// caller to detect the skew itself. Settings in "Vindral\Adjust".

#include <QDialog>

#include "platform/graphics/Colors.h"
#include "platform/graphics/Types.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QToolButton;

namespace vindral {

class TGammaPanel;
class TPxBitmap;
class TRasterProc;
class TRasterVect;

struct TAdjustSettings {
  bool Antialias = false;
  TColor LineColor = 255;
  TColor BackgroundColor = 0;
};
void ReadAdjustSettings(TAdjustSettings& S);
void WriteAdjustSettings(const TAdjustSettings& S);

// The turn (degrees, counter-clockwise positive) that makes the line from
// (X1, Y1) to (X2, Y2), in image coordinates with y downwards, level or
// upright: always the smaller of the two ways, -90 < turn <= 90.
double AlignTurnAngle(int X1, int Y1, int X2, int Y2, bool Vertical);

// The sixteen colours of the line-colour box and their names.
struct TNamedColor {
  TColor Color;
  const char* Name;
};
extern const TNamedColor AdjustLineColors[16];

class TVindral_AdjustDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int mrAutomatic = 4;

  explicit TVindral_AdjustDlg(QWidget* Parent = nullptr);
  ~TVindral_AdjustDlg() override;

  // The dialog's view takes a copy of Source, fitted.
  void SetImage(TPxBitmap& Source);
  bool Antialias() const;
  TColor BackgroundColor() const;
  TColor LineColor() const;
  // The alignment line's handle in the view (-3 before the dialog opens).
  int LineObject() const { return FLine; }
  // The two align buttons and the undo button, for the caller and tests.
  void AdjustClick(bool Vertical);
  void UndoClick();

  TRasterVect* RasterVect;
  TRasterProc* RasterProc;
  QToolButton *cmdSelect, *cmdZoom, *cmdColor;
  QPushButton *cmdAdjustH, *cmdAdjustV, *cmdUndo, *cmdOK, *cmdCancel, *cmdAutomatic;
  QCheckBox* chkAntialias;
  QComboBox* cmbColor;
  TGammaPanel* GammaPanel;

  void done(int Result) override;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void SelectMode();
  void ZoomMode();
  void ColorMode();
  void MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
  void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

  bool FOpened = false;
  int FLine = -3;
};

}  // namespace vindral
