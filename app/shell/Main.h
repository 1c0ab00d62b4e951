#pragma once
// TVindral_Main: the main window, a multi-document frame with the menus,
// the tool panel (navigator and the colour, pen and layer bands), the status
// bar with its progress bar and the recent-files list. It creates, finds and
// follows the document windows; the commands act on the active one.

#include <QKeySequence>
#include <QMainWindow>
#include <QPoint>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/script_ui/ImageScriptHost.h"
#include "app/shell/ShellRules.h"
#include "app/shell/ShellServices.h"
#include "app/shell/StampInfo.h"
#include "imaging/model/PxTypes.h"
#include "script/image_api/VindralFunctionTable.h"

class QAction;
class QActionGroup;
class QComboBox;
class QSlider;
class QKeyEvent;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QScrollArea;
class QToolButton;

namespace vindral {

class TMainCommands;
class TVindral_Child;
class TLayerBand;
class TToolPanel;
class VUvidaZaDaze;

struct TMainOptions {
  // The command-line arguments after the program name.
  std::vector<std::string> Arguments;
  // The program file; empty: /proc/self/exe. Its folder holds "Scripts.ini".
  std::string ProgramPath;
  // Only what the first frame shows is made before the window is shown: the
  // frame at its place, the menus and their keys, the status bar. The tool
  // bars, the tool panel, the icons, the codec plug-ins, the Script menu's
  // entries and the recent files follow right after the first paint, or at
  // once when a menu opens first (CompleteWindow).
  bool CompleteAfterFirstFrame = false;
};

class TVindral_Main : public QMainWindow {
  Q_OBJECT

 public:
  explicit TVindral_Main(TMainOptions Options);
  ~TVindral_Main() override;
  // The one main window (nullptr before and after it exists).
  static TVindral_Main* Instance();

  // ---- documents -------------------------------------------------------------
  TVindral_Child* OpenImageFile(const std::string& FileName);
  void AddFileAsLayer(const std::string& FileName);
  TVindral_Child* NewImageWindow(int Width, int Height, TPxPixelFormat PixelFormat);
  // Creates a document window in the MDI area (not yet shown).
  TVindral_Child* CreateChild();
  int CountImageWindows() const;
  std::vector<TVindral_Child*> Documents() const;
  // The active document window unless it is closing.
  TVindral_Child* ActiveDocument() const;
  // The active document whose image has 24 bits per pixel.
  TVindral_Child* ActiveDocument24() const;
  // Files dropped on the window, in their order.
  void DropFiles(const QStringList& Files);
  void OpenRecentFile(const std::string& FileName);

  // ---- following the active child ---------------------------------------------------
  void ActiveFormChanged();
  void UpdateActions();
  void UpdateStatusBar();
  void FillLayerList();
  void SetProgress(int Percent);
  void SetStatusText(int Panel, const QString& Text);
  QString StatusText(int Panel) const;

  // ---- state ---------------------------------------------------------------------------
  bool AutoUndo() const { return FMain.AutoUndo; }
  void SetAutoUndo(bool Value);
  bool UndoInProgress() const { return FUndoInProgress; }
  TToolSettings& ToolSettings() { return FTools; }
  int NextNewImageNumber() { return FNewCounter++; }
  TMRUList& RecentFiles() { return FMRU; }
  void AddRecentFile(const std::string& FileName);
  const std::vector<TScriptMenuEntry>& ScriptEntries() const { return FScriptEntries; }
  const std::vector<std::string>& ScriptArguments() const { return FScriptArgs; }
  bool BatchRun() const { return FBatchRun; }
  void SetBatchRun(bool Value) { FBatchRun = Value; }
  // The handlers of the script unit "Vindral", made once (ImageScriptHostMain.cpp).
  const TVindralFunctionTable& ImageScriptFunctions();
  TImageScriptHost& ImageScriptHost();
  // Set by a script that wants the program to end after its run.
  void SetCloseAfterScript(bool Value) { FCloseAfterScript = Value; }
  bool CloseAfterScript() const { return FCloseAfterScript; }
  // The script editor, made on first use (start-up makes it after the
  // first frame).
  TScriptEditPort* ScriptEdit();
  const std::string& ProgramPath() const { return FProgramPath; }
  const std::string& SaveDialogFilterText() const;
  const std::vector<std::string>& OpenDescriptions() const { return FOpenDescriptions; }
  const std::vector<std::string>& OpenExtensions() const { return FOpenExtensions; }
  const std::vector<std::string>& SaveDescriptions() const { return FSaveDescriptions; }
  const std::vector<std::string>& SaveExtensions() const { return FSaveExtensions; }
  QMdiArea* MdiArea() const { return FMdi; }
  TLayerBand* LayerBand() const { return FLayerBand; }
  QMenu* ScriptMenu() const { return FMenuScript; }
  QMenu* FileMenu() const { return FMenuFile; }
  // ---- tools ---------------------------------------------------------------------------
  // Gives Tool to every document window and loads the tool panel; the clone
  // stamp's source is forgotten.
  void SelectTool(int Tool);
  int CurrentTool() const { return FTool; }
  void UpdateToolPanel();
  TToolPanel* ToolPanel() const { return FToolPanel; }
  // The tool's check action (nullptr for tool 10, which no command selects).
  QAction* ToolAction(int Tool) const;
  TStampInfo& StampInfo() { return FStamp; }
  // The two paint colours, shown in the colour band.
  void SetToolColors(TColor First, TColor Second);
  // The colour pick's preview in the colour band.
  void PreviewColor(TColor Color);
  // The active document's zoom in the zoom box and the track bar.
  void ShowZoom(double Zoom);
  QComboBox* ZoomCombo() const { return FZoomCombo; }
  QSlider* ZoomTrackBar() const { return FTrackBar; }
  void cmbZoomChange();
  void TrackBarChange();

