#pragma once
// TVindral_New, "Neues Bild": width and height in pixels or centimetres,
// the resolution and the background colour of a new image. Its values come
// from "Vindral\New" and go back there after OK.

#include <QDialog>

#include "app/shell/ShellRules.h"

class QComboBox;

namespace vindral {

class TGammaPanel;
class TQHNumEdit;

class TVindral_New : public QDialog {
  Q_OBJECT

 public:
  explicit TVindral_New(QWidget* Parent = nullptr);
  // Writes the settings when the dialog was closed with OK.
  ~TVindral_New() override;

  TQHNumEdit* edtWidth;
  TQHNumEdit* edtHeight;
  TQHNumEdit* edtDPI;
  QComboBox* cmbType;
  TGammaPanel* GammaPanel;

  // The size in pixels the dialog asks for (centimetres converted); False
  // for an unknown unit.
  bool PixelSize(int& Width, int& Height) const;
  TColor Color() const;
  int DPI() const;

 private:
  void SetLimits();
  void TypeChanged();

  bool FConverting = false;
  int FType = 0;
};

}  // namespace vindral
