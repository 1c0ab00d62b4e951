/*
 * Gathers pictures from open windows, the browser or a folder into FRows, lets the user set size,
 * layout and decoration, and previews or prints the resulting pages. The controls hold the
 * settings; Options copies them into one TBuildOptions whenever an area, a page count or a build
 * needs them. Changes to the page content go through MarkRebuild, which marks the built pages as
 * stale, and BuildPages makes new ones when a preview or a print is asked for. FCreated keeps
 * handlers quiet until the controls exist, and FUpdating keeps changes made by the code from being
 * taken for the user's.
 */
#include "app/print/PrintDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/browse/Browser.h"
#include "app/browse/BrowserHost.h"
#include "app/print/CupsJob.h"
#include "app/print/PrintHost.h"
#include "app/print/PrintIni.h"
#include "foundation/files/Paths.h"
#include "imaging/io/RasterIO.h"
#include "imaging/model/PxBitmap.h"
#include "platform/rtl/MulDiv.h"

namespace vindral {

namespace {

QString Q(const std::string& S) {
  return QString::fromStdString(S);
}

// Side of the thumbnail square in pixels. It also serves as MinSide when a folder is read, so a
// larger value makes JPEG files decode at a larger scale. The row height of 84 in RefreshList is a
// separate number that has to grow with it.
constexpr int kThumb = 80;

// Shrinks to fit the square and never enlarges: 4000 x 3000 becomes 80 x 60, while 60 x 40 and a
// null image come back unchanged.
QImage Thumbnail(const QImage& Image) {
  if (Image.isNull() || (Image.width() <= kThumb && Image.height() <= kThumb)) return Image;
  return Image.scaled(kThumb, kThumb, Qt::KeepAspectRatio, Qt::FastTransformation);
}

// The picture of a file, or a null image when no reader takes it. With
// MinSide a JPEG is decoded at the smallest DCT scale whose sides both keep
// MinSide pixels (a camera picture for an 80-pixel thumbnail or a cell of a
// contact sheet needs a fraction of its pixels); Width and Height get the
// file's own size all the same.
QImage LoadFilePicture(const std::string& FileName, int MinSide = 0, int* Width = nullptr, int* Height = nullptr) {
  try {
    // Bitmap is declared before IO and so outlives it: when the load throws, IO is destroyed while
    // the bitmap attached to it still exists.
    TPxBitmap Bitmap;
    TRasterIO IO;
    IO.SetAttachedPxBitmap(&Bitmap);
    if (MinSide > 0) {
      IO.Params().JPEG_Scale = ioJPEG_AUTOCALC;
      IO.Params().Width = MinSide;
      IO.Params().Height = MinSide;
    }
    IO.LoadFromFile(FileName);
    IO.SetAttachedPxBitmap(nullptr);
    // An aborted or empty load returns before Width and Height are written, so the caller's start
    // values stand, as they do when the load throws.
    if (IO.Aborting() || Bitmap.Width() <= 0) return {};
    const TIOParamsVals& P = IO.Params();
    // Only a reduced JPEG needs the stored size worked out; in the other cases the decoded bitmap
    // already has the size to report.
    const bool Reduced = P.FileType == ioJPEG && P.JPEG_Scale_Used > 1 && P.OriginalWidth > 0 && P.OriginalHeight > 0;
    int W = Bitmap.Width(), H = Bitmap.Height();
    if (Reduced) {
      // The stored size, turned as the decoded picture when the reader turned it.
      const int S = P.JPEG_Scale_Used;
      // Scaling back by S can miss the stored side by less than S through rounding, hence the
      // tolerance. For a stored 4000 x 3000 at S = 8, a decoded 500 x 375 gives 4000 and is not
      // turned; 375 x 500 gives 3000 for the width and 4000 for the height, so it is turned and
      // 3000 x 4000 is reported.
      const bool Turned = std::abs(W * S - P.OriginalWidth) >= S && std::abs(H * S - P.OriginalWidth) < S;
      W = Turned ? P.OriginalHeight : P.OriginalWidth;
      H = Turned ? P.OriginalWidth : P.OriginalHeight;
    }
    if (Width) *Width = W;
    if (Height) *Height = H;
    TBitmap* Vcl = Bitmap.GetVclBitmap();
    // A deep copy, so that the result does not depend on the local Bitmap, which is gone after the
    // return.
    return Vcl ? Vcl->Image().copy() : QImage();
  } catch (...) {
    return {};
  }
}

// Reads size and resolution without attaching a bitmap. When the reader throws, the three outputs
// keep what the caller put in, which lets a caller pass in fallback values; when it does not throw
// they are overwritten, even if the result is false.
bool FileParams(const std::string& FileName, int& Width, int& Height, int& Dpi) {
  try {
    TRasterIO IO;
    IO.ParamsFromFile(FileName);
    Width = IO.Params().Width, Height = IO.Params().Height, Dpi = IO.Params().DpiX;
    return Width > 0 && Height > 0;
  } catch (...) {
    return false;
  }
}

// The range is set before the value because a spin box clamps setValue to its current range, and a
// new box ends at 99.99. The value is also rounded to the two decimals. The box has no parent
// until a layout on a page takes it.
QDoubleSpinBox* MM(double Min, double Max, double Value) {
  auto* E = new QDoubleSpinBox;
  E->setRange(Min, Max);
  E->setDecimals(2);
  E->setValue(Value);
  E->setSuffix(" mm");
  return E;
}

QSpinBox* Int(int Min, int Max, int Value) {
  auto* E = new QSpinBox;
  E->setRange(Min, Max);
  E->setValue(Value);
  return E;
}

// snprintf ends the text at the buffer's size and still terminates it, so a huge number is cut off
// and cannot overrun B.
std::string TwoDecimals(double V) {
  char B[32];
  std::snprintf(B, sizeof B, "%.2f", V);
  return B;
}

}  // namespace

// The order matters: settings, page printer and formats come first because the Make... functions
// read them while they create their controls. FCreated is set only after the last page is made, as
// Options and Area read controls from several pages.
TVindral_PrintDlg::TVindral_PrintDlg(QWidget* Parent, TPrinter* Printer) : QDialog(Parent) {
  setWindowTitle("Drucken");
  FSettings = ReadPrintSettings();
  FPagePrinter = std::make_unique<TExtPagePrinter>(nullptr, Printer);
  TExtPagePrinter& P = *FPagePrinter;
  // The unit goes before the margins, which are given in it. The four margins of 10 repeat the
  // start values of the margin boxes in MakeLayoutPage; those boxes get their start values before
  // their signals are connected, so both places have to be changed together.
  P.SetMeasureUnit(muMillimeters);
  P.SetMarginTop(10), P.SetMarginLeft(10), P.SetMarginRight(10), P.SetMarginBottom(10);
  P.SetZoomLocation(zlCenter);
  P.SetZoomPercent(35);
  P.SetWordWrap(false);
  P.SetShowProgress(false);
  TFont Font = P.Font();
  Font.Name = "Arial";
  P.SetFont(Font);
  FFormats = ReadPrintFormatsFile(PrintIniFileName());
  if (PrintHost().OpenDialogFilter) FMasks = PictureMaskList(PrintHost().OpenDialogFilter());

  PageControl = new QTabWidget;
  PageControl->addTab(MakePicturePage(), "Bildauswahl");
  PageControl->addTab(MakeLayoutPage(), "Seitenlayout");
  PageControl->addTab(MakeCosmeticPage(), "Kosmetik");
  // This tab must keep index 3: MarkRebuild and PageControlChange recognise the output page by
  // that number.
  PageControl->addTab(MakeOutputPage(), "Ausgabe");
  lblStatus = new QLabel;
  Progress = new QProgressBar;
  Progress->setRange(0, 100);
  cmdCancel = new QPushButton("Abbrechen");
  auto* Status = new QHBoxLayout;
  Status->addWidget(lblStatus, 1);
  Status->addWidget(Progress);
  Status->addWidget(cmdCancel);
  auto* Close = new QPushButton("Schließen");
  Status->addWidget(Close);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(PageControl, 1);
  Main->addLayout(Status);
  lblStatus->hide(), Progress->hide(), cmdCancel->hide();
  // The click only sets a flag. The folder loop and the build's progress callback let it arrive
  // through processEvents and then test the flag, so a running load is finished first.
  connect(cmdCancel, &QPushButton::clicked, this, [this] { FCancelRequested = true; });
  connect(Close, &QPushButton::clicked, this, &QDialog::close);
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });

  // A stored size below 649 x 558 is raised to it, so a damaged or missing setting cannot open a
  // dialog too small to use; the stored position is taken as it is.
  resize(std::max(649, FSettings.Width), std::max(558, FSettings.Height));
  move(FSettings.Left, FSettings.Top);
  // From here on the handlers work. The calls below fill in what they skipped during construction:
  // the font label, without opening the font dialog, and the cell sizes.
  FCreated = true;
  cmdFontClick(false);
  PageControl->setCurrentIndex(0);
  UpdateCellLabels();
}

