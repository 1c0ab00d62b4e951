#pragma once
// TVindral_ResizeDlg, "Bildgröße": the new canvas size and where the old
// picture sits in it (centred, or by its margins).

#include <QDialog>

class QCheckBox;
class QLabel;

namespace vindral {

class TQHNumEdit;

struct TResizeFields {
  int W0 = 0, H0 = 0;
  int Width = 0, Height = 0;
  int Left = 0, Right = 0, Top = 0, Bottom = 0;
  bool Aspect = false, Horizontal = true, Vertical = true;
};
enum TResizeField { rzWidth, rzHeight, rzLeft, rzRight, rzTop, rzBottom, rzAspect, rzHorizontal, rzVertical };
// What a user's edit of Field (or a click on a box) does to the others.
void ResizeFieldChanged(TResizeFields& F, TResizeField Field);
// Where the old picture's top-left corner lands in the new canvas.
void ResizeOffset(const TResizeFields& F, int& X, int& Y);

class TVindral_ResizeDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TVindral_ResizeDlg(QWidget* Parent = nullptr);

  void SetImage(int Width, int Height);
  TResizeFields Fields();

  TQHNumEdit *edtWidth, *edtHeight, *edtLeft, *edtRight, *edtTop, *edtBottom;
  QCheckBox *chkAspect, *chkHorizontal, *chkVertikal;
  QLabel *lblWidth, *lblHeight;

 private:
  void Changed(TResizeField Field);
  void ShowFields(const TResizeFields& F);

  int FW0 = 0, FH0 = 0;
};

}  // namespace vindral
