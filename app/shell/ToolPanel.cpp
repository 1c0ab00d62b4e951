/*
 * Builds the pen band of the tool panel and passes values both ways. Load puts a tool's settings
 * and enabled states into the controls; a user's change leaves through the On... callbacks, which
 * may be unset. Both paths share FLoading, which silences the callbacks while Load fills the
 * controls. Until the first Load every control is disabled.
 */
#include "app/shell/ToolPanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <cmath>

#include "app/paint/BrushTip.h"
#include "foundation/controls/QHNumEdit.h"

namespace vindral {

// The list index is the method number that OnMethodChange reports and Load takes from S.Method.
// Reordering the names changes what a number means, and a longer list needs a higher upper limit
// in Load.
const QStringList& MethodNames() {
  static const QStringList Names = {QStringLiteral("Normal"),
                                    QStringLiteral("Abdunkeln"),
                                    QStringLiteral("Multiplizieren"),
                                    QStringLiteral("Aufhellen"),
                                    QStringLiteral("Neg. multiplizier."),
                                    QStringLiteral("Differenz"),
                                    QStringLiteral("Ausschluss"),
                                    QStringLiteral("Negativ"),
                                    QStringLiteral("Überlagern"),
                                    QStringLiteral("Hartes Licht"),
                                    QStringLiteral("Weiches Licht"),
                                    QStringLiteral("Farbton"),
                                    QStringLiteral("Sättigung"),
                                    QStringLiteral("Farbe"),
                                    QStringLiteral("Luminanz")};
  return Names;
}

namespace {

// The shape's picture: its tip at 14 pixels, black on white.
QIcon ShapeIcon(int Shape) {
  TPxMask Tip;
  BuildBrushTip(Tip, 14, Shape, 255, 11);
  QImage Image(Tip.Width(), Tip.Height(), QImage::Format_RGB32);
  for (int Y = 0; Y < Tip.Height(); ++Y)
    for (int X = 0; X < Tip.Width(); ++X) {
      // Inverts the tip value: 255 becomes black, 0 white, and 200 the grey 55.
      const int V = 255 - Tip.GetPixel(X, Y);
      Image.setPixel(X, Y, qRgb(V, V, V));
    }
  return QIcon(QPixmap::fromImage(Image));
}

// An edit without decimals whose two limits are both switched on. The limits given here are
// starting values and can be replaced later, as Load does for the width.
TQHNumEdit* NumEdit(int Lo, int Hi) {
  auto* E = new TQHNumEdit;
  E->SetPrecision(0);
  E->SetMinValue(Lo);
  E->SetMaxValue(Hi);
  E->SetCheckMinValue(true);
  E->SetCheckMaxValue(true);
  return E;
}

}  // namespace

TToolPanel::TToolPanel(QWidget* Parent) : QWidget(Parent) {
  auto* Grid = new QGridLayout(this);
  Grid->setContentsMargins(4, 0, 4, 0);
  lblWidth = new QLabel(QStringLiteral("Breite:"));
  edtWidth = NumEdit(1, 255);
  edtWidth->setObjectName(QStringLiteral("edtWidth"));
  edtWidth->setToolTip(QStringLiteral("Toleranz für Farbbereich auswählen (0=niedrigste, 255=höchste)"));
  lblPeak = new QLabel(QStringLiteral("Form:"));
  cmbPeak = new QComboBox;
  cmbPeak->setObjectName(QStringLiteral("cmbPeak"));
  // The item index is the shape number passed to BuildBrushTip, so the entries carry a picture and
  // no text.
  for (int I = 0; I < 4; ++I) cmbPeak->addItem(ShapeIcon(I), QString());
  lblDensity = new QLabel(QStringLiteral("Deckkraft:"));
  edtDensity = NumEdit(0, 255);
  edtDensity->setObjectName(QStringLiteral("edtDensity"));
  lblMethod = new QLabel(QStringLiteral("Methode:"));
  cmbMethod = new QComboBox;
  cmbMethod->setObjectName(QStringLiteral("cmbMethod"));
  cmbMethod->addItems(MethodNames());
  Grid->addWidget(lblWidth, 0, 0);
  Grid->addWidget(edtWidth, 0, 1);
  Grid->addWidget(lblPeak, 1, 0);
  Grid->addWidget(cmbPeak, 1, 1);
  Grid->addWidget(lblDensity, 2, 0);
  Grid->addWidget(edtDensity, 2, 1);
  Grid->addWidget(lblMethod, 3, 0);
  Grid->addWidget(cmbMethod, 3, 1);
  auto* Buttons = new QHBoxLayout;
  // Pointers to the four members let one loop create the buttons and fill the fields. The loop
  // index is also the channel number given to OnChannelChange, so both arrays must stay in the
  // order R, G, B, A.
  QToolButton** Slots[4] = {&cmdRed, &cmdGreen, &cmdBlue, &cmdAlpha};
  const char* Names[4] = {"R", "G", "B", "A"};
  for (int I = 0; I < 4; ++I) {
    auto* B = new QToolButton;
    B->setText(QString::fromLatin1(Names[I]));
    B->setObjectName(QStringLiteral("cmd%1").arg(QString::fromLatin1(Names[I])));
    B->setCheckable(true);
    // Checked before the signal is connected, so the initial state is not reported.
    B->setChecked(true);
    Buttons->addWidget(B);
    *Slots[I] = B;
    connect(B, &QToolButton::toggled, this, [this, I](bool Down) {
      if (!FLoading && OnChannelChange) OnChannelChange(I, Down);
    });
  }
  Grid->addLayout(Buttons, 4, 0, 1, 2);

  // The width is cut to a whole number while the density below is rounded: 7.9 is reported as
  // width 7 but as density 8.
  edtWidth->OnChange = [this](QObject*) {
    if (!FLoading && OnWidthChange) OnWidthChange(static_cast<int>(std::trunc(edtWidth->Value())));
  };
  edtDensity->OnChange = [this](QObject*) {
    if (!FLoading && OnDensityChange) OnDensityChange(static_cast<int>(std::nearbyint(edtDensity->Value())));
  };
  // Fires for changes made by code as well as by the user, which is why the handlers test
  // FLoading.
  connect(cmbPeak, &QComboBox::currentIndexChanged, this, [this](int I) {
    if (!FLoading && OnPeakChange) OnPeakChange(I);
  });
  connect(cmbMethod, &QComboBox::currentIndexChanged, this, [this](int I) {
    if (!FLoading && OnMethodChange) OnMethodChange(I);
  });
  for (QWidget* W : std::initializer_list<QWidget*>{lblWidth, edtWidth, lblPeak, cmbPeak, lblDensity, edtDensity,
                                                    lblMethod, cmbMethod, cmdRed, cmdGreen, cmdBlue, cmdAlpha})
    W->setEnabled(false);
}

// FLoading has to be set before the first control changes and cleared after the last. An early
// return added in between would leave the panel silent for good.
void TToolPanel::Load(const TToolSettings& S, const TPenBandState& State) {
  FLoading = true;
  // A stored number outside the list is pulled to its nearest end, so 7 selects shape 3 and -1
  // selects shape 0.
  cmbPeak->setCurrentIndex(std::clamp(S.Peak, 0, 3));
  edtDensity->SetValue(S.Density);
  cmbMethod->setCurrentIndex(std::clamp(S.Method, 0, 14));
  cmdRed->setChecked(S.ChangeR);
  cmdGreen->setChecked(S.ChangeG);
  cmdBlue->setChecked(S.ChangeB);
  cmdAlpha->setChecked(S.ChangeA);
  lblWidth->setText(State.WidthCaption);
  // For a tool without a width the edit keeps its previous number and limits and is merely
  // disabled further down.
  if (State.Width) {
    // The new limits first: a tolerance of 0 must not meet a width's minimum of 1.
    edtWidth->SetMinValue(State.Min);
    edtWidth->SetMaxValue(State.Max);
    edtWidth->SetValue(State.Value);
  }
  lblWidth->setEnabled(State.Width);
  edtWidth->setEnabled(State.Width);
  lblPeak->setEnabled(State.Shape);
  cmbPeak->setEnabled(State.Shape);
  lblDensity->setEnabled(State.Density);
  edtDensity->setEnabled(State.Density);
  lblMethod->setEnabled(State.Method);
  cmbMethod->setEnabled(State.Method);
  for (QToolButton* B : {cmdRed, cmdGreen, cmdBlue, cmdAlpha}) B->setEnabled(State.Channels);
  FLoading = false;
}

}  // namespace vindral