// The members are destroyed before the QDialog part deletes its child widgets. The page printer,
// by then a child of the output page, therefore goes first and takes itself off that page, so it
// is not deleted twice.
TVindral_PrintDlg::~TVindral_PrintDlg() = default;

// Builds the source boxes, the grid settings, the picture list and the size fields. The check
// boxes and radio buttons are connected through clicked, which setChecked does not raise; code
// that sets them has to call the handler itself. The spin boxes report through valueChanged, which
// setValue does raise, and so the size handlers test FUpdating.
QWidget* TVindral_PrintDlg::MakePicturePage() {
  auto* Page = new QWidget;
  auto* L = new QVBoxLayout(Page);
  auto* Sources = new QGroupBox("Quellen");
  auto* SL = new QGridLayout(Sources);
  chkPrintLoaded = new QCheckBox("Geladene Bilder");
  chkPrintBrowser = new QCheckBox("Browser");
  chkPrintDirectory = new QCheckBox("Verzeichnis");
  edtDir = new QLineEdit;
  chkSubdirs = new QCheckBox("Unterverzeichnisse einbeziehen");
  chkWithPreview = new QCheckBox("mit Vorschaubild");
  chkWithPreview->setChecked(true);
  SL->addWidget(chkPrintLoaded, 0, 0);
  SL->addWidget(chkPrintBrowser, 0, 1);
  SL->addWidget(chkPrintDirectory, 1, 0);
  SL->addWidget(edtDir, 1, 1, 1, 2);
  SL->addWidget(chkSubdirs, 2, 1);
  SL->addWidget(chkWithPreview, 2, 2);
  L->addWidget(Sources);
  connect(chkPrintLoaded, &QCheckBox::clicked, this, [this] { chkPrintLoadedClick(); });
  connect(chkPrintBrowser, &QCheckBox::clicked, this, [this] { chkPrintBrowserClick(); });
  connect(chkPrintDirectory, &QCheckBox::clicked, this, [this] { chkPrintDirectoryClick(); });
  // The folder rows belong to the path and the subfolder choice they were read with. Changing
  // either one unticks the source and, through the direct call, removes its rows; the user ticks
  // it again to read the new folder.
  auto FolderChanged = [this] {
    if (!chkPrintDirectory->isChecked()) return;
    chkPrintDirectory->setChecked(false);
    chkPrintDirectoryClick();
  };
  connect(edtDir, &QLineEdit::textEdited, this, FolderChanged);
  connect(chkSubdirs, &QCheckBox::clicked, this, FolderChanged);

  auto* Grid = new QGroupBox("Druckmodus");
  auto* GL = new QGridLayout(Grid);
  chkPrintList = new QCheckBox("Listendruck");
  edtCol = Int(1, 20, 2), edtRow = Int(1, 20, 2);
  edtDistanceH = MM(0, 50, 10), edtDistanceV = MM(0, 50, 10);
  lblCellWidth = new QLabel, lblCellHeight = new QLabel;
  radListFit = new QRadioButton("einpassen"), radListAsIs = new QRadioButton("wie angegeben");
  radListFit->setChecked(true);
  radListHorzVert = new QRadioButton("waagerecht, dann senkrecht");
  radListVertHorz = new QRadioButton("senkrecht, dann waagerecht");
  radListHorzVert->setChecked(true);
  // Radio buttons exclude one another among those with the same parent. Each pair gets its own
  // widget, otherwise choosing an order would clear the choice between fitting and given size.
  auto* FitGroup = new QWidget;
  auto* FitL = new QHBoxLayout(FitGroup);
  FitL->setContentsMargins(0, 0, 0, 0);
  FitL->addWidget(radListFit), FitL->addWidget(radListAsIs);
  auto* OrderGroup = new QWidget;
  auto* OrderL = new QHBoxLayout(OrderGroup);
  OrderL->setContentsMargins(0, 0, 0, 0);
  OrderL->addWidget(radListHorzVert), OrderL->addWidget(radListVertHorz);
  edtPicCount = Int(1, 99, 1);
  chkCenteredH = new QCheckBox("horizontal zentrieren"), chkCenteredV = new QCheckBox("vertikal zentrieren");
  chkCenteredH->setChecked(true), chkCenteredV->setChecked(true);
  GL->addWidget(chkPrintList, 0, 0);
  GL->addWidget(new QLabel("Spalten:"), 0, 1), GL->addWidget(edtCol, 0, 2), GL->addWidget(lblCellWidth, 0, 3);
  GL->addWidget(new QLabel("Zeilen:"), 1, 1), GL->addWidget(edtRow, 1, 2), GL->addWidget(lblCellHeight, 1, 3);
  GL->addWidget(new QLabel("Abstand horizontal:"), 0, 4), GL->addWidget(edtDistanceH, 0, 5);
  GL->addWidget(new QLabel("Abstand vertikal:"), 1, 4), GL->addWidget(edtDistanceV, 1, 5);
  GL->addWidget(FitGroup, 2, 1, 1, 3), GL->addWidget(OrderGroup, 2, 4, 1, 2);
  GL->addWidget(new QLabel("Anzahl je Bild:"), 3, 0), GL->addWidget(edtPicCount, 3, 1);
  GL->addWidget(chkCenteredH, 3, 2, 1, 2), GL->addWidget(chkCenteredV, 3, 4, 1, 2);
  L->addWidget(Grid);
  // The grid controls apply to list printing only. Leaving list mode puts one picture on each page
  // again, so the orientation is chosen anew from the rows.
  auto ListClick = [this, FitGroup, OrderGroup] {
    const bool On = chkPrintList->isChecked();
    for (QWidget* W : std::initializer_list<QWidget*>{edtCol, edtRow, edtDistanceH, edtDistanceV, FitGroup, OrderGroup,
                                                      lblCellWidth, lblCellHeight})
      W->setEnabled(On);
    if (!On) ChooseOrientation();
    MarkRebuild();
  };
  connect(chkPrintList, &QCheckBox::clicked, this, ListClick);
  // Run once by hand to disable the grid controls at the start; the two calls at its end return at
  // once because FCreated is not set yet.
  ListClick();
  for (QSpinBox* E : {edtCol, edtRow})
    connect(E, &QSpinBox::valueChanged, this, [this] { UpdateCellLabels(), MarkRebuild(); });
  for (QDoubleSpinBox* E : {edtDistanceH, edtDistanceV})
    connect(E, &QDoubleSpinBox::valueChanged, this, [this] { UpdateCellLabels(), MarkRebuild(); });
  connect(edtPicCount, &QSpinBox::valueChanged, this, [this] { MarkRebuild(); });
  for (QAbstractButton* B : std::initializer_list<QAbstractButton*>{chkCenteredH, chkCenteredV, radListFit, radListAsIs,
                                                                    radListHorzVert, radListVertHorz})
    connect(B, &QAbstractButton::clicked, this, [this] { MarkRebuild(); });

  vdtPrint = new QTreeWidget;
  vdtPrint->setHeaderLabels({"", "Name", "Bildgröße", "DPI", "Ausgabe", "Druckgröße"});
  vdtPrint->setSelectionMode(QAbstractItemView::ExtendedSelection);
  vdtPrint->setRootIsDecorated(false);
  vdtPrint->setIconSize(QSize(kThumb, kThumb));
  vdtPrint->setSortingEnabled(false);
  L->addWidget(vdtPrint, 1);
  connect(vdtPrint, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateSizeFields(); });
  connect(vdtPrint, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item, int) {
    // setCheckState raises itemChanged again, as does filling the list in RefreshList; both run
    // with FUpdating set and stop here.
    if (FUpdating) return;
    const int Index = vdtPrint->indexOfTopLevelItem(Item);
    if (Index < 0) return;
    const bool Value = Item->checkState(0) == Qt::Checked;
    std::vector<int> Targets{Index};
    // A tick on an item that is part of the selection applies to the whole selection: with rows 2,
    // 3 and 5 selected, unticking row 3 unticks all three. An item outside the selection changes
    // alone.
    if (Item->isSelected()) Targets = SelectedRows();
    // The items stay: the one that reports the change is still in use.
    FUpdating = true;
    for (int R : Targets) {
      FRows[R].Checked = Value;
      vdtPrint->topLevelItem(R)->setCheckState(0, Value ? Qt::Checked : Qt::Unchecked);
    }
    FUpdating = false;
    ChooseOrientation();
    MarkRebuild();
  });
  connect(vdtPrint->header(), &QHeaderView::sectionClicked, this, [this](int Column) {
    if (Column == 0) return;
    FSortAscending = !(Column == FSortColumn && FSortAscending);
    FSortColumn = Column;
    const bool Ascending = FSortAscending;
    std::stable_sort(FRows.begin(), FRows.end(), [](const TPrintPicData& A, const TPrintPicData& B) {
      return Q(A.Name).compare(Q(B.Name), Qt::CaseInsensitive) < 0;
    });
    if (!Ascending) std::reverse(FRows.begin(), FRows.end());
    RefreshList();
  });

  auto* Sizes = new QHBoxLayout;
  cmbPrintType = new QComboBox;
  // The position in this box is the size mode itself: ApplySizeMode stores it in the rows, and
  // positions from smFirstFormat on select an entry of FFormats. The items must therefore keep the
  // order of the modes.
  for (const std::string& Item : SizeModeItems(FFormats)) cmbPrintType->addItem(Q(Item));
  cmbPrintType->setCurrentIndex(-1);
  cmbPrintType->setEnabled(false);
  edtSizeX = MM(0, 10000, 0), edtSizeY = MM(0, 10000, 0);
  edtDPI = Int(0, 100000, 0);
  Sizes->addWidget(new QLabel("Größe:")), Sizes->addWidget(cmbPrintType, 1);
  Sizes->addWidget(new QLabel("Breite:")), Sizes->addWidget(edtSizeX);
  Sizes->addWidget(new QLabel("Höhe:")), Sizes->addWidget(edtSizeY);
  Sizes->addWidget(new QLabel("DPI:")), Sizes->addWidget(edtDPI);
  L->addLayout(Sizes);
  connect(cmbPrintType, &QComboBox::activated, this, [this](int Mode) { ApplySizeMode(Mode); });
  connect(edtSizeX, &QDoubleSpinBox::valueChanged, this, [this](double V) {
    // Zero is ignored, so clearing a field does not give the selected rows a size of nothing.
    // FUpdating filters out the values that UpdateSizeFields puts in.
    if (FUpdating || V == 0) return;
    for (int R : SelectedRows()) FRows[R].Width = V;
    // RefreshList restores the selection with FUpdating set, which silences the selection handler;
    // the fields are therefore brought up to date by a call of their own. ChooseOrientation comes
    // before MarkRebuild so that the page count and preview start from the final paper direction.
    RefreshList(), UpdateSizeFields(), ChooseOrientation(), MarkRebuild();
  });
  connect(edtSizeY, &QDoubleSpinBox::valueChanged, this, [this](double V) {
    if (FUpdating || V == 0) return;
    for (int R : SelectedRows()) FRows[R].Height = V;
    RefreshList(), UpdateSizeFields(), ChooseOrientation(), MarkRebuild();
  });
  connect(edtDPI, &QSpinBox::valueChanged, this, [this](int V) {
    if (FUpdating || V == 0) return;
    for (int R : SelectedRows()) FRows[R].PrintDpi = V;
    RefreshList(), UpdateSizeFields(), ChooseOrientation(), MarkRebuild();
  });
  return Page;
}

