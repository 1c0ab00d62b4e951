#pragma once
// "Puzzle erstellen": the puzzle designer window with its pages "Bilder",
// "Puzzle", "Hintergrund" and "Texte / Logo".

#include <QDialog>
#include <QImage>
#include <memory>
#include <vector>

#include "player/designer/PicData.h"

#include "puzzler/PuzzleProject.h"

class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QLabel;
class QSlider;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QComboBox;
class QAction;
class QStatusBar;

namespace vindral::puzzler {

class TColorButton;
class TGradPan;

class TfrmMain : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* Owner = nullptr);

  // The window's controls as a project, and back; false where a listed
  // picture cannot be read.
  TPuzzleProject Project() const;
  bool SetProject(const TPuzzleProject& Project);

  void ResetProject();
  void SetModified(bool Value);
  bool Modified() const { return FModified; }
  void UpdateControls();
  void SetProjectName(const QString& Path);
  QString ProjectName() const { return FProjectPath; }

  // The chosen files of "Bilder hinzufügen".
  void AddImages(const QStringList& Files);
  // An entry of an opened project; false, and nothing added, where its
  // picture cannot be read.
  bool AddImage(const QString& FileName, const QString& Description);
  // The picture data of a list row, or nullptr.
  const TPicData* PicAt(int Row) const;
  void LoadLogo(const QString& FileName);
  void LoadBackground(const QString& FileName);

  bool OpenProject(const QString& Path);
  bool SaveProjectAs(const QString& Path);
  bool BuildPuzzle(bool ByUser);

  // The folder of "Puzzler.bin"; the running program's folder unless set.
  void SetProgramFolder(const QString& Folder) { FProgramFolder = Folder; }
  // "Bilder löschen" on the selected entries.
  void DeleteSelectedImages();
  QTreeWidget* PictureList() const { return FList; }

  QTabWidget* Pages() const { return FPages; }
  TGradPan* Preview() const { return FPreview; }
  int PictureCount() const;
  const QImage& LogoPicture() const { return FLogo; }
  QAction* SaveAction() const { return FActSave; }
  QAction* BuildAction() const { return FActBuild; }
  TColorButton* Color1Button() const { return FColor1; }
  TColorButton* Color2Button() const { return FColor2; }
  QComboBox* BackgroundType() const { return FType; }
  QLineEdit* DedicationEdit() const { return FTexts[0]; }

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  QWidget* MakePicturesPage();
  QWidget* MakePuzzlePage();
  QWidget* MakeBackgroundPage();
  QWidget* MakeTextsPage();
  void Changed();
  bool ConfirmSave();
  void CmdNew();
  void CmdOpen();
  bool CmdSave();
  bool CmdSaveAs();
  void CmdTest();
  void PickColor(TColorButton* Button, int PreviewEnd);
  void EditDescription();
  void AddEntry(TPicData Data);
  TPicData* PicOf(const QTreeWidgetItem* Item) const;
  void ShowEntry(QTreeWidgetItem* Item);
  void ShowError(const QString& Text);
  void ShowPicture(QLabel* View, const QImage& Picture);

  // The list's entries, each row holding its own; sorting moves rows only.
  std::vector<std::unique_ptr<TPicData>> FPics;
  QString FProjectPath;
  QString FProgramFolder;
  bool FModified = false;
  bool FLoading = false;
  bool FSortDescending = true;
  QString FLastFolder;
  QString FBackgroundPath;
  QImage FBackground;
  QString FLogoPath;
  QImage FLogo;

  QTabWidget* FPages = nullptr;
  QTreeWidget* FList = nullptr;
  QLabel* FCount = nullptr;
  QSlider* FSize = nullptr;
  QButtonGroup* FMagnetic = nullptr;
  QButtonGroup* FRotate = nullptr;
  QButtonGroup* FShowPic = nullptr;
  QCheckBox* FSolveOne = nullptr;
  QCheckBox* FSolveAll = nullptr;
  QLineEdit* FRegName = nullptr;
  QComboBox* FType = nullptr;
  TColorButton* FColor1 = nullptr;
  TColorButton* FColor2 = nullptr;
  QLabel* FBackgroundView = nullptr;
  TGradPan* FPreview = nullptr;
  QLineEdit* FTexts[4] = {};
  TColorButton* FTextColor = nullptr;
  TColorButton* FShadowColor = nullptr;
  QCheckBox* FShadow = nullptr;
  QCheckBox* FShowLogo = nullptr;
  QLabel* FLogoView = nullptr;
  QStatusBar* FStatus = nullptr;
  QAction* FActSave = nullptr;
  QAction* FActBuild = nullptr;
  QAction* FActExe = nullptr;
  QAction* FActTest = nullptr;
};

}  // namespace vindral::puzzler
