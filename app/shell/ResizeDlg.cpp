/*
 * Links the edits and boxes of the canvas size dialog, so that a change in one recomputes the
 * values that depend on it. An edit or click goes to Changed, which reads the controls into a
 * TResizeFields, lets ResizeFieldChanged do the arithmetic and writes the result back. That
 * arithmetic and ResizeOffset work on the plain struct and need no window. SetImage comes first,
 * since the picture size it stores is the base of the margins and the aspect ratio.
 */
#include "app/shell/ResizeDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/controls/QHNumEdit.h"

namespace vindral {

// On an axis that is not centred, Left + W0 + Right stays equal to Width, and Top + H0 + Bottom to
// Height. A size change on a centred axis leaves the margins as they were, because ResizeOffset
// does not read them then. With W0 640, Width 800 and Left 100, Right becomes 60; a canvas smaller
// than the picture gives negative margins.
void ResizeFieldChanged(TResizeFields& F, TResizeField Field) {
  // At least 1, so that the divisions below work even with the default size of 0; the margins
  // still use W0 and H0 as they are.
  const int W0 = std::max(F.W0, 1), H0 = std::max(F.H0, 1);
  auto FixRight = [&] { F.Right = F.Width - F.W0 - F.Left; };
  auto FixBottom = [&] { F.Bottom = F.Height - F.H0 - F.Top; };
  switch (Field) {
    case rzWidth:
      if (!F.Horizontal) FixRight();
      if (F.Aspect) {
        // The product is taken in 64 bits and the quotient truncated: 640 x 480 at a new width of
        // 801 gives 600, not 600.75. The bottom margin can follow only once the new height is
        // known.
        F.Height = static_cast<int>(int64_t(F.Width) * H0 / W0);
        if (!F.Vertical) FixBottom();
      }
      break;
    case rzHeight:
      if (!F.Vertical) FixBottom();
      if (F.Aspect) {
        F.Width = static_cast<int>(int64_t(F.Height) * W0 / H0);
        if (!F.Horizontal) FixRight();
      }
      break;
    case rzLeft:
      FixRight();
      break;
    case rzRight:
      F.Left = F.Width - F.W0 - F.Right;
      break;
    case rzTop:
      FixBottom();
      break;
    case rzBottom:
      F.Top = F.Height - F.H0 - F.Bottom;
      break;
    case rzAspect:
      if (F.Aspect) {
        F.Height = static_cast<int>(int64_t(F.Width) * H0 / W0);
        if (!F.Vertical) FixBottom();
      }
      break;
    case rzHorizontal:
      // When centring ends, Left still holds its earlier value, and Right is worked out anew for
      // the Width reached meanwhile.
      if (!F.Horizontal) FixRight();
      break;
    case rzVertical:
      if (!F.Vertical) FixBottom();
      break;
  }
}

void ResizeOffset(const TResizeFields& F, int& X, int& Y) {
  // Half the surplus, rounded toward zero: 640 in 801 gives 80, and 640 in 600 gives -20, so the
  // picture then starts outside the canvas.
  X = F.Horizontal ? (F.Width - F.W0) / 2 : F.Left;
  Y = F.Vertical ? (F.Height - F.H0) / 2 : F.Top;
}

TVindral_ResizeDlg::TVindral_ResizeDlg(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Bildgröße"));
  auto* Box = new QVBoxLayout(this);
  auto MakeEdit = [this](double Min, double Max) {
    auto* E = new TQHNumEdit(this);
    E->SetMinValue(Min);
    E->SetMaxValue(Max);
    E->SetCheckMinValue(true);
    E->SetCheckMaxValue(true);
    E->SetPrecision(0);
    return E;
  };
  auto* Size = new QGroupBox(QStringLiteral(" Abmessungen (Pixel) "), this);
  auto* SL = new QGridLayout(Size);
  edtWidth = MakeEdit(1, 10000);
  edtHeight = MakeEdit(1, 10000);
  lblWidth = new QLabel(Size);
  lblHeight = new QLabel(Size);
  SL->addWidget(new QLabel(QStringLiteral("Neue Breite:"), Size), 0, 0);
  SL->addWidget(edtWidth, 0, 1);
  SL->addWidget(new QLabel(QStringLiteral("Aktuelle Breite:"), Size), 0, 2);
  SL->addWidget(lblWidth, 0, 3);
  SL->addWidget(new QLabel(QStringLiteral("Neue Höhe:"), Size), 1, 0);
  SL->addWidget(edtHeight, 1, 1);
  SL->addWidget(new QLabel(QStringLiteral("Aktuelle Höhe:"), Size), 1, 2);
  SL->addWidget(lblHeight, 1, 3);
  chkAspect = new QCheckBox(QStringLiteral("Seitenverhältnis beibehalten"), Size);
  SL->addWidget(chkAspect, 2, 0, 1, 4);
  Box->addWidget(Size);
  auto* Place = new QGroupBox(QStringLiteral(" Plazierung "), this);
  auto* PL = new QGridLayout(Place);
  chkHorizontal = new QCheckBox(QStringLiteral("Horizontal zentrieren"), Place);
  chkVertikal = new QCheckBox(QStringLiteral("Vertikal zentrieren"), Place);
  edtLeft = MakeEdit(-10000, 10000);
  edtRight = MakeEdit(-10000, 10000);
  edtTop = MakeEdit(-10000, 10000);
  edtBottom = MakeEdit(-10000, 10000);
  PL->addWidget(chkHorizontal, 0, 0, 1, 4);
  PL->addWidget(new QLabel(QStringLiteral("Links:"), Place), 1, 0);
  PL->addWidget(edtLeft, 1, 1);
  PL->addWidget(new QLabel(QStringLiteral("Rechts:"), Place), 1, 2);
  PL->addWidget(edtRight, 1, 3);
  PL->addWidget(chkVertikal, 2, 0, 1, 4);
  PL->addWidget(new QLabel(QStringLiteral("Oben:"), Place), 3, 0);
  PL->addWidget(edtTop, 3, 1);
  PL->addWidget(new QLabel(QStringLiteral("Unten:"), Place), 3, 2);
  PL->addWidget(edtBottom, 3, 3);
  Box->addWidget(Place);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Box->addWidget(Buttons);

  chkHorizontal->setChecked(true);
  chkVertikal->setChecked(true);
  for (TQHNumEdit* E : {edtLeft, edtRight, edtTop, edtBottom}) E->setEnabled(false);
  const std::pair<TQHNumEdit*, TResizeField> Links[] = {{edtWidth, rzWidth}, {edtHeight, rzHeight},
                                                        {edtLeft, rzLeft},   {edtRight, rzRight},
                                                        {edtTop, rzTop},     {edtBottom, rzBottom}};
  // Each handler keeps its own copy of the enum value, since the loop's bindings are gone when an
  // edit later reports a change.
  for (auto [Edit, Field] : Links) Edit->OnChange = [this, F = Field](QObject*) { Changed(F); };
  // clicked comes from the user, not from setChecked, so code that sets a box starts no
  // recalculation.
  connect(chkAspect, &QCheckBox::clicked, this, [this] { Changed(rzAspect); });
  connect(chkHorizontal, &QCheckBox::clicked, this, [this] { Changed(rzHorizontal); });
  connect(chkVertikal, &QCheckBox::clicked, this, [this] { Changed(rzVertical); });
}

void TVindral_ResizeDlg::SetImage(int Width, int Height) {
  // Stored before the edits are written, because Changed reads this size through Fields.
  FW0 = Width;
  FH0 = Height;
  edtWidth->SetValue(Width);
  edtHeight->SetValue(Height);
  lblWidth->setText(QString::number(Width));
  lblHeight->setText(QString::number(Height));
}

TResizeFields TVindral_ResizeDlg::Fields() {
  TResizeFields F;
  F.W0 = FW0;
  F.H0 = FH0;
  F.Width = edtWidth->AsInteger();
  F.Height = edtHeight->AsInteger();
  F.Left = edtLeft->AsInteger();
  F.Right = edtRight->AsInteger();
  F.Top = edtTop->AsInteger();
  F.Bottom = edtBottom->AsInteger();
  F.Aspect = chkAspect->isChecked();
  F.Horizontal = chkHorizontal->isChecked();
  F.Vertical = chkVertikal->isChecked();
  return F;
}

void TVindral_ResizeDlg::ShowFields(const TResizeFields& F) {
  edtLeft->setEnabled(!F.Horizontal);
  edtRight->setEnabled(!F.Horizontal);
  edtTop->setEnabled(!F.Vertical);
  edtBottom->setEnabled(!F.Vertical);
}

void TVindral_ResizeDlg::Changed(TResizeField Field) {
  TResizeFields F = Fields();
  ResizeFieldChanged(F, Field);
  // The order must match the first six values of TResizeField, because the field number serves as
  // the index: rzTop is 4 and Values[4] is edtTop. A click on a box gives Own -1, and then all six
  // edits are written.
  const std::pair<TQHNumEdit*, int> Values[] = {{edtWidth, F.Width}, {edtHeight, F.Height}, {edtLeft, F.Left},
                                                {edtRight, F.Right}, {edtTop, F.Top},       {edtBottom, F.Bottom}};
  // The field being typed in keeps its text.
  const int Own = Field <= rzBottom ? Field : -1;
  for (int I = 0; I < 6; ++I)
    if (I != Own) Values[I].first->SetValue(Values[I].second);
  ShowFields(F);
}

}  // namespace vindral