// Builds the printer, paper, margin, copy, font and swap controls. Most handlers pass a choice
// straight to the printer object and then refresh whatever depends on the paper area; the swap
// values are only read when pages are built.
QWidget* TVindral_PrintDlg::MakeLayoutPage() {
  auto* Page = new QWidget;
  auto* L = new QFormLayout(Page);
  cmbPrinter = new QComboBox;
  const QStringList Names = QPrinterInfo::availablePrinterNames();
  cmbPrinter->addItems(Names);
  const QString Current = Q(FPagePrinter->PrinterObject().PrinterName());
  if (Names.contains(Current)) cmbPrinter->setCurrentText(Current);
  cmbPrinter->setEnabled(!Names.isEmpty());
  connect(cmbPrinter, &QComboBox::activated, this, [this] {
    try {
      FPagePrinter->PrinterObject().SetPrinterName(cmbPrinter->currentText().toStdString());
    } catch (...) {
      QApplication::beep();
      QMessageBox::critical(this, "Drucken", "Schwerer Fehler beim Setzen des Druckers!");
    }
    // Runs after a failure too, so the controls are filled again from the printer object and not
    // from the name that was refused.
    UpdatePrinterOptions();
    ApplyMargins(), UpdateCellLabels(), ChooseOrientation(), MarkRebuild();
    // The zoom is only marked here. PageControlChange applies it when the output page is shown,
    // because fitting the page depends on the preview there.
    FNeedsZoom = true;
  });
  L->addRow("Drucker:", cmbPrinter);
  chkPrintColor = new QCheckBox("Farbe");
  cmbPrintDuplex = new QComboBox;
  cmbPrintDuplex->addItems({"Kein Duplex", "Duplex Vert.", "Duplex Horiz."});
  cmbPaperSize = new QComboBox;
  cmbPaperSource = new QComboBox;
  auto* Options = new QHBoxLayout;
  Options->addWidget(chkPrintColor), Options->addWidget(cmbPrintDuplex);
  L->addRow("", Options);
  L->addRow("Papier:", cmbPaperSize);
  L->addRow("Papierzufuhr:", cmbPaperSource);
  connect(chkPrintColor, &QCheckBox::clicked, this, [this](bool On) {
    QPrinter& D = FPagePrinter->PrinterObject().Device();
    D.setColorMode(On ? QPrinter::Color : QPrinter::GrayScale);
    // The device may refuse a mode, so the box is set from what the device kept. The duplex
    // handler below does the same.
    chkPrintColor->setChecked(D.colorMode() == QPrinter::Color);
    MarkRebuild();
  });
  connect(cmbPrintDuplex, &QComboBox::activated, this, [this](int I) {
    // The entries follow the order of the combo box: 0 single-sided, 1 long side, 2 short side.
    // UpdatePrinterOptions uses the same numbers when it selects the current mode.
    static const QPrinter::DuplexMode Modes[] = {QPrinter::DuplexNone, QPrinter::DuplexLongSide,
                                                 QPrinter::DuplexShortSide};
    QPrinter& D = FPagePrinter->PrinterObject().Device();
    D.setDuplex(Modes[std::clamp(I, 0, 2)]);
    const QPrinter::DuplexMode Kept = D.duplex();
    cmbPrintDuplex->setCurrentIndex(Kept == QPrinter::DuplexLongSide ? 1 : Kept == QPrinter::DuplexShortSide ? 2 : 0);
  });
  connect(cmbPaperSize, &QComboBox::activated, this, [this](int I) {
    // The item data holds the numeric QPageSize id that UpdatePrinterOptions stored with each
    // name, so the lookup does not depend on translated paper names.
    const QPageSize Size(QPageSize::PageSizeId(cmbPaperSize->itemData(I).toInt()));
    FPagePrinter->PrinterObject().Device().setPageSize(Size);
    // The orientation again, so that the page printer takes the new paper.
    FPagePrinter->SetOrientation(FPagePrinter->Orientation());
    UpdateCellLabels(), ChooseOrientation(), MarkRebuild();
    FNeedsZoom = true;
  });
  connect(cmbPaperSource, &QComboBox::activated, this, [this](int I) {
    // The automatic entry carries a null string, which arrives here as an empty slot name, the
    // same value UpdatePrinterOptions sets for a queue without trays.
    FPagePrinter->PrinterObject().SetInputSlot(cmbPaperSource->itemData(I).toString().toStdString());
  });
  // Filling the boxes after connecting them is harmless: activated and clicked report the user's
  // actions only, so none of the handlers above runs.
  UpdatePrinterOptions();
  radPortrait = new QRadioButton("&Hochformat"), radLandscape = new QRadioButton("&Querformat");
  (FPagePrinter->Orientation() == TPrinterOrientation::poLandscape ? radLandscape : radPortrait)->setChecked(true);
  auto* Orient = new QHBoxLayout;
  Orient->addWidget(radPortrait), Orient->addWidget(radLandscape);
  L->addRow("Ausrichtung:", Orient);
  // ChooseOrientation is left out on purpose of order: it could switch the paper straight back.
  // Outside list mode a later change of rows, sizes or margins can still replace the user's
  // choice.
  auto OrientClick = [this] {
    FPagePrinter->SetOrientation(radLandscape->isChecked() ? TPrinterOrientation::poLandscape
                                                           : TPrinterOrientation::poPortrait);
    UpdateCellLabels(), MarkRebuild();
    FNeedsZoom = true;
  };
  connect(radPortrait, &QRadioButton::clicked, this, OrientClick);
  connect(radLandscape, &QRadioButton::clicked, this, OrientClick);
  edtTop = MM(5, 100, 10), edtLeft = MM(5, 100, 10), edtRight = MM(5, 100, 10), edtBottom = MM(5, 100, 10);
  // The smallest margin is the printer's unprintable edge, but at least 5 mm, rounded to the two
  // decimals the box can show. An edge of 6.354 gives 6.35, one of 4.2 gives 5. Right and bottom
  // take over the minimum of left and top.
  edtLeft->setMinimum(std::max(5.0, std::round(FPagePrinter->GutterLeft() * 100) / 100));
  edtRight->setMinimum(edtLeft->minimum());
  edtTop->setMinimum(std::max(5.0, std::round(FPagePrinter->GutterTop() * 100) / 100));
  edtBottom->setMinimum(edtTop->minimum());
  L->addRow("Rand oben:", edtTop), L->addRow("Rand links:", edtLeft);
  L->addRow("Rand rechts:", edtRight), L->addRow("Rand unten:", edtBottom);
  for (QDoubleSpinBox* E : {edtTop, edtLeft, edtRight, edtBottom})
    connect(E, &QDoubleSpinBox::valueChanged, this,
            [this] { ApplyMargins(), UpdateCellLabels(), ChooseOrientation(), MarkRebuild(); });
  chkIgnoreBorders = new QCheckBox("Ränder ignorieren");
  connect(chkIgnoreBorders, &QCheckBox::clicked, this, [this] { chkIgnoreBordersClick(); });
  auto* Warning =
      new QLabel("Kann bei randlosen Motiven dazu führen, daß Teile des \nBildes beim Drucken abgeschnitten werden!");
  Warning->setStyleSheet("color: red");
  L->addRow(chkIgnoreBorders);
  L->addRow(Warning);
  edtCopies = Int(1, 99, std::clamp(FPagePrinter->PrinterObject().Copies(), 1, 99));
  chkSorted = new QCheckBox("Sor&tiert");
  chkSorted->setChecked(true);
  connect(edtCopies, &QSpinBox::valueChanged, this, [this](int V) { FPagePrinter->SetCopies(unsigned(V)); });
  connect(chkSorted, &QCheckBox::clicked, this, [this](bool V) { FPagePrinter->SetCollate(V); });
  auto* Copies = new QHBoxLayout;
  Copies->addWidget(edtCopies), Copies->addWidget(chkSorted);
  L->addRow("Kopien:", Copies);
  txtFont = new QLabel;
  auto* cmdFont = new QPushButton("Ä&ndern...");
  connect(cmdFont, &QPushButton::clicked, this, [this] { cmdFontClick(true); });
  auto* FontRow = new QHBoxLayout;
  FontRow->addWidget(txtFont, 1), FontRow->addWidget(cmdFont);
  L->addRow("Schrift:", FontRow);
  chkSwap = new QCheckBox("Auslagern");
  chkSwap->setChecked(FSettings.Swap);
  // The swap limit in megabytes. It reaches the page printer in PageControlChange and BuildPages
  // and is saved by closeEvent.
  edtSwapLevel = Int(0, 256, FSettings.SwapLevel);
  edtSwapLevel->setSuffix(" MB");
  edtSwapPath = new QLineEdit(Q(FSettings.SwapPath));
  auto* Swap = new QHBoxLayout;
  Swap->addWidget(chkSwap), Swap->addWidget(edtSwapLevel), Swap->addWidget(edtSwapPath, 1);
  L->addRow("Speicher:", Swap);
  return Page;
}

