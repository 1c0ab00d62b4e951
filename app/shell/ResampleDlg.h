#pragma once
// TVindral_ResampleDlg, "Bild skalieren": the new size in pixels, in percent
// and as a print size in centimetres at a resolution, linked so that each
// edit by the user moves the others; with "Bild neuberechnen" the image is
// resampled, without it only the resolution changes.

#include <QDialog>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;

namespace vindral {

class TQHNumEdit;

// The dialog's values without its window. W0 x H0 is the image's size.
struct TResampleFields {
  int W0 = 640, H0 = 480;
  int AbsWidth = 640, AbsHeight = 480;
  int PercentWidth = 100, PercentHeight = 100;
  double PrintWidth = 16.26, PrintHeight = 12.19;
  int DPI = 100;
  bool Aspect = true, Calc = false;
};
enum TResampleField {
  rsAbsoluteWidth,
  rsAbsoluteHeight,
  rsPercentWidth,
  rsPercentHeight,
  rsPrintWidth,
  rsPrintHeight,
  rsPrintDPI,
  rsAspect,  // the box was checked
};
// What a user's edit of Field does to the other fields.
void ResampleFieldChanged(TResampleFields& F, TResampleField Field);

class TVindral_ResampleDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TVindral_ResampleDlg(QWidget* Parent = nullptr);

  // Fills the fields for an image of Width x Height at Dpi pixels per inch,
  // the filter "Mitchell".
  void SetImage(int Width, int Height, int Dpi);
  TResampleFields Fields();
  // Index into the filter list ("Keiner" 0 ... "Bicubic" 11).
  int FilterIndex() const;

  TQHNumEdit *edtAbsoluteWidth, *edtAbsoluteHeight, *edtPercentWidth, *edtPercentHeight;
  TQHNumEdit *edtPrintWidth, *edtPrintHeight, *edtPrintDPI;
  QCheckBox *chkAspect, *chkCalc;
  QComboBox* cmbFilter;

 private:
  void Changed(TResampleField Field);
  void ShowFields(const TResampleFields& F);
  void CalcClicked();

  int FW0 = 640, FH0 = 480;
  bool FShowing = false;
  std::vector<QWidget*> FCalcControls;
};

}  // namespace vindral
