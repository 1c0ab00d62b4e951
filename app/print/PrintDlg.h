#pragma once
// TVindral_PrintDlg ("Drucken"): pictures from the document windows, the
// browser and a folder, their print sizes, the page layout, the printer and
// paper, cosmetics, header and footer, the preview and the printing. The
// rules it applies live in PrintLayout, PrintBuild and InfoLineText.

#include <QDialog>
#include <array>
#include <memory>
#include <vector>

#include "app/print/PrintBuild.h"
#include "app/print/PrintSettings.h"
#include "app/print/PrintSources.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QWidget;

namespace vindral {

class TPrinter;

class TVindral_PrintDlg : public QDialog {
 public:
  explicit TVindral_PrintDlg(QWidget* Parent = nullptr, TPrinter* Printer = nullptr);
  ~TVindral_PrintDlg() override;

  // "Geladene Bilder" enabled with open documents, and checked when no
  // browser is open; "Browser" enabled with a browser.
  void SetSources(const TPrintSources& Sources);

  TExtPagePrinter& PagePrinter() { return *FPagePrinter; }
  const std::vector<TPrintPicData>& Rows() const { return FRows; }
  bool NeedsRebuild() const { return FNeedsRebuild; }
  // Pictures that failed to load in the last print.
  const std::vector<std::string>& FailedPictures() const { return FFailed; }

  // The handlers the controls call; public for the tests.
  void chkPrintLoadedClick();
  void chkPrintBrowserClick();
  void chkPrintDirectoryClick();
  void BuildPages(bool LayoutOnly);
  bool cmdPrintClick();
  // The save dialog for the print file; false when the user cancels it.
  bool AskPrintToFile();
  void ChooseOrientation();
  int CountPages() const;
  void ShowPage(int Page);

  QTabWidget* PageControl;
  QCheckBox *chkPrintLoaded, *chkPrintBrowser, *chkPrintDirectory, *chkSubdirs, *chkWithPreview, *chkPrintList;
  QLineEdit* edtDir;
  QSpinBox *edtCol, *edtRow, *edtPicCount, *edtCopies, *edtSwapLevel, *edtPageFrom, *edtPageTo;
  QDoubleSpinBox *edtDistanceH, *edtDistanceV, *edtSizeX, *edtSizeY;
  QSpinBox* edtDPI;
  QLabel *lblCellWidth, *lblCellHeight, *txtFont, *lblPageCount, *lblStatus;
  QRadioButton *radListFit, *radListAsIs, *radListHorzVert, *radListVertHorz;
  QCheckBox *chkCenteredH, *chkCenteredV;
  QTreeWidget* vdtPrint;
  QComboBox* cmbPrintType;
  QComboBox *cmbPrinter, *cmbPrintDuplex, *cmbPaperSize, *cmbPaperSource;
  QCheckBox* chkPrintColor;
  QRadioButton *radPortrait, *radLandscape;
  QDoubleSpinBox *edtTop, *edtLeft, *edtRight, *edtBottom;
  QCheckBox *chkIgnoreBorders, *chkSorted, *chkSwap, *chkPrintToFile;
  QLineEdit *edtSwapPath, *edtPrintToFile;
  std::array<QComboBox*, 5> cmbInfo;
  QCheckBox* chkInfoTitles;
  QRadioButton *radInfoCentered, *radInfoLeft;
  QComboBox *cmbFrame, *cmbShadow;
  QCheckBox* chkCutMarks;
  QRadioButton *radCutFrame, *radCutCorners;
  std::array<QComboBox*, 6> cmbHeaderFooter;
  QPushButton *cmdFirst, *cmdPrev, *cmdNext, *cmdLast, *cmdPreviewLayout, *cmdPreviewDetail, *cmdPrint, *cmdCancel;
  QComboBox *cmbPage, *cmbZoom;
  QRadioButton *radPrintAll, *radPrintCurrent, *radPrintPages;
  QProgressBar* Progress;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  QWidget* MakePicturePage();
  QWidget* MakeLayoutPage();
  QWidget* MakeCosmeticPage();
  QWidget* MakeOutputPage();
  void AddRow(const TPrintPicData& Row);
  void RemoveSource(int Source);
  void RefreshList();
  void MarkRebuild();
  void UpdateCellLabels();
  void UpdateSizeFields();
  void ApplySizeMode(int Mode);
  void cmbInfoChange(int Index);
  void chkIgnoreBordersClick();
  void ApplyMargins();
  void ApplyZoom();
  void PageControlChange();
  void UpdateNavigation();
  void UpdatePrinterOptions();
  void cmdFontClick(bool WithDialog);
  TBuildOptions Options(bool LayoutOnly) const;
  TPrintArea Area() const;
  std::vector<int> SelectedRows() const;

  std::unique_ptr<TExtPagePrinter> FPagePrinter;
  std::vector<TPrintPicData> FRows;
  std::vector<TPrintFormat> FFormats;
  std::vector<std::string> FFailed;
  std::string FMasks;
  TPrintSettings FSettings;
  bool FNeedsRebuild = true, FNeedsZoom = true, FLastLayoutOnly = false, FBuilt = false;
  bool FCancelRequested = false, FUpdating = false;
  // The handlers that read other pages' controls wait until all exist.
  bool FCreated = false;
  int FSortColumn = -1;
  bool FSortAscending = false;
};

}  // namespace vindral