QWidget* TVindral_PrintDlg::MakeCosmeticPage() {
  auto* Page = new QWidget;
  auto* L = new QFormLayout(Page);
  // The position in an information list is the kind of line, with 0 for none. Only the first list
  // starts enabled; cmbInfoChange opens the next one when its predecessor has a choice, so the
  // lines in force have no gaps.
  for (int I = 0; I < 5; ++I) {
    cmbInfo[I] = new QComboBox;
    for (const std::string& Item : InfoLineItems()) cmbInfo[I]->addItem(Q(Item));
    cmbInfo[I]->setEnabled(I == 0);
    connect(cmbInfo[I], &QComboBox::currentIndexChanged, this, [this, I] { cmbInfoChange(I); });
    L->addRow(QString("Infozeile %1:").arg(I + 1), cmbInfo[I]);
  }
  chkInfoTitles = new QCheckBox("Zeilentitel drucken");
  radInfoCentered = new QRadioButton("Zentriert"), radInfoLeft = new QRadioButton("Linksbündig");
  radInfoCentered->setChecked(true);
  auto* Align = new QHBoxLayout;
  Align->addWidget(chkInfoTitles), Align->addWidget(radInfoCentered), Align->addWidget(radInfoLeft);
  L->addRow(Align);
  cmbFrame = new QComboBox;
  // The positions are handed on as the Frame and Shadow numbers of TBuildOptions, so the order of
  // the entries is part of their meaning.
  cmbFrame->addItems({"Keiner", "Dünn", "Mittel", "Dick"});
  cmbShadow = new QComboBox;
  cmbShadow->addItems({"Keiner", "Hart", "Weich", "Unscharf"});
  L->addRow("Rahmen:", cmbFrame), L->addRow("Schatten:", cmbShadow);
  chkCutMarks = new QCheckBox("Schnittmarken drucken");
  radCutFrame = new QRadioButton("Rahmen"), radCutCorners = new QRadioButton("Ecken");
  radCutCorners->setChecked(true);
  auto* Cut = new QHBoxLayout;
  Cut->addWidget(chkCutMarks), Cut->addWidget(radCutFrame), Cut->addWidget(radCutCorners);
  L->addRow(Cut);
  static const char* const Labels[] = {"Kopfzeile links:", "Kopfzeile Mitte:", "Kopfzeile rechts:",
                                       "Fußzeile links:",  "Fußzeile Mitte:",  "Fußzeile rechts:"};
  // The six boxes follow the order of TBuildOptions::HeaderFooter, header left, centre, right and
  // then the footer, and the labels above must match it. The boxes are editable, so own text can
  // be mixed with the listed placeholders.
  for (int I = 0; I < 6; ++I) {
    cmbHeaderFooter[I] = new QComboBox;
    cmbHeaderFooter[I]->setEditable(true);
    cmbHeaderFooter[I]->addItem("");
    for (const std::string& P : PlaceholderItems()) cmbHeaderFooter[I]->addItem(Q(P));
    cmbHeaderFooter[I]->setCurrentIndex(0);
    connect(cmbHeaderFooter[I], &QComboBox::editTextChanged, this, [this] { MarkRebuild(); });
    L->addRow(Labels[I], cmbHeaderFooter[I]);
  }
  // Frame and shadow are part of the print area, so a change here also alters the cell sizes shown
  // on the first page.
  for (QComboBox* C : {cmbFrame, cmbShadow})
    connect(C, &QComboBox::currentIndexChanged, this, [this] { UpdateCellLabels(), MarkRebuild(); });
  for (QAbstractButton* B : std::initializer_list<QAbstractButton*>{chkInfoTitles, radInfoCentered, radInfoLeft,
                                                                    chkCutMarks, radCutFrame, radCutCorners})
    connect(B, &QAbstractButton::clicked, this, [this] { MarkRebuild(); });
  return Page;
}