  // Makes what the first frame did without (TMainOptions::
  // CompleteAfterFirstFrame); once made, nothing more.
  void CompleteWindow();
  bool WindowComplete() const { return FWindowComplete; }
  // Handles the command line (the first activation does it once).
  void HandleCommandLine();
  // Asks the scanner library whether a scan source exists, once.
  void CheckScanSources();
  // Runs Call once after the next paint of Widget, or a moment later.
  void AfterNextPaint(QWidget* Widget, std::function<void()> Call);

  // The commands (menus, tool bar and keys).
  QAction *actFileNew, *actFileOpen, *actFileAdd, *actFileClose, *actFileBrowser, *actFileSave, *actFileSaveDate,
      *actFileSaveAs, *actFileImportScan, *actFileTwainAcquire, *actFileTwainSelect, *actFilePrint, *actFileExit;
  QAction *actEditUndo, *actEditRedo, *actEditAutoUndo, *actEditSetUndo, *actEditCut, *actEditCopy, *actEditPaste;
  QAction *actViewMagnifier, *actWindowCascade, *actWindowTileH, *actWindowTileV, *actWindowCloseAll, *actHelpAbout;
  QAction *actLayerNew, *actLayerDelete, *actLayerMask, *actLayerClone;
  QAction *actCaptureConfig, *actCaptureCreate;
  // "&Bild", "&Text", "F&ilter".
  QAction *actImageContrast, *actImageGamma, *actImageRGB, *actImageHSL, *actImageHSV, *actImageWhitePoint,
      *actImageBlackPoint, *actImageAutoLevels, *actImageBlackWhite, *actImageGray, *actImageHistogram,
      *actImageNegative, *actImageSplitRGB, *actImageSplitHSV, *actImageFlipH, *actImageFlipV, *actImageRotate180,
      *actImageRotateCW, *actImageRotateCCW, *actImageRotateFree, *actImageAlign, *actImageResample, *actImageCanvas,
      *actImageCrop, *actImageCountColors, *actImageInfo;
  QAction* actTextRasterize;
  QAction *actFilterDescreen, *actFilterOptimise, *actFilterRedEyes, *actFilterBumpMap, *actFilterLens, *actFilterWave,
      *actFilterMorph, *actFilterUser;
  // "A&uswahl" and the selection store.
  QAction *actSelectAll, *actSelectInvert, *actSelectNone;
  std::vector<QAction*> actSelectAdjust;  // by menu tag
  QAction* actSelectionStore[10] = {};
  QAction *actStoreSave, *actStoreRestore, *actStoreAdd, *actStoreSubtract, *actStoreIntersect, *actStoreClear;
  // "&Module" and "S&cript".
  QAction *actModuleCreateAVI, *actModuleCreateSlideshow, *actModuleCreatePuzzle;
  QAction *actScriptRun, *actScriptEncrypt, *actScriptEdit, *actScriptDebugActive, *actScriptDebugRemote;

