#pragma once
// The colour combo box: a list of swatches with their colour values, and on
// request a last entry "Weitere..." that opens the colour dialog.

#include "foundation/controls/QHComboEdit.h"

namespace vindral {

enum TColorText { ctNone, ctNumeric, ctHex, ctRGBNumeric, ctRGBHex };

// The value behind the "Weitere..." entry.
constexpr TColor clMoreColors = 0x0F000000;

class TQHColorEdit : public TQHCustomComboEdit {
  Q_OBJECT

 public:
  explicit TQHColorEdit(QWidget* Parent = nullptr);

  // A last entry "Weitere..." opens the colour dialog.
  bool ColorDialog() const { return FColorDialog; }
  void SetColorDialog(bool Value);
  TColorText ColorText() const { return FColorText; }
  void SetColorText(TColorText Value);
  // The list starts empty instead of with the standard colours.
  bool CustomColors() const { return FCustomColors; }
  void SetCustomColors(bool Value);
  // The selected colour; clNone when nothing is selected. Setting a colour
  // that is not listed adds it.
  TColor Selection() const;
  void SetSelection(TColor Value);
  // The last item confirmed (-1 at start).
  int LastIndex() const { return FLastIndex; }

  // The list is always drawn by the control with a fixed item height.
  void SetStyle(TComboBoxStyle Value) override;
  // The standard colours (unless CustomColors) and "Weitere...".
  virtual void PopulateList();

  TColor ItemColor(int Index) const;
  QString ColorItemText(TColor Color) const;
  void DrawItem(QPainter& Painter, const QRect& Rect, int Index, bool Selected) const;

 signals:
  void SelectionChanged(TColor Value);

 protected:
  void ItemChosen(int Index) override;
  void PaintContent(QPaintEvent* Event) override;

 private:
  int AddColorItem(TColor Color, int At = -1);

  bool FColorDialog = false;
  TColorText FColorText = ctHex;
  bool FCustomColors = false;
  int FLastIndex = -1;
};

}  // namespace vindral