// Builds the navigation, the preview, the page range and the print buttons. Previewing and
// printing share BuildPages, which takes true for boxes and false for the pictures.
QWidget* TVindral_PrintDlg::MakeOutputPage() {
  auto* Page = new QWidget;
  auto* L = new QVBoxLayout(Page);
  auto* Nav = new QHBoxLayout;
  cmdFirst = new QPushButton("|<"), cmdPrev = new QPushButton("<"), cmdNext = new QPushButton(">");
  cmdLast = new QPushButton(">|");
  cmbPage = new QComboBox;
  cmbPage->setEditable(true);
  cmbZoom = new QComboBox;
  // ApplyZoom treats the first three positions as the fit modes and reads a number from the text
  // of the others. A new percentage has to end in one % sign and come after these three.
  cmbZoom->addItems({"Seite einpassen", "Breite einpassen", "Höhe einpassen", "  5%", " 10%", " 20%", " 30%", " 40%",
                     " 50%", " 60%", " 70%", " 80%", " 90%", "100%", "150%", "200%", "300%", "400%", "500%"});
  lblPageCount = new QLabel("Anzahl Seiten: 0");
  for (QWidget* W :
       std::initializer_list<QWidget*>{cmdFirst, cmdPrev, cmbPage, cmdNext, cmdLast, cmbZoom, lblPageCount})
    Nav->addWidget(W);
  Nav->addStretch();
  L->addLayout(Nav);
  // The layout makes the page printer a child of this page, although FPagePrinter still owns it;
  // the destructor relies on the order in which the two let go.
  L->addWidget(FPagePrinter.get(), 1);
  connect(cmdFirst, &QPushButton::clicked, this, [this] { ShowPage(1); });
  connect(cmdPrev, &QPushButton::clicked, this, [this] { ShowPage(FPagePrinter->CurrentPage() - 1); });
  connect(cmdNext, &QPushButton::clicked, this, [this] { ShowPage(FPagePrinter->CurrentPage() + 1); });
  connect(cmdLast, &QPushButton::clicked, this, [this] { ShowPage(FPagePrinter->PageCount()); });
  // Only a number from 1 to the last page is followed. Other text, such as "abc" or 99 of 10
  // pages, is replaced by the current page in UpdateNavigation, provided pages are built.
  connect(cmbPage, &QComboBox::textActivated, this, [this](const QString& T) {
    bool Ok = false;
    const int N = T.trimmed().toInt(&Ok);
    if (Ok && N >= 1 && N <= FPagePrinter->PageCount())
      ShowPage(N);
    else
      UpdateNavigation();
  });
  connect(cmbZoom, &QComboBox::currentIndexChanged, this, [this] { ApplyZoom(); });

  auto* Range = new QHBoxLayout;
  radPrintAll = new QRadioButton("Alle Seiten"), radPrintCurrent = new QRadioButton("Aktuelle Seite");
  radPrintPages = new QRadioButton("Bestimmte Seiten");
  radPrintAll->setChecked(true);
  // Both boxes are fixed at 0 until PageControlChange knows the number of pages and gives them the
  // range from 1 to that number.
  edtPageFrom = Int(0, 0, 0), edtPageTo = Int(0, 0, 0);
  edtPageFrom->setEnabled(false), edtPageTo->setEnabled(false);
  for (QWidget* W : std::initializer_list<QWidget*>{radPrintAll, radPrintCurrent, radPrintPages, edtPageFrom,
                                                    new QLabel("bis"), edtPageTo})
    Range->addWidget(W);
  auto RangeClick = [this] {
    const bool On = radPrintPages->isChecked() && CountPages() > 0;
    edtPageFrom->setEnabled(On), edtPageTo->setEnabled(On);
  };
  for (QRadioButton* R : {radPrintAll, radPrintCurrent, radPrintPages})
    connect(R, &QRadioButton::clicked, this, RangeClick);
  // Keeps From at or below To by pulling back the box that was moved: with To at 5, entering 7 in
  // From gives 5. The setValue call raises the signal once more, but then the test no longer
  // holds.
  connect(edtPageFrom, &QSpinBox::valueChanged, this, [this](int V) {
    if (V > edtPageTo->value()) edtPageFrom->setValue(edtPageTo->value());
  });
  connect(edtPageTo, &QSpinBox::valueChanged, this, [this](int V) {
    if (V < edtPageFrom->value()) edtPageTo->setValue(edtPageFrom->value());
  });
  Range->addStretch();
  chkPrintToFile = new QCheckBox("In Datei drucken");
  edtPrintToFile = new QLineEdit;
  edtPrintToFile->setEnabled(false);
  auto* Browse = new QPushButton("...");
  Browse->setEnabled(false);
  connect(chkPrintToFile, &QCheckBox::clicked, this,
          [this, Browse](bool On) { edtPrintToFile->setEnabled(On), Browse->setEnabled(On); });
  connect(Browse, &QPushButton::clicked, this, [this] { AskPrintToFile(); });
  Range->addWidget(chkPrintToFile), Range->addWidget(edtPrintToFile), Range->addWidget(Browse);
  L->addLayout(Range);
  auto* Buttons = new QHBoxLayout;
  cmdPreviewLayout = new QPushButton("&Layoutvorschau");
  cmdPreviewDetail = new QPushButton("&Detailvorschau");
  cmdPrint = new QPushButton("&Drucken");
  Buttons->addStretch();
  Buttons->addWidget(cmdPreviewLayout), Buttons->addWidget(cmdPreviewDetail), Buttons->addWidget(cmdPrint);
  L->addLayout(Buttons);
  connect(cmdPreviewLayout, &QPushButton::clicked, this, [this] { BuildPages(true); });
  connect(cmdPreviewDetail, &QPushButton::clicked, this, [this] { BuildPages(false); });
  connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrintClick(); });
  return Page;
}

// Fills the colour, duplex, paper and tray controls from the printer now in force. It is called
// while the page is built and again after each printer change, so the lists are emptied before
// they are filled.
void TVindral_PrintDlg::UpdatePrinterOptions() {
  QPrinter& D = FPagePrinter->PrinterObject().Device();
  const QPrinterInfo Info(D);
  // A file printer (no queue) has every choice; a queue shows what CUPS names.
  const bool Queue = !Info.isNull();
  chkPrintColor->setChecked(D.colorMode() == QPrinter::Color);
  // With a single supported mode there is nothing to choose, and the box is hidden.
  const bool Duplex = Queue && Info.supportedDuplexModes().size() > 1;
  cmbPrintDuplex->setVisible(Duplex);
  const QPrinter::DuplexMode Mode = D.duplex();
  cmbPrintDuplex->setCurrentIndex(Mode == QPrinter::DuplexLongSide ? 1 : Mode == QPrinter::DuplexShortSide ? 2 : 0);
  cmbPaperSize->clear();
  const QList<QPageSize> Sizes =
      Queue ? Info.supportedPageSizes() : QList<QPageSize>{QPageSize(QPageSize::A4), QPageSize(QPageSize::Letter)};
  // The id is stored as item data for the paper handler, and the size the device already uses
  // becomes the current entry.
  for (const QPageSize& S : Sizes) {
    cmbPaperSize->addItem(S.name(), int(S.id()));
    if (S.id() == D.pageLayout().pageSize().id()) cmbPaperSize->setCurrentIndex(cmbPaperSize->count() - 1);
  }
  // The trays are those the queue's description names (Qt names them only
  // on Windows); a queue without any, or a file, takes its own default.
  cmbPaperSource->clear();
  TPrinter& Device = FPagePrinter->PrinterObject();
  std::string Default;
  const std::vector<TCupsInputSlot> Slots =
      Queue ? CupsInputSlots(Device.PrinterName(), &Default) : std::vector<TCupsInputSlot>();
  if (Slots.empty()) {
    // Clears a tray name that may remain from the printer chosen before, which this one does not
    // know.
    Device.SetInputSlot(std::string());
    cmbPaperSource->addItem("Automatisch", QString());
  }
  // A tray the user has set wins over the queue's default. The default is only shown as selected
  // and not written to the device.
  const std::string& Chosen = Device.InputSlot().empty() ? Default : Device.InputSlot();
  for (const TCupsInputSlot& Slot : Slots) {
    cmbPaperSource->addItem(QString::fromStdString(Slot.Label), QString::fromStdString(Slot.Choice));
    if (Slot.Choice == Chosen) cmbPaperSource->setCurrentIndex(cmbPaperSource->count() - 1);
  }
  cmbPaperSource->setEnabled(cmbPaperSource->count() > 1);
}

// Open windows are ticked and read straight away when they are the only one of the two sources.
// With the browser open as well, the choice is left to the user. setChecked raises no click, hence
// the direct call.
void TVindral_PrintDlg::SetSources(const TPrintSources& Sources) {
  chkPrintLoaded->setEnabled(Sources.ImagesLoaded);
  chkPrintBrowser->setEnabled(Sources.BrowserOpen);
  if (Sources.ImagesLoaded && !Sources.BrowserOpen) {
    chkPrintLoaded->setChecked(true);
    chkPrintLoadedClick();
  }
}

void TVindral_PrintDlg::AddRow(const TPrintPicData& Row) {
  FRows.push_back(Row);
}

// Drops the rows of one source and keeps the others in their order. The source handlers call it
// before they read, so a source that is ticked again does not appear twice.
void TVindral_PrintDlg::RemoveSource(int Source) {
  std::erase_if(FRows, [Source](const TPrintPicData& R) { return R.Source == Source; });
}

void TVindral_PrintDlg::chkPrintLoadedClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  RemoveSource(psDocument);
  if (chkPrintLoaded->isChecked() && PrintHost().DocumentPictures)
    for (const TPrintWindowPicture& W : PrintHost().DocumentPictures()) {
      TPrintPicData Row = MakePrintPicData(psDocument, W.Caption, W.Width, W.Height, W.Dpi);
      // The window is the key with which BuildPages later finds the full picture; the row itself
      // keeps only a thumbnail.
      Row.Window = W.Window;
      if (W.Image) Row.Thumbnail = Thumbnail(W.Image());
      AddRow(Row);
    }
  QApplication::restoreOverrideCursor();
  RefreshList(), ChooseOrientation(), MarkRebuild();
}

