/*
 * Links pixel size, percentage, print size in centimetres and DPI so that editing one of them
 * updates the rest, and offers them with a filter choice in a dialog. The arithmetic sits in
 * ResampleFieldChanged, which works on a plain TResampleFields and touches no widget. On each edit
 * the dialog gathers its controls into such a struct, runs that function and writes the results
 * back. Percentages and proportions refer to the size given to SetImage, so that call comes before
 * the dialog is used. The dialog resamples nothing itself; its results are read through Fields and
 * FilterIndex.
 */
#include "app/shell/ResampleDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/controls/QHNumEdit.h"
#include "foundation/system/Utils.h"

namespace vindral {

namespace {

double PrintCm(int Pixels, int Dpi) {
  return PixelsToMM(Pixels, std::max(Dpi, 1)) / 10;
}

// The reverse of PrintCm; note that MMToPixels takes the DPI first.
int ToPixels(double Cm, int Dpi) {
  return MMToPixels(std::max(Dpi, 1), Cm * 10);
}

}  // namespace

// Field names the value just edited, which is taken as given while the others are derived from it.
// W0 and H0 are raised to at least 1 because they are divisors.
void ResampleFieldChanged(TResampleFields& F, TResampleField Field) {
  const int W0 = std::max(F.W0, 1), H0 = std::max(F.H0, 1);
  // The helpers read F as it stands when called, so the size they start from must be set first.
  // Products are 64-bit to avoid overflow, and the division truncates: for an 800 x 600 image,
  // width 333 gives height 249.
  auto HeightFromWidth = [&] { F.AbsHeight = static_cast<int>(int64_t(F.AbsWidth) * H0 / W0); };
  auto WidthFromHeight = [&] { F.AbsWidth = static_cast<int>(int64_t(F.AbsHeight) * W0 / H0); };
  auto PercentW = [&] { F.PercentWidth = static_cast<int>(int64_t(F.AbsWidth) * 100 / W0); };
  auto PercentH = [&] { F.PercentHeight = static_cast<int>(int64_t(F.AbsHeight) * 100 / H0); };
  switch (Field) {
    case rsAbsoluteWidth:
      PercentW();
      F.PrintWidth = PrintCm(F.AbsWidth, F.DPI);
      if (F.Aspect) {
        HeightFromWidth();
        // The percentage is copied, not recomputed, so truncation cannot make the two differ. With
        // a 1000 x 333 image, width 100 gives height 33, which would count as 9 percent beside 10.
        F.PercentHeight = F.PercentWidth;
        F.PrintHeight = PrintCm(F.AbsHeight, F.DPI);
      }
      break;
    case rsAbsoluteHeight:
      PercentH();
      F.PrintHeight = PrintCm(F.AbsHeight, F.DPI);
      if (F.Aspect) {
        WidthFromHeight();
        F.PercentWidth = F.PercentHeight;
        F.PrintWidth = PrintCm(F.AbsWidth, F.DPI);
      }
      break;
    case rsPercentWidth:
      // Pixels come first, since the print size and the linked height are both derived from them:
      // 33 percent of 800 is 264.
      F.AbsWidth = static_cast<int>(int64_t(F.PercentWidth) * W0 / 100);
      F.PrintWidth = PrintCm(F.AbsWidth, F.DPI);
      if (F.Aspect) {
        F.PercentHeight = F.PercentWidth;
        HeightFromWidth();
        F.PrintHeight = PrintCm(F.AbsHeight, F.DPI);
      }
      break;
    case rsPercentHeight:
      F.AbsHeight = static_cast<int>(int64_t(F.PercentHeight) * H0 / 100);
      F.PrintHeight = PrintCm(F.AbsHeight, F.DPI);
      if (F.Aspect) {
        F.PercentWidth = F.PercentHeight;
        WidthFromHeight();
        F.PrintWidth = PrintCm(F.AbsWidth, F.DPI);
      }
      break;
    case rsPrintDPI:
      // With Calc on, the print size stays and the pixel count follows the DPI. With it off, the
      // pixels stay and the print size follows: 1200 pixels going from 300 to 150 DPI grow from
      // 10.16 to 20.32 cm.
      if (F.Calc) {
        F.AbsWidth = ToPixels(F.PrintWidth, F.DPI);
        F.AbsHeight = ToPixels(F.PrintHeight, F.DPI);
        PercentW();
        PercentH();
      } else {
        F.PrintWidth = PrintCm(F.AbsWidth, F.DPI);
        F.PrintHeight = PrintCm(F.AbsHeight, F.DPI);
      }
      break;
    case rsPrintWidth:
      if (F.Calc) {
        F.AbsWidth = ToPixels(F.PrintWidth, F.DPI);
        PercentW();
        if (F.Aspect) {
          HeightFromWidth();
          PercentH();
        }
      } else if (F.PrintWidth > 0) {
        // The pixels are fixed here, so a new print width can be met by the DPI alone: 1200 pixels
        // over 10.16 cm make 300 DPI. A width of zero leaves the DPI as it was.
        F.DPI = PixelsToDPI(F.AbsWidth, F.PrintWidth * 10);
      }
      // Needed with Aspect off as well, because a changed DPI applies to both directions.
      F.PrintHeight = PrintCm(F.AbsHeight, F.DPI);
      break;
    case rsPrintHeight:
      if (F.Calc) {
        F.AbsHeight = ToPixels(F.PrintHeight, F.DPI);
        PercentH();
        if (F.Aspect) {
          WidthFromHeight();
          PercentW();
        }
      } else if (F.PrintHeight > 0) {
        F.DPI = PixelsToDPI(F.AbsHeight, F.PrintHeight * 10);
      }
      // Mirrors the width case: the DPI may have changed, so the other print side is derived
      // again.
      F.PrintWidth = PrintCm(F.AbsWidth, F.DPI);
      break;
    case rsAspect:
      // Switching the option off changes no value. Switching it on lets the width lead and fits
      // the height to it.
      if (!F.Aspect) break;
      HeightFromWidth();
      F.PercentHeight = F.PercentWidth;
      // Scaled from the print width shown, not from the DPI: 800 x 600 pixels at 10 cm wide give
      // 7.5 cm. The test avoids dividing by zero.
      if (F.AbsWidth > 0) F.PrintHeight = F.AbsHeight * F.PrintWidth / F.AbsWidth;
      break;
  }
}

TVindral_ResampleDlg::TVindral_ResampleDlg(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Bild skalieren"));
  auto* Box = new QVBoxLayout(this);
  auto MakeEdit = [this](double Min, double Max, int Precision, int Length) {
    auto* E = new TQHNumEdit(this);
    E->SetMinValue(Min);
    E->SetMaxValue(Max);
    E->SetCheckMinValue(true);
    E->SetCheckMaxValue(true);
    E->SetPrecision(Precision);
    E->SetMaxLength(Length);
    return E;
  };
  // Builds one group with a width and a height field. A non-null Calc list also collects the
  // fields and their labels, for CalcClicked to enable or disable. The layout is returned so that
  // rows can be added below.
  auto Pair = [&](const QString& Title, TQHNumEdit* A, TQHNumEdit* B, std::vector<QWidget*>* Calc) {
    auto* G = new QGroupBox(Title, this);
    auto* L = new QGridLayout(G);
    auto* La = new QLabel(QStringLiteral("Breite:"), G);
    auto* Lb = new QLabel(QStringLiteral("x  Höhe:"), G);
    L->addWidget(La, 0, 0);
    L->addWidget(A, 0, 1);
    L->addWidget(Lb, 0, 2);
    L->addWidget(B, 0, 3);
    Box->addWidget(G);
    if (Calc) Calc->insert(Calc->end(), {La, Lb, A, B});
    return L;
  };
  edtAbsoluteWidth = MakeEdit(1, 10000, 0, 5);
  edtAbsoluteHeight = MakeEdit(1, 10000, 0, 5);
  edtPercentWidth = MakeEdit(1, 10000, 0, 3);
  edtPercentHeight = MakeEdit(1, 10000, 0, 3);
  edtPrintWidth = MakeEdit(0.01, 1000, 2, 5);
  edtPrintHeight = MakeEdit(0.01, 1000, 2, 5);
  edtPrintDPI = MakeEdit(1, 5000, 0, 4);
  Pair(QStringLiteral(" Größe in Pixel "), edtAbsoluteWidth, edtAbsoluteHeight, &FCalcControls);
  Pair(QStringLiteral(" Größe in Prozent "), edtPercentWidth, edtPercentHeight, &FCalcControls);
  // No list is passed, so print size and DPI stay editable when recalculation is off.
  QGridLayout* Print = Pair(QStringLiteral(" Tatsächliche Druckgröße in cm "), edtPrintWidth, edtPrintHeight, nullptr);
  Print->addWidget(new QLabel(QStringLiteral("DPI:"), this), 1, 0);
  Print->addWidget(edtPrintDPI, 1, 1);
  chkAspect = new QCheckBox(QStringLiteral("Seitenverhältnis beibehalten"), this);
  chkCalc = new QCheckBox(QStringLiteral("Bild neuberechnen"), this);
  cmbFilter = new QComboBox(this);
  // FilterIndex returns the position in this list and SetImage selects by position, so reordering
  // the entries changes what both mean.
  cmbFilter->addItems({"Keiner", "Triangle", "Hermite", "Bell", "BSpline", "Lanczos3", "Mitchell", "Nearest", "Linear",
                       "FastLinear", "Bilinear", "Bicubic"});
  auto* FilterRow = new QHBoxLayout;
  auto* FilterLabel = new QLabel(QStringLiteral("Filter:"), this);
  FilterRow->addWidget(FilterLabel);
  FilterRow->addWidget(cmbFilter, 1);
  Box->addWidget(chkAspect);
  Box->addWidget(chkCalc);
  Box->addLayout(FilterRow);
  FCalcControls.insert(FCalcControls.end(), {chkAspect, cmbFilter, FilterLabel});
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Box->addWidget(Buttons);

  chkAspect->setChecked(true);
  TResampleFields Design;
  Design.W0 = FW0;
  Design.H0 = FH0;
  ShowFields(Design);
  cmbFilter->setCurrentIndex(0);
  // chkCalc starts unchecked, so this disables the controls collected above. Aspect is already
  // checked, so no recalculation follows.
  CalcClicked();

  // OnChange fires for the user's typing and gauge only, never for the
  // values the linked fields are given, so nothing echoes.
  const std::pair<TQHNumEdit*, TResampleField> Links[] = {{edtAbsoluteWidth, rsAbsoluteWidth},
                                                          {edtAbsoluteHeight, rsAbsoluteHeight},
                                                          {edtPercentWidth, rsPercentWidth},
                                                          {edtPercentHeight, rsPercentHeight},
                                                          {edtPrintWidth, rsPrintWidth},
                                                          {edtPrintHeight, rsPrintHeight},
                                                          {edtPrintDPI, rsPrintDPI}};
  // The field is copied into each handler, as the loop variable is gone by the time the handler
  // runs.
  for (auto [Edit, Field] : Links) Edit->OnChange = [this, F = Field](QObject*) { Changed(F); };
  // The clicked signal comes from the user and not from setChecked, so code that sets a box must
  // call the follow-up itself, as CalcClicked does.
  connect(chkAspect, &QCheckBox::clicked, this, [this] { Changed(rsAspect); });
  connect(chkCalc, &QCheckBox::clicked, this, [this] { CalcClicked(); });
}

// Makes the given size the new 100 percent and fills every number field from it. The two check
// boxes keep their state.
void TVindral_ResampleDlg::SetImage(int Width, int Height, int Dpi) {
  FW0 = std::max(Width, 1);
  FH0 = std::max(Height, 1);
  TResampleFields F;
  F.W0 = FW0;
  F.H0 = FH0;
  F.AbsWidth = Width;
  F.AbsHeight = Height;
  F.PercentWidth = F.PercentHeight = 100;
  F.DPI = std::max(Dpi, 1);
  F.PrintWidth = PrintCm(Width, F.DPI);
  F.PrintHeight = PrintCm(Height, F.DPI);
  ShowFields(F);
  // Position 6 is Mitchell, counting from 0.
  cmbFilter->setCurrentIndex(6);
}

TResampleFields TVindral_ResampleDlg::Fields() {
  TResampleFields F;
  F.W0 = FW0;
  F.H0 = FH0;
  F.AbsWidth = edtAbsoluteWidth->AsInteger();
  F.AbsHeight = edtAbsoluteHeight->AsInteger();
  F.PercentWidth = edtPercentWidth->AsInteger();
  F.PercentHeight = edtPercentHeight->AsInteger();
  F.PrintWidth = edtPrintWidth->Value();
  F.PrintHeight = edtPrintHeight->Value();
  F.DPI = edtPrintDPI->AsInteger();
  F.Aspect = chkAspect->isChecked();
  F.Calc = chkCalc->isChecked();
  return F;
}

int TVindral_ResampleDlg::FilterIndex() const {
  return cmbFilter->currentIndex();
}

// Aspect and Calc in F are not transferred to the check boxes.
void TVindral_ResampleDlg::ShowFields(const TResampleFields& F) {
  edtAbsoluteWidth->SetValue(F.AbsWidth);
  edtAbsoluteHeight->SetValue(F.AbsHeight);
  edtPercentWidth->SetValue(F.PercentWidth);
  edtPercentHeight->SetValue(F.PercentHeight);
  edtPrintWidth->SetValue(F.PrintWidth);
  edtPrintHeight->SetValue(F.PrintHeight);
  edtPrintDPI->SetValue(F.DPI);
}

void TVindral_ResampleDlg::Changed(TResampleField Field) {
  TResampleFields F = Fields();
  ResampleFieldChanged(F, Field);
  // The field being typed in keeps its text; the others show the new values.
  TQHNumEdit* Own = nullptr;
  switch (Field) {
    case rsAbsoluteWidth:
      Own = edtAbsoluteWidth;
      break;
    case rsAbsoluteHeight:
      Own = edtAbsoluteHeight;
      break;
    case rsPercentWidth:
      Own = edtPercentWidth;
      break;
    case rsPercentHeight:
      Own = edtPercentHeight;
      break;
    case rsPrintWidth:
      Own = edtPrintWidth;
      break;
    case rsPrintHeight:
      Own = edtPrintHeight;
      break;
    case rsPrintDPI:
      Own = edtPrintDPI;
      break;
    // No edit field caused this change, so Own stays null and all the values are rewritten.
    case rsAspect:
      break;
  }
  const std::pair<TQHNumEdit*, double> Values[] = {{edtAbsoluteWidth, F.AbsWidth},
                                                   {edtAbsoluteHeight, F.AbsHeight},
                                                   {edtPercentWidth, F.PercentWidth},
                                                   {edtPercentHeight, F.PercentHeight},
                                                   {edtPrintWidth, F.PrintWidth},
                                                   {edtPrintHeight, F.PrintHeight},
                                                   {edtPrintDPI, F.DPI}};
  for (auto [Edit, V] : Values)
    if (Edit != Own) Edit->SetValue(V);
}

// Without recalculation the pixel count is fixed, so the pixel, percent, aspect and filter
// controls are disabled.
void TVindral_ResampleDlg::CalcClicked() {
  const bool On = chkCalc->isChecked();
  for (QWidget* W : FCalcControls) W->setEnabled(On);
  // Fixed pixels scale both print sides together, so Aspect is forced on, and Changed is called by
  // hand because setChecked does not emit clicked.
  if (!On && !chkAspect->isChecked()) {
    chkAspect->setChecked(true);
    Changed(rsAspect);
  }
}

}  // namespace vindral
