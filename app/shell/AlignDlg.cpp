/*
 * Straightens a picture by a line the user lays over it. The constructor builds the controls and
 * ties the processor to the view; the first showEvent restores the settings, places the line and
 * enters line mode. AdjustClick reads the line's ends, has AlignTurnAngle turn them into degrees
 * and rotates the view's own bitmap, with an undo entry saved beforehand that UndoClick takes
 * back. The checked tool button decides what the mouse does: drag the line, move the view, or pick
 * the background colour that AdjustClick passes to the rotation. Leaving the dialog goes through
 * done, which stores the settings.
 */
#include "app/shell/AlignDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "app/shell/RasterVect.h"
#include "foundation/controls/GammaPanel.h"
#include "foundation/settings/SettingsTable.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/processing/RasterProc.h"

namespace vindral {

namespace {
const char* const kAdjustArea = "Vindral\\Adjust";
constexpr int kViewCursor = 1779, kPickCursor = 1785;

// The result doubles as the row in cmbColor, because the constructor fills the box in table order.
// A colour outside the table gives -1, which callers must catch before indexing.
int IndexOfLineColor(TColor Color) {
  for (int I = 0; I < 16; ++I)
    if (AdjustLineColors[I].Color == Color) return I;
  return -1;
}
}  // namespace

// Red sits in the lowest byte: 0x0000FF is "Rot" and 0xFF0000 is "Blau". The count 16 is repeated
// in IndexOfLineColor and LineColor, so a change of length has to be made there too.
const TNamedColor AdjustLineColors[16] = {{0x000000, "Schwarz"}, {0x000080, "Kastanienbraun"}, {0x008000, "Grün"},
                                          {0x008080, "Oliv"},    {0x800000, "Marineblau"},     {0x800080, "Violett"},
                                          {0x808000, "Petrol"},  {0x808080, "Grau"},           {0xC0C0C0, "Silber"},
                                          {0x0000FF, "Rot"},     {0x00FF00, "Hellgrün"},       {0x00FFFF, "Gelb"},
                                          {0xFF0000, "Blau"},    {0xFF00FF, "Fuchsia"},        {0xFFFF00, "Aquamarin"},
                                          {0xFFFFFF, "Weiß"}};

namespace {
// A line colour outside the list is damaged and keeps the one shown.
std::vector<TSetting> AdjustTable(TAdjustSettings& S) {
  // The entries point into S, and reading and writing share this one table, so a key cannot be
  // read under one name and stored under another.
  return {{"Antialias", &S.Antialias},
          {"LineColor", &S.LineColor, AcceptedBy([](int Color) { return IndexOfLineColor(Color) >= 0; })},
          {"BackgroundColor", &S.BackgroundColor, Masked(0xFFFFFF)}};
}
}  // namespace

void ReadAdjustSettings(TAdjustSettings& S) {
  ReadSettingsRecord(kAdjustArea, S, AdjustTable);
}

void WriteAdjustSettings(const TAdjustSettings& S) {
  WriteSettingsRecord(kAdjustArea, S, AdjustTable);
}

// Example: (0, 0) to (100, 10) falls to the right on the screen, so its own angle is -5.71. Made
// level it needs 0 + 5.71 = 5.71 degrees. Made upright it gives 90 + 5.71 = 95.71, which is over
// 90 and becomes -84.29, the shorter way round.
double AlignTurnAngle(int X1, int Y1, int X2, int Y2, bool Vertical) {
  // Both ends on one point define no angle; 0 makes AdjustClick leave the picture unturned.
  if (X1 == X2 && Y1 == Y2) return 0;
  // The line's own angle, counter-clockwise positive on the screen.
  const double Line = std::atan2(double(Y1) - Y2, double(X2) - X1) * 180 / std::numbers::pi;
  double Turn = (Vertical ? 90.0 : 0.0) - Line;
  // A line has no direction: half turns are the same line.
  Turn = std::fmod(Turn, 180.0);
  // Exactly -90 moves to +90. An upright line to be made level thus turns the same way whether it
  // was drawn upwards (-90) or downwards (+90).
  if (Turn <= -90) Turn += 180;
  if (Turn > 90) Turn -= 180;
  // Clears rounding residue and negative zero, since AdjustClick compares with exactly 0 to skip
  // the rotation. A level line drawn from right to left, for instance, arrives here as -0.0.
  if (std::fabs(Turn) < 1e-9) Turn = 0;
  return Turn;
}

TVindral_AdjustDlg::TVindral_AdjustDlg(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Bild ausrichten"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* Box = new QHBoxLayout(this);
  auto* Left = new QVBoxLayout;
  auto* Tools = new QHBoxLayout;
  // Auto-exclusive buttons with the same parent form one group in Qt, so checking one unchecks the
  // others. The mouse handlers rely on this when they ask cmdColor alone.
  auto MakeTool = [this, Tools](const QString& Text, const QString& Hint) {
    auto* B = new QToolButton(this);
    B->setText(Text);
    B->setToolTip(Hint);
    B->setCheckable(true);
    B->setAutoExclusive(true);
    Tools->addWidget(B);
    return B;
  };
  cmdSelect = MakeTool(QStringLiteral("Linie"), QStringLiteral("Ausrichtungslinie plazieren"));
  cmdZoom = MakeTool(QStringLiteral("Zoom"), QStringLiteral("Bildausschnitt zoomen/verschieben"));
  cmdColor = MakeTool(QStringLiteral("Pipette"), QStringLiteral("Farbe von Bild aufnehmen"));
  Tools->addStretch(1);
  Left->addLayout(Tools);
  RasterVect = new TRasterVect(this);
  RasterVect->setFixedSize(340, 255);
  RasterVect->SetBackground(0xFFFFFF);
  RasterVect->SetBackgroundStyle(iebsChessboard);
  Left->addWidget(RasterVect);
  RasterProc = new TRasterProc();
  RasterProc->SetAttachedRaster(RasterVect);
  RasterProc->SetUndoLimit(9);
  // AdjustClick saves its undo entry itself, so the processor is told not to add its own.
  RasterProc->SetAutoUndo(false);
  auto* Row = new QHBoxLayout;
  chkAntialias = new QCheckBox(QStringLiteral("Antialiasing"), this);
  cmbColor = new QComboBox(this);
  for (const TNamedColor& C : AdjustLineColors) {
    QPixmap Swatch(12, 12);
    // Takes the TColor apart from the low byte up: red, green, blue.
    Swatch.fill(QColor(C.Color & 0xFF, (C.Color >> 8) & 0xFF, (C.Color >> 16) & 0xFF));
    cmbColor->addItem(QIcon(Swatch), QString::fromUtf8(C.Name));
  }
  Row->addWidget(chkAntialias);
  Row->addWidget(new QLabel(QStringLiteral("Linienfarbe:"), this));
  Row->addWidget(cmbColor);
  Left->addLayout(Row);
  GammaPanel = new TGammaPanel(this);
  GammaPanel->SetUseSecondColor(false);
  Left->addWidget(GammaPanel);
  Box->addLayout(Left);
  auto* Right = new QVBoxLayout;
  auto MakeButton = [this, Right](const QString& Text, const QString& Hint) {
    auto* B = new QPushButton(Text, this);
    B->setToolTip(Hint);
    Right->addWidget(B);
    return B;
  };
  cmdAdjustH = MakeButton(QStringLiteral("&Horizontal ausrichten"),
                          QStringLiteral("Bild mittels Ausrichtungslinie horizontal ausrichten"));
  cmdAdjustV = MakeButton(QStringLiteral("&Vertikal ausrichten"),
                          QStringLiteral("Bild mittels Ausrichtungslinie vertikal ausrichten"));
  cmdUndo = MakeButton(QStringLiteral("Rückgängig"), QStringLiteral("Letzte Ausrichtung zurücknehmen"));
  cmdUndo->setEnabled(false);
  Right->addStretch(1);
  cmdOK = MakeButton(QStringLiteral("OK"), QString());
  cmdCancel = MakeButton(QStringLiteral("Abbrechen"), QString());
  cmdAutomatic = MakeButton(QStringLiteral("Automatisch (nur bei Text)"), QString());
  cmdOK->setDefault(true);
  Box->addLayout(Right);

  cmdSelect->setChecked(true);
  // Qt emits clicked for the user's click and not for setChecked, so the mode methods can check
  // their own button without being called again.
  connect(cmdSelect, &QToolButton::clicked, this, [this] { SelectMode(); });
  connect(cmdZoom, &QToolButton::clicked, this, [this] { ZoomMode(); });
  connect(cmdColor, &QToolButton::clicked, this, [this] { ColorMode(); });
  connect(cmdAdjustH, &QPushButton::clicked, this, [this] { AdjustClick(false); });
  connect(cmdAdjustV, &QPushButton::clicked, this, [this] { AdjustClick(true); });
  connect(cmdUndo, &QPushButton::clicked, this, [this] { UndoClick(); });
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Ends through the done override like OK and Cancel, so the settings are stored here as well.
  connect(cmdAutomatic, &QPushButton::clicked, this, [this] { done(mrAutomatic); });
  // Fires when the user picks a row, not when showEvent sets the index. FLine is negative until
  // the line exists, and then there is nothing to recolour.
  connect(cmbColor, &QComboBox::activated, this, [this] {
    if (FLine >= 0) {
      RasterVect->Objects().SetObjPenColor(FLine, LineColor());
      RasterVect->Invalidate();
    }
  });
  RasterVect->OnMouseMove = [this](VUvidaZaDaze*, Qt::KeyboardModifiers Shift, int X, int Y) {
    MouseMove(Shift, X, Y);
  };
  RasterVect->OnMouseUp = [this](VUvidaZaDaze*, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
    MouseUp(Button, Shift, X, Y);
  };
}

TVindral_AdjustDlg::~TVindral_AdjustDlg() {
  // The view is a child widget and is destroyed after this body, whereas the processor has no Qt
  // parent and must be deleted by hand, detached first.
  RasterProc->SetAttachedRaster(nullptr);
  delete RasterProc;
}

// Call this before the dialog is shown: showEvent works out the line's place from the bitmap it
// finds then.
void TVindral_AdjustDlg::SetImage(TPxBitmap& Source) {
  TPxBitmap* Own = RasterVect->IEBitmap();
  if (!Own) return;
  Own->Assign(&Source);
  RasterVect->Update();
  RasterVect->Fit();
}

bool TVindral_AdjustDlg::Antialias() const {
  return chkAntialias->isChecked();
}

TColor TVindral_AdjustDlg::BackgroundColor() const {
  return GammaPanel->FirstColor();
}

TColor TVindral_AdjustDlg::LineColor() const {
  const int I = cmbColor->currentIndex();
  // Without a valid row the answer is 255, red, the same as the default in TAdjustSettings.
  return I >= 0 && I < 16 ? AdjustLineColors[I].Color : 255;
}

void TVindral_AdjustDlg::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // One line per opening: coming back from another program keeps the
  // line the user has laid.
  if (FOpened) return;
  FOpened = true;
  TAdjustSettings S;
  ReadAdjustSettings(S);
  chkAntialias->setChecked(S.Antialias);
  // A colour that is not in the table would give -1 and leave the box empty; it selects row 0
  // instead.
  cmbColor->setCurrentIndex(std::max(IndexOfLineColor(S.LineColor), 0));
  GammaPanel->SetFirstColor(S.BackgroundColor);
  TPxBitmap* B = RasterVect->IEBitmap();
  const int W = B ? B->Width() : 0, H = B ? B->Height() : 0;
  TPxVectModel& M = RasterVect->Objects();
  // The attributes are written to index -1 before AddNewObject creates the line, and the handle it
  // returns is kept for later colour changes.
  M.SetObjBeginShape(-1, 1);
  M.SetObjEndShape(-1, 2);
  M.SetObjPenColor(-1, LineColor());
  M.SetObjKind(-1, ievkLINE);
  // The line covers the middle fifth at half height: a 500 x 300 picture gives x 200 to 299 at y
  // 150. The max keeps the end from falling left of the start when the width is below 5.
  M.SetObjRect(-1, (W / 5) * 2, H / 2, (W / 5) * 2 + std::max(W / 5 - 1, 0), H / 2);
  FLine = M.AddNewObject();
  M.SelectObject(-2);
  // The picture is filled before the dialog is laid out; only now does the
  // view know its real size to fit the picture into.
  RasterVect->Fit();
  RasterVect->Invalidate();
  SelectMode();
}