void TVindral_PrintDlg::chkPrintBrowserClick() {
  TVindral_Browser* Browser = FindBrowser();
  if (!Browser) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  RemoveSource(psBrowser);
  if (chkPrintBrowser->isChecked()) {
    const std::string Folder = Browser->GetFolder();
    for (TPicData* P = Browser->FirstPicture(0); P; P = Browser->NextPicture(0)) {
      const std::string Name = ConcatPath(Folder, P->FileName);
      // The browser's own values go in as a fallback: FileParams replaces them when it can read
      // the file and leaves them alone when the reader throws.
      int W = P->Width, H = P->Height, Dpi = P->Dpi;
      FileParams(Name, W, H, Dpi);
      TPrintPicData Row = MakePrintPicData(psBrowser, Name, W, H, Dpi);
      // The browser's thumbnail is reused, so the picture file need not be decoded. Without one
      // the row has no icon.
      if (P->Thumbnail && P->Thumbnail->Width() > 0)
        if (TBitmap* B = P->Thumbnail->GetVclBitmap()) Row.Thumbnail = B->Image().copy();
      Row.Descriptions = {P->Project, P->Author, P->Source, P->Title, P->Content, P->Desc};
      AddRow(Row);
    }
  }
  QApplication::restoreOverrideCursor();
  RefreshList(), ChooseOrientation(), MarkRebuild();
}

// The old folder rows go first in every case. If the source is unticked, the path is empty or it
// names no folder, the removal is all that happens.
void TVindral_PrintDlg::chkPrintDirectoryClick() {
  RemoveSource(psFolder);
  const std::string Folder = edtDir->text().trimmed().toStdString();
  if (chkPrintDirectory->isChecked() && !Folder.empty() && QFileInfo(Q(Folder)).isDir()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Clears a cancel left over from an earlier run, which would otherwise end the loop before its
    // first file.
    FCancelRequested = false;
    lblStatus->setText("Suche Bilder..."), lblStatus->show(), Progress->show(), cmdCancel->show();
    Progress->setValue(0);
    const std::vector<std::string> Files = FindFolderPictures(Folder, chkSubdirs->isChecked(), FMasks);
    const int N = int(Files.size());
    // The flag is tested between files. After a cancel the rows read so far stay in the list.
    for (int I = 0; I < N && !FCancelRequested; ++I) {
      lblStatus->setText(QString("Lese Bild %1 von %2").arg(I + 1).arg(N));
      Progress->setValue(MulDiv(100, I + 1, N));
      QApplication::processEvents();
      TPrintPicData Row;
      if (chkWithPreview->isChecked()) {
        int W = 0, H = 0, Dpi = 0, Dummy = 0;
        // The decoder supplies the size because it takes account of a picture that was turned; the
        // second read contributes only the resolution, and its stored size ends in Dummy. A file
        // that cannot be decoded still gets a row, with size 0 x 0 and no thumbnail.
        const QImage Image = LoadFilePicture(Files[I], kThumb, &W, &H);
        FileParams(Files[I], Dummy, Dummy, Dpi);
        Row = MakePrintPicData(psFolder, Files[I], W, H, Dpi);
        Row.Thumbnail = Thumbnail(Image);
      } else {
        int W = 0, H = 0, Dpi = 0;
        FileParams(Files[I], W, H, Dpi);
        Row = MakePrintPicData(psFolder, Files[I], W, H, Dpi);
      }
      AddRow(Row);
    }
    lblStatus->hide(), Progress->hide(), cmdCancel->hide();
    QApplication::restoreOverrideCursor();
  }
  RefreshList(), ChooseOrientation(), MarkRebuild();
}

// Builds the list anew from FRows, one item per row in the same order. Since the items are
// deleted, it must not run inside a handler of an item that is still in use; ChooseOrientation
// therefore queues its call.
void TVindral_PrintDlg::RefreshList() {
  if (!FCreated) return;
  FUpdating = true;
  // The selection is remembered as row numbers before the items go. FUpdating is already set, so
  // neither the clearing nor the refilling reaches the check and selection handlers.
  const std::vector<int> Selected = SelectedRows();
  vdtPrint->clear();
  const TPrintArea A = Area();
  for (const TPrintPicData& Row : FRows) {
    auto* Item = new QTreeWidgetItem;
    Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
    Item->setCheckState(0, Row.Checked ? Qt::Checked : Qt::Unchecked);
    if (!Row.Thumbnail.isNull()) Item->setIcon(0, QIcon(QPixmap::fromImage(Row.Thumbnail)));
    Item->setSizeHint(0, QSize(kThumb + 12, 84));
    Item->setText(1, Q(Row.Name));
    Item->setText(2, QString("%1\nX\n%2\nPixel").arg(Row.PixelWidth).arg(Row.PixelHeight));
    Item->setTextAlignment(2, Qt::AlignCenter);
    Item->setText(3, Q(DpiColumnText(Row, A)));
    Item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    QStringList Lines;
    for (const std::string& Line : SizeModeLines(Row.SizeMode, FFormats)) Lines << Q(Line);
    Item->setText(4, Lines.join('\n'));
    const TSizeMM Size = PrintSize(Row, A);
    Item->setText(5, Q(TwoDecimals(Size.Width) + "\nX\n" + TwoDecimals(Size.Height) + "\nmm"));
    Item->setTextAlignment(5, Qt::AlignCenter);
    // Red marks a picture larger than the content area in either direction, such as one 200 mm
    // wide on an area of 190 mm.
    if (Size.Width > A.ContentWidth || Size.Height > A.ContentHeight) Item->setForeground(5, Qt::red);
    vdtPrint->addTopLevelItem(Item);
  }
  // There may be fewer rows than before, so remembered positions beyond the end are dropped.
  for (int R : Selected)
    if (R < vdtPrint->topLevelItemCount()) vdtPrint->topLevelItem(R)->setSelected(true);
  for (int C = 0; C < 6; ++C) vdtPrint->resizeColumnToContents(C);
  FUpdating = false;
}

// Gives the selected row numbers in ascending order; they can be used directly as indices into
// FRows.
std::vector<int> TVindral_PrintDlg::SelectedRows() const {
  std::vector<int> Rows;
  for (int I = 0; I < vdtPrint->topLevelItemCount(); ++I)
    if (vdtPrint->topLevelItem(I)->isSelected()) Rows.push_back(I);
  return Rows;
}

void TVindral_PrintDlg::UpdateSizeFields() {
  if (FUpdating) return;
  const std::vector<int> Selected = SelectedRows();
  std::vector<const TPrintPicData*> Rows;
  // The pointers are valid only while FRows keeps its size and place, so they are used at once for
  // the common values and not stored.
  for (int R : Selected) Rows.push_back(&FRows[R]);
  const TSizeFields F = SelectionSizeFields(Rows);
  // Without the flag, each setValue below would run a size handler, which would write the shown
  // value back into every selected row.
  FUpdating = true;
  cmbPrintType->setEnabled(!Rows.empty());
  cmbPrintType->setCurrentIndex(F.Mode);
  edtSizeX->setValue(F.Width), edtSizeY->setValue(F.Height), edtDPI->setValue(F.Dpi);
  edtSizeX->setEnabled(F.WidthEnabled), edtSizeY->setEnabled(F.HeightEnabled), edtDPI->setEnabled(F.DpiEnabled);
  FUpdating = false;
}

void TVindral_PrintDlg::ApplySizeMode(int Mode) {
  for (int R : SelectedRows()) {
    FRows[R].SizeMode = std::uint8_t(Mode);
    // Modes below smFirstFormat store just the number. From there on the difference is the index
    // of a named format, so smFirstFormat + 2 applies FFormats[2]; the bound keeps a mode without
    // a matching format from reading past the list.
    if (Mode >= smFirstFormat && Mode - smFirstFormat < int(FFormats.size()))
      ApplyFormat(FRows[R], FFormats[Mode - smFirstFormat]);
  }
  RefreshList(), UpdateSizeFields(), ChooseOrientation(), MarkRebuild();
}

void TVindral_PrintDlg::cmbInfoChange(int I) {
  if (!FCreated) return;
  const bool Chosen = cmbInfo[I]->currentIndex() > 0;
  if (I < 4) {
    if (Chosen)
      cmbInfo[I + 1]->setEnabled(true);
    else
      for (int J = I + 1; J < 5; ++J) {
        // Blocks the signal so that each cleared list does not run this function again; the
        // refresh at the end covers them together.
        const QSignalBlocker Block(cmbInfo[J]);
        cmbInfo[J]->setCurrentIndex(0);
        cmbInfo[J]->setEnabled(false);
      }
  }
  UpdateCellLabels(), MarkRebuild();
}

