#pragma once
// The font combo box: the installed fonts, a large preview of the font under
// the cursor in a floating window while the list is open, and the fonts used
// moved to the top of the list above a divider.

#include "foundation/controls/QHComboEdit.h"

namespace vindral {

class TPForm;

class TQHFontEdit : public TQHCustomComboEdit {
  Q_OBJECT

 public:
  explicit TQHFontEdit(QWidget* Parent = nullptr);

  // The chosen font; setting it selects its item (none when the font is not
  // installed) and moves it to the top.
  QString FontName() const { return FFontName; }
  void SetFontName(const QString& Value);
  // The preview's text; "AaBbYyZz" while empty.
  QString PreviewText() const { return FPreviewText; }
  void SetPreviewText(const QString& Value);
  int PopUpWidth() const { return FPopUpWidth; }
  void SetPopUpWidth(int Value);
  int PopUpHeight() const { return FPopUpHeight; }
  void SetPopUpHeight(int Value);
  bool MoveUsedToTop() const { return FMoveUsedToTop; }
  void SetMoveUsedToTop(bool Value) { FMoveUsedToTop = Value; }
  // The index of the last font of the used block at the top (-1 for none).
  int UsedCount() const { return FUsedCount; }
  TPForm* Preview() const { return FPreview; }

  // The list is always drawn by the control with a fixed item height.
  void SetStyle(TComboBoxStyle Value) override;
  void showPopup() override;
  void hidePopup() override;

 signals:
  void FontNameChanged(const QString& Value);

 protected:
  void ItemChosen(int Index) override;

 private:
  void FillList();
  void MoveToTop();
  void ShowPreviewOf(int Index);

  QString FFontName = QStringLiteral("MS Sans Serif");
  QString FPreviewText;
  int FPopUpWidth = 300;
  int FPopUpHeight = 75;
  bool FMoveUsedToTop = true;
  int FUsedCount = -1;
  TPForm* FPreview;
  bool FChoosingFromList = false;
};

}  // namespace vindral
