/*
 * Runs the scan window from the choice of a scanner to the final scan. InitScannerSettings loads
 * the device's limits into the edits, Preview scans the whole page into View, Zoom rescans a part
 * of it, and Acquire hands the settings to ScanIntoNewDocument. FZoom is the area the image in
 * View covers and FPreviewDpi is its resolution; together they map the millimetre edits to the
 * pixel selection, so they must change along with the image. FUpdating is set while code moves the
 * edits or the selection, which stops the two from answering each other.
 */
#include "app/acquire/Vindral_Twain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/acquire/AcquireHooks.h"
#include "app/view/VUvidaZaDaze.h"
#include "foundation/controls/QHNumEdit.h"
#include "imaging/io/RasterIO.h"

namespace vindral {

namespace {

// The QPointer turns null by itself when the window is destroyed along with its owner.
QPointer<TVindral_Twain> gScanDialog;

TQHNumEdit* NumEdit(QWidget* Parent, const char* Name, int Precision) {
  auto* E = new TQHNumEdit(Parent);
  E->setObjectName(QString::fromUtf8(Name));
  E->SetPrecision(Precision);
  E->SetCheckMinValue(true);
  E->SetCheckMaxValue(true);
  return E;
}

// Sorting the bounds covers CommonLimits returning Lo above Hi when the two axes share no range.
void SetRange(TQHNumEdit* E, double Lo, double Hi) {
  // The old range must not clip the new bounds on their way in.
  E->SetMinValue(std::min(Lo, Hi));
  E->SetMaxValue(std::max(Lo, Hi));
  // Going from 0..10 to 20..30, the first minimum may be held at the old maximum of 10; with the
  // maximum now at 30, this call puts 20 in place.
  E->SetMinValue(std::min(Lo, Hi));
}

}  // namespace

TVindral_Twain::TVindral_Twain(QWidget* Owner, std::function<std::vector<std::string>()> Lister)
    : QWidget(Owner, Qt::Window), FTwain(std::move(Lister)) {
  setObjectName(QStringLiteral("Vindral_Twain"));
  setWindowTitle(QStringLiteral("Bild scannen"));
  setMinimumSize(609, 628);
  auto* Main = new QHBoxLayout(this);
  View = new VUvidaZaDaze(this);
  View->setObjectName(QStringLiteral("ImageView"));
  // Selection points have to be image pixels, because SelectionToEdits divides them by the
  // preview's resolution.
  View->SetSelectionBase(iesbBitmap);
  View->SetMouseInteract(miSelect);
  View->SetAutoFit(true);
  View->setEnabled(false);
  Main->addWidget(View, 1);

  // The settings keep their width; the preview takes what the window grows by.
  auto* Side = new QWidget(this);
  Side->setFixedWidth(300);
  auto* Panel = new QVBoxLayout(Side);
  Panel->setContentsMargins(0, 0, 0, 0);
  Main->addWidget(Side);
  auto* Scanner = new QGroupBox(QStringLiteral(" Scanner "), this);
  auto* SL = new QVBoxLayout(Scanner);
  cmbScanner = new QComboBox(Scanner);
  cmbScanner->setObjectName(QStringLiteral("cmbScanner"));
  SL->addWidget(cmbScanner);
  Panel->addWidget(Scanner);

  auto* Settings = new QGroupBox(QStringLiteral(" Einstellungen "), this);
  auto* EL = new QGridLayout(Settings);
  cmbColors = new QComboBox(Settings);
  cmbColors->setObjectName(QStringLiteral("cmbColors"));
  edtDPI = NumEdit(Settings, "edtDPI", 0);
  edtScale = NumEdit(Settings, "edtScale", 0);
  EL->addWidget(new QLabel(QStringLiteral("Bildtyp:"), Settings), 0, 0);
  EL->addWidget(cmbColors, 0, 1);
  EL->addWidget(new QLabel(QString::fromUtf8("Auflösung (dpi):"), Settings), 1, 0);
  EL->addWidget(edtDPI, 1, 1);
  EL->addWidget(new QLabel(QStringLiteral("Skalierung (%):"), Settings), 2, 0);
  EL->addWidget(edtScale, 2, 1);
  Panel->addWidget(Settings);

  auto* Area = new QGroupBox(QStringLiteral(" Scanbereich (mm) "), this);
  auto* AL = new QGridLayout(Area);
  edtTop = NumEdit(Area, "edtTop", 1);
  edtLeft = NumEdit(Area, "edtLeft", 1);
  edtRight = NumEdit(Area, "edtRight", 1);
  edtBottom = NumEdit(Area, "edtBottom", 1);
  AL->addWidget(edtTop, 0, 1);
  AL->addWidget(edtLeft, 1, 0);
  AL->addWidget(edtRight, 1, 2);
  AL->addWidget(edtBottom, 2, 1);
  Panel->addWidget(Area);

  auto* Size = new QGroupBox(QString::fromUtf8(" Bildgröße "), this);
  auto* ZL = new QGridLayout(Size);
  auto Value = [Size](const char* Name) {
    auto* L = new QLabel(QStringLiteral("0"), Size);
    L->setObjectName(QString::fromUtf8(Name));
    L->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return L;
  };
  txtWidthMM = Value("txtWidthMM");
  txtWidthPix = Value("txtWidthPix");
  txtHeightMM = Value("txtHeightMM");
  txtHeightPix = Value("txtHeightPix");
  txtSize = Value("txtSize");
  ZL->addWidget(new QLabel(QStringLiteral("mm"), Size), 0, 1, Qt::AlignRight);
  ZL->addWidget(new QLabel(QStringLiteral("Pixel"), Size), 0, 2, Qt::AlignRight);
  ZL->addWidget(new QLabel(QStringLiteral("Breite:"), Size), 1, 0);
  ZL->addWidget(txtWidthMM, 1, 1);
  ZL->addWidget(txtWidthPix, 1, 2);
  ZL->addWidget(new QLabel(QString::fromUtf8("Höhe:"), Size), 2, 0);
  ZL->addWidget(txtHeightMM, 2, 1);
  ZL->addWidget(txtHeightPix, 2, 2);
  ZL->addWidget(new QLabel(QString::fromUtf8("Größe in Bytes:"), Size), 3, 0, 1, 2);
  ZL->addWidget(txtSize, 3, 2);
  Panel->addWidget(Size);

  cmdPreview = new QPushButton(QStringLiteral("&Voransicht"), this);
  cmdZoom = new QPushButton(QStringLiteral("&Zoomen"), this);
  cmdAcquire = new QPushButton(QStringLiteral("&Einlesen"), this);
  cmdClose = new QPushButton(QStringLiteral("&Beenden"), this);
  cmdPreview->setObjectName(QStringLiteral("cmdPreview"));
  cmdZoom->setObjectName(QStringLiteral("cmdZoom"));
  cmdAcquire->setObjectName(QStringLiteral("cmdAcquire"));
  cmdClose->setObjectName(QStringLiteral("cmdClose"));
  Panel->addStretch();
  for (QPushButton* B : {cmdPreview, cmdZoom, cmdAcquire, cmdClose}) Panel->addWidget(B);
  // Zoom and Acquire need an area in millimetres, which exists only after a successful Preview;
  // ResetPreview disables them again.
  cmdZoom->setEnabled(false);
  cmdAcquire->setEnabled(false);

  FIO = std::make_unique<TRasterIO>();
  // This makes View the target of FIO's scans: AcquireIntoView passes no bitmap, and Preview and
  // Zoom pick up the result from View.
  FIO->SetAttachedRaster(View);

  connect(cmdPreview, &QPushButton::clicked, this, [this] { Preview(); });
  connect(cmdZoom, &QPushButton::clicked, this, [this] { Zoom(); });
  connect(cmdAcquire, &QPushButton::clicked, this, [this] { Acquire(); });
  connect(cmdClose, &QPushButton::clicked, this, [this] { close(); });
  connect(cmbColors, &QComboBox::currentIndexChanged, this, [this] { UpdateScanSizeInfo(); });
  connect(edtDPI, &TQHNumEdit::ValueChanged, this, [this] { UpdateScanSizeInfo(); });
  connect(edtScale, &TQHNumEdit::ValueChanged, this, [this] { UpdateScanSizeInfo(); });
  for (TQHNumEdit* E : {edtTop, edtLeft, edtRight, edtBottom})
    connect(E, &TQHNumEdit::ValueChanged, this, [this] { AreaChange(); });
  View->OnSelectionChange = [this](VUvidaZaDaze*) { SelectionChange(); };

  FZoomMargin = 10;
  for (int I = 0; I < FTwain.SourceCount(); ++I) cmbScanner->addItem(QString::fromStdString(FTwain.SourceName(I)));
  if (FTwain.SourceCount() == 0) {
    cmdPreview->setEnabled(false);
  } else {
    // A source that cannot be opened leaves the defaults; the list still shows it.
    FTwain.SetSelectedSource(0);
    cmbScanner->setCurrentIndex(0);
  }
  // Connected after the list is filled, since adding the first item already changes the current
  // index and would run ScannerChange in the middle of construction.
  connect(cmbScanner, &QComboBox::currentIndexChanged, this, [this] { ScannerChange(); });
  InitScannerSettings();
}

TVindral_Twain::~TVindral_Twain() {
  // FIO is a member and is destroyed before View, a child that the QWidget destructor deletes.
  // Detaching here happens while both still exist.
  FIO->SetAttachedRaster(nullptr);
  // A window built directly, without ShowScanDialog, must not clear the pointer to another one.
  if (gScanDialog == this) gScanDialog = nullptr;
}

TVindral_Twain* TVindral_Twain::Instance() {
  return gScanDialog.data();
}

// The window deletes itself on close, so callers should not keep the returned pointer beyond that.
TVindral_Twain* TVindral_Twain::ShowScanDialog(QWidget* Owner) {
  if (!gScanDialog) {
    gScanDialog = new TVindral_Twain(Owner);
    gScanDialog->setAttribute(Qt::WA_DeleteOnClose);
  }
  gScanDialog->show();
  gScanDialog->raise();
  gScanDialog->activateWindow();
  return gScanDialog.data();
}

void TVindral_Twain::closeEvent(QCloseEvent* Event) {
  // WA_DeleteOnClose deletes the window later, from the event loop. Clearing the pointer now makes
  // a ShowScanDialog in between build a new window instead of showing the closing one.
  if (gScanDialog == this) gScanDialog = nullptr;
  QWidget::closeEvent(Event);
}

// Gives -1 when no colour entry is current, which happens if the device's current type is not in
// the list.
int TVindral_Twain::ChosenPixelType() const {
  const QVariant V = cmbColors->currentData();
  return V.isValid() ? V.toInt() : -1;
}

// Runs at construction and after each change of scanner. It ends in ResetPreview, because an image
// from the former device no longer fits the new page size and limits.
void TVindral_Twain::InitScannerSettings() {
  FTwain.SetAppIdentity({"1.0", "Tarnwick", "Image processing", "Vindral"});
  FTwain.VisibleDialog = false;
  FTwain.ProgressIndicators = true;
  FTwain.BufferedTransfer = false;
  // One edit serves both axes, so its range is what X and Y have in common.
  CommonLimits(FTwain.XResolution.Min(), FTwain.XResolution.Max(), FTwain.YResolution.Min(), FTwain.YResolution.Max(),
               FResMin, FResMax);
  // Scaling is a factor in FTwain and a percentage in the edit: 0.5 shows as 50.
  CommonLimits(FTwain.XScaling.Min() * 100, FTwain.XScaling.Max() * 100, FTwain.YScaling.Min() * 100,
               FTwain.YScaling.Max() * 100, FScaleMin, FScaleMax);
  {
    // Clearing and refilling would emit index changes and recompute the size from half-loaded
    // settings.
    const QSignalBlocker Block(cmbColors);
    cmbColors->clear();
    for (int I = 0; I < std::min(3, FTwain.PixelType.Count()); ++I) {
      const int T = FTwain.PixelType.Item(I);
      // The name table is used for types 0 to 2; another type shows its number instead of reading
      // past that range.
      const QString Name = T >= 0 && T <= 2 ? QString::fromUtf8(PixelTypeNames[T]) : QString::number(T);
      cmbColors->addItem(Name, T);
    }
    cmbColors->setCurrentIndex(cmbColors->findData(FTwain.PixelType.CurrentValue()));
  }
  SetRange(edtDPI, FResMin, FResMax);
  // Set after the range, because the edit checks values against its limits.
  edtDPI->SetValue(ScanRound(FTwain.XResolution.CurrentValue()));
  SetRange(edtScale, FScaleMin, FScaleMax);
  edtScale->SetValue(ScanRound(FTwain.XScaling.CurrentValue() * 100));
  // The physical size is in inches: 8.5 becomes 215.9 mm.
  FPageWidth = FTwain.PhysicalWidth * 25.4;
  FPageHeight = FTwain.PhysicalHeight * 25.4;
  ResetPreview();
}

// Returns to the state before a preview. FPreviewDpi at 0 is what AreaChange and SelectionChange
// test to see that there is no image to map to.
void TVindral_Twain::ResetPreview() {
  FPreviewWidth = FPreviewHeight = FPreviewDpi = 0;
  FZoom = {};
  View->Clear();
  View->Update();
  View->setEnabled(false);
  FUpdating = true;
  SetAreaRanges({{0, 0, 0, 0}, {0, 0, 0, 0}});
  SetAreaEdits({0, 0, 0, 0});
  FUpdating = false;
  cmdZoom->setEnabled(false);
  cmdAcquire->setEnabled(false);
  UpdateScanSizeInfo();
}

void TVindral_Twain::ScannerChange() {
  const int I = cmbScanner->currentIndex();
  // Choosing the selected source again keeps the preview and the settings; -1 means the list has
  // no current entry.
  if (I < 0 || I == FTwain.SelectedSource()) return;
  FTwain.SetSelectedSource(I);
  InitScannerSettings();
}

TMMRect TVindral_Twain::AreaEdits() const {
  return {edtLeft->Value(), edtTop->Value(), edtRight->Value(), edtBottom->Value()};
}

// The edits' change signals are ignored meanwhile, so the caller has to bring the selection and
// the size display up to date.
void TVindral_Twain::SetAreaEdits(const TMMRect& A) {
  const bool Was = FUpdating;
  FUpdating = true;
  edtLeft->SetValue(A.Left);
  edtTop->SetValue(A.Top);
  edtRight->SetValue(A.Right);
  edtBottom->SetValue(A.Bottom);
  // Restoring the old value instead of writing false keeps the guard up for callers such as
  // Preview that set it themselves.
  FUpdating = Was;
}

// Narrowing a range can change an edit's value and fire AreaChange, so callers set FUpdating
// first.
void TVindral_Twain::SetAreaRanges(const TAreaRanges& R) {
  SetRange(edtLeft, R.Min.Left, R.Max.Left);
  SetRange(edtTop, R.Min.Top, R.Max.Top);
  SetRange(edtRight, R.Min.Right, R.Max.Right);
  SetRange(edtBottom, R.Min.Bottom, R.Max.Bottom);
}

void TVindral_Twain::UpdateScanSizeInfo() {
  const TScanSizeInfo I = ScanSizeInfo(ChosenPixelType(), edtDPI->Value(), edtScale->Value(), AreaEdits());
  txtWidthMM->setText(QString::fromStdString(FormatMM(I.WidthMM)));
  txtHeightMM->setText(QString::fromStdString(FormatMM(I.HeightMM)));
  txtWidthPix->setText(QString::fromStdString(FormatThousands(I.WidthPix)));
  txtHeightPix->setText(QString::fromStdString(FormatThousands(I.HeightPix)));
  txtSize->setText(QString::fromStdString(FormatThousands(I.Bytes)));
}

// Device and options are taken from FTwain at this moment, so frame, resolution, scaling and the
// Preview flag must be set before the call.
bool TVindral_Twain::AcquireIntoView() {
  FIO->AcquireParams().Device = FTwain.Device();
  FIO->AcquireParams().Options = FTwain.SaneOptions();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // An empty device name counts as failure without starting a scan.
  const bool Ok = !FIO->AcquireParams().Device.empty() && FIO->Acquire(0);
  QApplication::restoreOverrideCursor();
  return Ok;
}

// Gives the bounding box of the selection, whatever its shape, and an all-zero rectangle when
// there is none.
TPixRect TVindral_Twain::SelectionRect() {
  const std::vector<TPoint>& P = View->SelectionPolygon();
  if (!View->HasSelection() || P.empty()) return {};
  TPixRect R{P[0].X, P[0].Y, P[0].X, P[0].Y};
  for (const TPoint& Q : P) {
    R.Left = std::min<int>(R.Left, Q.X);
    R.Top = std::min<int>(R.Top, Q.Y);
    R.Right = std::max<int>(R.Right, Q.X);
    R.Bottom = std::max<int>(R.Bottom, Q.Y);
  }
  return R;
}

// Scans the whole page at the resolution that fits the view, then takes the real size from the
// image that came back. A failure also drops an earlier preview.
bool TVindral_Twain::Preview() {
  View->setEnabled(true);
  FTwain.AcquireFrame = {0, 0, FTwain.PhysicalWidth, FTwain.PhysicalHeight};
  FTwain.PixelType.SetCurrentValue(ChosenPixelType());
  FPreviewDpi = PreviewResolution(View->viewport()->width(), View->viewport()->height(), FPageWidth, FPageHeight);
  FTwain.XResolution.SetCurrentValue(FPreviewDpi);
  FTwain.YResolution.SetCurrentValue(FPreviewDpi);
  // With scaling at 1 the pixel count depends on the resolution alone, which ScanPixelsToMM relies
  // on. The scale edit therefore has no effect on previews.
  FTwain.XScaling.SetCurrentValue(1);
  FTwain.YScaling.SetCurrentValue(1);
  FTwain.Preview = true;
  const bool Ok = AcquireIntoView();
  // Reset at once, on failure too, so that the flag does not carry over into later scans.
  FTwain.Preview = false;
  if (!Ok) {
    ResetPreview();
    return false;
  }
  // The resolution the device really used: it may round to its own steps.
  FPreviewDpi = std::round(FTwain.EffectiveResolution());
  TPxBitmap* B = View->IEBitmap();
  FPreviewWidth = ScanPixelsToMM(B->Width(), FPreviewDpi);
  FPreviewHeight = ScanPixelsToMM(B->Height(), FPreviewDpi);
  FZoom = {0, 0, FPreviewWidth, FPreviewHeight};
  // Select, the ranges and the edits all change here, and a handler running in between would map
  // with a mix of old and new values.
  FUpdating = true;
  // Select takes the last pixel inside the area, hence width and height less one.
  View->Select(0, 0, B->Width() - 1, B->Height() - 1);
  SetAreaRanges(PreviewAreaRanges(FPreviewWidth, FPreviewHeight));
  SetAreaEdits({0, 0, FPreviewWidth, FPreviewHeight});
  FUpdating = false;
  cmdZoom->setEnabled(true);
  cmdAcquire->setEnabled(true);
  UpdateScanSizeInfo();
  return true;
}

// Rescans the edited area plus a margin at a higher resolution where the device allows it. The
// chosen millimetres stay the same while the selection is recomputed for the new image.
bool TVindral_Twain::Zoom() {
  // Kept for the restore on failure, as the scan goes into the same view.
  FUndo.Assign(*View->IEBitmap());
  const TMMRect Edits = AreaEdits();
  // Edits from 50 to 100 mm with a margin of 10 give 40 to 110; an edge at 5 stops at 0. The outer
  // limit is the full preview, so zooming again can widen the area a little.
  const TMMRect NewZoom = ZoomArea(Edits, FZoomMargin, FPreviewWidth, FPreviewHeight);
  FTwain.AcquireFrame = {ScanMMToInch(NewZoom.Left), ScanMMToInch(NewZoom.Top), ScanMMToInch(NewZoom.Right),
                         ScanMMToInch(NewZoom.Bottom)};
  FTwain.PixelType.SetCurrentValue(ChosenPixelType());
  const int Dpi =
      ZoomResolution(View->viewport()->width(), View->viewport()->height(), NewZoom, FTwain.XResolution.Max());
  FTwain.XResolution.SetCurrentValue(Dpi);
  FTwain.YResolution.SetCurrentValue(Dpi);
  FTwain.XScaling.SetCurrentValue(1);
  FTwain.YScaling.SetCurrentValue(1);
  FTwain.Preview = true;
  const bool Ok = AcquireIntoView();
  FTwain.Preview = false;
  // FZoom and FPreviewDpi have not been touched yet, so after the restore they still describe the
  // image shown.
  if (!Ok) {
    View->IEBitmap()->Assign(FUndo);
    View->ImageChange();
    FUndo.FreeImage(true);
    return false;
  }
  FUndo.FreeImage(true);
  FZoom = NewZoom;
  FPreviewDpi = std::round(FTwain.EffectiveResolution());
  TPxBitmap* B = View->IEBitmap();
  const TPixRect S = SelectionAfterZoom(Edits, FZoom, FPreviewDpi, B->Width(), B->Height());
  FUpdating = true;
  View->Select(S.Left, S.Top, S.Right - 1, S.Bottom - 1);
  SetAreaRanges(ZoomAreaRanges(FZoom));
  // The edits are written again after the ranges, in case a new limit moved one of them.
  SetAreaEdits(Edits);
  FUpdating = false;
  UpdateScanSizeInfo();
  return true;
}

// Carries a typed area over to the selection. With FZoom.Left at 40 and 254 dpi, a left edge of 50
// mm becomes pixel 100.
void TVindral_Twain::AreaChange() {
  if (FUpdating) return;
  // Without a preview there is nothing to select in, but the size display still follows.
  if (FPreviewDpi > 0) {
    const TPixRect S = EditsToSelection(AreaEdits(), FZoom, FPreviewDpi);
    FUpdating = true;
    View->Select(S.Left, S.Top, S.Right - 1, S.Bottom - 1);
    FUpdating = false;
  }
  UpdateScanSizeInfo();
}

// The way back from the mouse to the edits. A cleared selection leaves the last area standing, so
// there is still one to scan.
void TVindral_Twain::SelectionChange() {
  if (FUpdating || FPreviewDpi <= 0 || !View->HasSelection()) return;
  FUpdating = true;
  SetAreaEdits(SelectionToEdits(SelectionRect(), FZoom, FPreviewDpi));
  FUpdating = false;
  UpdateScanSizeInfo();
}

// The frame comes from the edits in millimetres, not from the selection, so the preview's coarse
// pixels do not limit its precision.
void TVindral_Twain::Acquire() {
  const TMMRect A = AreaEdits();
  FTwain.AcquireFrame = {ScanMMToInch(A.Left), ScanMMToInch(A.Top), ScanMMToInch(A.Right), ScanMMToInch(A.Bottom)};
  FTwain.PixelType.SetCurrentValue(ChosenPixelType());
  FTwain.XResolution.SetCurrentValue(edtDPI->Value());
  FTwain.YResolution.SetCurrentValue(edtDPI->Value());
  // The edit holds percent and FTwain a factor: 50 becomes 0.5.
  FTwain.XScaling.SetCurrentValue(edtScale->Value() / 100);
  FTwain.YScaling.SetCurrentValue(edtScale->Value() / 100);
  FTwain.Preview = false;
  try {
    ScanIntoNewDocument(FTwain);
  } catch (...) {
    QApplication::beep();
    QMessageBox::critical(this, QStringLiteral("Fehler"), QStringLiteral("Fehler beim Scannen!"));
  }
}

}  // namespace vindral