void TVindral_PrintDlg::ApplyMargins() {
  // While borders are ignored the page printer stays at zero margins, and the boxes keep the
  // user's values for later.
  if (chkIgnoreBorders->isChecked()) return;
  FPagePrinter->SetMarginTop(edtTop->value()), FPagePrinter->SetMarginLeft(edtLeft->value());
  FPagePrinter->SetMarginRight(edtRight->value()), FPagePrinter->SetMarginBottom(edtBottom->value());
}

// Switching on sets zero margins but leaves the numbers in the disabled boxes. Switching off puts
// them back through ApplyMargins, which works then because the box is already unticked.
void TVindral_PrintDlg::chkIgnoreBordersClick() {
  const bool On = chkIgnoreBorders->isChecked();
  FPagePrinter->SetIgnoreGutter(On);
  for (QDoubleSpinBox* E : {edtTop, edtLeft, edtRight, edtBottom}) E->setEnabled(!On);
  if (On) {
    FPagePrinter->SetMarginTop(0), FPagePrinter->SetMarginLeft(0);
    FPagePrinter->SetMarginRight(0), FPagePrinter->SetMarginBottom(0);
  } else {
    ApplyMargins();
  }
  UpdateCellLabels(), ChooseOrientation(), MarkRebuild();
}

void TVindral_PrintDlg::cmdFontClick(bool WithDialog) {
  TExtPagePrinter& P = *FPagePrinter;
  if (WithDialog) {
    bool Ok = false;
    // QFont needs a point size above zero, so a font size of zero or less in the page printer is
    // raised to 1.
    QFont Current(Q(P.Font().Name), std::max(1, P.Font().Size));
    const QFont Chosen = QFontDialog::getFont(&Ok, Current, this, "Schrift");
    if (Ok) {
      TFont F = P.Font();
      F.Name = Chosen.family().toStdString();
      // pointSize returns -1 for a font measured in pixels, which becomes 1 here.
      F.Size = std::max(1, Chosen.pointSize());
      F.Style = (Chosen.bold() ? fsBold : 0) | (Chosen.italic() ? fsItalic : 0) |
                (Chosen.underline() ? fsUnderline : 0) | (Chosen.strikeOut() ? fsStrikeOut : 0);
      P.SetFont(F);
      MarkRebuild();
    }
  }
  // The label breaks its lines at line feeds only.
  txtFont->setText(Q(FontDescription(P.Font().Name, P.Font().Size, P.Font().Style)).replace('\r', '\n'));
}

// Worked out afresh on each call from the page printer and the controls. The false makes no
// difference to the area, since PrintAreaOf does not look at LayoutOnly.
TPrintArea TVindral_PrintDlg::Area() const {
  return PrintAreaOf(*FPagePrinter, Options(false));
}

// The one place where control states become build options. It needs the first and the third page
// to exist, which is why its callers during construction wait for FCreated.
TBuildOptions TVindral_PrintDlg::Options(bool LayoutOnly) const {
  TBuildOptions O;
  O.LayoutOnly = LayoutOnly;
  O.Layout.List = chkPrintList->isChecked();
  O.Layout.Columns = edtCol->value(), O.Layout.Rows = edtRow->value();
  O.Layout.DistanceH = edtDistanceH->value(), O.Layout.DistanceV = edtDistanceV->value();
  O.Layout.Fit = radListFit->isChecked();
  O.Layout.Order = radListVertHorz->isChecked() ? loVertHorz : loHorzVert;
  O.Layout.CenterH = chkCenteredH->isChecked(), O.Layout.CenterV = chkCenteredV->isChecked();
  O.Layout.InfoCentered = radInfoCentered->isChecked();
  O.Layout.PicCount = edtPicCount->value();
  O.Frame = cmbFrame->currentIndex(), O.Shadow = cmbShadow->currentIndex();
  // Gives 0 when no marks are wanted, 2 for the frame and 1 for the corners, as
  // TBuildOptions::CutMarks expects.
  O.CutMarks = !chkCutMarks->isChecked() ? 0 : radCutFrame->isChecked() ? 2 : 1;
  // A disabled list counts as empty, whatever position it shows.
  for (int I = 0; I < 5; ++I) O.InfoKinds[I] = cmbInfo[I]->isEnabled() ? cmbInfo[I]->currentIndex() : 0;
  O.InfoTitles = chkInfoTitles->isChecked();
  for (int I = 0; I < 6; ++I) O.HeaderFooter[I] = cmbHeaderFooter[I]->currentText().toStdString();
  return O;
}

void TVindral_PrintDlg::UpdateCellLabels() {
  if (!FCreated) return;
  const TPrintGrid G = MakeGrid(Area(), edtCol->value(), edtRow->value(), edtDistanceH->value(), edtDistanceV->value());
  lblCellWidth->setText(Q("(" + TwoDecimals(G.CellWidth) + " mm)"));
  lblCellHeight->setText(Q("(" + TwoDecimals(G.CellHeight) + " mm)"));
}

// Turns the paper when the rows fit better the other way, as judged by the function of the same
// name in the namespace. In list mode the user's orientation stays. It does not mark the pages as
// stale; its callers do that with MarkRebuild right after it.
void TVindral_PrintDlg::ChooseOrientation() {
  if (!FCreated) return;
  if (chkPrintList->isChecked()) return;
  const bool Landscape = radLandscape->isChecked();
  // The content width in portrait and the content height in landscape are measured along the same
  // side of the paper, so the rule gets a comparable length in both cases.
  const double Short = Landscape ? FPagePrinter->ContentHeight() : FPagePrinter->ContentWidth();
  // The qualifier is needed: inside the class the plain name finds the member, which takes no
  // arguments. CountPages below has the same need.
  const bool Want = vindral::ChooseOrientation(FRows, Area(), Short, Landscape);
  if (Want == Landscape) return;
  (Want ? radLandscape : radPortrait)->setChecked(true);
  // setChecked does not raise clicked, so OrientClick does not run and the page printer has to be
  // told here.
  FPagePrinter->SetOrientation(Want ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait);
  UpdateCellLabels();
  // Later: a check change of a list item may have brought us here, and
  // refilling the list now would free the item that reports it.
  QMetaObject::invokeMethod(
      this, [this] { RefreshList(); }, Qt::QueuedConnection);
  FNeedsZoom = true;
}

int TVindral_PrintDlg::CountPages() const {
  int Checked = 0;
  for (const TPrintPicData& R : FRows) Checked += R.Checked;
  return vindral::CountPages(Checked, Options(false).Layout);
}

// Collects the changes that make built pages wrong. With the output page in view the old pages are
// dropped at once; on the other pages this waits until the user goes there, so typing into fields
// does not build anything. Printing is possible while at least one page would result.
void TVindral_PrintDlg::MarkRebuild() {
  if (!FCreated) return;
  FNeedsRebuild = true;
  if (PageControl && PageControl->currentIndex() == 3) PageControlChange();
  if (cmdPrint) cmdPrint->setEnabled(CountPages() > 0);
}

// Brings the output page up to date when it is shown. Stale pages are replaced by a single page
// with an empty mark; real ones are built only on a preview or print click. FNeedsRebuild stays
// set, since BuildPages still has to do the work.
void TVindral_PrintDlg::PageControlChange() {
  if (!FCreated) return;
  if (PageControl->currentIndex() != 3) return;
  if (FNeedsRebuild) {
    const int N = CountPages();
    lblPageCount->setText(QString("Anzahl Seiten: %1").arg(N));
    // Without pages both boxes are held at 0; otherwise they run from 1 to N, and Qt pulls values
    // outside the new range to its nearest end.
    edtPageFrom->setRange(N > 0 ? 1 : 0, N), edtPageTo->setRange(N > 0 ? 1 : 0, N);
    TExtPagePrinter& P = *FPagePrinter;
    P.Clear();
    // The one placeholder page needs no swapping; BuildPages sets the user's choice before the
    // real pages.
    P.SetSwap(false);
    P.SetSwapLevel(edtSwapLevel->value());
    P.SetSwapFile(ConcatPath(edtSwapPath->text().toStdString(), "Vindral.swp"));
    P.BeginDoc();
    P.DrawEmptyMark();
    P.EndDoc();
    cmbPage->clear();
    // Must precede UpdateNavigation, which would otherwise count the placeholder as a page one can
    // turn to.
    FBuilt = false;
    UpdateNavigation();
  }
  if (FNeedsZoom) ApplyZoom();
}

