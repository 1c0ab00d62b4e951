#pragma once
// TVindral_Browser: the picture browser, a window of the main window's
// document area. A folder tree on the left; the pictures of the focused
// folder as thumbnails ("Bilder") or as a detailed list with check boxes
// ("Liste"); a preview of the one selected picture below them.

#include <QMdiSubWindow>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/browse/BrowserRules.h"
#include "app/browse/PicData.h"
#include "app/browse/PictureList.h"

class QAction;
class QMenu;
class QSplitter;
class QTabWidget;
class QTreeView;

namespace vindral {

class TDirTreeModel;
class TPicListModel;
class TRasterMView;
class VUvidaZaDaze;

class TVindral_Browser : public QMdiSubWindow {
  Q_OBJECT

 public:
  // StartFolder: where the tree goes at the first activation ("" for the
  // last folder of the settings).
  explicit TVindral_Browser(const std::string& StartFolder = std::string(), QWidget* Parent = nullptr);
  ~TVindral_Browser() override;

  // ---- for the print dialog and the scripts ------------------------------------------------
  // The folder focused in the tree; "" when none is.
  std::string GetFolder() const;
  // Kind 0 all, 1 checked, 2 selected; nullptr at the end.
  TPicData* FirstPicture(int Kind);
  TPicData* NextPicture(int Kind);
  TPictureList& Pictures() { return FList; }
  bool IsChecked(int Index) const;
  bool IsSelected(int Index) const;
  std::vector<int> SelectedIndices() const;

  // Moves the tree's focus to Folder (unchanged when it is no folder).
  void GoToFolder(const std::string& Folder);
  // True until the first folder is read and while thumbnails are still
  // being made.
  bool Loading() const { return FActivating || FList.Loading(); }
  bool Closing() const { return FClosing; }

  // ---- commands -----------------------------------------------------------------------------
  void itmOpenClick();
  void itmCopyClick();
  void itmMoveClick();
  void itmRenameClick();
  void itmEraseClick();
  void itmPropClick();
  void itmCheckAllClick();
  void itmUncheckAllClick();
  // Enables the items for the current selection.
  void PopupMenuPopup();

  QTreeView* vetDirs = nullptr;
  TDirTreeModel* FDirModel = nullptr;
  QSplitter *SplitterTree = nullptr, *SplitterPreview = nullptr;
  QTabWidget* PageControl = nullptr;
  TRasterMView* RasterMView = nullptr;
  QTreeView* vdtPics = nullptr;
  TPicListModel* FPicModel = nullptr;
  VUvidaZaDaze* Preview = nullptr;
  QMenu* PopupMenu = nullptr;
  QAction *itmOpen, *itmCopy, *itmMove, *itmRename, *itmErase, *itmProp, *itmCheckAll, *itmUncheckAll;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CreateComponents();
  void FormActivate();
  void ApplySettings(const TBrowserSettings& S);
  TBrowserSettings CurrentSettings() const;
  void vetDirsFocusChanging(const std::string& Leaving);
  // Keeps the folder gone to in view while the tree is still being read.
  void FollowTree();
  void LoadFolder();
  void SaveCache(const std::string& Folder);
  void ApplyResults();
  void FinishLoad();
  void RebuildThumbs();
  void RasterMViewImageSelect();
  void vdtPicsChange();
  void vdtPicsChecked(int Row, bool Value);
  void ShowPreview();
  void ShowPopup(QWidget* From, const QPoint& Where);
  // A warning beep and the box; False when nothing is selected.
  bool NeedSelection();
  void RemoveEntries(const std::vector<int>& Rows);
  std::string PathOf(int Index) const;

  enum class TGuard { Idle, FromThumbs, FromList };
  TPictureList FList;
  TPictureWalk FWalk;
  TGuard FGuard = TGuard::Idle;
  std::string FStartFolder, FPendingFolder;
  bool FActivated = false, FActivating = false, FClosing = false, FLoadRunning = false;
  int FLoadTotal = 0;
  std::chrono::steady_clock::time_point FFollowTreeUntil{};
  bool FFollowTreeQueued = false;
  std::shared_ptr<std::atomic<bool>> FResultsPosted = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vindral
