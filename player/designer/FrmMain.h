#pragma once
// The slideshow designer window: the picture list, the settings page, the
// project commands and the builds. It keeps the project in a TSlideProject
// and the list entries' TPicData; the rules live in DesignerRules.

#include <QDialog>
#include <string>
#include <vector>

#include "player/designer/PicData.h"
#include "player/designer/SlideProject.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTreeWidget;

namespace vindral {

class TfrmMain : public QDialog {
 public:
  explicit TfrmMain(QWidget* Owner);

  void SetProjectName(const std::string& Name);
  const std::string& ProjectName() const { return FProjectName; }
  bool ConfirmSave();
  void UpdateControls();
  void ResetProject();
  bool LoadProject();
  bool SaveProject();
  void AddImages(const std::vector<std::string>& Files);
  bool AddImage(const std::string& File);

  void New();
  void Open();
  void Save();
  void SaveAs();
  void BuildShowData(bool FromUser = true);
  void BuildSelfRunning(bool FromUser = true);
  void TestShow();

  bool Modified() const { return FModified; }
  const TSlideProject& Project() const { return FProject; }

 protected:
  void reject() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildWidgets();
  void SetModified();
  void ProjectToControls();
  void ControlsToProject();
  void FillList();
  void RemoveSelected();
  void EditSelected();
  void Status(const std::string& Text);
  void Error(const std::string& Text);
  std::string ProgramFolder() const;

  std::string FProjectName;
  bool FModified = false;
  bool FUpdating = false;  // the program sets controls: no change of the project
  bool FBusy = false;
  TSlideProject FProject;
  std::vector<TPicData> FPics;
  std::vector<std::string> FShownNames;  // the file of each list row, as last filled
  int FSortColumn = -1;
  bool FSortDescending = false;

  QPushButton *FNew, *FOpen, *FSave, *FSaveAs, *FBuild, *FBuildExe, *FTest, *FClose;
  QTreeWidget* FList;
  QLabel* FCount;
  QCheckBox *FTitleUse, *FPreviewUse, *FSlideshowUse, *FJoinExe;
  QPushButton *FEditTitle, *FEditPreview, *FEditSlideshow, *FEditButton, *FEditBackground;
  QComboBox *FSizeX, *FSizeY, *FStartView;
  QLabel* FStartViewLabel;
  QRadioButton *FFast, *FFine;
  QSlider* FCompression;
  QPlainTextEdit* FInfo;
  QLabel* FStatus;
};

}  // namespace vindral
