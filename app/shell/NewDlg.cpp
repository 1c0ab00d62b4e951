/*
 * Builds the dialog that asks for the size, resolution and background colour of a new image, and
 * turns the answers into pixels. The constructor fills the fields from the stored settings and the
 * destructor writes them back after OK. Range and decimals of the two size fields depend on unit
 * and resolution: SetLimits applies them, and TypeChanged also converts the numbers when the unit
 * changes.
 */
#include "app/shell/NewDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/controls/GammaPanel.h"
#include "foundation/controls/QHNumEdit.h"

namespace vindral {

namespace {
// 32767 pixels at 1 DPI in centimetres.
constexpr double kMaxCmAtOneDpi = 83228.18;
// The same limit in pixels: 32767 * 2.54 gives the 83228.18 above.
constexpr int kMaxPixels = 32767;
}  // namespace

TVindral_New::TVindral_New(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Neues Bild"));
  auto* Box = new QVBoxLayout(this);
  auto* Size = new QGroupBox(QStringLiteral(" Bildabmessungen "), this);
  auto* SizeForm = new QFormLayout(Size);
  edtWidth = new TQHNumEdit(Size);
  edtHeight = new TQHNumEdit(Size);
  cmbType = new QComboBox(Size);
  cmbType->addItems({QStringLiteral("Pixel"), QStringLiteral("cm")});
  edtDPI = new TQHNumEdit(Size);
  for (TQHNumEdit* E : {edtWidth, edtHeight}) {
    E->SetMinValue(1);
    E->SetCheckMinValue(true);
    E->SetCheckMaxValue(true);
  }
  edtDPI->SetMinValue(1);
  edtDPI->SetMaxValue(2540);
  edtDPI->SetCheckMinValue(true);
  edtDPI->SetCheckMaxValue(true);
  edtDPI->SetPrecision(0);
  edtDPI->SetMaxLength(4);
  SizeForm->addRow(QStringLiteral("Breite:"), edtWidth);
  SizeForm->addRow(QStringLiteral("Höhe:"), edtHeight);
  SizeForm->addRow(QStringLiteral("Einheit:"), cmbType);
  SizeForm->addRow(QStringLiteral("Auflösung (DPI):"), edtDPI);
  Box->addWidget(Size);
  auto* Props = new QGroupBox(QStringLiteral(" Bildeigenschaften "), this);
  auto* PropsForm = new QFormLayout(Props);
  GammaPanel = new TGammaPanel(Props);
  GammaPanel->SetUseSecondColor(false);
  PropsForm->addRow(QStringLiteral("Hintergrundfarbe:"), GammaPanel);
  Box->addWidget(Props);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Box->addWidget(Buttons);

  TNewImageSettings S;
  ReadNewImageSettings(S);
  // Unit and resolution go in first because SetLimits derives the range from them. Width and
  // height follow, so they meet the range of their own unit.
  FType = S.Type;
  cmbType->setCurrentIndex(S.Type);
  edtDPI->SetValue(S.DPI);
  SetLimits();
  edtWidth->SetValue(S.Width);
  edtHeight->SetValue(S.Height);
  GammaPanel->SetFirstColor(S.Color);
  // Connected only after the fields are filled: the stored numbers already fit the stored unit and
  // must not be converted.
  connect(cmbType, &QComboBox::currentIndexChanged, this, [this] { TypeChanged(); });
  edtDPI->OnChange = [this](QObject*) { SetLimits(); };
}

// Qt deletes the child widgets later, in the base class destructor, so the fields can still be
// read here.
TVindral_New::~TVindral_New() {
  if (result() != QDialog::Accepted) return;
  TNewImageSettings S;
  S.Width = edtWidth->Value();
  S.Height = edtHeight->Value();
  S.Type = cmbType->currentIndex();
  S.DPI = DPI();
  S.Color = Color();
  WriteNewImageSettings(S);
}

int TVindral_New::DPI() const {
  return edtDPI->AsInteger();
}

TColor TVindral_New::Color() const {
  return GammaPanel->FirstColor();
}

void TVindral_New::SetLimits() {
  // A resolution below 1 counts as 1, which keeps the division below defined.
  const int Dpi = std::max(DPI(), 1);
  for (TQHNumEdit* E : {edtWidth, edtHeight}) {
    if (cmbType->currentIndex() == 0) {
      E->SetPrecision(0);
      E->SetMaxValue(kMaxPixels);
      E->SetGaugeMaxValue(kMaxPixels);
    } else {
      E->SetPrecision(2);
      // At 300 DPI this allows 83228.18 / 300 = 277.43 cm, which is again 32767 pixels.
      E->SetMaxValue(kMaxCmAtOneDpi / Dpi);
      E->SetGaugeMaxValue(kMaxCmAtOneDpi / Dpi);
    }
  }
}

void TVindral_New::TypeChanged() {
  if (FConverting) return;
  FConverting = true;
  const int Dpi = std::max(DPI(), 1);
  const bool ToPixels = cmbType->currentIndex() == 0;
  // Both values are read before the new limits and decimals apply to both
  // fields, which would clamp or round the one still in the old unit.
  const double W = edtWidth->Value(), H = edtHeight->Value();
  SetLimits();
  if (ToPixels) {
    edtWidth->SetValue(CmToPixels(W, Dpi));
    edtHeight->SetValue(CmToPixels(H, Dpi));
  } else {
    // 300 pixels at 300 DPI become 300 * 2.54 / 300 = 2.54 cm.
    edtWidth->SetValue(W * 2.54 / Dpi);
    edtHeight->SetValue(H * 2.54 / Dpi);
  }
  FType = cmbType->currentIndex();
  FConverting = false;
}

bool TVindral_New::PixelSize(int& Width, int& Height) const {
  switch (cmbType->currentIndex()) {
    case 0:
      Width = static_cast<int>(edtWidth->Value());
      Height = static_cast<int>(edtHeight->Value());
      return true;
    case 1:
      Width = CmToPixels(edtWidth->Value(), DPI());
      Height = CmToPixels(edtHeight->Value(), DPI());
      return true;
    // Without a selected unit (index -1) Width and Height stay as the caller set them.
    default:
      return false;
  }
}

}  // namespace vindral
