#pragma once
// "Farbe wählen": the drawing-colour panel (first colour only) and red,
// green and blue spin edits.

#include <QDialog>

#include "platform/graphics/Colors.h"

class QSpinBox;

namespace vindral {
class TGammaPanel;
}

namespace vindral::puzzler {

class TfrmSelectColor : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSelectColor(QWidget* Parent = nullptr);
  TColor SelectedColor() const { return FColor; }
  void SetSelectedColor(TColor Value);

 private:
  void EditChanged();
  void PanelChanged();
  void ShowColor();

  TColor FColor = 0;
  TGammaPanel* FPanel = nullptr;
  QSpinBox* FRed = nullptr;
  QSpinBox* FGreen = nullptr;
  QSpinBox* FBlue = nullptr;
  // Keeps the panel and the edits from feeding each other.
  bool FUpdating = false;
};

// Opens the dialog on Color; true with the chosen colour on OK.
bool SelectColor(QWidget* Parent, TColor& Color);

}  // namespace vindral::puzzler
