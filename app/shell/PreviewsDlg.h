#pragma once
// TPreviewsDlg: the processing previews dialog. Each page sets one colour or
// filter operation, shows the picture before and after it on a copy, and on
// OK hands the processing component the changed picture with a caption of
// the step. The pages' values live in the component's TIPDialogParams
// between runs.

#include <QDialog>
#include <map>
#include <string>
#include <vector>

#include "imaging/processing/PxPreviewsDialog.h"
#include "imaging/processing/PxProcessingUnit.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QTabWidget;

namespace vindral {

class TGammaPanel;
class TQHNumEdit;
class VUvidaZaDaze;

// The page bits of the page set.
enum TPreviewsPage : TPreviewsPageSet {
  ppContrast = 2,
  ppHSV = 4,
  ppHSL = 8,
  ppRGB = 16,
  ppUserFilter = 32,
  ppBumpMap = 128,
  ppLens = 256,
  ppWave = 512,
  ppMorph = 1024,
  ppGamma = 2048,
};

// A page's operation with the values in P, on the whole of a px24RGB picture.
void ApplyPreviewsPage(TPreviewsPage Page, const TIPDialogParams& P, TPxBitmap& Bitmap);
// The caption of a page's step ("Contrast 10, 5", the user filter's kernel text, ...).
std::string PreviewsStepCaption(TPreviewsPage Page, const TIPDialogParams& P);
// Where the light of the bump map and the lens sit when they are placed
// from the picture's size: centred, half the smaller side wide and high.
void AutoPlace(int Width, int Height, int& Left, int& Top, int& SizeX, int& SizeY);

// A text of the dialog in the language MsgLanguage (a TMsgLanguage) asks for.
bool PreviewsTextsGerman(int MsgLanguage);
QString PreviewsText(const char* English, int MsgLanguage);

// Makes the application's processing components show this dialog.
void InstallPreviewsDialog();

class TPreviewsDlg : public QDialog, public TPxPreviewsDialog {
  Q_OBJECT

 public:
  explicit TPreviewsDlg(QWidget* Parent = nullptr);
  ~TPreviewsDlg() override;

  // ---- TPxPreviewsDialog --------------------------------------------------------
  void Setup(const TPxPreviewsDialogSetup& Setup) override;
  TPxBitmap& Source() override { return FSource; }
  bool Execute() override;
  TPxBitmap& Result() override { return FResult; }
  bool LockPreview() const override;
  std::string AppliedCaption() const override { return FCaption; }

  // The page on show.
  TPreviewsPage CurrentPage() const;
  // The values the fields show now.
  const TIPDialogParams& Values() const { return FValues; }
  // Recomputes the preview (the "Vorschau" button while the preview is locked).
  void RefreshPreview();
  // The picture of the result view (pictures longer than 1200 pixels are
  // previewed scaled down, positions and sizes with them).
  TPxBitmap& PreviewBitmap();
  // The user filter's file buttons without their file dialogs.
  void LoadFilterFile(const std::string& FileName);
  void SaveFilterFile(const std::string& FileName);

  QTabWidget* Pages;
  VUvidaZaDaze *SourceView, *ResultView;
  QCheckBox* chkLockPreview;
  QPushButton *cmdPreview, *cmdReset, *cmdOK, *cmdCancel;
  // Fields by their label text and page ("Contrast:" on ppContrast ...).
  TQHNumEdit* Field(TPreviewsPage Page, const std::string& Name) const;
  // The user filter's nine weights (row by row) and divisor.
  TQHNumEdit* KernelEdits[10] = {};
  QComboBox *cmbPresets = nullptr, *cmbMorph = nullptr;
  QCheckBox *chkReflective = nullptr, *chkAutoPlaceBump = nullptr, *chkAutoPlaceLens = nullptr;
  TGammaPanel* BumpColor = nullptr;
  QPushButton *cmdLoadFilter = nullptr, *cmdSaveFilter = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;
  // OK computes the result on the whole picture and keeps the values.
  void done(int Result) override;

 private:
  void BuildPage(TPreviewsPage Page);
  void ShowPage(TPreviewsPage Page);
  void ReadFields(TPreviewsPage Page);
  void ShowFields(TPreviewsPage Page);
  void ShowFieldsNow(TPreviewsPage Page);
  void FieldsChanged();
  void ResetClicked();

  TPxPreviewsDialogSetup FSetup;
  TPxBitmap FSource, FResult, FPreviewSource;
  double FPreviewScale = 1;
  TIPDialogParams FValues;
  std::vector<TPreviewsPage> FPageOrder;
  std::vector<TPreviewsPage> FShown;
  std::map<std::pair<int, std::string>, TQHNumEdit*> FFields;
  std::string FCaption;
  bool FFilling = false;
  bool FPlaced = false;
};

}  // namespace vindral