void TVindral_AdjustDlg::SelectMode() {
  cmdSelect->setChecked(true);
  RasterVect->SetCursorNumber(kPickCursor);
  RasterVect->SetMouseInteract(0);
  // The line is laid by dragging its grips.
  RasterVect->SetVectorInteract(mviEditObjects);
  // Takes away the colour the pipette last previewed; ColorMode leaves the preview to MouseMove.
  GammaPanel->ShowPreviewColor(-1);
}

void TVindral_AdjustDlg::ZoomMode() {
  cmdZoom->setChecked(true);
  RasterVect->SetCursorNumber(kViewCursor);
  RasterVect->SetMouseInteract(miZoom | miScroll);
  RasterVect->SetVectorInteract(0);
  GammaPanel->ShowPreviewColor(-1);
}

void TVindral_AdjustDlg::ColorMode() {
  cmdColor->setChecked(true);
  RasterVect->SetCursorNumber(kPickCursor);
  RasterVect->SetMouseInteract(0);
  RasterVect->SetVectorInteract(0);
}

void TVindral_AdjustDlg::AdjustClick(bool Vertical) {
  const TPxVObject* Line = RasterVect->Objects().GetObj(-2);
  if (!Line) return;
  // Has to come before Rotate, as the entry must hold the unturned picture.
  RasterProc->SaveUndo(ieuImage);
  cmdUndo->setEnabled(RasterProc->GetUndoCount() > 0);
  const double Turn = AlignTurnAngle(Line->X1, Line->Y1, Line->X2, Line->Y2, Vertical);
  if (Turn != 0) RasterProc->Rotate(Turn, chkAntialias->isChecked(), 0, GammaPanel->FirstColor());
  // Turning can change the picture's measurements, so it is fitted into the view again.
  RasterVect->Fit();
}

