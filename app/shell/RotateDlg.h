#pragma once
// TVindral_RotateDlg, "Bild drehen": the angle, antialiasing and the colour
// of the uncovered corners, with a preview that always turns the picture as
// it was when the dialog opened. The antialias choice and the colour are
// kept in "Vindral\Rotate" whether the dialog ends with OK or Cancel.

#include <QDialog>

#include "platform/graphics/Colors.h"
#include "platform/graphics/Types.h"

class QCheckBox;
class QToolButton;

namespace vindral {

class TGammaPanel;
class TPxBitmap;
class TQHNumEdit;
class TRasterProc;
class VUvidaZaDaze;

struct TRotateSettings {
  bool Antialias = false;
  TColor BackgroundColor = 0;
};
void ReadRotateSettings(TRotateSettings& S);
void WriteRotateSettings(const TRotateSettings& S);

class TVindral_RotateDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TVindral_RotateDlg(QWidget* Parent = nullptr);
  ~TVindral_RotateDlg() override;

  // The preview takes a copy of Source scaled to its width.
  void SetImage(TPxBitmap& Source);
  double Angle();
  bool Antialias() const;
  TColor Color() const;

  VUvidaZaDaze* RasterView;
  TRasterProc* RasterProc;
  TQHNumEdit* edtAngle;
  QCheckBox* chkAntialias;
  TGammaPanel* GammaPanel;
  QToolButton* cmdColor;

  void done(int Result) override;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void UpdatePreview();
  void ColorModeChanged();

  bool FOpened = false;
};

}  // namespace vindral