// The first three entries fit the page, the others set a percentage taken from their text: "  5%"
// is trimmed to "5%", loses its last character and gives 5. With no entry selected the zoom stays
// as it is.
void TVindral_PrintDlg::ApplyZoom() {
  TExtPagePrinter& P = *FPagePrinter;
  const int I = cmbZoom->currentIndex();
  if (I == 0)
    P.ZoomToPage();
  else if (I == 1)
    P.ZoomToWidth();
  else if (I == 2)
    P.ZoomToHeight();
  else if (I > 2)
    P.SetZoomPercent(unsigned(cmbZoom->currentText().trimmed().chopped(1).toInt()));
  FNeedsZoom = false;
}

void TVindral_PrintDlg::BuildPages(bool LayoutOnly) {
  // Pages are used again only if nothing has changed and they are of the same kind. After a layout
  // preview, a detail preview or a print therefore builds anew.
  if (!FNeedsRebuild && FBuilt && LayoutOnly == FLastLayoutOnly) return;
  FLastLayoutOnly = LayoutOnly;
  FCancelRequested = false;
  TExtPagePrinter& P = *FPagePrinter;
  // The swap settings have to be in place before the build adds its pages.
  P.SetSwap(chkSwap->isChecked());
  P.SetSwapLevel(edtSwapLevel->value());
  P.SetSwapFile(ConcatPath(edtSwapPath->text().toStdString(), "Vindral.swp"));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  lblStatus->show(), Progress->show(), cmdCancel->show();
  // Supplies a row's picture at build time. Window pictures are asked for again, so the current
  // content is printed; if the window is no longer listed, the null image makes the build print an
  // empty box and report the name. Files are decoded no larger than MinSide requires where the
  // format allows it.
  auto Load = [](const TPrintPicData& Row, int MinSide) -> QImage {
    if (Row.Source == psDocument) {
      if (PrintHost().DocumentPictures)
        for (const TPrintWindowPicture& W : PrintHost().DocumentPictures())
          if (W.Window == Row.Window && W.Image) return W.Image();
      return {};
    }
    return LoadFilePicture(Row.Name, MinSide);
  };
  // Called before each placed picture with the number already done, hence the + 1 in the text.
  // processEvents lets a click on the cancel button arrive, and returning false then ends the
  // build.
  const TBuildResult R = BuildPrintPages(P, FRows, Options(LayoutOnly), Load, [this](int Done, int Total) {
    lblStatus->setText(QString("Erstelle Bild %1 von %2").arg(Done + 1).arg(Total));
    Progress->setValue(MulDiv(100, Done + 1, std::max(1, Total)));
    QApplication::processEvents();
    return !FCancelRequested;
  });
  lblStatus->hide(), Progress->hide(), cmdCancel->hide();
  QApplication::restoreOverrideCursor();
  FFailed = R.Failed;
  if (R.Cancelled) {
    // A cancelled build leaves an incomplete set of pages. The flag makes PageControlChange
    // replace it with the placeholder and also tells cmdPrintClick not to print.
    FNeedsRebuild = true;
    PageControlChange();
    return;
  }
  cmbPage->clear();
  for (int I = 1; I <= P.PageCount(); ++I) cmbPage->addItem(QString::number(I));
  // Set before ShowPage, because UpdateNavigation enables the buttons only for built pages.
  FBuilt = true;
  FNeedsRebuild = false;
  ShowPage(1);
}

void TVindral_PrintDlg::ShowPage(int Page) {
  TExtPagePrinter& P = *FPagePrinter;
  // Page numbers outside the document are ignored, so the navigation buttons can pass current page
  // minus or plus one without a check.
  if (Page < 1 || Page > P.PageCount()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  P.SetCurrentPage(Page);
  QApplication::restoreOverrideCursor();
  UpdateNavigation();
}

void TVindral_PrintDlg::UpdateNavigation() {
  const TExtPagePrinter& P = *FPagePrinter;
  // The count is 0 until pages are built, although the page printer then holds the placeholder
  // page; this keeps all four buttons disabled.
  const int Page = P.CurrentPage(), Count = FBuilt ? P.PageCount() : 0;
  cmbPage->setEnabled(cmbPage->count() > 0);
  cmdFirst->setEnabled(Count > 0 && Page > 1), cmdPrev->setEnabled(Count > 0 && Page > 1);
  cmdNext->setEnabled(Count > 0 && Page < Count), cmdLast->setEnabled(Count > 0 && Page < Count);
  if (Count > 0) cmbPage->setCurrentText(QString::number(Page));
  // Depends on the ticked rows and not on built pages, since printing builds them first.
  cmdPrint->setEnabled(CountPages() > 0);
}

bool TVindral_PrintDlg::AskPrintToFile() {
  QString F = QFileDialog::getSaveFileName(this, "Druckdatei angeben", edtPrintToFile->text(), "Druckdateien (*.prn)");
  if (F.isEmpty()) return false;
  // A name without a suffix gets one: "Liste" becomes "Liste.prn", while "Liste.pdf" stays as it
  // is. A cancelled dialog leaves the field untouched and returns false.
  if (QFileInfo(F).suffix().isEmpty()) F += ".prn";
  edtPrintToFile->setText(F);
  return true;
}

bool TVindral_PrintDlg::cmdPrintClick() {
  if (CountPages() == 0) return false;
  // Printing needs pages with the real pictures. This returns at once when a current detail
  // preview exists and replaces a layout preview.
  BuildPages(false);
  if (FNeedsRebuild) return false;  // cancelled
  // Without a name the file would land in whatever folder happens to be
  // current: the user is asked, and a cancel prints nothing.
  if (chkPrintToFile->isChecked() && edtPrintToFile->text().trimmed().isEmpty() && !AskPrintToFile()) return false;
  TExtPagePrinter& P = *FPagePrinter;
  P.SetTitle(chkPrintList->isChecked() ? "Vindral Bilderliste" : "Vindral Bilder");
  // Both limits are set in every case, so a range from an earlier print does not carry over; zero
  // for both is used when all pages are wanted.
  if (radPrintCurrent->isChecked())
    P.SetFromPage(P.CurrentPage()), P.SetToPage(P.CurrentPage());
  else if (radPrintPages->isChecked())
    P.SetFromPage(edtPageFrom->value()), P.SetToPage(edtPageTo->value());
  else
    P.SetFromPage(0), P.SetToPage(0);
  TPrinter& Device = P.PrinterObject();
  // Remembered before the file name is set, so that both can be put back after printing.
  const std::string OldFile = Device.OutputFileName(), OldPrinter = Device.PrinterName();
  if (chkPrintToFile->isChecked()) {
    // The ".prn" port is a file chosen by name, written as PDF (Qt 6 has no
    // PostScript output); the named file itself is kept as given.
    std::string Name = edtPrintToFile->text().trimmed().toStdString();
    // Covers a name typed into the field, which has not gone through AskPrintToFile.
    if (QFileInfo(Q(Name)).suffix().isEmpty()) Name += ".prn";
    Device.SetOutputFileName(Name);
  }
  bool Ok = false;
  try {
    Ok = P.Print();
  } catch (const std::exception& E) {
    // The error is shown here and not passed on, so the output file and printer are still restored
    // below and the function returns false.
    QMessageBox::critical(this, "Drucken", E.what());
  }
  // Going back from a file must give back the queue the user chose, not
  // the default one.
  if (chkPrintToFile->isChecked()) {
    Device.SetOutputFileName(OldFile);
    if (OldFile.empty()) Device.SetPrinterName(OldPrinter);
  }
  // FFailed comes from the build that made the current pages, which may have been an earlier
  // preview, so the warning also appears when nothing was rebuilt for this print.
  if (!FFailed.empty()) {
    QString List;
    for (const std::string& F : FFailed) List += "\n" + Q(F);
    QMessageBox::warning(this, "Drucken", "Diese Bilder konnten nicht geladen werden und wurden leer gedruckt:" + List);
  }
  return Ok;
}

// Stores window position, size and swap settings for the next dialog, whose constructor reads
// them. The other choices on the pages are not saved here.
void TVindral_PrintDlg::closeEvent(QCloseEvent* Event) {
  FSettings.Left = x(), FSettings.Top = y(), FSettings.Width = width(), FSettings.Height = height();
  FSettings.Swap = chkSwap->isChecked();
  FSettings.SwapLevel = edtSwapLevel->value();
  FSettings.SwapPath = edtSwapPath->text().toStdString();
  WritePrintSettings(FSettings);
  QDialog::closeEvent(Event);
}

}  // namespace vindral