  // Command handlers.
  void FileOpen();
  void FileAdd();
  void FileNew();
  void FileSave(int Mode);
  void FileSaveAs();
  void EditUndo();
  void EditRedo();
  void EditSetUndo();
  void RunScriptEntry(int Index);
  // The command units of "Scannen...", "&Schnappschuss" and "S&cript".
  TMainCommands& Commands();
  // The commands of "&Bild", "&Text", "F&ilter" are ImageCommands.h's; the
  // number of the next channel documents ("Rot n", "Farbe n") they make.
  int& SplitCounter(bool HSV) { return HSV ? FHSVCounter : FRGBCounter; }
  // The shared ends of the size dialogs, for a caller that has the values.
  void ApplyResample(TVindral_Child& D, int Width, int Height, int Dpi, int Filter, bool Recompute);
  void ApplyCanvasSize(TVindral_Child& D, int NewWidth, int NewHeight, int X, int Y);
  // "A&uswahl" and the store are SelectionCommands.h's; the store buttons and their popup.
  // The store button of Slot was pressed: the popup opens at Where (screen).
  void SelectionStorePressed(int Slot, const QPoint& Where);
  void PrepareStorePopup(int Slot);
  QMenu* StorePopup() const { return FStorePopup; }
  // Function "Main" of the script, with a fresh argument list.
  void RunScriptFile(const std::string& FileName);

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateCommandActions();
  // "Aufteilen &Horizontal" (rows) and "Aufteilen &Vertikal" (columns).
  void TileWindows(bool Horizontal);
  QAction* MakeAction(const QString& Caption, const QString& Hint, const QKeySequence& Key = {});
  void CreateImageMenus();
  void CreateSelectionMenus();
  // The tool bars "Select" (the store buttons) and "Standard".
  void CreateToolBars();
  void CreateSelectionToolBar();
  // The codec plug-ins of the program's folder and the dialog filters they
  // extend.
  void LoadCodecPlugins();
  void UpdateCommandActions(TVindral_Child* D);
  void UpdateStoreButtons(TVindral_Child* D);
  void CreateToolPanel();
  void CreateToolActions();
  void ConnectToolPanel();
  void CreateStatusBar();
  void BuildScriptMenu();
  void RebuildRecentMenu();
  void ReadSettings();
  void WriteSettings();
  // Without a stored place: a size that shows the tool bars, the whole tool
  // panel and the status bar, as far as the screen allows.
  void PlaceForFirstStart();
  QSize FirstStartNeeds() const;
  void RunScript(const std::string& Script, const std::string& Function);
  void SetAcceptFiles(bool Accept);
  // The first status panel takes what the second and 400 pixels leave.
  void StatusBarResize();
  // The zoom keys of the numeric pad typed in a tool-band edit go to the
  // active document; "*", "+" and "-" do not reach the edit.
  bool ToolBandKey(QObject* Control, QKeyEvent* Key);
  QStringList RunOpenDialog();

  bool FFitFrameAfterShow = false;
  bool FFirstStart = false, FWindowComplete = false;
  TMainOptions FOptions;
  std::string FProgramPath, FProgramFolder, FVersionShort;
  QMdiArea* FMdi = nullptr;
  QMenu *FMenuFile = nullptr, *FMenuEdit = nullptr, *FMenuScript = nullptr, *FMenuWindow = nullptr;
  QMenu* FMenuTwain = nullptr;
  QWidget* FColorBand = nullptr;
  std::unique_ptr<TScriptEditPort> FScriptEdit;
  QMenu* FStorePopup = nullptr;
  int FStorePopupSlot = -1;
  QToolButton* FStoreButtons[10] = {};
  QMenu *FMenuImage = nullptr, *FMenuText = nullptr, *FMenuSelection = nullptr, *FMenuFilter = nullptr;
  QAction* FRecentSeparator = nullptr;
  std::vector<QAction*> FRecentActions, FWindowListActions;
  QLabel* FStatus[3] = {nullptr, nullptr, nullptr};
  QProgressBar* FProgress = nullptr;
  QScrollArea* FBands = nullptr;
  VUvidaZaDaze* FNavigator = nullptr;
  TLayerBand* FLayerBand = nullptr;
  QToolButton *FBandColor = nullptr, *FBandPen = nullptr, *FBandLayer = nullptr;
  TMainSettings FMain;
  TToolSettings FTools;
  TMRUList FMRU;
  std::vector<std::string> FOpenDescriptions, FOpenExtensions, FSaveDescriptions, FSaveExtensions;
  std::vector<TScriptMenuEntry> FScriptEntries;
  std::vector<std::string> FScriptArgs;
  int FNewCounter = 1, FRGBCounter = 1, FHSVCounter = 1;
  bool FBatchRun = false, FUndoInProgress = false, FActivated = false, FScanChecked = false, FScriptEditMade = false,
       FAcceptFiles = false;
  bool FFormChangeInstalled = false, FCloseAfterScript = false;
  // A scanner source was found at the first activation.
  bool FScanner = false;
  QMdiSubWindow* FLastActive = nullptr;
  TStampInfo FStamp;
  TToolPanel* FToolPanel = nullptr;
  QActionGroup* FToolGroup = nullptr;
  QAction* FToolActions[20] = {};
  int FTool = 0;
  std::unique_ptr<TMainCommands> FCommands;
  std::unique_ptr<TImageScriptHost> FImageScriptHost;
  std::unique_ptr<TVindralFunctionTable> FImageScriptFunctions;
  QComboBox* FZoomCombo = nullptr;
  QSlider* FTrackBar = nullptr;
  bool FZoomSyncing = false;
};

}  // namespace vindral
