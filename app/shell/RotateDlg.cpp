/*
 * Shows a small copy of the picture turned by the chosen angle and gives the caller the angle,
 * antialiasing and colour through getters. SetImage must fill the preview before the dialog is
 * shown, because showEvent saves that picture as the undo state. A change of the angle or the
 * antialias box then makes UpdatePreview go back to this state and rotate afresh. The pipette
 * button switches the view between zooming or scrolling and picking a colour, and done stores the
 * settings.
 */
#include "app/shell/RotateDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/view/VUvidaZaDaze.h"
#include "foundation/controls/GammaPanel.h"
#include "foundation/controls/QHNumEdit.h"
#include "foundation/settings/SettingsTable.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/processing/RasterProc.h"

namespace vindral {

namespace {
const char* const kRotateArea = "Vindral\\Rotate";
constexpr int kPreviewWidth = 340, kPreviewHeight = 255;
constexpr int kViewCursor = 1779, kPickCursor = 1785;
}  // namespace

namespace {
// Ties the setting names to members of S for reading and writing alike, so both use the same
// names. The entries hold addresses into S, which must outlive the table.
std::vector<TSetting> RotateTable(TRotateSettings& S) {
  return {{"Antialias", &S.Antialias}, {"BackgroundColor", &S.BackgroundColor, Masked(0xFFFFFF)}};
}
}  // namespace

void ReadRotateSettings(TRotateSettings& S) {
  ReadSettingsRecord(kRotateArea, S, RotateTable);
}

void WriteRotateSettings(const TRotateSettings& S) {
  WriteSettingsRecord(kRotateArea, S, RotateTable);
}

TVindral_RotateDlg::TVindral_RotateDlg(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Bild drehen"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* L = new QGridLayout(this);
  RasterView = new VUvidaZaDaze(this);
  RasterView->setFixedSize(kPreviewWidth, kPreviewHeight);
  RasterView->SetBackgroundStyle(iebsChessboard);
  RasterView->SetMouseInteract(miZoom | miScroll);
  RasterView->SetCursorNumber(kViewCursor);
  RasterProc = new TRasterProc();
  RasterProc->SetAttachedRaster(RasterView);
  RasterProc->SetUndoLimit(9);
  // The undo state is saved by hand in showEvent. One saved at each rotation would make Undo
  // return to an already turned picture.
  RasterProc->SetAutoUndo(false);
  L->addWidget(RasterView, 0, 0, 1, 4);
  edtAngle = new TQHNumEdit(this);
  edtAngle->SetMinValue(0);
  edtAngle->SetMaxValue(359);
  edtAngle->SetCheckMinValue(true);
  edtAngle->SetCheckMaxValue(true);
  edtAngle->SetPrecision(3);
  edtAngle->SetMaxLength(7);
  L->addWidget(new QLabel(QStringLiteral("Winkel:"), this), 1, 0);
  L->addWidget(edtAngle, 1, 1);
  chkAntialias = new QCheckBox(QStringLiteral("Antialiasing"), this);
  L->addWidget(chkAntialias, 1, 2, 1, 2);
  GammaPanel = new TGammaPanel(this);
  GammaPanel->SetUseSecondColor(false);
  L->addWidget(GammaPanel, 2, 0, 1, 3);
  cmdColor = new QToolButton(this);
  cmdColor->setCheckable(true);
  cmdColor->setText(QStringLiteral("Pipette"));
  cmdColor->setToolTip(QStringLiteral("Farbe von Bild aufnehmen"));
  L->addWidget(cmdColor, 2, 3);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  L->addWidget(Buttons, 3, 0, 1, 4);

  edtAngle->OnChange = [this](QObject*) { UpdatePreview(); };
  connect(chkAntialias, &QCheckBox::clicked, this, [this] { UpdatePreview(); });
  connect(cmdColor, &QToolButton::toggled, this, [this] { ColorModeChanged(); });
  RasterView->OnMouseMove = [this](VUvidaZaDaze* V, Qt::KeyboardModifiers Shift, int X, int Y) {
    // ColorModeChanged sets the mouse mode to 0 while the pipette is on. A held button or modifier
    // key also stops the colour preview.
    if (V->MouseInteract() != 0 || Shift != Qt::NoModifier || QApplication::mouseButtons() != Qt::NoButton) return;
    TPxBitmap* B = V->IEBitmap();
    const int BX = V->XScr2Bmp(X), BY = V->YScr2Bmp(Y);
    // The pointer may be over the background around the fitted picture, where there is no pixel to
    // read.
    if (B && BX >= 0 && BY >= 0 && BX < B->Width() && BY < B->Height())
      GammaPanel->ShowPreviewColor(TRGBToColor(B->GetPixelAsRGB(BX, BY)));
  };
  RasterView->OnMouseUp = [this](VUvidaZaDaze* V, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
    if (V->MouseInteract() != 0 || Button != Qt::LeftButton || Shift != Qt::NoModifier) return;
    TPxBitmap* B = V->IEBitmap();
    const int BX = V->XScr2Bmp(X), BY = V->YScr2Bmp(Y);
    if (B && BX >= 0 && BY >= 0 && BX < B->Width() && BY < B->Height())
      GammaPanel->SetFirstColor(TRGBToColor(B->GetPixelAsRGB(BX, BY)));
  };
}

TVindral_RotateDlg::~TVindral_RotateDlg() {
  // RasterProc is no Qt child and is deleted by hand. RasterView goes later, with the dialog's
  // child widgets, so it is detached while it still exists.
  RasterProc->SetAttachedRaster(nullptr);
  delete RasterProc;
}

void TVindral_RotateDlg::SetImage(TPxBitmap& Source) {
  TPxBitmap* Preview = RasterView->IEBitmap();
  if (!Preview || Source.IsEmpty()) return;
  const int W = kPreviewWidth;
  // Keeps the aspect ratio at a fixed width of 340: 1600 x 1200 gives 255, while 4000 x 3 would
  // truncate to 0 and is raised to 1.
  const int H = std::max(1, static_cast<int>(int64_t(Source.Height()) * W / std::max(Source.Width(), 1)));
  TRasterProc Scaler;
  Scaler.SetAttachedBitmap(&Source);
  Scaler.ResampleTo(*Preview, W, H, rfNone);
  Scaler.SetAttachedBitmap(nullptr);
  RasterView->Update();
  RasterView->Fit();
}

double TVindral_RotateDlg::Angle() {
  return edtAngle->Value();
}

bool TVindral_RotateDlg::Antialias() const {
  return chkAntialias->isChecked();
}

TColor TVindral_RotateDlg::Color() const {
  return GammaPanel->FirstColor();
}

void TVindral_RotateDlg::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Once per opening: a return from another program must not take the
  // turned preview as the new starting picture.
  if (FOpened) return;
  FOpened = true;
  // The fields are filled before the undo state is saved, so a change reported here finds an undo
  // count of 0 and UpdatePreview returns.
  edtAngle->SetValue(0);
  TRotateSettings S;
  ReadRotateSettings(S);
  chkAntialias->setChecked(S.Antialias);
  GammaPanel->SetFirstColor(S.BackgroundColor);
  RasterProc->SaveUndo(ieuImage);
  // The preview is filled before the dialog is laid out; only now does the
  // view know its real size to fit the picture into.
  RasterView->Fit();
}