void TVindral_AdjustDlg::UndoClick() {
  if (RasterProc->GetUndoCount() == 0) return;
  RasterProc->Undo(false);
  // Drops the entry just restored, so that the next click reaches the try before it.
  RasterProc->ClearNewestUndo();
  RasterVect->Fit();
  cmdUndo->setEnabled(RasterProc->GetUndoCount() > 0);
}

void TVindral_AdjustDlg::MouseMove(Qt::KeyboardModifiers Shift, int X, int Y) {
  // Previews while hovering with the pipette; a held button or modifier key means some other
  // gesture.
  if (!cmdColor->isChecked() || Shift != Qt::NoModifier || QApplication::mouseButtons() != Qt::NoButton) return;
  TPxBitmap* B = RasterVect->IEBitmap();
  const int BX = RasterVect->XScr2Bmp(X), BY = RasterVect->YScr2Bmp(Y);
  // The view can show area beside the picture, so the position is checked before the pixel is
  // read.
  if (B && BX >= 0 && BY >= 0 && BX < B->Width() && BY < B->Height())
    GammaPanel->ShowPreviewColor(TRGBToColor(B->GetPixelAsRGB(BX, BY)));
}

void TVindral_AdjustDlg::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  // The colour is taken on release of the left button, from the pixel then under the pointer.
  if (!cmdColor->isChecked() || Button != Qt::LeftButton || Shift != Qt::NoModifier) return;
  TPxBitmap* B = RasterVect->IEBitmap();
  const int BX = RasterVect->XScr2Bmp(X), BY = RasterVect->YScr2Bmp(Y);
  if (B && BX >= 0 && BY >= 0 && BX < B->Width() && BY < B->Height())
    GammaPanel->SetFirstColor(TRGBToColor(B->GetPixelAsRGB(BX, BY)));
}

// QDialog's accept and reject both end here, so antialiasing and colours are remembered even after
// "Abbrechen".
void TVindral_AdjustDlg::done(int Result) {
  WriteAdjustSettings(
      {.Antialias = chkAntialias->isChecked(), .LineColor = LineColor(), .BackgroundColor = GammaPanel->FirstColor()});
  QDialog::done(Result);
}

}  // namespace vindral