void TVindral_RotateDlg::UpdatePreview() {
  if (RasterProc->GetUndoCount() == 0) return;
  // Going back first makes the angle absolute: 10 and then 20 shows 20 degrees, not 30, and
  // rotation losses do not add up. This needs Undo to leave the saved state in place, as it is not
  // saved again.
  RasterProc->Undo(false);
  RasterProc->Rotate(edtAngle->Value(), chkAntialias->isChecked(), 0, GammaPanel->FirstColor());
  RasterView->Fit();
}

// Mouse mode 0 is what the mouse handlers in the constructor test for before they read a colour.
void TVindral_RotateDlg::ColorModeChanged() {
  if (cmdColor->isChecked()) {
    RasterView->SetCursorNumber(kPickCursor);
    RasterView->SetMouseInteract(0);
  } else {
    RasterView->SetCursorNumber(kViewCursor);
    RasterView->SetMouseInteract(miZoom | miScroll);
    GammaPanel->ShowPreviewColor(-1);
  }
}

// accept and reject both end here, so either way out stores the settings; the angle is not kept.
void TVindral_RotateDlg::done(int Result) {
  WriteRotateSettings({.Antialias = chkAntialias->isChecked(), .BackgroundColor = GammaPanel->FirstColor()});
  QDialog::done(Result);
}

}  // namespace vindral
